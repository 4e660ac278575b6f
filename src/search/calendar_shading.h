#pragma once

#include <QDate>
#include <QObject>
#include <QPointer>

#include <functional>

class EventGrid;
class MonthView;
class OdbcLogStore;
class OdbcRowSource;

// Shades the days of the find panel's calendar by their number of events in
// the database: one grouped query over the months shown, run again when
// other months come into view and each time the database list is fetched
// anew (a search, a range, new events found by the change check). Changes
// are gathered until the event loop runs. A failed query leaves the days
// plain and writes one line "Calendar count failed - " number " - "
// description.
class CalendarShading : public QObject
{
    Q_OBJECT
public:
    using DebugWriter = std::function<void(const QString&)>;

    CalendarShading(MonthView& calendar, EventGrid& list, OdbcLogStore& store, OdbcRowSource& rows,
                    DebugWriter writeDebug);

    // Counts now what changed (what the event loop would do next).
    void update();

private:
    void schedule();

    QPointer<MonthView> m_calendar;
    OdbcLogStore& m_store;
    OdbcRowSource& m_rows;
    DebugWriter m_writeDebug;
    quint64 m_generation = 0;
    QDate m_first;
    QDate m_last;
    bool m_pending = false;
};
