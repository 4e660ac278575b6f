// Speed of the event grid on big unbound lists, on the offscreen platform.
//
//   bench_grid [--benchmark_filter=...]
//
// Goals: a 1,000,000-row list newest first to its first painted screen under
// 100 ms; a refresh that adds 1,000 rows under 5 ms; a sort on a text column
// of a 100,000-row window under 150 ms.

#include "platform/grid.h"

#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>

namespace
{

const char* const kKeys[9] = {"DateTime", "ID",      "EventType", "Category", "Description",
                              "Severity", "Subject", "Name",      "RefID"};
const char* const kCategories[7] = {"Logon",   "Audit",    "Policy", "Network",
                                    "Process", "Registry", "Service"};

// Rows made on demand, as the local table's reader makes them: nine texts.
void readRow(qint32 p, QStringList& values)
{
    values = {QStringLiteral("1/%1/2003 10:00:00 AM").arg(p % 28 + 1),
              QStringLiteral("EVT-%1").arg(p),
              QStringLiteral("Information"),
              QString::fromLatin1(kCategories[(p * 31) % 7]),
              QStringLiteral("Description of event %1").arg(p),
              QStringLiteral("High"),
              QStringLiteral("Subject"),
              QStringLiteral("Name"),
              QStringLiteral("REF%1").arg(p)};
}

void setUpGrid(EventGrid& grid)
{
    for (int i = 0; i < 9; ++i) {
        GridColumnSpec c;
        c.key = QString::fromLatin1(kKeys[i]);
        c.caption = c.key;
        if (i == 0) {
            c.width = EventGrid::twipsToPixels(2000);
            c.kind = GridColumnKind::DateTime;
            c.sortsInDataPositionOrder = true;
        }
        grid.addColumn(c);
    }
    grid.setRowReader(readRow);
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    grid.resize(1000, 700);
}

void BM_FirstScreenOfMillionRows(benchmark::State& state)
{
    for (auto _ : state) {
        EventGrid grid;
        setUpGrid(grid);
        grid.setRowCount(1000000);
        grid.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(grid.grab());
        state.PauseTiming();
        grid.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstScreenOfMillionRows)->Unit(benchmark::kMillisecond);

// Private memory of the process in kB: what the grid holds, not a file's pages.
long rssAnonKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Memory per row of a 1,000,000-row list: shown newest first, then sorted
// on a text column.
void BM_MemoryPerRow(benchmark::State& state)
{
    for (auto _ : state) {
        const long before = rssAnonKb();
        EventGrid grid;
        setUpGrid(grid);
        grid.setRowCount(1000000);
        grid.show();
        QApplication::processEvents();
        const long shown = rssAnonKb();
        grid.setSortKeys({{3, Qt::AscendingOrder}});
        QApplication::processEvents();
        const long sorted = rssAnonKb();
        state.counters["bytes_per_row_shown"] = static_cast<double>(shown - before) * 1024.0 / 1e6;
        state.counters["bytes_per_row_sorted"] =
            static_cast<double>(sorted - before) * 1024.0 / 1e6;
        grid.hide();
    }
}
BENCHMARK(BM_MemoryPerRow)->Unit(benchmark::kMillisecond)->Iterations(1);

// The local refresh: suspend, remember current and top, grow by 1,000 rows,
// restore, resume, repaint.
// state.range(0): 1 repaints after each refresh, 0 measures the grid's own
// work (the repaint is then the next event loop pass's, as in the console).
void BM_RefreshAddingThousandRows(benchmark::State& state)
{
    const bool repaint = state.range(0) != 0;
    EventGrid grid;
    setUpGrid(grid);
    qint32 rows = 1000000;
    grid.setRowCount(rows);
    grid.show();
    QApplication::processEvents();
    grid.setTopRow(DisplayRow(500));
    grid.setCurrentRow(DisplayRow(510));
    for (auto _ : state) {
        grid.suspendRepaint();
        const DataPosition current = grid.currentDataPosition();
        const DataPosition top = grid.topDataPosition();
        rows += 1000;
        grid.setRowCount(rows);
        grid.setCurrentByDataPosition(current);
        grid.scrollToTop(top);
        grid.resumeRepaint();
        if (repaint) {
            QApplication::processEvents();
        } else {
            state.PauseTiming();
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_RefreshAddingThousandRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One repaint of the visible rows, for comparison with the refresh.
void BM_RepaintFirstScreen(benchmark::State& state)
{
    EventGrid grid;
    setUpGrid(grid);
    grid.setRowCount(1000000);
    grid.show();
    QApplication::processEvents();
    for (auto _ : state) {
        grid.view()->viewport()->update();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RepaintFirstScreen)->Unit(benchmark::kMillisecond);

// The same repaint with every row on screen carrying an arrival mark and the
// Severity column its glyphs.
void BM_RepaintFirstScreenWithMarks(benchmark::State& state)
{
    EventGrid grid;
    setUpGrid(grid);
    grid.setColumnMarks(QStringLiteral("Severity"), [](const QString& text) {
        return text == QLatin1String("High") ? GridMark::High : GridMark::None;
    });
    grid.setRowCount(1000000);
    grid.setArrivalClock([] { return qint64(0); }); // no fade: every repaint paints them
    grid.markArrivals(DataPosition(1000000 - 100), DataPosition(1000000));
    grid.show();
    QApplication::processEvents();
    for (auto _ : state) {
        grid.view()->viewport()->update();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RepaintFirstScreenWithMarks)->Unit(benchmark::kMillisecond);

// Ctrl+C on 100,000 selected rows of a 1,000,000-row list: every row read
// and written as tab-separated text.
void BM_CopyHundredThousandSelectedRows(benchmark::State& state)
{
    EventGrid grid;
    setUpGrid(grid);
    grid.setRowCount(1000000);
    grid.view()->selectionModel()->select(
        QItemSelection(grid.model()->index(0, 0), grid.model()->index(99999, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = grid.selectionText();
        size = text.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["chars"] = static_cast<double>(size);
}
BENCHMARK(BM_CopyHundredThousandSelectedRows)->Unit(benchmark::kMillisecond);

void BM_SortOnCategoryOfHundredThousandRows(benchmark::State& state)
{
    EventGrid grid;
    setUpGrid(grid);
    grid.setRowCount(100000);
    grid.show();
    QApplication::processEvents();
    bool ascending = true;
    for (auto _ : state) {
        // A new key column each time: its values are read again.
        grid.setSortKeys({{0, Qt::DescendingOrder}});
        grid.setSortKeys({{3, ascending ? Qt::AscendingOrder : Qt::DescendingOrder}});
        QApplication::processEvents();
        ascending = !ascending;
    }
}
BENCHMARK(BM_SortOnCategoryOfHundredThousandRows)->Unit(benchmark::kMillisecond);

// A local list sorted by its records' dates, as the date pass hands them
// over in blocks: records mostly in date order, one in fifty stamped one to
// 23 hours earlier (late), and from allLateFrom on every record late.
struct DatedFeed {
    qint32 allLateFrom = std::numeric_limits<qint32>::max();
    std::int64_t date(qint32 p) const
    {
        const std::int64_t on = std::int64_t(p) * 10000;
        const auto h = static_cast<std::uint32_t>(p) * 2654435761u;
        if (p >= allLateFrom || h % 50 == 0)
            return on - std::int64_t(3600000) * (1 + std::int64_t(h >> 8) % 23);
        return on;
    }
};

void setUpDatedGrid(EventGrid& grid, const DatedFeed& feed)
{
    for (int i = 0; i < 9; ++i) {
        GridColumnSpec c;
        c.key = QString::fromLatin1(kKeys[i]);
        c.caption = c.key;
        if (i == 0) {
            c.width = EventGrid::twipsToPixels(2000);
            c.kind = GridColumnKind::DateTime;
        }
        grid.addColumn(c);
    }
    grid.setRowReader(readRow);
    grid.setSortKeyBlockReader([&feed](int column, qint32 first, qint32 count, std::int64_t* keys) {
        if (column != 0)
            return false;
        for (qint32 i = 0; i < count; ++i)
            keys[i] = feed.date(first + i);
        return true;
    });
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    grid.setTieOrder(Qt::DescendingOrder);
    grid.setTieColumn(0);
    grid.resize(1000, 700);
}

// A million rows, 2 % of them late, put in date order from empty: the
// keys handed over, the one-pass sort; and the memory the order holds.
void BM_DateOrderOfMillionRowsWithLateOnes(benchmark::State& state)
{
    DatedFeed feed;
    for (auto _ : state) {
        EventGrid grid;
        setUpDatedGrid(grid, feed);
        grid.setRowCount(1000000);
    }
}
BENCHMARK(BM_DateOrderOfMillionRowsWithLateOnes)->Unit(benchmark::kMillisecond);

// Memory per row of that order: the dates (8 bytes a row) and, with late
// rows, the permutation (4 bytes a row). A list of the same rows in data
// position order, which holds no order at all, is measured first and kept,
// so that what the view itself holds per row (its row header) is not
// counted as the order's.
void BM_MemoryPerRowInDateOrder(benchmark::State& state)
{
    DatedFeed feed;
    for (auto _ : state) {
        const long before = rssAnonKb();
        EventGrid plain;
        setUpGrid(plain);
        plain.setRowCount(1000000);
        const long middle = rssAnonKb();
        EventGrid grid;
        setUpDatedGrid(grid, feed);
        grid.setRowCount(1000000);
        const long after = rssAnonKb();
        const double view = static_cast<double>(middle - before) * 1024.0 / 1e6;
        const double dated = static_cast<double>(after - middle) * 1024.0 / 1e6;
        state.counters["view_bytes_per_row"] = view;
        state.counters["date_order_bytes_per_row"] = dated - view;
    }
}
BENCHMARK(BM_MemoryPerRowInDateOrder)->Unit(benchmark::kMillisecond)->Iterations(1);

// The local refresh of a million-row list in date order by 1,000 records
// that all arrive late, merged in among the older rows.
// state.range(0): 1 repaints after each refresh, 0 measures the grid's work.
void BM_RefreshAddingThousandLateRows(benchmark::State& state)
{
    const bool repaint = state.range(0) != 0;
    DatedFeed feed;
    feed.allLateFrom = 1000001;
    EventGrid grid;
    setUpDatedGrid(grid, feed);
    qint32 rows = 1000000;
    grid.setRowCount(rows);
    grid.show();
    QApplication::processEvents();
    grid.setTopRow(DisplayRow(500));
    grid.setCurrentRow(DisplayRow(510));
    for (auto _ : state) {
        grid.suspendRepaint();
        const DataPosition current = grid.currentDataPosition();
        const DataPosition top = grid.topDataPosition();
        rows += 1000;
        grid.setRowCount(rows);
        grid.setCurrentByDataPosition(current);
        grid.scrollToTop(top);
        grid.resumeRepaint();
        if (repaint) {
            QApplication::processEvents();
        } else {
            state.PauseTiming();
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_RefreshAddingThousandLateRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
