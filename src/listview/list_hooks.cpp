/*
 * Reads list rows as text for a sink, reusing one set of buffers for all rows.
 */
#include "listview/list_hooks.h"

#include "platform/grid.h"

// The row count is taken once, here, so rows added later are out of range. The columns are held by
// reference and must outlive the reader.
CellReader::CellReader(EventGrid& list, const QList<int>& columns)
    : m_list(list), m_columns(columns), m_rows(list.displayRowCount()), m_views(columns.size()),
      m_texts(columns.size())
{
}

void CellReader::read(int row, const ListRowSink& sink)
{
    if (row < 1 || row > m_rows) {
        sink(row, {});
        return;
    }
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        // The view points into m_texts, so the string is stored first; the next row overwrites it.
        m_texts[i] = m_list.cellText(DisplayRow(row), m_columns[i]);
        m_views[i] = m_texts[i];
    }
    sink(row, m_views);
}
