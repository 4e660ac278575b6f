#include "listview/timeline_feed.h"

#include "listview/timeline_strip.h"
#include "platform/component_error.h"
#include "platform/database.h"
#include "platform/grid.h"
#include "store/local_log_store.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/odbc_row_source.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QTimer>

TimelineFeed::TimelineFeed(EventGrid& grid, TimelineStrip& strip)
    : QObject(&grid), m_grid(grid), m_strip(&strip), m_watchedStrip(&strip)
{
    // Resets and inserted rows are every way a list's rows change; a sort
    // or a grouping changes their order only, which the timeline ignores.
    QAbstractItemModel* model = grid.model();
    connect(model, &QAbstractItemModel::modelReset, this, &TimelineFeed::schedule);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TimelineFeed::schedule);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TimelineFeed::schedule);
    // A strip nobody sees counts nothing (update); it counts once shown.
    strip.installEventFilter(this);
}

bool TimelineFeed::eventFilter(QObject* watched, QEvent* event)
{
    // The strip's events reach here until its QObject part is destroyed, so
    // the watched object is compared as a QObject: turning it into the
    // strip's own type while its destructor runs would be a bad downcast.
    if (event->type() == QEvent::Show && watched == m_watchedStrip)
        schedule();
    return QObject::eventFilter(watched, event);
}

TimelineFeed* TimelineFeed::forRows(EventGrid& grid, TimelineStrip& strip, RowReader reader,
                                    WindowKey window)
{
    auto* feed = new TimelineFeed(grid, strip);
    feed->m_rowReader = std::move(reader);
    feed->m_window = std::move(window);
    return feed;
}

TimelineFeed* TimelineFeed::forQuery(EventGrid& grid, TimelineStrip& strip, QueryReader reader,
                                     Generation generation, DebugWriter writeDebug)
{
    auto* feed = new TimelineFeed(grid, strip);
    feed->m_queryReader = std::move(reader);
    feed->m_generation = std::move(generation);
    feed->m_writeDebug = std::move(writeDebug);
    return feed;
}

void TimelineFeed::schedule()
{
    if (std::exchange(m_pending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        if (m_pending)
            update();
    });
}

void TimelineFeed::invalidate()
{
    m_counts.clear();
    m_counted = 0;
    m_fresh = false;
    schedule();
}

void TimelineFeed::update()
{
    m_pending = false;
    if (!m_strip)
        return;
    // A console without a screen (listing or exporting the whole table) would
    // read every row, or ask the database, for a strip nobody can see.
    if (!m_strip->isVisible()) {
        m_fresh = false;
        return;
    }
    if (m_rowReader) {
        // A bound check first: a local list holds rows 1 .. rowCount().
        const std::int32_t rows = m_grid.rowCount();
        const qint64 window = m_window ? m_window() : 0;
        if (rows < m_counted || window != m_windowKey || !m_fresh) {
            m_counts.clear();
            m_counted = 0;
            m_windowKey = window;
        }
        const bool grew = rows > m_counted;
        if (grew) {
            m_rowReader(m_counted + 1, rows - m_counted, m_counts);
            m_counted = rows;
        }
        if (grew || !m_fresh)
            m_strip->setCounts(m_counts);
        m_fresh = true;
        return;
    }
    const quint64 generation = m_generation ? m_generation() : 0;
    if (m_fresh && generation == m_lastGeneration)
        return;
    if (databaseWaitPending()) {
        // Run from inside a wait on the database (the window handles its
        // events meanwhile): the counts come once that wait is over.
        runWhenDatabaseIdle(this, [this] { schedule(); });
        return;
    }
    m_lastGeneration = generation;
    m_fresh = true;
    if (m_grid.rowCount() == 0 && generation == 0) {
        m_strip->setCounts({});
        return;
    }
    // The list shows its rows anyway; the strip stays empty until the next
    // change tries again.
    FailureTrap trap(m_writeDebug, QStringLiteral("Timeline query failed - "));
    if (!trap([&] { m_strip->setCounts(m_queryReader()); }))
        m_strip->setCounts({});
}

TimelineFeed* attachLocalTimeline(EventGrid& grid, LocalLogStore& store,
                                  const TimelineStrip::TextLookup& text,
                                  std::function<StorePosition(DataPosition)> storePosition)
{
    auto* strip = new TimelineStrip;
    strip->setTexts(text);
    grid.setTopStrip(strip);
    return TimelineFeed::forRows(
        grid, *strip,
        [&store, storePosition](std::int32_t first, std::int32_t count, TimelineCounts& into) {
            const auto add = [&into](std::int32_t, std::int64_t key, std::int32_t severity) {
                into.add(key, severity);
            };
            // Runs of grid positions whose store positions follow each
            // other are read in one pass: without a filter, the whole list.
            for (std::int32_t i = 0; i < count;) {
                const StorePosition start = storePosition(DataPosition(first + i));
                std::int32_t run = 1;
                while (i + run < count &&
                       storePosition(DataPosition(first + i + run)) == start + run)
                    ++run;
                if (start > 0)
                    store.ReadEventTimes(start, run, add);
                i += run;
            }
        },
        [&store] { return qint64(store.FirstRecord()); });
}

namespace
{
// The longest stretch of a database list's events counted by the minute:
// the widest the strip shows in minute steps (72 quarter hours), at most a
// row per minute and severity code.
constexpr std::int64_t kMinuteCountedSpan = 18 * msPerHour;
} // namespace

TimelineStrip* attachOdbcTimeline(EventGrid& grid, OdbcLogStore& store, OdbcRowSource& rows,
                                  const TimelineStrip::TextLookup& text,
                                  TimelineFeed::DebugWriter writeDebug)
{
    auto* strip = new TimelineStrip;
    strip->setTexts(text);
    grid.setTopStrip(strip);
    TimelineFeed::forQuery(
        grid, *strip,
        [&store, &rows]() -> TimelineCounts {
            // The statement the list ran, its filter included.
            const SearchStatement& last = rows.lastStatement();
            if (last.sql.isEmpty())
                return {};
            const auto statement = [&last](const SqlDialect&) { return last; };
            TimelineCounts counts = store.ReadTimeline(statement);
            // Events within a short stretch are counted again by the
            // minute, which the strip then shows; a longer one shows by the
            // hour or the day anyway, and counting it by the minute would
            // bring a row for each minute of it.
            const TimelineView core = counts.coreView();
            if (!counts.isEmpty() && core.to - core.from <= kMinuteCountedSpan)
                counts = store.ReadTimeline(statement, true);
            return counts;
        },
        [&rows] { return rows.generation(); }, std::move(writeDebug));
    return strip;
}
