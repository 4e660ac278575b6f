// The timeline strip above a list and the feed that keeps it counting the
// list's rows: what it reads as the list changes, what the user sees on
// hovering and what a drag chooses.

#include "listview/timeline_feed.h"
#include "listview/timeline_strip.h"
#include "platform/component_error.h"
#include "platform/grid.h"

#include <QAbstractItemModelTester>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizer build a report of undefined behaviour ends the run, so
// that a bad downcast fails the test that reaches it instead of scrolling by.
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}
#endif

namespace
{

std::int64_t hourKey(int day, int hour)
{
    return wallClockKey(QDateTime(QDate(2024, 3, day), QTime(hour, 0)));
}

// A local list of rows whose dates are the hour of their position: row p
// is p hours after 2024-03-01 00:00, of severity p % 10.
class TimelineFeedTest : public ::testing::Test
{
protected:
    TimelineFeedTest()
    {
        GridColumnSpec date;
        date.key = QStringLiteral("DateTime");
        date.caption = QStringLiteral("Date");
        grid.addColumn(date);
        grid.setRowReader([](qint32, QStringList& values) { values = {QStringLiteral("x")}; });
        tester = std::make_unique<QAbstractItemModelTester>(grid.model());
    }

    EventGrid grid;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList reads; // "first+count" of every read
    qint64 window = 0;
};

TEST_F(TimelineFeedTest, TheLocalListIsReadOnceAndThenOnlyWhereItGrew)
{
    auto* strip = new TimelineStrip;
    grid.setTopStrip(strip);
    TimelineFeed* feed = TimelineFeed::forRows(
        grid, *strip,
        [this](std::int32_t first, std::int32_t count, TimelineCounts& into) {
            reads << QStringLiteral("%1+%2").arg(first).arg(count);
            for (std::int32_t p = first; p < first + count; ++p)
                into.add(hourKey(1, 0) + p * msPerHour, p % 10);
        },
        [this] { return window; });
    grid.show(); // a strip nobody sees reads nothing

    grid.setRowCount(5);
    grid.setRowCount(8); // two changes before the event loop runs: one read
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, QStringList{"1+8"});
    EXPECT_EQ(strip->counts().events(), 8);

    grid.setRowCount(11);
    feed->update();
    EXPECT_EQ(reads, (QStringList{"1+8", "9+3"})) << "only the new rows";
    grid.setSortKeys({{0, Qt::AscendingOrder}});
    feed->update();
    EXPECT_EQ(reads.size(), 2) << "a new order is no new row";

    window = 4; // the logs were cleared: the window moved
    grid.setRowCount(2);
    feed->update();
    EXPECT_EQ(reads.last(), QStringLiteral("1+2"));
    EXPECT_EQ(strip->counts().events(), 2);
    EXPECT_EQ(strip->step(), TimelineStep::Hour);
    EXPECT_EQ(strip->buckets().size(), 2u);
}

TEST_F(TimelineFeedTest, TheDatabaseListIsQueriedOncePerResult)
{
    InMemoryGridRowSource source({{{"evtDate", QDateTime()}}});
    EventGrid bound;
    GridColumnSpec date;
    date.key = QStringLiteral("evtDate");
    date.kind = GridColumnKind::DateTime;
    date.boundField = QStringLiteral("evtDate");
    bound.addColumn(date);
    auto* strip = new TimelineStrip;
    bound.setTopStrip(strip);
    quint64 generation = 1;
    int queries = 0;
    bool fail = false;
    QStringList debug;
    TimelineFeed* feed = TimelineFeed::forQuery(
        bound, *strip,
        [&]() -> TimelineCounts {
            ++queries;
            if (fail)
                RuntimeError::raise(-2147217900, QStringLiteral("syntax error"));
            TimelineCounts c;
            c.add(hourKey(2, 9), 8, 40);
            c.add(hourKey(5, 9), 0, 2);
            return c;
        },
        [&] { return generation; }, [&](const QString& l) { debug << l; });

    bound.setRowSource(&source);
    bound.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(queries, 0) << "nobody sees the strip yet";
    bound.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(strip->step(), TimelineStep::Day) << "three days and more";
    EXPECT_EQ(strip->buckets().size(), 4u);
    bound.setGroupKeys({{0, Qt::AscendingOrder}});
    bound.refresh();
    feed->update();
    EXPECT_EQ(queries, 1) << "the same result regrouped";

    ++generation;
    fail = true;
    bound.refresh();
    feed->update();
    EXPECT_EQ(queries, 2);
    EXPECT_TRUE(strip->counts().isEmpty());
    EXPECT_EQ(debug, QStringList{"Timeline query failed - -2147217900 - syntax error"});
    bound.setRowSource(nullptr);
}

TEST(TimelineStripTest, HoverNamesTheBarsCountsAndADragChoosesWholeHours)
{
    TimelineStrip strip;
    strip.setTexts([](long id) {
        switch (id) {
        case 1400:
            return QStringLiteral("%1 events");
        case 107:
            return QStringLiteral("High");
        case 100:
            return QStringLiteral("Information");
        default:
            return QString();
        }
    });
    TimelineCounts c;
    c.add(hourKey(10, 12), 9, 3);
    c.add(hourKey(10, 12), 0, 1);
    c.add(hourKey(10, 15), 0, 5);
    strip.setCounts(c);
    strip.resize(404, strip.sizeHint().height());
    strip.show();
    ASSERT_EQ(strip.buckets().size(), 4u); // 12, 13, 14 and 15 o'clock

    // 396 pixels of bars: 99 a bucket, from x = 4.
    EXPECT_EQ(strip.bucketAt(2), -1);
    EXPECT_EQ(strip.bucketAt(10), 0);
    EXPECT_EQ(strip.bucketAt(398), 3);
    EXPECT_EQ(strip.bucketAt(401), -1);
    const QString tip = strip.toolTipOf(0);
    EXPECT_TRUE(tip.contains(QStringLiteral(": 4 events\nHigh: 3\nInformation: 1")))
        << tip.toStdString();
    EXPECT_FALSE(strip.toolTipOf(1).contains(QLatin1Char('\n'))) << "an empty hour lists no band";

    QSignalSpy chosen(&strip, &TimelineStrip::windowChosen);
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseMove(&strip, QPoint(150, 20));
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(150, 20));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toDateTime(), QDateTime(QDate(2024, 3, 10), QTime(13, 0)));
    EXPECT_EQ(chosen.at(0).at(1).toDateTime(), QDateTime(QDate(2024, 3, 10), QTime(15, 0)))
        << "a drag from right to left covers the same hours";

    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(390, 20));
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.at(1).at(0).toDateTime(), QDateTime(QDate(2024, 3, 10), QTime(15, 0)));
    EXPECT_EQ(chosen.at(1).at(1).toDateTime(), QDateTime(QDate(2024, 3, 10), QTime(16, 0)));
}

} // namespace

namespace
{

TEST(TimelineStripTest, TheStripSitsBetweenTheFilterBarAndTheRows)
{
    EventGrid grid;
    auto* strip = new TimelineStrip;
    grid.setTopStrip(strip);
    auto* bar = new QWidget;
    grid.setTopBar(bar);
    auto* other = new QWidget;
    grid.setTopBar(other); // the bar moves to another list and back
    QLayout* box = grid.layout();
    ASSERT_GE(box->count(), 3);
    EXPECT_EQ(box->itemAt(0)->widget(), other);
    EXPECT_EQ(box->itemAt(1)->widget(), strip);
    EXPECT_EQ(box->itemAt(2)->widget(), grid.groupByBox());
    delete bar;
}

TEST_F(TimelineFeedTest, AStripDestroyedBeforeItsFeedIsLetGoQuietly)
{
    // The strip's own destruction sends it events (hide, child removal)
    // that pass the feed's event filter while the strip is no longer
    // whole; the sanitizer build catches any use of it as a strip then.
    auto* strip = new TimelineStrip;
    grid.setTopStrip(strip);
    int counted = 0;
    TimelineFeed* feed = TimelineFeed::forRows(
        grid, *strip, [&counted](std::int32_t, std::int32_t, TimelineCounts&) { ++counted; },
        [] { return qint64(0); });
    grid.show();
    grid.setRowCount(3);
    feed->update();
    EXPECT_EQ(counted, 1);

    delete strip;
    grid.setRowCount(4);
    feed->update(); // a feed without its strip counts nothing
    EXPECT_EQ(counted, 1);
}

} // namespace
