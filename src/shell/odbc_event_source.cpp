/*
 * Serves the detail view from the database list: fields come from the row the list already holds,
 * while the name-value pairs are read through the store by that row's ID.
 */
#include "shell/odbc_event_source.h"

#include "platform/component_error.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/odbc_row_source.h"

QString OdbcEventSource::fieldText(std::int32_t dataPosition, const QString& column)
{
    // Positions count from 1 and rows from 0, so position 1 reads row 0.
    if (dataPosition < 1 || dataPosition > m_rows.rowCount())
        return {};
    return m_rows.value(dataPosition - 1, column).toString();
}

void OdbcEventSource::readPairs(std::int32_t dataPosition, const PairSink& add, FailureTrap& trap)
{
    if (dataPosition < 1 || dataPosition > m_rows.rowCount())
        return;
    const QVariant id = m_rows.value(dataPosition - 1, QStringLiteral("ID"));
    for (const OdbcPair& pair : m_store.ReadNameValuePairs(id, trap))
        add(pair.key, pair.value);
}
