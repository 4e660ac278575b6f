#pragma once

#include "platform/event_grid_marks.h"

#include <QFrame>
#include <QHeaderView>
#include <QList>
#include <QTableView>
#include <QTimer>

class QLabel;
class QHBoxLayout;
class QToolButton;

namespace eventgrid
{

// The drag payload of a column header dragged into the group-by box: the
// column's key in UTF-8.
inline constexpr const char* kColumnMimeType = "application/x-eventgrid-column";

// The column header. Besides moving and resizing sections, a section dragged
// upwards out of the header becomes a drag of the column's key, which the
// group-by box accepts.
class GridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit GridHeader(QWidget* parent = nullptr);
    void setDragOutEnabled(bool enabled) { m_dragOut = enabled; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // The sort arrow points down for a descending sort (newest first) and
    // up for an ascending one, as desktops show it, whichever way the
    // style draws Qt's indicator states.
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

private:
    // Whether the style draws QStyleOptionHeader::SortUp pointing up; asked
    // of the style once, by drawing the arrow.
    bool styleSortUpPointsUp() const;

    bool m_dragOut = true;
    mutable const QStyle* m_probedStyle = nullptr;
    mutable bool m_sortUpPointsUp = true;
    int m_pressSection = -1;
    QPoint m_pressPos;
};

// The rows. Group rows are painted as one band across the width, indented by
// their level, with a box showing "+" (collapsed) or "-" (expanded). A click
// on that box or a double click on the row expands or collapses it; so do
// "+" / Right and "-" / Left while a group row is current. A right click
// makes the row under the pointer current first, as in any list, so a
// context menu's commands act on the row clicked; a right click inside a
// range selection keeps the range. A cell whose text is cut shows it in
// full as a tooltip. Rows that arrived carry a bar at their left edge and a
// tint that fade once the user has seen them.
class EventGridView : public QTableView
{
    Q_OBJECT
public:
    explicit EventGridView(QWidget* parent = nullptr);
    // Brings the scroll range up to date with the model now, not at the next
    // layout pass, so that a scroll right after a change lands where asked.
    void syncGeometries() { updateGeometries(); }
    void keyboardSearch(const QString& search) override;
    ArrivalMarks& arrivals() { return m_arrivals; }
    const ArrivalMarks& arrivals() const { return m_arrivals; }
    // Starts the fade's repaints while marks are left.
    void updateArrivals();

signals:
    // Ctrl+C (the platform's copy keys) in the rows.
    void copyRequested();
    void keyPressed(int key, Qt::KeyboardModifiers modifiers);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint viewportPos);
    // row is 0-based.
    void expandRequested(int row, bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool isGroupRow(int row) const;
    QRect toggleBox(int row) const;
    void paintArrivals(QPainter& painter, int first, int last);

    ArrivalMarks m_arrivals;
    QTimer m_fadeTimer;
};

// The strip above the rows: a placeholder text while nothing is grouped,
// otherwise one button per grouping level (click: reverse its direction) with
// a small button that removes the level. Accepts column drags.
class GroupByBox : public QFrame
{
    Q_OBJECT
public:
    struct Level {
        QString key;
        QString caption;
        Qt::SortOrder order;
    };
    explicit GroupByBox(QWidget* parent = nullptr);
    void setPlaceholder(const QString& text);
    QString placeholder() const;
    void setLevels(const QList<Level>& levels);
    // The level a drop at x (this widget's coordinates) goes before.
    int insertPlaceAt(int x) const;

signals:
    void columnDropped(const QString& key, int at);
    void directionToggled(int level);
    void removeRequested(int level);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QHBoxLayout* m_layout;
    QLabel* m_placeholder;
    QList<QWidget*> m_chips;
};

// The bar below the rows: first, previous, next, last, and "<word> n / m".
class RecordNavigator : public QFrame
{
    Q_OBJECT
public:
    enum class Move { First, Previous, Next, Last };
    explicit RecordNavigator(QWidget* parent = nullptr);
    void setRecordText(const QString& word);
    // current 0: no current row.
    void setPosition(qint32 current, qint32 total);
    QString text() const;
    // A note after the position ("1 234 of 25 000 matching"); rich text may
    // hold a link, whose activation is noteLinkActivated.
    void setNote(const QString& note);
    QString note() const;
    QToolButton* button(Move move) const;

signals:
    void moveRequested(eventgrid::RecordNavigator::Move move);
    void noteLinkActivated(const QString& link);

private:
    void updateText();

    QString m_word = QStringLiteral("Record");
    qint32 m_current = 0;
    qint32 m_total = 0;
    QLabel* m_label;
    QLabel* m_note = nullptr;
    QToolButton* m_buttons[4];
};

} // namespace eventgrid
