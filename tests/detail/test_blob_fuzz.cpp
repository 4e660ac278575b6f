// Fuzzing the XML memo reader: random documents whose pairs are known from
// the way they were built, compared pair for pair, and random damage to
// memos, which may only ever give pairs and failure lines, never a crash.
// Built into the asan preset like every test, so these runs are also the
// memo reader's run under AddressSanitizer and UndefinedBehaviorSanitizer.
// LOGVIEWER_FUZZ_RUNS sets the number of cases of each test (by default a
// fraction of a second's worth); a long run is a matter of setting it higher.

#include "detail/local_event_source.h"
#include "detail_test_support.h"
#include "platform/component_error.h"
#include "platform/dictionary.h"
#include "platform/foxpro_format.h"
#include "platform/xml.h"
#include "simulator/event_generator.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace
{

// The cases a test runs: LOGVIEWER_FUZZ_RUNS when set, else its default.
int fuzzRuns(int byDefault)
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("LOGVIEWER_FUZZ_RUNS", &ok);
    return ok && runs > 0 ? runs : byDefault;
}

struct Read {
    std::vector<std::pair<QString, QString>> pairs;
    QStringList lines;
};

Read readMemo(const QString& xml)
{
    Read r;
    FailureTrap trap([&](const QString& line) { r.lines.append(line); },
                     QStringLiteral("ERROR 330 - "));
    readBlobPairs(
        *createXmlDocument(), xml,
        [&](const QString& n, const QString& v) { r.pairs.emplace_back(n, v); }, trap);
    return r;
}

// The direct reader of plain memos against the document reader: where the
// direct one answers, its pairs are those InitBlobData's dictionary holds
// after the document reader, which wrote no failure line. Answers whether
// the direct reader answered. One list serves every call, as it serves
// every event of an export: what an earlier memo left in it must not show.
// The byte reader against the text reader of the bytes' decoding.
void windows1252ReadAgrees(const QByteArray& bytes)
{
    static QList<QPair<QString, QString>> fromText;
    static QList<QPair<QString, QString>> fromBytes;
    const bool text =
        readPlainBlobPairs(foxpro::windows1252ToUnicode(bytes.constData(), bytes.size()), fromText);
    ASSERT_EQ(readPlainWindows1252BlobPairs(bytes, fromBytes), text)
        << bytes.left(2000).toStdString();
    if (text) {
        ASSERT_EQ(fromBytes, fromText) << bytes.left(2000).toStdString();
    }
}

// text in Windows-1252, where every character has a byte.
bool toWindows1252(const QString& text, QByteArray& bytes)
{
    bytes.resize(0);
    for (const QChar c : text) {
        int b = 0;
        while (b < 256 && foxpro::windows1252Unit(static_cast<unsigned char>(b)) != c.unicode())
            ++b;
        if (b == 256)
            return false;
        bytes += char(b);
    }
    return true;
}

// Read as written (for an export), the direct reader's pairs are every pair
// the document reader hands over, names untouched, in order. Answers
// whether the direct reader answered.
bool asWrittenReadAgrees(const QString& xml)
{
    static QList<QPair<QString, QString>> written;
    if (!readPlainBlobPairs(xml, written, PlainPairNames::AsWritten))
        return false;
    const Read r = readMemo(xml);
    EXPECT_TRUE(r.lines.isEmpty()) << xml.left(2000).toStdString();
    QList<QPair<QString, QString>> expected;
    for (const auto& [name, value] : r.pairs)
        expected.append({name, value});
    EXPECT_EQ(written, expected) << xml.left(2000).toStdString();
    return true;
}

bool plainReadAgrees(const QString& xml)
{
    static QList<QPair<QString, QString>> plain;
    QByteArray bytes;
    if (toWindows1252(xml, bytes))
        windows1252ReadAgrees(bytes);
    const bool asWritten = asWrittenReadAgrees(xml);
    const bool read = readPlainBlobPairs(xml, plain);
    if (!read)
        return false;
    const Read r = readMemo(xml);
    // Both forms read the same plain shape; only the limit counts differently.
    EXPECT_TRUE(asWritten || qsizetype(r.pairs.size()) > kPlainPairLimit)
        << xml.left(2000).toStdString();
    EXPECT_TRUE(r.lines.isEmpty()) << xml.left(2000).toStdString();
    Dictionary held;
    for (const auto& [name, value] : r.pairs)
        held.addIfMissing(name.toUpper(), value);
    QList<QPair<QString, QString>> expected;
    for (const QString& key : held.Keys())
        expected.append({key, held.value(key)});
    EXPECT_EQ(plain, expected) << xml.left(2000).toStdString();
    return true;
}

// A document tree as the generator builds it, and what its pairs must be.
struct Node {
    enum Kind { Element, Text, CData } kind = Element;
    QString name; // an element's
    QString text; // a text's or a CDATA section's, as the reader must give it
    std::vector<std::unique_ptr<Node>> children;
};

class TreeMaker
{
public:
    explicit TreeMaker(std::uint32_t seed) : m_random(seed) {}

    std::unique_ptr<Node> document()
    {
        auto root = element(QStringLiteral("r"));
        fill(*root, 0);
        return root;
    }

private:
    int below(int n) { return int(m_random() % std::uint32_t(n)); }

    std::unique_ptr<Node> element(const QString& name)
    {
        auto node = std::make_unique<Node>();
        node->name = name;
        return node;
    }

    // Text that is not only white space (such text is no node), with the
    // characters markup must escape.
    QString text()
    {
        static const QString alphabet = QStringLiteral("aZ09 _-&<>\"'\u00e9\u20ac\u00dc\u4e2d");
        QString t;
        const int n = 1 + below(8);
        for (int i = 0; i < n; ++i)
            t += alphabet[below(int(alphabet.size()))];
        if (t.trimmed().isEmpty())
            t += QLatin1Char('x');
        return t;
    }

    void fill(Node& parent, int depth)
    {
        // Now and then a long chain of elements, the shape that once cost the
        // square of its depth.
        const int deep = below(200) == 0 ? 300 + below(700) : 0;
        const int children = depth > 12 ? below(2) : below(5);
        bool lastWasText = false;
        for (int i = 0; i < children; ++i) {
            const int pick = below(10);
            if (pick < 3 && !lastWasText) {
                auto node = std::make_unique<Node>();
                node->kind = Node::Text;
                node->text = text();
                parent.children.push_back(std::move(node));
                lastWasText = true;
                continue;
            }
            lastWasText = false;
            if (pick == 3) {
                auto node = std::make_unique<Node>();
                node->kind = Node::CData;
                node->text = text().replace(QLatin1String("]]>"), QLatin1String("]]"));
                parent.children.push_back(std::move(node));
                continue;
            }
            static const char* const names[] = {"NVP", "NVP", "NVP", "a", "b", "Value", "nvp"};
            auto child = element(QLatin1String(names[below(7)]));
            fill(*child, depth + 1);
            parent.children.push_back(std::move(child));
        }
        Node* at = &parent;
        for (int i = 0; i < deep; ++i) {
            at->children.push_back(element(i % 2 ? QStringLiteral("NVP") : QStringLiteral("x")));
            at = at->children.back().get();
        }
    }

    std::mt19937 m_random;
};

QString escaped(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

void serialize(const Node& node, QString& out)
{
    switch (node.kind) {
    case Node::Text:
        out += escaped(node.text);
        return;
    case Node::CData:
        out += QStringLiteral("<![CDATA[") + node.text + QStringLiteral("]]>");
        return;
    case Node::Element:
        break;
    }
    out += QLatin1Char('<') + node.name + QLatin1Char('>');
    for (const auto& child : node.children)
        serialize(*child, out);
    out += QStringLiteral("</") + node.name + QLatin1Char('>');
}

void textOf(const Node& node, QString& out)
{
    if (node.kind != Node::Element) {
        out += node.text;
        return;
    }
    for (const auto& child : node.children)
        textOf(*child, out);
}

// The pairs and the count of NVP elements with fewer than two children, in
// document order, straight from the rules: no parser involved.
void expectedPairs(const Node& node, std::vector<std::pair<QString, QString>>& pairs,
                   int& incomplete)
{
    if (node.kind != Node::Element)
        return;
    if (node.name == QLatin1String("NVP")) {
        if (node.children.size() < 2) {
            ++incomplete;
        } else {
            QString name, value;
            textOf(*node.children[0], name);
            textOf(*node.children[1], value);
            pairs.emplace_back(name, value);
        }
    }
    for (const auto& child : node.children)
        expectedPairs(*child, pairs, incomplete);
}

TEST(BlobFuzz, RandomDocumentsGiveThePairsTheirTreesHold)
{
    const int runs = fuzzRuns(1000);
    for (int run = 0; run < runs; ++run) {
        const auto tree = TreeMaker(std::uint32_t(run) * 2654435761u + 1u).document();
        QString xml;
        serialize(*tree, xml);
        std::vector<std::pair<QString, QString>> pairs;
        int incomplete = 0;
        expectedPairs(*tree, pairs, incomplete);

        const Read r = readMemo(xml);
        ASSERT_EQ(r.pairs, pairs) << "run " << run << ": " << xml.left(2000).toStdString();
        plainReadAgrees(xml);
        ASSERT_EQ(r.lines.size(), incomplete > 0 ? 1 : 0) << "run " << run;
        if (incomplete > 1) {
            ASSERT_TRUE(r.lines[0].startsWith(
                QStringLiteral("ERROR 330 - 91 - Object variable not set: %1 ").arg(incomplete)))
                << r.lines[0].toStdString();
        }
    }
}

TEST(BlobFuzz, DamagedMemosGivePairsAndAtMostOneLineOfEachFailure)
{
    const std::vector<QString> seeds = {
        nameValueXml({{QStringLiteral("PolicyName"), QStringLiteral("R&D <lab> \u2013 \"x\"")},
                      {QStringLiteral("RefID"), QStringLiteral("0A1B2C3D")}}),
        QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]>"
                       "<r><NVP><n>k</n><v>&a;&amp;&#233;&#x20AC;</v></NVP><!-- c --><?pi x?>"
                       "<NVP>t<![CDATA[<c>]]>u</NVP></r>"),
        QStringLiteral("<NVP>").repeated(40) + QStringLiteral("<a>k</a><b>v</b>") +
            QStringLiteral("</NVP>").repeated(40),
        QStringLiteral("<r a=\"1\" b='2'><NVP x=\"&quot;\"><a>  k  </a>\r\n<b>v</b><c/></NVP></r>"),
    };
    static const char* const tokens[] = {
        "<NVP>", "</NVP>", "<![CDATA[", "]]>", "&amp;",         "&#x", "&#",  ";",
        "<!--",  "-->",    "<?",        "?>",  "<!DOCTYPE r [", "]>",  "\"",  "'",
        "<",     ">",      "/",         "=",   "\r\n",          "\0",  "\xff"};
    std::mt19937 random(20261225);
    const auto below = [&](qsizetype n) { return qsizetype(random() % std::uint32_t(n)); };
    const int runs = fuzzRuns(20000);
    for (int run = 0; run < runs; ++run) {
        QByteArray bytes = seeds[std::size_t(below(qsizetype(seeds.size())))].toUtf8();
        const int damage = 1 + int(below(3));
        for (int d = 0; d < damage && !bytes.isEmpty(); ++d) {
            const qsizetype at = below(bytes.size());
            switch (below(5)) {
            case 0:
                bytes[at] = char(random() & 0xFF);
                break;
            case 1:
                bytes.truncate(at);
                break;
            case 2: {
                const char* token = tokens[below(qsizetype(std::size(tokens)))];
                bytes.insert(at, token, qsizetype(std::max<std::size_t>(1, std::strlen(token))));
                break;
            }
            case 3: {
                const qsizetype length = below(bytes.size() - at) + 1;
                bytes.insert(at, bytes.mid(at, length));
                break;
            }
            default:
                bytes.remove(at, below(bytes.size() - at) + 1);
                break;
            }
        }
        windows1252ReadAgrees(bytes);
        const QString xml = QString::fromUtf8(bytes);
        const Read first = readMemo(xml);
        const Read again = readMemo(xml);
        plainReadAgrees(xml);
        ASSERT_EQ(first.pairs, again.pairs) << "run " << run;
        ASSERT_EQ(first.lines, again.lines) << "run " << run;
        ASSERT_LE(qsizetype(first.pairs.size()), xml.count(QLatin1String("NVP"))) << "run " << run;
        ASSERT_LE(first.lines.size(), 2) << "run " << run;
        for (const QString& line : first.lines)
            ASSERT_TRUE(line.startsWith(QLatin1String("ERROR 330 - 91 - ")) ||
                        line.startsWith(QLatin1String("ERROR 330 - 14 - ")))
                << line.toStdString();
    }
}

// Memos of the shape the event service writes, with random names (letter
// case, repeats, non-ASCII letters whose upper case differs in length),
// values (markup characters, quotes, line ends, tabs, white space only,
// empty, characters beyond the BMP) and spacing: the direct reader reads
// every one, as the document reader does. Then each thing the direct reader
// leaves to the document reader, put into a value or anywhere at random.
TEST(BlobFuzz, PlainMemosReadDirectlyAsTheDocumentReaderReadsThem)
{
    std::mt19937 random(1225);
    const auto below = [&](int n) { return int(random() % std::uint32_t(n)); };
    const auto pick = [&](const QString& alphabet, int most) {
        QString t;
        const int n = below(most + 1);
        for (int i = 0; i < n; ++i) {
            const qsizetype at = below(int(alphabet.size()));
            if (alphabet[at].isLowSurrogate())
                continue;
            t += alphabet[at];
            if (alphabet[at].isHighSurrogate())
                t += alphabet[at + 1];
        }
        return t;
    };
    const QString nameLetters = QStringLiteral("aAbBzZ_09\u00e9\u00df\u0131");
    const QString valueLetters = QStringLiteral("aZ09 &<>\"'\r\n\t\u00e9\u20ac\U0001F600.:;/\\");
    const auto memo = [&]() {
        std::vector<NameValuePair> pairs;
        const int n = below(12);
        for (int i = 0; i < n; ++i) {
            QString name = below(4) == 0 && !pairs.empty()
                               ? pairs[std::size_t(below(int(pairs.size())))].name
                               : QStringLiteral("N") + pick(nameLetters, 6);
            if (below(3) == 0)
                name = below(2) ? name.toLower() : name.toUpper();
            QString value = pick(valueLetters, 12);
            if (below(8) == 0)
                value = QStringLiteral(" \r\n\t ");
            pairs.push_back({name, value});
        }
        QString xml = nameValueXml(pairs);
        if (below(4) == 0)
            xml = xml.mid(xml.indexOf(QLatin1String("<EventData>")));
        if (below(4) == 0)
            xml = QStringLiteral("   ") + xml + QStringLiteral("  ");
        if (below(4) == 0)
            xml.replace(QLatin1String("\r\n"), QLatin1String("\n\t "));
        if (below(4) == 0)
            xml.replace(QLatin1String("&lt;"), QLatin1String("&apos;&quot;"));
        return xml;
    };
    const int runs = fuzzRuns(5000);
    for (int run = 0; run < runs; ++run)
        ASSERT_TRUE(plainReadAgrees(memo())) << "run " << run;

    const QString lone = QString(QChar(0xD800));
    const QString triggers[] = {QStringLiteral("<!-- c -->"),
                                QStringLiteral("<![CDATA[x]]>"),
                                QStringLiteral("<?pi x?>"),
                                QStringLiteral("&#233;"),
                                QStringLiteral("&#x20AC;"),
                                QStringLiteral("&e;"),
                                QStringLiteral("&amp"),
                                QStringLiteral("<b>x</b>"),
                                QStringLiteral("<b/>"),
                                QStringLiteral("<NVP>"),
                                QStringLiteral("</NVP>"),
                                QStringLiteral("<"),
                                QString(QChar(0)),
                                QString(QChar(1)),
                                lone};
    const QString shapes[] = {
        QStringLiteral("<!DOCTYPE r><r><NVP><n>k</n><v>v</v></NVP></r>"),
        QStringLiteral("<r a=\"1\"><NVP><n>k</n><v>v</v></NVP></r>"),
        QStringLiteral("<r><NVP x=\"1\"><n>k</n><v>v</v></NVP></r>"),
        QStringLiteral("<r><NVP><n>k</n><v>v</v><w>3</w></NVP></r>"),
        QStringLiteral("<r><NVP><n>k</n></NVP></r>"),
        QStringLiteral("<r><NVP><n>k</n><v>v</v></NVP></r><s/>"),
        QStringLiteral("<r><NVP><n>k</n><v>v</v></NVP></r "),
        QStringLiteral("<r><x><NVP><n>k</n><v>v</v></NVP></x></r>"),
        QStringLiteral("<NVP><n>k</n><v>v</v></NVP>"),
        QStringLiteral("<r><NVP><n>k</n><NVP>v</NVP></NVP></r>"),
        QStringLiteral("<r>t<NVP><n>k</n><v>v</v></NVP></r>"),
        QStringLiteral("<?xml?><r><NVP><n>k</n><v>v</v></NVP></r>"),
        QStringLiteral("<?xml version=\"1.0\"<r><NVP><n>k</n><v>v</v></NVP></r>"),
        QStringLiteral("<r><NVP><n>k</n><v>v</q></NVP></r>"),
        QStringLiteral("<r><NVP><n>k</n><v>v</v></NVP>"),
        QString()};
    for (const QString& shape : shapes)
        EXPECT_FALSE(plainReadAgrees(shape)) << shape.toStdString();
    QString many = QStringLiteral("<r>");
    for (qsizetype i = 0; i <= kPlainPairLimit; ++i)
        many += QStringLiteral("<NVP><n>k%1</n><v>v</v></NVP>").arg(i);
    EXPECT_FALSE(plainReadAgrees(many + QStringLiteral("</r>")));
    for (const QString& trigger : triggers) {
        const QString inValue =
            QStringLiteral("<r><NVP><n>k</n><v>a") + trigger + QStringLiteral("b</v></NVP></r>");
        EXPECT_FALSE(plainReadAgrees(inValue)) << inValue.toStdString();
        for (int run = 0; run < 200; ++run) {
            QString xml = memo();
            xml.insert(below(int(xml.size()) + 1), trigger);
            plainReadAgrees(xml);
        }
    }
}

} // namespace
