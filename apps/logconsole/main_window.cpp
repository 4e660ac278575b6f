#include "main_window.h"

#include "platform/component.h"
#include "platform/component_error.h"
#include "platform/resources.h"
#include "remembered_answers.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace
{

// Read in the constructor and written by the toggle action; a changed key would forget the choice
// users have stored.
const QString debugLogShownKey = QStringLiteral("DebugLogShown");

// The detail pane. On a screen of more than one device pixel per pixel a
// picture of the page comes from its twice-as-large sibling (name@2x.png)
// where there is one; the page gives each picture its size, so the larger
// one fills the same place with twice the detail.
class DetailBrowser : public QTextBrowser
{
public:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type == QTextDocument::ImageResource && devicePixelRatioF() > 1.0 &&
            name.isLocalFile()) {
            const QFileInfo file(name.toLocalFile());
            const QString twice = file.dir().filePath(file.completeBaseName() +
                                                      QStringLiteral("@2x.") + file.suffix());
            QImage image;
            if (QFileInfo(twice).isFile() && image.load(twice)) {
                // With a ratio of 2 a 64 by 64 pixel image counts as 32 by 32 in layout, so it is
                // drawn sharp and not oversized.
                image.setDevicePixelRatio(2.0);
                return image;
            }
        }
        return QTextBrowser::loadResource(type, name);
    }
};

// Packs red in the lowest byte, then green, then blue, and drops alpha: the colour 4A 90 D9
// becomes 0xD9904A. Swapping the shifts would exchange red and blue.
ConsoleColor toConsoleColor(const QColor& c)
{
    return static_cast<ConsoleColor>(c.red()) | (static_cast<ConsoleColor>(c.green()) << 8) |
           (static_cast<ConsoleColor>(c.blue()) << 16);
}

// The console's own pictures: the standard icons of the style, enough of them
// that the positions the component names (29 and 30) exist.
QList<QIcon> consoleImages(QStyle* style)
{
    QList<QIcon> images;
    // The remainder keeps the cast within the icons up to SP_MediaVolumeMuted, however many
    // pictures are asked for. The list must stay longer than 29 entries for the assignments below.
    for (int i = 0; images.size() < 40; ++i) {
        const auto sp = static_cast<QStyle::StandardPixmap>(i % (QStyle::SP_MediaVolumeMuted + 1));
        images.append(style->standardIcon(sp));
    }
    // The component shows its list tools with pictures 30 (normal) and 29
    // (checked) of the console's list.
    images[29] = style->standardIcon(QStyle::SP_FileDialogDetailedView);
    images[28] = style->standardIcon(QStyle::SP_FileDialogListView);
    return images;
}

} // namespace

MainWindow::MainWindow(ConsoleOptions options, DebugLog& log)
    : m_options(std::move(options)), m_log(log), m_toolbar(addToolBar(QStringLiteral("Log"))),
      m_detail(new DetailBrowser), m_detailDock(new QDockWidget(QStringLiteral("Detail"), this)),
      m_debugView(new QPlainTextEdit),
      m_debugDock(new QDockWidget(QStringLiteral("Debug Log"), this)), m_statusLabel(new QLabel),
      m_statusPanel(new QLabel)
{
    setWindowTitle(QStringLiteral("Management Console"));
    resize(firstSize());
    m_toolbar->setObjectName(QStringLiteral("componentToolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // On a short screen the toolbars show their texts alone: the height
    // goes to the list's rows.
    const Qt::ToolButtonStyle buttons =
        isShortScreen() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon;
    m_toolbar->setToolButtonStyle(buttons);

    m_detail->setObjectName(QStringLiteral("detailPane"));
    m_detail->setOpenLinks(false);
    m_detailDock->setObjectName(QStringLiteral("detailDock"));
    m_detailDock->setWidget(m_detail);
    addDockWidget(Qt::BottomDockWidgetArea, m_detailDock);
    // The detail pane shows once the component asks for it (UseDetail).
    m_detailDock->hide();

    m_debugView->setObjectName(QStringLiteral("debugLog"));
    m_debugView->setReadOnly(true);
    m_debugView->setMaximumBlockCount(5000);
    m_debugDock->setObjectName(QStringLiteral("debugDock"));
    m_debugDock->setWidget(m_debugView);
    addDockWidget(Qt::RightDockWidgetArea, m_debugDock);
    // A tool for administrators: hidden until asked for, and then shown at
    // every start until hidden again.
    m_debugDock->setVisible(consoleConfiguration().value(debugLogShownKey, false).toBool());
    connect(m_debugDock->toggleViewAction(), &QAction::triggered, this, [](bool shown) {
        consoleConfiguration().setValue(debugLogShownKey, shown);
        consoleConfiguration().sync();
    });
    connect(&m_log, &DebugLog::lineAdded, m_debugView, &QPlainTextEdit::appendPlainText);
    for (const QString& line : m_log.lines())
        m_debugView->appendPlainText(line);

    statusBar()->addWidget(m_statusLabel, 1);
    statusBar()->addPermanentWidget(m_statusPanel);
    m_statusPanel->hide();

    m_viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    m_viewMenu->addAction(m_detailDock->toggleViewAction());
    m_viewMenu->addAction(m_debugDock->toggleViewAction());
    m_fileMenu =
        menuBar()
            ->insertMenu(m_viewMenu->menuAction(), new QMenu(QStringLiteral("&File"), this))
            ->menu();
    // What the confirmation dialog remembers, read afresh each time the
    // menu opens: the component adds to it while the console runs.
    m_answersMenu = m_fileMenu->addMenu(QStringLiteral("&Remembered Answers"));
    m_answersMenu->setObjectName(QStringLiteral("rememberedAnswers"));
    connect(m_answersMenu, &QMenu::aboutToShow, this, &MainWindow::fillAnswersMenu);
    m_fileMenu->addSeparator();
    m_exitAction =
        m_fileMenu->addAction(QStringLiteral("E&xit"), QKeySequence::Quit, this, &QWidget::close);

    // The console's own tools, after the component's.
    m_consoleToolbar = addToolBar(QStringLiteral("View"));
    m_consoleToolbar->setObjectName(QStringLiteral("consoleToolbar"));
    m_consoleToolbar->setToolButtonStyle(buttons);
    m_consoleToolbar->addAction(m_debugDock->toggleViewAction());

    m_images = consoleImages(style());
}

// Covers a window destroyed without a close event; after a normal close, shutdown() finds its flag
// set and does nothing.
MainWindow::~MainWindow()
{
    shutdown();
}

bool MainWindow::start()
{
    if (const OpenResult loaded = m_library.load(m_options.componentPath); !loaded.ok) {
        WriteDebugInfo(QStringLiteral("Cannot load component: ") + loaded.error);
        return false;
    }
    // The window stays usable while the component waits on a database.
    m_library.factory()->handleEventsWhileWaiting();
    m_component = m_library.factory()->create(this, nullptr);
    setCentralWidget(m_component->widget());
    buildToolbar();
    buildListMenu();

    if (!m_component->init1(this))
        return true;
    m_component->init2();
    m_component->init3(this, this);
    m_component->LoadData(this);
    const QString title = m_component->GetTitle();
    if (!title.isEmpty())
        setWindowTitle(title + QStringLiteral(" - ") +
                       text(9005, QStringLiteral("Management Console")));
    refreshCheckedTools();
    // The list shows its rows once the window is laid out with them.
    QTimer::singleShot(0, this, &MainWindow::placeDetailPane);
    return true;
}

void MainWindow::buildToolbar()
{
    if (!m_component->HasToolbar())
        return;
    for (const ToolInfo& tool : m_library.tools()) {
        QAction* a = m_toolbar->addAction(tool.caption);
        a->setObjectName(tool.id);
        a->setData(QVariant::fromValue(tool.captionId));
        a->setCheckable(tool.checkable);
        connect(a, &QAction::triggered, this, [this, id = tool.id] { runTool(id); });
        m_tools.insert(tool.id, a);
    }
    const QString disabled = m_component->GetDisabledTools();
    for (const QString& id : disabled.split(QChar(0), Qt::SkipEmptyParts)) {
        if (QAction* a = m_tools.value(id))
            a->setEnabled(false);
    }
}

void MainWindow::buildListMenu()
{
    // The component's commands on its list, with their keys, as its widget
    // offers them; the same actions, so a key works once, wherever it is
    // shown.
    const QList<QAction*> actions = m_component->widget()->actions();
    if (actions.isEmpty())
        return;
    QMenu* menu = new QMenu(text(9035, QStringLiteral("&List")), this);
    menu->setObjectName(QStringLiteral("listMenu"));
    m_listMenu = menu;
    menu->addActions(actions);
    menuBar()->insertMenu(m_viewMenu->menuAction(), menu);
}

QSize MainWindow::firstSize() const
{
    // 1100 by 720 where the screen has room for it; on a smaller screen (or
    // a scaled one: at a scale of 2 a 1600 by 1000 screen is 800 by 500) the
    // room there is, less a margin for the window's frame.
    const QSize wanted(1100, 720);
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return wanted;
    const QSize room = shown->availableGeometry().size() - QSize(8, 16);
    return wanted.boundedTo(room).expandedTo(QSize(480, 320));
}

bool MainWindow::isShortScreen() const
{
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    return shown && shown->availableGeometry().height() < 800;
}

void MainWindow::placeDetailPane()
{
    // Below the list while that leaves the list its rows and the pane a few
    // lines of its own; beside it, a third of the window wide, on a
    // screen too short for both (a 1600 by 1000 screen at a scale of 2).
    QTableView* rows = shownRows();
    if (!rows || !m_detailDock->isVisible() || m_detailDock->isFloating() ||
        dockWidgetArea(m_detailDock) != Qt::BottomDockWidgetArea)
        return;
    const int missing = kShownRows * std::max(1, rows->verticalHeader()->defaultSectionSize()) -
                        rows->viewport()->height();
    const int useful =
        (m_detailDock->height() - m_detail->height()) + 4 * m_detail->fontMetrics().lineSpacing();
    if (m_detailDock->height() - missing >= useful) {
        giveTheListItsRows();
        return;
    }
    // As wide as the component can spare, at most a third of the window.
    const int spare = width() - centralWidget()->minimumSizeHint().width() -
                      style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    const int beside = std::min(width() / 3, spare);
    // Narrower, a page of the pane would wrap at every other word.
    if (beside < 28 * m_detail->fontMetrics().averageCharWidth()) {
        giveTheListItsRows();
        return;
    }
    addDockWidget(Qt::RightDockWidgetArea, m_detailDock);
    resizeDocks({m_detailDock}, {beside}, Qt::Horizontal);
}

QTableView* MainWindow::shownRows() const
{
    // The list of the chosen store: the visible table of the component.
    QTableView* rows = nullptr;
    for (QTableView* view :
         m_component ? m_component->widget()->findChildren<QTableView*>() : QList<QTableView*>()) {
        if (view->isVisible())
            rows = view;
    }
    return rows;
}

void MainWindow::giveTheListItsRows()
{
    QTableView* rows = shownRows();
    if (!rows || !m_detailDock->isVisible() || m_detailDock->isFloating() ||
        dockWidgetArea(m_detailDock) != Qt::BottomDockWidgetArea)
        return;
    const int rowHeight = std::max(1, rows->verticalHeader()->defaultSectionSize());
    const int missing = kShownRows * rowHeight - rows->viewport()->height();
    if (missing <= 0)
        return;
    // The detail pane gives the room, down to its title and two lines of
    // text (the pane's own least height would keep more).
    const int lines = 2 * m_detail->fontMetrics().lineSpacing() + 2 * m_detail->frameWidth();
    m_detail->setMinimumHeight(lines);
    const int least = m_detailDock->height() - m_detail->height() + lines;
    const int height = std::max(least, m_detailDock->height() - missing);
    if (height < m_detailDock->height())
        resizeDocks({m_detailDock}, {height}, Qt::Vertical);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    giveTheListItsRows();
}

// Null before the component exists, and also when its widget does not offer the ListInspection
// interface; callers must check.
ListInspection* MainWindow::list() const
{
    return m_component ? qobject_cast<ListInspection*>(m_component->widget()) : nullptr;
}

void MainWindow::selectRow(int row)
{
    if (ListInspection* l = list())
        l->selectListRow(row);
}

// An invalid since or until stands for no limit on that side. A failed filter is reported on
// stderr and the console carries on.
void MainWindow::setFilter(const QString& text, const QStringList& severities,
                           const QDateTime& since, const QDateTime& until)
{
    if (!m_component)
        return;
    ListInspection* l = list();
    if (!l) {
        std::fprintf(stderr, "logconsole: %s\n", "This component has no list filter.");
        return;
    }
    const InspectionResult result = l->setListFilter(text, severities, since, until, 30000);
    if (!result.done)
        std::fprintf(stderr, "logconsole: %s\n", qPrintable(result.error));
}

void MainWindow::runTool(const QString& id)
{
    if (!m_component)
        return;
    m_component->ProcessToolCommand(id);
    // A click has already flipped a checkable button by itself, so the true state is read back
    // from the component after the command.
    refreshCheckedTools();
}

// Needs m_component; start() and runTool() call it only when there is one.
void MainWindow::refreshCheckedTools()
{
    const QStringList checked = m_component->GetCheckedTools().split(QChar(0), Qt::SkipEmptyParts);
    for (QAction* a : std::as_const(m_tools)) {
        // setChecked emits toggled but not triggered, so this does not run the tool again.
        if (a->isCheckable())
            a->setChecked(checked.contains(a->objectName()));
    }
}

void MainWindow::shutdown()
{
    if (m_component && !m_cleanedUp) {
        // Set before the call, so a close that happens during Cleanup cannot start it a second
        // time.
        m_cleanedUp = true;
        m_component->Cleanup();
    }
}

bool MainWindow::endBackgroundWork(int milliseconds)
{
    shutdown();
    return !m_library.factory() || m_library.factory()->endBackgroundWork(milliseconds);
}

// Cleans up while the widgets still exist, and never refuses the close.
void MainWindow::closeEvent(QCloseEvent* event)
{
    shutdown();
    event->accept();
}

void MainWindow::WriteDebugInfo(const QString& text)
{
    m_log.append(text);
}

QString MainWindow::CallerName() const
{
    return m_options.callerName;
}

QVariant MainWindow::LocalID() const
{
    // An empty option becomes an invalid QVariant, so the component can tell "not set" from a
    // text.
    return m_options.localId.isEmpty() ? QVariant() : QVariant(m_options.localId);
}

void MainWindow::SetComponentVersion(const QString& version)
{
    m_componentVersion = version;
    statusBar()->showMessage(text(9006, QStringLiteral("Log viewer component %1")).arg(version),
                             5000);
}

void MainWindow::SetComponentVersionLevel(const QString&) {}
void MainWindow::SetComponentVersionLevelNumber(const QString&) {}

void MainWindow::SetStringResources(ResourceComponent* resources)
{
    m_stringResources = resources;
    // The blank pane says what fills it, in the component's language.
    m_detail->setPlaceholderText(resources ? resources->GetResourceString(90) : QString());
    applyTexts();
}

QString MainWindow::text(long id, const QString& english) const
{
    const QString t = m_stringResources ? m_stringResources->GetResourceString(id) : QString();
    return t.isEmpty() ? english : t;
}

void MainWindow::applyTexts()
{
    m_fileMenu->setTitle(text(9000, QStringLiteral("&File")));
    m_exitAction->setText(text(9001, QStringLiteral("E&xit")));
    m_viewMenu->setTitle(text(9002, QStringLiteral("&View")));
    if (m_listMenu)
        m_listMenu->setTitle(text(9035, QStringLiteral("&List")));
    m_answersMenu->setTitle(text(9020, QStringLiteral("&Remembered Answers")));
    // A dock's toggle in the menu and on the toolbar carries its title.
    m_detailDock->setWindowTitle(text(9003, QStringLiteral("Detail")));
    m_debugDock->setWindowTitle(text(9004, QStringLiteral("Debug Log")));
    m_toolbar->setWindowTitle(text(9007, QStringLiteral("Log")));
    m_consoleToolbar->setWindowTitle(text(9008, QStringLiteral("View")));
    // The component says its version before its table is loaded.
    if (!m_componentVersion.isEmpty())
        statusBar()->showMessage(
            text(9006, QStringLiteral("Log viewer component %1")).arg(m_componentVersion), 5000);
    for (QAction* a : std::as_const(m_tools)) {
        const long id = a->data().value<long>();
        if (id != 0)
            a->setText(text(id, a->text()));
    }
}

void MainWindow::fillAnswersMenu()
{
    m_answersMenu->clear();
    const QString file = RememberedAnswers::optionsFileOf(m_options.componentPath);
    const QList<RememberedAnswers::Answer> answers = RememberedAnswers::read(file);
    const auto addLine = [this](const QString& line) {
        // Lines to read, not commands: each says what an answer does.
        m_answersMenu->addAction(line)->setEnabled(false);
    };
    if (answers.isEmpty())
        addLine(text(9021, QStringLiteral("No answers are remembered: every action asks first.")));
    for (const RememberedAnswers::Answer& a : answers) {
        const QString key = a.key.toUpper();
        if (key == QLatin1String("CLEARLOGS"))
            addLine(
                text(9024, QStringLiteral("CLEARLOGS: Clear Log hides the events without asking")));
        else if (key == QLatin1String("DELETELOGS"))
            addLine(text(9025, QStringLiteral(
                                   "DELETELOGS: Delete Log deletes the log files without asking")));
        else if (key == QLatin1String("STARTSERVICE"))
            addLine(text(9026, QStringLiteral("STARTSERVICE: starting a stopped event service is "
                                              "not offered")));
        else
            addLine(text(9027, QStringLiteral("%1: remembered")).arg(a.key));
    }
    m_answersMenu->addSeparator();
    addLine(text(9022, QStringLiteral("Kept in %1")).arg(QDir::toNativeSeparators(file)));
    addLine(text(
        9023,
        QStringLiteral("An administrator removes one with: logview confirmations --forget KEY")));
}

void MainWindow::UseDetail(qint16 use)
{
    m_detailDock->setVisible(use != 0);
}

ConsoleColor MainWindow::GetShortcutBackColor()
{
    // Read from the palette at each call, so it follows the dark or light scheme in force.
    return toConsoleColor(palette().color(QPalette::AlternateBase));
}

ConsoleColor MainWindow::GetShortcutForeColor()
{
    return toConsoleColor(palette().color(QPalette::Highlight));
}

DetailPane* MainWindow::Detail()
{
    // The window is its own detail pane: DisplayBlank and DisplayString below fill the browser in
    // the dock.
    return this;
}

QVariant MainWindow::IsDetailVisible(qint16)
{
    // isVisible is also false while the whole window is hidden, even if the dock was switched on.
    return m_detailDock->isVisible();
}

void MainWindow::UpdateStatusPanel(const QString& text)
{
    m_statusPanel->setText(text);
    m_statusPanel->show();
}

void MainWindow::RemoveStatusPanel()
{
    m_statusPanel->clear();
    m_statusPanel->hide();
}

void MainWindow::EnableTool(const QString& toolId, bool enabled)
{
    if (QAction* a = m_tools.value(toolId))
        a->setEnabled(enabled);
}

void MainWindow::SetToolsImageID(const QString& toolId, qint16 a, qint16, qint16, qint16)
{
    // Only the first picture number is used. It counts from 1, so 30 takes m_images.at(29); a
    // number outside the list leaves the icon as it was.
    if (a < 1 || a > m_images.size())
        return;
    if (toolId == QLatin1String("ID_LOG_Shortcut"))
        setWindowIcon(m_images.at(a - 1));
    else if (QAction* action = m_tools.value(toolId))
        action->setIcon(m_images.at(a - 1));
}

void MainWindow::DisplayBlank(qint16)
{
    // An empty pane shows the placeholder text set by SetStringResources.
    m_detail->clear();
}

void MainWindow::DisplayString(qint16, const QString& page)
{
    // Pictures in the page are fetched through DetailBrowser::loadResource, which picks the larger
    // ones on dense screens.
    m_detail->setHtml(page);
}

int MainWindow::ListImagesCount() const
{
    return static_cast<int>(m_images.size());
}

void MainWindow::ListImagesAdd(int index, const QIcon& picture)
{
    // One past the end is allowed and appends: with 40 pictures, 1 to 41 are valid. Inserting
    // lower down moves the later pictures up by one, so numbers noted earlier then mean other
    // pictures.
    if (index < 1 || index > m_images.size() + 1)
        RuntimeError::raise(RuntimeError::SubscriptOutOfRange,
                            QStringLiteral("Subscript out of range"));
    m_images.insert(index - 1, picture);
}

void MainWindow::setCaption(const QString& caption)
{
    m_statusLabel->setText(caption);
    // Paints at once instead of waiting for the event loop, so the caption shows even if the
    // caller goes straight on with long work.
    m_statusLabel->repaint();
}
