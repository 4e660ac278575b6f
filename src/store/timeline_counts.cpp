/*
 * Counts events per hour and severity band and turns the counts into evenly spaced bars. add()
 * reduces a key to its hour and a severity code to its band, then hands both to addHour(), which
 * fills an ordered map. The ends of that map give firstKey() and lastKey(), on which naturalStep()
 * and buckets() build, so an hour is the finest step the counts can show.
 */
#include "store/timeline_counts.h"

#include "platform/severity_band.h"

namespace
{

// Floor division, so that keys before 1970 fall into the hour they are in.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    // Division truncates toward zero: -1 / 3600000 is 0 with a remainder, and the signs differ, so
    // the result becomes -1, the last hour of 1969.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr std::int64_t julianDayOf1970 = 2440588;

} // namespace

TimelineBand timelineBandOf(std::int32_t severityCode)
{
    // The timeline's first four bands are the severity bands.
    static_assert(int(TimelineBand::High) == int(SeverityBand::High) &&
                  int(TimelineBand::Medium) == int(SeverityBand::Medium) &&
                  int(TimelineBand::Low) == int(SeverityBand::Low) &&
                  int(TimelineBand::Information) == int(SeverityBand::Information));
    const int band = severityBandOf(severityCode);
    return band < 0 ? TimelineBand::Other : TimelineBand(band);
}

std::int64_t wallClockKey(const QDateTime& dateTime)
{
    return (dateTime.date().toJulianDay() - julianDayOf1970) * msPerDay +
           dateTime.time().msecsSinceStartOfDay();
}

QDateTime wallClockDateTime(std::int64_t key)
{
    // Flooring keeps the rest of the day from 0 to msPerDay - 1, which QTime accepts: key -1 gives
    // 23:59:59.999 of day -1.
    const std::int64_t day = floorDiv(key, msPerDay);
    return QDateTime(QDate::fromJulianDay(day + julianDayOf1970),
                     QTime::fromMSecsSinceStartOfDay(int(key - day * msPerDay)));
}

std::int64_t TimelineBucket::total() const
{
    std::int64_t n = 0;
    for (std::int64_t c : counts)
        n += c;
    return n;
}

void TimelineCounts::add(std::int64_t key, std::int32_t severityCode, std::int64_t count)
{
    addHour(floorDiv(key, msPerHour), timelineBandOf(severityCode), count);
}

void TimelineCounts::addHour(std::int64_t hourIndex, TimelineBand band, std::int64_t count)
{
    // No empty hour enters the map, so its first and last entries hold events.
    if (count <= 0)
        return;
    // Insertions leave map iterators valid, so m_last can be kept between calls.
    if (m_last == m_hours.end() || m_last->first != hourIndex)
        m_last = m_hours.try_emplace(hourIndex).first;
    m_last->second[static_cast<std::size_t>(band)] += count;
    m_events += count;
}

std::int64_t TimelineCounts::firstKey() const
{
    return m_hours.empty() ? 0 : m_hours.begin()->first * msPerHour;
}

std::int64_t TimelineCounts::lastKey() const
{
    return m_hours.empty() ? 0 : m_hours.rbegin()->first * msPerHour;
}

TimelineStep TimelineCounts::naturalStep() const
{
    // The difference is between hour starts: hours 0 and 71 still give Hour, hours 0 and 72 give
    // Day.
    return lastKey() - firstKey() < 3 * msPerDay ? TimelineStep::Hour : TimelineStep::Day;
}

std::vector<TimelineBucket> TimelineCounts::buckets(TimelineStep step) const
{
    std::vector<TimelineBucket> out;
    if (m_hours.empty())
        return out;
    const std::int64_t width = step == TimelineStep::Hour ? msPerHour : msPerDay;
    const std::int64_t first = floorDiv(firstKey(), width);
    const std::int64_t last = floorDiv(lastKey(), width);
    out.resize(static_cast<std::size_t>(last - first + 1));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].start = (first + std::int64_t(i)) * width;
    for (const auto& [hour, counts] : m_hours) {
        TimelineBucket& b =
            out[static_cast<std::size_t>(floorDiv(hour * msPerHour, width) - first)];
        for (std::size_t s = 0; s < counts.size(); ++s)
            b.counts[s] += counts[s];
    }
    return out;
}
