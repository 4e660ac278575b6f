#include "platform/event_grid_arrangement.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using eventgrid::GridArrangement;

namespace {

// Rows by position: column 0 sorts in data position order (a date), column 1
// a category of few values, column 2 a number. Counts every key read.
struct Keys {
    int reads = 0;
    QVariant operator()(qint32 p, int column)
    {
        ++reads;
        switch (column) {
        case 0:
            return QStringLiteral("d%1").arg(p / 4); // four rows share a date text
        case 1: {
            static const char* const cats[] = {"Logon", "audit", "Policy", "Audit", "network"};
            return QString::fromLatin1(cats[(p * 7) % 5]);
        }
        default:
            return (p * 37) % 11;
        }
    }
};

std::vector<GridArrangement::ColumnTraits> traits()
{
    return {{GridColumnKind::DateTime, true}, {GridColumnKind::Text, false}, {GridColumnKind::Number, false}};
}

// The display, one short token per row: "g<level>:<path>" for a group row,
// the data position for a data row.
std::string dump(const GridArrangement& a)
{
    std::string s;
    for (qint32 r = 0; r < a.displayCount(); ++r) {
        const auto ref = a.at(r);
        if (!s.empty())
            s += ' ';
        if (ref.group)
            s += "g" + std::to_string(ref.level) + ":" +
                 a.nodes()[static_cast<std::size_t>(ref.node)].path.toStdString();
        else
            s += std::to_string(ref.position);
    }
    return s;
}

struct Arrangement {
    const char* name;
    std::vector<GridSortKey> sort;
    std::vector<GridSortKey> group;
};

const Arrangement kArrangements[] = {
    {"none", {}, {}},
    {"date descending", {{0, Qt::DescendingOrder}}, {}},
    {"date ascending", {{0, Qt::AscendingOrder}}, {}},
    {"category then number", {{1, Qt::AscendingOrder}, {2, Qt::DescendingOrder}}, {}},
    {"number descending", {{2, Qt::DescendingOrder}}, {}},
    {"grouped by category, date descending", {{0, Qt::DescendingOrder}}, {{1, Qt::AscendingOrder}}},
    {"grouped by date text and number", {{1, Qt::AscendingOrder}}, {{0, Qt::DescendingOrder}, {2, Qt::AscendingOrder}}},
};

void setUp(GridArrangement& a, Keys& keys, const Arrangement& def, Qt::SortOrder tie)
{
    a.setKeyReader([&keys](qint32 p, int c) { return keys(p, c); });
    a.setColumns(traits());
    a.setSortKeys(def.sort);
    a.setGroupKeys(def.group);
    a.setTieOrder(tie);
}

} // namespace

// Growth by appends, sorted in at once or later, must end in exactly the
// arrangement a full rebuild gives, and read only the new rows' keys.
TEST(GridArrangementTest, GrowthMatchesRebuildForEveryArrangement)
{
    for (const Arrangement& def : kArrangements) {
        for (Qt::SortOrder tie : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(std::string(def.name) + (tie == Qt::AscendingOrder ? " tie asc" : " tie desc"));
            Keys grownKeys;
            Keys fullKeys;
            GridArrangement grown;
            GridArrangement full;
            setUp(grown, grownKeys, def, tie);
            setUp(full, fullKeys, def, tie);
            grown.setAllExpanded(true);
            full.setAllExpanded(true);

            grown.rebuild(40);
            const int readsAt40 = grownKeys.reads;
            grown.append(45, true);
            grown.mergeTail();
            EXPECT_EQ(grownKeys.reads - readsAt40, 5 * static_cast<int>(grown.keyColumnsHeld()));
            grown.append(52, false); // appended, then sorted in later
            grown.mergeTail();
            full.rebuild(52);
            EXPECT_EQ(dump(grown), dump(full));
            for (qint32 p = 1; p <= 52; ++p) {
                const qint32 row = full.displayRowOfPosition(p);
                ASSERT_GE(row, 0);
                EXPECT_EQ(full.at(row).position, p);
            }
        }
    }
}

TEST(GridArrangementTest, PositionOrderedSortHoldsNoArrayAndReadsNothing)
{
    Keys keys;
    GridArrangement a;
    setUp(a, keys, {"", {{0, Qt::DescendingOrder}}, {}}, Qt::AscendingOrder);
    a.rebuild(1000000);
    EXPECT_EQ(keys.reads, 0);
    EXPECT_FALSE(a.hasPermutation());
    EXPECT_EQ(a.at(0).position, 1000000);
    EXPECT_EQ(a.at(999999).position, 1);
    ASSERT_TRUE(a.growsAtFront());
    a.append(1001000, true);
    EXPECT_EQ(keys.reads, 0);
    EXPECT_EQ(a.at(0).position, 1001000);
    EXPECT_EQ(a.displayRowOfPosition(1000000), 1000);
}

TEST(GridArrangementTest, AppendedRowsStayAtTheEndUntilMerged)
{
    Keys keys;
    GridArrangement a;
    setUp(a, keys, {"", {{0, Qt::DescendingOrder}}, {}}, Qt::AscendingOrder);
    a.rebuild(3);
    a.append(5, false);
    EXPECT_TRUE(a.hasTail());
    EXPECT_EQ(dump(a), "3 2 1 4 5");
    a.mergeTail();
    EXPECT_EQ(dump(a), "5 4 3 2 1");
}

TEST(GridArrangementTest, GroupsCollapseAndExpandByPath)
{
    Keys keys;
    GridArrangement a;
    setUp(a, keys, {"", {{0, Qt::AscendingOrder}}, {{1, Qt::AscendingOrder}}}, Qt::AscendingOrder);
    a.rebuild(10);
    // Text order ignores case first, then puts capitals first.
    EXPECT_EQ(dump(a), "g0:Audit g0:audit g0:Logon g0:network g0:Policy");
    const qint32 logon = a.nodeOfPath(QStringLiteral("Logon"));
    EXPECT_EQ(a.expansionDelta(logon, true), 2);
    a.setExpanded(logon, true);
    EXPECT_EQ(dump(a), "g0:Audit g0:audit g0:Logon 5 10 g0:network g0:Policy");
    EXPECT_EQ(a.displayRowOfPosition(10), 4);
    EXPECT_EQ(a.displayRowOfPosition(1), -1); // in a collapsed group
    EXPECT_TRUE(a.expandTo(1));
    EXPECT_GE(a.displayRowOfPosition(1), 0);
    // The state belongs to the value, so it survives a rebuild.
    a.rebuild(10);
    EXPECT_TRUE(a.isExpanded(a.nodeOfPath(QStringLiteral("Logon"))));
    a.setAllExpanded(false);
    EXPECT_EQ(a.displayCount(), 5);
}

TEST(GridArrangementTest, DateTimeKeysSortByTheRealTime)
{
    // Texts that sort the wrong way round as text.
    const std::vector<QVariant> values = {
        QDateTime(QDate(2003, 10, 1), QTime(8, 0)),                       // position 1
        QDateTime(QDate(2003, 9, 2), QTime(23, 0)),                       // position 2
        QStringLiteral("2003-09-15T00:00:00"),                            // ISO text
        QVariant(),                                                       // missing: lowest
    };
    GridArrangement a;
    a.setKeyReader([&values](qint32 p, int) { return values[static_cast<std::size_t>(p - 1)]; });
    a.setColumns({{GridColumnKind::DateTime, false}});
    a.setSortKeys({{0, Qt::AscendingOrder}});
    a.rebuild(4);
    EXPECT_EQ(dump(a), "4 2 3 1");
}
