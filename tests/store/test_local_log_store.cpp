/*
 * Drives a LocalLogStore over small and large event tables and compares its rows, its window of
 * newest records and the lines it logs. A test usually writes a table into a temporary folder,
 * builds a store through the fixture, opens it and reads rows by position, where position p stands
 * for record FirstRecord + p. The fixture collects logged lines in one shared list, which tests
 * clear after Open when they want the later lines alone. Other tests change the file under an open
 * store and then call CheckTable, which has to run before a replaced or shortened table is
 * noticed. Bulk reading is held against row-by-row reading.
 */
#include "simulator/event_generator.h"
#include "simulator/event_log_table.h"
#include "store/local_log_store.h"
#include "store/timeline_counts.h"

#include "event_table_fixture.h"
#include "fake_xbase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>

namespace
{

// Turns a row into one string so that a whole row compares in a single check and a failure prints
// readably. The nine values give eight bars; a value shifted into the wrong column changes the
// string.
QString joined(const LocalRowValues& values)
{
    QStringList parts;
    for (const QString& value : values)
        parts << value;
    return parts.join(QLatin1Char('|'));
}

// Nine empty values joined by eight bars, which is what a row without a readable record looks
// like.
const QString emptyRow = QStringLiteral("||||||||");

// A store over a table in a temporary folder, dates in the United States
// form, every debug line recorded.
class LocalLogStoreTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works with a path in a
    // folder that was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Replaces the fixture's store, so a reference returned earlier dangles after the next call.
    // The path and the window size are set here, before the caller calls Open, because Open is
    // what reads the table and fixes the window.
    LocalLogStore& makeStore(qint16 maxRead,
                             LocalLogStore::LibraryFactory factory = &makeFoxProLibrary)
    {
        // The callback writes into the fixture's list, so the lines of successive stores land in
        // the same place until a test clears them.
        store = std::make_unique<LocalLogStore>(
            std::move(factory), [this](const QString& line) { lines << line; }, words,
            QLocale(QLocale::English, QLocale::UnitedStates));
        store->setLogPath(tablePath);
        store->setMaxRead(maxRead);
        return *store;
    }

    // Writes the table first, then opens a new store over it. A failed write is a non-fatal
    // failure here, since a function returning a reference cannot use the fatal checks; the test
    // then goes on with whatever is at the path.
    LocalLogStore& openStore(int records, qint16 maxRead)
    {
        EXPECT_TRUE(writeEventTable(tablePath, numberedEvents(records)));
        makeStore(maxRead).Open();
        return *store;
    }

    QString row(std::int32_t position)
    {
        LocalRowValues values;
        store->ReadRow(StorePosition(position), values);
        return joined(values);
    }

    // Column 2 of a row: the event identifier tells which record it is.
    QString idOfRow(std::int32_t position)
    {
        LocalRowValues values;
        store->ReadRow(StorePosition(position), values);
        return values[1];
    }

    // The order of these members matters. The path is built from the folder, so the folder must be
    // declared before it. The store comes last and is therefore destroyed first, while the list
    // its callback writes to and the folder holding its files still exist.
    QTemporaryDir dir;
    QString tablePath = dir.filePath(QStringLiteral("QUOR_LOG.DBF"));
    CodeWords words = labelledCodeWords();
    QStringList lines;
    std::unique_ptr<LocalLogStore> store;
};

// The window starts at the record count less MaxRead, but not below 0. For 25000 records and a
// MaxRead of 10000 the offset is 15000, so row 1 is record 15001 and row 10000 is record 25000.
// The cases with 400 and 401 records sit on both sides of the point where the offset leaves 0.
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
        // Joining the lines checks their wording, number and order together: the offset, the
        // total, then the closing line.
        EXPECT_EQ(lines.join(QLatin1Char('/')),
                  QStringLiteral("First Record=%1/Total Records=%2/Database initalized.")
                      .arg(c.firstRecord)
                      .arg(c.records));
        EXPECT_EQ(idOfRow(1), QLatin1String(c.firstRowId));
        EXPECT_EQ(idOfRow(c.rows), QLatin1String(c.lastRowId));
        EXPECT_EQ(row(c.rows + 1), emptyRow) << "past the last record";
        EXPECT_EQ(lines.size(), 3) << "reading rows logs nothing";
        // Closing writes a line of its own, which the clear at the start of the next case removes.
        store->Close();
    }
}

TEST_F(LocalLogStoreTest, ReadRowFormatsTheNineValuesOfARecord)
{
    // Applies a change to event 7 and returns it, so that each case states just the values in
    // which it differs from the first one.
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
             // Blanks are trimmed at both ends, but a tab is not a blank here: the subject keeps
             // its leading tab and loses the trailing blank. A text of blanks alone becomes an
             // empty value.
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
             // Known type codes 0 to 2 show as s200 to s202, and severities 0 to 9 as labels from
             // s100 on. A code past either range, such as type 3 or severity 10, falls to the
             // shared label s110 and does not fail the row.
             e.evtType = 3;
             e.evtSev = 10;
         }),
         "1/15/2003 1:45:07 PM|EVT-7|s110|Category|Description|s110|Subject|Name|REF-7"},
        {"negative codes", event([](FixtureEvent& e) {
             // A negative code takes the same path as one that is too high, so it must not be used
             // as an index into the labels.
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
        // The expected texts hold characters outside ASCII in narrow literals, so they are read as
        // UTF-8 before the comparison.
        EXPECT_EQ(row(1), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(lines.size(), 3) << c.name << ": only the lines of Open";
    }
}

// Values are filled from left to right and the first failure ends the row. Record 1 fails at its
// date and shows nothing; record 2 fails at its type, the third value, and keeps the date and the
// identifier read before it.
TEST_F(LocalLogStoreTest, AFailingFieldWritesOneLineAndLeavesTheRestOfTheRowEmpty)
{
    FixtureEvent blankDate = numberedEvent(1);
    blankDate.evtDate = QDateTime();
    FixtureEvent hugeType = numberedEvent(2);
    // A type code has to fit 16 bits, whose largest value is 32767, so 70000 gives error 6,
    // Overflow.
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
    // The text has the right length, but letters stand where the month's digits belong. The
    // conversion must therefore look at the characters and not just at the length.
    table->addRecord(
        {"2003AB1513:45:07", "EVT-1", "1", "c", "d", "5", "s", "n", "r", "a", "v", ""});
    // The factory is held in a copyable function object, and a lambda that owned a unique_ptr
    // could not be copied. The shared pointer gets round that: copies of the lambda share one
    // library, and the first call moves it out, so this factory serves a single Open.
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
    // Builds an event whose number, date and severity are chosen and whose other values are the
    // usual ones.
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
        dated(3, QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59, 600)),
              4),                 // rounds into the next day
        dated(4, QDateTime(), 2), // no date
        dated(5, noon.addDays(-400), 1),
    };
    ASSERT_TRUE(writeEventTable(tablePath, events));
    // Five records with a window of four give an offset of 1, so position p is record p + 1 in the
    // expectations below.
    LocalLogStore& s = makeStore(4);
    s.Open();
    ASSERT_EQ(s.FirstRecord(), 1);

    QStringList seen;
    // Collects what one pass reports as "position date severity". The list is emptied first, so a
    // pass that reports nothing is seen as an empty list and not as the result of the pass before.
    const auto read = [&](std::int32_t first, std::int32_t count) {
        seen.clear();
        return s.ReadEventTimes(
            first, count, [&](std::int32_t position, std::int64_t key, std::int32_t severity) {
                seen << QStringLiteral("%1 %2 %3")
                            .arg(position)
                            .arg(wallClockDateTime(key).toString(Qt::ISODate))
                            .arg(severity);
            });
    };
    EXPECT_TRUE(read(1, 4));
    // Position 1 is record 2, two hours before noon. Position 2 is record 3, whose 23:59:59.600
    // rounds up to midnight of the next day. Position 3 is skipped and leaves a gap in the
    // numbers, and position 4 is record 5, 400 days before March 10, 2024. The order is that of
    // the records, not of the dates.
    EXPECT_EQ(seen, (QStringList{"1 2024-03-10T10:00:00 0", "2 2024-03-11T00:00:00 4",
                                 "4 2023-02-04T12:00:00 1"}))
        << "record 1 is outside the window; record 4 has no date";
    // Ten rows are asked for from position 3, but the window ends at position 4. Running short is
    // not a failure, so the pass still answers true.
    EXPECT_TRUE(read(3, 10));
    EXPECT_EQ(seen, QStringList{"4 2023-02-04T12:00:00 1"}) << "the pass ends at the table's end";

    s.Close();
    // A closed store answers false without calling the visitor, which tells it apart from a pass
    // over rows that have no dates.
    EXPECT_FALSE(read(1, 4));
    EXPECT_TRUE(seen.isEmpty());
}

// The table stays on the record read before such a position: the row must
// not take that record's date.
TEST_F(LocalLogStoreTest, PositionsOutsideTheTableGiveAnEmptyRowWithoutADateAndLogNothing)
{
    openStore(400, 10000);
    lines.clear();
    // 0 and -1 lie before the first row, 401 is the first position past the last, and the largest
    // 32-bit number is the extreme a caller can pass.
    for (std::int32_t position : {0, -1, 401, 1000000, std::numeric_limits<std::int32_t>::max()}) {
        // Reading a good row before each bad position gives the store a valid row date; a date
        // left standing by the bad read would then show in the check after it.
        row(400);
        ASSERT_TRUE(store->CurrentRowDate().isValid());
        EXPECT_EQ(row(position), emptyRow) << position;
        EXPECT_FALSE(store->CurrentRowDate().isValid()) << position;
    }
    EXPECT_FALSE(store->GoToRow(DataPosition(401)));
    EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('/')).toStdString();
}

// The library and the table are separate states. Here the library has started, so hasContext is
// true while IsOpen is false, and that is what lets ReopenIfClosed try the table again later
// without a new Open.
TEST_F(LocalLogStoreTest, AMissingTableIsOpenedByTheNextReopenWithoutAFurtherLine)
{
    LocalLogStore& logs = makeStore(10000);
    logs.Open();
    EXPECT_EQ(lines, QStringList(QStringLiteral("Log files not found.")));
    EXPECT_FALSE(logs.IsOpen());
    EXPECT_TRUE(logs.hasContext());
    // A store without a table still answers: the count is 0 and each row asked for is empty, so
    // callers need no check of their own before reading.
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
    // Neither the failed reopening nor the successful one adds a line, so repeated attempts do not
    // fill the log.
    EXPECT_EQ(lines, QStringList(QStringLiteral("Log files not found.")));
}

// The table exists here, so the library alone keeps the store closed. With no library there is
// nothing to reopen with, and ReopenIfClosed must not start one: the count of factory calls stays
// at 1. Reading, moving and closing still have to work as calls that do nothing.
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
    EXPECT_FALSE(logs.GoToRow(DataPosition(1)));
    logs.Close();
    EXPECT_EQ(lines.size(), 1) << "nothing to free";
}

TEST_F(LocalLogStoreTest, FailuresInsideOpenAreReportedAndOpenGoesOn)
{
    // A factory that fails: the failure line, then the library counts as not started.
    makeStore(10000, []() -> std::unique_ptr<XbaseLibrary> {
        // The factory throws instead of returning null. Open catches the error, logs its number
        // and text, and then treats the library exactly as one that returned nothing.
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
    // Open asks for the count twice, once for the offset and once for the total, so the same error
    // is logged twice. The offset falls back to 0 and its line is still written, while the line
    // with the total never appears.
    makeStore(10000, [library] { return std::move(*library); }).Open();
    EXPECT_EQ(lines, QStringList({QStringLiteral("ERROR 130 - 75 - Path/File access error"),
                                  QStringLiteral("First Record=0"),
                                  QStringLiteral("ERROR 130 - 75 - Path/File access error"),
                                  QStringLiteral("Database initalized.")}));
    // Opening the table itself succeeded, so the store counts as open in spite of the failed
    // counts.
    EXPECT_TRUE(store->IsOpen());
}

TEST_F(LocalLogStoreTest, CloseFreesTheLibraryOnceAndOpenStartsAgain)
{
    openStore(400, 10000);
    lines.clear();
    // The second call finds the library already freed and must write no line.
    store->Close();
    store->Close();
    EXPECT_EQ(lines, QStringList(QStringLiteral("Freeing database.")));
    EXPECT_FALSE(store->IsOpen());
    EXPECT_FALSE(store->hasContext());
    EXPECT_EQ(row(1), emptyRow);

    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(5)));
    lines.clear();
    // Close gave up the library, so Open has to obtain another through the factory. The path and
    // the window size set before Close are still in force.
    store->Open();
    EXPECT_EQ(lines.join(QLatin1Char('/')),
              QStringLiteral("First Record=0/Total Records=5/Database initalized."));
    EXPECT_EQ(idOfRow(5), QStringLiteral("EVT-5"));
}

TEST_F(LocalLogStoreTest, AWindowOfZeroBecomesTheRecordCountOfTheFirstOpen)
{
    openStore(400, 0);
    // The setting of 0 has been replaced by the count found at this Open, and the number outlives
    // Close.
    EXPECT_EQ(store->maxRead(), 400);
    store->Close();

    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(500)));
    store->Open();
    // The remembered window is 400, so 500 records give an offset of 500 - 400 = 100 and row 1 is
    // record 101. Had the window stayed 0, the offset would be 0.
    EXPECT_EQ(store->FirstRecord(), 100);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-101"));
}

TEST_F(LocalLogStoreTest, RecordsAppendedAfterOpenJoinTheWindowAndClearingHidesTheOldOnes)
{
    openStore(25000, 10000);
    // The first 25000 records are written again as they were, so for the open store this amounts
    // to ten appended records. No CheckTable is needed for them to be counted.
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(25010)));
    EXPECT_EQ(store->RecordCount(), 25010);
    EXPECT_EQ(store->FirstRecord(), 15000) << "the window is fixed at Open";
    // The offset stays at 15000, so the list grows past MaxRead: row 10010 is record 25010.
    EXPECT_EQ(idOfRow(10010), QStringLiteral("EVT-25010"));

    // Clearing the list moves the offset to the current count. Row 1 would then be record 25011,
    // which does not exist until the next write, and records written from then on fill the list
    // from its first row.
    store->setFirstRecord(store->RecordCount());
    EXPECT_EQ(row(1), emptyRow);
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(25012)));
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-25011"));
    EXPECT_EQ(idOfRow(2), QStringLiteral("EVT-25012"));
}

// What the table at LogPath turned into under an open store of 30 records
// with a window of 25 (the first record offset 5), and what each check
// gives: the change, the window, the lines, and which records rows 1 and 25
// are then.
TEST_F(LocalLogStoreTest, CheckTableFollowsTheTableReplacedRemovedOrCut)
{
    // A fatal check inside a lambda leaves the lambda alone, so after a failed cut the test goes
    // on and the comparisons that follow fail as well.
    const auto cutTo = [this](qint64 bytes) { ASSERT_TRUE(QFile::resize(tablePath, bytes)); };
    // One change to the file and the state expected after the check that follows it. Steps of a
    // case run on the same store, so each starts from what the step before left behind. An empty
    // identifier means that the row has no record.
    struct Step {
        std::function<void()> change;
        LocalTableCheck check;
        std::int32_t firstRecord;
        std::int32_t count;
        const char* row1;
        const char* row25;
        QStringList lines;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const QString replaced =
        QStringLiteral("Log files replaced: First Record=%1, Total Records=%2.");
    const QStringList none;
    // The expected rows follow from the offset. Untouched, row 25 is record 5 + 25 = 30. Replaced
    // by 40 records, the offset is 40 - 25 = 15 and row 25 is record 40. Cut to 20 records, the
    // offset stays 5 and row 25 is empty; cut to 3, the offset cannot stay past the end and drops
    // to 3, so record 4 becomes row 1 once it is written.
    const std::vector<Case> cases = {
        {"untouched", {{[] {}, LocalTableCheck::Unchanged, 5, 30, "EVT-6", "EVT-30", none}}},
        {"appended to",
         {{[this] { ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(32))); },
           LocalTableCheck::Unchanged, 5, 32, "EVT-6", "EVT-30", none}}},
        {"renamed over by a smaller table",
         {{[this] { ASSERT_TRUE(replaceEventTable(tablePath, numberedEvents(12))); },
           LocalTableCheck::Replaced,
           0,
           12,
           "EVT-1",
           "",
           {replaced.arg(0).arg(12)}}}},
        {"renamed over by a larger table: a window of 25 again",
         {{[this] { ASSERT_TRUE(replaceEventTable(tablePath, numberedEvents(40))); },
           LocalTableCheck::Replaced,
           15,
           40,
           "EVT-16",
           "EVT-40",
           {replaced.arg(15).arg(40)}}}},
        {"deleted, then made anew",
         {{[this] {
               // With the table and its memo file gone, the store is expected to keep its rows and
               // its window and report the loss once. The second check still gives Missing but
               // logs nothing, and the new file is then taken as a replacement.
               ASSERT_TRUE(QFile::remove(tablePath));
               ASSERT_TRUE(QFile::remove(memoPathOf(tablePath)));
           },
           LocalTableCheck::Missing,
           5,
           30,
           "EVT-6",
           "EVT-30",
           {"Log files missing."}},
          {[] {}, LocalTableCheck::Missing, 5, 30, "EVT-6", "EVT-30", none},
          {[this] { ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(3))); },
           LocalTableCheck::Replaced,
           0,
           3,
           "EVT-1",
           "",
           {replaced.arg(0).arg(3)}}}},
        {"renamed over by a file that is no table yet",
         {{[this] {
               // The result is ignored because there is usually no such file yet.
               QFile::remove(dir.filePath("empty"));
               // Opening for writing creates a file of no bytes, and the temporary object closes
               // it at the end of the statement.
               QFile(dir.filePath("empty")).open(QIODevice::WriteOnly);
               // QFile::rename refuses to replace an existing file, so the C function is used,
               // which on POSIX systems puts the new file in place of the old one in one step.
               ASSERT_EQ(std::rename(QFile::encodeName(dir.filePath("empty")).constData(),
                                     QFile::encodeName(tablePath).constData()),
                         0);
           },
           LocalTableCheck::Missing,
           5,
           30,
           "EVT-6",
           "EVT-30",
           {"Log files missing."}},
          {[this] { ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(2))); },
           LocalTableCheck::Replaced,
           0,
           2,
           "EVT-1",
           "",
           {replaced.arg(0).arg(2)}}}},
        {"cut in the middle of record 21, then below the window",
         {{[&] { cutTo(eventTableBytes(20) + 100); },
           LocalTableCheck::Shrunk,
           5,
           20,
           "EVT-6",
           "",
           {"Log file shrank from 30 to 20 records."}},
          {[] {}, LocalTableCheck::Unchanged, 5, 20, "EVT-6", "", none},
          {[&] { cutTo(eventTableBytes(3)); },
           LocalTableCheck::Shrunk,
           3,
           3,
           "",
           "",
           {"Log file shrank from 20 to 3 records."}},
          {[this] {
               // Written anew in place, as a writer that starts over does:
               // only what comes after the cut joins the list.
               ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(5)));
           },
           LocalTableCheck::Unchanged, 3, 5, "EVT-4", "", none}}},
        {"cut, with the writer going on at its own offsets past the cut",
         {{[&] {
               // A full table of 32 records is made in a folder of its own to supply bytes for
               // records 31 and 32 and for a header that counts them.
               const QString longer = dir.filePath(QStringLiteral("longer/QUOR_LOG.DBF"));
               QDir(dir.path()).mkpath(QStringLiteral("longer"));
               ASSERT_TRUE(writeEventTable(longer, numberedEvents(32)));
               QFile source(longer);
               ASSERT_TRUE(source.open(QIODevice::ReadOnly));
               const QByteArray bytes = source.readAll();
               cutTo(eventTableBytes(20));
               QFile table(tablePath);
               ASSERT_TRUE(table.open(QIODevice::ReadWrite));
               // Writing past the end leaves a gap where records 21 to 30 were, and the gap reads
               // as zero bytes. Reading stops at record 20 because record 21 has no valid deletion
               // flag; the two good records behind the gap are skipped with the ten in it, which
               // makes 12.
               ASSERT_TRUE(table.seek(eventTableBytes(30)));
               table.write(
                   bytes.mid(eventTableBytes(30), eventTableBytes(32) - eventTableBytes(30)));
               // The four bytes from offset 4 hold the record count, so the header now claims 32
               // records although just 20 can be read in an unbroken run.
               ASSERT_TRUE(table.seek(4));
               table.write(bytes.mid(4, 4));
           },
           LocalTableCheck::Shrunk,
           5,
           20,
           "EVT-6",
           "",
           {"Log file shrank from 30 to 20 records.",
            "Skipped 12 records after record 20: their deletion flag is neither blank nor "
            "\"*\"."}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with a newly created file, not with the one an earlier case cut or
        // replaced.
        QFile::remove(tablePath);
        lines.clear();
        openStore(30, 25);
        lines.clear();
        // The store counts replacements and shrinks over its life. Each case has a new store, so
        // the totals are built up from the steps of this case alone.
        std::uint32_t replacements = 0, shrinks = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            step.change();
            // The check must come before the comparisons below it, because it is what brings the
            // window and the count into line with the changed file.
            EXPECT_EQ(store->CheckTable(), step.check);
            replacements += step.check == LocalTableCheck::Replaced;
            shrinks += step.check == LocalTableCheck::Shrunk;
            EXPECT_EQ(store->FirstRecord(), step.firstRecord);
            EXPECT_EQ(store->RecordCount(), step.count);
            EXPECT_EQ(idOfRow(1), QLatin1String(step.row1));
            EXPECT_EQ(idOfRow(25), QLatin1String(step.row25));
            // The missing state goes with the last check and has to end as soon as a table is
            // found again.
            EXPECT_EQ(store->isMissing(), step.check == LocalTableCheck::Missing);
            EXPECT_EQ(lines, step.lines);
            lines.clear();
        }
        EXPECT_EQ(store->replacements(), replacements);
        EXPECT_EQ(store->shrinks(), shrinks);
        EXPECT_TRUE(store->IsOpen());
    }
}

// A replacing table gets the window of the setting, as at a start: a window
// of 0 shows every record of the new table.
TEST_F(LocalLogStoreTest, AReplacingTableGetsTheWindowOfTheSetting)
{
    openStore(10, 0);
    ASSERT_TRUE(replaceEventTable(tablePath, numberedEvents(50)));
    EXPECT_EQ(store->CheckTable(), LocalTableCheck::Replaced);
    // The first Open turned the window of 0 into 10. Had that number been used for the new table,
    // the offset would be 50 - 10 = 40 and row 1 would be record 41.
    EXPECT_EQ(store->FirstRecord(), 0);
    EXPECT_EQ(idOfRow(50), QStringLiteral("EVT-50"));
    // The memo read is the new table's too.
    ASSERT_TRUE(store->GoToRow(DataPosition(50)));
    EXPECT_EQ(store->currentField("evtBlob"), QStringLiteral("<evt n='50'/>"));
}

// A service that makes its log anew may move the new table in first and its
// memo file a few seconds later. The table is followed at the refresh that
// finds it; its events' memos come from the new memo file once that is
// there, though the table was opened beside the old one.
TEST_F(LocalLogStoreTest, AMemoFileReplacedAfterItsTableIsReadForTheNewEvents)
{
    openStore(3, 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("new")));
    // The same file name in another folder, so that table and memo file can each be moved over
    // their counterpart later, one at a time.
    const QString newTable = dir.filePath(QStringLiteral("new/QUOR_LOG.DBF"));
    std::vector<FixtureEvent> events = numberedEvents(5);
    events[4].evtBlob = QByteArray("<evt><nvp><n>User</n><v>a new event's pair</v></nvp></evt>");
    ASSERT_TRUE(writeEventTable(newTable, events));
    // Renaming puts a different file at the path instead of changing the old one's content, so a
    // handle opened earlier goes on seeing the old file.
    const auto moveIn = [&](const QString& from, const QString& to) {
        ASSERT_EQ(
            std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    };
    moveIn(newTable, tablePath);
    ASSERT_EQ(store->CheckTable(), LocalTableCheck::Replaced);
    ASSERT_TRUE(store->GoToRow(DataPosition(5)));
    // The old memo file was written for three events and holds nothing for the fifth. The read has
    // to fail visibly and not return some other text.
    EXPECT_THROW(store->currentField("evtBlob"), ComponentError) << "the old memo file";

    moveIn(memoPathOf(newTable), memoPathOf(tablePath));
    // The table is the same one as at the last check, so the answer is Unchanged although the memo
    // file beside it was exchanged. Callers cannot learn of new memos from this result.
    EXPECT_EQ(store->CheckTable(), LocalTableCheck::Unchanged);
    ASSERT_TRUE(store->GoToRow(DataPosition(5)));
    EXPECT_EQ(store->currentField("evtBlob"),
              QStringLiteral("<evt><nvp><n>User</n><v>a new event's pair</v></nvp></evt>"));
    ASSERT_TRUE(store->GoToRow(DataPosition(1)));
    // Record 1 had a memo in both files; it must still read correctly after the change of file.
    EXPECT_EQ(store->currentField("evtBlob"), QStringLiteral("<evt n='1'/>"));
}

// A replacing table of another layout is read through its own field
// positions, not those of the table it replaced (here the event service's
// own, with wider texts, replaced by a narrower one).
TEST_F(LocalLogStoreTest, AReplacingTableOfAnotherLayoutIsReadWithItsOwnFields)
{
    auto writer = EventLogWriter::create(tablePath);
    writer->appendSeries(EventGenerator(3), 1, 30, QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    writer->finish();
    // The writer is finished and destroyed before the store opens the table, so that no
    // half-written file is read.
    writer.reset();
    makeStore(0).Open();
    std::vector<std::int32_t> positions(30);
    std::iota(positions.begin(), positions.end(), 1);
    // The values are thrown away. The pass is made so that whatever the store remembers about the
    // first table's layout for bulk reading is in place when the table changes.
    store->ReadRows(positions.data(), 30, [](qsizetype, const LocalRowValues&) {});

    ASSERT_TRUE(replaceEventTable(tablePath, numberedEvents(20)));
    ASSERT_EQ(store->CheckTable(), LocalTableCheck::Replaced);
    std::vector<LocalRowValues> bulk(20);
    // The index handed to the callback is the place in the list of positions, counted from 0, so
    // position 1 lands in element 0. Just the first 20 of the 30 positions are passed, as the new
    // table has 20 records.
    store->ReadRows(positions.data(), 20,
                    [&](qsizetype i, const LocalRowValues& v) { bulk[std::size_t(i)] = v; });
    for (std::int32_t p = 1; p <= 20; ++p) {
        LocalRowValues one;
        store->ReadRow(StorePosition(p), one);
        EXPECT_EQ(bulk[std::size_t(p - 1)], one) << "row " << p;
    }
    // The two ways of reading would also agree if both gave empty rows, so one value is checked
    // against the known text.
    EXPECT_EQ(bulk[0][1], QStringLiteral("EVT-1"));
}

// A header count that grew before its records were written: the bytes behind
// are no events. One line says so when they show; the records join once
// they are written.
TEST_F(LocalLogStoreTest, RecordsWithABadDeletionFlagBehindTheCountAreSkippedWithOneLine)
{
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(12)));
    QFile file(tablePath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    const qint64 tenth = eventTableBytes(10);
    // The true bytes of the last two records, kept so that they can be put back later in the test.
    const QByteArray records11and12 = whole.mid(tenth, eventTableBytes(12) - tenth);
    // Overwrites the bytes from record 11 on and leaves the header as it is, with a count of 12.
    // The flush is needed because the store reads through a handle of its own and would not see
    // bytes still in this file's buffer.
    const auto writeBehind = [&](const QByteArray& bytes) {
        ASSERT_TRUE(file.seek(tenth));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush());
    };
    // A zero byte is neither a blank nor "*", so the first bad flag is that of record 11 and the
    // table ends for the store at record 10.
    writeBehind(QByteArray(records11and12.size(), '\0'));

    makeStore(10000).Open();
    const QString skipped = QStringLiteral(
        "Skipped 2 records after record 10: their deletion flag is neither blank nor \"*\".");
    EXPECT_EQ(lines.last(), skipped);
    EXPECT_EQ(store->RecordCount(), 10);
    EXPECT_EQ(row(11), emptyRow);
    lines.clear();
    EXPECT_EQ(store->CheckTable(), LocalTableCheck::Unchanged);
    EXPECT_TRUE(lines.isEmpty()) << "one line while they stay";

    writeBehind(records11and12);
    // The count goes from 10 to 12 while the check says Unchanged: growth is not reported as a
    // change of table, and records that become valid join without a line.
    EXPECT_EQ(store->CheckTable(), LocalTableCheck::Unchanged);
    EXPECT_EQ(store->RecordCount(), 12);
    EXPECT_EQ(idOfRow(12), QStringLiteral("EVT-12"));
    EXPECT_TRUE(lines.isEmpty());

    // Once they were taken in, bad bytes showing again are told again.
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(14)));
    // The offset after 13 records is the first byte of record 14, which is its deletion flag.
    // Spoiling this one byte takes the record out, and 13 of the 14 remain.
    ASSERT_TRUE(file.seek(eventTableBytes(13)));
    ASSERT_EQ(file.write(QByteArray(1, 'X')), 1);
    ASSERT_TRUE(file.flush());
    EXPECT_EQ(store->CheckTable(), LocalTableCheck::Unchanged);
    EXPECT_EQ(store->RecordCount(), 13);
    EXPECT_EQ(lines, QStringList(QStringLiteral("Skipped 1 records after record 13: their "
                                                "deletion flag is neither blank nor \"*\".")));
}

// Records whose reading fails stay rows, empty or cut short, and the store
// remembers which they are, by record number, until a read of one succeeds
// or another table is opened. The reason is read again when asked for.
TEST_F(LocalLogStoreTest, ARecordThatCannotBeReadIsUnreadableUntilItReads)
{
    struct Case {
        const char* what;
        // Writes the table; gives the data positions of the bad records.
        std::function<std::vector<std::int32_t>()> write;
        std::int32_t records;
        const char* firstReason; // how the reason of the first bad one starts
    };
    const std::vector<Case> cases = {
        {"six records of random bytes behind a raised header count",
         [this] {
             EXPECT_TRUE(writeEventTable(tablePath, numberedEvents(10)));
             QFile file(tablePath);
             EXPECT_TRUE(file.open(QIODevice::ReadWrite));
             // The difference between the sizes for one record and for none is the length of a
             // record, whatever the header takes.
             const qint64 recordLength = eventTableBytes(1) - eventTableBytes(0);
             // A fixed seed gives the same bytes on each run, so a failure can be repeated.
             std::mt19937 random(20270103);
             QByteArray garbage(6 * recordLength, Qt::Uninitialized);
             for (char& c : garbage)
                 c = char(random() & 0xFF);
             // A blank deletion flag: the bytes pass for records.
             for (int r = 0; r < 6; ++r)
                 garbage[r * recordLength] = ' ';
             EXPECT_TRUE(file.seek(eventTableBytes(10)));
             EXPECT_EQ(file.write(garbage), garbage.size());
             // The count is stored from offset 4 with its low byte first; 16 is the ten good
             // records plus the six of random bytes.
             EXPECT_TRUE(file.seek(4));
             const char count[4] = {16, 0, 0, 0};
             EXPECT_EQ(file.write(count, 4), 4);
             return std::vector<std::int32_t>{11, 12, 13, 14, 15, 16};
         },
         16, "13 - QUOR_LOG.DBF: field EVTDATE of record 11 holds no valid date"},
        {"a table with a few bad records among good ones",
         [this] {
             // The list counts from 0 and positions from 1, so elements 4, 16 and 22 are the
             // records 5, 17 and 23 returned below. The two codes lie just outside what 16 bits
             // hold, on either side: above 32767 and below -32768.
             std::vector<FixtureEvent> events = numberedEvents(30);
             events[4].evtDate = QDateTime(); // no date, the first value
             events[16].evtType = 70000;      // too large for a type code
             events[22].evtSev = -40000;      // too small for a severity code
             EXPECT_TRUE(writeEventTable(tablePath, events));
             return std::vector<std::int32_t>{5, 17, 23};
         },
         30, "13 - Type mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store of the case before is destroyed first, so it does not hold the table while the
        // file is written again.
        store.reset();
        const std::vector<std::int32_t> bad = c.write();
        makeStore(0).Open();
        const std::int32_t rows = store->RecordCount();
        ASSERT_EQ(rows, c.records);
        // Opening does not look for bad records. They become known as rows are read, so the count
        // is 0 until then.
        EXPECT_EQ(store->unreadableCount(), 0) << "nothing read yet";
        EXPECT_FALSE(store->isUnreadable(StorePosition(bad.front())));
        lines.clear();

        // Every row read, as the list reads them in bulk.
        std::vector<std::int32_t> positions(static_cast<std::size_t>(rows));
        std::iota(positions.begin(), positions.end(), 1);
        store->ReadRows(positions.data(), rows, [](qsizetype, const LocalRowValues&) {});
        std::vector<std::int32_t> unreadable;
        for (std::int32_t p = 1; p <= rows; ++p)
            if (store->isUnreadable(StorePosition(p)))
                unreadable.push_back(p);
        EXPECT_EQ(unreadable, bad);
        EXPECT_EQ(store->unreadableCount(), std::int32_t(bad.size()));
        // Reading in bulk must log a failed record once, just as reading a single row does.
        EXPECT_EQ(lines.size(), qsizetype(bad.size())) << "one failure line each";
        EXPECT_EQ(row(bad.front()), emptyRow) << "the row stays, empty";
        // The reason is not kept with the record number but found by reading again, so it names
        // the first value that fails.
        EXPECT_TRUE(store->UnreadableReason(StorePosition(bad.front()))
                        .startsWith(QLatin1String(c.firstReason)))
            << store->UnreadableReason(StorePosition(bad.front())).toStdString();
        EXPECT_EQ(store->UnreadableReason(StorePosition(1)), QString()) << "a good row";
        EXPECT_FALSE(store->isUnreadable(StorePosition(rows + 1))) << "past the end";

        // Another table: nothing of the old one's is left.
        ASSERT_TRUE(replaceEventTable(tablePath, numberedEvents(40)));
        ASSERT_EQ(store->CheckTable(), LocalTableCheck::Replaced);
        EXPECT_EQ(store->unreadableCount(), 0);
        EXPECT_FALSE(store->isUnreadable(StorePosition(bad.front())));
    }
}

// A record that was unreadable and reads now (the file cut and written
// again with good records) is no longer unreadable, whether read by
// ReadRow, in bulk, or asked for its reason.
TEST_F(LocalLogStoreTest, AnUnreadableRecordWrittenAgainReadsAgain)
{
    std::vector<FixtureEvent> events = numberedEvents(6);
    for (int i : {1, 3, 5})
        events[std::size_t(i)].evtDate = QDateTime();
    ASSERT_TRUE(writeEventTable(tablePath, events));
    makeStore(0).Open();
    // Reading is what marks the three records without a date, numbers 2, 4 and 6, as unreadable.
    for (std::int32_t p = 1; p <= 6; ++p)
        row(p);
    ASSERT_EQ(store->unreadableCount(), 3);

    // The same file cut after its first record, then written again whole
    // with good records: the same table.
    ASSERT_TRUE(QFile::resize(tablePath, eventTableBytes(1)));
    ASSERT_EQ(store->CheckTable(), LocalTableCheck::Shrunk);
    ASSERT_TRUE(writeEventTable(dir.filePath(QStringLiteral("good.DBF")), numberedEvents(6)));
    QFile good(dir.filePath(QStringLiteral("good.DBF")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QFile file(tablePath);
    // Opening for reading and writing does not cut or exchange the file, so the good bytes go into
    // the file the store already follows. A rename would give Replaced and forget the bad records
    // at once, and the test would prove nothing about reading them again.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = good.readAll();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(store->CheckTable(), LocalTableCheck::Unchanged);
    ASSERT_EQ(store->RecordCount(), 6);

    // Each of the three records is read again in a different way: record 2 as a single row, record
    // 4 in bulk and record 6 by asking for its reason. If one of these failed to clear the mark,
    // the count at the end would not reach 0.
    EXPECT_EQ(idOfRow(2), QStringLiteral("EVT-2"));
    EXPECT_FALSE(store->isUnreadable(StorePosition(2)));
    const std::int32_t four = 4;
    store->ReadRows(&four, 1, [](qsizetype, const LocalRowValues&) {});
    EXPECT_FALSE(store->isUnreadable(StorePosition(4)));
    EXPECT_EQ(store->UnreadableReason(StorePosition(6)), QString());
    EXPECT_FALSE(store->isUnreadable(StorePosition(6)));
    EXPECT_EQ(store->unreadableCount(), 0);
}

// Half a second before the year 10000 rounds to a date no text can hold:
// the row cannot be read, so its record has no date to sort or count by
// either, rather than the newest one.
TEST_F(LocalLogStoreTest, ADateThatRoundsPastTheLastDayHasNoDateKey)
{
    std::vector<FixtureEvent> events = numberedEvents(3);
    // Times are rounded to whole seconds. With 500 milliseconds this one goes up to the first
    // second of the year 10000; the next event, with 499, goes down and stays on the last day.
    events[1].evtDate = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 500));
    events[2].evtDate = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 499));
    ASSERT_TRUE(writeEventTable(tablePath, events));
    makeStore(0).Open();
    lines.clear();

    std::int64_t keys[3] = {};
    // A record without a usable date does not make the call fail; its key is the marker value, and
    // the caller has to look for it.
    ASSERT_TRUE(store->ReadDateKeys(StorePosition(1), 3, keys));
    EXPECT_NE(keys[0], XbaseTable::missingDateKey);
    EXPECT_EQ(keys[1], XbaseTable::missingDateKey);
    // A key is the wall-clock time in milliseconds counted as if it were UTC, so the computer's
    // time zone plays no part in it.
    EXPECT_EQ(keys[2],
              QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC).toMSecsSinceEpoch());
    QList<std::int32_t> timed;
    ASSERT_TRUE(store->ReadEventTimes(
        1, 3, [&](std::int32_t position, std::int64_t, std::int32_t) { timed.append(position); }));
    EXPECT_EQ(timed, QList<std::int32_t>({1, 3}));
    EXPECT_EQ(row(2), emptyRow);
    // Neither pass over the dates logs anything for the bad record; the one line comes from
    // reading its row.
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(LocalLogStoreTest, GoToRowMakesTheRowsRecordCurrentForTheDetailView)
{
    std::vector<FixtureEvent> events = numberedEvents(25000);
    // The window starts at offset 15000, so element 15000, which is record 15001, is row 1, and
    // the element after it is row 2.
    events[15000].evtBlob = QByteArray("  <nvp>\n<a>1</a>  ");
    events[15000].evtADesc = "  Agent  ";
    events[15001].evtBlob = std::nullopt;
    ASSERT_TRUE(writeEventTable(tablePath, events));
    makeStore(10000).Open();

    ASSERT_TRUE(store->GoToRow(DataPosition(1)));
    EXPECT_EQ(store->currentField("evtBlob"), QStringLiteral("  <nvp>\n<a>1</a>  "));
    // The detail view gets the stored text untrimmed: 7 characters and 33 blanks fill the field's
    // width of 40. The rows of the list trim their values.
    EXPECT_EQ(store->currentField("evtADesc"),
              QStringLiteral("  Agent") + QString(33, QLatin1Char(' ')));
    // The field is found although the case of its name differs.
    EXPECT_EQ(store->currentField("EVTAVER").trimmed(), QStringLiteral("1.0"));
    ASSERT_TRUE(store->GoToRow(DataPosition(2)));
    EXPECT_EQ(store->currentField("evtBlob"), QString()) << "no memo";
    EXPECT_THROW(store->currentField("evtAgentDesc"), ComponentError) << "the ODBC name";
    // Row 10001 would be record 25001, one past the last.
    EXPECT_FALSE(store->GoToRow(DataPosition(10001)));
}

// A table written by an independent FoxPro writer (python3-dbf): numeric
// codes in N fields, upper-case field names, its own memo block size.
TEST_F(LocalLogStoreTest, ReadsATableWrittenByAnIndependentWriter)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    // A machine without the interpreter or its table module skips the test; just an error in the
    // script itself fails it, further down.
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
    // With -c the arguments after the script start at sys.argv[1], which is where the script looks
    // for the table's path.
    writer.start(python, {QStringLiteral("-c"), script, tablePath});
    if (!writer.waitForFinished(60000) || writer.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "python3 did not run";
    // A script that ran but failed is told apart by its error text, so that a fault in writing the
    // table is not hidden as a skip.
    if (writer.exitCode() != 0) {
        const QByteArray error = writer.readAllStandardError();
        if (error.contains("ModuleNotFoundError"))
            GTEST_SKIP() << "python3-dbf is not installed";
        FAIL() << error.toStdString();
    }

    makeStore(10000).Open();
    ASSERT_TRUE(store->IsOpen());
    lines.clear();
    // The codes are stored here as decimal digits and must show the same labels as integer fields
    // do. The second record is dated midnight and shows no time, and the third has no date, so its
    // row is empty with one logged line.
    EXPECT_EQ(row(1),
              QStringLiteral("1/15/2003 1:45:07 PM|E-1|s200|Caf\u00e9|Login|s107|alice|host1|R-1"));
    EXPECT_EQ(row(2), QStringLiteral("1/16/2003|E-2|s202|Cat|Logout|s100|s|n|R-2"));
    EXPECT_EQ(row(3), emptyRow);
    EXPECT_EQ(lines, QStringList(QStringLiteral("ERROR 180 - 13 - Type mismatch")));

    ASSERT_TRUE(store->GoToRow(DataPosition(1)));
    EXPECT_EQ(store->currentField("evtBlob"), QStringLiteral("<nvp a=\"1\"/>"));
    ASSERT_TRUE(store->GoToRow(DataPosition(2)));
    EXPECT_EQ(store->currentField("evtBlob"), QString());
}

// The bulk reading decodes the record bytes itself; whatever a record holds,
// it must give what ReadRow gives, write the same lines, and keep to the
// order of the positions asked for.
TEST_F(LocalLogStoreTest, ReadRowsGivesWhatReadRowGivesInAnyOrderOfPositions)
{
    // More records than one read takes, with every kind of value between them.
    std::vector<FixtureEvent> events = numberedEvents(3000);
    // Takes the record number, counted from 1, so that the changes below can be matched with the
    // positions checked at the end.
    const auto at = [&](int n) -> FixtureEvent& { return events[static_cast<size_t>(n - 1)]; };
    at(5).evtDate = QDateTime();                                            // blank date
    at(9).evtDate = QDateTime(QDate(2003, 1, 15), QTime(0, 0));             // midnight
    // The rounding carries through seconds, minutes and hours into the date and gives January 16.
    // The next record, at 499 milliseconds, has to stay on its second.
    at(10).evtDate = QDateTime(QDate(2003, 1, 15), QTime(23, 59, 59, 600)); // carries
    at(11).evtDate = QDateTime(QDate(2003, 1, 15), QTime(10, 0, 0, 499));
    at(12).evtType = 70000; // overflow
    // The lowest number that 16 bits hold. It does not overflow, so the row is complete, unlike
    // that of record 12.
    at(13).evtSev = -32768;
    at(14).evtDesc = "caf\xe9 \x80\x9f"; // code page bytes
    at(15).evtCat = "  both ends  ";
    at(16).evtSubj = "";
    at(17).evtName = "tab\there\nnewline \\";
    at(18).evtRefID = "                                        ";
    at(2999).evtDate = QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59));
    ASSERT_TRUE(writeEventTable(tablePath, events));
    {
        // Record 7 carries the deleted mark.
        QFile file(tablePath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray head = file.read(12);
        // The header's length stands at bytes 8 and 9 and the record's at 10 and 11, low byte
        // first. The seventh record starts after the header and six records, and its first byte is
        // the deletion flag.
        const int headerLength = quint8(head[8]) | quint8(head[9]) << 8;
        const int recordLength = quint8(head[10]) | quint8(head[11]) << 8;
        ASSERT_TRUE(file.seek(headerLength + 6 * recordLength));
        ASSERT_EQ(file.write("*", 1), 1);
    }

    // The last two positions have no record and must come out as empty rows in their places,
    // without a line.
    std::vector<std::int32_t> ascending(3002);
    std::iota(ascending.begin(), ascending.end(), 1); // two past the end
    std::vector<std::int32_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::int32_t> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<std::int32_t> jumping;
    // Alternates between a low and a high position: 1, 2999, 3, 2997 and so on, so neighbouring
    // requests lie far apart in the file.
    for (int i = 0; i < 400; ++i)
        jumping.push_back(i % 2 ? 3000 - i : i + 1);
    const struct {
        const char* name;
        qint16 maxRead;
        std::vector<std::int32_t> positions;
    } cases[] = {
        {"ascending", 10000, ascending},
        {"descending", 10000, descending},
        {"shuffled", 10000, shuffled},
        {"jumping between the ends", 10000, jumping},
        {"a window of the newest records", 2000, descending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeStore(c.maxRead).Open();
        lines.clear();
        QStringList expected;
        // The rows read one by one are the measure for the bulk read. The lines they log are kept
        // too, so both the failures and their order are compared.
        for (std::int32_t p : c.positions)
            expected << row(p);
        const QStringList expectedLines = lines;
        lines.clear();
        QStringList got;
        qsizetype next = 0;
        store->ReadRows(c.positions.data(), static_cast<qsizetype>(c.positions.size()),
                        [&](qsizetype index, const LocalRowValues& values) {
                            // The callback has to follow the order of the list even when the store
                            // fetches the records from the file in another one.
                            EXPECT_EQ(index, next++);
                            got << joined(values);
                        });
        EXPECT_EQ(got, expected);
        EXPECT_EQ(lines, expectedLines);
        // Mostly the specially prepared records, with the last one and the first position past the
        // end. In the case with a window of 2000 the offset is 1000, so the same positions stand
        // for other records.
        for (std::int32_t p : {1, 5, 7, 10, 12, 14, 15, 17, 18, 2999, 3000, 3001}) {
            LocalRowValues values;
            store->ReadRow(StorePosition(p), values);
            // A column read by itself must agree with the same column of the whole row, also where
            // the row was cut short by a failing value.
            for (int column = 0; column < 9; ++column)
                EXPECT_EQ(store->ReadValue(StorePosition(p), column),
                          values[static_cast<size_t>(column)])
                    << "position " << p << ", column " << column;
        }
        store->Close();
    }
}

} // namespace
