#pragma once

#include "platform/grid.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace eventgrid
{

// The sort values of one column for every data position, held only while a
// sort key or a grouping level needs them: 4 bytes a row for texts (an index
// into the column's distinct texts), 8 for numbers and date-times.
class ColumnKeys
{
public:
    enum class Form {
        Ranked,    // texts, ordered by text
        FirstSeen, // texts, ordered by the position they first appear at
        Numeric,   // numbers and date-times
    };
    // rankedTexts: texts that order by their place in this list, before
    // every other text (Ranked form only).
    ColumnKeys(int column, Form form, GridColumnKind kind, QStringList rankedTexts = {});

    int column() const { return m_column; }
    Form form() const { return m_form; }
    qint32 size() const;
    // The value of position size() + 1.
    void append(const QVariant& value);
    // Numeric form: the values of positions size() + 1 .. size() + n, given
    // as 64-bit numbers; INT64_MIN is a missing value.
    void appendNumbers(const std::int64_t* values, qint32 n);
    // Brings the order of the distinct texts up to date after appends.
    void finishAppend();
    // Comparable within the column; missing values compare lowest.
    double key(qint32 position) const;
    // Identifies the value for a group path.
    QString identity(qint32 position) const;
    // Numeric form: key(p) is numbers()[p - 1], for loops over every row.
    const double* numbers() const { return m_numbers.data(); }
    // Makes room for n values in all, when that is more than twice as many as
    // held: a first fill of many rows grows the array once, not by doubling.
    void reserveFor(qint32 n);
    // Texts: the number of distinct texts, so keys lie in 0 .. distinctCount() - 1.
    qint32 distinctCount() const { return static_cast<qint32>(m_distinct.size()); }

private:
    int m_column;
    Form m_form;
    GridColumnKind m_kind;
    QStringList m_rankedTexts;
    std::vector<quint32> m_ids;
    std::vector<QString> m_distinct;
    QHash<QString, quint32> m_idOf;
    std::vector<quint32> m_rank;
    bool m_ranksStale = false;
    std::vector<double> m_numbers;
};

// Turns a value into a number for sorting: a date-time into milliseconds
// since the epoch (a text is read in ISO form or in the locale's short forms),
// a number as it is; anything else is -infinity.
double numericSortValue(const QVariant& value, GridColumnKind kind);

// The order of the rows on screen, without Qt's models: data positions sorted
// by the keys, cut into groups, flattened into display rows with the
// collapsed groups left out. Display rows are 0-based here.
//
// Sorted index k (0-based) names the k-th row of the sort. Positions up to
// sortedCount() are in order; the positions after it (added with
// GridRowPlacement::Appended) follow in data position order, ungrouped, until
// mergeTail().
//
// When every key is a column that sorts in data position order (or there is
// no key), or when the one key is a number column whose values already rise
// with the position (a date column of records written in date order, found
// by one linear check), the order is computed from the position and no
// array is held:
//
//     descending, sortedCount 5, count 7:   k: 0 1 2 3 4 | 5 6
//                                           p: 5 4 3 2 1 | 6 7
//
// Otherwise a permutation of the positions is held (4 bytes a row) and the
// key columns' values (ColumnKeys). Growth reads only the new rows' keys and
// merges them into the permutation: a binary search for each new row and
// one move of the rows after the first place of insertion. Ungrouped and
// sorted descending on its first key, the permutation is held back to front
// (storage index 0 is the last display row), so that rows newer than every
// other, the usual growth, go on at the end of the array and show at the top.
//
// The tie column (the date of the local list) orders rows that are equal
// on every key, before the data position does, in the tie order: it is the
// last key of every sort.
//
// Groups are ranges of sorted indices, kept in display (depth-first) order.
// The display is a short list of items, each a group row or a run of data
// rows, found by binary search; its size is the number of groups, not rows.
class GridArrangement
{
public:
    using KeyReader = std::function<QVariant(qint32 position, int column)>;
    // Fills keys[0 .. count - 1] with the values of one column for positions
    // first .. first + count - 1; false when it does not serve that column.
    using KeyBlockReader =
        std::function<bool(int column, qint32 first, qint32 count, std::int64_t* keys)>;
    struct ColumnTraits {
        GridColumnKind kind = GridColumnKind::Text;
        bool positionOrder = false;
        QStringList rankedTexts;
    };
    struct GroupNode {
        int level = 0;
        int column = 0;
        qint32 begin = 0; // sorted index range [begin, end)
        qint32 end = 0;
        qint32 parent = -1;
        qint32 subtreeEnd = 0; // index of the first node after this node's subtree
        QString path;
        qint32 item = -1;     // display item of the group row, -1 when hidden
        qint32 dataItem = -1; // display item of its data rows (innermost level), -1 when hidden
    };
    struct RowRef {
        bool valid = false;
        bool group = false;
        qint32 position = 0; // data rows
        qint32 node = -1;    // group rows
        int level = 0;       // indentation
    };

    void setKeyReader(KeyReader reader) { m_reader = std::move(reader); }
    void setKeyBlockReader(KeyBlockReader reader) { m_blockReader = std::move(reader); }
    void setColumns(std::vector<ColumnTraits> columns);
    void setSortKeys(std::vector<GridSortKey> keys) { m_sortKeys = std::move(keys); }
    void setGroupKeys(std::vector<GridSortKey> keys) { m_groupKeys = std::move(keys); }
    const std::vector<GridSortKey>& sortKeys() const { return m_sortKeys; }
    const std::vector<GridSortKey>& groupKeys() const { return m_groupKeys; }
    void setTieOrder(Qt::SortOrder order) { m_tieDescending = order == Qt::DescendingOrder; }
    // -1: ties go by data position alone.
    void setTieColumn(int column) { m_tieColumn = column; }
    int tieColumn() const { return m_tieColumn; }
    // The feed gives its rows in the order of the grouping levels and the
    // sort keys already: the order is the data position order, and only
    // the grouping levels' values are read (to cut the groups).
    void setFeedOrdered(bool on) { m_feedOrdered = on; }
    bool feedOrdered() const { return m_feedOrdered; }

    // Rebuilds everything for count rows: keys read again, sorted, grouped.
    void rebuild(qint32 count);
    // Re-sorts and regroups after the keys changed, reading only the key
    // columns not held yet.
    void rearrange();
    // Reads the keys of the positions count()+1 .. count and tells whether
    // they come in order after every row there: no grouping, no pending
    // tail, and each new row sorting next to the one before it at the end
    // of the order as held (see inOrderAtFront).
    bool appendsInOrder(qint32 count);
    // Where rows appended in order show: at the top (true) or at the bottom.
    bool inOrderAtFront() const { return m_computed ? m_computedDescending : m_permReversed; }
    // Adds the positions count()+1 .. count: in their places when inOrder
    // (as appendsInOrder found), else as the unsorted tail.
    void append(qint32 count, bool inOrder);
    bool hasTail() const { return m_sortedCount < m_count; }
    // Sorts the tail into place and regroups.
    void mergeTail();

    bool grouping() const { return !m_groupKeys.empty(); }
    bool hasPermutation() const { return !m_computed; }
    std::size_t keyColumnsHeld() const { return m_keys.size(); }

    qint32 count() const { return m_count; }
    qint32 sortedCount() const { return m_sortedCount; }
    qint32 displayCount() const { return m_displayCount; }
    RowRef at(qint32 displayRow) const;
    // -1 when the position is no row or lies in a collapsed group.
    qint32 displayRowOfPosition(qint32 position) const;
    qint32 displayRowOfNode(qint32 node) const;
    qint32 positionAtSorted(qint32 k) const;
    qint32 sortedIndexOf(qint32 position) const;

    const std::vector<GroupNode>& nodes() const { return m_nodes; }
    bool isExpanded(qint32 node) const;
    // Display rows a change of one node's state adds (positive) or removes.
    qint32 expansionDelta(qint32 node, bool expanded);
    void setExpanded(qint32 node, bool expanded);
    void setAllExpanded(bool expanded);
    qint32 nodeOfPath(const QString& path) const;
    // Expands the groups around a position; true when something changed.
    bool expandTo(qint32 position);
    // The innermost group holding a sorted index, -1 outside the groups.
    qint32 leafOfSorted(qint32 k) const;

private:
    struct EffectiveKey {
        const ColumnKeys* keys; // nullptr: data position order
        bool descending;
    };
    struct Item {
        qint32 start;
        qint32 length;
        qint32 node; // -1 for a run of data rows
        qint32 sortedBegin;
        int level;
    };

    void ensureKeys();
    void extendKeys();
    void buildEffectiveKeys();
    void sortAll();
    // The positions ordered by one number column ascending, ties by position
    // ascending when the column's direction is the tie order and descending
    // otherwise: exactly the held order of a sort on that column alone.
    // Empty, and true returned, when that order is the position order.
    bool numberOrder(const ColumnKeys& keys, bool descending, std::vector<qint32>& out) const;
    void stableSortByKeys(std::vector<qint32>& order, std::size_t keyCount) const;
    // The storage order of the permutation.
    bool storedLess(qint32 a, qint32 b) const { return m_permReversed ? less(b, a) : less(a, b); }
    void buildGroups();
    void buildItems();
    bool less(qint32 a, qint32 b) const;
    bool tieLess(qint32 a, qint32 b) const;

    KeyReader m_reader;
    KeyBlockReader m_blockReader;
    int m_tieColumn = -1;
    bool m_feedOrdered = false;
    std::vector<ColumnTraits> m_columns;
    std::vector<GridSortKey> m_sortKeys;
    std::vector<GridSortKey> m_groupKeys;
    bool m_tieDescending = false;

    std::map<int, std::unique_ptr<ColumnKeys>> m_keys;
    std::vector<EffectiveKey> m_effective;
    std::vector<const ColumnKeys*> m_groupLevels;

    qint32 m_count = 0;
    qint32 m_sortedCount = 0;
    bool m_computed = true;
    bool m_computedDescending = false;
    // The number column whose values were found in position order, making
    // the order computed; nullptr when position-order columns make it so.
    const ColumnKeys* m_orderKeys = nullptr;
    bool m_permReversed = false;
    std::vector<qint32> m_perm;

    std::vector<GroupNode> m_nodes;
    std::vector<qint32> m_leaves; // innermost nodes, by begin
    bool m_defaultExpanded = false;
    QSet<QString> m_toggled; // paths whose state differs from m_defaultExpanded
    std::vector<Item> m_items;
    qint32 m_displayCount = 0;
};

} // namespace eventgrid
