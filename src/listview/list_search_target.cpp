/*
 * Passes the searches' requests on to the two lists: queries and their progress go to the database
 * list and its follower, filters to the shared list filter, and time windows to both timelines. It
 * keeps no search state of its own.
 */
#include "listview/list_search_target.h"

#include "listview/list_filter.h"
#include "listview/new_events.h"
#include "listview/odbc_list.h"
#include "listview/timeline_strip.h"
#include "platform/grid.h"
#include "store/odbc/odbc_row_source.h"

ListSearchTarget::ListSearchTarget(EventGrid& local, OdbcList& database,
                                   std::function<ListFilter&()> filter,
                                   std::function<bool()> databaseChosen)
    : m_local(local), m_database(database), m_filter(std::move(filter)),
      m_databaseChosen(std::move(databaseChosen))
{
}

void ListSearchTarget::setDatabaseQuery(QueryBuilder query)
{
    m_database.rows().setQuery(std::move(query));
}

void ListSearchTarget::requeryDatabaseList()
{
    m_database.requery();
}

void ListSearchTarget::databaseSearchStarting()
{
    m_database.follower().reset();
}

void ListSearchTarget::databaseSearchShown()
{
    m_database.follower().refreshed();
}

void ListSearchTarget::databaseSearchFailed()
{
    m_database.grid().refresh();
}

EventFilter ListSearchTarget::listFilter() const
{
    // The filter is asked for at each call and not kept, since it does not exist yet when this
    // object is built.
    return m_filter().filter();
}

void ListSearchTarget::setListFilter(const EventFilter& filter)
{
    m_filter().setFilter(filter);
}

void ListSearchTarget::markTimelines(const QDateTime& from, const QDateTime& to)
{
    for (EventGrid* list : {&m_local, &m_database.grid()}) {
        // A list without a timeline on top gives null here and is skipped.
        if (auto* strip = qobject_cast<TimelineStrip*>(list->topStrip()))
            strip->setWindow(from, to);
    }
}
