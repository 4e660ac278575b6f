// eventbus-sim as a program: the tables it writes, read back by dbfread.

#include "test_simulator_support.h"

#include "simulator/event_generator.h"
#include "simulator/event_log_table.h"
#include "simulator/foxpro_table_writer.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace simtest;

namespace
{

const QDateTime kStart(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);

// Formats the date-time's own clock reading to the millisecond, without a zone suffix. The
// milliseconds matter to the append test, whose start is 12:30:15.250 and whose expected rows
// carry that fraction.
QString startArgument(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Gives each test a temporary folder that is removed with the fixture. The tests run the simulator
// as a separate process on that folder and then look at the files it left, so they check what
// reaches the disk, not the writer's state in memory.
class EventbusSim : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Without a name this is the temporary folder itself. With a name the subfolder is made first,
    // so it exists before it is passed to --dir. Calling it again with the same name is harmless,
    // since mkpath accepts a folder that is already there; the tests do so to find the files
    // again.
    QString dir(const QString& sub = {}) const
    {
        if (sub.isEmpty())
            return m_dir.path();
        QDir(m_dir.path()).mkpath(sub);
        return m_dir.filePath(sub);
    }
    static QString table(const QString& folder)
    {
        return QDir(folder).filePath(eventLogFileName());
    }
    static QString memo(const QString& folder)
    {
        return QDir(folder).filePath(QStringLiteral("QUOR_LOG.FPT"));
    }

    // Creates folder's table with count events of seed from kStart.
    static void create(const QString& folder, int count, int seed)
    {
        // A failed ASSERT leaves just this function, not the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE; without that, a test would go on to
        // read a table that was never made.
        const ProgramRun run = runSimulator(
            {QStringLiteral("--dir"), folder, QStringLiteral("--count"), QString::number(count),
             QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--start"),
             startArgument(kStart), QStringLiteral("--quiet")});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // A successful run with --quiet must report nothing at all, so a stray warning fails here
        // even when the exit code is 0.
        ASSERT_EQ(run.errors.toStdString(), "");
    }

    QTemporaryDir m_dir;
};

TEST_F(EventbusSim, CreatedTableReadsBackThroughDbfreadAsTheGeneratedEvents)
{
    SKIP_WITHOUT_DBFREAD();
    ASSERT_NO_FATAL_FAILURE(create(dir(), 250, 42));

    const QJsonObject t = readWithDbfread(table(dir()));
    EXPECT_EQ(t[QLatin1String("version")].toInt(), 0x30);
    EXPECT_EQ(t[QLatin1String("codepage")].toInt(), 0x03);
    // Masked, so that other bits of the flag byte may be set without failing the test.
    EXPECT_EQ(t[QLatin1String("flags")].toInt() & 0x02, 0x02);
    // The file header, twelve field descriptors of 32 bytes, one terminator byte and the 263 bytes
    // Visual FoxPro reserves after it make 680. The other tests use that sum as the offset of the
    // first record.
    EXPECT_EQ(t[QLatin1String("headerlen")].toInt(), 32 + 12 * 32 + 1 + 263);
    // The field widths listed below add up to 460, and one byte for the deletion mark comes before
    // them in each record.
    EXPECT_EQ(t[QLatin1String("recordlen")].toInt(), 461);
    EXPECT_EQ(t[QLatin1String("numrecords")].toInt(), 250);
    // Comparing the field list as compact JSON text checks names, types, widths and order in one
    // step, and a mismatch prints both lists whole.
    EXPECT_EQ(QJsonDocument(t[QLatin1String("fields")].toArray())
                  .toJson(QJsonDocument::Compact)
                  .toStdString(),
              R"([["EVTDATE","T",8],["EVTID","C",20],["EVTTYPE","I",4],["EVTCAT","C",40],)"
              R"(["EVTDESC","C",120],["EVTSEV","I",4],["EVTSUBJ","C",80],["EVTNAME","C",60],)"
              R"(["EVTREFID","C",40],["EVTADESC","C",60],["EVTAVER","C",20],["EVTBLOB","M",4]])");

    const QJsonArray records = t[QLatin1String("records")].toArray();
    ASSERT_EQ(records.size(), 250);
    EXPECT_TRUE(t[QLatin1String("deleted")].toArray().isEmpty());
    // Builds the expected events from the same seed, first number and start as the program was
    // given. Each next() moves the series on by one event, so it must be called exactly once per
    // record to stay in step with the table.
    EventSeries series(EventGenerator(42), 1, kStart);
    QDateTime last;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const SecurityEvent expected = series.next();
        const QJsonObject r = records[i].toObject();
        ASSERT_EQ(rowText(r), rowText(expected)) << "record " << i + 1;
        // The memo holds the reference identifier as a pair of its own.
        const QString pairs = pairsText(r[QLatin1String("EVTBLOB#pairs")]);
        EXPECT_TRUE(
            pairs.endsWith(QStringLiteral("RefID=") + r[QLatin1String("EVTREFID")].toString()));
        last = expected.date;
    }
    // The last-update date comes from the data, not from the clock.
    EXPECT_EQ(t[QLatin1String("date")].toString().toStdString(),
              last.date().toString(Qt::ISODate).toStdString());
}

TEST_F(EventbusSim, SameSeedAndStartGiveIdenticalFilesAndAnotherSeedDoesNot)
{
    ASSERT_NO_FATAL_FAILURE(create(dir(QStringLiteral("a")), 300, 7));
    ASSERT_NO_FATAL_FAILURE(create(dir(QStringLiteral("b")), 300, 7));
    ASSERT_NO_FATAL_FAILURE(create(dir(QStringLiteral("c")), 300, 8));

    const QByteArray dbf = fileBytes(table(dir(QStringLiteral("a"))));
    const QByteArray fpt = fileBytes(memo(dir(QStringLiteral("a"))));
    // 680 + 300 * 461 + 1 is 138981 bytes; the last one is the end mark after the records. With
    // the size fixed, the offsets used below are known to lie inside the file.
    ASSERT_EQ(dbf.size(), 680 + 300 * 461 + 1);
    // Compared with == inside EXPECT_TRUE, so a failure does not print the binary content of two
    // whole files.
    EXPECT_TRUE(dbf == fileBytes(table(dir(QStringLiteral("b")))));
    EXPECT_TRUE(fpt == fileBytes(memo(dir(QStringLiteral("b")))));
    // The header is cut off on both sides, so the difference between the seeds has to be in the
    // records themselves and not just in the header.
    EXPECT_FALSE(dbf.mid(680) == fileBytes(table(dir(QStringLiteral("c")))).mid(680));
    EXPECT_FALSE(fpt == fileBytes(memo(dir(QStringLiteral("c")))));
}

TEST_F(EventbusSim, AppendingContinuesTheSeriesAndLeavesExistingRecordsAlone)
{
    SKIP_WITHOUT_DBFREAD();
    ASSERT_NO_FATAL_FAILURE(create(dir(), 40, 5));
    const QByteArray dbfBefore = fileBytes(table(dir()));
    const QByteArray fptBefore = fileBytes(memo(dir()));

    // Lies four days after kStart and so after the forty created events. The program is expected
    // to take it as given; the next test covers a start that is too early.
    const QDateTime appendStart(QDate(2024, 3, 5), QTime(12, 30, 15, 250), Qt::UTC);
    const ProgramRun run =
        runSimulator({QStringLiteral("--dir"), dir(), QStringLiteral("--count"),
                      QStringLiteral("25"), QStringLiteral("--seed"), QStringLiteral("5"),
                      QStringLiteral("--start"), startArgument(appendStart)});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("appended 25 events")))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("now 65 records"))) << run.errors.toStdString();

    const QJsonObject t = readWithDbfread(table(dir()));
    EXPECT_EQ(t[QLatin1String("numrecords")].toInt(), 65);
    const QJsonArray records = t[QLatin1String("records")].toArray();
    ASSERT_EQ(records.size(), 65);
    // The table already holds events 1 to 40, so the appended ones continue with number 41, at
    // index 40 of the records. A program that began again at 1 would write other content and fail
    // on the first comparison.
    EventSeries series(EventGenerator(5), 41, appendStart);
    for (int i = 40; i < 65; ++i)
        ASSERT_EQ(rowText(records[i].toObject()), rowText(series.next())) << "record " << i + 1;

    // The old records and memo blocks are untouched; only the header's date,
    // count and the memo file's next free block changed.
    const QByteArray dbfAfter = fileBytes(table(dir()));
    const QByteArray fptAfter = fileBytes(memo(dir()));
    EXPECT_TRUE(dbfAfter.mid(680, 40 * 461) == dbfBefore.mid(680, 40 * 461));
    // Bytes 1 to 7 of the header hold the last-update date and the record count, which an append
    // has to change. Byte 0 and the 672 bytes from 8 to 679 are joined to compare all the rest of
    // the header.
    EXPECT_TRUE(dbfAfter.left(1) + dbfAfter.mid(8, 672) ==
                dbfBefore.left(1) + dbfBefore.mid(8, 672));
    // The first four bytes are the number of the next free block. What follows, up to the old
    // length of the file, must be the same, so new memos can only have been put behind the old
    // ones.
    EXPECT_TRUE(fptAfter.mid(4, fptBefore.size() - 4) == fptBefore.mid(4));
    // Still a single end mark: 680 + 65 * 461 + 1 is 30646. If the old mark had been left between
    // the old and the new records, the file would be a byte longer and each new record shifted by
    // one.
    EXPECT_EQ(dbfAfter.size(), 680 + 65 * 461 + 1);
    EXPECT_EQ(dbfAfter.back(), '\x1A');
}

TEST_F(EventbusSim, AppendedEventsNeverGoBackBeforeTheTablesLastEvent)
{
    SKIP_WITHOUT_DBFREAD();
    ASSERT_NO_FATAL_FAILURE(create(dir(), 10, 3));
    // The start asked for is years before the events in the table, so taking it as given would put
    // the new records out of date order.
    const ProgramRun run = runSimulator(
        {QStringLiteral("--dir"), dir(), QStringLiteral("--count"), QStringLiteral("2"),
         QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--start"),
         QStringLiteral("2020-01-01T00:00:00"), QStringLiteral("--quiet")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const EventGenerator generator(3);
    // The time of event 10, which is the last one in the table: the start plus the span from event
    // 1 to event 10. Event 11 is then expected one regular gap later, as if the first run had
    // simply gone on.
    const QDateTime lastCreated = kStart.addMSecs(generator.span(1, 10));
    const QJsonArray records = readWithDbfread(table(dir()))[QLatin1String("records")].toArray();
    ASSERT_EQ(records.size(), 12);
    EventSeries series(generator, 11, lastCreated.addMSecs(generator.gapBefore(11)));
    EXPECT_EQ(rowText(records[10].toObject()), rowText(series.next()));
    EXPECT_EQ(rowText(records[11].toObject()), rowText(series.next()));
}

// --late stamps that share of the events an hour to days before their
// time, the rest as without it; which ones follows from the seed.
TEST_F(EventbusSim, LateEventsCarryTimesFromAnEarlierHourOrDay)
{
    SKIP_WITHOUT_DBFREAD();
    const ProgramRun run =
        runSimulator({QStringLiteral("--dir"), dir(), QStringLiteral("--count"),
                      QStringLiteral("200"), QStringLiteral("--seed"), QStringLiteral("3"),
                      QStringLiteral("--start"), startArgument(kStart), QStringLiteral("--late"),
                      QStringLiteral("0.25"), QStringLiteral("--quiet")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Two series with the same seed run side by side, one with the late share and one without.
    // They must be advanced together, since the test compares the same event number in both to see
    // how far it was moved.
    EventGenerator late(3);
    late.setLateShare(0.25);
    EventSeries expected(late, 1, kStart);
    EventSeries onTime(EventGenerator(3), 1, kStart);
    const QJsonArray records = readWithDbfread(table(dir()))[QLatin1String("records")].toArray();
    ASSERT_EQ(records.size(), 200);
    int stampedEarlier = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const SecurityEvent e = expected.next();
        const SecurityEvent due = onTime.next();
        EXPECT_EQ(rowText(records[i].toObject()), rowText(e)) << "record " << i + 1;
        // Positive when the stamped time lies before the due time, and 0 for an event that is on
        // time. A late stamp must be at least one hour and at most four days back; a time moved
        // forward would give a negative number and fail the lower bound.
        const qint64 earlier = e.date.msecsTo(due.date);
        if (earlier != 0) {
            ++stampedEarlier;
            EXPECT_GE(earlier, 3600000) << "record " << i + 1;
            EXPECT_LE(earlier, 4 * 86400000LL) << "record " << i + 1;
        }
    }
    // A share of 0.25 of 200 events is about 50. The limits leave room for chance on both sides,
    // but since the seed is fixed the number is the same in each run.
    EXPECT_GT(stampedEarlier, 25);
    EXPECT_LT(stampedEarlier, 75);
}

TEST_F(EventbusSim, AppendsExactlyRateTimesDurationEventsAtARate)
{
    SKIP_WITHOUT_DBFREAD();
    // The three events made here are numbers 1 to 3, so the run at a rate continues with number 4,
    // at index 3.
    ASSERT_NO_FATAL_FAILURE(create(dir(), 3, 11));
    // Event k is due k / rate seconds after the start, and none is due at or
    // after the end: 1000/s for 0.02 s is events 0 to 19, however fast the
    // machine is.
    const ProgramRun run =
        runSimulator({QStringLiteral("--dir"), dir(), QStringLiteral("--seed"),
                      QStringLiteral("11"), QStringLiteral("--rate"), QStringLiteral("1000"),
                      QStringLiteral("--duration"), QStringLiteral("0.02")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("done after appending 20 events")))
        << run.errors.toStdString();

    const QJsonArray records = readWithDbfread(table(dir()))[QLatin1String("records")].toArray();
    ASSERT_EQ(records.size(), 23);
    const EventGenerator generator(11);
    QString previous;
    for (int i = 3; i < 23; ++i) {
        const QJsonObject r = records[i].toObject();
        // Stamped with the clock: the content is the series', the time must
        // only go forward.
        const QString date = r[QLatin1String("EVTDATE")].toString();
        // The date is ISO text with its parts from year to millisecond in falling order, so
        // comparing the strings compares the times. Equal times fail as well. The first pass
        // compares with record 3, the last one that was created.
        EXPECT_GT(date, records[i - 1].toObject()[QLatin1String("EVTDATE")].toString())
            << "record " << i + 1;
        const QDateTime when = QDateTime::fromString(date, Qt::ISODateWithMs);
        // The date and time are carried over unchanged into a UTC date-time. Converting the parsed
        // value instead would shift it by the zone of the machine and make the row text differ.
        ASSERT_EQ(rowText(r),
                  rowText(generator.event(i + 1, QDateTime(when.date(), when.time(), Qt::UTC))))
            << "record " << i + 1;
    }
}

TEST_F(EventbusSim, SigtermEndsAppendingWithACompleteTable)
{
    SKIP_WITHOUT_DBFREAD();
    QProcess p;
    // waitForReadyRead watches just the current read channel, and the progress messages come on
    // standard error. With the default channel the loop below would wait for standard output.
    p.setReadChannel(QProcess::StandardError);
    p.start(simulatorPath(),
            {QStringLiteral("--dir"), dir(), QStringLiteral("--count"), QStringLiteral("3"),
             QStringLiteral("--rate"), QStringLiteral("2000"), QStringLiteral("--forever")});
    QByteArray errors;
    // Output can arrive in pieces, so it is gathered until the word appears. The wait returns
    // false after 30 seconds or when the program ends, which leaves the loop and lets the
    // assertion below fail with what was received.
    while (!errors.contains("appending") && p.waitForReadyRead(30000))
        errors += p.readAllStandardError();
    ASSERT_TRUE(errors.contains("appending")) << errors.toStdString();
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(30000));
    errors += p.readAllStandardError();
    // Death by the signal itself would be reported as CrashExit. A normal exit with code 0 shows
    // that the program caught the signal and closed its files in its own time.
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << errors.toStdString();

    // How many events were written depends on the machine, so the number is taken from the final
    // message. The header's count and the records that can be read must both agree with it.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("terminated after appending (\\d+) events"))
            .match(QString::fromLocal8Bit(errors));
    ASSERT_TRUE(m.hasMatch()) << errors.toStdString();
    const int appended = m.captured(1).toInt();
    const QJsonObject t = readWithDbfread(table(dir()));
    EXPECT_EQ(t[QLatin1String("numrecords")].toInt(), 3 + appended);
    const QJsonArray records = t[QLatin1String("records")].toArray();
    ASSERT_EQ(records.size(), 3 + appended);
    // Checks the memo of each record too: an append broken off between the table and its memo file
    // would leave a record whose pairs do not end with its reference identifier.
    for (const QJsonValue& v : records) {
        const QJsonObject r = v.toObject();
        EXPECT_TRUE(
            pairsText(r[QLatin1String("EVTBLOB#pairs")])
                .endsWith(QStringLiteral("RefID=") + r[QLatin1String("EVTREFID")].toString()));
    }
}

TEST_F(EventbusSim, ReadsATableAnotherWriterMadeWithItsFieldsInAnotherOrder)
{
    SKIP_WITHOUT_DBFREAD();
    // python3-dbf writes 128-byte memo blocks, no end mark, and here a field
    // of its own and a narrower description.
    QProcess py;
    py.start(QString::fromLatin1(debianPython()), {QStringLiteral("-c"), QStringLiteral(R"PY(
import datetime, sys
try:
    import dbf
except ImportError:
    sys.exit(3)
t = dbf.Table(sys.argv[1], 'evtSev I; evtID C(20); evtDate T; NOTE C(10); evtType I; evtCat C(40); '
              'evtDesc C(100); evtSubj C(80); evtName C(60); evtRefID C(40); evtADesc C(60); evtAVer C(20); '
              'evtBlob M', dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append({'evtsev': 3, 'evtid': '9000-01-1', 'evtdate': datetime.datetime(2024, 3, 1, 7, 0, 0),
          'note': 'python', 'evtrefid': 'R-1',
          'evtblob': '<E><NVP><N>RefID</N><V>R-1</V></NVP></E>'})
t.close()
)PY"),
                                                   table(dir())});
    ASSERT_TRUE(py.waitForFinished(60000));
    // Code 3 is what the script itself returns when the module cannot be imported, and it skips
    // the test. Other codes than 0 are real failures and print the script's error output.
    if (py.exitCode() == 3)
        GTEST_SKIP() << "python3-dbf is not installed (apt-get install python3-dbf)";
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();

    const ProgramRun run =
        runSimulator({QStringLiteral("--dir"), dir(), QStringLiteral("--count"),
                      QStringLiteral("3"), QStringLiteral("--seed"), QStringLiteral("9"),
                      QStringLiteral("--start"), startArgument(kStart), QStringLiteral("--quiet")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QJsonArray records = readWithDbfread(table(dir()))[QLatin1String("records")].toArray();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(pairsText(records[0].toObject()[QLatin1String("EVTBLOB#pairs")]).toStdString(),
              "RefID=R-1");
    // The record made by Python counts as number 1, so the simulator goes on with event 2. That
    // record is dated 07:00, an hour before kStart, so the start is used as given.
    EventSeries series(EventGenerator(9), 2, kStart);
    for (int i = 1; i < 4; ++i) {
        SecurityEvent expected = series.next();
        // This table's description field is 100 characters wide instead of 120, so a longer text
        // is cut. Trimming follows because blanks left at the cut cannot be told from the padding
        // of a character field.
        expected.description = expected.description.left(100).trimmed();
        const QJsonObject r = records[i].toObject();
        EXPECT_EQ(rowText(r), rowText(expected)) << "record " << i + 1;
        // The simulator has no value for this field, so it must be filled with blanks and not with
        // leftover bytes or a neighbour's text.
        EXPECT_EQ(r[QLatin1String("NOTE")].toString().toStdString(), "");
    }
}

struct NotALogCase {
    const char* name;
    // Puts the files into the folder.
    std::function<void(const QString& dir)> make;
    // A part of the expected message, looked for with contains(), so the path and the rest of the
    // sentence need not be spelled out here.
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name; otherwise it
// would show the bytes of the struct.
void PrintTo(const NotALogCase& c, std::ostream* os)
{
    *os << c.name;
}

// EventbusSim already derives from testing::Test, so just the parameter interface is added.
// TestWithParam would bring in a second Test base and make its members ambiguous.
class RefusedTable : public EventbusSim, public ::testing::WithParamInterface<NotALogCase>
{
};

TEST_P(RefusedTable, IsLeftAsItWasWithAMessageSayingWhy)
{
    ASSERT_NO_FATAL_FAILURE(GetParam().make(dir()));
    const QMap<QString, QByteArray> before = folderSnapshot(dir());
    // Two empty snapshots would be equal and prove nothing, so the case must really have put a
    // file there.
    ASSERT_FALSE(before.isEmpty());

    const ProgramRun run = runSimulator(
        {QStringLiteral("--dir"), dir(), QStringLiteral("--count"), QStringLiteral("2")});
    // Code 1 stands for a run that failed on its data, in contrast to the 2 that the bad command
    // lines below give.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(GetParam().message)))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(dir())) << run.errors.toStdString();
    EXPECT_TRUE(folderSnapshot(dir()) == before);
}

// A free function, because the case lambdas are not members of the fixture and cannot reach its
// protected create(). Its assertions leave only this function, so a lambda that goes on to change
// the files wraps the call.
void makeEventLog(const QString& dir, int records)
{
    const ProgramRun run = runSimulator({QStringLiteral("--dir"), dir, QStringLiteral("--count"),
                                         QString::number(records), QStringLiteral("--quiet")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    NotAnEventLog, RefusedTable,
    ::testing::Values(
        NotALogCase{"TextFile",
                    [](const QString& d) {
                        writeFile(QDir(d).filePath(QStringLiteral("QUOR_LOG.DBF")),
                                  "This is not a table.\n");
                    },
                    "is not a table"},
        NotALogCase{"DBaseTable",
                    [](const QString& d) {
                        ASSERT_NO_FATAL_FAILURE(makeEventLog(d, 2));
                        const QString path = QDir(d).filePath(QStringLiteral("QUOR_LOG.DBF"));
                        QByteArray bytes = fileBytes(path);
                        // Changes just the version byte of an otherwise good table, so the refusal
                        // can have no other cause.
                        bytes[0] = '\x03';
                        writeFile(path, bytes);
                    },
                    "is not a Visual FoxPro table (version byte 0x03"},
        NotALogCase{"TableWithOtherFields",
                    [](const QString& d) {
                        // The message names the fields that are missing, and the text expected
                        // below is only the beginning of that list.
                        auto w = FoxProTableWriter::create(
                            QDir(d).filePath(QStringLiteral("QUOR_LOG.DBF")),
                            {{"EVTDATE", 'T', 8}, {"EVTID", 'C', 20}, {"EVTSEV", 'C', 2}});
                        w->append(FoxProRecord{{FoxProValue::dateTime(kStart),
                                                FoxProValue::text(QStringLiteral("1")),
                                                FoxProValue::text(QStringLiteral("9"))}});
                        w->finish();
                    },
                    "is not an event log table: it lacks the fields EVTTYPE (I), EVTCAT (C)"},
        NotALogCase{"TableWithAFieldOfAnotherType",
                    [](const QString& d) {
                        std::vector<FoxProField> fields = eventLogFields();
                        // Replaces by position: EVTSEV is the sixth field of the layout, as the
                        // field list in the first test shows. If the layout's order changes, this
                        // index has to follow, or another field would go missing instead.
                        fields[5] = {"EVTSEV", 'C', 2};
                        auto w = FoxProTableWriter::create(
                            QDir(d).filePath(QStringLiteral("QUOR_LOG.DBF")), fields);
                        w->finish();
                    },
                    "field EVTSEV is of type C, not I"},
        NotALogCase{"TableWithoutItsMemoFile",
                    [](const QString& d) {
                        ASSERT_NO_FATAL_FAILURE(makeEventLog(d, 2));
                        ASSERT_TRUE(
                            QFile::remove(QDir(d).filePath(QStringLiteral("QUOR_LOG.FPT"))));
                    },
                    "has memo fields but its memo file"},
        NotALogCase{"TableCutShort",
                    [](const QString& d) {
                        ASSERT_NO_FATAL_FAILURE(makeEventLog(d, 3));
                        const QString path = QDir(d).filePath(QStringLiteral("QUOR_LOG.DBF"));
                        // Keeps the header, two whole records and ten bytes of the third, 1612
                        // bytes in all. The header still counts three, so the count and the length
                        // of the file contradict each other.
                        writeFile(path, fileBytes(path).left(680 + 2 * 461 + 10));
                    },
                    "is damaged: the header counts 3 records, the file holds only 2"},
        NotALogCase{"MemoFileCutShort",
                    [](const QString& d) {
                        ASSERT_NO_FATAL_FAILURE(makeEventLog(d, 2));
                        // The table stays good and just its memo file is replaced, so the check of
                        // that file is what must refuse.
                        writeFile(QDir(d).filePath(QStringLiteral("QUOR_LOG.FPT")),
                                  QByteArray(100, '\0'));
                    },
                    "is not a memo file"}),
    [](const ::testing::TestParamInfo<NotALogCase>& param) {
        // These names become part of the test names, so they must be unique and made of letters
        // and digits.
        return std::string(param.param.name);
    });

TEST_F(EventbusSim, RefusesBadCommandLinesBeforeTouchingAnything)
{
    const QString d = dir();
    // Each case pairs arguments with a part of the message they must cause. All but the first name
    // an existing folder, so that the option under test is what is wrong and not a missing target.
    const std::vector<std::pair<QStringList, const char*>> cases = {
        {{QStringLiteral("--count"), QStringLiteral("5")}, "--dir or --odbc is required"},
        {{QStringLiteral("--dir"), d, QStringLiteral("--rate"), QStringLiteral("5")},
         "--rate needs --duration or --forever"},
        {{QStringLiteral("--dir"), d, QStringLiteral("--duration"), QStringLiteral("3")},
         "need --rate"},
        {{QStringLiteral("--dir"), d, QStringLiteral("--rate"), QStringLiteral("0"),
          QStringLiteral("--forever")},
         "--rate must be"},
        {{QStringLiteral("--dir"), d, QStringLiteral("--rate"), QStringLiteral("5"),
          QStringLiteral("--duration"), QStringLiteral("1"), QStringLiteral("--forever")},
         "exclude each other"},
        {{QStringLiteral("--dir"), d, QStringLiteral("--count"), QStringLiteral("-1")},
         "--count must be"},
        {{QStringLiteral("--dir"), d, QStringLiteral("--seed"), QStringLiteral("x")},
         "--seed must be"},
        {{QStringLiteral("--dir"), d, QStringLiteral("--start"), QStringLiteral("yesterday")},
         "--start must be"},
        {{QStringLiteral("--dir"), d, QStringLiteral("extra")}, "unexpected argument"},
        {{QStringLiteral("--dir"), d, QStringLiteral("--late"), QStringLiteral("1.5")},
         "--late must be"},
        {{QStringLiteral("--dir"), d, QStringLiteral("--late"), QStringLiteral("some")},
         "--late must be"},
    };
    for (const auto& [arguments, message] : cases) {
        const ProgramRun run = runSimulator(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(message))) << run.errors.toStdString();
    }
    // Looked at once after all the cases: the folder began empty, so a file created by any of the
    // runs would show here.
    EXPECT_TRUE(folderSnapshot(d).isEmpty());
}

} // namespace
