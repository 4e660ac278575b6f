#include "platform/month_view.h"

#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

MonthView::MonthView(QWidget* parent)
    : QWidget(parent), m_calendar(new QCalendarWidget(this)),
      m_start(QDate::currentDate()), m_end(QDate::currentDate())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_calendar);
    m_calendar->setGridVisible(false);
    connect(m_calendar, &QCalendarWidget::clicked, this, &MonthView::onClicked);
}

void MonthView::setSelection(QDate start, QDate end)
{
    if (start > end)
        std::swap(start, end);
    m_start = start;
    m_end = end;
    m_calendar->setSelectedDate(end);
}

void MonthView::onClicked(QDate date)
{
    m_start = date;
    m_end = date;
    emit dateClicked(date);
}

void MonthView::setTitleBackColor(const QColor& c)
{
    QPalette p = m_calendar->palette();
    p.setColor(QPalette::Highlight, c);
    m_calendar->setPalette(p);
}

void MonthView::setTitleForeColor(const QColor& c)
{
    QPalette p = m_calendar->palette();
    p.setColor(QPalette::HighlightedText, c);
    m_calendar->setPalette(p);
}
