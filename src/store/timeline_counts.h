#pragma once

#include <QDateTime>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// Counts of events per hour and severity band, for the timeline above a
// list. Times are wall-clock times as the stores hold them, without a time
// zone: a key is milliseconds from 1970-01-01 00:00:00 of that wall clock
// (the local table's date pass and a database's date-time both give it), so
// an hour or a day never depends on the zone the viewer runs in, and no
// daylight-saving change splits or doubles one.
//
// Pure value type; QtCore only, so the stores can fill it.

// The severity bands the lists show, in the order the timeline stacks them
// from the bottom: High (codes 7 to 9), Medium (4 to 6), Low (1 to 3),
// Information (0), and any other code.
enum class TimelineBand { High, Medium, Low, Information, Other };
constexpr int timelineBandCount = 5;
TimelineBand timelineBandOf(std::int32_t severityCode);

// How wide one bar of the timeline is.
enum class TimelineStep { Minute, FiveMinutes, QuarterHour, Hour, Day };

constexpr std::int64_t msPerMinute = 60 * 1000;
constexpr std::int64_t msPerHour = 3600 * 1000;
constexpr std::int64_t msPerDay = 24 * msPerHour;
// The width of a step in milliseconds.
std::int64_t stepMs(TimelineStep step);

// The wall-clock key of a date-time's own date and time (its time zone is
// not looked at).
std::int64_t wallClockKey(const QDateTime& dateTime);
// The date-time of a key, as local time of that wall clock.
QDateTime wallClockDateTime(std::int64_t key);

struct TimelineBucket {
    std::int64_t start = 0; // key of the bucket's first moment
    std::array<std::int64_t, timelineBandCount> counts{};
    std::int64_t total() const;
};

// A stretch of time the timeline shows, from (included) up to to (not
// included), both on whole steps.
struct TimelineView {
    std::int64_t from = 0;
    std::int64_t to = 0;
    TimelineStep step = TimelineStep::Hour;
    std::int64_t bins() const { return (to - from) / stepMs(step); }
    bool operator==(const TimelineView& o) const
    {
        return from == o.from && to == o.to && step == o.step;
    }
};

// Bars a view holds at most before a wider step is taken (three days of
// hours); a view of the finest step is widened to at least kTimelineMinBins
// bars around its events, so that a lone block has neighbours and labels.
constexpr std::int64_t kTimelineMaxBins = 72;
constexpr std::int64_t kTimelineMinBins = 12;

class TimelineCounts
{
public:
    // One event (or count events) at a key, of a severity code.
    void add(std::int64_t key, std::int32_t severityCode, std::int64_t count = 1);
    // count events of one band in the hour that starts at hourIndex * msPerHour,
    // known to the hour only: counts that hold any such are shown by the hour
    // at the finest.
    void addHour(std::int64_t hourIndex, TimelineBand band, std::int64_t count);
    void clear();
    bool isEmpty() const { return m_events == 0; }
    std::int64_t events() const { return m_events; }

    // The first and last hour that hold events (keys of their start).
    std::int64_t firstKey() const;
    std::int64_t lastKey() const;

    // Hours when the events span at most three days, days otherwise.
    TimelineStep naturalStep() const;
    // Every bucket of step from the first event's to the last event's,
    // empty ones included, oldest first.
    std::vector<TimelineBucket> buckets(TimelineStep step) const;

    // The finest step the counts can show from a key on: minutes where
    // each event's minute is known, hours before that.
    TimelineStep finestStepFrom(std::int64_t key) const;
    // Where the events are: from the first to the last event, without the
    // few stray events that lie before or after the rest by more than the
    // rest's own span (one event stamped days back does not make the bars
    // days wide), in the finest step that shows it in at most
    // kTimelineMaxBins bars. An empty view for no events.
    TimelineView coreView() const;
    // The first event to the last, whole.
    TimelineView wholeView() const;
    // The view of the stretch from..to in the finest step the counts allow
    // there that shows it in at most kTimelineMaxBins bars, on whole steps,
    // widened around its middle to kTimelineMinBins bars of the finest step.
    TimelineView viewOf(std::int64_t from, std::int64_t to) const;
    // The buckets of a view, empty ones included, oldest first.
    std::vector<TimelineBucket> buckets(const TimelineView& view) const;
    // Events before a key, and from a key on; the first and last key of the
    // events before a key (by their minute or hour), 0 for none.
    std::int64_t eventsBefore(std::int64_t key) const;
    std::int64_t eventsFrom(std::int64_t key) const;
    std::int64_t lastKeyBefore(std::int64_t key) const;
    std::int64_t firstKeyFrom(std::int64_t key) const;

    // The same counts in every hour (the minutes known are not compared).
    bool operator==(const TimelineCounts& o) const { return m_hours == o.m_hours; }

private:
    using Counts = std::array<std::int64_t, timelineBandCount>;
    using Map = std::map<std::int64_t, Counts>;
    static void addTo(Map& map, Map::iterator& last, std::int64_t index, TimelineBand band,
                      std::int64_t count);
    static std::int64_t sum(const Counts& counts);

    Map m_hours; // hour index -> counts
    // Events mostly come in date order: the hour used last is looked up first.
    Map::iterator m_last = m_hours.end();
    // Minute index -> counts, for the newest kMinuteDetail minutes that hold
    // events: a list of years would otherwise hold a node for each of its
    // events. Minutes before m_minuteFloor are known by their hour only.
    Map m_minutes;
    Map::iterator m_lastMinute = m_minutes.end();
    std::int64_t m_minuteFloor = INT64_MIN; // key of the first minute kept
    bool m_hoursOnly = false;               // an addHour came
    std::int64_t m_events = 0;
};
