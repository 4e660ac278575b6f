// The detail view over the two lists: which row is the selected event, and
// the pairs of any row read as the detail view reads them.

#include "../listview/list_unit_support.h"
#include "detail/detail_lists.h"
#include "detail/event_detail.h"
#include "detail_test_support.h"
#include "fake_event_source.h"
#include "platform/grid.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// A list of rows rows whose cells read "<prefix><position>.<column>".
void fill(EventGrid& list, const QString& prefix, qint32 rows)
{
    for (int c = 0; c < 9; ++c) {
        GridColumnSpec column;
        column.key = QStringLiteral("C%1").arg(c + 1);
        column.caption = column.key;
        list.addColumn(column);
    }
    list.setRowReader([prefix](qint32 position, QStringList& values) {
        values.clear();
        for (int c = 1; c <= 9; ++c)
            values << QStringLiteral("%1%2.%3").arg(prefix).arg(position).arg(c);
    });
    list.setRowCount(rows);
}

// A selection as one string: "row|group|position|columns joined by ,".
QString shown(const DetailSelection& s)
{
    QStringList columns(s.columns.begin(), s.columns.end());
    return QStringLiteral("%1|%2|%3|%4")
        .arg(s.hasRow)
        .arg(s.isGroupRow)
        .arg(s.dataPosition)
        .arg(columns.join(QLatin1Char(',')));
}

QString shown(const QList<QPair<QString, QString>>& pairs)
{
    QStringList out;
    for (const auto& [name, value] : pairs)
        out << name + QLatin1Char('=') + value;
    return out.join(QLatin1Char(';'));
}

struct DetailListsTest : ::testing::Test {
    QTemporaryDir folder;
    QStringList debug;
    EventDetail detail{folder.path(), [this](const QString& l) { debug << l; }};
    EventGrid local;
    EventGrid database;
    FakeEventSource databaseEvents;
    bool localShown = true;
    qint32 selectedPosition = 0;

    DetailLists lists()
    {
        DetailLists::Lists l;
        l.local = &local;
        l.database = &database;
        l.databaseEvents = &databaseEvents;
        l.localShown = [this] { return localShown; };
        l.selectedPosition = [this] { return selectedPosition; };
        l.localStorePosition = [](DataPosition position) { return StorePosition(position + 100); };
        return DetailLists(detail, std::move(l));
    }

    void SetUp() override
    {
        fill(local, QStringLiteral("L"), 3);
        fill(database, QStringLiteral("D"), 2);
        databaseEvents.pairs = {{QStringLiteral("user"), QStringLiteral("jdoe")},
                                {QStringLiteral("ip"), QStringLiteral("10.0.0.5")}};
    }
};

} // namespace

TEST_F(DetailListsTest, TheSelectedEventIsTheCurrentRowOfTheListOfTheChosenStore)
{
    ModelCheck localModel(local);
    ModelCheck databaseModel(database);
    DetailLists under = lists();
    // Given no current row, the selection has none.
    EXPECT_EQ(shown(under.currentSelection()), QStringLiteral("0|0|0|,,,,,,,,"));

    // Given the local list's second row current and the pane's event at
    // store position 7, the selection is that row with the pane's position.
    local.setCurrentRow(DisplayRow(2));
    selectedPosition = 7;
    const DataPosition localPosition = local.dataPositionOfRow(DisplayRow(2));
    EXPECT_EQ(shown(under.currentSelection()),
              QStringLiteral("1|0|7|L%1.1,L%1.2,L%1.3,L%1.4,L%1.5,L%1.6,L%1.7,L%1.8,L%1.9")
                  .arg(localPosition));
    EXPECT_EQ(&under.shownList(), &local);

    // When the database is chosen, its list's current row and position are.
    localShown = false;
    database.setCurrentRow(DisplayRow(1));
    const DataPosition databasePosition = database.dataPositionOfRow(DisplayRow(1));
    EXPECT_EQ(shown(under.currentSelection()),
              QStringLiteral("1|0|%1|D%1.1,D%1.2,D%1.3,D%1.4,D%1.5,D%1.6,D%1.7,D%1.8,D%1.9")
                  .arg(databasePosition));
    EXPECT_EQ(under.currentSelection().source, &databaseEvents);
    EXPECT_EQ(&under.shownList(), &database);
}

TEST_F(DetailListsTest, ARowsPairsAreReadWithoutChangingTheSelectedEventsPairs)
{
    ModelCheck databaseModel(database);
    DetailLists under = lists();
    localShown = false;
    database.setCurrentRow(DisplayRow(1));
    // Given the pane's event read into the dictionary,
    detail.InitBlobData(under.currentSelection());
    const std::shared_ptr<Dictionary> selected = detail.dicBlob();
    ASSERT_TRUE(selected);

    // when the pairs of the second row are read,
    databaseEvents.pairs = {{QStringLiteral("user"), QStringLiteral("asmith")},
                            {QStringLiteral("User"), QStringLiteral("bsmith")},
                            {QStringLiteral("user"), QStringLiteral("csmith")}};
    databaseEvents.calls.clear();
    QList<QPair<QString, QString>> pairs;
    under.readRowPairs(2, pairs);

    // then they are that row's, read at its position, every one as the
    // store holds it (not as the dictionary keeps them), and the pane's
    // dictionary is the one it had.
    EXPECT_EQ(shown(pairs), QStringLiteral("user=asmith;User=bsmith;user=csmith"));
    EXPECT_EQ(databaseEvents.calls.join(' '),
              QStringLiteral("readPairs(%1)").arg(database.dataPositionOfRow(DisplayRow(2))));
    EXPECT_EQ(detail.dicBlob(), selected);
    EXPECT_EQ(listing(*selected), QStringLiteral("USER=jdoe;IP=10.0.0.5"));

    // A row the list lacks gives no pairs, and reads nothing.
    databaseEvents.calls.clear();
    for (int row : {0, 3}) {
        under.readRowPairs(row, pairs);
        EXPECT_TRUE(pairs.isEmpty()) << row;
    }
    EXPECT_TRUE(databaseEvents.calls.isEmpty());
    EXPECT_TRUE(debug.isEmpty()) << debug.join('\n').toStdString();
}
