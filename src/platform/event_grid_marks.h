#pragma once

#include "platform/grid.h"

#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>

#include <functional>

class QTimer;

namespace eventgrid
{

// The severity glyph of a mark: a shape and a colour, so that the marks
// tell apart in a dark palette and for a reader who cannot tell red from
// green: High a triangle, Medium a diamond, Low a square, Information a
// ring. The colours are chosen for the palette's base: deeper on a light
// base, lighter on a dark one, always outlined in the palette's text colour.
// Unreadable, a row that could not be read, is a disc of the text colour
// with an exclamation mark cut out of it: no severity's colour, since the
// row's severity is not known.
QIcon markIcon(GridMark mark, const QPalette& palette, int side);
QColor markColor(GridMark mark, const QPalette& palette);

// The grid's cells: a row with a note (EventGridModel::RowNoteRole) shows
// the Unreadable glyph before the text of its first shown column, so that
// the mark stays at the row's start whichever columns the user moves or
// hides.
class RowNoteDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // True when the cell of index carries the row's note mark.
    static bool marksRowNote(const QModelIndex& index, const QWidget* view);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // Puts the glyph of mark before the option's text.
    void decorate(QStyleOptionViewItem* option, GridMark mark) const;

private:
    // Glyphs drawn once per mark, size and palette: a screen of rows asks
    // for the same few.
    mutable QHash<QString, QIcon> m_icons;
};

// Paints a column's cells with the glyph of the mark its text names, before
// the text. Texts the reader gives no mark keep the plain look; a row with
// a note shows its mark instead.
class MarkDelegate : public RowNoteDelegate
{
public:
    MarkDelegate(GridMarkReader reader, QObject* parent);
    GridMark markOf(const QString& text) const
    {
        return m_reader ? m_reader(text) : GridMark::None;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    GridMarkReader m_reader;
};

// Rows that arrived and the time the user first saw each on screen. A mark
// is full until then and fades over fadeMs afterwards; faded marks are
// forgotten. Keys are data positions. Time comes from a clock in
// milliseconds, so tests need no sleeps.
class ArrivalMarks
{
public:
    static constexpr qint64 kFadeMs = 8000;
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    qint64 now() const;
    void mark(qint32 first, qint32 last);
    // Positions move by delta (a list re-read newest first); marks that
    // would leave the rows are dropped.
    void shift(qint32 delta);
    void clear() { m_marks.clear(); }
    bool isEmpty() const { return m_marks.isEmpty(); }
    // The row at position was on screen for the user now.
    void seen(qint32 position);
    // 1 for a row not seen yet, falling to 0 over the fade; 0 for no mark.
    qreal strength(qint32 position) const;
    // Drops the marks that have faded; true while seen ones are still
    // fading (unseen marks need no repaint until they are seen).
    bool prune();

private:
    struct Mark {
        qint64 seenAt = -1;
    };
    QHash<qint32, Mark> m_marks;
    std::function<qint64()> m_clock;
};

} // namespace eventgrid
