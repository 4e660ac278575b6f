/*
 * Supplies the widgets of a grid window: a column header, the rows view, a group-by strip and a
 * record bar. The header puts a column's key, read from the model, into a drag, and the strip
 * turns the drop back into a key and a level index. The view lets QTableView draw the cells, then
 * paints arrival marks and group bands over them from the model's roles. Requests such as
 * expanding a group, regrouping or moving to another record leave as signals, so the owner has to
 * carry them out and hand the new state back through setLevels() or setPosition().
 */
#include "platform/event_grid_widgets.h"

#include "platform/event_grid_model.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QToolButton>
#include <QToolTip>

namespace eventgrid
{

// --- GridHeader -----------------------------------------------------------------

GridHeader::GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(true);
}

// Notes which section a later upward move may drag out. The base class gets the press in either
// case, so resizing, moving and clicking sections work as usual until mouseMoveEvent() takes over.
void GridHeader::mousePressEvent(QMouseEvent* event)
{
    m_pressSection = -1;
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        const int section = logicalIndexAt(pos);
        // Near a section's edge the press starts a resize, not a drag.
        const int x = pos.x();
        const int left = sectionViewportPosition(section);
        const int right = left + sectionSize(section);
        constexpr int kEdge = 5;
        // Both distances must exceed 5 pixels: for a section at 100 that is 80 wide, presses from
        // 106 to 174 qualify. A section narrower than 12 pixels can't be dragged out, and a press
        // beyond the last section (-1) is ruled out too.
        if (section >= 0 && x - left > kEdge && right - x > kEdge) {
            m_pressSection = section;
            m_pressPos = pos;
        }
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // The pointer has to be more than half the header's height above it, so a slightly uneven
    // sideways move stays a section move. With a height of 24 the drag starts at y = -13.
    if (m_dragOut && m_pressSection >= 0 && (event->buttons() & Qt::LeftButton) &&
        pos.y() < -height() / 2) {
        const int section = m_pressSection;
        // Cleared before the drag runs, so one press starts at most one drag.
        m_pressSection = -1;
        {
            // End the header's own section move where it began, without
            // that counting as a click (which would sort). The header moves
            // its indicator to a clicked section by itself; it goes back.
            const QSignalBlocker blocker(this);
            // Read before the release is replayed, since that may move the indicator; the blocker
            // is still active when it is put back, so no sort signal goes out.
            const int sortSection = sortIndicatorSection();
            const Qt::SortOrder sortOrder = sortIndicatorOrder();
            QMouseEvent release(QEvent::MouseButtonRelease, m_pressPos, mapToGlobal(m_pressPos),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QHeaderView::mouseReleaseEvent(&release);
            setSortIndicator(sortSection, sortOrder);
        }
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kColumnMimeType),
                      model()
                          ->headerData(section, Qt::Horizontal, EventGridModel::ColumnKeyRole)
                          .toString()
                          .toUtf8());
        // The drag takes ownership of the mime data, and Qt deletes the drag object itself once it
        // is over. exec() returns only after the drop or a cancel.
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
        // The base class has already seen its release, so this move must not reach it as part of a
        // section move.
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void GridHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // Sections without the sort arrow keep None; going on would give them one.
    if (option->sortIndicator == QStyleOptionHeader::None)
        return;
    const bool descending = sortIndicatorOrder() == Qt::DescendingOrder;
    const bool pointUp = !descending;
    // Picks the state that this style draws in the wanted direction. For a descending sort pointUp
    // is false: a style that draws SortUp upwards gets SortDown, while one that draws it downwards
    // gets SortUp, and both show an arrow pointing down.
    option->sortIndicator = pointUp == styleSortUpPointsUp() ? QStyleOptionHeader::SortUp
                                                             : QStyleOptionHeader::SortDown;
}

bool GridHeader::styleSortUpPointsUp() const
{
    // The answer is kept per style object, so drawing and scanning the image happens again only
    // after the widget's style has changed.
    if (m_probedStyle == style())
        return m_sortUpPointsUp;
    m_probedStyle = style();
    // The arrow drawn alone: a triangle pointing up is narrowest at its
    // top. A style that draws nothing keeps the reading of the Fusion
    // style, which points SortUp up.
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the scan below counts what is opaque.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        QStyleOptionHeader arrow;
        arrow.initFrom(this);
        arrow.rect = image.rect();
        arrow.sortIndicator = QStyleOptionHeader::SortUp;
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, &painter, this);
    }
    int first = -1;
    int last = -1;
    // Counts the clearly opaque pixels per image row; the threshold of 96 leaves out faint
    // antialiased edges. first and last become the top and bottom rows that hold any.
    std::vector<int> ink(static_cast<std::size_t>(image.height()), 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ink[static_cast<std::size_t>(y)] += qAlpha(image.pixel(x, y)) > 96 ? 1 : 0;
        if (ink[static_cast<std::size_t>(y)] > 0) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    // With 1 pixel in the top row and 11 in the bottom one the arrow points up. An empty image, a
    // single row or equal counts also read as up.
    m_sortUpPointsUp = first < 0 || first == last ||
                       ink[static_cast<std::size_t>(first)] <= ink[static_cast<std::size_t>(last)];
    return m_sortUpPointsUp;
}

// --- EventGridView --------------------------------------------------------------

EventGridView::EventGridView(QWidget* parent) : QTableView(parent)
{
    setHorizontalHeader(new GridHeader(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Ranges with Shift and Ctrl; the current row stays the one clicked last.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    // Tab then leaves the grid for the next widget instead of walking through the cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Row heights are fixed and come from the font, so no cell content has to be read to size a
    // row, which matters with very long lists. A font height of 16 gives rows of 22.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultSectionSize(100);
    // The fade is drawn in steps small enough to look smooth and few enough
    // to cost nothing: only while marks fade, only the viewport.
    m_fadeTimer.setInterval(100);
    connect(&m_fadeTimer, &QTimer::timeout, this, [this] {
        // The tick that stops the timer still repaints, so the last trace of a mark is wiped from
        // the screen.
        if (!m_arrivals.prune())
            m_fadeTimer.stop();
        viewport()->update();
    });
}

// Only asks for a repaint. The timer is started by paintArrivals(), once it finds a visible mark
// that is fading in an active window.
void EventGridView::updateArrivals()
{
    viewport()->update();
}

// Draws the marks of rows first to last, both inclusive, over the cells already painted. The tint
// is translucent, so the text stays readable.
void EventGridView::paintArrivals(QPainter& painter, int first, int last)
{
    if (m_arrivals.isEmpty())
        return;
    // The user looks at what is on screen while the window is the active one.
    const bool looking = isVisible() && window()->isActiveWindow();
    const QColor accent = palette().color(QPalette::Highlight);
    bool fading = false;
    for (int row = first; row <= last; ++row) {
        const qint32 position =
            model()->index(row, 0).data(EventGridModel::DataPositionRole).toInt();
        // Group rows report position 0 and carry no mark.
        if (position <= 0)
            continue;
        // A row painted while the window is inactive is not reported as seen. This comes before
        // strength() is asked, so the value drawn already takes it into account.
        if (looking)
            m_arrivals.seen(position);
        const qreal strength = m_arrivals.strength(position);
        if (strength <= 0)
            continue;
        // Marks nobody is looking at need no timer.
        fading = fading || looking;
        const QRect band(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        QColor tint = accent;
        // At strength 0.5 the tint has an opacity of 0.08 and the bar one of 0.5, so both fade
        // together.
        tint.setAlphaF(static_cast<float>(0.16 * strength));
        painter.fillRect(band, tint);
        QColor bar = accent;
        bar.setAlphaF(static_cast<float>(strength));
        painter.fillRect(QRect(band.left(), band.top(), 4, band.height()), bar);
    }
    if (fading && !m_fadeTimer.isActive())
        m_fadeTimer.start();
}

void EventGridView::keyboardSearch(const QString&)
{
    // Type-ahead would read rows until a match: every row of a large list.
}

// Accepts -1, which rowAt() and an invalid current index return, and a view without a model; both
// give false.
bool EventGridView::isGroupRow(int row) const
{
    return model() && row >= 0 &&
           model()->index(row, 0).data(EventGridModel::GroupRowRole).toBool();
}

// The box in viewport coordinates, used for painting as well as for hit tests so that the two
// agree. At level 1 in a row 22 high it is 11 wide, starts at x = 20 and sits 5 below the row's
// top; a row 12 high shrinks it to 8.
QRect EventGridView::toggleBox(int row) const
{
    const int level = model()->index(row, 0).data(EventGridModel::LevelRole).toInt();
    const int h = rowHeight(row);
    const int side = std::min(h - 4, 11);
    return QRect(4 + level * 16, rowViewportPosition(row) + (h - side) / 2, side, side);
}

void EventGridView::paintEvent(QPaintEvent* event)
{
    // The base class paints first and has finished with the viewport before a second painter is
    // opened on it. The group bands then cover the cells it drew for those rows.
    QTableView::paintEvent(event);
    if (!model() || model()->rowCount() == 0)
        return;
    const QRect area = event->rect();
    int first = rowAt(area.top());
    int last = rowAt(area.bottom());
    // The area to repaint begins below the last row.
    if (first < 0)
        return;
    // The area reaches past the last row, so painting ends with that row.
    if (last < 0)
        last = model()->rowCount() - 1;
    QPainter painter(viewport());
    paintArrivals(painter, first, last);
    const QPalette pal = palette();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0);
        if (!index.data(EventGridModel::GroupRowRole).toBool())
            continue;
        const QRect band(0, rowViewportPosition(row), viewport()->width(), rowHeight(row));
        const bool selected =
            selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
        painter.fillRect(band, selected ? pal.highlight() : pal.button());
        painter.setPen(selected ? pal.highlightedText().color() : pal.buttonText().color());
        const QRect box = toggleBox(row);
        // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and
        // height, hence the -1.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        const int mid = box.top() + box.height() / 2;
        painter.drawLine(box.left() + 2, mid, box.right() - 2, mid);
        // The horizontal stroke alone is a minus; a collapsed group gets the vertical one as well,
        // which makes it a plus.
        if (!index.data(EventGridModel::ExpandedRole).toBool()) {
            const int centre = box.left() + box.width() / 2;
            painter.drawLine(centre, box.top() + 2, centre, box.bottom() - 2);
        }
        const QRect textRect = band.adjusted(box.right() + 6, 0, -4, 0);
        const QString text = fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                      Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void EventGridView::keyPressEvent(QKeyEvent* event)
{
    // Sent for each key press, including those handled below. The current row is read afterwards,
    // so a listener that moves it decides which row the key acts on.
    emit keyPressed(event->key(), event->modifiers());
    if (event->matches(QKeySequence::Copy)) {
        emit copyRequested();
        event->accept();
        return;
    }
    const int row = currentIndex().row();
    // On a group row Left and Right expand or collapse rather than move between cells. Other keys,
    // and all keys on data rows, go on to the base class.
    if (isGroupRow(row)) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Right:
            emit expandRequested(row, true);
            event->accept();
            return;
        case Qt::Key_Minus:
        case Qt::Key_Left:
            emit expandRequested(row, false);
            event->accept();
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void EventGridView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // As in any list, the row under the pointer becomes the current one
        // first, so the menu that opens on release acts on the row clicked.
        // Inside a range the range stays, for the menu's Copy.
        const QModelIndex at = indexAt(event->position().toPoint());
        // A row inside the selection only becomes current (NoUpdate); one outside replaces the
        // selection. If the row is already current, nothing changes.
        if (at.isValid() && at.row() != currentIndex().row())
            selectionModel()->setCurrentIndex(
                at, selectionModel()->isRowSelected(at.row(), QModelIndex())
                        ? QItemSelectionModel::NoUpdate
                        : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        event->accept();
        return;
    }
    // The base class selects the row first, so the group row is already current when the expand
    // request goes out.
    QTableView::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    // The hit area is 3 pixels larger on each side: a box from x = 4 to 14 takes clicks from 1 to
    // 17.
    if (event->button() == Qt::LeftButton && isGroupRow(row) &&
        toggleBox(row).adjusted(-3, -3, 3, 3).contains(pos))
        emit expandRequested(row,
                             !model()->index(row, 0).data(EventGridModel::ExpandedRole).toBool());
}

void EventGridView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class never saw the right button's press, so it doesn't get the release either. The
    // signal is sent for every button, after the base class has handled the others.
    if (event->button() != Qt::RightButton)
        QTableView::mouseReleaseEvent(event);
    emit mouseReleased(event->button(), event->modifiers(), event->position().toPoint());
}

bool EventGridView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid() || isGroupRow(index.row())) {
        QToolTip::hideText();
        return true;
    }
    // A row's note (why it could not be read) is its tooltip in every cell.
    const QString note = index.data(Qt::ToolTipRole).toString();
    // The note wins over the cell's text, even when that text is cut.
    if (!note.isEmpty()) {
        QToolTip::showText(help->globalPos(), note, viewport(), visualRect(index));
        return true;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect cell = visualRect(index);
    option.rect = cell;
    // The delegate's size hint includes its margins, so it tells whether the text really fits: a
    // hint of 140 in a cell 100 wide shows the tooltip, one of 100 doesn't.
    const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
    if (text.isEmpty() || needed <= cell.width()) {
        QToolTip::hideText();
        return true;
    }
    // The cell's rectangle makes Qt hide the tooltip once the pointer leaves the cell.
    QToolTip::showText(help->globalPos(), text, viewport(), cell);
    return true;
}

void EventGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    if (event->button() == Qt::LeftButton && isGroupRow(row)) {
        // The first press of the double click has already toggled the group if it hit the box, and
        // a second request would undo that. Elsewhere on the row this is the only request.
        if (!toggleBox(row).adjusted(-3, -3, 3, 3).contains(pos))
            emit expandRequested(
                row, !model()->index(row, 0).data(EventGridModel::ExpandedRole).toBool());
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// --- GroupByBox -----------------------------------------------------------------

GroupByBox::GroupByBox(QWidget* parent) : QFrame(parent)
{
    // Without this the widget gets no drag or drop events.
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 3, 4, 3);
    m_layout->setSpacing(4);
    m_placeholder = new QLabel(this);
    m_placeholder->setEnabled(false);
    // The layout starts with the placeholder and ends with the stretch; setLevels() relies on that
    // order when it inserts between them.
    m_layout->addWidget(m_placeholder);
    m_layout->addStretch(1);
    // The height of a level's button with the frame, when nothing is grouped.
    setMinimumHeight(fontMetrics().height() + 10);
}

void GroupByBox::setPlaceholder(const QString& text)
{
    m_placeholder->setText(text);
}

QString GroupByBox::placeholder() const
{
    return m_placeholder->text();
}

// Rebuilds the strip from the whole list. Deleting a chip also takes it out of the layout and
// removes its buttons with their connections.
void GroupByBox::setLevels(const QList<Level>& levels)
{
    qDeleteAll(m_chips);
    m_chips.clear();
    m_placeholder->setVisible(levels.isEmpty());
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const int level = static_cast<int>(i);
        auto* chip = new QWidget(this);
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(0, 0, 0, 0);
        chipLayout->setSpacing(0);
        auto* button = new QToolButton(chip);
        button->setText(levels[i].caption);
        button->setArrowType(levels[i].order == Qt::AscendingOrder ? Qt::UpArrow : Qt::DownArrow);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setObjectName(QStringLiteral("groupLevel_") + levels[i].key);
        auto* remove = new QToolButton(chip);
        remove->setText(QStringLiteral("\u00d7"));
        remove->setObjectName(QStringLiteral("removeLevel_") + levels[i].key);
        chipLayout->addWidget(button);
        chipLayout->addWidget(remove);
        // The level is captured by value, so the index sent is the one from this call; after any
        // change of the grouping setLevels() has to run again.
        connect(button, &QToolButton::clicked, this,
                [this, level] { emit directionToggled(level); });
        connect(remove, &QToolButton::clicked, this,
                [this, level] { emit removeRequested(level); });
        // Index 0 belongs to the placeholder even while it is hidden. Two levels land at 1 and 2
        // and push the stretch to 3.
        m_layout->insertWidget(1 + level, chip);
        m_chips.append(chip);
    }
}

int GroupByBox::insertPlaceAt(int x) const
{
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        const QRect g = m_chips[i]->geometry();
        // With chips centred at 40 and 120, x = 30 gives 0, 100 gives 1 and 200 gives 2. A drop
        // exactly on a centre goes after that chip, and without chips the result is 0.
        if (x < g.center().x())
            return static_cast<int>(i);
    }
    return static_cast<int>(m_chips.size());
}

void GroupByBox::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the format is checked here; a drag that isn't accepted on entry brings no drop.
    if (event->mimeData()->hasFormat(QString::fromLatin1(kColumnMimeType)))
        event->acceptProposedAction();
}

void GroupByBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kColumnMimeType)))
        event->acceptProposedAction();
}

void GroupByBox::dropEvent(QDropEvent* event)
{
    const QByteArray payload = event->mimeData()->data(QString::fromLatin1(kColumnMimeType));
    // A column without a key gives an empty payload and is ignored.
    if (payload.isEmpty())
        return;
    event->acceptProposedAction();
    // The strip itself doesn't change here; the new level shows once setLevels() is called.
    emit columnDropped(QString::fromUtf8(payload), insertPlaceAt(event->position().toPoint().x()));
}

// --- RecordNavigator ------------------------------------------------------------

RecordNavigator::RecordNavigator(QWidget* parent) : QFrame(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(1);
    // These texts, the names and m_buttons share one index, which is also cast to Move below, so
    // their order has to match the enumerators.
    static const char* const texts[4] = {"|\u25c0", "\u25c0", "\u25b6", "\u25b6|"};
    static const char* const names[4] = {"navFirst", "navPrevious", "navNext", "navLast"};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QToolButton(this);
        m_buttons[i]->setText(QString::fromUtf8(texts[i]));
        m_buttons[i]->setObjectName(QString::fromLatin1(names[i]));
        m_buttons[i]->setAutoRaise(true);
        const Move move = static_cast<Move>(i);
        connect(m_buttons[i], &QToolButton::clicked, this,
                [this, move] { emit moveRequested(move); });
    }
    m_label = new QLabel(this);
    layout->addWidget(m_buttons[0]);
    layout->addWidget(m_buttons[1]);
    layout->addWidget(m_label);
    layout->addWidget(m_buttons[2]);
    layout->addWidget(m_buttons[3]);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("navNote"));
    m_note->setTextFormat(Qt::AutoText);
    m_note->setContentsMargins(8, 0, 0, 0);
    m_note->hide();
    connect(m_note, &QLabel::linkActivated, this, &RecordNavigator::noteLinkActivated);
    layout->addWidget(m_note);
    layout->addStretch(1);
    // Shows "Record 0 / 0" with all four buttons disabled until a position is set.
    updateText();
}

void RecordNavigator::setNote(const QString& note)
{
    m_note->setText(note);
    // An empty note hides the label, so its left margin takes no room.
    m_note->setVisible(!note.isEmpty());
}

QString RecordNavigator::note() const
{
    return m_note->text();
}

QToolButton* RecordNavigator::button(Move move) const
{
    return m_buttons[static_cast<int>(move)];
}

void RecordNavigator::setRecordText(const QString& word)
{
    m_word = word;
    updateText();
}

void RecordNavigator::setPosition(qint32 current, qint32 total)
{
    m_current = current;
    m_total = total;
    updateText();
}

QString RecordNavigator::text() const
{
    return m_label->text();
}

void RecordNavigator::updateText()
{
    m_label->setText(m_word + QLatin1Char(' ') + QString::number(m_current) +
                     QStringLiteral(" / ") + QString::number(m_total));
    // With no current row (0 of 5) First, Next and Last are enabled, which gives a way into the
    // list; only Previous is off. At 1 of 5 First and Previous are off, at 5 of 5 Next and Last
    // are. An empty list disables all four.
    m_buttons[0]->setEnabled(m_current != 1 && m_total > 0);
    m_buttons[1]->setEnabled(m_current > 1);
    m_buttons[2]->setEnabled(m_current < m_total);
    m_buttons[3]->setEnabled(m_current != m_total && m_total > 0);
}

} // namespace eventgrid
