#include "component_fixture.h"

#include "event_table_fixture.h"
#include "listview/list_filter.h"
#include "platform/grid.h"
#include "platform/profile.h"
#include "search/filter_bar.h"
#include "store/local_log_store.h"

#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace
{

ConfirmReply answer(ConfirmReply::Answer a, bool ticked = false)
{
    ConfirmReply r;
    r.answer = a;
    r.boxTicked = ticked;
    return r;
}

} // namespace

class LogCommandsTest : public ComponentTest
{
protected:
    // The table and the store file that names it must exist before start, because LoadData opens
    // the log. ConsolePath is the folder where the support export puts support.log. tablePath is
    // kept so that a test can later rewrite the table and play the part of the logging service.
    void startWithLog(int n)
    {
        tablePath = dir.filePath("log/QUOR_LOG.DBF");
        QDir(dir.path()).mkpath("log");
        ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(n)));
        writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" +
                          tablePath.toUtf8() + "\"\n\"ConsolePath\"=\"" + dir.path().toUtf8() +
                          "\"\n");
        start();
    }
    void addService(const QString& name, ServiceState state)
    {
        FakeService s;
        s.name = name;
        s.state = state;
        services->add(s);
    }

    QString tablePath;
};

TEST_F(LogCommandsTest, ClearingHidesTheLoggedEventsAndShowsOnlyNewOnes)
{
    startWithLog(500);
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes)};
    viewer->ProcessToolCommand("ID_Log_Clear");
    // Clearing removes nothing from the table. It moves the start of the list behind the last
    // record, so 500 records are skipped.
    EXPECT_EQ(viewer->localStore().FirstRecord(), 500);
    EXPECT_EQ(viewer->grid().rowCount(), 0);

    // The whole table is written again with three more events; 503 records less the 500 skipped
    // leave 3 rows.
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(503)));
    viewer->RefreshLocal();
    EXPECT_EQ(viewer->grid().rowCount(), 3);
    EXPECT_EQ(viewer->grid().cellText(DisplayRow(1), 1), QStringLiteral("EVT-503"));
    EXPECT_EQ(viewer->grid().cellText(DisplayRow(3), 1), QStringLiteral("EVT-501"));
}

TEST_F(LogCommandsTest, TheFilterBarSaysWhatClearingHidesAndShowAllBringsItBack)
{
    startWithLog(5);
    FilterBar& bar = viewer->listFilter().bar();
    EXPECT_TRUE(bar.noticeTexts().isEmpty());
    // When the log is cleared, then the bar says since when events are
    // hidden, and the clearing itself changed nothing else
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes)};
    const QTime before = QTime::currentTime();
    viewer->ProcessToolCommand("ID_Log_Clear");
    const QTime after = QTime::currentTime();
    ASSERT_EQ(bar.noticeTexts().size(), 1);
    const QString notice = bar.noticeTexts().first();
    EXPECT_TRUE(notice == QStringLiteral("Events before %1 hidden [Show all]")
                              .arg(before.toString(QStringLiteral("HH:mm"))) ||
                notice == QStringLiteral("Events before %1 hidden [Show all]")
                              .arg(after.toString(QStringLiteral("HH:mm"))))
        << notice.toStdString();
    EXPECT_EQ(viewer->grid().rowCount(), 0);
    EXPECT_EQ(viewer->localStore().FirstRecord(), 5);
    // When Show all is clicked, then the store opens again and shows them
    ASSERT_NE(bar.noticeButton(QStringLiteral("cleared")), nullptr);
    bar.noticeButton(QStringLiteral("cleared"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer->grid().rowCount(), 5);
    EXPECT_EQ(viewer->localStore().FirstRecord(), 0);
    EXPECT_TRUE(bar.noticeTexts().isEmpty());
    // A clearing ended by opening the store another way (after Delete Log)
    // ends its notice too
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes)};
    viewer->ProcessToolCommand("ID_Log_Clear");
    ASSERT_EQ(bar.noticeTexts().size(), 1);
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes)};
    viewer->ProcessToolCommand("ID_Log_Delete");
    EXPECT_TRUE(bar.noticeTexts().isEmpty());
}

TEST_F(LogCommandsTest, ARememberedAnswerSkipsTheQuestion)
{
    startWithLog(5);
    // Written after start, so the commands must read the answers when they run. The value itself
    // does not matter for these two: even an N skips the question and the command goes ahead, as
    // the deleted table shows.
    writeOptions("[Confirm]\nDELETELOGS=N\nCLEARLOGS=x\n");
    viewer->ProcessToolCommand("ID_Log_Clear");
    viewer->ProcessToolCommand("ID_Log_Delete");
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_FALSE(QFile::exists(tablePath));
}

TEST_F(LogCommandsTest, ANoWithTheBoxTickedKeepsTheLogsAndAsksAgainNextTime)
{
    startWithLog(5);
    for (const char* tool : {"ID_Log_Delete", "ID_Log_Clear"}) {
        SCOPED_TRACE(tool);
        host.questions.clear();
        host.requests.clear();
        // The second reply is used only if the question comes again. A stored No would skip the
        // question and, as the test above shows, let the command delete or clear the logs.
        host.confirmReplies = {answer(ConfirmReply::Answer::No, true),
                               answer(ConfirmReply::Answer::No, false)};
        viewer->ProcessToolCommand(tool);
        viewer->ProcessToolCommand(tool);
        EXPECT_EQ(host.questions.size(), 2);
        EXPECT_TRUE(QFile::exists(tablePath));
        EXPECT_EQ(viewer->grid().rowCount(), 5);
        EXPECT_EQ(viewer->localStore().FirstRecord(), 0);
        EXPECT_EQ(
            Profile::readString(componentPath("options.ini"), "Confirm",
                                tool == QLatin1String("ID_Log_Delete") ? "DELETELOGS" : "CLEARLOGS",
                                "<none>"),
            QStringLiteral("<none>"));
        // Deleting cannot be undone: Enter answers No there.
        ASSERT_EQ(host.requests.size(), 2);
        EXPECT_EQ(host.requests.first().noIsDefault, tool == QLatin1String("ID_Log_Delete"));
    }
}

TEST_F(LogCommandsTest, DeletingStopsTheServiceAroundTheDeletionAndReopensTheList)
{
    // A running service raises no question during the load, so the one reply queued below goes to
    // the deletion.
    addService("Quor Event Bus", ServiceState::Running);
    startWithLog(5);
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes)};
    host.debugLines.clear();
    viewer->ProcessToolCommand("ID_Log_Delete");

    EXPECT_FALSE(QFile::exists(tablePath));
    EXPECT_FALSE(QFile::exists(memoPathOf(tablePath)));
    // The third line comes from reopening the list, which no longer finds its table.
    EXPECT_EQ(host.debugLines.mid(0, 3),
              (QStringList{"Deleting log files.", "Freeing database.", "Log files not found."}));
    EXPECT_TRUE(services->requests().filter("stop Quor Event Bus").size() == 1);
    EXPECT_TRUE(services->requests().filter("start Quor Event Bus").size() == 1);
    EXPECT_EQ(host.messages.last(),
              QStringLiteral("Event Log|The local log files have been deleted."));
    EXPECT_TRUE(viewer->Timer1().isEnabled());
    EXPECT_EQ(viewer->grid().rowCount(), 0);
}

TEST_F(LogCommandsTest, DeletingWithoutALogFileDeletesNothingAndReopensTheList)
{
    // The folder of this path is never created, while keep.txt lies in the folder above it. It
    // must survive a deletion that finds no table, and the user still gets the usual message.
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" +
                      dir.filePath("nothing/QUOR_LOG.DBF").toUtf8() + "\"\n");
    writeFile(dir.filePath("keep.txt"), "x");
    start();
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes)};
    viewer->ProcessToolCommand("ID_Log_Delete");
    EXPECT_TRUE(QFile::exists(dir.filePath("keep.txt")));
    EXPECT_EQ(host.messages.last(),
              QStringLiteral("Event Log|The local log files have been deleted."));
    EXPECT_TRUE(viewer->Timer1().isEnabled());
}

TEST_F(LogCommandsTest, AReadOnlyLogIsReportedAndTheConsoleGoesOn)
{
    addService("Quor Event Bus", ServiceState::Running);
    startWithLog(5);
    // On POSIX systems a file's own permissions do not prevent its removal; those of its folder
    // decide. The refusal therefore has to come from a check in the component.
    QFile::setPermissions(tablePath, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes)};
    host.debugLines.clear();
    viewer->ProcessToolCommand("ID_Log_Delete");

    EXPECT_TRUE(QFile::exists(tablePath));
    // The memo must stay too: a table that has lost its memo could no longer show the long texts
    // of its events.
    EXPECT_TRUE(QFile::exists(memoPathOf(tablePath)));
    EXPECT_EQ(host.debugLines.filter("ERROR 250 - 75 - ").size(), 1);
    EXPECT_TRUE(host.messages.last().contains("read-only"));
    EXPECT_EQ(services->service("Quor Event Bus").state, ServiceState::Running);
    EXPECT_EQ(viewer->grid().rowCount(), 5);
    EXPECT_TRUE(viewer->Timer1().isEnabled());
}

TEST_F(LogCommandsTest, TheLoadOffersToStartEachStoppedServiceUnlessRemembered)
{
    {
        // With no services installed there is nothing to offer, so the load asks nothing.
        start();
        EXPECT_TRUE(host.questions.isEmpty());
        EXPECT_TRUE(services->requests().isEmpty());
    }
    viewer.reset();
    resetThreadState();
    addService("Quor Event Bus", ServiceState::Stopped);
    addService("VUDURAVE", ServiceState::Stopped);
    // The replies are used in the order of the questions, so the first service is started and the
    // second stays stopped.
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes), answer(ConfirmReply::Answer::No)};
    start();
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_TRUE(host.questions.first().contains("The event service is not running."));
    EXPECT_TRUE(host.questions.first().contains("(the answer will be No)"));
    EXPECT_EQ(services->service("Quor Event Bus").state, ServiceState::Running);
    EXPECT_EQ(services->service("VUDURAVE").state, ServiceState::Stopped);
    EXPECT_TRUE(host.captions.contains("Starting the event service..."));
    // The state keeps the name of the service that was asked about last, even though the answer
    // was No.
    EXPECT_EQ(threadState().serviceName, QStringLiteral("VUDURAVE"));

    viewer.reset();
    resetThreadState();
    host.questions.clear();
    // The run before has started this service, so it is stopped again to give the remembered
    // answer something to decide.
    services->service("Quor Event Bus").state = ServiceState::Stopped;
    // Here the stored N does count as a No: the question is skipped and the service stays stopped.
    writeOptions("[Confirm]\nSTARTSERVICE=N\n");
    start();
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_EQ(services->service("Quor Event Bus").state, ServiceState::Stopped);
}

TEST_F(LogCommandsTest, SupportExportAppendsTheCurrentRowAndNamesTheFile)
{
    startWithLog(3);
    viewer->grid().setCurrentRow(DisplayRow(1));
    viewer->ProcessToolCommand("ID_SupportExport");
    viewer->ProcessToolCommand("ID_SupportExport");
    QFile f(dir.filePath("support.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("evtID : EVT-3\r\n"));
    // One separator for each export shows that the second call added to the file and did not
    // replace it.
    EXPECT_EQ(text.count("-----------------------------------------\r\n"), 2);
    EXPECT_EQ(host.messages.last(),
              "Event Log|The selected event was written for support to:\r\n\r\n" +
                  dir.filePath("support.log") + "\r\n\r\nSend this file to your support contact.");
}

TEST_F(LogCommandsTest, ARightClickActsOnTheRowUnderThePointer)
{
    QDir(componentPath()).mkpath("Templates");
    // The page is this template with the event's field put in. Its line feed comes out as a
    // carriage return and line feed in the pages compared below.
    writeFile(componentPath("Templates/EVT.html"), "<p><%=evtID%></p>\n");
    startWithLog(3);
    viewer->resize(900, 600);
    viewer->show();
    // The click is aimed at a row's position on screen, which is settled only once the window is
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    EventGrid& g = viewer->grid();
    g.setCurrentRow(DisplayRow(1));
    ASSERT_EQ(host.page, QStringLiteral("<p>EVT-3</p>\r\n"));

    // Row 3 holds EVT-1: the click selects it, its page follows, and the
    // menu's command writes that event.
    const QRect third = g.view()->visualRect(g.model()->index(2, 0));
    QTest::mouseClick(g.view()->viewport(), Qt::RightButton, Qt::NoModifier, third.center());
    EXPECT_EQ(g.currentRow(), 3);
    EXPECT_EQ(host.page, QStringLiteral("<p>EVT-1</p>\r\n"));
    EXPECT_EQ(viewer->lastPopup(), QStringLiteral("ID_Popup2"));
    viewer->popupMenu("ID_Popup2")->close();
    viewer->ProcessToolCommand("ID_SupportExport");
    QFile f(dir.filePath("support.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("evtID : EVT-1\r\n"));
}

TEST_F(LogCommandsTest, ClearingEmptiesTheListAndThePaneKeepsWhatItShows)
{
    QDir(componentPath()).mkpath("Templates");
    writeFile(componentPath("Templates/EVT.html"), "<p><%=evtID%></p>\n");
    startWithLog(4);
    viewer->grid().setCurrentRow(DisplayRow(2));
    ASSERT_EQ(host.page, QStringLiteral("<p>EVT-3</p>\r\n"));
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes)};
    host.calls.clear();
    viewer->ProcessToolCommand("ID_Log_Clear");
    EXPECT_EQ(viewer->grid().rowCount(), 0);
    EXPECT_EQ(host.page, QStringLiteral("<p>EVT-3</p>\r\n"));
    EXPECT_TRUE(host.callsTo("DisplayBlank").isEmpty());
    EXPECT_TRUE(host.callsTo("DisplayString").isEmpty());

    // The first new event takes the data position the cleared one had, and
    // choosing it shows its own page.
    ASSERT_TRUE(writeEventTable(tablePath, numberedEvents(6)));
    viewer->RefreshLocal();
    ASSERT_EQ(viewer->grid().rowCount(), 2);
    viewer->grid().setCurrentRow(DisplayRow(2));
    EXPECT_EQ(host.page, QStringLiteral("<p>EVT-5</p>\r\n"));
}

TEST_F(LogCommandsTest, SelectingAnEventShowsItsPageFromItsOwnRecord)
{
    tablePath = dir.filePath("log/QUOR_LOG.DBF");
    QDir(dir.path()).mkpath("log");
    std::vector<FixtureEvent> events = numberedEvents(25000);
    for (FixtureEvent& e : events) {
        // Cuts off "EVT-", leaving the record's number. Every field then carries that number, so a
        // field taken from another record would show on the page.
        const QByteArray n = e.evtID.mid(4);
        e.evtAVer = "v" + n;
        e.evtADesc = "agent " + n;
        // The two names differ only in case. The page below shows the number and not x, so the
        // first one wins and the template's PORT finds it regardless of case.
        e.evtBlob = "<d><NVP><N>Port</N><V>" + n + "</V></NVP><NVP><N>PORT</N><V>x</V></NVP></d>";
    }
    ASSERT_TRUE(writeEventTable(tablePath, events));
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" + tablePath.toUtf8() +
                      "\"\n");
    QDir(componentPath()).mkpath("Templates");
    writeFile(componentPath("Templates/EVT.html"),
              "<p><%=evtID%> <%=EVTAVER%> <%=EVTADESC%> port=<%=PORT%></p>\n");
    start();

    // Data position 1 of a window of 10 000 over 25 000 records is record 15 001.
    const qint32 row = viewer->grid().setCurrentByDataPosition(DataPosition(1));
    ASSERT_GT(row, 0);
    EXPECT_EQ(threadState().selectedPosition, 1);
    EXPECT_EQ(host.page, QStringLiteral("<p>EVT-15001 v15001 agent 15001 port=15001</p>\r\n"));
    // One selection must send the page once, not once for every signal the grid gives.
    EXPECT_EQ(host.calls.filter("DisplayString").size(), 1);

    // A group row blanks the pane.
    viewer->grid().addGroupKey(5);
    viewer->grid().collapseAll();
    viewer->grid().setCurrentRow(DisplayRow(1));
    viewer->RefreshDetail();
    EXPECT_EQ(host.page, QString());
}

TEST_F(LogCommandsTest, DeletingTakesTheTablesOwnMemoAndNothingElse)
{
    const QString table = dir.filePath("log/events.dbf");
    QDir(dir.path()).mkpath("log");
    ASSERT_TRUE(writeEventTable(table, numberedEvents(3)));
    // The memo gets a lower-case ending, so the deletion must find it even when the case differs
    // from the name the table was written with.
    QFile::rename(dir.filePath("log/events.FPT"), dir.filePath("log/events.fpt"));
    // A memo under the usual log name, in the same folder. It survives only if the memo's name is
    // derived from the table in use.
    writeFile(dir.filePath("log/QUOR_LOG.FPT"), "another table's memo");
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" + table.toUtf8() +
                      "\"\n");
    start();
    ASSERT_EQ(viewer->grid().rowCount(), 3);
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes)};
    viewer->ProcessToolCommand("ID_Log_Delete");
    EXPECT_FALSE(QFile::exists(table));
    EXPECT_FALSE(QFile::exists(dir.filePath("log/events.fpt")));
    EXPECT_TRUE(QFile::exists(dir.filePath("log/QUOR_LOG.FPT")));
}

TEST_F(LogCommandsTest, AFailingStepOfTheDeletionPutsTheListBack)
{
    startWithLog(4);
    // The failing host member is reached before any file is removed, so the table is still there
    // to be listed again.
    host.failOn = QStringList{QStringLiteral("Detail")};
    host.confirmReplies = {answer(ConfirmReply::Answer::Yes)};
    EXPECT_FALSE(viewer->ProcessToolCommand("ID_Log_Delete"));
    EXPECT_TRUE(QFile::exists(tablePath));
    EXPECT_TRUE(viewer->Timer1().isEnabled());
    EXPECT_EQ(viewer->grid().rowCount(), 4);
    // An override cursor applies to the whole application and stays until it is restored, so the
    // failing path has to take it back as well.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(host.debugLines.filter("ERROR 250 - ").size(), 1);
}

TEST_F(LogCommandsTest, AListHiddenByTheConsoleReopensItsStoreWhenChosenAgain)
{
    startWithLog(4);
    EXPECT_FALSE(viewer->DisableComponent());
    viewer->ChooseStore();
    // The lines are counted from the start, so hiding the list and choosing the store again free
    // the database once between them, not twice.
    EXPECT_EQ(host.debugLines.filter("Freeing database.").size(), 1);
    EXPECT_EQ(viewer->grid().rowCount(), 4);
}
