#pragma once

#include "platform/database.h"
#include "platform/grid_feed.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/search_statements.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

// One key of the database list's order: a column of the list by its key
// (the `evt` column it shows, or evtRefID), and its direction.
struct ListOrderKey {
    QString key;
    bool descending = false;
    bool operator==(const ListOrderKey& o) const
    {
        return key == o.key && descending == o.descending;
    }
};

// Whether the list can order its rows by the column of key on the server.
bool IsListOrderKey(const QString& key);

// The statement's rows in the list's order: `select * from (statement) q
// order by ...`, the keys first (the type and the severity by the rank of
// their words, texts by their upper-case form first, a missing text lowest),
// then the date newest first and the ID, unless the keys hold the date
// (then the ID follows its direction). The column names come from a fixed
// list (keys it does not know are passed over); the statement's own values
// are kept and any the order needs are bound after them. An ORDER BY
// evtDate DESC at the statement's end goes: the order replaces it.
SearchStatement ListOrderedStatement(const SearchStatement& statement,
                                     const QList<ListOrderKey>& keys);

// The rows of the ODBC list: the result of its current query, read in
// batches as the list asks for them, on a connection of its own.
//
// The query is kept as a builder that is given the SQL dialect of the
// connection, so a query set before the first connection still comes out
// in the right form. refetch() runs it again from the start; the list then
// shows the first batch, and fetchMore() reads the next ones while the
// cursor stays open between them.
//
// Batches are 200 rows, the Fetch size the data sources are set up with, so
// one batch costs the server one fetch. Cursors are forward-only: with
// PostgreSQL, set UseDeclareFetch=1 (and Fetch=200) in the data source, or the driver reads the
// whole result on the first fetch; with SQLite, use WAL journalling, or an open cursor keeps
// writers out until it is read to its end. On PostgreSQL an open cursor also keeps its transaction
// (and a share lock on the tables read) until it is read to its end or the rows are dropped:
// clear() before anything that must lock `evt` exclusively.
//
// Not thread-safe; used from the user-interface thread only.
class OdbcRowSource final : public GridRowSource
{
public:
    using QueryBuilder = std::function<SearchStatement(const SqlDialect&)>;
    using DebugWriter = std::function<void(const QString&)>;

    explicit OdbcRowSource(DatabaseFactory factory, DebugWriter writeDebug = {},
                           int batchSize = 200,
                           DatabaseOpenOptions options = DatabaseOpenOptions());
    ~OdbcRowSource() override;
    OdbcRowSource(const OdbcRowSource&) = delete;
    OdbcRowSource& operator=(const OdbcRowSource&) = delete;

    // The list's data connection. A change takes effect at the next
    // refetch, which then connects afresh. Never written out: it holds the
    // password.
    void setConnectionString(const QString& connectionString);
    // The list's query; runs at the next refetch.
    void setQuery(QueryBuilder query);
    // The list's query, for statements over the same rows (its timeline).
    const QueryBuilder& query() const { return m_query; }
    // Grows by one with every refetch: tells one result from the next.
    quint64 generation() const { return m_generation; }
    // A narrowing of whatever query is set (the list's filter): given the
    // query's statement, the statement to run. Runs at the next refetch;
    // an empty one runs the query as it is.
    using Refinement = std::function<SearchStatement(const SearchStatement&, const SqlDialect&)>;
    void setRefinement(Refinement refinement);
    // The statement the last refetch ran, refinement included, without the
    // list's order; empty before.
    const SearchStatement& lastStatement() const { return m_lastStatement; }
    // The order the rows come in from the next refetch on (see
    // ListOrderedStatement); empty: the statement's own order.
    void setOrder(QList<ListOrderKey> keys) { m_order = std::move(keys); }
    const QList<ListOrderKey>& order() const { return m_order; }
    // Runs a statement to its end on a second connection of the source's
    // own (opened at the first call, with the same connection string), so
    // that the list's open cursor is not disturbed. Throws ComponentError.
    QueryResult runAside(const SearchStatement& statement);

    // Drops the rows, connects when not connected (or when the connection
    // string changed), runs the query and reads the first batch. Throws
    // ComponentError when the connection or the statement fails; the source
    // is then empty.
    void refetch();
    // refetch, except that a failure leaves the rows read before in place
    // (with no further rows to fetch): for the change check, whose list
    // keeps what it shows while the server is away.
    void refetchKeepingRows();
    // Ends the open cursor, and with it the transaction that the driver
    // holds for it (psqlODBC's UseDeclareFetch keeps one open, which pins
    // the server's oldest snapshot), keeping the rows read so far. The next
    // fetchMore runs the query again and goes on after the rows already
    // read, skipping them by their ID.
    void endCursor();
    // Called after each batch read while the cursor stays open, so the
    // owner can end it once the list has been idle a while.
    void setReadListener(std::function<void()> listener) { m_readListener = std::move(listener); }
    // Told of each failure of fetchMore, which ends the result where it is:
    // a reader of the whole result knows from it that the rows it has are
    // not all.
    void setFetchFailureListener(std::function<void(const ComponentError&)> listener)
    {
        m_fetchFailureListener = std::move(listener);
    }
    // How the list's connection is made from the next connection on.
    void setOpenOptions(const DatabaseOpenOptions& options) { m_options = options; }
    // Drops the rows and any open cursor; the connection stays.
    void clear();
    // Drops the rows and closes the connection.
    void close();

    qint32 rowCount() const override;
    bool canFetchMore() const override;
    // Reads the next batch. A failure ends the result where it is and writes
    // one line "ODBC list fetch failed - " number " - " description; it
    // never throws (the list calls this while it paints).
    void fetchMore() override;
    // The value of a field (column name, letter case ignored) of a row read
    // so far; invalid for a null, an unknown field or a row not read.
    QVariant value(qint32 row, const QString& field) const override;

    // The columns of the current result, as the database names them.
    const QStringList& columns() const { return m_columns; }
    // The DBMS of the list's connection; empty before it was opened.
    QString dbmsName() const;
    bool isConnected() const;

private:
    void readBatch();
    // Runs the query again after endCursor, to read on after the rows read.
    void resumeCursor();
    // True for the row just read from a resumed cursor when it was read
    // before.
    bool readBefore();
    void notifyRead();

    DatabaseFactory m_factory;
    DebugWriter m_writeDebug;
    int m_batchSize;
    DatabaseOpenOptions m_options;
    std::unique_ptr<Database> m_db;
    QString m_connectionString;
    QString m_connectedWith;
    QueryBuilder m_query;
    Refinement m_refinement;
    SearchStatement m_lastStatement;
    QList<ListOrderKey> m_order;
    // m_lastStatement in m_order: what the cursor reads.
    SearchStatement m_orderedStatement;
    std::unique_ptr<Database> m_asideDb;
    QString m_asideConnectedWith;
    std::unique_ptr<DatabaseCursor> m_cursor;
    QStringList m_columns;
    QHash<QString, int> m_columnOf; // lower-cased name -> index
    // Held as read, each value converted when the list asks for it.
    RowStore m_rows;
    quint64 m_generation = 0;
    // After endCursor: whether the result may have further rows, and the
    // IDs (or, without an ID column, the number) of rows to pass over.
    bool m_resumable = false;
    QSet<QString> m_skipIds;
    int m_idColumn = -1;
    std::size_t m_skipRows = 0;
    std::function<void()> m_readListener;
    std::function<void(const ComponentError&)> m_fetchFailureListener;
};
