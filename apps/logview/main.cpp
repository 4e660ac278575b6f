// logview: the headless console. It hosts the component offscreen through
// the same plugin interface as the desktop console, takes it through its
// start-up, carries out one command, cleans it up and exits. Everything it
// prints is read from the component (its visible list and the page it hands
// to the detail pane); nothing is recomputed beside it.

#include "admin_commands.h"
#include "arrival_keys.h"
#include "command_line.h"
#include "console_support.h"
#include "headless_host.h"
#include "machine_words.h"
#include "output_format.h"
#include "platform/component_error.h"
#include "platform/list_inspection.h"
#include "record_selection.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

using Command = Invocation::Command;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBlank = 3;

volatile std::sig_atomic_t g_stop = 0;
// Ends the component's waits on a database server (see
// ComponentFactory::interruptFunction); set before any handler is.
ComponentFactory::InterruptFunction g_interrupt = nullptr;

void stopOnSignal(int)
{
    g_stop = 1;
    // The user-interface thread may be inside a call to a server that does
    // not answer; that call then fails at once and the loop sees the flag.
    if (g_interrupt)
        g_interrupt();
}

void printError(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// The rows a command printed whose record could not be read. One line on
// standard error tells how many and names the first few records, in place
// of the failure line of each, which only the debug log keeps: a table with
// hundreds of bad records would otherwise bury the output.
class UnreadableRows
{
public:
    // The record keys named are the lowest ones (numbers on the local
    // store, the only one with unreadable rows).
    void add(const QString& recordKey)
    {
        const qint64 number = recordKey.toLongLong();
        const auto at = std::lower_bound(m_lowest.begin(), m_lowest.end(), number);
        if (m_lowest.size() < kNamed || at != m_lowest.end()) {
            m_lowest.insert(at, number);
            if (m_lowest.size() > kNamed)
                m_lowest.removeLast();
        }
        ++m_count;
    }
    // Writes the line for the rows added since the last report, if any.
    void report()
    {
        if (m_count == 0)
            return;
        QStringList named;
        for (qint64 number : std::as_const(m_lowest))
            named.append(QString::number(number));
        QString names = named.join(QStringLiteral(", "));
        if (m_count > named.size())
            names += QStringLiteral(" and %1 more").arg(m_count - named.size());
        printError(m_count == 1
                       ? QStringLiteral("logview: 1 record could not be read and shows as an "
                                        "empty row: record %1 (--debug-log keeps the reason)")
                             .arg(names)
                       : QStringLiteral("logview: %1 records could not be read and show as empty "
                                        "rows: records %2 (--debug-log keeps the reason of each)")
                             .arg(m_count)
                             .arg(names));
        m_count = 0;
        m_lowest.clear();
    }

private:
    static constexpr qsizetype kNamed = 5;
    qint64 m_count = 0;
    QList<qint64> m_lowest; // ascending
};

// The failure lines of the debug log that a command printing rows keeps off
// standard error, where UnreadableRows tells of them in one line: the line
// of each row whose record could not be read, the line that may follow it,
// and, while the console reads the pairs of such a row, every failure line
// of that read. The debug log keeps them all.
class RowFailureFilter
{
public:
    explicit RowFailureFilter(bool active) : m_active(active) {}
    // True when line stays off standard error.
    bool holds(const QString& line)
    {
        if (!m_active)
            return false;
        const bool failure = line.startsWith(QLatin1String("ERROR "));
        if ((failure && (m_holdAll || line.startsWith(QLatin1String("ERROR 180 - ")))) ||
            (m_held && FailureTrap::isContextLine(line))) {
            m_held = true;
            return true;
        }
        m_held = false;
        return false;
    }
    // While set, every failure line is held.
    void holdAll(bool hold) { m_holdAll = hold; }

private:
    bool m_active;
    bool m_holdAll = false;
    bool m_held = false;
};

// Standard output as bytes. A failed write (a closed pipe) is remembered and
// ends the writing, so that the component is still cleaned up.
class Output
{
public:
    void write(const QByteArray& bytes)
    {
        if (m_failed || bytes.isEmpty())
            return;
        if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) !=
            static_cast<size_t>(bytes.size()))
            m_failed = true;
    }
    void flush()
    {
        if (!m_failed && std::fflush(stdout) != 0)
            m_failed = true;
    }
    bool failed() const { return m_failed; }

private:
    bool m_failed = false;
};

// The last debug line, readable from the watchdog's thread.
class LastLine
{
public:
    void set(const QString& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_line = line;
    }
    QString get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_line;
    }

private:
    mutable std::mutex m_mutex;
    QString m_line;
};

// Ends the process when the component does not come back from a call within
// the time allowed: the call runs on the only thread that could notice, so
// a second thread waits beside it. Cleanup cannot run then, since the
// component is still inside the call.
class Watchdog
{
public:
    explicit Watchdog(const LastLine& last) : m_last(last), m_thread([this] { run(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void arm(int ms, const QString& what)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            m_what = what;
            m_ms = ms;
            m_armed = true;
        }
        m_wake.notify_all();
    }
    // Moves an armed deadline ms from now, without waking the watchdog: for
    // a long job that makes progress, so that only one step of it that takes
    // longer than ms counts as a hang.
    void extend(int ms)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    }
    void disarm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed &&
                std::chrono::steady_clock::now() >= m_deadline) {
                const QString last = m_last.get();
                std::fprintf(
                    stderr, "logview: %s did not finish within %g s%s\n",
                    m_what.toUtf8().constData(), m_ms / 1000.0,
                    last.isEmpty()
                        ? ""
                        : QStringLiteral(" (last debug line: %1)").arg(last).toUtf8().constData());
                std::fflush(stderr);
                std::_Exit(kExitFailure);
            }
        }
    }

    const LastLine& m_last;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    bool m_armed = false;
    std::chrono::steady_clock::time_point m_deadline;
    QString m_what;
    int m_ms = 0;
    std::thread m_thread;
};

// A fetch is given its own limit; the watchdog allows a little more so that
// the component's own limit is the one that normally ends it.
constexpr int kWatchdogGraceMs = 5000;
// How long a database tail waits after a failed read before it tries again.
constexpr qint64 kTailRetryMs = 1000;

// How the program was started, from its own file name and folder.
StartedAs startedAs()
{
    StartedAs s;
    const QFileInfo self(QCoreApplication::applicationFilePath());
    s.exporter = self.fileName() == QLatin1String("LogExporter");
    if (!s.exporter)
        return s;
    s.exporterComponentDir = QFileInfo(self.absolutePath()).absolutePath();
    // A new file in the home folder, or the current folder where the home
    // folder cannot be written; never one that exists.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isWritable())
        dir = QDir::currentPath();
    const QString stem = QStringLiteral("LogExport-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QDir(dir).filePath(stem + QStringLiteral(".csv"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(dir).filePath(QStringLiteral("%1-%2.csv").arg(stem).arg(n));
    s.defaultExportFile = path;
    return s;
}

class Console
{
public:
    Console(const Invocation& inv, Component& component, ListInspection& list, HeadlessHost& host,
            Watchdog& watchdog, RowFailureFilter& rowFailures)
        : m_inv(inv), m_component(component), m_list(list), m_host(host), m_watchdog(watchdog),
          m_words(MachineWords::load(
              QFileInfo(inv.console.componentPath).dir().filePath(QStringLiteral("resources")),
              inv.console.localId)),
          m_rowFailures(rowFailures)
    {
    }

    int run()
    {
        int status = kExitOk;
        // What the load read is not this command's.
        m_list.takeReadFailure();
        if (m_inv.hasFilter() && !applyFilter())
            return kExitFailure;
        if (!m_inv.sort.isEmpty()) {
            status = applySort();
            if (status != kExitOk)
                return status;
        }
        switch (m_inv.command) {
        case Command::List:
            status = list();
            break;
        case Command::Show:
            status = show();
            break;
        case Command::Search:
            status = search();
            break;
        case Command::Range:
            status = range();
            break;
        case Command::Tail:
            status = tail();
            break;
        case Command::Export:
            status = exportEvents();
            break;
        case Command::Tool:
            status = tool();
            break;
        case Command::None:
        case Command::Confirmations:
        case Command::Templates:
            break;
        }
        m_out.flush();
        // A tail says what failed as it goes, and a tool reads no rows.
        const bool readsRows = m_inv.command != Command::Tail && m_inv.command != Command::Tool;
        if (status == kExitOk && readsRows && readFailed())
            status = kExitFailure;
        if (status == kExitOk && m_out.failed()) {
            printError(QStringLiteral("logview: cannot write to standard output"));
            status = kExitFailure;
        }
        return status;
    }

private:
    // True, with the failure on standard error, when a read that the rows
    // given out depend on failed: what was written is not the whole result.
    bool readFailed()
    {
        const QString failure = m_list.takeReadFailure();
        if (failure.isEmpty())
            return false;
        printError(QStringLiteral("logview: the events could not all be read: ") + failure);
        return true;
    }

    // The list's filter, before the command: a search or range that follows
    // runs inside it, and tail keeps filtering the events that arrive.
    bool applyFilter()
    {
        m_watchdog.arm(m_inv.maxWaitMs + kWatchdogGraceMs, QStringLiteral("the filter"));
        const InspectionResult result = m_list.setListFilter(
            m_inv.filterText, m_inv.severities, m_inv.since, m_inv.until, m_inv.maxWaitMs);
        m_watchdog.disarm();
        if (!result.done)
            printError(QStringLiteral("logview: ") + result.error);
        return result.done;
    }

    // The list's sort, by the keys JSON names the columns with: a key the
    // visible list has no column of is a usage error.
    int applySort()
    {
        const QStringList listKeys = m_list.listColumnKeys(true);
        const QStringList names = jsonColumnKeys(listKeys);
        QList<QPair<QString, Qt::SortOrder>> keys;
        for (const auto& [name, order] : m_inv.sort) {
            const qsizetype at = names.indexOf(name);
            if (at < 0)
                return usageFailure(QStringLiteral("--sort: this list has no column %1").arg(name));
            keys.append({listKeys.at(at), order});
        }
        m_watchdog.arm(m_inv.maxWaitMs + kWatchdogGraceMs, QStringLiteral("the sort"));
        const InspectionResult result = m_list.setListSort(keys);
        m_watchdog.disarm();
        if (!result.done) {
            printError(QStringLiteral("logview: ") + result.error);
            return kExitFailure;
        }
        return readFailed() ? kExitFailure : kExitOk;
    }

    void fetchAll()
    {
        m_watchdog.arm(m_inv.maxWaitMs + kWatchdogGraceMs, QStringLiteral("fetching the rows"));
        m_list.fetchAllRows(m_inv.maxWaitMs);
        m_watchdog.disarm();
    }

    void printRows()
    {
        const QStringList keys = m_list.listColumnKeys(m_inv.allColumns);
        const QStringList captions =
            outputCaptions(keys, m_list.listColumnCaptions(m_inv.allColumns));
        TableWriter writer(m_inv.format, captions, outputKeys(keys),
                           [this](const QByteArray& bytes) { m_out.write(bytes); });
        writer.begin();
        int rows = m_list.listRowCount();
        if (m_inv.limit >= 0)
            rows = std::min(rows, m_inv.limit);
        MachineRow dates = machineRow(keys);
        forEachRow(1, rows, m_inv.allColumns, [&](int row, const QList<QStringView>& values) {
            writer.row(dates.row(row, values), isUnreadable(row));
        });
        writer.end();
        m_unreadable.report();
    }

    // True, counting the row, when its record could not be read.
    bool isUnreadable(int row)
    {
        if (!m_list.listRowUnreadable(row))
            return false;
        m_unreadable.add(m_list.listRowRecordKey(row));
        return true;
    }

    // JSON keys a column the same whichever store it comes from; the
    // other formats head their columns with the captions.
    QStringList outputKeys(const QStringList& listKeys) const
    {
        return m_inv.format == OutputFormat::Json ? jsonColumnKeys(listKeys) : listKeys;
    }

    // A row as CSV and JSON write it (MachineRow), the date read from the
    // component.
    MachineRow machineRow(const QStringList& listKeys) const
    {
        return MachineRow(m_inv.format, listKeys, m_words,
                          [this](int row) { return m_list.listRowDate(row); });
    }

    // The captions CSV heads its columns with: English, as its words are.
    QStringList outputCaptions(const QStringList& listKeys, const QStringList& captions) const
    {
        return m_inv.format == OutputFormat::Tsv ? captions : m_words.captions(listKeys, captions);
    }

    // Display rows first to last through the component's bulk read, in runs,
    // so that no list of every row is ever held.
    void forEachRow(int first, int last, bool all, const ListInspection::ListRowSink& sink)
    {
        constexpr int kRun = 4096;
        QList<int> run;
        run.reserve(kRun);
        for (int r = first; r <= last && !m_out.failed(); r += kRun) {
            run.clear();
            for (int i = r; i <= last && i < r + kRun; ++i)
                run.append(i);
            m_list.readListRows(run, all, sink);
        }
    }

    int list()
    {
        fetchAll();
        printRows();
        return kExitOk;
    }

    // Selects a row as a click does, with the detail pane open. False with a
    // message for a row the list does not have.
    bool selectRow(int row)
    {
        m_host.showDetail();
        if (!m_list.selectListRow(row)) {
            printError(QStringLiteral("logview: there is no row %1 (the list has %2 rows)")
                           .arg(row)
                           .arg(m_list.listRowCount()));
            return false;
        }
        QCoreApplication::processEvents();
        return true;
    }

    int show()
    {
        fetchAll();
        // The page is built while the row is selected: a memo that takes
        // too long to read is held to the same limit as a fetch.
        m_watchdog.arm(m_inv.maxWaitMs, QStringLiteral("building the detail page"));
        const bool selected = selectRow(m_inv.row);
        m_watchdog.disarm();
        if (!selected)
            return kExitUsage;
        if (!m_host.pageShown())
            return kExitBlank;
        m_out.write(m_host.page().toUtf8());
        return kExitOk;
    }

    int searchResult(const InspectionResult& result)
    {
        m_watchdog.disarm();
        if (!result.done) {
            printError(QStringLiteral("logview: ") +
                       (result.error.isEmpty() ? QStringLiteral("the search could not run")
                                               : result.error));
            return kExitFailure;
        }
        if (!result.label.isEmpty())
            printError(result.label);
        fetchAll();
        printRows();
        return kExitOk;
    }

    int search()
    {
        if (!onDatabaseStore())
            return noSearchHere();
        m_watchdog.arm(m_inv.maxWaitMs + kWatchdogGraceMs, QStringLiteral("the search"));
        return searchResult(m_list.findText(m_inv.text, m_inv.searchIn));
    }

    int range()
    {
        if (!onDatabaseStore())
            return noSearchHere();
        m_watchdog.arm(m_inv.maxWaitMs + kWatchdogGraceMs, QStringLiteral("the search"));
        return searchResult(m_list.findDateRange(m_inv.from, m_inv.to));
    }

    // jsonKeys: the columns' keys as outputKeys gives them.
    void appendTailLine(QByteArray& out, const QStringList& jsonKeys,
                        const QList<QStringView>& values) const
    {
        switch (m_inv.format) {
        case OutputFormat::Tsv:
            appendTsvLine(out, values);
            break;
        case OutputFormat::Csv:
            appendCsvLine(out, values);
            break;
        case OutputFormat::Json:
            appendJsonObject(out, jsonKeys, values);
            out += '\n';
            break;
        }
    }

    int tail()
    {
        const QStringList keys = m_list.listColumnKeys(m_inv.allColumns);
        const QStringList lineKeys = outputKeys(keys);
        // The local list's data positions grow while the table stays the
        // same one; what the refresh found of the table says when they start
        // again, as `tail -F` tells of its file. The database list is read
        // anew at each change, newest first: there new rows are those whose
        // event key was not seen before, and the oldest has the highest
        // position.
        int highest = 0;
        ArrivalKeys seenKeys;
        const auto topPosition = [&] {
            int top = 0;
            const int rows = m_list.listRowCount();
            for (int r = 1; r <= rows; ++r)
                top = std::max(top, m_list.listRowDataPosition(r));
            return top;
        };
        // Local rows come and go only with the list's row count (a refresh
        // that finds the table's count unchanged changes nothing), so a poll
        // that finds the same count has nothing to look through. A database
        // list can hold as many rows after a change as before it.
        int rowsSeen = -1;
        bool keyedList = false;
        const auto printAbove = [&](int limit) {
            QList<QPair<int, int>> fresh; // data position, row
            const int rows = m_list.listRowCount();
            if (rows == rowsSeen && !keyedList)
                return;
            rowsSeen = rows;
            int top = 0;
            bool keyed = false;
            for (int r = 1; r <= rows; ++r) {
                const int position = m_list.listRowDataPosition(r);
                if (position <= 0)
                    continue; // a group row is no event
                const QString key = m_list.listRowKey(r);
                if (!key.isEmpty()) {
                    keyed = true;
                    // Oldest first: the highest position comes first.
                    if (seenKeys.arrived(key))
                        fresh.append({-position, r});
                    continue;
                }
                top = std::max(top, position);
                if (position > highest)
                    fresh.append({position, r});
            }
            keyedList = keyed;
            seenKeys.endReading();
            std::sort(fresh.begin(), fresh.end());
            if (limit >= 0 && fresh.size() > limit)
                fresh = fresh.mid(fresh.size() - limit);
            MachineRow dates = machineRow(keys);
            QList<int> rowsInOrder;
            rowsInOrder.reserve(fresh.size());
            for (const auto& entry : fresh)
                rowsInOrder.append(entry.second);
            fresh = {};
            QByteArray lines;
            m_list.readListRows(rowsInOrder, m_inv.allColumns,
                                [&](int row, const QList<QStringView>& values) {
                                    appendTailLine(lines, lineKeys, dates.row(row, values));
                                    if (isUnreadable(row) && m_inv.format == OutputFormat::Json) {
                                        lines.chop(1);
                                        markUnreadable(lines);
                                        lines += '\n';
                                    }
                                    if (lines.size() >= 64 * 1024) {
                                        m_out.write(lines);
                                        lines.resize(0);
                                    }
                                });
            m_out.write(lines);
            m_out.flush();
            m_unreadable.report();
            highest = std::max(highest, top);
        };
        LocalTableWatch seen = m_list.localTableWatch();
        const auto followTable = [&] {
            const LocalTableWatch now = m_list.localTableWatch();
            if (now.missing && !seen.missing)
                printError(QStringLiteral("logview: '%1' has become inaccessible").arg(now.path));
            if (now.replaced != seen.replaced) {
                printError(QStringLiteral("logview: '%1' has %2; following new file")
                               .arg(now.path, seen.missing ? QStringLiteral("appeared")
                                                           : QStringLiteral("been replaced")));
                highest = 0; // every record of the new table
                rowsSeen = -1;
            } else if (now.shrunk != seen.shrunk) {
                printError(QStringLiteral("logview: %1: file truncated").arg(now.path));
                highest = topPosition(); // only what is appended after the cut
                rowsSeen = -1;
            }
            seen = now;
        };
        // The database list is followed through what is new in the
        // database itself, not through its first screen (see
        // readListArrivals): every event once, however many came since the
        // last look. A read that fails is tried again a second later, with
        // one line on standard error for the whole outage.
        bool database = true; // until the component says the list is local
        bool failing = false;
        QElapsedTimer sinceFailure;
        MachineRow arrivalDates = machineRow(keys);
        const auto readDatabase = [&] {
            if (failing && sinceFailure.elapsed() < kTailRetryMs)
                return;
            for (;;) {
                QByteArray lines;
                const ArrivalRead read = m_list.readListArrivals(
                    m_inv.lines, m_inv.allColumns,
                    [&](const QDateTime& date, const QList<QStringView>& values) {
                        appendTailLine(lines, lineKeys, arrivalDates.row(date, values));
                    });
                if (!read.database) {
                    database = false;
                    return;
                }
                m_out.write(lines);
                m_out.flush();
                if (!read.done) {
                    if (!failing)
                        printError(QStringLiteral("logview: cannot read new events - ") +
                                   read.error);
                    failing = true;
                    sinceFailure.start();
                    return;
                }
                failing = false;
                if (!read.more || g_stop || m_out.failed())
                    return;
            }
        };
        const auto follow = [&](int limit) {
            if (database)
                readDatabase();
            if (!database)
                printAbove(limit);
        };
        follow(m_inv.lines);

        // A signal only sets a flag; the event loop notices it and ends, so
        // Cleanup runs on the user-interface thread as always.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (g_stop || m_out.failed()) {
                QCoreApplication::quit();
                return;
            }
            if (!database)
                followTable();
            follow(-1);
        });
        poll.start(200);
        if (!g_stop)
            QCoreApplication::exec();
        return kExitOk;
    }

    // The export's scope on the database: the find panel's search or date
    // range the Export tool was started under. A status to end with, or
    // kExitOk.
    int runExportSearch()
    {
        if (m_inv.text.isEmpty() && !m_inv.from.isValid())
            return kExitOk;
        if (!onDatabaseStore())
            return noSearchHere();
        m_watchdog.arm(m_inv.maxWaitMs + kWatchdogGraceMs, QStringLiteral("the search"));
        const InspectionResult result = !m_inv.text.isEmpty()
                                            ? m_list.findText(m_inv.text, m_inv.searchIn)
                                            : m_list.findDateRange(m_inv.from, m_inv.to);
        m_watchdog.disarm();
        if (!result.done) {
            printError(QStringLiteral("logview: ") +
                       (result.error.isEmpty() ? QStringLiteral("the search could not run")
                                               : result.error));
            return kExitFailure;
        }
        return kExitOk;
    }

    // The list's keys say which store it shows: the database list keys its
    // columns by their `evt` names, the local list by names of its own.
    bool onDatabaseStore()
    {
        const QStringList keys = m_list.listColumnKeys(true);
        return std::any_of(keys.begin(), keys.end(),
                           [](const QString& k) { return k.startsWith(QLatin1String("evt")); });
    }

    // The find panel's searches exist on the database store only: asking
    // for one on the local store is a usage error.
    static int noSearchHere()
    {
        return usageFailure(
            QStringLiteral("search, range, export --search and export --from need the database "
                           "store; the local store has no search"));
    }

    // Streamed to its destination event by event: no list of every event is
    // held. CSV and TSV name a column for every pair name before the first
    // event, so their events wait in a temporary file until every name is
    // known (or, where no temporary file can be made, the names are
    // gathered in a pass of their own first).
    int exportEvents()
    {
        if (const int status = runExportSearch(); status != kExitOk)
            return status;
        fetchAll();
        const int rows = m_list.listRowCount();
        // --records: the rows of the events it names, found before anything
        // is written; empty for every event.
        std::vector<bool> chosenRows;
        if (m_inv.hasRecords()) {
            if (const int status = chooseRecords(rows, chosenRows); status != kExitOk)
                return status;
        }
        const auto chosen = [&](int row) {
            if (!chosenRows.empty())
                return bool(chosenRows[std::size_t(row)]);
            return m_list.listRowDataPosition(row) != 0; // a group row is no event
        };
        std::unique_ptr<QSaveFile> file;
        if (!m_inv.outFile.isEmpty()) {
            file = std::make_unique<QSaveFile>(m_inv.outFile);
            if (!file->open(QIODevice::WriteOnly))
                return cannotWrite(file->errorString());
        }
        bool writeFailed = false;
        const QStringList listKeys = m_list.listColumnKeys(true);
        MachineRow dates = machineRow(listKeys);
        EventExportWriter writer(m_inv.format,
                                 outputCaptions(listKeys, m_list.listColumnCaptions(true)),
                                 outputKeys(listKeys), [&](const QByteArray& bytes) {
                                     if (!file)
                                         m_out.write(bytes);
                                     else if (!writeFailed && file->write(bytes) != bytes.size())
                                         writeFailed = true;
                                 });
        m_watchdog.arm(m_inv.maxWaitMs, QStringLiteral("reading an event and its pairs"));
        QTemporaryFile spool;
        if (m_inv.format == OutputFormat::Json || spool.open()) {
            writer.beginSpooled(&spool);
        } else {
            for (int r = 1; r <= rows; ++r) {
                if (chosen(r))
                    writer.addPairNames(m_list.listRowPairs(r));
            }
            writer.begin();
        }
        int done = 0;
        // One list of pairs for every event, its texts reused.
        QList<QPair<QString, QString>> pairs;
        forEachRow(1, rows, true, [&](int row, const QList<QStringView>& values) {
            if (!chosen(row))
                return;
            // What is left of an unreadable record fails as the record did.
            const bool unreadable = isUnreadable(row);
            m_rowFailures.holdAll(unreadable);
            m_list.readListRowPairs(row, pairs);
            m_rowFailures.holdAll(false);
            writer.event(dates.row(row, values), pairs, unreadable);
            // A long export that keeps going is no hang: the wait is per event.
            m_watchdog.extend(m_inv.maxWaitMs);
            if (m_inv.progress && ++done % 1000 == 0)
                printError(QStringLiteral("progress %1 %2").arg(done).arg(rows));
        });
        writer.end();
        m_watchdog.disarm();
        m_unreadable.report();
        // A file of part of the events is not kept: the save is not committed.
        if (readFailed())
            return kExitFailure;
        if (!writer.spoolOk()) {
            printError(QStringLiteral("logview: cannot export: the temporary file %1 could not be "
                                      "written or read")
                           .arg(spool.fileName()));
            return kExitFailure;
        }
        if (!file)
            return kExitOk;
        if (writeFailed || !file->commit())
            return cannotWrite(file->errorString());
        m_out.write(QStringLiteral("Exported %1 events to %2\n")
                        .arg(writer.events())
                        .arg(QFileInfo(m_inv.outFile).absoluteFilePath())
                        .toUtf8());
        return kExitOk;
    }

    // Marks in chosenRows (one entry per row, from 0) the rows of the events
    // --records names. A records file is read now: it may name no more
    // events than the list holds, and no line of it may be longer than the
    // list's longest key (or a range of two such numbers). A list of records
    // that names no event of the list, or a range longer than the list, is a
    // usage error; events named that the list no longer holds (a local
    // window that moved on, a database row deleted) are counted on standard
    // error, never silently dropped.
    int chooseRecords(int rows, std::vector<bool>& chosenRows)
    {
        RecordSelection selection = m_inv.records;
        if (!m_inv.recordsFile.isEmpty() && rows > 0) {
            qsizetype longest = 1;
            for (int r = 1; r <= rows; ++r)
                longest = std::max(longest, m_list.listRowRecordKey(r).toUtf8().size());
            // A pipe that never ends its line or the file is held to the
            // same limit as a fetch.
            m_watchdog.arm(m_inv.maxWaitMs, QStringLiteral("reading the --records file"));
            const RecordSelection::FileRead read =
                selection.addFile(m_inv.recordsFile, rows, 2 * longest + 1);
            m_watchdog.disarm();
            if (!read.error.isEmpty())
                return usageFailure(QStringLiteral("--records: %1").arg(read.error));
            if (read.stopped)
                printError(QStringLiteral("logview: --records file %1 names more events than the "
                                          "list holds (%2); the lines after line %2 were not read")
                               .arg(m_inv.recordsFile)
                               .arg(rows));
        }
        if (const QString run = selection.runLongerThan(std::uint64_t(std::max(rows, 0)));
            !run.isEmpty())
            return usageFailure(
                QStringLiteral("--records range %1 names more events than the list holds (%2)")
                    .arg(run)
                    .arg(rows));
        chosenRows.assign(std::size_t(std::max(rows, 0)) + 1, false);
        std::uint64_t found = 0;
        for (int r = 1; r <= rows; ++r) {
            if (m_list.listRowDataPosition(r) == 0)
                continue; // a group row is no event
            if (selection.contains(m_list.listRowRecordKey(r))) {
                chosenRows[std::size_t(r)] = true;
                ++found;
            }
        }
        if (found == 0)
            return usageFailure(
                QStringLiteral("--records names no event of the list (of %1 events)").arg(rows));
        const std::uint64_t named = selection.namedCount();
        if (named > found)
            printError(QStringLiteral("logview: %1 of the chosen events are no longer in the list")
                           .arg(named - found));
        return kExitOk;
    }

    static int usageFailure(const QString& message)
    {
        printError(QStringLiteral("logview: %1 (see logview --help)").arg(message));
        return kExitUsage;
    }

    int cannotWrite(const QString& reason)
    {
        printError(QStringLiteral("logview: cannot write %1: %2").arg(m_inv.outFile, reason));
        return kExitFailure;
    }

    int tool()
    {
        m_host.setConfirmAnswer(m_inv.answer);
        if (m_inv.row > 0) {
            fetchAll();
            if (!selectRow(m_inv.row))
                return kExitUsage;
        } else if (m_list.listRowCount() > 0) {
            m_list.selectListRow(1);
            QCoreApplication::processEvents();
        }
        m_component.ProcessToolCommand(m_inv.toolId);
        QCoreApplication::processEvents();
        return kExitOk;
    }

    const Invocation& m_inv;
    Component& m_component;
    ListInspection& m_list;
    HeadlessHost& m_host;
    Watchdog& m_watchdog;
    // What CSV and JSON write for the words of the console's language.
    const MachineWords m_words;
    Output m_out;
    UnreadableRows m_unreadable;
    RowFailureFilter& m_rowFailures;
};

// A line the user is told of even without --debug-log: a failure line, or
// the local store's notice that it found no table, and the line that says
// where either happened.
bool isNotice(const QString& line)
{
    return line.startsWith(QLatin1String("ERROR ")) ||
           line == QLatin1String("Log files not found.") || FailureTrap::isContextLine(line);
}

} // namespace

int main(int argc, char** argv)
{
    // Headless: the component's widgets exist but are never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const PrivateRuntimeDir runtime;
    // With TZ unset the C library looks at /etc/localtime again for every
    // local time it converts, one stat each: a million-row JSON list paid a
    // third of its time for that. The same zone, named, is read once.
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("logview"));
    QApplication::setApplicationVersion(QStringLiteral(LOGVIEW_VERSION_TEXT));
    // A closed pipe ends the writing, not the process, so Cleanup still runs.
    std::signal(SIGPIPE, SIG_IGN);

    Invocation inv;
    try {
        inv = parseInvocation(QCoreApplication::arguments(), startedAs());
    } catch (const UsageError& e) {
        printError(QStringLiteral("logview: %1 (see logview --help)").arg(e.message));
        return kExitUsage;
    }
    if (inv.showHelp) {
        std::fputs(inv.helpText.toUtf8().constData(), stdout);
        return kExitOk;
    }
    if (inv.showVersion) {
        std::printf("logview %s\n", LOGVIEW_VERSION_TEXT);
        return kExitOk;
    }
    if (!inv.machineStore.isEmpty())
        qputenv("QUOR_MACHINE_STORE", QFile::encodeName(inv.machineStore));
    applyConsoleLocale(inv.console);

    // The administrator's commands work on the component's folder and do
    // not start the component.
    const auto printLine = [](const QString& line) {
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    };
    if (inv.command == Command::Confirmations)
        return AdminCommands::confirmations(inv.console.componentPath, inv.forgetKey, printLine,
                                            printError);
    if (inv.command == Command::Templates)
        return AdminCommands::installTemplates(inv.console.componentPath, inv.templateLocale,
                                               inv.force, printLine, printError);

    // Without a command every debug line is printed, as the start-up check
    // always did; with one only notices, unless asked for.
    const bool echoAll = inv.debugToStderr || inv.command == Command::None;
    DebugLog log;
    if (!inv.console.debugLogFile.isEmpty()) {
        const OpenResult opened = log.setFile(inv.console.debugLogFile);
        if (!opened.ok) {
            printError(QStringLiteral("logview: %1").arg(opened.error));
            return kExitUsage;
        }
    }
    LastLine last;
    bool lastPrinted = false;
    // A command that prints rows says in one line which of them could not
    // be read (UnreadableRows).
    RowFailureFilter rowFailures(!echoAll &&
                                 (inv.command == Command::List || inv.command == Command::Search ||
                                  inv.command == Command::Range || inv.command == Command::Tail ||
                                  inv.command == Command::Export));
    // A command that reads the local list fails when the start-up found no
    // table to read (none at LogPath, no machine store, a table that cannot
    // be read): the store's notice and the line that says where become its
    // one line, written when the start-up is over.
    const bool needsTable = inv.command == Command::List || inv.command == Command::Show ||
                            inv.command == Command::Export;
    bool starting = true;
    QString missingTable;
    QObject::connect(&log, &DebugLog::lineAdded, [&](const QString& line) {
        last.set(line);
        if (rowFailures.holds(line)) {
            lastPrinted = false;
            return;
        }
        if (needsTable && starting) {
            if (line == QLatin1String("Log files not found.")) {
                missingTable = line;
                lastPrinted = echoAll;
                if (lastPrinted)
                    printError(line);
                return;
            }
            if (!missingTable.isEmpty() && missingTable.endsWith(QLatin1Char('.')) &&
                FailureTrap::isContextLine(line)) {
                missingTable.chop(1);
                missingTable += QStringLiteral(": ") + line.trimmed();
                lastPrinted = echoAll;
                if (lastPrinted)
                    printError(line);
                return;
            }
        }
        lastPrinted = echoAll || isNotice(line);
        if (lastPrinted)
            printError(line);
    });

    ComponentLibrary library;
    if (const OpenResult loaded = library.load(inv.console.componentPath); !loaded.ok) {
        printError(QStringLiteral("logview: cannot load the component: %1").arg(loaded.error));
        return kExitFailure;
    }
    Watchdog watchdog(last);
    g_interrupt = library.factory()->interruptFunction();
    HeadlessHost host(inv.console, log);
    QWidget window;
    Component* component = library.factory()->create(&window, &host);
    // What logview reads of the list is the component's second interface.
    ListInspection* list = qobject_cast<ListInspection*>(component->widget());
    if (!list) {
        printError(QStringLiteral("logview: cannot load the component: %1 does not offer %2")
                       .arg(inv.console.componentPath, QStringLiteral(ListInspection_iid)));
        delete component->widget();
        return kExitFailure;
    }

    watchdog.arm(inv.maxWaitMs, QStringLiteral("the component's start-up"));
    const bool started = component->init1(&host) && component->init2() &&
                         component->init3(&window, &host) && component->LoadData(&host);
    watchdog.disarm();
    starting = false;

    int status = kExitOk;
    // A step of the load that failed (the first query of a database list
    // that cannot be reached ends the store step) fails the start-up.
    if (!started || list->lastLoad().failed()) {
        // The failure's own line: the load's failure line was printed as it
        // came; a step that answered false wrote its reason last.
        if (!started && !lastPrinted && !last.get().isEmpty())
            printError(last.get());
        status = kExitFailure;
    } else if (!missingTable.isEmpty()) {
        // An existing empty table is a list of no events; no table at all is
        // no list.
        printError(missingTable);
        status = kExitFailure;
    } else if (inv.command == Command::None) {
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        QTimer stopCheck;
        QObject::connect(&stopCheck, &QTimer::timeout, &app, [] {
            if (g_stop)
                QCoreApplication::quit();
        });
        stopCheck.start(100);
        if (inv.follow) {
            app.exec();
        } else if (inv.runForMs > 0) {
            QTimer::singleShot(inv.runForMs, &app, &QCoreApplication::quit);
            app.exec();
        }
    } else {
        if (inv.command == Command::Tail) {
            std::signal(SIGINT, stopOnSignal);
            std::signal(SIGTERM, stopOnSignal);
        }
        Console console(inv, *component, *list, host, watchdog, rowFailures);
        status = console.run();
    }
    component->Cleanup();
    delete component->widget();
    // A call given up on a server that does not answer may still be inside
    // its driver: the process then ends without unloading anything.
    if (!library.factory()->endBackgroundWork(500)) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
