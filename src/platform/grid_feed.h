#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What the event lists' grid is fed with, and what a store or a list gives
// it: the columns and their sort keys, the rows of a bound grid, the row
// readers of an unbound one, and the key of a row. QtCore only, so that a
// store can serve the grid without linking the widgets; the grid itself is
// in platform/grid.h.
//
// Data positions name the rows of the feed, 1-based: unbound position p is
// the row the reader is asked for with p; bound position p is source row
// p - 1.

// What a column's values are, for sorting and for the text of bound values.
enum class GridColumnKind {
    Text,     // sorts by text, ignoring letter case first
    Number,   // sorts by numeric value
    DateTime, // sorts by the real date-time, whatever the shown text looks like
};

struct GridColumnSpec {
    QString key;     // unique within the grid, compared exactly
    QString caption; // header text
    int width = -1;  // pixels; -1 keeps the grid's default width
    bool visible = true;
    GridColumnKind kind = GridColumnKind::Text;
    // The column's order is the data position order: ascending on this column
    // is ascending data position. Sorting on it then reads no row at all.
    bool sortsInDataPositionOrder = false;
    // Text columns: texts that sort and group in this order (a rank, such as
    // the severity words from lowest to highest), before any other text.
    QStringList rankedTexts;
    // The direction a grouping level on this column takes when the user
    // drops the column into the group-by box (a severity: highest first).
    Qt::SortOrder groupOrder = Qt::AscendingOrder;
    // Bound mode: the source field this column shows.
    QString boundField;
    // Bound mode: the grid asks the shown-value reader for this column's text
    // instead of showing the bound value.
    bool asksShownValue = false;
};

// A sort key or a grouping level: a column (0-based index in the order the
// columns were added) and a direction.
struct GridSortKey {
    int column = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const GridSortKey& o) const { return column == o.column && order == o.order; }
};

// The rows of a bound grid: plain values by row and field. Implementations
// may fetch their rows in batches; the grid asks for more when the user
// scrolls to the end. Row 0 is data position 1.
class GridRowSource
{
public:
    virtual ~GridRowSource();
    // Rows available now.
    virtual qint32 rowCount() const = 0;
    virtual bool canFetchMore() const { return false; }
    // Makes more rows available; rowCount() grows or stays.
    virtual void fetchMore() {}
    // The value of one field of a row; an invalid QVariant for a null or an
    // unknown field. Dates come as QDateTime, numbers as numbers.
    virtual QVariant value(qint32 row, const QString& field) const = 0;
};

// A GridRowSource over rows held in memory, for tests and small fixed lists.
// Rows are given as maps from field to value.
class InMemoryGridRowSource : public GridRowSource
{
public:
    InMemoryGridRowSource() = default;
    explicit InMemoryGridRowSource(std::vector<QVariantMap> rows) : m_rows(std::move(rows)) {}
    void append(QVariantMap row) { m_rows.push_back(std::move(row)); }
    qint32 rowCount() const override { return static_cast<qint32>(m_rows.size()); }
    QVariant value(qint32 row, const QString& field) const override;

private:
    std::vector<QVariantMap> m_rows;
};

// Unbound mode: fills values with the texts of the row at a data position,
// one per column in the order the columns were added. Fewer values leave the
// remaining cells empty.
using GridRowReader = std::function<void(qint32 dataPosition, QStringList& values)>;
// Unbound mode, optional: a note on the row at a data position that the
// row's texts cannot give (why it could not be read), empty for none. Asked
// once each time the grid reads the row's texts, right after the row
// reader. A row with a note carries a mark and shows the note as its
// tooltip.
using GridRowNoteReader = std::function<QString(qint32 dataPosition)>;
// Unbound mode, optional: the sort value of one column of a row (QDateTime
// for a date-time column, a number for a number column). An invalid result,
// or no reader, makes the grid sort by the row's text instead (a date-time
// text is then read in the grid's locale).
using GridSortValueReader = std::function<QVariant(qint32 dataPosition, int column)>;
// Unbound mode, optional: the sort values of one number or date-time column
// for a run of rows in one call, so that a sort reads what it needs in one
// pass instead of row by row. Fills keys[0 .. count - 1] for the data
// positions first .. first + count - 1, as numbers that order as the values
// (a date-time as milliseconds; INT64_MIN for a missing value), and returns
// true; false when it does not serve that column, which is then read row by
// row.
using GridSortKeyBlockReader =
    std::function<bool(int column, qint32 first, qint32 count, std::int64_t* keys)>;
// Bound mode: the text to show in a column marked asksShownValue, or nothing
// to show the bound value.
using GridShownValueReader = std::function<std::optional<QString>(
    int column, const GridRowSource& source, qint32 sourceRow)>;

// What identifies a row across changes of the arrangement.
struct GridRowKey {
    qint32 dataPosition = 0; // a data row, or 0
    QString groupPath;       // a group row when dataPosition is 0; empty for none
    bool isNull() const { return dataPosition == 0 && groupPath.isEmpty(); }
};
