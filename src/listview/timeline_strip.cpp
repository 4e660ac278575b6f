/*
 * Draws event counts as a row of stacked, coloured bars and turns mouse gestures on them into
 * zooms or a chosen stretch of time. Counts enter through setCounts, and each change of the
 * visible range goes through setView, which rebuilds the buckets, the tallest total and the two
 * end counts. Painting, hit testing and labels read that derived state and take their geometry
 * from barArea and bucketWidth, so pointer and pixels agree. Drag and hover state are bucket
 * indexes, meaningful only for the current buckets. A finished drag is reported by windowChosen;
 * the strip itself does not filter anything.
 */
#include "listview/timeline_strip.h"

#include "platform/event_grid_marks.h"
#include "store/code_words.h"

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace
{

// Pixels. The bars, the label row and a margin above and below add up to the height given by
// sizeHint: 34 + 14 + 2 * 4 = 56.
constexpr int kBarsHeight = 34;
constexpr int kLabelHeight = 14;
constexpr int kMargin = 4;

} // namespace

TimelineStrip::TimelineStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TimelineStrip"));
    // Without tracking, Qt sends move events only while a button is held, and hovering would
    // neither outline a bar nor show its tip.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TimelineStrip::setTexts(const TextLookup& text)
{
    m_text = text;
    update();
}

// The band must lie in 0 .. timelineBandCount - 1, since it indexes the fallback words directly.
// An unset lookup is tested first, because calling an empty std::function throws; a word that
// comes back empty also falls back to English.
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
    // The new counts are stored first, so the test below asks whether the old view still holds
    // events among the new ones. It subtracts two open-ended counts: with 40 events from the
    // view's start on and 15 from its end on, 25 lie inside and the zoom stays.
    m_counts = std::move(counts);
    // A zoom that still holds events stays, in the steps the new counts
    // allow there.
    if (m_zoomed && !m_counts.isEmpty() &&
        m_counts.eventsFrom(m_view.from) > m_counts.eventsFrom(m_view.to))
        setView(m_counts.viewOf(m_view.from, m_view.to), true);
    else
        setView(m_counts.coreView(), false);
}

// The single place where the view changes. The order matters: the buckets come from the view, and
// the highest total and both end counts come from the buckets or the view. The end counts also set
// the width of the marks, so barArea may shift with each call.
void TimelineStrip::setView(const TimelineView& view, bool zoomed)
{
    m_view = view;
    m_zoomed = zoomed;
    m_buckets = m_counts.buckets(m_view);
    m_highest = 0;
    for (const TimelineBucket& b : m_buckets)
        m_highest = std::max(m_highest, b.total());
    m_before = m_buckets.empty() ? 0 : m_counts.eventsBefore(m_view.from);
    m_after = m_buckets.empty() ? 0 : m_counts.eventsFrom(m_view.to);
    // The old index belonged to the previous buckets and could now point at another bar or past
    // the end.
    m_hover = -1;
    update();
}

// Rescales the visible span by the factor while the moment under x keeps its relative place. With
// x in the middle of a 24 hour view and factor 0.5, share is 0.5 and wanted is 12 hours, so the
// new view asks for hours 6 to 18 of the old one.
void TimelineStrip::zoom(int x, double factor)
{
    if (m_buckets.empty())
        return;
    const QRect area = barArea();
    // Clamped, so that a pointer over an end mark or the margin zooms around the nearest end of
    // the view instead of a moment outside it.
    const double share =
        std::clamp(double(x - area.left()) / double(std::max(1, area.width())), 0.0, 1.0);
    const double span = double(m_view.to - m_view.from);
    const auto at = m_view.from + std::int64_t(share * span);
    const TimelineView whole = m_counts.wholeView();
    // The lower limit depends on the moment under the pointer, as the counts may know finer steps
    // in one place than in another.
    const std::int64_t finest = stepMs(m_counts.finestStepFrom(at)) * kTimelineMinBins;
    const auto wanted = std::max(finest, std::int64_t(span * factor));
    if (wanted >= whole.to - whole.from) {
        setView(whole, true);
        return;
    }
    const auto from = at - std::int64_t(share * double(wanted));
    setView(m_counts.viewOf(from, from + wanted), true);
}

void TimelineStrip::zoomIn(int x)
{
    zoom(x, 0.5);
}

void TimelineStrip::zoomOut(int x)
{
    zoom(x, 2.0);
}

// Clearing the zoom flag also makes the next setCounts fit its new events again instead of keeping
// this range.
void TimelineStrip::fitEvents()
{
    setView(m_counts.coreView(), false);
}

// Counts as a zoom, so that new counts arriving later do not snap the strip back to the core view.
void TimelineStrip::showAll()
{
    setView(m_counts.wholeView(), true);
}

// The fallback is used both when no lookup is set and when the lookup gives an empty text.
QString TimelineStrip::text(long id, const char* fallback) const
{
    const QString t = m_text ? m_text(id) : QString();
    return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}

// Meant for a side that has stray events, which event() checks by the mark's count before calling.
// It names the stray event nearest to the view: the last one before it or the first one after it.
QString TimelineStrip::markToolTip(bool before) const
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    const QDateTime at = wallClockDateTime(before ? m_counts.lastKeyBefore(m_view.from)
                                                  : m_counts.firstKeyFrom(m_view.to));
    const QString when = locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         locale.toString(at.time(), timeFormat);
    const QString line =
        before ? text(1403, "%1 earlier, the last at %2") : text(1404, "%1 later, the first at %2");
    // Both values are filled in by one arg call, the count as %1 and the time as %2, so a table
    // text has to carry the same two placeholders as the fallback.
    return line.arg(locale.toString(qlonglong(before ? m_before : m_after)), when) +
           QLatin1Char('\n') +
           text(1405, "A click shows all; the wheel zooms, a double click fits");
}

// Only the dates are kept. paintEvent matches them to buckets each time, so the mark follows zooms
// and new counts without being set again.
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
    // Other has no severity mark to borrow from and takes the palette's Mid colour after the
    // switch.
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

// Width in pixels to reserve for an end mark, 0 when there are no stray events there. The font
// scaling has to match the small font in paintEvent, or the text would no longer fit the space
// measured for it.
int TimelineStrip::markWidth(std::int64_t count) const
{
    if (count <= 0)
        return 0;
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    return QFontMetrics(small).horizontalAdvance(QStringLiteral("\u2039 ") +
                                                 QLocale().toString(qlonglong(count))) +
           10;
}

// The marks take their room from the bars: without any, a 400 pixel wide strip leaves 400 - 4 - 4
// = 392 pixels. The width never drops below 1, which keeps the divisions by it and by the bucket
// width valid.
QRect TimelineStrip::barArea() const
{
    const int left = kMargin + markWidth(m_before);
    const int right = kMargin + markWidth(m_after);
    return QRect(left, kMargin, std::max(1, width() - left - right), kBarsHeight);
}

// Kept fractional on purpose. Whole pixels would leave the bars short of the right edge: 72
// buckets in 392 pixels are about 5.44 each, and rounding that down to 5 would lose 32 pixels.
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
    const int i = int((x - area.left()) / bucketWidth());
    // The edge test above already keeps x inside the bars; the clamp covers rounding in the
    // division.
    return std::clamp(i, 0, int(m_buckets.size()) - 1);
}

// The bucket must be a valid index. Day steps give the date alone, even with withEnd. Otherwise
// the date is put before the time for the first bucket, for one starting at midnight, and whenever
// the end is asked for. labelPlaces cuts the long form at its " – ", so that separator must stay
// the same in both.
QString TimelineStrip::bucketLabel(int bucket, bool withEnd) const
{
    const TimelineBucket& b = m_buckets[std::size_t(bucket)];
    const QLocale locale;
    const QDateTime start = wallClockDateTime(b.start);
    const QString date = locale.toString(start.date(), QLocale::ShortFormat);
    if (m_view.step == TimelineStep::Day)
        return date;
    // Hours and minutes in the locale's order and clock, without seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    const QString from = locale.toString(start.time(), timeFormat);
    if (!withEnd)
        return bucket == 0 || start.time().msecsSinceStartOfDay() == 0
                   ? date + QLatin1Char(' ') + from
                   : from;
    return date + QLatin1Char(' ') + from + QStringLiteral(" – ") +
           locale.toString(wallClockDateTime(b.start + stepMs(m_view.step)).time(), timeFormat);
}

// An index out of range gives an empty text, with which QToolTip hides the tip. A bucket with 3
// High and 34 Low events gives a first line with 37 and then one line for each of the two bands.
QString TimelineStrip::toolTipOf(int bucket) const
{
    if (bucket < 0 || bucket >= int(m_buckets.size()))
        return {};
    const TimelineBucket& b = m_buckets[std::size_t(bucket)];
    const QLocale locale;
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
    // The base line runs one pixel below the bars and is drawn for an empty strip too.
    p.drawLine(area.bottomLeft() + QPoint(0, 1), area.bottomRight() + QPoint(0, 1));
    if (m_buckets.empty())
        return;

    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    const QFontMetrics fm(small);
    // The stray events' marks at either end, outside the bars' scale.
    const auto mark = [&](const QRect& at, const QString& label) {
        QColor fill = pal.color(QPalette::Highlight);
        fill.setAlpha(50);
        p.setPen(pal.color(QPalette::Highlight));
        p.setBrush(fill);
        p.drawRoundedRect(at.adjusted(1, 1, -2, -1), 4, 4);
        p.setBrush(Qt::NoBrush);
        p.setFont(small);
        p.setPen(pal.color(QPalette::Text));
        p.drawText(at, Qt::AlignCenter, label);
        p.setFont(font());
    };
    if (m_before > 0)
        mark(QRect(kMargin, area.top(), area.left() - kMargin, area.height()),
             QStringLiteral("\u2039 ") + QLocale().toString(qlonglong(m_before)));
    if (m_after > 0)
        mark(QRect(area.right() + 1, area.top(), width() - kMargin - area.right() - 1,
                   area.height()),
             QLocale().toString(qlonglong(m_after)) + QStringLiteral(" \u203a"));

    const double w = bucketWidth();
    // Rounds each edge from the fractional width instead of adding up rounded widths. At 5.44
    // pixels a bucket and a left edge of 4, the edges fall at 4, 9 and 15, so neighbours meet
    // without gaps and errors do not add up. labelPlaces uses the same formula to line its labels
    // up with the bars.
    const auto xOf = [&](int i) { return area.left() + int(std::lround(i * w)); };

    // The marked stretch and the one being dragged, behind the bars.
    const auto shade = [&](int first, int last, const QColor& color) {
        // A drag to the left has its start after its end.
        if (first > last)
            std::swap(first, last);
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
            // A bucket is marked by its start alone, with the end excluded: on hour bars a window
            // from 14:00 to 16:00 marks the bars of 14:00 and 15:00.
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
        // One pixel is left free between bars that are at least 4 pixels wide; narrower ones
        // touch, as the gap would take too much of them. Every bar keeps at least one pixel.
        const int right = std::max(left + 1, xOf(i + 1) - (w >= 4 ? 1 : 0));
        // With a highest total of 200, a bar of 50 events gets 34 * 50 / 200 = 8.5, rounded to 9
        // pixels. The divisor cannot be 0 here, since empty buckets were skipped and the highest
        // is at least this total.
        const int height = std::max(
            2, int(std::lround(double(area.height()) * double(total) / double(m_highest))));
        int bottom = area.bottom() + 1;
        std::int64_t below = 0;
        for (int s = 0; s < timelineBandCount; ++s) {
            const std::int64_t n = b.counts[std::size_t(s)];
            if (n == 0)
                continue;
            below += n;
            // Each top comes from the running sum, not from the band's own height, so rounding
            // does not pile up and the last band ends exactly at the bar's height. In a bar 9
            // pixels high, bands of 1 and 2 events end at 3 and 9 pixels.
            const int top = area.bottom() + 1 -
                            int(std::lround(double(height) * double(below) / double(total)));
            p.fillRect(QRect(left, top, right - left, bottom - top),
                       bandColor(static_cast<TimelineBand>(s), pal));
            bottom = top;
        }
        if (i == m_hover) {
            p.setPen(pal.color(QPalette::Text));
            // Qt's drawRect with a thin pen covers one pixel more than the given size, hence the -
            // 1 on both sides.
            p.drawRect(QRect(left, area.bottom() + 1 - height, right - left - 1, height - 1));
        }
    }

    p.setFont(small);
    p.setPen(pal.color(QPalette::Text));
    const int labelTop = area.bottom() + 2;
    for (const auto& [x, label] : labelPlaces()) {
        p.drawText(QRect(x, labelTop, fm.horizontalAdvance(label) + 1, kLabelHeight),
                   Qt::AlignLeft | Qt::AlignTop, label);
    }
}

std::vector<std::pair<int, QString>> TimelineStrip::labelPlaces() const
{
    std::vector<std::pair<int, QString>> out;
    if (m_buckets.empty())
        return out;
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    const QFontMetrics fm(small);
    const QRect area = barArea();
    const double w = bucketWidth();
    const auto xOf = [&](int i) { return area.left() + int(std::lround(i * w)); };
    // Labels on whole steps (every so many minutes, hours or days, as
    // close as they fit, counted from midnight); a day's first label names
    // its date. A label that would run into the one before is left out.
    const int oneLabel = fm.horizontalAdvance(bucketLabel(int(m_buckets.size()) - 1, false)) + 12;
    // Buckets that one label needs. A 40 pixel text plus 12 of spacing over 5.44 pixel buckets is
    // 9.55, so 10; for quarter hours the loop below then picks 16, a label every four hours.
    const int needed = std::max(1, int(std::ceil(oneLabel / std::max(w, 0.01))));
    std::vector<int> candidates;
    // Every entry divides a day evenly, so labels land on the same clock times each day. Days have
    // no list and use the needed count as it is.
    switch (m_view.step) {
    case TimelineStep::Minute:
        candidates = {1, 2, 5, 10, 15, 30, 60, 120};
        break;
    case TimelineStep::FiveMinutes:
        candidates = {1, 2, 3, 6, 12, 24};
        break;
    case TimelineStep::QuarterHour:
        candidates = {1, 2, 4, 8, 16, 32};
        break;
    case TimelineStep::Hour:
        candidates = {1, 2, 3, 4, 6, 12, 24};
        break;
    case TimelineStep::Day:
        break;
    }
    int every = needed;
    // If even the largest entry is below what is needed, it is used anyway, and the overlap test
    // further down leaves out labels that do not fit.
    for (int step : candidates) {
        every = step;
        if (step >= needed)
            break;
    }
    const std::int64_t stepWidth = stepMs(m_view.step);
    int lastRight = -1;
    for (int i = 0; i < int(m_buckets.size()); ++i) {
        // Counted from the key's zero and not from the first bucket, so the labels stay on round
        // times wherever the view begins.
        const std::int64_t unit = m_buckets[std::size_t(i)].start / stepWidth;
        if (unit % every != 0)
            continue;
        // The first label names its date, as a day's first one does.
        QString label = bucketLabel(i, false);
        if (out.empty() && m_view.step != TimelineStep::Day && !label.contains(QLatin1Char(' ')))
            label = bucketLabel(i, true).section(QStringLiteral(" – "), 0, 0);
        const int x = xOf(i);
        const int right = x + fm.horizontalAdvance(label);
        if (x <= lastRight + 6 || right > width() - kMargin)
            continue;
        out.emplace_back(x, label);
        lastRight = right;
    }
    // Bars too few or too narrow for a label on a whole step still name
    // the time of their first events.
    if (out.empty()) {
        for (int i = 0; i < int(m_buckets.size()); ++i) {
            if (m_buckets[std::size_t(i)].total() == 0)
                continue;
            const QString label = bucketLabel(i, true).section(QStringLiteral(" – "), 0, 0);
            const int textWidth = fm.horizontalAdvance(label);
            out.emplace_back(
                std::clamp(xOf(i), kMargin, std::max(kMargin, width() - kMargin - textWidth)),
                label);
            break;
        }
    }
    return out;
}

void TimelineStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int x = int(event->position().x());
    const QRect area = barArea();
    // A click on a mark of stray events opens the strip up to them.
    if ((m_before > 0 && x < area.left()) || (m_after > 0 && x > area.right())) {
        // Returns without starting a drag, as the view under the pointer has just been replaced.
        showAll();
        return;
    }
    // Both ends start on the same bucket, so a plain click chooses that one bar. Outside the bars
    // this is -1, and the release then goes to the base class.
    m_dragFrom = m_dragTo = bucketAt(x);
    update();
}

void TimelineStrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // Qt sends another release after the double click. With no drag set, mouseReleaseEvent passes
    // it on and chooses no stretch.
    m_dragFrom = m_dragTo = -1;
    fitEvents();
}

void TimelineStrip::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return QWidget::wheelEvent(event);
    const int x = int(event->position().x());
    // Only the direction counts, not the size of the delta: each event halves or doubles the span
    // once.
    if (delta > 0)
        zoomIn(x);
    else
        zoomOut(x);
    event->accept();
}

void TimelineStrip::mouseMoveEvent(QMouseEvent* event)
{
    const int at = bucketAt(int(event->position().x()));
    if (m_dragFrom >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Off the bars the last bucket reached is kept, so a drag that runs past the edge still
        // ends on a valid bar.
        if (at >= 0)
            m_dragTo = at;
    }
    if (at != m_hover) {
        m_hover = at;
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
    // The drag is cleared and the dates are worked out before the signal, because a connected slot
    // may hand in new counts at once and so replace the buckets these indexes refer to.
    m_dragFrom = m_dragTo = -1;
    update();
    if (first < 0)
        return;
    const QDateTime from = wallClockDateTime(m_buckets[std::size_t(first)].start);
    const QDateTime to =
        wallClockDateTime(m_buckets[std::size_t(last)].start + stepMs(m_view.step));
    // The list then holds the stretch's events, and the strip fits them.
    m_zoomed = false;
    emit windowChosen(from, to);
}

bool TimelineStrip::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int x = help->pos().x();
        const QRect area = barArea();
        const int at = bucketAt(x);
        if (m_before > 0 && x < area.left())
            QToolTip::showText(help->globalPos(), markToolTip(true), this);
        else if (m_after > 0 && x > area.right())
            QToolTip::showText(help->globalPos(), markToolTip(false), this);
        else if (at >= 0)
            QToolTip::showText(help->globalPos(), toolTipOf(at), this);
        else if (m_text)
            QToolTip::showText(help->globalPos(), m_text(1401), this);
        // The tip is fully handled here; passing it on would let QWidget apply its own tool tip
        // handling.
        return true;
    }
    if (event->type() == QEvent::Leave && m_hover >= 0) {
        m_hover = -1;
        update();
    }
    // The base class must still get the rest, as it is what dispatches the paint, mouse and wheel
    // handlers above.
    return QWidget::event(event);
}
