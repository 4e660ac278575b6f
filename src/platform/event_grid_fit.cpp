#include "platform/event_grid_fit.h"

#include "platform/general_date.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QDate>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace eventgrid
{

QString widestGeneralDate(const QFontMetrics& metrics, const QLocale& locale)
{
    // The date and the time are measured apart (their widths add up), and
    // the fields that show digits alone at their widest values: a few
    // hundred measures rather than one per minute of a year.
    const QString dateFormat = GeneralDate::shortDateFormat(locale);
    const QString timeFormat = GeneralDate::longTimeFormat(locale);
    const auto widestOf = [&metrics](const auto& texts) {
        QString widest;
        int width = -1;
        for (const QString& t : texts) {
            if (const int w = metrics.horizontalAdvance(t); w > width) {
                widest = t;
                width = w;
            }
        }
        return widest;
    };
    const auto digits = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QStringList years;
    for (int y = 1990; y <= 2099; ++y)
        years << QString::number(y);
    const int year = widestOf(years).toInt();
    QStringList pairs;
    for (int n = 0; n < 60; ++n)
        pairs << digits(n);
    const int sixty = widestOf(pairs).toInt();
    // Every day of every month, 29 February from the leap year nearest.
    QStringList dates;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= 31; ++day) {
            QDate d(year, month, day);
            if (!d.isValid() && month == 2 && day == 29)
                d = QDate(year - year % 4, 2, 29);
            if (d.isValid())
                dates << locale.toString(d, dateFormat);
        }
    }
    QStringList times;
    for (int hour = 0; hour < 24; ++hour)
        times << locale.toString(QTime(hour, sixty, sixty), timeFormat);
    return widestOf(dates) + QLatin1Char(' ') + widestOf(times);
}

ColumnFitter::ColumnFitter(QTableView& view, int fillColumn, QList<int> whole,
                           QHash<int, int> minimum, QList<int> only, QObject* parent)
    : QObject(parent), m_view(view), m_header(*view.horizontalHeader()), m_fillColumn(fillColumn),
      m_whole(std::move(whole)), m_only(std::move(only)), m_minimum(std::move(minimum))
{
    for (int logical = 0; logical < m_header.count(); ++logical) {
        if (!m_minimum.contains(logical))
            m_minimum.insert(logical, m_header.sectionSize(logical));
    }
    m_view.installEventFilter(this);
    m_view.viewport()->installEventFilter(this);
    if (QAbstractItemModel* model = m_view.model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnFitter::schedule);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFitter::schedule);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFitter::schedule);
    }
    connect(&m_header, &QHeaderView::sectionResized, this, [this] {
        // Only a drag on the header moves a width while a button is held.
        if (!m_resizing && QGuiApplication::mouseButtons() != Qt::NoButton)
            stop();
    });
    schedule();
}

void ColumnFitter::stop()
{
    m_active = false;
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event)
{
    // A viewport resize refills at once, even before the first fit; schedule() then does nothing
    // if the fit is already done. The event is only observed and goes on to its receiver.
    if (m_active && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        if (watched == m_view.viewport() && event->type() == QEvent::Resize)
            fill();
        schedule();
    }
    return QObject::eventFilter(watched, event);
}

void ColumnFitter::schedule()
{
    // After the view has laid out the rows it shows.
    if (!m_active || m_fitted || m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fit, so that a pass that returns early, for instance because there
        // are no rows yet, can be posted again by the next signal.
        m_scheduled = false;
        fitOnce();
    });
}

void ColumnFitter::fitOnce()
{
    if (m_header.count() != m_minimum.size())
        stop(); // the columns were rebuilt without a new fit
    if (!m_active || m_fitted || !m_view.isVisible() || !m_view.model() ||
        m_view.model()->rowCount() == 0 || m_view.viewport()->width() <= 0)
        return;
    m_fitted = true;
    const int area = m_view.viewport()->width();
    // The rows on screen only (the view's own measure would read a thousand
    // rows from the feed).
    QAbstractItemModel& model = *m_view.model();
    const int top = std::max(0, m_view.rowAt(0));
    int bottom = m_view.rowAt(m_view.viewport()->height() - 1);
    if (bottom < 0)
        bottom = std::min(model.rowCount() - 1, top + m_view.viewport()->height() / 8);
    const auto widestOnScreen = [&](int logical) {
        QStyleOptionViewItem option;
        option.initFrom(m_view.viewport());
        option.font = m_view.font();
        option.fontMetrics = QFontMetrics(option.font);
        int widest = 0;
        for (int row = top; row <= bottom; ++row) {
            const QModelIndex index = model.index(row, logical);
            if (QAbstractItemDelegate* delegate = m_view.itemDelegateForIndex(index))
                widest = std::max(widest, delegate->sizeHint(option, index).width());
        }
        return widest + (m_view.showGrid() ? 1 : 0);
    };
    // A date-time column: its widest possible text as the rows' delegate
    // sizes a cell of it. Its texts are laid out at the screen's own scale,
    // where glyphs can come out a little wider than the font's metrics
    // say: half a character of room besides.
    QStyleOptionViewItem dateOption;
    dateOption.initFrom(m_view.viewport());
    dateOption.font = m_view.font();
    dateOption.fontMetrics = QFontMetrics(dateOption.font);
    dateOption.features = QStyleOptionViewItem::HasDisplay;
    dateOption.text = widestGeneralDate(dateOption.fontMetrics, QLocale());
    const int widestDate =
        m_view.style()
            ->sizeFromContents(QStyle::CT_ItemViewItem, &dateOption, QSize(), &m_view)
            .width() +
        dateOption.fontMetrics.averageCharWidth() / 2 + (m_view.showGrid() ? 1 : 0);
    QHash<int, int> widths;
    for (int logical = 0; logical < m_header.count(); ++logical) {
        if (logical == m_fillColumn || m_header.isSectionHidden(logical))
            continue;
        const int minimum = m_minimum.value(logical, m_header.defaultSectionSize());
        const int content = m_whole.contains(logical) ? widestDate : widestOnScreen(logical);
        const int wanted = std::max(m_header.sectionSizeHint(logical), content);
        // A column this fit does not size still takes its room.
        widths.insert(logical,
                      fits(logical) ? std::max(minimum, wanted) : m_header.sectionSize(logical));
    }
    // The fill column is the one to read: when the others would leave it
    // less than a third of the rows' width, the widest of them give way,
    // down to a floor of about sixteen characters (the text then shows in
    // its tooltip). Narrow columns such as the date keep their fit.
    const bool filling = m_fillColumn >= 0 && m_fillColumn < m_header.count() &&
                         !m_header.isSectionHidden(m_fillColumn);
    const int available = filling ? area - std::max(m_minimum.value(m_fillColumn), area / 3) : area;
    const int floor = m_view.fontMetrics().averageCharWidth() * 16;
    const auto capped = [&](int logical, int cap) {
        const int w = widths.value(logical);
        if (m_whole.contains(logical) || !fits(logical))
            return w;
        return std::max(m_minimum.value(logical), std::min(w, std::max(cap, floor)));
    };
    const auto total = [&](int cap) {
        int sum = 0;
        for (auto it = widths.cbegin(); it != widths.cend(); ++it)
            sum += capped(it.key(), cap);
        return sum;
    };
    int cap = 0;
    for (const int w : widths)
        cap = std::max(cap, w);
    if (total(cap) > available) {
        int low = floor;
        int high = cap;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (total(mid) <= available)
                low = mid;
            else
                high = mid - 1;
        }
        cap = low;
    }
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        if (fits(it.key()))
            resize(it.key(), capped(it.key(), cap));
    }
    fill();
}

void ColumnFitter::fill()
{
    if (m_header.count() != m_minimum.size())
        stop();
    if (!m_active || m_fillColumn < 0 || m_fillColumn >= m_header.count() ||
        m_header.isSectionHidden(m_fillColumn) || !fits(m_fillColumn))
        return;
    int others = 0;
    for (int logical = 0; logical < m_header.count(); ++logical) {
        if (logical != m_fillColumn && !m_header.isSectionHidden(logical))
            others += m_header.sectionSize(logical);
    }
    const int minimum = m_minimum.value(m_fillColumn, m_header.defaultSectionSize());
    resize(m_fillColumn, std::max(minimum, m_view.viewport()->width() - others));
}

void ColumnFitter::resize(int logical, int width)
{
    if (m_header.sectionSize(logical) != width) {
        m_resizing = true;
        m_header.resizeSection(logical, width);
        m_resizing = false;
    }
    emit columnFitted(logical);
}

} // namespace eventgrid
