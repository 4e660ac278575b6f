#include "store/odbc/odbc_row_source.h"

#include <algorithm>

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
    m_rows.clear();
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
    if (!m_asideDb->isOpen() || m_asideConnectedWith != m_connectionString) {
        m_asideConnectedWith.clear();
        if (m_asideDb->isOpen())
            m_asideDb->close();
        m_asideDb->open(m_connectionString, m_options);
        m_asideConnectedWith = m_connectionString;
    }
    try {
        return m_asideDb->execute(statement.sql, statement.params);
    } catch (const ComponentError&) {
        m_asideDb->close();
        m_asideConnectedWith.clear();
        throw;
    }
}

void OdbcRowSource::refetch()
{
    clear();
    ++m_generation;
    if (!m_db)
        m_db = m_factory();
    if (!m_db->isOpen() || m_connectedWith != m_connectionString) {
        m_connectedWith.clear();
        m_db->open(m_connectionString, m_options);
        m_connectedWith = m_connectionString;
    }
    if (!m_query)
        return;
    const SqlDialect dialect = SqlDialect::forDbms(m_db->dbmsName());
    SearchStatement statement = m_query(dialect);
    if (m_refinement)
        statement = m_refinement(statement, dialect);
    m_lastStatement = statement;
    try {
        m_cursor = m_db->openCursor(statement.sql, statement.params);
    } catch (const ComponentError&) {
        // The connection may be what failed; the next refetch starts anew.
        m_db->close();
        m_connectedWith.clear();
        throw;
    }
    m_columns = m_cursor->columns();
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
    QVariantList row;
    for (int n = 0; n < m_batchSize; ++n) {
        if (!m_cursor->fetch(row)) {
            m_cursor.reset();
            return;
        }
        m_rows.push_back(row);
    }
}

qint32 OdbcRowSource::rowCount() const
{
    return static_cast<qint32>(m_rows.size());
}

bool OdbcRowSource::canFetchMore() const
{
    return m_cursor && !m_cursor->atEnd();
}

void OdbcRowSource::fetchMore()
{
    if (!canFetchMore())
        return;
    try {
        readBatch();
    } catch (const ComponentError& e) {
        m_cursor.reset();
        if (m_writeDebug) {
            try {
                m_writeDebug(FailureTrap::failureLine(QStringLiteral("ODBC list fetch failed - "),
                                                      e.number(), e.description()));
            } catch (...) {
            }
        }
    }
}

QVariant OdbcRowSource::value(qint32 row, const QString& field) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return QVariant();
    const auto it = m_columnOf.constFind(field.toLower());
    if (it == m_columnOf.constEnd())
        return QVariant();
    const QVariant& v = m_rows[static_cast<std::size_t>(row)].at(*it);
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
