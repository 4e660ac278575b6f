#pragma once

#include "console_support.h"
#include "platform/console_host.h"
#include "platform/list_inspection.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QStringList>

class Component;
class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTableView;
class QTextBrowser;
class QToolBar;

// The management console: hosts one component in its main pane, builds the
// component's toolbar from the plugin's tools, and offers the component the
// console services (debug log, status panel, detail pane, tool states,
// shortcut colours).
class MainWindow : public QMainWindow,
                   public ConsoleHost,
                   private DetailPane,
                   private ConsoleImageList,
                   private StatusLabel
{
    Q_OBJECT
public:
    MainWindow(ConsoleOptions options, DebugLog& log);
    ~MainWindow() override;

    // Loads the component and takes it through init1 to LoadData. False
    // when the library cannot be loaded; the reason is in the debug log.
    bool start();
    // Selects a row of the component's list as a click would.
    void selectRow(int row);
    // Sets the list's filter as the filter bar would; a filter the
    // component refuses is written to standard error.
    void setFilter(const QString& text, const QStringList& severities, const QDateTime& since,
                   const QDateTime& until);
    // Runs a tool command as a click on its toolbar button would.
    void runTool(const QString& id);

    // ConsoleHost
    void WriteDebugInfo(const QString& text) override;
    QString CallerName() const override;
    QVariant LocalID() const override;
    void SetComponentVersion(const QString& version) override;
    void SetComponentVersionLevel(const QString& level) override;
    void SetComponentVersionLevelNumber(const QString& number) override;
    void SetStringResources(ResourceComponent* resources) override;
    void UseDetail(qint16 use) override;
    ConsoleColor GetShortcutBackColor() override;
    ConsoleColor GetShortcutForeColor() override;
    DetailPane* Detail() override;
    QVariant IsDetailVisible(qint16 which) override;
    void UpdateStatusPanel(const QString& text) override;
    void RemoveStatusPanel() override;
    void EnableTool(const QString& toolId, bool enabled) override;
    void SetToolsImageID(const QString& toolId, qint16 a, qint16 b, qint16 c, qint16 d) override;

    // The rows the list shows at least, the detail pane below it taking
    // the rest of the window's height.
    static constexpr int kShownRows = 10;

    // Cleans the component up (when the window's close did not) and waits
    // at most milliseconds for the library's own threads to end; false
    // when one still runs (see ComponentFactory::endBackgroundWork).
    bool endBackgroundWork(int milliseconds);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The component's list as its second interface gives it; null without a
    // component or when the component has none.
    ListInspection* list() const;
    // DetailPane
    void DisplayBlank(qint16 mode) override;
    void DisplayString(qint16 mode, const QString& page) override;
    // ConsoleImageList
    int ListImagesCount() const override;
    void ListImagesAdd(int index, const QIcon& picture) override;
    // StatusLabel
    void setCaption(const QString& caption) override;

    // The window's size at its start: the screen's room, at most 1100 by 720.
    QSize firstSize() const;
    // A screen with less room in height than the window's first size and a
    // margin (a 1600 by 1000 screen at a scale of 2).
    bool isShortScreen() const;
    // Shrinks the detail pane below the list until the list shows
    // kShownRows rows, or the pane is down to its least height. Does
    // nothing for a pane the user moved elsewhere.
    void giveTheListItsRows();
    // At the start: the detail pane below the list (giveTheListItsRows), or
    // beside it when the window is too short for the rows and a few lines
    // of the pane.
    void placeDetailPane();
    // The component's list on screen; nullptr when none is shown.
    QTableView* shownRows() const;
    void buildToolbar();
    // The console's own texts in the component's language: string id of the
    // component's table, else the English text.
    QString text(long id, const QString& english) const;
    void applyTexts();
    void fillAnswersMenu();
    // The "List" menu, before "View": the component's list commands.
    void buildListMenu();
    void refreshCheckedTools();
    void shutdown();

    ConsoleOptions m_options;
    DebugLog& m_log;
    ComponentLibrary m_library;
    Component* m_component = nullptr;
    bool m_cleanedUp = false;

    QToolBar* m_toolbar;
    QToolBar* m_consoleToolbar = nullptr;
    QHash<QString, QAction*> m_tools;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_answersMenu = nullptr;
    QMenu* m_listMenu = nullptr;
    QAction* m_exitAction = nullptr;
    QTextBrowser* m_detail;
    QDockWidget* m_detailDock;
    QPlainTextEdit* m_debugView;
    QDockWidget* m_debugDock;
    QLabel* m_statusLabel;
    QLabel* m_statusPanel;
    QList<QIcon> m_images;
    QString m_componentVersion;
    ResourceComponent* m_stringResources = nullptr;
};
