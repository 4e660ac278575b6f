#include "platform/event_grid_arrangement.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using eventgrid::GridArrangement;

namespace
{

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
    return {{GridColumnKind::DateTime, true, {}},
            {GridColumnKind::Text, false, {}},
            {GridColumnKind::Number, false, {}}};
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
    {"grouped by date text and number",
     {{1, Qt::AscendingOrder}},
     {{0, Qt::DescendingOrder}, {2, Qt::AscendingOrder}}},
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
            SCOPED_TRACE(std::string(def.name) +
                         (tie == Qt::AscendingOrder ? " tie asc" : " tie desc"));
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
            grown.append(45, grown.appendsInOrder(45));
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
    ASSERT_TRUE(a.appendsInOrder(1001000));
    ASSERT_TRUE(a.inOrderAtFront());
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
        QDateTime(QDate(2003, 10, 1), QTime(8, 0)), // position 1
        QDateTime(QDate(2003, 9, 2), QTime(23, 0)), // position 2
        QStringLiteral("2003-09-15T00:00:00"),      // ISO text
        QVariant(),                                 // missing: lowest
    };
    GridArrangement a;
    a.setKeyReader([&values](qint32 p, int) { return values[static_cast<std::size_t>(p - 1)]; });
    a.setColumns({{GridColumnKind::DateTime, false, {}}});
    a.setSortKeys({{0, Qt::AscendingOrder}});
    a.rebuild(4);
    EXPECT_EQ(dump(a), "4 2 3 1");
}

namespace
{

// A local list's rows as the store hands them over: dates in a block per
// call, out of record order (late records, equal dates, rows without a
// date), and a category read row by row.
struct DatedRows {
    std::vector<qint64> dates; // by position - 1; INT64_MIN: no date
    int dateRowReads = 0;
    int blockCalls = 0;

    static qint64 dateOf(qint32 p)
    {
        if (p % 13 == 0)
            return std::numeric_limits<qint64>::min();
        if (p % 7 == 0)
            return qint64(p) * 1000 - 50000; // late: older than the rows before it
        if (p % 11 == 0)
            return qint64(p - 1) * 1000; // the same date as the row before
        return qint64(p) * 1000;
    }
    void grow(qint32 count, qint64 (*date)(qint32) = dateOf)
    {
        for (auto p = static_cast<qint32>(dates.size()) + 1; p <= count; ++p)
            dates.push_back(date(p));
    }
    static QString categoryOf(qint32 p)
    {
        static const char* const cats[] = {"logon", "audit", "policy"};
        return QString::fromLatin1(cats[(p * 7) % 3]);
    }
    void attach(GridArrangement& a)
    {
        a.setKeyReader([this](qint32 p, int column) -> QVariant {
            if (column == 0) {
                ++dateRowReads;
                return {};
            }
            return categoryOf(p);
        });
        a.setKeyBlockReader([this](int column, qint32 first, qint32 count, std::int64_t* keys) {
            if (column != 0)
                return false;
            ++blockCalls;
            for (qint32 i = 0; i < count; ++i)
                keys[i] = dates.at(static_cast<std::size_t>(first - 1 + i));
            return true;
        });
        a.setColumns({{GridColumnKind::DateTime, false, {}}, {GridColumnKind::Text, false, {}}});
        a.setTieColumn(0);
    }
    // The order a user expects: the keys, then the date, then the record, both
    // in the tie order; no date sorts lowest.
    std::string expected(qint32 count, const std::vector<GridSortKey>& keys,
                         bool tieDescending) const
    {
        std::vector<qint32> order(static_cast<std::size_t>(count));
        std::iota(order.begin(), order.end(), 1);
        std::vector<GridSortKey> all = keys;
        if (std::none_of(all.begin(), all.end(),
                         [](const GridSortKey& k) { return k.column == 0; }))
            all.push_back({0, tieDescending ? Qt::DescendingOrder : Qt::AscendingOrder});
        std::sort(order.begin(), order.end(), [&](qint32 a, qint32 b) {
            for (const GridSortKey& k : all) {
                int c = 0;
                if (k.column == 0) {
                    const qint64 da = dates[static_cast<std::size_t>(a - 1)];
                    const qint64 db = dates[static_cast<std::size_t>(b - 1)];
                    c = da < db ? -1 : da > db ? 1 : 0;
                } else {
                    c = QString::compare(categoryOf(a), categoryOf(b));
                }
                if (c != 0)
                    return k.order == Qt::DescendingOrder ? c > 0 : c < 0;
            }
            return tieDescending ? a > b : a < b;
        });
        std::string s;
        for (qint32 p : order)
            s += (s.empty() ? "" : " ") + std::to_string(p);
        return s;
    }
};

qint64 inDateOrder(qint32 p)
{
    return qint64(p / 2) * 1000; // two records a second
}

} // namespace

// Whatever the record order, the rows come in date order, equal dates by
// record in the tie order; growth by late and by new records, sorted in at
// once or later, ends where a full sort does; the dates come in blocks.
TEST(GridArrangementTest, RowsSortByTheirDatesWhateverTheRecordOrder)
{
    const std::vector<GridSortKey> sorts[] = {
        {{0, Qt::DescendingOrder}},
        {{0, Qt::AscendingOrder}},
        {{1, Qt::AscendingOrder}},
        {{1, Qt::DescendingOrder}},
        {{1, Qt::AscendingOrder}, {0, Qt::AscendingOrder}},
        {},
    };
    for (const auto& keys : sorts) {
        for (Qt::SortOrder tie : {Qt::DescendingOrder, Qt::AscendingOrder}) {
            const bool tieDescending = tie == Qt::DescendingOrder;
            SCOPED_TRACE(std::to_string(keys.size()) + " keys, first on column " +
                         std::to_string(keys.empty() ? -1 : keys.front().column) +
                         (tieDescending ? ", tie desc" : ", tie asc"));
            DatedRows rows;
            GridArrangement a;
            rows.attach(a);
            a.setSortKeys(keys);
            a.setTieOrder(tie);
            rows.grow(60);
            a.rebuild(60);
            EXPECT_EQ(dump(a), rows.expected(60, keys, tieDescending));
            EXPECT_EQ(rows.dateRowReads, 0);
            EXPECT_EQ(rows.blockCalls, 1);

            rows.grow(70); // new and late records
            a.append(70, a.appendsInOrder(70));
            a.mergeTail();
            EXPECT_EQ(dump(a), rows.expected(70, keys, tieDescending));
            rows.grow(75);
            a.append(75, false); // waiting at the end until sorted in
            a.mergeTail();
            EXPECT_EQ(dump(a), rows.expected(75, keys, tieDescending));
            for (qint32 p = 1; p <= 75; ++p)
                EXPECT_EQ(a.at(a.displayRowOfPosition(p)).position, p);
            EXPECT_EQ(rows.dateRowReads, 0);
        }
    }
}

// Records in date order, the common case: one linear check finds it, and
// no array is held until a late record arrives.
TEST(GridArrangementTest, DatesAlreadyInOrderHoldNoArrayUntilALateRecord)
{
    DatedRows rows;
    GridArrangement a;
    rows.attach(a);
    a.setSortKeys({{0, Qt::DescendingOrder}});
    a.setTieOrder(Qt::DescendingOrder);
    rows.grow(1000, inDateOrder);
    a.rebuild(1000);
    EXPECT_FALSE(a.hasPermutation());
    EXPECT_EQ(a.at(0).position, 1000);

    // Newer records show at the top, nothing else moves.
    rows.grow(1010, inDateOrder);
    ASSERT_TRUE(a.appendsInOrder(1010));
    ASSERT_TRUE(a.inOrderAtFront());
    a.append(1010, true);
    EXPECT_FALSE(a.hasPermutation());
    EXPECT_EQ(a.at(0).position, 1010);

    // A late record goes to its place among the older ones.
    rows.dates.push_back(inDateOrder(500));
    ASSERT_FALSE(a.appendsInOrder(1011));
    a.append(1011, false);
    a.mergeTail();
    EXPECT_TRUE(a.hasPermutation());
    EXPECT_EQ(dump(a), rows.expected(1011, {{0, Qt::DescendingOrder}}, true));
}

// Severity words sort by their rank, not by their letters.
TEST(GridArrangementTest, RankedTextsSortByTheirPlaceInTheList)
{
    const QStringList words = {QStringLiteral("Information"), QStringLiteral("Low"),
                               QStringLiteral("Medium"), QStringLiteral("High")};
    const QStringList values = {QStringLiteral("High"),        QStringLiteral("Low"),
                                QStringLiteral("Information"), QStringLiteral("Medium"),
                                QStringLiteral("Other"),       QStringLiteral("Low")};
    GridArrangement a;
    a.setKeyReader([&values](qint32 p, int) { return values[p - 1]; });
    a.setColumns({{GridColumnKind::Text, false, words}});
    a.setSortKeys({{0, Qt::AscendingOrder}});
    a.rebuild(6);
    EXPECT_EQ(dump(a), "3 2 6 4 1 5");
    a.setGroupKeys({{0, Qt::DescendingOrder}});
    a.rearrange();
    EXPECT_EQ(dump(a), "g0:Other g0:High g0:Medium g0:Low g0:Information");
}

// Random tables, keys and growth: however the rows came, sorted in at once
// or later, the arrangement is the one a full sort of the same rows gives,
// and every row is found where it shows.
TEST(GridArrangementTest, RandomGrowthEndsWhereAFullSortDoes)
{
    const std::vector<GridSortKey> sorts[] = {
        {{0, Qt::DescendingOrder}},
        {{0, Qt::AscendingOrder}},
        {{1, Qt::AscendingOrder}},
        {{1, Qt::DescendingOrder}, {0, Qt::AscendingOrder}},
        {},
    };
    const std::vector<GridSortKey> groups[] = {{}, {{1, Qt::AscendingOrder}}};
    std::mt19937 random(12);
    for (int round = 0; round < 200; ++round) {
        DatedRows rows;
        const auto& keys = sorts[random() % std::size(sorts)];
        const auto& group = groups[random() % std::size(groups)];
        const Qt::SortOrder tie = random() % 2 ? Qt::DescendingOrder : Qt::AscendingOrder;
        const int spread = 1 + static_cast<int>(random() % 40); // small: many equal dates
        const auto grow = [&](qint32 count) {
            while (static_cast<qint32>(rows.dates.size()) < count)
                rows.dates.push_back(random() % 9 == 0
                                         ? std::numeric_limits<std::int64_t>::min()
                                         : static_cast<std::int64_t>(random() % spread));
        };
        GridArrangement grown;
        rows.attach(grown);
        grown.setSortKeys(keys);
        grown.setGroupKeys(group);
        grown.setTieOrder(tie);
        grown.setAllExpanded(true);
        qint32 count = static_cast<qint32>(random() % 30);
        grow(count);
        grown.rebuild(count);
        for (int step = 0; step < 6; ++step) {
            count += 1 + static_cast<qint32>(random() % 12);
            grow(count);
            if (random() % 3 == 0) {
                grown.append(count, false);
            } else {
                grown.append(count, grown.appendsInOrder(count));
                grown.mergeTail();
            }
        }
        grown.mergeTail();
        GridArrangement full;
        rows.attach(full);
        full.setSortKeys(keys);
        full.setGroupKeys(group);
        full.setTieOrder(tie);
        full.setAllExpanded(true);
        full.rebuild(count);
        ASSERT_EQ(dump(grown), dump(full)) << "round " << round;
        if (group.empty()) {
            ASSERT_EQ(dump(full), rows.expected(count, keys, tie == Qt::DescendingOrder))
                << "round " << round;
        }
        for (qint32 p = 1; p <= count; ++p)
            ASSERT_EQ(grown.at(grown.displayRowOfPosition(p)).position, p) << "round " << round;
    }
}
