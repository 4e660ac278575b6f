// The local list's text filter over a big table: how long until the first
// screen of matches is on the grid, and how long the whole scan takes. Run
// through bench/filter_local.sh, which builds the table and times the
// shell pipeline a user would otherwise run on the same file.
#include "listview/local_filter.h"
#include "platform/grid.h"
#include "platform/xbase.h"
#include "store/code_words.h"
#include "store/local_log_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{

QString tablePath()
{
    // The fallback covers an unset variable only; one that is set but empty is used as it is. The
    // default name is relative to the working directory.
    const char* path = std::getenv("BENCH_TABLE");
    return QString::fromLocal8Bit(path ? path : "QUOR_LOG.DBF");
}

QString filterText()
{
    const char* text = std::getenv("BENCH_TEXT");
    return QString::fromLocal8Bit(text ? text : "Kowalski");
}

CodeWords words()
{
    CodeWords w;
    w.severity0 = "Information";
    w.severity1to3 = "Low";
    w.severity4to6 = "Medium";
    w.severity7to9 = "High";
    w.other = "Unknown";
    w.type0 = "Audit";
    w.type1 = "Alert";
    w.type2 = "System";
    return w;
}

// Built before main runs; the store and the filter of each Rig get the same words.
const CodeWords g_words = words();

// The grid over the store through the filter, as the component wires them.
struct Rig {
    // The grid's callbacks reach into store and filter, so grid is declared after both and
    // destroyed before them.
    LocalLogStore store{[] { return makeFoxProLibrary(); }, [](const QString&) {}, g_words,
                        QLocale(QLocale::English, QLocale::UnitedStates)};
    LocalListFilter filter{[] { return makeFoxProLibrary(); }, g_words};
    EventGrid grid;
    std::int32_t rows = 0;

    Rig()
    {
        // Path and read limit are set before Open, and the row count is taken after it: 10,000
        // records with FirstRecord at 2,000 would give 8,000 rows.
        store.setLogPath(tablePath());
        store.setMaxRead(0);
        store.Open();
        rows = store.RecordCount() - store.FirstRecord();
        for (int c = 0; c < 9; ++c) {
            GridColumnSpec column;
            column.key = QStringLiteral("c%1").arg(c);
            column.caption = column.key;
            column.sortsInDataPositionOrder = c == 0;
            grid.addColumn(column);
        }
        grid.setSortKeys({GridSortKey{0, Qt::DescendingOrder}});
        grid.setRowReader([this](qint32 position, QStringList& values) {
            LocalRowValues row;
            // Two steps: the grid's position counts matches, and the filter turns it into the
            // store's position of that record.
            store.ReadRow(StorePosition(filter.storePosition(position)), row);
            values.clear();
            for (const QString& v : row)
                values.append(v);
        });
        grid.resize(1400, 900);
        grid.show();
        QObject::connect(&filter, &LocalListFilter::rowsReplaced, &grid, [this] {
            // New matches can be as many as the old ones; going through 0 makes the count change
            // even then.
            grid.setRowCount(0);
            grid.setRowCount(filter.matchCount());
        });
    }

    // The texts of the rows on the first screen.
    int readFirstScreen()
    {
        int read = 0;
        // Display rows count from 1. Rows with an empty fifth column are not counted, so the
        // result is at most 40.
        for (qint32 r = 1; r <= std::min<qint32>(40, grid.displayRowCount()); ++r)
            read += grid.cellText(DisplayRow(r), 4).isEmpty() ? 0 : 1;
        return read;
    }
};

void FirstScreenOfMatches(benchmark::State& state)
{
    Rig rig;
    EventFilter f;
    f.text = filterText();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        rig.filter.start(f, tablePath(), 0, rig.rows);
        // Events must run here for queued work to reach the grid. The isScanning test ends the
        // wait when a text matches nothing.
        while (rig.grid.rowCount() == 0 && rig.filter.isScanning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const int shown = rig.readFirstScreen();
        // Manual time is in seconds: 25,000,000 ns is passed as 0.025 and reported as 25 ms.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.counters["first_matches"] = shown;
        state.PauseTiming();
        rig.filter.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstScreenOfMatches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void WholeScan(benchmark::State& state)
{
    // Built outside the loop, so opening the table and showing the grid are not timed.
    Rig rig;
    EventFilter f;
    f.text = filterText();
    for (auto _ : state) {
        rig.filter.start(f, tablePath(), 0, rig.rows);
        rig.filter.waitForScan(600000);
        state.counters["matches"] = static_cast<double>(rig.filter.matchCount());
        state.counters["records"] = static_cast<double>(rig.rows);
    }
}
BENCHMARK(WholeScan)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this when the QApplication is constructed, so it has to be set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
