// The local store on a big table: what the first screen costs, a full read,
// one record count poll, one refresh's look at the table, and the memory a full read takes beyond the file's
// own pages. Run through bench/local_store.sh, which builds the table.
#include "store/code_words.h"
#include "store/local_log_store.h"
#include "platform/xbase.h"

#include <QCoreApplication>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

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
            store.ReadRow(p, values);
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
            store.ReadRow(p, values);
        benchmark::DoNotOptimize(values);
    }
    state.counters["records"] = rows;
    state.counters["bytes_per_record"] =
        rows > 0 ? static_cast<double>(rssAnonKb() - before) * 1024.0 / rows : 0.0;
}
BENCHMARK(ReadEveryRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
