#pragma once

#include "platform/component.h"
#include "platform/list_inspection.h"
#include "platform/machine_store.h"
#include "platform/resources.h"
#include "platform/service_manager.h"
#include "platform/user_dialogs.h"
#include "shell/component_timer.h"
#include "shell/settings_store.h"
#include "store/odbc/odbc_log_store.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ListFilter;
class Dictionary;
class EventDetail;
class Database;
class OdbcInstaller;
class frmDatasource;
class EventGrid;
class LocalEventSource;
struct DetailSelection;
class FindPanel;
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

// What a component is built with. Anything left null gets its ordinary
// backend: the machine store file, the resources/ folder of componentFolder,
// modal message boxes.
struct ComponentEnvironment {
    QString componentFolder;
    std::shared_ptr<MachineStore> machineStore;
    std::shared_ptr<ResourceFactory> resourceFactory;
    UserDialogs* dialogs = nullptr;
    std::shared_ptr<ServiceManager> serviceManager;
    std::shared_ptr<ServiceClock> serviceClock;
    // Opens database connections; null means ODBC through the driver manager.
    std::function<std::unique_ptr<Database>()> databaseFactory;
    // Opens a folder in the file manager; null means the desktop's own.
    std::function<void(const QString& folder)> openFolder;
    std::shared_ptr<OdbcInstaller> odbcInstaller;
    // The clock of the change check's pauses after failures, in
    // milliseconds; null means a steady clock.
    std::function<qint64()> odbcClock;
    // How long the database list may sit idle with a cursor open before the
    // cursor (and the server transaction that holds it) is ended.
    int odbcIdleMs = 1000;
};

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
    QDateTime listRowDate(int row) override;
    QString listRowRecordKey(int row) override;
    QString listRowKey(int row) override;
    bool selectListRow(int row) override;
    QList<QPair<QString, QString>> listRowPairs(int row) override;
    void readListRowPairs(int row, QList<QPair<QString, QString>>& pairs) override;
    void fetchAllRows(int maxWaitMs) override;
    bool findText(const QString& text, int searchIn, QString* label, QString* error) override;
    bool findDateRange(const QDate& from, const QDate& to, QString* label, QString* error) override;
    LocalTableWatch localTableWatch() override;
    bool setListFilter(const QString& text, const QStringList& severities, const QDateTime& since,
                       const QDateTime& until, int maxWaitMs, QString* error) override;
    ListFilter& listFilter() { return *m_listFilter; }

    // State a console or a test may look at.
    const QString& applicationTitle() const { return m_appTitle; }
    const QString& ConsolePath() const { return m_ConsolePath; }
    qint16 MaxRead() const { return m_MaxRead; }
    const QString& resortOption() const { return m_resort; }
    const QString& foreColorText() const { return m_foreHtml; }
    const QString& backColorText() const { return m_backHtml; }
    qint16 imageBase() const { return m_imageBase; }
    ComponentTimer& Timer1() { return m_timer1; }
    ComponentTimer& Timer2() { return m_timer2; }
    ComponentTimer& Timer3() { return m_timer3; }
    // Ends the database list's open cursor once the list has been idle.
    QTimer& OdbcIdleTimer() { return m_odbcIdle; }
    FindPanel& findPanel() { return *m_findPanel; }
    SettingsStore& settings() { return m_settings; }
    QMenu* popupMenu(const QString& id) const;
    // The popup menu shown last ("ID_Popup", "ID_Popup2"), empty for none.
    const QString& lastPopup() const { return m_lastPopup; }
    EventGrid& grid() { return *m_grid; }
    EventGrid& grid2() { return *m_grid2; }
    NewEventsFollower& follower(bool local) { return local ? *m_follow : *m_follow2; }
    ListCopyActions& copyActions(bool local) { return local ? *m_copy : *m_copy2; }
    LocalLogStore& localStore() { return *m_localStore; }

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

signals:
    // The time window was set (by the timeline's drag or a call).
    void timeWindowChanged(const QDateTime& from, const QDateTime& to);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void writeDebug(const QString& line) const;
    bool callerMatches() const;
    void letEventsRun();

    // Steps carried out by the list, store and maintenance subsystems.
    void LoadLayouts();
    void SaveLayouts();
    void OpenLocalList();
    void HideLocalList();
    void OpenOdbcList();
    void HideOdbcList();
    void CloseLocalStore();
    void layOut();
    void OnTimer2();
    // keepRows: a failure leaves the rows shown (the change check's
    // re-query); otherwise the list is empty after a failure.
    void requeryOdbcList(bool keepRows = false);
    // Shows or removes the status panel's word that the database cannot be
    // reached.
    void showDatabaseReachable(bool reachable);
    bool runOdbcSearch(const std::function<void()>& search, QString* error);
    void readLocalRow(qint32 position, QStringList& values);
    void followLocalTable(LocalTableCheck check);
    QVariant localSortValue(qint32 position, int column);
    DetailSelection currentSelection();
    EventGrid& visibleList();
    // Columns of the visible list in display order.
    QList<int> displayColumns(bool all);
    void OnOdbcSelectionChanged();
    void showPopup(QMenu& menu, const QPoint& at);
    void OfferServiceStart(StatusLabel* lblStatus);
    void AddToolbarImages(ConsoleImageList* ImageList);
    void blankDetail();
    UserDialogs& dialogs();
    struct ConfirmContext confirmContext();
    void deleteLogFiles();
    QList<QPair<QString, QString>> currentPairs() const;

    ComponentEnvironment m_env;
    SettingsStore m_settings;
    FindPanel* m_findPanel;
    EventGrid* m_grid;
    EventGrid* m_grid2;
    std::unique_ptr<LocalLogStore> m_localStore;
    std::unique_ptr<LocalEventSource> m_localEvents;
    std::unique_ptr<OdbcLogStore> m_odbcStore;
    std::unique_ptr<OdbcRowSource> m_grid2Rows;
    RefIdCache m_refIds;
    // Ends the database list's cursor once the list has been idle.
    QTimer m_odbcIdle;
    std::unique_ptr<OdbcEventSource> m_odbcEvents;
    std::unique_ptr<frmDatasource> m_frmDatasource;
    std::unique_ptr<EventDetail> m_detail;
    NewEventsFollower* m_follow;
    NewEventsFollower* m_follow2;
    ListCopyActions* m_copy;
    ListCopyActions* m_copy2;
    ComponentTimer m_timer1;
    ComponentTimer m_timer2;
    ComponentTimer m_timer3;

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
    QMenu* m_popup = nullptr;
    QMenu* m_popup2 = nullptr;
    QString m_lastPopup;
    std::unique_ptr<ExportRun> m_exportRun;
    // The exporter's arguments that give its database list the search or
    // range the list shows.
    QStringList m_listQueryArgs;
    bool m_gridsBuilt = false;
    // The status panel says that the local table is missing.
    bool m_localMissingShown = false;
    // Type and DSN were read from the machine store or chosen in the dialog.
    bool m_storeChoiceRead = false;
    std::optional<StoreChoice> m_storeChoiceAsRead; // as init3 read it
    LoadResult m_lastLoad;
};
