#include "listview/event_lists.h"

#include "platform/component_error.h"
#include "platform/console_host.h"
#include "platform/grid.h"
#include "platform/profile.h"
#include "search/event_filter.h"
#include "store/code_words.h"
#include "store/column_catalogue.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>

namespace EventLists
{

namespace
{

// The keys of grid2 read from the "Columns" section, in reading order, with
// their defaults.
struct ColumnEntry {
    const char* key;
    const char* defaultValue;
};

const ColumnEntry entries[] = {
    {"ID", "0"},          {"evtDate", "1"},  {"evtSrcUser", "0"},   {"evtSrcIP", "0"},
    {"evtSrcHost", "1"},  {"evtID", "1"},    {"evtAgentDesc", "0"}, {"evtAgentID", "0"},
    {"evtAgentVer", "0"}, {"evtType", "1"},  {"evtCategory", "1"},  {"evtDesc", "1"},
    {"evtSeverity", "1"}, {"evtSubj", "1"},  {"evtName", "1"},      {"evtWkID", "0"},
    {"evtWkDesc", "0"},   {"evtWkLoc", "0"}, {"evtOS", "0"},        {"evtAgentDLLVer", "0"},
};

// The type and severity words sort and group by their codes' order, lowest
// first; the word for an unknown code comes before them.
QStringList rankedWords(int position, const TextLookup& text)
{
    if (position != 3 && position != 6)
        return {};
    const CodeWords w = codeWordsFrom(text);
    if (position == 3)
        return {w.other, w.type0, w.type1, w.type2};
    return {w.other, w.severity0, w.severity1to3, w.severity4to6, w.severity7to9};
}

// Grouped by severity the list shows High first, as the filter bar's
// toggles and a list sorted by the highest severity do.
Qt::SortOrder groupOrder(int position)
{
    return position == 6 ? Qt::DescendingOrder : Qt::AscendingOrder;
}

// The local list: positions 3, 6 and 9 come formatted from the row reader;
// the date column sorts by each record's date (read in one pass over the
// table by the list's key reader), whatever the record order.
GridColumnSpec localColumn(const CatalogueColumn& c, const TextLookup& text)
{
    GridColumnSpec def;
    def.key = QLatin1String(c.key);
    def.caption = c.caption(text);
    if (c.defaultWidth > 0)
        def.width = EventGrid::twipsToPixels(c.defaultWidth);
    if (c.position == 1)
        def.kind = GridColumnKind::DateTime;
    def.rankedTexts = rankedWords(c.position, text);
    def.groupOrder = groupOrder(c.position);
    return def;
}

// The database list: every column bound to its evt column; type, severity
// and the reference identifier ask for the shown value.
GridColumnSpec odbcColumn(const CatalogueColumn& c, const TextLookup& text)
{
    GridColumnSpec def;
    def.key = QLatin1String(c.key);
    def.caption = c.caption(text);
    def.boundField = QLatin1String(c.key);
    if (c.defaultWidth > 0)
        def.width = EventGrid::twipsToPixels(c.defaultWidth);
    if (c.position == 1)
        def.kind = GridColumnKind::DateTime;
    def.asksShownValue = c.position == 3 || c.position == 6 || c.position == 9;
    def.rankedTexts = rankedWords(c.position, text);
    def.groupOrder = groupOrder(c.position);
    return def;
}

void buildList(EventGrid& list, const ColumnCatalogue& catalogue, bool local, ConsoleHost* host,
               const TextLookup& text, FailureTrap& trap)
{
    trap([&] { list.clearColumns(); });
    trap([&] {
        list.setGroupByBoxVisible(true);
        list.setNavigatorVisible(true);
    });
    trap([&] {
        if (!host)
            RuntimeError::raise(RuntimeError::ObjectNotSet, RuntimeError::objectNotSetText());
        list.setBackColor(fromConsoleColor(host->GetShortcutBackColor()));
    });
    trap([&] {
        list.setGroupByBoxText(text(70));
        list.setNavigatorRecordText(text(71));
    });
    trap([&] {
        for (const CatalogueColumn& c : catalogue.columns())
            list.addColumn(local ? localColumn(c, text) : odbcColumn(c, text));
    });
    trap([&] { list.setSortKeys({GridSortKey{0, Qt::DescendingOrder}}); });
    // Rows equal on the keys the user sorts or groups by keep newest first:
    // in the local list by date and then record (a late record is older than
    // its position says), in the database list by the query's newest-first
    // order.
    if (local) {
        trap([&] {
            list.setTieOrder(Qt::DescendingOrder);
            list.setTieColumn(0);
        });
    }
    // The severity words carry their mark, whichever words the locale has.
    trap([&] {
        list.setColumnMarks(QLatin1String(catalogue.byPosition(6)->key), severityMarks(text));
    });
    // Widths in twips fitted the fonts of their day; the first screen's
    // texts in today's font decide, unless a saved layout does.
    trap([&] { list.fitColumnsToContents(QLatin1String(catalogue.byPosition(5)->key)); });
}

} // namespace

GridMarkReader severityMarks(const TextLookup& text)
{
    // The words of the severity bands (SeverityText); any other text, the
    // word for an unknown code among them, has no mark.
    static constexpr GridMark marks[severityBandCount] = {GridMark::High, GridMark::Medium,
                                                          GridMark::Low, GridMark::Information};
    const CodeWords words = codeWordsFrom(text);
    return [words](const QString& shown) {
        const int band = severityBandOfWord(shown, words);
        return band < 0 ? GridMark::None : marks[band];
    };
}

bool initGrid(EventGrid& grid, EventGrid& grid2, ConsoleHost* host, const TextLookup& text,
              const DebugWriter& writeDebug)
{
    FailureTrap trap(writeDebug, QStringLiteral("ERROR 190 - "));
    buildList(grid, ColumnCatalogue::local(), true, host, text, trap);
    buildList(grid2, ColumnCatalogue::odbc(), false, host, text, trap);
    return true;
}

void LoadLayouts(EventGrid& grid, EventGrid& grid2, const QString& folder,
                 const QString& optionsPath, const DebugWriter& writeDebug)
{
    FailureTrap trap(writeDebug, QStringLiteral("ERROR 140 - "));
    const QDir dir(folder);
    trap([&] {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("grid.dat"))))
            grid.loadLayout(dir.filePath(QStringLiteral("grid.dat")));
    });
    trap([&] {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("grid2.dat"))))
            grid2.loadLayout(dir.filePath(QStringLiteral("grid2.dat")));
    });
    for (const ColumnEntry& e : entries) {
        trap([&] {
            const QString key = QLatin1String(e.key);
            SetColumnVisibility(grid2, key,
                                Profile::readString(optionsPath, QStringLiteral("Columns"), key,
                                                    QLatin1String(e.defaultValue)));
        });
    }
}

void SaveLayouts(EventGrid& grid, EventGrid& grid2, const QString& folder,
                 const DebugWriter& writeDebug)
{
    FailureTrap trap(writeDebug, QStringLiteral("ERROR 150 - "));
    const QDir dir(folder);
    trap([&] { grid.setRowCount(0); });
    trap([&] { grid.saveLayout(dir.filePath(QStringLiteral("grid.dat"))); });
    trap([&] { grid2.saveLayout(dir.filePath(QStringLiteral("grid2.dat"))); });
}

void SetColumnVisibility(EventGrid& grid2, const QString& strColName, const QString& strVisible)
{
    grid2.setColumnVisible(strColName, strVisible == QLatin1String("1"));
}

QList<int> displayColumns(const EventGrid& list, bool all)
{
    QList<int> columns;
    for (int i = 0; i < list.columnCount(); ++i) {
        if (all || list.isColumnVisible(list.column(i).key))
            columns.append(i);
    }
    std::stable_sort(columns.begin(), columns.end(), [&list](int a, int b) {
        return list.columnVisualIndex(list.column(a).key) <
               list.columnVisualIndex(list.column(b).key);
    });
    return columns;
}

void ToggleGroupByBox(EventGrid& grid, EventGrid& grid2)
{
    const bool shown = !grid.isGroupByBoxVisible();
    grid.setGroupByBoxVisible(shown);
    grid2.setGroupByBoxVisible(shown);
}

void ToggleRecordNavigator(EventGrid& grid, EventGrid& grid2)
{
    const bool shown = !grid.isNavigatorVisible();
    grid.setNavigatorVisible(shown);
    grid2.setNavigatorVisible(shown);
}

QString checkedTools(const EventGrid& grid)
{
    QString tools;
    if (grid.isNavigatorVisible())
        tools += QStringLiteral("ID_Log_RecordNav") + QChar(0);
    if (grid.isGroupByBoxVisible())
        tools += QStringLiteral("ID_Log_GroupByBox") + QChar(0);
    return tools;
}

} // namespace EventLists

QStringList EventLists::columnCaptions(const EventGrid& list, bool all)
{
    QStringList captions;
    for (int c : displayColumns(list, all))
        captions.append(list.column(c).caption);
    return captions;
}

QStringList EventLists::columnKeys(const EventGrid& list, bool all)
{
    QStringList keys;
    for (int c : displayColumns(list, all))
        keys.append(list.column(c).key);
    return keys;
}

QStringList EventLists::rowTexts(const EventGrid& list, int row, bool all)
{
    QStringList values;
    if (row < 1 || row > list.displayRowCount())
        return values;
    for (int c : displayColumns(list, all))
        values.append(list.cellText(DisplayRow(row), c));
    return values;
}

bool EventLists::selectRow(EventGrid& list, int row)
{
    if (row < 1 || row > list.displayRowCount())
        return false;
    list.setCurrentRow(DisplayRow(row));
    return true;
}
