#pragma once

#include "listview/component_timer.h"
#include "listview/list_hooks.h"
#include "listview/shown_values.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/odbc_row_source.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class EventGrid;
class ListCopyActions;
class ListFilter;
class MonthView;
class NewEventsFollower;
class OdbcListArrivals;
class OdbcRowSource;
class QMenu;
class QWidget;

// The database list: the grid over the rows of the current search, the row
// source it reads them through, the shown words and reference identifiers
// of its columns, the change check (Timer2, with Timer3 permitting the next
// check) that runs the search again when the table changed, the idle timer
// that ends an open cursor, the word in the status panel while the server
// cannot be reached, and the headless reads of its rows.
//
// Every call blocks while the database answers; everything runs on the
// user-interface thread.
class OdbcList : public QObject
{
    Q_OBJECT
public:
    struct Options {
        // How the store and the rows connect (timeouts, read-only).
        DatabaseOpenOptions open;
        // The clock of the change check's pauses after failures, in
        // milliseconds; null means a steady clock.
        std::function<qint64()> clock;
        // How long the list may sit idle with a cursor open before the
        // cursor (and the server transaction that holds it) is ended.
        int idleMs = 1000;
    };
    // The change check's state, shared with the component: whether the
    // next check may run, and the events the last check counted.
    struct CheckState {
        bool* permitted = nullptr;
        qint32* lastKnownCount = nullptr;
    };

    // The grid is a child widget of parent, hidden until open().
    // connectionString gives the current settings' connection string each
    // time a connection is made; words, which must outlive the list, name
    // the type and severity codes.
    OdbcList(QWidget* parent, DatabaseFactory databases,
             OdbcLogStore::ConnectionStringSource connectionString, const Options& options,
             const CodeWords& words, CheckState check, ListHooks hooks);
    ~OdbcList() override;

    // Wires the list to the filter over it and to the search's calendar,
    // whose days it shades by their events: the timeline, the selection,
    // the menu and the follower. Once, before the list is used.
    void attach(ListFilter& filter, MonthView& calendar);
    // Cuts the grid off from the rows; the grid is a child widget and
    // outlives the list. Also done by the destructor.
    void detach();

    EventGrid& grid() const { return *m_grid; }
    OdbcLogStore& store() { return *m_store; }
    OdbcRowSource& rows() { return *m_rows; }
    // The change check (Timer2) and the timer that permits the next check
    // (Timer3).
    ComponentTimer& changeCheckTimer() { return m_changeCheck; }
    ComponentTimer& permitTimer() { return m_permit; }
    // Ends the list's open cursor once the list has been idle.
    QTimer& idleTimer() { return m_idle; }
    NewEventsFollower& follower() const { return *m_follow; }
    // The events that come into the list, for a console that prints each
    // once and for the new-events bar's count.
    OdbcListArrivals& arrivals() const { return *m_arrivals; }
    ListCopyActions& copyActions() const { return *m_copy; }
    // The menu's entries in the texts of the string resources.
    void setMenuTexts();
    // The store's and the rows' login and query timeout from now on.
    void setDatabaseTimeout(int seconds);

    // Points the rows at the current data source, runs firstQuery (the
    // search the list opens with) and, whether it failed or not, shows the
    // list and starts the change check. A data source that cannot be read
    // leaves the list empty; firstQuery's failure reaches the caller, and
    // the change check tries again.
    void open(const std::function<void()>& firstQuery);
    // Hides the list, stops the change check and ends the rows and their
    // cursor.
    void hide();
    // Runs the list's query again. keepRows: a failure leaves the rows
    // shown (the change check's re-query); otherwise the list is empty
    // after a failure. Throws ComponentError.
    void requery(bool keepRows = false);
    // One change check (a Timer2 tick); never throws.
    void checkForChanges();
    // A change check now, as the user asked for while the database could
    // not be reached: permitted, whatever pause the failures set.
    void retryNow();
    // The current row moved. Failures write "ERROR 160 - ".
    void selectionChanged();

    // The headless reads of the list by display row (1-based): each gives
    // nothing for a row outside the list.
    void readRows(const QList<int>& rows, const QList<int>& columns, const ListRowSink& sink);
    QDateTime rowDate(int row);
    // The row's `evt` key.
    QString rowKey(int row);
    // Fetches the rows of the result not read yet, for at most maxWaitMs.
    void fetchAll(int maxWaitMs);
    // The first failure, since the last call, of a read the rows given out
    // depend on (a batch of rows, a reference identifier, the pairs of an
    // event), or rows left unread by fetchAll; empty when there was none.
    QString takeReadFailure();

private:
    // The grid's grouping levels and sort keys as the rows' order.
    QList<ListOrderKey> gridOrder() const;
    // The grid's keys changed: the rows are read again in their order, the
    // same event kept selected where it is among the first rows.
    void orderChanged();
    // Shows or removes the status panel's word that the database cannot be
    // reached.
    void showReachable(bool reachable);

    ListHooks m_hooks;
    CheckState m_check;
    EventGrid* m_grid;
    std::unique_ptr<OdbcLogStore> m_store;
    std::unique_ptr<OdbcRowSource> m_rows;
    std::unique_ptr<OdbcListArrivals> m_arrivals;
    RefIdCache m_refIds;
    QTimer m_idle;
    ComponentTimer m_changeCheck;
    ComponentTimer m_permit;
    QMenu* m_menu = nullptr;
    ListCopyActions* m_copy = nullptr;
    NewEventsFollower* m_follow = nullptr;
    ListFilter* m_filter = nullptr;
    // While it lives, a call to the database that lasts more than
    // kWaitNoticeMs is said in the filter bar ("waiting for the database").
    class WaitNotice
    {
    public:
        explicit WaitNotice(OdbcList& list);
        ~WaitNotice();
        WaitNotice(const WaitNotice&) = delete;
        WaitNotice& operator=(const WaitNotice&) = delete;

    private:
        OdbcList& m_list;
        QTimer m_timer;
        bool m_shown = false;
    };
    static constexpr int kWaitNoticeMs = 500;

    QString m_readFailure;
    bool m_selectionPending = false;
    bool m_repaintPending = false;
    bool m_orderPending = false;
};
