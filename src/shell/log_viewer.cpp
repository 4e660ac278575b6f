#include "shell/log_viewer.h"

#include "datasource/frm_datasource.h"
#include "detail/event_detail.h"
#include "detail/html_color.h"
#include "detail/local_event_source.h"
#include "listview/event_lists.h"
#include "listview/list_copy.h"
#include "listview/list_filter.h"
#include "listview/list_input.h"
#include "listview/new_events.h"
#include "listview/timeline_feed.h"
#include "maintenance/confirm.h"
#include "maintenance/export_run.h"
#include "maintenance/frm_export.h"
#include "maintenance/service_control.h"
#include "maintenance/support_export.h"
#include "platform/component_error.h"
#include "platform/console_host.h"
#include "platform/general_date.h"
#include "platform/grid.h"
#include "platform/month_view.h"
#include "platform/odbc_database.h"
#include "platform/systemd_service_manager.h"
#include "platform/unixodbc_installer.h"
#include "platform/xbase.h"
#include "search/calendar_shading.h"
#include "search/find_panel.h"
#include "search/search_in_list.h"
#include "shell/localized_resources.h"
#include "shell/odbc_event_source.h"
#include "shell/qt_user_dialogs.h"
#include "shell/thread_state.h"
#include "shell/toolbar_images.h"
#include "store/local_log_store.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/odbc_row_source.h"
#include "store/odbc/search_statements.h"
#include "store/timeline_counts.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>

#ifndef LOGVIEWER_CALLER_CODE
#error "LOGVIEWER_CALLER_CODE must be defined by the build"
#endif

namespace
{

constexpr quint16 versionMajor = LOGVIEWER_VERSION_MAJOR;
constexpr quint16 versionMinor = LOGVIEWER_VERSION_MINOR;
constexpr quint16 versionRevision = LOGVIEWER_VERSION_PATCH;

ConsoleHost* host()
{
    return threadState().host;
}

// The host, for a step that cannot go on without one.
ConsoleHost& requireHost()
{
    ConsoleHost* h = host();
    if (!h)
        RuntimeError::raise(RuntimeError::ObjectNotSet, RuntimeError::objectNotSetText());
    return *h;
}

// The locale's long date without the weekday: "March 5 2004" in US English,
// "5. März 2004" in German.
QString labelDate(QDate d)
{
    const QLocale locale;
    return locale.toString(d, GeneralDate::longDateFormat(locale));
}

// The database list fetches its rows in blocks and can sort only the rows
// it has; the database hands them over newest first, so the first screen
// shows the newest events of the whole result, as the list's own order
// would.
SearchStatement newestFirst(SearchStatement statement)
{
    statement.sql += QStringLiteral(" ORDER BY evtDate DESC");
    return statement;
}

const QString popupId = QStringLiteral("ID_Popup");
const QString popup2Id = QStringLiteral("ID_Popup2");

} // namespace

LogViewer::LogViewer(ComponentEnvironment env, QWidget* parent)
    : QWidget(parent), m_env(std::move(env)),
      m_settings(*(m_env.machineStore ? m_env.machineStore
                                      : (m_env.machineStore = std::make_shared<RegFileMachineStore>(
                                             RegFileMachineStore::defaultPath()))),
                 m_env.componentFolder),
      m_findPanel(new FindPanel(this)), m_grid(new EventGrid(this)), m_grid2(new EventGrid(this))
{
    setObjectName(QStringLiteral("LogViewer"));
    if (!m_env.serviceManager)
        m_env.serviceManager = std::make_shared<SystemdServiceManager>();
    if (!m_env.serviceClock)
        m_env.serviceClock = std::make_shared<SteadyServiceClock>();
    if (!m_env.resourceFactory)
        m_env.resourceFactory = std::make_shared<FolderResourceFactory>(
            QDir(m_env.componentFolder).filePath(QStringLiteral("resources")));
    m_imgToolbarImages = componentToolbarImages();

    m_localStore = std::make_unique<LocalLogStore>([] { return makeFoxProLibrary(); },
                                                   [this](const QString& l) { writeDebug(l); },
                                                   threadState().codeWords);
    m_localEvents = std::make_unique<LocalEventSource>(*m_localStore);
    m_detail = std::make_unique<EventDetail>(m_env.componentFolder,
                                             [this](const QString& l) { writeDebug(l); });

    // The database list and what it reads through.
    const auto connectionString = [] {
        const ThreadState& state = threadState();
        return BuildConnectionString(state.DSN, state.UID, state.PWD);
    };
    const auto databases = [this] {
        return m_env.databaseFactory ? m_env.databaseFactory() : std::make_unique<OdbcDatabase>();
    };
    // Sessions that cannot write and that never wait on a server for ever,
    // until the settings say otherwise (ODBCTimeout).
    DatabaseOpenOptions openOptions;
    openOptions.loginTimeoutSeconds = defaultDatabaseTimeoutSeconds;
    openOptions.queryTimeoutSeconds = defaultDatabaseTimeoutSeconds;
    openOptions.readOnly = true;
    m_odbcStore = std::make_unique<OdbcLogStore>(
        databases, connectionString, [this](const QString& l) { writeDebug(l); }, openOptions);
    if (m_env.odbcClock)
        m_odbcStore->setClock(m_env.odbcClock);
    m_odbcStore->setReachabilityListener(
        [this](bool reachable) { showDatabaseReachable(reachable); });
    // One login per painted row is slow on a server; the lookup connection
    // stays open between rows.
    m_odbcStore->setKeepLookupOpen(true);
    m_grid2Rows = std::make_unique<OdbcRowSource>(
        databases, [this](const QString& l) { writeDebug(l); }, 200, openOptions);
    m_odbcIdle.setSingleShot(true);
    m_odbcIdle.setInterval(std::max(0, m_env.odbcIdleMs));
    connect(&m_odbcIdle, &QTimer::timeout, this, [this] { m_grid2Rows->endCursor(); });
    m_grid2Rows->setReadListener([this] { m_odbcIdle.start(); });
    m_odbcEvents = std::make_unique<OdbcEventSource>(*m_grid2Rows, *m_odbcStore);
    m_grid2->setRowSource(m_grid2Rows.get());
    m_grid2->setShownValueReader(
        [this](int column, const GridRowSource& source, qint32 row) -> std::optional<QString> {
            return FetchShownValue(
                column + 1, source, row, threadState().codeWords, *m_odbcStore,
                [this](const QString& l) { writeDebug(l); }, &m_refIds);
        });

    // The find panel and the lists are placed by UserControl_Resize.
    m_findPanel->hide();
    m_findPanel->relayout = [this] { UserControl_Resize(); };
    FindPanel& panel = *m_findPanel;
    connect(panel.SSCommand4, &QPushButton::clicked, this,
            [this] { m_findPanel->ToggleFindPanel(); });
    connect(panel.SSCommand5, &QPushButton::clicked, this,
            [this] { m_findPanel->ShowDateRangeView(); });
    connect(panel.SSCommand88, &QPushButton::clicked, this,
            [this] { m_findPanel->ShowSimpleSearchView(); });
    connect(panel.SSCommand1, &QPushButton::clicked, this,
            [this] { runOdbcSearch([this] { RunSimpleSearch(); }, nullptr); });
    connect(panel.SSCommand2, &QPushButton::clicked, this,
            [this] { runOdbcSearch([this] { ClearSearch(); }, nullptr); });
    connect(panel.MonthView1, &MonthView::dateClicked, this,
            [this] { runOdbcSearch([this] { RunDateRangeSearch(); }, nullptr); });
    connect(&m_timer2, &ComponentTimer::Timer, this, &LogViewer::OnTimer2);
    connect(&m_timer3, &ComponentTimer::Timer, this,
            [] { OdbcLogStore::PermitCheckTick(threadState().checkPermitted); });
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid2->setObjectName(QStringLiteral("grid2"));
    // Both lists stay hidden until a store is chosen.
    m_grid->hide();
    m_grid2->hide();
    m_grid->setRowReader(
        [this](qint32 position, QStringList& values) { readLocalRow(position, values); },
        [this](qint32 position, int column) { return localSortValue(position, column); });
    ListFilter::Hooks filterHooks;
    filterHooks.text = ResourceText;
    filterHooks.localShown = [] { return threadState().Type != StoreType::Database; };
    filterHooks.logPath = [this] { return m_localStore->logPath(); };
    filterHooks.firstRecord = [this] { return m_localStore->FirstRecord(); };
    filterHooks.storeRows = [this] {
        return m_localStore->IsOpen() ? m_localStore->RecordCount() - m_localStore->FirstRecord()
                                      : 0;
    };
    filterHooks.requeryDatabase = [this] {
        if (!m_grid2->isHidden())
            runOdbcSearch([this] { requeryOdbcList(); }, nullptr);
    };
    filterHooks.writeDebug = [this](const QString& l) { writeDebug(l); };
    filterHooks.tableRows = [] { return static_cast<qint64>(threadState().lastKnownCount); };
    m_listFilter = new ListFilter(
        this, *m_grid, *m_grid2, *m_grid2Rows, *m_localStore, [] { return makeFoxProLibrary(); },
        threadState().codeWords, std::move(filterHooks));
    // The dates the list sorts by come in one pass over the table's date
    // field, not from the rows' texts.
    m_grid->setSortKeyBlockReader([this](int column, qint32 first, qint32 count,
                                         std::int64_t* keys) {
        if (column != 0)
            return false;
        if (!m_listFilter || !m_listFilter->isFiltering())
            return m_localStore->ReadDateKeys(first, count, keys);
        // Under a filter the grid's positions are places among the
        // matching rows: the dates come run by run of adjacent records.
        qint32 i = 0;
        while (i < count) {
            const qint32 start = m_listFilter->storePosition(first + i);
            qint32 run = 1;
            while (i + run < count && m_listFilter->storePosition(first + i + run) == start + run)
                ++run;
            if (start == 0 || !m_localStore->ReadDateKeys(start, run, keys + i))
                return false;
            i += run;
        }
        return true;
    });
    // A timeline above each list; dragging across it sets the time window.
    TimelineFeed* localTimeline =
        attachLocalTimeline(*m_grid, *m_localStore, ResourceText, [this](qint32 gridPosition) {
            return m_listFilter->storePosition(gridPosition);
        });
    attachOdbcTimeline(*m_grid2, *m_odbcStore, *m_grid2Rows, ResourceText,
                       [this](const QString& l) { writeDebug(l); });
    connect(m_listFilter, &ListFilter::filterChanged, this,
            [this, localTimeline](const EventFilter& f) {
                localTimeline->invalidate();
                markTimeWindow(f);
            });
    for (EventGrid* list : {m_grid, m_grid2})
        connect(qobject_cast<TimelineStrip*>(list->topStrip()), &TimelineStrip::windowChosen, this,
                &LogViewer::setTimeWindow);
    new CalendarShading(*m_findPanel->MonthView1, *m_grid2, *m_odbcStore, *m_grid2Rows,
                        [this](const QString& l) { writeDebug(l); });
    connect(m_grid, &EventGrid::currentRowChanged, this, &LogViewer::OnLocalSelectionChanged);
    connect(m_grid2, &EventGrid::currentRowChanged, this, &LogViewer::OnOdbcSelectionChanged);
    for (EventGrid* list : {m_grid, m_grid2}) {
        connect(list, &EventGrid::keyPressed, this, [this](int key, Qt::KeyboardModifiers mods) {
            OnListKey(ListInput::keyCode(key), ListInput::shiftState(mods));
        });
    }
    connect(m_grid, &EventGrid::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y) {
                ShowGridContextMenu(ListInput::buttonCode(button), ListInput::shiftState(mods), x,
                                    y);
            });
    connect(&m_timer1, &ComponentTimer::Timer, this, &LogViewer::RefreshLocal);

    m_popup = new QMenu(this);
    m_popup->setObjectName(popupId);
    const std::pair<const char*, const char*> items[] = {{"ID_Expand", "Expand"},
                                                         {"ID_Collapse", "Collapse"},
                                                         {nullptr, nullptr},
                                                         {"ID_ExpandAll", "ExpandAll"},
                                                         {"ID_CollapseAll", "CollapseAll"}};
    for (const auto& [id, text] : items) {
        if (!id) {
            m_popup->addSeparator();
            continue;
        }
        QAction* a = m_popup->addAction(QLatin1String(text));
        a->setObjectName(QLatin1String(id));
    }
    m_popup2 = new QMenu(this);
    m_popup2->setObjectName(popup2Id);
    m_popup2->addAction(QStringLiteral("SupportExport"))
        ->setObjectName(QStringLiteral("ID_SupportExport"));
    for (QMenu* menu : {m_popup, m_popup2}) {
        connect(menu, &QMenu::triggered, this,
                [this](QAction* a) { ProcessToolCommand(a->objectName()); });
    }
    // Copying from either list; the database list's menu is its own.
    m_copy = new ListCopyActions(*m_grid, m_popup2, this);
    m_copy2 = new ListCopyActions(*m_grid2, nullptr, this);
    m_listFilter->setDatabaseMenu(m_copy2->ownMenu());
    // Following new events, with the refresh's time and count in the
    // console's status panel.
    m_follow = new NewEventsFollower(*m_grid, ResourceText, QString(), this);
    m_follow2 = new NewEventsFollower(*m_grid2, ResourceText, QStringLiteral("ID"), this);
    for (NewEventsFollower* f : {m_follow, m_follow2}) {
        f->setStatusWriter([](const QString& text) {
            if (ConsoleHost* h = host())
                h->UpdateStatusPanel(text);
        });
    }
}

LogViewer::~LogViewer()
{
    // The lists are child widgets and outlive the members they read from:
    // cut them off first.
    m_grid2->setRowSource(nullptr);
    m_grid2->setShownValueReader({});
    m_grid->setSortKeyBlockReader({});
    m_grid->setRowReader({});
    // The filter takes its narrowing off the database list's rows when it
    // goes, so it must go while they are still there.
    delete m_listFilter;
    m_listFilter = nullptr;
}

QString LogViewer::callerCode()
{
    return QStringLiteral(LOGVIEWER_CALLER_CODE);
}

QString LogViewer::versionText()
{
    return QStringLiteral("%1.%2.%3").arg(versionMajor).arg(versionMinor).arg(versionRevision);
}

void LogViewer::writeDebug(const QString& line) const
{
    if (ConsoleHost* h = host())
        h->WriteDebugInfo(line);
}

bool LogViewer::callerMatches() const
{
    return requireHost().CallerName() == callerCode();
}

void LogViewer::letEventsRun()
{
    QApplication::processEvents();
}

QMenu* LogViewer::popupMenu(const QString& id) const
{
    if (id == popupId)
        return m_popup;
    if (id == popup2Id)
        return m_popup2;
    return nullptr;
}

bool LogViewer::init1(ConsoleHost* pSelf)
{
    bool result = false;
    bool stop = false;
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 210 - "));
    trap([&] { threadState().host = pSelf; });
    trap([&] { writeDebug(QStringLiteral("Version ") + versionText()); });
    trap([&] { writeDebug(QStringLiteral("Initializing component.")); });
    trap([&] {
        if (!callerMatches()) {
            writeDebug(QStringLiteral("Initialization error - 100"));
            stop = true;
        }
    });
    if (stop)
        return false;
    trap([&] { m_appTitle = QStringLiteral("Log Viewer"); });
    trap([&] {
        if (!LocalizedResources::LoadResources(requireHost(), *m_env.resourceFactory, dialogs(),
                                               m_appTitle)) {
            writeDebug(QStringLiteral("Error loading localized resources."));
            stop = true;
        }
    });
    if (stop)
        return false;
    trap([&] {
        if (threadState().locale != LocalizedResources::fallbackLocale)
            ApplyLocaleFont(*this, [this](const QString& l) { writeDebug(l); });
    });
    trap([&] {
        ConsoleHost& h = requireHost();
        h.SetComponentVersion(versionText());
        h.SetComponentVersionLevel(QString());
        h.SetComponentVersionLevelNumber(QString());
    });
    trap([&] { m_appTitle = ResourceText(1); });
    trap([&] { requireHost().SetStringResources(threadState().resources.get()); });
    trap([&] { requireHost().UseDetail(1); });
    trap([&] { result = true; });
    return result;
}

bool LogViewer::init2()
{
    bool result = false;
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 220 - "));
    trap([&] { result = host() != nullptr; });
    return result;
}

bool LogViewer::init3(QObject* frm, ConsoleImageList* ImageList)
{
    bool result = false;
    bool gridFailed = false;
    ThreadState& state = threadState();
    FindPanel& panel = *m_findPanel;
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 230 - "));

    trap([&] { m_frm = frm; });
    trap([&] {
        SettingsTargets into;
        into.ConsolePath = &m_ConsolePath;
        into.LogPath = &state.LogPath;
        into.Type = &state.Type;
        into.DSN = &state.DSN;
        into.UID = &state.UID;
        into.PWD = &state.PWD;
        into.MaxRead = &m_MaxRead;
        into.storeChoiceRead = &m_storeChoiceRead;
        into.setTimer2Interval = [this](int ms) { m_timer2.setInterval(ms); };
        into.setTimer3Interval = [this](int ms) { m_timer3.setInterval(ms); };
        into.setTimer1Interval = [this](int ms) { m_timer1.setInterval(ms); };
        into.setDatabaseTimeout = [this](int seconds) {
            DatabaseOpenOptions options = m_odbcStore->openOptions();
            options.loginTimeoutSeconds = seconds;
            options.queryTimeoutSeconds = seconds;
            m_odbcStore->setOpenOptions(options);
            m_grid2Rows->setOpenOptions(options);
        };
        m_settings.ReadSettings(into, [this](const QString& l) { writeDebug(l); });
    });
    // What Cleanup compares with, so that it writes back only what the user
    // changed.
    if (m_storeChoiceRead)
        m_storeChoiceAsRead = StoreChoice{state.Type, state.DSN};
    trap([&] { LoadCodeWords(state.codeWords); });
    trap([&] { ApplyFindPanelCaptions(panel); });
    trap([&] { panel.LayoutFindPanel(); });
    trap([&] { panel.setCalendarHeight(0); });
    trap([&] { state.selectedPosition = 0; });
    trap([&] {
        if (!initGrid()) {
            writeDebug(QStringLiteral("Initialization of grid failed."));
            gridFailed = true;
        }
    });
    if (gridFailed)
        return false;
    trap([&] {
        QPalette p = panel.picFindFrame->palette();
        p.setColor(QPalette::Window, fromConsoleColor(requireHost().GetShortcutBackColor()));
        panel.picFindFrame->setPalette(p);
    });
    trap([&] {
        // Background style 0: the tab button lets the frame's colour through.
        panel.SSCommand5->setFlat(true);
        panel.SSCommand5->setAutoFillBackground(false);
    });
    trap([&] {
        panel.lblCurrentSearch->setText(labelDate(panel.MonthView1->selStart()) + QLatin1Char(' ') +
                                        ResourceText(6009) + QLatin1Char(' ') +
                                        labelDate(panel.MonthView1->selEnd()));
    });
    trap([&] {
        for (QWidget* w : {static_cast<QWidget*>(panel.lblCurrentSearch),
                           static_cast<QWidget*>(panel.SSCommand4)}) {
            QPalette p = w->palette();
            const QColor fore = fromConsoleColor(requireHost().GetShortcutForeColor());
            p.setColor(QPalette::WindowText, fore);
            p.setColor(QPalette::ButtonText, fore);
            w->setPalette(p);
            panel.setShortcutForeColor(fore);
        }
    });
    trap([&] {
        panel.MonthView1->setTitleBackColor(fromConsoleColor(requireHost().GetShortcutBackColor()));
        panel.MonthView1->setTitleForeColor(fromConsoleColor(requireHost().GetShortcutForeColor()));
    });
    trap([&] { m_foreHtml = HtmlColor(requireHost().GetShortcutForeColor()); });
    trap([&] { m_backHtml = HtmlColor(requireHost().GetShortcutBackColor()); });
    m_detail->setColorTexts(m_foreHtml, m_backHtml);
    trap([&] { AddToolbarImages(ImageList); });
    trap([&] { InitContextMenu(); });
    trap([&] { FillSearchInList(*panel.cmbSearchIn, ResourceText); });
    trap([&] { writeDebug(QStringLiteral("Initializion complete.")); });
    trap([&] { result = true; });
    return result;
}

bool LogViewer::LoadData(StatusLabel* lblStatus)
{
    if (!host())
        return false;
    bool result = false;
    bool stop = false;
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 240 - "));
    auto setStatus = [&](const QString& text) {
        if (!lblStatus)
            RuntimeError::raise(RuntimeError::ObjectRequired, QStringLiteral("Object required"));
        lblStatus->setCaption(text);
    };

    trap([&] { writeDebug(QStringLiteral("Loading data.")); });
    trap([&] {
        if (!callerMatches()) {
            writeDebug(QStringLiteral("Initialization error - 100"));
            stop = true;
        }
    });
    if (stop)
        return false;
    trap([&] { LoadLayouts(); });
    trap([&] { threadState().checkPermitted = true; });
    trap([&] {
        setStatus(ResourceText(500));
        letEventsRun();
    });
    trap([&] { ChooseStore(); });
    trap([&] {
        setStatus(QString());
        letEventsRun();
    });
    trap([&] {
        m_resort = m_settings.ReadIni(QStringLiteral("General"), QStringLiteral("Resort"),
                                      QStringLiteral("1"));
    });
    trap([&] { blankDetail(); });
    trap([&] { writeDebug(QStringLiteral("Loading data complete.")); });
    trap([&] { OfferServiceStart(lblStatus); });
    trap([&] { result = true; });
    return result;
}

QString LogViewer::GetTitle()
{
    return ResourceText(1);
}

bool LogViewer::DisableComponent()
{
    // Hiding the local list is all; timers and the database list keep their
    // state.
    m_grid->hide();
    return false;
}

bool LogViewer::Cleanup()
{
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 200 - "));
    trap([&] { m_timer1.setEnabled(false); });
    trap([&] { writeDebug(QStringLiteral("Starting cleanup.")); });
    trap([&] { CloseLocalStore(); });
    trap([&] { SaveLayouts(); });
    trap([&] { writeDebug(QStringLiteral("Component exit.")); });
    return false;
}

QVariant LogViewer::ProcessTreeEvent(const QVariant&)
{
    return {};
}

void LogViewer::ProcessGBCommand(const QString&, const QString&, const QString&) {}

bool LogViewer::InitContextMenu()
{
    const std::pair<const char*, long> texts[] = {{"ID_Expand", 50},
                                                  {"ID_Collapse", 52},
                                                  {"ID_ExpandAll", 51},
                                                  {"ID_CollapseAll", 53},
                                                  {"ID_SupportExport", 54}};
    for (const auto& [id, resId] : texts) {
        for (QMenu* menu : {m_popup, m_popup2}) {
            for (QAction* a : menu->actions()) {
                if (a->objectName() == QLatin1String(id))
                    a->setText(ResourceText(resId));
            }
        }
    }
    m_copy->setTexts(ResourceText);
    m_copy2->setTexts(ResourceText);
    return false;
}

QString LogViewer::GetGlobalCommands()
{
    return {};
}

bool LogViewer::HasToolbar()
{
    return true;
}

QString LogViewer::GetDisabledTools()
{
    return {};
}

QString LogViewer::GetCheckedTools()
{
    return EventLists::checkedTools(*m_grid);
}

bool LogViewer::ProcessToolCommand(const QString& sToolID)
{
    // A command that fails says so in the debug log: a failure must not
    // reach the console's event loop, where nothing could take it.
    FailureTrap trap([this](const QString& l) { writeDebug(l); },
                     sToolID + QStringLiteral(" failed - "));
    trap([&] { runToolCommand(sToolID); });
    return false;
}

void LogViewer::runToolCommand(const QString& sToolID)
{
    static const char* const order[] = {"ID_Expand",        "ID_ExpandAll",      "ID_Collapse",
                                        "ID_CollapseAll",   "ID_Log_GroupByBox", "ID_Log_RecordNav",
                                        "ID_Log_Export",    "ID_Log_Datasource", "ID_Log_Find",
                                        "ID_SupportExport", "ID_Log_Delete",     "ID_Log_Clear"};
    for (const char* id : order) {
        if (sToolID != QLatin1String(id))
            continue;
        if (sToolID == QLatin1String("ID_Expand")) {
            m_grid->setExpanded(m_grid->currentRow(), true);
        } else if (sToolID == QLatin1String("ID_Collapse")) {
            m_grid->setExpanded(m_grid->currentRow(), false);
        } else if (sToolID == QLatin1String("ID_ExpandAll")) {
            m_grid->expandAll();
        } else if (sToolID == QLatin1String("ID_CollapseAll")) {
            m_grid->collapseAll();
        } else if (sToolID == QLatin1String("ID_Log_GroupByBox")) {
            EventLists::ToggleGroupByBox(*m_grid, *m_grid2);
        } else if (sToolID == QLatin1String("ID_Log_RecordNav")) {
            EventLists::ToggleRecordNavigator(*m_grid, *m_grid2);
        } else if (sToolID == QLatin1String("ID_Log_Export")) {
            RunExportTool();
        } else if (sToolID == QLatin1String("ID_Log_Datasource")) {
            ShowDatasourceDialog();
            ChooseStore();
        } else if (sToolID == QLatin1String("ID_Log_Find")) {
            m_findPanel->ToggleFindPanel();
        } else if (sToolID == QLatin1String("ID_SupportExport")) {
            SupportExport();
        } else if (sToolID == QLatin1String("ID_Log_Delete")) {
            DeleteLogs();
        } else if (sToolID == QLatin1String("ID_Log_Clear")) {
            ClearLogs();
        }
        break;
    }
}

bool LogViewer::initGrid()
{
    m_gridsBuilt = true;
    return EventLists::initGrid(*m_grid, *m_grid2, host(), ResourceText,
                                [this](const QString& l) { writeDebug(l); });
}

void LogViewer::SetColumnVisibility(const QString& strColName, const QString& strVisible)
{
    EventLists::SetColumnVisibility(*m_grid2, strColName, strVisible);
}

void LogViewer::LoadLayouts()
{
    EventLists::LoadLayouts(*m_grid, *m_grid2, m_env.componentFolder, m_settings.optionsPath(),
                            [this](const QString& l) { writeDebug(l); });
}

void LogViewer::SaveLayouts()
{
    // Lists that were never built (a start that stopped before init3) have
    // no layout; saving theirs would replace the user's with an empty one.
    if (m_gridsBuilt)
        EventLists::SaveLayouts(*m_grid, *m_grid2, m_env.componentFolder,
                                [this](const QString& l) { writeDebug(l); });
    // The store choice, which the data source dialog may have changed.
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 150 - "));
    trap([&] {
        // A start that never read the store choice (it stopped before, or at
        // a setting that was no number) has nothing to write back: writing
        // its empty values would erase the administrator's choice.
        const ThreadState& state = threadState();
        if (!m_storeChoiceRead || state.Type == StoreType::Unset)
            return;
        m_settings.WriteStoreChoice({state.Type, state.DSN},
                                    m_storeChoiceAsRead ? &*m_storeChoiceAsRead : nullptr,
                                    [this](const QString& l) { writeDebug(l); });
    });
}

void LogViewer::ChooseStore()
{
    const StoreType type = threadState().Type;
    if (m_grid->isHidden() && type == StoreType::Local) {
        OpenLocalList();
        HideOdbcList();
    }
    if (type == StoreType::Database) {
        HideLocalList();
        OpenOdbcList();
    }
    m_listFilter->storeChosen(type != StoreType::Database ? *m_grid : *m_grid2);
    layOut();
}

void LogViewer::OpenLocalList()
{
    // A list hidden by DisableComponent keeps its store open; it opens anew.
    if (m_localStore->hasContext())
        m_localStore->Close();
    m_localStore->setLogPath(threadState().LogPath);
    m_localStore->setMaxRead(m_MaxRead);
    m_localStore->Open();
    m_listFilter->localStoreReopened();
    // "Log files not found." says what; the next line says where to look.
    if (m_localStore->hasContext() && !m_localStore->IsOpen())
        writeDebug(FailureTrap::contextLine(m_settings.LogPathContext(threadState().LogPath)));
    m_follow->startOver();
    RefreshLocal();
    m_timer1.setEnabled(true);
    m_grid->show();
}

void LogViewer::HideLocalList()
{
    m_grid->hide();
    m_timer1.setEnabled(false);
    if (std::exchange(m_localMissingShown, false))
        requireHost().RemoveStatusPanel();
    if (m_localStore->hasContext()) {
        m_localStore->Close();
        m_grid->setRowCount(0);
    }
}

void LogViewer::OpenOdbcList()
{
    m_findPanel->OpenFindPanel();
    requireHost().EnableTool(QStringLiteral("ID_Log_Find"), true);
    m_grid2Rows->setConnectionString(m_odbcStore->BuildConnectionString());
    // A data source that cannot be read leaves the list empty; the failure
    // reaches the caller's line, and the change check tries again.
    struct Finish {
        LogViewer* v;
        ~Finish()
        {
            v->m_timer2.setEnabled(true);
            v->m_timer3.setEnabled(true);
            v->m_grid2->show();
            threadState().lastKnownCount = v->m_grid2Rows->rowCount();
        }
    } finish{this};
    ShowDefaultDateRange();
}

void LogViewer::HideOdbcList()
{
    m_findPanel->HideFindPanel();
    requireHost().EnableTool(QStringLiteral("ID_Log_Find"), false);
    m_timer2.setEnabled(false);
    m_timer3.setEnabled(false);
    m_grid2->hide();
    m_follow2->reset();
    // The word about the database goes with its list.
    if (!m_odbcStore->isReachable())
        showDatabaseReachable(true);
    m_odbcIdle.stop();
    // An unfinished cursor would hold a transaction open on the server.
    m_refIds.clear();
    m_grid2Rows->clear();
    m_grid2->refresh();
}

void LogViewer::layOut()
{
    UserControl_Resize();
}

void LogViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void LogViewer::UserControl_Resize()
{
    const int w = width();
    const int h = height();
    const int frameBottom = m_findPanel->isHidden() ? 4 : m_findPanel->UserControl_Resize(w, h);
    if (m_findPanel->isHidden())
        m_findPanel->UserControl_Resize(w, h);
    for (EventGrid* list : {m_grid, m_grid2}) {
        const int listHeight = 2 + frameBottom < h ? h - 2 - frameBottom : list->height();
        list->setGeometry(1, frameBottom + 1, w - 2, listHeight);
    }
}

void LogViewer::OnTimer2()
{
    ThreadState& state = threadState();
    ChangeCheckHooks hooks;
    hooks.setTimer3Enabled = [this](bool on) { m_timer3.setEnabled(on); };
    hooks.requery = [this] {
        const NewEventsFollower::Look look = m_follow2->look();
        requeryOdbcList(true);
        m_follow2->settle(look);
    };
    hooks.checkIntervalMs = m_timer2.interval();
    hooks.longestPauseMs = m_timer3.interval();
    const bool checks = state.checkPermitted;
    m_odbcStore->ChangeCheckTick(state.checkPermitted, state.lastKnownCount, hooks);
    // While the database cannot be reached the status panel says so; the
    // time of the last look comes back with the database.
    if (checks && m_odbcStore->isReachable())
        m_follow2->refreshed();
}

void LogViewer::requeryOdbcList(bool keepRows)
{
    // The first block of rows arrives before the call returns; the busy
    // pointer shows while the database works on it.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    m_odbcIdle.stop();
    if (keepRows) {
        // The reference identifiers shown stay until the new rows are in.
        m_grid2Rows->refetchKeepingRows();
        m_refIds.clear();
    } else {
        m_refIds.clear();
        m_grid2Rows->refetch();
    }
    m_grid2->refresh();
    m_listFilter->databaseRequeried();
}

void LogViewer::showDatabaseReachable(bool reachable)
{
    FailureTrap trap([this](const QString& l) { writeDebug(l); },
                     QStringLiteral("Status panel failed - "));
    if (!host())
        return;
    if (reachable)
        trap([&] { host()->RemoveStatusPanel(); });
    else
        trap([&] { host()->UpdateStatusPanel(ResourceText(85)); });
}

bool LogViewer::runOdbcSearch(const std::function<void()>& search, QString* error)
{
    // A search the database rejects leaves the list empty and says why in
    // the debug log; it never reaches the event loop.
    try {
        m_follow2->reset();
        search();
        m_follow2->refreshed();
        return true;
    } catch (const ComponentError& e) {
        m_grid2->refresh();
        writeDebug(FailureTrap::failureLine(QStringLiteral("ODBC list query failed - "), e.number(),
                                            e.description()));
        if (error)
            *error = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
        return false;
    }
}

void LogViewer::RunSimpleSearch()
{
    FindPanel& panel = *m_findPanel;
    const SearchInChoice choice = searchInChoiceAt(panel.cmbSearchIn->currentIndex());
    const QString typed = panel.txtSimpleSearch->text();
    const CodeWords words = threadState().codeWords;
    // The line shows the statement as it is sent, with its bound values, once
    // for the search (the change check sends it again unannounced).
    auto announced = std::make_shared<bool>(false);
    m_grid2Rows->setQuery([this, choice, typed, words, announced](const SqlDialect& dialect) {
        const SearchStatement statement =
            newestFirst(SimpleSearchStatement(choice, typed, words, dialect));
        if (std::exchange(*announced, true))
            return statement;
        QStringList values;
        for (const QVariant& v : statement.params)
            values.append(QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
        writeDebug(QStringLiteral("SQL - ") + statement.sql +
                   (values.isEmpty()
                        ? QString()
                        : QStringLiteral(" -- bound: ") + values.join(QStringLiteral(", "))));
        return statement;
    });
    m_listQueryArgs = {QStringLiteral("--search"), typed, QStringLiteral("--in"),
                       QString::number(panel.cmbSearchIn->currentIndex() + 1)};
    panel.lblCurrentSearch->setText(ResourceText(6007) + QLatin1Char('"') + typed +
                                    QStringLiteral("\" ") + ResourceText(6008) + QLatin1Char(' ') +
                                    panel.cmbSearchIn->currentText());
    // A Type or Severity search for a text that is none of the words finds
    // nothing; the label then names the words that would.
    QStringList choiceWords;
    if (choice == SearchInChoice::EvtType && TypeCriterion(typed, false, words).isEmpty())
        choiceWords = {words.type0, words.type1, words.type2};
    if (choice == SearchInChoice::EvtSeverity && SeverityCriterion(typed, false, words).isEmpty())
        choiceWords = {words.severity0, words.severity1to3, words.severity4to6, words.severity7to9};
    if (!choiceWords.isEmpty())
        panel.lblCurrentSearch->setText(panel.lblCurrentSearch->text() + QStringLiteral(": ") +
                                        choiceWords.join(QStringLiteral(", ")));
    panel.SSCommand2->setDefault(true);
    requeryOdbcList();
}

void LogViewer::ClearSearch()
{
    ShowDefaultDateRange();
    m_findPanel->SSCommand2->setDefault(false);
}

void LogViewer::ShowDefaultDateRange()
{
    const auto [start, end] = DefaultDateRange(QDate::currentDate());
    m_findPanel->MonthView1->setSelection(start, end);
    RunDateRangeSearch();
}

void LogViewer::RunDateRangeSearch()
{
    FindPanel& panel = *m_findPanel;
    const QDate start = panel.MonthView1->selStart();
    const QDate end = panel.MonthView1->selEnd();
    m_grid2Rows->setQuery([start, end](const SqlDialect& dialect) {
        return newestFirst(DateRangeStatement(start, end, dialect));
    });
    m_listQueryArgs = {QStringLiteral("--from"), start.toString(Qt::ISODate),
                       QStringLiteral("--to"), end.toString(Qt::ISODate)};
    panel.lblCurrentSearch->setText(ResourceText(6007) + QLatin1Char(' ') + labelDate(start) +
                                    QLatin1Char(' ') + ResourceText(6009) + QLatin1Char(' ') +
                                    labelDate(end));
    requeryOdbcList();
}

void LogViewer::readLocalRow(qint32 position, QStringList& values)
{
    LocalRowValues row;
    m_localStore->ReadRow(m_listFilter->storePosition(position), row);
    values.clear();
    for (const QString& v : row)
        values.append(v);
}

// A sort or grouping on a column reads that one value of every row, not
// the whole row: the same text the row shows, so the order is the one the
// row texts give.
QVariant LogViewer::localSortValue(qint32 position, int column)
{
    if (column < 0 || column >= static_cast<int>(LocalRowValues().size()))
        return {};
    return m_localStore->ReadValue(m_listFilter->storePosition(position), column);
}

void LogViewer::RefreshLocal()
{
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 120 - "));
    trap([&] {
        LocalLogStore& store = *m_localStore;
        store.ReopenIfClosed();
        followLocalTable(store.CheckTable());
        if (!store.IsOpen())
            return;
        // The status panel tells when the list last looked, unless it says
        // that the table is missing.
        const auto looked = [this] {
            if (!m_localMissingShown)
                m_follow->refreshed();
        };
        const qint32 rows =
            m_listFilter->localRowCount(store.RecordCount() - store.FirstRecord(), store);
        if (m_grid->rowCount() == rows) {
            looked();
            return;
        }
        EventGrid& g = *m_grid;
        g.suspendRepaint();
        const NewEventsFollower::Look look = m_follow->look();
        const qint32 current = g.currentDataPosition();
        const qint32 top = g.topDataPosition();
        // Without Resort new rows wait at the end until the user sorts; the
        // first rows of an empty list always come in the list's order.
        const bool sorted = m_resort == QLatin1String("1") || g.rowCount() == 0;
        g.setRowCount(rows, sorted ? GridRowPlacement::Sorted : GridRowPlacement::Appended);
        {
            // The same event stays selected: moving the current row back and
            // forth on the way is no selection change.
            const QSignalBlocker quiet(&g);
            if (current > 0)
                g.setCurrentByDataPosition(DataPosition(current));
        }
        if (top > 0)
            g.scrollToTop(DataPosition(top));
        m_follow->settle(look);
        g.resumeRepaint();
        looked();
    });
}

// The status panel says whether the table is missing; a table that replaced
// the old one shows its rows as at a start: the list empties here and the
// refresh fills it, with nothing selected and the detail pane blank. A table
// cut short loses the selection, and the page, only with the selected event.
void LogViewer::followLocalTable(LocalTableCheck check)
{
    const bool missing = m_localStore->isMissing();
    if (missing != m_localMissingShown) {
        m_localMissingShown = missing;
        if (missing)
            requireHost().UpdateStatusPanel(ResourceText(81) + QStringLiteral(": ") +
                                            m_localStore->logPath());
        else
            requireHost().RemoveStatusPanel();
    }
    ThreadState& state = threadState();
    if (check == LocalTableCheck::Replaced) {
        const QSignalBlocker quiet(m_grid);
        m_grid->setRowCount(0);
        m_listFilter->localStoreReopened();
        m_follow->startOver();
    } else if (check != LocalTableCheck::Shrunk ||
               state.selectedPosition <=
                   m_localStore->RecordCount() - m_localStore->FirstRecord()) {
        return;
    }
    state.selectedPosition = 0;
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 120 - "));
    trap([&] { blankDetail(); });
}

void LogViewer::OnLocalSelectionChanged()
{
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 160 - "));
    ThreadState& state = threadState();
    qint32 position = 0;
    bool changed = false;
    trap([&] {
        position = m_listFilter->storePosition(m_grid->currentDataPosition());
        changed = position != state.selectedPosition;
    });
    if (!changed)
        return;
    trap([&] { state.selectedPosition = position; });
    trap([&] {
        if (requireHost().IsDetailVisible(0).toBool())
            RefreshDetail();
    });
}

void LogViewer::OnListKey(int keyCode, int shift)
{
    if (keyCode != ListInput::KeyF6 || shift != ListInput::Ctrl)
        return;
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 170 - "));
    // Either text replaces a missing table's notice; the refresh puts it back.
    m_localMissingShown = false;
    if (m_timer1.isEnabled()) {
        trap([&] { requireHost().UpdateStatusPanel(ResourceText(80)); });
        trap([&] { m_timer1.setEnabled(false); });
    } else {
        trap([&] { requireHost().RemoveStatusPanel(); });
        trap([&] { m_timer1.setEnabled(true); });
    }
}

void LogViewer::ShowGridContextMenu(int button, int, double x, double y)
{
    if (button != ListInput::RightButton)
        return;
    const int px = static_cast<int>(std::lround(x));
    const int py = static_cast<int>(std::lround(y));
    const qint32 row = m_grid->rowAt(px, py);
    if (m_grid->isGroupRow(DisplayRow(row))) {
        const bool expanded = m_grid->isExpanded(m_grid->rowAt(px, py));
        for (QAction* a : m_popup->actions()) {
            if (a->objectName() == QLatin1String("ID_Expand"))
                a->setEnabled(!expanded);
            else if (a->objectName() == QLatin1String("ID_Collapse"))
                a->setEnabled(expanded);
        }
        showPopup(*m_popup, m_grid->mapToGlobal(QPoint(px, py)));
    } else if (row != 0) {
        m_listFilter->addCellEntries(*m_popup2, *m_grid, px, py);
        showPopup(*m_popup2, m_grid->mapToGlobal(QPoint(px, py)));
    }
}

void LogViewer::showPopup(QMenu& menu, const QPoint& at)
{
    m_lastPopup = menu.objectName();
    if (m_env.dialogs && !isVisible())
        return; // headless: the menu is only recorded
    menu.popup(at);
}

DetailSelection LogViewer::currentSelection()
{
    // The list of the chosen store is the one the user looks at.
    const bool local = threadState().Type != StoreType::Database;
    EventGrid& list = local ? *m_grid : *m_grid2;
    DetailSelection sel;
    const qint32 row = list.currentRow();
    sel.hasRow = row > 0;
    sel.isGroupRow = sel.hasRow && list.isGroupRow(DisplayRow(row));
    if (sel.hasRow && !sel.isGroupRow) {
        for (int column = 0; column < 9; ++column)
            sel.columns[static_cast<size_t>(column)] = list.cellText(DisplayRow(row), column);
    }
    sel.dataPosition = local ? threadState().selectedPosition : list.currentDataPosition();
    sel.source = local ? static_cast<EventSource*>(m_localEvents.get())
                       : static_cast<EventSource*>(m_odbcEvents.get());
    return sel;
}

void LogViewer::RefreshDetail()
{
    m_detail->RefreshDetail(host(), currentSelection());
}

void LogViewer::OnOdbcSelectionChanged()
{
    FailureTrap trap([this](const QString& l) { writeDebug(l); }, QStringLiteral("ERROR 160 - "));
    trap([&] { RefreshDetail(); });
}

bool LogViewer::InitBlobData()
{
    m_detail->InitBlobData(currentSelection());
    return false;
}

std::shared_ptr<Dictionary> LogViewer::m_dicBlob() const
{
    return m_detail->dicBlob();
}

QString LogViewer::GetVariable(QString& strVarName)
{
    return m_detail->GetVariable(strVarName, currentSelection());
}

QString LogViewer::EscapeHTML(const QString& strHTML)
{
    return m_detail->EscapeHTML(strHTML);
}

QString LogViewer::GetTemplateFile(QString& strID)
{
    return m_detail->GetTemplateFile(strID);
}

QString LogViewer::ParseVariables(QString& strBuffer)
{
    return m_detail->ParseVariables(strBuffer, currentSelection());
}

void LogViewer::CloseLocalStore()
{
    m_localStore->Close();
}

UserDialogs& LogViewer::dialogs()
{
    if (m_env.dialogs)
        return *m_env.dialogs;
    if (!m_ownDialogs)
        m_ownDialogs = std::make_unique<QtUserDialogs>(this);
    return *m_ownDialogs;
}

ConfirmContext LogViewer::confirmContext()
{
    ConfirmContext c;
    c.optionsPath = m_settings.optionsPath();
    c.appTitle = m_appTitle;
    c.text = ResourceText;
    c.dialogs = &dialogs();
    return c;
}

void LogViewer::OfferServiceStart(StatusLabel* lblStatus)
{
    ThreadState& state = threadState();
    ServiceControl control(*m_env.serviceManager, *m_env.serviceClock);
    for (const QString& name : kEventServiceNames) {
        if (!control.ServiceExists(name, state.serviceName))
            continue;
        if (control.IsServiceRunning(name, state.serviceName))
            continue;
        // A remembered answer counts as no for this question.
        if (Confirm(confirmContext(), QStringLiteral("STARTSERVICE"), ResourceText(700), 2) !=
            ConfirmAnswer::Yes)
            continue;
        if (lblStatus)
            lblStatus->setCaption(ResourceText(501));
        letEventsRun();
        control.StartEventService(state.serviceName);
        if (lblStatus)
            lblStatus->setCaption(QString());
        letEventsRun();
    }
}

void LogViewer::ShowDatasourceDialog()
{
    if (!m_env.odbcInstaller)
        m_env.odbcInstaller = std::make_shared<UnixOdbcInstaller>();
    if (!m_frmDatasource) {
        ThreadState& state = threadState();
        DatasourceServices services;
        services.installer = m_env.odbcInstaller.get();
        services.openDatabase = [this] {
            return m_env.databaseFactory ? m_env.databaseFactory()
                                         : std::make_unique<OdbcDatabase>();
        };
        services.dialogs = &dialogs();
        services.text = ResourceText;
        services.applicationTitle = [this] { return m_appTitle; };
        DatasourceSettings settings{&state.Type, &state.DSN, &state.UID, &state.PWD};
        m_frmDatasource = std::make_unique<frmDatasource>(services, settings, this);
    }
    m_frmDatasource->load();
    if (dialogs().runDialog(*m_frmDatasource))
        m_storeChoiceRead = true;
}

void LogViewer::ClearLogs()
{
    // Clearing hides the local log's events; the database list has nothing
    // to hide, and a question followed by nothing would read as done.
    if (threadState().Type == StoreType::Database) {
        dialogs().showMessage(m_appTitle, ResourceText(704));
        return;
    }
    if (Confirm(confirmContext(), QStringLiteral("CLEARLOGS"), ResourceText(703), 1) !=
        ConfirmAnswer::Yes)
        return;
    if (!m_localStore->IsOpen())
        return;
    m_localStore->setFirstRecord(m_localStore->RecordCount());
    m_grid->setRowCount(0);
    m_listFilter->localStoreReopened();
    m_follow->reset();
    // The cleared event leaves the pane with the list. Data positions now
    // count from the new first record: the next event at the old selected
    // position is another event.
    threadState().selectedPosition = 0;
    blankDetail();
}

void LogViewer::DeleteLogs()
{
    if (Confirm(confirmContext(), QStringLiteral("DELETELOGS"), ResourceText(701), 1,
                /*noIsDefault=*/true) != ConfirmAnswer::Yes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ThreadState& state = threadState();
    ServiceControl control(*m_env.serviceManager, *m_env.serviceClock);
    bool wasRunning = false;
    try {
        writeDebug(QStringLiteral("Deleting log files."));
        m_timer1.setEnabled(false);
        m_grid->setRowCount(0);
        blankDetail();
        letEventsRun();
        m_localStore->Close();
        wasRunning = control.IsServiceRunning(state.serviceName, state.serviceName);
        if (wasRunning)
            control.StopEventService(state.serviceName);
        deleteLogFiles();
    } catch (const ComponentError& e) {
        // Put back what the steps took away, so the console goes on working
        // with the logs as they are, and say why nothing was deleted.
        if (wasRunning)
            control.StartEventService(state.serviceName);
        OpenLocalList();
        QApplication::restoreOverrideCursor();
        writeDebug(
            FailureTrap::failureLine(QStringLiteral("ERROR 250 - "), e.number(), e.description()));
        dialogs().showMessage(m_appTitle, e.description());
        return;
    }
    if (wasRunning)
        control.StartEventService(state.serviceName);
    OpenLocalList();
    QApplication::restoreOverrideCursor();
    dialogs().showMessage(m_appTitle, ResourceText(702));
}

// Deletes the table named by LogPath and its memo file beside it
// (QUOR_LOG.FPT for the event service's QUOR_LOG.DBF), and nothing else. Both are checked before
// either is touched, so a failure leaves the log whole. A file without any write permission is
// read-only and is not deleted, even for a user who could; so is one the
// user may not write.
void LogViewer::deleteLogFiles()
{
    const QFileInfo table(threadState().LogPath);
    if (threadState().LogPath.isEmpty() || !table.exists())
        return;
    // The memo file is the table's own: its base name with ".FPT", in the
    // letter case the reader finds it in.
    QFileInfo memo(table.dir().filePath(table.completeBaseName() + QStringLiteral(".FPT")));
    if (!memo.exists()) {
        const QFileInfo lower(
            table.dir().filePath(table.completeBaseName() + QStringLiteral(".fpt")));
        if (lower.exists())
            memo = lower;
    }
    if (!table.isFile() || table.isSymLink())
        RuntimeError::raise(RuntimeError::PathFileAccess,
                            QStringLiteral("%1 is not a log file.").arg(table.filePath()));
    if (!memo.exists())
        RuntimeError::raise(RuntimeError::FileNotFound,
                            QStringLiteral("The memo file %1 is missing; the log was not deleted.")
                                .arg(memo.filePath()));
    if (!memo.isFile() || memo.isSymLink())
        RuntimeError::raise(RuntimeError::PathFileAccess,
                            QStringLiteral("%1 is not a log file.").arg(memo.filePath()));
    const auto readOnly = [](const QFileInfo& f) {
        return !(f.permissions() &
                 (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    };
    for (const QFileInfo& f : {table, memo}) {
        if (readOnly(f) || !f.isWritable())
            RuntimeError::raise(
                RuntimeError::PathFileAccess,
                QStringLiteral("%1 is read-only; the log was not deleted.").arg(f.filePath()));
    }
    for (const QFileInfo& f : {table, memo}) {
        QFile file(f.filePath());
        if (!file.remove())
            RuntimeError::raise(
                RuntimeError::PathFileAccess,
                QStringLiteral("Cannot delete %1: %2").arg(f.filePath(), file.errorString()));
    }
}

void LogViewer::setTimeWindow(const QDateTime& from, const QDateTime& to)
{
    // The filter's window holds both ends to the minute; the strip's stretch
    // ends where the next begins.
    EventFilter filter = m_listFilter->filter();
    filter.from = from;
    filter.to = to.isValid() ? to.addSecs(-60) : to;
    m_listFilter->setFilter(filter);
    emit timeWindowChanged(from, to);
}

void LogViewer::markTimeWindow(const EventFilter& filter)
{
    const QDateTime to = filter.to.isValid() ? filter.to.addSecs(60) : filter.to;
    for (EventGrid* list : {m_grid, m_grid2}) {
        if (auto* strip = qobject_cast<TimelineStrip*>(list->topStrip()))
            strip->setWindow(filter.from, to);
    }
}

void LogViewer::RunExportTool()
{
    if (m_exportRun && m_exportRun->isRunning())
        return; // its progress dialog is showing
    EventGrid& list = visibleList();
    const bool database = &list == m_grid2;
    QStringList selected;
    for (qint32 position : selectedDataPositions(list))
        selected.append(listRowRecordKey(list.rowOfDataPosition(DataPosition(position))));
    const qint64 shown = database && m_grid2Rows->canFetchMore() ? -1 : list.rowCount();
    frmExport dialog(
        ResourceText, shown, selected.size(),
        defaultExportFile(QDir::homePath(), QDateTime::currentDateTime(), ExportFormat::Csv), this);
    if (!dialogs().runDialog(dialog))
        return;
    ExportRequest request = dialog.request();
    request.listQuery = database ? m_listQueryArgs + exporterFilterArguments(m_listFilter->filter())
                                 : QStringList();
    if (request.scope == ExportScope::Selected) {
        request.recordKeys = selected;
    } else if (!database && list.rowCount() > 0) {
        // The exporter's own local list opens a window of its own: the
        // records the list shows (under its filter) are named, so that
        // events hidden by Clear Log or the filter stay out and none is
        // added.
        const qint64 first = qint64(m_localStore->FirstRecord());
        if (!m_listFilter->isFiltering()) {
            request.recordKeys = {
                QStringLiteral("%1-%2").arg(first + 1).arg(first + list.rowCount())};
        } else {
            for (qint32 p = 1; p <= list.rowCount(); ++p)
                request.recordKeys.append(QString::number(first + m_listFilter->storePosition(p)));
        }
    }
    request.locale = threadState().locale;
    m_exportRun = std::make_unique<ExportRun>(
        QDir(m_env.componentFolder).filePath(QStringLiteral("Exporter/LogExporter")), request,
        ExportRun::Hooks{ResourceText, &dialogs(), this, m_env.openFolder});
    m_exportRun->start();
}

void LogViewer::SupportExport()
{
    // Every step that fails is skipped; the message still names the file.
    std::array<QString, 9> row;
    try {
        const qint32 current = m_grid->currentRow();
        for (int column = 0; column < 9; ++column)
            row[static_cast<size_t>(column)] = m_grid->cellText(DisplayRow(current), column);
    } catch (const ComponentError&) {
    }
    const QString path = supportFilePath(m_ConsolePath);
    const bool written = appendSupportRecord(path, supportRecord(row, currentPairs()));
    const QString crlf = QStringLiteral("\r\n");
    QString text = ResourceText(1300) + crlf + crlf + path + crlf + crlf + ResourceText(1301);
    if (!written)
        text = QStringLiteral("The support file %1 could not be written.").arg(path);
    dialogs().showMessage(m_appTitle, text);
}

QList<QPair<QString, QString>> LogViewer::currentPairs() const
{
    // The pairs of the event whose page was built last.
    QList<QPair<QString, QString>> pairs;
    if (const std::shared_ptr<Dictionary> blob = m_detail->dicBlob()) {
        for (const QString& key : blob->Keys())
            pairs.append({key, blob->value(key)});
    }
    return pairs;
}

void LogViewer::blankDetail()
{
    if (DetailPane* pane = requireHost().Detail())
        pane->DisplayBlank(0);
    else
        RuntimeError::raise(RuntimeError::ObjectNotSet, RuntimeError::objectNotSetText());
}

void LogViewer::AddToolbarImages(ConsoleImageList* ImageList)
{
    // Every step that fails is skipped and the next one runs.
    auto step = [](auto&& f) {
        try {
            f();
        } catch (const ComponentError&) {
        }
    };
    step([&] { m_ownImageCount = static_cast<qint16>(m_imgToolbarImages.size()); });
    step([&] {
        if (!ImageList)
            RuntimeError::raise(RuntimeError::ObjectRequired, QStringLiteral("Object required"));
        m_imageBase = static_cast<qint16>(ImageList->ListImagesCount());
    });
    for (int i = 1; i <= m_ownImageCount; ++i) {
        step([&] {
            const int index = m_imageBase + i;
            if (!ImageList || index > 32767)
                return;
            ImageList->ListImagesAdd(index, m_imgToolbarImages.at(i - 1));
        });
    }
    step([&] { requireHost().SetToolsImageID(QStringLiteral("ID_Log_GroupByBox"), 30, 0, 29, 0); });
    step([&] { requireHost().SetToolsImageID(QStringLiteral("ID_Log_RecordNav"), 30, 0, 29, 0); });
    step([&] {
        requireHost().SetToolsImageID(QStringLiteral("ID_LOG_Shortcut"),
                                      static_cast<qint16>(m_imageBase + 1), 0, 0, 0);
    });
}

EventGrid& LogViewer::visibleList()
{
    return threadState().Type == StoreType::Database ? *m_grid2 : *m_grid;
}

QList<int> LogViewer::displayColumns(bool all)
{
    EventGrid& list = visibleList();
    QList<int> columns;
    for (int i = 0; i < list.columnCount(); ++i) {
        if (all || list.isColumnVisible(list.column(i).key))
            columns.append(i);
    }
    std::stable_sort(columns.begin(), columns.end(), [&list](int a, int b) {
        return list.columnVisualIndex(list.column(a).key) <
               list.columnVisualIndex(list.column(b).key);
    });
    return columns;
}

QStringList LogViewer::listColumnCaptions(bool all)
{
    QStringList captions;
    for (int c : displayColumns(all))
        captions.append(visibleList().column(c).caption);
    return captions;
}

QStringList LogViewer::listColumnKeys(bool all)
{
    QStringList keys;
    for (int c : displayColumns(all))
        keys.append(visibleList().column(c).key);
    return keys;
}

int LogViewer::listRowCount()
{
    return visibleList().displayRowCount();
}

QStringList LogViewer::listRow(int row, bool all)
{
    QStringList values;
    if (row < 1 || row > listRowCount())
        return values;
    for (int c : displayColumns(all))
        values.append(visibleList().cellText(DisplayRow(row), c));
    return values;
}

void LogViewer::readListRows(const QList<int>& rows, bool all, const ListRowSink& sink)
{
    EventGrid& list = visibleList();
    const QList<int> columns = displayColumns(all);
    const qint32 displayRows = list.displayRowCount();
    QList<QStringView> views(columns.size());
    QStringList texts(columns.size());
    const QList<QStringView> none;
    // A row read cell by cell: a group row, or a row of the database list.
    const auto cellByCell = [&](int row) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            texts[i] = list.cellText(DisplayRow(row), columns[i]);
            views[i] = texts[i];
        }
        sink(row, views);
    };
    if (&list != m_grid) {
        for (int row : rows) {
            if (row < 1 || row > displayRows)
                sink(row, none);
            else
                cellByCell(row);
        }
        return;
    }
    // The local list: the data positions come from the list, in its order,
    // and their rows from the store in runs. Column c of the list shows
    // value c of the row the store reads (readLocalRow); a column past the
    // nine shows nothing.
    constexpr qsizetype kRun = 4096;
    std::vector<qint32> positions;
    std::vector<int> runRows;
    positions.reserve(kRun);
    runRows.reserve(kRun);
    const QString blank;
    const auto flush = [&] {
        m_localStore->ReadRows(positions.data(), static_cast<qsizetype>(positions.size()),
                               [&](qsizetype index, const LocalRowValues& values) {
                                   for (qsizetype i = 0; i < columns.size(); ++i) {
                                       const int c = columns[i];
                                       views[i] = c < static_cast<int>(values.size())
                                                      ? QStringView(values[static_cast<size_t>(c)])
                                                      : QStringView(blank);
                                   }
                                   sink(runRows[static_cast<size_t>(index)], views);
                               });
        positions.clear();
        runRows.clear();
    };
    for (int row : rows) {
        // Under a filter the list's positions are places among the matching
        // records; the store reads by its own.
        const qint32 position =
            row >= 1 && row <= displayRows
                ? m_listFilter->storePosition(list.dataPositionOfRow(DisplayRow(row)))
                : 0;
        if (position > 0) {
            positions.push_back(position);
            runRows.push_back(row);
            if (static_cast<qsizetype>(positions.size()) == kRun)
                flush();
            continue;
        }
        flush();
        if (row < 1 || row > displayRows)
            sink(row, none);
        else
            cellByCell(row);
    }
    flush();
}

int LogViewer::listRowDataPosition(int row)
{
    const qint32 position = visibleList().dataPositionOfRow(DisplayRow(row));
    return &visibleList() == m_grid ? m_listFilter->storePosition(position) : position;
}

QDateTime LogViewer::listRowDate(int row)
{
    const qint32 position = visibleList().dataPositionOfRow(DisplayRow(row));
    if (position <= 0)
        return {};
    if (&visibleList() == m_grid2) {
        // The database gives the stored wall-clock time carried as UTC.
        const QDateTime stored =
            m_grid2Rows->value(position - 1, QStringLiteral("evtDate")).toDateTime();
        return stored.isValid() ? QDateTime(stored.date(), stored.time()) : QDateTime();
    }
    QDateTime date;
    m_localStore->ReadEventTimes(
        m_listFilter->storePosition(position), 1,
        [&](std::int32_t, std::int64_t key, std::int32_t) { date = wallClockDateTime(key); });
    return date;
}

QString LogViewer::listRowRecordKey(int row)
{
    const qint32 position = visibleList().dataPositionOfRow(DisplayRow(row));
    if (position <= 0)
        return {};
    if (&visibleList() == m_grid2)
        return m_grid2Rows->value(position - 1, QStringLiteral("ID")).toString();
    return QString::number(qint64(m_localStore->FirstRecord()) +
                           m_listFilter->storePosition(position));
}

QString LogViewer::listRowKey(int row)
{
    if (&visibleList() != m_grid2)
        return {};
    const int position = m_grid2->dataPositionOfRow(DisplayRow(row));
    if (position <= 0)
        return {};
    return m_grid2Rows->value(position - 1, QStringLiteral("ID")).toString();
}

bool LogViewer::selectListRow(int row)
{
    if (row < 1 || row > listRowCount())
        return false;
    visibleList().setCurrentRow(DisplayRow(row));
    return true;
}

QList<QPair<QString, QString>> LogViewer::listRowPairs(int row)
{
    QList<QPair<QString, QString>> pairs;
    readListRowPairs(row, pairs);
    return pairs;
}

void LogViewer::readListRowPairs(int row, QList<QPair<QString, QString>>& pairs)
{
    EventGrid& list = visibleList();
    if (row < 1 || row > list.displayRowCount() || list.isGroupRow(DisplayRow(row))) {
        pairs.clear();
        return;
    }
    // A memo of the plain shape is read straight into the pairs, the way
    // the detail view would leave them in its dictionary.
    if (threadState().Type != StoreType::Database &&
        m_localEvents->readPlainPairs(list.dataPositionOfRow(DisplayRow(row)), pairs))
        return;
    // Any other, and the pairs of the database store, are read as the
    // detail view reads them; the pairs of the selected event are put back
    // afterwards.
    const std::shared_ptr<Dictionary> kept = m_detail->dicBlob();
    DetailSelection sel = currentSelection();
    sel.hasRow = true;
    sel.isGroupRow = false;
    sel.dataPosition = list.dataPositionOfRow(DisplayRow(row));
    if (&list == m_grid)
        sel.dataPosition = m_listFilter->storePosition(sel.dataPosition);
    m_detail->InitBlobData(sel);
    pairs = currentPairs();
    m_detail->setDicBlob(kept);
}

bool LogViewer::setListFilter(const QString& text, const QStringList& severities,
                              const QDateTime& since, const QDateTime& until, int maxWaitMs,
                              QString* error)
{
    EventFilter filter;
    filter.text = text;
    if (!severities.isEmpty()) {
        static const char* const names[severityBandCount] = {"high", "medium", "low",
                                                             "information"};
        filter.severities.fill(false);
        for (const QString& name : severities) {
            int band = 0;
            while (band < severityBandCount &&
                   name.compare(QLatin1String(names[band]), Qt::CaseInsensitive) != 0)
                ++band;
            if (band == severityBandCount) {
                if (error)
                    *error = QStringLiteral(
                                 "Unknown severity \"%1\": use high, medium, low or information.")
                                 .arg(name);
                return false;
            }
            filter.severities[static_cast<std::size_t>(band)] = true;
        }
    }
    filter.from = since;
    filter.to = until;
    m_listFilter->setFilter(filter);
    if (threadState().Type != StoreType::Database && !m_listFilter->waitForLocalScan(maxWaitMs)) {
        if (error)
            *error = QStringLiteral("The filter did not end within the wait.");
        return false;
    }
    return true;
}

void LogViewer::fetchAllRows(int maxWaitMs)
{
    if (threadState().Type != StoreType::Database)
        return;
    QElapsedTimer clock;
    clock.start();
    while (m_grid2Rows->canFetchMore() && clock.elapsed() < maxWaitMs)
        m_grid2Rows->fetchMore();
    m_grid2->refresh();
}

bool LogViewer::findText(const QString& text, int searchIn, QString* label, QString* error)
{
    if (threadState().Type != StoreType::Database) {
        if (error)
            *error = QStringLiteral("Searching needs the database store.");
        return false;
    }
    FindPanel& panel = *m_findPanel;
    if (searchIn < 1 || searchIn > panel.cmbSearchIn->count()) {
        if (error)
            *error =
                QStringLiteral("Search In has entries 1 to %1.").arg(panel.cmbSearchIn->count());
        return false;
    }
    panel.ShowSimpleSearchView();
    panel.txtSimpleSearch->setText(text);
    panel.cmbSearchIn->setCurrentIndex(searchIn - 1);
    const bool ok = runOdbcSearch([this] { RunSimpleSearch(); }, error);
    if (label)
        *label = panel.lblCurrentSearch->text();
    return ok;
}

LocalTableWatch LogViewer::localTableWatch()
{
    LocalTableWatch watch;
    watch.path = m_localStore->logPath();
    watch.replaced = m_localStore->replacements();
    watch.shrunk = m_localStore->shrinks();
    watch.missing = m_localStore->isMissing();
    return watch;
}

bool LogViewer::findDateRange(const QDate& from, const QDate& to, QString* label, QString* error)
{
    if (threadState().Type != StoreType::Database) {
        if (error)
            *error = QStringLiteral("Searching needs the database store.");
        return false;
    }
    m_findPanel->MonthView1->setSelection(from, to);
    const bool ok = runOdbcSearch([this] { RunDateRangeSearch(); }, error);
    if (label)
        *label = m_findPanel->lblCurrentSearch->text();
    return ok;
}
