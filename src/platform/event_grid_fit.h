#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QFontMetrics;
class QHeaderView;
class QLocale;
class QTableView;

namespace eventgrid
{

// The widest text the "General Date" form (GeneralDate::text) gives in a
// locale in the font of metrics, over every month, day and hour, with the
// widest year, minutes and seconds: the width a date-time column needs so
// that no date is cut, whichever dates the rows hold.
QString widestGeneralDate(const QFontMetrics& metrics, const QLocale& locale);

// Fits a grid's columns to what they show, once, on the first rows shown:
// each shown column takes the width of its header and of the widest text
// on screen, in the view's font, never less than its minimum; a column in
// whole (a date-time) takes the width of the widest text its form can give
// in the default locale (widestGeneralDate) instead of the rows it sees.
// One column, the fill column, then takes the width the others leave, and
// keeps taking it as the view is resized. A width the user drags, or a call
// to stop(), ends all of it: from then on the widths are the user's.
class ColumnFitter : public QObject
{
    Q_OBJECT
public:
    // Columns in whole are never cut to make room (dates: a cut date
    // cannot be read). minimum: the least width by logical column (a
    // column without one keeps at least its width now). only: the columns
    // this fit sizes, the fill column among them; empty for every column.
    ColumnFitter(QTableView& view, int fillColumn, QList<int> whole, QHash<int, int> minimum,
                 QList<int> only, QObject* parent);
    void stop();
    bool isActive() const { return m_active; }

signals:
    // The fit gave a column its width.
    void columnFitted(int logical);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void fitOnce();
    void fill();
    void resize(int logical, int width);

    QTableView& m_view;
    QHeaderView& m_header;
    bool fits(int logical) const { return m_only.isEmpty() || m_only.contains(logical); }

    int m_fillColumn;
    QList<int> m_whole;
    QList<int> m_only;
    QHash<int, int> m_minimum; // by logical column
    bool m_active = true;
    bool m_fitted = false;
    bool m_scheduled = false;
    bool m_resizing = false;
};

} // namespace eventgrid
