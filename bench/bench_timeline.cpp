// The timeline of a big local list: counting every row's hour and band in
// one pass over the table (what the first showing of the list costs),
// counting the rows a refresh adds, and painting the strip from its counts.
// Run through bench/timeline.sh, which builds the table.
#include "listview/timeline_strip.h"
#include "platform/xbase.h"
#include "store/code_words.h"
#include "store/local_log_store.h"
#include "store/timeline_counts.h"

#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{

QString tablePath()
{
    const char* path = std::getenv("BENCH_TABLE");
    return QString::fromLocal8Bit(path ? path : "QUOR_LOG.DBF");
}

const CodeWords g_words{};

std::unique_ptr<LocalLogStore> openAll()
{
    auto store =
        std::make_unique<LocalLogStore>([] { return makeFoxProLibrary(); }, [](const QString&) {},
                                        g_words, QLocale(QLocale::English, QLocale::UnitedStates));
    store->setLogPath(tablePath());
    store->setMaxRead(0); // every record is a row
    store->Open();
    return store;
}

TimelineCounts countRows(LocalLogStore& store, std::int32_t first, std::int32_t count)
{
    TimelineCounts counts;
    store.ReadEventTimes(first, count,
                         [&counts](std::int32_t, std::int64_t key, std::int32_t severity) {
                             counts.add(key, severity);
                         });
    return counts;
}

// The whole first count: every row's date and severity, then the bars.
void BM_CountEveryRow(benchmark::State& state)
{
    auto store = openAll();
    const std::int32_t rows = store->RecordCount() - store->FirstRecord();
    for (auto _ : state) {
        const TimelineCounts counts = countRows(*store, 1, rows);
        benchmark::DoNotOptimize(counts.buckets(counts.naturalStep()));
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_CountEveryRow)->Unit(benchmark::kMillisecond);

// A refresh that adds 1 000 rows at the end: only they are read.
void BM_CountRowsARefreshAdds(benchmark::State& state)
{
    auto store = openAll();
    const std::int32_t rows = store->RecordCount() - store->FirstRecord();
    for (auto _ : state)
        benchmark::DoNotOptimize(countRows(*store, rows - 999, 1000));
}
BENCHMARK(BM_CountRowsARefreshAdds)->Unit(benchmark::kMicrosecond);

// Painting the strip at the console's width from the counts of every row.
void BM_PaintTheStrip(benchmark::State& state)
{
    auto store = openAll();
    const std::int32_t rows = store->RecordCount() - store->FirstRecord();
    TimelineStrip strip;
    strip.setCounts(countRows(*store, 1, rows));
    strip.resize(1580, strip.sizeHint().height());
    QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        strip.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["bars"] = double(strip.buckets().size());
}
BENCHMARK(BM_PaintTheStrip)->Unit(benchmark::kMillisecond);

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
