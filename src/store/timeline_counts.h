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
enum class TimelineStep { Hour, Day };

constexpr std::int64_t msPerHour = 3600 * 1000;
constexpr std::int64_t msPerDay = 24 * msPerHour;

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

class TimelineCounts
{
public:
    // One event (or count events) at a key, of a severity code.
    void add(std::int64_t key, std::int32_t severityCode, std::int64_t count = 1);
    // count events of one band in the hour that starts at hourIndex * msPerHour.
    void addHour(std::int64_t hourIndex, TimelineBand band, std::int64_t count);
    void clear()
    {
        m_hours.clear();
        m_last = m_hours.end();
        m_events = 0;
    }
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

    bool operator==(const TimelineCounts& o) const { return m_hours == o.m_hours; }

private:
    using Counts = std::array<std::int64_t, timelineBandCount>;
    std::map<std::int64_t, Counts> m_hours; // hour index -> counts
    // Events mostly come in date order: the hour used last is looked up first.
    std::map<std::int64_t, Counts>::iterator m_last = m_hours.end();
    std::int64_t m_events = 0;
};
