#include "listview/odbc_list.h"

#include "listview/list_copy.h"
#include "listview/list_filter.h"
#include "listview/new_events.h"
#include "listview/odbc_list_arrivals.h"
#include "listview/timeline_feed.h"
#include "platform/database.h"
#include "platform/grid.h"
#include "platform/scope_guard.h"
#include "search/calendar_shading.h"
#include "store/odbc/odbc_row_source.h"

#include <QApplication>
#include <QElapsedTimer>

#include <QMenu>
#include <utility>

OdbcList::OdbcList(QWidget* parent, DatabaseFactory databases,
                   OdbcLogStore::ConnectionStringSource connectionString, const Options& options,
                   const CodeWords& words, CheckState check, ListHooks hooks)
    : m_hooks(std::move(hooks)), m_check(check), m_grid(new EventGrid(parent))
{
    m_store = std::make_unique<OdbcLogStore>(databases, std::move(connectionString),
                                             m_hooks.writeDebug, options.open);
    if (options.clock)
        m_store->setClock(options.clock);
    m_store->setReachabilityListener([this](bool reachable) { showReachable(reachable); });
    // One login per painted row is slow on a server; the lookup connection
    // stays open between rows.
    m_store->setKeepLookupOpen(true);
    m_rows = std::make_unique<OdbcRowSource>(databases, m_hooks.writeDebug, 200, options.open);
    m_arrivals = std::make_unique<OdbcListArrivals>(*m_grid, *m_rows, *m_store, databases, words,
                                                    m_hooks.writeDebug);
    m_idle.setSingleShot(true);
    m_idle.setInterval(std::max(0, options.idleMs));
    connect(&m_idle, &QTimer::timeout, this, [this] {
        // Not from inside a wait on the same connection: later.
        if (databaseWaitPending())
            m_idle.start();
        else
            m_rows->endCursor();
    });
    m_rows->setReadListener([this] { m_idle.start(); });
    m_grid->setRowSource(m_rows.get());
    m_grid->setShownValueReader([this, &words](int column, const GridRowSource& source,
                                               qint32 row) -> std::optional<QString> {
        // A reference identifier is not looked up from inside another
        // call's wait (see FetchShownValue): the rows are painted again
        // once it is over.
        if (column + 1 == 9 && databaseWaitPending() && !std::exchange(m_repaintPending, true))
            runWhenDatabaseIdle(this, [this] {
                m_repaintPending = false;
                m_grid->refresh();
            });
        return FetchShownValue(column + 1, source, row, words, *m_store, m_hooks.writeDebug,
                               &m_refIds);
    });
    const auto noteReadFailure = [this](const ComponentError& e) {
        if (m_readFailure.isEmpty())
            m_readFailure = QStringLiteral("%1 - %2").arg(e.number()).arg(e.description());
    };
    m_rows->setFetchFailureListener(noteReadFailure);
    m_store->setReadFailureListener(noteReadFailure);
    connect(&m_changeCheck, &ComponentTimer::Timer, this, &OdbcList::checkForChanges);
    connect(&m_permit, &ComponentTimer::Timer, this,
            [this] { OdbcLogStore::PermitCheckTick(*m_check.permitted); });
    // The server orders the whole result by the grid's keys; the grid keeps
    // its rows in the order they come.
    m_grid->setFeedOrdered(true);
    m_rows->setOrder(gridOrder());
    connect(m_grid, &EventGrid::keysChanged, this, &OdbcList::orderChanged);
    m_grid->setObjectName(QStringLiteral("grid2"));
    // The list stays hidden until its store is chosen.
    m_grid->hide();
}

OdbcList::~OdbcList()
{
    detach();
}

void OdbcList::detach()
{
    m_grid->setRowSource(nullptr);
    m_grid->setShownValueReader({});
}

void OdbcList::attach(ListFilter& filter, MonthView& calendar)
{
    m_filter = &filter;
    attachOdbcTimeline(*m_grid, *m_store, *m_rows, m_hooks.text, m_hooks.writeDebug);
    new CalendarShading(calendar, *m_grid, *m_store, *m_rows, m_hooks.writeDebug);
    connect(m_grid, &EventGrid::currentRowChanged, this, &OdbcList::selectionChanged);
    // The list's right-click menu: copying, then the filter's entries for
    // the cell under the pointer; it opens over the data rows.
    m_menu = new QMenu(m_grid);
    m_menu->setObjectName(m_grid->objectName() + QStringLiteral("CopyMenu"));
    m_copy = new ListCopyActions(*m_grid, *m_menu, this);
    connect(m_grid, &EventGrid::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
                if (button != Qt::RightButton)
                    return;
                m_filter->addCellEntries(*m_menu, *m_grid, x, y);
                const DisplayRow row = m_grid->rowAt(x, y);
                if (row > 0 && !m_grid->isGroupRow(row))
                    m_menu->popup(m_grid->mapToGlobal(QPoint(x, y)));
            });
    // Following new events, with the refresh's time and count in the
    // console's status panel.
    // The rows' own ID values name the events, not the texts shown.
    m_follow = new NewEventsFollower(
        *m_grid, m_hooks.text,
        [this](qint32 position) {
            return m_rows->value(position - 1, QStringLiteral("ID")).toString();
        },
        this);
    m_follow->setStatusWriter(m_hooks.noteStatus);
}

void OdbcList::setMenuTexts()
{
    m_copy->setTexts(m_hooks.text);
}

void OdbcList::setDatabaseTimeout(int seconds)
{
    DatabaseOpenOptions options = m_store->openOptions();
    options.loginTimeoutSeconds = seconds;
    options.queryTimeoutSeconds = seconds;
    m_store->setOpenOptions(options);
    m_rows->setOpenOptions(options);
}

void OdbcList::open(const std::function<void()>& firstQuery)
{
    m_rows->setConnectionString(m_store->BuildConnectionString());
    const auto show = [this] {
        m_changeCheck.setEnabled(true);
        m_permit.setEnabled(true);
        m_grid->show();
        *m_check.lastKnownCount = m_rows->rowCount();
    };
    // The list shows and the change check runs whether the first query
    // succeeded or not: a failed search leaves an empty list that the check
    // fills once the database answers.
    const ScopeGuard shown(show);
    firstQuery();
}

void OdbcList::hide()
{
    m_changeCheck.setEnabled(false);
    m_permit.setEnabled(false);
    m_grid->hide();
    m_follow->reset();
    // The word about the database goes with its list.
    if (!m_store->isReachable())
        showReachable(true);
    m_idle.stop();
    // An unfinished cursor would hold a transaction open on the server.
    m_refIds.clear();
    m_rows->clear();
    m_grid->refresh();
}

void OdbcList::checkForChanges()
{
    // A tick that comes while another database call waits (the window
    // handles its events meanwhile) is skipped, never overlapped.
    if (databaseWaitPending())
        return;
    ChangeCheckHooks hooks;
    hooks.setTimer3Enabled = [this](bool on) { m_permit.setEnabled(on); };
    hooks.requery = [this] {
        const NewEventsFollower::Look look = m_follow->look();
        // The first blocks of the new rows show only the newest of what
        // came in; the count is that of every event after the old rows.
        const auto mark = m_arrivals->markOfRows();
        requery(true);
        m_follow->settle(look, m_arrivals->arrivedSince(mark));
    };
    hooks.checkIntervalMs = m_changeCheck.interval();
    hooks.longestPauseMs = m_permit.interval();
    const bool checks = *m_check.permitted;
    {
        const WaitNotice waiting(*this);
        m_store->ChangeCheckTick(*m_check.permitted, *m_check.lastKnownCount, hooks);
    }
    // While the database cannot be reached the status panel says so; the
    // time of the last look comes back with the database.
    if (checks && m_store->isReachable())
        m_follow->refreshed();
}

void OdbcList::retryNow()
{
    *m_check.permitted = true;
    m_store->endPause();
    checkForChanges();
}

void OdbcList::requery(bool keepRows)
{
    // The first block of rows arrives before the call returns; the busy
    // pointer shows while the database works on it, failing or not.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const ScopeGuard restore([] { QApplication::restoreOverrideCursor(); });
    m_idle.stop();
    const WaitNotice waiting(*this);
    if (keepRows) {
        // The reference identifiers shown stay until the new rows are in.
        m_rows->refetchKeepingRows();
        m_refIds.clear();
    } else {
        m_refIds.clear();
        try {
            m_rows->refetch();
        } catch (const ComponentError& e) {
            // A search or a filter that the server did not answer: the bar
            // says the server cannot be reached, and the next check that
            // reaches it, allowed at once, reads the list anew.
            m_store->listQueryFailed(e);
            *m_check.permitted = true;
            m_grid->refresh();
            throw;
        }
    }
    m_grid->refresh();
    m_filter->databaseRequeried();
}

OdbcList::WaitNotice::WaitNotice(OdbcList& list) : m_list(list)
{
    // Shown only for a wait that lasts: the timer fires from inside the
    // wait, which handles the window's events.
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_list, [this] {
        if (m_list.m_filter) {
            m_list.m_filter->databaseWaiting(true);
            m_shown = true;
        }
    });
    m_timer.start(kWaitNoticeMs);
}

OdbcList::WaitNotice::~WaitNotice()
{
    if (m_shown && m_list.m_filter)
        m_list.m_filter->databaseWaiting(false);
}

QList<ListOrderKey> OdbcList::gridOrder() const
{
    QList<ListOrderKey> order;
    const QList<GridSortKey> keys = m_grid->groupKeys() + m_grid->sortKeys();
    for (const GridSortKey& k : keys) {
        const QString key = m_grid->column(k.column).key;
        if (IsListOrderKey(key))
            order.append({key, k.order == Qt::DescendingOrder});
    }
    return order;
}

void OdbcList::orderChanged()
{
    const QList<ListOrderKey> order = gridOrder();
    if (order == m_rows->order())
        return;
    m_rows->setOrder(order);
    // Nothing read yet: the first query reads in this order.
    if (m_rows->lastStatement().sql.isEmpty() || m_grid->isHidden())
        return;
    // Changed while a database call waits: read once that wait is over.
    if (databaseWaitPending()) {
        if (!std::exchange(m_orderPending, true))
            runWhenDatabaseIdle(this, [this] {
                m_orderPending = false;
                orderChanged();
            });
        return;
    }
    const QString selected = rowKey(m_grid->currentRow().value());
    // A failure leaves the list empty, says so in the debug log and is the
    // read failure a console reading the rows hears of.
    FailureTrap trap(m_hooks.writeDebug, QStringLiteral("ODBC list fetch failed - "));
    trap([&] {
        try {
            requery();
        } catch (const ComponentError& e) {
            if (m_readFailure.isEmpty())
                m_readFailure = QStringLiteral("%1 - %2").arg(e.number()).arg(e.description());
            throw;
        }
    });
    // The event selected stays selected where the new first rows hold it;
    // otherwise the list starts at its first row.
    DataPosition at(0);
    for (qint32 r = 0; r < m_rows->rowCount() && !selected.isEmpty(); ++r) {
        if (m_rows->value(r, QStringLiteral("ID")).toString() == selected) {
            at = DataPosition(r + 1);
            break;
        }
    }
    if (at > 0)
        m_grid->setCurrentByDataPosition(at);
    else if (m_grid->displayRowCount() > 0)
        m_grid->setCurrentRow(DisplayRow(1));
}

void OdbcList::showReachable(bool reachable)
{
    // Said in the list's own bar: the console's status panel holds the
    // component's paused-refresh notice, which nothing else may replace.
    if (m_filter)
        m_filter->databaseReachable(reachable, [this] { retryNow(); });
}

void OdbcList::selectionChanged()
{
    // Chosen while a database call waits: the page, which reads the
    // event's pairs, is built for the row current once the wait is over.
    if (databaseWaitPending()) {
        if (!std::exchange(m_selectionPending, true))
            runWhenDatabaseIdle(this, [this] {
                m_selectionPending = false;
                selectionChanged();
            });
        return;
    }
    FailureTrap trap(m_hooks.writeDebug, QStringLiteral("ERROR 160 - "));
    trap([&] { m_hooks.showSelected(); });
}

void OdbcList::readRows(const QList<int>& rows, const QList<int>& columns, const ListRowSink& sink)
{
    CellReader cells(*m_grid, columns);
    for (int row : rows)
        cells.read(row, sink);
}

QDateTime OdbcList::rowDate(int row)
{
    const DataPosition position = m_grid->dataPositionOfRow(DisplayRow(row));
    if (position <= 0)
        return {};
    // The database gives the stored wall-clock time carried as UTC.
    const QDateTime stored = m_rows->value(position - 1, QStringLiteral("evtDate")).toDateTime();
    return stored.isValid() ? QDateTime(stored.date(), stored.time()) : QDateTime();
}

QString OdbcList::rowKey(int row)
{
    const DataPosition position = m_grid->dataPositionOfRow(DisplayRow(row));
    if (position <= 0)
        return {};
    return m_rows->value(position - 1, QStringLiteral("ID")).toString();
}

void OdbcList::fetchAll(int maxWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_rows->canFetchMore() && clock.elapsed() < maxWaitMs)
        m_rows->fetchMore();
    if (m_rows->canFetchMore() && m_readFailure.isEmpty())
        m_readFailure = QStringLiteral("The rows were not all read within %1 s.")
                            .arg(double(maxWaitMs) / 1000.0);
    m_grid->refresh();
}

QString OdbcList::takeReadFailure()
{
    return std::exchange(m_readFailure, QString());
}
