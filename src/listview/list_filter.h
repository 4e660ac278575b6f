#pragma once

#include "listview/local_filter.h"
#include "platform/list_inspection.h"
#include "platform/row_numbers.h"
#include "search/event_filter.h"

#include <QObject>

#include <functional>
#include <optional>

class EventGrid;
class FilterBar;
class OdbcRowSource;
class QEvent;
class QMenu;
class QTime;
class QWidget;

// The filter of both event lists: the bar above them, the local list shown
// through LocalListFilter (the grid's data positions are then places among
// the matching rows), and the database list's statement narrowed by the
// filter's condition. It also keeps the navigators' notes: "n of m
// matching" on the local list, "rows loaded of rows matching" on the
// database list.
//
// The facade tells it which list is shown and when the local table grew;
// everything else it does by itself, on the user-interface thread.
class ListFilter : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        std::function<QString(long)> text;
        // The list of the chosen store: true for the local one.
        std::function<bool()> localShown;
        // The local table: path, first-record offset and rows now.
        std::function<QString()> logPath;
        std::function<std::int32_t()> firstRecord;
        std::function<std::int32_t()> storeRows;
        // Runs the database list's query again (it then reads the
        // refinement set here).
        std::function<void()> requeryDatabase;
        std::function<void(const QString&)> writeDebug;
        // The events in the database's table as the change check last
        // counted them; -1 unknown.
        std::function<qint64()> tableRows;
    };

    ListFilter(QWidget* host, EventGrid& grid, EventGrid& grid2, OdbcRowSource& rows2,
               LocalLogStore& store, LocalListFilter::LibraryFactory factory,
               const CodeWords& words, Hooks hooks);
    ~ListFilter() override;

    FilterBar& bar() const { return *m_bar; }
    LocalListFilter& local() { return m_local; }
    const EventFilter& filter() const;
    // Sets the filter of the list shown, as the bar would.
    void setFilter(const EventFilter& filter);
    // Texts and words changed (after the resources load).
    void retranslate();

    // The grid's row count for the local table's rows: rows itself without
    // a filter, else the matching rows after checking the new ones.
    qint32 localRowCount(std::int32_t rows, LocalLogStore& store);
    // A local grid data position to the store's, and back (identity without
    // a filter; 0 for a row not shown).
    StorePosition storePosition(DataPosition gridPosition) const;
    DataPosition gridPosition(StorePosition storePosition) const;
    // True while the local grid's positions are places among matching rows.
    bool isFiltering() const { return m_wasFiltering; }
    // A store was chosen and its list is shown: the bar moves above it and
    // its filter applies there.
    void storeChosen(EventGrid& list);
    // The store changed, was reopened or cut: the filter starts over.
    void localStoreReopened();
    // Clear Log hid the local list's events logged before at: the bar says
    // so until the local store is opened again, with "Show all", which
    // runs showAll (that opens the store again).
    void localListCleared(const QTime& at, std::function<void()> showAll);
    // The database list's server could (not) be reached: while it cannot,
    // the bar offers "Retry now", which runs retry.
    void databaseReachable(bool reachable, std::function<void()> retry);
    // The list's own line in the bar: when it was last read and what it
    // holds. The console's status panel is left to the component's own
    // notices (the paused refresh).
    void showInfo(const QString& text);
    // A call to the database has been waiting a while (the list shows what
    // it showed before), or is over.
    void databaseWaiting(bool waiting);
    // The local table went missing (text says so) or is back (empty text).
    void localTableMissing(const QString& text);
    // The database list ran its statement again: the count is stale.
    void databaseRequeried();

    // Adds "Show only" and "Hide" for the cell under a point of a list, at
    // the end of the menu that list shows on a right click, below a
    // separator.
    void addCellEntries(QMenu& menu, EventGrid& list, int x, int y);
    // Adds the condition "Show only" (or with hide, "Hide") of a data row's
    // cell (a logical column) makes, as the menu's entry would. False, and
    // nothing changed, for a group row, no row, or a column no condition
    // can name.
    bool addCellCondition(EventGrid& list, DisplayRow row, int column, bool hide);

    // Sets the filter of the list shown and, on the local list, waits for
    // at most maxWaitMs until its scan has ended; false with error set when
    // it has not (the filter stays set): not done, with error set.
    InspectionResult setFilterAndWait(const EventFilter& filter, int maxWaitMs);
    // Waits (for the headless console) until a local scan has ended.
    bool waitForLocalScan(int maxWaitMs);
    // Counts the database list's rows now (the navigator's "count" link).
    void countDatabaseRows();

signals:
    void filterChanged(const EventFilter& filter);
    // After the list's rows were replaced under the filter, the current row
    // is the event the user selected, or none once that event is not
    // listed (the local scan has ended without it, or the database list no
    // longer holds it): the detail pane is to show that row or nothing.
    // Emitted for the list shown; nothing tells the grid itself, whose
    // signals are quiet while its rows are put back.
    void selectionSettled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<ValueCondition> cellCondition(EventGrid& list, DisplayRow row, int column) const;
    void apply(const EventFilter& filter);
    // The database list's statement ran anew under a changed filter: the
    // event that was current (its ID) is made current again where the first
    // rows hold it, and shown; otherwise the list shows its top.
    void placeDatabaseSelection(const QString& currentId);
    void startLocal(const EventFilter& filter);
    void rebuildLocalGrid();
    void appendLocalRows();
    void updateLocalNote();
    void updateDatabaseNote();
    QStringList shownDatabaseKeys() const;
    void maybeCountDatabase();

    EventGrid& m_grid;
    EventGrid& m_grid2;
    OdbcRowSource& m_rows2;
    LocalLogStore& m_store;
    const CodeWords& m_words;
    Hooks m_hooks;
    FilterBar* m_bar;
    LocalListFilter m_local;
    EventFilter m_databaseFilter;
    // The database list's statement before the filter, as last run.
    SearchStatement m_databaseBase;
    SqlDialect m_databaseDialect;
    // The database count of the statement last run: -1 unknown.
    qint64 m_databaseTotal = -1;
    std::int32_t m_localRows = 0;
    // The store positions the local grid's positions name now.
    std::vector<qint32> m_shownBefore;
    bool m_wasFiltering = false;
    StorePosition m_wantedCurrent;
    bool m_databaseApplyPending = false;
    // A filter change is waiting for the rows that place the view: the
    // selected event in view, or the list from its top.
    bool m_placeAfterChange = false;
};
