#include "platform/month_view.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QTextCharFormat>

#include <algorithm>

#include <cmath>

MonthView::MonthView(QWidget* parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)), m_start(QDate::currentDate()),
      m_end(QDate::currentDate()), m_anchor(m_start)
{
    // Small print, so that months fit side by side.
    QFont small = font();
    small.setPointSizeF(7);
    setFont(small);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(2);
    m_firstMonth = QDate(m_end.year(), m_end.month(), 1);
    setMonthColumns(1);
}

void MonthView::setMonthColumns(int n)
{
    n = std::max(1, n);
    while (m_months.size() > n)
        delete m_months.takeLast();
    while (m_months.size() < n) {
        auto* month = new QCalendarWidget(this);
        month->setGridVisible(false);
        month->setNavigationBarVisible(true);
        month->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // The calendar's own selection stays invisible: the run of days is
        // marked by formats (refresh).
        QPalette plain = month->palette();
        plain.setColor(QPalette::Highlight, plain.color(QPalette::Base));
        plain.setColor(QPalette::HighlightedText, plain.color(QPalette::Text));
        month->setPalette(plain);
        month->setFirstDayOfWeek(QLocale().firstDayOfWeek());
        connect(month, &QCalendarWidget::clicked, this, &MonthView::onClicked);
        // Paging one calendar pages them all, so the months stay consecutive.
        connect(month, &QCalendarWidget::currentPageChanged, this,
                [this, month](int year, int monthNumber) {
                    const int index = static_cast<int>(m_months.indexOf(month));
                    const QDate first = QDate(year, monthNumber, 1).addMonths(-index);
                    if (first != m_firstMonth) {
                        m_firstMonth = first;
                        showMonths();
                    }
                });
        m_row->addWidget(month);
        m_months.append(month);
        if (m_back.isValid())
            setTitleBackColor(m_back);
        if (m_fore.isValid())
            setTitleForeColor(m_fore);
    }
    // The last month shown holds the end of the selection.
    m_firstMonth = QDate(m_end.year(), m_end.month(), 1).addMonths(-(n - 1));
    showMonths();
}

QDate MonthView::firstDayShown() const
{
    return m_firstMonth;
}

QDate MonthView::lastDayShown() const
{
    return m_firstMonth.addMonths(monthColumns()).addDays(-1);
}

void MonthView::setDayCounts(QHash<QDate, qint64> counts)
{
    m_dayCounts = std::move(counts);
    refresh();
}

void MonthView::showMonths()
{
    for (int i = 0; i < m_months.size(); ++i) {
        QCalendarWidget* month = m_months.at(i);
        const QDate first = m_firstMonth.addMonths(i);
        const QSignalBlocker quiet(month);
        month->setCurrentPage(first.year(), first.month());
    }
    refresh();
    if (m_announcedFirst != m_firstMonth || m_announcedColumns != monthColumns()) {
        m_announcedFirst = m_firstMonth;
        m_announcedColumns = monthColumns();
        emit monthsShownChanged();
    }
}

void MonthView::setSelection(QDate start, QDate end)
{
    if (start > end)
        std::swap(start, end);
    m_start = start;
    m_end = end;
    m_anchor = start;
    m_firstMonth = QDate(end.year(), end.month(), 1).addMonths(-(monthColumns() - 1));
    showMonths();
}

void MonthView::onClicked(QDate date)
{
    if (QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) && m_anchor.isValid()) {
        QDate from = m_anchor;
        QDate to = date;
        if (from > to)
            std::swap(from, to);
        // A run holds at most 31 days; it is cut on the side away from the
        // day clicked first.
        if (from.daysTo(to) > 30) {
            if (date > m_anchor)
                from = to.addDays(-30);
            else
                to = from.addDays(30);
        }
        m_start = from;
        m_end = to;
    } else {
        m_start = date;
        m_end = date;
        m_anchor = date;
    }
    refresh();
    emit dateClicked(date);
}

void MonthView::refresh()
{
    // A day's shade deepens with its number of events on a square-root
    // scale, so that a quiet day beside a busy one still shows: outside the
    // run from 12 % to 50 % of the highlight over the base, inside it from
    // 50 % to all of it, so that the run stays marked and its days still
    // tell busy from quiet.
    qint64 most = 0;
    for (qint64 n : std::as_const(m_dayCounts))
        most = std::max(most, n);
    const QColor base = palette().color(QPalette::Base);
    const QColor deep = palette().color(QPalette::Highlight);
    const auto mix = [&](double depth) {
        return QColor::fromRgbF(float(base.redF() + (deep.redF() - base.redF()) * depth),
                                float(base.greenF() + (deep.greenF() - base.greenF()) * depth),
                                float(base.blueF() + (deep.blueF() - base.blueF()) * depth));
    };
    const auto share = [&](const QDate& d) {
        const qint64 n = m_dayCounts.value(d);
        return most > 0 && n > 0 ? std::sqrt(double(n) / double(most)) : -1.0;
    };
    const bool shading = most > 0;
    QTextCharFormat plain;
    for (QCalendarWidget* month : std::as_const(m_months)) {
        month->setDateTextFormat(QDate(), plain);
        for (auto it = m_dayCounts.cbegin(); it != m_dayCounts.cend(); ++it) {
            const double s = share(it.key());
            if (s < 0)
                continue;
            QTextCharFormat shaded;
            shaded.setBackground(mix(0.12 + 0.38 * s));
            shaded.setToolTip(QLocale().toString(it.value()));
            month->setDateTextFormat(it.key(), shaded);
        }
        for (QDate d = m_start; d.isValid() && d <= m_end; d = d.addDays(1)) {
            QTextCharFormat marked;
            const double s = share(d);
            marked.setBackground(!shading ? deep : mix(s < 0 ? 0.5 : 0.5 + 0.5 * s));
            marked.setForeground(palette().color(QPalette::HighlightedText));
            if (s >= 0)
                marked.setToolTip(QLocale().toString(m_dayCounts.value(d)));
            month->setDateTextFormat(d, marked);
        }
        // A calendar's own selected day would move its page to that day's
        // month; each keeps a day of its own month instead, unmarked, and the
        // run is shown by the marks above.
        const QSignalBlocker quiet(month);
        const QDate kept(month->yearShown(), month->monthShown(), 1);
        month->setSelectedDate(kept);
        // The calendar paints its selected day in its highlight, over the
        // day's format: the highlight is that day's own shade or mark, so
        // the day reads as the others do.
        const QTextCharFormat keptFormat = month->dateTextFormat(kept);
        QPalette p = month->palette();
        p.setColor(QPalette::Highlight, keptFormat.background().style() != Qt::NoBrush
                                            ? keptFormat.background().color()
                                            : p.color(QPalette::Base));
        p.setColor(QPalette::HighlightedText, keptFormat.foreground().style() != Qt::NoBrush
                                                  ? keptFormat.foreground().color()
                                                  : p.color(QPalette::Text));
        month->setPalette(p);
    }
}

void MonthView::setTitleBackColor(const QColor& c)
{
    m_back = c;
    for (QCalendarWidget* month : std::as_const(m_months)) {
        QPalette p = month->palette();
        p.setColor(QPalette::Window, c);
        month->setPalette(p);
    }
}

void MonthView::setTitleForeColor(const QColor& c)
{
    m_fore = c;
    for (QCalendarWidget* month : std::as_const(m_months)) {
        QPalette p = month->palette();
        p.setColor(QPalette::WindowText, c);
        month->setPalette(p);
    }
}

int MonthView::monthWidth() const
{
    // A month's least size holds its longest month name with the year and
    // paging buttons, and seven columns of day names and numbers.
    int width = designMonthWidth;
    for (const QCalendarWidget* month : m_months)
        width = std::max(width, month->minimumSizeHint().width() + m_row->spacing());
    return width;
}

void MonthView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A calendar fixes the font of its month and year buttons when it is
    // made; a new font reaches them here, so that every month matches.
    if (event->type() == QEvent::FontChange) {
        for (QCalendarWidget* month : std::as_const(m_months)) {
            QFont bold = font();
            bold.setBold(true);
            for (const char* name : {"qt_calendar_monthbutton", "qt_calendar_yearbutton"}) {
                if (auto* button = month->findChild<QWidget*>(QLatin1String(name)))
                    button->setFont(bold);
            }
        }
    }
}

QDate MonthView::monthShown(int i) const
{
    const QCalendarWidget* month = m_months.value(i);
    return month ? QDate(month->yearShown(), month->monthShown(), 1) : QDate();
}
