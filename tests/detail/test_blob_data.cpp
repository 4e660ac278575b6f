// The name/value pairs of an event: the XML memo of the local store read
// into `m_dicBlob`, and the dictionary itself.

#include "detail/event_detail.h"
#include "detail/local_event_source.h"
#include "detail_test_support.h"
#include "fake_event_source.h"
#include "platform/xml.h"
#include "simulator/event_generator.h"
#include "store/local_log_store.h"

#include "../store/fake_xbase.h"

#include <gtest/gtest.h>

namespace
{

// One row of the table below. name also becomes part of the test's name, so it has to be unique
// and made of characters a test name may hold. pairs is compared with the whole listing, so the
// order of the pairs counts as well as their content.
struct XmlCase {
    const char* name;
    QString xml;
    QString pairs;    // listing() of the dictionary
    int failureLines; // "ERROR 330 - " lines expected
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// XmlCase. Failures then show the case's name instead of the raw bytes of the struct.
void PrintTo(const XmlCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each entity holds ten of the one before: 10 characters for a, 100 for b, 1,000 for c and 10,000
// for d. The case using it expects the literal text "&d;" as the value, so a single level of
// expansion already fails it.
const QString kBomb = QStringLiteral("<?xml version=\"1.0\"?>"
                                     "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
                                     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                     "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                     "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                                     "<r><NVP><n>Bomb</n><v>&d;</v></NVP></r>");

// A parser that resolved the entity would put the file's content, or nothing, into the value. The
// case expects the reference itself, "&x;".
const QString kExternal = QStringLiteral("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                         "<r><NVP><n>Leak</n><v>&x;</v></NVP></r>");

// Expected names are in upper case because the test's callback folds them; values stay as written.
// The last number counts lines, not elements: two empty NVP elements still expect 1. kBomb and
// kExternal stand above this table because objects in one file are initialized in order of
// definition.
const XmlCase kXmlCases[] = {
    {"DuplicateNamesDifferingInCaseKeepTheFirst",
     "<r><NVP><N>Port</N><V>80</V></NVP><NVP><N>PORT</N><V>8080</V></NVP></r>", "PORT=80", 0},
    {"NestedTwoLevelsBelowTheRoot",
     "<Event><Data><Pairs><NVP><a>Proto</a><b>tcp</b></NVP></Pairs></Data></Event>", "PROTO=tcp",
     0},
    {"ChildNamesAreIgnoredOnlyPositionCounts",
     "<r><NVP><Value>Host</Value><Key>WS-1</Key></NVP></r>", "HOST=WS-1", 0},
    {"AThirdChildIsIgnored", "<r><NVP><a>k</a><b>v</b><c>extra</c></NVP></r>", "K=v", 0},
    {"AttributesAreIgnored", "<r><NVP name=\"x\"><a k=\"1\">k</a><b>v</b></NVP></r>", "K=v", 0},
    {"LeadingAndTrailingBlanksAreTrimmedBeforeParsing", "    <r><NVP><a>k</a><b>v</b></NVP></r>   ",
     "K=v", 0},
    {"WhiteSpaceBetweenElementsIsNoNode",
     "<r>\r\n  <NVP>\r\n    <a>k</a>\r\n    <b>v</b>\r\n  </NVP>\r\n</r>", "K=v", 0},
    {"DocumentOrderAcrossDepths",
     "<r><NVP><a>One</a><b>1</b></NVP><g><NVP><a>Two</a><b>2</b></NVP></g><NVP><a>Three</a><b>3</"
     "b></NVP></r>",
     "ONE=1;TWO=2;THREE=3", 0},
    {"NodeTextIsAllTextInsideIt",
     "<r><NVP><a>Dest<i>ination</i>Port</a><b>4<![CDATA[4]]>3</b></NVP></r>", "DESTINATIONPORT=443",
     0},
    {"TextNodesCountAsChildren", "<r><NVP>Name<b>value</b></NVP></r>", "NAME=value", 0},
    {"PredefinedEntitiesAndCharacterReferencesDecode",
     "<r><NVP><a>R&amp;D</a><b>&lt;x&gt; &#233;&#x20AC;&quot;&apos;</b></NVP></r>",
     QStringLiteral("R&D=<x> \u00e9\u20ac\"'"), 0},
    {"ValueKeepsItsCaseAndBlanks", "<r><NVP><a>Note</a><b>  Mixed Case  </b></NVP></r>",
     "NOTE=  Mixed Case  ", 0},
    {"DeclaredEncodingPlaysNoPart",
     QStringLiteral(
         "<?xml version=\"1.0\" "
         "encoding=\"windows-1252\"?><r><NVP><a>M\u00fcller</a><b>Zo\u00eb</b></NVP></r>"),
     QStringLiteral("M\u00dcLLER=Zo\u00eb"), 0},
    {"ARootThatIsItselfAPair", "<NVP><a>k</a><b>v</b></NVP>", "K=v", 0},
    {"ElementNamesCompareWithCase", "<r><nvp><a>k</a><b>v</b></nvp><Nvp><a>k</a><b>v</b></Nvp></r>",
     "", 0},
    {"EmptyText", "", "", 0},
    {"BlanksOnly", "     ", "", 0},
    {"TextThatIsNotXml", "Port=80, Proto=tcp", "", 0},
    {"XmlCutShort", "<r><NVP><a>k</a><b>v</b></NVP>", "", 0},
    {"APairWithOneChildIsSkippedWithALine",
     "<r><NVP><a>Lonely</a></NVP><NVP><a>k</a><b>v</b></NVP></r>", "K=v", 1},
    {"EmptyPairsAreSkippedWithOneLineForTheMemo", "<r><NVP/><NVP></NVP></r>", "", 1},
    {"AnEmptyValueIsAValue", "<r><NVP><a>k</a><b/></NVP></r>", "K=", 0},
    {"EntitiesOfADoctypeAreNeverExpanded", kBomb, "BOMB=&d;", 0},
    {"ExternalEntitiesAreNeverFetched", kExternal, "LEAK=&x;", 0},
};

class BlobXmlShapes : public ::testing::TestWithParam<XmlCase>
{
};

TEST_P(BlobXmlShapes, GiveTheirPairsInDocumentOrderFirstNameWinning)
{
    const XmlCase& c = GetParam();
    QStringList lines;
    auto dictionary = std::make_shared<Dictionary>();
    // The prefix given here is the start of every line that the check at the end of this test
    // looks for.
    FailureTrap trap([&](const QString& line) { lines.append(line); },
                     QStringLiteral("ERROR 330 - "));
    const auto parser = createXmlDocument();
    readBlobPairs(
        *parser, c.xml,
        [&](const QString& name, const QString& value) {
            // Names are folded first because the dictionary tells keys apart by case, and Add
            // raises an error on a key it already holds. Port=80 followed by PORT=8080 therefore
            // looks up PORT twice and keeps 80.
            if (!dictionary->Exists(name.toUpper()))
                dictionary->Add(name.toUpper(), value);
        },
        trap);

    EXPECT_EQ(listing(*dictionary), c.pairs);
    EXPECT_EQ(lines.size(), c.failureLines) << lines.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("ERROR 330 - 91 - "))) << line.toStdString();
}

// The outer param is GoogleTest's description of the instance, the inner one the XmlCase it
// carries.
INSTANTIATE_TEST_SUITE_P(Cases, BlobXmlShapes, ::testing::ValuesIn(kXmlCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A memo whose NVP elements nest depth levels deep, each level built by
// open(level) and closed by close(level).
QString nestedMemo(int depth, QString (*open)(int), QString (*close)(int))
{
    QString xml = QStringLiteral("<r>");
    for (int level = 1; level <= depth; ++level)
        xml += open(level);
    // Closers run from the innermost level outwards. Depth 2 gives <r>, open(1), open(2),
    // close(2), close(1), </r>, so a closer that depends on its level still matches its opener.
    for (int level = depth; level >= 1; --level)
        xml += close(level);
    return xml + QStringLiteral("</r>");
}

// Pairs exactly as the reader hands them over: names keep their case and repeated names stay,
// unlike in a dictionary.
struct BlobRead {
    std::vector<std::pair<QString, QString>> pairs;
    QStringList lines;
};

BlobRead readBlob(const QString& xml)
{
    BlobRead r;
    FailureTrap trap([&](const QString& line) { r.lines.append(line); },
                     QStringLiteral("ERROR 330 - "));
    readBlobPairs(
        *createXmlDocument(), xml,
        [&](const QString& n, const QString& v) { r.pairs.emplace_back(n, v); }, trap);
    return r;
}

class NestedBlob : public ::testing::TestWithParam<int>
{
};

// The innermost NVP has no child and each one around it has exactly one, so no level makes a pair.
// All of them are counted into a single line: depth 10 gives "10 NVP elements", not ten lines.
TEST_P(NestedBlob, ElementsWithinElementsGiveNoPairsAndOneLine)
{
    const int depth = GetParam();
    const BlobRead r = readBlob(nestedMemo(
        depth, [](int) { return QStringLiteral("<NVP>"); },
        [](int) { return QStringLiteral("</NVP>"); }));
    EXPECT_TRUE(r.pairs.empty());
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("ERROR 330 - 91 - Object variable not set: %1 "
                                                  "NVP elements with fewer than two child nodes")
                                       .arg(depth)});
}

// The next level sits in the third child, which belongs to neither name nor value, so V1 stays
// "V1" however deep the memo goes. Pairs come outermost first. The assertion in the loop stops at
// the first wrong level rather than reporting up to 100000 of them.
TEST_P(NestedBlob, PairsNestedInAThirdChildAreEachTheirOwn)
{
    const int depth = GetParam();
    const BlobRead r = readBlob(nestedMemo(
        depth,
        [](int level) { return QStringLiteral("<NVP><n>K%1</n><v>V%1</v><more>").arg(level); },
        [](int) { return QStringLiteral("</more></NVP>"); }));
    ASSERT_EQ(r.pairs.size(), std::size_t(depth));
    for (int level = 1; level <= depth; ++level) {
        ASSERT_EQ(r.pairs[std::size_t(level - 1)], std::make_pair(QStringLiteral("K%1").arg(level),
                                                                  QStringLiteral("V%1").arg(level)))
            << "level " << level;
    }
    EXPECT_TRUE(r.lines.isEmpty()) << r.lines.join('\n').toStdString();
}

// Each value contains all the levels below it, so the text handed over grows with the square of
// the depth. The test works out for itself how many pairs fit the reader's limit and expects
// exactly those, outermost first.
TEST_P(NestedBlob, PairsNestedInAValueGiveItAllTheTextInsideUpToTheLimit)
{
    const int depth = GetParam();
    const QString xml = nestedMemo(
        depth, [](int level) { return QStringLiteral("<NVP><n>K%1</n><v>V%1").arg(level); },
        [](int) { return QStringLiteral("</v></NVP>"); });
    const BlobRead r = readBlob(xml);

    // The value of level i is all the text from its own V on: a tail of
    // "V1K2V2K3V3...".
    QString all;
    // Indexed by level from 1, with slot 0 unused. For depth 3, all becomes "V1K2V2K3V3" and the
    // starts are 0, 4 and 8, so the value of level 2 is "V2K3V3".
    std::vector<qsizetype> from(std::size_t(depth) + 1);
    for (int level = 1; level <= depth; ++level) {
        // K1 is left out because the outermost name lies inside no value.
        if (level > 1)
            all += QStringLiteral("K%1").arg(level);
        from[std::size_t(level)] = all.size();
        all += QStringLiteral("V%1").arg(level);
    }
    const auto value = [&](int level) { return all.mid(from[std::size_t(level)]); };
    qsizetype total = 0;
    int withinLimit = 0;
    for (int level = 1; level <= depth; ++level) {
        // Adds the name and value lengths of one level. At depth 3 the levels add 2+10, 2+6 and
        // 2+2, giving running totals of 12, 20 and 24. A total equal to the limit still fits; the
        // first level to pass it ends the count and is not included.
        total += QStringLiteral("K%1").arg(level).size() + all.size() - from[std::size_t(level)];
        if (total > xml.size() + kNestedBlobTextAllowance)
            break;
        ++withinLimit;
    }
    ASSERT_EQ(r.pairs.size(), std::size_t(withinLimit));
    for (int level = 1; level <= withinLimit; ++level) {
        ASSERT_EQ(r.pairs[std::size_t(level - 1)].first, QStringLiteral("K%1").arg(level));
        ASSERT_EQ(r.pairs[std::size_t(level - 1)].second, value(level)) << "level " << level;
    }
    if (withinLimit == depth) {
        EXPECT_TRUE(r.lines.isEmpty()) << r.lines.join('\n').toStdString();
    } else {
        // Only the deepest memo may reach the limit. Without this check, a limit that had become
        // too small would pass unnoticed at depth 10 or 1000, since the expected count shrinks
        // with it.
        EXPECT_EQ(depth, 100000) << "a thousand levels nested in values read whole";
        ASSERT_EQ(r.lines.size(), 1);
        EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("ERROR 330 - 14 - Out of string space")))
            << r.lines[0].toStdString();
    }
}

// The largest depth is there for walks that recurse once per level, which could exhaust the stack,
// and for text that grows with the square of the depth.
INSTANTIATE_TEST_SUITE_P(Depths, NestedBlob, ::testing::Values(10, 1000, 100000),
                         [](const auto& param) { return "Levels" + std::to_string(param.param); });

TEST(BlobXml, APairOfTheSimulatorsMemoReadsBackExactly)
{
    // The event service's own memo form, with &, < and > escaped and
    // Windows-1252 characters in the texts.
    const std::vector<NameValuePair> pairs = {
        {QStringLiteral("PolicyName"), QString::fromUtf8("Removable media \u2013 R&D lab")},
        {QStringLiteral("RuleName"), QStringLiteral("Portable devices <none allowed>")},
        {QStringLiteral("FilePath"),
         QString::fromUtf8("D:\\Projekte\\\u00dcbersicht\\R\u00e9sum\u00e9.docm")},
        {QStringLiteral("RefID"), QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD")},
    };
    QStringList lines;
    FailureTrap trap([&](const QString& line) { lines.append(line); },
                     QStringLiteral("ERROR 330 - "));
    std::vector<std::pair<QString, QString>> read;
    readBlobPairs(
        *createXmlDocument(), nameValueXml(pairs),
        [&](const QString& n, const QString& v) { read.emplace_back(n, v); }, trap);
    // Has to stop the test on a mismatch, because the loop below indexes read by the positions of
    // pairs.
    ASSERT_EQ(read.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(read[i].first, pairs[i].name);
        EXPECT_EQ(read[i].second, pairs[i].value);
    }
    EXPECT_TRUE(lines.isEmpty());
}

// ---------------------------------------------------------------------------
// InitBlobData over the local store

class LocalBlobTest : public ::testing::Test
{
protected:
    // A table of one record per blob, record n with the agent fields
    // "  Agent n  " and "5.2.n   ".
    LocalLogStore& openStore(const std::vector<QByteArray>& blobs)
    {
        // The factory holds its own copy of blobs: the store stays in the fixture after the
        // caller's braced list is gone.
        store = std::make_unique<LocalLogStore>(
            [blobs]() -> std::unique_ptr<XbaseLibrary> {
                auto table = std::make_unique<FakeXbaseTable>(fakeEventFields());
                int n = 0;
                for (const QByteArray& blob : blobs) {
                    ++n;
                    table->addRecord({"2003-01-15T13:45:00", "1001-02-7", "1", "Authentication",
                                      "desc", "5", "subj", "name", "ref",
                                      "  Agent " + QByteArray::number(n) + "  ",
                                      "5.2." + QByteArray::number(n) + "   ", blob});
                }
                return std::make_unique<FakeXbaseLibrary>(std::move(table));
            },
            [this](const QString& line) { storeLines.append(line); }, words);
        store->setMaxRead(0);
        store->Open();
        // The fixture owns the store. A second call in the same test destroys the first one,
        // leaving earlier references, and event sources built on them, dangling.
        return *store;
    }

    // Every row carries the same identifier, so only the position tells one event from another.
    // The selection keeps a plain pointer to source, which must outlive its use.
    DetailSelection rowAt(std::int32_t position, EventSource& source)
    {
        return eventRow(QStringLiteral("1001-02-7"), &source, position);
    }

    CodeWords words;
    // Kept apart from lines so that the store's own messages cannot disturb the counts of the
    // detail's lines. Declared before store, whose callback writes here, so it is destroyed after
    // it.
    QStringList storeLines;
    QStringList lines;
    std::unique_ptr<LocalLogStore> store;
    EventDetail detail{QString(), [this](const QString& line) { lines.append(line); }};
};

TEST_F(LocalBlobTest, EachFillMakesANewDictionaryAndAnEarlierHolderKeepsItsPairs)
{
    LocalLogStore& s = openStore(
        {"<r><NVP><a>Port</a><b>80</b></NVP></r>", "<r><NVP><a>Proto</a><b>udp</b></NVP></r>"});
    ASSERT_TRUE(s.IsOpen()) << storeLines.join(QLatin1Char('\n')).toStdString();
    LocalEventSource source(s);
    EXPECT_EQ(detail.dicBlob(), nullptr);

    EXPECT_FALSE(detail.InitBlobData(rowAt(1, source)));
    // Holding this pointer keeps the first dictionary alive, so its address cannot be reused and
    // the comparison of pointers below really shows a new object.
    const std::shared_ptr<Dictionary> first = detail.dicBlob();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(listing(*first), "PORT=80");

    detail.InitBlobData(rowAt(1, source));
    EXPECT_NE(detail.dicBlob(), first) << "the same event selected twice is read again";
    detail.InitBlobData(rowAt(2, source));
    EXPECT_EQ(listing(*detail.dicBlob()), "PROTO=udp");
    EXPECT_EQ(listing(*first), "PORT=80");
    EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LocalBlobTest, ARecordThatCannotBeReachedGivesNoPairsRatherThanAnotherEventsPairs)
{
    LocalLogStore& s = openStore({"<r><NVP><a>Port</a><b>80</b></NVP></r>"});
    LocalEventSource source(s);
    detail.InitBlobData(rowAt(1, source));
    ASSERT_EQ(listing(*detail.dicBlob()), "PORT=80");

    // The store has one record, so position 7 is out of reach. The pairs of the previous fill must
    // be gone, replaced by an empty dictionary instead of being left on show.
    detail.InitBlobData(rowAt(7, source));
    EXPECT_EQ(detail.dicBlob()->Count(), 0);
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("ERROR 330 - 91 - ")).size(), 1)
        << lines.join('\n').toStdString();
}

TEST_F(LocalBlobTest, AParserThatCannotBeMadeIsOneLineAndAnEmptyDictionary)
{
    LocalLogStore& s = openStore({"<r><NVP><a>Port</a><b>80</b></NVP></r>"});
    // A factory that returns null stands for a parser that cannot be created.
    LocalEventSource source(s, [] { return std::unique_ptr<XmlDocument>(); });
    detail.InitBlobData(rowAt(1, source));
    EXPECT_EQ(detail.dicBlob()->Count(), 0);
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("ERROR 330 - 429 - ")).size(), 1);
}

TEST_F(LocalBlobTest, AgentFieldsAreTrimmedAndComeFromTheSameRecordAsThePairs)
{
    LocalLogStore& s = openStore({"<r/>", "<r/>", "<r/>"});
    // Shifts every position by one record: position 1 reads record 2 and position 2 reads record
    // 3. Position 3 would be record 4 of three, so it throws. The last check throws at a reachable
    // position, so there it is the column that is refused.
    s.setFirstRecord(1);
    LocalEventSource source(s);
    EXPECT_EQ(source.fieldText(1, QStringLiteral("evtAgentDesc")), "Agent 2");
    EXPECT_EQ(source.fieldText(2, QStringLiteral("evtAgentVer")), "5.2.3");
    EXPECT_THROW(source.fieldText(3, QStringLiteral("evtAgentVer")), ComponentError);
    EXPECT_THROW(source.fieldText(1, QStringLiteral("evtWkID")), ComponentError);
}

TEST_F(LocalBlobTest, NoCurrentRowOrNoStoreIsOneLineAndAnEmptyDictionary)
{
    DetailSelection none;
    detail.InitBlobData(none);
    ASSERT_NE(detail.dicBlob(), nullptr);
    EXPECT_EQ(detail.dicBlob()->Count(), 0);
    DetailSelection noStore = eventRow(QStringLiteral("1001"), nullptr);
    detail.InitBlobData(noStore);
    // Both fills write into the same list, one line each: the first has no row, the second a row
    // but no source.
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("ERROR 330 - 91 - ")).size(), 2);
}

TEST(BlobFromAnySource, AFailingRowIsLoggedAndTheWalkGoesOn)
{
    FakeEventSource source;
    source.pairs = {{"RefID", "R-1"}, {"Port", "80"}, {"port", "81"}, {"Proto", "tcp"}};
    // The failure comes after RefID and Port, just before "port" is handed over. That pair then
    // arrives, is dropped as a repeat of PORT without a line of its own, and Proto still follows.
    source.failPairsAfter = 2;
    QStringList lines;
    EventDetail detail(QString(), [&](const QString& line) { lines.append(line); });
    detail.InitBlobData(eventRow(QStringLiteral("5001-01-1"), &source, 4));
    EXPECT_EQ(listing(*detail.dicBlob()), "REFID=R-1;PORT=80;PROTO=tcp");
    EXPECT_EQ(lines, QStringList{QStringLiteral("ERROR 330 - 94 - Invalid use of Null")});
    // The fill reads the pairs once, at the selection's own position, and asks for no field text.
    EXPECT_EQ(source.calls, QStringList{QStringLiteral("readPairs(4)")});
}

// ---------------------------------------------------------------------------
// The dictionary

TEST(DictionaryTest, KeepsInsertionOrderAndRefusesASecondEntryOfAKey)
{
    Dictionary d;
    d.Add(QStringLiteral("ZETA"), QStringLiteral("1"));
    d.Add(QStringLiteral("ALPHA"), QStringLiteral("2"));
    d.Add(QStringLiteral("MID"), QStringLiteral("3"));
    EXPECT_EQ(d.Keys(), (QStringList{"ZETA", "ALPHA", "MID"}));
    // Caught by hand because the error number matters, not just the type of the exception.
    try {
        d.Add(QStringLiteral("ALPHA"), QStringLiteral("x"));
        FAIL() << "a second ALPHA was added";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), 457);
    }
    // The refused Add must leave the first value in place.
    EXPECT_EQ(d.value(QStringLiteral("ALPHA")), "2");
    EXPECT_FALSE(d.addIfMissing(QStringLiteral("ALPHA"), QStringLiteral("y")));
    EXPECT_TRUE(d.addIfMissing(QStringLiteral("OMEGA"), QStringLiteral("4")));
    EXPECT_EQ(listing(d), "ZETA=1;ALPHA=2;MID=3;OMEGA=4");
    d.Add(QStringLiteral("LAST"), QStringLiteral("5"));
    EXPECT_EQ(d.value(QStringLiteral("LAST")), "5");
    EXPECT_TRUE(d.Exists(QStringLiteral("MID")));
    // Keys compare with case, which is why names are put in upper case before they are stored.
    EXPECT_FALSE(d.Exists(QStringLiteral("mid")));
    EXPECT_EQ(d.Count(), 5);
}

TEST(DictionaryTest, ItemOfAMissingKeyAddsItEmptyAtTheEndButValueDoesNot)
{
    Dictionary d;
    d.Add(QStringLiteral("A"), QStringLiteral("1"));
    // The order of these checks matters: value is tried while B is still missing and the count
    // must stay 1. Only then does Item add B, which would hide an insertion made by value.
    EXPECT_EQ(d.value(QStringLiteral("B")), QString());
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.Item(QStringLiteral("B")), QString());
    EXPECT_EQ(d.Item(QStringLiteral("A")), "1");
    EXPECT_EQ(listing(d), "A=1;B=");
}

} // namespace
