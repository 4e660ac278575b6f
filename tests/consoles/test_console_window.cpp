// The desktop console's window, offscreen, with the real component loaded
// from a copy of its folder: what the console itself shows and keeps.

#include "console_support.h"
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Creates the missing parent folders first, because QFile::copy() does not make them. It also
// returns false when the target exists already, so each target can be copied once per temporary
// folder.
bool copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).path());
    return QFile::copy(from, to);
}

// Gives each test a temporary folder of its own with a copy of the component, the console's
// configuration and a machine store. The windows that open() returns are locals of the test
// bodies, so they are destroyed before the log and the folder they work with.
class ConsoleWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here or further down ends SetUp(), and GoogleTest then skips the test
        // body, so no window is opened over a half-made folder. TearDown() still runs.
        ASSERT_TRUE(dir.isValid());
        // The console keeps its settings in a configuration folder of this
        // test's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        // Empties the settings and writes that state out, so that the first window of a test
        // starts from the console's defaults and not from a choice kept by an earlier test.
        consoleConfiguration().clear();
        consoleConfiguration().sync();
        const QString from = QStringLiteral(LOGVIEWER_TEST_COMPONENT_DIR);
        ASSERT_TRUE(copyFile(from + "/liblogviewer.so", dir.filePath("component/liblogviewer.so")));
        for (const char* table : {"ORVA_LOG_RS409.clsResources", "ORVA_LOG_RS407.clsResources"})
            ASSERT_TRUE(copyFile(from + "/resources/" + table,
                                 dir.filePath(QStringLiteral("component/resources/") + table)));
        QFile machine(dir.filePath("machine.reg"));
        ASSERT_TRUE(machine.open(QIODevice::WriteOnly));
        // The log path points into the temporary folder, at a file that nothing here creates.
        // QFile::encodeName() gives the path in the form the file system uses.
        machine.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" +
                      QFile::encodeName(dir.filePath("log/QUOR_LOG.DBF")) + "\"\n");
        // Closing writes out the buffered text, which must be in the file before a window starts
        // the component.
        machine.close();
        qputenv("QUOR_MACHINE_STORE", QFile::encodeName(machine.fileName()));
    }
    // Later tests in the same process must not inherit a path into a folder that is deleted with
    // this fixture.
    void TearDown() override { qunsetenv("QUOR_MACHINE_STORE"); }

    // Opens a new window over the same folder and settings at each call, so a test can close one
    // and see what the next one picks up. The window is shown and exposed before start() runs. The
    // checks are EXPECT and not ASSERT because an ASSERT can only leave a function that returns
    // void; after a failure the caller still gets the window.
    std::unique_ptr<MainWindow> open(const QString& localId = QStringLiteral("409"))
    {
        ConsoleOptions options;
        options.componentPath = dir.filePath("component/liblogviewer.so");
        options.callerName = QStringLiteral(LOGVIEWER_TEST_CALLER_CODE);
        options.localId = localId;
        auto window = std::make_unique<MainWindow>(options, log);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(window->start());
        return window;
    }
    static QDockWidget* debugDock(MainWindow& w) { return w.findChild<QDockWidget*>("debugDock"); }

    QTemporaryDir dir;
    DebugLog log;
};

} // namespace

// Opens three windows in turn over one settings folder. The first starts with the log hidden and
// shows it, the second must come up with it visible and hides it, and the third must come up
// hidden again. The inner blocks destroy each window before the next is opened, so the choice has
// to travel through the stored settings.
TEST_F(ConsoleWindowTest, TheDebugLogStartsHiddenAndKeepsWhatTheUserChose)
{
    {
        auto w = open();
        QDockWidget* dock = debugDock(*w);
        ASSERT_NE(dock, nullptr);
        // isHidden() asks about the dock's own state, whereas isVisible() would also be false
        // because of a parent that is not shown.
        EXPECT_TRUE(dock->isHidden());
        // The View menu and the console's toolbar both carry its toggle.
        QAction* toggle = dock->toggleViewAction();
        // Looks through the top-level menus without saying which one must hold the toggle. An
        // action with no submenu returns null from menu(), hence the test before its actions are
        // read.
        bool inMenu = false;
        for (QAction* menu : w->menuBar()->actions())
            inMenu = inMenu || (menu->menu() && menu->menu()->actions().contains(toggle));
        EXPECT_TRUE(inMenu);
        auto* toolbar = w->findChild<QToolBar*>("consoleToolbar");
        ASSERT_NE(toolbar, nullptr);
        EXPECT_TRUE(toolbar->actions().contains(toggle));
        toggle->trigger();
        EXPECT_TRUE(dock->isVisible());
    }
    {
        auto w = open();
        EXPECT_TRUE(debugDock(*w)->isVisible());
        debugDock(*w)->toggleViewAction()->trigger();
        EXPECT_TRUE(debugDock(*w)->isHidden());
    }
    auto w = open();
    EXPECT_TRUE(debugDock(*w)->isHidden());
}

TEST_F(ConsoleWindowTest, TheBlankDetailPaneSaysToSelectAnEventInTheConsolesLanguage)
{
    const struct {
        const char* localId;
        const char* words;
    } cases[] = {{"409", "Select an event"}, {"407", "Wählen Sie ein Ereignis"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localId);
        auto w = open(QLatin1String(c.localId));
        auto* pane = w->findChild<QTextBrowser*>("detailPane");
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->isVisible());
        // Qt draws the placeholder only while the document is empty, so both are checked: the text
        // below would not be seen over any content.
        EXPECT_TRUE(pane->document()->isEmpty());
        EXPECT_TRUE(pane->placeholderText().startsWith(QString::fromUtf8(c.words)))
            << pane->placeholderText().toStdString();
    }
}

TEST_F(ConsoleWindowTest, OnADoubleDensityScreenThePaneTakesEachPictureAtTwiceItsSize)
{
    auto w = open();
    // At a scale of 1 there is no larger picture to prefer, so the test has nothing to show there
    // and is skipped.
    if (w->devicePixelRatioF() < 2.0)
        GTEST_SKIP() << "runs again with QT_SCALE_FACTOR=2";
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QImage large(32, 32, QImage::Format_ARGB32);
    large.fill(Qt::blue);
    QDir().mkpath(dir.filePath("pictures"));
    ASSERT_TRUE(small.save(dir.filePath("pictures/both.png")));
    ASSERT_TRUE(large.save(dir.filePath("pictures/both@2x.png")));
    ASSERT_TRUE(small.save(dir.filePath("pictures/one.png")));
    auto* pane = w->findChild<QTextBrowser*>("detailPane");
    ASSERT_NE(pane, nullptr);
    // Asks the pane for the picture directly, the way its document does when a page names an
    // image, so that no page has to be laid out.
    const auto picture = [&](const char* name) {
        return pane->loadResource(QTextDocument::ImageResource,
                                  QUrl::fromLocalFile(dir.filePath(QLatin1String(name))));
    };
    const QVariant both = picture("pictures/both.png");
    ASSERT_EQ(both.userType(), QMetaType::QImage);
    // 32 by 32 pixels at a ratio of 2 still take up 16 by 16 in the page, so the larger file
    // sharpens the picture without changing the layout.
    EXPECT_EQ(both.value<QImage>().size(), QSize(32, 32));
    EXPECT_EQ(both.value<QImage>().devicePixelRatio(), 2.0);
    // Without a larger sibling the picture itself.
    const QVariant one = picture("pictures/one.png");
    // Fails only for an image of 32 by 32, which would mean the small picture was stretched. Any
    // other kind of result, such as the file's plain bytes, passes.
    EXPECT_FALSE(one.userType() == QMetaType::QImage &&
                 one.value<QImage>().size() == QSize(32, 32));
}

namespace
{

// The menu bar's titles, the component's toolbar captions and the docks'
// titles, as one line each.
QString menuTitles(MainWindow& w)
{
    QStringList titles;
    for (QAction* menu : w.menuBar()->actions())
        titles << menu->text();
    return titles.join(QLatin1Char('|'));
}

// Gives an empty string when there is no toolbar, so the comparison fails with readable text and
// no null pointer is followed. A separator has no text and would show as two bars in a row.
QString toolCaptions(MainWindow& w)
{
    QStringList captions;
    if (auto* toolbar = w.findChild<QToolBar*>("componentToolbar"))
        for (QAction* a : toolbar->actions())
            captions << a->text();
    return captions.join(QLatin1Char('|'));
}

// Separators are written as "--" so that an expected text can fix their place as well.
QString menuLines(QMenu* menu)
{
    QStringList lines;
    for (QAction* a : menu->actions())
        lines << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST_F(ConsoleWindowTest, MenusToolbarAndPaneTitlesFollowTheConsolesLanguage)
{
    const struct {
        const char* localId;
        const char* menus;
        const char* tools;
        const char* panes;
    } cases[] = {
        {"409", "&File|&List|&View",
         "Find|Data Source|Export|Clear Log|Delete Log|Group By Box|Record Navigator",
         "Detail|Debug Log"},
        {"407", "&Datei|&Liste|&Ansicht",
         "Suchen|Datenquelle|Exportieren|Protokoll leeren|Protokoll löschen|Gruppierungsfeld|"
         "Datensatznavigator",
         "Details|Debug-Protokoll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localId);
        auto w = open(QLatin1String(c.localId));
        EXPECT_EQ(menuTitles(*w), QString::fromUtf8(c.menus));
        EXPECT_EQ(toolCaptions(*w), QString::fromUtf8(c.tools));
        EXPECT_EQ(w->findChild<QDockWidget*>("detailDock")->windowTitle() + QLatin1Char('|') +
                      debugDock(*w)->windowTitle(),
                  QString::fromUtf8(c.panes));
    }
}

TEST_F(ConsoleWindowTest, TheFileMenuListsTheRememberedAnswersAndTheFileThatHoldsThem)
{
    const QString options = dir.filePath("component/options.ini");
    // Each call opens a new window, so the menu reflects the options file as it is at that moment.
    // The null check returns early by hand, since an ASSERT cannot leave a lambda that returns a
    // value.
    const auto answers = [&] {
        auto w = open();
        auto* menu = w->findChild<QMenu*>("rememberedAnswers");
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return QString();
        // This is the signal a menu sends just before it pops up. Emitting it runs the menu's
        // handlers without a popup that would have to be closed again.
        emit menu->aboutToShow();
        return menuLines(menu);
    };
    // The end that both expected menus share: a separator, the path of the options file and the
    // hint on removing an answer.
    const QString kept = QStringLiteral("--\nKept in ") + options +
                         QStringLiteral("\nAn administrator removes one with: logview "
                                        "confirmations --forget KEY");
    // Given no options file, then nothing is remembered
    EXPECT_EQ(answers(),
              QStringLiteral("No answers are remembered: every action asks first.\n") + kept);
    // Given two remembered answers and a blank one, then the two
    QFile file(options);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The keys differ in letter case on purpose: deletelogs must be listed as DELETELOGS.
    // CLEARLOGS holds only blanks and MaxRead stands in another section, so neither may appear.
    file.write("[General]\nMaxRead=100\n[confirm]\ndeletelogs=N\nCLEARLOGS=  \nSTARTSERVICE=N\n");
    file.close();
    EXPECT_EQ(answers(),
              QStringLiteral("DELETELOGS: Delete Log deletes the log files without asking\n"
                             "STARTSERVICE: starting a stopped event service is not offered\n") +
                  kept);
}

// Ctrl+F goes to the filter from anywhere in the console's window, the
// detail pane included; the List menu offers the list's commands with it.
TEST_F(ConsoleWindowTest, CtrlFGoesToTheFilterFromTheDetailPaneAndTheListMenuHasTheKeys)
{
    auto w = open();
    // hasFocus() is true only in the active window, so without this step and the wait below the
    // focus checks would fail whatever the shortcut does.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* pane = w->findChild<QTextBrowser*>("detailPane");
    auto* filter = w->findChild<QLineEdit*>("txtFilter");
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(filter, nullptr);
    pane->setFocus();
    ASSERT_TRUE(pane->hasFocus());
    // The key is sent to the pane itself, which must not keep it: the focus has to move on to the
    // filter.
    QTest::keyClick(pane, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(filter->hasFocus());

    auto* menu = w->findChild<QMenu*>("listMenu");
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator())
            entries << a->text() + QLatin1Char('=') + a->shortcut().toString();
    }
    EXPECT_EQ(entries.join(QStringLiteral(", ")),
              QStringLiteral("Copy=Ctrl+C, Copy Value=Ctrl+Shift+C, Copy Event=Ctrl+Shift+E, "
                             "Show Only This Value=Ctrl+Shift+O, Hide This Value=Ctrl+Shift+H, "
                             "Filter the List=Ctrl+F"));
}

// On a 1600 by 1000 screen, at a scale of 1 and of 2 (ctest runs this
// again with QT_SCALE_FACTOR=2 on such a screen), the window fits the
// screen and its list shows at least ten rows.
TEST_F(ConsoleWindowTest, TheFirstWindowFitsTheScreenWithTenRowsInTheList)
{
    auto w = open();
    // The pane is placed once the window is laid out, and laid out again.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QRect screen = w->screen()->availableGeometry();
    // The geometry is in device-independent pixels. At a scale of 2 the screen reports 800 by 500,
    // and times 2 that is 1600 by 1000, so one comparison serves both runs.
    if (screen.size() * w->devicePixelRatioF() != QSize(1600, 1000))
        GTEST_SKIP() << "runs on a 1600 by 1000 screen (tests/consoles/screen-1600x1000.json), not "
                     << screen.width() << "x" << screen.height();
    // frameGeometry() includes the title bar and borders, which must fit on the screen too.
    EXPECT_TRUE(screen.contains(w->frameGeometry()))
        << w->frameGeometry().width() << "x" << w->frameGeometry().height() << " on "
        << screen.width() << "x" << screen.height();
    QTableView* rows = nullptr;
    for (QTableView* view : w->findChildren<QTableView*>()) {
        if (view->isVisible())
            rows = view;
    }
    ASSERT_NE(rows, nullptr);
    const int rowHeight = rows->verticalHeader()->defaultSectionSize();
    // The viewport leaves out the header and scroll bars, so its height is what the rows really
    // get. With rows of 24, for instance, it must be at least 240 high.
    EXPECT_GE(rows->viewport()->height(), 10 * rowHeight)
        << rows->viewport()->height() << " for rows of " << rowHeight << " window " << w->width()
        << "x" << w->height() << " detail area "
        << w->dockWidgetArea(w->findChild<QDockWidget*>("detailDock"));
}
