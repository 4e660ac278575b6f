/*
 * Builds the log viewer control, joins its local list, database list, find panel, filter and
 * detail pane through callbacks, and answers the console's calls. A start runs init1, init2, init3
 * and then LoadData; Cleanup ends the session. The chosen store, its connection settings and the
 * host live in the thread's state, and the callbacks read them there when they run. The store type
 * picks the list in use: Database means the database list, and any other value, Unset included,
 * counts as local. Searches, filtering, log file work and detail rendering are forwarded to the
 * objects the constructor makes.
 */
#include "shell/log_viewer.h"

#include "datasource/frm_datasource.h"
#include "detail/detail_lists.h"
#include "detail/event_detail.h"
#include "detail/html_color.h"
#include "detail/local_event_source.h"
#include "listview/event_lists.h"
#include "listview/list_copy.h"
#include "listview/list_filter.h"
#include "listview/list_input.h"
#include "listview/list_key_actions.h"
#include "listview/list_search_target.h"
#include "listview/new_events.h"
#include "listview/odbc_list_arrivals.h"
#include "listview/timeline_strip.h"
#include "maintenance/confirm.h"
#include "maintenance/export_run.h"
#include "maintenance/frm_export.h"
#include "maintenance/log_files.h"
#include "maintenance/support_export.h"
#include "platform/component_error.h"
#include "platform/console_host.h"
#include "platform/general_date.h"
#include "platform/grid.h"
#include "platform/xbase.h"
#include "search/find_panel.h"
#include "search/search_controller.h"
#include "shell/localized_resources.h"
#include "shell/odbc_event_source.h"
#include "shell/qt_user_dialogs.h"
#include "shell/thread_state.h"
#include "shell/toolbar_images.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/odbc_row_source.h"

#include <QApplication>
#include <QDir>
#include <QResizeEvent>
#include <QTableView>
#include <QTime>

#ifndef LOGVIEWER_CALLER_CODE
#error "LOGVIEWER_CALLER_CODE must be defined by the build"
#endif

namespace
{

constexpr quint16 versionMajor = LOGVIEWER_VERSION_MAJOR;
constexpr quint16 versionMinor = LOGVIEWER_VERSION_MINOR;
constexpr quint16 versionRevision = LOGVIEWER_VERSION_PATCH;

// Looked up at each call, not kept in a member: the constructor builds hooks that need the host
// before init1 has stored it.
ConsoleHost* host()
{
    return threadState().host;
}

// The host, for a step that cannot go on without one.
ConsoleHost& requireHost()
{
    // Raises instead of returning null, so a callback can use the result directly; the FailureTrap
    // around a start step turns the error into a debug line.
    ConsoleHost* h = host();
    if (!h)
        RuntimeError::raise(RuntimeError::ObjectNotSet, RuntimeError::objectNotSetText());
    return *h;
}

// The environment, once it is known to hold every backend the component
// works with.
ComponentEnvironment& checkedBackends(ComponentEnvironment& env)
{
    // Names are gathered before raising, so one error lists every absent backend. Without a
    // service clock and an installer the text ends in "no service clock, data source installer."
    QStringList missing;
    const auto need = [&missing](bool given, const char* what) {
        if (!given)
            missing.append(QLatin1String(what));
    };
    // The dialogs, openFolder and odbcClock are not checked here, because null has a meaning of
    // its own for them.
    need(env.machineStore != nullptr, "machine store");
    need(env.resourceFactory != nullptr, "string tables");
    need(env.serviceManager != nullptr, "service manager");
    need(env.serviceClock != nullptr, "service clock");
    need(bool(env.databaseFactory), "database connections");
    need(env.odbcInstaller != nullptr, "data source installer");
    if (!missing.isEmpty())
        RuntimeError::raise(RuntimeError::ObjectNotSet,
                            QStringLiteral("The component was given no %1.")
                                .arg(missing.join(QStringLiteral(", "))));
    return env;
}

} // namespace

// The check runs while m_settings is being initialised, so a missing machine store raises before
// it is dereferenced. It reads m_env and not the parameter, which has been moved from by then;
// m_env must therefore stay declared ahead of m_settings.
LogViewer::LogViewer(ComponentEnvironment env, QWidget* parent)
    : QWidget(parent), m_env(std::move(env)),
      m_debugWriter([this](const QString& l) { writeDebug(l); }),
      m_settings(*checkedBackends(m_env).machineStore, m_env.componentFolder),
      m_findPanel(new FindPanel(this))
{
    setObjectName(QStringLiteral("LogViewer"));
    m_imgToolbarImages = componentToolbarImages();

    LocalList::Hooks localHooks;
    fillListHooks(localHooks);
    localHooks.blankDetail = [this] { blankDetail(); };
    localHooks.pathContext = [this](const QString& logPath) {
        return m_settings.LogPathContext(logPath);
    };
    localHooks.runCommand = [this](const QString& id) { ProcessToolCommand(id); };
    // False only when the environment supplied dialogs and the control is not visible. Without
    // supplied dialogs the answer is true even while the control is hidden.
    localHooks.menusShown = [this] { return !(m_env.dialogs && !isVisible()); };
    // A selection in the local list renders the detail only while the console shows its pane; the
    // database list's hook further down refreshes without asking.
    localHooks.showSelected = [this] {
        if (requireHost().IsDetailVisible(0).toBool())
            RefreshDetail();
    };
    m_local = std::make_unique<LocalList>(
        this, [] { return makeFoxProLibrary(); }, threadState().codeWords,
        threadState().selectedPosition, std::move(localHooks));
    m_grid = &m_local->grid();
    m_localEvents = std::make_unique<LocalEventSource>(m_local->store());
    m_detail = std::make_unique<EventDetail>(m_env.componentFolder, m_debugWriter);

    // The database list and what it reads through.
    const auto connectionString = [] {
        // Built from the thread's state at each call, so a source or user changed in the data
        // source dialog is used by the next connection without rebuilding the list.
        const ThreadState& state = threadState();
        return BuildConnectionString(state.DSN, state.UID, state.PWD);
    };
    const auto databases = [this] { return m_env.databaseFactory(); };
    // Sessions that cannot write and that never wait on a server for ever,
    // until the settings say otherwise (ODBCTimeout).
    OdbcList::Options odbcOptions;
    odbcOptions.open.loginTimeoutSeconds = defaultDatabaseTimeoutSeconds;
    odbcOptions.open.queryTimeoutSeconds = defaultDatabaseTimeoutSeconds;
    odbcOptions.open.readOnly = true;
    // A null clock is passed on as it is and stands for a steady clock.
    odbcOptions.clock = m_env.odbcClock;
    odbcOptions.idleMs = m_env.odbcIdleMs;
    ListHooks odbcHooks;
    fillListHooks(odbcHooks);
    odbcHooks.showSelected = [this] { RefreshDetail(); };
    // The check state is handed over as pointers into the thread's state: LoadData sets
    // checkPermitted there, and the filter's tableRows hook reads the same lastKnownCount.
    m_odbc = std::make_unique<OdbcList>(
        this, databases, connectionString, odbcOptions, threadState().codeWords,
        OdbcList::CheckState{&threadState().checkPermitted, &threadState().lastKnownCount},
        std::move(odbcHooks));
    m_grid2 = &m_odbc->grid();
    m_odbcEvents = std::make_unique<OdbcEventSource>(m_odbc->rows(), m_odbc->store());
    DetailLists::Lists detailLists;
    detailLists.local = m_grid;
    detailLists.localEvents = m_localEvents.get();
    detailLists.database = m_grid2;
    detailLists.databaseEvents = m_odbcEvents.get();
    // The test is for "not Database" rather than "is Local", so a store that was never chosen is
    // treated as the local list.
    detailLists.localShown = [] { return threadState().Type != StoreType::Database; };
    detailLists.selectedPosition = [] { return threadState().selectedPosition; };
    // A position in the local grid need not be the record's position in the store, so the detail
    // code asks the list to translate it.
    detailLists.localStorePosition = [this](DataPosition position) {
        return m_local->storePosition(position);
    };
    m_detailLists = std::make_unique<DetailLists>(*m_detail, std::move(detailLists));

    // The find panel and the lists are placed by UserControl_Resize.
    m_findPanel->hide();
    // The panel reports the end of each state change here, because the lists below it start at its
    // bottom edge and must move with it.
    connect(m_findPanel, &FindPanel::relayoutNeeded, this, [this] { UserControl_Resize(); });
    m_logFiles = makeLogFiles();
    // The searches run on the find panel's commands.
    m_searchLists = std::make_unique<ListSearchTarget>(
        *m_grid, *m_odbc, [this]() -> ListFilter& { return *m_listFilter; },
        [] { return threadState().Type == StoreType::Database; });
    // The search target made just above reaches the filter through a callable, since m_listFilter
    // is created only further down. No search may touch the filter before that.
    m_search = std::make_unique<SearchController>(
        *m_findPanel, *m_searchLists,
        SearchController::Hooks{ResourceText, [] { return threadState().codeWords; },
                                m_debugWriter});
    ListFilter::Hooks filterHooks;
    filterHooks.text = ResourceText;
    filterHooks.localShown = [] { return threadState().Type != StoreType::Database; };
    m_local->fillFilterHooks(filterHooks);
    // A hidden database list is not queried, so a filter change on the local list causes no
    // database traffic. The query goes through runOdbcSearch, which turns a rejected statement
    // into a debug line and an empty list instead of an exception.
    filterHooks.requeryDatabase = [this] {
        if (!m_grid2->isHidden())
            runOdbcSearch([this] { m_odbc->requery(); });
    };
    filterHooks.writeDebug = m_debugWriter;
    filterHooks.tableRows = [] { return static_cast<qint64>(threadState().lastKnownCount); };
    m_listFilter = new ListFilter(
        this, *m_grid, *m_grid2, m_odbc->rows(), m_local->store(),
        [] { return makeFoxProLibrary(); }, threadState().codeWords, std::move(filterHooks));
    // The lists and the filter need each other: the filter is built from both grids and the
    // database rows, and only then can the lists be given the filter.
    m_local->attach(*m_listFilter);
    m_odbc->attach(*m_listFilter, m_findPanel->calendar());
    // The detail pane shows the event selected in the rows the filter left,
    // or nothing.
    connect(m_listFilter, &ListFilter::selectionSettled, this, [this] {
        // Both lists share one filter, so the signal does not say whose rows settled; the store
        // type decides which list updates the detail.
        if (threadState().Type != StoreType::Database)
            m_local->selectionChanged();
        else
            m_odbc->selectionChanged();
    });
    // "Copy Event" reads the pairs of the row as the detail page does.
    const ListPairsReader pairs = [this](DisplayRow row) { return listRowPairs(row); };
    // One reader serves both lists' copy actions and the key actions. It takes its row from the
    // visible list, so it fits only a row of the list being shown.
    m_local->copyActions().setPairsReader(pairs);
    m_odbc->copyActions().setPairsReader(pairs);
    ListKeyActions::Hooks keyHooks;
    keyHooks.shownList = [this]() -> EventGrid& { return visibleList(); };
    keyHooks.pairs = pairs;
    m_keyActions = new ListKeyActions(*this, *m_listFilter, std::move(keyHooks));
    // Dragging across a list's timeline sets the time window.
    connect(m_listFilter, &ListFilter::filterChanged, this,
            [this](const EventFilter& f) { markTimeWindow(f); });
    // A drag and the strip's marking form a loop: windowChosen sets the filter's window, the
    // filter emits filterChanged, and markTimeWindow above marks both strips. The list that was
    // not dragged gets its mark this way too.
    for (EventGrid* list : {m_grid, m_grid2})
        connect(qobject_cast<TimelineStrip*>(list->topStrip()), &TimelineStrip::windowChosen, this,
                &LogViewer::setTimeWindow);
    for (EventGrid* list : {m_grid, m_grid2}) {
        connect(list, &EventGrid::keyPressed, this, [this](int key, Qt::KeyboardModifiers mods) {
            OnListKey(ListInput::keyCode(key), ListInput::shiftState(mods));
        });
    }
}

LogViewer::~LogViewer()
{
    // The lists are child widgets and outlive the members they read from:
    // cut them off first.
    m_odbc->detach();
    m_local->detach();
    // The filter takes its narrowing off the database list's rows when it
    // goes, so it must go while they are still there.
    delete m_listFilter;
    // Cleared because the noteStatus hook tests this pointer and may still be called while the
    // child widgets are destroyed. Deleting the filter also takes it off this widget's list of
    // children, so it is not deleted twice.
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

// Without a host the line is dropped silently. This lets the writer be handed out in the
// constructor, before init1 has given a console to write to.
void LogViewer::writeDebug(const QString& line) const
{
    if (ConsoleHost* h = host())
        h->WriteDebugInfo(line);
}

// Gives both lists the hooks they have in common; the constructor then adds what differs. The
// status hooks raise when there is no host.
void LogViewer::fillListHooks(ListHooks& hooks)
{
    hooks.writeDebug = m_debugWriter;
    hooks.text = ResourceText;
    hooks.showStatus = [](const QString& text) { requireHost().UpdateStatusPanel(text); };
    hooks.removeStatus = [] { requireHost().RemoveStatusPanel(); };
    // The lists exist before the filter and outlive it, so a note that comes outside the filter's
    // lifetime is ignored.
    hooks.noteStatus = [this](const QString& text) {
        if (m_listFilter)
            m_listFilter->showInfo(text);
    };
}

bool LogViewer::callerMatches() const
{
    return requireHost().CallerName() == callerCode();
}

// Handles waiting events inside the calling step, so clicks, timers and repaints can run before it
// returns. A caller must have its state consistent at that point.
void LogViewer::letEventsRun()
{
    QApplication::processEvents();
}

// Each step runs in its own trap, so a failing step is written to the debug log and the next still
// runs. A true result means the end was reached, not that each step succeeded. Only a caller that
// does not match or a missing string table ends the start early.
bool LogViewer::init1(ConsoleHost* pSelf)
{
    bool result = false;
    bool stop = false;
    FailureTrap trap(m_debugWriter, QStringLiteral("ERROR 210 - "));
    // Must be the first step: the debug writer and requireHost both find the console through this
    // field.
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
    // A provisional title, needed because LoadResources may have to show a message before any
    // localized text exists. Text 1 replaces it once the table is loaded.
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
    // Depends on the locale that LoadResources has just settled; for the fallback locale the
    // controls keep the font they have.
    trap([&] {
        if (threadState().locale != LocalizedResources::fallbackLocale)
            ApplyLocaleFont(*this, m_debugWriter);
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

// Only confirms that init1 has left a host in the thread's state.
bool LogViewer::init2()
{
    bool result = false;
    FailureTrap trap(m_debugWriter, QStringLiteral("ERROR 220 - "));
    trap([&] { result = host() != nullptr; });
    return result;
}

// Reads the settings, then fills and colours the panel and builds both grids. It needs init1
// first, for the host and the string table. As there, a step that raises is logged and passed
// over; only initGrid answering false ends the start.
bool LogViewer::init3(QObject* frm, ConsoleImageList* ImageList)
{
    bool result = false;
    bool gridFailed = false;
    ThreadState& state = threadState();
    FindPanel& panel = *m_findPanel;
    FailureTrap trap(m_debugWriter, QStringLiteral("ERROR 230 - "));

    trap([&] { m_frm = frm; });
    // ReadSettings writes through these pointers straight into the thread's state and the members.
    // Timer intervals and the database timeout go through setters instead, because they belong to
    // the lists.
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
        into.setTimer2Interval = [this](int ms) { m_odbc->changeCheckTimer().setInterval(ms); };
        into.setTimer3Interval = [this](int ms) { m_odbc->permitTimer().setInterval(ms); };
        into.setTimer1Interval = [this](int ms) { m_local->timer().setInterval(ms); };
        into.setDatabaseTimeout = [this](int seconds) { m_odbc->setDatabaseTimeout(seconds); };
        m_settings.ReadSettings(into, m_debugWriter);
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
        // A false answer sets a flag, because returning from the lambda would leave only this step
        // and not init3.
        if (!initGrid()) {
            writeDebug(QStringLiteral("Initialization of grid failed."));
            gridFailed = true;
        }
    });
    if (gridFailed)
        return false;
    trap([&] { panel.setFrameColor(fromConsoleColor(requireHost().GetShortcutBackColor())); });
    trap([&] { panel.letFrameShowThroughDateRangeTab(); });
    // Sets the label only. The first search is run later, when OpenOdbcList passes the default
    // range to the database list.
    trap([&] { m_search->showRangeLabel(); });
    trap([&] {
        panel.setSearchLabelColor(fromConsoleColor(requireHost().GetShortcutForeColor()));
        panel.setShortcutForeColor(fromConsoleColor(requireHost().GetShortcutForeColor()));
    });
    trap([&] {
        panel.setCalendarTitleColors(fromConsoleColor(requireHost().GetShortcutBackColor()),
                                     fromConsoleColor(requireHost().GetShortcutForeColor()));
    });
    trap([&] { m_foreHtml = HtmlColor(requireHost().GetShortcutForeColor()); });
    trap([&] { m_backHtml = HtmlColor(requireHost().GetShortcutBackColor()); });
    // Comes after both colour steps so that it hands over their results; a colour that could not
    // be read leaves its text as it was.
    m_detail->setColorTexts(m_foreHtml, m_backHtml);
    trap([&] { AddToolbarImages(ImageList); });
    trap([&] { InitContextMenu(); });
    trap([&] { panel.fillSearchIn(ResourceText); });
    trap([&] { writeDebug(QStringLiteral("Initializion complete.")); });
    trap([&] { result = true; });
    return result;
}

// Loads the layouts, opens the chosen store and then offers to start the service. Needs the
// settings and grids from init3. Without a host it returns before the trap is made, since there
// would be nowhere to write failures.
bool LogViewer::LoadData(StatusLabel* lblStatus)
{
    if (!host())
        return false;
    bool result = false;
    bool stop = false;
    FailureTrap trap(m_debugWriter, QStringLiteral("ERROR 240 - "));
    // A null label raises inside the calling step's trap. That step is then logged and its
    // letEventsRun skipped, but the store is still opened.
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
    // Set before the store is opened, since the database list works on this same flag through its
    // CheckState.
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
    // A missing entry counts as "1", so new rows are sorted in by default; any other text turns it
    // off.
    trap([&] {
        m_resort = m_settings.ReadIni(QStringLiteral("General"), QStringLiteral("Resort"),
                                      QStringLiteral("1"));
        m_local->setResortNewRows(m_resort == QLatin1String("1"));
    });
    trap([&] { blankDetail(); });
    trap([&] { writeDebug(QStringLiteral("Loading data complete.")); });
    trap([&] { OfferServiceStart(lblStatus); });
    trap([&] { result = true; });
    // Kept apart from the result, which is true even when some steps failed, so that a caller can
    // tell a full load from a partial one.
    m_lastLoad.failedSteps = trap.failures();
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

// The order matters: the timer stops first so that no tick finds the local store closed. Layouts
// and the store choice are saved afterwards, from the grids and the thread's state, which closing
// the store leaves in place. The console gets false whatever happened.
bool LogViewer::Cleanup()
{
    FailureTrap trap(m_debugWriter, QStringLiteral("ERROR 200 - "));
    trap([&] { m_local->timer().setEnabled(false); });
    trap([&] { writeDebug(QStringLiteral("Starting cleanup.")); });
    trap([&] { m_local->closeStore(); });
    trap([&] { SaveLayouts(); });
    trap([&] { writeDebug(QStringLiteral("Component exit.")); });
    return false;
}

QVariant LogViewer::ProcessTreeEvent(const QVariant&)
{
    return {};
}

void LogViewer::ProcessGBCommand(const QString&, const QString&, const QString&) {}

// Texts come from the string table, so this has to run after init1 has loaded it; before that
// ResourceText gives empty texts.
bool LogViewer::InitContextMenu()
{
    m_local->setMenuTexts();
    m_odbc->setMenuTexts();
    m_keyActions->setTexts(ResourceText);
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

// The result is false for handled, failed and unknown commands alike. The debug line begins with
// the command's id, such as "ID_Log_Find failed - ".
bool LogViewer::ProcessToolCommand(const QString& sToolID)
{
    // A command that fails says so in the debug log: a failure must not
    // reach the console's event loop, where nothing could take it.
    FailureTrap trap(m_debugWriter, sToolID + QStringLiteral(" failed - "));
    trap([&] { runToolCommand(sToolID); });
    return false;
}

// Finds the id in a table of handlers; an id that is not there does nothing. The expand and
// collapse commands act on the local list alone, while the group box and navigator toggles are
// given both lists.
void LogViewer::runToolCommand(const QString& sToolID)
{
    const std::pair<const char*, std::function<void()>> tools[] = {
        {"ID_Expand", [this] { m_grid->setExpanded(m_grid->currentRow(), true); }},
        {"ID_ExpandAll", [this] { m_grid->expandAll(); }},
        {"ID_Collapse", [this] { m_grid->setExpanded(m_grid->currentRow(), false); }},
        {"ID_CollapseAll", [this] { m_grid->collapseAll(); }},
        {"ID_Log_GroupByBox", [this] { EventLists::ToggleGroupByBox(*m_grid, *m_grid2); }},
        {"ID_Log_RecordNav", [this] { EventLists::ToggleRecordNavigator(*m_grid, *m_grid2); }},
        {"ID_Log_Export", [this] { RunExportTool(); }},
        {"ID_Log_Datasource",
         [this] {
             ShowDatasourceDialog();
             // Runs after a cancelled dialog too. With the store unchanged, a visible local list
             // is left as it is, but the database list is opened again.
             ChooseStore();
         }},
        {"ID_Log_Find", [this] { m_findPanel->ToggleFindPanel(); }},
        {"ID_SupportExport", [this] { SupportExport(); }},
        {"ID_Log_Delete", [this] { DeleteLogs(); }},
        {"ID_Log_Clear", [this] { ClearLogs(); }},
    };
    for (const auto& [id, run] : tools) {
        if (sToolID == QLatin1String(id)) {
            run();
            break;
        }
    }
}

bool LogViewer::initGrid()
{
    m_gridsBuilt = true;
    return EventLists::initGrid(*m_grid, *m_grid2, host(), ResourceText, m_debugWriter);
}

void LogViewer::SetColumnVisibility(const QString& strColName, const QString& strVisible)
{
    EventLists::SetColumnVisibility(*m_grid2, strColName, strVisible);
}

void LogViewer::LoadLayouts()
{
    EventLists::LoadLayouts(*m_grid, *m_grid2, m_env.componentFolder, m_settings.optionsPath(),
                            m_debugWriter);
}

void LogViewer::SaveLayouts()
{
    // Lists that were never built (a start that stopped before init3) have
    // no layout; saving theirs would replace the user's with an empty one.
    if (m_gridsBuilt)
        EventLists::SaveLayouts(*m_grid, *m_grid2, m_env.componentFolder, m_debugWriter);
    // The store choice, which the data source dialog may have changed.
    FailureTrap trap(m_debugWriter, QStringLiteral("ERROR 150 - "));
    trap([&] {
        // A start that never read the store choice (it stopped before, or at
        // a setting that was no number) has nothing to write back: writing
        // its empty values would erase the administrator's choice.
        const ThreadState& state = threadState();
        if (!m_storeChoiceRead || state.Type == StoreType::Unset)
            return;
        // The choice as read goes along for comparison, so an unchanged one is not written back.
        // When the start read none and the dialog supplied it later, null is passed, as there is
        // nothing to compare with.
        m_settings.WriteStoreChoice({state.Type, state.DSN},
                                    m_storeChoiceAsRead ? &*m_storeChoiceAsRead : nullptr,
                                    m_debugWriter);
    });
}

// Brings the window in line with the thread's store type. It runs at load and after the data
// source dialog, so it must cope with being called again for the same store.
void LogViewer::ChooseStore()
{
    const StoreType type = threadState().Type;
    // The local list is opened only from hidden, so a repeated call does not read the log again. A
    // store type of Unset meets neither condition and opens nothing.
    if (m_grid->isHidden() && type == StoreType::Local) {
        OpenLocalList();
        HideOdbcList();
    }
    if (type == StoreType::Database) {
        HideLocalList();
        OpenOdbcList();
    }
    EventGrid& shown = type != StoreType::Database ? *m_grid : *m_grid2;
    // The filter is told after the lists have been opened or hidden and before the layout.
    m_listFilter->storeChosen(shown);
    layOut();
    // Another store's list: the pane shows its selected event, or nothing,
    // not an event of the list that went.
    const bool switched = m_lastChosenStore && *m_lastChosenStore != type;
    // Nothing counts as a switch on the first call, because no earlier store is recorded. Local
    // followed by Database does, and then refreshes the detail if its pane is visible.
    m_lastChosenStore = type;
    if (switched && requireHost().IsDetailVisible(0).toBool())
        RefreshDetail();
    // The list takes the keyboard when nothing in the window has it, as when
    // the console has just opened the component: its keys and Ctrl+F then
    // work at once.
    if (!window()->focusWidget())
        shown.view()->setFocus(Qt::OtherFocusReason);
}

void LogViewer::OpenLocalList()
{
    m_local->open(threadState().LogPath, m_MaxRead);
}

void LogViewer::HideLocalList()
{
    m_local->hide();
}

// The panel is opened and its tool enabled before the list. The default search is passed as a
// callable, so the list decides when in its opening it runs.
void LogViewer::OpenOdbcList()
{
    m_findPanel->OpenFindPanel();
    requireHost().EnableTool(QStringLiteral("ID_Log_Find"), true);
    m_odbc->open([this] { ShowDefaultDateRange(); });
}

// Undoes what OpenOdbcList did to the panel and the tool: searching works on the database only, so
// neither is offered with the local list.
void LogViewer::HideOdbcList()
{
    m_findPanel->HideFindPanel();
    requireHost().EnableTool(QStringLiteral("ID_Log_Find"), false);
    m_odbc->hide();
}

void LogViewer::layOut()
{
    UserControl_Resize();
}

QSize LogViewer::minimumSizeHint() const
{
    // The children are placed by hand (UserControl_Resize), so no layout
    // says how narrow the control may be: as narrow as the list of the
    // chosen store with the bars it carries, and its frame.
    const EventGrid& list = threadState().Type == StoreType::Database ? *m_grid2 : *m_grid;
    // The 2 and 6 mirror UserControl_Resize: a list is 2 pixels narrower than the control and,
    // with the panel hidden, 4 + 2 pixels lower. A change to those margins must be made here too.
    return list.minimumSizeHint() + QSize(2, 6);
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
    // A hidden panel takes no room, and the lists then start below a fixed margin of 4 pixels.
    const int frameBottom = m_findPanel->isHidden() ? 4 : m_findPanel->UserControl_Resize(w, h);
    // The hidden panel is laid out as well, its result ignored, so that its parts already fit the
    // control when it is opened.
    if (m_findPanel->isHidden())
        m_findPanel->UserControl_Resize(w, h);
    for (EventGrid* list : {m_grid, m_grid2}) {
        // With a height of 600 and the panel hidden, the list starts at 5 and is 594 high, ending
        // one pixel above the bottom edge. When no height would be left, as at 6 or less, the list
        // keeps its present height rather than getting zero or a negative one.
        const int listHeight = 2 + frameBottom < h ? h - 2 - frameBottom : list->height();
        list->setGeometry(1, frameBottom + 1, w - 2, listHeight);
    }
}

InspectionResult LogViewer::runOdbcSearch(const std::function<void()>& search)
{
    return m_search->runOdbcSearch(search);
}

// Runs the search without the handling of runOdbcSearch, so a ComponentError from the query
// reaches the caller. The same holds for the three search methods below.
void LogViewer::RunSimpleSearch()
{
    m_search->RunSimpleSearch();
}

void LogViewer::ClearSearch()
{
    m_search->ClearSearch();
}

void LogViewer::ShowDefaultDateRange()
{
    m_search->ShowDefaultDateRange();
}

void LogViewer::RunDateRangeSearch()
{
    m_search->RunDateRangeSearch();
}

void LogViewer::RefreshLocal()
{
    m_local->refresh();
}

void LogViewer::OnLocalSelectionChanged()
{
    m_local->selectionChanged();
}

// The shift state must be Ctrl alone, so Ctrl+Shift+F6 does nothing. Both lists send their keys
// here, but the toggle acts on the local list's refresh.
void LogViewer::OnListKey(int keyCode, int shift)
{
    if (keyCode != ListInput::KeyF6 || shift != ListInput::Ctrl)
        return;
    m_local->toggleRefresh();
}

void LogViewer::ShowGridContextMenu(int button, int, double x, double y)
{
    m_local->showContextMenu(button, x, y);
}

DetailSelection LogViewer::currentSelection()
{
    return m_detailLists->currentSelection();
}

void LogViewer::RefreshDetail()
{
    m_detail->RefreshDetail(host(), currentSelection());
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

// Supplied dialogs take precedence. Otherwise one set of message boxes is made on first use and
// kept, so references handed out earlier, as in confirmContext, stay valid.
UserDialogs& LogViewer::dialogs()
{
    if (m_env.dialogs)
        return *m_env.dialogs;
    if (!m_ownDialogs)
        m_ownDialogs = std::make_unique<QtUserDialogs>(this);
    return *m_ownDialogs;
}

// Made anew for each question, so it carries the title as it is now: init1 replaces the
// provisional one after the constructor has already built the log file hooks.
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
    m_logFiles->OfferServiceStart(lblStatus);
}

// The dialog is made once and reused. Its settings are pointers into the thread's state, so what
// it changes is there for ChooseStore, the connection string and SaveLayouts.
void LogViewer::ShowDatasourceDialog()
{
    if (!m_frmDatasource) {
        ThreadState& state = threadState();
        DatasourceServices services;
        services.installer = m_env.odbcInstaller.get();
        services.openDatabase = [this] { return m_env.databaseFactory(); };
        services.dialogs = &dialogs();
        services.text = ResourceText;
        services.applicationTitle = [this] { return m_appTitle; };
        DatasourceSettings settings{&state.Type, &state.DSN, &state.UID, &state.PWD};
        m_frmDatasource = std::make_unique<frmDatasource>(services, settings, this);
    }
    // Needed before each showing, because the dialog object remains from the last time.
    m_frmDatasource->load();
    // An accepted dialog counts as a known choice even if the start read none; otherwise
    // SaveLayouts would refuse to write it.
    if (dialogs().runDialog(*m_frmDatasource))
        m_storeChoiceRead = true;
}

std::unique_ptr<LogFiles> LogViewer::makeLogFiles()
{
    LogFiles::Hooks hooks;
    hooks.confirmContext = [this] { return confirmContext(); };
    hooks.databaseChosen = [] { return threadState().Type == StoreType::Database; };
    hooks.logPath = [] { return threadState().LogPath; };
    // Returns a reference, so the log file code can change the service name kept in the thread's
    // state as well as read it.
    hooks.serviceName = []() -> QString& { return threadState().serviceName; };
    // Only a clear that took place is reported to the filter. It gets the time of the clearing and
    // an action that opens the local list again.
    hooks.clearLocalList = [this] {
        const bool cleared = m_local->clear();
        if (cleared)
            m_listFilter->localListCleared(QTime::currentTime(), [this] { OpenLocalList(); });
    };
    // The counterpart of reopenLocalList below: the list lets go of its log, and is opened anew
    // from the current path afterwards.
    hooks.releaseLocalList = [this] { m_local->release(); };
    hooks.reopenLocalList = [this] { OpenLocalList(); };
    hooks.letEventsRun = [this] { letEventsRun(); };
    hooks.writeDebug = m_debugWriter;
    return std::make_unique<LogFiles>(*m_env.serviceManager, *m_env.serviceClock, std::move(hooks));
}

void LogViewer::ClearLogs()
{
    m_logFiles->ClearLogs();
}

void LogViewer::DeleteLogs()
{
    m_logFiles->DeleteLogs();
}

// The end is exclusive here but inclusive to the minute in the filter. A drag from 10:00 to 10:30
// is stored as 10:00 to 10:29, and markTimeWindow adds the minute back, so the strips show 10:30
// again. The signal carries the end as dragged.
void LogViewer::setTimeWindow(const QDateTime& from, const QDateTime& to)
{
    m_search->setTimeWindow(from, to);
    emit timeWindowChanged(from, to);
}

void LogViewer::markTimeWindow(const EventFilter& filter)
{
    m_search->markTimeWindow(filter);
}

// Collects what the visible list shows and has selected, asks for the export's options, and starts
// a run that goes on after this method returns.
void LogViewer::RunExportTool()
{
    // Assigning a new run would destroy the one still working, so a second command is ignored
    // until it has ended.
    if (m_exportRun && m_exportRun->isRunning())
        return; // its progress dialog is showing
    EventGrid& list = visibleList();
    ExportSource source;
    source.database = &list == m_grid2;
    // Selected rows are turned into record keys, by way of their display rows, because positions
    // in this list mean nothing to a separate exporter.
    for (const DataPosition position : selectedDataPositions(list))
        source.selectedKeys.append(listRowRecordKey(list.rowOfDataPosition(position)));
    // The database list fetches in blocks, so while more can be fetched its row count is not the
    // size of the result; -1 tells the dialog that the number is not known.
    source.shown = source.database && m_odbc->rows().canFetchMore() ? -1 : list.rowCount();
    frmExport dialog(
        ResourceText, source.shown, source.selectedKeys.size(),
        defaultExportFile(QDir::homePath(), QDateTime::currentDateTime(), ExportFormat::Csv), this);
    if (!dialogs().runDialog(dialog))
        return;
    // The exporter reads the database itself and needs both halves: the search that filled the
    // list and the filter that narrowed it. A search in the first entry, for example, contributes
    // --search, the text, --in and 1.
    if (source.database)
        source.listQuery =
            m_search->listQueryArgs() + exporterFilterArguments(m_listFilter->filter());
    // Passed as a callable, so the keys are gathered only if the request asks for them; it always
    // reads the local list.
    source.shownKeys = [this] { return m_local->shownRecordKeys(); };
    m_exportRun = std::make_unique<ExportRun>(
        QDir(m_env.componentFolder).filePath(QStringLiteral("Exporter/LogExporter")),
        exportRequestFor(dialog.request(), source, threadState().locale),
        ExportRun::Hooks{ResourceText, &dialogs(), this, m_env.openFolder});
    m_exportRun->start();
}

void LogViewer::SupportExport()
{
    // Every step that fails is skipped; the message still names the file.
    std::array<QString, 9> row;
    // The first cell that cannot be read ends the loop. If that is column 3, columns 0 to 2 keep
    // their texts and 3 to 8 stay empty, and the export goes on with those.
    try {
        const qint32 current = m_grid->currentRow();
        for (int column = 0; column < 9; ++column)
            row[static_cast<size_t>(column)] = m_grid->cellText(DisplayRow(current), column);
    } catch (const ComponentError&) {
    }
    runSupportExport(row, m_detail->pairs(), m_ConsolePath, ResourceText, dialogs(), m_appTitle);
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
    // The base and count from the last call go in and the new ones are stored, so a repeated call
    // knows where this component's images already are.
    const ToolbarImagePlaces places = addToolbarImages(ImageList, m_imgToolbarImages, requireHost,
                                                       {m_imageBase, m_ownImageCount});
    m_imageBase = places.base;
    m_ownImageCount = places.ownCount;
}

// The result is one of the two grids themselves, so the methods below compare its address with
// m_grid or m_grid2 to pick the matching reader.
EventGrid& LogViewer::visibleList()
{
    return m_detailLists->shownList();
}

QStringList LogViewer::listColumnCaptions(bool all)
{
    return EventLists::columnCaptions(visibleList(), all);
}

QStringList LogViewer::listColumnKeys(bool all)
{
    return EventLists::columnKeys(visibleList(), all);
}

int LogViewer::listRowCount()
{
    return visibleList().displayRowCount();
}

QStringList LogViewer::listRow(int row, bool all)
{
    return EventLists::rowTexts(visibleList(), row, all);
}

// Columns are worked out once from the visible list, then the rows go to the sink through that
// list's own reader.
void LogViewer::readListRows(const QList<int>& rows, bool all, const ListRowSink& sink)
{
    const QList<int> columns = EventLists::displayColumns(visibleList(), all);
    if (&visibleList() == m_grid)
        m_local->readRows(rows, columns, sink);
    else
        m_odbc->readRows(rows, columns, sink);
}

int LogViewer::listRowDataPosition(int row)
{
    // The local list translates the row itself; for the database list the grid's own position is
    // the answer.
    if (&visibleList() == m_grid)
        return m_local->rowDataPosition(row);
    return visibleList().dataPositionOfRow(DisplayRow(row));
}

// Only the local list can report an unreadable row; for the database list the answer is false.
bool LogViewer::listRowUnreadable(int row)
{
    return &visibleList() == m_grid && m_local->rowUnreadable(row);
}

QDateTime LogViewer::listRowDate(int row)
{
    return &visibleList() == m_grid ? m_local->rowDate(row) : m_odbc->rowDate(row);
}

QString LogViewer::listRowRecordKey(int row)
{
    return &visibleList() == m_grid ? m_local->rowRecordKey(row) : m_odbc->rowKey(row);
}

// Unlike listRowRecordKey, this gives an empty text for the local list, so a caller can tell that
// there is no database key.
QString LogViewer::listRowKey(int row)
{
    return &visibleList() == m_grid2 ? m_odbc->rowKey(row) : QString();
}

// Reads the new database events the list has not passed on yet. For the local list it returns at
// once with the result's defaults, and the sink is never called.
ArrivalRead LogViewer::readListArrivals(int newest, bool all, const ArrivalRowSink& sink)
{
    ArrivalRead read;
    if (&visibleList() != m_grid2)
        return read;
    read.database = true;
    const QList<int> columns = EventLists::displayColumns(visibleList(), all);
    // An error becomes done = false with "number - description" in error, the same form
    // runOdbcSearch uses, so nothing is thrown for a rejected read.
    read.done = FailureTrap::answer(
        [&] { read.more = m_odbc->arrivals().readNext(newest, columns, sink); },
        [&](const ComponentError& e) {
            read.error = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
        });
    read.order = m_odbc->arrivals().orderName();
    return read;
}

bool LogViewer::selectListRow(int row)
{
    return EventLists::selectRow(visibleList(), row);
}

QList<QPair<QString, QString>> LogViewer::listRowPairs(int row)
{
    QList<QPair<QString, QString>> pairs;
    readListRowPairs(row, pairs);
    return pairs;
}

// Fills the caller's list instead of returning one, so pairs put in before an error are still
// there when it is caught; listRowPairs would lose them.
void LogViewer::readListRowPairs(int row, QList<QPair<QString, QString>>& pairs)
{
    m_detailLists->readRowPairs(row, pairs);
}

InspectionResult LogViewer::setListFilter(const QString& text, const QStringList& severities,
                                          const QDateTime& since, const QDateTime& until,
                                          int maxWaitMs)
{
    const ConsoleFilter asked = consoleFilter(text, severities, since, until);
    // Refused before the filter is touched, so a bad severity or time leaves the list as it was.
    if (!asked.error.isEmpty()) {
        InspectionResult refused;
        refused.error = asked.error;
        return refused;
    }
    return m_listFilter->setFilterAndWait(asked.filter, maxWaitMs);
}

// All keys are looked up before any is applied. If the second of two names no column, the first is
// not applied either and the present order stays. An empty list of keys is passed on as an empty
// sort.
InspectionResult LogViewer::setListSort(const QList<QPair<QString, Qt::SortOrder>>& keys)
{
    EventGrid& list = visibleList();
    QList<GridSortKey> sort;
    for (const auto& [key, order] : keys) {
        const int column = list.columnIndex(key);
        if (column < 0) {
            InspectionResult refused;
            refused.error = QStringLiteral("the list has no column %1").arg(key);
            return refused;
        }
        sort.append({column, order});
    }
    list.setSortKeys(sort);
    InspectionResult result;
    result.done = true;
    return result;
}

// Does nothing for the local store; for the database it gets the blocks not yet fetched, with
// maxWaitMs passed on as the limit.
void LogViewer::fetchAllRows(int maxWaitMs)
{
    if (threadState().Type != StoreType::Database)
        return;
    m_odbc->fetchAll(maxWaitMs);
}

QString LogViewer::takeReadFailure()
{
    return m_odbc->takeReadFailure();
}

InspectionResult LogViewer::findText(const QString& text, int searchIn)
{
    return m_search->findText(text, searchIn);
}

LocalTableWatch LogViewer::localTableWatch()
{
    return m_local->tableWatch();
}

InspectionResult LogViewer::findDateRange(const QDate& from, const QDate& to)
{
    return m_search->findDateRange(from, to);
}
