/*
 * Checks the component's start and its Cleanup by what they leave on the recording console: debug
 * lines, host calls and captions, together with the files in the temporary folder. A test prepares
 * the host, options.ini or the machine store, then runs the whole start or just the steps it is
 * about. Many tests clear debugLines after init1, so that the comparison covers only the step that
 * follows. Tests that loop over a table of cases reset the thread state for each one, because
 * values read by one viewer would otherwise still be there for the next.
 */
#include "component_fixture.h"

#include "platform/general_date.h"
#include "platform/month_view.h"
#include "search/find_panel.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace
{

// The lines of a start whose log table is missing; machineStore is the
// store file that names it.
QStringList goodStartLines(const QString& machineStore)
{
    // The texts are compared letter for letter, spelling included. The indented line belongs to
    // the failure above it and names the store file, the key and the value that led to the missing
    // table.
    return {
        QStringLiteral("Version 1.0.4"),
        QStringLiteral("Initializing component."),
        QStringLiteral("Using log file - /var/log/quor/QUOR_LOG.DBF"),
        QStringLiteral("Initializion complete."),
        QStringLiteral("Loading data."),
        QStringLiteral("Log files not found."),
        QStringLiteral("    in ") + machineStore +
            QStringLiteral(": [HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor] "
                           "\"LogPath\"=\"/var/log/quor/QUOR_LOG.DBF\" (no such file)"),
        QStringLiteral("Loading data complete."),
    };
}

} // namespace

// The plugin hands the component its backends; an environment that lacks
// one is a failure that names what is missing, not a component that fails
// later at the first use.
TEST_F(ComponentTest, AnEnvironmentWithoutABackendIsRefusedByName)
{
    struct Case {
        std::function<void(ComponentEnvironment&)> take;
        QString message;
    };
    // Each message joins the missing backends with commas, so the cases with two and three of them
    // also fix the order in which they are named.
    const Case cases[] = {
        {[](ComponentEnvironment& e) { e.machineStore.reset(); },
         "The component was given no machine store."},
        {[](ComponentEnvironment& e) {
             e.resourceFactory.reset();
             e.databaseFactory = nullptr;
         },
         "The component was given no string tables, database connections."},
        {[](ComponentEnvironment& e) {
             e.serviceManager.reset();
             e.serviceClock.reset();
             e.odbcInstaller.reset();
         },
         "The component was given no service manager, service clock, data source installer."},
    };
    for (const Case& c : cases) {
        // Given the test's environment without some backends
        ComponentEnvironment env =
            testEnvironment(componentPath(), machine, &host, services, clock);
        // The environment is built anew for each case, so what one case takes away is present
        // again in the next.
        c.take(env);
        // When a component is built with it, then the construction fails
        // and names them
        try {
            LogViewer v(std::move(env));
            ADD_FAILURE() << "built without " << c.message.toStdString();
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.description(), c.message);
        }
    }
    // And with all of them it builds
    EXPECT_NO_THROW(makeViewer());
}

TEST_F(ComponentTest, GoodStartWritesTheLifecycleLinesInOrderAndSetsTheHostProperties)
{
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n"
                      "\"LogPath\"=\"/var/log/quor/QUOR_LOG.DBF\"\n");
    start();

    EXPECT_EQ(host.debugLines, goodStartLines(machine->path()));
    // The two filtered lists are joined one after the other, so this comparison cannot show
    // whether UseDetail really came after the Set calls. The positions in host.calls below settle
    // that for the version call.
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
    // The second, empty caption takes the loading text away again once the load has ended, even
    // though no log table was found.
    EXPECT_EQ(host.captions, (QStringList{"Loading events...", ""}));
    EXPECT_EQ(viewer->GetTitle(), QStringLiteral("Event Log"));
    EXPECT_EQ(viewer->applicationTitle(), QStringLiteral("Event Log"));
    // This test writes no options.ini, so "1" is the value the option has without a setting.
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
    // The caller's name is the one thing asked of the host; the check comes before the version,
    // resource and image calls of a good start.
    EXPECT_EQ(host.calls, QStringList{"CallerName()"});
    // init2 answers true even after a refused init1, but false when init1 was never called, as the
    // next test shows. A caller therefore learns of the refusal only from init1's own result.
    EXPECT_TRUE(v.init2());
    // No string table was chosen, so the title is empty and the application title is "Log Viewer",
    // where a good start gives "Event Log" for both.
    EXPECT_EQ(v.GetTitle(), QString());
    EXPECT_EQ(v.applicationTitle(), QStringLiteral("Log Viewer"));
}

TEST_F(ComponentTest, LoadDataWithoutAHostReturnsFalseAndWritesNothing)
{
    // init1 is left out on purpose. LoadData receives a valid host here and still refuses, so its
    // argument does not make up for the missing init1.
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
    // The name changes after init1 has accepted it, so only a check made again inside LoadData can
    // notice.
    host.callerName = QStringLiteral("OTHER1");

    EXPECT_FALSE(v.LoadData(&host));
    EXPECT_EQ(host.debugLines, (QStringList{"Loading data.", "Initialization error - 100"}));
    // No caption means that the load stopped at the check, before the "Loading events..." text was
    // set.
    EXPECT_TRUE(host.captions.isEmpty());
}

TEST_F(ComponentTest, AFailingHostMemberIsTrappedAndTheNextStepRuns)
{
    // The host fails the named member when it is called. init1 writes the error as a debug line,
    // goes on to its last step and still returns true.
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
    // The host's number holds red in its lowest byte, while the HTML text puts red first, so the
    // bytes swap ends: F0E0D0 becomes D0E0F0, and 102030 becomes 302010.
    EXPECT_EQ(v.backColorText(), QStringLiteral("D0E0F0"));
    EXPECT_EQ(v.foreColorText(), QStringLiteral("302010"));
    EXPECT_EQ(panelPart<QPushButton>(v.findPanel(), "SSCommand1").text(),
              QStringLiteral("Find Now"));
    EXPECT_EQ(panelPart<QComboBox>(v.findPanel(), "cmbSearchIn").count(), 11);
    EXPECT_EQ(panelPart<QComboBox>(v.findPanel(), "cmbSearchIn").currentText(),
              QStringLiteral("All Fields"));
    // Before a search the range starts and ends today, so the label shows the same day twice.
    const QString today =
        QLocale().toString(QDate::currentDate(), GeneralDate::longDateFormat(QLocale()));
    EXPECT_EQ(v.findPanel().searchLabel(), today + QStringLiteral(" to ") + today);
}

TEST_F(ComponentTest, TheConsolesLocaleGivesTheCalendarAndTheRangeLabelTheirNamesAndFormat)
{
    // The console makes the locale of its language the process's before it
    // makes the component.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Puts the old default locale back on every way out, including the early return of a failed
    // ASSERT. The default belongs to the process, so German names and dates would otherwise reach
    // the tests that run later.
    struct Restore {
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore{before};
    // The two settings work side by side: the default locale gives the names and the date format,
    // and the host's number gives the string table with "bis" in place of "to".
    host.localId = QStringLiteral("407");
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    ASSERT_TRUE(v.init3(nullptr, &host));
    const QDate today = QDate::currentDate();
    // The pattern is written out instead of taken from GeneralDate, so the test also checks which
    // long format that function finds for German.
    const QString day = QLocale().toString(today, QStringLiteral("d. MMMM yyyy"));
    EXPECT_EQ(v.findPanel().searchLabel(), day + QStringLiteral(" bis ") + day);

    // Each month gets the width its German names need in the calendar's font.
    v.resize(1400, 600);
    v.show();
    v.findPanel().OpenFindPanel();
    MonthView& months = v.findPanel().calendar();
    const QWidget& monthsView = panelPart<QWidget>(v.findPanel(), "picMonthView");
    const QList<QCalendarWidget*> calendars = months.findChildren<QCalendarWidget*>();
    // With no calendars the loop below would check nothing and pass.
    ASSERT_FALSE(calendars.isEmpty());
    EXPECT_GT(months.monthColumns(), 1);
    for (QCalendarWidget* c : calendars) {
        EXPECT_EQ(c->locale().language(), QLocale::German);
        EXPECT_GE(c->width(), c->minimumSizeHint().width());
        EXPECT_GE(c->height(), c->minimumSizeHint().height());
        // What the month needs lies inside the view that holds it.
        const QRect inView(c->mapTo(&monthsView, QPoint(0, 0)), c->minimumSizeHint());
        EXPECT_TRUE(monthsView.rect().contains(inView))
            << inView.y() + inView.height() << " > " << monthsView.height();
    }
}

TEST_F(ComponentTest, ASystemColourReferenceLeavesItsTextEmptyWithOneFailureLine)
{
    // The high bit marks a reference to a system colour, not a red, green and blue value, so there
    // are no colour bytes to write as HTML text.
    host.foreColor = 0x8000000F;
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    host.debugLines.clear();

    EXPECT_TRUE(v.init3(nullptr, &host));
    EXPECT_EQ(v.foreColorText(), QString());
    // The other colour is not affected; its text comes from the value the fake host starts with.
    EXPECT_EQ(v.backColorText(), QStringLiteral("A0C0E0"));
    // Exactly one line, so a bad colour is reported where its text is made and not again at each
    // place that reads it.
    EXPECT_EQ(host.debugLines.filter(QStringLiteral("ERROR 230 - ")),
              QStringList{"ERROR 230 - 5 - Invalid procedure call or argument"});
    EXPECT_EQ(host.debugLines.last(), QStringLiteral("Initializion complete."));
}

TEST_F(ComponentTest, ASettingThatIsNoNumberEndsTheSettingsReadButNotInit3)
{
    // Refresh=1 is a good value. The interval of 0 checked below shows that the read ended at
    // MaxRead before it set any interval.
    writeOptions("[General]\nMaxRead=many\nRefresh=1\n");
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    host.debugLines.clear();

    EXPECT_TRUE(v.init3(nullptr, &host));
    EXPECT_EQ(host.debugLines,
              (QStringList{"ERROR 230 - 13 - Type mismatch",
                           "    in " + componentPath("options.ini") + ": [General] MaxRead=many",
                           "Initializion complete."}));
    // The timers keep their initial intervals.
    EXPECT_EQ(v.Timer1().interval(), 0);
    EXPECT_EQ(v.MaxRead(), 0);
}

TEST_F(ComponentTest, ASettingThatFailsIsNamedOnTheLineAfterItsFailure)
{
    const QString store = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]";
    // Text that is no number gives error 13. A number above 32767, the largest signed 16-bit
    // value, gives error 6: dword 00010000 is 65536, and 40000 is also too large. Refresh=70
    // passes both of these checks and is refused only as a timer interval, hence error 380.
    const struct {
        const char* name;
        QByteArray machine;
        QByteArray options;
        QString failure;
        QString context; // after "    in <file>: "
    } cases[] = {
        {"store type no number", "\"Type\"=\"local\"", "", "ERROR 230 - 13 - Type mismatch",
         store + " \"Type\"=\"local\""},
        {"store type too big", "\"Type\"=dword:00010000", "", "ERROR 230 - 6 - Overflow",
         store + " \"Type\"=dword:00010000"},
        {"window too big", "", "MaxRead=40000", "ERROR 230 - 6 - Overflow",
         "[General] MaxRead=40000"},
        {"interval no number", "", "ODBCCheck=soon", "ERROR 230 - 13 - Type mismatch",
         "[General] ODBCCheck=soon"},
        {"interval too long for a timer", "", "Refresh=70",
         "ERROR 230 - 380 - Invalid property value", "[General] Refresh=70"},
    };
    for (const auto& c : cases) {
        resetThreadState();
        // Both files are rewritten for every case, so that the bad value of the case before is
        // gone. The file that is not under test keeps just its section line.
        writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n" + c.machine + "\n");
        writeOptions("[General]\n" + c.options + "\n");
        LogViewer& v = makeViewer();
        ASSERT_TRUE(v.init1(&host));
        host.debugLines.clear();
        v.init3(nullptr, &host);
        // Each case fills one of the two settings, and the filled one tells which file the context
        // line must name.
        const QString file = c.machine.isEmpty() ? componentPath("options.ini") : machine->path();
        // Only the failure and its context are compared. The lines that init3 writes afterwards
        // are left out, since they are not what the cases are about.
        EXPECT_EQ(host.debugLines.mid(0, 2),
                  (QStringList{c.failure, "    in " + file + ": " + c.context}))
            << c.name;
    }
}

TEST_F(ComponentTest, AMissingLogTableIsNamedWithTheValueThatNamesIt)
{
    const QString key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]";
    const QString dirTable = dir.filePath("QUOR_LOG.DBF");
    QDir().mkpath(dirTable); // a folder where the table should be
    // The five contexts separate causes that all end in "Log files not found.": no store file, no
    // value in it, a value with no text, a path to nothing, and a path to something that is not a
    // file. An absent value is described by its key alone, an empty one is quoted as it stands.
    const struct {
        const char* name;
        QByteArray machine; // null: no store file at all
        QString context;    // after "    in <file>"
    } cases[] = {
        {"no store file", QByteArray(), " (no such file): no \"LogPath\" value under " + key},
        {"no value", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"ConsolePath\"=\"/c\"\n",
         ": no \"LogPath\" value under " + key},
        {"an empty value", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"\"\n",
         ": " + key + " \"LogPath\"=\"\""},
        {"a missing file",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"/no/QUOR_LOG.DBF\"\n",
         ": " + key + " \"LogPath\"=\"/no/QUOR_LOG.DBF\" (no such file)"},
        {"a folder",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" + dirTable.toUtf8() + "\"\n",
         ": " + key + " \"LogPath\"=\"" + dirTable + "\" (not a file)"},
    };
    for (const auto& c : cases) {
        resetThreadState();
        // The first case needs the file gone, and no later case may see the value of the one
        // before.
        QFile::remove(machine->path());
        if (!c.machine.isNull())
            writeMachineStore(c.machine);
        // Without this, start would reuse the viewer of the previous case instead of building one.
        viewer.reset();
        host.debugLines.clear();
        start();
        const qsizetype at = host.debugLines.indexOf(QStringLiteral("Log files not found."));
        ASSERT_GE(at, 0) << c.name;
        // value() gives an empty string past the end of the list, so a missing context line fails
        // the comparison and does not break the run.
        EXPECT_EQ(host.debugLines.value(at + 1), "    in " + machine->path() + c.context) << c.name;
    }
}

TEST_F(ComponentTest, TheComponentsImagesFollowTheConsolesOwn)
{
    LogViewer& v = makeViewer();
    ASSERT_TRUE(v.init1(&host));
    // The fake console begins with 40 images of its own, so the component's three get the numbers
    // 40 + 1 to 40 + 3.
    ASSERT_EQ(host.images.size(), 40);

    v.init3(nullptr, &host);
    EXPECT_EQ(v.imageBase(), 40);
    EXPECT_EQ(host.callsTo(QStringLiteral("ListImagesAdd")),
              (QStringList{"ListImagesAdd(41)", "ListImagesAdd(42)", "ListImagesAdd(43)"}));
    EXPECT_EQ(host.images.size(), 43);
    // The tool must refer to the component's first image, which is imageBase plus one. A number
    // fixed in advance would show another picture on a console with more or fewer images.
    EXPECT_EQ(host.callsTo(QStringLiteral("SetToolsImageID(ID_LOG_Shortcut")),
              QStringList{"SetToolsImageID(ID_LOG_Shortcut,41,0,0,0)"});
}

TEST_F(ComponentTest, CleanupWritesTheStoreChoiceOnlyWhenTheUserChangedIt)
{
    const QByteArray viewerKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n";
    // Drops the line feed and adds a carriage return with one, giving the same key line with
    // Windows line ends.
    const QByteArray crlfKey = viewerKey.chopped(1) + "\r\n";
    // The cases hold Cleanup to a few rules. An unchanged choice leaves the file byte for byte,
    // even where Type is a dword and a write would turn it into a string. A changed one replaces
    // the value in its place and keeps the file's line ends. A missing key is added at the end
    // after a blank line. A file in another format is not touched, and a debug line says so.
    const struct {
        const char* name;
        QByteArray before;
        qint16 type; // the choice at Cleanup; 0 keeps what was read
        const char* dsn;
        QByteArray after; // empty: the file as it was, byte for byte
        QStringList lines;
    } cases[] = {
        {"a number type left as it was",
         viewerKey + "\"Type\"=dword:00000002\n\"DSN\"=\"events\"\n",
         0,
         nullptr,
         "",
         {}},
        {"no type and no key left as they were",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"/l\"\n",
         0,
         nullptr,
         "",
         {}},
        {"an empty file left empty", "", 0, nullptr, "", {}},
        {"chosen anew as it was", viewerKey + "\"Type\"=dword:00000002\n", 2, "", "", {}},
        {"switched to the local store: a string, line ends kept",
         crlfKey + "\"Type\"=dword:00000002\r\n\"DSN\"=\"events\"\r\n",
         1,
         "events",
         crlfKey + "\"Type\"=\"1\"\r\n\"DSN\"=\"events\"\r\n",
         {}},
        {"switched to a database in a new key",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"/l\"\n",
         2,
         "events",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"/l\"\n\n" + viewerKey +
             "\"DSN\"=\"events\"\n\"Type\"=\"2\"\n",
         {}},
        {"a file that is no registry export",
         "LogViewer.Type = 1\n",
         2,
         "events",
         "",
         {"The machine store %1 is not a registry export file; the store choice was not "
          "written to it."}},
    };
    for (const auto& c : cases) {
        resetThreadState();
        writeMachineStore(c.before);
        viewer.reset();
        start();
        if (c.type != 0) {
            // Set after start, because start reads the store into the same state and Cleanup has
            // to find a choice that differs from what was read.
            threadState().Type = storeTypeFromNumber(c.type); // as the data source dialog leaves it
            threadState().DSN = QString::fromUtf8(c.dsn);
        }
        host.debugLines.clear();

        // The result is false whether or not the file was written, so a failed write shows only in
        // the debug lines.
        EXPECT_FALSE(viewer->Cleanup());
        QStringList expected;
        // The path is known only at run time, so the table holds a %1 in its place.
        for (const QString& line : c.lines)
            expected << line.arg(machine->path());
        EXPECT_EQ(host.debugLines.filter(QStringLiteral("machine store")), expected) << c.name;
        EXPECT_EQ(host.debugLines.last(), QStringLiteral("Component exit.")) << c.name;
        // Opened without the Text flag, so that carriage returns are kept and a changed line end
        // would show.
        QFile f(machine->path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.after.isEmpty() ? c.before : c.after) << c.name;
    }
}

TEST_F(ComponentTest, ThePasswordNeverReachesTheDebugLog)
{
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"PWD\"=\"s3cret\"\n");
    start();
    viewer->Cleanup();
    // debugLines is not cleared in this test, so the search covers the whole run from init1 to
    // Cleanup.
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
    // A known command and an unknown one both return false, so the result does not tell whether
    // the component handled it.
    EXPECT_FALSE(viewer->ProcessToolCommand(QStringLiteral("ID_Log_Find")));
    EXPECT_FALSE(viewer->ProcessToolCommand(QStringLiteral("NoSuchTool")));
}

TEST_F(ComponentTest, AStartThatNeverReadTheStoreChoiceLeavesItInTheMachineStore)
{
    const QByteArray store = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                             "\"Type\"=\"2\"\n\"DSN\"=\"events\"\n";
    writeMachineStore(store);
    // The refusal in init1 comes before the store choice is read, so the thread state still holds
    // its initial values at Cleanup. Cleanup must not take these for a choice of the user and
    // write them over Type 2 and its DSN.
    host.callerName = QStringLiteral("OTHER1");
    LogViewer& v = makeViewer();
    EXPECT_FALSE(v.init1(&host));
    v.Cleanup();
    QFile f(machine->path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), store);
}
