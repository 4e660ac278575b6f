/*
 * Looks up a field's value in rows held in memory.
 */
#include "platform/grid_feed.h"

GridRowSource::~GridRowSource() = default;

QVariant InMemoryGridRowSource::value(qint32 row, const QString& field) const
{
    // Rows count from 0: of three, 3 gives an invalid QVariant.
    if (row < 0 || row >= rowCount())
        return {};
    return m_rows[static_cast<std::size_t>(row)].value(field);
}
