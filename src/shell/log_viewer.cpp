#include "shell/log_viewer.h"

#include "detail/html_color.h"
#include "platform/component_error.h"
#include "platform/console_host.h"
#include "platform/month_view.h"
#include "search/find_panel.h"
#include "search/search_in_list.h"
#include "shell/localized_resources.h"
#include "shell/qt_user_dialogs.h"
#include "shell/thread_state.h"
#include "shell/toolbar_images.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef LOGVIEWER_CALLER_CODE
#error "LOGVIEWER_CALLER_CODE must be defined by the build"
#endif

namespace {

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

QColor fromConsoleColor(ConsoleColor c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// "March 5 2004": full month name, day without leading zero, four-digit year.
QString labelDate(QDate d)
{
    return QLocale().toString(d, QStringLiteral("MMMM d yyyy"));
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
      m_findPanel(new FindPanel(this))
{
    setObjectName(QStringLiteral("LogViewer"));
    if (!m_env.resourceFactory)
        m_env.resourceFactory = std::make_shared<FolderResourceFactory>(
            QDir(m_env.componentFolder).filePath(QStringLiteral("resources")));
    m_imgToolbarImages = componentToolbarImages();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_findPanel);
    layout->addStretch(1);
    m_findPanel->hide();

    m_popup = new QMenu(this);
    m_popup->setObjectName(popupId);
    const std::pair<const char*, const char*> items[] = {
        {"ID_Expand", "Expand"}, {"ID_Collapse", "Collapse"}, {nullptr, nullptr},
        {"ID_ExpandAll", "ExpandAll"}, {"ID_CollapseAll", "CollapseAll"}};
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
}

LogViewer::~LogViewer() = default;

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
        QtUserDialogs fallback(this);
        UserDialogs& dialogs = m_env.dialogs ? *m_env.dialogs : fallback;
        if (!LocalizedResources::LoadResources(requireHost(), *m_env.resourceFactory, dialogs,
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
        into.setTimer2Interval = [this](int ms) { m_timer2.setInterval(ms); };
        into.setTimer3Interval = [this](int ms) { m_timer3.setInterval(ms); };
        into.setTimer1Interval = [this](int ms) { m_timer1.setInterval(ms); };
        m_settings.ReadSettings(into, [this](const QString& l) { writeDebug(l); });
    });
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
        panel.lblCurrentSearch->setText(labelDate(panel.MonthView1->selStart()) +
                                        QLatin1Char(' ') + ResourceText(6009) + QLatin1Char(' ') +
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
        }
    });
    trap([&] {
        panel.MonthView1->setTitleBackColor(fromConsoleColor(requireHost().GetShortcutBackColor()));
        panel.MonthView1->setTitleForeColor(fromConsoleColor(requireHost().GetShortcutForeColor()));
    });
    trap([&] { m_foreHtml = HtmlColor(requireHost().GetShortcutForeColor()); });
    trap([&] { m_backHtml = HtmlColor(requireHost().GetShortcutBackColor()); });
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
    // state. The local list arrives with the list subsystem.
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
    // The record navigator and the group-by box belong to the local list,
    // which the list subsystem adds; until then neither is shown.
    return {};
}

bool LogViewer::ProcessToolCommand(const QString& sToolID)
{
    static const char* const order[] = {
        "ID_Expand",      "ID_ExpandAll",       "ID_Collapse",      "ID_CollapseAll",
        "ID_Log_GroupByBox", "ID_Log_RecordNav", "ID_Log_Export",    "ID_Log_Datasource",
        "ID_Log_Find",    "ID_SupportExport",   "ID_Log_Delete",    "ID_Log_Clear"};
    for (const char* id : order) {
        if (sToolID != QLatin1String(id))
            continue;
        if (sToolID == QLatin1String("ID_Log_Export")) {
            // Started directly, with no shell between: the path is ours, and a
            // missing program is not reported.
            const QString program = QDir(m_env.componentFolder)
                                        .filePath(QStringLiteral("Exporter/LogExporter"));
            QProcess::startDetached(program, {});
        } else {
            notAvailable(sToolID);
        }
        break;
    }
    return false;
}

void LogViewer::notAvailable(const QString& sToolID)
{
    writeDebug(sToolID + QStringLiteral(" is not available in this build."));
}

bool LogViewer::initGrid()
{
    // The two event lists are set up by the list subsystem.
    return true;
}

void LogViewer::LoadLayouts()
{
    // Saved list layouts and column visibility are applied by the list
    // subsystem.
}

void LogViewer::SaveLayouts()
{
    // The list layouts are saved by the list subsystem; the store choice is
    // written back here.
    const ThreadState& state = threadState();
    m_settings.CreateRegKey(SettingsKeys::viewerKey);
    m_settings.WriteRegValue(SettingsKeys::viewerKey, QStringLiteral("DSN"), state.DSN, 1);
    m_settings.WriteRegValue(SettingsKeys::viewerKey, QStringLiteral("Type"),
                             QString::number(state.Type), 1);
}

void LogViewer::ChooseStore()
{
    // The local and database lists are chosen and shown by the store
    // subsystem.
}

void LogViewer::CloseLocalStore()
{
    // The local store is closed by the store subsystem.
}

void LogViewer::OfferServiceStart(StatusLabel*)
{
    // The offer to start a stopped event service is made by the service
    // control subsystem.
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
