// The filter bar on the database list: the filter narrows the current date
// range or search, and the navigator says how many rows the statement has.

#include "component_fixture.h"

#include "listview/list_filter.h"
#include "odbc_test_db.h"
#include "platform/grid.h"
#include "search/filter_bar.h"
#include "simulator/event_generator.h"

#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>

namespace
{

// Runs each test once per backend named at the end of the file. A test gets its own DSN file and
// event database, and a machine store whose DSN, user and password lead the viewer to that
// database.
class DatabaseFilterTest : public ComponentTest, public ::testing::WithParamInterface<Backend>
{
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        // A skip returns from SetUp at once and the test body does not run, but TearDown still
        // does, with db and dsnFile empty.
        if (const auto why = backendUnavailable(GetParam()))
            GTEST_SKIP() << why->toStdString();
        // The DSN file comes first because the database is built on it.
        dsnFile = std::make_unique<TestDsnFile>(dir.path());
        db = std::make_unique<TestEventDatabase>(GetParam(), *dsnFile, dir.path(), "lvf");
        // 450 events within the last 31 days, on three days.
        const EventGenerator generator(11);
        // The parts start at event 1, 151 and 301, dated from 20, 12 and 4 days ago, so the
        // numbers do not overlap.
        for (int part = 0; part < 3; ++part)
            db->loadGenerated(generator, 1 + 150 * part, 150,
                              QDateTime::currentDateTime().addDays(-20 + 8 * part));
        // The connection values exist only once the database is built, and they must be written
        // before a test calls start().
        writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Type\"=\"2\"\n"
                          "\"DSN\"=\"" +
                          db->dsn().toUtf8() + "\"\n\"UID\"=\"" + db->uid().toUtf8() +
                          "\"\n\"PWD\"=\"" + db->pwd().toUtf8() + "\"\n");
    }
    void TearDown() override
    {
        // The viewer goes first, before the database it reads, and the DSN file last. Resetting an
        // empty pointer does nothing, so a skipped test passes through here as well.
        viewer.reset();
        db.reset();
        dsnFile.reset();
        ComponentTest::TearDown();
    }
    // Counts on the admin connection, so the expected number does not come from the list under
    // test. The condition goes into the SQL as it stands. A count gives one row even when nothing
    // matches, so front() has a row to read.
    qint64 countWhere(const QString& condition)
    {
        return db->admin()
            .execute(QStringLiteral("select count(*) from evt where ") + condition)
            .rows.front()
            .front()
            .toLongLong();
    }

    std::unique_ptr<TestDsnFile> dsnFile;
    std::unique_ptr<TestEventDatabase> db;
};

TEST_P(DatabaseFilterTest, TheFilterNarrowsTheRangeAndTheNavigatorCountsTheStatement)
{
    start();
    EventGrid& g = viewer->grid2();
    ListFilter& filter = viewer->listFilter();
    const qint64 all = countWhere(QStringLiteral("1 = 1"));
    // A small table is counted at once: rows loaded of rows matching.
    EXPECT_EQ(g.navigatorNote(), QStringLiteral("200 of %1").arg(all));

    EventFilter high;
    // Only the first of the four flags is on. The checks below tie it to severities 7 to 9.
    high.severities = {{true, false, false, false}};
    filter.setFilter(high);
    const qint64 highs = countWhere(QStringLiteral("evtSeverity between 7 and 9"));
    ASSERT_GT(highs, 0);
    // The list holds only its first 200 rows until the rest are fetched, so the row count is
    // compared after this.
    viewer->fetchAllRows(30000);
    EXPECT_EQ(g.rowCount(), highs);
    for (qint32 r = 1; r <= g.displayRowCount(); ++r)
        ASSERT_EQ(g.cellText(DisplayRow(r), 5), threadState().codeWords.severity7to9);
    // The toggles count every band, the filter's other conditions applied.
    const QString mediumToggle = filter.bar().severityToggle(int(SeverityBand::Medium))->text();
    EXPECT_TRUE(mediumToggle.endsWith(QStringLiteral("(%1)").arg(
        QLocale().toString(countWhere(QStringLiteral("evtSeverity between 4 and 6"))))))
        << mediumToggle.toStdString();

    // A date range chosen afterwards stays narrowed by the filter, and the
    // filter set afterwards narrows the range.
    const QDateTime first = db->admin()
                                .execute(QStringLiteral("select min(evtDate) from evt"))
                                .rows.front()
                                .front()
                                .toDateTime();
    // An empty filter takes the severity condition away, so that the range is first measured
    // whole.
    filter.setFilter(EventFilter());
    // Both ends are the day of the earliest event, which gives a range of one day.
    ASSERT_TRUE(viewer->findDateRange(first.date(), first.date()).done);
    viewer->fetchAllRows(30000);
    const qint32 rangeRows = g.rowCount();
    // Counted from the cells of the unfiltered range, this is the number that the range and the
    // filter together must give below.
    qint32 rangeHighs = 0;
    for (qint32 r = 1; r <= g.displayRowCount(); ++r)
        rangeHighs += g.cellText(DisplayRow(r), 5) == threadState().codeWords.severity7to9 ? 1 : 0;
    // Without high events in the range, or with a range as wide as the table, the comparisons
    // below would prove nothing.
    ASSERT_GT(rangeHighs, 0);
    ASSERT_LT(rangeRows, all);
    filter.setFilter(high);
    viewer->fetchAllRows(30000);
    EXPECT_EQ(g.rowCount(), rangeHighs);
    // The same range is searched again while the filter is on, which tests the other order of the
    // two.
    ASSERT_TRUE(viewer->findDateRange(first.date(), first.date()).done);
    viewer->fetchAllRows(30000);
    EXPECT_EQ(g.rowCount(), rangeHighs);

    // Clearing the filter gives the range back whole.
    filter.setFilter(EventFilter());
    viewer->fetchAllRows(30000);
    EXPECT_EQ(g.rowCount(), rangeRows);
    // Both marks take the one argument: 90 rows give "90 of 90".
    EXPECT_EQ(g.navigatorNote(), QStringLiteral("%1 of %1").arg(rangeRows));
}

TEST_P(DatabaseFilterTest, ABigTableIsCountedOnlyWhenTheUserAsks)
{
    start();
    EventGrid& g = viewer->grid2();
    // The table has 450 rows. Raising the remembered count makes the list treat it as big without
    // loading millions of events.
    threadState().lastKnownCount = 5000000; // as the change check found it
    EventFilter f;
    f.text = QStringLiteral("e");
    viewer->listFilter().setFilter(f);
    ASSERT_EQ(g.rowCount(), 200);
    EXPECT_TRUE(g.navigatorNote().startsWith(QStringLiteral("200 loaded")));
    EXPECT_TRUE(g.navigatorNote().contains(QStringLiteral("href=\"count\"")));
    // Sent directly in place of a click on the link. No event loop runs before the next check, so
    // the count has to be finished when this returns.
    emit g.navigatorLinkActivated(QStringLiteral("count"));
    EXPECT_TRUE(g.navigatorNote().startsWith(QStringLiteral("200 of ")));
}

// Each case takes the cell in the first row, triggers one entry of its menu and compares the rows
// left with the text that cell had.
TEST_P(DatabaseFilterTest, ShowOnlyAndHideOnTheDatabaseListCompareTheCellsValue)
{
    start();
    viewer->resize(1400, 800);
    viewer->show();
    EventGrid& g = viewer->grid2();
    ListFilter& filter = viewer->listFilter();
    QTableView* view = g.view();
    struct Case {
        const char* key;
        // Also the position of the entry in the menu.
        int action; // 0 show only, 1 hide
    };
    for (const Case c : {Case{"evtCategory", 0}, Case{"evtCategory", 1}, Case{"evtDate", 0},
                         Case{"evtSeverity", 1}, Case{"evtRefID", 0}}) {
        // Starts each case from the whole list, otherwise the conditions of earlier cases could
        // add up.
        filter.setFilter(EventFilter());
        const int column = g.columnIndex(QString::fromLatin1(c.key));
        ASSERT_GE(column, 0) << c.key;
        // The column may lie outside the view, and the cell needs a place on screen for the menu
        // position. visualRect answers in viewport coordinates, so the centre is then mapped to
        // the grid.
        view->scrollTo(view->model()->index(0, column));
        const QRect cell = view->visualRect(view->model()->index(0, column));
        const QPoint at = view->viewport()->mapTo(&g, cell.center());
        // Read before the filter changes the list. Display rows count from 1, so this is row 0 of
        // the model.
        const QString value = g.cellText(DisplayRow(1), column);
        QMenu menu;
        filter.addCellEntries(menu, g, at.x(), at.y());
        ASSERT_GE(menu.actions().size(), 2) << c.key;
        menu.actions().at(c.action)->trigger();
        viewer->fetchAllRows(30000);
        // Show only must leave at least the row it was taken from. Hide adds 1 to the sum, so an
        // emptied list passes too.
        ASSERT_GT(g.rowCount() + c.action, 0) << c.key;
        for (qint32 r = 1; r <= g.displayRowCount(); ++r) {
            if (c.action == 0)
                ASSERT_EQ(g.cellText(DisplayRow(r), column), value) << c.key;
            else
                ASSERT_NE(g.cellText(DisplayRow(r), column), value) << c.key;
        }
    }
}

TEST_P(DatabaseFilterTest, TheTextIsFoundInAPairNoColumnShowsAndTheSelectionFollowsTheFilter)
{
    start();
    EventGrid& g = viewer->grid2();
    ListFilter& filter = viewer->listFilter();
    // A piece of one event's file hash, which only its pairs hold.
    const QVariantList hash =
        db->admin()
            .execute(QStringLiteral(
                "select evt_nvp.ID, nvpValue from evt_nvp where nvpKey = 'SHA256' order by ID"))
            .rows.front();
    // Twenty characters from the eighth on: a search that matched only whole values or their
    // beginnings would not find this piece.
    const QString piece = hash.at(1).toString().mid(7, 20).toUpper();
    EventFilter f;
    f.text = piece;
    filter.setFilter(f);
    viewer->fetchAllRows(30000);
    ASSERT_EQ(g.rowCount(), 1);
    EXPECT_EQ(viewer->listRowRecordKey(1), hash.at(0).toString());

    // The event selected stays selected under a filter that keeps it; a
    // filter that leaves it out leaves nothing selected and the pane blank.
    filter.setFilter(EventFilter());
    g.setCurrentRow(DisplayRow(3));
    const QString id = viewer->listRowRecordKey(g.currentRow());
    const QString severity = g.cellText(g.currentRow(), 5);
    EventFilter same;
    // The last flag reverses the condition: false keeps the rows with this severity, true further
    // down leaves them out.
    same.values << ValueCondition{6, severity, {}, false};
    filter.setFilter(same);
    ASSERT_GT(g.currentDataPosition(), 0);
    EXPECT_EQ(viewer->listRowRecordKey(g.currentRow()), id);
    // From here on the recorded calls come from the next filter alone.
    host.calls.clear();
    EventFilter other;
    other.values << ValueCondition{6, severity, {}, true};
    filter.setFilter(other);
    // Rows count from 1, so 0 means that no row is selected.
    EXPECT_EQ(g.currentRow(), 0);
    const QStringList pane = host.calls.filter(QRegularExpression("^Display(Blank|String)"));
    ASSERT_FALSE(pane.isEmpty());
    EXPECT_EQ(pane.last(), QStringLiteral("DisplayBlank(0)"));
}

TEST_P(DatabaseFilterTest, AfterAStoreSwitchThePaneShowsTheNewListsSelectionNotTheOldEvent)
{
    // The templates are in place before the viewer starts. Their page opens with a paragraph tag,
    // by which the check below knows that an event was rendered.
    QDir(componentPath()).mkpath("Templates");
    for (const char* family : {"1001", "2001", "3001", "4001", "5001", "6001"})
        writeFile(componentPath(QStringLiteral("Templates/%1.html").arg(QLatin1String(family))),
                  "<p><%=evtID%></p>\n");
    start();
    EventGrid& g = viewer->grid2();
    g.setCurrentRow(DisplayRow(2));
    ASSERT_TRUE(host.page.startsWith(QStringLiteral("<p>"))) << host.page.toStdString();
    host.calls.clear();
    // The local store, whose list (no table here) has nothing selected.
    threadState().Type = StoreType::Local;
    // Acts on the store type set just above and brings the other list, grid(), into view.
    viewer->ChooseStore();
    ASSERT_FALSE(viewer->grid().isHidden());
    const QStringList pane = host.calls.filter(QRegularExpression("^Display(Blank|String)"));
    ASSERT_FALSE(pane.isEmpty());
    // Only the last call counts, since it decides what the pane is left showing.
    EXPECT_EQ(pane.last(), QStringLiteral("DisplayBlank(0)"));
    EXPECT_EQ(host.page, QString());
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseFilterTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores, and it must differ between
                             // backends.
                             return std::string(backendName(param.param));
                         });

} // namespace
