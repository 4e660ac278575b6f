// The local list on its own: a real store over a table the fixture writes,
// the filter over it, and recorders in place of the console.

#include "list_unit_support.h"

#include "event_table_fixture.h"
#include "listview/event_lists.h"
#include "listview/list_filter.h"
#include "listview/local_list.h"
#include "listview/new_events.h"
#include "platform/odbc_database.h"
#include "platform/xbase.h"
#include "search/event_filter.h"
#include "store/odbc/odbc_row_source.h"

#include "search/filter_bar.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace
{

class LocalListTest : public ::testing::Test
{
protected:
    LocalListTest()
    {
        tablePath = dir.filePath(QStringLiteral("QUOR_LOG.DBF"));
        LocalList::Hooks hooks;
        log.fill(hooks);
        hooks.text = &LocalListTest::text;
        hooks.blankDetail = [this] { log.lines << QStringLiteral("detail blanked"); };
        hooks.pathContext = [](const QString& path) { return QStringLiteral("set to ") + path; };
        hooks.runCommand = [this](const QString& id) {
            log.lines << QStringLiteral("command ") + id;
        };
        hooks.menusShown = [] { return false; };
        list = std::make_unique<LocalList>(
            &host, [] { return makeFoxProLibrary(); }, words, selectedPosition, std::move(hooks));
        grid2 = new EventGrid(&host);
        EventLists::initGrid(list->grid(), *grid2, nullptr, text, [](const QString&) {});
        ListFilter::Hooks filterHooks;
        filterHooks.text = text;
        filterHooks.localShown = [] { return true; };
        list->fillFilterHooks(filterHooks);
        filterHooks.requeryDatabase = [] {};
        filterHooks.writeDebug = [](const QString&) {};
        filterHooks.tableRows = [] { return qint64(-1); };
        filter = new ListFilter(
            &host, list->grid(), *grid2, rows2, list->store(), [] { return makeFoxProLibrary(); },
            words, std::move(filterHooks));
        list->attach(*filter);
        filter->storeChosen(list->grid());
    }
    ~LocalListTest() override
    {
        // As the component does: the grid is cut off before the filter goes.
        list->detach();
        delete filter;
    }

    // Opens the list on a table of n numbered events.
    void openWith(int n)
    {
        ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(n)));
        list->open(tablePath, 0);
    }
    // The rows' cells but the date, which the locale writes.
    QString rows(const QList<int>& which)
    {
        return readRows(*list, which, {1, 2, 3, 4, 5, 6, 7, 8});
    }

    static QString text(long id)
    {
        // A text with the places the list fills in.
        if (id == 1730)
            return QStringLiteral("s1730 %1: %2");
        return QStringLiteral("s%1").arg(id);
    }

    QTemporaryDir dir;
    QString tablePath;
    const CodeWords words = labelledCodeWords();
    qint32 selectedPosition = 0;
    HookLog log;
    QWidget host;
    OdbcRowSource rows2{[] { return std::make_unique<OdbcDatabase>(); }};
    std::unique_ptr<LocalList> list;
    EventGrid* grid2 = nullptr;
    ListFilter* filter = nullptr;
};

TEST_F(LocalListTest, OpenShowsTheTableNewestFirstAndReadsRowsByTheirPlaceInTheList)
{
    ModelCheck check(list->grid());
    // Given a table of three events
    // When the list opens on it
    openWith(3);
    // Then it shows them, the newest first, with the refresh running
    EXPECT_FALSE(list->grid().isHidden());
    EXPECT_TRUE(list->timer().isEnabled());
    EXPECT_EQ(
        rows({1, 2, 3, 4}),
        QStringLiteral("1: EVT-3 | s201 | Category | Description | s104 | Subject | Name | REF-3\n"
                       "2: EVT-2 | s201 | Category | Description | s104 | Subject | Name | REF-2\n"
                       "3: EVT-1 | s201 | Category | Description | s104 | Subject | Name | REF-1\n"
                       "4: -"));
    EXPECT_EQ(list->rowRecordKey(1), QStringLiteral("3"));
    EXPECT_EQ(list->rowDataPosition(1), 3);
    EXPECT_EQ(list->rowDate(1), QDateTime(QDate(2003, 1, 15), QTime(13, 45, 3)));
    EXPECT_EQ(list->rowRecordKey(4), QString());
    EXPECT_EQ(list->shownRecordKeys(), QStringList{QStringLiteral("1-3")});
    EXPECT_EQ(log.take(QStringLiteral("note ")).size(), 1) << "the refresh noted its look";
    EXPECT_EQ(log.lines, (QStringList{QStringLiteral("debug First Record=0"),
                                      QStringLiteral("debug Total Records=3"),
                                      QStringLiteral("debug Database initalized.")}));
}

TEST_F(LocalListTest, ARefreshBringsTheNewEventsAndKeepsTheSelectedOne)
{
    // With Resort the new events take the list's order; without, they wait
    // at the end until the user sorts.
    const struct {
        bool resort;
        const char* rows;
    } cases[] = {
        {true, "1: EVT-5\n2: EVT-4\n3: EVT-3\n4: EVT-2\n5: EVT-1"},
        {false, "1: EVT-3\n2: EVT-2\n3: EVT-1\n4: EVT-4\n5: EVT-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resort ? "Resort" : "no Resort");
        ModelCheck check(list->grid());
        // Given an open list with its second row selected
        list->setResortNewRows(c.resort);
        openWith(3);
        list->grid().setCurrentRow(DisplayRow(2));
        EXPECT_EQ(selectedPosition, 2);
        EXPECT_EQ(log.take(QStringLiteral("selected")).size(), 1);
        // When two events are added and the refresh runs
        ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(5)));
        list->refresh();
        // Then the list shows them, the same event stays selected without a
        // new selection, and the look is noted
        EXPECT_EQ(readRows(*list, {1, 2, 3, 4, 5}, {1}), QLatin1String(c.rows));
        EXPECT_EQ(list->grid().currentDataPosition(), 2);
        EXPECT_EQ(selectedPosition, 2);
        EXPECT_EQ(log.take(QStringLiteral("selected")), QStringList());
        EXPECT_FALSE(log.take(QStringLiteral("note ")).isEmpty());
        list->hide();
        selectedPosition = 0;
    }
}

TEST_F(LocalListTest, AMissingTableIsNamedInTheFilterBarUntilItIsBack)
{
    // Given an open list
    openWith(2);
    log.lines.clear();
    // When its table goes and the refresh runs
    ASSERT_TRUE(QFile::remove(tablePath));
    ASSERT_TRUE(QFile::remove(memoPathOf(tablePath)));
    list->refresh();
    // Then the filter bar names it, the console's status panel (which may
    // hold the paused-refresh notice) is left alone, and the list keeps what
    // it shows
    EXPECT_EQ(filter->bar().noticeTexts(),
              QStringList{QStringLiteral("s81: ") + tablePath + QStringLiteral(" []")});
    EXPECT_TRUE(log.take(QStringLiteral("status")).isEmpty());
    EXPECT_EQ(list->grid().rowCount(), 2);
    // When the table is back
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(2)));
    list->refresh();
    // Then the notice goes
    EXPECT_TRUE(filter->bar().noticeTexts().isEmpty());
    EXPECT_TRUE(log.take(QStringLiteral("status")).isEmpty());
    EXPECT_EQ(list->grid().rowCount(), 2);
}

TEST_F(LocalListTest, ATableMadeAnewShowsItsRowsWithNothingSelectedAndTheDetailBlank)
{
    ModelCheck check(list->grid());
    // Given an open list with an event selected
    openWith(3);
    list->grid().setCurrentRow(DisplayRow(1));
    ASSERT_EQ(selectedPosition, 3);
    log.lines.clear();
    // When another table of other events replaces it
    std::vector<FixtureEvent> other = numberedEvents(2);
    for (FixtureEvent& e : other)
        e.evtID = "NEW-" + e.evtID;
    ASSERT_TRUE(replaceEventTable(tablePath, other));
    list->refresh();
    // Then the list shows the new table's rows, with nothing selected
    EXPECT_EQ(readRows(*list, {1, 2, 3}, {1}), QStringLiteral("1: NEW-EVT-2\n2: NEW-EVT-1\n3: -"));
    EXPECT_EQ(selectedPosition, 0);
    EXPECT_EQ(log.take(QStringLiteral("detail")), QStringList{QStringLiteral("detail blanked")});
}

TEST_F(LocalListTest, ARowWhoseRecordCannotBeReadIsMarkedWithItsRecordAndReason)
{
    ModelCheck check(list->grid());
    // Given a table whose second record holds no date
    std::vector<FixtureEvent> events = numberedEvents(3);
    events[1].evtDate = QDateTime();
    ASSERT_TRUE(writeEventTable(tablePath, events));
    // When the list shows it and its rows are read
    list->open(tablePath, 0);
    const DisplayRow bad = list->grid().rowOfDataPosition(DataPosition(2));
    ASSERT_GT(bad, 0);
    EXPECT_EQ(readRows(*list, {bad}, {1}), QStringLiteral("%1: ").arg(bad));
    // Then the row is there, empty, and says which record and why
    EXPECT_TRUE(list->rowUnreadable(bad));
    EXPECT_EQ(list->grid().rowNote(bad), QStringLiteral("s1730 2: 13 - Type mismatch"));
    for (int row = 1; row <= 3; ++row) {
        if (row == bad)
            continue;
        EXPECT_FALSE(list->rowUnreadable(row)) << row;
        EXPECT_EQ(list->grid().rowNote(DisplayRow(row)), QString()) << row;
    }
    // Each read of the row writes its failure line; asking why writes none.
    const qsizetype failures = log.take(QStringLiteral("debug ERROR 180")).size();
    EXPECT_GE(failures, 1);
    list->grid().model()->index(bad - 1, 0).data(Qt::ToolTipRole);
    EXPECT_TRUE(log.take(QStringLiteral("debug ERROR 180")).isEmpty());
}

TEST_F(LocalListTest, CtrlF6StopsTheRefreshSayingSoAndStartsItAgain)
{
    // Given an open list
    openWith(1);
    log.lines.clear();
    // When the refresh is toggled
    list->toggleRefresh();
    // Then it stops, and the status panel says so
    EXPECT_FALSE(list->timer().isEnabled());
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("status s80")});
    // When it is toggled again
    list->toggleRefresh();
    // Then it runs again, and the notice goes
    EXPECT_TRUE(list->timer().isEnabled());
    EXPECT_EQ(log.lines,
              (QStringList{QStringLiteral("status s80"), QStringLiteral("status removed")}));
}

TEST_F(LocalListTest, UnderTheFilterTheRowsAreTheMatchingRecordsAndTheirKeysTheStoresOwn)
{
    ModelCheck check(list->grid());
    // Given an open list of five events
    openWith(5);
    // When the filter keeps the event whose texts hold "EVT-4"
    EventFilter f;
    f.text = QStringLiteral("evt-4");
    filter->setFilter(f);
    ASSERT_TRUE(filter->waitForLocalScan(5000));
    // Then the list reads the matching rows, by the store's positions
    EXPECT_EQ(readRows(*list, {1, 2}, {1, 5}), QStringLiteral("1: EVT-4 | s104\n2: -"));
    EXPECT_EQ(list->rowRecordKey(1), QStringLiteral("4"));
    EXPECT_EQ(list->rowDataPosition(1), 4);
    EXPECT_EQ(list->shownRecordKeys(), QStringList{QStringLiteral("4")});
    EXPECT_EQ(list->rowDate(1), QDateTime(QDate(2003, 1, 15), QTime(13, 45, 4)));
}

TEST_F(LocalListTest, TheRightButtonOverARowOpensTheMenuOfItsKind)
{
    // Given an open list on screen
    openWith(2);
    host.resize(800, 400);
    list->grid().setGeometry(0, 0, 800, 400);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EventGrid& g = list->grid();
    const QPoint onEvent =
        g.view()->viewport()->mapTo(&g, g.view()->visualRect(g.model()->index(0, 0)).center());
    // When the left button is released over an event
    list->showContextMenu(1, onEvent.x(), onEvent.y());
    // Then no menu opens
    EXPECT_EQ(list->lastPopup(), QString());
    // When the right button is clicked over it
    const QPoint inView = g.view()->viewport()->mapFrom(&g, onEvent);
    QTest::mouseClick(g.view()->viewport(), Qt::RightButton, {}, inView);
    // Then the list opens the event rows' menu by itself
    EXPECT_EQ(list->lastPopup(), QStringLiteral("ID_Popup2"));
    // When the right button is
    list->showContextMenu(2, onEvent.x(), onEvent.y());
    // Then the event rows' menu is the one
    EXPECT_EQ(list->lastPopup(), QStringLiteral("ID_Popup2"));
    // When the rows are grouped and the right button is released over a group
    g.addGroupKey(5);
    g.collapseAll();
    ASSERT_TRUE(g.isGroupRow(DisplayRow(1)));
    const QPoint onGroup =
        g.view()->viewport()->mapTo(&g, g.view()->visualRect(g.model()->index(0, 0)).center());
    list->showContextMenu(2, onGroup.x(), onGroup.y());
    // Then the group rows' menu is, and its entry runs its command
    EXPECT_EQ(list->lastPopup(), QStringLiteral("ID_Popup"));
    list->popupMenu(QStringLiteral("ID_Popup"))->actions().first()->trigger();
    EXPECT_EQ(log.take(QStringLiteral("command")),
              QStringList{QStringLiteral("command ID_Expand")});
}

TEST_F(LocalListTest, HidingTheListStopsItsRefreshAndClosesItsStore)
{
    // Given an open list
    openWith(2);
    // When it is hidden
    list->hide();
    // Then nothing of it runs or shows
    EXPECT_TRUE(list->grid().isHidden());
    EXPECT_FALSE(list->timer().isEnabled());
    EXPECT_FALSE(list->store().IsOpen());
    EXPECT_EQ(list->grid().rowCount(), 0);
}

} // namespace

TEST_F(LocalListTest, AClearedListShowsOnlyTheEventsThatCameAfterAndAReleasedOneIsClosed)
{
    ModelCheck check(list->grid());
    // Given an open list of three events with its second one selected
    openWith(3);
    list->grid().setCurrentRow(DisplayRow(2));
    ASSERT_EQ(selectedPosition, 2);
    log.lines.clear();
    // When it is cleared
    list->clear();
    // Then it is empty and nothing is selected, while the detail pane keeps
    // the page it shows
    EXPECT_EQ(list->grid().rowCount(), 0);
    EXPECT_EQ(selectedPosition, 0);
    EXPECT_TRUE(log.take(QStringLiteral("detail")).isEmpty());
    // And when two events come in, the refresh shows those two only
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(5)));
    list->refresh();
    EXPECT_EQ(readRows(*list, {1, 2, 3}, {1}), QStringLiteral("1: EVT-5\n2: EVT-4\n3: -"));

    // When it is released for the files to go
    list->release();
    // Then it is empty, its refresh stopped and its store closed
    EXPECT_EQ(list->grid().rowCount(), 0);
    EXPECT_FALSE(list->timer().isEnabled());
    EXPECT_FALSE(list->store().IsOpen());
    EXPECT_EQ(log.take(QStringLiteral("detail")), QStringList{QStringLiteral("detail blanked")});
    // And clearing a closed list does nothing
    list->clear();
    EXPECT_TRUE(log.take(QStringLiteral("detail")).isEmpty());
}

TEST_F(LocalListTest, GroupRowsStayWithTheirStateAcrossRefreshesSortsAndFilters)
{
    // Events of the four severity bands in turn, one in ten dated an hour
    // early, as from an agent that was offline.
    const auto events = [](int n) {
        std::vector<FixtureEvent> e = numberedEvents(n);
        for (int i = 0; i < n; ++i) {
            FixtureEvent& event = e[static_cast<std::size_t>(i)];
            event.evtSev = (i * 7) % 10;
            if (i % 10 == 0)
                event.evtDate = event.evtDate.addSecs(-3600);
        }
        return e;
    };
    const auto groups = [this] {
        const EventGrid& g = list->grid();
        QStringList shown;
        for (DisplayRow row(1); row <= g.displayRowCount(); row = DisplayRow(row + 1)) {
            if (g.isGroupRow(row))
                shown << g.cellText(row, 0) +
                             (g.isExpanded(row) ? QStringLiteral(" open") : QString());
        }
        return shown.join(QStringLiteral(", "));
    };
    ModelCheck check(list->grid());
    // Given a list grouped by severity, shown with a screen of rows, the
    // Medium group open and the list's top at its first group row
    list->setResortNewRows(true);
    ASSERT_TRUE(writeEventTable(tablePath, events(400)));
    list->open(tablePath, 0);
    EventGrid& g = list->grid();
    host.resize(800, 300);
    g.resize(800, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    g.setGroupKeys({{5, Qt::AscendingOrder}});
    g.setExpanded(DisplayRow(3), true);
    g.setTopRow(DisplayRow(1));
    ASSERT_EQ(groups(), QStringLiteral("s15: s100 (40), s15: s101 (120), s15: s104 (120) open, "
                                       "s15: s107 (120)"));

    // When events arrive for two refreshes, paused and resumed in between
    list->toggleRefresh();
    ASSERT_TRUE(writeEventTable(tablePath, events(405)));
    list->toggleRefresh();
    list->refresh();
    ASSERT_TRUE(writeEventTable(tablePath, events(410)));
    list->refresh();
    // Then every group row is there, the open one still open, and the top
    // is still the first group row: the rows above the first event stay in
    // reach
    EXPECT_EQ(groups(), QStringLiteral("s15: s100 (41), s15: s101 (123), s15: s104 (123) open, "
                                       "s15: s107 (123)"));
    EXPECT_EQ(g.topRow(), 1);
    EXPECT_TRUE(g.isGroupRow(g.topRow()));

    // And so they stay across a sort and a filter
    g.setSortKeys({{1, Qt::AscendingOrder}});
    EXPECT_EQ(groups(), QStringLiteral("s15: s100 (41), s15: s101 (123), s15: s104 (123) open, "
                                       "s15: s107 (123)"));
    EventFilter onlyFirst;
    onlyFirst.text = QStringLiteral("EVT-1");
    ASSERT_TRUE(filter->setFilterAndWait(onlyFirst, 30000).done);
    EXPECT_EQ(groups(), QStringLiteral("s15: s100 (12), s15: s101 (33), s15: s104 (33) open, "
                                       "s15: s107 (33)"));
}

TEST_F(LocalListTest, SeverityDroppedIntoTheGroupByBoxShowsHighFirst)
{
    std::vector<FixtureEvent> events = numberedEvents(8);
    for (std::size_t i = 0; i < events.size(); ++i)
        events[i].evtSev = static_cast<std::int32_t>(i % 4) * 3;
    ASSERT_TRUE(writeEventTable(tablePath, events));
    list->open(tablePath, 0);
    QWidget* box = list->grid().groupByBox();
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-eventgrid-column"), QByteArray("Severity"));
    const QPoint at(box->width() - 5, box->height() / 2);
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    QStringList groups;
    for (DisplayRow row(1); row <= list->grid().displayRowCount(); row = DisplayRow(row + 1))
        groups << list->grid().cellText(row, 0);
    EXPECT_EQ(groups.join(QStringLiteral(", ")),
              QStringLiteral("s15: s107 (2), s15: s104 (2), s15: s101 (2), s15: s100 (2)"));
}
