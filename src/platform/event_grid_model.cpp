/*
 * Presents a list of rows as a flat table in which group captions are rows of their own. The
 * arrangement maps each display row to a group node or to a data position counted from 1, and asks
 * this model for sort values in return. Texts come either from a reader callback or from a bound
 * row source, and pass through a small cache of recently read rows. Changes to data or columns
 * clear that cache, and changes to the rows' number or order run between the matching Qt begin and
 * end signals, so that views and persistent indexes stay in step.
 */
#include "platform/event_grid_model.h"

#include "platform/general_date.h"
#include "platform/grid.h"

#include <QDateTime>
#include <QLocale>

namespace eventgrid
{

EventGridModel::EventGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    m_arrangement.setKeyReader(
        [this](qint32 position, int column) { return sortValue(position, column); });
}

void EventGridModel::clearColumns()
{
    // Sort and group keys name columns by index, so they have to go together with the columns. The
    // row count is kept.
    beginResetModel();
    m_columns.clear();
    m_arrangement.setColumns({});
    m_arrangement.setSortKeys({});
    m_arrangement.setGroupKeys({});
    clearCache();
    m_arrangement.rebuild(m_arrangement.count());
    endResetModel();
}

void EventGridModel::appendColumn(const GridColumnSpec& def)
{
    // Keys refer to columns by index; a new last column changes no index,
    // so the arrangement keeps its order and only the traits grow.
    const int at = static_cast<int>(m_columns.size());
    beginInsertColumns(QModelIndex(), at, at);
    m_columns.push_back(def);
    // Cached rows were read without the new column and would show it empty.
    clearCache();
    syncColumnTraits();
    m_arrangement.rebuild(m_arrangement.count());
    endInsertColumns();
}

void EventGridModel::syncColumnTraits()
{
    // Built in column order, so an index into the traits is the same index into m_columns.
    std::vector<GridArrangement::ColumnTraits> traits;
    for (const GridColumnSpec& c : m_columns)
        traits.push_back({c.kind, c.sortsInDataPositionOrder, c.rankedTexts});
    m_arrangement.setColumns(std::move(traits));
}

void EventGridModel::setRowReader(GridRowReader reader, GridSortValueReader sortReader)
{
    beginResetModel();
    m_bound = false;
    m_source = nullptr;
    m_reader = std::move(reader);
    m_sortReader = std::move(sortReader);
    clearCache();
    // The reader cannot say how many rows there are, so the model stays empty until setRowCount is
    // called.
    m_arrangement.rebuild(0);
    endResetModel();
}

void EventGridModel::setRowNoteReader(GridRowNoteReader reader)
{
    m_noteReader = std::move(reader);
    clearCache();
    // With no rows there is no valid index to report. Otherwise every cell is reported, because
    // the note's mark sits in whichever column is shown first.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void EventGridModel::setRowSource(GridRowSource* source)
{
    beginResetModel();
    // Being bound is kept apart from having a source: a null source leaves a bound model with no
    // rows, and the callbacks of the unbound mode are dropped either way.
    m_bound = true;
    m_source = source;
    m_reader = {};
    m_sortReader = {};
    m_noteReader = {};
    clearCache();
    m_arrangement.rebuild(source ? source->rowCount() : 0);
    endResetModel();
}

void EventGridModel::setShownValueReader(GridShownValueReader reader)
{
    m_shownReader = std::move(reader);
    clearCache();
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void EventGridModel::setRowCount(qint32 rows, GridRowPlacement placement)
{
    rows = std::max<qint32>(0, rows);
    // Done before the count is compared, so a call with an unchanged count still makes later reads
    // fetch fresh texts.
    clearCache();
    const qint32 old = m_arrangement.count();
    if (rows == old)
        return;
    // From empty the whole order is made at once, as a sort makes it.
    if (rows < old || old == 0) {
        beginResetModel();
        m_arrangement.rebuild(rows);
        endResetModel();
        return;
    }
    const int added = rows - old;
    const bool sorted = placement == GridRowPlacement::Sorted;
    if (sorted && m_arrangement.appendsInOrder(rows)) {
        // The usual growth: events newer than every other, shown at the top
        // (or at the bottom of an ascending list); no other row moves.
        const int first = m_arrangement.inOrderAtFront() ? 0 : m_arrangement.displayCount();
        beginInsertRows(QModelIndex(), first, first + added - 1);
        m_arrangement.append(rows, true);
        endInsertRows();
        return;
    }
    // New rows may create groups or fall into collapsed ones, so the number of display rows added
    // is not simply the number of new rows; a reset covers both.
    if (sorted && m_arrangement.grouping()) {
        beginResetModel();
        m_arrangement.append(rows, false);
        m_arrangement.mergeTail();
        endResetModel();
        return;
    }
    // The new rows are the tail: after every other row, so the rows there do
    // not move.
    const int first = m_arrangement.displayCount();
    beginInsertRows(QModelIndex(), first, first + added - 1);
    m_arrangement.append(rows, false);
    endInsertRows();
    // A second step, with its own layout signals, moves the tail to its sorted place. Under any
    // other placement the rows stay at the end until resort or another rearrangement.
    if (sorted && m_arrangement.hasTail())
        rearrange([this] { m_arrangement.mergeTail(); }, false);
}

void EventGridModel::refresh()
{
    beginResetModel();
    clearCache();
    // A bound model asks its source for the current count; an unbound one keeps the count it was
    // last given.
    const qint32 rows = m_bound ? (m_source ? m_source->rowCount() : 0) : m_arrangement.count();
    m_arrangement.rebuild(rows);
    endResetModel();
}

void EventGridModel::setKeys(std::vector<GridSortKey> sortKeys, std::vector<GridSortKey> groupKeys)
{
    // Taken before the lambda runs, since that moves groupKeys away.
    const bool groupedAfter = !groupKeys.empty();
    rearrange(
        [&] {
            m_arrangement.setSortKeys(std::move(sortKeys));
            m_arrangement.setGroupKeys(std::move(groupKeys));
            m_arrangement.rearrange();
        },
        groupedAfter);
}

void EventGridModel::resort()
{
    if (m_arrangement.hasTail())
        rearrange([this] { m_arrangement.mergeTail(); }, m_arrangement.grouping());
}

void EventGridModel::setSortKeyBlockReader(GridSortKeyBlockReader reader)
{
    m_arrangement.setKeyBlockReader(std::move(reader));
}

void EventGridModel::setTieColumn(int column)
{
    // The setting is changed inside the callback, so that rearrange can note the old display rows
    // first and map them to the new order afterwards.
    rearrange(
        [&] {
            m_arrangement.setTieColumn(column);
            m_arrangement.rearrange();
        },
        m_arrangement.grouping());
}

void EventGridModel::setFeedOrdered(bool on)
{
    rearrange(
        [&] {
            m_arrangement.setFeedOrdered(on);
            m_arrangement.rearrange();
        },
        m_arrangement.grouping());
}

void EventGridModel::setTieOrder(Qt::SortOrder order)
{
    rearrange(
        [&] {
            m_arrangement.setTieOrder(order);
            m_arrangement.rearrange();
        },
        m_arrangement.grouping());
}

// Runs change between the signals it needs: a reset if there are groups before or after it,
// otherwise a layout change that carries selections and other persistent indexes along with their
// rows.
void EventGridModel::rearrange(const std::function<void()>& change, bool groupedAfter)
{
    if (m_arrangement.grouping() || groupedAfter) {
        // Group rows come and go, so the row count changes: no layout change
        // can say that.
        beginResetModel();
        change();
        endResetModel();
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Fetched after the signal, because views may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<qint32> positions;
    positions.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& i : before)
        positions.push_back(m_arrangement.at(i.row()).position);
    change();
    QModelIndexList after;
    after.reserve(before.size());
    // Data positions do not change in a rearrangement, so they link old and new rows. If position
    // 7 moves from row 2 to row 5, the index at row 2, column 1 becomes row 5, column 1; a
    // position with no display row gets an invalid index.
    for (qsizetype i = 0; i < before.size(); ++i) {
        const qint32 row =
            m_arrangement.displayRowOfPosition(positions[static_cast<std::size_t>(i)]);
        after.append(row >= 0 ? index(row, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void EventGridModel::setExpanded(int row, bool expanded)
{
    const GridArrangement::RowRef ref = m_arrangement.at(row);
    if (!ref.group || m_arrangement.isExpanded(ref.node) == expanded)
        return;
    // Asked for in advance, because Qt must hear the range before the rows change. For a group at
    // row 4 whose expansion shows 3 rows, the delta is 3 and rows 5 to 7 are inserted; collapsing
    // gives -3, and row - delta is again 7.
    const qint32 delta = m_arrangement.expansionDelta(ref.node, expanded);
    if (delta > 0) {
        beginInsertRows(QModelIndex(), row + 1, row + delta);
        m_arrangement.setExpanded(ref.node, expanded);
        endInsertRows();
    } else if (delta < 0) {
        beginRemoveRows(QModelIndex(), row + 1, row - delta);
        m_arrangement.setExpanded(ref.node, expanded);
        endRemoveRows();
    } else {
        m_arrangement.setExpanded(ref.node, expanded);
    }
    // The group row itself stays in place but its ExpandedRole has changed, so it needs a repaint.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void EventGridModel::setAllExpanded(bool expanded)
{
    beginResetModel();
    m_arrangement.setAllExpanded(expanded);
    endResetModel();
}

bool EventGridModel::expandTo(qint32 position)
{
    // A position that already has a display row needs nothing opened, which spares the views a
    // reset.
    if (!m_arrangement.grouping() || m_arrangement.displayRowOfPosition(position) >= 0)
        return false;
    beginResetModel();
    const bool changed = m_arrangement.expandTo(position);
    endResetModel();
    return changed;
}

QString EventGridModel::cellText(int row, int column) const
{
    const GridArrangement::RowRef ref = m_arrangement.at(row);
    if (!ref.valid || column < 0 || column >= columnCount())
        return {};
    if (ref.group)
        return column == 0 ? groupCaption(ref.node) : QString();
    // QStringList::value gives an empty string when the reader delivered fewer texts than there
    // are columns.
    return rowTexts(ref.position).value(column);
}

QString EventGridModel::groupCaption(qint32 node) const
{
    const GridArrangement::GroupNode& n = m_arrangement.nodes()[static_cast<std::size_t>(node)];
    // The value as the rows show it: the text of the group's first row.
    const QString value = rowTexts(m_arrangement.positionAtSorted(n.begin)).value(n.column);
    const QString caption = n.column < columnCount()
                                ? m_columns[static_cast<std::size_t>(n.column)].caption
                                : QString();
    // The node covers the sorted rows from begin up to but not including end. With caption Level,
    // value Error, begin 10 and end 52 the result is "Level: Error (42)".
    return caption + QStringLiteral(": ") + value + QStringLiteral(" (") +
           QLocale().toString(n.end - n.begin) + QLatin1Char(')');
}

GridRowKey EventGridModel::keyOf(int row) const
{
    // The key names a row by data position or group path rather than by display row, so it can be
    // taken before a reset and given to rowOfKey afterwards to find the row again.
    const GridArrangement::RowRef ref = m_arrangement.at(row);
    GridRowKey key;
    if (!ref.valid)
        return key;
    if (ref.group)
        key.groupPath = m_arrangement.nodes()[static_cast<std::size_t>(ref.node)].path;
    else
        key.dataPosition = ref.position;
    return key;
}

int EventGridModel::rowOfKey(const GridRowKey& key) const
{
    if (key.dataPosition > 0)
        return m_arrangement.displayRowOfPosition(key.dataPosition);
    // A key with neither a position nor a path, as keyOf gives for a row that is not valid, leads
    // to no row.
    if (key.groupPath.isEmpty())
        return -1;
    return m_arrangement.displayRowOfNode(m_arrangement.nodeOfPath(key.groupPath));
}

int EventGridModel::rowCount(const QModelIndex& parent) const
{
    // Groups are ordinary rows told apart by their roles, so no index has children.
    return parent.isValid() ? 0 : m_arrangement.displayCount();
}

int EventGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant EventGridModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes that are out of range, have a parent or belong to another model, so the code
    // below can rely on the row and column.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GridArrangement::RowRef ref = m_arrangement.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (ref.group)
            return index.column() == 0 ? groupCaption(ref.node) : QString();
        return rowTexts(ref.position).value(index.column());
    case Qt::ToolTipRole:
    case RowNoteRole: {
        // The two roles differ when there is nothing to say: RowNoteRole gives an empty string,
        // while the tooltip gives an invalid value so that none pops up.
        if (ref.group || !m_noteReader)
            return role == RowNoteRole ? QVariant(QString()) : QVariant();
        const QString& note = rowNote(ref.position);
        if (note.isEmpty() && role == Qt::ToolTipRole)
            return {};
        return note;
    }
    case GroupRowRole:
        return ref.group;
    case DataPositionRole:
        // Data positions start at 1, so 0 can stand for a group row.
        return ref.group ? 0 : ref.position;
    case LevelRole:
        return ref.level;
    case ExpandedRole:
        return ref.group && m_arrangement.isExpanded(ref.node);
    default:
        return {};
    }
}

QVariant EventGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumnSpec& c = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return c.caption;
    if (role == ColumnKeyRole)
        return c.key;
    return {};
}

Qt::ItemFlags EventGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool EventGridModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_bound && m_source && m_source->canFetchMore();
}

void EventGridModel::fetchMore(const QModelIndex& parent)
{
    // Also guards the calls below, as canFetchMore is false without a source.
    if (!canFetchMore(parent))
        return;
    m_source->fetchMore();
    setRowCount(m_source->rowCount(), GridRowPlacement::Sorted);
}

const QStringList& EventGridModel::rowTexts(qint32 position) const
{
    // The reference points into a cache slot that later reads of other rows may reuse, so callers
    // should use or copy the text at once.
    return m_slotTexts[static_cast<std::size_t>(slotOf(position))];
}

const QString& EventGridModel::rowNote(qint32 position) const
{
    return m_slotNotes[static_cast<std::size_t>(slotOf(position))];
}

// The slot of the window cache that holds the row, read into the oldest one
// when none does.
int EventGridModel::slotOf(qint32 position) const
{
    const auto it = m_slotOf.constFind(position);
    if (it != m_slotOf.constEnd())
        return *it;
    // The slots are allocated at the first miss; position 0 marks a slot as free.
    if (m_slotTexts.empty()) {
        m_slotTexts.resize(kCacheRows);
        m_slotNotes.resize(kCacheRows);
        m_slotPosition.assign(kCacheRows, 0);
    }
    const int slot = m_nextSlot;
    // Slots are reused in a circle, so the row read longest ago goes first, however recently it
    // was looked up.
    m_nextSlot = (m_nextSlot + 1) % kCacheRows;
    // Without this the evicted row would still be found in the hash and would show the texts of
    // the row that took over its slot.
    if (m_slotPosition[static_cast<std::size_t>(slot)] != 0)
        m_slotOf.remove(m_slotPosition[static_cast<std::size_t>(slot)]);
    QStringList& texts = m_slotTexts[static_cast<std::size_t>(slot)];
    readTexts(position, texts);
    QString& note = m_slotNotes[static_cast<std::size_t>(slot)];
    note = !m_bound && m_noteReader && position >= 1 ? m_noteReader(position) : QString();
    m_slotPosition[static_cast<std::size_t>(slot)] = position;
    m_slotOf.insert(position, slot);
    return slot;
}

void EventGridModel::readTexts(qint32 position, QStringList& out) const
{
    // The list may be a reused slot, so it is emptied first; a position out of range then leaves
    // no old texts behind.
    out.clear();
    if (position < 1)
        return;
    if (!m_bound) {
        if (m_reader)
            m_reader(position, out);
        return;
    }
    if (!m_source || position > m_source->rowCount())
        return;
    // The source counts its rows from 0, so position 5 is source row 4.
    for (int c = 0; c < columnCount(); ++c)
        out.append(boundText(c, position - 1));
}

QString EventGridModel::boundText(int column, qint32 sourceRow) const
{
    const GridColumnSpec& c = m_columns[static_cast<std::size_t>(column)];
    // The shown-value reader may decline by returning no value, and then the source's own value is
    // formatted as usual.
    if (c.asksShownValue && m_shownReader) {
        if (const std::optional<QString> shown = m_shownReader(column, *m_source, sourceRow))
            return *shown;
    }
    return EventGrid::boundValueText(m_source->value(sourceRow, c.boundField));
}

QVariant EventGridModel::sortValue(qint32 position, int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    if (m_bound) {
        if (!m_source || position > m_source->rowCount())
            return {};
        const GridColumnSpec& c = m_columns[static_cast<std::size_t>(column)];
        // Columns whose text may be replaced sort by what the user sees; the others hand over the
        // source's value as it is.
        if (c.asksShownValue && m_shownReader)
            return boundText(column, position - 1);
        return m_source->value(position - 1, c.boundField);
    }
    if (m_sortReader) {
        QVariant v = m_sortReader(position, column);
        // An invalid value from the sort reader means it has none for this cell, and the displayed
        // text is used instead.
        if (v.isValid())
            return v;
    }
    // Looks into the cache without filling it: a sort visits many positions and would push out the
    // rows on screen. A miss goes to a one-row memo, so asking for several columns of the same row
    // reads it only once.
    const auto it = m_slotOf.constFind(position);
    if (it != m_slotOf.constEnd())
        return m_slotTexts[static_cast<std::size_t>(*it)].value(column);
    if (m_memoPosition != position) {
        readTexts(position, m_memoTexts);
        m_memoPosition = position;
    }
    return m_memoTexts.value(column);
}

void EventGridModel::clearCache() const
{
    // Emptying the hash is what makes the old texts unreachable; the slots keep their memory and
    // are overwritten as rows are read again. The memo has to go too, or sorting would use stale
    // texts.
    m_slotOf.clear();
    std::fill(m_slotPosition.begin(), m_slotPosition.end(), 0);
    m_nextSlot = 0;
    m_memoPosition = 0;
    m_memoTexts.clear();
}

} // namespace eventgrid
