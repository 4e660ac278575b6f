/*
 * Joins a table view, a group-by box and a record navigator into one widget over a single model.
 * Rows are counted from 1 towards callers, with 0 for no row, and from 0 towards the model and the
 * view, so the methods add or subtract one where they cross over. Clicks and drops become key
 * lists that setSortKeys and setGroupKeys hand to the model before they redraw the indicator or
 * the box. A column's live width, visibility and visual place are kept by the header, the rest of
 * its description by the model. Across a model reset the current row, the selection and the top
 * row are saved and then put back.
 */
#include "platform/component_error.h"
#include "platform/event_grid_marks.h"
#include "platform/event_grid_model.h"
#include "platform/event_grid_widgets.h"
#include "platform/general_date.h"
#include "platform/grid.h"
#include "platform/table_text.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

using eventgrid::EventGridModel;

EventGrid::EventGrid(QWidget* parent)
    : QWidget(parent), m_model(new EventGridModel(this)),
      m_view(new eventgrid::EventGridView(this)), m_groupBox(new eventgrid::GroupByBox(this)),
      m_navigator(new eventgrid::RecordNavigator(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // setTopBar and setTopStrip find their places by comparing the layout's first widget with the
    // group-by box, so the box has to stay the first of these three.
    layout->addWidget(m_groupBox);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_navigator);
    m_view->setModel(m_model);
    // Every column but a marked one (whose delegate does the same) marks a
    // row with a note when it is the first one shown.
    m_view->setItemDelegate(new eventgrid::RowNoteDelegate(m_view));
    m_groupBox->setPlaceholder(tr("Drag a column header here to group by that column"));

    // The view gets a new selection model from setModel, so this connection has to come after that
    // call.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        updateNavigator();
        emit currentRowChanged();
    });
    connect(m_view, &eventgrid::EventGridView::keyPressed, this, &EventGrid::keyPressed);
    connect(m_view, &eventgrid::EventGridView::copyRequested, this, &EventGrid::copySelection);
    m_view->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& at) {
                // columnChooser refills the menu on each call, so it shows the columns as they
                // stand at this click.
                columnChooser()->popup(m_view->horizontalHeader()->mapToGlobal(at));
            });
    connect(m_view, &eventgrid::EventGridView::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint viewportPos) {
                // The position arrives relative to the viewport and leaves relative to the grid,
                // which is what rowAt and cellTextAt expect.
                const QPoint p = m_view->viewport()->mapTo(this, viewportPos);
                emit mouseReleased(button, mods, p.x(), p.y());
            });
    connect(m_view, &eventgrid::EventGridView::expandRequested, this,
            [this](int row, bool expanded) { setExpanded(DisplayRow(row + 1), expanded); });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &EventGrid::onHeaderClicked);
    // A width dragged by the user is theirs, no longer the fit's.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical) {
        // The signal also comes from resizes made by code. With no mouse button down the column
        // stays in the list of fitted ones; setColumnWidth takes it out by itself.
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            m_fittedColumns.removeAll(logical);
    });
    connect(m_groupBox, &eventgrid::GroupByBox::columnDropped, this, &EventGrid::onColumnDropped);
    connect(m_groupBox, &eventgrid::GroupByBox::directionToggled, this, [this](int level) {
        // The keys are a copy, so nothing changes until setGroupKeys passes the edited list to the
        // model and refills the box.
        QList<GridSortKey> keys = groupKeys();
        if (level < 0 || level >= keys.size())
            return;
        auto& order = keys[level].order;
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        setGroupKeys(keys);
        setTopRow(DisplayRow(1));
    });
    connect(m_groupBox, &eventgrid::GroupByBox::removeRequested, this, [this](int level) {
        QList<GridSortKey> keys = groupKeys();
        if (level < 0 || level >= keys.size())
            return;
        keys.removeAt(level);
        setGroupKeys(keys);
        setTopRow(DisplayRow(1));
    });
    connect(m_navigator, &eventgrid::RecordNavigator::noteLinkActivated, this,
            &EventGrid::navigatorLinkActivated);
    connect(m_navigator, &eventgrid::RecordNavigator::moveRequested, this,
            [this](eventgrid::RecordNavigator::Move move) {
                // With no current row, Previous goes to row 1, as max(1, 0 - 1) is 1. Next on row
                // 50 of 50 stays at 50. In an empty grid Next and Last give 0, which is not acted
                // on.
                const qint32 count = displayRowCount();
                const qint32 current = currentRow();
                qint32 target = 0;
                switch (move) {
                case eventgrid::RecordNavigator::Move::First:
                    target = 1;
                    break;
                case eventgrid::RecordNavigator::Move::Previous:
                    target = std::max<qint32>(1, current - 1);
                    break;
                case eventgrid::RecordNavigator::Move::Next:
                    target = std::min<qint32>(count, current + 1);
                    break;
                case eventgrid::RecordNavigator::Move::Last:
                    target = count;
                    break;
                }
                if (target > 0)
                    setCurrentRow(DisplayRow(target));
            });

    // A reset or a layout change loses the view's top row (and a reset its
    // current row): keep both by key across them.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Has to be read here, while the old rows still exist; the modelReset handler below turns
        // the saved keys back into rows.
        m_savedCurrent = rowKey(currentRow());
        m_savedTop = topKey();
        m_savedSelection.clear();
        constexpr qint32 kKeptSelection = 10000;
        qint32 selected = 0;
        // Adds up range heights before any row is listed, so a selection of a million rows in one
        // range costs one addition and is then passed over as too large to keep.
        for (const QItemSelectionRange& range : m_view->selectionModel()->selection())
            selected += range.height();
        // A single selected row needs no list, because making the saved row current again selects
        // it.
        if (selected > 1 && selected <= kKeptSelection) {
            for (DisplayRow row : selectedRows()) {
                // Group rows give position 0 and are left out.
                if (const qint32 position = dataPositionOfRow(row))
                    m_savedSelection.push_back(position);
            }
        }
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The order matters. setCurrentRow clears the selection, so the saved one is added after
        // it, and the top row comes last because a change of the current row may scroll the view.
        const DisplayRow current = rowOfKey(m_savedCurrent);
        if (current > 0)
            setCurrentRow(current);
        restoreSelection();
        const DisplayRow top = rowOfKey(m_savedTop);
        if (top > 0)
            setTopRow(top);
        updateNavigator();
    });
    connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { m_savedTop = topKey(); });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] {
        // The saved row may now be hidden or gone; rowOfKey then gives 0 and the view stays where
        // it is.
        const DisplayRow top = rowOfKey(m_savedTop);
        if (top > 0)
            setTopRow(top);
        updateNavigator();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &EventGrid::updateNavigator);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &EventGrid::updateNavigator);
    updateNavigator();
}

EventGrid::~EventGrid() = default;

// There are 1440 twips to an inch: 1000 twips at 96 dots per inch are 66.67, rounded to 67 pixels.
// Halves round away from zero.
int EventGrid::twipsToPixels(int twips, qreal dotsPerInch)
{
    return static_cast<int>(std::lround(twips * dotsPerInch / 1440.0));
}

// --- Columns -----------------------------------------------------------------

void EventGrid::clearColumns()
{
    // The marks go first, as setColumnMarks looks the column up by key and would raise once the
    // model has dropped it. A delegate belongs to a column number, so one left behind would draw
    // in whatever column takes that number next.
    for (int i = 0; i < columnCount(); ++i)
        setColumnMarks(column(i).key, {});
    m_model->clearColumns();
    m_fittedColumns.clear();
    m_fitLocale.clear();
    m_fitFont.clear();
    updateSortIndicator();
    updateGroupByBox();
}

int EventGrid::addColumn(const GridColumnSpec& def)
{
    // Checked before anything is changed, so a refused column leaves the grid as it was. Keys
    // compare exactly: "Id" and "ID" are two columns.
    if (columnIndex(def.key) >= 0)
        RuntimeError::raise(
            457,
            QStringLiteral("This key is already associated with an element of this collection"));
    // The model grows first, so that the header has a section to size and hide under the new
    // index.
    m_model->appendColumn(def);
    const int index = columnCount() - 1;
    QHeaderView* header = m_view->horizontalHeader();
    // A negative width leaves the header's default size in place.
    if (def.width >= 0)
        header->resizeSection(index, def.width);
    header->setSectionHidden(index, !def.visible);
    // A new column counts as fitted even when it came with a width, until the user drags it or
    // setColumnWidth is called.
    m_fittedColumns.append(index);
    return index;
}

int EventGrid::columnCount() const
{
    return m_model->columnCount();
}

int EventGrid::columnIndex(const QString& key) const
{
    const auto& columns = m_model->columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

// The lookup for methods that cannot go on without the column: it raises where columnIndex returns
// -1, so callers use the result unchecked.
int EventGrid::requireColumn(const QString& key) const
{
    const int index = columnIndex(key);
    if (index < 0)
        RuntimeError::raise(
            RuntimeError::SubscriptOutOfRange,
            QStringLiteral("Subscript out of range: no column has the key '%1'").arg(key));
    return index;
}

GridColumnSpec EventGrid::column(int index) const
{
    if (index < 0 || index >= columnCount())
        RuntimeError::raise(RuntimeError::SubscriptOutOfRange,
                            QStringLiteral("Subscript out of range"));
    // This is a copy of the description given at addColumn, with width and visibility replaced by
    // the header's present state. A hidden column comes back with width 0, since the header
    // reports that size for hidden sections.
    GridColumnSpec def = m_model->columns()[static_cast<std::size_t>(index)];
    def.width = m_view->horizontalHeader()->sectionSize(index);
    def.visible = !m_view->horizontalHeader()->isSectionHidden(index);
    return def;
}

// The type held by the value picks the form: a date with time goes through GeneralDate, a plain
// date takes the short format of the default locale, and the rest use the variant's own text,
// which is empty for an empty variant.
QString EventGrid::boundValueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return GeneralDate::text(value.toDateTime());
    case QMetaType::QDate:
        return QLocale().toString(value.toDate(), QLocale::ShortFormat);
    default:
        return value.toString();
    }
}

void EventGrid::setColumnVisible(const QString& key, bool visible)
{
    m_view->horizontalHeader()->setSectionHidden(requireColumn(key), !visible);
}

bool EventGrid::isColumnVisible(const QString& key) const
{
    return !m_view->horizontalHeader()->isSectionHidden(requireColumn(key));
}

void EventGrid::setColumnWidth(const QString& key, int pixels)
{
    const int index = requireColumn(key);
    // Negative widths become 0. The column also leaves the fitted list, as its width has now been
    // set on purpose.
    m_view->horizontalHeader()->resizeSection(index, std::max(0, pixels));
    m_fittedColumns.removeAll(index);
}

bool EventGrid::isColumnWidthFitted(const QString& key) const
{
    return m_fittedColumns.contains(requireColumn(key));
}

int EventGrid::columnWidth(const QString& key) const
{
    return m_view->horizontalHeader()->sectionSize(requireColumn(key));
}

int EventGrid::columnVisualIndex(const QString& key) const
{
    return m_view->horizontalHeader()->visualIndex(requireColumn(key));
}

// Only the visual order in the header changes. Sort and group keys hold logical indexes and so
// still point at the same columns.
void EventGrid::moveColumn(const QString& key, int visualIndex)
{
    QHeaderView* header = m_view->horizontalHeader();
    const int from = header->visualIndex(requireColumn(key));
    // Of five columns the last place is 4, so a request for 9 ends there. requireColumn has raised
    // by now if there are no columns, so the upper bound is at least 0.
    const int to = std::clamp(visualIndex, 0, columnCount() - 1);
    if (from != to)
        header->moveSection(from, to);
}

void EventGrid::setColumnMarks(const QString& key, GridMarkReader reader)
{
    const int index = requireColumn(key);
    // The view does not own its delegates, so the one replaced is deleted here, after the view has
    // let go of it. An empty reader sets none, and the column falls back to the view's general
    // delegate.
    QAbstractItemDelegate* old = m_view->itemDelegateForColumn(index);
    m_view->setItemDelegateForColumn(
        index, reader ? new eventgrid::MarkDelegate(std::move(reader), this) : nullptr);
    delete old;
}

// One menu is made on first use and emptied and refilled on each later call, so actions from an
// earlier call must not be kept. The entries follow the visual order of the columns.
QMenu* EventGrid::columnChooser()
{
    if (!m_columnMenu) {
        m_columnMenu = new QMenu(this);
        m_columnMenu->setObjectName(QStringLiteral("columnChooser"));
    }
    m_columnMenu->clear();
    QHeaderView* header = m_view->horizontalHeader();
    int shown = 0;
    for (int i = 0; i < columnCount(); ++i)
        shown += header->isSectionHidden(i) ? 0 : 1;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const GridColumnSpec c = column(logical);
        QAction* action = m_columnMenu->addAction(c.caption);
        action->setObjectName(c.key);
        action->setCheckable(true);
        // Set before toggled is connected, so filling the menu does not change any column.
        action->setChecked(c.visible);
        // A list with no column shown could not be right-clicked back.
        action->setEnabled(!(c.visible && shown == 1));
        // The handler finds its column by key when it runs, not by the index it had when the menu
        // was filled.
        const QString key = c.key;
        connect(action, &QAction::toggled, this, [this, key](bool on) {
            // Comes before the width test, since a hidden section reports width 0 and would always
            // look too narrow.
            setColumnVisible(key, on);
            // A column shown again that had no width gets a usable one.
            if (on && columnWidth(key) < 8)
                setColumnWidth(key, m_view->horizontalHeader()->defaultSectionSize());
        });
    }
    return m_columnMenu;
}

// --- Feeds -------------------------------------------------------------------

void EventGrid::setRowReader(GridRowReader reader, GridSortValueReader sortReader)
{
    m_model->setRowReader(std::move(reader), std::move(sortReader));
}

void EventGrid::setSortKeyBlockReader(GridSortKeyBlockReader reader)
{
    m_model->setSortKeyBlockReader(std::move(reader));
}

void EventGrid::setRowNoteReader(GridRowNoteReader reader)
{
    m_model->setRowNoteReader(std::move(reader));
}

QString EventGrid::rowNote(DisplayRow row) const
{
    if (row < 1 || row > displayRowCount())
        return QString();
    // The note is read through column 0, whichever columns are shown.
    return m_model->index(row - 1, 0).data(EventGridModel::RowNoteRole).toString();
}

void EventGrid::setRowCount(qint32 rows, GridRowPlacement placement)
{
    m_model->setRowCount(rows, placement);
}

qint32 EventGrid::rowCount() const
{
    return m_model->dataRowCount();
}

void EventGrid::setRowSource(GridRowSource* source)
{
    m_model->setRowSource(source);
}

void EventGrid::setShownValueReader(GridShownValueReader reader)
{
    m_model->setShownValueReader(std::move(reader));
}

bool EventGrid::isBound() const
{
    return m_model->isBound();
}

void EventGrid::refresh()
{
    m_model->refresh();
}

// --- Sorting and grouping ----------------------------------------------------

void EventGrid::setSortKeys(const QList<GridSortKey>& keys)
{
    // Keys for columns that do not exist are dropped without an error: with three columns, 0 to 2
    // are kept.
    std::vector<GridSortKey> sort;
    for (const GridSortKey& k : keys) {
        if (k.column >= 0 && k.column < columnCount())
            sort.push_back(k);
    }
    // Compared before setKeys, which takes the list over and replaces the one compared with. The
    // model gets the keys even when they are equal; the signal is sent only for a real change,
    // after the indicator is up to date.
    const bool changed = sort != m_model->arrangement().sortKeys();
    m_model->setKeys(std::move(sort), m_model->arrangement().groupKeys());
    updateSortIndicator();
    if (changed)
        emit keysChanged();
}

QList<GridSortKey> EventGrid::sortKeys() const
{
    const auto& keys = m_model->arrangement().sortKeys();
    return QList<GridSortKey>(keys.begin(), keys.end());
}

void EventGrid::resort()
{
    m_model->resort();
}

void EventGrid::setTieOrder(Qt::SortOrder order)
{
    m_model->setTieOrder(order);
}

void EventGrid::setFeedOrdered(bool on)
{
    m_model->setFeedOrdered(on);
}

bool EventGrid::isFeedOrdered() const
{
    return m_model->arrangement().feedOrdered();
}

void EventGrid::setTieColumn(int column)
{
    // A column out of range is passed on as -1.
    m_model->setTieColumn(column >= 0 && column < columnCount() ? column : -1);
}

void EventGrid::setGroupKeys(const QList<GridSortKey>& keys)
{
    std::vector<GridSortKey> group;
    for (const GridSortKey& k : keys) {
        // A column can group only once and its first mention wins: column 2 ascending, 0, 2
        // descending becomes 2 ascending, 0. setSortKeys makes no such check.
        const bool duplicate = std::any_of(
            group.begin(), group.end(), [&](const GridSortKey& g) { return g.column == k.column; });
        if (k.column >= 0 && k.column < columnCount() && !duplicate)
            group.push_back(k);
    }
    const bool changed = group != m_model->arrangement().groupKeys();
    m_model->setKeys(m_model->arrangement().sortKeys(), std::move(group));
    updateGroupByBox();
    if (changed)
        emit keysChanged();
}

QList<GridSortKey> EventGrid::groupKeys() const
{
    const auto& keys = m_model->arrangement().groupKeys();
    return QList<GridSortKey>(keys.begin(), keys.end());
}

// Adds a group level or moves an existing one, giving it the new direction.
void EventGrid::addGroupKey(int column, Qt::SortOrder order, int at)
{
    QList<GridSortKey> keys = groupKeys();
    // The old key goes first, so the target place counts in the list without it. With columns 4,
    // 7, 2 grouped, placing 4 at 1 gives 7, 4, 2. A place out of range means the end.
    keys.removeIf([column](const GridSortKey& k) { return k.column == column; });
    if (at < 0 || at > keys.size())
        at = static_cast<int>(keys.size());
    keys.insert(at, {column, order});
    setGroupKeys(keys);
}

void EventGrid::removeGroupKey(int column)
{
    QList<GridSortKey> keys = groupKeys();
    keys.removeIf([column](const GridSortKey& k) { return k.column == column; });
    setGroupKeys(keys);
}

// A plain click leaves that column as the only key. It reverses the direction just when the column
// was already the only one: with keys 5 and 2, a click on 5 gives 5 ascending alone, and the next
// click makes it descending.
void EventGrid::onHeaderClicked(int section)
{
    QList<GridSortKey> keys = sortKeys();
    const auto flip = [](Qt::SortOrder o) {
        return o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
        // Ctrl+click adds a key, or reverses the key of that column.
        auto it = std::find_if(keys.begin(), keys.end(),
                               [section](const GridSortKey& k) { return k.column == section; });
        if (it != keys.end())
            it->order = flip(it->order);
        else
            keys.append({section, Qt::AscendingOrder});
    } else if (keys.size() == 1 && keys.front().column == section) {
        keys.front().order = flip(keys.front().order);
    } else {
        keys = {{section, Qt::AscendingOrder}};
    }
    setSortKeys(keys);
    // The user asked for a new order: it is read from its start.
    setTopRow(DisplayRow(1));
}

void EventGrid::onColumnDropped(const QString& key, int at)
{
    const int index = columnIndex(key);
    // A dropped key that names no column of this grid is ignored. The new level starts in the
    // direction its column's description asks for.
    if (index >= 0) {
        addGroupKey(index, m_model->columns()[static_cast<std::size_t>(index)].groupOrder, at);
        setTopRow(DisplayRow(1));
    }
}

void EventGrid::updateSortIndicator()
{
    QHeaderView* header = m_view->horizontalHeader();
    const QList<GridSortKey> keys = sortKeys();
    // Moving the indicator would otherwise send the header's own change signal, though the order
    // was set by the grid.
    const QSignalBlocker blocker(header);
    // The table view turns the header's indicator off while its own sorting
    // is off (it is: the grid sorts, not the view), so it is turned on here.
    header->setSortIndicatorShown(true);
    // The header has one indicator, so it shows the first key; section -1 takes the arrow away.
    if (keys.isEmpty())
        header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        header->setSortIndicator(keys.front().column, keys.front().order);
}

void EventGrid::updateGroupByBox()
{
    // The levels are built anew from the model's keys each time, so any change of the keys has to
    // be followed by a call of this.
    QList<eventgrid::GroupByBox::Level> levels;
    for (const GridSortKey& k : groupKeys()) {
        const GridColumnSpec& c = m_model->columns()[static_cast<std::size_t>(k.column)];
        levels.append({c.key, c.caption, k.order});
    }
    m_groupBox->setLevels(levels);
}

// --- Rows ----------------------------------------------------------------------

qint32 EventGrid::displayRowCount() const
{
    return m_model->rowCount();
}

void EventGrid::setTopStrip(QWidget* strip)
{
    // The grid owns the strip: setting another, or null, deletes the one before, which also takes
    // it out of the layout.
    delete m_topStrip;
    m_topStrip = strip;
    if (!strip)
        return;
    // Below a bar set before it, above the group-by box.
    auto* box = static_cast<QVBoxLayout*>(layout());
    // With the old strip gone, a first widget other than the group-by box is the top bar, and the
    // new strip goes in at 1, below it.
    QLayoutItem* first = box->itemAt(0);
    const bool barFirst = first && first->widget() && first->widget() != m_groupBox;
    box->insertWidget(barFirst ? 1 : 0, strip);
}

DisplayRow EventGrid::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return DisplayRow(current.isValid() ? current.row() + 1 : 0);
}

void EventGrid::setCurrentRow(DisplayRow row)
{
    // A row out of range, 0 included, leaves the grid with no current row; the selected rows are
    // not touched.
    if (row < 1 || row > displayRowCount()) {
        m_view->selectionModel()->clearCurrentIndex();
        return;
    }
    // The current column is kept so that moving between rows does not jump sideways. If there is
    // none or it is hidden, the leftmost shown column is taken, or 0 when none is shown.
    int column = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : -1;
    QHeaderView* header = m_view->horizontalHeader();
    if (column < 0 || header->isSectionHidden(column)) {
        column = 0;
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical)) {
                column = logical;
                break;
            }
        }
    }
    // Replaces the whole selection by this one row; callers that want more rows selected must add
    // them afterwards.
    m_view->selectionModel()->setCurrentIndex(m_model->index(row - 1, column),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
}

DataPosition EventGrid::currentDataPosition() const
{
    return dataPositionOfRow(currentRow());
}

DisplayRow EventGrid::setCurrentByDataPosition(DataPosition dataPosition)
{
    // Opening the groups around the position comes first, as a row inside a collapsed one has no
    // display row and opening groups moves the rows below.
    m_model->expandTo(dataPosition);
    const DisplayRow row = rowOfDataPosition(dataPosition);
    // Already current: the rows selected with it stay selected.
    if (row > 0 && row != currentRow())
        setCurrentRow(row);
    return row;
}

DisplayRow EventGrid::topRow() const
{
    if (displayRowCount() == 0)
        return DisplayRow();
    // The row at the viewport's upper edge; the view gives -1 where there is none, which becomes
    // 0.
    const int row = m_view->rowAt(0);
    return DisplayRow(row < 0 ? 0 : row + 1);
}

void EventGrid::setTopRow(DisplayRow row)
{
    if (row < 1 || row > displayRowCount())
        return;
    // The scroll bar keeps values within its range, so for a row near the end the top row can end
    // up higher in the list than the one asked for.
    m_view->syncGeometries();
    // Rows scroll one at a time, so the scroll value is the top row.
    m_view->verticalScrollBar()->setValue(row - 1);
}

DataPosition EventGrid::topDataPosition() const
{
    const qint32 count = displayRowCount();
    const DisplayRow top = topRow();
    if (top == 0)
        return DataPosition();
    // Below a group row at the top, the first data row; a screenful of
    // collapsed groups has none.
    const qint32 limit = std::min<qint32>(count, top + 256);
    // The search covers at most 257 rows: from top row 10 it ends at row 266.
    for (qint32 row = top; row <= limit; ++row) {
        const DataPosition position = dataPositionOfRow(DisplayRow(row));
        if (position > 0)
            return position;
    }
    return DataPosition();
}

void EventGrid::scrollToTop(DataPosition dataPosition)
{
    // Unlike setCurrentByDataPosition this opens no group; a position without a display row leaves
    // the scrolling as it is.
    const DisplayRow row = rowOfDataPosition(dataPosition);
    if (row > 0)
        setTopRow(row);
}

GridRowKey EventGrid::topKey() const
{
    return rowKey(topRow());
}

DisplayRow EventGrid::rowAt(int x, int y) const
{
    // The point is relative to the grid. Over the header, the box or the navigator the answer is
    // 0, and so it is below the last row, where the view's -1 gains one.
    const QPoint p = m_view->viewport()->mapFrom(this, QPoint(x, y));
    if (!m_view->viewport()->rect().contains(p))
        return DisplayRow();
    return DisplayRow(m_view->rowAt(p.y()) + 1);
}

DataPosition EventGrid::dataPositionOfRow(DisplayRow row) const
{
    // Group rows have no data position and give 0. A row out of range is told apart by the
    // reference's valid flag, so callers may pass 0.
    const auto ref = m_model->rowRef(row - 1);
    return DataPosition(ref.valid && !ref.group ? ref.position : 0);
}

DisplayRow EventGrid::rowOfDataPosition(DataPosition dataPosition) const
{
    return DisplayRow(m_model->arrangement().displayRowOfPosition(dataPosition) + 1);
}

bool EventGrid::isGroupRow(DisplayRow row) const
{
    const auto ref = m_model->rowRef(row - 1);
    return ref.valid && ref.group;
}

bool EventGrid::isExpanded(DisplayRow row) const
{
    const auto ref = m_model->rowRef(row - 1);
    return ref.valid && ref.group && m_model->arrangement().isExpanded(ref.node);
}

void EventGrid::setExpanded(DisplayRow row, bool expanded)
{
    m_model->setExpanded(row - 1, expanded);
    // Opening or closing a group changes the number of display rows that the navigator shows.
    updateNavigator();
}

void EventGrid::expandAll()
{
    m_model->setAllExpanded(true);
}

void EventGrid::collapseAll()
{
    m_model->setAllExpanded(false);
}

QString EventGrid::cellText(DisplayRow row, int column) const
{
    return m_model->cellText(row - 1, column);
}

QString EventGrid::cellTextAt(int x, int y) const
{
    const QPoint p = m_view->viewport()->mapFrom(this, QPoint(x, y));
    if (!m_view->viewport()->rect().contains(p))
        return {};
    const QModelIndex index = m_view->indexAt(p);
    // A group row gives empty text here, though rowAt does report it.
    if (!index.isValid() || isGroupRow(DisplayRow(index.row() + 1)))
        return {};
    return m_model->cellText(index.row(), index.column());
}

QList<DisplayRow> EventGrid::selectedRows() const
{
    // From the ranges, not selectedRows(): a selection of a million rows is
    // one range, and a million indexes would be built for nothing.
    std::vector<DisplayRow> rows;
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection()) {
        // Ranges may share rows, for example when single cells in two columns are selected. Rows 2
        // to 4 and 4 to 5 of the model give 3, 4, 5, 5, 6, and the sort and unique below make that
        // 3, 4, 5, 6.
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(DisplayRow(r + 1));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return QList<DisplayRow>(rows.begin(), rows.end());
}

// Builds tab-separated lines, each ended by a newline, from the shown columns in their visual
// order. The captions come first, and they are the whole result when there is no row to copy.
QString EventGrid::selectionText() const
{
    QHeaderView* header = m_view->horizontalHeader();
    QList<int> shown;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            shown.append(logical);
    }
    // With nothing selected the current row stands in. Group rows are passed over below, as they
    // have no cells of their own to list.
    QList<DisplayRow> rows = selectedRows();
    if (rows.isEmpty() && currentRow() > 0)
        rows.append(currentRow());
    QStringList line;
    for (int c : shown)
        line.append(clipboardText(m_model->columns()[static_cast<std::size_t>(c)].caption));
    QString text = line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (DisplayRow row : rows) {
        if (isGroupRow(row))
            continue;
        line.clear();
        for (int c : shown)
            line.append(clipboardText(m_model->cellText(row - 1, c)));
        text += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void EventGrid::restoreSelection()
{
    std::vector<int> rows;
    // The exchange empties the saved list, so one save is restored at most once. Positions without
    // a display row now are dropped.
    for (qint32 position : std::exchange(m_savedSelection, {})) {
        const DisplayRow row = rowOfDataPosition(DataPosition(position));
        if (row > 0)
            rows.push_back(row - 1);
    }
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    // Runs of neighbouring rows become one range each.
    QItemSelection selection;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= rows.size(); ++i) {
        // Going one step past the end closes the last run, and testing that first keeps rows[i]
        // from being read there. Rows 2, 3, 4, 7 give the range 2 to 4 when i is 3, and 7 alone
        // when i is 4.
        if (i == rows.size() || rows[i] != rows[i - 1] + 1) {
            selection.select(m_model->index(rows[start], 0), m_model->index(rows[i - 1], 0));
            start = i;
        }
    }
    // Select without Clear adds to the row that setCurrentRow selected. The ranges span column 0
    // only, and the Rows flag widens them to full rows.
    m_view->selectionModel()->select(selection,
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void EventGrid::copySelection()
{
    // Every selected row is read; a large range takes a moment.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString text = selectionText();
    QGuiApplication::restoreOverrideCursor();
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void EventGrid::markArrivals(DataPosition firstPosition, DataPosition lastPosition)
{
    // Marks are kept by data position, not by display row, so sorting or grouping does not move
    // them to other records. Each change to them is followed by updateArrivals.
    m_view->arrivals().mark(firstPosition, lastPosition);
    m_view->updateArrivals();
}

void EventGrid::shiftArrivals(qint32 delta)
{
    m_view->arrivals().shift(delta);
    m_view->updateArrivals();
}

void EventGrid::clearArrivals()
{
    m_view->arrivals().clear();
    m_view->updateArrivals();
}

qreal EventGrid::arrivalStrength(DataPosition dataPosition) const
{
    return m_view->arrivals().strength(dataPosition);
}

void EventGrid::setArrivalClock(std::function<qint64()> clock)
{
    m_view->arrivals().setClock(std::move(clock));
}

GridRowKey EventGrid::rowKey(DisplayRow row) const
{
    return m_model->keyOf(row - 1);
}

DisplayRow EventGrid::rowOfKey(const GridRowKey& key) const
{
    return DisplayRow(m_model->rowOfKey(key) + 1);
}

// --- The grid's own controls -------------------------------------------------

void EventGrid::setGroupByBoxVisible(bool visible)
{
    // Keeps what was asked for. The widget's own isVisible() would be false whenever the grid
    // itself is not on screen.
    m_groupByBoxShown = visible;
    m_groupBox->setVisible(visible);
    // Headers can be dragged out only while the box is there to receive them. The cast relies on
    // the view having a GridHeader as its horizontal header.
    static_cast<eventgrid::GridHeader*>(m_view->horizontalHeader())->setDragOutEnabled(visible);
}

void EventGrid::setNavigatorVisible(bool visible)
{
    m_navigatorShown = visible;
    m_navigator->setVisible(visible);
}

void EventGrid::setGroupByBoxText(const QString& text)
{
    m_groupBox->setPlaceholder(text);
}

void EventGrid::setNavigatorRecordText(const QString& text)
{
    m_navigator->setRecordText(text);
}

void EventGrid::setNavigatorNote(const QString& note)
{
    m_navigator->setNote(note);
}

QString EventGrid::navigatorNote() const
{
    return m_navigator->note();
}

void EventGrid::setTopBar(QWidget* bar)
{
    auto* box = static_cast<QVBoxLayout*>(layout());
    QLayoutItem* first = box->itemAt(0);
    // The timeline strip stays below the bar.
    if (first && first->widget() && first->widget() != m_groupBox &&
        first->widget() != m_topStrip) {
        // Setting the same bar again changes nothing. Otherwise only the layout item is deleted:
        // the old bar itself lives on as a child of the grid, and a null bar ends here with the
        // place left empty.
        if (first->widget() == bar)
            return;
        delete box->takeAt(0);
    }
    if (!bar)
        return;
    // Taken from another grid's layout: reparenting removes it there.
    bar->setParent(this);
    box->insertWidget(0, bar);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    bar->show();
}

void EventGrid::setBackColor(const QColor& color)
{
    // Changes a copy of the palette, so the view's other colours stay as they are.
    QPalette pal = m_view->palette();
    pal.setColor(QPalette::Base, color);
    m_view->setPalette(pal);
}

QColor EventGrid::backColor() const
{
    return m_view->palette().color(QPalette::Base);
}

void EventGrid::suspendRepaint()
{
    // Calls nest. After two suspends the first resume only lowers the depth from 2 to 1, and the
    // second turns painting on again.
    if (m_suspendDepth++ == 0)
        m_view->setUpdatesEnabled(false);
}

void EventGrid::resumeRepaint()
{
    // A resume without a suspend is ignored; a depth below 0 would keep the next suspend from
    // taking effect.
    if (m_suspendDepth == 0)
        return;
    if (--m_suspendDepth == 0) {
        m_view->setUpdatesEnabled(true);
        m_view->viewport()->update();
    }
}

void EventGrid::updateNavigator()
{
    // The position is 0 when there is no current row. Both numbers count display rows, so group
    // rows are included and rows inside collapsed groups are not.
    m_navigator->setPosition(currentRow(), displayRowCount());
}

QAbstractItemModel* EventGrid::model() const
{
    return m_model;
}

QTableView* EventGrid::view() const
{
    return m_view;
}

QWidget* EventGrid::groupByBox() const
{
    return m_groupBox;
}

QWidget* EventGrid::navigator() const
{
    return m_navigator;
}

QString EventGrid::navigatorText() const
{
    return m_navigator->text();
}
