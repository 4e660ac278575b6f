#pragma once

#include "listview/component_timer.h"
#include "listview/list_filter.h"
#include "listview/list_hooks.h"
#include "store/local_log_store.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class EventGrid;
class ListCopyActions;
class NewEventsFollower;
class QMenu;
class QPoint;
class QWidget;
class TimelineFeed;
struct LocalTableWatch;

// The local event list: the grid over the local table (LogPath), the store
// it reads through, the refresh timer (Timer1) that follows the table, the
// selection, the right-click menus and the headless reads of its rows.
//
// Grid positions are places in the list; under the list's filter they are
// places among the matching records, and storePosition turns them into the
// store's data positions. Everything runs on the user-interface thread.
class LocalList : public QObject
{
    Q_OBJECT
public:
    struct Hooks : ListHooks {
        // Blanks the console's detail pane. Throws ComponentError.
        std::function<void()> blankDetail;
        // Where the settings say the table is, for the line after a failed
        // open.
        std::function<QString(const QString& logPath)> pathContext;
        // Runs a tool command of a menu entry (its object name).
        std::function<void(const QString& id)> runCommand;
        // False where menus are only recorded, never shown (headless).
        std::function<bool()> menusShown;
    };

    // The grid is a child widget of parent, hidden until open(); the store
    // reads the table with the library factory makes and shows the code
    // words of words, which must outlive the list. selectedPosition is the
    // data position of the event the detail pane shows (0 for none), shared
    // with the pane.
    LocalList(QWidget* parent, LocalLogStore::LibraryFactory factory, const CodeWords& words,
              qint32& selectedPosition, Hooks hooks);
    ~LocalList() override;

    // What the filter over the list reads of its store: the table's path,
    // its first-record offset and the rows it holds now.
    void fillFilterHooks(ListFilter::Hooks& hooks);
    // Wires the list to the filter over it: the rows read through its
    // positions, the sort keys, the timeline, the selection, the menus and
    // the follower. Once, before the list is used.
    void attach(ListFilter& filter);
    // Cuts the grid off from the store and the filter; the grid is a child
    // widget and outlives the list. Also done by the destructor.
    void detach();

    EventGrid& grid() const { return *m_grid; }
    LocalLogStore& store() { return *m_store; }
    ComponentTimer& timer() { return m_timer; }
    NewEventsFollower& follower() const { return *m_follow; }
    ListCopyActions& copyActions() const { return *m_copy; }
    // "ID_Popup" (expand and collapse, over a group row) and "ID_Popup2"
    // (support export and copying, over an event row); null for another id.
    QMenu* popupMenu(const QString& id) const;
    // The menu shown last, empty for none.
    const QString& lastPopup() const { return m_lastPopup; }
    // The menus' entries in the texts of the string resources.
    void setMenuTexts();
    // With Resort ("1") the rows a refresh adds take the list's order;
    // otherwise they wait at the end until the user sorts.
    void setResortNewRows(bool resort) { m_resortNewRows = resort; }

    // Opens the store on logPath with the MaxRead window, fills the list and
    // starts the refresh timer; a store still open (a list hidden by
    // DisableComponent) opens anew.
    void open(const QString& logPath, qint16 maxRead);
    // Hides the list, stops the refresh and closes the store.
    void hide();
    void closeStore() { m_store->Close(); }
    // Clear Log: the list starts after the store's last record, empty, with
    // nothing selected (data positions now count from the new first
    // record); the detail pane keeps what it shows. Nothing, and false, for
    // a store not open.
    bool clear();
    // Before the log files go: stops the refresh, empties the list and the
    // detail pane, lets pending events run and closes the store.
    void release();

    // One refresh (a Timer1 tick): reopens a closed table, follows a table
    // replaced, cut short or missing, and shows the rows that came in with
    // the same event selected and at the top. Failures write "ERROR 120 - ".
    void refresh();
    // Ctrl+F6: stops the refresh (saying so in the status panel) or starts
    // it again. Failures write "ERROR 170 - ".
    void toggleRefresh();
    // The current row moved. Failures write "ERROR 160 - ".
    void selectionChanged();
    // A mouse button released over the list (2 the right button): the menu
    // of the row under x, y.
    void showContextMenu(int button, double x, double y);

    // The store's data position of a grid position.
    StorePosition storePosition(DataPosition gridPosition) const;
    // The headless reads of the list by display row (1-based): each gives
    // nothing for a row outside the list.
    void readRows(const QList<int>& rows, const QList<int>& columns, const ListRowSink& sink);
    qint32 rowDataPosition(int row) const;
    QDateTime rowDate(int row);
    QString rowRecordKey(int row);
    // True when the row's record could not be read the last time it was
    // (the row is empty, or filled up to the value that failed).
    bool rowUnreadable(int row) const;
    // The record numbers of the events the list shows, counted from the
    // table's start: one range "first-last" when no filter narrows the
    // list, each number under one.
    QStringList shownRecordKeys() const;
    // The table the store follows: its path and how often it was found
    // replaced, cut short or missing.
    LocalTableWatch tableWatch() const;

private:
    void readRow(qint32 position, QStringList& values);
    // "Record n could not be read: number - description" for a row whose
    // record is unreadable (string 1730), empty for any other.
    QString rowNote(qint32 position);
    QVariant sortValue(qint32 position, int column);
    bool readDateKeys(int column, qint32 first, qint32 count, std::int64_t* keys);
    void followTable(LocalTableCheck check);
    void showPopup(QMenu& menu, const QPoint& at);

    Hooks m_hooks;
    qint32& m_selectedPosition;
    EventGrid* m_grid;
    std::unique_ptr<LocalLogStore> m_store;
    ComponentTimer m_timer;
    ListFilter* m_filter = nullptr;
    TimelineFeed* m_timeline = nullptr;
    QMenu* m_popup = nullptr;
    QMenu* m_popup2 = nullptr;
    QString m_lastPopup;
    ListCopyActions* m_copy = nullptr;
    NewEventsFollower* m_follow = nullptr;
    bool m_resortNewRows = false;
    // The status panel says that the table is missing.
    bool m_missingShown = false;
};
