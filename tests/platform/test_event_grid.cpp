/*
 * Drives an EventGrid through its public calls and through real mouse, key, drop and resize
 * events, then checks which data position each display row shows. Most tests share a fixture
 * holding a fake feed and a grid with nine columns; the grid pulls row texts from the feed through
 * a callback, and the feed logs each row asked for, so a test can also check how little was read.
 * Display rows and data positions both count from 1, while columns and model rows count from 0.
 * Many tests attach a model checker that collects complaints in a global list and reports them
 * when it goes out of scope. Tests that need geometry or painting show the grid first, because row
 * rectangles and header positions are taken from the laid-out view.
 */
#include "platform/component_error.h"
#include "platform/grid.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <set>

namespace
{

// --- Model checks -------------------------------------------------------------

QStringList g_modelFailures;

// Replaces the whole Qt message handler while a ModelCheck lives, so it sees every log message and
// keeps just those in the model tester's category. Messages of other categories are dropped, not
// passed on to the previous handler.
void recordModelFailure(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // A message can come without a category, so the pointer is checked before it is compared.
    if (context.category && qstrcmp(context.category, "qt.modeltest") == 0)
        g_modelFailures.append(message);
}

// Attaches QAbstractItemModelTester to a grid's model for the life of a test
// and fails the test on any complaint it makes.
class ModelCheck
{
public:
    // The comma expression empties the global list before the handler goes in, so complaints of an
    // earlier test are not charged to this one. The tester runs its first checks inside its own
    // constructor, which is why the handler must already be installed by then. Warning mode makes
    // it log its complaints instead of aborting the program.
    explicit ModelCheck(QAbstractItemModel* model)
        : m_previous((g_modelFailures.clear(), qInstallMessageHandler(recordModelFailure))),
          m_tester(model, QAbstractItemModelTester::FailureReportingMode::Warning)
    {
    }
    // Runs at the end of the test's scope, so the list also holds complaints raised by the last
    // steps of the test. EXPECT is used because a destructor cannot return early with a fatal
    // assertion's result, and the joined messages show each complaint on its own line.
    ~ModelCheck()
    {
        // Restored before the list is judged. The tester member is destroyed after this body, so
        // anything logged from then on goes to the previous handler.
        qInstallMessageHandler(m_previous);
        EXPECT_TRUE(g_modelFailures.isEmpty())
            << g_modelFailures.join(QLatin1Char('\n')).toStdString();
    }

private:
    // Must stay declared before m_tester: members are initialised in declaration order, and the
    // handler swap happens in this one's initialiser.
    QtMessageHandler m_previous;
    QAbstractItemModelTester m_tester;
};

// --- A fake feed of the local list's nine columns -----------------------------

const char* const kKeys[9] = {"DateTime", "ID",      "EventType", "Category", "Description",
                              "Severity", "Subject", "Name",      "RefID"};
// Deliberately not in alphabetical order: sorted ascending they come out as Audit, Logon, Policy,
// so a sort on this column cannot be mistaken for the order of the array.
const char* const kCategories[3] = {"Logon", "Audit", "Policy"};

// Row p happened p minutes after a fixed start, so the date column is in data
// position order, as in the local table. Its text is day.month.year, which
// sorts wrongly as text. Every row read is counted.
struct FakeFeed {
    // One entry for each call of the row reader, in call order and with repeats. Its size counts
    // calls, while a set built from it counts distinct rows; comparing the two shows whether a row
    // was read twice.
    std::vector<qint32> reads;
    // Counts calls for column 3 only; a request for another column returns before the count is
    // raised.
    qint64 categoryReads = 0;

    // The offset is worked out in 64 bits. Position 1 gives 1 September 2003 at 00:01, and a
    // higher position always gives a later time, which is what lets the date column claim data
    // position order.
    static QDateTime when(qint32 p)
    {
        return QDateTime(QDate(2003, 9, 1), QTime(0, 0)).addSecs(60LL * p);
    }
    // Cycles with the position: 1 is Audit, 2 is Policy, 3 is Logon, 4 is Audit again. The
    // expected orders in the tests below all follow from this remainder.
    static QString category(qint32 p) { return QString::fromLatin1(kCategories[p % 3]); }

    // The returned callback keeps a pointer to this feed, so the feed has to outlive the grid it
    // is given to. Tests with a second grid declare its feed first for that reason, as locals are
    // destroyed in reverse order.
    GridRowReader reader()
    {
        // Fills all nine texts in one call, in the order of kKeys, so one logged read stands for a
        // whole row and not for a cell.
        return [this](qint32 p, QStringList& values) {
            reads.push_back(p);
            values = {when(p).toString(QStringLiteral("d.M.yyyy HH:mm")),
                      QStringLiteral("EVT-%1").arg(p),
                      QStringLiteral("Type"),
                      category(p),
                      QStringLiteral("Description %1").arg(p),
                      QStringLiteral("High"),
                      QStringLiteral("Subject"),
                      QStringLiteral("Name"),
                      QStringLiteral("REF%1").arg(p)};
        };
    }
    // A sort reader for Category alone. It shares the feed's lifetime rule with reader(), but
    // leaves the row log untouched, so a test can tell sorting reads from display reads.
    GridSortValueReader categoryReader()
    {
        return [this](qint32 p, int column) -> QVariant {
            // An invalid QVariant is the answer for the other columns. The sort test that uses
            // this reader adds only the date as a second key, and that column is marked as lying
            // in data position order.
            if (column != 3)
                return {};
            ++categoryReads;
            return category(p);
        };
    }
};

// Sets the three fields most tests care about and leaves the rest at the defaults of
// GridColumnSpec; callers that bind a column to a field add that afterwards.
GridColumnSpec def(const QString& key, const QString& caption,
                   GridColumnKind kind = GridColumnKind::Text)
{
    GridColumnSpec c;
    c.key = key;
    c.caption = caption;
    c.kind = kind;
    return c;
}

// Adds the columns in the order of kKeys, which fixes the numbers the tests use: 0 is DateTime, 3
// is Category, 8 is RefID. Captions count from 1, so Category is headed "Caption 4". Calling it
// twice without clearing the columns would repeat keys, which addColumn refuses.
void addLocalColumns(EventGrid& grid, bool dateInPositionOrder = true)
{
    for (int i = 0; i < 9; ++i) {
        GridColumnSpec c;
        c.key = QString::fromLatin1(kKeys[i]);
        c.caption = QStringLiteral("Caption %1").arg(i + 1);
        if (i == 0) {
            c.width = EventGrid::twipsToPixels(2000);
            c.kind = GridColumnKind::DateTime;
            // Tells the grid that sorting on this column is the same as ordering by data position,
            // so it can skip reading rows. This holds only because FakeFeed::when rises with the
            // position.
            c.sortsInDataPositionOrder = dateInPositionOrder;
        } else if (i == 1) {
            c.width = EventGrid::twipsToPixels(1200);
        }
        grid.addColumn(c);
    }
}

// The data positions of the display rows, "g" for a group row.
std::string positions(const EventGrid& grid)
{
    // Gives one token per display row, separated by blanks. For example, "g 7 4 1 g g" is an open
    // group with three rows followed by two closed groups. Rows inside closed groups are not
    // display rows and so do not appear.
    std::string s;
    for (qint32 row = 1; row <= grid.displayRowCount(); ++row) {
        if (!s.empty())
            s += ' ';
        s += grid.isGroupRow(DisplayRow(row))
                 ? std::string("g")
                 : std::to_string(grid.dataPositionOfRow(DisplayRow(row)));
    }
    return s;
}

// The feed is declared before the grid, so it is destroyed after it; the grid's row reader points
// into the feed.
struct GridTest : ::testing::Test {
    FakeFeed feed;
    EventGrid grid;

    // Leaves the row count at its initial state, so each test decides whether sorting and grouping
    // are set before or after the rows arrive.
    void SetUp() override
    {
        addLocalColumns(grid);
        grid.setRowReader(feed.reader());
    }
    // Makes the window real before anything is measured or clicked. Waiting for exposure and then
    // running pending events lets resize and layout work finish, so section positions and row
    // rectangles are settled when the caller asks for them.
    void showGrid(int width = 900, int height = 500)
    {
        grid.resize(width, height);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        QApplication::processEvents();
    }
    // Gives a point in the grid's own coordinates, which is what rowAt takes. The view reports
    // rectangles relative to its viewport, hence the mapping; the model index is one less than the
    // display row. The fixed x of 20 lies inside the first column.
    QPoint rowCentre(qint32 row) const
    {
        const QRect r = grid.view()->visualRect(grid.model()->index(row - 1, 0));
        return grid.view()->viewport()->mapTo(&grid, QPoint(20, r.center().y()));
    }
};

} // namespace

TEST_F(GridTest, ColumnsByKeyWithWidthsAndVisibility)
{
    ModelCheck check(grid.model());
    // Both declared widths agree with 15 twips to a pixel: 2000 / 15 is 133.3, kept as 133, and
    // 1200 / 15 is exactly 80.
    EXPECT_EQ(EventGrid::twipsToPixels(2000), 133);
    ASSERT_EQ(grid.columnCount(), 9);
    EXPECT_EQ(grid.columnIndex(QStringLiteral("Category")), 3);
    EXPECT_EQ(grid.columnIndex(QStringLiteral("category")), -1); // exact comparison
    EXPECT_EQ(grid.columnWidth(QStringLiteral("DateTime")), 133);
    EXPECT_EQ(grid.columnWidth(QStringLiteral("ID")), 80);
    EXPECT_EQ(grid.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Caption 4"));

    grid.setColumnVisible(QStringLiteral("Name"), false);
    EXPECT_FALSE(grid.isColumnVisible(QStringLiteral("Name")));
    EXPECT_TRUE(grid.isColumnVisible(QStringLiteral("RefID")));

    // An unknown key is an error with its own number, not a silent no-op, so the test looks at the
    // number as well as at the throw. FAIL is reached only if the call returns.
    try {
        grid.setColumnVisible(QStringLiteral("evtOS"), true);
        FAIL() << "an unknown key must fail";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), RuntimeError::SubscriptOutOfRange);
    }
    // Keys identify columns, so a second column with the key ID is refused even though its caption
    // differs.
    EXPECT_THROW(grid.addColumn(def(QStringLiteral("ID"), QStringLiteral("again"))),
                 ComponentError);

    // Clearing has to free the keys too: adding the same nine columns again would throw if any old
    // key were still known.
    grid.clearColumns();
    EXPECT_EQ(grid.columnCount(), 0);
    addLocalColumns(grid);
    EXPECT_EQ(grid.columnCount(), 9);
}

TEST_F(GridTest, SortKeysOrderRowsAndHeaderClicksReverseThem)
{
    ModelCheck check(grid.model());
    grid.setRowCount(6);
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    EXPECT_EQ(positions(grid), "6 5 4 3 2 1");

    // Category, then newest first within a category.
    grid.setSortKeys({{3, Qt::AscendingOrder}, {0, Qt::DescendingOrder}});
    // Positions 1 and 4 are Audit, 3 and 6 Logon, 2 and 5 Policy. Within each category the second
    // key puts the higher position, which is the later time, first.
    EXPECT_EQ(positions(grid), "4 1 6 3 5 2"); // Audit, Logon, Policy

    showGrid();
    QHeaderView* header = grid.view()->horizontalHeader();
    // The middle of the section, well away from its edges, where a press would start resizing the
    // column instead of sorting.
    const QPoint onCategory(header->sectionViewportPosition(3) + header->sectionSize(3) / 2,
                            header->height() / 2);
    // The click replaces both keys by Category alone, starting ascending; the date key is gone
    // from the list. The second click on the same section then reverses that one key, and the
    // header's indicator has to follow.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onCategory);
    ASSERT_EQ(grid.sortKeys().size(), 1);
    EXPECT_EQ(grid.sortKeys().front(), (GridSortKey{3, Qt::AscendingOrder}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onCategory);
    EXPECT_EQ(grid.sortKeys().front(), (GridSortKey{3, Qt::DescendingOrder}));
    EXPECT_EQ(header->sortIndicatorSection(), 3);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// Call-count tests run without the model tester: its checks read rows too.
TEST_F(GridTest, SortingTheDateColumnReadsNoRowAndFollowsDataPositions)
{
    grid.setRowCount(500);
    // Discards whatever was read while the rows were set up, so the checks below speak of the sort
    // alone.
    feed.reads.clear();
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    EXPECT_TRUE(feed.reads.empty());
    // Descending on a column in data position order is the positions counted backwards: display
    // row 1 of 500 shows position 500. Ascending gives position 1 without a read as well.
    EXPECT_EQ(grid.dataPositionOfRow(DisplayRow(1)), 500);
    grid.setSortKeys({{0, Qt::AscendingOrder}});
    EXPECT_TRUE(feed.reads.empty());
    EXPECT_EQ(grid.dataPositionOfRow(DisplayRow(1)), 1);
}

// The date texts here sort the wrong way as text ("1.10.2003" before
// "2.9.2003"); the grid must sort by the date-times the sort reader gives.
TEST(EventGridDateSort, DateTimeColumnSortsByTimeNotByText)
{
    EventGrid grid;
    ModelCheck check(grid.model());
    // This column is not marked as lying in data position order, so the grid has to ask the sort
    // reader for values.
    grid.addColumn(
        def(QStringLiteral("DateTime"), QStringLiteral("Date"), GridColumnKind::DateTime));
    const QDateTime october(QDate(2003, 10, 1), QTime(9, 0));
    const QDateTime september(QDate(2003, 9, 2), QTime(9, 0));
    // Position 1 holds the later date. Neither text order nor data position order would therefore
    // give the expected rows; only comparing the date-times puts September first. The lambdas
    // capture the two dates by reference, and both stay alive to the end of the test.
    grid.setRowReader(
        [&](qint32 p, QStringList& v) {
            v = {(p == 1 ? october : september).toString(QStringLiteral("d.M.yyyy hh:mm"))};
        },
        [&](qint32 p, int) -> QVariant { return p == 1 ? october : september; });
    grid.setRowCount(2);
    grid.setSortKeys({{0, Qt::AscendingOrder}});
    EXPECT_EQ(grid.cellText(DisplayRow(1), 0), QStringLiteral("2.9.2003 09:00"));
    EXPECT_EQ(grid.cellText(DisplayRow(2), 0), QStringLiteral("1.10.2003 09:00"));
}

TEST_F(GridTest, AGroupRowCountsItsEventsInTheLocalesDigits)
{
    // A default-constructed QLocale is the current default, so this keeps it for the restore at
    // the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 3000 positions spread evenly over three categories make 1000 events in each, the smallest
    // count that shows a thousands separator. German writes it as "1.000".
    grid.setRowCount(3000);
    grid.setGroupKeys({{3, Qt::AscendingOrder}});
    // The same digits as the severity toggles' counts beside the list.
    EXPECT_EQ(grid.cellText(DisplayRow(1), 0), QStringLiteral("Caption 4: Audit (1.000)"));
    // The default locale belongs to the whole process, so later tests would inherit German without
    // this. The check above is an EXPECT, so a mismatch still reaches the restore.
    QLocale::setDefault(previous);
}

TEST_F(GridTest, GroupByColumnWithExpandAndCollapse)
{
    ModelCheck check(grid.model());
    grid.setRowCount(7);
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    grid.setGroupKeys({{3, Qt::AscendingOrder}});
    // Audit {1,4,7}, Logon {3,6}, Policy {2,5}; groups start collapsed.
    EXPECT_EQ(positions(grid), "g g g");
    EXPECT_EQ(grid.cellText(DisplayRow(1), 0), QStringLiteral("Caption 4: Audit (3)"));
    EXPECT_TRUE(grid.isGroupRow(DisplayRow(1)));
    EXPECT_FALSE(grid.isExpanded(DisplayRow(1)));

    // Opens only the first group. Its three events follow it in the sort order, newest first, and
    // push the Logon group to display row 5 and Policy to row 6.
    grid.setExpanded(DisplayRow(1), true);
    EXPECT_TRUE(grid.isExpanded(DisplayRow(1)));
    EXPECT_EQ(positions(grid), "g 7 4 1 g g");
    EXPECT_FALSE(grid.isGroupRow(DisplayRow(2)));
    // Asking whether a data row is expanded is allowed and answers false.
    EXPECT_FALSE(grid.isExpanded(DisplayRow(2)));

    showGrid();
    // Keyboard on the current group row: - and Left collapse, + and Right expand.
    grid.setCurrentRow(DisplayRow(5));
    struct KeyCase {
        const char* name;
        Qt::Key key;
        bool expanded;
    };
    // The order matters: each key starts from the state the one before left, so every press has to
    // change something. The last one leaves the group closed, which the mouse click afterwards
    // relies on.
    const KeyCase cases[] = {
        {"plus", Qt::Key_Plus, true},
        {"minus", Qt::Key_Minus, false},
        {"right", Qt::Key_Right, true},
        {"left", Qt::Key_Left, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(grid.view(), c.key);
        EXPECT_EQ(grid.currentRow(), 5);
        EXPECT_EQ(grid.isExpanded(DisplayRow(5)), c.expanded);
    }

    // A click on the expander box of a group row opens it.
    const QRect r = grid.view()->visualRect(grid.model()->index(4, 0));
    QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(9, r.center().y()));
    EXPECT_TRUE(grid.isExpanded(DisplayRow(5)));

    // Acts on every group whatever its present state; here Audit and Logon are already open and
    // only Policy changes.
    grid.expandAll();
    EXPECT_EQ(positions(grid), "g 7 4 1 g 6 3 g 5 2");
    grid.collapseAll();
    EXPECT_EQ(positions(grid), "g g g");

    // Two levels; setting a current row inside a collapsed group opens it.
    grid.setGroupKeys({{3, Qt::AscendingOrder}, {8, Qt::AscendingOrder}});
    // New group keys start closed again, so only the three outer groups count as display rows.
    EXPECT_EQ(grid.displayRowCount(), 3);
    // Opens just the path to the event: Logon, which reveals the headers REF3 and REF6, and then
    // REF6, which reveals position 6. REF3 stays closed, so position 3 is not shown and the grid
    // ends with six display rows.
    EXPECT_GT(grid.setCurrentByDataPosition(DataPosition(6)), 0);
    EXPECT_EQ(grid.currentDataPosition(), 6);
    EXPECT_EQ(positions(grid), "g g g g 6 g"); // Logon > REF3, REF6 > 6
}

TEST_F(GridTest, ColumnDroppedIntoTheGroupByBoxGroupsByIt)
{
    ModelCheck check(grid.model());
    grid.setRowCount(4);
    showGrid();
    QWidget* box = grid.groupByBox();
    // Plays a drag by hand: the enter event must be accepted before the drop is sent, as in a real
    // drag. sendEvent returns after delivery, so the mime data may live on the stack.
    auto drop = [box](const QString& key) {
        QMimeData mime;
        mime.setData(QStringLiteral("application/x-eventgrid-column"), key.toUtf8());
        // Close to the right end of the box, past the levels already there, so the dropped column
        // becomes the innermost level.
        const QPoint at(box->width() - 5, box->height() / 2);
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropEvent(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &dropEvent);
    };
    drop(QStringLiteral("Category"));
    ASSERT_EQ(grid.groupKeys().size(), 1);
    EXPECT_EQ(grid.groupKeys().front().column, 3);
    // Four rows give Audit with 1 and 4, Policy with 2 and Logon with 3: three closed groups.
    EXPECT_EQ(grid.displayRowCount(), 3);
    drop(QStringLiteral("EventType"));
    ASSERT_EQ(grid.groupKeys().size(), 2);
    EXPECT_EQ(grid.groupKeys().at(1).column, 2);
    // The box accepts the drag by its format, and the unknown key is then ignored at the drop
    // without an error; the two levels stay as they were.
    drop(QStringLiteral("NoSuchColumn"));
    EXPECT_EQ(grid.groupKeys().size(), 2);

    // The level's own button reverses it; its remove button ungroups.
    auto* level = box->findChild<QToolButton*>(QStringLiteral("groupLevel_Category"));
    ASSERT_NE(level, nullptr);
    level->click();
    EXPECT_EQ(grid.groupKeys().front().order, Qt::DescendingOrder);
    auto* remove = box->findChild<QToolButton*>(QStringLiteral("removeLevel_EventType"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_EQ(grid.groupKeys().size(), 1);

    grid.setGroupByBoxText(QStringLiteral("Spalten hierher ziehen"));
    // Without keys the box may hold no tool button at all. findChildren also returns hidden
    // widgets, so hiding the old buttons would not be enough.
    grid.setGroupKeys({});
    EXPECT_TRUE(box->findChildren<QToolButton*>().isEmpty());
}

TEST_F(GridTest, NavigatorMovesTheCurrentRowAndShowsItsPlace)
{
    ModelCheck check(grid.model());
    grid.setRowCount(5);
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    grid.setNavigatorRecordText(QStringLiteral("Datensatz"));
    // Before a current row is set the navigator shows 0 as the place, next to the full count.
    EXPECT_EQ(grid.navigatorText(), QStringLiteral("Datensatz 0 / 5"));
    showGrid();
    auto press = [this](const char* name) {
        auto* b = grid.navigator()->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr);
        b->click();
    };
    press("navLast");
    EXPECT_EQ(grid.currentRow(), 5);
    // Newest first, so the last of five display rows is data position 1. The navigator text counts
    // display rows, not data positions.
    EXPECT_EQ(grid.currentDataPosition(), 1);
    press("navPrevious");
    EXPECT_EQ(grid.currentRow(), 4);
    EXPECT_EQ(grid.navigatorText(), QStringLiteral("Datensatz 4 / 5"));
    // First leads to row 1 and next to row 2, so landing on 2 proves both presses.
    press("navFirst");
    press("navNext");
    EXPECT_EQ(grid.currentRow(), 2);

    grid.setNavigatorVisible(false);
    grid.setGroupByBoxVisible(false);
    EXPECT_FALSE(grid.navigator()->isVisible());
    EXPECT_FALSE(grid.groupByBox()->isVisible());
    // The state is kept while the whole grid is hidden.
    grid.hide();
    // With the grid hidden no child widget counts as visible to Qt, so the grid has to answer from
    // its own stored setting and not from the widget's isVisible.
    grid.setNavigatorVisible(true);
    EXPECT_TRUE(grid.isNavigatorVisible());
    EXPECT_FALSE(grid.isGroupByBoxVisible());
}

TEST_F(GridTest, LayoutRoundTripsThroughAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.dat"));
    grid.setRowCount(10);
    // Moves Category in front; the columns before it shift right by one, which is why DateTime is
    // expected at visual index 1 after loading. The logical numbers used by sort and group keys do
    // not change.
    grid.moveColumn(QStringLiteral("Category"), 0);
    grid.setColumnWidth(QStringLiteral("Description"), 321);
    grid.setColumnVisible(QStringLiteral("Subject"), false);
    grid.setSortKeys({{1, Qt::AscendingOrder}, {0, Qt::DescendingOrder}});
    grid.setGroupKeys({{2, Qt::DescendingOrder}});
    grid.saveLayout(path);

    FakeFeed otherFeed;
    EventGrid other;
    ModelCheck check(other.model());
    // The second grid needs its columns before the load, because a layout refers to columns by key
    // and cannot create them.
    addLocalColumns(other);
    other.setRowReader(otherFeed.reader());
    other.setRowCount(10);
    other.loadLayout(path);
    EXPECT_EQ(other.columnVisualIndex(QStringLiteral("Category")), 0);
    EXPECT_EQ(other.columnVisualIndex(QStringLiteral("DateTime")), 1);
    EXPECT_EQ(other.columnWidth(QStringLiteral("Description")), 321);
    EXPECT_FALSE(other.isColumnVisible(QStringLiteral("Subject")));
    // Sort and group keys hold column numbers. They can be compared directly because both grids
    // added the same columns in the same order.
    EXPECT_EQ(other.sortKeys(), grid.sortKeys());
    EXPECT_EQ(other.groupKeys(), grid.groupKeys());
}

TEST_F(GridTest, FittedColumnsShowTheirTextsAndTheFillColumnTakesTheRest)
{
    // Today's font is larger than the one the widths in twips were made for.
    QFont big = grid.view()->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    grid.view()->setFont(big);
    grid.fitColumnsToContents(QStringLiteral("Description"));
    grid.setRowCount(1000000);
    showGrid(1400, 500);
    QApplication::processEvents();
    // Says that the fit is still active after showing, which the later resize relies on.
    ASSERT_TRUE(grid.isFittingColumns());
    // The fit measures the first screen, not the list.
    EXPECT_LT(feed.reads.size(), 200u);

    const QFontMetrics fm(big);
    const QString date = grid.cellText(DisplayRow(1), 0);
    // Strictly wider than the text, since a cell also needs its margins. The fitted width must
    // beat the declared 133 pixels as well, while ID has its declared width as the least it may
    // get.
    EXPECT_GT(grid.columnWidth("DateTime"), fm.horizontalAdvance(date)) << date.toStdString();
    EXPECT_GT(grid.columnWidth("DateTime"), EventGrid::twipsToPixels(2000));
    EXPECT_GE(grid.columnWidth("ID"), EventGrid::twipsToPixels(1200));
    // Adds up the visible columns only. With a fill column active the sum has to equal the
    // viewport width exactly, with neither a gap nor a horizontal overflow.
    const auto shownWidth = [this] {
        int sum = 0;
        for (int i = 0; i < grid.columnCount(); ++i)
            sum +=
                grid.isColumnVisible(grid.column(i).key) ? grid.columnWidth(grid.column(i).key) : 0;
        return sum;
    };
    EXPECT_EQ(shownWidth(), grid.view()->viewport()->width());
    const int description = grid.columnWidth("Description");
    // 300 pixels more for the window, from 1400 to 1700, must all go to Description; the other
    // columns keep their fitted widths.
    grid.resize(1700, 500);
    QApplication::processEvents();
    EXPECT_EQ(shownWidth(), grid.view()->viewport()->width());
    EXPECT_EQ(grid.columnWidth("Description"), description + 300);

    // A cut text shows in full as a tooltip; one that fits shows none.
    const auto tipAt = [this](int row, const QString& key) {
        const QRect cell =
            grid.view()->visualRect(grid.model()->index(row - 1, grid.columnIndex(key)));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        grid.view()->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid.view()->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The fitting cell is asked first: the tooltip is shared by the whole application, so one left
    // over from the cut cell could spoil a check for none.
    EXPECT_EQ(tipAt(1, "DateTime"), QString());
    // Twelve pixels cannot hold a category name, so the cell is cut and the full text has to
    // appear.
    grid.setColumnWidth("Category", 12);
    EXPECT_EQ(tipAt(2, "Category"), grid.cellText(DisplayRow(2), 3));
    QToolTip::hideText();
}

TEST_F(GridTest, ALoadedLayoutOrADraggedWidthEndsTheFit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.dat"));
    // A layout saved after a fit in this locale and font, two widths the
    // user's.
    grid.fitColumnsToContents(QStringLiteral("Description"));
    grid.setRowCount(30);
    showGrid(1200, 500);
    // Category keeps its fitted width while the next two calls set widths by hand, so the saved
    // file holds both kinds.
    ASSERT_TRUE(grid.isColumnWidthFitted(QStringLiteral("Category")));
    grid.setColumnWidth(QStringLiteral("DateTime"), 90);
    grid.setColumnWidth(QStringLiteral("Description"), 150);
    grid.saveLayout(path);

    FakeFeed otherFeed;
    EventGrid other;
    addLocalColumns(other);
    other.setRowReader(otherFeed.reader());
    // The fit is requested before the load, and rows and window come after it. If the load did not
    // end the fit, the first showing would measure the columns and overwrite the widths 90 and
    // 150.
    other.fitColumnsToContents(QStringLiteral("Description"));
    other.loadLayout(path);
    other.setRowCount(30);
    other.resize(1400, 500);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QApplication::processEvents();
    EXPECT_FALSE(other.isFittingColumns());
    EXPECT_EQ(other.columnWidth("DateTime"), 90);
    EXPECT_EQ(other.columnWidth("Description"), 150);

    // A width dragged on the header is the user's: the fill stops.
    grid.fitColumnsToContents(QStringLiteral("Description"));
    grid.setRowCount(30);
    showGrid(1200, 500);
    ASSERT_TRUE(grid.isFittingColumns());
    QHeaderView* header = grid.view()->horizontalHeader();
    // The last pixel of the Category section, where the header takes a press as the start of a
    // resize. Moving 40 pixels to the right then widens the column instead of sorting or moving
    // it.
    const int edge = header->sectionViewportPosition(3) + header->sectionSize(3) - 1;
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, 5));
    QTest::mouseMove(header->viewport(), QPoint(edge + 40, 5));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 40, 5));
    EXPECT_FALSE(grid.isFittingColumns());
    // Taken after the drag, so the comparison covers only the window's growth from 1200 to 1500.
    // An active fill would have added that to Description.
    const int description = grid.columnWidth("Description");
    grid.resize(1500, 500);
    QApplication::processEvents();
    EXPECT_EQ(grid.columnWidth("Description"), description);
}

TEST_F(GridTest, BadLayoutFilesFailWithAnErrorAndChangeNothing)
{
    ModelCheck check(grid.model());
    QTemporaryDir dir;
    // A sort and a width that no file below contains, so any part of a refused file that got
    // applied would show up.
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    grid.setColumnWidth(QStringLiteral("ID"), 77);
    struct Case {
        const char* name;
        QByteArray content; // empty: no file at all
        long number;
    };
    // The later cases are valid up to one bad value. The bad sort order, for instance, follows a
    // proper entry giving ID the width 5, so finding 77 afterwards shows that the file is checked
    // as a whole before any of it is applied.
    const Case cases[] = {
        {"missing file", {}, RuntimeError::FileNotFound},
        {"not JSON", "\x01\x02garbage", RuntimeError::InvalidPropertyValue},
        {"another format", R"({"format":"Other","version":1,"columns":[]})",
         RuntimeError::InvalidPropertyValue},
        {"newer version", R"({"format":"EventGridLayout","version":3,"columns":[]})",
         RuntimeError::InvalidPropertyValue},
        {"bad column entry",
         R"({"format":"EventGridLayout","version":1,"columns":[{"key":"ID","visualIndex":0,"width":"wide","visible":true}]})",
         RuntimeError::InvalidPropertyValue},
        {"bad fit mark",
         R"({"format":"EventGridLayout","version":2,"columns":[{"key":"ID","visualIndex":0,"width":5,"visible":true,"fitted":"yes"}]})",
         RuntimeError::InvalidPropertyValue},
        {"bad sort order",
         R"({"format":"EventGridLayout","version":1,"columns":[{"key":"ID","visualIndex":0,"width":5,"visible":true}],"sortKeys":[{"key":"ID","order":"up"}]})",
         RuntimeError::InvalidPropertyValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name, which keeps the cases apart. For the missing
        // file nothing is written, so the path leads nowhere.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (!c.content.isEmpty()) {
            // Closed at the end of this block, which writes out its buffer before loadLayout opens
            // the same path.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        try {
            grid.loadLayout(path);
            ADD_FAILURE() << "the load must fail";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), c.number);
        }
        // Checked after every case, and all cases share one grid, so a change made by one would
        // also show in those that follow.
        EXPECT_EQ(grid.columnWidth(QStringLiteral("ID")), 77);
        EXPECT_EQ(grid.sortKeys(), (QList<GridSortKey>{{0, Qt::DescendingOrder}}));
    }
    // A readable layout naming a column the grid lacks applies the rest.
    const QString path = dir.filePath(QStringLiteral("foreign.dat"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        R"({"format":"EventGridLayout","version":1,"columns":[{"key":"evtOS","visualIndex":0,"width":5,"visible":true},
             {"key":"ID","visualIndex":1,"width":90,"visible":true}],"sortKeys":[{"key":"evtOS","order":"ascending"}]})");
    // Needed here because the file object lives on to the end of the test; without it the text
    // could still sit in the write buffer during the load.
    f.close();
    grid.loadLayout(path);
    EXPECT_EQ(grid.columnWidth(QStringLiteral("ID")), 90);
    // The file's only sort key names the unknown column and is left out. The descending date sort
    // set earlier does not survive either: a loaded layout replaces the keys.
    EXPECT_TRUE(grid.sortKeys().isEmpty());
}

// The refresh of the local list: the row count grows, the current and the
// top event stay where they were, whatever the sort or grouping.
TEST_F(GridTest, GrowthKeepsCurrentAndTopDataPosition)
{
    struct Case {
        const char* name;
        QList<GridSortKey> sort;
        QList<GridSortKey> group;
        GridRowPlacement placement;
    };
    const Case cases[] = {
        {"newest first", {{0, Qt::DescendingOrder}}, {}, GridRowPlacement::Sorted},
        {"oldest first", {{0, Qt::AscendingOrder}}, {}, GridRowPlacement::Sorted},
        {"by category", {{3, Qt::AscendingOrder}}, {}, GridRowPlacement::Sorted},
        {"grouped",
         {{0, Qt::DescendingOrder}},
         {{3, Qt::AscendingOrder}},
         GridRowPlacement::Sorted},
        {"appended without re-sort", {{3, Qt::AscendingOrder}}, {}, GridRowPlacement::Appended},
    };
    showGrid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelCheck check(grid.model());
        // Empties the grid so that no current or top row of the previous case carries over while
        // the keys are changed.
        grid.setRowCount(0);
        grid.setSortKeys(c.sort);
        grid.setGroupKeys(c.group);
        grid.setRowCount(1000);
        grid.expandAll();
        grid.setTopRow(DisplayRow(300));
        grid.setCurrentRow(DisplayRow(310));
        // Remembers events by data position, since display rows shift. Newest first, display row
        // 300 of 1000 is position 701; with 1020 rows the same event is at display row 320.
        const DataPosition top = grid.topDataPosition();
        const DataPosition current = grid.currentDataPosition();
        ASSERT_GT(top, 0);
        ASSERT_GT(current, 0);

        // Holds back painting until both places are restored, so the intermediate scroll positions
        // do not appear on screen.
        grid.suspendRepaint();
        EXPECT_FALSE(grid.view()->updatesEnabled());
        grid.setRowCount(1020, c.placement);
        grid.setCurrentByDataPosition(current);
        // The top is restored last, so it decides the final scroll position whatever setting the
        // current row did to it.
        grid.scrollToTop(top);
        grid.resumeRepaint();
        EXPECT_TRUE(grid.view()->updatesEnabled());

        EXPECT_EQ(grid.rowCount(), 1020);
        EXPECT_EQ(grid.currentDataPosition(), current);
        EXPECT_EQ(grid.topDataPosition(), top);
        if (c.placement == GridRowPlacement::Appended) {
            // Position 1020 is a Logon event, as 1020 divides by 3. Sorted in, it would stand
            // before the Policy rows; at the very end it shows that the new rows were only
            // appended.
            EXPECT_EQ(grid.dataPositionOfRow(DisplayRow(grid.displayRowCount())), 1020);
        }
    }
    // Without the caller's restore, a re-sort keeps them by itself.
    grid.setSortKeys({{3, Qt::AscendingOrder}});
    grid.setRowCount(1041, GridRowPlacement::Appended);
    EXPECT_EQ(grid.dataPositionOfRow(DisplayRow(grid.displayRowCount())), 1041);
    const DataPosition current = grid.currentDataPosition();
    // Sorts the appended rows into place. Position 1041 also divides by 3, so it leaves the end of
    // the list, while the current event keeps its data position.
    grid.resort();
    EXPECT_EQ(grid.currentDataPosition(), current);
    EXPECT_NE(grid.dataPositionOfRow(DisplayRow(grid.displayRowCount())),
              1041); // a Logon row, sorted in
}

// A million rows, newest first: the first screen reads only the rows it shows,
// a page down reads only the next page, and growth reads nothing until shown.
TEST_F(GridTest, FirstScreenOfAMillionRowsReadsOnlyVisibleRows)
{
    constexpr qint32 kRows = 1000000;
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    grid.setRowCount(kRows);
    EXPECT_TRUE(feed.reads.empty());
    showGrid(900, 400);
    // Paints the grid at once into a picture, so the reads for the first screen are complete
    // before they are counted.
    grid.grab();
    // The display row under the last pixel line of the viewport, which is also the number of rows
    // on the screen. The point is mapped because rowAt takes grid coordinates.
    const qint32 bottom =
        grid.rowAt(10, grid.view()
                           ->viewport()
                           ->mapTo(&grid, QPoint(0, grid.view()->viewport()->height() - 1))
                           .y());
    ASSERT_GT(bottom, 5);
    // The set removes repeats and sorts, so its ends are the lowest and highest positions read.
    // Display row r shows position 1000001 - r, which makes the lowest allowed value one row past
    // the bottom row.
    const std::set<qint32> firstScreen(feed.reads.begin(), feed.reads.end());
    EXPECT_LE(firstScreen.size(), static_cast<std::size_t>(bottom) + 1);
    EXPECT_EQ(*firstScreen.rbegin(), kRows);
    EXPECT_GE(*firstScreen.begin(), kRows - bottom);
    // Each row once, however many columns are painted.
    EXPECT_EQ(firstScreen.size(), feed.reads.size());

    feed.reads.clear();
    QTest::keyClick(grid.view(), Qt::Key_PageDown);
    grid.grab();
    // Allows two screens and two spare rows, far from the million a full pass would need.
    EXPECT_LE(feed.reads.size(), static_cast<std::size_t>(bottom) * 2 + 2);

    feed.reads.clear();
    // The list grows without a read, as the date order follows from the positions alone. The new
    // newest event is then at display row 1.
    grid.setRowCount(kRows + 1000);
    EXPECT_TRUE(feed.reads.empty());
    EXPECT_EQ(grid.dataPositionOfRow(DisplayRow(1)), kRows + 1000);
}

TEST_F(GridTest, SortOnAnotherColumnReadsThatColumnOnce)
{
    // A separate grid, because it needs the sort reader as well. The fixture's own grid has no
    // rows here and adds nothing to the shared feed's counts.
    EventGrid byColumn;
    addLocalColumns(byColumn);
    byColumn.setRowReader(feed.reader(), feed.categoryReader());
    byColumn.setRowCount(3000);
    byColumn.setSortKeys({{3, Qt::AscendingOrder}, {0, Qt::DescendingOrder}});
    // One read of the column for each row, however many comparisons the sort makes. The row log is
    // checked before cellText is called, since showing a cell reads its row.
    EXPECT_EQ(feed.categoryReads, 3000);
    EXPECT_TRUE(feed.reads.empty());
    EXPECT_EQ(byColumn.cellText(DisplayRow(1), 3), QStringLiteral("Audit"));
    // Audit positions leave remainder 1 when divided by 3. 2998 is the highest of them up to 3000;
    // the next would be 3001.
    EXPECT_EQ(byColumn.dataPositionOfRow(DisplayRow(1)), 2998); // the newest Audit row
    // Only the ten new rows are read, taking the count from 3000 to 3010. Grouping by the same
    // column then uses the values already held and adds none.
    byColumn.setRowCount(3010);
    EXPECT_EQ(feed.categoryReads, 3010);
    byColumn.setGroupKeys({{3, Qt::AscendingOrder}});
    EXPECT_EQ(feed.categoryReads, 3010);
}

TEST_F(GridTest, RowAtPointGroupRowsAndTheMouseAndKeySignals)
{
    ModelCheck check(grid.model());
    grid.setRowCount(6);
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    grid.setGroupKeys({{3, Qt::AscendingOrder}});
    grid.setExpanded(DisplayRow(1), true);
    showGrid();
    // Rows: group Audit, 4, 1, group Logon, group Policy.
    const QPoint onGroup = rowCentre(1);
    const QPoint onData = rowCentre(2);
    EXPECT_EQ(grid.rowAt(onGroup.x(), onGroup.y()), 1);
    EXPECT_TRUE(grid.isGroupRow(grid.rowAt(onGroup.x(), onGroup.y())));
    EXPECT_TRUE(grid.isExpanded(DisplayRow(1)));
    EXPECT_EQ(grid.rowAt(onData.x(), onData.y()), 2);
    EXPECT_FALSE(grid.isGroupRow(DisplayRow(2)));
    // The five rows end well above the lower edge of the viewport, so this point lies in empty
    // space. rowAt answers 0 there, and also for points outside the grid.
    const QPoint below =
        grid.view()->viewport()->mapTo(&grid, QPoint(20, grid.view()->viewport()->height() - 2));
    EXPECT_EQ(grid.rowAt(below.x(), below.y()), 0);
    EXPECT_EQ(grid.rowAt(-5, -5), 0);

    grid.setCurrentRow(DisplayRow(3));
    QSignalSpy released(&grid, &EventGrid::mouseReleased);
    // The click is delivered to the viewport and needs its coordinates, while the signal is
    // expected to report the point in the grid's own.
    const QPoint inViewport = grid.view()->viewport()->mapFrom(&grid, onGroup);
    QTest::mouseClick(grid.view()->viewport(), Qt::RightButton, Qt::NoModifier, inViewport);
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_EQ(released.at(0).at(2).toInt(), onGroup.x());
    EXPECT_EQ(released.at(0).at(3).toInt(), onGroup.y());
    EXPECT_EQ(grid.currentRow(), 1); // a right click selects the row it is on

    QSignalSpy keys(&grid, &EventGrid::keyPressed);
    QTest::keyClick(grid.view(), Qt::Key_F6, Qt::ControlModifier);
    // The Ctrl key itself comes first.
    ASSERT_GE(keys.count(), 1);
    EXPECT_EQ(keys.last().at(0).toInt(), int(Qt::Key_F6));
    EXPECT_EQ(keys.last().at(1).value<Qt::KeyboardModifiers>(),
              Qt::KeyboardModifiers(Qt::ControlModifier));

    QSignalSpy changed(&grid, &EventGrid::currentRowChanged);
    // A right click has just made row 1 current, so this is a real change and must be signalled
    // exactly once.
    grid.setCurrentRow(DisplayRow(2));
    EXPECT_EQ(changed.count(), 1);
}

TEST(EventGridBound, BoundRowsShowValuesAndAskForShownValues)
{
    // Declared before the grid, which is handed its address, so the source is destroyed last.
    InMemoryGridRowSource source;
    // The months run 12, 9, 6, 3 and the types 0, 1, 0, 1. The last row added is the earliest, so
    // an ascending date sort has to turn the order round.
    for (int i = 0; i < 4; ++i) {
        source.append(
            {{QStringLiteral("ID"), QStringLiteral("id'%1").arg(i)},
             {QStringLiteral("evtDate"), QDateTime(QDate(2003, 12 - i * 3, 1), QTime(10, 0))},
             {QStringLiteral("evtType"), i % 2}});
    }
    EventGrid grid;
    ModelCheck check(grid.model());
    GridColumnSpec date =
        def(QStringLiteral("evtDate"), QStringLiteral("Date"), GridColumnKind::DateTime);
    date.boundField = QStringLiteral("evtDate");
    GridColumnSpec type = def(QStringLiteral("evtType"), QStringLiteral("Type"));
    type.boundField = QStringLiteral("evtType");
    // Only this column may be sent to the shown value reader; the list of asked columns checks
    // that below.
    type.asksShownValue = true;
    GridColumnSpec id = def(QStringLiteral("ID"), QStringLiteral("Record ID"));
    id.boundField = QStringLiteral("ID");
    grid.addColumn(date);
    grid.addColumn(type);
    grid.addColumn(id);
    std::vector<int> asked;
    // A returned text replaces the bound value in the cell, and nullopt leaves the value itself to
    // be shown. Row 1 is March with type 1 and reads "Warning"; row 2 is June with type 0 and
    // reads "0".
    grid.setShownValueReader(
        [&](int column, const GridRowSource& s, qint32 row) -> std::optional<QString> {
            asked.push_back(column);
            if (s.value(row, QStringLiteral("evtType")).toInt() == 1)
                return QStringLiteral("Warning");
            return std::nullopt;
        });
    grid.setRowSource(&source);
    EXPECT_TRUE(grid.isBound());
    EXPECT_EQ(grid.rowCount(), 4);
    grid.setSortKeys({{0, Qt::AscendingOrder}});
    EXPECT_EQ(grid.cellText(DisplayRow(1), 2), QStringLiteral("id'3")); // March is earliest
    EXPECT_EQ(grid.cellText(DisplayRow(1), 1), QStringLiteral("Warning"));
    EXPECT_EQ(grid.cellText(DisplayRow(2), 1), QStringLiteral("0"));
    EXPECT_EQ(grid.cellText(DisplayRow(1), 0),
              QLocale().toString(QDateTime(QDate(2003, 3, 1), QTime(10, 0)), QLocale::ShortFormat));
    for (int column : asked)
        EXPECT_EQ(column, 1);

    source.append({{QStringLiteral("ID"), QStringLiteral("new")},
                   {QStringLiteral("evtDate"), QDateTime(QDate(2002, 1, 1), QTime(0, 0))}});
    // The grid is told to look at the source again after the append. The refresh both picks up the
    // fifth row and sorts it in: its date in 2002 is the earliest, so it comes first.
    grid.refresh();
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(grid.cellText(DisplayRow(1), 2), QStringLiteral("new"));
}

// The header shows which column the rows are sorted on, and how, whatever
// filled the list since.
TEST_F(GridTest, TheHeaderShowsTheSortOfTheFirstKey)
{
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    // Filling, growing, emptying and filling again each rebuild the rows; none of them may reset
    // the indicator set by the sort key before.
    grid.setRowCount(10);
    grid.setRowCount(12);
    grid.setRowCount(0);
    grid.setRowCount(5);
    showGrid();
    QHeaderView* header = grid.view()->horizontalHeader();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// A click on a header starts the new order at its first row, rather than
// where the old order had been scrolled to.
TEST_F(GridTest, AHeaderClickShowsTheFirstRowOfTheNewOrder)
{
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    grid.setRowCount(500);
    showGrid();
    grid.setTopRow(DisplayRow(200));
    // Makes sure the list really was scrolled; otherwise finding row 1 on top after the click
    // would prove nothing.
    ASSERT_EQ(grid.topRow(), 200);
    QHeaderView* header = grid.view()->horizontalHeader();
    const QPoint onCategory(header->sectionViewportPosition(3) + header->sectionSize(3) / 2,
                            header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onCategory);
    EXPECT_EQ(grid.topRow(), 1);
    // Rows equal on the category keep their date order.
    const qint32 first = grid.dataPositionOfRow(DisplayRow(1));
    const qint32 second = grid.dataPositionOfRow(DisplayRow(2));
    EXPECT_EQ(FakeFeed::category(first), FakeFeed::category(second));
}

namespace
{

// Where the sort arrow of a header section points, read from pictures of
// the header sorted both ways: the pixels that differ are the arrow's. "up"
// when the arrow is narrowest at its top, "down" when at its bottom.
std::string arrowDirection(const QImage& shown, const QImage& other)
{
    // Starts as a null rectangle and grows by each differing pixel. As the two pictures hold
    // opposite arrows, the box encloses both of them.
    QRect box;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != other.pixel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    if (box.isEmpty())
        return "none";
    // The header's own colour at a corner of the box, which a triangle
    // leaves bare in one of the two pictures; the arrow's pixels are those
    // far from it.
    const QColor background = shown.pixelColor(box.topLeft()) == other.pixelColor(box.topLeft())
                                  ? shown.pixelColor(box.topLeft())
                                  : shown.pixelColor(box.bottomLeft());
    // Counts the clearly coloured pixels in one line of the shown picture. The three colour
    // differences are added and must exceed 120, so faint edge smoothing does not widen a line.
    const auto inkOf = [&](int y) {
        int n = 0;
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            const int d = std::abs(c.red() - background.red()) +
                          std::abs(c.green() - background.green()) +
                          std::abs(c.blue() - background.blue());
            n += d > 120 ? 1 : 0;
        }
        return n;
    };
    // Lines at the rim of the box may carry ink only in the other picture, so both ends move
    // inwards to the shown arrow's own first and last line. If no line has ink, the two meet with
    // a count of 0 and the answer is "level".
    int top = box.top();
    while (top < box.bottom() && inkOf(top) == 0)
        ++top;
    int bottom = box.bottom();
    while (bottom > top && inkOf(bottom) == 0)
        --bottom;
    if (inkOf(top) == inkOf(bottom))
        return "level";
    // A triangle with 1 pixel in its first line and 7 in its last is narrow at the top and so
    // points up; the reverse points down.
    return inkOf(top) < inkOf(bottom) ? "up" : "down";
}

} // namespace

// Newest first is a descending sort, which desktops show with an arrow
// pointing down; ascending points up.
TEST_F(GridTest, TheSortArrowPointsDownForADescendingSort)
{
    grid.setRowCount(5);
    showGrid();
    QHeaderView* header = grid.view()->horizontalHeader();
    const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0),
                        header->height());
    // Sets the sort, then renders just the date section of the header directly into an image,
    // without waiting for a repaint.
    const auto picture = [&](Qt::SortOrder order) {
        grid.setSortKeys({{0, order}});
        return header->viewport()->grab(section).toImage();
    };
    const QImage descending = picture(Qt::DescendingOrder);
    const QImage ascending = picture(Qt::AscendingOrder);
    // The same two pictures are compared both ways round, so each arrow is judged once as the
    // shown one against the other.
    EXPECT_EQ(arrowDirection(descending, ascending), "down");
    EXPECT_EQ(arrowDirection(ascending, descending), "up");
}
