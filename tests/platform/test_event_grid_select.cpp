// Selection, copy, the column chooser, severity marks and arrival marks of
// the event grid, on the offscreen platform.

#include "platform/event_grid_marks.h"
#include "platform/grid.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace
{

// Rows here count from 1, as the grid shows them; model indexes count from 0, which is why the
// helpers below subtract one.
QList<DisplayRow> displayRows(std::initializer_list<qint32> rows)
{
    QList<DisplayRow> out;
    for (qint32 row : rows)
        out.append(DisplayRow(row));
    return out;
}

// Three columns: the event's number, a severity word and a description that
// carries a tab, a line break and a backslash for row 2.
struct SelectGrid : ::testing::Test {
    // The grid must stay declared before the tester: members are built in this order, and the
    // tester takes the grid's model in its constructor. They are destroyed in reverse, so the
    // tester goes first.
    EventGrid grid;
    // In Fatal mode a model signal or index that breaks Qt's item model contract aborts the run,
    // so the tests below also check the model while they do other things.
    QAbstractItemModelTester tester{grid.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal};

    void SetUp() override
    {
        const char* const keys[3] = {"ID", "Severity", "Description"};
        for (int i = 0; i < 3; ++i) {
            GridColumnSpec c;
            c.key = QLatin1String(keys[i]);
            c.caption = QStringLiteral("Caption ") + QLatin1String(keys[i]);
            grid.addColumn(c);
        }
        // A row's values are computed from its position p alone, so a test can work out the
        // expected text by hand. The word follows p % 3: 3 and 6 read High, 1 and 4 read Low, 2
        // and 5 read Information.
        grid.setRowReader([](qint32 p, QStringList& values) {
            static const char* const words[3] = {"High", "Low", "Information"};
            values = {QStringLiteral("EVT-%1").arg(p), QLatin1String(words[p % 3]),
                      p == 2 ? QStringLiteral("a\tb\nc\\d") : QStringLiteral("text %1").arg(p)};
        });
        // With n ungrouped rows, position p shows in row n + 1 - p. The tests stay below ten rows,
        // so "EVT-9" and its like fall in the same order as text and as numbers.
        grid.setSortKeys({{0, Qt::DescendingOrder}});
        grid.resize(700, 400);
        grid.show();
        // Cell rectangles and mouse events need a window that is laid out and on screen. A failed
        // assertion here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    // Gives a point in viewport coordinates. The column is the model's, not the place on screen,
    // so it still finds the right cell after a column has been moved.
    QPoint cellCentre(qint32 row, int column) const
    {
        const QRect r = grid.view()->visualRect(grid.model()->index(row - 1, column));
        return r.center();
    }
    // Presses in model column 0, so that column has to be visible in a test that clicks.
    void click(qint32 row, Qt::KeyboardModifiers mods = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(grid.view()->viewport(), button, mods, cellCentre(row, 0));
    }
};

} // namespace

TEST_F(SelectGrid, ShiftAndCtrlSelectRangesAndCtrlCCopiesThemAsShownWithAHeader)
{
    grid.setRowCount(6); // rows show EVT-6 .. EVT-1
    click(2);
    click(4, Qt::ShiftModifier);
    click(6, Qt::ControlModifier);
    EXPECT_EQ(grid.selectedRows(), displayRows({2, 3, 4, 6}));
    // The row clicked last is the current one, which the detail follows.
    EXPECT_EQ(grid.currentDataPosition(), 1);

    QApplication::clipboard()->clear();
    QTest::keyClick(grid.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              std::string("Caption ID\tCaption Severity\tCaption Description\n"
                          "EVT-5\tInformation\ttext 5\n"
                          "EVT-4\tLow\ttext 4\n"
                          "EVT-3\tHigh\ttext 3\n"
                          "EVT-1\tLow\ttext 1\n"));

    // Only shown columns, in screen order; every event stays one line, its
    // cells as they show, a tab or a line break in a value a blank and a
    // backslash a backslash (the file escapes are the TSV writer's).
    grid.setColumnVisible(QStringLiteral("Severity"), false);
    grid.moveColumn(QStringLiteral("Description"), 0);
    click(5);
    QTest::keyClick(grid.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              std::string("Caption Description\tCaption ID\n"
                          "a b c\\d\tEVT-2\n"));
}

TEST_F(SelectGrid, ARightClickKeepsARangeItFallsInAndOtherwiseSelectsItsRow)
{
    grid.setRowCount(6);
    click(1);
    click(3, Qt::ShiftModifier);
    // Row 2 lies inside the range 1 to 3, so the selection stays while the current row still moves
    // from 3 to 2.
    click(2, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(grid.selectedRows(), displayRows({1, 2, 3}));
    EXPECT_EQ(grid.currentRow(), 2);
    // The cell under the pointer is the one "Copy value" takes.
    const QPoint at = grid.view()->viewport()->mapTo(&grid, cellCentre(2, 2));
    // cellTextAt takes coordinates of the grid, not of the viewport, hence the mapping. Row 2
    // shows position 5.
    EXPECT_EQ(grid.cellTextAt(at.x(), at.y()), QStringLiteral("text 5"));

    click(5, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(grid.selectedRows(), displayRows({5}));
    EXPECT_EQ(grid.currentRow(), 5);
}

TEST_F(SelectGrid, ARangeSurvivesRowsArrivingAtTheTopWithTheSameCurrentEvent)
{
    grid.setRowCount(6);
    click(2);
    click(3, Qt::ShiftModifier);
    const DataPosition current = grid.currentDataPosition();
    grid.setRowCount(9);
    // Setting the current event again must not shrink the selection to that one row. The range
    // held positions 5 and 4; with nine rows they show at 10 - 5 = 5 and 10 - 4 = 6.
    grid.setCurrentByDataPosition(current);
    EXPECT_EQ(grid.currentDataPosition(), current);
    EXPECT_EQ(grid.selectedRows(), displayRows({5, 6}));
}

TEST_F(SelectGrid, TheColumnChooserShowsAndHidesColumnsAndTheLayoutKeepsThem)
{
    QMenu* chooser = grid.columnChooser();
    ASSERT_EQ(chooser->actions().size(), 3);
    EXPECT_EQ(chooser->actions().at(1)->text(), QStringLiteral("Caption Severity"));
    EXPECT_TRUE(chooser->actions().at(1)->isChecked());
    chooser->actions().at(1)->trigger();
    EXPECT_FALSE(grid.isColumnVisible(QStringLiteral("Severity")));
    chooser->actions().at(2)->trigger();

    // The one column left cannot be hidden.
    chooser = grid.columnChooser();
    EXPECT_FALSE(chooser->actions().at(0)->isEnabled());
    // A hidden column's entry must stay enabled, or the column could not be brought back.
    EXPECT_TRUE(chooser->actions().at(1)->isEnabled());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.dat"));
    grid.saveLayout(path);
    EventGrid again;
    for (int i = 0; i < 3; ++i)
        again.addColumn(grid.column(i));
    // Both columns are hidden in the first grid, and the copied specs might carry that along.
    // Showing them first means that the hidden state checked below comes from the loaded layout.
    again.setColumnVisible(QStringLiteral("Severity"), true);
    again.setColumnVisible(QStringLiteral("Description"), true);
    again.loadLayout(path);
    EXPECT_TRUE(again.isColumnVisible(QStringLiteral("ID")));
    EXPECT_FALSE(again.isColumnVisible(QStringLiteral("Severity")));
    EXPECT_FALSE(again.isColumnVisible(QStringLiteral("Description")));

    // A right click on the header opens it.
    EXPECT_EQ(again.findChild<QMenu*>(QStringLiteral("columnChooser")), nullptr);
    again.resize(500, 300);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QHeaderView* header = again.view()->horizontalHeader();
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(10, header->height() / 2),
                            header->mapToGlobal(QPoint(10, header->height() / 2)));
    // Sent to the viewport, since that is the widget of a scroll area that receives the mouse's
    // context menu events. The call has to return with the menu still open for the checks that
    // follow, so the menu may not block in its own event loop.
    QApplication::sendEvent(header->viewport(), &press);
    auto* menu = again.findChild<QMenu*>(QStringLiteral("columnChooser"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->actions().size(), 3);
    menu->close();
}

TEST_F(SelectGrid, ArrivalsStayMarkedUntilSeenThenFadeAndGo)
{
    qint64 now = 1000;
    // The test moves time by changing now, so fading is checked without waiting.
    grid.setArrivalClock([&now] { return now; });
    grid.setRowCount(4);
    grid.markArrivals(DataPosition(3), DataPosition(4));
    EXPECT_EQ(grid.arrivalStrength(DataPosition(4)), 1.0);
    EXPECT_EQ(grid.arrivalStrength(DataPosition(2)), 0.0);
    // While another window is the active one, nobody has looked yet.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    grid.view()->viewport()->repaint();
    now += 60000;
    EXPECT_EQ(grid.arrivalStrength(DataPosition(4)), 1.0);

    // Back in the list's window: the marks on screen are seen from now,
    // without anything else repainting the rows.
    QApplication::setActiveWindow(&grid);
    // Delivers the activation and the repaint it causes while now is still 61000; the fade is
    // counted from that moment. Half of kFadeMs later the strength is near 0.5, and after one and
    // a half times kFadeMs it is 0.
    QApplication::processEvents();
    now += eventgrid::ArrivalMarks::kFadeMs / 2;
    EXPECT_NEAR(grid.arrivalStrength(DataPosition(4)), 0.5, 0.01);
    now += eventgrid::ArrivalMarks::kFadeMs;
    EXPECT_EQ(grid.arrivalStrength(DataPosition(4)), 0.0);

    // A bound list read anew with two new rows in front moves its marks.
    grid.clearArrivals();
    // Both ends of the range are included, so this marks one row. The shift by 2 moves the mark to
    // position 3; the shift by -5 would put it at -2, before the first position, so it is dropped.
    grid.markArrivals(DataPosition(1), DataPosition(1));
    grid.shiftArrivals(2);
    EXPECT_EQ(grid.arrivalStrength(DataPosition(1)), 0.0);
    EXPECT_EQ(grid.arrivalStrength(DataPosition(3)), 1.0);
    grid.shiftArrivals(-5);
    EXPECT_EQ(grid.arrivalStrength(DataPosition(3)), 0.0);
}

namespace
{

// The glyph as a mask of its opaque pixels and its mean colour.
struct Glyph {
    QImage mask;
    QColor colour;
};

// Draws the mark at 14 by 14 pixels and splits it into shape and colour, so that the two can be
// judged apart. Pixels less than half opaque are skipped, which keeps soft edges out of both the
// mask and the mean.
Glyph render(GridMark mark, const QPalette& palette)
{
    const QImage image = eventgrid::markIcon(mark, palette, 14).pixmap(14, 14).toImage();
    Glyph g{QImage(image.size(), QImage::Format_Mono), {}};
    g.mask.fill(0);
    long r = 0, gr = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 128)
                continue;
            g.mask.setPixel(x, y, 1);
            r += c.red();
            gr += c.green();
            b += c.blue();
            ++n;
        }
    }
    // A glyph without opaque pixels keeps an empty mask and an unset colour instead of dividing by
    // zero.
    if (n > 0)
        g.colour =
            QColor(static_cast<int>(r / n), static_cast<int>(gr / n), static_cast<int>(b / n));
    return g;
}

} // namespace

TEST(GridMarks, EachSeverityHasItsOwnShapeAndStandsOutOnLightAndDarkBases)
{
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    const GridMark marks[5] = {GridMark::High, GridMark::Medium, GridMark::Low,
                               GridMark::Information, GridMark::Unreadable};
    for (const QPalette* palette : {&light, &dark}) {
        std::vector<Glyph> glyphs;
        for (GridMark m : marks)
            glyphs.push_back(render(m, *palette));
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            // Seen against the list's base, not lost in it.
            const int contrast =
                std::abs(glyphs[i].colour.lightness() - palette->color(QPalette::Base).lightness());
            EXPECT_GT(contrast, 60) << "mark " << i;
            // A shape of its own: the masks differ in many pixels, so a
            // reader who sees no colour still tells the marks apart.
            for (std::size_t j = i + 1; j < glyphs.size(); ++j) {
                int differing = 0;
                for (int y = 0; y < 14; ++y)
                    for (int x = 0; x < 14; ++x)
                        differing +=
                            glyphs[i].mask.pixelIndex(x, y) != glyphs[j].mask.pixelIndex(x, y);
                EXPECT_GT(differing, 15) << "marks " << i << " and " << j;
            }
        }
    }
    EXPECT_TRUE(eventgrid::markIcon(GridMark::None, light, 14).isNull());
}

TEST_F(SelectGrid, AMarkedColumnShowsTheGlyphOfItsWordBeforeTheText)
{
    grid.setRowCount(3);
    grid.setColumnMarks(QStringLiteral("Severity"), [](const QString& text) {
        return text == QLatin1String("High") ? GridMark::High : GridMark::None;
    });
    QApplication::processEvents();
    const QImage shot = grid.view()->viewport()->grab().toImage();
    // Row 1 is EVT-3, "High"; row 2 is EVT-2, "Low", which has no mark.
    const QColor red = eventgrid::markColor(GridMark::High, grid.view()->palette());
    // Looks for the mark's colour in the first 24 pixels of the cell, where the glyph stands
    // before the text. Cell rectangles are in logical pixels and the image in device pixels, so
    // the ratio converts between them. The margin of 30 a channel allows for blended edges.
    const auto hasRed = [&](qint32 row) {
        const QRect cell = grid.view()->visualRect(grid.model()->index(row - 1, 1));
        const qreal ratio = shot.devicePixelRatio();
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.left() + 24; ++x) {
                const QColor c =
                    shot.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
                if (std::abs(c.red() - red.red()) < 30 && std::abs(c.green() - red.green()) < 30 &&
                    std::abs(c.blue() - red.blue()) < 30)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasRed(1));
    // The reader gives position 2 the word Information, as 2 % 3 = 2, and the mark function
    // returns None for it.
    EXPECT_FALSE(hasRed(2));
    // An empty function takes the marks away and with them the column's own delegate, so the view
    // falls back to its general one.
    grid.setColumnMarks(QStringLiteral("Severity"), {});
    EXPECT_EQ(grid.view()->itemDelegateForColumn(1), nullptr);
    EXPECT_THROW(grid.setColumnMarks(QStringLiteral("Nope"), {}), std::exception);
}

// A row the reader could not read says so: the Unreadable mark before the
// text of its first shown column, wherever the user moves or hides columns
// (also where that column has severity marks of its own), and its note as
// the tooltip of each of its cells.
TEST_F(SelectGrid, ARowWithANoteCarriesTheMarkInItsFirstShownColumnAndTheNoteAsTooltip)
{
    grid.setRowCount(3); // rows show EVT-3, EVT-2, EVT-1
    const QString note = QStringLiteral("Record 2 could not be read: 13 - no valid date");
    int asked = 0;
    grid.setRowNoteReader([&](qint32 position) {
        ++asked;
        return position == 2 ? note : QString();
    });
    const auto marked = [&](qint32 row, int column) {
        return eventgrid::RowNoteDelegate::marksRowNote(grid.model()->index(row - 1, column),
                                                        grid.view());
    };
    const auto tooltip = [&](qint32 row, int column) {
        return grid.model()->index(row - 1, column).data(Qt::ToolTipRole);
    };
    EXPECT_EQ(grid.rowNote(DisplayRow(2)), note);
    EXPECT_EQ(grid.rowNote(DisplayRow(1)), QString());
    EXPECT_EQ(grid.rowNote(DisplayRow(4)), QString()) << "no such row";
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(tooltip(2, column).toString(), note);
        EXPECT_FALSE(tooltip(1, column).isValid());
    }
    EXPECT_TRUE(marked(2, 0));
    EXPECT_FALSE(marked(2, 1));
    EXPECT_FALSE(marked(1, 0));
    // Read with the row's texts, not at every paint.
    QApplication::processEvents();
    grid.view()->viewport()->repaint();
    EXPECT_LE(asked, 3);

    // The glyph goes before the text: the cell looks other than with no note.
    const auto cellPicture = [&](qint32 row, int column) {
        grid.view()->viewport()->repaint();
        return grid.view()
            ->viewport()
            ->grab(grid.view()->visualRect(grid.model()->index(row - 1, column)))
            .toImage();
    };
    const QImage withNote = cellPicture(2, 0);
    grid.setRowNoteReader({});
    EXPECT_EQ(grid.rowNote(DisplayRow(2)), QString());
    EXPECT_NE(cellPicture(2, 0), withNote);
    grid.setRowNoteReader([&](qint32 position) { return position == 2 ? note : QString(); });
    EXPECT_EQ(cellPicture(2, 0), withNote);

    // Hovering any of the row's cells shows the note, even where the text fits.
    const QPoint inCell = cellCentre(2, 2);
    QHelpEvent help(QEvent::ToolTip, inCell, grid.view()->viewport()->mapToGlobal(inCell));
    QApplication::sendEvent(grid.view()->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), note);
    QToolTip::hideText();

    grid.moveColumn(QStringLiteral("Description"), 0);
    EXPECT_TRUE(marked(2, 2));
    EXPECT_FALSE(marked(2, 0));
    grid.setColumnVisible(QStringLiteral("Description"), false);
    EXPECT_TRUE(marked(2, 0));
    grid.setColumnMarks(QStringLiteral("Severity"), [](const QString&) { return GridMark::High; });
    grid.moveColumn(QStringLiteral("Severity"), 0);
    EXPECT_TRUE(marked(2, 1));
    EXPECT_FALSE(marked(2, 0));
    auto* severityMarks =
        dynamic_cast<eventgrid::RowNoteDelegate*>(grid.view()->itemDelegateForColumn(1));
    EXPECT_NE(severityMarks, nullptr) << "the severity marks know the row's mark too";
}

TEST_F(SelectGrid, ARangeInAGroupedListSurvivesTheRebuildThatNewRowsCause)
{
    grid.setRowCount(6);
    grid.setGroupKeys({{1, Qt::AscendingOrder}});
    // Rows in a collapsed group are not displayed, so the groups are opened before rows are looked
    // up and selected.
    grid.expandAll();
    // Compares by data position, because the display rows change when the groups grow. Sorting
    // makes the result independent of the order in which the rows are listed.
    const auto selectedPositions = [this] {
        std::vector<qint32> out;
        for (qint32 row : grid.selectedRows())
            out.push_back(grid.dataPositionOfRow(DisplayRow(row)));
        std::sort(out.begin(), out.end());
        return out;
    };
    grid.setCurrentByDataPosition(DataPosition(4));
    // Select without Clear adds the row to the selection and leaves the current event at position
    // 4.
    grid.view()->selectionModel()->select(
        grid.model()->index(grid.rowOfDataPosition(DataPosition(1)) - 1, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(selectedPositions(), (std::vector<qint32>{1, 4}));

    // Positions 1, 4 and 7 all read Low, so the new 7 joins the group of the selected rows and
    // sorts ahead of them. Both selected rows move down, and a selection kept by row number would
    // end on other events.
    grid.setRowCount(9); // grouped: the rows are arranged anew
    EXPECT_EQ(grid.currentDataPosition(), 4);
    EXPECT_EQ(selectedPositions(), (std::vector<qint32>{1, 4}));
}
