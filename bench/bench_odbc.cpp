// The ODBC store on a big PostgreSQL database: the list's first screen of
// the default date range, an All fields search to its first rows, one
// change check, and the reference identifiers of one screen of rows. Run
// through bench/odbc.sh, which starts a throwaway cluster, fills it and runs
// psql on the same statements beside this program.
//
// Environment: BENCH_ODBC_DSN (data source), BENCH_ODBC_UID and
// BENCH_ODBC_PWD (user and password; the password never on a command line),
// BENCH_ODBC_SEARCH (the text of the All fields search),
// BENCH_ODBC_COMMON_PAIR (a text that the pairs of many events carry). With
// BENCH_ODBC_PRINT_SQL=1 the program prints the statements it runs, values
// written in, one per line, for psql, and runs no benchmark.
#include "listview/shown_values.h"
#include "platform/odbc_database.h"
#include "search/event_filter.h"
#include "store/code_words.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/odbc_row_source.h"
#include "store/odbc/search_statements.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

// One screen of the ODBC list.
constexpr int kScreenRows = 40;

QString env(const char* name, const char* fallback = "")
{
    const char* v = std::getenv(name);
    return QString::fromLocal8Bit(v ? v : fallback);
}

QString connectionString()
{
    return BuildConnectionString(env("BENCH_ODBC_DSN", "evt_bench"), env("BENCH_ODBC_UID"),
                                 env("BENCH_ODBC_PWD"));
}

CodeWords words()
{
    CodeWords w;
    w.severity0 = QStringLiteral("None");
    w.severity1to3 = QStringLiteral("Low");
    w.severity4to6 = QStringLiteral("Medium");
    w.severity7to9 = QStringLiteral("High");
    w.other = QStringLiteral("Other");
    w.type0 = QStringLiteral("Information");
    w.type1 = QStringLiteral("Warning");
    w.type2 = QStringLiteral("Error");
    return w;
}

DatabaseFactory factory()
{
    return [] { return std::make_unique<OdbcDatabase>(); };
}

// The list's queries come newest first from the database, as LogViewer
// runs them.
SearchStatement newestFirst(SearchStatement statement)
{
    statement.sql += QStringLiteral(" ORDER BY evtDate DESC");
    return statement;
}

SearchStatement defaultRange()
{
    const auto [start, end] = DefaultDateRange(QDate::currentDate());
    return newestFirst(DateRangeStatement(start, end));
}

SearchStatement allFieldsSearch(const QString& text)
{
    return newestFirst(SimpleSearchStatement(SearchInChoice::AllFields, text, words(),
                                             SqlDialect{DbmsKind::PostgreSQL}));
}

SearchStatement allFieldsSearch()
{
    return allFieldsSearch(env("BENCH_ODBC_SEARCH", "WS-BER-1036"));
}

// An All fields search for a text found in the pairs of a large share of
// the events and in none of their own columns: "Quarantined" is the Action
// pair of a third of the events that bench/odbc_fill.sql makes.
SearchStatement allFieldsSearchCommonPair()
{
    return allFieldsSearch(env("BENCH_ODBC_COMMON_PAIR", "Quarantined"));
}

// A Severity search (BENCH_ODBC_SEVERITY, default "High"): a condition
// on a code column that no index narrows, read to its first batch.
SearchStatement severitySearch()
{
    return newestFirst(SimpleSearchStatement(SearchInChoice::EvtSeverity,
                                             env("BENCH_ODBC_SEVERITY", "High"), words(),
                                             SqlDialect{DbmsKind::PostgreSQL}));
}

// The statement with its values written in as SQL literals, for psql.
QString literal(const SearchStatement& s)
{
    QString out;
    qsizetype next = 0;
    for (const QChar c : s.sql) {
        if (c != QLatin1Char('?') || next >= s.params.size()) {
            out += c;
            continue;
        }
        const QVariant& v = s.params.at(next++);
        QString text = v.metaType().id() == QMetaType::QDateTime
                           ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                           : v.toString();
        out += QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) +
               QLatin1Char('\'');
    }
    return out;
}

// The list's query run again on its open connection, to its first batch:
// what the first screen waits for.
void runToFirstRows(benchmark::State& state, const SearchStatement& statement, int batchSize = 200)
{
    OdbcRowSource rows(factory(), {}, batchSize);
    rows.setConnectionString(connectionString());
    rows.setQuery([statement](const SqlDialect&) { return statement; });
    try {
        rows.refetch(); // connects
        for (auto _ : state) {
            rows.refetch();
            benchmark::DoNotOptimize(rows.rowCount());
        }
        state.counters["rows"] = rows.rowCount();
    } catch (const ComponentError& e) {
        state.SkipWithError(e.description().toLocal8Bit().constData());
    }
}

void FirstScreenDefaultRange(benchmark::State& state)
{
    runToFirstRows(state, defaultRange());
}
BENCHMARK(FirstScreenDefaultRange)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The first screen as the list gets it after a second of idling, when its
// idle timer has ended the cursor (endCursor, outside the timing): no
// CLOSE and COMMIT of the previous cursor before the query runs again, as
// for the change check's new read and for a search typed after the last.
// psql's figure in bench/odbc.sh is the same three steps: BEGIN, DECLARE
// and the first FETCH.
void runToFirstRowsAfterIdle(benchmark::State& state, const SearchStatement& statement)
{
    OdbcRowSource rows(factory(), {}, 200);
    rows.setConnectionString(connectionString());
    rows.setQuery([statement](const SqlDialect&) { return statement; });
    try {
        rows.refetch(); // connects
        for (auto _ : state) {
            state.PauseTiming();
            rows.endCursor();
            state.ResumeTiming();
            rows.refetch();
            benchmark::DoNotOptimize(rows.rowCount());
        }
        state.counters["rows"] = rows.rowCount();
    } catch (const ComponentError& e) {
        state.SkipWithError(e.description().toLocal8Bit().constData());
    }
}

void FirstScreenDefaultRangeAfterIdle(benchmark::State& state)
{
    runToFirstRowsAfterIdle(state, defaultRange());
}
BENCHMARK(FirstScreenDefaultRangeAfterIdle)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// The same with the list reading as many rows per batch as the data source
// fetches (Fetch=200): one round trip instead of two.
void FirstScreenDefaultRangeBatchOfFetchSize(benchmark::State& state)
{
    runToFirstRows(state, defaultRange(), 200);
}
BENCHMARK(FirstScreenDefaultRangeBatchOfFetchSize)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// The list's columns shown by default, the ones the filter's text looks in.
const QStringList kShownKeys = {QStringLiteral("evtDate"),  QStringLiteral("evtID"),
                                QStringLiteral("evtType"),  QStringLiteral("evtCategory"),
                                QStringLiteral("evtDesc"),  QStringLiteral("evtSeverity"),
                                QStringLiteral("evtSubj"),  QStringLiteral("evtName"),
                                QStringLiteral("evtRefID"), QStringLiteral("evtSrcHost")};

// The default range narrowed by the filter bar: High events only, or those
// with a text in any shown column.
SearchStatement filteredRange(bool withText)
{
    EventFilter f;
    if (withText)
        f.text = env("BENCH_ODBC_SEARCH", "WS-BER-1036");
    else
        f.severities = {{true, false, false, false}};
    return FilteredStatement(defaultRange(), f, kShownKeys, words(),
                             SqlDialect{DbmsKind::PostgreSQL});
}

void FirstScreenFilteredRangeHigh(benchmark::State& state)
{
    runToFirstRows(state, filteredRange(false));
}
BENCHMARK(FirstScreenFilteredRangeHigh)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void FirstScreenFilteredRangeText(benchmark::State& state)
{
    runToFirstRows(state, filteredRange(true));
}
BENCHMARK(FirstScreenFilteredRangeText)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The navigator's count of the filtered range: one count with the bands.
void CountOfFilteredRange(benchmark::State& state)
{
    OdbcRowSource rows(factory());
    rows.setConnectionString(connectionString());
    const SearchStatement count = CountStatement(filteredRange(false));
    try {
        rows.runAside(count); // connects
        qint64 n = 0;
        for (auto _ : state) {
            n = rows.runAside(count).rows.front().front().toLongLong();
            benchmark::DoNotOptimize(n);
        }
        state.counters["rows"] = static_cast<double>(n);
    } catch (const ComponentError& e) {
        state.SkipWithError(e.description().toLocal8Bit().constData());
    }
}
BENCHMARK(CountOfFilteredRange)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void AllFieldsSearchFirstRows(benchmark::State& state)
{
    runToFirstRows(state, allFieldsSearch());
}
BENCHMARK(AllFieldsSearchFirstRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void AllFieldsSearchCommonPairFirstRows(benchmark::State& state)
{
    runToFirstRows(state, allFieldsSearchCommonPair());
}
BENCHMARK(AllFieldsSearchCommonPairFirstRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void SeveritySearchFirstRows(benchmark::State& state)
{
    runToFirstRows(state, severitySearch());
}
BENCHMARK(SeveritySearchFirstRows)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void SeveritySearchAfterIdle(benchmark::State& state)
{
    runToFirstRowsAfterIdle(state, severitySearch());
}
BENCHMARK(SeveritySearchAfterIdle)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void ChangeCheck(benchmark::State& state)
{
    OdbcLogStore store(factory(), connectionString, {});
    try {
        store.CountEvents(); // opens the count connection
        std::optional<qint32> count;
        for (auto _ : state) {
            count = store.CountEvents();
            benchmark::DoNotOptimize(count);
        }
        state.counters["events"] = count.value_or(-1);
    } catch (const ComponentError& e) {
        state.SkipWithError(e.description().toLocal8Bit().constData());
    }
}
BENCHMARK(ChangeCheck)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The reference identifiers of the first screen of the default range, one
// LookupRefID per row on the kept-open lookup connection, as the list paints.
void RefIdsOfOneScreen(benchmark::State& state)
{
    OdbcRowSource rows(factory());
    rows.setConnectionString(connectionString());
    const SearchStatement statement = defaultRange();
    rows.setQuery([statement](const SqlDialect&) { return statement; });
    OdbcLogStore store(factory(), connectionString, {});
    store.setKeepLookupOpen(true);
    try {
        rows.refetch();
        const qint32 n = std::min<qint32>(kScreenRows, rows.rowCount());
        store.LookupRefID(rows.value(0, QStringLiteral("ID"))); // opens the lookup connection
        int found = 0;
        for (auto _ : state) {
            found = 0;
            for (qint32 r = 0; r < n; ++r)
                found += store.LookupRefID(rows.value(r, QStringLiteral("ID"))) ? 1 : 0;
        }
        state.counters["rows"] = n;
        state.counters["found"] = found;
    } catch (const ComponentError& e) {
        state.SkipWithError(e.description().toLocal8Bit().constData());
    }
}
BENCHMARK(RefIdsOfOneScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same screen as the list reads it: through a RefIdCache, one
// LookupRefIDs query for the block of rows that holds the screen.
void RefIdsOfOneScreenByBlock(benchmark::State& state)
{
    OdbcRowSource rows(factory());
    rows.setConnectionString(connectionString());
    const SearchStatement statement = defaultRange();
    rows.setQuery([statement](const SqlDialect&) { return statement; });
    OdbcLogStore store(factory(), connectionString, {});
    store.setKeepLookupOpen(true);
    try {
        rows.refetch();
        const qint32 n = std::min<qint32>(kScreenRows, rows.rowCount());
        store.LookupRefID(rows.value(0, QStringLiteral("ID"))); // opens the lookup connection
        int found = 0;
        for (auto _ : state) {
            RefIdCache cache;
            found = 0;
            for (qint32 r = 0; r < n; ++r)
                found += cache.value(store, rows, r) ? 1 : 0;
        }
        state.counters["rows"] = n;
        state.counters["found"] = found;
    } catch (const ComponentError& e) {
        state.SkipWithError(e.description().toLocal8Bit().constData());
    }
}
BENCHMARK(RefIdsOfOneScreenByBlock)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// For psql: the statements above, one per line, and the IDs of the first
// screen.
int printStatements()
{
    std::printf("range\t%s\n", literal(defaultRange()).toUtf8().constData());
    std::printf("search\t%s\n", literal(allFieldsSearch()).toUtf8().constData());
    std::printf("searchcommonpair\t%s\n",
                literal(allFieldsSearchCommonPair()).toUtf8().constData());
    std::printf("severity\t%s\n", literal(severitySearch()).toUtf8().constData());
    std::printf("count\tselect count(*) as \"RowCount\" from evt\n");
    std::printf("filtered\t%s\n", literal(filteredRange(false)).toUtf8().constData());
    std::printf("filteredtext\t%s\n", literal(filteredRange(true)).toUtf8().constData());
    std::printf("filteredcount\t%s\n",
                literal(CountStatement(filteredRange(false))).toUtf8().constData());
    OdbcRowSource rows(factory());
    rows.setConnectionString(connectionString());
    const SearchStatement statement = defaultRange();
    rows.setQuery([statement](const SqlDialect&) { return statement; });
    try {
        rows.refetch();
    } catch (const ComponentError& e) {
        std::fprintf(stderr, "bench_odbc: %s\n", e.description().toLocal8Bit().constData());
        return 1;
    }
    QStringList block;
    for (qint32 r = 0; r < std::min<qint32>(RefIdCache::blockRows, rows.rowCount()); ++r) {
        const QString id = rows.value(r, QStringLiteral("ID")).toString();
        if (r < kScreenRows)
            std::printf("refid\tselect * from evt_nvp where ID = '%s' and NVPKey = 'RefID'\n",
                        id.toUtf8().constData());
        block << QLatin1Char('\'') + id + QLatin1Char('\'');
    }
    std::printf(
        "refidblock\tselect ID, nvpValue from evt_nvp where NVPKey = 'RefID' and ID in (%s)\n",
        block.join(QStringLiteral(", ")).toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (env("BENCH_ODBC_PRINT_SQL") == QLatin1String("1"))
        return printStatements();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
