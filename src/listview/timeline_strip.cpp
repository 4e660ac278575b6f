/*
 * Turns event counts into a strip of stacked bars and turns mouse drags over those bars into a
 * stretch of time. setCounts works out the step, the buckets and the tallest total once, and
 * painting, hit testing and tooltips read them from there. Bar positions come from barArea and
 * bucketWidth for painting and mouse alike, so a change to either moves both. A press, moves and a
 * release fill the two drag indexes and end in windowChosen; the strip does not mark that stretch
 * itself, which takes a call of setWindow.
 */
#include "listview/timeline_strip.h"

#include "platform/event_grid_marks.h"
#include "store/code_words.h"

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace
{

// Pixels: with a margin above and below, the strip is 34 + 14 + 2 * 4 = 56 high.
constexpr int kBarsHeight = 34;
constexpr int kLabelHeight = 14;
constexpr int kMargin = 4;

} // namespace

TimelineStrip::TimelineStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TimelineStrip"));
    // Without tracking, move events arrive only while a button is down, and no bar would light up
    // under a resting hand.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TimelineStrip::setTexts(const TextLookup& text)
{
    m_text = text;
    update();
}

// The band indexes the fallback table, so it must lie in 0 .. timelineBandCount - 1. The English
// word stands in when no lookup is set or the lookup gives an empty text.
QString TimelineStrip::bandName(int band) const
{
    // The severity words of the lists, then the word for any other.
    static const char* const fallback[timelineBandCount] = {"High", "Medium", "Low", "Information",
                                                            "Other"};
    QString word;
    if (m_text) {
        const CodeWords words = codeWordsFrom(m_text);
        word = band == int(TimelineBand::Other) ? words.other : severityBandWord(band, words);
    }
    return word.isEmpty() ? QLatin1String(fallback[band]) : word;
}

void TimelineStrip::setCounts(TimelineCounts counts)
{
    m_counts = std::move(counts);
    // The order matters: the buckets are cut by the step, and the tallest total is taken from the
    // buckets. With no events in them it stays 0, and painting skips empty bars before it divides
    // by it.
    m_step = m_counts.naturalStep();
    m_buckets = m_counts.buckets(m_step);
    m_highest = 0;
    for (const TimelineBucket& b : m_buckets)
        m_highest = std::max(m_highest, b.total());
    // The hovered index referred to the buckets just replaced.
    m_hover = -1;
    update();
}

void TimelineStrip::setWindow(const QDateTime& from, const QDateTime& to)
{
    m_windowFrom = from;
    m_windowTo = to;
    update();
}

QColor TimelineStrip::bandColor(TimelineBand band, const QPalette& palette)
{
    // The colours of the list's severity marks, chosen for the palette's
    // base, so that a bar and a row of one severity look alike.
    switch (band) {
    case TimelineBand::High:
        return eventgrid::markColor(GridMark::High, palette);
    case TimelineBand::Medium:
        return eventgrid::markColor(GridMark::Medium, palette);
    case TimelineBand::Low:
        return eventgrid::markColor(GridMark::Low, palette);
    case TimelineBand::Information:
        return eventgrid::markColor(GridMark::Information, palette);
    // Other has no severity mark to borrow from, so it takes the palette's Mid, the colour of the
    // base line too.
    case TimelineBand::Other:
        break;
    }
    return palette.color(QPalette::Mid);
}

QSize TimelineStrip::sizeHint() const
{
    return {400, kBarsHeight + kLabelHeight + 2 * kMargin};
}

QSize TimelineStrip::minimumSizeHint() const
{
    return {100, sizeHint().height()};
}

QRect TimelineStrip::barArea() const
{
    // At least one pixel wide, even when the widget is narrower than its two margins, so that
    // bucketWidth stays above zero while there are buckets.
    return QRect(kMargin, kMargin, std::max(1, width() - 2 * kMargin), kBarsHeight);
}

// Kept as a fraction: 72 buckets on 392 pixels are 5.44 each. Rounding it here would add up to an
// error of many pixels at the right end.
double TimelineStrip::bucketWidth() const
{
    return m_buckets.empty() ? 0.0 : double(barArea().width()) / double(m_buckets.size());
}

int TimelineStrip::bucketAt(int x) const
{
    if (m_buckets.empty())
        return -1;
    const QRect area = barArea();
    if (x < area.left() || x > area.right())
        return -1;
    // Seven days on 392 pixels are 56 each, so a point 120 pixels into the area gives 2.14, bucket
    // 2. The clamp keeps a rounding error at the right edge from naming a bucket past the last.
    const int i = int((x - area.left()) / bucketWidth());
    return std::clamp(i, 0, int(m_buckets.size()) - 1);
}

// The bucket must be a valid index. Day buckets give the date alone; for hours, withEnd gives the
// full span a tooltip needs, and without it the short axis label, dated only on the first bucket
// and at midnight.
QString TimelineStrip::bucketLabel(int bucket, bool withEnd) const
{
    const TimelineBucket& b = m_buckets[std::size_t(bucket)];
    const QLocale locale;
    const QDateTime start = wallClockDateTime(b.start);
    const QString date = locale.toString(start.date(), QLocale::ShortFormat);
    if (m_step == TimelineStep::Day)
        return date;
    // Hours and minutes in the locale's order and clock, without seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    const QString from = locale.toString(start.time(), timeFormat);
    if (!withEnd)
        return bucket == 0 || start.time().hour() == 0 ? date + QLatin1Char(' ') + from : from;
    // The end shows its time only, so the bucket that starts at 23:00 ends at midnight without
    // naming the next day.
    return date + QLatin1Char(' ') + from + QStringLiteral(" – ") +
           locale.toString(start.addSecs(3600).time(), timeFormat);
}

QString TimelineStrip::toolTipOf(int bucket) const
{
    if (bucket < 0 || bucket >= int(m_buckets.size()))
        return {};
    const TimelineBucket& b = m_buckets[std::size_t(bucket)];
    const QLocale locale;
    // The text must hold a %1, which takes the total.
    const QString events = m_text ? m_text(1400) : QStringLiteral("%1 events");
    QString tip = bucketLabel(bucket, true) + QStringLiteral(": ") +
                  events.arg(locale.toString(qlonglong(b.total())));
    for (int s = 0; s < timelineBandCount; ++s) {
        if (b.counts[std::size_t(s)] > 0)
            tip += QLatin1Char('\n') + bandName(s) + QStringLiteral(": ") +
                   locale.toString(qlonglong(b.counts[std::size_t(s)]));
    }
    return tip;
}

void TimelineStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect area = barArea();
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(area.bottomLeft() + QPoint(0, 1), area.bottomRight() + QPoint(0, 1));
    // Besides saving work, this keeps the label code below from asking for the bucket at index -1.
    if (m_buckets.empty())
        return;

    const double w = bucketWidth();
    // Each edge is rounded from its own product, so errors do not add up: at 5.44 pixels the edges
    // fall at 0, 5, 11, and neighbouring bars share an edge.
    const auto xOf = [&](int i) { return area.left() + int(std::lround(i * w)); };

    // The marked stretch and the one being dragged, behind the bars.
    const auto shade = [&](int first, int last, const QColor& color) {
        // A drag to the left has its first bar after its last.
        if (first > last)
            std::swap(first, last);
        // A QRect made of two points includes both, hence the - 1 before the next bar's edge.
        p.fillRect(QRect(QPoint(xOf(first), area.top()), QPoint(xOf(last + 1) - 1, area.bottom())),
                   color);
    };
    QColor highlight = pal.color(QPalette::Highlight);
    highlight.setAlpha(60);
    if (m_windowFrom.isValid() && m_windowTo.isValid()) {
        const std::int64_t from = wallClockKey(m_windowFrom);
        const std::int64_t to = wallClockKey(m_windowTo);
        int first = -1;
        int last = -1;
        for (int i = 0; i < int(m_buckets.size()); ++i) {
            // Only a bucket's start decides: a window from 10:00 to 12:00 marks the hours 10 and
            // 11, and one from 10:30 leaves the hour 10 unmarked.
            if (m_buckets[std::size_t(i)].start >= from && m_buckets[std::size_t(i)].start < to) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first >= 0)
            shade(first, last, highlight);
    }
    if (m_dragFrom >= 0 && m_dragTo >= 0) {
        highlight.setAlpha(110);
        shade(m_dragFrom, m_dragTo, highlight);
    }

    // Each bar stacked from its most severe band up; a bar of any events
    // is at least two pixels high, so that a lone event still shows.
    for (int i = 0; i < int(m_buckets.size()); ++i) {
        const TimelineBucket& b = m_buckets[std::size_t(i)];
        const std::int64_t total = b.total();
        if (total == 0)
            continue;
        const int left = xOf(i);
        // Bars of four pixels or more give up one as a gap; narrower ones touch, and none gets
        // thinner than one pixel.
        const int right = std::max(left + 1, xOf(i + 1) - (w >= 4 ? 1 : 0));
        const int height = std::max(
            2, int(std::lround(double(area.height()) * double(total) / double(m_highest))));
        int bottom = area.bottom() + 1;
        std::int64_t below = 0;
        for (int s = 0; s < timelineBandCount; ++s) {
            const std::int64_t n = b.counts[std::size_t(s)];
            if (n == 0)
                continue;
            below += n;
            // Tops come from the running sum, not from each band's own rounded height, so the
            // stack ends exactly at the bar's height. Three equal bands in 10 pixels get 3, 4 and
            // 3. A tiny band may round to no height at all.
            const int top = area.bottom() + 1 -
                            int(std::lround(double(height) * double(below) / double(total)));
            p.fillRect(QRect(left, top, right - left, bottom - top),
                       bandColor(static_cast<TimelineBand>(s), pal));
            bottom = top;
        }
        if (i == m_hover) {
            p.setPen(pal.color(QPalette::Text));
            // drawRect's outline reaches one pixel beyond the given size, so both sizes are one
            // less.
            p.drawRect(QRect(left, area.bottom() + 1 - height, right - left - 1, height - 1));
        }
    }

    QFont small = font();
    // A font sized in pixels reports a point size of -1; the lower bound covers that too.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    p.setFont(small);
    p.setPen(pal.color(QPalette::Text));
    const QFontMetrics fm(small);
    const int labelTop = area.bottom() + 2;
    // Labels on whole steps (every 1, 2, 3, 4, 6, 12 or 24 hours, or every
    // so many days), as close as they fit; a day's first label names its
    // date. A label that would run into the one before is left out.
    const int oneLabel = fm.horizontalAdvance(bucketLabel(int(m_buckets.size()) - 1, false)) + 12;
    // Bars one label takes up: 42 pixels over bars of 5.44 give 8, which the hour steps below
    // raise to 12. Beyond 24 the step stays 24, and the overlap check drops what does not fit.
    const int needed = std::max(1, int(std::ceil(oneLabel / std::max(w, 0.01))));
    int every = needed;
    if (m_step == TimelineStep::Hour) {
        for (int step : {1, 2, 3, 4, 6, 12, 24}) {
            every = step;
            if (step >= needed)
                break;
        }
    }
    int lastRight = -1;
    for (int i = 0; i < int(m_buckets.size()); ++i) {
        const QDateTime start = wallClockDateTime(m_buckets[std::size_t(i)].start);
        // Hours count by the clock and not from the first bar: a strip that starts at 05:00 with a
        // step of 6 is labelled at 06:00, 12:00 and so on.
        const int unit = m_step == TimelineStep::Hour ? start.time().hour() : i;
        if (unit % every != 0)
            continue;
        const QString label = bucketLabel(i, false);
        const int x = xOf(i);
        const int right = x + fm.horizontalAdvance(label);
        if (x <= lastRight + 6 || right > width() - kMargin)
            continue;
        p.drawText(QRect(x, labelTop, right - x + 1, kLabelHeight), Qt::AlignLeft | Qt::AlignTop,
                   label);
        lastRight = right;
    }
}

void TimelineStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Off the bars both become -1, which means no drag. Equal indexes are a click, which chooses
    // one bar.
    m_dragFrom = m_dragTo = bucketAt(int(event->position().x()));
    update();
}

void TimelineStrip::mouseMoveEvent(QMouseEvent* event)
{
    const int at = bucketAt(int(event->position().x()));
    if (m_dragFrom >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Past either end the drag keeps the last bar it touched.
        if (at >= 0)
            m_dragTo = at;
    }
    if (at != m_hover) {
        m_hover = at;
        // Shown only on entering another bar, and not during a drag.
        if (at >= 0 && m_dragFrom < 0)
            QToolTip::showText(event->globalPosition().toPoint(), toolTipOf(at), this);
    }
    update();
}

void TimelineStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragFrom < 0)
        return QWidget::mouseReleaseEvent(event);
    const int first = std::min(m_dragFrom, m_dragTo);
    const int last = std::max(m_dragFrom, m_dragTo);
    // The drag ends before the signal goes out, so a slot that repaints the strip finds none under
    // way.
    m_dragFrom = m_dragTo = -1;
    update();
    const std::int64_t width = m_step == TimelineStep::Hour ? msPerHour : msPerDay;
    const QDateTime from = wallClockDateTime(m_buckets[std::size_t(first)].start);
    // The end is exclusive: hour bars 10 to 12 give 10:00 to 13:00.
    const QDateTime to = wallClockDateTime(m_buckets[std::size_t(last)].start + width);
    emit windowChosen(from, to);
}

bool TimelineStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int at = bucketAt(help->pos().x());
        if (at >= 0)
            QToolTip::showText(help->globalPos(), toolTipOf(at), this);
        else if (m_text)
            QToolTip::showText(help->globalPos(), m_text(1401), this);
        return true;
    }
    // No move event follows once the pointer has left, so the outline would otherwise stay.
    if (event->type() == QEvent::Leave && m_hover >= 0) {
        m_hover = -1;
        update();
    }
    return QWidget::event(event);
}
