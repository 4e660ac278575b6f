#pragma once

#include "store/timeline_counts.h"

#include <QDateTime>
#include <QWidget>

#include <array>
#include <functional>
#include <utility>
#include <vector>

// The strip above an event list that shows its events over time, stacked by
// severity band from High at the bottom to Information and others at the
// top, each band in the colour of the list's severity mark. Its bars are
// chosen from where the events are (TimelineCounts::coreView): a minute,
// five minutes, a quarter of an hour, an hour or a day each, as the span
// needs; the few stray events far before or after the rest get a mark of
// their own at that end ("‹ 1"), which a click opens up to the whole span.
// The wheel zooms in around the pointer, down to minutes where the counts
// know them, and out again; a double click fits the events again.
// Hovering a bar shows its time and counts; dragging across bars (or
// clicking one) chooses their stretch of time, and the stretch chosen last
// stays marked until it is cleared.
//
// Painting reads only the buckets, so the strip costs nothing per row of
// the list; its owner hands it new counts when the list changes.
class TimelineStrip : public QWidget
{
    Q_OBJECT
public:
    using TextLookup = std::function<QString(long)>;

    explicit TimelineStrip(QWidget* parent = nullptr);

    // The string table its texts come from (the severity words and its own
    // texts), read each time they are shown.
    void setTexts(const TextLookup& text);

    // New counts keep a zoom the user chose while it still holds events.
    void setCounts(TimelineCounts counts);
    const TimelineCounts& counts() const { return m_counts; }
    TimelineStep step() const { return m_view.step; }
    const TimelineView& view() const { return m_view; }
    const std::vector<TimelineBucket>& buckets() const { return m_buckets; }
    // The events left of and right of the bars (the marks' counts).
    std::int64_t eventsBeforeView() const { return m_before; }
    std::int64_t eventsAfterView() const { return m_after; }

    // Halves (in) or doubles (out) the stretch shown, keeping the moment
    // under x where it is; in stops at kTimelineMinBins bars of the finest
    // step, out at the whole span.
    void zoomIn(int x);
    void zoomOut(int x);
    // Back to where the events are.
    void fitEvents();
    // The whole span, the stray events included.
    void showAll();

    // Marks the stretch from from up to (not including) to; invalid dates
    // clear the mark.
    void setWindow(const QDateTime& from, const QDateTime& to);
    QDateTime windowFrom() const { return m_windowFrom; }
    QDateTime windowTo() const { return m_windowTo; }

    // The bucket under a point's x, -1 for none.
    int bucketAt(int x) const;
    // "Tue 24 Dec 2026 14:00 – 15:00: 37 events" and a line per band that
    // has any, for a bucket index.
    QString toolTipOf(int bucket) const;
    // The labels under the bars as painted: each one's left edge and text.
    std::vector<std::pair<int, QString>> labelPlaces() const;
    // The colour a band is painted in: that of the list's severity mark.
    static QColor bandColor(TimelineBand band, const QPalette& palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user dragged across (or clicked) buckets: their stretch of time,
    // from the first one's start up to the last one's end, as local
    // wall-clock times.
    void windowChosen(const QDateTime& from, const QDateTime& to);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect barArea() const;
    int markWidth(std::int64_t count) const;
    double bucketWidth() const;
    QString bucketLabel(int bucket, bool withEnd) const;
    QString bandName(int band) const;
    QString text(long id, const char* fallback) const;
    QString markToolTip(bool before) const;
    void zoom(int x, double factor);
    void setView(const TimelineView& view, bool zoomed);

    TimelineCounts m_counts;
    TimelineView m_view;
    bool m_zoomed = false;
    std::int64_t m_before = 0;
    std::int64_t m_after = 0;
    std::vector<TimelineBucket> m_buckets;
    std::int64_t m_highest = 0;
    TextLookup m_text;
    QDateTime m_windowFrom;
    QDateTime m_windowTo;
    int m_dragFrom = -1;
    int m_dragTo = -1;
    int m_hover = -1;
};
