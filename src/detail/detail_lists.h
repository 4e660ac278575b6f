#pragma once

#include "detail/event_source.h"
#include "platform/row_numbers.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class EventDetail;
class EventGrid;
class LocalEventSource;

// The detail view over the two event lists: which row is the selected
// event (the current row of the list of the chosen store), and the pairs
// of any row of that list, read as the detail view reads them, for the
// headless console. User-interface thread only.
class DetailLists
{
public:
    struct Lists {
        // The local list and the store reader of its events.
        EventGrid* local = nullptr;
        LocalEventSource* localEvents = nullptr;
        // The database list and the store reader of its events.
        EventGrid* database = nullptr;
        EventSource* databaseEvents = nullptr;
        // The list of the chosen store: true for the local one.
        std::function<bool()> localShown;
        // The local store's data position of the event the pane shows
        // (0 for none).
        std::function<std::int32_t()> selectedPosition;
        // The local store's data position of a local grid position.
        std::function<StorePosition(DataPosition)> localStorePosition;
    };

    DetailLists(EventDetail& detail, Lists lists);

    // The list of the chosen store.
    EventGrid& shownList() const;
    // The current row of the list of the chosen store, as the detail view
    // reads it.
    DetailSelection currentSelection() const;
    // The pairs of a display row (1-based) of the list of the chosen store
    // into pairs, reusing the texts it holds, as the store holds them:
    // every pair, names as written, in order (not the detail page's
    // dictionary, which upper-cases the names and keeps the first of
    // each). None for a row outside it or a group row. The pairs of the
    // selected event stay as they were.
    void readRowPairs(int row, QList<QPair<QString, QString>>& pairs);

private:
    EventDetail& m_detail;
    Lists m_lists;
};
