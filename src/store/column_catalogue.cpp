/*
 * Holds the two fixed column tables and answers lookups in them by position or by key. Each table
 * is built once, on the first call of its accessor, and handed out by const reference, so the
 * column pointers that the lookups return stay valid. A column's own methods derive its starting
 * visibility and its caption from the row's data, where a null pointer means that the row has no
 * such entry.
 */
#include "store/column_catalogue.h"

#include <QLatin1String>

bool CatalogueColumn::defaultVisible() const
{
    // Only the exact text "1" means visible: in grid2, evtSrcHost starts shown and evtWkID, with
    // "0", starts hidden. Without the null test a column with no default would compare as empty
    // text and start hidden.
    return optionsDefault == nullptr || QLatin1String(optionsDefault) == QLatin1String("1");
}

QString CatalogueColumn::caption(const std::function<QString(long)>& resourceText) const
{
    // The fixed caption wins, so the 0 that such rows carry as captionId is never looked up as a
    // string number.
    if (fixedCaption)
        return QString::fromLatin1(fixedCaption);
    // Calling an empty std::function throws, so a caller without string resources gets an empty
    // caption instead.
    return resourceText ? resourceText(captionId) : QString();
}

ColumnCatalogue::ColumnCatalogue(QString gridName, std::vector<CatalogueColumn> columns)
    : m_gridName(std::move(gridName)), m_columns(std::move(columns))
{
}

// Rows must stay in position order, numbered from 1 without gaps, because byPosition turns the
// position straight into an index.
const ColumnCatalogue& ColumnCatalogue::local()
{
    // Every column of the local list is visible; the "Columns" settings do
    // not apply to it.
    static const ColumnCatalogue catalogue(
        QStringLiteral("grid"), {
                                    {1, "DateTime", 10, nullptr, "evtDate", 2000, nullptr, nullptr},
                                    {2, "ID", 11, nullptr, "evtID", 1200, nullptr, nullptr},
                                    {3, "EventType", 12, nullptr, "evtType", 0, nullptr, nullptr},
                                    {4, "Category", 13, nullptr, "evtCat", 0, nullptr, nullptr},
                                    {5, "Description", 14, nullptr, "evtDesc", 0, nullptr, nullptr},
                                    {6, "Severity", 15, nullptr, "evtSev", 0, nullptr, nullptr},
                                    {7, "Subject", 16, nullptr, "evtSubj", 0, nullptr, nullptr},
                                    {8, "Name", 17, nullptr, "evtName", 0, nullptr, nullptr},
                                    {9, "RefID", 18, nullptr, "evtRefID", 0, nullptr, nullptr},
                                });
    return catalogue;
}

const ColumnCatalogue& ColumnCatalogue::odbc()
{
    // Column 9 is filled by a lookup in `evt_nvp`, so it has no "Columns"
    // key of its own and always starts visible.
    static const ColumnCatalogue catalogue(
        QStringLiteral("grid2"),
        {
            {1, "evtDate", 10, nullptr, "evtDate", 2000, "evtDate", "1"},
            {2, "evtID", 11, nullptr, "evtID", 1200, "evtID", "1"},
            {3, "evtType", 12, nullptr, "evtType", 0, "evtType", "1"},
            {4, "evtCategory", 13, nullptr, "evtCategory", 0, "evtCategory", "1"},
            {5, "evtDesc", 14, nullptr, "evtDesc", 0, "evtDesc", "1"},
            {6, "evtSeverity", 15, nullptr, "evtSeverity", 0, "evtSeverity", "1"},
            {7, "evtSubj", 16, nullptr, "evtSubj", 0, "evtSubj", "1"},
            {8, "evtName", 17, nullptr, "evtName", 0, "evtName", "1"},
            {9, "evtRefID", 18, nullptr, "evtRefID", 0, nullptr, nullptr},
            {10, "evtWkID", 0, "Workstation ID", "evtWkID", 0, "evtWkID", "0"},
            {11, "evtWkDesc", 0, "Workstation Description", "evtWkDesc", 0, "evtWkDesc", "0"},
            {12, "evtWkLoc", 0, "Workstation Location", "evtWkLoc", 0, "evtWkLoc", "0"},
            {13, "evtOS", 0, "OS", "evtOS", 0, "evtOS", "0"},
            {14, "evtAgentDLLVer", 0, "Client Version", "evtAgentDLLVer", 0, "evtAgentDLLVer", "0"},
            {15, "evtSrcUser", 0, "Source User", "evtSrcUser", 0, "evtSrcUser", "0"},
            {16, "evtSrcIP", 0, "Source IP", "evtSrcIP", 0, "evtSrcIP", "0"},
            {17, "evtSrcHost", 0, "Source Host", "evtSrcHost", 0, "evtSrcHost", "1"},
            {18, "evtAgentDesc", 0, "Agent Description", "evtAgentDesc", 0, "evtAgentDesc", "0"},
            {19, "evtAgentID", 0, "Agent ID", "evtAgentID", 0, "evtAgentID", "0"},
            {20, "evtAgentVer", 0, "Agent Version", "evtAgentVer", 0, "evtAgentVer", "0"},
            {21, "ID", 0, "Record ID", "ID", 0, "ID", "0"},
        });
    return catalogue;
}

const CatalogueColumn* ColumnCatalogue::byPosition(int position) const
{
    // Tested before the subtraction: position 0 would become -1 and wrap to a huge index. In
    // grid2, position 21 reads index 20 and 22 gives nullptr.
    if (position < 1 || position > count())
        return nullptr;
    return &m_columns[static_cast<std::size_t>(position - 1)];
}

const CatalogueColumn* ColumnCatalogue::byKey(const QString& key) const
{
    // Keys are unique within a list but not across the two: "ID" is position 2 in `grid`, where it
    // shows evtID, and position 21 in `grid2`, where it is the record identifier. Ask the
    // catalogue that the key came from.
    for (const CatalogueColumn& column : m_columns) {
        if (key == QLatin1String(column.key))
            return &column;
    }
    return nullptr;
}

int ColumnCatalogue::positionOf(const QString& key) const
{
    const CatalogueColumn* column = byKey(key);
    // 0 can mean "not found" because positions start at 1; passed on to byPosition, it gives
    // nullptr.
    return column ? column->position : 0;
}
