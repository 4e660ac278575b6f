#pragma once

#include "listview/timeline_strip.h"
#include "platform/row_numbers.h"
#include "store/timeline_counts.h"

#include <QObject>
#include <QPointer>

#include <functional>

class EventGrid;

// Keeps a TimelineStrip's counts in step with the event list below it.
// Changes of the list are gathered and handled once the event loop runs
// again, so a refresh that grows the list in several steps costs one pass.
//
// Two ways of counting:
// - rows: the local list. Only rows added since the last count are read
//   (the list grows at its end); a list that shrank, or whose window moved,
//   is counted again from its first row. The reader reads the dates and
//   severities of a run of data positions in one pass.
// - query: the database list. One grouped query per change of the list's
//   result (a search, a range, the change check's requery), never per row
//   and never for a mere re-sort or grouping.
class TimelineFeed : public QObject
{
    Q_OBJECT
public:
    using RowReader =
        std::function<void(std::int32_t firstPosition, std::int32_t count, TimelineCounts& into)>;
    // Tells one window of the local list from the next (its first record):
    // a change means every row is read again.
    using WindowKey = std::function<qint64()>;
    // The counts of the list's current result; may throw ComponentError.
    using QueryReader = std::function<TimelineCounts()>;
    // Grows by one each time the list's result is fetched anew.
    using Generation = std::function<quint64()>;
    using DebugWriter = std::function<void(const QString&)>;

    static TimelineFeed* forRows(EventGrid& grid, TimelineStrip& strip, RowReader reader,
                                 WindowKey window);
    static TimelineFeed* forQuery(EventGrid& grid, TimelineStrip& strip, QueryReader reader,
                                  Generation generation, DebugWriter writeDebug);

    // Counts now what changed (what the event loop would do next).
    void update();
    // Forgets the counts, so the next update counts everything again.
    void invalidate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TimelineFeed(EventGrid& grid, TimelineStrip& strip);
    void schedule();

    EventGrid& m_grid;
    QPointer<TimelineStrip> m_strip;
    // The strip as the event filter sees it; never dereferenced.
    const QObject* m_watchedStrip;
    RowReader m_rowReader;
    WindowKey m_window;
    QueryReader m_queryReader;
    Generation m_generation;
    DebugWriter m_writeDebug;
    TimelineCounts m_counts;
    std::int32_t m_counted = 0;
    qint64 m_windowKey = -1;
    quint64 m_lastGeneration = 0;
    bool m_fresh = false;
    bool m_pending = false;
};

class LocalLogStore;
class OdbcLogStore;
class OdbcRowSource;

// A timeline strip above each list, fed from its store; the grid owns both.
// storePosition maps a data position of the local grid to the store's (the
// grid holds only the filter's matches while a filter is set). Returns the
// feed, whose strip is the grid's top strip.
TimelineFeed* attachLocalTimeline(EventGrid& grid, LocalLogStore& store,
                                  const TimelineStrip::TextLookup& text,
                                  std::function<StorePosition(DataPosition)> storePosition);
TimelineStrip* attachOdbcTimeline(EventGrid& grid, OdbcLogStore& store, OdbcRowSource& rows,
                                  const TimelineStrip::TextLookup& text,
                                  TimelineFeed::DebugWriter writeDebug);
