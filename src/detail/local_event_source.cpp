#include "detail/local_event_source.h"

#include "platform/component_error.h"
#include "platform/foxpro_format.h"
#include "store/event_record.h"
#include "store/local_log_store.h"

#include <algorithm>
#include <string_view>
#include <utility>

LocalEventSource::LocalEventSource(LocalLogStore& store, XmlDocumentFactory xmlFactory)
    : m_store(store), m_xmlFactory(std::move(xmlFactory))
{
    using Factory = std::unique_ptr<XmlDocument> (*)();
    // The quick reader imitates the parser of createXmlDocument only. target finds a plain
    // function pointer of this exact type, so a factory given as a lambda leaves m_standardParser
    // false and its own parser reads the memos. The member is asked because the parameter has been
    // moved from.
    const Factory* factory = m_xmlFactory.target<Factory>();
    m_standardParser = factory && *factory == &createXmlDocument;
}

void LocalEventSource::goToRow(std::int32_t dataPosition)
{
    // Reading on after a failed positioning would read whichever record
    // the table happened to be on: another event's data.
    if (!m_store.GoToRow(DataPosition(dataPosition)))
        RuntimeError::raise(RuntimeError::ObjectNotSet,
                            QStringLiteral("No record at data position %1").arg(dataPosition));
}

QString LocalEventSource::fieldText(std::int32_t dataPosition, const QString& column)
{
    // The column is checked before the table moves, so an unknown one leaves the current record
    // where it was.
    const QByteArray field = localFieldName(column);
    if (field.isEmpty())
        RuntimeError::raise(5, QStringLiteral("Invalid procedure call or argument"));
    goToRow(dataPosition);
    return trimBlanks(m_store.currentField(field));
}

void LocalEventSource::readPairs(std::int32_t dataPosition, const PairSink& add, FailureTrap& trap)
{
    std::unique_ptr<XmlDocument> parser;
    // An empty factory and one that returns null both end as error 429, so parser is not null
    // after this step.
    if (!trap([&] {
            parser = m_xmlFactory ? m_xmlFactory() : nullptr;
            if (!parser)
                RuntimeError::raise(429, QStringLiteral("ActiveX component can't create object"));
        }))
        return;
    QString blob;
    if (!trap([&] {
            goToRow(dataPosition);
            blob = m_store.currentField(QByteArray(LocalField::evtBlob));
        }))
        return;
    readBlobPairs(*parser, blob, add, trap);
}

bool LocalEventSource::readPlainPairs(std::int32_t dataPosition,
                                      QList<QPair<QString, QString>>& pairs, PlainPairNames names)
{
    if (!m_standardParser)
        return false;
    // A record that cannot be read here is left to the general parser,
    // which reports its failure.
    bool read = false;
    FailureTrap::quiet([&] {
        goToRow(dataPosition);
        const QByteArray field(LocalField::evtBlob);
        read = m_store.currentFieldWindows1252(field, m_blobBytes)
                   ? readPlainWindows1252BlobPairs(m_blobBytes, pairs, names)
                   : readPlainBlobPairs(m_store.currentField(field), pairs, names);
    });
    return read;
}

namespace
{

// The XML parser's white space.
template <typename Char> bool isXmlSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <typename Char> bool isAsciiLetter(Char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A reader of the plain memo shape over UTF-16 units (char16_t) or over
// Windows-1252 bytes (unsigned char), one unit a character either way:
// every decision is taken on ASCII, which both hold as it is, so the two
// read a text and its decoding alike. Every step answers false at
// anything it does not expect.
template <typename Char> class PlainMemo
{
public:
    using View = std::basic_string_view<Char>;

    // Points into the caller's text, as do the names openTag hands out, so that text must outlive
    // both.
    PlainMemo(const Char* begin, const Char* end) : m_at(begin), m_end(end) {}

    bool atEnd() const { return m_at == m_end; }
    bool atSpace() const { return m_at != m_end && isXmlSpace(*m_at); }
    bool startsWith(const char* text) const
    {
        // Only looks and leaves the position alone; the caller skips what matched.
        const Char* p = m_at;
        for (; *text; ++text, ++p) {
            if (p == m_end || *p != Char(*text))
                return false;
        }
        return true;
    }
    // Unchecked: the caller must know that n units are left, as after a successful startsWith.
    void skip(qsizetype n) { m_at += n; }
    void skipSpace()
    {
        while (m_at != m_end && isXmlSpace(*m_at))
            ++m_at;
    }

    // Past the first "?>".
    bool skipDeclaration()
    {
        // Two units must remain because the test below reads m_at[1].
        for (; m_end - m_at >= 2; ++m_at) {
            if (*m_at == 0 || isSurrogate(*m_at))
                return false;
            if (m_at[0] == '?' && m_at[1] == '>') {
                m_at += 2;
                return true;
            }
        }
        return false;
    }

    // "<name>" with a name of ASCII letters, digits, "_", "-" and ".".
    bool openTag(View& name)
    {
        // The shortest tag, such as "<a>", takes three units. A tag with attributes or of the form
        // "<a/>" fails at the test for ">" further down.
        if (m_end - m_at < 3 || m_at[0] != '<' || !(isAsciiLetter(m_at[1]) || m_at[1] == '_'))
            return false;
        const Char* first = m_at + 1;
        const Char* p = first + 1;
        while (p != m_end && (isAsciiLetter(*p) || (*p >= '0' && *p <= '9') || *p == '_' ||
                              *p == '-' || *p == '.'))
            ++p;
        if (p == m_end || *p != '>')
            return false;
        name = View(first, std::size_t(p - first));
        m_at = p + 1;
        return true;
    }

    // "</name>".
    bool closeTag(View name)
    {
        const qsizetype n = qsizetype(name.size());
        // The length comes first because the other tests index up to n + 2: "</NVP>" has n = 3 and
        // takes 6 units. A mismatch consumes nothing, so the caller can try an opening tag at the
        // same place.
        if (m_end - m_at < n + 3 || m_at[0] != '<' || m_at[1] != '/' || m_at[n + 2] != '>' ||
            View(m_at + 2, name.size()) != name)
            return false;
        m_at += n + 3;
        return true;
    }

    // The character data up to the next "<" as the parser gives it: nothing
    // when it is only white space, line ends made "\n", the predefined
    // entities replaced.
    bool text(QString& out)
    {
        const Char* first = m_at;
        const Char* p = first;
        // plain holds while the units can be copied one for one, which a carriage return or "&"
        // ends; blank holds until something other than white space turns up.
        bool plain = true;
        bool blank = true;
        for (; p != m_end && *p != '<'; ++p) {
            const Char c = *p;
            if (c < 0x20) {
                // XML 1.0 allows no other control character below 0x20, so the parser is left to
                // judge such a memo.
                if (c != '\t' && c != '\n' && c != '\r')
                    return false;
                plain = plain && c != '\r';
                continue;
            }
            if (c == ' ')
                continue;
            blank = false;
            if (c == '&') {
                plain = false;
            } else if (isSurrogate(c)) {
                // Only a whole surrogate pair survives the way to UTF-8 and back.
                if (c >= 0xDC00 || p + 1 == m_end || p[1] < 0xDC00 || p[1] > 0xDFFF)
                    return false;
                // Steps over the low half just checked; met on its own in the next round, it would
                // be refused as unpaired.
                ++p;
            }
        }
        m_at = p;
        if (blank) {
            out.resize(0);
            return true;
        }
        // An upper bound, since replacing only shortens: "&amp;" goes from five units to one, and
        // CR LF from two to one.
        out.resize(p - first);
        QChar* to = out.data();
        QChar* const start = to;
        if (plain) {
            for (const Char* q = first; q != p; ++q)
                *to++ = unit(*q);
            return true;
        }
        static const struct {
            const char* name;
            qsizetype size;
            char16_t c;
        } entities[] = {{"amp;", 4, u'&'},
                        {"lt;", 3, u'<'},
                        {"gt;", 3, u'>'},
                        {"quot;", 5, u'"'},
                        {"apos;", 5, u'\''}};
        for (const Char* q = first; q != p;) {
            const Char c = *q++;
            if (c == '\r') {
                // CR LF becomes one line feed, and so does a lone CR, as XML prescribes for line
                // ends.
                if (q != p && *q == '\n')
                    ++q;
                *to++ = QLatin1Char('\n');
            } else if (c == '&') {
                bool known = false;
                for (const auto& entity : entities) {
                    // The size test keeps the comparison inside the text: after "&am" at its end
                    // only two units are left for the four of "amp;".
                    if (p - q >= entity.size &&
                        std::equal(entity.name, entity.name + entity.size, q)) {
                        *to++ = QChar(entity.c);
                        q += entity.size;
                        known = true;
                        break;
                    }
                }
                // A numeric reference such as "&#65;" is not in the table and sends the memo to
                // the parser.
                if (!known)
                    return false;
            } else {
                *to++ = unit(c);
            }
        }
        // "A&amp;B" reserved seven units and wrote three; the rest is cut off here.
        out.truncate(to - start);
        return true;
    }

private:
    static bool isSurrogate(Char c)
    {
        if constexpr (sizeof(Char) == 1)
            return false;
        else
            return c >= 0xD800 && c <= 0xDFFF;
    }
    static QChar unit(Char c)
    {
        // A byte cannot simply be widened: Windows-1252 has the euro sign at 0x80, which is U+20AC
        // in Unicode.
        if constexpr (sizeof(Char) == 1)
            return QChar(foxpro::windows1252Unit(c));
        else
            return QChar(c);
    }

    const Char* m_at;
    const Char* m_end;
};

// name.toUpper(), in place where the name is ASCII.
void upperCase(QString& name)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(name.constData());
    const char16_t* const end = p + name.size();
    bool lower = false;
    for (; p != end; ++p) {
        if (*p >= 0x80) {
            // Beyond ASCII the length can change, as when "ß" becomes "SS", so the in-place loop
            // below would not do.
            name = std::move(name).toUpper();
            return;
        }
        lower = lower || (*p >= u'a' && *p <= u'z');
    }
    if (!lower)
        return;
    for (QChar& c : name) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
}

template <typename Char> bool isNvp(std::basic_string_view<Char> name)
{
    return name.size() == 3 && name[0] == 'N' && name[1] == 'V' && name[2] == 'P';
}

// asWritten: every pair with its name as the memo spells it, as
// readBlobPairs hands them over; otherwise the dictionary's pairs (names
// upper-cased, the first of a name kept).
template <typename Char>
bool readPlainPairsOf(const Char* text, qsizetype size, QList<QPair<QString, QString>>& pairs,
                      bool asWritten)
{
    using View = std::basic_string_view<Char>;
    qsizetype first = 0;
    qsizetype last = size;
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    PlainMemo<Char> memo(text + first, text + last);
    if (memo.startsWith("<?xml")) {
        memo.skip(5);
        if (!memo.atSpace() || !memo.skipDeclaration())
            return false;
    }
    memo.skipSpace();
    View root;
    if (!memo.openTag(root) || isNvp(root))
        return false;
    // The pairs' texts are written over those already in the list.
    qsizetype count = 0;
    for (;;) {
        memo.skipSpace();
        if (memo.closeTag(root))
            break;
        View tag;
        if (!memo.openTag(tag) || !isNvp(tag))
            return false;
        const View nvp = tag;
        if (count == pairs.size())
            pairs.append(QPair<QString, QString>());
        QString& name = pairs[count].first;
        QString& value = pairs[count].second;
        memo.skipSpace();
        View nameTag;
        if (!memo.openTag(nameTag) || isNvp(nameTag) || !memo.text(name) || !memo.closeTag(nameTag))
            return false;
        memo.skipSpace();
        View valueTag;
        if (!memo.openTag(valueTag) || isNvp(valueTag) || !memo.text(value) ||
            !memo.closeTag(valueTag))
            return false;
        memo.skipSpace();
        if (!memo.closeTag(nvp))
            return false;
        if (!asWritten)
            upperCase(name);
        bool known = false;
        for (qsizetype i = 0; !asWritten && i < count; ++i) {
            const QString& earlier = pairs.at(i).first;
            if (earlier.size() == name.size() && earlier == name) {
                known = true;
                break;
            }
        }
        if (known)
            continue;
        if (count == kPlainPairLimit)
            return false;
        ++count;
    }
    pairs.resize(count);
    memo.skipSpace();
    return memo.atEnd();
}

} // namespace

bool readPlainBlobPairs(QStringView blob, QList<QPair<QString, QString>>& pairs,
                        PlainPairNames names)
{
    return readPlainPairsOf(reinterpret_cast<const char16_t*>(blob.utf16()), blob.size(), pairs,
                            names == PlainPairNames::AsWritten);
}

bool readPlainWindows1252BlobPairs(QByteArrayView blob, QList<QPair<QString, QString>>& pairs,
                                   PlainPairNames names)
{
    return readPlainPairsOf(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), pairs,
                            names == PlainPairNames::AsWritten);
}

void readBlobPairs(XmlDocument& parser, const QString& blob, const PairSink& add, FailureTrap& trap)
{
    int incomplete = 0;      // NVP elements with fewer than two children
    int firstIncomplete = 0; // the child count of the first of them
    bool overLimit = false;
    trap([&] {
        const QString text = trimBlanks(blob);
        // A refusal of the parser is no failure: the event simply has no pairs.
        if (!parser.loadXML(text))
            return;
        // NVP elements nested in one another can hand over the same text repeatedly; the limit
        // keeps the total from growing far beyond the memo.
        const qsizetype limit = text.size() + kNestedBlobTextAllowance;
        qsizetype handedOver = 0;
        parser.forEachElement(QStringLiteral("NVP"), [&](const XmlElement& element) {
            if (element.childCount() < 2) {
                if (incomplete++ == 0)
                    firstIncomplete = element.childCount();
                // True goes on with the next element, so an incomplete one costs only itself.
                return true;
            }
            const QString name = element.childText(0);
            const QString value = element.childText(1);
            handedOver += name.size() + value.size();
            // Checked before add, so the pair that crosses the limit is not handed over, while one
            // that just reaches it is.
            if (handedOver > limit) {
                overLimit = true;
                return false;
            }
            // The inner trap confines a failing add to its own pair; without it the outer trap
            // would end the whole walk.
            trap([&] { add(name, value); });
            return true;
        });
    });
    // One line for the memo, however many of its elements fail.
    if (incomplete > 0) {
        // Raised inside the trap just to have the line written; the pairs already handed over
        // stay. The limit below is reported separately, so one memo can write both lines.
        trap([&] {
            RuntimeError::raise(
                RuntimeError::ObjectNotSet,
                incomplete == 1
                    ? QStringLiteral("Object variable not set: NVP element with %1 child node(s)")
                          .arg(firstIncomplete)
                    : QStringLiteral("Object variable not set: %1 NVP elements with fewer than "
                                     "two child nodes")
                          .arg(incomplete));
        });
    }
    if (overLimit) {
        trap([&] {
            RuntimeError::raise(
                14, QStringLiteral("Out of string space: the pairs nested in this memo hold %1 "
                                   "characters more than the memo; the pairs after those are "
                                   "not read")
                        .arg(kNestedBlobTextAllowance));
        });
    }
}

QString trimBlanks(const QString& text)
{
    // Only the blank itself is dropped, unlike QString::trimmed, so tabs and line ends at the
    // edges stay. A text of three blanks ends with first and last both 3 and gives the empty text.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    if (first == 0 && last == text.size())
        return text;
    return text.mid(first, last - first);
}
