/*
 * Runs the viewer against a real database and checks what its list, find panel, timeline, calendar
 * and menus show. The fixture fills a fresh database with three events and writes a machine store
 * that names it; a test then calls start() and compares the second grid, the thread's state and
 * the calls and debug lines the host recorded. Background work is driven by hand: a Timer2 signal
 * runs the change check, and a Timer3 signal must come before the check may query again. A test
 * that needs another store or more events mostly sets them up before start().
 */
#include "component_fixture.h"

#include "listview/list_copy.h"
#include "listview/new_events.h"
#include "listview/timeline_strip.h"
#include "odbc_test_db.h"
#include "platform/grid.h"
#include "platform/month_view.h"
#include "search/find_panel.h"

#include "listview/list_filter.h"
#include "search/filter_bar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

// The component on the database store: a fresh database of a few events
// per test, on SQLite always and on PostgreSQL when its cluster runs.
class OdbcListTest : public ComponentTest, public ::testing::WithParamInterface<Backend>
{
protected:
    // The base set-up comes first because dir is used right after it. When the backend is not
    // available the skip returns from here and the test body does not run, but TearDown still
    // does, with db and dsnFile null, which reset() accepts.
    void SetUp() override
    {
        ComponentTest::SetUp();
        if (const auto why = backendUnavailable(GetParam()))
            GTEST_SKIP() << why->toStdString();
        dsnFile = std::make_unique<TestDsnFile>(dir.path());
        db = std::make_unique<TestEventDatabase>(GetParam(), *dsnFile, dir.path(), "lv");
        const QDateTime now = QDateTime::currentDateTime();
        // The ages decide which tests see which event: 1 and 10 days lie inside the default 31
        // days, 45 days lies outside. Severities 7 and 9 both show as High, and 4 belongs to the
        // event that is left out.
        add("1", now.addDays(-1), "1001-02-7", 1, "Authentication", 7, "srv-01",
            {{"RefID", "R-1"}, {"UserName", "jdoe"}});
        // The FilePath pair is the one place where "100%" occurs, so a search for it finds this
        // event only if the name-value pairs are searched too.
        add("2", now.addDays(-10), "3001-01-9", 2, "Malware", 9, "ws-17",
            {{"RefID", "R-2"}, {"FilePath", "C:\\\\Temp\\\\100% sure.exe"}});
        add("3", now.addDays(-45), "4001-02-1", 0, "Device control", 4, "ws-02",
            {{"RefID", "R-3"}});
        // Type 2 selects the database store. A test may write the machine store again before
        // start() to replace these settings.
        writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Type\"=\"2\"\n"
                          "\"DSN\"=\"" +
                          db->dsn().toUtf8() + "\"\n\"UID\"=\"" + db->uid().toUtf8() +
                          "\"\n\"PWD\"=\"" + db->pwd().toUtf8() + "\"\n");
    }
    // Takes things down in the reverse of their creation: the viewer that uses the database, the
    // database, then the DSN file it was built with. The viewer is inherited, so without the
    // explicit reset it would outlive db and dsnFile.
    void TearDown() override
    {
        viewer.reset();
        db.reset();
        dsnFile.reset();
        ComponentTest::TearDown();
    }
    // Builds the event's texts from its arguments, so that they can be told apart: id "1" in
    // category "Authentication" gets "Authentication event", "subject 1" and "name 1". The
    // underscore in host_ keeps it apart from the fixture's host.
    void add(const QString& id, const QDateTime& date, const QString& evtID, int type,
             const QString& category, int severity, const QString& host_,
             std::vector<std::pair<QVariant, QVariant>> pairs)
    {
        TestEvent e;
        e.id = id;
        e.date = date;
        e.evtID = evtID;
        e.type = type;
        e.category = category;
        e.desc = category + " event";
        e.severity = severity;
        e.subj = "subject " + id;
        e.name = "name " + id;
        e.srcHost = host_;
        e.pairs = std::move(pairs);
        db->insert(e);
    }
    // Reads the event IDs (evtID, not the database id) from column 1 in the order shown, so one
    // comparison checks both the rows and their sorting.
    QStringList ids()
    {
        QStringList out;
        // Display rows count from 1, hence the start at 1 and the inclusive end.
        for (int row = 1; row <= viewer->listRowCount(); ++row)
            out << viewer->grid2().cellText(DisplayRow(row), 1);
        return out;
    }

    // Declared before db, so that member destruction too would take db first.
    std::unique_ptr<TestDsnFile> dsnFile;
    std::unique_ptr<TestEventDatabase> db;
};

TEST_P(OdbcListTest, LoadShowsTheLastThirtyOneDaysNewestFirstWithTheFindPanelOpen)
{
    start();
    EXPECT_FALSE(viewer->lastLoad().failed());
    EXPECT_TRUE(viewer->grid().isHidden());
    EXPECT_FALSE(viewer->grid2().isHidden());
    // The 45-day-old event is in the table but outside the default range.
    EXPECT_EQ(ids(), (QStringList{"1001-02-7", "3001-01-9"}));
    EXPECT_EQ(host.callsTo("EnableTool"), QStringList{"EnableTool(ID_Log_Find,true)"});
    EXPECT_EQ(viewer->findPanel().frameHeight(), viewer->findPanel().openHeight());
    EXPECT_TRUE(viewer->findPanel().searchLabel().startsWith("Showing "));
    // Shown values: words for type and severity, the RefID from evt_nvp.
    EXPECT_EQ(viewer->grid2().cellText(DisplayRow(1), 2), QStringLiteral("Alert"));
    EXPECT_EQ(viewer->grid2().cellText(DisplayRow(1), 5), QStringLiteral("High"));
    EXPECT_EQ(viewer->grid2().cellText(DisplayRow(1), 8), QStringLiteral("R-1"));
    // Two, not three: without a counter table the known count covers the range shown, not the
    // whole of evt.
    EXPECT_EQ(threadState().lastKnownCount, 2);
    EXPECT_TRUE(viewer->Timer2().isEnabled());
}

TEST_P(OdbcListTest, SearchesReplaceTheListAndDescribeThemselves)
{
    start();
    InspectionResult searched = viewer->findText("100%", 1);
    ASSERT_TRUE(searched.done) << searched.error.toStdString();
    EXPECT_EQ(ids(), QStringList{"3001-01-9"});
    EXPECT_EQ(searched.label, QStringLiteral("Showing\"100%\" in All Fields"));
    // One search sends one logged statement; the count is the base for the check after the timer
    // signal below.
    ASSERT_EQ(host.debugLines.filter("SQL - ").size(), 1);
    // The statement as sent, with the typed text bound, not spliced in: a
    // case-free GLOB pattern on SQLite, a LIKE pattern elsewhere.
    EXPECT_TRUE(host.debugLines.filter("SQL - ").first().contains(
        GetParam() == Backend::SQLite ? "-- bound: '*100%*'" : "-- bound: '%100!%%'"))
        << host.debugLines.filter("SQL - ").first().toStdString();
    // Nothing has changed in the database, so the change check must not run the search's statement
    // again: the count stays at 1.
    emit viewer->Timer2().Timer();
    EXPECT_EQ(host.debugLines.filter("SQL - ").size(), 1);

    // Severity is searched by its words and without regard to case: both 7 and 9 are High.
    ASSERT_TRUE(viewer->findText("HIGH", 6).done);
    EXPECT_EQ(ids(), (QStringList{"1001-02-7", "3001-01-9"}));
    // The quote must reach the database as part of the value. A statement broken by it would fail
    // the search, whereas here it is done and finds nothing.
    ASSERT_TRUE(viewer->findText("o'brien", 8).done);
    EXPECT_TRUE(ids().isEmpty());
    // A text that matches no severity word is still a completed search with an empty list, and its
    // label names the words that would match.
    searched = viewer->findText("urgent", 6);
    ASSERT_TRUE(searched.done);
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_EQ(searched.label,
              QStringLiteral("Showing\"urgent\" in Severity: Information, Low, Medium, High"));

    const QDate today = QDate::currentDate();
    // From 60 to 30 days back only the 45-day-old event fits, which also shows that a date search
    // reaches past the default 31 days.
    searched = viewer->findDateRange(today.addDays(-60), today.addDays(-30));
    ASSERT_TRUE(searched.done);
    EXPECT_EQ(ids(), QStringList{"4001-02-1"});
    EXPECT_TRUE(searched.label.contains(" to "));

    // Clear goes back to the default range.
    panelPart<QPushButton>(viewer->findPanel(), "SSCommand2").click();
    EXPECT_EQ(ids(), (QStringList{"1001-02-7", "3001-01-9"}));
}

TEST_P(OdbcListTest, TheChangeCheckRequeriesOnceUntilTimer3PermitsTheNext)
{
    start();
    add("4", QDateTime::currentDateTime(), "5001-01-1", 1, "Firewall", 2, "fw-1",
        {{"RefID", "R-4"}});
    // The first check after the load may query at once and brings the third row.
    emit viewer->Timer2().Timer();
    EXPECT_EQ(ids().first(), QStringLiteral("5001-01-1"));
    EXPECT_EQ(ids().size(), 3);

    // This event has to wait: the check above used up the permission, so a second Timer2 signal
    // leaves three rows. Only after Timer3 does the next one fetch the fourth.
    add("5", QDateTime::currentDateTime(), "5001-01-2", 1, "Firewall", 2, "fw-1", {});
    emit viewer->Timer2().Timer();
    EXPECT_EQ(ids().size(), 3);
    emit viewer->Timer3().Timer();
    emit viewer->Timer2().Timer();
    EXPECT_EQ(ids().size(), 4);
}

// Above the list a timeline counts the list's own rows; the calendar shades
// the days of all events in the months it shows. Both follow the list as
// it is fetched anew.
TEST_P(OdbcListTest, TheTimelineAndTheCalendarCountWhatTheDatabaseHolds)
{
    start();
    viewer->show(); // the strip counts once it can be seen
    QCoreApplication::processEvents();
    auto* strip = qobject_cast<TimelineStrip*>(viewer->grid2().topStrip());
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->counts().events(), 2) << "the 31 days shown hold two events";
    EXPECT_EQ(strip->step(), TimelineStep::Day);
    ASSERT_FALSE(strip->buckets().empty());
    // Buckets run from oldest to newest: the front one holds the event of 10 days ago, the back
    // one yesterday's, severity 7. Both count as High.
    EXPECT_EQ(strip->buckets().front().counts[std::size_t(TimelineBand::High)], 1)
        << "the older one, severity 9";
    EXPECT_EQ(strip->buckets().back().counts[std::size_t(TimelineBand::High)], 1);

    MonthView& calendar = viewer->findPanel().calendar();
    QHash<QDate, qint64> expected;
    // The calendar counts the 45-day-old event as well, though the list leaves it out. Which of
    // the three days are visible depends on today's date, so the expectation keeps only those
    // between the first and last day shown.
    for (int daysAgo : {1, 10, 45}) {
        const QDate d = QDate::currentDate().addDays(-daysAgo);
        if (d >= calendar.firstDayShown() && d <= calendar.lastDayShown())
            expected.insert(QDateTime::currentDateTime().addDays(-daysAgo).date(), 1);
    }
    EXPECT_EQ(calendar.dayCounts(), expected);

    ASSERT_TRUE(viewer->findText("Malware", 4).done);
    // The event loop has to turn before the strip is read, here and after the date search.
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->counts().events(), 1) << "the timeline follows the search";
    add("4", QDateTime::currentDateTime(), "5001-01-1", 1, "Firewall", 2, "fw-1", {});
    ASSERT_TRUE(
        viewer->findDateRange(QDate::currentDate().addDays(-60), QDate::currentDate()).done);
    QCoreApplication::processEvents();
    // The 60 days hold the three events of the fixture and the one just added.
    EXPECT_EQ(strip->counts().events(), 4);
    // No fixture event is dated today, so value() gives 0 for the missing day and the sum is 1.
    // The calendar has to count afresh to show it.
    EXPECT_EQ(calendar.dayCounts().value(QDate::currentDate()),
              expected.value(QDate::currentDate()) + 1);
}

TEST_P(OdbcListTest, SelectingAnEventShowsItsPageWithThePairsOfEvtNvp)
{
    QDir(componentPath()).mkpath("Templates");
    // The file name matches the first part of the event's ID, 1001-02-7. USERNAME finds the pair
    // named UserName whatever its case, EVTAGENTVER has no value here and leaves nothing, and the
    // line end comes out as a carriage return and line feed.
    writeFile(componentPath("Templates/1001.html"), "<b><%=USERNAME%></b> <%=EVTAGENTVER%>\n");
    start();
    ASSERT_TRUE(viewer->selectListRow(1));
    EXPECT_EQ(host.page, QStringLiteral("<b>jdoe</b> \r\n"));
    // The second row is the malware event with its RefID and FilePath pairs.
    EXPECT_EQ(viewer->listRowPairs(2).size(), 2);
}

TEST_P(OdbcListTest, ClearingOnTheDatabaseSaysItAppliesToTheLocalLogAndAsksNothing)
{
    start();
    const int rows = viewer->listRowCount();
    ASSERT_GT(rows, 0);
    // Messages from the start are dropped, so that the single one expected below is the command's
    // own.
    host.messages.clear();
    viewer->ProcessToolCommand("ID_Log_Clear");
    EXPECT_TRUE(host.questions.isEmpty());
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages.first().contains("local log only"))
        << host.messages.first().toStdString();
    EXPECT_EQ(viewer->listRowCount(), rows);
}

TEST_P(OdbcListTest, AnUnreachableDataSourceCostsALineAndLeavesTheListEmpty)
{
    // Replaces the store written by SetUp before start() reads it. The password is there only so
    // that the test can look for it in the debug lines.
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Type\"=\"2\"\n"
                      "\"DSN\"=\"no_such_source\"\n\"PWD\"=\"s3cret\"\n");
    start();
    EXPECT_EQ(host.debugLines.filter("ERROR 240 - ").size(), 1);
    // The load went on past its failed step, and says so to a console.
    EXPECT_EQ(viewer->lastLoad().failedSteps, 1);
    EXPECT_TRUE(host.debugLines.filter("s3cret").isEmpty());
    EXPECT_EQ(viewer->listRowCount(), 0);
    EXPECT_FALSE(viewer->grid2().isHidden());
}

TEST_P(OdbcListTest, AToolCommandThatFailsWritesItsLineAndReturns)
{
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Type\"=\"2\"\n"
                      "\"DSN\"=\"no_such_source\"\n");
    start();
    // The start already logged its own failure for the same missing source; clearing leaves only
    // what the command writes.
    host.debugLines.clear();
    // Cancelled: the store is chosen again, and its database is not there.
    EXPECT_FALSE(viewer->ProcessToolCommand("ID_Log_Datasource"));
    ASSERT_EQ(host.debugLines.filter("ID_Log_Datasource failed - ").size(), 1);
    EXPECT_FALSE(viewer->grid2().isHidden());
}

TEST_P(OdbcListTest, TheDataSourceDialogSwitchesToTheLocalStoreAtOnce)
{
    start();
    // The host hands the dialog to this function in place of a user: it picks the local store,
    // presses Next and returns whether the dialog was accepted.
    host.onDialog = [](QDialog& dialog) {
        dialog.findChild<QRadioButton*>("optDataType_0")->click();
        dialog.findChild<QPushButton*>("cmdNext")->click();
        return dialog.result() == QDialog::Accepted;
    };
    viewer->ProcessToolCommand("ID_Log_Datasource");
    EXPECT_EQ(host.dialogNames, QStringList{"frmDatasource"});
    EXPECT_EQ(threadState().Type, StoreType::Local);
    EXPECT_FALSE(viewer->grid().isHidden());
    EXPECT_TRUE(viewer->grid2().isHidden());
    EXPECT_TRUE(viewer->findPanel().isHidden());
    // The last call counts, since the start on the database had enabled the same tool before.
    EXPECT_EQ(host.callsTo("EnableTool").last(), QStringLiteral("EnableTool(ID_Log_Find,false)"));
}

TEST_P(OdbcListTest, AScreenOfReferenceIdentifiersTakesOneQuery)
{
    // Forty events, each a second older than the one before, so R-10 is the newest. With the two
    // fixture events inside 31 days the list has 42 rows.
    for (int i = 10; i < 50; ++i)
        add(QString::number(i), QDateTime::currentDateTime().addSecs(-i), "1001-01-2", 0, "Logon",
            1, "ws", {{"RefID", "R-" + QString::number(i)}});
    QStringList log;
    // The viewer is built here rather than left to the usual set-up, so that its database
    // connections come from the factory that records into log.
    ComponentEnvironment env = testEnvironment(componentPath(), machine, &host, services, clock);
    env.databaseFactory = recordingFactory(log);
    viewer = std::make_unique<LogViewer>(std::move(env));
    start();
    ASSERT_EQ(viewer->listRowCount(), 42);
    // Drops the statements of the load. What remains is the cost of reading the 42 cells: one
    // execute, where a query per row would give 42.
    log.clear();
    QStringList refIds;
    for (int row = 1; row <= 42; ++row)
        refIds << viewer->grid2().cellText(DisplayRow(row), 8);
    EXPECT_EQ(refIds.first(), QStringLiteral("R-10"));
    EXPECT_EQ(refIds.filter("R-").size(), 42);
    EXPECT_EQ(log.filter(" execute").size(), 1) << log.join(", ").toStdString();
}

TEST_P(OdbcListTest, APostgreSQLEventCounterAnswersTheChangeCheck)
{
    if (GetParam() != Backend::PostgreSQL)
        GTEST_SKIP() << "the counter table is kept by PostgreSQL triggers";
    QFile script(QStringLiteral(LOGVIEWER_TEST_SOURCE_DIR "/sql/evt_count_postgresql.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // One statement to a call: the functions' bodies hold semicolons of
    // their own, so the script is cut at the statements' ends only.
    const QString text = QString::fromUtf8(script.readAll());
    QStringList statements;
    QString current;
    bool inBody = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("--")) || line.trimmed().isEmpty())
            continue;
        current += line + QLatin1Char('\n');
        // An odd number of $$ marks on a line opens or closes a function body; a line with both
        // marks leaves the state as it was. Semicolons inside a body therefore do not end the
        // statement.
        if (line.count(QStringLiteral("$$")) % 2 == 1)
            inBody = !inBody;
        if (!inBody && line.trimmed().endsWith(QLatin1Char(';'))) {
            // The statement goes to the database without its closing semicolon.
            statements << current.trimmed().chopped(1);
            current.clear();
        }
    }
    for (const QString& statement : statements)
        db->admin().execute(statement);

    start();
    // The count connection is opened by the first change check, not by the load.
    EXPECT_EQ(host.debugLines.filter("Opening count connection.").size(), 0);
    add("7", QDateTime::currentDateTime(), "5001-01-1", 1, "Firewall", 2, "fw", {});
    emit viewer->Timer2().Timer();
    EXPECT_EQ(host.debugLines.filter("Opening count connection.").size(), 1);
    // The counter covers the whole table: three fixture events, present before the script ran, and
    // the new one. The list has only three rows because the 45-day-old event stays out of range.
    EXPECT_EQ(threadState().lastKnownCount, 4);
    EXPECT_EQ(ids().size(), 3);
    db->remove("7");
    // As in the change check test, each further check needs a Timer3 signal first, or the count
    // would stay as it was.
    emit viewer->Timer3().Timer();
    emit viewer->Timer2().Timer();
    EXPECT_EQ(threadState().lastKnownCount, 3);
    // The number comes from the counter row, not from counting evt.
    db->admin().execute(QStringLiteral("update evt_count set n = 42"));
    emit viewer->Timer3().Timer();
    emit viewer->Timer2().Timer();
    EXPECT_EQ(threadState().lastKnownCount, 42);
}

// Runs every TEST_P of the fixture once per backend, those written below this point included,
// because the tests are generated only when the run starts. The function supplies the name's last
// part, which must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, OdbcListTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             return std::string(backendName(param.param));
                         });

TEST_P(OdbcListTest, TheDialogSwitchesFromTheLocalLogToADataSourceAndCancelChangesNothing)
{
    // Starts on the local log, with no DSN but with the user and password already stored, since
    // the dialog steps below enter only the data source's name.
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Type\"=\"1\"\n"
                      "\"UID\"=\"" +
                      db->uid().toUtf8() + "\"\n\"PWD\"=\"" + db->pwd().toUtf8() + "\"\n");
    start();
    ASSERT_FALSE(viewer->grid().isHidden());

    // Cancel after switching the option: nothing changes, the store is
    // chosen again all the same.
    host.onDialog = [](QDialog& dialog) {
        dialog.findChild<QRadioButton*>("optDataType_1")->click();
        dialog.findChild<QPushButton*>("cmdCancel")->click();
        return false;
    };
    // Cleared so that the "Freeing database." line looked for further down comes from the commands
    // and not from the start.
    host.debugLines.clear();
    viewer->ProcessToolCommand("ID_Log_Datasource");
    EXPECT_EQ(threadState().Type, StoreType::Local);
    EXPECT_FALSE(viewer->grid().isHidden());

    const QString dsn = db->dsn();
    host.onDialog = [dsn](QDialog& dialog) {
        dialog.findChild<QRadioButton*>("optDataType_1")->click();
        dialog.findChild<QComboBox*>("cmbDSNList")->setCurrentText(dsn);
        dialog.findChild<QPushButton*>("cmdNext")->click();
        return dialog.result() == QDialog::Accepted;
    };
    viewer->ProcessToolCommand("ID_Log_Datasource");
    EXPECT_EQ(threadState().Type, StoreType::Database);
    EXPECT_EQ(threadState().DSN, dsn);
    EXPECT_TRUE(viewer->grid().isHidden());
    EXPECT_EQ(ids(), (QStringList{"1001-02-7", "3001-01-9"}));
    EXPECT_TRUE(host.debugLines.contains("Freeing database."));

    // The choice is read back from the machine store after Cleanup, so this checks that it lasts
    // beyond the running viewer, not only in the thread's state.
    viewer->Cleanup();
    MachineStore::Value type;
    ASSERT_TRUE(machine->readValue("SOFTWARE\\Quor\\LogViewer", "Type", type));
    EXPECT_EQ(type.text, QStringLiteral("2"));
}

// Type and severity sort by their rank, not by their words; events equal
// on the column stay newest first.
TEST_P(OdbcListTest, TypeAndSeveritySortByRankWithTheNewestFirstAmongEquals)
{
    const QDateTime now = QDateTime::currentDateTime();
    // With the fixture's events these cover each severity word and type. Alphabetical order would
    // differ from rank: High would come before Information, and Alert before Audit.
    add("4", now.addDays(-2), "E-4", 0, "Audit", 0, "ws-04", {});
    add("5", now.addDays(-3), "E-5", 2, "System", 2, "ws-05", {});
    add("6", now.addDays(-4), "E-6", 1, "Alert", 5, "ws-06", {});
    start();
    EventGrid& list = viewer->grid2();
    list.setSortKeys({{5, Qt::AscendingOrder}});
    // Information, Low, Medium, High (two, the newer first).
    EXPECT_EQ(ids(), (QStringList{"E-4", "E-5", "E-6", "1001-02-7", "3001-01-9"}));
    list.setSortKeys({{2, Qt::AscendingOrder}});
    // Audit, Alert (two), System (two).
    EXPECT_EQ(ids(), (QStringList{"E-4", "1001-02-7", "E-6", "E-5", "3001-01-9"}));
    // Grouping puts a heading in display row 1, with its text in column 0 and the number of events
    // in brackets.
    list.setGroupKeys({{5, Qt::DescendingOrder}});
    EXPECT_TRUE(list.cellText(DisplayRow(1), 0).endsWith(QStringLiteral("High (2)")))
        << list.cellText(DisplayRow(1), 0).toStdString();
}

// A sort of a range far larger than the list's first block orders every
// row of it, as the whole result sorted here does: by the severity's rank
// or by the date, either way, newest first and then by ID among equals.
TEST_P(OdbcListTest, ASortOrdersTheWholeRangeNotOnlyTheRowsReadSoFar)
{
    struct Row {
        QString id;
        QDateTime date;
        int severity;
    };
    // Three events to each second, so that the ties come into play.
    const QDateTime base = QDateTime::currentDateTime().addDays(-20);
    // Starting on a full minute keeps milliseconds out of the dates, so three events really do
    // share one time.
    const QDateTime first(base.date(), QTime(base.time().hour(), base.time().minute(), 0));
    std::vector<Row> rows;
    std::vector<TestEvent> batch;
    for (int i = 0; i < 2000; ++i) {
        TestEvent e;
        // Padded to six digits, so that comparing IDs as text gives the order of their numbers:
        // unpadded, "1000" would sort before "999".
        e.id = QStringLiteral("%1").arg(i + 100, 6, 10, QLatin1Char('0'));
        // Every three events move on 97 seconds, wrapping at 50000: i = 1545 gives 515 * 97 =
        // 49955, i = 1548 gives 50052, which becomes 52. Later IDs can thus have earlier dates, so
        // ID order cannot pass for date order. The span is under 14 hours and stays inside the
        // default range.
        e.date = first.addSecs(i / 3 * 97 % 50000);
        e.evtID = e.id;
        // The added i / 13 shifts the repeating pattern: i = 12 gives 84 and severity 4, i = 13
        // gives 91 + 1 = 92 and severity 2.
        e.severity = (i * 7 + i / 13) % 10;
        e.category = QStringLiteral("Bulk");
        batch.push_back(e);
        rows.push_back({e.id, e.date, e.severity});
        // Only full batches are written. 2000 is a multiple of 200, so none is left over; another
        // total would need a last insert after the loop, or rows would hold events the database
        // lacks.
        if (batch.size() == 200) {
            db->insertAtOnce(batch);
            batch.clear();
        }
    }
    // Only the bulk events: the fixture's own ones go.
    db->remove(QStringLiteral("1"));
    db->remove(QStringLiteral("2"));
    db->remove(QStringLiteral("3"));
    start();
    // The rank behind each severity word: 0 is Information, 1 to 3 Low, 4 to 6 Medium, 7 and up
    // High. Severities 7 and 9 are therefore equal here and fall to the date.
    const auto band = [](int severity) {
        return severity == 0 ? 1 : severity <= 3 ? 2 : severity <= 6 ? 3 : 4;
    };
    // Ends on the ID, which is unique, so no two rows compare equal and std::sort, which does not
    // keep the order of equals, has one possible result.
    const auto newestFirst = [](const Row& a, const Row& b) {
        return a.date != b.date ? a.date > b.date : a.id > b.id;
    };
    struct Case {
        const char* name;
        int column;
        Qt::SortOrder order;
        std::function<bool(const Row&, const Row&)> less;
    };
    const std::vector<Case> cases{
        {"severity ascending", 5, Qt::AscendingOrder,
         [&](const Row& a, const Row& b) {
             return band(a.severity) != band(b.severity) ? band(a.severity) < band(b.severity)
                                                         : newestFirst(a, b);
         }},
        {"severity descending", 5, Qt::DescendingOrder,
         [&](const Row& a, const Row& b) {
             return band(a.severity) != band(b.severity) ? band(a.severity) > band(b.severity)
                                                         : newestFirst(a, b);
         }},
        {"date ascending", 0, Qt::AscendingOrder,
         [](const Row& a, const Row& b) {
             // Ascending by date turns the ID order round too, unlike ascending severity, which
             // keeps the newest first among equals.
             return a.date != b.date ? a.date < b.date : a.id < b.id;
         }},
        {"date descending", 0, Qt::DescendingOrder, newestFirst},
    };
    EventGrid& list = viewer->grid2();
    for (const Case& c : cases) {
        list.setSortKeys({{c.column, c.order}});
        std::vector<Row> expected = rows;
        std::sort(expected.begin(), expected.end(), c.less);
        // The first screen is the first rows of the whole result.
        ASSERT_GE(viewer->listRowCount(), 200) << c.name;
        // Checked before the rest is fetched: if only the rows already read were sorted, the wrong
        // ones would stand here. Rows count from 1, the vector from 0.
        for (int r = 1; r <= 200; ++r)
            ASSERT_EQ(viewer->listRowKey(r), expected[static_cast<std::size_t>(r - 1)].id)
                << c.name << ", row " << r;
        viewer->fetchAllRows(30000);
        ASSERT_EQ(viewer->listRowCount(), 2000) << c.name;
        QStringList shown;
        QStringList wanted;
        for (int r = 1; r <= 2000; ++r) {
            shown << viewer->listRowKey(r);
            wanted << expected[static_cast<std::size_t>(r - 1)].id;
        }
        EXPECT_EQ(shown, wanted) << c.name;
    }
    // Grouped by severity, High first; read to its end, the High group
    // holds every High event of the range.
    list.setGroupKeys({{5, Qt::DescendingOrder}});
    viewer->fetchAllRows(30000);
    // Severity 7 and up is the High band, counted from the test's own rows.
    const auto high =
        std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.severity >= 7; });
    EXPECT_TRUE(list.cellText(DisplayRow(1), 0).endsWith(QStringLiteral("High (%1)").arg(high)))
        << list.cellText(DisplayRow(1), 0).toStdString();
}

TEST_P(OdbcListTest, NewEventsKeepTheSameEventWithABarUntilTheUserFollowsThem)
{
    start();
    // The ticks come from the test alone, however long showing the window
    // takes on a busy machine.
    viewer->Timer2().setEnabled(false);
    viewer->Timer3().setEnabled(false);
    viewer->resize(900, 600);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    EventGrid& g = viewer->grid2();
    NewEventsFollower& follow = viewer->follower(false);
    // With an older event selected, a refresh must keep that event and not its row number: one new
    // event on top moves it from row 2 to row 3.
    g.setCurrentRow(DisplayRow(2)); // 3001-01-9, an older event
    host.calls.clear();
    add("4", QDateTime::currentDateTime(), "5001-01-1", 1, "Firewall", 2, "fw-1", {});
    emit viewer->Timer2().Timer();
    ASSERT_EQ(ids().size(), 3);
    EXPECT_EQ(g.cellText(g.currentRow(), 1), QStringLiteral("3001-01-9"));
    EXPECT_EQ(g.currentRow(), 3);
    EXPECT_FALSE(follow.bar()->isHidden());
    EXPECT_EQ(follow.bar()->text(), QStringLiteral("1 new event, show"));
    // Position 1 is the event that just came in and is highlighted; position 2 was in the list
    // before and is not.
    EXPECT_GT(g.arrivalStrength(DataPosition(1)), 0.0);
    EXPECT_EQ(g.arrivalStrength(DataPosition(2)), 0.0);
    // The refresh's time and count are in the list's filter bar.
    EXPECT_TRUE(viewer->listFilter().bar().info().endsWith(", 3 events"))
        << viewer->listFilter().bar().info().toStdString();
    EXPECT_TRUE(host.callsTo("UpdateStatusPanel").isEmpty());

    follow.bar()->click();
    EXPECT_EQ(g.currentRow(), 1);
    EXPECT_TRUE(follow.bar()->isHidden());

    // At the top with the newest selected, the same event stays selected
    // until the user turns following on; then the selection moves on with
    // each new event.
    emit viewer->Timer3().Timer();
    // Dated a second ahead, and the next one two seconds, so that each surely sorts above the
    // event before it.
    add("5", QDateTime::currentDateTime().addSecs(1), "5001-01-2", 1, "Firewall", 2, "fw-1", {});
    emit viewer->Timer2().Timer();
    EXPECT_EQ(g.cellText(g.currentRow(), 1), QStringLiteral("5001-01-1"));
    EXPECT_EQ(g.currentRow(), 2);
    EXPECT_FALSE(follow.bar()->isHidden());
    // Turning following on moves to the newest event at once, without waiting for the next
    // refresh.
    follow.followToggle()->click();
    EXPECT_EQ(g.currentRow(), 1);
    emit viewer->Timer3().Timer();
    add("6", QDateTime::currentDateTime().addSecs(2), "5001-01-3", 1, "Firewall", 2, "fw-1", {});
    emit viewer->Timer2().Timer();
    EXPECT_EQ(g.currentRow(), 1);
    EXPECT_EQ(g.cellText(DisplayRow(1), 1), QStringLiteral("5001-01-3"));
    EXPECT_TRUE(follow.bar()->isHidden());
    // Switched off again because the state is not tied to one viewer, as the static isFollowing()
    // shows; left on, it could change how later tests select.
    follow.followToggle()->click();
    EXPECT_FALSE(NewEventsFollower::isFollowing());

    // The database list's own menu copies too.
    QTableView* view = g.view();
    // Model rows count from 0, so this clicks the second event, 5001-01-2, while the current row
    // is the first. The copied value must be that of the clicked cell.
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier,
                      view->visualRect(g.model()->index(1, 1)).center());
    ListCopyActions& copy = viewer->copyActions(false);
    auto* menu = g.findChild<QMenu*>(QStringLiteral("grid2CopyMenu"));
    ASSERT_NE(menu, nullptr);
    copy.copyValueAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("5001-01-2"));
    menu->close();
}

// More events than the list's first screen come in between two checks: the
// bar counts every one of them, not the new rows among the first blocks, on
// IDs that grow as they are written and on IDs that do not (quotes in them).
TEST_P(OdbcListTest, TheNewEventsBarCountsEveryEventThatCameInPastTheFirstScreen)
{
    struct Case {
        const char* name;
        std::function<QString(int)> id;
    };
    // The second form does not sort by number: as text, ev'10"x comes before ev'9"x. A count that
    // took new events to be those with a greater ID would go wrong there.
    const QList<Case> cases{
        {"IDs that grow", [](int n) { return QStringLiteral("%1").arg(n, 6, 10, QChar('0')); }},
        {"IDs with quotes", [](int n) { return QStringLiteral("ev'%1\"x").arg(n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new viewer and emptied tables, so neither pending events nor
        // rows of the case before are counted.
        viewer.reset();
        db->admin().execute(QStringLiteral("delete from evt_nvp"));
        db->admin().execute(QStringLiteral("delete from evt"));
        // Events lie 10 ms apart from an hour ago: number 458 is 4.58 seconds after the base, so
        // none is in the future and a higher number is always newer.
        const QDateTime base = QDateTime::currentDateTime().addSecs(-3600);
        const auto events = [&](int first, int count) {
            std::vector<TestEvent> out;
            for (int n = first; n < first + count; ++n) {
                TestEvent e;
                e.id = c.id(n);
                e.date = base.addMSecs(n * 10);
                e.evtID = QStringLiteral("E-%1").arg(n);
                e.category = QStringLiteral("Firewall");
                e.desc = QStringLiteral("event ") + e.evtID;
                out.push_back(e);
            }
            return out;
        };
        db->insertAtOnce(events(1, 5));
        start();
        viewer->Timer2().setEnabled(false);
        viewer->Timer3().setEnabled(false);
        NewEventsFollower& follow = viewer->follower(false);
        ASSERT_EQ(viewer->listRowCount(), 5);
        // An older event selected: the list stays and the bar counts.
        viewer->grid2().setCurrentRow(DisplayRow(3));

        db->insertAtOnce(events(6, 450));
        emit viewer->Timer2().Timer();
        EXPECT_EQ(follow.pending(), 450);
        EXPECT_EQ(follow.bar()->text().toStdString(), "450 new events, show");

        // And the next few on top of those.
        emit viewer->Timer3().Timer();
        db->insertAtOnce(events(456, 3));
        emit viewer->Timer2().Timer();
        // The bar was not clicked in between, so the three new events add to the 450 still
        // waiting.
        EXPECT_EQ(follow.pending(), 453);
    }
}

// The database list's right-click menu as a whole: the filter's entries for
// the cell, a separator, then copying.
TEST_P(OdbcListTest, TheDatabaseListMenuOffersCopyingThenFilterEntriesForTheCell)
{
    start();
    viewer->resize(1400, 600);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    EventGrid& g = viewer->grid2();
    QTableView* view = g.view();
    // Right-clicks at a point and puts the menu into one string: entries joined by bars, "-" for a
    // separator, "(off)" after a disabled entry, invisible ones left out. The visibility is read
    // before close(), which would hide the menu.
    const auto shown = [&g](const QPoint& at) {
        QTest::mouseClick(g.view()->viewport(), Qt::RightButton, Qt::NoModifier, at);
        auto* menu = g.findChild<QMenu*>(QStringLiteral("grid2CopyMenu"));
        // Once made, the menu stays a child of the grid and is found even when a click opens
        // nothing; the "hidden: " prefix tells that case apart.
        if (!menu)
            return QStringLiteral("no menu");
        QStringList entries;
        for (QAction* a : menu->actions()) {
            if (!a->isVisible())
                continue;
            const QString entry = a->isSeparator() ? QStringLiteral("-") : a->text();
            entries << (a->isEnabled() ? entry : entry + QStringLiteral(" (off)"));
        }
        const QString out =
            (menu->isVisible() ? QString() : QStringLiteral("hidden: ")) + entries.join('|');
        menu->close();
        return out;
    };
    const int category = g.columnIndex(QStringLiteral("evtCategory"));
    ASSERT_GE(category, 0);
    // The top row is the newest event, in category Authentication. The copy entries come first,
    // then the separator and the filter entries that name the clicked value.
    EXPECT_EQ(shown(view->visualRect(g.model()->index(0, category)).center()),
              QStringLiteral("Copy|Copy Value|Copy Event|-|Show only \"Authentication\"|Hide "
                             "\"Authentication\""));
    // Below the last row there is no menu, and it keeps no entries for a cell.
    const QRect last = view->visualRect(g.model()->index(g.model()->rowCount() - 1, category));
    // The window must leave room under the last row, or the click 40 pixels below its centre could
    // miss the viewport.
    ASSERT_LT(last.bottom() + 40, view->viewport()->height());
    EXPECT_EQ(shown(last.center() + QPoint(0, 40)),
              QStringLiteral("hidden: Copy|Copy Value (off)|Copy Event (off)"));
}
