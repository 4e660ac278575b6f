// eventbus-sim: a stand-in for the product's event service. It creates the
// local event log (QUOR_LOG.DBF with its memo file QUOR_LOG.FPT) filled with
// realistic security events, appends to it, and can keep appending at a
// chosen rate so that the viewer's live refresh can be watched and measured.
// It does the same for the ODBC store's tables evt and evt_nvp in a database
// reached through an ODBC data source, instead of the table or beside it.

#include "platform/odbc_database.h"
#include "simulator/event_generator.h"
#include "simulator/event_log_table.h"
#include "simulator/foxpro_table_writer.h"
#include "simulator/odbc_event_writer.h"
#include "store/odbc/odbc_log_store.h"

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
#include <memory>
#include <optional>

namespace
{

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Used when --count is missing and the table is new, or evt was just created or is empty. An
// append defaults to no events instead.
constexpr std::int64_t kDefaultCreateCount = 1000;

// The settings after parseOptions() has checked them; the functions below rely on those checks and
// do not repeat them. The optional fields keep "not given" apart from a given value: --count 0
// creates an empty table, while no --count creates one of 1000 events.
struct Options {
    QString dir;
    // The ODBC data source, its user (empty: the data source's own) and the
    // password read from the environment; never from the command line,
    // where every user of the machine could read it.
    QString dsn;
    QString uid;
    QString pwd;
    std::optional<std::int64_t> count;
    std::uint64_t seed = 1;
    double late = 0;
    // When set, either duration is set or untilStopped is true, never both. appendAtRate() reads
    // duration without a test on the strength of this.
    std::optional<double> rate;
    std::optional<double> duration;
    bool untilStopped = false;
    // Holds local wall-clock digits labelled as UTC, the same form wallClockNow() returns, so the
    // two can be compared and subtracted directly.
    std::optional<QDateTime> start;
    bool recreate = false;
    bool quiet = false;
    bool sync = false;
    bool bulk = false;
    int jobs = 1;
    bool deferIndexes = false;
};

// Set once in main() after parsing. It silences say() but not complain(), so errors appear even
// with --quiet.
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
    // Relabels the local digits without converting them: 14:30 local time becomes 14:30 UTC.
    // Adding milliseconds to such a value never meets a daylight-saving jump.
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

QString shownTime(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// SIGINT and SIGTERM stay blocked for the whole run and are taken by polling
// (or by waiting for them while nothing is due), so a record that is being
// written is always finished and a half-created table is always removed.
class StopSignals
{
public:
    StopSignals()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        // sigtimedwait() can only collect signals that are blocked; unblocked, SIGINT or SIGTERM
        // would end the process by default, in the middle of a record. The mask belongs to the
        // calling thread and is inherited by threads started later.
        pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
    }

    // True once a stop signal arrived; waits for one up to timeout.
    bool stopRequested(std::chrono::nanoseconds timeout = std::chrono::nanoseconds(0))
    {
        // Taking a signal uses it up, so the flag remembers it. Once one has arrived, every later
        // call answers true at once, which lets each phase of run() notice a stop that an earlier
        // phase received.
        if (m_stopped)
            return true;
        // tv_nsec must stay below one second, so the whole seconds are split off: 2.5 s becomes 2
        // s and 500000000 ns. The default timeout of zero makes the call a plain poll.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(seconds.count());
        ts.tv_nsec = static_cast<long>((timeout - seconds).count());
        for (;;) {
            // Returns the number of the signal it took, or -1. A timeout also gives -1, with errno
            // EAGAIN, and so ends below as "no stop".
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
    // Zero until a stop signal was taken; appendAtRate() words its closing message by it.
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
        "DIR/QUOR_LOG.DBF with its memo file DIR/QUOR_LOG.FPT (a Visual FoxPro table),\n"
        "and/or into the tables evt and evt_nvp of the database behind an ODBC data source.\n"
        "\n"
        "When the table is missing (or with --recreate) it is created with --count events;\n"
        "otherwise --count events are appended to it. With --rate, events are then appended\n"
        "one by one at that rate until --duration has passed, or with --forever until\n"
        "SIGINT or SIGTERM, after which the current record is finished and the program exits.\n"
        "Each append holds an exclusive flock on the .DBF and updates the record count last,\n"
        "so readers can poll the table while it grows.\n"
        "\n"
        "With --odbc, the tables and indexes of sql/schema.sql that the database lacks are\n"
        "created first. When evt was created or is empty, --count events (default 1000) are\n"
        "inserted, otherwise --count events (default 0) are appended; events go in with bound\n"
        "parameters, a few thousand to a transaction, and their record IDs are their numbers\n"
        "in the series (0000000001, ...). With --uid, the password is read from the\n"
        "environment variable named by --pwd-env (default LOGVIEWER_PWD), never from the\n"
        "command line.\n"
        "\n"
        "Events are a function of the seed and their record number: the same options give\n"
        "the same files byte for byte (give --start, or the times follow the clock).\n"
        "\n"
        "Examples:\n"
        "  eventbus-sim --dir demo --count 100000 --start 2024-01-01T00:00:00\n"
        "  eventbus-sim --dir demo --rate 5 --forever\n"
        "  eventbus-sim --dir demo --count 100000 --late 0.02   (2% of events arrive late)\n"
        "  LOGVIEWER_PWD=secret eventbus-sim --odbc Events --uid evt --count 100000 --rate 2 "
        "--forever"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dirOption(
        QStringLiteral("dir"), QStringLiteral("Folder of the event log (created when missing)."),
        QStringLiteral("DIR"));
    const QCommandLineOption odbcOption(
        QStringLiteral("odbc"), QStringLiteral("ODBC data source to write evt and evt_nvp into."),
        QStringLiteral("DSN"));
    const QCommandLineOption uidOption(
        QStringLiteral("uid"), QStringLiteral("User name for the data source (with --odbc)."),
        QStringLiteral("USER"));
    const QCommandLineOption pwdEnvOption(
        QStringLiteral("pwd-env"),
        QStringLiteral(
            "Environment variable holding the password for --uid (default LOGVIEWER_PWD; "
            "unset: no password)."),
        QStringLiteral("VAR"));
    const QCommandLineOption countOption(
        QStringLiteral("count"),
        QStringLiteral("Events to write at once: into a new table (default 1000) or appended to an "
                       "existing one (default 0)."),
        QStringLiteral("N"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the event series (default 1)."),
                                        QStringLiteral("S"));
    const QCommandLineOption lateOption(
        QStringLiteral("late"),
        QStringLiteral("Share of events (0 to 1) stamped with a time from an earlier hour or day, "
                       "as an agent hands over its buffered events on reconnecting (default 0)."),
        QStringLiteral("FRACTION"));
    const QCommandLineOption rateOption(
        QStringLiteral("rate"),
        QStringLiteral(
            "After that, append events at this rate (events per second, may be a fraction)."),
        QStringLiteral("EVENTS_PER_SEC"));
    const QCommandLineOption durationOption(
        QStringLiteral("duration"), QStringLiteral("Append at --rate for this many seconds."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption foreverOption(
        QStringLiteral("forever"), QStringLiteral("Append at --rate until SIGINT or SIGTERM."));
    const QCommandLineOption startOption(
        QStringLiteral("start"),
        QStringLiteral(
            "Time of the first event written at once, as YYYY-MM-DDThh:mm:ss[.zzz] local "
            "time (default: so that the last one is now; never before the table's last "
            "event). Events appended at --rate carry the time they are written."),
        QStringLiteral("ISO_DATETIME"));
    const QCommandLineOption recreateOption(
        QStringLiteral("recreate"),
        QStringLiteral(
            "Replace an existing table with a new one (the old files stay intact until the "
            "new ones are complete)."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Print nothing but errors."));
    const QCommandLineOption syncOption(
        QStringLiteral("sync"),
        QStringLiteral("Flush the files to disk (fsync) after each append."));
    const QCommandLineOption bulkOption(
        QStringLiteral("bulk"),
        QStringLiteral(
            "With --odbc: write --count in large transactions (20000 events each) of long "
            "multi-row statements, on PostgreSQL each column of thousands of events as one "
            "bound array and with commits that do not wait for the disk; prints the fill "
            "rate."));
    const QCommandLineOption jobsOption(
        QStringLiteral("jobs"),
        QStringLiteral("With --bulk: write --count over this many connections at once, each "
                       "taking transactions of 5000 events in turn (default 1)."),
        QStringLiteral("N"));
    const QCommandLineOption deferOption(
        QStringLiteral("defer-indexes"),
        QStringLiteral(
            "With --bulk on PostgreSQL, for a first fill of an empty evt: drop the foreign key "
            "of evt_nvp and the trigram (GIN) indexes before writing and make them again "
            "after, in one pass each."));
    parser.addOptions({dirOption, odbcOption, uidOption, pwdEnvOption, countOption, seedOption,
                       lateOption, rateOption, durationOption, foreverOption, startOption,
                       recreateOption, quietOption, syncOption, bulkOption, jobsOption,
                       deferOption});
    // Handles --help and --version and ends the program on unknown options or missing values, so
    // the lines below see only a command line that could be parsed.
    parser.process(app);

    // Does not return: it ends the process with the usage exit code. Each check below can
    // therefore take for granted that the ones above it passed.
    auto usage = [](const QString& message) {
        complain(message + QStringLiteral(" (see --help)"));
        std::exit(kExitUsage);
    };
    if (!parser.positionalArguments().isEmpty())
        usage(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    Options o;
    // An empty value, as from an unset shell variable in --dir "$X", would look like an option not
    // given. With --odbc beside it, the table would then be left out without a word.
    if (parser.isSet(dirOption) && parser.value(dirOption).isEmpty())
        usage(QStringLiteral("--dir needs a folder"));
    if (parser.isSet(odbcOption) && parser.value(odbcOption).isEmpty())
        usage(QStringLiteral("--odbc needs a data source name"));
    o.dir = parser.value(dirOption);
    o.dsn = parser.value(odbcOption);
    if (o.dir.isEmpty() && o.dsn.isEmpty())
        usage(QStringLiteral("--dir or --odbc is required"));
    if (o.dsn.isEmpty() && (parser.isSet(uidOption) || parser.isSet(pwdEnvOption)))
        usage(QStringLiteral("--uid and --pwd-env need --odbc"));
    if (parser.isSet(pwdEnvOption) && !parser.isSet(uidOption))
        usage(QStringLiteral("--pwd-env needs --uid"));
    o.uid = parser.value(uidOption);
    if (!o.uid.isEmpty()) {
        const QString variable = parser.isSet(pwdEnvOption) ? parser.value(pwdEnvOption)
                                                            : QStringLiteral("LOGVIEWER_PWD");
        if (variable.isEmpty())
            usage(QStringLiteral("--pwd-env needs the name of an environment variable"));
        // A variable named on purpose must exist; the default one may be
        // left out for a user without a password.
        if (parser.isSet(pwdEnvOption) &&
            !qEnvironmentVariableIsSet(variable.toLocal8Bit().constData()))
            usage(
                QStringLiteral("the environment variable %1 (--pwd-env) is not set").arg(variable));
        // Gives empty text when the default variable is unset, which stands for a user without a
        // password.
        o.pwd = qEnvironmentVariable(variable.toLocal8Bit().constData());
    }
    if (parser.isSet(countOption)) {
        bool ok = false;
        const qlonglong n = parser.value(countOption).toLongLong(&ok);
        // A failed conversion yields 0, a valid count, so ok has to be tested too. The upper limit
        // is the largest signed 32-bit number, although the count is carried in 64 bits.
        if (!ok || n < 0 || n > std::numeric_limits<std::int32_t>::max())
            usage(QStringLiteral("--count must be a whole number from 0 to 2147483647"));
        o.count = n;
    }
    if (parser.isSet(lateOption)) {
        bool ok = false;
        o.late = parser.value(lateOption).toDouble(&ok);
        // Written as a negated range so that "nan" is refused as well: every comparison with NaN
        // is false, and the negation turns that into an error. The form late < 0 || late > 1 would
        // let it pass.
        if (!ok || !(o.late >= 0 && o.late <= 1))
            usage(QStringLiteral("--late must be a fraction from 0 to 1"));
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
        // The negated comparison catches NaN and isfinite() catches infinity. Zero must be refused
        // too, since the due time of an event is its number divided by the rate.
        if (!ok || !(r > 0) || !std::isfinite(r))
            usage(QStringLiteral("--rate must be a number of events per second above 0"));
        o.rate = r;
    }
    if (parser.isSet(durationOption)) {
        bool ok = false;
        const double d = parser.value(durationOption).toDouble(&ok);
        // Zero is allowed and makes the rate phase end before its first event. NaN passes the
        // comparison with 0 and is stopped by isfinite().
        if (!ok || d < 0 || !std::isfinite(d))
            usage(QStringLiteral("--duration must be a number of seconds, 0 or more"));
        o.duration = d;
    }
    o.untilStopped = parser.isSet(foreverOption);
    if (o.untilStopped && o.duration)
        usage(QStringLiteral("--duration and --forever exclude each other"));
    // This check and its neighbours tie the rate to exactly one way of ending: --duration or
    // --forever. Neither of those is accepted without --rate.
    if (o.rate && !o.untilStopped && !o.duration)
        usage(QStringLiteral("--rate needs --duration or --forever"));
    if (!o.rate && (o.untilStopped || o.duration))
        usage(QStringLiteral("--duration and --forever need --rate"));
    if (parser.isSet(startOption)) {
        QDateTime t = QDateTime::fromString(parser.value(startOption), Qt::ISODateWithMs);
        if (!t.isValid())
            usage(QStringLiteral("--start must be a date and time like 2024-03-01T08:00:00"));
        // A time without a zone is read as local already; one with "Z" or an offset is converted
        // first. On a machine one hour ahead of UTC, 2024-03-01T08:00:00Z becomes 09:00 local and
        // is stored as 09:00 labelled UTC.
        if (t.timeSpec() != Qt::LocalTime)
            t = t.toLocalTime();
        o.start = QDateTime(t.date(), t.time(), Qt::UTC);
    }
    o.recreate = parser.isSet(recreateOption);
    // Only the table can be replaced. A database is added to and never emptied, so the option has
    // no meaning for --odbc alone.
    if (o.recreate && o.dir.isEmpty())
        usage(
            QStringLiteral("--recreate replaces the table of --dir; it never empties a database"));
    o.quiet = parser.isSet(quietOption);
    o.sync = parser.isSet(syncOption);
    o.bulk = parser.isSet(bulkOption);
    if (o.bulk && o.dsn.isEmpty())
        usage(QStringLiteral("--bulk needs --odbc"));
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        o.jobs = parser.value(jobsOption).toInt(&ok);
        if (!ok || o.jobs < 1 || o.jobs > 64)
            usage(QStringLiteral("--jobs must be a whole number from 1 to 64"));
    }
    o.deferIndexes = parser.isSet(deferOption);
    // One job is the default and means the ordinary single connection, so --jobs 1 is accepted
    // without --bulk.
    if ((o.jobs > 1 || o.deferIndexes) && !o.bulk)
        usage(QStringLiteral("--jobs and --defer-indexes need --bulk"));
    return o;
}

// Each phase builds its generator here, from the same seed and late share, and asks it for events
// by number. That is how events appended at a rate carry on the series the fill began; a phase
// that set up its own differently would break it.
EventGenerator generatorOf(const Options& o)
{
    EventGenerator generator(o.seed);
    generator.setLateShare(o.late);
    return generator;
}

QString seconds(const QElapsedTimer& timer)
{
    return QString::number(double(timer.nsecsElapsed()) / 1e9, 'f', 2) + QStringLiteral(" s");
}

// Writes a new table of count events; false when a stop signal ended it (the
// old files, if any, are then untouched).
bool createTable(const QString& path, const Options& o, StopSignals& stops)
{
    // A count of 0 is kept, as value_or() replaces only a missing one, and creates a table without
    // events.
    const std::int64_t count = o.count.value_or(kDefaultCreateCount);
    const EventGenerator generator = generatorOf(o);
    // Without --start, the time from event 1 to the last is taken off the present, so that the
    // series ends now rather than starting now.
    const QDateTime start = o.start ? *o.start : wallClockNow().addMSecs(-generator.span(1, count));
    QElapsedTimer timer;
    timer.start();
    auto writer = EventLogWriter::create(path);
    writer->table().setSyncToDisk(o.sync);
    const std::int64_t written =
        writer->appendSeries(generator, 1, count, start, [&] { return stops.stopRequested(); });
    // appendSeries() polls the stop function and returns early with a smaller number. Leaving here
    // skips finish(), the step that completes the new table; the writer goes out of scope without
    // it.
    if (written < count)
        return false;
    const QDateTime last = start.addMSecs(generator.span(1, count));
    writer->finish();
    say(count == 0 ? QStringLiteral("created %1 with no events in %2")
                         .arg(QDir::toNativeSeparators(path), seconds(timer))
                   : QStringLiteral("created %1 with %2 events (%3 to %4) in %5")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(count)
                         .arg(shownTime(start), shownTime(last), seconds(timer)));
    return true;
}

// Appends --count events at once, in chunks, each chunk one locked append.
void appendBatch(EventLogWriter& writer, const Options& o, StopSignals& stops)
{
    // Reads the count without a test, so --count must have been given; prepareTable() calls this
    // only for a count above 0.
    const std::int64_t count = *o.count;
    const EventGenerator generator = generatorOf(o);
    // Records are numbered from 1, so with 1000 in the table the batch starts at 1001, and a
    // --count of 500 covers 1001 to 1500.
    const std::int64_t first = writer.recordCount() + 1;
    QDateTime start =
        o.start ? *o.start : wallClockNow().addMSecs(-generator.span(first, first + count - 1));
    // Keeps the log in time order: the batch starts no earlier than the last event plus the
    // series' own gap before the next. If the last event is at 10:00:00 and the gap is 3 s, a
    // --start of 09:00 is moved to 10:00:03. An empty table sets no bound.
    if (const std::optional<QDateTime> last = writer.lastEventTime()) {
        const QDateTime earliest = last->addMSecs(generator.gapBefore(first));
        start = std::max(start, earliest);
    }
    QElapsedTimer timer;
    timer.start();
    const std::int64_t written =
        writer.appendSeries(generator, first, count, start, [&] { return stops.stopRequested(); });
    // After a stop signal, written is below --count. The records already appended stay, and both
    // numbers in the message are the real ones.
    say(QStringLiteral("appended %1 events to %2 (now %3 records) in %4")
            .arg(written)
            .arg(QDir::toNativeSeparators(writer.table().path()))
            .arg(writer.recordCount())
            .arg(seconds(timer)));
}

// The ODBC side: a connection and the writer of evt and evt_nvp over it.
struct DatabaseTarget {
    // Declared before the writer made over it, because members are destroyed in reverse order: the
    // writer goes first, while its connection still exists. Swapping the two would turn that
    // round. The same holds for the two vectors below.
    std::unique_ptr<OdbcDatabase> db;
    std::unique_ptr<OdbcEventWriter> writer;
    // Whether evt was created now or held no row when the program started.
    bool startedEmpty = false;
    // The sequence number of the next event written.
    std::int64_t next = 1;
    // With --jobs, the further connections and their writers.
    std::vector<std::unique_ptr<OdbcDatabase>> moreDbs;
    // Entry k is made over entry k of moreDbs. The main connection and writer are not in these
    // lists, so both stay empty with one job.
    std::vector<std::unique_ptr<OdbcEventWriter>> moreWriters;
};

QString databaseName(const Options& o)
{
    return QStringLiteral("data source %1").arg(o.dsn);
}

// A failure of the database as one line. The description comes from the
// driver with any password masked by the backend.
QString databaseFailure(const Options& o, const ComponentError& e)
{
    QString line = QStringLiteral("%1: %2").arg(databaseName(o), e.description());
    // Only a DatabaseError carries an SQLSTATE; other component errors, and database errors
    // without a state, are shown with their description alone.
    if (const auto* d = dynamic_cast<const DatabaseError*>(&e); d && !d->sqlState().isEmpty())
        line += QStringLiteral(" (SQLSTATE %1)").arg(d->sqlState());
    return line;
}

// Connects and creates what the database lacks of sql/schema.sql.
std::unique_ptr<DatabaseTarget> openDatabase(const Options& o)
{
    auto t = std::make_unique<DatabaseTarget>();
    t->db = std::make_unique<OdbcDatabase>();
    t->db->open(BuildConnectionString(o.dsn, o.uid, o.pwd));
    t->writer = std::make_unique<OdbcEventWriter>(*t->db);
    if (o.bulk)
        t->writer->setBulk(true);
    // Must come before the queries below, which need evt to exist. It returns the names of what it
    // created, and that is also how a new evt is recognised.
    const QStringList created = t->writer->createMissingSchema();
    if (!created.isEmpty())
        say(QStringLiteral("created %1 in %2")
                .arg(created.join(QStringLiteral(", ")), databaseName(o)));
    // A freshly created evt needs no count, so the query runs only when the table was there
    // before. The answer is kept because it decides the default count later, when rows may already
    // have been written.
    t->startedEmpty = created.contains(QStringLiteral("evt"), Qt::CaseInsensitive) ||
                      t->writer->eventCount() == 0;
    t->next = t->writer->nextSequence();
    // Refused before further connections are opened and before any event is written. The exception
    // reaches run(), which reports it and returns the failure code.
    if (o.jobs > 1 && !t->db->dbmsName().contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        throw DatabaseError(DatabaseError::Unspecified,
                            QStringLiteral("--jobs needs PostgreSQL; %1 takes one writer at a time")
                                .arg(t->db->dbmsName()),
                            QString());
    // Starts at 1 because the main connection is the first job: --jobs 4 opens three more. They
    // are set to bulk without asking, as parseOptions() accepts more than one job only together
    // with --bulk.
    for (int k = 1; k < o.jobs; ++k) {
        t->moreDbs.push_back(std::make_unique<OdbcDatabase>());
        t->moreDbs.back()->open(BuildConnectionString(o.dsn, o.uid, o.pwd));
        t->moreWriters.push_back(std::make_unique<OdbcEventWriter>(*t->moreDbs.back()));
        t->moreWriters.back()->setBulk(true);
    }
    return t;
}

// Writes the events of --count into the database: a first fill of a new or
// empty evt (default 1000 events) or an append (default none). False when a
// stop signal ended it; the events written so far are committed.
bool fillDatabase(DatabaseTarget& t, const Options& o, StopSignals& stops)
{
    const std::int64_t count = o.count.value_or(t.startedEmpty ? kDefaultCreateCount : 0);
    // Nothing to write is a success; false is kept for a fill that a stop signal cut short.
    if (count == 0)
        return true;
    const EventGenerator generator = generatorOf(o);
    const std::int64_t first = t.next;
    QDateTime start =
        o.start ? *o.start : wallClockNow().addMSecs(-generator.span(first, first + count - 1));
    // The same rule as in appendBatch(): new events start no earlier than the last one in evt plus
    // the gap that belongs before the next number, even against --start.
    if (const std::optional<QDateTime> last = t.writer->lastEventTime())
        start = std::max(start, last->addMSecs(generator.gapBefore(first)));
    QElapsedTimer timer;
    timer.start();
    // Borrowed pointers with the main writer first; the DatabaseTarget keeps ownership and
    // outlives this call.
    std::vector<OdbcEventWriter*> writers{t.writer.get()};
    for (const auto& w : t.moreWriters)
        writers.push_back(w.get());
    QStringList deferred;
    if (o.deferIndexes) {
        // Checked before anything is dropped, so a refusal leaves the foreign key and indexes in
        // place. With a count of 0 the function has returned already and the option has no effect.
        if (!t.startedEmpty)
            throw DatabaseError(DatabaseError::Unspecified,
                                QStringLiteral("evt holds events; --defer-indexes is for a first "
                                               "fill of an empty database"),
                                QString());
        // The statements that make the dropped parts again. From here on, each way out has to pass
        // through restoreDeferred(), or the database would be left without its foreign key and
        // indexes.
        deferred = t.writer->deferChecksAndIndexes();
        if (!deferred.isEmpty())
            say(QStringLiteral("left out for the fill, made again after it:\n  %1")
                    .arg(deferred.join(QStringLiteral(";\n  "))));
    }
    const auto stop = [&] { return stops.stopRequested(); };
    std::int64_t written = 0;
    try {
        // A stop signal is no exception: both calls then return the number written so far, and the
        // code goes on to restore the indexes as after a full fill.
        written = writers.size() > 1 ? OdbcEventWriter::appendSeriesInParallel(
                                           writers, generator, first, count, start, stop)
                                     : t.writer->appendSeries(generator, first, count, start, stop);
    } catch (...) {
        // The tables keep their checks whatever happened to the rows.
        try {
            // Has its own try so that a second failure does not replace the first. When restoring
            // fails as well, the statements are printed for the user to run by hand, and the error
            // that ended the fill is still the one passed on.
            OdbcEventWriter::restoreDeferred(writers, deferred);
        } catch (const ComponentError& e) {
            complain(
                QStringLiteral("the foreign key and indexes were not made again (%1); run:\n  %2")
                    .arg(e.description(), deferred.join(QStringLiteral(";\n  "))));
        }
        throw;
    }
    // Taken before the indexes are made again, so the message below gives the time of the rows
    // alone. The events per second in the closing message cover both steps.
    const double filled = double(timer.nsecsElapsed()) / 1e9;
    if (!deferred.isEmpty()) {
        say(QStringLiteral("wrote %1 events in %2 s; making the foreign key and indexes again")
                .arg(written)
                .arg(filled, 0, 'f', 1));
        OdbcEventWriter::restoreDeferred(writers, deferred);
    }
    // The larger of the two avoids giving a number out twice: counting on from 1 after 1000 events
    // gives 1001, but if evt reports a higher next number, that one is used.
    t.next = std::max(t.next + written, t.writer->nextSequence());
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    say(QStringLiteral("%1 %2 events to %3 (%4 to %5, now %6 events) in %7%8")
            .arg(t.startedEmpty ? QStringLiteral("inserted") : QStringLiteral("appended"))
            .arg(written)
            .arg(databaseName(o))
            .arg(shownTime(start),
                 shownTime(start.addMSecs(generator.span(first, first + written - 1))))
            .arg(t.writer->eventCount())
            .arg(seconds(timer))
            .arg(o.bulk && elapsed > 0
                     ? QStringLiteral(", %1 events/s").arg(std::llround(double(written) / elapsed))
                     : QString()));
    // Tested only here, after the indexes are back and the numbers are reported, so a fill that
    // was stopped gets the same ending as a complete one.
    return written == count;
}

// Appends one event at a time at o.rate, to the table and to the database
// (whichever are given), until the duration is over or a stop signal
// arrives. Event k is due k / rate seconds after the start; when the writer
// falls behind, the due events follow each other without a pause. Each
// target numbers its events itself; both get an event at the same time.
void appendAtRate(EventLogWriter* table, DatabaseTarget* database, const Options& o,
                  StopSignals& stops)
{
    using Clock = std::chrono::steady_clock;
    // Needs --rate to be set. Either target may be null, in which case its steps are skipped;
    // run() calls this only when a rate was given.
    const double rate = *o.rate;
    const EventGenerator generator = generatorOf(o);
    QStringList targets;
    if (table)
        targets << QDir::toNativeSeparators(table->table().path());
    if (database)
        targets << databaseName(o);
    const QString where = targets.join(QStringLiteral(" and "));
    say(o.untilStopped
            ? QStringLiteral("appending %1 events/s to %2 until stopped").arg(rate).arg(where)
            : QStringLiteral("appending %1 events/s to %2 for %3 s")
                  .arg(rate)
                  .arg(where)
                  .arg(*o.duration));
    // The later of the two last events counts for both targets, as each event is written to both
    // with one time. Going by the table alone could put an event before the last one in the
    // database.
    std::optional<QDateTime> last = table ? table->lastEventTime() : std::nullopt;
    if (database) {
        if (const std::optional<QDateTime> dbLast = database->writer->lastEventTime();
            dbLast && (!last || *dbLast > *last))
            last = dbLast;
    }
    // A steady clock, so that setting the system time during a long run neither stalls the
    // appending nor sets off a burst. Only the time stamped on an event comes from the wall clock.
    const Clock::time_point begin = Clock::now();
    const double limit = o.untilStopped ? std::numeric_limits<double>::infinity() : *o.duration;
    std::int64_t written = 0;
    for (;;) {
        // Worked out from the number of events and not by adding up pauses, so delays do not build
        // up. At 5 events/s for 2 s, the events are due at 0, 0.2 and so on to 1.8 s; the eleventh
        // would be due at 2.0 s, so the loop ends after ten, without waiting out the last
        // interval.
        const double dueSeconds = double(written) / rate;
        if (dueSeconds >= limit)
            break;
        const auto due = begin + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(dueSeconds));
        // Polled even when no waiting is needed; a writer that has fallen behind never enters the
        // wait below and would otherwise not notice a stop signal.
        bool stop = stops.stopRequested();
        // Waits for the signal instead of sleeping, so a stop takes effect at once even at a slow
        // rate. The clock is read again after each wait, and an event already due skips the loop.
        for (auto now = Clock::now(); !stop && now < due; now = Clock::now())
            stop = stops.stopRequested(due - now);
        if (stop)
            break;
        QDateTime when = wallClockNow();
        // Times must rise strictly, but the clock may show the same millisecond twice, be set
        // back, or lie before the last event of the log. If the last event and the clock both say
        // 12:00:00.500, the new one gets .501. Above 1000 events/s, the times therefore run ahead
        // of the clock.
        if (last && when <= *last)
            when = last->addMSecs(1);
        // The number is taken from the table's own count, the database's from its own sequence.
        // With 1000 records in one and 500 in the other, the same moment gets event 1001 here and
        // event 501 there.
        if (table)
            table->append(generator.event(table->recordCount() + 1, when));
        if (database) {
            database->writer->append(database->next, generator.event(database->next, when));
            // Moved on only after the append returned; if it throws, the number has not been used
            // up.
            ++database->next;
        }
        last = when;
        ++written;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    QStringList now;
    if (table)
        now << QStringLiteral("now %1 records").arg(table->recordCount());
    if (database)
        now << QStringLiteral("now %1 events in %2")
                   .arg(database->writer->eventCount())
                   .arg(databaseName(o));
    // A signal number of 0 means the duration ran out. The time is what really passed, so it can
    // be shorter than --duration or, with a slow writer, longer.
    say(QStringLiteral("%1 after appending %2 events in %3 s (%4)")
            .arg(stops.signal() == SIGINT    ? QStringLiteral("interrupted")
                 : stops.signal() == SIGTERM ? QStringLiteral("terminated")
                                             : QStringLiteral("done"))
            .arg(written)
            .arg(elapsed, 0, 'f', 2)
            .arg(now.join(QStringLiteral(", "))));
}

// Creates or appends to the table as the options say. Returns the writer
// when events are to follow at a rate; nothing otherwise. False in ok when
// a stop signal ended the creation (nothing was then changed).
std::unique_ptr<EventLogWriter> prepareTable(const Options& o, StopSignals& stops, bool& ok)
{
    ok = true;
    const QString path = QDir(o.dir).filePath(eventLogFileName());
    // Read before the table is created and not refreshed, because the tests below ask how things
    // stood at the start. With a fresh look, a new table filled by --count 100 would get the same
    // 100 appended once more.
    const bool exists = QFileInfo::exists(path);
    if (!exists || o.recreate) {
        if (!createTable(path, o, stops)) {
            ok = false;
            return nullptr;
        }
    }
    // A new table already has its --count events, so it is opened again only when events are to
    // follow at a rate.
    if (!o.rate && (!exists || o.recreate))
        return nullptr;
    auto writer = EventLogWriter::open(path);
    writer->table().setSyncToDisk(o.sync);
    // A stop during the batch leaves ok true, since the records written are complete and stay;
    // run() asks for the stop signal itself before its next phase.
    if (exists && !o.recreate && o.count.value_or(0) > 0)
        appendBatch(*writer, o, stops);
    if (exists && !o.recreate && !o.rate && o.count.value_or(0) == 0)
        say(QStringLiteral("%1 holds %2 records; nothing to do (give --count or --rate)")
                .arg(QDir::toNativeSeparators(path))
                .arg(writer->recordCount()));
    if (!o.rate)
        return nullptr;
    return writer;
}

int run(const Options& o, StopSignals& stops)
{
    // Succeeds when the folder is already there, so only a folder that cannot be made ends the
    // run.
    if (!o.dir.isEmpty() && !QDir().mkpath(o.dir)) {
        complain(
            QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(o.dir)));
        return kExitFailure;
    }
    // The database first: a wrong data source or password then fails before
    // the table is touched.
    std::unique_ptr<DatabaseTarget> database;
    if (!o.dsn.isEmpty()) {
        try {
            // Besides connecting, this creates missing tables, but it writes no events. Those
            // follow in fillDatabase(), after the table is done.
            database = openDatabase(o);
        } catch (const ComponentError& e) {
            complain(databaseFailure(o, e));
            return kExitFailure;
        }
    }
    std::unique_ptr<EventLogWriter> table;
    try {
        if (!o.dir.isEmpty()) {
            bool ok = true;
            table = prepareTable(o, stops, ok);
            if (!ok) {
                complain(
                    QStringLiteral("stopped before the table was complete; nothing was changed"));
                return kExitFailure;
            }
        }
        // Skips the fill when a stop arrived while the table was being appended to; that poll also
        // remembers the signal for the rate phase below.
        if (database && !stops.stopRequested()) {
            if (!fillDatabase(*database, o, stops)) {
                complain(QStringLiteral("stopped; the events inserted so far are kept"));
                return kExitFailure;
            }
            // A hint for a run that had nothing to do. An evt that started empty cannot get here
            // without having been filled, unless --count 0 was given, and that case stays silent.
            if (!database->startedEmpty && !o.rate && o.count.value_or(0) == 0)
                say(QStringLiteral("%1 holds %2 events; nothing to do (give --count or --rate)")
                        .arg(databaseName(o))
                        .arg(database->writer->eventCount()));
        }
        // Passes null for a target that was not asked for. The table writer exists at this point
        // because prepareTable() returns one whenever a rate is set.
        if (o.rate && !stops.stopRequested())
            appendAtRate(table.get(), database.get(), o, stops);
    } catch (const TableWriteError& e) {
        complain(e.message());
        return kExitFailure;
    } catch (const ComponentError& e) {
        complain(databaseFailure(o, e));
        return kExitFailure;
    }
    // Also the result when a signal ends the rate phase, since that is the normal way out of
    // --forever. A signal during the creation of the table or the database fill returns the
    // failure code instead.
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
    // Set before run() prints its first message. Usage errors have ended the program by then, and
    // they are shown regardless of --quiet.
    g_quiet = options.quiet;
    return run(options, stops);
}
