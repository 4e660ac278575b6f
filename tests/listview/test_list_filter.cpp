// The filter over the local list, driven through the component: the rows it
// shows, their order, the live refresh, the chips and the cell menu.

#include "component_fixture.h"

#include "listview/list_filter.h"
#include "platform/grid.h"
#include "search/filter_bar.h"
#include "simulator/event_log_table.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace
{

// Event n of a table whose dates run out of order: each block of ten is
// stamped backwards, and every seventh event is a day older still.
SecurityEvent mixedEvent(int n)
{
    SecurityEvent e;
    const QDateTime base(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    e.date = base.addSecs(qint64(n / 10) * 600 + (9 - n % 10) * 60 - (n % 7 == 0 ? 86400 : 0));
    e.id = QStringLiteral("1001-%1").arg(n);
    e.type = n % 3;
    e.category = n % 2 ? QStringLiteral("Storage") : QStringLiteral("Network");
    e.description =
        n % 5 == 0 ? QStringLiteral("Disk %1 full").arg(n) : QStringLiteral("Link %1").arg(n);
    e.severity = n % 10;
    e.subject = QStringLiteral("subject");
    e.name = QStringLiteral("name");
    e.refId = QStringLiteral("REF-%1").arg(n % 13);
    // A host and a department that only the pairs name; "&" travels as a
    // reference in the memo.
    e.pairs = {{QStringLiteral("Computer"), n % 9 == 0 ? QStringLiteral("WS-NYC-8918")
                                                       : QStringLiteral("WS-LON-%1").arg(n % 4)},
               {QStringLiteral("Department"),
                n % 11 == 0 ? QStringLiteral("R&D") : QStringLiteral("Sales")},
               {QStringLiteral("RefID"), e.refId}};
    return e;
}

} // namespace

class ListFilterTest : public ComponentTest
{
protected:
    void startWithEvents(int n)
    {
        tablePath = dir.filePath("log/QUOR_LOG.DBF");
        QDir(dir.path()).mkpath("log");
        auto writer = EventLogWriter::create(tablePath);
        for (int i = 1; i <= n; ++i)
            writer->append(mixedEvent(i));
        writer->finish();
        written = n;
        writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"" +
                          tablePath.toUtf8() + "\"\n");
        writeOptions("[General]\nMaxRead=0\nRefresh=1\n");
        start();
    }
    // Appends events as the event service does, under the table's lock.
    void appendEvents(int to)
    {
        auto writer = EventLogWriter::open(tablePath);
        for (int i = written + 1; i <= to; ++i)
            writer->append(mixedEvent(i));
        writer->finish();
        written = to;
    }
    // Every row of the list, each as its nine texts.
    std::vector<std::array<QString, 9>> rows()
    {
        EventGrid& g = viewer->grid();
        std::vector<std::array<QString, 9>> out;
        for (qint32 r = 1; r <= g.displayRowCount(); ++r) {
            std::array<QString, 9> texts;
            for (int c = 0; c < 9; ++c)
                texts[static_cast<std::size_t>(c)] = g.cellText(DisplayRow(r), c);
            out.push_back(texts);
        }
        return out;
    }
    static QStringList ids(const std::vector<std::array<QString, 9>>& list)
    {
        QStringList out;
        for (const auto& r : list)
            out << r[1];
        return out;
    }
    ListFilter& filter() { return viewer->listFilter(); }

    QString tablePath;
    int written = 0;
};

TEST_F(ListFilterTest, LocalFilterShowsTheMatchingRowsInTheListsOrderWhileRowsArrive)
{
    // Three scan blocks and a part, dates out of order.
    startWithEvents(14000);
    EventFilter f;
    f.text = QStringLiteral("DISK");
    f.severities = {{false, true, true, false}}; // Medium and Low
    filter().setFilter(f);
    // Rows arrive while the scan runs, and after it.
    appendEvents(14100);
    viewer->RefreshLocal();
    ASSERT_TRUE(filter().waitForLocalScan(20000));
    appendEvents(14250);
    viewer->RefreshLocal();
    const auto shown = rows();

    // The same rows as the whole list holds them, in its order.
    filter().setFilter(EventFilter());
    const auto all = rows();
    ASSERT_EQ(all.size(), 14250u);
    const EventFilterMatcher matcher(f, threadState().codeWords);
    std::vector<std::array<QString, 9>> expected;
    std::copy_if(all.begin(), all.end(), std::back_inserter(expected),
                 [&](const auto& r) { return matcher.matches(r, QDateTime()); });
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(ids(shown), ids(expected));
    for (const auto& r : shown)
        EXPECT_TRUE(r[4].startsWith(QLatin1String("Disk"))) << r[4].toStdString();
}

TEST_F(ListFilterTest, TheTextIsFoundInTheEventsPairsOnTheScanAndOnTheRefresh)
{
    startWithEvents(9000);
    struct Case {
        const char* name;
        const char* text;
        int every; // the events n with n % every == 0
    };
    const Case cases[] = {
        {"a host held only in a pair, letter case ignored", "ws-nyc-8918", 9},
        {"a value written with a reference in the memo", "r&d", 11},
        {"a pair's name is not its value", "Department", 0},
    };
    for (const Case& c : cases) {
        EventFilter f;
        f.text = QString::fromUtf8(c.text);
        filter().setFilter(f);
        ASSERT_TRUE(filter().waitForLocalScan(20000));
        const int before = written;
        appendEvents(before + 50);
        viewer->RefreshLocal();
        QStringList expected;
        for (int n = written; c.every > 0 && n >= 1; --n) {
            if (n % c.every == 0)
                expected << QStringLiteral("1001-%1").arg(n);
        }
        QStringList got = ids(rows());
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST_F(ListFilterTest, FirstMatchesShowBeforeTheScanEndsAndTheNavigatorCountsThem)
{
    startWithEvents(14000);
    // The list's first "full" event, as the whole list orders them.
    QString firstFull;
    for (const auto& r : rows()) {
        if (r[4].endsWith(QLatin1String("full"))) {
            firstFull = r[1];
            break;
        }
    }
    EventFilter f;
    f.text = QStringLiteral("full");
    filter().setFilter(f);
    EXPECT_TRUE(filter().bar().isShowingProgress() || !filter().local().isScanning());
    ASSERT_TRUE(filter().waitForLocalScan(20000));
    EXPECT_FALSE(filter().bar().isShowingProgress());
    EventGrid& g = viewer->grid();
    EXPECT_EQ(g.rowCount(), 2800);
    EXPECT_EQ(g.cellText(DisplayRow(1), 1), firstFull);
    EXPECT_EQ(g.navigatorNote(), QStringLiteral("2,800 of 14,000 matching"));
    // The counts of the severity toggles: "full" events are n % 5 == 0,
    // severities 0 and 5 only.
    const auto& counts = filter().local().bandCounts();
    EXPECT_EQ(counts[int(SeverityBand::Information)], 1400);
    EXPECT_EQ(counts[int(SeverityBand::Medium)], 1400);
    EXPECT_EQ(counts[int(SeverityBand::High)], 0);
}

TEST_F(ListFilterTest, SelectionAndDetailFollowTheEventNotThePlace)
{
    startWithEvents(300);
    EventGrid& g = viewer->grid();
    g.setCurrentByDataPosition(DataPosition(250)); // the event 1001-250
    EXPECT_EQ(threadState().selectedPosition, 250);
    EventFilter f;
    f.values << ValueCondition{4, QStringLiteral("Network"), {}, false};
    filter().setFilter(f);
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    EXPECT_EQ(g.rowCount(), 150);
    EXPECT_EQ(g.cellText(g.currentRow(), 1), QStringLiteral("1001-250"));
    EXPECT_EQ(viewer->listRowDataPosition(g.currentRow()), 250);
    g.setCurrentRow(DisplayRow(1));
    EXPECT_EQ(threadState().selectedPosition, 300);
}

namespace
{

// True when the whole of a display row is inside the list's viewport.
bool rowInView(EventGrid& g, DisplayRow row)
{
    if (row <= 0)
        return false;
    const QRect at = g.view()->visualRect(g.model()->index(row - 1, 0));
    return at.isValid() && at.top() >= 0 && at.bottom() <= g.view()->viewport()->height();
}

} // namespace

TEST_F(ListFilterTest, AFilterThatHidesTheSelectedEventBlanksThePaneAndOneThatKeepsItKeepsItsPage)
{
    QDir(componentPath()).mkpath("Templates");
    writeFile(componentPath("Templates/1001.html"), "<p><%=evtID%></p>\n");
    startWithEvents(300);
    viewer->show();
    EventGrid& g = viewer->grid();
    g.setCurrentByDataPosition(DataPosition(250)); // the event 1001-250, on "Network"
    ASSERT_EQ(host.page, QStringLiteral("<p>1001-250</p>\r\n"));

    // Given a filter that keeps it, the page stays as it is.
    EventFilter network;
    network.values << ValueCondition{4, QStringLiteral("Network"), {}, false};
    host.calls.clear();
    filter().setFilter(network);
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    EXPECT_EQ(g.cellText(g.currentRow(), 1), QStringLiteral("1001-250"));
    EXPECT_TRUE(host.callsTo("DisplayBlank").isEmpty());
    EXPECT_EQ(host.page, QStringLiteral("<p>1001-250</p>\r\n"));

    // When a filter hides it, nothing is selected and the pane is blank.
    EventFilter storage;
    storage.values << ValueCondition{4, QStringLiteral("Storage"), {}, false};
    filter().setFilter(storage);
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    EXPECT_EQ(g.currentRow(), 0);
    EXPECT_EQ(threadState().selectedPosition, 0);
    EXPECT_EQ(host.callsTo("DisplayBlank"), QStringList{"DisplayBlank(0)"});
    EXPECT_EQ(host.page, QString());
}

TEST_F(ListFilterTest, AfterEveryFilterChangeTheSelectedEventIsInViewOrTheListShowsItsTop)
{
    startWithEvents(300);
    viewer->resize(900, 420);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    EventGrid& g = viewer->grid();
    // Given the odd events only, the event 1001-41 selected at the bottom
    // of the view
    EventFilter storage;
    storage.values << ValueCondition{4, QStringLiteral("Storage"), {}, false};
    filter().setFilter(storage);
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    ASSERT_EQ(g.rowCount(), 150);
    const auto rowOf = [&](const char* id) {
        for (qint32 r = 1; r <= g.displayRowCount(); ++r) {
            if (g.cellText(DisplayRow(r), 1) == QLatin1String(id))
                return DisplayRow(r);
        }
        return DisplayRow();
    };
    g.setCurrentRow(rowOf("1001-41"));
    g.view()->scrollTo(g.model()->index(g.currentRow() - 1, 0),
                       QAbstractItemView::PositionAtBottom);
    ASSERT_TRUE(rowInView(g, g.currentRow()));
    ASSERT_GT(g.topRow(), 10);

    // When Escape clears the filter, the event stays selected and in view.
    viewer->show();
    QApplication::setActiveWindow(viewer.get());
    g.view()->setFocus();
    QTest::keyClick(g.view(), Qt::Key_Escape);
    ASSERT_TRUE(filter().filter().isEmpty());
    ASSERT_EQ(g.rowCount(), 300);
    EXPECT_EQ(g.cellText(g.currentRow(), 1), QStringLiteral("1001-41"));
    EXPECT_TRUE(rowInView(g, g.currentRow())) << "row " << g.currentRow() << ", top " << g.topRow();

    // And a filter that keeps it keeps it in view too.
    EventFilter text;
    text.text = QStringLiteral("Link 4");
    filter().setFilter(text);
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    EXPECT_EQ(g.cellText(g.currentRow(), 1), QStringLiteral("1001-41"));
    EXPECT_TRUE(rowInView(g, g.currentRow()));

    // When the next filter leaves it out, the list shows its top, with
    // nothing selected.
    text.text = QStringLiteral("Disk");
    filter().setFilter(text);
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    EXPECT_EQ(g.currentRow(), 0);
    EXPECT_EQ(g.topRow(), 1);
}

TEST_F(ListFilterTest, ShowOnlyAndHideComeFromTheCellUnderTheMouseAndBecomeChips)
{
    startWithEvents(200);
    const auto all = rows();
    EventGrid& g = viewer->grid();
    viewer->resize(1000, 600);
    viewer->show();
    QTableView* view = g.view();
    const int categoryColumn = g.columnIndex(QStringLiteral("Category"));
    const QRect cell = view->visualRect(view->model()->index(0, categoryColumn));
    const QPoint at = view->viewport()->mapTo(&g, cell.center());
    const QString value = g.cellText(DisplayRow(1), categoryColumn);

    QMenu menu;
    menu.addAction(QStringLiteral("Existing"));
    filter().addCellEntries(menu, g, at.x(), at.y());
    filter().addCellEntries(menu, g, at.x(), at.y()); // a second opening replaces them
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The menu's own entries first, the filter's below a separator.
    EXPECT_EQ(texts, QStringList({QStringLiteral("Existing"), QStringLiteral("-"),
                                  QStringLiteral("Show only \"%1\"").arg(value),
                                  QStringLiteral("Hide \"%1\"").arg(value)}));

    menu.actions().at(3)->trigger(); // Hide
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    EXPECT_EQ(g.rowCount(), 100);
    for (qint32 r = 1; r <= g.displayRowCount(); ++r)
        ASSERT_NE(g.cellText(DisplayRow(r), categoryColumn), value);
    EXPECT_EQ(filter().bar().chipTexts(), QStringList({QStringLiteral("Not %1").arg(value)}));

    // Show only the severity of the first row as well: two chips, and
    // removing the first leaves the second alone.
    const int severityColumn = g.columnIndex(QStringLiteral("Severity"));
    const QString severity = g.cellText(DisplayRow(1), severityColumn);
    const QRect sevCell = view->visualRect(view->model()->index(0, severityColumn));
    filter().addCellEntries(menu, g, view->viewport()->mapTo(&g, sevCell.center()).x(),
                            view->viewport()->mapTo(&g, sevCell.center()).y());
    menu.actions().at(2)->trigger();
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    EXPECT_EQ(filter().bar().chipTexts(),
              QStringList({QStringLiteral("Not %1").arg(value), severity}));
    for (qint32 r = 1; r <= g.displayRowCount(); ++r)
        ASSERT_EQ(g.cellText(DisplayRow(r), severityColumn), severity);
    filter().bar().removeChip(0);
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    EXPECT_EQ(filter().bar().chipTexts(), QStringList({severity}));
    EXPECT_EQ(g.rowCount(), std::count_if(all.begin(), all.end(),
                                          [&](const auto& r) { return r[5] == severity; }));
}

// Once the console has opened the component, with nothing else in its
// window holding the keyboard, the list has it: arrow keys move in the list,
// and Ctrl+F goes to the filter at once.
TEST_F(ListFilterTest, TheOpenedListHasTheKeyboardAndCtrlFFiltersAtOnce)
{
    startWithEvents(20);
    EventGrid& g = viewer->grid();
    // Given before the window shows, so that the window's first focus
    // does not depend on the order of its widgets.
    EXPECT_EQ(viewer->focusWidget(), g.view());
    viewer->show();
    QApplication::setActiveWindow(viewer.get());
    EXPECT_EQ(QApplication::focusWidget(), g.view());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(filter().bar().txtFilter()->hasFocus());
}

TEST_F(ListFilterTest, ChipsNameEachConditionAndEscapeClearsThemAll)
{
    startWithEvents(100);
    FilterBar& bar = filter().bar();
    QTest::keyClicks(bar.txtFilter(), QStringLiteral("link"));
    QTest::keyClick(bar.txtFilter(), Qt::Key_Return);
    bar.severityToggle(int(SeverityBand::Information))->click();
    bar.cmbFilterType()->setCurrentIndex(2); // the type of code 1
    EXPECT_EQ(bar.chipTexts(), QStringList({QStringLiteral("Text \"link\" in columns and pairs"),
                                            QStringLiteral("Hidden: Information"),
                                            bar.cmbFilterType()->itemText(2)}));
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    EventGrid& g = viewer->grid();
    for (qint32 r = 1; r <= g.displayRowCount(); ++r) {
        ASSERT_TRUE(g.cellText(DisplayRow(r), 4).startsWith(QLatin1String("Link")));
        ASSERT_NE(g.cellText(DisplayRow(r), 5), threadState().codeWords.severity0);
        ASSERT_EQ(g.cellText(DisplayRow(r), 2), threadState().codeWords.type1);
    }
    const qint32 filtered = g.rowCount();
    EXPECT_GT(filtered, 0);
    EXPECT_LT(filtered, 100);

    // Escape in the list clears every condition.
    viewer->show();
    QApplication::setActiveWindow(viewer.get());
    g.view()->setFocus();
    QTest::keyClick(g.view(), Qt::Key_Escape);
    EXPECT_TRUE(bar.chipTexts().isEmpty());
    EXPECT_TRUE(filter().filter().isEmpty());
    EXPECT_EQ(g.rowCount(), 100);
    EXPECT_TRUE(g.navigatorNote().isEmpty());
}

TEST_F(ListFilterTest, WithoutAFilterTheTogglesCountTheWholeListAndFollowTheRefresh)
{
    startWithEvents(300);
    // Nobody sees the bar yet (as in a console without a screen): nothing
    // reads the table for its counts.
    EXPECT_FALSE(filter().local().isChecking());
    EXPECT_FALSE(filter().local().isScanning());
    viewer->show();
    ASSERT_TRUE(filter().waitForLocalScan(5000));
    EXPECT_EQ(viewer->grid().rowCount(), 300);
    EXPECT_TRUE(viewer->grid().navigatorNote().isEmpty());
    // Severity n % 10: 0 is Information, 1 to 3 Low, 4 to 6 Medium, 7 to 9 High.
    const auto& counts = filter().local().bandCounts();
    EXPECT_EQ(counts[int(SeverityBand::Information)], 30);
    EXPECT_EQ(counts[int(SeverityBand::Low)], 90);
    EXPECT_EQ(counts[int(SeverityBand::High)], 90);
    appendEvents(310);
    viewer->RefreshLocal();
    EXPECT_EQ(viewer->grid().rowCount(), 310);
    EXPECT_EQ(counts[int(SeverityBand::Information)], 31);
    EXPECT_EQ(filter().bar().severityToggle(int(SeverityBand::Medium))->text(),
              threadState().codeWords.severity4to6 + QStringLiteral(" (93)"));
}
