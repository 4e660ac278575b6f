#pragma once

#include "store/timeline_counts.h"

#include <QDateTime>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

// The strip above an event list that shows its events over time: one bar
// per hour (when the events span at most three days) or per day, stacked by
// severity band from High at the bottom to Information and others at the
// top, each band in the colour of the list's severity mark. Hovering a bar shows its time and
// counts; dragging across bars (or clicking one) chooses their stretch of time, and the stretch
// chosen last stays marked until it is cleared.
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

    void setCounts(TimelineCounts counts);
    const TimelineCounts& counts() const { return m_counts; }
    TimelineStep step() const { return m_step; }
    const std::vector<TimelineBucket>& buckets() const { return m_buckets; }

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
    bool event(QEvent* event) override;

private:
    QRect barArea() const;
    double bucketWidth() const;
    QString bucketLabel(int bucket, bool withEnd) const;
    QString bandName(int band) const;

    TimelineCounts m_counts;
    TimelineStep m_step = TimelineStep::Hour;
    std::vector<TimelineBucket> m_buckets;
    std::int64_t m_highest = 0;
    TextLookup m_text;
    QDateTime m_windowFrom;
    QDateTime m_windowTo;
    int m_dragFrom = -1;
    int m_dragTo = -1;
    int m_hover = -1;
};
