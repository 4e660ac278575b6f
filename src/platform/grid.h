#pragma once

#include "platform/grid_feed.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "platform/row_numbers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemModel;
class QMenu;
class QTableView;

// The event lists' grid: a table of rows with columns by key, sort keys,
// group rows that expand and collapse, a group-by box above the rows and a
// record navigator below them, layouts saved to and loaded from a file.
//
// Rows come from one of two feeds:
// - unbound: the grid knows only a row count and asks a row reader for the
//   texts of a row when it shows that row;
// - bound: the grid shows the rows of a GridRowSource (plain values, no SQL).
//
// Data positions (DataPosition) name the rows of the feed, 1-based: unbound
// position p is the row the reader is asked for with p; bound position p is
// source row p - 1. Display rows (DisplayRow) are the rows on screen, group
// rows included, 1-based in this interface; 0 means "no row". A display row
// changes with every sort, grouping, expansion and growth; a data position
// does not. EventGrid's interface takes and gives each as its own type
// (platform/row_numbers.h); the feeds' readers below still speak in plain
// numbers, which are data positions (or source rows, where so named).
//
// Everything runs on the user-interface thread; no method blocks beyond the
// row reads it makes.

// A mark a column's cells can carry before their text, in the list's
// palette and with a shape of its own (see setColumnMarks).
// Unreadable is the mark of a row with a note (see setRowNoteReader).
enum class GridMark { None, Information, Low, Medium, High, Unreadable };
// The mark of a cell, from its shown text.
using GridMarkReader = std::function<GridMark(const QString& shownText)>;

// Where setRowCount puts rows added at the end of the feed.
enum class GridRowPlacement {
    Sorted,   // into the grid's sort order and grouping at once
    Appended, // after every other row, in data position order, until resort()
};

namespace eventgrid
{
class ColumnFitter;
class EventGridModel;
class EventGridView;
class GroupByBox;
class RecordNavigator;
} // namespace eventgrid

class EventGrid : public QWidget
{
    Q_OBJECT
public:
    explicit EventGrid(QWidget* parent = nullptr);
    ~EventGrid() override;

    // 2000 twips make 133 pixels at 96 dots per inch.
    static int twipsToPixels(int twips, qreal dotsPerInch = 96.0);

    // --- Columns ---------------------------------------------------------
    // Removes every column, sort key and grouping level.
    void clearColumns();
    // Adds a column after the others and returns its index. A key that is
    // already a column key throws ComponentError.
    int addColumn(const GridColumnSpec& def);
    int columnCount() const;
    // The index of a key, -1 when no column has it.
    int columnIndex(const QString& key) const;
    // The column with that index as it is now (width and visibility included).
    GridColumnSpec column(int index) const;
    // What a bound column shows of a value when no shown-value reader gives
    // its text: a date-time in the General Date form, a date in the locale's
    // short form, anything else as its text. For rows read beside the
    // grid's own source that must read as the grid shows them.
    static QString boundValueText(const QVariant& value);
    // These throw ComponentError (9, subscript out of range) for a key that
    // names no column.
    void setColumnVisible(const QString& key, bool visible);
    bool isColumnVisible(const QString& key) const;
    void setColumnWidth(const QString& key, int pixels);
    int columnWidth(const QString& key) const;
    // Place of the column on screen, 0 leftmost.
    int columnVisualIndex(const QString& key) const;
    void moveColumn(const QString& key, int visualIndex);
    // When the first rows are shown, sizes each shown column to its header
    // and the widest text on screen in the grid's font, never narrower than
    // its width now; the column of fillKey then takes the width the others
    // leave, also as the grid is resized; when the others would leave it
    // less than a third, the widest of them give way (never a date-time
    // column). Ends when the user drags a width
    // or a layout is loaded. An unknown fillKey fills nothing.
    void fitColumnsToContents(const QString& fillKey);
    bool isFittingColumns() const;
    // Whether the column's width is automatic: the one it was made with or
    // the fit's (above), not one the user dragged or a call set. The layout
    // file keeps it, with the locale and font of the fit that ran last.
    bool isColumnWidthFitted(const QString& key) const;
    // The cells of the column of key show the mark reader gives their text,
    // as a glyph before it; an empty reader takes the marks away. Throws
    // ComponentError 9 for a key that names no column. clearColumns drops
    // every column's marks.
    void setColumnMarks(const QString& key, GridMarkReader reader);
    // The column chooser the header's right click opens: one checkable
    // entry per column, in screen order, that shows or hides it (the last
    // shown column cannot be hidden). Filled anew at each call; owned by
    // the grid. What it changes is part of the layout file.
    QMenu* columnChooser();

    // --- Feeds -----------------------------------------------------------
    // Unbound mode: rows come from reader; sortReader is optional. The row
    // count becomes 0.
    void setRowReader(GridRowReader reader, GridSortValueReader sortReader = {});
    // Unbound mode: where a sort takes whole runs of a column's values. Set
    // after setRowReader; kept across setRowCount.
    void setSortKeyBlockReader(GridSortKeyBlockReader reader);
    // Unbound mode: the notes of rows. A row with a note carries the
    // Unreadable mark before the text of its first shown column, and its
    // cells show the note as their tooltip. Set after setRowReader; an
    // empty reader takes the notes away.
    void setRowNoteReader(GridRowNoteReader reader);
    // The note of a display row, empty for none and for a group row.
    QString rowNote(DisplayRow row) const;
    // Unbound mode: the number of rows. Growing keeps the rows there and reads
    // only the new rows' sort values where a sort or grouping needs them;
    // shrinking rebuilds. Cached row texts are dropped either way, so the
    // rows shown are read again.
    void setRowCount(qint32 rows, GridRowPlacement placement = GridRowPlacement::Sorted);
    // Data rows (group rows not counted).
    qint32 rowCount() const;
    // Bound mode: rows come from source, which must outlive the grid or be
    // replaced first; nullptr leaves the grid empty.
    void setRowSource(GridRowSource* source);
    void setShownValueReader(GridShownValueReader reader);
    bool isBound() const;
    // Forgets every cached text and sort value and reads the feed again
    // (bound: the source's row count too). Current and top rows are kept by
    // data position where they still exist.
    void refresh();

    // --- Sorting and grouping --------------------------------------------
    // Rows sort by the grouping levels first, then by the sort keys; rows
    // equal on all keys go by the tie column, then by data position, both in
    // the tie order.
    void setSortKeys(const QList<GridSortKey>& keys);
    QList<GridSortKey> sortKeys() const;
    // Sorts rows added with GridRowPlacement::Appended into place.
    void resort();
    void setTieOrder(Qt::SortOrder order);
    // The column whose values order rows equal on every key (-1, the
    // default: none). It is also the order when no key is set.
    void setTieColumn(int column);
    // The feed gives its rows in the order of the grouping levels and then
    // the sort keys (a database ordering the whole result): the grid keeps
    // the data position order and only cuts the groups. Whoever sets this
    // orders the feed anew on keysChanged.
    void setFeedOrdered(bool on);
    bool isFeedOrdered() const;
    // Grouping levels, outermost first. Each level adds group rows showing
    // the column's caption, the value and the number of rows in the group.
    void setGroupKeys(const QList<GridSortKey>& keys);
    QList<GridSortKey> groupKeys() const;
    // Inserts a level at place at (-1: innermost). A column already grouped
    // moves there.
    void addGroupKey(int column, Qt::SortOrder order = Qt::AscendingOrder, int at = -1);
    void removeGroupKey(int column);

    // --- Rows --------------------------------------------------------------
    // Rows on screen including group rows (inside collapsed groups not counted).
    qint32 displayRowCount() const;
    DisplayRow currentRow() const;
    void setCurrentRow(DisplayRow row);
    // 0 when there is no current row or it is a group row.
    DataPosition currentDataPosition() const;
    // Makes the row of a data position current, expanding the groups around
    // it. Returns its display row, 0 when the position is not a row.
    DisplayRow setCurrentByDataPosition(DataPosition dataPosition);
    // The row shown at the top of the visible area, 0 when the grid is empty.
    DisplayRow topRow() const;
    void setTopRow(DisplayRow row);
    // The data position of the top row; for a group row at the top, the
    // first data row below it; 0 when there is none.
    DataPosition topDataPosition() const;
    // Scrolls so that the row of a data position is the top row (as far as the
    // grid can scroll). Does nothing for a position that is not shown.
    void scrollToTop(DataPosition dataPosition);
    // The display row under a point in this widget's coordinates, 0 for none.
    DisplayRow rowAt(int x, int y) const;
    // The display order, as a bulk reader of the list needs it: display row
    // r maps to the data position dataPositionOfRow(r), 0 for a group row.
    DataPosition dataPositionOfRow(DisplayRow row) const;          // 0 for group rows and no row
    DisplayRow rowOfDataPosition(DataPosition dataPosition) const; // 0 when not shown
    bool isGroupRow(DisplayRow row) const;
    // False for data rows and no row.
    bool isExpanded(DisplayRow row) const;
    // Expands or collapses a group row; does nothing for other rows.
    void setExpanded(DisplayRow row, bool expanded);
    void expandAll();
    void collapseAll();
    // The text of a cell as shown (a group row shows its caption in column 0).
    QString cellText(DisplayRow row, int column) const;
    // The text of the data row's cell under a point in this widget's
    // coordinates; empty for a group row, a header or no cell.
    QString cellTextAt(int x, int y) const;

    // --- Selection and copy --------------------------------------------------
    // Rows select one at a time, or as ranges with Shift and Ctrl; the
    // current row (the one the detail follows) is the row clicked last.
    // The selected display rows in screen order, group rows included.
    QList<DisplayRow> selectedRows() const;
    // The selected data rows (the current row when none is selected) as
    // tab-separated text: a line of the shown columns' captions in screen
    // order, then one line per row, each cell as it shows, a tab or a line
    // break in it a blank (clipboardText), so every event is one line.
    QString selectionText() const;
    // Puts selectionText() on the clipboard; Ctrl+C in the rows does this.
    void copySelection();

    // --- Arrivals ------------------------------------------------------------
    // Rows at data positions first to last carry the mark of rows that
    // arrived: full until the user has seen them on screen with the window
    // active, then fading for a few seconds.
    void markArrivals(DataPosition firstPosition, DataPosition lastPosition);
    // The marked positions move by delta (a bound list read anew with new
    // rows in front); marks moved below position 1 are dropped.
    void shiftArrivals(qint32 delta);
    void clearArrivals();
    // 1 for an arrival not seen yet, falling to 0 as it fades; 0 for none.
    qreal arrivalStrength(DataPosition dataPosition) const;
    // Milliseconds of a steady clock, for the fade; tests give their own.
    void setArrivalClock(std::function<qint64()> clock);
    GridRowKey rowKey(DisplayRow row) const;
    DisplayRow rowOfKey(const GridRowKey& key) const;

    // --- The grid's own controls -----------------------------------------
    // Puts strip (owned by the grid from then on) above the group-by box,
    // the rows' first neighbour on top: a strip about the rows that moves
    // and hides with them.
    void setTopStrip(QWidget* strip);
    QWidget* topStrip() const { return m_topStrip; }
    void setGroupByBoxVisible(bool visible);
    // The state set last, also while the grid itself is hidden.
    bool isGroupByBoxVisible() const { return m_groupByBoxShown; }
    void setNavigatorVisible(bool visible);
    bool isNavigatorVisible() const { return m_navigatorShown; }
    // The group-by box's text while no column is grouped.
    void setGroupByBoxText(const QString& text);
    // The navigator's word before "n / m".
    void setNavigatorRecordText(const QString& text);
    // A note the owner keeps after "n / m" (how many rows a filter or a
    // query matches); empty for none. A link in it emits
    // navigatorLinkActivated.
    void setNavigatorNote(const QString& note);
    QString navigatorNote() const;
    // Shows bar above the group-by box, inside the grid's own area (the grid
    // takes it over from whatever held it); nullptr removes the bar shown.
    void setTopBar(QWidget* bar);
    void setBackColor(const QColor& color);
    QColor backColor() const;

    // Nested: painting resumes when every suspend has been resumed.
    void suspendRepaint();
    void resumeRepaint();

    // --- Layout files ----------------------------------------------------
    // Column order, widths, visibility, sort keys and grouping, as versioned
    // JSON, with the columns whose widths the fit gave and the locale and
    // font it fitted them for. Throws ComponentError when the file cannot
    // be written.
    void saveLayout(const QString& path) const;
    // Applies a saved layout: every width as saved. Only when the file's
    // fit was for another locale or font are the widths it fitted fitted
    // again (the others stay the user's). A missing file throws
    // ComponentError 53, an unreadable or malformed one ComponentError 75
    // or 380; the grid is then unchanged. Columns named in the file but not
    // in the grid are skipped. Files of the first version, which do not
    // say which widths were fitted, keep every width.
    void loadLayout(const QString& path);

    // For tests and the headless console.
    QAbstractItemModel* model() const;
    QTableView* view() const;
    QWidget* groupByBox() const;
    QWidget* navigator() const;
    QString navigatorText() const;

signals:
    // The current row changed, by the user or by a call.
    void currentRowChanged();
    // A mouse button was released over the rows; x and y in this widget's
    // coordinates.
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    // A key was pressed in the rows; the grid then handles it as usual.
    void keyPressed(int key, Qt::KeyboardModifiers modifiers);
    // A link in the navigator's note was clicked.
    void navigatorLinkActivated(const QString& link);
    // The sort keys or the grouping levels changed (a header click, the
    // group-by box, a call, a layout loaded).
    void keysChanged();

private:
    void onHeaderClicked(int section);
    void onColumnDropped(const QString& key, int at);
    void updateSortIndicator();
    void updateGroupByBox();
    void updateNavigator();
    void restoreSelection();
    int requireColumn(const QString& key) const;
    GridRowKey topKey() const;

    eventgrid::EventGridModel* m_model;
    eventgrid::EventGridView* m_view;
    eventgrid::GroupByBox* m_groupBox;
    eventgrid::RecordNavigator* m_navigator;
    bool m_groupByBoxShown = true;
    bool m_navigatorShown = true;
    int m_suspendDepth = 0;
    GridRowKey m_savedCurrent;
    GridRowKey m_savedTop;
    // The selected data positions across a reset; a range too large to
    // keep row by row is let go (the current row stays).
    std::vector<qint32> m_savedSelection;
    // Starts a fit of the columns in only (all when empty), from the widths
    // the columns were made with.
    void startFit(int fillColumn, const QList<int>& only);

    eventgrid::ColumnFitter* m_fitter = nullptr;
    // Logical columns whose widths are automatic (isColumnWidthFitted), and
    // the locale and font of the fit that gave them; empty while no fit has
    // run (the widths are then those the columns were made with).
    QList<int> m_fittedColumns;
    QString m_fitLocale;
    QString m_fitFont;
    QString m_fillKey;
    QWidget* m_topStrip = nullptr;
    QMenu* m_columnMenu = nullptr;
};
