#pragma once

#include "platform/database.h"
#include "platform/grid_feed.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/search_statements.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>

// Reading the events that enter a list's statement after the ones read
// before, oldest first, however many came since: what a tail prints and
// what the new-events bar counts. The list itself re-reads its statement
// newest first and shows its first blocks, which says nothing about the
// events that came in below them.
//
// Events are told apart in one of two ways, chosen from the IDs the table
// holds:
// - by `ID`, where IDs grow as the event service writes them: a numeric
//   column, or texts that are all the same prefix and digits of one width
//   ("0000000042", "EV-00000042"), whose text order is their number order.
//   Events are read with `ID > ?` in `ID` order, which is the order they
//   were written, whatever their dates;
// - otherwise by `evtDate`: from the latest date read on, setting aside the
//   IDs already read at that very time. An event stamped with a date before
//   it (an agent's late delivery) is not seen this way.
// Every value is bound; an ID may hold any character, quotes included.

// How the events of a table are told apart as they come.
enum class ArrivalOrder {
    Unknown,      // no event seen yet to tell from
    NumberId,     // a numeric `ID` column
    PaddedTextId, // text IDs of one prefix and one width of digits
    Date,         // anything else: by `evtDate`
};

// The order that IDs read from the table allow (values as the cursor gives
// them: numbers for a numeric column, texts for a text one): Unknown for no
// ID, NumberId when every one is an integer, PaddedTextId when every one is
// a text of the same length made of the same prefix and a run of digits,
// Date otherwise.
ArrivalOrder arrivalOrderOfIds(const QVariantList& ids);

// Where a reader stands: after the events read so far.
struct ArrivalMark {
    // False until the first event was read: everything then is new.
    bool started = false;
    // The greatest `ID` read (ID orders).
    QVariant lastId;
    // The latest `evtDate` read, and the IDs read that carry exactly it:
    // the only IDs a reading by date must remember, since every event it
    // reads later is at that time or after it.
    QDateTime lastDate;
    QSet<QString> idsAtLastDate;

    // Takes one event read into account; false when the event is at the
    // mark's last date and was read before (a reading by date sees those
    // again), and then changes nothing.
    bool take(ArrivalOrder order, const QVariant& id, const QDateTime& date);
};

// Rows a reading gave, oldest first, with the columns of the list's
// statement: the grid's shown-value reader and the row formatting work on
// them as on the list's own rows.
class ArrivalRows final : public GridRowSource
{
public:
    void reset(const QStringList& columns);
    RowStore& store() { return m_rows; }
    const QStringList& columns() const { return m_columns; }

    qint32 rowCount() const override { return static_cast<qint32>(m_rows.size()); }
    QVariant value(qint32 row, const QString& field) const override;

private:
    QStringList m_columns;
    QHash<QString, int> m_columnOf; // lower-cased name -> index
    RowStore m_rows;
};

// The statements of a reading, over the list's statement (its search and
// filter, with their bound values first) as the inner query.
// The events after lastId in `ID` order (every event for an invalid
// lastId), at most limit of them.
SearchStatement ArrivalsByIdStatement(const SearchStatement& scope, const QVariant& lastId,
                                      int limit);
// The events at from or later in `evtDate`, then `ID`, order (every event
// for an invalid from), at most limit of them.
SearchStatement ArrivalsByDateStatement(const SearchStatement& scope, const QDateTime& from,
                                        int limit, const SqlDialect& dialect);
// The newest limit events, newest first: by `ID` for the ID orders, by
// `evtDate` otherwise.
SearchStatement NewestArrivalsStatement(const SearchStatement& scope, ArrivalOrder order,
                                        int limit);
// The number of events after mark, in the column "Events": by `ID`, or
// those after the last date plus those at it whose ID is not in the mark.
SearchStatement CountArrivalsStatement(const SearchStatement& scope, ArrivalOrder order,
                                       const ArrivalMark& mark, const SqlDialect& dialect);

// The reader, on a connection of its own (opened at the first call, and
// again after a failure), so that the list's open cursor is not disturbed.
// The order is found once the table holds an event, from the newest IDs by
// date and the lowest and highest ID, and kept from then on, unless an ID
// read by `ID` breaks it: the reader then goes on by date from the latest
// date read.
//
// Every call blocks while the database answers, within the open options'
// timeouts, and throws ComponentError when a statement fails; the mark is
// then where it was. Not thread-safe.
class OdbcArrivals
{
public:
    using ConnectionStringSource = std::function<QString()>;

    OdbcArrivals(DatabaseFactory factory, ConnectionStringSource connectionString,
                 DatabaseOpenOptions options = DatabaseOpenOptions());
    ~OdbcArrivals();
    OdbcArrivals(const OdbcArrivals&) = delete;
    OdbcArrivals& operator=(const OdbcArrivals&) = delete;

    // Events a page holds.
    static constexpr int pageRows = 500;
    // The IDs read from the table to find the order.
    static constexpr int sampledIds = 1000;

    void setOpenOptions(const DatabaseOpenOptions& options) { m_options = options; }
    // Unknown until a call found events in the table.
    ArrivalOrder order() const { return m_order; }

    // Starts a reading at the newest events of scope: fills rows with the
    // newest count of them (none for 0), oldest first, and sets mark after
    // the newest event there is. Over an empty scope the mark stays
    // unstarted, and the next read begins with the first event.
    void start(const SearchStatement& scope, int count, ArrivalMark& mark, ArrivalRows& rows);
    // Fills rows with the next events of scope after mark, at most a page,
    // oldest first, and moves mark past them. True when the page was full,
    // so that more may follow at once.
    bool readAfter(const SearchStatement& scope, ArrivalMark& mark, ArrivalRows& rows);
    // The number of events of scope after mark: every event for a mark not
    // started.
    qint64 countAfter(const SearchStatement& scope, const ArrivalMark& mark);
    // A mark after every event of rows (a list's rows as read so far, in
    // any order), looking at the first limit of them.
    ArrivalMark markAfterRows(const GridRowSource& rows, qint32 limit);
    // Ends the connection; the next call opens it again.
    void close();

private:
    Database& connection();
    SqlDialect dialect();
    // Finds the order when it is still unknown.
    void findOrder();
    // Runs statement into rows; throws, closing the connection.
    void run(const SearchStatement& statement, ArrivalRows& rows);

    DatabaseFactory m_factory;
    ConnectionStringSource m_connectionString;
    DatabaseOpenOptions m_options;
    std::unique_ptr<Database> m_db;
    QString m_connectedWith;
    ArrivalOrder m_order = ArrivalOrder::Unknown;
    // The connection string the order was found on, and one of the IDs it
    // was found from, whose shape later IDs must have.
    QString m_orderOf;
    QVariant m_sampleId;
    // A reading by date needs a page larger than the events at one time;
    // it grows when a page held only events read before.
    int m_datePage = pageRows;
};
