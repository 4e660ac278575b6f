#include "detail/detail_lists.h"

#include "detail/event_detail.h"
#include "detail/local_event_source.h"
#include "platform/grid.h"

DetailLists::DetailLists(EventDetail& detail, Lists lists)
    : m_detail(detail), m_lists(std::move(lists))
{
}

EventGrid& DetailLists::shownList() const
{
    return m_lists.localShown() ? *m_lists.local : *m_lists.database;
}

DetailSelection DetailLists::currentSelection() const
{
    // The list of the chosen store is the one the user looks at.
    const bool local = m_lists.localShown();
    EventGrid& list = local ? *m_lists.local : *m_lists.database;
    DetailSelection sel;
    const DisplayRow row = list.currentRow();
    sel.hasRow = row > 0;
    sel.isGroupRow = sel.hasRow && list.isGroupRow(row);
    if (sel.hasRow && !sel.isGroupRow) {
        for (int column = 0; column < 9; ++column)
            sel.columns[static_cast<size_t>(column)] = list.cellText(row, column);
    }
    sel.dataPosition = local ? m_lists.selectedPosition() : list.currentDataPosition();
    sel.source = local ? static_cast<EventSource*>(m_lists.localEvents) : m_lists.databaseEvents;
    return sel;
}

void DetailLists::readRowPairs(int row, QList<QPair<QString, QString>>& pairs)
{
    EventGrid& list = shownList();
    if (row < 1 || row > list.displayRowCount() || list.isGroupRow(DisplayRow(row))) {
        pairs.clear();
        return;
    }
    // The local store reads by its own data positions, which under the
    // list's filter are not the list's.
    const bool local = &list == m_lists.local;
    const DataPosition listPosition = list.dataPositionOfRow(DisplayRow(row));
    const std::int32_t position =
        local ? m_lists.localStorePosition(listPosition).value() : listPosition.value();
    // A memo of the plain shape is read straight into the pairs.
    if (local && m_lists.localEvents->readPlainPairs(position, pairs, PlainPairNames::AsWritten))
        return;
    // Any other, and the pairs of the database store, are read through the
    // store's event source, as the detail view reads them, but every pair
    // as written; the selected event's dictionary is not touched.
    DetailSelection sel = currentSelection();
    sel.hasRow = true;
    sel.isGroupRow = false;
    sel.dataPosition = position;
    m_detail.readPairsAsWritten(sel, pairs);
}
