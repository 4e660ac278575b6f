/*
 * Turns events into sums per hour and, where known, per minute and severity band, then cuts them
 * into the bars of a timeline. Each count enters the hour map, so that map and the event total
 * always agree; the minute map is a finer copy of the newest part. coreView() or wholeView() picks
 * a stretch, viewOf() gives it a bar width and whole-step edges, and buckets() fills the bars from
 * whichever map is fine enough. The minute floor and the hours-only flag decide where minutes may
 * be relied on, so whatever changes the minute map must keep them true.
 */
#include "store/timeline_counts.h"

#include "platform/severity_band.h"

#include <algorithm>
#include <iterator>

namespace
{

// Floor division, so that keys before 1970 fall into the hour they are in.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // C++ division cuts toward zero, so -1 ms over an hour gives 0; the correction makes it -1,
    // the last hour before 1970.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    // Rounds up by flooring the negated value: 61 over 60 is -floorDiv(-61, 60), which is 2.
    return -floorDiv(-a, b);
}

constexpr std::int64_t julianDayOf1970 = 2440588;

// Minutes that hold events, kept with their own counts: 100 000 (about 70
// days of a busy log) take a few megabytes.
constexpr std::size_t kMinuteDetail = 100000;

// Ordered from finest to widest, because viewOf() takes the first step that fits.
constexpr TimelineStep kSteps[] = {TimelineStep::Minute, TimelineStep::FiveMinutes,
                                   TimelineStep::QuarterHour, TimelineStep::Hour,
                                   TimelineStep::Day};

} // namespace

std::int64_t stepMs(TimelineStep step)
{
    switch (step) {
    case TimelineStep::Minute:
        return msPerMinute;
    case TimelineStep::FiveMinutes:
        return 5 * msPerMinute;
    case TimelineStep::QuarterHour:
        return 15 * msPerMinute;
    case TimelineStep::Hour:
        return msPerHour;
    case TimelineStep::Day:
        break;
    }
    return msPerDay;
}

TimelineBand timelineBandOf(std::int32_t severityCode)
{
    // The timeline's first four bands are the severity bands.
    static_assert(int(TimelineBand::High) == int(SeverityBand::High) &&
                  int(TimelineBand::Medium) == int(SeverityBand::Medium) &&
                  int(TimelineBand::Low) == int(SeverityBand::Low) &&
                  int(TimelineBand::Information) == int(SeverityBand::Information));
    // A negative band means a code outside the severity bands. The cast of the others holds only
    // while both enums number those bands alike, which the assertion checks.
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
    // Flooring keeps the remainder within 0 to 86399999, which QTime needs: key -1 becomes day -1
    // and 23:59:59.999, on 1969-12-31.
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

void TimelineCounts::clear()
{
    m_hours.clear();
    // The remembered positions would point at erased nodes, so both go back to end(), which
    // addTo() reads as "nothing remembered".
    m_last = m_hours.end();
    m_minutes.clear();
    m_lastMinute = m_minutes.end();
    m_minuteFloor = INT64_MIN;
    m_hoursOnly = false;
    m_events = 0;
}

void TimelineCounts::addTo(Map& map, Map::iterator& last, std::int64_t index, TimelineBand band,
                           std::int64_t count)
{
    // The position is kept between calls, so a run of events in one hour or minute costs no
    // search. A new entry starts with all its counts at zero.
    if (last == map.end() || last->first != index) {
        // Past the newest, which is where events mostly go: no search.
        last = !map.empty() && index > map.rbegin()->first ? map.try_emplace(map.end(), index)
                                                           : map.try_emplace(index).first;
    }
    last->second[static_cast<std::size_t>(band)] += count;
}

std::int64_t TimelineCounts::sum(const Counts& counts)
{
    std::int64_t n = 0;
    for (std::int64_t c : counts)
        n += c;
    return n;
}

void TimelineCounts::add(std::int64_t key, std::int32_t severityCode, std::int64_t count)
{
    if (count <= 0)
        return;
    const TimelineBand band = timelineBandOf(severityCode);
    // The hour is counted before the minute is looked at, so an event too old for the minute map
    // still shows in its hour.
    addTo(m_hours, m_last, floorDiv(key, msPerHour), band, count);
    m_events += count;
    const std::int64_t minute = floorDiv(key, msPerMinute);
    // A minute below the floor may have been dropped already; counting it again would leave a
    // partial sum that looks complete.
    if (minute * msPerMinute < m_minuteFloor)
        return;
    addTo(m_minutes, m_lastMinute, minute, band, count);
    if (m_minutes.size() > kMinuteDetail) {
        // The oldest minute goes; its events stay in their hour.
        const auto oldest = m_minutes.begin();
        if (m_lastMinute == oldest)
            m_lastMinute = m_minutes.end();
        // The floor is read from the second-oldest minute before the erase, and it only ever
        // rises. The minute just added can itself be the oldest, hence the reset of the remembered
        // position above.
        m_minuteFloor = std::next(oldest)->first * msPerMinute;
        m_minutes.erase(oldest);
    }
}

void TimelineCounts::addHour(std::int64_t hourIndex, TimelineBand band, std::int64_t count)
{
    if (count <= 0)
        return;
    addTo(m_hours, m_last, hourIndex, band, count);
    m_events += count;
    // One such count is enough to turn minutes off for the whole object until clear(), even where
    // minutes are held.
    m_hoursOnly = true;
}

std::int64_t TimelineCounts::firstKey() const
{
    // Also 0 when there are no events, which is a valid key too; isEmpty() tells the two apart.
    return m_hours.empty() ? 0 : m_hours.begin()->first * msPerHour;
}

std::int64_t TimelineCounts::lastKey() const
{
    return m_hours.empty() ? 0 : m_hours.rbegin()->first * msPerHour;
}

TimelineStep TimelineCounts::naturalStep() const
{
    // Both keys are hour starts, so a difference of 71 hours gives 72 hourly bars, and 72 hours
    // already switches to days.
    return lastKey() - firstKey() < 3 * msPerDay ? TimelineStep::Hour : TimelineStep::Day;
}

std::vector<TimelineBucket> TimelineCounts::buckets(TimelineStep step) const
{
    std::vector<TimelineBucket> out;
    if (m_hours.empty())
        return out;
    // Any step other than Hour is treated as Day here; the finer steps are served by the overload
    // that takes a view.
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

TimelineStep TimelineCounts::finestStepFrom(std::int64_t key) const
{
    return m_hoursOnly || key < m_minuteFloor ? TimelineStep::Hour : TimelineStep::Minute;
}

TimelineView TimelineCounts::viewOf(std::int64_t from, std::int64_t to) const
{
    // An empty or reversed stretch becomes one millisecond long, so the view has at least one bar.
    to = std::max(to, from + 1);
    const TimelineStep finest = finestStepFrom(from);
    TimelineView view;
    view.step = TimelineStep::Day;
    for (TimelineStep step : kSteps) {
        if (stepMs(step) < stepMs(finest))
            continue;
        const std::int64_t w = stepMs(step);
        // Bars are counted after rounding both ends outward. From 10:20 to 12:40 is 140 minutes,
        // too many, but 28 bars of five minutes fit. If even days do not fit, the step stays Day
        // and the view exceeds the maximum.
        if (ceilDiv(to, w) - floorDiv(from, w) <= kTimelineMaxBins) {
            view.step = step;
            break;
        }
    }
    const std::int64_t w = stepMs(view.step);
    view.from = floorDiv(from, w) * w;
    view.to = ceilDiv(to, w) * w;
    // Only the finest step is widened. A single minute at 10:00 has its middle at 10:00:30; six
    // minutes earlier, floored, is 9:54, so the view runs to 10:06.
    if (view.step == finest && view.bins() < kTimelineMinBins) {
        const std::int64_t middle = view.from + (view.to - view.from) / 2;
        view.from = floorDiv(middle - kTimelineMinBins * w / 2, w) * w;
        view.to = view.from + kTimelineMinBins * w;
    }
    return view;
}

TimelineView TimelineCounts::wholeView() const
{
    if (m_hours.empty())
        return {};
    // The floor still at its initial value means no minute was ever dropped, so the minute map
    // covers every event.
    const bool minutes = !m_hoursOnly && !m_minutes.empty() && m_minuteFloor == INT64_MIN;
    if (minutes)
        return viewOf(m_minutes.begin()->first * msPerMinute,
                      (m_minutes.rbegin()->first + 1) * msPerMinute);
    return viewOf(firstKey(), lastKey() + msPerHour);
}

TimelineView TimelineCounts::coreView() const
{
    if (m_hours.empty())
        return {};
    // The events' own minutes where every one is known, else their hours.
    const bool minutes = !m_hoursOnly && !m_minutes.empty() && m_minuteFloor == INT64_MIN;
    const Map& units = minutes ? m_minutes : m_hours;
    const std::int64_t unit = minutes ? msPerMinute : msPerHour;
    // Strays are at most one event in twenty, so a handful of events never
    // has any.
    const std::int64_t limit = m_events / 20;
    std::int64_t first = units.begin()->first;
    std::int64_t last = units.rbegin()->first;
    std::int64_t taken = 0;
    for (auto it = units.begin(); it != units.end(); ++it) {
        taken += sum(it->second);
        const auto next = std::next(it);
        if (taken > limit || next == units.end())
            break;
        // A gap is cut when it is longer than everything after it. With 40 events, one in hour 0
        // and the rest in hours 100 to 110, the gap of 100 beats the span of 11, so first becomes
        // 100.
        if (next->first - it->first > last - next->first + 1)
            first = next->first;
    }
    // The count restarts, so each end may lose up to a twentieth. This pass measures against the
    // first already moved and stops there, so last never falls before it.
    taken = 0;
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        taken += sum(it->second);
        const auto next = std::next(it);
        if (taken > limit || next == units.rend() || next->first < first)
            break;
        if (it->first - next->first > next->first - first + 1)
            last = next->first;
    }
    return viewOf(first * unit, (last + 1) * unit);
}

std::vector<TimelineBucket> TimelineCounts::buckets(const TimelineView& view) const
{
    std::vector<TimelineBucket> out;
    const std::int64_t w = stepMs(view.step);
    if (view.to <= view.from || w <= 0)
        return out;
    out.resize(static_cast<std::size_t>(view.bins()));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].start = view.from + std::int64_t(i) * w;
    const bool byMinute = w < msPerHour;
    const Map& units = byMinute ? m_minutes : m_hours;
    const std::int64_t unit = byMinute ? msPerMinute : msPerHour;
    // Starts at the unit holding view.from; if that unit begins earlier, it is skipped, which
    // keeps the bar index from going negative.
    for (auto it = units.lower_bound(floorDiv(view.from, unit));
         it != units.end() && it->first * unit < view.to; ++it) {
        const std::int64_t at = it->first * unit;
        if (at < view.from)
            continue;
        TimelineBucket& b = out[static_cast<std::size_t>((at - view.from) / w)];
        for (std::size_t s = 0; s < it->second.size(); ++s)
            b.counts[s] += it->second[s];
    }
    return out;
}

std::int64_t TimelineCounts::eventsBefore(std::int64_t key) const
{
    const std::int64_t hour = floorDiv(key, msPerHour);
    std::int64_t n = 0;
    for (auto it = m_hours.begin(); it != m_hours.end() && it->first < hour; ++it)
        n += sum(it->second);
    // A key inside an hour: the minutes of that hour before it.
    if (key != hour * msPerHour) {
        // For 10:30 this adds the minutes 10:00 to 10:29 to the hours before 10. If no minutes of
        // that hour are kept, its events count as not before the key.
        for (auto it = m_minutes.lower_bound(hour * 60);
             it != m_minutes.end() && it->first * msPerMinute < key; ++it)
            n += sum(it->second);
    }
    return n;
}

std::int64_t TimelineCounts::eventsFrom(std::int64_t key) const
{
    return m_events - eventsBefore(key);
}

std::int64_t TimelineCounts::lastKeyBefore(std::int64_t key) const
{
    if (!m_hoursOnly && key > m_minuteFloor) {
        // Rounding up makes lower_bound find the first minute starting at or after the key, so the
        // one before it starts strictly earlier: 10:30:20 can give 10:30, but exactly 10:30 gives
        // 10:29 at the latest.
        auto it = m_minutes.lower_bound(ceilDiv(key, msPerMinute));
        if (it != m_minutes.begin() && !m_minutes.empty())
            return std::prev(it)->first * msPerMinute;
    }
    auto it = m_hours.lower_bound(ceilDiv(key, msPerHour));
    return it != m_hours.begin() && !m_hours.empty() ? std::prev(it)->first * msPerHour : 0;
}

std::int64_t TimelineCounts::firstKeyFrom(std::int64_t key) const
{
    if (!m_hoursOnly && key >= m_minuteFloor) {
        auto it = m_minutes.lower_bound(ceilDiv(key, msPerMinute));
        if (it != m_minutes.end())
            return it->first * msPerMinute;
    }
    // Below the floor only hour starts are compared, so the hour the key lies inside is passed
    // over unless the key is its very start.
    auto it = m_hours.lower_bound(ceilDiv(key, msPerHour));
    return it != m_hours.end() ? it->first * msPerHour : 0;
}
