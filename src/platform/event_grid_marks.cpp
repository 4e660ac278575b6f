/*
 * Draws a glyph for each severity mark, places it before the text of table cells, and tracks how
 * strongly newly arrived rows stand out. Both delegates let Qt fill the style option first, then
 * decorate swaps in an icon from a cache that markIcon feeds, with markColor giving the fill.
 * ArrivalMarks is independent of that painting: a position is marked, its fade starts when it is
 * first reported as seen, strength turns its age into a factor, and prune drops it once the fade
 * is over.
 */
#include "platform/event_grid_marks.h"

#include "platform/event_grid_model.h"

#include <QDateTime>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTableView>

namespace eventgrid
{

namespace
{

bool isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so 128 splits it in the middle: a white base (255) counts as
    // light, a #202020 base (32) as dark.
    return palette.color(QPalette::Base).lightness() < 128;
}

} // namespace

QColor markColor(GridMark mark, const QPalette& palette)
{
    // Hues a reader with either common colour blindness still sees as
    // different brightnesses; the shape carries the meaning anyway.
    const bool dark = isDark(palette);
    switch (mark) {
    case GridMark::High:
        return dark ? QColor(0xff, 0x6b, 0x5e) : QColor(0xc6, 0x28, 0x28);
    case GridMark::Medium:
        return dark ? QColor(0xff, 0xa8, 0x3d) : QColor(0xd9, 0x6c, 0x00);
    case GridMark::Low:
        return dark ? QColor(0xf2, 0xd0, 0x4b) : QColor(0xb8, 0x8a, 0x00);
    case GridMark::Information:
        return dark ? QColor(0x7c, 0xb4, 0xff) : QColor(0x1f, 0x5f, 0xbf);
    case GridMark::Unreadable:
        return palette.color(QPalette::Text);
    case GridMark::None:
        break;
    }
    // Reached for None, so that a caller gets a usable colour for it too.
    return palette.color(QPalette::Text);
}

QIcon markIcon(GridMark mark, const QPalette& palette, int side)
{
    if (mark == GridMark::None || side <= 0)
        return {};
    QIcon icon;
    // One pixmap per density the screens commonly have, so the shape stays
    // sharp on a double-density screen.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(static_cast<int>(side * ratio), static_cast<int>(side * ratio));
        // From here the painter works in logical units, so the shapes below use side in both
        // passes: with side 16 the pixmaps are 16 and 32 pixels wide, yet both are drawn on a 16
        // by 16 area.
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, so it must be filled before anything is drawn around
        // the shape.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = markColor(mark, palette);
        QColor outline = palette.color(QPalette::Text);
        outline.setAlphaF(0.55f);
        p.setPen(QPen(outline, 1.0));
        p.setBrush(fill);
        const qreal s = side;
        // The margin keeps the outline, half of which lies outside the shape's edge, from being
        // cut off at the pixmap's border.
        const qreal m = 1.0;
        QPainterPath path;
        switch (mark) {
        case GridMark::High:
            path.moveTo(s / 2, m);
            path.lineTo(s - m, s - m);
            path.lineTo(m, s - m);
            path.closeSubpath();
            break;
        case GridMark::Medium:
            path.moveTo(s / 2, m);
            path.lineTo(s - m, s / 2);
            path.lineTo(s / 2, s - m);
            path.lineTo(m, s / 2);
            path.closeSubpath();
            break;
        case GridMark::Low:
            path.addRect(QRectF(m + 1, m + 1, s - 2 * m - 2, s - 2 * m - 2));
            break;
        case GridMark::Information: {
            // A ring: hollow, so it reads as the quietest of the four.
            p.setPen(QPen(fill, std::max(2.0, s / 5)));
            p.setBrush(Qt::NoBrush);
            // The pen is centred on the ellipse's edge, so the rectangle is inset by half its
            // width as well as the margin. With side 16, w is 3.2 and the rectangle runs from 2.6
            // to 13.4, which puts the ring's outer edge at 1 and 15.
            const qreal w = std::max(2.0, s / 5);
            p.drawEllipse(QRectF(w / 2 + m, w / 2 + m, s - w - 2 * m, s - w - 2 * m));
            break;
        }
        case GridMark::Unreadable: {
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(m, m, s - 2 * m, s - 2 * m));
            // The exclamation mark in the base colour: a bar and a dot.
            p.setBrush(palette.color(QPalette::Base));
            const qreal w = std::max(2.0, s / 5);
            p.drawRect(QRectF(s / 2 - w / 2, s * 0.2, w, s * 0.38));
            p.drawEllipse(QRectF(s / 2 - w / 2, s * 0.68, w, w));
            break;
        }
        case GridMark::None:
            break;
        }
        // Only the triangle, diamond and square use the path; the ring and the disc have already
        // been painted directly.
        if (!path.isEmpty())
            p.drawPath(path);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

bool RowNoteDelegate::marksRowNote(const QModelIndex& index, const QWidget* view)
{
    const auto* table = qobject_cast<const QTableView*>(view);
    if (!table || index.data(EventGridModel::RowNoteRole).toString().isEmpty())
        return false;
    const QHeaderView* header = table->horizontalHeader();
    // Walks the columns in the order shown, not in model order. If column 2 was dragged to the
    // front and then hidden, and column 0 follows it, the cells of column 0 carry the mark.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical == index.column();
    }
    return false;
}

void RowNoteDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (marksRowNote(index, option->widget))
        decorate(option, GridMark::Unreadable);
}

MarkDelegate::MarkDelegate(GridMarkReader reader, QObject* parent)
    : RowNoteDelegate(parent), m_reader(std::move(reader))
{
}

void MarkDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // Skips RowNoteDelegate's version on purpose of order: the note is tested just below, and it
    // must win over the mark the text would give.
    QStyledItemDelegate::initStyleOption(option, index);
    if (marksRowNote(index, option->widget)) {
        decorate(option, GridMark::Unreadable);
        return;
    }
    decorate(option, markOf(option->text));
}

void RowNoteDelegate::decorate(QStyleOptionViewItem* option, GridMark mark) const
{
    if (mark == GridMark::None)
        return;
    const int side = std::max(8, option->fontMetrics.height() - 4);
    // The key holds everything the drawing depends on: the base colour decides between dark and
    // light fills and the text colour gives the outline, so a palette change leads to new icons.
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(static_cast<int>(mark))
                            .arg(side)
                            .arg(option->palette.color(QPalette::Base).rgba())
                            .arg(option->palette.color(QPalette::Text).rgba());
    auto it = m_icons.find(key);
    if (it == m_icons.end()) {
        // Bounds the cache by emptying it whole. The iterator is set again by the insert below,
        // since clearing invalidates it.
        if (m_icons.size() > 64)
            m_icons.clear();
        it = m_icons.insert(key, markIcon(mark, option->palette, side));
    }
    option->icon = *it;
    option->decorationSize = QSize(side, side);
    option->decorationPosition = QStyleOptionViewItem::Left;
    option->features |= QStyleOptionViewItem::HasDecoration;
}

qint64 ArrivalMarks::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void ArrivalMarks::mark(qint32 first, qint32 last)
{
    // Both ends are included, and a last below first marks nothing. A position marked again starts
    // over as unseen.
    for (qint32 p = first; p <= last; ++p)
        m_marks.insert(p, Mark{});
}

void ArrivalMarks::shift(qint32 delta)
{
    // Built as a second hash, because rekeying in place could overwrite marks not yet moved.
    // Positions start at 1: with a delta of -3, position 5 becomes 2 and position 2 is dropped.
    QHash<qint32, Mark> moved;
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
        if (it.key() + delta > 0)
            moved.insert(it.key() + delta, it.value());
    }
    m_marks.swap(moved);
}

void ArrivalMarks::seen(qint32 position)
{
    auto it = m_marks.find(position);
    // Only the first sighting starts the fade; later calls leave the time alone, so repeated
    // repaints do not prolong it.
    if (it != m_marks.end() && it->seenAt < 0)
        it->seenAt = now();
}

qreal ArrivalMarks::strength(qint32 position) const
{
    const auto it = m_marks.constFind(position);
    if (it == m_marks.cend())
        return 0;
    if (it->seenAt < 0)
        return 1;
    const qint64 age = now() - it->seenAt;
    // Linear over kFadeMs: 2000 ms after the first sighting the strength is 1 - 2000/8000 = 0.75,
    // and from 8000 ms on it is 0 even if prune has not run yet.
    return age >= kFadeMs ? 0 : 1.0 - static_cast<qreal>(age) / static_cast<qreal>(kFadeMs);
}

bool ArrivalMarks::prune()
{
    // Read once, so that every mark is judged against the same moment.
    const qint64 t = now();
    bool fading = false;
    for (auto it = m_marks.begin(); it != m_marks.end();) {
        if (it->seenAt >= 0 && t - it->seenAt >= kFadeMs) {
            it = m_marks.erase(it);
        } else {
            fading = fading || it->seenAt >= 0;
            ++it;
        }
    }
    return fading;
}

} // namespace eventgrid
