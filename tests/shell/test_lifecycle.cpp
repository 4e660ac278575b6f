#include "component_fixture.h"

#include "platform/general_date.h"
#include "platform/month_view.h"
#include "search/find_panel.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

const QStringList goodStartLines = {
    QStringLiteral("Version 1.0.4"),
    QStringLiteral("Initializing component."),
    QStringLiteral("Using log file - /var/log/quor/QUOR_LOG.DBF"),
    QStringLiteral("Initializion complete."),
    QStringLiteral("Loading data."),
    QStringLiteral("Log files not found."),
    QStringLiteral("Loading data complete."),
};

} // namespace

TEST_F(ComponentTest, GoodStartWritesTheLifecycleLinesInOrderAndSetsTheHostProperties)
{
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n"
                      "\"LogPath\"=\"/var/log/quor/QUOR_LOG.DBF\"\n");
    start();

    EXPECT_EQ(host.debugLines, goodStartLines);
    EXPECT_EQ(host.callsTo(QStringLiteral("Set")) + host.callsTo(QStringLiteral("UseDetail")),
              (QStringList{"SetComponentVersion(1.0.4)", "SetComponentVersionLevel()",
                           "SetComponentVersionLevelNumber()",
                           "SetStringResources(ORVA_LOG_RS409.clsResources)",
                           "SetToolsImageID(ID_Log_GroupByBox,30,0,29,0)",
                           "SetToolsImageID(ID_Log_RecordNav,30,0,29,0)",
                           "SetToolsImageID(ID_LOG_Shortcut,41,0,0,0)", "UseDetail(1)"}));
    // The version properties, the resources and UseDetail come in that order.
    const qsizetype version = host.calls.indexOf(QStringLiteral("SetComponentVersion(1.0.4)"));
    const qsizetype use = host.calls.indexOf(QStringLiteral("UseDetail(1)"));
    EXPECT_LT(version, use);
    EXPECT_EQ(host.callsTo(QStringLiteral("DisplayBlank")), QStringList{"DisplayBlank(0)"});
    EXPECT_EQ(host.captions, (QStringList{"Loading events...", ""}));
    EXPECT_EQ(viewer->GetTitle(), QStringLiteral("Event Log"));
    EXPECT_EQ(viewer->applicationTitle(), QStringLiteral("Event Log"));
    EXPECT_EQ(viewer->resortOption(), QStringLiteral("1"));
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(ComponentTest, CallerMismatchWritesThreeLinesAndTouchesNoHostProperty)
{
    host.callerName = QStringLiteral("OTHER1");
    LogViewer& v = makeViewer();

    EXPECT_FALSE(v.init1(&host));
    EXPECT_EQ(host.debugLines, (QStringList{"Version 1.0.4", "Initializing component.",
                                            "Initialization error - 100"}));
    EXPECT_EQ(host.calls, QStringList{"CallerName()"});
    EXPECT_TRUE(v.init2());
    EXPECT_EQ(v.GetTitle(), QString());
    EXPECT_EQ(v.applicationTitle(), QStringLiteral("Log Viewer"));
}

TEST_F(ComponentTest, LoadDataWithoutAHostReturnsFalseAndWritesNothing)
{
    LogViewer& v = makeViewer();
    EXPECT_FALSE(v.init2());
    EXPECT_FALSE(v.LoadData(&host));
    EXPECT_TRUE(host.debugLines.isEmpty());
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(host.captions.isEmpty());
}

TEST_F(ComponentTest, LoadDataRepeatsTheCallerCheck)
{
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    host.debugLines.clear();
    host.callerName = QStringLiteral("OTHER1");

    EXPECT_FALSE(v.LoadData(&host));
    EXPECT_EQ(host.debugLines, (QStringList{"Loading data.", "Initialization error - 100"}));
    EXPECT_TRUE(host.captions.isEmpty());
}

TEST_F(ComponentTest, AFailingHostMemberIsTrappedAndTheNextStepRuns)
{
    host.failOn = QStringList{QStringLiteral("SetStringResources")};
    LogViewer& v = makeViewer();

    EXPECT_TRUE(v.init1(&host));
    EXPECT_EQ(host.debugLines.last(),
              QStringLiteral("ERROR 210 - 5 - Invalid procedure call or argument"));
    EXPECT_EQ(host.calls.last(), QStringLiteral("UseDetail(1)"));
}

TEST_F(ComponentTest, Init3ReadsEachColourWhenItIsAppliedAndKeepsTheirHtmlTexts)
{
    host.backColor = 0x00F0E0D0; // blue F0, green E0, red D0
    host.foreColor = 0x00102030;
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));

    EXPECT_TRUE(v.init3(nullptr, &host));
    // One read per list while the lists are built, then one for each place
    // the panel applies a colour.
    EXPECT_EQ(host.colourReads, 2 + 7);
    EXPECT_EQ(v.backColorText(), QStringLiteral("D0E0F0"));
    EXPECT_EQ(v.foreColorText(), QStringLiteral("302010"));
    EXPECT_EQ(v.findPanel().SSCommand1->text(), QStringLiteral("Find Now"));
    EXPECT_EQ(v.findPanel().cmbSearchIn->count(), 11);
    EXPECT_EQ(v.findPanel().cmbSearchIn->currentText(), QStringLiteral("All Fields"));
    const QString today =
        QLocale().toString(QDate::currentDate(), GeneralDate::longDateFormat(QLocale()));
    EXPECT_EQ(v.findPanel().lblCurrentSearch->text(), today + QStringLiteral(" to ") + today);
}

TEST_F(ComponentTest, TheConsolesLocaleGivesTheCalendarAndTheRangeLabelTheirNamesAndFormat)
{
    // The console makes the locale of its language the process's before it
    // makes the component.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Restore {
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore{before};
    host.localId = QStringLiteral("407");
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    ASSERT_TRUE(v.init3(nullptr, &host));
    const QDate today = QDate::currentDate();
    const QString day = QLocale().toString(today, QStringLiteral("d. MMMM yyyy"));
    EXPECT_EQ(v.findPanel().lblCurrentSearch->text(), day + QStringLiteral(" bis ") + day);

    // Each month gets the width its German names need in the calendar's font.
    v.resize(1400, 600);
    v.show();
    v.findPanel().OpenFindPanel();
    MonthView& months = *v.findPanel().MonthView1;
    const QList<QCalendarWidget*> calendars = months.findChildren<QCalendarWidget*>();
    ASSERT_FALSE(calendars.isEmpty());
    EXPECT_GT(months.monthColumns(), 1);
    for (QCalendarWidget* c : calendars) {
        EXPECT_EQ(c->locale().language(), QLocale::German);
        EXPECT_GE(c->width(), c->minimumSizeHint().width());
        EXPECT_GE(c->height(), c->minimumSizeHint().height());
        // What the month needs lies inside the view that holds it.
        const QRect inView(c->mapTo(v.findPanel().picMonthView, QPoint(0, 0)),
                           c->minimumSizeHint());
        EXPECT_TRUE(v.findPanel().picMonthView->rect().contains(inView))
            << inView.y() + inView.height() << " > " << v.findPanel().picMonthView->height();
    }
}

TEST_F(ComponentTest, ASystemColourReferenceLeavesItsTextEmptyWithOneFailureLine)
{
    host.foreColor = 0x8000000F;
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    host.debugLines.clear();

    EXPECT_TRUE(v.init3(nullptr, &host));
    EXPECT_EQ(v.foreColorText(), QString());
    EXPECT_EQ(v.backColorText(), QStringLiteral("A0C0E0"));
    EXPECT_EQ(host.debugLines.filter(QStringLiteral("ERROR 230 - ")),
              QStringList{"ERROR 230 - 5 - Invalid procedure call or argument"});
    EXPECT_EQ(host.debugLines.last(), QStringLiteral("Initializion complete."));
}

TEST_F(ComponentTest, ASettingThatIsNoNumberEndsTheSettingsReadButNotInit3)
{
    writeOptions("[General]\nMaxRead=many\nRefresh=1\n");
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    host.debugLines.clear();

    EXPECT_TRUE(v.init3(nullptr, &host));
    EXPECT_EQ(host.debugLines,
              (QStringList{"ERROR 230 - 13 - Type mismatch", "Initializion complete."}));
    // The timers keep their initial intervals.
    EXPECT_EQ(v.Timer1().interval(), 0);
    EXPECT_EQ(v.MaxRead(), 0);
}

TEST_F(ComponentTest, TheComponentsImagesFollowTheConsolesOwn)
{
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    ASSERT_EQ(host.images.size(), 40);

    v.init3(nullptr, &host);
    EXPECT_EQ(v.imageBase(), 40);
    EXPECT_EQ(host.callsTo(QStringLiteral("ListImagesAdd")),
              (QStringList{"ListImagesAdd(41)", "ListImagesAdd(42)", "ListImagesAdd(43)"}));
    EXPECT_EQ(host.images.size(), 43);
    EXPECT_EQ(host.callsTo(QStringLiteral("SetToolsImageID(ID_LOG_Shortcut")),
              QStringList{"SetToolsImageID(ID_LOG_Shortcut,41,0,0,0)"});
}

TEST_F(ComponentTest, CleanupWritesItsLinesAndTheStoreChoiceAsStrings)
{
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                      "\"Type\"=dword:00000002\n\"DSN\"=\"events\"\n\"PWD\"=\"s3cret\"\n");
    start();
    host.debugLines.clear();

    EXPECT_FALSE(viewer->Cleanup());
    EXPECT_EQ(host.debugLines, (QStringList{"Starting cleanup.", "Component exit."}));
    MachineStore::Value type, dsn, pwd;
    ASSERT_TRUE(machine->readValue("SOFTWARE\\Quor\\LogViewer", "Type", type));
    EXPECT_EQ(type.kind, MachineStore::Kind::String);
    EXPECT_EQ(type.text, QStringLiteral("2"));
    ASSERT_TRUE(machine->readValue("SOFTWARE\\Quor\\LogViewer", "DSN", dsn));
    EXPECT_EQ(dsn.text, QStringLiteral("events"));
    ASSERT_TRUE(machine->readValue("SOFTWARE\\Quor\\LogViewer", "PWD", pwd));
    EXPECT_EQ(pwd.text, QStringLiteral("s3cret"));
}

TEST_F(ComponentTest, ThePasswordNeverReachesTheDebugLog)
{
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"PWD\"=\"s3cret\"\n");
    start();
    viewer->Cleanup();
    EXPECT_TRUE(host.debugLines.filter(QStringLiteral("s3cret")).isEmpty());
}

TEST_F(ComponentTest, FixedAnswersOfTheConsoleQueries)
{
    start();
    EXPECT_FALSE(viewer->DisableComponent());
    EXPECT_FALSE(viewer->ProcessTreeEvent(QStringLiteral("node")).isValid());
    EXPECT_TRUE(viewer->HasToolbar());
    EXPECT_EQ(viewer->GetGlobalCommands(), QString());
    EXPECT_EQ(viewer->GetDisabledTools(), QString());
    EXPECT_FALSE(viewer->InitContextMenu());
    EXPECT_FALSE(viewer->ProcessToolCommand(QStringLiteral("ID_Log_Find")));
    EXPECT_FALSE(viewer->ProcessToolCommand(QStringLiteral("NoSuchTool")));
}

TEST_F(ComponentTest, AStartThatNeverReadTheStoreChoiceLeavesItInTheMachineStore)
{
    const QByteArray store = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                             "\"Type\"=\"2\"\n\"DSN\"=\"events\"\n";
    writeMachineStore(store);
    host.callerName = QStringLiteral("OTHER1");
    LogViewer& v = makeViewer();
    EXPECT_FALSE(v.init1(&host));
    v.Cleanup();
    QFile f(machine->path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), store);
}
