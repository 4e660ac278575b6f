#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QHeaderView;
class QTableView;

namespace eventgrid
{

// Fits a grid's columns to what they show, once, on the first rows shown:
// each shown column takes the width of its header and of the widest text
// on screen, in the view's font, never less than the width it had when the
// fitter was made. One column, the fill column, then takes the width the
// others leave, and keeps taking it as the view is resized. A width the
// user drags, or a call to stop(), ends all of it: from then on the widths
// are the user's.
class ColumnFitter : public QObject
{
    Q_OBJECT
public:
    // Columns in whole are never cut to make room (dates: a cut date
    // cannot be read).
    ColumnFitter(QTableView& view, int fillColumn, QList<int> whole, QObject* parent);
    void stop();
    bool isActive() const { return m_active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void fitOnce();
    void fill();
    void resize(int logical, int width);

    QTableView& m_view;
    QHeaderView& m_header;
    int m_fillColumn;
    QList<int> m_whole;
    QHash<int, int> m_minimum; // by logical column
    bool m_active = true;
    bool m_fitted = false;
    bool m_scheduled = false;
    bool m_resizing = false;
};

} // namespace eventgrid
