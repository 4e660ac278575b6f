// Building one detail page: a template of 200 lines holding 50 markers and an
// event whose XML memo holds 30 name/value pairs. The whole refresh is
// measured (template lookup, parsing the memo into the pairs, reading and
// expanding the template, handing the page to the pane), and the expansion
// alone. Beside it, the same page for memos no event service writes but a
// damaged or hostile table may hold: NVP elements nested 100 000 deep, and
// 64 MB memos (a million pairs, or one value of 64 MB).

#include "detail/event_detail.h"
#include "detail/local_event_source.h"
#include "platform/component_error.h"
#include "platform/console_host.h"
#include "platform/dictionary.h"
#include "platform/xbase.h"
#include "platform/xml.h"
#include "simulator/event_log_table.h"
#include "store/code_words.h"
#include "store/local_log_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

constexpr int kLines = 200;
constexpr int kMarkers = 50;
constexpr int kPairs = 30;

// An event held in memory whose pairs are parsed from its XML memo on every
// read, as the local store's are.
class MemoEvent : public EventSource
{
public:
    // Set by Fixture before the timing starts.
    QString blob;

    // The position is ignored, and every column but evtAgentVer gets the description text.
    QString fieldText(std::int32_t, const QString& column) override
    {
        return column == QLatin1String("evtAgentVer")
                   ? QStringLiteral("5.3.0412")
                   : QStringLiteral("Quor Endpoint Agent WS-BER-1037");
    }
    void readPairs(std::int32_t, const PairSink& add, FailureTrap& trap) override
    {
        // The parser is made anew for each read, so its creation is part of the measured time.
        const auto parser = createXmlDocument();
        readBlobPairs(*parser, blob, add, trap);
    }
};

class PageSink : public ConsoleHost, public DetailPane
{
public:
    // Length of the page last shown, or 0 after a blank one. The benchmarks check it after their
    // loop to catch a run that measured no page at all.
    qsizetype shown = 0;
    void WriteDebugInfo(const QString&) override {}
    QString CallerName() const override { return {}; }
    QVariant LocalID() const override { return {}; }
    void SetComponentVersion(const QString&) override {}
    void SetComponentVersionLevel(const QString&) override {}
    void SetComponentVersionLevelNumber(const QString&) override {}
    void SetStringResources(ResourceComponent*) override {}
    void UseDetail(qint16) override {}
    ConsoleColor GetShortcutBackColor() override { return 0; }
    ConsoleColor GetShortcutForeColor() override { return 0; }
    // The host is its own pane, so pages handed to the detail pane end up in DisplayString below.
    DetailPane* Detail() override { return this; }
    QVariant IsDetailVisible(qint16) override { return true; }
    void UpdateStatusPanel(const QString&) override {}
    void RemoveStatusPanel() override {}
    void EnableTool(const QString&, bool) override {}
    void SetToolsImageID(const QString&, qint16, qint16, qint16, qint16) override {}
    void DisplayBlank(qint16) override { shown = 0; }
    void DisplayString(qint16, const QString& page) override { shown = page.size(); }
};

// The memos, by the benchmark's argument.
enum Memo { ThirtyPairs, Nested100000, Pairs64MB, Value64MB };

// Compared with QString sizes, so it counts UTF-16 units: a memo of this length takes about 128
// MiB in memory.
constexpr int k64MB = 64 * 1024 * 1024;

// Each memo is the same XML declaration and EventData element around a different body. A value
// outside the enum would give an EventData with no elements in it.
QString memoText(int memo)
{
    QString blob =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<EventData>");
    switch (memo) {
    case ThirtyPairs:
        // A single arg call replaces both %1 places, so pair 7 is Name7 with the value text 7. The
        // names run from Name0 to Name29, those the template asks for.
        for (int i = 0; i < kPairs; ++i)
            blob += QStringLiteral("\r\n<NVP><Name>Name%1</Name><Value>Value &amp; text %1 "
                                   "of the pair</Value></NVP>")
                        .arg(i);
        break;
    case Nested100000:
        // All the opening tags come first, then all the closing ones, which puts each NVP inside
        // the one before. None has a Name or a Value.
        blob +=
            QStringLiteral("<NVP>").repeated(100000) + QStringLiteral("</NVP>").repeated(100000);
        break;
    case Pairs64MB:
        // The size is tested before each append, so the memo ends with a whole pair and runs
        // slightly past 64 MB.
        for (int i = 0; blob.size() < k64MB; ++i)
            blob += QStringLiteral("\r\n<NVP><Name>Name%1</Name><Value>Value &amp; text %1 "
                                   "of the pair</Value></NVP>")
                        .arg(i);
        break;
    case Value64MB:
        // The 16 characters are repeated 4,194,304 times to make the one value exactly k64MB long.
        blob += QStringLiteral("\r\n<NVP><Name>Name0</Name><Value>") +
                QStringLiteral("0123456789abcdef").repeated(k64MB / 16) +
                QStringLiteral("</Value></NVP>");
        break;
    }
    return blob + QStringLiteral("\r\n</EventData>");
}

// The selection points to the event member of the same object, so a Fixture has to stay where it
// was built. The temporary directory goes with it, so an EventDetail using the path should be
// declared after it.
struct Fixture {
    QTemporaryDir dir;
    MemoEvent event;
    DetailSelection selection;
    QString templatePath;

    explicit Fixture(int memo = ThirtyPairs)
    {
        // Makes Templates and images in one call; opening the template file for writing below
        // would not create its directory.
        QDir(dir.path()).mkpath(QStringLiteral("Templates/images"));
        static const char* const builtIns[] = {
            "EVTDATE", "EVTID",    "EVTTYPE", "EVTCAT",   "EVTDESC", "EVTSEV",    "EVTSUBJ",
            "EVTNAME", "EVTREFID", "EVTAVER", "EVTADESC", "IMGPATH", "FORECOLOR", "BACKCOLOR"};
        QByteArray html;
        int markers = 0;
        for (int line = 0; line < kLines; ++line) {
            // Every fourth line holds one marker: built-in names first, then
            // pairs, the support listing last.
            if (line % 4 == 1 && markers < kMarkers) {
                // Markers 0 to 13 take the 14 built-in names, 14 to 48 the pair names and 49 is
                // DEBUG. The pair names wrap at 30: marker 43 is Name29, 44 is Name0 again and 48
                // is Name4, so five names are asked for twice.
                QByteArray name;
                if (markers == kMarkers - 1)
                    name = "DEBUG";
                else if (markers < int(std::size(builtIns)))
                    name = builtIns[markers];
                else
                    name =
                        "Name" + QByteArray::number((markers - int(std::size(builtIns))) % kPairs);
                html += "<tr><td class=\"label\" width=\"150\">Label " + QByteArray::number(line) +
                        "</td><td><span style=\"font-family: monospace;\"><%=" + name +
                        "%></span></td></tr>\r\n";
                ++markers;
            } else {
                html += "<p style=\"color: #555555\">Static text of the page, line " +
                        QByteArray::number(line) + ", as a template would hold it.</p>\r\n";
            }
        }
        // The number is also the start of the event ID in the selection below; change the two
        // together.
        templatePath = QDir(dir.path()).filePath(QStringLiteral("Templates/9001.html"));
        // The file is closed when the constructor returns, which also writes out what is still
        // buffered, so the template is complete before a benchmark reads it.
        QFile file(templatePath);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the template");
        file.write(html);

        event.blob = memoText(memo);

        selection.hasRow = true;
        selection.columns = {
            QStringLiteral("1/15/2003 1:45:00 PM"),
            QStringLiteral("9001-02-7"),
            QStringLiteral("Warning"),
            QStringLiteral("Authentication"),
            QStringLiteral("Logon failed for CORP\\jmueller from 198.51.100.7 - wrong password"),
            QStringLiteral("Medium"),
            QStringLiteral("CORP\\jmueller"),
            QStringLiteral("Failed logon"),
            QStringLiteral("86593344-C59B-4986-945C-743CC66A770A")};
        // MemoEvent ignores the position; the benchmark on a real table replaces it along with the
        // source.
        selection.dataPosition = 1;
        selection.source = &event;
    }
};

// Argument: the memo (Memo). Counters: the memo's and the page's length in
// characters, the pairs read and the debug lines written per page.
void BM_RefreshDetail(benchmark::State& state)
{
    // Everything up to the loop, building the memo included, stays outside the measured time.
    Fixture f(int(state.range(0)));
    PageSink host;
    // Declared before detail, whose callback holds a reference to it.
    int lines = 0;
    EventDetail detail(f.dir.path(), [&lines](const QString&) { ++lines; });
    detail.setColorTexts(QStringLiteral("102040"), QStringLiteral("A0C0E0"));
    for (auto _ : state) {
        detail.RefreshDetail(&host, f.selection);
        benchmark::DoNotOptimize(host.shown);
    }
    if (host.shown == 0)
        state.SkipWithError("no page was shown");
    state.counters["memo_chars"] = double(f.event.blob.size());
    state.counters["page_chars"] = double(host.shown);
    // Taken after the loop, so it tells of the last refresh; a missing dictionary counts as no
    // pairs.
    state.counters["pairs"] = double(detail.dicBlob() ? detail.dicBlob()->Count() : 0);
    // The lines add up over all iterations, so the total is divided by their number: 500 lines in
    // 100 iterations are reported as 5. The other counters describe a single page and are given as
    // they are.
    state.counters["debug_lines"] =
        benchmark::Counter(double(lines), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RefreshDetail)
    ->ArgName("memo")
    ->Arg(ThirtyPairs)
    ->Arg(Nested100000)
    ->Arg(Pairs64MB)
    ->Arg(Value64MB)
    ->Unit(benchmark::kMillisecond);

// The same pages with the memo read from a real log table: the record's
// memo block read from QUOR_LOG.FPT and decoded, as the local list's detail
// page reads it. One table holds all four memos, record n the memo n.
void BM_RefreshDetailFromTable(benchmark::State& state)
{
    // The library may call this function several times per argument, so the directory and the
    // table are static and the large memos are written only once. The directory has to come first,
    // as the lambda uses its path.
    static QTemporaryDir tableDir;
    static const QString table = [] {
        const QString path = QDir(tableDir.path()).filePath(eventLogFileName());
        auto writer = FoxProTableWriter::create(path, eventLogFields());
        for (int memo : {ThirtyPairs, Nested100000, Pairs64MB, Value64MB}) {
            FoxProRecord record;
            // Only the date, the ID and the memo in the last field are set; the others keep their
            // default values.
            record.values.resize(12);
            record.values[0] =
                FoxProValue::dateTime(QDateTime(QDate(2003, 1, 15), QTime(13, 45), Qt::UTC));
            record.values[1] = FoxProValue::bytes("9001-02-7");
            // The memo text is plain ASCII, so each character becomes one byte and the 64 MB memos
            // take half the room they have as a QString.
            record.values[11] = FoxProValue::bytes(encodeWindows1252(memoText(memo)));
            writer->append(record);
        }
        // The table must be finished before its path is returned, as the store opens it right
        // afterwards.
        writer->finish();
        return path;
    }();
    // Supplies the template and the selection only. Its own memo is not read here, so the small
    // one will do.
    Fixture f(ThirtyPairs);
    LocalLogStore store([] { return makeFoxProLibrary(); }, [](const QString&) {}, CodeWords());
    store.setLogPath(table);
    store.setMaxRead(0);
    store.Open();
    if (!store.IsOpen()) {
        // SkipWithError only marks the run as failed and does not leave the function, hence the
        // return.
        state.SkipWithError("the table did not open");
        return;
    }
    LocalEventSource source(store);
    f.selection.source = &source;
    // Positions count from 1 while the enum starts at 0: Pairs64MB, which is 2, is record 3.
    f.selection.dataPosition = std::int32_t(state.range(0)) + 1;
    PageSink host;
    int lines = 0;
    EventDetail detail(f.dir.path(), [&lines](const QString&) { ++lines; });
    for (auto _ : state) {
        detail.RefreshDetail(&host, f.selection);
        benchmark::DoNotOptimize(host.shown);
    }
    if (host.shown == 0)
        state.SkipWithError("no page was shown");
    state.counters["page_chars"] = double(host.shown);
    state.counters["pairs"] = double(detail.dicBlob() ? detail.dicBlob()->Count() : 0);
    state.counters["debug_lines"] =
        benchmark::Counter(double(lines), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RefreshDetailFromTable)
    ->ArgName("memo")
    ->Arg(ThirtyPairs)
    ->Arg(Nested100000)
    ->Arg(Pairs64MB)
    ->Arg(Value64MB)
    ->Unit(benchmark::kMillisecond);

void BM_ExpandTemplateFile(benchmark::State& state)
{
    Fixture f;
    EventDetail detail(f.dir.path(), [](const QString&) {});
    // The pairs are parsed once before the loop, so that only the expansion is timed.
    detail.InitBlobData(f.selection);
    for (auto _ : state)
        benchmark::DoNotOptimize(detail.ExpandTemplateFile(f.templatePath, f.selection));
}
BENCHMARK(BM_ExpandTemplateFile)->Unit(benchmark::kMicrosecond);

// The pairs alone, by memo.
void BM_InitBlobData(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    EventDetail detail(f.dir.path(), [](const QString&) {});
    for (auto _ : state) {
        // Parses the memo again in each iteration, with neither template nor pane involved; set
        // against BM_RefreshDetail it shows how much of a refresh goes into the pairs.
        detail.InitBlobData(f.selection);
        benchmark::DoNotOptimize(detail.dicBlob());
    }
}
BENCHMARK(BM_InitBlobData)
    ->ArgName("memo")
    ->Arg(ThirtyPairs)
    ->Arg(Nested100000)
    ->Arg(Pairs64MB)
    ->Arg(Value64MB)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the library's own options out of argv. Arguments it does not know are left there and
    // ignored, as nothing here reports them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
