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

namespace eventgrid {

// The sort values of one column for every data position, held only while a
// sort key or a grouping level needs them: 4 bytes a row for texts (an index
// into the column's distinct texts), 8 for numbers and date-times.
class ColumnKeys {
public:
    enum class Form {
        Ranked,    // texts, ordered by text
        FirstSeen, // texts, ordered by the position they first appear at
        Numeric,   // numbers and date-times
    };
    ColumnKeys(int column, Form form, GridColumnKind kind);

    int column() const { return m_column; }
    Form form() const { return m_form; }
    qint32 size() const;
    // The value of position size() + 1.
    void append(const QVariant& value);
    // Brings the order of the distinct texts up to date after appends.
    void finishAppend();
    // Comparable within the column; missing values compare lowest.
    double key(qint32 position) const;
    // Identifies the value for a group path.
    QString identity(qint32 position) const;

private:
    int m_column;
    Form m_form;
    GridColumnKind m_kind;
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
// no key), the order is computed from the position and no array is held:
//
//     descending, sortedCount 5, count 7:   k: 0 1 2 3 4 | 5 6
//                                           p: 5 4 3 2 1 | 6 7
//
// Otherwise a permutation of the positions is held (4 bytes a row) and the
// key columns' values (ColumnKeys). Growth reads only the new rows' keys and
// merges them into the permutation.
//
// Groups are ranges of sorted indices, kept in display (depth-first) order.
// The display is a short list of items, each a group row or a run of data
// rows, found by binary search; its size is the number of groups, not rows.
class GridArrangement {
public:
    using KeyReader = std::function<QVariant(qint32 position, int column)>;
    struct ColumnTraits {
        GridColumnKind kind = GridColumnKind::Text;
        bool positionOrder = false;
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
    void setColumns(std::vector<ColumnTraits> columns);
    void setSortKeys(std::vector<GridSortKey> keys) { m_sortKeys = std::move(keys); }
    void setGroupKeys(std::vector<GridSortKey> keys) { m_groupKeys = std::move(keys); }
    const std::vector<GridSortKey>& sortKeys() const { return m_sortKeys; }
    const std::vector<GridSortKey>& groupKeys() const { return m_groupKeys; }
    void setTieOrder(Qt::SortOrder order) { m_tieDescending = order == Qt::DescendingOrder; }

    // Rebuilds everything for count rows: keys read again, sorted, grouped.
    void rebuild(qint32 count);
    // Re-sorts and regroups after the keys changed, reading only the key
    // columns not held yet.
    void rearrange();
    // True when growth by appended rows only adds display rows at the front
    // and moves no other row: no grouping, no pending tail, computed order
    // descending.
    bool growsAtFront() const;
    // Adds the positions count()+1 .. count: at the front when growsAtFront()
    // and atFront, else as the unsorted tail (an ascending computed order with
    // no grouping takes them in order at once).
    void append(qint32 count, bool atFront);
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
    void sortRange(std::vector<qint32>::iterator first, std::vector<qint32>::iterator last) const;
    void buildGroups();
    void buildItems();
    bool less(qint32 a, qint32 b) const;
    bool tieLess(qint32 a, qint32 b) const;

    KeyReader m_reader;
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
    std::vector<qint32> m_perm;

    std::vector<GroupNode> m_nodes;
    std::vector<qint32> m_leaves; // innermost nodes, by begin
    bool m_defaultExpanded = false;
    QSet<QString> m_toggled; // paths whose state differs from m_defaultExpanded
    std::vector<Item> m_items;
    qint32 m_displayCount = 0;
};

} // namespace eventgrid
