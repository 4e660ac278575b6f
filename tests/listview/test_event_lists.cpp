#include "component_fixture.h"

#include "event_table_fixture.h"
#include "listview/list_input.h"
#include "platform/component_error.h"
#include "platform/general_date.h"
#include "platform/grid.h"
#include "store/local_log_store.h"

#include "search/filter_bar.h"
#include <QApplication>

#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

namespace
{

// The refresh's time and count in the filter bar's line about the list.
const QRegularExpression refreshLine(QStringLiteral("^Last refresh \\d\\d:\\d\\d:\\d\\d, "));

// Takes the keys by column index and includes hidden columns, so it shows how the list was built
// and not what the user sees.
QStringList columnKeys(const EventGrid& g)
{
    QStringList keys;
    for (int i = 0; i < g.columnCount(); ++i)
        keys << g.column(i).key;
    return keys;
}

// Leaves hidden columns out, so a change in column visibility shows as a missing or an extra key.
QStringList visibleKeys(const EventGrid& g)
{
    QStringList keys;
    for (int i = 0; i < g.columnCount(); ++i) {
        if (g.isColumnVisible(g.column(i).key))
            keys << g.column(i).key;
    }
    return keys;
}

} // namespace

// tablePath stays empty in tests that need no log. The test of a missing log sets it without
// writing the table.
class EventListsTest : public ComponentTest
{
protected:
    // A demo log of n numbered events and a component pointed at it.
    void startWithLog(int n, const QByteArray& options = "[General]\nRefresh=1\n")
    {
        // The folder has to exist before the table is written, and the table, the stored LogPath
        // and the options have to be in place before start(), which brings the viewer up with
        // them.
        tablePath = dir.filePath("log/QUOR_LOG.DBF");
        QDir(dir.path()).mkpath("log");
        ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(n)));
        writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" +
                          tablePath.toUtf8() + "\"\n");
        writeOptions(options);
        start();
    }
    void appendEvents(int from, int to)
    {
        // The whole table is written anew from event 1. The earlier records come out as they were,
        // so to a refresh the table has simply grown, for example from 100 records to 120.
        std::vector<FixtureEvent> all = numberedEvents(to);
        ASSERT_TRUE(writeEventTable(tablePath, all));
        (void)from;
    }
    // Column 1 holds the event's identifier. The row counts from 1 in display order, not in table
    // order: with 30 events sorted newest first, row 1 is EVT-30.
    QString idOfRow(qint32 row) { return viewer->grid().cellText(DisplayRow(row), 1); }

    QString tablePath;
};

TEST_F(EventListsTest, InitGridBuildsBothListsNewestFirstAndASecondCallRebuilds)
{
    // makeViewer() leaves the start-up steps to the test, so init1 and init3 are run by hand
    // before initGrid.
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    ASSERT_TRUE(v.init3(nullptr, &host));
    EXPECT_TRUE(v.initGrid());

    EXPECT_EQ(columnKeys(v.grid()),
              (QStringList{"DateTime", "ID", "EventType", "Category", "Description", "Severity",
                           "Subject", "Name", "RefID"}));
    // Indexes run from 0 to 20, so column 20 below is the last one.
    EXPECT_EQ(v.grid2().columnCount(), 21);
    EXPECT_EQ(v.grid2().column(20).key, QStringLiteral("ID"));
    EXPECT_EQ(v.grid2().column(20).caption, QStringLiteral("Record ID"));
    EXPECT_EQ(v.grid().column(0).caption, QStringLiteral("Date/Time"));
    for (EventGrid* g : {&v.grid(), &v.grid2()}) {
        // Exactly one sort key is expected: column 0, the date, descending. This is what puts the
        // newest event in row 1.
        EXPECT_EQ(g->sortKeys(), (QList<GridSortKey>{{0, Qt::DescendingOrder}}));
        EXPECT_TRUE(g->isGroupByBoxVisible());
        EXPECT_TRUE(g->isNavigatorVisible());
    }
    // This matches 2000 twips at 96 dots an inch: 1440 twips make an inch, so 15 make a pixel, and
    // 2000 / 15 is 133 without the fraction.
    EXPECT_EQ(v.grid().columnWidth("DateTime"), 133);
    EXPECT_EQ(v.grid().columnWidth("ID"), 80);
}

TEST_F(EventListsTest, AHostWithoutItsBackColourCostsOneLinePerList)
{
    // The host call named here fails. initGrid asks for the colour once for each list, reports
    // each failure and carries on, so it still returns true with the columns complete.
    host.failOn = QStringList{QStringLiteral("GetShortcutBackColor")};
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    // Drops what init1 wrote, so that the comparison below sees the lines of initGrid alone.
    host.debugLines.clear();
    EXPECT_TRUE(v.initGrid());
    EXPECT_EQ(host.debugLines, (QStringList{"ERROR 190 - 5 - Invalid procedure call or argument",
                                            "ERROR 190 - 5 - Invalid procedure call or argument"}));
    EXPECT_EQ(v.grid2().columnCount(), 21);
}

TEST_F(EventListsTest, ColumnsSectionDecidesTheDatabaseColumnsAndAnUnknownKeyIsAnError)
{
    start();
    EXPECT_EQ(visibleKeys(viewer->grid2()),
              (QStringList{"evtDate", "evtID", "evtType", "evtCategory", "evtDesc", "evtSeverity",
                           "evtSubj", "evtName", "evtRefID", "evtSrcHost"}));
    EXPECT_EQ(visibleKeys(viewer->grid()).size(), 9);

    viewer->SetColumnVisibility("evtOS", "1");
    EXPECT_TRUE(viewer->grid2().isColumnVisible("evtOS"));
    // The text "yes" does not count as a wish to show the column; it hides evtOS again after "1"
    // has shown it.
    viewer->SetColumnVisibility("evtOS", "yes");
    EXPECT_FALSE(viewer->grid2().isColumnVisible("evtOS"));
    // DateTime is a key of the local list. The database list has evtDate instead, so the key is
    // unknown there.
    EXPECT_THROW(viewer->SetColumnVisibility("DateTime", "1"), ComponentError);
}

TEST_F(EventListsTest, ColumnsEntriesOverrideTheSavedLayout)
{
    // Both entries go against the defaults listed in the previous test, where evtDesc shows and
    // evtOS does not. If the section were ignored, both checks would fail.
    writeOptions("[Columns]\nevtDesc=0\nevtOS=1\n");
    start();
    EXPECT_FALSE(viewer->grid2().isColumnVisible("evtDesc"));
    EXPECT_TRUE(viewer->grid2().isColumnVisible("evtOS"));
}

TEST_F(EventListsTest, LayoutsSurviveARestartThroughTheirFiles)
{
    start();
    // One width and one position are changed, because the layout has to bring back both kinds of
    // change.
    viewer->grid().setColumnWidth("Category", 211);
    viewer->grid().moveColumn("Severity", 1);
    // Cleanup() writes the layout files, so it has to run before the viewer is destroyed.
    viewer->Cleanup();
    EXPECT_TRUE(QFile::exists(componentPath("grid.dat")));
    EXPECT_TRUE(QFile::exists(componentPath("grid2.dat")));

    viewer.reset();
    resetThreadState();
    host.debugLines.clear();
    start();
    EXPECT_EQ(viewer->grid().columnWidth("Category"), 211);
    EXPECT_EQ(viewer->grid().columnVisualIndex("Severity"), 1);
    // The next test gets a line with this number from a damaged file, so its absence means the
    // layouts were read back without complaint.
    EXPECT_TRUE(host.debugLines.filter("ERROR 140").isEmpty());
}

TEST_F(EventListsTest, ADamagedLayoutFileCostsOneLine)
{
    writeFile(componentPath("grid.dat"), "not a layout");
    start();
    // The count also shows that the absent grid2.dat costs no line. The list falls back to its
    // nine built-in columns.
    EXPECT_EQ(host.debugLines.filter("ERROR 140 - ").size(), 1);
    EXPECT_EQ(viewer->grid().columnCount(), 9);
}

TEST_F(EventListsTest, LocalListShowsTheNewestEventsFirst)
{
    // MaxRead keeps the newest 25 of the 30 records. The first 30 - 25 = 5 are skipped, so the
    // oldest row is EVT-6 and the debug line says First Record=5.
    startWithLog(30, "[General]\nMaxRead=25\n");
    EventGrid& g = viewer->grid();
    // isVisible() needs the parents to be shown too, and this test does not show the viewer.
    // isHidden() tells whether the list itself was hidden, so the second half is what counts here.
    EXPECT_TRUE(g.isVisible() || !g.isHidden());
    EXPECT_EQ(g.rowCount(), 25);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-30"));
    EXPECT_EQ(idOfRow(25), QStringLiteral("EVT-6"));
    EXPECT_TRUE(host.debugLines.contains("First Record=5"));
    EXPECT_TRUE(host.debugLines.contains("Total Records=30"));
    EXPECT_TRUE(viewer->Timer1().isEnabled());
    // Nothing is selected until the user picks an event; the load leaves the
    // detail pane blank.
    EXPECT_EQ(g.currentDataPosition(), 0);
    EXPECT_EQ(host.calls.filter("DisplayBlank").size(), 1);
}

TEST_F(EventListsTest, RefreshKeepsTheSelectedAndTopEventWhileRowsArrive)
{
    // Both settings must keep the selection and the top row; they differ in where new rows go.
    // Each pass starts from a fresh viewer and fresh thread state, so nothing carries over from
    // the first.
    for (const char* resort : {"1", "0"}) {
        SCOPED_TRACE(resort);
        viewer.reset();
        resetThreadState();
        startWithLog(100, QByteArray("[General]\nResort=") + resort + "\n");
        EventGrid& g = viewer->grid();
        // A fixed, small height leaves more rows than fit, so there is something to scroll.
        g.resize(600, 300);
        // Data positions follow the table's order and not the display, so position 90 stays the
        // same event when newer rows push it down the list.
        g.setCurrentByDataPosition(DataPosition(90));
        g.scrollToTop(DataPosition(95));
        // Read back and not assumed to be 95, so the later check compares against the row the list
        // really settled on.
        const qint32 top = g.topDataPosition();

        appendEvents(101, 120);
        viewer->RefreshLocal();
        EXPECT_EQ(g.rowCount(), 120);
        EXPECT_EQ(g.currentDataPosition(), 90);
        EXPECT_EQ(g.topDataPosition(), top);
        // The selection in the thread state has to agree with the grid's, since it is stored
        // separately.
        EXPECT_EQ(threadState().selectedPosition, 90);
        if (QByteArray(resort) == "1") {
            EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-120"));
        } else {
            // Without resorting the new rows wait at the end.
            EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-100"));
            EXPECT_EQ(idOfRow(g.displayRowCount()), QStringLiteral("EVT-120"));
        }
        // The same count again touches nothing.
        const qint32 current = g.currentRow();
        viewer->RefreshLocal();
        EXPECT_EQ(g.currentRow(), current);
    }
}

TEST_F(EventListsTest, MissingLogIsOpenedByALaterRefreshWithoutAnotherLine)
{
    tablePath = dir.filePath("log/QUOR_LOG.DBF");
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" + tablePath.toUtf8() +
                      "\"\n");
    start();
    // The start reports the missing table once and leaves the list empty, and the viewer stays
    // usable for a later refresh.
    EXPECT_EQ(host.debugLines.filter("Log files not found.").size(), 1);
    EXPECT_EQ(viewer->grid().rowCount(), 0);

    QDir(dir.path()).mkpath("log");
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(3)));
    host.debugLines.clear();
    viewer->RefreshLocal();
    EXPECT_EQ(viewer->grid().rowCount(), 3);
    // Opening the table at last is silent too: neither the earlier complaint nor a success line is
    // written.
    EXPECT_TRUE(host.debugLines.isEmpty());
}

// The table replaced under a running refresh (renamed over by a table of
// another count, or of the same count, whose rows the list must not take
// for the old ones): the list shows the new table's rows as at a start,
// newest first and nothing selected, the detail pane is blanked, and one
// debug line says so.
TEST_F(EventListsTest, ATableRenamedOverIsShownAsAtAStart)
{
    struct Case {
        const char* what;
        int first, last; // the new table's event numbers
        qint32 rows;
        const char* firstLine;
    };
    // The second table has 30 records like the old one, so a refresh that compared counts alone
    // would keep the old rows. The first has 12, fewer than MaxRead, so no record is skipped and
    // First Record is 0.
    for (const Case& c :
         {Case{"smaller", 1, 12, 12, "Log files replaced: First Record=0, Total Records=12."},
          Case{"as many rows", 201, 230, 25,
               "Log files replaced: First Record=5, Total Records=30."}}) {
        SCOPED_TRACE(c.what);
        viewer.reset();
        resetThreadState();
        startWithLog(30, "[General]\nMaxRead=25\n");
        EventGrid& g = viewer->grid();
        g.setCurrentByDataPosition(DataPosition(20));
        viewer->OnLocalSelectionChanged();
        // Without a selection recorded beforehand, the zero expected after the refresh would prove
        // nothing.
        ASSERT_EQ(threadState().selectedPosition, 20);

        std::vector<FixtureEvent> events;
        for (int n = c.first; n <= c.last; ++n)
            events.push_back(numberedEvent(n));
        ASSERT_TRUE(replaceEventTable(tablePath, events));
        host.calls.clear();
        host.debugLines.clear();
        viewer->RefreshLocal();
        EXPECT_EQ(g.rowCount(), c.rows);
        EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-%1").arg(c.last));
        // The oldest row shown: 230 - 25 + 1 gives EVT-206 for the second table, and 12 - 12 + 1
        // gives EVT-1 for the first.
        EXPECT_EQ(idOfRow(c.rows), QStringLiteral("EVT-%1").arg(c.last - c.rows + 1));
        EXPECT_EQ(g.currentDataPosition(), 0);
        EXPECT_EQ(threadState().selectedPosition, 0);
        EXPECT_EQ(host.callsTo("DisplayBlank"), QStringList{"DisplayBlank(0)"});
        EXPECT_EQ(host.debugLines, QStringList{QString::fromLatin1(c.firstLine)});

        // Appended to, the new table grows as any.
        ASSERT_TRUE(writeEventTable(tablePath, [&] {
            events.push_back(numberedEvent(c.last + 1));
            return events;
        }()));
        viewer->RefreshLocal();
        // MaxRead limits what is loaded at first, not later growth: the second table goes from 25
        // rows to 26.
        EXPECT_EQ(g.rowCount(), c.rows + 1);
        EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-%1").arg(c.last + 1));
    }
}

// The table deleted under a running refresh: the list keeps what it shows
// and the status panel says the table is missing, once; the table made anew
// is opened and shown, and the notice goes.
TEST_F(EventListsTest, ADeletedTableKeepsTheListUntilItIsMadeAnew)
{
    startWithLog(30);
    EventGrid& g = viewer->grid();
    g.setCurrentByDataPosition(DataPosition(10));
    ASSERT_TRUE(QFile::remove(tablePath));
    ASSERT_TRUE(QFile::remove(memoPathOf(tablePath)));
    host.calls.clear();
    host.debugLines.clear();
    viewer->RefreshLocal();
    viewer->RefreshLocal();
    EXPECT_EQ(g.rowCount(), 30);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-30"));
    EXPECT_EQ(g.currentDataPosition(), 10);
    // Said in the filter bar; the console's status panel is left alone.
    const QString notice =
        QStringLiteral("Event log table missing, showing the events read before: ") + tablePath +
        QStringLiteral(" []");
    FilterBar& bar = viewer->listFilter().bar();
    EXPECT_EQ(bar.noticeTexts(), QStringList{notice});
    EXPECT_TRUE(host.calls.filter("StatusPanel").isEmpty());
    EXPECT_EQ(host.debugLines, QStringList{"Log files missing."});
    // The row reader still reads the old file it holds.
    EXPECT_EQ(viewer->listRow(30, false).value(1), QStringLiteral("EVT-1"));

    // Paused and resumed meanwhile: the notice comes back with the refresh.
    viewer->OnListKey(ListInput::KeyF6, ListInput::Ctrl);
    viewer->OnListKey(ListInput::KeyF6, ListInput::Ctrl);
    host.calls.clear();
    viewer->RefreshLocal();
    EXPECT_EQ(bar.noticeTexts(), QStringList{notice});

    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(3)));
    host.calls.clear();
    host.debugLines.clear();
    viewer->RefreshLocal();
    EXPECT_EQ(g.rowCount(), 3);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-3"));
    // The notice goes; the bar then tells the refresh's time and count.
    EXPECT_TRUE(bar.noticeTexts().isEmpty());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Last refresh \\d\\d:\\d\\d:\\d\\d, 3 events$"))
                    .match(bar.info())
                    .hasMatch())
        << bar.info().toStdString();
    EXPECT_TRUE(host.calls.filter("StatusPanel").isEmpty());
    EXPECT_EQ(host.debugLines, QStringList{"Log files replaced: First Record=0, Total Records=3."});
}

// The table cut short in the middle of a record under a running refresh:
// the rows that are gone leave the list, the selection stays on its event
// while that event is there, and records written after the cut join.
TEST_F(EventListsTest, ATableCutShortDropsTheRowsThatAreGone)
{
    startWithLog(100);
    EventGrid& g = viewer->grid();
    g.resize(600, 300);
    g.setCurrentByDataPosition(DataPosition(40));
    viewer->OnLocalSelectionChanged();
    host.debugLines.clear();
    host.calls.clear();

    ASSERT_TRUE(QFile::resize(tablePath, eventTableBytes(60) + 77));
    viewer->RefreshLocal();
    EXPECT_EQ(g.rowCount(), 60);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-60"));
    EXPECT_EQ(g.currentDataPosition(), 40);
    EXPECT_EQ(idOfRow(g.currentRow()), QStringLiteral("EVT-40"));
    EXPECT_EQ(host.debugLines, QStringList{"Log file shrank from 100 to 60 records."});
    EXPECT_EQ(threadState().selectedPosition, 40);
    EXPECT_TRUE(host.callsTo("DisplayBlank").isEmpty()) << "the page stays";

    ASSERT_TRUE(QFile::resize(tablePath, eventTableBytes(30)));
    host.calls.clear();
    viewer->RefreshLocal();
    EXPECT_EQ(g.rowCount(), 30);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-30"));
    // The selected event is gone, and its page with it.
    EXPECT_EQ(g.currentDataPosition(), 0);
    EXPECT_EQ(threadState().selectedPosition, 0);
    EXPECT_EQ(host.callsTo("DisplayBlank"), QStringList{"DisplayBlank(0)"});

    FilterBar& bar = viewer->listFilter().bar();
    EXPECT_TRUE(bar.info().endsWith(QStringLiteral(", 30 events"))) << bar.info().toStdString();
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(33)));
    viewer->RefreshLocal();
    EXPECT_EQ(g.rowCount(), 33);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-33"));
    // No notice: the bar shows only the refresh's time and count, and the
    // status panel is left alone.
    EXPECT_TRUE(bar.noticeTexts().isEmpty());
    EXPECT_TRUE(refreshLine.match(bar.info()).hasMatch()) << bar.info().toStdString();
    EXPECT_TRUE(bar.info().endsWith(QStringLiteral(", 33 events"))) << bar.info().toStdString();
    EXPECT_TRUE(host.calls.filter("StatusPanel").isEmpty());
}

TEST_F(EventListsTest, CtrlF6PausesAndResumesTheRefreshWithAStatusNotice)
{
    startWithLog(3);
    host.calls.clear();
    QTest::keyClick(static_cast<QWidget*>(viewer->grid().view()), Qt::Key_F6, Qt::ControlModifier);
    EXPECT_FALSE(viewer->Timer1().isEnabled());
    EXPECT_EQ(host.calls,
              QStringList{"UpdateStatusPanel(Event log refresh paused (Ctrl+F6 resumes))"});

    // Other keys and shift states do nothing.
    viewer->OnListKey(ListInput::KeyF6, ListInput::Shift | ListInput::Ctrl);
    viewer->OnListKey(ListInput::KeyF6, 0);
    EXPECT_FALSE(viewer->Timer1().isEnabled());
    // A refresh meanwhile (the list read anew) leaves the notice as it is:
    // the list's own time and count go to its filter bar.
    viewer->RefreshLocal();
    EXPECT_EQ(host.calls.filter("StatusPanel"),
              QStringList{"UpdateStatusPanel(Event log refresh paused (Ctrl+F6 resumes))"});

    viewer->OnListKey(ListInput::KeyF6, ListInput::Ctrl);
    EXPECT_TRUE(viewer->Timer1().isEnabled());
    EXPECT_EQ(host.calls.last(), QStringLiteral("RemoveStatusPanel()"));
}

TEST_F(EventListsTest, SelectingTheSameEventTwiceAsksTheHostOnce)
{
    startWithLog(5);
    EventGrid& g = viewer->grid();
    host.calls.clear();
    g.setCurrentByDataPosition(DataPosition(2));
    // Moving the current row has already run the selection handling, so this call is the second
    // for position 2. The host is still asked a single time, because the position has not changed.
    viewer->OnLocalSelectionChanged();
    EXPECT_EQ(host.callsTo("IsDetailVisible"), QStringList{"IsDetailVisible(0)"});
    EXPECT_EQ(threadState().selectedPosition, 2);

    // With the detail pane hidden, the newly selected position is still recorded.
    host.detailVisible = false;
    g.setCurrentByDataPosition(DataPosition(4));
    EXPECT_EQ(threadState().selectedPosition, 4);
}

TEST_F(EventListsTest, ToolsToggleBothListsAndReportTheirCheckedState)
{
    start();
    // GetCheckedTools() ends each name with a zero character and puts the navigator before the
    // group box, so the expected text is built the same way.
    const QString nav = QStringLiteral("ID_Log_RecordNav") + QChar(0);
    const QString box = QStringLiteral("ID_Log_GroupByBox") + QChar(0);
    EXPECT_EQ(viewer->GetCheckedTools(), nav + box);
    // The result is false although the command is carried out, as the next check shows, so it
    // cannot be read as success or failure.
    EXPECT_FALSE(viewer->ProcessToolCommand("ID_Log_GroupByBox"));
    EXPECT_EQ(viewer->GetCheckedTools(), nav);
    EXPECT_FALSE(viewer->grid2().isGroupByBoxVisible());
    EXPECT_FALSE(viewer->ProcessToolCommand("ID_Log_RecordNav"));
    EXPECT_EQ(viewer->GetCheckedTools(), QString());
    // Letter case matters.
    EXPECT_FALSE(viewer->ProcessToolCommand("id_log_recordnav"));
    EXPECT_EQ(viewer->GetCheckedTools(), QString());
    EXPECT_FALSE(viewer->grid2().isNavigatorVisible());
}

TEST_F(EventListsTest, ContextMenusFollowTheRowUnderTheMouse)
{
    startWithLog(6);
    viewer->resize(900, 600);
    viewer->show();
    // Row rectangles are needed below, and the view has laid out its rows reliably only once the
    // window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    EventGrid& g = viewer->grid();
    g.addGroupKey(5); // Severity: every numbered event has the same one
    // With a single group collapsed, its group row is the one row on display.
    g.collapseAll();
    ASSERT_TRUE(g.isGroupRow(DisplayRow(1)));

    const QRect first = g.view()->visualRect(g.model()->index(0, 0));
    // visualRect() answers in viewport coordinates, while the menu call takes a point in the grid,
    // so the point has to be mapped.
    const QPoint onRow = g.view()->viewport()->mapTo(&g, first.center());
    viewer->ShowGridContextMenu(ListInput::RightButton, 0, onRow.x(), onRow.y());
    EXPECT_EQ(viewer->lastPopup(), QStringLiteral("ID_Popup"));
    QMenu* menu = viewer->popupMenu("ID_Popup");
    const auto action = [menu](const char* id) {
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(id))
                return a;
        // The cast gives both returns the type QAction*, which a lambda without a declared return
        // type needs.
        return static_cast<QAction*>(nullptr);
    };
    // The group is collapsed, so it can be expanded but not collapsed further.
    EXPECT_TRUE(action("ID_Expand")->isEnabled());
    EXPECT_FALSE(action("ID_Collapse")->isEnabled());
    EXPECT_EQ(action("ID_Expand")->text(), QStringLiteral("Expand"));

    g.expandAll();
    // After expanding, model row 0 is still the group row, and the first event is in row 1.
    const QRect second = g.view()->visualRect(g.model()->index(1, 0));
    const QPoint onEvent = g.view()->viewport()->mapTo(&g, second.center());
    // Makes sure the point hits an event; on a group row the first menu would open and the check
    // below would mislead.
    ASSERT_FALSE(g.isGroupRow(g.rowAt(onEvent.x(), onEvent.y())));
    viewer->ShowGridContextMenu(ListInput::RightButton, 0, onEvent.x(), onEvent.y());
    EXPECT_EQ(viewer->lastPopup(), QStringLiteral("ID_Popup2"));
    // Both menus are closed so that no open popup is left behind for the tests that follow.
    viewer->popupMenu("ID_Popup2")->close();
    viewer->popupMenu("ID_Popup")->close();
}

TEST_F(EventListsTest, AFirstStartFitsTheColumnsAndASavedLayoutKeepsTheUsersWidths)
{
    startWithLog(30);
    viewer->resize(1400, 600);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    // Handles the pending resize and layout events first, since the column widths are fitted to
    // the window's width.
    QApplication::processEvents();
    EventGrid& g = viewer->grid();
    const QFontMetrics fm(g.view()->font());
    // The date of the first row can be read, whatever the font.
    EXPECT_GT(g.columnWidth("DateTime"), fm.horizontalAdvance(g.cellText(DisplayRow(1), 0)));
    // Fitting may widen the date column but must not take it below 2000 twips.
    EXPECT_GE(g.columnWidth("DateTime"), EventGrid::twipsToPixels(2000));
    EXPECT_GT(g.columnWidth("Description"), 100);

    g.setColumnWidth("Description", 180);
    g.setColumnWidth("DateTime", 150);
    viewer->Cleanup();
    viewer.reset();
    resetThreadState();
    // The table, options and stored path from the first start are still in the folder, so a plain
    // start() finds them along with the saved layout.
    start();
    viewer->resize(1400, 600);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    QApplication::processEvents();
    // The window has the same width as before, so if fitting were still on it could move the
    // columns off 180 and 150. A saved layout has to turn it off.
    EXPECT_FALSE(viewer->grid().isFittingColumns());
    EXPECT_EQ(viewer->grid().columnWidth("Description"), 180);
    EXPECT_EQ(viewer->grid().columnWidth("DateTime"), 150);
}

TEST_F(EventListsTest, AStartThatStoppedEarlyKeepsTheSavedLayouts)
{
    start();
    viewer->grid().setColumnWidth("Category", 222);
    viewer->Cleanup();
    viewer.reset();
    resetThreadState();

    // With a caller name other than callerCode(), init1 refuses and the lists never get their
    // saved layout.
    host.callerName = QStringLiteral("OTHER1");
    LogViewer& v = makeViewer();
    EXPECT_FALSE(v.init1(&host));
    // Cleanup() on this half-started viewer must not write its layouts over the saved files, or
    // the width of 222 would be lost at the next start.
    v.Cleanup();
    viewer.reset();
    resetThreadState();

    host.callerName = LogViewer::callerCode();
    start();
    EXPECT_EQ(viewer->grid().columnWidth("Category"), 222);
    // The sort order is checked as well, because an empty layout written by the stopped start
    // would lose it along with the width.
    EXPECT_EQ(viewer->grid().sortKeys(), (QList<GridSortKey>{{0, Qt::DescendingOrder}}));
}

namespace
{

// The widest text the list's date form gives in the default locale, found
// the long way: every day of a common and a leap year, every hour and
// minute (the seconds as the minutes).
QString widestShownDate(const QFontMetrics& fm)
{
    const auto widestOf = [&fm](const QStringList& texts) {
        QString widest;
        for (const QString& t : texts) {
            if (fm.horizontalAdvance(t) > fm.horizontalAdvance(widest))
                widest = t;
        }
        return widest;
    };
    QStringList dates;
    for (QDate d(2027, 1, 1); d <= QDate(2028, 12, 31); d = d.addDays(1))
        dates << GeneralDate::text(QDateTime(d, QTime(0, 0)));
    QStringList times;
    const QString day = GeneralDate::text(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    for (int h = 0; h < 24; ++h) {
        for (int m = 0; m < 60; ++m)
            times << GeneralDate::text(QDateTime(QDate(2027, 1, 1), QTime(h, m, m)))
                         .mid(day.size() + 1);
    }
    return widestOf(dates) + QLatin1Char(' ') + widestOf(times);
}

// The default locale and the application's font for one test.
struct LocaleAndFont {
    LocaleAndFont(const QLocale& locale, qreal fontScale)
    {
        QLocale::setDefault(locale);
        QFont f = font;
        f.setPointSizeF(f.pointSizeF() * fontScale);
        QApplication::setFont(f);
    }
    ~LocaleAndFont()
    {
        QLocale::setDefault(previous);
        QApplication::setFont(font);
    }
    const QLocale previous;
    const QFont font = QApplication::font();
};

} // namespace

// With no saved layout the date column is as wide as the widest date its
// form can show in the locale and font, whatever dates the first screen
// holds (here only short ones: the 3rd of January, early morning).
TEST_F(EventListsTest, TheDateColumnFitsTheWidestDateOfItsFormInTheLocaleAndFont)
{
    const struct {
        const char* name;
        QLocale locale;
    } cases[] = {{"English", QLocale(QLocale::English, QLocale::UnitedStates)},
                 {"German", QLocale(QLocale::German, QLocale::Germany)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleAndFont given(c.locale, 1.5);
        QFile::remove(componentPath("grid.dat"));
        std::vector<FixtureEvent> events = numberedEvents(20);
        for (std::size_t i = 0; i < events.size(); ++i)
            events[i].evtDate = QDateTime(QDate(2027, 1, 3), QTime(1, 1, int(i)));
        tablePath = dir.filePath("log/QUOR_LOG.DBF");
        QDir(dir.path()).mkpath("log");
        ASSERT_TRUE(writeEventTable(tablePath, events));
        writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" +
                          tablePath.toUtf8() + "\"\n");
        writeOptions("[General]\nRefresh=1\n");
        start();
        viewer->resize(1400, 600);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        QApplication::processEvents();
        EventGrid& g = viewer->grid();
        const QFontMetrics fm(g.view()->font());
        ASSERT_EQ(g.view()->font().pointSizeF(), given.font.pointSizeF() * 1.5);
        const QString widest = widestShownDate(fm);
        EXPECT_GE(g.columnWidth("DateTime"), fm.horizontalAdvance(widest) + 2)
            << widest.toStdString() << " first row " << g.cellText(DisplayRow(1), 0).toStdString();
        EXPECT_TRUE(g.isColumnWidthFitted("DateTime"));
        viewer->Cleanup();
        viewer.reset();
        resetThreadState();
    }
}

// A saved width stays as saved; the widths the fit gave are fitted again
// when the layout was saved under another locale or font, and an older
// layout file, which does not say, keeps them all.
TEST_F(EventListsTest, OnlyFittedWidthsFollowAnotherLocaleOrFont)
{
    const auto run = [this](const QLocale& locale, qreal scale, auto&& then) {
        LocaleAndFont given(locale, scale);
        start();
        viewer->resize(1400, 600);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        QApplication::processEvents();
        then(viewer->grid());
        viewer->Cleanup();
        viewer.reset();
        resetThreadState();
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    int englishWidth = 0;
    startWithLog(30);
    viewer->Cleanup();
    viewer.reset();
    resetThreadState();
    run(english, 1.0, [&](EventGrid& g) {
        englishWidth = g.columnWidth("DateTime");
        g.setColumnWidth("Category", 222); // the user's
    });
    // The same locale and font: every width as saved.
    run(english, 1.0, [&](EventGrid& g) {
        EXPECT_FALSE(g.isFittingColumns());
        EXPECT_EQ(g.columnWidth("DateTime"), englishWidth);
        EXPECT_EQ(g.columnWidth("Category"), 222);
    });
    // German at one and a half times the font: the date is fitted anew.
    run(german, 1.5, [&](EventGrid& g) {
        const QFontMetrics fm(g.view()->font());
        EXPECT_GE(g.columnWidth("DateTime"), fm.horizontalAdvance(widestShownDate(fm)) + 2);
        EXPECT_GT(g.columnWidth("DateTime"), englishWidth);
        EXPECT_EQ(g.columnWidth("Category"), 222);
    });
    // A file of the first version: read, every width as it says.
    QFile file(componentPath("grid.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray old = file.readAll();
    file.close();
    old.replace("\"version\": 2", "\"version\": 1");
    old.replace("\"fitted\": true", "\"fitted\": false");
    writeFile(componentPath("grid.dat"), old);
    run(english, 1.0, [&](EventGrid& g) {
        EXPECT_EQ(g.columnWidth("Category"), 222);
        EXPECT_GT(g.columnWidth("DateTime"), englishWidth); // the German fit, as saved
    });
}
