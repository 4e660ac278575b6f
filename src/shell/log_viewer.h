#pragma once

#include "listview/component_timer.h"
#include "listview/local_list.h"
#include "listview/odbc_list.h"
#include "platform/component.h"
#include "platform/component_error.h"
#include "platform/list_inspection.h"
#include "platform/machine_store.h"
#include "platform/resources.h"
#include "platform/service_manager.h"
#include "platform/user_dialogs.h"
#include "shell/component_environment.h"
#include "shell/settings_store.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ListFilter;
class Dictionary;
class EventDetail;
class DetailLists;
class Database;
class OdbcInstaller;
class frmDatasource;
class EventGrid;
class LocalEventSource;
struct DetailSelection;
class FindPanel;
class SearchController;
class ListSearchTarget;
class LogFiles;
class LocalLogStore;
enum class LocalTableCheck;
class OdbcLogStore;
class OdbcRowSource;
class OdbcEventSource;
class QMenu;
class QAction;
class ExportRun;
class NewEventsFollower;
class ListCopyActions;
class ListKeyActions;

// The event log viewer component. Each public operation reads as its list
// of steps; the work lives in the subsystem folders.
class LogViewer : public QWidget, public Component, public ListInspection
{
    Q_OBJECT
    Q_INTERFACES(ListInspection)
public:
    explicit LogViewer(ComponentEnvironment env, QWidget* parent = nullptr);
    ~LogViewer() override;

    // The caller code and version this build was configured with.
    static QString callerCode();
    static QString versionText();

    QWidget* widget() override { return this; }

    bool init1(ConsoleHost* pSelf) override;
    bool init2() override;
    bool init3(QObject* frm, ConsoleImageList* ImageList) override;
    bool LoadData(StatusLabel* lblStatus) override;
    QString GetTitle() override;
    bool DisableComponent() override;
    bool Cleanup() override;
    QVariant ProcessTreeEvent(const QVariant& n) override;
    void ProcessGBCommand(const QString& sObj, const QString& sCmd, const QString& sParm) override;

    bool InitContextMenu() override;
    QString GetGlobalCommands() override;
    bool HasToolbar() override;
    QString GetDisabledTools() override;
    QString GetCheckedTools() override;
    bool ProcessToolCommand(const QString& sToolID) override;

    LoadResult lastLoad() const override { return m_lastLoad; }
    QStringList listColumnCaptions(bool all) override;
    QStringList listColumnKeys(bool all) override;
    int listRowCount() override;
    QStringList listRow(int row, bool all) override;
    void readListRows(const QList<int>& rows, bool all, const ListRowSink& sink) override;
    int listRowDataPosition(int row) override;
    bool listRowUnreadable(int row) override;
    QDateTime listRowDate(int row) override;
    QString listRowRecordKey(int row) override;
    QString listRowKey(int row) override;
    ArrivalRead readListArrivals(int newest, bool all, const ArrivalRowSink& sink) override;
    bool selectListRow(int row) override;
    QList<QPair<QString, QString>> listRowPairs(int row) override;
    void readListRowPairs(int row, QList<QPair<QString, QString>>& pairs) override;
    void fetchAllRows(int maxWaitMs) override;
    QString takeReadFailure() override;
    InspectionResult findText(const QString& text, int searchIn) override;
    InspectionResult findDateRange(const QDate& from, const QDate& to) override;
    LocalTableWatch localTableWatch() override;
    InspectionResult setListFilter(const QString& text, const QStringList& severities,
                                   const QDateTime& since, const QDateTime& until,
                                   int maxWaitMs) override;
    InspectionResult setListSort(const QList<QPair<QString, Qt::SortOrder>>& keys) override;
    ListFilter& listFilter() { return *m_listFilter; }

    // State a console or a test may look at.
    const QString& applicationTitle() const { return m_appTitle; }
    const QString& ConsolePath() const { return m_ConsolePath; }
    qint16 MaxRead() const { return m_MaxRead; }
    const QString& resortOption() const { return m_resort; }
    const QString& foreColorText() const { return m_foreHtml; }
    const QString& backColorText() const { return m_backHtml; }
    qint16 imageBase() const { return m_imageBase; }
    ComponentTimer& Timer1() { return m_local->timer(); }
    ComponentTimer& Timer2() { return m_odbc->changeCheckTimer(); }
    ComponentTimer& Timer3() { return m_odbc->permitTimer(); }
    // Ends the database list's open cursor once the list has been idle.
    QTimer& OdbcIdleTimer() { return m_odbc->idleTimer(); }
    FindPanel& findPanel() { return *m_findPanel; }
    SettingsStore& settings() { return m_settings; }
    QMenu* popupMenu(const QString& id) const { return m_local->popupMenu(id); }
    // The popup menu shown last ("ID_Popup", "ID_Popup2"), empty for none.
    const QString& lastPopup() const { return m_local->lastPopup(); }
    EventGrid& grid() { return *m_grid; }
    EventGrid& grid2() { return *m_grid2; }
    NewEventsFollower& follower(bool local)
    {
        return local ? m_local->follower() : m_odbc->follower();
    }
    ListCopyActions& copyActions(bool local)
    {
        return local ? m_local->copyActions() : m_odbc->copyActions();
    }
    LocalLogStore& localStore() { return m_local->store(); }
    // The list's commands for the console's menu bar and keys.
    ListKeyActions& keyActions() { return *m_keyActions; }

    // Builds both event lists anew; true at its end.
    bool initGrid();
    // Shows or hides grid2's column strColName ("1" shows). Throws
    // ComponentError 9 for a name that is no column of grid2.
    void SetColumnVisibility(const QString& strColName, const QString& strVisible);

    // The refresh cycle and the list interaction, public for the consoles'
    // and tests' sake; each runs as the timer or the list would run it.
    void ChooseStore();
    void RefreshLocal();
    void OnLocalSelectionChanged();
    void OnListKey(int keyCode, int shift);
    void RunSimpleSearch();
    void ClearSearch();
    void ShowDefaultDateRange();
    void RunDateRangeSearch();
    void UserControl_Resize();
    void ShowDatasourceDialog();
    void runToolCommand(const QString& sToolID);
    void ClearLogs();
    void DeleteLogs();
    void SupportExport();
    // The Export tool: the Save dialog, then the exporter with the scope
    // chosen. Returns while the exporter runs.
    void RunExportTool();
    // The time window of the list's filter, as the timeline's drag sets it
    // (from up to, not including, to; invalid dates for none). Marked on
    // both timelines.
    void setTimeWindow(const QDateTime& from, const QDateTime& to);
    // Marks the filter's time window on both timelines.
    void markTimeWindow(const struct EventFilter& filter);

    // The export running or run last; null before the first.
    ExportRun* exportRun() const { return m_exportRun.get(); }

    // The detail view's public operations.
    bool InitBlobData();
    std::shared_ptr<Dictionary> m_dicBlob() const;
    QString GetVariable(QString& strVarName);
    QString EscapeHTML(const QString& strHTML);
    QString GetTemplateFile(QString& strID);
    QString ParseVariables(QString& strBuffer);
    // Builds the selected event's page into the console's detail pane.
    void RefreshDetail();
    void ShowGridContextMenu(int button, int shift, double x, double y);
    // As narrow as the list shown with its bars (the children are placed
    // by hand, without a layout to say so).
    QSize minimumSizeHint() const override;

signals:
    // The time window was set (by the timeline's drag or a call).
    void timeWindowChanged(const QDateTime& from, const QDateTime& to);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void writeDebug(const QString& line) const;
    // The hooks both lists share: the debug log, the texts, the status
    // panel and the detail pane.
    void fillListHooks(ListHooks& hooks);
    bool callerMatches() const;
    void letEventsRun();

    // Steps carried out by the list, store and maintenance subsystems.
    void LoadLayouts();
    void SaveLayouts();
    void OpenLocalList();
    void HideLocalList();
    void OpenOdbcList();
    void HideOdbcList();
    void layOut();
    InspectionResult runOdbcSearch(const std::function<void()>& search);
    DetailSelection currentSelection();
    EventGrid& visibleList();
    void OfferServiceStart(StatusLabel* lblStatus);
    void AddToolbarImages(ConsoleImageList* ImageList);
    void blankDetail();
    UserDialogs& dialogs();
    struct ConfirmContext confirmContext();
    std::unique_ptr<LogFiles> makeLogFiles();

    ComponentEnvironment m_env;
    // Writes one line to the console's debug log; given to every unit.
    FailureTrap::LineWriter m_debugWriter;
    SettingsStore m_settings;
    FindPanel* m_findPanel;
    // The two lists, each with its store; m_grid and m_grid2 are their
    // grids, which the component lays out.
    std::unique_ptr<LocalList> m_local;
    std::unique_ptr<OdbcList> m_odbc;
    EventGrid* m_grid;
    EventGrid* m_grid2;
    std::unique_ptr<LocalEventSource> m_localEvents;
    std::unique_ptr<OdbcEventSource> m_odbcEvents;
    std::unique_ptr<frmDatasource> m_frmDatasource;
    std::unique_ptr<EventDetail> m_detail;
    // Which row is the selected event, and the pairs of any row.
    std::unique_ptr<DetailLists> m_detailLists;

    QPointer<QObject> m_frm;
    QString m_appTitle = QStringLiteral("Log Viewer");
    QString m_ConsolePath;
    qint16 m_MaxRead = 0;
    QString m_resort;
    QString m_foreHtml;
    QString m_backHtml;
    qint16 m_imageBase = 0;
    qint16 m_ownImageCount = 0;
    QList<QIcon> m_imgToolbarImages;
    std::unique_ptr<UserDialogs> m_ownDialogs;
    ListFilter* m_listFilter = nullptr;
    ListKeyActions* m_keyActions = nullptr;
    std::unique_ptr<ExportRun> m_exportRun;
    // The lists as the searches see them, and the searches.
    std::unique_ptr<ListSearchTarget> m_searchLists;
    std::unique_ptr<SearchController> m_search;
    // The local log's files around the event service.
    std::unique_ptr<LogFiles> m_logFiles;
    bool m_gridsBuilt = false;
    // Type and DSN were read from the machine store or chosen in the dialog.
    bool m_storeChoiceRead = false;
    std::optional<StoreChoice> m_storeChoiceAsRead; // as init3 read it
    // The store ChooseStore showed last; none before the first.
    std::optional<StoreType> m_lastChosenStore;
    LoadResult m_lastLoad;
};
