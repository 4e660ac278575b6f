#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QWidget>

class QCalendarWidget;
class QHBoxLayout;

// The month calendar of the date range view: whole months side by side, a
// run of consecutive days selected from selStart to selEnd (start never after
// end, at most 31 days when the user extends it). A click selects one day;
// a Shift+click extends the run from the day clicked before.
class MonthView : public QWidget
{
    Q_OBJECT
public:
    explicit MonthView(QWidget* parent = nullptr);

    QDate selStart() const { return m_start; }
    QDate selEnd() const { return m_end; }
    // Sets the run start..end; a start after end is swapped. The months shown
    // end with the month of end.
    void setSelection(QDate start, QDate end);

    int monthColumns() const { return static_cast<int>(m_months.size()); }
    // The first day of the month shown in column i (0 leftmost).
    QDate monthShown(int i) const;
    // Shows n months side by side (at least 1).
    void setMonthColumns(int n);
    // Width given to one month at design: 2310 twips, 154 pixels.
    static constexpr int designMonthWidth = 154;
    // Width one month takes: the design width, or more where the month and
    // day names of the current font and locale need it.
    int monthWidth() const;

    // Shades each day by its number of events: the more, the deeper, with
    // the count as the day's tool tip; days not named are plain. The run
    // selected keeps its own mark over the shade.
    void setDayCounts(QHash<QDate, qint64> counts);
    const QHash<QDate, qint64>& dayCounts() const { return m_dayCounts; }
    // The first and last day of the months shown.
    QDate firstDayShown() const;
    QDate lastDayShown() const;

    void setTitleBackColor(const QColor& c);
    void setTitleForeColor(const QColor& c);
    // Repaints the selection marks.
    void refresh();

signals:
    // The user clicked a date; the selection has already changed.
    void dateClicked(QDate date);
    // Other months are shown (the selection moved, or the number of months
    // changed).
    void monthsShownChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void onClicked(QDate date);
    void showMonths();

    QHBoxLayout* m_row;
    QList<QCalendarWidget*> m_months;
    QDate m_start;
    QDate m_end;
    QDate m_anchor;
    QDate m_firstMonth;
    QColor m_back;
    QColor m_fore;
    QHash<QDate, qint64> m_dayCounts;
    // The months monthsShownChanged last told of.
    QDate m_announcedFirst;
    int m_announcedColumns = 0;
};
