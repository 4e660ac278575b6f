#pragma once

#include "search/event_filter.h"
#include "store/odbc/search_statements.h"

#include <QDateTime>

#include <functional>

// What the searches need of the event lists: the database list that a text
// or date search fills, and the list filter whose time window the timelines
// set. The component forwards each call to the list that does it.
class SearchTarget
{
public:
    using QueryBuilder = std::function<SearchStatement(const SqlDialect&)>;

    virtual ~SearchTarget() = default;

    // The database store is the chosen one: searching needs it.
    virtual bool databaseChosen() const = 0;
    // The statement the database list shows from now on, each time it reads
    // its rows.
    virtual void setDatabaseQuery(QueryBuilder query) = 0;
    // Reads the database list's rows anew with its statement; the first
    // block is in when it returns. Throws ComponentError when the database
    // rejects it, and the list is then empty.
    virtual void requeryDatabaseList() = 0;
    // Around a search: it starts the list's new-events follower over, and
    // its end is the follower's last look.
    virtual void databaseSearchStarting() = 0;
    virtual void databaseSearchShown() = 0;
    // A search failed: the list paints what it holds now.
    virtual void databaseSearchFailed() = 0;

    // The list filter of the list shown, and setting it anew.
    virtual EventFilter listFilter() const = 0;
    virtual void setListFilter(const EventFilter& filter) = 0;
    // Marks a time window (from up to, not including, to; invalid for an
    // open end) on the timelines of both lists.
    virtual void markTimelines(const QDateTime& from, const QDateTime& to) = 0;
};
