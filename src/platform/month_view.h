#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;

// The month calendar of the date range view: a run of consecutive days is
// selected, from selStart to selEnd (start never after end).
class MonthView : public QWidget {
    Q_OBJECT
public:
    explicit MonthView(QWidget* parent = nullptr);

    QDate selStart() const { return m_start; }
    QDate selEnd() const { return m_end; }
    // Sets the run start..end; a start after end is swapped.
    void setSelection(QDate start, QDate end);

    void setTitleBackColor(const QColor& c);
    void setTitleForeColor(const QColor& c);

signals:
    // The user clicked a date; the selection has already changed.
    void dateClicked(QDate date);

private:
    void onClicked(QDate date);

    QCalendarWidget* m_calendar;
    QDate m_start;
    QDate m_end;
};
