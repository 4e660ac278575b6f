// The simulator's library: the FoxPro table writer (read back by dbfread)
// and the event generator.

#include "test_simulator_support.h"

#include "simulator/event_generator.h"
#include "simulator/event_log_table.h"
#include "simulator/foxpro_table_writer.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <limits>

using namespace simtest;

namespace
{

// Reads a little-endian number, the order used in the DBF file, starting from the highest byte: 0B
// 00 00 00 gives 11. The cast keeps bytes from 0x80 up from being sign-extended, which would set
// all the higher bits.
std::uint32_t le32At(const QByteArray& b, qsizetype at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Reads a big-endian number, the order used in the memo file: 00 00 00 0D gives 13.
std::uint32_t be32At(const QByteArray& b, qsizetype at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Gives each test a temporary folder of its own, removed together with the fixture, so tables of
// one test are not seen by another. The DBF and FPT paths share a base name, since the memo file
// is found through the name of the table.
class FoxProWriter : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so no test works with
    // an invalid folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath(QStringLiteral("T.DBF")); }
    QString memoPath() const { return m_dir.filePath(QStringLiteral("T.FPT")); }

    // One field of each type under test. With the leading deletion flag a record takes 1 + 8 + 4 +
    // 12 + 4 = 29 bytes, and tests below compute offsets from these widths, so a change here must
    // be carried over to them.
    static std::vector<FoxProField> fields()
    {
        return {{"WHEN", 'T', 8}, {"NUM", 'I', 4}, {"TEXT", 'C', 12}, {"NOTE", 'M', 4}};
    }
    // Takes the values in the order of fields(); a default-constructed value, written {}, leaves
    // its field without a value.
    static FoxProRecord record(FoxProValue when, FoxProValue num, FoxProValue text,
                               FoxProValue note, bool deleted = false)
    {
        return FoxProRecord{{std::move(when), std::move(num), std::move(text), std::move(note)},
                            deleted};
    }
    static FoxProValue text(const char* utf8) { return FoxProValue::text(QString::fromUtf8(utf8)); }

    QTemporaryDir m_dir;
};

// Writes the extremes of each field type and checks them twice: as dbfread sees them, and as raw
// bytes at computed offsets.
TEST_F(FoxProWriter, EdgeValuesReadBackThroughDbfread)
{
    SKIP_WITHOUT_DBFREAD();
    auto w = FoxProTableWriter::create(path(), fields());
    const int lowest = std::numeric_limits<std::int32_t>::min();
    const int highest = std::numeric_limits<std::int32_t>::max();
    // This time is local and the next one is UTC, yet both are expected back with the same clock
    // reading, so the table holds wall-clock time without conversion.
    w->append(record(FoxProValue::dateTime(QDateTime(QDate(1, 1, 1), QTime(0, 0))),
                     FoxProValue::integer(lowest), text("€–éüß“x”"),
                     FoxProValue::bytes(QByteArray(56, 'a'))));
    w->append(record(
        FoxProValue::dateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)),
        FoxProValue::integer(highest), text("  lead"), FoxProValue::bytes(QByteArray(57, 'b'))));
    // The deleted record comes between live ones on purpose: it keeps its place in the file and
    // its memo block, but dbfread lists it separately.
    w->append(record({}, FoxProValue::integer(1), text("gone"), text("deleted memo"), true));
    // The code page has no 'č', so '?' is expected. The empty number reads back as 0, while the
    // empty time reads back as null.
    w->append(record({}, {}, text("čapek"), text("R&D <lab> – ü")));
    // The 18 characters are cut to the field's 12, "longer than " with a blank at the end, which
    // is lost on reading as padding.
    w->append(record({}, {}, text("longer than twelve"), {}));
    w->finish();

    const QJsonObject t = readWithDbfread(path());
    auto row = [](const QJsonValue& v) -> std::string {
        const QJsonObject r = v.toObject();
        return QStringList{r[QLatin1String("WHEN")].isNull() ? QStringLiteral("null")
                                                             : r[QLatin1String("WHEN")].toString(),
                           QString::number(r[QLatin1String("NUM")].toInteger()),
                           r[QLatin1String("TEXT")].toString(),
                           r[QLatin1String("NOTE")].isNull() ? QStringLiteral("null")
                                                             : r[QLatin1String("NOTE")].toString()}
            .join(QStringLiteral(" | "))
            .toStdString();
    };
    const QJsonArray records = t[QLatin1String("records")].toArray();
    // Fatal, because the rows are indexed below.
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(row(records[0]),
              "0001-01-01T00:00:00.000 | -2147483648 | €–éüß“x” | " + std::string(56, 'a'));
    EXPECT_EQ(row(records[1]),
              "9999-12-31T23:59:59.999 | 2147483647 |   lead | " + std::string(57, 'b'));
    EXPECT_EQ(row(records[2]), "null | 0 | ?apek | R&D <lab> – ü");
    EXPECT_EQ(row(records[3]), "null | 0 | longer than | null");
    const QJsonArray deleted = t[QLatin1String("deleted")].toArray();
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(row(deleted[0]), "null | 1 | gone | deleted memo");

    // The Visual FoxPro layout: 263-byte backlink area, memo flag, code page
    // mark, 64-byte blocks after a 512-byte memo header, memos packed block
    // by block (56 bytes fill one block with its 8-byte header, 57 take two).
    const QByteArray dbf = fileBytes(path());
    const QByteArray fpt = fileBytes(memoPath());
    // File header, four field descriptors, the 0x0D terminator and the backlink area: 32 + 128 + 1
    // + 263 = 424 bytes.
    const int headerLength = 32 + 4 * 32 + 1 + 263;
    const int recordLength = 1 + 8 + 4 + 12 + 4;
    EXPECT_EQ(t[QLatin1String("headerlen")].toInt(), headerLength);
    EXPECT_EQ(t[QLatin1String("recordlen")].toInt(), recordLength);
    EXPECT_EQ(static_cast<unsigned char>(dbf[0]), 0x30);
    EXPECT_EQ(static_cast<unsigned char>(dbf[28]), 0x02);
    EXPECT_EQ(static_cast<unsigned char>(dbf[29]), 0x03);
    EXPECT_EQ(dbf[32 + 4 * 32], '\x0D');
    // The header, five records including the deleted one, and the end mark: 424 + 145 + 1 = 570
    // bytes. The pointer loop below relies on this size, hence ASSERT.
    ASSERT_EQ(dbf.size(), headerLength + 5 * recordLength + 1);
    EXPECT_EQ(dbf.back(), '\x1A');
    std::vector<std::uint32_t> pointers;
    // The memo pointer is the last field, behind the deletion flag and the three other fields, at
    // offset 25 of the record.
    for (int r = 0; r < 5; ++r)
        pointers.push_back(le32At(dbf, headerLength + r * recordLength + 1 + 8 + 4 + 12));
    // The 512-byte memo header takes blocks 0 to 7, so the first memo is at 8. It needs 56 + 8 =
    // 64 bytes, one block, so the next is at 9; that one needs 65 bytes, two blocks, which puts
    // the third at 11 and the fourth at 12. Pointer 0 means no memo.
    EXPECT_EQ(pointers, (std::vector<std::uint32_t>{8, 9, 11, 12, 0}));
    // The first four bytes of the memo file hold the next free block: the fourth memo fits into
    // block 12, so 13 is next.
    EXPECT_EQ(be32At(fpt, 0), 13u);
    EXPECT_EQ(static_cast<unsigned char>(fpt[6]) * 256 + static_cast<unsigned char>(fpt[7]), 64);
    EXPECT_EQ(fpt.size(), 13 * 64);
    // A memo begins with two big-endian numbers, its type, 1 for text, and its length in bytes
    // without this header.
    EXPECT_EQ(be32At(fpt, 8 * 64), 1u);
    EXPECT_EQ(be32At(fpt, 8 * 64 + 4), 56u);
}

TEST_F(FoxProWriter, AppendsToAnOpenedTableAfterTheRecordsAnotherWriterAdded)
{
    SKIP_WITHOUT_DBFREAD();
    auto created = FoxProTableWriter::create(path(), fields());
    created->append(record(FoxProValue::dateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6))),
                           FoxProValue::integer(1), text("first"), text("memo one")));
    created->finish();
    const QByteArray before = fileBytes(path());

    // Two writers opened on the same table: each looks at the record count
    // and the next free memo block again under the lock.
    auto a = FoxProTableWriter::openForAppend(path());
    auto b = FoxProTableWriter::openForAppend(path());
    a->append(record(FoxProValue::dateTime(QDateTime(QDate(2024, 1, 3), QTime(0, 0))),
                     FoxProValue::integer(2), text("from a"), text("memo of a")));
    b->append(record(FoxProValue::dateTime(QDateTime(QDate(2024, 1, 4), QTime(0, 0))),
                     FoxProValue::integer(3), text("from b"), text("memo of b")));
    // Writer a still reports the count from its own append, while b has counted the record a added
    // before it.
    EXPECT_EQ(a->recordCount(), 2);
    EXPECT_EQ(b->recordCount(), 3);
    // Records count from 1 and fields from 0, so this is the WHEN of "first". It comes back marked
    // as UTC with the clock reading that was written.
    EXPECT_EQ(
        b->dateTimeValue(1, 0).value_or(QDateTime()).toString(Qt::ISODateWithMs).toStdString(),
        "2024-01-02T03:04:05.006Z");

    const QJsonObject t = readWithDbfread(path());
    QStringList rows;
    for (const QJsonValue& v : t[QLatin1String("records")].toArray())
        rows << v.toObject()[QLatin1String("TEXT")].toString() + QLatin1Char('/') +
                    v.toObject()[QLatin1String("NOTE")].toString();
    EXPECT_EQ(rows.join(QLatin1Char(',')).toStdString(),
              "first/memo one,from a/memo of a,from b/memo of b");
    EXPECT_EQ(t[QLatin1String("numrecords")].toInt(), 3);
    // The header date is expected to follow the data and not the day the test runs: it is the day
    // of the record b appended.
    EXPECT_EQ(t[QLatin1String("date")].toString().toStdString(), "2024-01-04");

    const QByteArray after = fileBytes(path());
    const int recordsStart = 32 + 4 * 32 + 264;
    // The first record must keep its 29 bytes from offset 424 on; appending may only write behind
    // it.
    EXPECT_TRUE(after.mid(recordsStart, 29) == before.mid(recordsStart, 29));
    // 424 + 3 * 29 + 1 = 512: the old end mark is overwritten by the next record, and a single one
    // closes the file.
    EXPECT_EQ(after.size(), recordsStart + 3 * 29 + 1);
    EXPECT_EQ(after.back(), '\x1A');
    // The three short memos take one block each, 8, 9 and 10, so 11 is the next free block.
    EXPECT_EQ(be32At(fileBytes(memoPath()), 0), 11u);
}

TEST_F(FoxProWriter, ExistingTableStaysIntactUntilTheNewOneIsFinished)
{
    auto first = FoxProTableWriter::create(path(), fields());
    first->append(record({}, FoxProValue::integer(1), text("old"), text("old memo")));
    first->finish();
    const QMap<QString, QByteArray> old = folderSnapshot(m_dir.path());

    {
        // Goes out of scope without finish(), which must discard everything it wrote.
        auto abandoned = FoxProTableWriter::create(path(), fields());
        for (int i = 0; i < 1000; ++i)
            abandoned->append(record({}, FoxProValue::integer(i), text("new"), text("new memo")));
        // Only the table is compared here, because the writer may keep working files in the folder
        // while it is open. After the scope the whole folder must match, so those files must be
        // gone by then.
        EXPECT_TRUE(folderSnapshot(m_dir.path()).value(QStringLiteral("T.DBF")) ==
                    old.value(QStringLiteral("T.DBF")));
    }
    EXPECT_TRUE(folderSnapshot(m_dir.path()) == old);

    auto replacement = FoxProTableWriter::create(path(), fields());
    replacement->append(record({}, FoxProValue::integer(2), text("new"), {}));
    replacement->finish();
    // The memo file is expected although the new record has no memo, and no working file may be
    // left beside the pair.
    EXPECT_EQ(folderSnapshot(m_dir.path()).keys().join(QLatin1Char(',')).toStdString(),
              "T.DBF,T.FPT");
    // The record count is at offset 4 of the header; 1 is the new table's single record, not an
    // addition to the old one.
    EXPECT_EQ(le32At(fileBytes(path()), 4), 1u);
}

TEST_F(FoxProWriter, RefusesValuesThatDoNotSuitTheirFieldsBeforeWriting)
{
    auto w = FoxProTableWriter::create(path(), fields());
    EXPECT_THROW(w->append(record(FoxProValue::integer(1), {}, {}, {})), TableWriteError);
    EXPECT_THROW(w->append(record({}, text("1"), {}, {})), TableWriteError);
    EXPECT_THROW(w->append(record({}, {}, FoxProValue::integer(1), {})), TableWriteError);
    EXPECT_EQ(w->recordCount(), 0);

    // The name has 11 letters, one more than a DBF field name can hold.
    EXPECT_THROW(FoxProTableWriter::create(path(), {{"TOOLONGNAME", 'C', 5}}), TableWriteError);
    // Field names are compared without regard to case, so "A" and "a" clash.
    EXPECT_THROW(FoxProTableWriter::create(path(), {{"A", 'C', 5}, {"a", 'I', 4}}),
                 TableWriteError);
    EXPECT_THROW(FoxProTableWriter::create(path(), {{"A", 'I', 2}}), TableWriteError);
    EXPECT_THROW(FoxProTableWriter::create(path(), {{"A", 'C', 255}}), TableWriteError);
}

TEST(Windows1252, EncodesItsOwnCharactersAndMarksOthers)
{
    // 'é' and 'ÿ' keep their Latin-1 values e9 and ff, while the others beyond ASCII sit in the
    // range 80 to 9f, where a plain Latin-1 conversion would go wrong.
    EXPECT_EQ(encodeWindows1252(QString::fromUtf8("aé€–—“”‘’…ŸÿŠž")).toHex(' ').toStdString(),
              "61 e9 80 96 97 93 94 91 92 85 9f ff 8a 9e");
    // Characters beyond the code page, and the C1 controls that Latin-1 has
    // where Windows-1252 has letters, become '?'.
    EXPECT_EQ(encodeWindows1252(QString::fromUtf8("č?✓") + QChar(0x81) + QChar(0x9D)).toStdString(),
              "?????");
}

TEST(NameValueXml, AnXmlReaderFindsEveryPairByPositionWithItsTextIntact)
{
    // The first value needs escaping and has a character beyond ASCII. The empty value must still
    // be written as an element, or the pair would lack its second child.
    const std::vector<NameValuePair> pairs = {
        {QStringLiteral("PolicyName"), QString::fromUtf8("Removable media – R&D <lab>")},
        {QStringLiteral("PreviousState"), QString()},
        {QStringLiteral("RefID"), QStringLiteral("A-1")}};
    QXmlStreamReader xml(nameValueXml(pairs));
    std::vector<NameValuePair> read;
    // The root element is not an NVP, so the first pass merely steps into it; later calls move
    // from one NVP to the next.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("NVP")) {
            ASSERT_TRUE(xml.readNextStartElement());
            NameValuePair p;
            p.name = xml.readElementText();
            ASSERT_TRUE(xml.readNextStartElement());
            p.value = xml.readElementText();
            // Besides finding a third child, this call moves the reader to the end of the NVP
            // element, from where the loop can go on to the next pair.
            EXPECT_FALSE(xml.readNextStartElement()) << "an NVP element has a third child";
            read.push_back(p);
        }
    }
    // Malformed XML also ends the loop, so without this check a cut-off document could look like a
    // short one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(pairsText(read).toStdString(), pairsText(pairs).toStdString());
}

// Family of the event identifier ("1001-02" of "1001-02-7") to the pairs
// every event of that kind carries.
const std::map<QString, QStringList>& kindPairs()
{
    // Built once and returned by reference, so the many lookups in the generator test do not build
    // the map again.
    static const std::map<QString, QStringList> kinds = {
        {QStringLiteral("1001-01"), {"UserName", "Domain", "Workstation", "LogonType", "SourceIP"}},
        {QStringLiteral("1001-02"),
         {"UserName", "Domain", "SourceIP", "FailureReason", "FailedAttempts"}},
        {QStringLiteral("2001-03"), {"PolicyName", "RuleID", "ProcessPath", "UserName", "Action"}},
        {QStringLiteral("3001-01"), {"ThreatName", "FilePath", "SHA256", "Action", "UserName"}},
        {QStringLiteral("4001-01"),
         {"DeviceClass", "VendorID", "ProductID", "SerialNumber", "FriendlyName"}},
        {QStringLiteral("4001-02"),
         {"DeviceClass", "VendorID", "FriendlyName", "PolicyName", "Action"}},
        {QStringLiteral("5001-01"),
         {"Direction", "Protocol", "SourceIP", "DestinationIP", "DestinationPort"}},
        {QStringLiteral("6001-01"),
         {"ServiceName", "DisplayName", "NewState", "ImagePath", "Account"}},
    };
    return kinds;
}

// Walks 3000 events of a fixed seed, checking each by itself and against those before it, and
// collects the kinds, types and severities seen so that coverage can be judged at the end.
TEST(EventGenerator, SeriesCoversEveryKindTypeAndSeverityWithConsistentEvents)
{
    EventSeries series(EventGenerator(2024), 1, QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC));
    // The group captures the family, "1001-02" of "1001-02-7", which is the key into kindPairs().
    const QRegularExpression idPattern(QStringLiteral("^(\\d{4}-\\d{2})-\\d{1,2}$"));
    const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
    QSet<QString> kinds;
    QSet<int> types;
    QSet<int> severities;
    QSet<QString> refIds;
    bool nonAscii = false;
    QDateTime previous;
    for (int i = 0; i < 3000; ++i) {
        const SecurityEvent e = series.next();
        const QString where = QStringLiteral("event %1 (%2)").arg(i + 1).arg(e.id);
        const QRegularExpressionMatch id = idPattern.match(e.id);
        ASSERT_TRUE(id.hasMatch()) << where.toStdString();
        // Fatal, because at() below would throw for a family that is not in the map.
        ASSERT_EQ(kindPairs().count(id.captured(1)), 1u) << where.toStdString();
        kinds.insert(id.captured(1));
        types.insert(e.type);
        severities.insert(e.severity);
        EXPECT_TRUE(e.type >= 0 && e.type <= 2) << where.toStdString();
        EXPECT_TRUE(e.severity >= 0 && e.severity <= 9) << where.toStdString();
        // Times must rise strictly; the first event has no predecessor, which the invalid previous
        // time stands for.
        EXPECT_TRUE(!previous.isValid() || e.date > previous) << where.toStdString();
        previous = e.date;

        QMap<QString, QString> pairs;
        for (const NameValuePair& p : e.pairs) {
            // Checked before the insert, since QMap would silently replace the earlier value and
            // hide the repetition.
            EXPECT_FALSE(pairs.contains(p.name))
                << where.toStdString() << " repeats " << p.name.toStdString();
            pairs.insert(p.name, p.value);
        }
        for (const QString& name : kindPairs().at(id.captured(1)))
            EXPECT_TRUE(pairs.contains(name))
                << where.toStdString() << " lacks " << name.toStdString();
        if (pairs.contains(QStringLiteral("SHA256"))) {
            EXPECT_TRUE(sha256.match(pairs[QStringLiteral("SHA256")]).hasMatch())
                << where.toStdString();
        }
        EXPECT_EQ(pairs.value(QStringLiteral("RefID")).toStdString(), e.refId.toStdString())
            << where.toStdString();
        // Closes a gap in the comparison above: a missing RefID pair reads as empty text and would
        // equal an empty refId.
        EXPECT_FALSE(e.refId.isEmpty());
        EXPECT_FALSE(refIds.contains(e.refId)) << where.toStdString();
        refIds.insert(e.refId);

        const std::pair<const QString*, int> texts[] = {
            {&e.id, EventTextWidth::Id},
            {&e.category, EventTextWidth::Category},
            {&e.description, EventTextWidth::Description},
            {&e.subject, EventTextWidth::Subject},
            {&e.name, EventTextWidth::Name},
            {&e.refId, EventTextWidth::RefId},
            {&e.agentDescription, EventTextWidth::AgentDescription},
            {&e.agentVersion, EventTextWidth::AgentVersion}};
        for (const auto& [text, width] : texts) {
            EXPECT_FALSE(text->isEmpty()) << where.toStdString();
            // The length in characters is also the length in bytes, because Windows-1252 uses one
            // byte for each character it has. A longer text would be cut in its column.
            EXPECT_LE(text->size(), width) << where.toStdString() << ": " << text->toStdString();
            // Character columns are padded with blanks, so a trailing blank could not be told from
            // padding when read back.
            EXPECT_FALSE(text->endsWith(QLatin1Char(' '))) << where.toStdString();
            // More '?' after encoding than before means that a character is not in the code page
            // and would be lost in the table.
            EXPECT_EQ(encodeWindows1252(*text).count('?'), text->count(QLatin1Char('?')))
                << where.toStdString() << ": " << text->toStdString();
            for (const QChar c : *text)
                nonAscii = nonAscii || c.unicode() > 0x7F;
        }
    }
    // The checks in the loop allow only known values; the sets show that each of them really
    // occurred.
    EXPECT_EQ(kinds.size(), qsizetype(kindPairs().size()));
    EXPECT_EQ(types, (QSet<int>{0, 1, 2}));
    EXPECT_EQ(severities, (QSet<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Without a character beyond ASCII in the sample, the encoding check above would prove little.
    EXPECT_TRUE(nonAscii);
}

// Compares an event reached by walking a series with the same event asked for directly, which must
// not need the 49 before it.
TEST(EventGenerator, AnEventDependsOnlyOnTheSeedAndItsNumber)
{
    const QDateTime t(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC);
    const EventGenerator a(77);
    EventSeries walked(EventGenerator(77), 1, t);
    // Makes 49 calls, for events 1 to 49, so the next one is event 50. Its time is taken before
    // next(), which moves the series on.
    for (int i = 1; i < 50; ++i)
        walked.next();
    // The 50th event of a walked series is event 50 of a fresh generator.
    const QDateTime at = walked.nextTime();
    EXPECT_EQ(rowText(walked.next()), rowText(a.event(50, at)));
    // Event 1 happens at t itself, so event 50 is later by the milliseconds that span() gives from
    // event 1 to event 50.
    EXPECT_EQ(at.toString(Qt::ISODateWithMs).toStdString(),
              t.addMSecs(a.span(1, 50)).toString(Qt::ISODateWithMs).toStdString());
    // Number and time are the same on both sides, so the difference can come only from the seed.
    EXPECT_NE(rowText(EventGenerator(78).event(50, at)), rowText(a.event(50, at)));
}

} // namespace
