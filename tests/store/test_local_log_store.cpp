#include "store/local_log_store.h"
#include "store/timeline_counts.h"

#include "event_table_fixture.h"
#include "fake_xbase.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

QString joined(const LocalRowValues& values)
{
    QStringList parts;
    for (const QString& value : values)
        parts << value;
    return parts.join(QLatin1Char('|'));
}

const QString emptyRow = QStringLiteral("||||||||");

// A store over a table in a temporary folder, dates in the United States
// form, every debug line recorded.
class LocalLogStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    LocalLogStore& makeStore(qint16 maxRead,
                             LocalLogStore::LibraryFactory factory = &makeFoxProLibrary)
    {
        store = std::make_unique<LocalLogStore>(
            std::move(factory), [this](const QString& line) { lines << line; }, words,
            QLocale(QLocale::English, QLocale::UnitedStates));
        store->setLogPath(tablePath);
        store->setMaxRead(maxRead);
        return *store;
    }

    LocalLogStore& openStore(int records, qint16 maxRead)
    {
        EXPECT_TRUE(writeEventTable(tablePath, numberedEvents(records)));
        makeStore(maxRead).Open();
        return *store;
    }

    QString row(std::int32_t position)
    {
        LocalRowValues values;
        store->ReadRow(position, values);
        return joined(values);
    }

    // Column 2 of a row: the event identifier tells which record it is.
    QString idOfRow(std::int32_t position)
    {
        LocalRowValues values;
        store->ReadRow(position, values);
        return values[1];
    }

    QTemporaryDir dir;
    QString tablePath = dir.filePath(QStringLiteral("QUOR_LOG.DBF"));
    CodeWords words = labelledCodeWords();
    QStringList lines;
    std::unique_ptr<LocalLogStore> store;
};

TEST_F(LocalLogStoreTest, OpenFixesTheWindowOfTheNewestRecords)
{
    const struct {
        const char* name;
        int records;
        qint16 maxRead;
        std::int32_t firstRecord;
        const char* firstRowId;
        const char* lastRowId;
        std::int32_t rows;
    } cases[] = {
        {"a large table keeps the newest MaxRead", 25000, 10000, 15000, "EVT-15001", "EVT-25000",
         10000},
        {"a small table shows everything", 400, 10000, 0, "EVT-1", "EVT-400", 400},
        {"MaxRead 0 shows every record", 400, 0, 0, "EVT-1", "EVT-400", 400},
        {"exactly MaxRead records", 400, 400, 0, "EVT-1", "EVT-400", 400},
        {"one more than MaxRead", 401, 400, 1, "EVT-2", "EVT-401", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        openStore(c.records, c.maxRead);
        ASSERT_TRUE(store->IsOpen());
        EXPECT_EQ(store->FirstRecord(), c.firstRecord);
        EXPECT_EQ(store->RecordCount(), c.records);
        EXPECT_EQ(lines.join(QLatin1Char('/')),
                  QStringLiteral("First Record=%1/Total Records=%2/Database initalized.")
                      .arg(c.firstRecord)
                      .arg(c.records));
        EXPECT_EQ(idOfRow(1), QLatin1String(c.firstRowId));
        EXPECT_EQ(idOfRow(c.rows), QLatin1String(c.lastRowId));
        EXPECT_EQ(row(c.rows + 1), emptyRow) << "past the last record";
        EXPECT_EQ(lines.size(), 3) << "reading rows logs nothing";
        store->Close();
    }
}

TEST_F(LocalLogStoreTest, ReadRowFormatsTheNineValuesOfARecord)
{
    const auto event = [](auto change) {
        FixtureEvent e = numberedEvent(7);
        change(e);
        return e;
    };
    const struct {
        const char* name;
        FixtureEvent event;
        const char* shown;
    } cases[] = {
        {"every field", numberedEvent(7),
         "1/15/2003 1:45:07 PM|EVT-7|s201|Category|Description|s104|Subject|Name|REF-7"},
        {"blanks around texts", event([](FixtureEvent& e) {
             e.evtID = "  abc  ";
             e.evtCat = " c";
             e.evtDesc = "d e ";
             e.evtSubj = "\tsubject ";
             e.evtName = "";
             e.evtRefID = "                    ";
         }),
         "1/15/2003 1:45:07 PM|abc|s201|c|d e|s104|\tsubject||"},
        {"midnight",
         event([](FixtureEvent& e) { e.evtDate = QDateTime(QDate(2003, 1, 15), QTime(0, 0)); }),
         "1/15/2003|EVT-7|s201|Category|Description|s104|Subject|Name|REF-7"},
        {"codes outside the known ones", event([](FixtureEvent& e) {
             e.evtType = 3;
             e.evtSev = 10;
         }),
         "1/15/2003 1:45:07 PM|EVT-7|s110|Category|Description|s110|Subject|Name|REF-7"},
        {"negative codes", event([](FixtureEvent& e) {
             e.evtType = -1;
             e.evtSev = -1;
         }),
         "1/15/2003 1:45:07 PM|EVT-7|s110|Category|Description|s110|Subject|Name|REF-7"},
        {"lowest codes", event([](FixtureEvent& e) {
             e.evtType = 0;
             e.evtSev = 0;
         }),
         "1/15/2003 1:45:07 PM|EVT-7|s200|Category|Description|s100|Subject|Name|REF-7"},
        {"Windows-1252 text", event([](FixtureEvent& e) { e.evtDesc = "caf\xe9 \x80"; }),
         "1/15/2003 1:45:07 PM|EVT-7|s201|Category|caf\u00e9 \u20ac|s104|Subject|Name|REF-7"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeEventTable(tablePath, {c.event}));
        lines.clear();
        makeStore(10000).Open();
        EXPECT_EQ(row(1), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(lines.size(), 3) << c.name << ": only the lines of Open";
    }
}

TEST_F(LocalLogStoreTest, AFailingFieldWritesOneLineAndLeavesTheRestOfTheRowEmpty)
{
    FixtureEvent blankDate = numberedEvent(1);
    blankDate.evtDate = QDateTime();
    FixtureEvent hugeType = numberedEvent(2);
    hugeType.evtType = 70000;
    ASSERT_TRUE(writeEventTable(tablePath, {blankDate, hugeType, numberedEvent(3)}));
    makeStore(10000).Open();
    lines.clear();

    EXPECT_EQ(row(1), emptyRow) << "the date is the first value";
    EXPECT_EQ(row(2), QStringLiteral("1/15/2003 1:45:02 PM|EVT-2|||||||"));
    EXPECT_EQ(lines, QStringList({QStringLiteral("ERROR 180 - 13 - Type mismatch"),
                                  QStringLiteral("ERROR 180 - 6 - Overflow")}));
    EXPECT_EQ(idOfRow(3), QStringLiteral("EVT-3")) << "the next row reads as usual";
}

TEST_F(LocalLogStoreTest, ADateTextThatIsNoDateFailsTheRow)
{
    auto table = std::make_unique<FakeXbaseTable>(fakeEventFields());
    table->addRecord(
        {"2003AB1513:45:07", "EVT-1", "1", "c", "d", "5", "s", "n", "r", "a", "v", ""});
    auto library = std::make_shared<std::unique_ptr<XbaseLibrary>>(
        std::make_unique<FakeXbaseLibrary>(std::move(table)));
    makeStore(10000, [library] { return std::move(*library); }).Open();
    lines.clear();

    EXPECT_EQ(row(1), emptyRow);
    EXPECT_EQ(lines, QStringList(QStringLiteral("ERROR 180 - 13 - Type mismatch")));
}

// The timeline reads each row's date and severity in one pass; the window
// decides which records are rows, whatever order their dates come in.
TEST_F(LocalLogStoreTest, EventTimesGiveEachRowsDateAndSeverityInOnePass)
{
    const auto dated = [](int n, const QDateTime& date, std::int32_t severity) {
        FixtureEvent e = numberedEvent(n);
        e.evtDate = date;
        e.evtSev = severity;
        return e;
    };
    const QDateTime noon(QDate(2024, 3, 10), QTime(12, 0));
    std::vector<FixtureEvent> events{
        dated(1, noon, 9),
        dated(2, noon.addSecs(-7200), 0), // written later, dated earlier
        dated(3, QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59, 600)), 4), // rounds into the next day
        dated(4, QDateTime(), 2),                                           // no date
        dated(5, noon.addDays(-400), 1),
    };
    ASSERT_TRUE(writeEventTable(tablePath, events));
    LocalLogStore& s = makeStore(4);
    s.Open();
    ASSERT_EQ(s.FirstRecord(), 1);

    QStringList seen;
    const auto read = [&](std::int32_t first, std::int32_t count) {
        seen.clear();
        return s.ReadEventTimes(first, count, [&](std::int32_t position, std::int64_t key,
                                                  std::int32_t severity) {
            seen << QStringLiteral("%1 %2 %3")
                        .arg(position)
                        .arg(wallClockDateTime(key).toString(Qt::ISODate))
                        .arg(severity);
        });
    };
    EXPECT_TRUE(read(1, 4));
    EXPECT_EQ(seen, (QStringList{"1 2024-03-10T10:00:00 0", "2 2024-03-11T00:00:00 4",
                                 "4 2023-02-04T12:00:00 1"}))
        << "record 1 is outside the window; record 4 has no date";
    EXPECT_TRUE(read(3, 10));
    EXPECT_EQ(seen, QStringList{"4 2023-02-04T12:00:00 1"}) << "the pass ends at the table's end";

    s.Close();
    EXPECT_FALSE(read(1, 4));
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(LocalLogStoreTest, PositionsOutsideTheTableGiveAnEmptyRowAndLogNothing)
{
    openStore(400, 10000);
    lines.clear();
    for (std::int32_t position : {0, -1, 401, 1000000, std::numeric_limits<std::int32_t>::max()})
        EXPECT_EQ(row(position), emptyRow) << position;
    EXPECT_EQ(store->GoToRow(401), 1);
    EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('/')).toStdString();
}

TEST_F(LocalLogStoreTest, AMissingTableIsOpenedByTheNextReopenWithoutAFurtherLine)
{
    LocalLogStore& logs = makeStore(10000);
    logs.Open();
    EXPECT_EQ(lines, QStringList(QStringLiteral("Log files not found.")));
    EXPECT_FALSE(logs.IsOpen());
    EXPECT_TRUE(logs.hasContext());
    EXPECT_EQ(logs.RecordCount(), 0);
    EXPECT_EQ(row(1), emptyRow);

    logs.ReopenIfClosed();
    EXPECT_FALSE(logs.IsOpen()) << "still missing";

    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(3)));
    logs.ReopenIfClosed();
    EXPECT_TRUE(logs.IsOpen());
    EXPECT_EQ(logs.RecordCount(), 3);
    EXPECT_EQ(logs.FirstRecord(), 0);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-1"));
    EXPECT_EQ(lines, QStringList(QStringLiteral("Log files not found.")));
}

TEST_F(LocalLogStoreTest, ALibraryThatDoesNotStartLeavesTheStoreClosedForGood)
{
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(3)));
    int factoryCalls = 0;
    LocalLogStore& logs = makeStore(10000, [&factoryCalls]() -> std::unique_ptr<XbaseLibrary> {
        ++factoryCalls;
        return nullptr;
    });
    logs.Open();
    EXPECT_EQ(lines, QStringList(QStringLiteral("Error - cannot initialize database component.")));

    logs.ReopenIfClosed();
    EXPECT_FALSE(logs.IsOpen());
    EXPECT_FALSE(logs.hasContext());
    EXPECT_EQ(factoryCalls, 1) << "only Open starts the library";
    EXPECT_EQ(row(1), emptyRow);
    EXPECT_NE(logs.GoToRow(1), 0);
    logs.Close();
    EXPECT_EQ(lines.size(), 1) << "nothing to free";
}

TEST_F(LocalLogStoreTest, FailuresInsideOpenAreReportedAndOpenGoesOn)
{
    // A factory that fails: the failure line, then the library counts as not started.
    makeStore(10000, []() -> std::unique_ptr<XbaseLibrary> {
        RuntimeError::raise(429, QStringLiteral("Cannot create object"));
    }).Open();
    EXPECT_EQ(lines,
              QStringList({QStringLiteral("ERROR 130 - 429 - Cannot create object"),
                           QStringLiteral("Error - cannot initialize database component.")}));

    // A table whose count cannot be read: each step that needs it fails alone.
    lines.clear();
    auto table = std::make_unique<FakeXbaseTable>(fakeEventFields());
    table->failRecordCount(75, QStringLiteral("Path/File access error"));
    auto library = std::make_shared<std::unique_ptr<XbaseLibrary>>(
        std::make_unique<FakeXbaseLibrary>(std::move(table)));
    makeStore(10000, [library] { return std::move(*library); }).Open();
    EXPECT_EQ(lines, QStringList({QStringLiteral("ERROR 130 - 75 - Path/File access error"),
                                  QStringLiteral("First Record=0"),
                                  QStringLiteral("ERROR 130 - 75 - Path/File access error"),
                                  QStringLiteral("Database initalized.")}));
    EXPECT_TRUE(store->IsOpen());
}

TEST_F(LocalLogStoreTest, CloseFreesTheLibraryOnceAndOpenStartsAgain)
{
    openStore(400, 10000);
    lines.clear();
    store->Close();
    store->Close();
    EXPECT_EQ(lines, QStringList(QStringLiteral("Freeing database.")));
    EXPECT_FALSE(store->IsOpen());
    EXPECT_FALSE(store->hasContext());
    EXPECT_EQ(row(1), emptyRow);

    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(5)));
    lines.clear();
    store->Open();
    EXPECT_EQ(lines.join(QLatin1Char('/')),
              QStringLiteral("First Record=0/Total Records=5/Database initalized."));
    EXPECT_EQ(idOfRow(5), QStringLiteral("EVT-5"));
}

TEST_F(LocalLogStoreTest, AWindowOfZeroBecomesTheRecordCountOfTheFirstOpen)
{
    openStore(400, 0);
    EXPECT_EQ(store->maxRead(), 400);
    store->Close();

    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(500)));
    store->Open();
    EXPECT_EQ(store->FirstRecord(), 100);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-101"));
}

TEST_F(LocalLogStoreTest, RecordsAppendedAfterOpenJoinTheWindowAndClearingHidesTheOldOnes)
{
    openStore(25000, 10000);
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(25010)));
    EXPECT_EQ(store->RecordCount(), 25010);
    EXPECT_EQ(store->FirstRecord(), 15000) << "the window is fixed at Open";
    EXPECT_EQ(idOfRow(10010), QStringLiteral("EVT-25010"));

    store->setFirstRecord(store->RecordCount());
    EXPECT_EQ(row(1), emptyRow);
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(25012)));
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-25011"));
    EXPECT_EQ(idOfRow(2), QStringLiteral("EVT-25012"));
}

TEST_F(LocalLogStoreTest, GoToRowMakesTheRowsRecordCurrentForTheDetailView)
{
    std::vector<FixtureEvent> events = numberedEvents(25000);
    events[15000].evtBlob = QByteArray("  <nvp>\n<a>1</a>  ");
    events[15000].evtADesc = "  Agent  ";
    events[15001].evtBlob = std::nullopt;
    ASSERT_TRUE(writeEventTable(tablePath, events));
    makeStore(10000).Open();

    ASSERT_EQ(store->GoToRow(1), 0);
    EXPECT_EQ(store->currentField("evtBlob"), QStringLiteral("  <nvp>\n<a>1</a>  "));
    EXPECT_EQ(store->currentField("evtADesc"),
              QStringLiteral("  Agent") + QString(33, QLatin1Char(' ')));
    EXPECT_EQ(store->currentField("EVTAVER").trimmed(), QStringLiteral("1.0"));
    ASSERT_EQ(store->GoToRow(2), 0);
    EXPECT_EQ(store->currentField("evtBlob"), QString()) << "no memo";
    EXPECT_THROW(store->currentField("evtAgentDesc"), ComponentError) << "the ODBC name";
    EXPECT_NE(store->GoToRow(10001), 0);
}

// A table written by an independent FoxPro writer (python3-dbf): numeric
// codes in N fields, upper-case field names, its own memo block size.
TEST_F(LocalLogStoreTest, ReadsATableWrittenByAnIndependentWriter)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        GTEST_SKIP() << "no /usr/bin/python3";
    const QString script = QStringLiteral(R"(
import sys, datetime, dbf
t = dbf.Table(sys.argv[1], 'evtDate T; evtID C(20); evtType N(3,0); evtCat C(30); '
              'evtDesc C(60); evtSev N(3,0); evtSubj C(40); evtName C(40); evtRefID C(20); '
              'evtADesc C(40); evtAVer C(10); evtBlob M', dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append((datetime.datetime(2003, 1, 15, 13, 45, 7), 'E-1', 0, 'Caf\u00e9', 'Login', 9,
          'alice', 'host1', 'R-1', 'Agent', '2.1', '<nvp a="1"/>'))
t.append((datetime.datetime(2003, 1, 16), 'E-2', 2, 'Cat', 'Logout', 0, 's', 'n', 'R-2',
          'Agent', '2.1', None))
t.append((None, 'E-3', 1, 'Cat', 'Blank date', 4, 's', 'n', 'R-3', 'Agent', '2.1', None))
t.close()
)");
    QProcess writer;
    writer.start(python, {QStringLiteral("-c"), script, tablePath});
    if (!writer.waitForFinished(60000) || writer.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "python3 did not run";
    if (writer.exitCode() != 0) {
        const QByteArray error = writer.readAllStandardError();
        if (error.contains("ModuleNotFoundError"))
            GTEST_SKIP() << "python3-dbf is not installed";
        FAIL() << error.toStdString();
    }

    makeStore(10000).Open();
    ASSERT_TRUE(store->IsOpen());
    lines.clear();
    EXPECT_EQ(row(1),
              QStringLiteral("1/15/2003 1:45:07 PM|E-1|s200|Caf\u00e9|Login|s107|alice|host1|R-1"));
    EXPECT_EQ(row(2), QStringLiteral("1/16/2003|E-2|s202|Cat|Logout|s100|s|n|R-2"));
    EXPECT_EQ(row(3), emptyRow);
    EXPECT_EQ(lines, QStringList(QStringLiteral("ERROR 180 - 13 - Type mismatch")));

    ASSERT_EQ(store->GoToRow(1), 0);
    EXPECT_EQ(store->currentField("evtBlob"), QStringLiteral("<nvp a=\"1\"/>"));
    ASSERT_EQ(store->GoToRow(2), 0);
    EXPECT_EQ(store->currentField("evtBlob"), QString());
}

} // namespace
