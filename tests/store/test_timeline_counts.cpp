// Counting events per hour and severity band, and gathering the hours into
// the bars the timeline shows.

#include "store/timeline_counts.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace
{

std::int64_t at(int y, int m, int d, int h, int mi = 0)
{
    // The key is made from the date and time as written, so expected strings can be compared with
    // the arguments a test passes here.
    return wallClockKey(QDateTime(QDate(y, m, d), QTime(h, mi)));
}

// A bucket as one short string: its start and its counts by band.
QString show(const TimelineBucket& b)
{
    QStringList counts;
    for (std::int64_t c : b.counts)
        counts << QString::number(c);
    // The expected strings fix the order of the counts: High, Medium, Low, Information, Other.
    // "4/1/0/1/0" is four High, one Medium and one Information.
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
    // Both edges of each range are tried (1 and 3, 4 and 6, 7 and 9), with 10 and -1 just outside,
    // so a bound moved by one fails.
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
    c.add(at(2024, 3, 10, 14, 0), 5);
    // The third argument is how many events to add at once, so the total is 1 + 1 + 1 + 3 = 6 and
    // hour 14 holds 1 + 3 High.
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
    // The span runs between the first and last hours. 2024 is a leap year, so 02-28 23:00 to 03-02
    // 23:00 is exactly 72 hours, and 22:00 is one short.
    c.add(at(2024, 3, 2, 22), 2);
    EXPECT_EQ(c.naturalStep(), TimelineStep::Hour) << "71 hours";
    c.add(at(2024, 3, 2, 23), 7);
    EXPECT_EQ(c.naturalStep(), TimelineStep::Day) << "72 hours";
    EXPECT_EQ(show(c.buckets(TimelineStep::Day)),
              (QStringList{"02-28 00 0/0/1/0/0", "02-29 00 0/0/0/0/0", "03-01 00 0/0/0/0/0",
                           "03-02 00 1/0/1/0/0"}));
}

TEST(TimelineCountsTest, KeysBefore1970AndEmptyCountsBehave)
{
    TimelineCounts c;
    EXPECT_TRUE(c.buckets(TimelineStep::Hour).empty());
    // These times are 40 minutes apart across the start of 1970. Hours rounded towards zero on
    // both sides of it would fall together, while the test needs two bars.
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
