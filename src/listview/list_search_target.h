#pragma once

#include "search/search_target.h"

#include <functional>

class EventGrid;
class ListFilter;
class OdbcList;

// The two event lists as the searches see them: the database list that a
// text or date search fills, the list filter of the list shown, and the
// timelines of both lists.
class ListSearchTarget : public SearchTarget
{
public:
    // filter gives the lists' filter, which is built after the searches;
    // databaseChosen tells whether the database store is the chosen one.
    ListSearchTarget(EventGrid& local, OdbcList& database, std::function<ListFilter&()> filter,
                     std::function<bool()> databaseChosen);

    bool databaseChosen() const override { return m_databaseChosen(); }
    void setDatabaseQuery(QueryBuilder query) override;
    void requeryDatabaseList() override;
    void databaseSearchStarting() override;
    void databaseSearchShown() override;
    void databaseSearchFailed() override;
    EventFilter listFilter() const override;
    void setListFilter(const EventFilter& filter) override;
    void markTimelines(const QDateTime& from, const QDateTime& to) override;

private:
    EventGrid& m_local;
    OdbcList& m_database;
    std::function<ListFilter&()> m_filter;
    std::function<bool()> m_databaseChosen;
};
