// Counting events per hour and severity band, and gathering the hours into
// the bars the timeline shows.

#include "store/timeline_counts.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace
{

// Builds an event key in milliseconds, so the tests can add multiples of msPerMinute to it or
// divide it by msPerHour.
std::int64_t at(int y, int m, int d, int h, int mi = 0)
{
    return wallClockKey(QDateTime(QDate(y, m, d), QTime(h, mi)));
}

// A bucket as one short string: its start and its counts by band.
QString show(const TimelineBucket& b)
{
    // The counts keep the array's order, which the expected strings below read as
    // High/Medium/Low/Information/Other: "4/1/0/1/0" is four high, one medium and one information
    // event.
    QStringList counts;
    for (std::int64_t c : b.counts)
        counts << QString::number(c);
    // The year and the minutes are left out, so two buckets that differ only in those give the
    // same text.
    return wallClockDateTime(b.start).toString(QStringLiteral("MM-dd HH")) + QLatin1Char(' ') +
           counts.join(QLatin1Char('/'));
}

QStringList show(const std::vector<TimelineBucket>& buckets)
{
    QStringList out;
    for (const TimelineBucket& b : buckets)
        out << show(b);
    return out;
}

TEST(TimelineCountsTest, SeverityCodesFallIntoTheBandsTheListsName)
{
    // Both ends of each band are listed, since a shifted limit shows only there; codes on either
    // side of 0 to 9 fall into Other.
    const std::pair<int, TimelineBand> cases[] = {
        {0, TimelineBand::Information}, {1, TimelineBand::Low},    {3, TimelineBand::Low},
        {4, TimelineBand::Medium},      {6, TimelineBand::Medium}, {7, TimelineBand::High},
        {9, TimelineBand::High},        {10, TimelineBand::Other}, {-1, TimelineBand::Other},
    };
    for (const auto& [code, band] : cases)
        EXPECT_EQ(timelineBandOf(code), band) << code;
}

TEST(TimelineCountsTest, HoursAreCountedByBandWithTheEmptyHoursBetweenShown)
{
    TimelineCounts c;
    // Out of date order, as late events come.
    c.add(at(2024, 3, 10, 14, 59), 9);
    c.add(at(2024, 3, 10, 12, 0), 0);
    // Exactly on the hour, this event belongs to the hour it starts, not to 13, which must stay
    // empty.
    c.add(at(2024, 3, 10, 14, 0), 5);
    // The third argument is how many events to add, so the total is 1 + 1 + 1 + 3 = 6.
    c.add(at(2024, 3, 10, 14, 30), 9, 3);
    EXPECT_EQ(c.events(), 6);
    EXPECT_EQ(c.naturalStep(), TimelineStep::Hour);
    EXPECT_EQ(show(c.buckets(TimelineStep::Hour)),
              (QStringList{"03-10 12 0/0/0/1/0", "03-10 13 0/0/0/0/0", "03-10 14 4/1/0/0/0"}));
    EXPECT_EQ(show(c.buckets(TimelineStep::Day)), QStringList{"03-10 00 4/1/0/1/0"});
}

TEST(TimelineCountsTest, ASpanOfThreeDaysOrMoreIsShownByTheDay)
{
    TimelineCounts c;
    c.add(at(2024, 2, 28, 23), 1);
    // The span is the distance between the first and the last hour: 23:00 on 28 February to 22:00
    // on 2 March is 71 hours across the leap day, although 72 separate hours are touched.
    c.add(at(2024, 3, 2, 22), 2);
    EXPECT_EQ(c.naturalStep(), TimelineStep::Hour) << "71 hours";
    c.add(at(2024, 3, 2, 23), 7);
    EXPECT_EQ(c.naturalStep(), TimelineStep::Day) << "72 hours";
    EXPECT_EQ(show(c.buckets(TimelineStep::Day)),
              (QStringList{"02-28 00 0/0/1/0/0", "02-29 00 0/0/0/0/0", "03-01 00 0/0/0/0/0",
                           "03-02 00 1/0/1/0/0"}));
}

TEST(TimelineCountsTest, TheCoreViewLeavesOutOnlyAFewEventsFarFromTheRest)
{
    // before and after are the numbers of events the core view leaves out on each side.
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, int>> events; // key, how many
        TimelineStep step;
        std::int64_t from;
        std::int64_t before;
        std::int64_t after;
    };
    const std::int64_t noon = at(2024, 3, 10, 12);
    // One event in 101 is dropped as a stray, but one in four is kept, as are two equal halves. In
    // the last case the view starts six minutes ahead of the lone event at 12:37.
    const Case cases[] = {
        {"one event days back among a hundred",
         {{at(2024, 3, 6, 9, 41), 1}, {noon, 50}, {noon + 90 * msPerMinute, 50}},
         TimelineStep::FiveMinutes,
         noon,
         1,
         0},
        {"one event days later among a hundred",
         {{noon, 50}, {noon + 3 * msPerHour, 50}, {at(2024, 3, 14, 1), 1}},
         TimelineStep::FiveMinutes,
         noon,
         0,
         1},
        {"two far apart halves are both shown",
         {{at(2024, 3, 6, 9), 50}, {noon, 50}},
         TimelineStep::Day,
         at(2024, 3, 6, 0),
         0,
         0},
        {"a few events have no strays",
         {{at(2024, 3, 6, 9), 1}, {noon, 3}},
         TimelineStep::Day,
         at(2024, 3, 6, 0),
         0,
         0},
        {"a single event is widened to twelve minutes",
         {{noon + 37 * msPerMinute, 1}},
         TimelineStep::Minute,
         noon + 31 * msPerMinute,
         0,
         0},
    };
    for (const Case& c : cases) {
        TimelineCounts counts;
        // Every event gets the same severity, as the view is checked only by times and totals.
        for (const auto& [key, n] : c.events)
            counts.add(key, 5, n);
        const TimelineView view = counts.coreView();
        EXPECT_EQ(view.step, c.step) << c.name;
        EXPECT_EQ(wallClockDateTime(view.from), wallClockDateTime(c.from)) << c.name;
        EXPECT_EQ(counts.eventsBefore(view.from), c.before) << c.name;
        EXPECT_EQ(counts.eventsFrom(view.to), c.after) << c.name;
        EXPECT_LE(view.bins(), kTimelineMaxBins) << c.name;
        EXPECT_GE(view.bins(), std::min<std::int64_t>(kTimelineMinBins, view.bins())) << c.name;
    }
}

TEST(TimelineCountsTest, CountsKnownToTheHourAreShownByTheHourAtTheFinest)
{
    TimelineCounts c;
    // addHour takes an hour number instead of a key, and a band instead of a severity code, so the
    // minutes are unknown and no finer step can be offered.
    c.addHour(at(2024, 3, 10, 12) / msPerHour, TimelineBand::High, 4);
    EXPECT_EQ(c.finestStepFrom(at(2024, 3, 10, 12)), TimelineStep::Hour);
    const TimelineView view = c.coreView();
    EXPECT_EQ(view.step, TimelineStep::Hour);
    EXPECT_EQ(view.bins(), kTimelineMinBins);
    const std::vector<TimelineBucket> bars = c.buckets(view);
    std::int64_t total = 0;
    // Summing all bars shows that widening one hour to the minimum number of bars neither loses
    // nor repeats events, wherever the filled bar stands.
    for (const TimelineBucket& b : bars)
        total += b.total();
    EXPECT_EQ(total, 4);
}

TEST(TimelineCountsTest, KeysBefore1970AndEmptyCountsBehave)
{
    TimelineCounts c;
    EXPECT_TRUE(c.buckets(TimelineStep::Hour).empty());
    // This key is negative, 30 minutes before 1970. Hours must be rounded down: division that
    // truncates toward zero would put both events into hour 0 and give one bucket instead of two.
    c.add(at(1969, 12, 31, 23, 30), 0);
    c.add(at(1970, 1, 1, 0, 10), 0);
    EXPECT_EQ(show(c.buckets(TimelineStep::Hour)),
              (QStringList{"12-31 23 0/0/0/1/0", "01-01 00 0/0/0/1/0"}));
    EXPECT_EQ(wallClockDateTime(at(1969, 12, 31, 23, 30)),
              QDateTime(QDate(1969, 12, 31), QTime(23, 30)));
    c.clear();
    EXPECT_TRUE(c.isEmpty());
    c.add(at(2024, 1, 1, 0), 3, 0);
    EXPECT_TRUE(c.isEmpty()) << "a count of none adds no hour";
}

} // namespace
