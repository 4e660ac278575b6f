/*
 * Pins down the two column lists, the local grid and the ODBC grid: order, keys, bound fields,
 * captions, widths and default visibility. An attribute of the whole list is joined into one
 * string, so a column that is moved, missing or added shows up in a single comparison. Captions go
 * through a stub lookup that turns an id into "#id", which separates captions taken from resources
 * from those fixed in the catalogue. The lookups by key and by position are checked at their
 * limits.
 */
#include "store/column_catalogue.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace
{

// Joins one attribute of every column, in catalogue order, into one string.
template <typename Attribute> QString joined(const ColumnCatalogue& catalogue, Attribute attribute)
{
    // Parts are joined with a bar, so an empty attribute still leaves its separator and the
    // columns behind it keep their places in the expected text.
    QStringList parts;
    for (const CatalogueColumn& column : catalogue.columns())
        parts << attribute(column);
    return parts.join(QLatin1Char('|'));
}

QString resourceText(long id)
{
    // Id 10 gives "#10", a text no fixed caption has, so the expected strings show which columns
    // ask the lookup.
    return QStringLiteral("#") + QString::number(id);
}

QString text(const char* value)
{
    // A null pointer shows as "-", which keeps a column without a key or default apart from one
    // whose text is empty.
    return value ? QString::fromLatin1(value) : QStringLiteral("-");
}

TEST(ColumnCatalogue, LocalGridHasNineColumnsInTheirFixedOrder)
{
    const ColumnCatalogue& grid = ColumnCatalogue::local();
    EXPECT_EQ(grid.gridName(), QStringLiteral("grid"));
    ASSERT_EQ(grid.count(), 9);
    EXPECT_EQ(joined(grid, [](const CatalogueColumn& c) { return text(c.key); }),
              "DateTime|ID|EventType|Category|Description|Severity|Subject|Name|RefID");
    EXPECT_EQ(joined(grid, [](const CatalogueColumn& c) { return text(c.field); }),
              "evtDate|evtID|evtType|evtCat|evtDesc|evtSev|evtSubj|evtName|evtRefID");
    EXPECT_EQ(joined(grid, [](const CatalogueColumn& c) { return c.caption(resourceText); }),
              "#10|#11|#12|#13|#14|#15|#16|#17|#18");
    EXPECT_EQ(
        joined(grid, [](const CatalogueColumn& c) { return QString::number(c.defaultWidth); }),
        "2000|1200|0|0|0|0|0|0|0");
    // Each part is the position, then v or h for visible or hidden, then the options key. "1v-" is
    // position 1, visible, with no key, so no local column has its visibility stored under a key.
    EXPECT_EQ(joined(grid,
                     [](const CatalogueColumn& c) {
                         return QString::number(c.position) + (c.defaultVisible() ? "v" : "h") +
                                text(c.optionsKey);
                     }),
              "1v-|2v-|3v-|4v-|5v-|6v-|7v-|8v-|9v-");
}

TEST(ColumnCatalogue, OdbcGridHasTwentyOneColumnsBoundToTheirKeys)
{
    const ColumnCatalogue& grid2 = ColumnCatalogue::odbc();
    EXPECT_EQ(grid2.gridName(), QStringLiteral("grid2"));
    ASSERT_EQ(grid2.count(), 21);
    EXPECT_EQ(joined(grid2, [](const CatalogueColumn& c) { return text(c.key); }),
              "evtDate|evtID|evtType|evtCategory|evtDesc|evtSeverity|evtSubj|evtName|evtRefID|"
              "evtWkID|evtWkDesc|evtWkLoc|evtOS|evtAgentDLLVer|evtSrcUser|evtSrcIP|evtSrcHost|"
              "evtAgentDesc|evtAgentID|evtAgentVer|ID");
    // The local grid has separate keys and fields, such as DateTime over evtDate; here both must
    // hold the same text. EXPECT_STREQ compares the characters, not the pointers.
    for (const CatalogueColumn& column : grid2.columns())
        EXPECT_STREQ(column.field, column.key) << column.position;
    EXPECT_EQ(joined(grid2, [](const CatalogueColumn& c) { return c.caption(resourceText); }),
              "#10|#11|#12|#13|#14|#15|#16|#17|#18|Workstation ID|Workstation Description|"
              "Workstation Location|OS|Client Version|Source User|Source IP|Source Host|"
              "Agent Description|Agent ID|Agent Version|Record ID");
    // Only the first two columns bring a width of their own, the same 2000 and 1200 as in the
    // local grid; the other nineteen have 0.
    EXPECT_EQ(
        joined(grid2, [](const CatalogueColumn& c) { return QString::number(c.defaultWidth); }),
        "2000|1200|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0");
}

TEST(ColumnCatalogue, OdbcGridShowsColumnsOneToNineAndSourceHostByDefault)
{
    const ColumnCatalogue& grid2 = ColumnCatalogue::odbc();
    QStringList visible;
    for (const CatalogueColumn& column : grid2.columns()) {
        if (column.defaultVisible())
            visible << column.caption(resourceText);
    }
    // Caption #18 belongs to evtRefID, which has neither options key nor default text (the "-=-"
    // below) and must still count as visible.
    EXPECT_EQ(visible.join(QLatin1Char('|')), "#10|#11|#12|#13|#14|#15|#16|#17|#18|Source Host");

    // Every column but the looked-up RefID reads its visibility under its own
    // key; the defaults are the texts the options file would hold.
    EXPECT_EQ(joined(grid2,
                     [](const CatalogueColumn& c) {
                         return text(c.optionsKey) + QLatin1Char('=') + text(c.optionsDefault);
                     }),
              "evtDate=1|evtID=1|evtType=1|evtCategory=1|evtDesc=1|evtSeverity=1|evtSubj=1|"
              "evtName=1|-=-|evtWkID=0|evtWkDesc=0|evtWkLoc=0|evtOS=0|evtAgentDLLVer=0|"
              "evtSrcUser=0|evtSrcIP=0|evtSrcHost=1|evtAgentDesc=0|evtAgentID=0|evtAgentVer=0|"
              "ID=0");
}

TEST(ColumnCatalogue, LooksColumnsUpByExactKeyAndByPosition)
{
    const ColumnCatalogue& grid2 = ColumnCatalogue::odbc();
    // The pointer is asserted before the next line dereferences it, since an unknown key gives
    // null.
    ASSERT_NE(grid2.byKey(QStringLiteral("evtSrcHost")), nullptr);
    EXPECT_EQ(grid2.byKey(QStringLiteral("evtSrcHost"))->position, 17);
    EXPECT_EQ(grid2.positionOf(QStringLiteral("ID")), 21);
    EXPECT_EQ(grid2.byKey(QStringLiteral("evtsrchost")), nullptr) << "keys compare exactly";
    // Positions start at 1, so 0 can stand for "no such key". DateTime is a key of the local grid
    // only, where it has position 1.
    EXPECT_EQ(grid2.positionOf(QStringLiteral("DateTime")), 0) << "a key of the other list";
    EXPECT_EQ(ColumnCatalogue::local().positionOf(QStringLiteral("DateTime")), 1);

    ASSERT_NE(grid2.byPosition(21), nullptr);
    EXPECT_STREQ(grid2.byPosition(21)->key, "ID");
    EXPECT_STREQ(grid2.byPosition(1)->key, "evtDate");
    // 0 and 22 lie just outside the range 1 to 21, and 10 just past the nine local columns; each
    // gives null instead of a neighbouring column.
    EXPECT_EQ(grid2.byPosition(0), nullptr);
    EXPECT_EQ(grid2.byPosition(22), nullptr);
    EXPECT_EQ(ColumnCatalogue::local().byPosition(10), nullptr);
}

TEST(ColumnCatalogue, CaptionOfALocalizedColumnIsEmptyWithoutAResourceLookup)
{
    // Column 1 takes its caption from the lookup and has nothing to show without one. Column 13
    // carries the fixed caption "OS" and does not need it.
    EXPECT_EQ(ColumnCatalogue::local().byPosition(1)->caption(nullptr), QString());
    EXPECT_EQ(ColumnCatalogue::odbc().byPosition(13)->caption(nullptr), QStringLiteral("OS"));
}

} // namespace
