#pragma once

#include "platform/event_grid_arrangement.h"
#include "platform/grid.h"

#include <QAbstractTableModel>
#include <QHash>

#include <functional>
#include <vector>

namespace eventgrid
{

// A flat table model over a GridArrangement: display row r is arrangement
// row r; group rows are rows of their own (flagged by GroupRowRole) rather
// than parents, because a tree view lays out one item per row of the whole
// model and the lists hold a million rows. data() reads a row through the
// feed (a small window of rows is cached) and returns its text.
//
// Changes are told to views as narrowly as they are true:
// - growth of a flat list by rows that sort before every other row: rows
//   inserted at the front (after every other row: at the end);
// - other growth of a flat list: rows inserted at the end, then, when they
//   are sorted in, a layout change that moves the persistent indexes by data
//   position;
// - a new sort of a flat list: a layout change;
// - expanding or collapsing one group: rows inserted or removed below it;
// - anything that changes the grouping, or a shrink: a reset (the grid
//   restores its current and top row by key afterwards).
class EventGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        GroupRowRole = Qt::UserRole + 1, // bool
        DataPositionRole,                // qint32, 0 for group rows
        LevelRole,                       // indentation level
        ExpandedRole,                    // bool, group rows
        ColumnKeyRole,                   // headerData: the column's key
        RowNoteRole,                     // QString, the row note reader's; empty for none
    };

    explicit EventGridModel(QObject* parent = nullptr);

    const std::vector<GridColumnSpec>& columns() const { return m_columns; }
    void clearColumns();
    void appendColumn(const GridColumnSpec& def);

    void setRowReader(GridRowReader reader, GridSortValueReader sortReader);
    void setRowSource(GridRowSource* source);
    void setShownValueReader(GridShownValueReader reader);
    bool isBound() const { return m_bound; }
    void setRowCount(qint32 rows, GridRowPlacement placement);
    qint32 dataRowCount() const { return m_arrangement.count(); }
    void refresh();

    void setKeys(std::vector<GridSortKey> sortKeys, std::vector<GridSortKey> groupKeys);
    void resort();
    void setTieOrder(Qt::SortOrder order);
    void setTieColumn(int column);
    void setFeedOrdered(bool on);
    void setSortKeyBlockReader(GridSortKeyBlockReader reader);
    void setRowNoteReader(GridRowNoteReader reader);

    const GridArrangement& arrangement() const { return m_arrangement; }
    GridArrangement::RowRef rowRef(int row) const { return m_arrangement.at(row); }
    void setExpanded(int row, bool expanded);
    void setAllExpanded(bool expanded);
    // Expands the groups around a position; true when that changed the rows.
    bool expandTo(qint32 position);

    // Row numbers here are 0-based, as in Qt.
    QString cellText(int row, int column) const;
    GridRowKey keyOf(int row) const;
    int rowOfKey(const GridRowKey& key) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // The texts of a row, from the window cache or read through the feed.
    const QStringList& rowTexts(qint32 position) const;
    // The note of a row, read with its texts.
    const QString& rowNote(qint32 position) const;
    int slotOf(qint32 position) const;
    void readTexts(qint32 position, QStringList& out) const;
    QString boundText(int column, qint32 sourceRow) const;
    QVariant sortValue(qint32 position, int column) const;
    QString groupCaption(qint32 node) const;
    void clearCache() const;
    void syncColumnTraits();
    // Runs change as a layout change when the list is flat before and after,
    // as a reset otherwise.
    void rearrange(const std::function<void()>& change, bool groupedAfter);

    std::vector<GridColumnSpec> m_columns;
    GridArrangement m_arrangement;

    bool m_bound = false;
    GridRowReader m_reader;
    GridSortValueReader m_sortReader;
    GridRowSource* m_source = nullptr;
    GridShownValueReader m_shownReader;
    GridRowNoteReader m_noteReader;

    // The window of rows read last: a few screens, replaced oldest first.
    static constexpr int kCacheRows = 512;
    mutable QHash<qint32, int> m_slotOf;
    mutable std::vector<qint32> m_slotPosition;
    mutable std::vector<QStringList> m_slotTexts;
    mutable std::vector<QString> m_slotNotes;
    mutable int m_nextSlot = 0;
    // The last row read for sort values, so that several key columns of one
    // row cost one read.
    mutable qint32 m_memoPosition = 0;
    mutable QStringList m_memoTexts;
};

} // namespace eventgrid
