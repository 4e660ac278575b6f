#include "store/odbc/odbc_row_source.h"

#include <algorithm>

namespace
{

// A PostgreSQL session set up for the list's statements: without JIT
// compilation, which a statement whose estimated cost passes
// jit_above_cost pays before its first row (tens of milliseconds, and
// seconds for the searches over large tables), where a screen of rows takes
// a few milliseconds to read. Servers without JIT (before 11) have no such
// setting and are left alone.
void setUpSession(Database& db)
{
    if (SqlDialect::forDbms(db.dbmsName()).kind != DbmsKind::PostgreSQL)
        return;
    db.execute(QStringLiteral("select set_config(name, 'off', false) from pg_settings "
                              "where name = 'jit'"));
}

// Opens db and sets its session up; a failure leaves it closed.
void openForLists(Database& db, const QString& connectionString, const DatabaseOpenOptions& options)
{
    db.open(connectionString, options);
    try {
        setUpSession(db);
    } catch (const ComponentError&) {
        db.close();
        throw;
    }
}

// How the list orders by a column: its expression over the wrapped rows `q`,
// and whether it is a text (upper-case form first, a missing text lowest).
struct OrderColumn {
    const char* key;
    const char* expression;
    bool text;
};

// The only column names and expressions an order is made of.
const OrderColumn orderColumns[] = {
    {"evtDate", "q.evtDate", false},
    {"evtID", "q.evtID", true},
    // The rank of the words the list shows: an unknown code first, then
    // the codes' order (and for the severity, its bands' order).
    {"evtType",
     "case when q.evtType = 0 then 1 when q.evtType = 1 then 2 when q.evtType = 2 then 3 "
     "else 0 end",
     false},
    {"evtCategory", "q.evtCategory", true},
    {"evtDesc", "q.evtDesc", true},
    {"evtSeverity",
     "case when q.evtSeverity = 0 then 1 when q.evtSeverity between 1 and 3 then 2 "
     "when q.evtSeverity between 4 and 6 then 3 when q.evtSeverity between 7 and 9 then 4 "
     "else 0 end",
     false},
    {"evtSubj", "q.evtSubj", true},
    {"evtName", "q.evtName", true},
    // The reference identifier the list shows, looked up as it is.
    {"evtRefID", "(select min(r.nvpValue) from evt_nvp r where r.ID = q.ID and r.nvpKey = ?)",
     true},
    {"evtWkID", "q.evtWkID", true},
    {"evtWkDesc", "q.evtWkDesc", true},
    {"evtWkLoc", "q.evtWkLoc", true},
    {"evtOS", "q.evtOS", true},
    {"evtAgentDLLVer", "q.evtAgentDLLVer", true},
    {"evtSrcUser", "q.evtSrcUser", true},
    {"evtSrcIP", "q.evtSrcIP", true},
    {"evtSrcHost", "q.evtSrcHost", true},
    {"evtAgentDesc", "q.evtAgentDesc", true},
    {"evtAgentID", "q.evtAgentID", true},
    {"evtAgentVer", "q.evtAgentVer", true},
    // The key, unique: the last tie-breaker of every order.
    {"ID", "q.ID", false},
};

const OrderColumn* orderColumn(const QString& key)
{
    for (const OrderColumn& c : orderColumns) {
        if (key == QLatin1String(c.key))
            return &c;
    }
    return nullptr;
}

} // namespace

bool IsListOrderKey(const QString& key)
{
    return orderColumn(key) != nullptr;
}

SearchStatement ListOrderedStatement(const SearchStatement& statement,
                                     const QList<ListOrderKey>& keys)
{
    static const QString newestFirst = QStringLiteral(" ORDER BY evtDate DESC");
    SearchStatement s;
    s.params = statement.params;
    QString inner = statement.sql;
    if (inner.endsWith(newestFirst, Qt::CaseInsensitive))
        inner.chop(newestFirst.size());
    QStringList terms;
    QStringList seen;
    bool dateDescending = true;
    const auto add = [&](const QString& key, bool descending) {
        const OrderColumn* c = orderColumn(key);
        if (!c || seen.contains(key))
            return;
        seen.append(key);
        const QString direction = descending ? QStringLiteral(" desc") : QStringLiteral(" asc");
        if (key == QLatin1String("evtDate"))
            dateDescending = descending;
        // Each use of the expression binds its own values, in the order the
        // terms are written.
        const auto expression = [&] {
            if (key == QLatin1String("evtRefID"))
                s.params.append(QStringLiteral("RefID"));
            return QLatin1String(c->expression);
        };
        if (c->text) {
            // Letter case ignored first, then the text itself, as the local
            // list sorts; a missing text sorts lowest on every server.
            terms.append(QStringLiteral("case when ") + expression() +
                         QStringLiteral(" is null then 0 else 1 end") + direction);
            terms.append(QStringLiteral("upper(") + expression() + QLatin1Char(')') + direction);
        }
        terms.append(expression() + direction);
    };
    for (const ListOrderKey& k : keys)
        add(k.key, k.descending);
    // Rows equal on the keys: newest first, then by key, so that every
    // order is one order whichever rows the server reads first.
    add(QStringLiteral("evtDate"), true);
    add(QStringLiteral("ID"), dateDescending);
    s.sql = QStringLiteral("select * from (") + inner + QStringLiteral(") q order by ") +
            terms.join(QStringLiteral(", "));
    return s;
}

OdbcRowSource::OdbcRowSource(DatabaseFactory factory, DebugWriter writeDebug, int batchSize,
                             DatabaseOpenOptions options)
    : m_factory(std::move(factory)), m_writeDebug(std::move(writeDebug)),
      m_batchSize(std::max(1, batchSize)), m_options(options)
{
}

OdbcRowSource::~OdbcRowSource()
{
    // The cursor must go before the connection it reads from.
    m_cursor.reset();
}

void OdbcRowSource::setConnectionString(const QString& connectionString)
{
    m_connectionString = connectionString;
}

void OdbcRowSource::setQuery(QueryBuilder query)
{
    m_query = std::move(query);
}

void OdbcRowSource::clear()
{
    m_cursor.reset();
    m_resumable = false;
    m_skipIds.clear();
    m_skipRows = 0;
    m_rows.reset(0);
    m_columns.clear();
    m_columnOf.clear();
}

void OdbcRowSource::close()
{
    clear();
    if (m_db)
        m_db->close();
    m_connectedWith.clear();
    if (m_asideDb)
        m_asideDb->close();
    m_asideConnectedWith.clear();
}

void OdbcRowSource::setRefinement(Refinement refinement)
{
    m_refinement = std::move(refinement);
}

QueryResult OdbcRowSource::runAside(const SearchStatement& statement)
{
    if (!m_asideDb)
        m_asideDb = m_factory();
    const auto run = [&] {
        if (!m_asideDb->isOpen() || m_asideConnectedWith != m_connectionString) {
            m_asideConnectedWith.clear();
            if (m_asideDb->isOpen())
                m_asideDb->close();
            openForLists(*m_asideDb, m_connectionString, m_options);
            m_asideConnectedWith = m_connectionString;
        }
        try {
            return m_asideDb->execute(statement.sql, statement.params);
        } catch (const ComponentError&) {
            m_asideDb->close();
            m_asideConnectedWith.clear();
            throw;
        }
    };
    // A connection kept open across a server restart is found lost only
    // now: once more on a new one, as the list's own connection does.
    const bool wasOpen = m_asideDb->isOpen() && m_asideConnectedWith == m_connectionString;
    return RetriedOnANewConnection(wasOpen, run);
}

void OdbcRowSource::refetch()
{
    clear();
    ++m_generation;
    if (!m_db)
        m_db = m_factory();
    if (!m_db->isOpen() || m_connectedWith != m_connectionString) {
        m_connectedWith.clear();
        openForLists(*m_db, m_connectionString, m_options);
        m_connectedWith = m_connectionString;
    }
    if (!m_query)
        return;
    const SqlDialect dialect = SqlDialect::forDbms(m_db->dbmsName());
    SearchStatement statement = m_query(dialect);
    if (m_refinement)
        statement = m_refinement(statement, dialect);
    m_lastStatement = statement;
    m_orderedStatement = m_order.isEmpty() ? statement : ListOrderedStatement(statement, m_order);
    try {
        m_cursor = m_db->openCursor(m_orderedStatement.sql, m_orderedStatement.params);
    } catch (const ComponentError&) {
        // The connection may be what failed; the next refetch starts anew.
        m_db->close();
        m_connectedWith.clear();
        throw;
    }
    m_columns = m_cursor->columns();
    m_rows.reset(static_cast<int>(m_columns.size()));
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        m_columnOf.insert(m_columns.at(i).toLower(), static_cast<int>(i));
    try {
        readBatch();
    } catch (const ComponentError&) {
        clear();
        throw;
    }
}

void OdbcRowSource::readBatch()
{
    for (int n = 0; n < m_batchSize; ++n) {
        if (!m_cursor->fetchInto(m_rows)) {
            m_cursor.reset();
            return;
        }
        if (readBefore()) {
            m_rows.popRow();
            --n;
        }
    }
    notifyRead();
}

void OdbcRowSource::notifyRead()
{
    if (m_cursor && m_readListener)
        m_readListener();
}

bool OdbcRowSource::readBefore()
{
    if (m_skipRows > 0) {
        --m_skipRows;
        return true;
    }
    if (m_skipIds.isEmpty() || m_idColumn < 0 || m_idColumn >= m_rows.columnCount())
        return false;
    return m_skipIds.remove(m_rows.value(m_rows.size() - 1, m_idColumn).toString());
}

void OdbcRowSource::refetchKeepingRows()
{
    // The old cursor goes first: its transaction ends whatever follows.
    m_cursor.reset();
    RowStore rows = std::move(m_rows);
    QStringList columns = std::move(m_columns);
    QHash<QString, int> columnOf = std::move(m_columnOf);
    const bool wasOpen = m_db && m_db->isOpen() && m_connectedWith == m_connectionString;
    try {
        // A connection kept open across a server restart is found lost only
        // now: once more on a new one.
        RetriedOnANewConnection(wasOpen, [this] { refetch(); });
    } catch (...) {
        clear();
        m_rows = std::move(rows);
        m_columns = std::move(columns);
        m_columnOf = std::move(columnOf);
        throw;
    }
}

void OdbcRowSource::endCursor()
{
    if (!m_cursor)
        return;
    const bool more = !m_cursor->atEnd();
    m_cursor.reset();
    m_resumable = more && m_query;
}

void OdbcRowSource::resumeCursor()
{
    m_resumable = false;
    if (!m_db || !m_db->isOpen() || m_connectedWith != m_connectionString) {
        m_connectedWith.clear();
        if (!m_db)
            m_db = m_factory();
        openForLists(*m_db, m_connectionString, m_options);
        m_connectedWith = m_connectionString;
    }
    // The statement the rows read so far came from, refinement and order
    // included.
    m_cursor = m_db->openCursor(m_orderedStatement.sql, m_orderedStatement.params);
    // Rows added since that sort before those read are passed over, those
    // after them taken in where the reading goes on; the change check soon
    // puts every one in its place.
    m_idColumn = static_cast<int>(m_columnOf.value(QStringLiteral("id"), -1));
    m_skipIds.clear();
    m_skipRows = 0;
    if (m_idColumn >= 0) {
        for (std::size_t r = 0; r < m_rows.size(); ++r)
            m_skipIds.insert(m_rows.value(r, m_idColumn).toString());
    } else {
        m_skipRows = m_rows.size();
    }
}

qint32 OdbcRowSource::rowCount() const
{
    return static_cast<qint32>(m_rows.size());
}

bool OdbcRowSource::canFetchMore() const
{
    return (m_cursor && !m_cursor->atEnd()) || m_resumable;
}

void OdbcRowSource::fetchMore()
{
    // Asked for from inside a wait on the database (the list scrolled while
    // another call waits): the rows come at the next ask.
    if (!canFetchMore() || databaseWaitPending())
        return;
    // A failed batch keeps the rows read before it; the next fetch resumes
    // on a new cursor.
    FailureTrap trap(m_writeDebug, QStringLiteral("ODBC list fetch failed - "));
    if (!trap([&] {
            try {
                if (!m_cursor)
                    resumeCursor();
                readBatch();
            } catch (const ComponentError& e) {
                if (m_fetchFailureListener)
                    m_fetchFailureListener(e);
                throw;
            }
        }))
        m_cursor.reset();
}

QVariant OdbcRowSource::value(qint32 row, const QString& field) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return QVariant();
    const auto it = m_columnOf.constFind(field.toLower());
    if (it == m_columnOf.constEnd())
        return QVariant();
    const QVariant v = m_rows.value(static_cast<std::size_t>(row), *it);
    return v.isNull() ? QVariant() : v;
}

QString OdbcRowSource::dbmsName() const
{
    return m_db ? m_db->dbmsName() : QString();
}

bool OdbcRowSource::isConnected() const
{
    return m_db && m_db->isOpen();
}
