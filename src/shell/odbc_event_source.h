#pragma once

#include "detail/event_source.h"

class OdbcLogStore;
class OdbcRowSource;

// The selected event of the database list, for the detail view: its fields
// from the list's own row, its pairs from evt_nvp.
class OdbcEventSource : public EventSource
{
public:
    // Both must outlive this object.
    OdbcEventSource(OdbcRowSource& rows, OdbcLogStore& store) : m_rows(rows), m_store(store) {}

    QString fieldText(std::int32_t dataPosition, const QString& column) override;
    void readPairs(std::int32_t dataPosition, const PairSink& add, FailureTrap& trap) override;

private:
    OdbcRowSource& m_rows;
    OdbcLogStore& m_store;
};
