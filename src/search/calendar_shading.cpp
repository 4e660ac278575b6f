/*
 * Turns change signals from the calendar and the list into at most one queued update. That update
 * asks the store for day counts only when the row generation or the days shown differ from the
 * last count, and waits while a database wait is pending.
 */
#include "search/calendar_shading.h"

#include "platform/component_error.h"
#include "platform/database.h"
#include "platform/grid.h"
#include "platform/month_view.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/odbc_row_source.h"

#include <QAbstractItemModel>
#include <QTimer>

CalendarShading::CalendarShading(MonthView& calendar, EventGrid& list, OdbcLogStore& store,
                                 OdbcRowSource& rows, DebugWriter writeDebug)
    : QObject(&calendar), m_calendar(&calendar), m_store(store), m_rows(rows),
      m_writeDebug(std::move(writeDebug))
{
    connect(&calendar, &MonthView::monthsShownChanged, this, &CalendarShading::schedule);
    connect(list.model(), &QAbstractItemModel::modelReset, this, &CalendarShading::schedule);
}

void CalendarShading::schedule()
{
    if (std::exchange(m_pending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // A direct call of update() clears the flag, so the timer then finds nothing to do.
        if (m_pending)
            update();
    });
}

void CalendarShading::update()
{
    // Cleared before the wait check; otherwise the schedule() run later would return at once and
    // never count.
    m_pending = false;
    if (databaseWaitPending()) {
        // The counts come once the wait on the database this runs in is over.
        runWhenDatabaseIdle(this, [this] { schedule(); });
        return;
    }
    // Nothing to count before the database list first fetched its rows.
    if (!m_calendar || m_rows.generation() == 0)
        return;
    const QDate first = m_calendar->firstDayShown();
    const QDate last = m_calendar->lastDayShown();
    if (m_rows.generation() == m_generation && first == m_first && last == m_last)
        return;
    // Remembered before the query, so a failed one is not repeated until the rows or months
    // change.
    m_generation = m_rows.generation();
    m_first = first;
    m_last = last;
    FailureTrap trap(m_writeDebug, QStringLiteral("Calendar count failed - "));
    if (!trap([&] { m_calendar->setDayCounts(m_store.ReadDayCounts(first, last)); }))
        m_calendar->setDayCounts({});
}
