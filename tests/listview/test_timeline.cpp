// The timeline strip above a list and the feed that keeps it counting the
// list's rows: what it reads as the list changes, what the user sees on
// hovering and what a drag chooses.

#include "listview/timeline_feed.h"
#include "listview/timeline_strip.h"
#include "platform/component_error.h"
#include "platform/grid.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLayout>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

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

// Checks how a timeline strip gets its counts and turns them into buckets, tooltips and a chosen
// time window. A feed made with forRows reads ranges of list rows, while one made with forQuery
// runs one query per result; both hand their counts to the strip. Changes to the list reach the
// feed through the event loop, and update() brings the strip up to date at once. The strip is also
// tested alone with counts set by hand, and as part of the grid's layout. Keys are wall-clock
// milliseconds, so adding msPerHour moves one bucket on.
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
        // The cell text does not matter, since the counts come from the reader given to the feed
        // and not from the grid's cells.
        grid.setRowReader([](qint32, QStringList& values) { values = {QStringLiteral("x")}; });
        tester = std::make_unique<QAbstractItemModelTester>(grid.model());
    }

    EventGrid grid;
    // Watches the model through every change a test makes. Declared after the grid, it is
    // destroyed before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList reads; // "first+count" of every read
    // Stands for which stretch of the log the rows come from. When its value changes, rows already
    // counted no longer hold and the feed starts again at row 1.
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
    // Two events an hour apart: the bars are minutes.
    EXPECT_EQ(strip->step(), TimelineStep::Minute);
    EXPECT_EQ(strip->buckets().size(), 61u);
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
            c.addHour(hourKey(2, 9) / msPerHour, TimelineBand::High, 40);
            c.addHour(hourKey(5, 9) / msPerHour, TimelineBand::Information, 30);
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
    // Counts known to the hour, as the database gives them.
    TimelineCounts c;
    c.addHour(hourKey(10, 12) / msPerHour, TimelineBand::High, 3);
    c.addHour(hourKey(10, 12) / msPerHour, TimelineBand::Information, 1);
    c.addHour(hourKey(10, 15) / msPerHour, TimelineBand::Information, 5);
    strip.setCounts(c);
    strip.resize(404, strip.sizeHint().height());
    strip.show();
    // Four hours are widened to twelve around them: 8 to 19 o'clock.
    ASSERT_EQ(strip.buckets().size(), 12u);
    ASSERT_EQ(strip.buckets().front().start, hourKey(10, 8));
    const auto xOf = [](int bucket) { return 4 + 33 * bucket + 16; };

    // 396 pixels of bars: 33 a bucket, from x = 4.
    EXPECT_EQ(strip.bucketAt(2), -1);
    EXPECT_EQ(strip.bucketAt(10), 0);
    EXPECT_EQ(strip.bucketAt(398), 11);
    EXPECT_EQ(strip.bucketAt(401), -1);
    const QString tip = strip.toolTipOf(4);
    EXPECT_TRUE(tip.contains(QStringLiteral(": 4 events\nHigh: 3\nInformation: 1")))
        << tip.toStdString();
    EXPECT_FALSE(strip.toolTipOf(5).contains(QLatin1Char('\n'))) << "an empty hour lists no band";

    QSignalSpy chosen(&strip, &TimelineStrip::windowChosen);
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(xOf(6), 20));
    QTest::mouseMove(&strip, QPoint(xOf(5), 20));
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(xOf(5), 20));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toDateTime(), QDateTime(QDate(2024, 3, 10), QTime(13, 0)));
    EXPECT_EQ(chosen.at(0).at(1).toDateTime(), QDateTime(QDate(2024, 3, 10), QTime(15, 0)))
        << "a drag from right to left covers the same hours";

    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(xOf(7), 20));
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.at(1).at(0).toDateTime(), QDateTime(QDate(2024, 3, 10), QTime(15, 0)));
    EXPECT_EQ(chosen.at(1).at(1).toDateTime(), QDateTime(QDate(2024, 3, 10), QTime(16, 0)));
}

std::int64_t minuteKey(int day, int hour, int minute)
{
    return wallClockKey(QDateTime(QDate(2024, 3, day), QTime(hour, minute)));
}

TEST(TimelineStripTest, OneLateEventGetsAMarkOfItsOwnAndTheBarsStayWhereTheEventsAre)
{
    TimelineStrip strip;
    strip.resize(600, strip.sizeHint().height());
    // 300 events over five hours of one afternoon, and one stamped four
    // days back.
    TimelineCounts c;
    for (int i = 0; i < 300; ++i)
        c.add(minuteKey(10, 12, 0) + i * msPerMinute, i % 10);
    c.add(minuteKey(6, 9, 41), 9);
    strip.setCounts(c);
    EXPECT_EQ(strip.step(), TimelineStep::FiveMinutes);
    EXPECT_EQ(strip.view().from, minuteKey(10, 12, 0));
    EXPECT_EQ(strip.view().to, minuteKey(10, 17, 0));
    EXPECT_EQ(strip.eventsBeforeView(), 1);
    EXPECT_EQ(strip.eventsAfterView(), 0);
    // The bars start right of the mark.
    EXPECT_EQ(strip.bucketAt(6), -1);
    EXPECT_GT(strip.bucketAt(40), -1);

    // A click on the mark shows the whole span, by the day; a double click
    // fits the events again.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(6, 20));
    EXPECT_EQ(strip.step(), TimelineStep::Day);
    EXPECT_EQ(strip.eventsBeforeView(), 0);
    QTest::mouseDClick(&strip, Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(strip.step(), TimelineStep::FiveMinutes);
}

TEST(TimelineStripTest, TheWheelZoomsDownToMinutesAroundThePointerAndBackOut)
{
    TimelineStrip strip;
    strip.resize(604, strip.sizeHint().height());
    TimelineCounts c;
    for (int i = 0; i < 48 * 60; i += 3)
        c.add(minuteKey(10, 0, 0) + i * msPerMinute, 5);
    strip.setCounts(c);
    ASSERT_EQ(strip.step(), TimelineStep::Hour);
    ASSERT_EQ(strip.buckets().size(), 48u);
    // The pointer over the middle of the strip: 10 March 24:00.
    const QPoint middle(302, 20);
    const auto wheel = [&](int delta) {
        QWheelEvent event(middle, strip.mapToGlobal(middle), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&strip, &event);
    };
    for (int i = 0; i < 12; ++i)
        wheel(120);
    EXPECT_EQ(strip.step(), TimelineStep::Minute);
    EXPECT_EQ(strip.view().to - strip.view().from, kTimelineMinBins * msPerMinute)
        << "no finer than twelve minutes";
    EXPECT_LE(strip.view().from, minuteKey(11, 0, 0));
    EXPECT_GE(strip.view().to, minuteKey(11, 0, 0));
    EXPECT_EQ(strip.eventsBeforeView() + strip.eventsAfterView() + 4, c.events())
        << "the events outside are counted at either end";
    for (int i = 0; i < 12; ++i)
        wheel(-120);
    EXPECT_EQ(strip.step(), TimelineStep::Hour);
    EXPECT_EQ(strip.eventsBeforeView() + strip.eventsAfterView(), 0);
}

TEST(TimelineStripTest, ASingleBlockIsLabelledWithItsTime)
{
    TimelineStrip strip;
    strip.resize(500, strip.sizeHint().height());
    // One search hit.
    TimelineCounts c;
    c.add(minuteKey(10, 14, 37) + 20000, 8);
    strip.setCounts(c);
    EXPECT_EQ(strip.step(), TimelineStep::Minute);
    EXPECT_EQ(strip.buckets().size(), std::size_t(kTimelineMinBins));
    const auto labels = strip.labelPlaces();
    ASSERT_FALSE(labels.empty());
    QStringList texts;
    for (const auto& [x, text] : labels)
        texts << text;
    const QString time = QLocale().toString(
        QTime(14, 37), QLocale().timeFormat(QLocale::ShortFormat).remove(QStringLiteral(":ss")));
    EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(time)) << texts.join('|').toStdString();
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
    // Set after the strip, yet expected above it: the order of the calls must not decide the
    // places.
    grid.setTopBar(bar);
    auto* other = new QWidget;
    grid.setTopBar(other); // the bar moves to another list and back
    QLayout* box = grid.layout();
    ASSERT_GE(box->count(), 3);
    EXPECT_EQ(box->itemAt(0)->widget(), other);
    EXPECT_EQ(box->itemAt(1)->widget(), strip);
    EXPECT_EQ(box->itemAt(2)->widget(), grid.groupByBox());
    // Replacing a bar takes it out of the layout without deleting it, as it may be wanted in
    // another list, so the test frees it.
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
