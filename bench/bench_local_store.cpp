// The local store on a big table: what the first screen costs, a full read
// row by row and in bulk (as logview lists every row), one record count
// poll, one refresh's look at the table, the memory a full read takes beyond
// the file's own pages, and a sort of the local list's grid on Category,
// reading its key as the component does. Run through bench/local_store.sh or
// bench/throughput.sh, which build the table.
#include "platform/grid.h"
#include "platform/xbase.h"
#include "store/code_words.h"
#include "store/local_log_store.h"

#include <QApplication>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

QString tablePath()
{
    const char* path = std::getenv("BENCH_TABLE");
    return QString::fromLocal8Bit(path ? path : "QUOR_LOG.DBF");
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

// Private memory of the process in kB (anonymous pages: not the file's).
long rssAnonKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0)
            return std::strtol(line.c_str() + 8, nullptr, 10);
    }
    return 0;
}

const CodeWords g_words = words();

void OpenAndReadFirstScreen(benchmark::State& state)
{
    for (auto _ : state) {
        LocalLogStore store([] { return makeFoxProLibrary(); }, [](const QString&) {}, g_words,
                            QLocale(QLocale::English, QLocale::UnitedStates));
        store.setLogPath(tablePath());
        store.setMaxRead(static_cast<qint16>(state.range(0)));
        store.Open();
        const std::int32_t rows = store.RecordCount() - store.FirstRecord();
        LocalRowValues values;
        for (std::int32_t p = rows; p > rows - 50 && p > 0; --p)
            store.ReadRow(StorePosition(p), values);
        benchmark::DoNotOptimize(values);
        state.counters["rows"] = rows;
    }
}
BENCHMARK(OpenAndReadFirstScreen)->Arg(10000)->Arg(0)->Unit(benchmark::kMillisecond);

void ReadEveryRecord(benchmark::State& state)
{
    LocalLogStore store([] { return makeFoxProLibrary(); }, [](const QString&) {}, g_words,
                        QLocale(QLocale::English, QLocale::UnitedStates));
    store.setLogPath(tablePath());
    store.setMaxRead(0);
    store.Open();
    const std::int32_t rows = store.RecordCount();
    const long before = rssAnonKb();
    for (auto _ : state) {
        LocalRowValues values;
        for (std::int32_t p = 1; p <= rows; ++p)
            store.ReadRow(StorePosition(p), values);
        benchmark::DoNotOptimize(values);
    }
    state.counters["records"] = rows;
    state.counters["bytes_per_record"] =
        rows > 0 ? static_cast<double>(rssAnonKb() - before) * 1024.0 / rows : 0.0;
}
BENCHMARK(ReadEveryRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

// What logview list does with every row: data positions newest first, in
// runs of 4096, each run read in bulk; every value is looked at.
void ReadEveryRecordInBulk(benchmark::State& state)
{
    LocalLogStore store([] { return makeFoxProLibrary(); }, [](const QString&) {}, g_words,
                        QLocale(QLocale::English, QLocale::UnitedStates));
    store.setLogPath(tablePath());
    store.setMaxRead(0);
    store.Open();
    const std::int32_t rows = store.RecordCount();
    const long before = rssAnonKb();
    std::vector<std::int32_t> run(4096);
    for (auto _ : state) {
        qint64 characters = 0;
        for (std::int32_t top = rows; top > 0;) {
            const std::int32_t n = std::min<std::int32_t>(4096, top);
            for (std::int32_t i = 0; i < n; ++i)
                run[static_cast<size_t>(i)] = top - i;
            store.ReadRows(run.data(), n, [&](qsizetype, const LocalRowValues& values) {
                for (const QString& v : values)
                    characters += v.size();
            });
            top -= n;
        }
        benchmark::DoNotOptimize(characters);
    }
    state.counters["records"] = rows;
    state.counters["bytes_per_record"] =
        rows > 0 ? static_cast<double>(rssAnonKb() - before) * 1024.0 / rows : 0.0;
}
BENCHMARK(ReadEveryRecordInBulk)->Unit(benchmark::kMillisecond)->Iterations(3);

// The local list's grid over the newest 100 000 records, wired as the
// component wires it: rows through ReadRow, sort keys through ReadValue.
void SortOnCategoryOfHundredThousandRows(benchmark::State& state)
{
    LocalLogStore store([] { return makeFoxProLibrary(); }, [](const QString&) {}, g_words,
                        QLocale(QLocale::English, QLocale::UnitedStates));
    store.setLogPath(tablePath());
    store.setMaxRead(0);
    store.Open();
    const std::int32_t rows = std::min<std::int32_t>(100000, store.RecordCount());
    store.setFirstRecord(store.RecordCount() - rows);
    EventGrid grid;
    for (int i = 0; i < 9; ++i) {
        GridColumnSpec c;
        c.key = QStringLiteral("c%1").arg(i);
        c.caption = c.key;
        if (i == 0) {
            c.kind = GridColumnKind::DateTime;
            c.sortsInDataPositionOrder = true;
        }
        grid.addColumn(c);
    }
    grid.setRowReader(
        [&store](qint32 p, QStringList& values) {
            LocalRowValues row;
            store.ReadRow(StorePosition(p), row);
            values.clear();
            for (const QString& v : row)
                values.append(v);
        },
        [&store](qint32 p, int column) -> QVariant {
            return store.ReadValue(StorePosition(p), column);
        });
    grid.setRowCount(rows);
    grid.setSortKeys({{0, Qt::DescendingOrder}});
    grid.resize(1000, 700);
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
    state.counters["rows"] = rows;
}
BENCHMARK(SortOnCategoryOfHundredThousandRows)->Unit(benchmark::kMillisecond);

void RecordCountPoll(benchmark::State& state)
{
    LocalLogStore store([] { return makeFoxProLibrary(); }, [](const QString&) {}, g_words);
    store.setLogPath(tablePath());
    store.Open();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.RecordCount());
}
BENCHMARK(RecordCountPoll)->Unit(benchmark::kMicrosecond);

// What each refresh asks of the store: is the table at LogPath still the open
// one, and how many records does it hold.
void RefreshPoll(benchmark::State& state)
{
    LocalLogStore store([] { return makeFoxProLibrary(); }, [](const QString&) {}, g_words);
    store.setLogPath(tablePath());
    store.Open();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.CheckTable());
        benchmark::DoNotOptimize(store.RecordCount());
    }
}
BENCHMARK(RefreshPoll)->Unit(benchmark::kMicrosecond);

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
