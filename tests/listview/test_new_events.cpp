// Following new events in the local list, copying from it, and the status
// panel's time and count, through the component.

#include "component_fixture.h"

#include "event_table_fixture.h"
#include "listview/list_copy.h"
#include "listview/list_key_actions.h"
#include "listview/new_events.h"
#include "platform/event_grid_marks.h"
#include "platform/grid.h"

#include "search/filter_bar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

// Runs the viewer against an event table on disk and checks how the local list reacts when that
// table grows, is cleared or is copied from. The helpers write the table, register its path and
// the options, start the component and show it; grow() then rewrites the table and refreshes at
// once, so results can be checked without waiting for a timer. Most tests compare two ways of
// naming a row: its data position, which stays with the event, and its display row, which shifts
// as newer events sort above it. The status text and the severity marks of both lists are checked
// here too.
class NewEventsTest : public ComponentTest
{
protected:
    void startWithLog(int n, const QByteArray& options = "[General]\nRefresh=1\n")
    {
        startWithEvents(numberedEvents(n), options);
    }
    // Everything the component reads has to be in place before start(): the table, the machine
    // store entry that points at it, and the options. The window is then given a fixed size and
    // exposed, since the tests go on to use scroll positions, cell rectangles and mouse clicks.
    void startWithEvents(const std::vector<FixtureEvent>& events,
                         const QByteArray& options = "[General]\nRefresh=1\n")
    {
        tablePath = dir.filePath("log/QUOR_LOG.DBF");
        QDir(dir.path()).mkpath("log");
        ASSERT_TRUE(writeEventTable(tablePath, events));
        writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" +
                          tablePath.toUtf8() + "\"\n");
        writeOptions(options);
        start();
        viewer->resize(800, 400);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    }
    // Takes the new total, not the number of events to add: after startWithLog(100), grow(120)
    // brings 20. The whole table is written again, so the earlier events come back with the same
    // IDs and positions.
    void grow(int to)
    {
        ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(to)));
        viewer->RefreshLocal();
    }
    EventGrid& grid() { return viewer->grid(); }
    NewEventsFollower& follower() { return viewer->follower(true); }
    // Column 1 holds the event ID. Display rows count from 1, so idOfRow(1) is the top row of the
    // list whatever the scroll position.
    QString idOfRow(qint32 row) { return grid().cellText(DisplayRow(row), 1); }
    // Asks for the bar's own hidden flag rather than isVisible(), which would also depend on
    // whether its parents are shown.
    bool barShown() { return !follower().bar()->isHidden(); }

    QString tablePath;
};

TEST_F(NewEventsTest, AtTheTopTheTopEventStaysTheBarCountsTheMarkedArrivalsAndTheStatusSaysWhen)
{
    startWithLog(100);
    // The first fill brings no new events.
    EXPECT_EQ(grid().arrivalStrength(DataPosition(100)), 0.0);
    EXPECT_FALSE(barShown());
    EXPECT_TRUE(follower().followToggle()->isHidden());

    // Forgets the calls made during start, so that the check for UpdateStatusPanel below covers
    // just the refresh.
    host.calls.clear();
    grow(120);
    // The same event stays at the top; the new ones wait above it.
    EXPECT_EQ(idOfRow(grid().topRow()), QStringLiteral("EVT-100"));
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-120"));
    ASSERT_TRUE(barShown());
    EXPECT_EQ(follower().bar()->text(), QStringLiteral("20 new events, show"));
    // The toggle of the following mode sits beside the bar, off.
    EXPECT_FALSE(follower().followToggle()->isHidden());
    EXPECT_FALSE(follower().followToggle()->isChecked());
    // The toggle is centred on the bar's height: its top is the bar's top plus half the difference
    // of the two heights.
    EXPECT_EQ(follower().followToggle()->y(),
              follower().bar()->y() +
                  (follower().bar()->height() - follower().followToggle()->height()) / 2);
    EXPECT_GT(follower().followToggle()->x(), follower().bar()->x() + follower().bar()->width());
    // The newest and the oldest arrival are both checked, then the last event from before. With
    // 100 events grown to 120, the marks have to begin exactly at position 101.
    EXPECT_GT(grid().arrivalStrength(DataPosition(120)), 0.0);
    EXPECT_GT(grid().arrivalStrength(DataPosition(101)), 0.0);
    EXPECT_EQ(grid().arrivalStrength(DataPosition(100)), 0.0);
    // Told in the list's filter bar; the status panel is left alone.
    FilterBar& bar = viewer->listFilter().bar();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Last refresh \\d\\d:\\d\\d:\\d\\d, 120 events$"))
            .match(bar.info())
            .hasMatch())
        << bar.info().toStdString();
    EXPECT_TRUE(host.callsTo("UpdateStatusPanel").isEmpty());

    // A look that finds nothing new still tells the time.
    bar.setInfo(QString());
    viewer->RefreshLocal();
    EXPECT_TRUE(bar.info().startsWith(QStringLiteral("Last refresh "))) << bar.info().toStdString();
}

TEST_F(NewEventsTest, TheNewestSelectedStaysUntilTheUserTurnsFollowingOnWhichIsRemembered)
{
    QDir(componentPath()).mkpath("Templates");
    // The template prints nothing but the event's ID, so host.page tells which event was last
    // rendered.
    writeFile(componentPath("Templates/EVT.html"), "<p><%=evtID%></p>\n");
    // The following mode is kept in a file and read through static functions, so the test first
    // makes sure that it starts from the off state.
    ASSERT_FALSE(NewEventsFollower::isFollowing()) << "off by default";
    startWithLog(10);
    grid().setCurrentRow(DisplayRow(1));
    ASSERT_EQ(host.page, QStringLiteral("<p>EVT-10</p>\r\n"));
    // Given the default, the event read stays selected, its page with it.
    grow(13);
    // Three arrivals push EVT-10 from display row 1 to row 4. The selection has to move with the
    // event instead of staying on the row number.
    EXPECT_EQ(idOfRow(grid().currentRow()), QStringLiteral("EVT-10"));
    EXPECT_EQ(host.page, QStringLiteral("<p>EVT-10</p>\r\n"));
    ASSERT_TRUE(barShown());

    // When the user turns following on, the view and the selection go to
    // the newest at once and with each new event.
    follower().followToggle()->click();
    EXPECT_TRUE(NewEventsFollower::isFollowing());
    EXPECT_TRUE(QFile::exists(NewEventsFollower::followingFile()));
    EXPECT_FALSE(barShown());
    EXPECT_FALSE(follower().followToggle()->isHidden()) << "to turn it off again";
    EXPECT_EQ(grid().currentRow(), 1);
    EXPECT_EQ(host.page, QStringLiteral("<p>EVT-13</p>\r\n"));
    // Moves the selection off the newest event to EVT-11, so that the next growth has to bring it
    // back to row 1 by itself.
    grid().setCurrentRow(DisplayRow(3));
    grow(15);
    EXPECT_EQ(grid().currentRow(), 1);
    EXPECT_EQ(grid().topRow(), 1);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-15"));
    EXPECT_EQ(host.page, QStringLiteral("<p>EVT-15</p>\r\n"));

    // Turned off, the list stays still again.
    follower().followToggle()->click();
    EXPECT_FALSE(NewEventsFollower::isFollowing());
    // With following off and no events waiting, the toggle goes away together with the bar.
    EXPECT_TRUE(follower().followToggle()->isHidden());
    grow(16);
    EXPECT_EQ(idOfRow(grid().currentRow()), QStringLiteral("EVT-15"));
    EXPECT_TRUE(barShown());
}

TEST_F(NewEventsTest, ScrolledDownTheViewStaysStillAndTheBarCountsAndShowsTheNewest)
{
    startWithLog(100);
    EventGrid& g = grid();
    g.setCurrentByDataPosition(DataPosition(90));
    // Position 95 is display row 6 of 100, so the view is no longer at the top. The event at the
    // top is remembered by data position, because its display row becomes 26 after 20 arrivals.
    g.scrollToTop(DataPosition(95));
    const qint32 top = g.topDataPosition();

    grow(120);
    EXPECT_EQ(g.currentDataPosition(), 90);
    EXPECT_EQ(g.topDataPosition(), top);
    ASSERT_TRUE(barShown());
    EXPECT_EQ(follower().bar()->text(), QStringLiteral("20 new events, show"));
    // The count adds up over refreshes until the user has seen the events: 20 are still waiting
    // and one more makes 21.
    grow(121);
    EXPECT_EQ(follower().bar()->text(), QStringLiteral("21 new events, show"));
    EXPECT_EQ(g.topDataPosition(), top);

    follower().bar()->click();
    EXPECT_FALSE(barShown());
    EXPECT_EQ(g.currentRow(), 1);
    EXPECT_EQ(g.topRow(), 1);
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-121"));
    // The selection made by the bar also has to reach the shared thread state, which holds the
    // data position and not the display row.
    EXPECT_EQ(threadState().selectedPosition, 121);

    // One event: its own words. Scrolling to the top by hand sees it.
    g.setCurrentByDataPosition(DataPosition(50));
    g.scrollToTop(DataPosition(60));
    grow(122);
    EXPECT_EQ(follower().bar()->text(), QStringLiteral("1 new event, show"));
    // The scroll bar is moved directly, without a click on the bar. Reaching the top alone has to
    // set the pending count back to zero.
    g.view()->verticalScrollBar()->setValue(0);
    EXPECT_FALSE(barShown());
    EXPECT_EQ(follower().pending(), 0);
}

TEST_F(NewEventsTest, ClearingTheLogTakesTheBarAndTheMarksAway)
{
    startWithLog(50);
    grid().setCurrentByDataPosition(DataPosition(10));
    grid().scrollToTop(DataPosition(20));
    grow(55);
    ASSERT_TRUE(barShown());
    ConfirmReply yes;
    yes.answer = ConfirmReply::Answer::Yes;
    // The reply is queued before the command runs, because clearing the log asks for confirmation.
    host.confirmReplies = {yes};
    viewer->ProcessToolCommand("ID_Log_Clear");
    EXPECT_FALSE(barShown());
    EXPECT_EQ(grid().arrivalStrength(DataPosition(55)), 0.0);
}

TEST_F(NewEventsTest, TheEventMenuCopiesTheSelectedRowsOrTheValueUnderThePointer)
{
    std::vector<FixtureEvent> events = numberedEvents(5);
    // The path contains a real tab between a and b. Copy Event is expected to give it as a space,
    // as the text compared further down shows.
    for (FixtureEvent& e : events)
        e.evtBlob = "<d><NVP><N>Computer</N><V>WS-NYC-8918</V></NVP>"
                    "<NVP><N>Path</N><V>C:\\Users\\a\tb</V></NVP></d>";
    startWithEvents(events);
    viewer->InitContextMenu();
    ListCopyActions& copy = viewer->copyActions(true);
    EXPECT_EQ(copy.copyAction()->text(), QStringLiteral("Copy"));
    EXPECT_EQ(copy.copyValueAction()->text(), QStringLiteral("Copy Value"));
    EXPECT_TRUE(viewer->popupMenu("ID_Popup2")->actions().contains(copy.copyAction()));

    QTableView* view = grid().view();
    // Model indexes count from 0 and display rows from 1: index row 1 is display row 2, which
    // among five events, newest first, is EVT-4.
    const QPoint cell = view->visualRect(grid().model()->index(1, 1)).center(); // EVT-4's ID
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, cell);
    EXPECT_EQ(viewer->lastPopup(), QStringLiteral("ID_Popup2"));
    copy.copyValueAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("EVT-4"));

    copy.copyAction()->trigger();
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    // The text ends in a line break, so splitting it leaves an empty third part after the header
    // and the one selected row.
    ASSERT_EQ(lines.size(), 3); // header, the row, the final line break
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Date/Time\tEvent ID\tType\t")));
    EXPECT_EQ(lines[1].split(QLatin1Char('\t')).value(1), QStringLiteral("EVT-4"));

    // Copy Event: the row's shown values by caption, then its pairs.
    const QList<QPair<QString, QString>> pairs = viewer->listRowPairs(2);
    ASSERT_FALSE(pairs.isEmpty());
    QString event;
    for (int c = 0; c < grid().columnCount(); ++c)
        event += grid().column(c).caption + QStringLiteral(": ") +
                 grid().cellText(DisplayRow(2), c) + QLatin1Char('\n');
    // The pairs as the event service wrote them, names in their own case.
    event += QStringLiteral("\nComputer: WS-NYC-8918\nPath: C:\\Users\\a b\n");
    EXPECT_EQ(pairs.size(), 2);
    copy.copyEventAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), event);
    EXPECT_TRUE(event.startsWith(QStringLiteral("Date/Time: ")));

    // The same commands are the component's own actions, for the console's
    // menu bar, on their keys, and act on the list's current row and cell.
    QClipboard* clipboard = QApplication::clipboard();
    // The clipboard still holds the same event text from the menu command. It is cleared before
    // each of the following commands, so that old text cannot pass for a new copy.
    clipboard->clear();
    viewer->keyActions().action(QStringLiteral("listCopyEvent"))->trigger();
    EXPECT_EQ(clipboard->text(), event);
    clipboard->clear();
    view->setFocus();
    // Ctrl+Shift+C copies the current cell, still the ID cell chosen by the right click, while
    // Ctrl+C below copies the row with its header line.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("EVT-4"));
    clipboard->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().split(QLatin1Char('\n')).value(1).split(QLatin1Char('\t')).value(1),
              QStringLiteral("EVT-4"));
    QStringList names;
    for (QAction* a : viewer->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(names.join(QLatin1Char(' ')),
              QStringLiteral("listCopy listCopyValue listCopyEvent - listShowOnly listHide - "
                             "listFilter"));
    for (QAction* a : viewer->actions())
        EXPECT_TRUE(a->isSeparator() || !a->shortcut().isEmpty()) << a->objectName().toStdString();
}

// The event rows' menu keeps its own entry first, as it was; the list's
// entries follow below a separator.
TEST_F(NewEventsTest, TheEventMenusOwnEntryComesFirstAndTheListsEntriesBelowASeparator)
{
    startWithLog(5);
    viewer->InitContextMenu();
    QTableView* view = grid().view();
    const QPoint cell = view->visualRect(grid().model()->index(1, 3)).center();
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, cell);
    ASSERT_EQ(viewer->lastPopup(), QStringLiteral("ID_Popup2"));
    QStringList entries;
    for (QAction* a : viewer->popupMenu("ID_Popup2")->actions()) {
        const QString entry = a->isSeparator() ? QStringLiteral("-") : a->objectName();
        // A disabled entry gets a suffix, so the one comparison below checks the order, the
        // separators and that the entries are enabled.
        entries << (a->isEnabled() ? entry : entry + QStringLiteral(" (off)"));
    }
    EXPECT_EQ(entries.join(QLatin1Char(' ')),
              QStringLiteral("ID_SupportExport - listCopy listCopyValue listCopyEvent - "
                             "listShowOnly listHide"));
}

TEST(NewEventsStatus, TheStatusTextNamesTheTimeAndTheCountInTheLocalesForm)
{
    // Stands in for the string table with two German texts. The singular has a place for the time
    // only, the plural one for the time and the count; other ids give an empty string.
    const auto text = [](long id) {
        if (id == 1735)
            return QStringLiteral("Letzte Aktualisierung %1, 1 Ereignis");
        return id == 1712 ? QStringLiteral("Letzte Aktualisierung %1, %2 Ereignisse") : QString();
    };
    // The default locale is shared by the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime when(QDate(2026, 12, 24), QTime(9, 5, 7));
    // The German locale groups thousands with a dot, so 66434 becomes 66.434, and the hour keeps
    // its leading zero.
    EXPECT_EQ(NewEventsFollower::statusText(text, when, 66434),
              QStringLiteral("Letzte Aktualisierung 09:05:07, 66.434 Ereignisse"));
    // One event is said in the singular; one of more not read yet is not.
    EXPECT_EQ(NewEventsFollower::statusText(text, when, 1),
              QStringLiteral("Letzte Aktualisierung 09:05:07, 1 Ereignis"));
    // The last argument says that more events are still to be read. The count then gets a plus
    // sign and the plural text, even for 1.
    EXPECT_EQ(NewEventsFollower::statusText(text, when, 1, true),
              QStringLiteral("Letzte Aktualisierung 09:05:07, 1+ Ereignisse"));
    QLocale::setDefault(previous);
}

TEST_F(NewEventsTest, WithoutResortingNewRowsWaitAtTheEndAndTheBarCountsThem)
{
    startWithLog(10, "[General]\nRefresh=1\nResort=0\n");
    grid().setCurrentRow(DisplayRow(1));
    grow(12);
    // The new rows are not at the top: nothing to follow there.
    EXPECT_EQ(idOfRow(1), QStringLiteral("EVT-10"));
    EXPECT_EQ(grid().currentDataPosition(), 10);
    ASSERT_TRUE(barShown());
    // The bar leads to the newest event by its data position, 12, and not to display row 1, which
    // without resorting still holds EVT-10.
    follower().bar()->click();
    EXPECT_EQ(grid().currentDataPosition(), 12);
    EXPECT_EQ(idOfRow(grid().currentRow()), QStringLiteral("EVT-12"));
}

TEST_F(NewEventsTest, BothListsMarkTheSeverityWordsOfTheConsolesLanguage)
{
    // Set before the start, so that the lists are built with the severity words of this language.
    host.localId = QStringLiteral("407");
    startWithLog(3);
    for (EventGrid* list : {&viewer->grid(), &viewer->grid2()}) {
        // The two lists use different keys for their severity column, so the column is looked up
        // for each list.
        const int column = list == &viewer->grid() ? list->columnIndex("Severity")
                                                   : list->columnIndex("evtSeverity");
        auto* marks =
            dynamic_cast<eventgrid::MarkDelegate*>(list->view()->itemDelegateForColumn(column));
        // The cast gives null if the column has no mark delegate, so this has to hold before the
        // delegate is used.
        ASSERT_NE(marks, nullptr);
        EXPECT_EQ(marks->markOf(QStringLiteral("Hoch")), GridMark::High);
        EXPECT_EQ(marks->markOf(QStringLiteral("Mittel")), GridMark::Medium);
        EXPECT_EQ(marks->markOf(QStringLiteral("Niedrig")), GridMark::Low);
        EXPECT_EQ(marks->markOf(QStringLiteral("Information")), GridMark::Information);
        EXPECT_EQ(marks->markOf(QStringLiteral("Unbekannt")), GridMark::None);
        // The English word gets no mark here: words are matched in the console's language alone,
        // with no fallback to English.
        EXPECT_EQ(marks->markOf(QStringLiteral("High")), GridMark::None);
    }
}
