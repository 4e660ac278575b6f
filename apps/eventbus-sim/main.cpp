// eventbus-sim: a stand-in for the product's event service. It creates the
// local event log (QUOR_LOG.DBF with its memo file QUOR_LOG.FPT) filled with
// realistic security events, appends to it, and can keep appending at a
// chosen rate so that the viewer's live refresh can be watched and measured.

#include "simulator/event_generator.h"
#include "simulator/event_log_table.h"
#include "simulator/foxpro_table_writer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::int64_t kDefaultCreateCount = 1000;

struct Options {
    QString dir;
    std::optional<std::int64_t> count;
    std::uint64_t seed = 1;
    std::optional<double> rate;
    std::optional<double> duration;
    bool untilStopped = false;
    std::optional<QDateTime> start;
    bool recreate = false;
    bool quiet = false;
    bool sync = false;
};

bool g_quiet = false;

void say(const QString& line)
{
    if (!g_quiet)
        std::fprintf(stderr, "eventbus-sim: %s\n", line.toLocal8Bit().constData());
}

void complain(const QString& line)
{
    std::fprintf(stderr, "eventbus-sim: %s\n", line.toLocal8Bit().constData());
}

// The present moment as the log records it: local wall-clock time, carried
// in Qt::UTC like every event time.
QDateTime wallClockNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

QString shownTime(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// SIGINT and SIGTERM stay blocked for the whole run and are taken by polling
// (or by waiting for them while nothing is due), so a record that is being
// written is always finished and a half-created table is always removed.
class StopSignals {
public:
    StopSignals()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
    }

    // True once a stop signal arrived; waits for one up to timeout.
    bool stopRequested(std::chrono::nanoseconds timeout = std::chrono::nanoseconds(0))
    {
        if (m_stopped)
            return true;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(seconds.count());
        ts.tv_nsec = static_cast<long>((timeout - seconds).count());
        for (;;) {
            const int sig = sigtimedwait(&m_set, nullptr, &ts);
            if (sig > 0) {
                m_stopped = true;
                m_signal = sig;
                return true;
            }
            // EINTR: another signal, such as a stop of the terminal; go on
            // waiting for the rest of the interval as if nothing happened.
            if (errno != EINTR)
                return false;
        }
    }
    int signal() const { return m_signal; }

private:
    sigset_t m_set{};
    bool m_stopped = false;
    int m_signal = 0;
};

// Parses the command line; exits on --help, --version and on errors.
Options parseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in for the event service: writes security events into the local event log,\n"
        "DIR/QUOR_LOG.DBF with its memo file DIR/QUOR_LOG.FPT (a Visual FoxPro table).\n"
        "\n"
        "When the table is missing (or with --recreate) it is created with --count events;\n"
        "otherwise --count events are appended to it. With --rate, events are then appended\n"
        "one by one at that rate until --duration has passed, or with --forever until\n"
        "SIGINT or SIGTERM, after which the current record is finished and the program exits.\n"
        "Each append holds an exclusive flock on the .DBF and updates the record count last,\n"
        "so readers can poll the table while it grows.\n"
        "\n"
        "Events are a function of the seed and their record number: the same options give\n"
        "the same files byte for byte (give --start, or the times follow the clock).\n"
        "\n"
        "Examples:\n"
        "  eventbus-sim --dir demo --count 100000 --start 2024-01-01T00:00:00\n"
        "  eventbus-sim --dir demo --rate 5 --forever"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("Folder of the event log (created when missing)."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption countOption(
        QStringLiteral("count"),
        QStringLiteral("Events to write at once: into a new table (default 1000) or appended to an "
                       "existing one (default 0)."),
        QStringLiteral("N"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the event series (default 1)."),
                                        QStringLiteral("S"));
    const QCommandLineOption rateOption(
        QStringLiteral("rate"),
        QStringLiteral("After that, append events at this rate (events per second, may be a fraction)."),
        QStringLiteral("EVENTS_PER_SEC"));
    const QCommandLineOption durationOption(QStringLiteral("duration"),
                                            QStringLiteral("Append at --rate for this many seconds."),
                                            QStringLiteral("SECONDS"));
    const QCommandLineOption foreverOption(QStringLiteral("forever"),
                                           QStringLiteral("Append at --rate until SIGINT or SIGTERM."));
    const QCommandLineOption startOption(
        QStringLiteral("start"),
        QStringLiteral("Time of the first event written at once, as YYYY-MM-DDThh:mm:ss[.zzz] local "
                       "time (default: so that the last one is now; never before the table's last "
                       "event). Events appended at --rate carry the time they are written."),
        QStringLiteral("ISO_DATETIME"));
    const QCommandLineOption recreateOption(
        QStringLiteral("recreate"),
        QStringLiteral("Replace an existing table with a new one (the old files stay intact until the "
                       "new ones are complete)."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Print nothing but errors."));
    const QCommandLineOption syncOption(QStringLiteral("sync"),
                                        QStringLiteral("Flush the files to disk (fsync) after each append."));
    parser.addOptions({dirOption, countOption, seedOption, rateOption, durationOption, foreverOption,
                       startOption, recreateOption, quietOption, syncOption});
    parser.process(app);

    auto usage = [](const QString& message) {
        complain(message + QStringLiteral(" (see --help)"));
        std::exit(kExitUsage);
    };
    if (!parser.positionalArguments().isEmpty())
        usage(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    Options o;
    if (!parser.isSet(dirOption) || parser.value(dirOption).isEmpty())
        usage(QStringLiteral("--dir is required"));
    o.dir = parser.value(dirOption);
    if (parser.isSet(countOption)) {
        bool ok = false;
        const qlonglong n = parser.value(countOption).toLongLong(&ok);
        if (!ok || n < 0 || n > std::numeric_limits<std::int32_t>::max())
            usage(QStringLiteral("--count must be a whole number from 0 to 2147483647"));
        o.count = n;
    }
    if (parser.isSet(seedOption)) {
        bool ok = false;
        o.seed = parser.value(seedOption).toULongLong(&ok);
        if (!ok)
            usage(QStringLiteral("--seed must be a whole number from 0 to 18446744073709551615"));
    }
    if (parser.isSet(rateOption)) {
        bool ok = false;
        const double r = parser.value(rateOption).toDouble(&ok);
        if (!ok || !(r > 0) || !std::isfinite(r))
            usage(QStringLiteral("--rate must be a number of events per second above 0"));
        o.rate = r;
    }
    if (parser.isSet(durationOption)) {
        bool ok = false;
        const double d = parser.value(durationOption).toDouble(&ok);
        if (!ok || d < 0 || !std::isfinite(d))
            usage(QStringLiteral("--duration must be a number of seconds, 0 or more"));
        o.duration = d;
    }
    o.untilStopped = parser.isSet(foreverOption);
    if (o.untilStopped && o.duration)
        usage(QStringLiteral("--duration and --forever exclude each other"));
    if (o.rate && !o.untilStopped && !o.duration)
        usage(QStringLiteral("--rate needs --duration or --forever"));
    if (!o.rate && (o.untilStopped || o.duration))
        usage(QStringLiteral("--duration and --forever need --rate"));
    if (parser.isSet(startOption)) {
        QDateTime t = QDateTime::fromString(parser.value(startOption), Qt::ISODateWithMs);
        if (!t.isValid())
            usage(QStringLiteral("--start must be a date and time like 2024-03-01T08:00:00"));
        if (t.timeSpec() != Qt::LocalTime)
            t = t.toLocalTime();
        o.start = QDateTime(t.date(), t.time(), Qt::UTC);
    }
    o.recreate = parser.isSet(recreateOption);
    o.quiet = parser.isSet(quietOption);
    o.sync = parser.isSet(syncOption);
    return o;
}

QString seconds(const QElapsedTimer& timer)
{
    return QString::number(double(timer.nsecsElapsed()) / 1e9, 'f', 2) + QStringLiteral(" s");
}

// Writes a new table of count events; false when a stop signal ended it (the
// old files, if any, are then untouched).
bool createTable(const QString& path, const Options& o, StopSignals& stops)
{
    const std::int64_t count = o.count.value_or(kDefaultCreateCount);
    const EventGenerator generator(o.seed);
    const QDateTime start = o.start ? *o.start : wallClockNow().addMSecs(-generator.span(1, count));
    QElapsedTimer timer;
    timer.start();
    auto writer = EventLogWriter::create(path);
    writer->table().setSyncToDisk(o.sync);
    const std::int64_t written =
        writer->appendSeries(generator, 1, count, start, [&] { return stops.stopRequested(); });
    if (written < count)
        return false;
    const QDateTime last = start.addMSecs(generator.span(1, count));
    writer->finish();
    say(count == 0 ? QStringLiteral("created %1 with no events in %2").arg(QDir::toNativeSeparators(path), seconds(timer))
                   : QStringLiteral("created %1 with %2 events (%3 to %4) in %5")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(count)
                         .arg(shownTime(start), shownTime(last), seconds(timer)));
    return true;
}

// Appends --count events at once, in chunks, each chunk one locked append.
void appendBatch(EventLogWriter& writer, const Options& o, StopSignals& stops)
{
    const std::int64_t count = *o.count;
    const EventGenerator generator(o.seed);
    const std::int64_t first = writer.recordCount() + 1;
    QDateTime start = o.start ? *o.start : wallClockNow().addMSecs(-generator.span(first, first + count - 1));
    if (const std::optional<QDateTime> last = writer.lastEventTime()) {
        const QDateTime earliest = last->addMSecs(generator.gapBefore(first));
        start = std::max(start, earliest);
    }
    QElapsedTimer timer;
    timer.start();
    const std::int64_t written =
        writer.appendSeries(generator, first, count, start, [&] { return stops.stopRequested(); });
    say(QStringLiteral("appended %1 events to %2 (now %3 records) in %4")
            .arg(written)
            .arg(QDir::toNativeSeparators(writer.table().path()))
            .arg(writer.recordCount())
            .arg(seconds(timer)));
}

// Appends one event at a time at o.rate until the duration is over or a stop
// signal arrives. Event k is due k / rate seconds after the start; when the
// writer falls behind, the due events follow each other without a pause.
void appendAtRate(EventLogWriter& writer, const Options& o, StopSignals& stops)
{
    using Clock = std::chrono::steady_clock;
    const double rate = *o.rate;
    const EventGenerator generator(o.seed);
    say(o.untilStopped ? QStringLiteral("appending %1 events/s to %2 until stopped")
                        .arg(rate)
                        .arg(QDir::toNativeSeparators(writer.table().path()))
                  : QStringLiteral("appending %1 events/s to %2 for %3 s")
                        .arg(rate)
                        .arg(QDir::toNativeSeparators(writer.table().path()))
                        .arg(*o.duration));
    std::optional<QDateTime> last = writer.lastEventTime();
    const Clock::time_point begin = Clock::now();
    const double limit = o.untilStopped ? std::numeric_limits<double>::infinity() : *o.duration;
    std::int64_t written = 0;
    for (;;) {
        const double dueSeconds = double(written) / rate;
        if (dueSeconds >= limit)
            break;
        const auto due = begin + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(dueSeconds));
        bool stop = stops.stopRequested();
        for (auto now = Clock::now(); !stop && now < due; now = Clock::now())
            stop = stops.stopRequested(due - now);
        if (stop)
            break;
        QDateTime when = wallClockNow();
        if (last && when <= *last)
            when = last->addMSecs(1);
        writer.append(generator.event(writer.recordCount() + 1, when));
        last = when;
        ++written;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    say(QStringLiteral("%1 after appending %2 events in %3 s (now %4 records)")
            .arg(stops.signal() == SIGINT    ? QStringLiteral("interrupted")
                 : stops.signal() == SIGTERM ? QStringLiteral("terminated")
                                               : QStringLiteral("done"))
            .arg(written)
            .arg(elapsed, 0, 'f', 2)
            .arg(writer.recordCount()));
}

int run(const Options& o, StopSignals& stops)
{
    if (!QDir().mkpath(o.dir)) {
        complain(QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(o.dir)));
        return kExitFailure;
    }
    const QString path = QDir(o.dir).filePath(eventLogFileName());
    try {
        const bool exists = QFileInfo::exists(path);
        if (!exists || o.recreate) {
            if (!createTable(path, o, stops)) {
                complain(QStringLiteral("stopped before the table was complete; nothing was changed"));
                return kExitFailure;
            }
        }
        if (!o.rate && (!exists || o.recreate))
            return 0;
        auto writer = EventLogWriter::open(path);
        writer->table().setSyncToDisk(o.sync);
        if (exists && !o.recreate && o.count.value_or(0) > 0)
            appendBatch(*writer, o, stops);
        if (o.rate && !stops.stopRequested())
            appendAtRate(*writer, o, stops);
        if (exists && !o.recreate && !o.rate && o.count.value_or(0) == 0)
            say(QStringLiteral("%1 holds %2 records; nothing to do (give --count or --rate)")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(writer->recordCount()));
    } catch (const TableWriteError& e) {
        complain(e.message());
        return kExitFailure;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that every thread inherits the mask.
    StopSignals stops;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("eventbus-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));
    const Options options = parseOptions(app);
    g_quiet = options.quiet;
    return run(options, stops);
}
