#include "platform/odbc_database.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <langinfo.h>
#include <sys/stat.h>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t),
              "the driver manager must use 2-byte wide characters (UTF-16)");

// ---------------------------------------------------------------------------
// Connection strings

namespace
{

bool isPasswordKey(const QString& key)
{
    return key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
           key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

bool hasProviderItem(const QList<ConnectionAttribute>& items)
{
    return std::any_of(items.begin(), items.end(), [](const ConnectionAttribute& a) {
        return a.first.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0;
    });
}

QList<ConnectionAttribute> splitItems(const QString& text, bool passwordRunsToEnd)
{
    QList<ConnectionAttribute> items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // An item without "=": kept as a key with no value.
            const qsizetype end = semi < 0 ? n : semi;
            const QString key = text.mid(i, end - i).trimmed();
            if (!key.isEmpty())
                items.append({key, QString()});
            i = end + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        qsizetype v = eq + 1;
        QString value;
        if (v < n && text.at(v) == QLatin1Char('{')) {
            ++v;
            while (v < n) {
                if (text.at(v) == QLatin1Char('}')) {
                    if (v + 1 < n && text.at(v + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        v += 2;
                        continue;
                    }
                    ++v;
                    break;
                }
                value += text.at(v++);
            }
            const qsizetype next = text.indexOf(QLatin1Char(';'), v);
            i = next < 0 ? n : next + 1;
        } else if (passwordRunsToEnd && isPasswordKey(key)) {
            qsizetype end = n;
            if (end > v && text.at(end - 1) == QLatin1Char(';'))
                --end;
            value = text.mid(v, end - v);
            i = n;
        } else {
            const qsizetype end = semi < 0 ? n : semi;
            value = text.mid(v, end - v);
            i = end + 1;
        }
        items.append({key, value});
    }
    return items;
}

QString quotedValue(const QString& value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
                       !value.contains(QLatin1Char('}')) && value.trimmed() == value;
    if (plain)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

} // namespace

bool namesADataSource(const QString& odbcConnection)
{
    bool named = false;
    for (const ConnectionAttribute& item : parseConnectionString(odbcConnection)) {
        const QString key = item.first.toUpper();
        if (key == QLatin1String("DRIVER") || key == QLatin1String("FILEDSN") ||
            (key == QLatin1String("DSN") && !item.second.trimmed().isEmpty()))
            named = true;
    }
    return named;
}

QList<ConnectionAttribute> parseConnectionString(const QString& connectionString)
{
    const QList<ConnectionAttribute> plain = splitItems(connectionString, false);
    if (!hasProviderItem(plain))
        return plain;
    return splitItems(connectionString, true);
}

QString odbcConnectionString(const QString& connectionString)
{
    const QList<ConnectionAttribute> items = parseConnectionString(connectionString);
    if (!hasProviderItem(items))
        return connectionString;
    QString out;
    for (const ConnectionAttribute& item : items) {
        if (item.first.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0)
            continue;
        QString key = item.first;
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            key = QStringLiteral("DSN");
        out += key + QLatin1Char('=') + quotedValue(item.second) + QLatin1Char(';');
    }
    return out;
}

QString maskPasswords(const QString& text, const QString& connectionString)
{
    QString masked = text;
    for (const ConnectionAttribute& item : parseConnectionString(connectionString)) {
        if (!isPasswordKey(item.first) || item.second.isEmpty())
            continue;
        const QString& pwd = item.second;
        for (const QString& form :
             {QLatin1String("PWD=") + pwd, QLatin1String("PWD={") + pwd + QLatin1Char('}'),
              QLatin1String("Password=") + pwd}) {
            masked.replace(form,
                           form.left(form.indexOf(QLatin1Char('=')) + 1) + QLatin1String("***"),
                           Qt::CaseInsensitive);
        }
        // A password of one or two characters would turn every message
        // into noise; those are masked only in their key=value form.
        if (pwd.size() >= 3)
            masked.replace(pwd, QLatin1String("***"));
    }
    return masked;
}

// ---------------------------------------------------------------------------
// Diagnostics

namespace
{

std::vector<SQLWCHAR> wide(const QString& text)
{
    std::vector<SQLWCHAR> out(static_cast<std::size_t>(text.size()) + 1, 0);
    std::memcpy(out.data(), text.utf16(), static_cast<std::size_t>(text.size()) * sizeof(SQLWCHAR));
    return out;
}

QString fromWide(const SQLWCHAR* text, qsizetype length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

struct Diagnostic {
    QString state;
    long native = 0;
    QString message;
};

std::vector<Diagnostic> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<Diagnostic> out;
    if (!handle)
        return out;
    for (SQLSMALLINT rec = 1; rec < 50; ++rec) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> message(1024, 0);
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, message.data(),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.assign(static_cast<std::size_t>(length) + 1, 0);
            rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, message.data(),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        out.push_back(
            {fromWide(state, 5), static_cast<long>(native),
             fromWide(message.data(), std::min<qsizetype>(length, qsizetype(message.size()) - 1))});
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Calls that wait on the server
//
// A driver waits for its server's answer in a blocking read. A server that
// stops answering without closing its end (its processes frozen, a link
// that drops every packet) keeps the read waiting for ever: the kernel
// still acknowledges what is sent, so TCP keepalives and the server-side
// statement timeout never fire. So every driver call that may wait on the
// server runs on a thread of the connection's own, which owns its handles,
// and the calling thread waits for it with a deadline. A call that has not
// come back by then is cancelled (SQLCancel, on a thread of its own, since
// a driver may wait on the frozen server for that too), and the connection
// is given up: the calling thread fails at once and never touches its
// handles again; the connection's thread frees them once the driver lets
// go, and ends. The next open makes a new connection on a new thread.
//
// Cutting the driver's socket from under it instead would end the read at
// once, but the driver is still inside the call when its socket goes, and
// not every driver survives that.

namespace
{

// Set once the process abandoned its calls: it is stopping, and a new
// connection would only wait on the server again.
std::atomic<bool> g_abandoned{false};
// The connections' threads and cancels still running, given up or not.
std::atomic<int> g_callThreads{0};

// The extra time a call is given beyond the statement timeout, so that the
// server's own cancellation normally answers first.
constexpr auto deadlineGrace = std::chrono::seconds(2);
// How long a call is waited for plainly before the thread's pump (if any)
// is run: most calls answer well within it.
constexpr auto quickWait = std::chrono::milliseconds(15);
// The longest a release (the end of the cursors and of the session) waits.
constexpr auto releaseWait = std::chrono::milliseconds(1000);
// The slices of a longer wait, so that an abandoned process is noticed.
constexpr auto waitSlice = std::chrono::milliseconds(50);

struct WaitState {
    DatabaseWaitPump pump;
    int withoutEvents = 0;
    int pending = 0;
    std::vector<std::chrono::milliseconds> limits;
};
thread_local WaitState t_wait;

// One driver call handed to a connection's thread.
struct CallJob {
    std::function<SQLRETURN()> run;
    SQLRETURN rc = SQL_ERROR;
    bool done = false;
    // Set on the waiting thread when the connection was closed while the
    // call waited (from what the thread handled meanwhile): the wait ends.
    bool givenUp = false;
};

// The thread of one connection: runs its calls one at a time, in order.
// Shared by the connection and the thread itself, which is detached: it
// ends after finish() once its last job ran.
class CallThread
{
public:
    static std::shared_ptr<CallThread> start()
    {
        auto worker = std::shared_ptr<CallThread>(new CallThread());
        ++g_callThreads;
        std::thread([worker]() mutable {
            worker->loop();
            worker.reset();
            --g_callThreads;
        }).detach();
        return worker;
    }

    // Runs job on the thread and waits until it has run or deadline has
    // passed. True when it ran (its return code in job->rc).
    bool run(const std::shared_ptr<CallJob>& job, std::chrono::steady_clock::time_point deadline)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(job);
        }
        m_wake.notify_all();
        return waitFor(*job, deadline);
    }

    // Queues last to run after every job handed over before, and ends the
    // thread after it. Returns at once.
    void finish(std::function<void()> last)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto job = std::make_shared<CallJob>();
            job->run = [last = std::move(last)] {
                last();
                return SQLRETURN(SQL_SUCCESS);
            };
            m_jobs.push_back(std::move(job));
            m_stopping = true;
        }
        m_wake.notify_all();
    }

private:
    CallThread() = default;

    bool isDone(const CallJob& job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return job.done;
    }

    bool waitFor(CallJob& job, std::chrono::steady_clock::time_point deadline)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        // A process that gave its calls up waits for none.
        if (g_abandoned.load())
            deadline = std::min(deadline, start);
        for (const std::chrono::milliseconds limit : t_wait.limits)
            deadline = std::min(deadline, start + limit);
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_done.wait_until(lock, std::min(deadline, start + quickWait),
                                  [&] { return job.done; }))
                return true;
        }
        const bool pumping = t_wait.pump && t_wait.withoutEvents == 0;
        if (pumping)
            ++t_wait.pending;
        bool done = false;
        while (!done && !job.givenUp && !g_abandoned.load() && Clock::now() < deadline) {
            if (pumping) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::min<Clock::duration>(waitSlice, deadline - Clock::now()));
                const bool keepWaiting =
                    t_wait.pump([&] { return isDone(job); }, static_cast<int>(left.count()) + 1);
                done = isDone(job);
                if (!keepWaiting)
                    break;
            } else {
                std::unique_lock<std::mutex> lock(m_mutex);
                done = m_done.wait_until(lock, std::min(deadline, Clock::now() + waitSlice),
                                         [&] { return job.done; });
            }
        }
        if (pumping)
            --t_wait.pending;
        return done || isDone(job);
    }

    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_jobs.empty(); });
            std::shared_ptr<CallJob> job = m_jobs.front();
            m_jobs.pop_front();
            const bool last = m_stopping && m_jobs.empty();
            lock.unlock();
            const SQLRETURN rc = job->run();
            // The job's captures (buffers the driver wrote into) go here,
            // on this thread, once the driver is done with them.
            job->run = nullptr;
            lock.lock();
            job->rc = rc;
            job->done = true;
            m_done.notify_all();
            if (last && m_jobs.empty())
                return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::list<std::shared_ptr<CallJob>> m_jobs;
    bool m_stopping = false;
};

} // namespace

void abandonDatabaseCalls() noexcept
{
    // Only an atomic store: this runs in signal handlers. Every wait looks
    // at it within one slice and gives its call up.
    g_abandoned.store(true);
}

bool waitForDatabaseThreads(int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (g_callThreads.load() > 0) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void setDatabaseWaitPump(DatabaseWaitPump pump)
{
    t_wait.pump = std::move(pump);
}

bool databaseWaitPending()
{
    return t_wait.pending > 0;
}

DatabaseWaitWithoutEvents::DatabaseWaitWithoutEvents()
{
    ++t_wait.withoutEvents;
}

DatabaseWaitWithoutEvents::~DatabaseWaitWithoutEvents()
{
    --t_wait.withoutEvents;
}

DatabaseWaitLimit::DatabaseWaitLimit(int milliseconds)
{
    t_wait.limits.push_back(std::chrono::milliseconds(std::max(1, milliseconds)));
}

DatabaseWaitLimit::~DatabaseWaitLimit()
{
    t_wait.limits.pop_back();
}

// ---------------------------------------------------------------------------
// Connection and cursor

struct OdbcDatabase::Connection : std::enable_shared_from_this<OdbcDatabase::Connection> {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    QString dbms;
    // Kept only to mask the password in error texts; never written out.
    QString connectionString;
    int queryTimeout = 0;
    int loginTimeout = 0;
    // Changes at every disconnect, so a cursor can tell that its statement
    // went with the connection.
    quint64 generation = 0;
    std::vector<SQLHSTMT> statements;
    // The driver's SQL_GETDATA_EXTENSIONS, asked once per connection; -1
    // while not asked yet.
    long getDataExtensions = -1;
    // True when the driver hands text read as SQL_C_CHAR over in UTF-8
    // (see OdbcDatabase::open): result text is then read that way, which
    // spares the driver its conversion to UTF-16 and an allocation of every
    // value. Parameters and names stay wide.
    bool utf8Text = false;
    // The thread the driver's waiting calls run on, from the first
    // allocation to the release; null while there are no handles.
    std::shared_ptr<CallThread> worker;
    // True while a call runs on the worker: a second call (made from what
    // the waiting thread handles meanwhile) is refused.
    bool calling = false;
    std::shared_ptr<CallJob> current;

    ~Connection() { release(); }

    void release();

    // The deadline of a release: a server that answers ends a cursor and a
    // session in milliseconds, and a console closing while its server is
    // frozen must not wait a statement timeout for each of its connections.
    // In an application that is ending, the release waits a tenth of that.
    static std::chrono::steady_clock::time_point releaseDeadline()
    {
        const auto now = std::chrono::steady_clock::now();
        if (QCoreApplication::closingDown())
            return now + releaseWait / 10;
        return now + releaseWait;
    }

    // The deadline of a call that waits on the server.
    std::chrono::steady_clock::time_point callDeadline(int seconds) const
    {
        if (seconds <= 0)
            return std::chrono::steady_clock::time_point::max();
        return std::chrono::steady_clock::now() + std::chrono::seconds(seconds) + deadlineGrace;
    }

    // Runs run (a driver call that may wait on the server) on the
    // connection's thread and gives its return code. keep holds what the
    // call reads or writes (buffers), kept alive until the call is done
    // even when the wait is given up. When the call overruns its deadline
    // (or the process abandons its calls), cancel is cancelled, the
    // connection is given up (see abandon) and DatabaseError HYT00 thrown.
    SQLRETURN call(std::function<SQLRETURN()> run, SQLHSTMT cancel = SQL_NULL_HSTMT,
                   std::chrono::steady_clock::time_point deadline = {})
    {
        if (!worker)
            throw DatabaseError(DatabaseError::Unspecified,
                                QStringLiteral("The connection is not open."),
                                QStringLiteral("08003"));
        if (calling)
            throw DatabaseError(DatabaseError::Unspecified,
                                QStringLiteral("The connection is busy with another call."),
                                QStringLiteral("HY010"));
        if (deadline == std::chrono::steady_clock::time_point())
            deadline = callDeadline(queryTimeout);
        auto job = std::make_shared<CallJob>();
        job->run = std::move(run);
        // Kept alive across the wait, in case what the thread handles
        // meanwhile drops the last owner.
        const std::shared_ptr<Connection> self = shared_from_this();
        const std::shared_ptr<CallThread> thread = worker;
        calling = true;
        current = job;
        const bool done = thread->run(job, deadline);
        if (job->givenUp)
            throw DatabaseError(DatabaseError::Unspecified,
                                QStringLiteral("The connection was closed while its call waited."),
                                QStringLiteral("08003"));
        calling = false;
        current.reset();
        if (done)
            return job->rc;
        abandon(cancel);
        if (g_abandoned.load())
            throw DatabaseError(DatabaseError::Unspecified,
                                QStringLiteral("The process is stopping; the database call was "
                                               "given up."),
                                QStringLiteral("HY008"));
        const int waited = queryTimeout > 0 ? queryTimeout : loginTimeout;
        throw DatabaseError(DatabaseError::Unspecified,
                            waited > 0
                                ? QStringLiteral("The database did not answer within %1 s; the "
                                                 "connection was closed.")
                                      .arg(waited)
                                : QStringLiteral("The wait for the database was given up; the "
                                                 "connection was closed."),
                            QStringLiteral("HYT00"));
    }

    // Gives the connection up while a call of it may still be inside the
    // driver: cancel's statement is cancelled, and the handles are freed
    // on the connection's thread once the driver lets go. This object is
    // closed at once; cursors on it fail.
    void abandon(SQLHSTMT cancel)
    {
        std::shared_ptr<CallThread> thread = std::move(worker);
        std::vector<SQLHSTMT> owned = std::move(statements);
        statements.clear();
        const SQLHDBC oldDbc = dbc;
        const SQLHENV oldEnv = env;
        const bool wasConnected = connected;
        dbc = SQL_NULL_HDBC;
        env = SQL_NULL_HENV;
        connected = false;
        if (current)
            current->givenUp = true;
        current.reset();
        calling = false;
        ++generation;
        getDataExtensions = -1;
        dbms.clear();
        if (!thread)
            return;
        auto freeAll = [owned, oldDbc, oldEnv, wasConnected] {
            for (SQLHSTMT stmt : owned)
                SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            if (oldDbc) {
                if (wasConnected)
                    SQLDisconnect(oldDbc);
                SQLFreeHandle(SQL_HANDLE_DBC, oldDbc);
            }
            if (oldEnv)
                SQLFreeHandle(SQL_HANDLE_ENV, oldEnv);
        };
        if (cancel == SQL_NULL_HSTMT) {
            thread->finish(freeAll);
            return;
        }
        // The handles are freed only once the cancel is done with them.
        ++g_callThreads;
        std::thread([thread, cancel, freeAll] {
            SQLCancel(cancel);
            thread->finish(freeAll);
            --g_callThreads;
        }).detach();
    }

    [[noreturn]] void fail(SQLSMALLINT handleType, SQLHANDLE handle, const QString& fallback) const
    {
        const std::vector<Diagnostic> diags = diagnostics(handleType, handle);
        long number = 0;
        QStringList messages;
        for (const Diagnostic& d : diags) {
            if (number == 0 && d.native != 0)
                number = d.native;
            const QString message = d.message.trimmed();
            if (!message.isEmpty() && !messages.contains(message))
                messages << message;
        }
        QString description = messages.isEmpty() ? fallback : messages.join(QLatin1String("; "));
        throw DatabaseError(number != 0 ? number : DatabaseError::Unspecified,
                            maskPasswords(description, connectionString),
                            diags.empty() ? QString() : diags.front().state);
    }

    // True when SQLGetData may read a bound column of a row in a block
    // of rows (after SQLSetPos): the way back for a value that did not fit
    // its bound buffer.
    bool getDataOnBlocks()
    {
        if (getDataExtensions < 0) {
            SQLUINTEGER value = 0;
            getDataExtensions = SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_GETDATA_EXTENSIONS, &value,
                                                          sizeof(value), nullptr))
                                    ? static_cast<long>(value)
                                    : 0;
        }
        const long needed = SQL_GD_BLOCK | SQL_GD_BOUND;
        return (getDataExtensions & needed) == needed;
    }

    void forget(SQLHSTMT stmt)
    {
        statements.erase(std::remove(statements.begin(), statements.end(), stmt), statements.end());
    }
};

void OdbcDatabase::Connection::release()
{
    if (!worker) {
        // Nothing was allocated, or the connection was given up and its
        // thread frees what it had.
        connected = false;
        dbms.clear();
        return;
    }
    if (calling) {
        // Closed from what the thread handled while one of this
        // connection's calls waits (a window closed, a list hidden): that
        // call is given up rather than waited for here.
        abandon(SQL_NULL_HSTMT);
        return;
    }
    // Freeing a statement with an open cursor ends its transaction on the
    // server, and a disconnect says goodbye to it: both may wait on it.
    // The handles are freed in the same call, waited for: a process that
    // ends right after a close (a console's exit) finds no thread still
    // inside the driver manager. The call owns them from here on, so that
    // a release given up (see abandon) frees nothing a second time.
    const std::vector<SQLHSTMT> owned = std::move(statements);
    statements.clear();
    const SQLHDBC oldDbc = dbc;
    const SQLHENV oldEnv = env;
    const bool wasConnected = connected;
    dbc = SQL_NULL_HDBC;
    env = SQL_NULL_HENV;
    connected = false;
    ++generation;
    getDataExtensions = -1;
    try {
        call(
            [owned, oldDbc, oldEnv, wasConnected] {
                for (SQLHSTMT stmt : owned)
                    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
                if (wasConnected)
                    SQLDisconnect(oldDbc);
                if (oldDbc)
                    SQLFreeHandle(SQL_HANDLE_DBC, oldDbc);
                if (oldEnv)
                    SQLFreeHandle(SQL_HANDLE_ENV, oldEnv);
                return SQLRETURN(SQL_SUCCESS);
            },
            SQL_NULL_HSTMT, releaseDeadline());
    } catch (const DatabaseError&) {
        // Given up: the thread frees them once the driver lets go.
        dbms.clear();
        return;
    }
    std::shared_ptr<CallThread> thread = std::move(worker);
    thread->finish([] {});
    dbms.clear();
}

namespace
{

// One bound parameter's buffer; its address must not move until the
// statement has run.
struct ParamBuffer {
    std::vector<char> data;
    SQLLEN indicator = 0;
};

enum class ReadAs { Text, Int, BigInt, Bool, Double, Timestamp, Date, Time, Binary };

ReadAs readAsFor(SQLSMALLINT type)
{
    switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        return ReadAs::Int;
    case SQL_BIGINT:
        return ReadAs::BigInt;
    case SQL_BIT:
        return ReadAs::Bool;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return ReadAs::Double;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return ReadAs::Timestamp;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return ReadAs::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return ReadAs::Time;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return ReadAs::Binary;
    default:
        return ReadAs::Text;
    }
}

QMetaType metaTypeFor(ReadAs kind)
{
    switch (kind) {
    case ReadAs::Int:
        return QMetaType::fromType<int>();
    case ReadAs::BigInt:
        return QMetaType::fromType<qlonglong>();
    case ReadAs::Bool:
        return QMetaType::fromType<bool>();
    case ReadAs::Double:
        return QMetaType::fromType<double>();
    case ReadAs::Timestamp:
        return QMetaType::fromType<QDateTime>();
    case ReadAs::Date:
        return QMetaType::fromType<QDate>();
    case ReadAs::Time:
        return QMetaType::fromType<QTime>();
    case ReadAs::Binary:
        return QMetaType::fromType<QByteArray>();
    case ReadAs::Text:
        break;
    }
    return QMetaType::fromType<QString>();
}

// The value of a fixed-size kind from the C struct SQLGetData or a bound
// buffer holds (its C type being cTypeFor(kind)).
QVariant fixedValue(ReadAs kind, const char* data)
{
    switch (kind) {
    case ReadAs::Int:
    case ReadAs::BigInt: {
        SQLBIGINT v = 0;
        std::memcpy(&v, data, sizeof(v));
        if (kind == ReadAs::Int && v >= INT32_MIN && v <= INT32_MAX)
            return QVariant(static_cast<int>(v));
        return QVariant(static_cast<qlonglong>(v));
    }
    case ReadAs::Bool: {
        unsigned char v = 0;
        std::memcpy(&v, data, sizeof(v));
        return QVariant(v != 0);
    }
    case ReadAs::Double: {
        double v = 0;
        std::memcpy(&v, data, sizeof(v));
        return QVariant(v);
    }
    case ReadAs::Timestamp: {
        SQL_TIMESTAMP_STRUCT v{};
        std::memcpy(&v, data, sizeof(v));
        return QDateTime(QDate(v.year, v.month, v.day),
                         QTime(v.hour, v.minute, v.second, static_cast<int>(v.fraction / 1000000)),
                         Qt::UTC);
    }
    case ReadAs::Date: {
        SQL_DATE_STRUCT v{};
        std::memcpy(&v, data, sizeof(v));
        return QVariant(QDate(v.year, v.month, v.day));
    }
    case ReadAs::Time: {
        SQL_TIME_STRUCT v{};
        std::memcpy(&v, data, sizeof(v));
        return QVariant(QTime(v.hour, v.minute, v.second));
    }
    case ReadAs::Binary:
    case ReadAs::Text:
        break;
    }
    return QVariant();
}

// The C type and buffer size a fixed-size kind is read as; 0 bytes for the
// variable-length kinds.
struct FixedRead {
    SQLSMALLINT cType;
    SQLLEN bytes;
};

FixedRead fixedReadFor(ReadAs kind)
{
    switch (kind) {
    case ReadAs::Int:
    case ReadAs::BigInt:
        return {SQL_C_SBIGINT, SQLLEN(sizeof(SQLBIGINT))};
    case ReadAs::Bool:
        return {SQL_C_BIT, SQLLEN(sizeof(unsigned char))};
    case ReadAs::Double:
        return {SQL_C_DOUBLE, SQLLEN(sizeof(double))};
    case ReadAs::Timestamp:
        return {SQL_C_TYPE_TIMESTAMP, SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT))};
    case ReadAs::Date:
        return {SQL_C_TYPE_DATE, SQLLEN(sizeof(SQL_DATE_STRUCT))};
    case ReadAs::Time:
        return {SQL_C_TYPE_TIME, SQLLEN(sizeof(SQL_TIME_STRUCT))};
    case ReadAs::Binary:
    case ReadAs::Text:
        break;
    }
    return {SQL_C_WCHAR, 0};
}

// A result's rows are read in blocks of this many where every column has a
// bounded size (see OdbcCursor::bindBlock), as many as the list's first
// screen asks the server for at once.
constexpr SQLULEN blockRows = 200;
// Text columns up to this many characters are bound; longer or unsized
// ones (text, long varchar) are read value by value.
constexpr SQLULEN boundTextLimit = 4000;
// The most memory a block's buffers may take; wider rows get fewer rows a
// block, and below minBlockRows the block read is not worth it.
constexpr std::size_t blockBytesLimit = 16u * 1024u * 1024u;
constexpr SQLULEN minBlockRows = 16;

// True when none of the bytes has its high bit set; eight at a time.
bool isAscii(const char* data, std::size_t bytes)
{
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, sizeof(word));
        seen |= word;
    }
    for (; i < bytes; ++i)
        seen |= static_cast<unsigned char>(data[i]);
    return (seen & highBits) == 0;
}

class OdbcCursor final : public DatabaseCursor
{
public:
    // blocks: whether the rows may be read in blocks of bound columns when
    // the result's columns and the driver allow it.
    OdbcCursor(std::shared_ptr<OdbcDatabase::Connection> connection, SQLHSTMT stmt,
               std::shared_ptr<std::vector<ParamBuffer>> params, bool blocks = true)
        : m_connection(std::move(connection)), m_generation(m_connection->generation), m_stmt(stmt),
          m_params(std::move(params)), m_utf8(m_connection->utf8Text)
    {
        describe();
        if (blocks && m_stmt != SQL_NULL_HSTMT)
            bindBlock();
    }

    ~OdbcCursor() override { finish(); }

    const QStringList& columns() const override { return m_columns; }
    bool atEnd() const override { return m_stmt == SQL_NULL_HSTMT; }

    bool fetch(QVariantList& row) override
    {
        if (!nextRow())
            return false;
        row.clear();
        row.reserve(m_columns.size());
        for (std::size_t c = 0; c < m_kinds.size(); ++c)
            row.append(m_blockSize > 1 ? blockValue(c)
                                       : readValue(static_cast<SQLUSMALLINT>(c + 1), m_kinds[c]));
        return true;
    }

    bool fetchInto(RowStore& rows) override
    {
        if (!nextRow())
            return false;
        for (std::size_t c = 0; c < m_kinds.size(); ++c) {
            if (m_blockSize > 1)
                storeBlockValue(c, rows);
            else
                rows.appendValue(readValue(static_cast<SQLUSMALLINT>(c + 1), m_kinds[c]));
        }
        return true;
    }

private:
    // One bound column: blockSize values of elementBytes each, and their
    // length/indicator values.
    struct BoundColumn {
        SQLLEN elementBytes = 0;
        std::unique_ptr<char[]> data;
        std::unique_ptr<SQLLEN[]> indicators;
    };

    bool alive() const
    {
        return m_connection->connected && m_connection->generation == m_generation;
    }

    SQLRETURN fetchNext()
    {
        const SQLHSTMT stmt = m_stmt;
        std::shared_ptr<BlockBuffers> keep = m_block;
        std::shared_ptr<std::vector<ParamBuffer>> params = m_params;
        try {
            return m_connection->call([stmt, keep, params] { return SQLFetch(stmt); }, stmt);
        } catch (...) {
            // Given up: the statement went with the connection.
            m_stmt = SQL_NULL_HSTMT;
            throw;
        }
    }

    void finish()
    {
        if (m_stmt == SQL_NULL_HSTMT)
            return;
        if (alive()) {
            const SQLHSTMT stmt = m_stmt;
            m_connection->forget(stmt);
            // Ending a cursor ends its transaction on the server. It is
            // waited for: until it is done the connection's thread uses the
            // connection, which this thread must then leave alone.
            try {
                m_connection->call([stmt] { return SQLFreeHandle(SQL_HANDLE_STMT, stmt); });
            } catch (const DatabaseError&) {
                // Given up: the connection's thread frees the statement.
            }
        }
        m_stmt = SQL_NULL_HSTMT;
    }

    [[noreturn]] void failAndFinish(const QString& fallback)
    {
        try {
            m_connection->fail(SQL_HANDLE_STMT, m_stmt, fallback);
        } catch (...) {
            finish();
            throw;
        }
    }

    void describe()
    {
        SQLSMALLINT count = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(m_stmt, &count)))
            failAndFinish(QStringLiteral("Reading the result's columns failed."));
        for (SQLSMALLINT c = 1; c <= count; ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            if (!SQL_SUCCEEDED(SQLDescribeColW(m_stmt, static_cast<SQLUSMALLINT>(c), name, 256,
                                               &nameLength, &type, &size, &digits, &nullable)))
                failAndFinish(QStringLiteral("Reading the result's columns failed."));
            m_columns << fromWide(name, std::min<SQLSMALLINT>(nameLength, 255));
            m_kinds.push_back(readAsFor(type));
            m_sizes.push_back(size);
        }
        if (count == 0)
            finish();
    }

    // The bytes a bound buffer of column c takes, or 0 when the column is
    // read value by value.
    SQLLEN boundBytes(std::size_t c) const
    {
        const ReadAs kind = m_kinds[c];
        if (kind == ReadAs::Binary)
            return 0;
        if (kind != ReadAs::Text)
            return fixedReadFor(kind).bytes;
        // A long varchar type with a size up to the limit is bound too:
        // drivers report declared lengths above their varchar maximum that
        // way (varchar(400) on psqlODBC), and an unlimited text type comes
        // with a size far above the limit or none.
        const SQLULEN size = m_sizes[c];
        if (size == 0 || size > boundTextLimit)
            return 0;
        // The size counts characters; one outside the BMP takes two UTF-16
        // units, and numbers may need a sign and a point beyond their
        // precision. A value that still does not fit is read again whole
        // (blockValue).
        if (m_utf8)
            return static_cast<SQLLEN>(4 * size + 3 + 1);
        return static_cast<SQLLEN>((2 * size + 3) * sizeof(SQLWCHAR));
    }

    // The bytes of the terminator a text value read has after it.
    SQLLEN textTerminator() const { return m_utf8 ? SQLLEN(1) : SQLLEN(sizeof(SQLWCHAR)); }

    // A text value read as the cursor reads text.
    QString textValue(const char* data, SQLLEN bytes) const
    {
        if (m_utf8)
            return QString::fromUtf8(data, static_cast<qsizetype>(bytes));
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(data),
                                  static_cast<qsizetype>(bytes) / qsizetype(sizeof(SQLWCHAR)));
    }

    // Adds a text value in UTF-8 to rows: plain ASCII as it is (one byte a
    // character), anything else as UTF-16 through QString.
    void appendUtf8(RowStore& rows, const char* data, std::size_t bytes)
    {
        if (isAscii(data, bytes)) {
            rows.appendCell(RowStore::Kind::Latin1Text, data, bytes);
            return;
        }
        const QString text = QString::fromUtf8(data, static_cast<qsizetype>(bytes));
        rows.appendCell(RowStore::Kind::Text, text.utf16(),
                        static_cast<std::size_t>(text.size()) * sizeof(char16_t));
    }

    // Switches the statement to reading blocks of rows into bound buffers
    // when every column has a bounded size and the driver takes row arrays
    // and can read a single value of a block again. Otherwise, or when the
    // driver refuses a step, it stays with one row a fetch and SQLGetData.
    void bindBlock()
    {
        std::vector<SQLLEN> bytes(m_kinds.size(), 0);
        std::size_t rowBytes = 0;
        for (std::size_t c = 0; c < m_kinds.size(); ++c) {
            bytes[c] = boundBytes(c);
            if (bytes[c] == 0)
                return;
            rowBytes += static_cast<std::size_t>(bytes[c]) + sizeof(SQLLEN);
        }
        const SQLULEN rows =
            std::min<SQLULEN>(blockRows, static_cast<SQLULEN>(blockBytesLimit / rowBytes));
        if (rows < minBlockRows || !m_connection->getDataOnBlocks())
            return;

        SQLRETURN rc =
            SQLSetStmtAttrW(m_stmt, SQL_ATTR_ROW_BIND_TYPE,
                            reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0);
        if (rc != SQL_SUCCESS)
            return;
        rc =
            SQLSetStmtAttrW(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
        SQLULEN granted = 0;
        if (!SQL_SUCCEEDED(rc) ||
            !SQL_SUCCEEDED(
                SQLGetStmtAttrW(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) ||
            granted != rows) {
            unbindBlock();
            return;
        }
        m_block->rowStatus.reset(new SQLUSMALLINT[rows]);
        if (SQLSetStmtAttrW(m_stmt, SQL_ATTR_ROW_STATUS_PTR, m_block->rowStatus.get(), 0) !=
                SQL_SUCCESS ||
            SQLSetStmtAttrW(m_stmt, SQL_ATTR_ROWS_FETCHED_PTR, &m_block->rowsFetched, 0) !=
                SQL_SUCCESS) {
            unbindBlock();
            return;
        }
        m_block->bound.resize(m_kinds.size());
        for (std::size_t c = 0; c < m_kinds.size(); ++c) {
            BoundColumn& b = m_block->bound[c];
            b.elementBytes = bytes[c];
            b.data.reset(new char[static_cast<std::size_t>(bytes[c]) * rows]);
            b.indicators.reset(new SQLLEN[rows]);
            const SQLSMALLINT cType =
                m_kinds[c] == ReadAs::Text && m_utf8 ? SQL_C_CHAR : fixedReadFor(m_kinds[c]).cType;
            if (SQLBindCol(m_stmt, static_cast<SQLUSMALLINT>(c + 1), cType, b.data.get(),
                           b.elementBytes, b.indicators.get()) != SQL_SUCCESS) {
                unbindBlock();
                return;
            }
        }
        m_blockSize = rows;
    }

    // Back to one row a fetch with nothing bound.
    void unbindBlock()
    {
        SQLFreeStmt(m_stmt, SQL_UNBIND);
        SQLSetStmtAttrW(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)),
                        0);
        SQLSetStmtAttrW(m_stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttrW(m_stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        m_block->bound.clear();
        m_block->rowStatus.reset();
        m_blockSize = 0;
    }

    // SQLSTATEs of a first block fetch that say the driver cannot fetch
    // blocks this way, rather than that the statement failed.
    static bool refusesBlocks(const QString& state)
    {
        return state == QLatin1String("HYC00") || state == QLatin1String("HY092") ||
               state == QLatin1String("HY024") || state == QLatin1String("HY090") ||
               state == QLatin1String("IM001") || state == QLatin1String("HY106");
    }

    // Moves to the next row: the next one of the block, or of the next
    // block fetched, or (reading one row a fetch) the one SQLFetch reads.
    // Returns false, and releases the statement, when there is none.
    bool nextRow()
    {
        if (m_stmt == SQL_NULL_HSTMT)
            return false;
        if (!alive()) {
            m_stmt = SQL_NULL_HSTMT;
            throw DatabaseError(
                DatabaseError::Unspecified,
                QStringLiteral("The connection was closed while its rows were being read."),
                QStringLiteral("08003"));
        }
        if (m_blockSize > 1) {
            if (m_row + 1 < m_block->rowsFetched) {
                ++m_row;
                return rowReadable();
            }
            m_block->rowsFetched = 0;
            const SQLRETURN rc = fetchNext();
            if (rc == SQL_NO_DATA) {
                finish();
                return false;
            }
            if (SQL_SUCCEEDED(rc)) {
                m_fetchedBlock = true;
                if (m_block->rowsFetched == 0) {
                    finish();
                    return false;
                }
                m_row = 0;
                return rowReadable();
            }
            if (m_fetchedBlock)
                failAndFinish(QStringLiteral("Fetching a row failed."));
            const std::vector<Diagnostic> diags = diagnostics(SQL_HANDLE_STMT, m_stmt);
            if (diags.empty() || !refusesBlocks(diags.front().state))
                failAndFinish(QStringLiteral("Fetching a row failed."));
            unbindBlock();
        }
        const SQLRETURN rc = fetchNext();
        if (rc == SQL_NO_DATA) {
            finish();
            return false;
        }
        if (!SQL_SUCCEEDED(rc))
            failAndFinish(QStringLiteral("Fetching a row failed."));
        return true;
    }

    bool rowReadable()
    {
        if (m_block->rowStatus[m_row] == SQL_ROW_ERROR)
            failAndFinish(QStringLiteral("Fetching a row failed."));
        return true;
    }

    // Adds column c's value in the current row of the block to rows, as
    // the driver gave it.
    void storeBlockValue(std::size_t c, RowStore& rows)
    {
        const BoundColumn& b = m_block->bound[c];
        const ReadAs kind = m_kinds[c];
        const SQLLEN indicator = b.indicators[m_row];
        const RowStore::Kind stored = storedKind(kind);
        if (indicator == SQL_NULL_DATA) {
            rows.appendNull(stored);
            return;
        }
        const char* data = b.data.get() + static_cast<std::size_t>(b.elementBytes) * m_row;
        switch (kind) {
        case ReadAs::Text:
            if (indicator == SQL_NO_TOTAL || indicator > b.elementBytes - textTerminator()) {
                rows.appendValue(blockValue(c));
                return;
            }
            if (m_utf8)
                appendUtf8(rows, data, static_cast<std::size_t>(indicator));
            else
                rows.appendCell(stored, data, static_cast<std::size_t>(indicator));
            return;
        case ReadAs::Int:
        case ReadAs::BigInt: {
            SQLBIGINT v = 0;
            std::memcpy(&v, data, sizeof(v));
            if (kind == ReadAs::Int && v >= INT32_MIN && v <= INT32_MAX) {
                const qint32 i = static_cast<qint32>(v);
                rows.appendCell(RowStore::Kind::Int, &i, sizeof(i));
            } else {
                const qint64 i = v;
                rows.appendCell(RowStore::Kind::BigInt, &i, sizeof(i));
            }
            return;
        }
        case ReadAs::Bool:
            rows.appendCell(stored, data, 1);
            return;
        case ReadAs::Double:
            rows.appendCell(stored, data, sizeof(double));
            return;
        case ReadAs::Timestamp: {
            SQL_TIMESTAMP_STRUCT v{};
            std::memcpy(&v, data, sizeof(v));
            const RowStore::DateParts parts{static_cast<qint16>(v.year),
                                            static_cast<quint8>(v.month),
                                            static_cast<quint8>(v.day),
                                            static_cast<quint8>(v.hour),
                                            static_cast<quint8>(v.minute),
                                            static_cast<quint8>(v.second),
                                            static_cast<quint16>(v.fraction / 1000000)};
            rows.appendCell(stored, &parts, sizeof(parts));
            return;
        }
        case ReadAs::Date:
        case ReadAs::Time:
        case ReadAs::Binary:
            break;
        }
        rows.appendValue(blockValue(c));
    }

    static RowStore::Kind storedKind(ReadAs kind)
    {
        switch (kind) {
        case ReadAs::Text:
            return RowStore::Kind::Text;
        case ReadAs::Int:
            return RowStore::Kind::Int;
        case ReadAs::BigInt:
            return RowStore::Kind::BigInt;
        case ReadAs::Bool:
            return RowStore::Kind::Bool;
        case ReadAs::Double:
            return RowStore::Kind::Double;
        case ReadAs::Timestamp:
            return RowStore::Kind::DateTime;
        case ReadAs::Date:
            return RowStore::Kind::Date;
        case ReadAs::Time:
            return RowStore::Kind::Time;
        case ReadAs::Binary:
            break;
        }
        return RowStore::Kind::Binary;
    }

    // Column c's value in the current row of the block.
    QVariant blockValue(std::size_t c)
    {
        const BoundColumn& b = m_block->bound[c];
        const ReadAs kind = m_kinds[c];
        const SQLLEN indicator = b.indicators[m_row];
        if (indicator == SQL_NULL_DATA)
            return QVariant(metaTypeFor(kind));
        const char* data = b.data.get() + static_cast<std::size_t>(b.elementBytes) * m_row;
        if (kind != ReadAs::Text)
            return fixedValue(kind, data);
        if (indicator == SQL_NO_TOTAL || indicator > b.elementBytes - textTerminator()) {
            // Cut short by its buffer: read again whole.
            if (!SQL_SUCCEEDED(SQLSetPos(m_stmt, static_cast<SQLSETPOSIROW>(m_row + 1),
                                         SQL_POSITION, SQL_LOCK_NO_CHANGE)))
                failAndFinish(QStringLiteral("Reading a value failed."));
            return getVariable(static_cast<SQLUSMALLINT>(c + 1), true);
        }
        return textValue(data, indicator);
    }

    // Reads a text or binary column in pieces: long values arrive in
    // several calls, each but the last filling the buffer.
    QVariant getVariable(SQLUSMALLINT column, bool text)
    {
        constexpr SQLLEN bufferBytes = 4096;
        std::vector<char> buffer(static_cast<std::size_t>(bufferBytes), 0);
        const SQLSMALLINT cType = text ? (m_utf8 ? SQL_C_CHAR : SQL_C_WCHAR) : SQL_C_BINARY;
        const SQLLEN terminator = text ? textTerminator() : 0;
        QByteArray bytes;
        bool null = false;
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc =
                SQLGetData(m_stmt, column, cType, buffer.data(), bufferBytes, &indicator);
            if (rc == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(rc))
                failAndFinish(QStringLiteral("Reading a value failed."));
            if (indicator == SQL_NULL_DATA) {
                null = true;
                break;
            }
            const bool truncated =
                indicator == SQL_NO_TOTAL || indicator > bufferBytes - terminator;
            const SQLLEN piece = truncated ? bufferBytes - terminator : indicator;
            bytes.append(buffer.data(), static_cast<qsizetype>(piece));
            if (rc == SQL_SUCCESS || !truncated)
                break;
        }
        if (!text)
            return null ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(bytes);
        if (null)
            return QVariant(QMetaType::fromType<QString>());
        return textValue(bytes.constData(), static_cast<SQLLEN>(bytes.size()));
    }

    QVariant readValue(SQLUSMALLINT column, ReadAs kind)
    {
        if (kind == ReadAs::Binary)
            return getVariable(column, false);
        if (kind == ReadAs::Text)
            return getVariable(column, true);
        const FixedRead read = fixedReadFor(kind);
        alignas(8) char value[sizeof(SQL_TIMESTAMP_STRUCT) + sizeof(SQLBIGINT)] = {};
        SQLLEN indicator = 0;
        if (!SQL_SUCCEEDED(SQLGetData(m_stmt, column, read.cType, value, read.bytes, &indicator)))
            failAndFinish(QStringLiteral("Reading a value failed."));
        if (indicator == SQL_NULL_DATA)
            return QVariant(metaTypeFor(kind));
        return fixedValue(kind, value);
    }

    std::shared_ptr<OdbcDatabase::Connection> m_connection;
    quint64 m_generation;
    SQLHSTMT m_stmt;
    std::shared_ptr<std::vector<ParamBuffer>> m_params;
    // Text is read as SQL_C_CHAR in UTF-8 rather than as SQL_C_WCHAR.
    bool m_utf8;
    QStringList m_columns;
    std::vector<ReadAs> m_kinds;
    std::vector<SQLULEN> m_sizes;
    // Block reads: rows a block (0 when reading one row a fetch), the
    // bound columns, each row's status, the rows the last fetch gave and
    // the one being read.
    SQLULEN m_blockSize = 0;
    // Held apart from the cursor: a fetch given up still writes into them
    // until the driver lets go, and its job keeps them until then.
    struct BlockBuffers {
        std::vector<BoundColumn> bound;
        std::unique_ptr<SQLUSMALLINT[]> rowStatus;
        SQLULEN rowsFetched = 0;
    };
    std::shared_ptr<BlockBuffers> m_block = std::make_shared<BlockBuffers>();
    SQLULEN m_row = 0;
    bool m_fetchedBlock = false;
};

template <typename T> void store(ParamBuffer& buffer, const T& value)
{
    buffer.data.resize(sizeof(T));
    std::memcpy(buffer.data.data(), &value, sizeof(T));
    buffer.indicator = static_cast<SQLLEN>(sizeof(T));
}

struct BindSpec {
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLULEN columnSize;
    SQLSMALLINT digits;
};

BindSpec prepareParam(const QVariant& value, ParamBuffer& buffer)
{
    const int type = value.metaType().id();
    const bool null = !value.isValid() || value.isNull();
    switch (type) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        store(buffer, static_cast<SQLINTEGER>(value.toInt()));
        if (null)
            buffer.indicator = SQL_NULL_DATA;
        return {SQL_C_SLONG, SQL_INTEGER, 10, 0};
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        store(buffer, static_cast<SQLBIGINT>(value.toLongLong()));
        if (null)
            buffer.indicator = SQL_NULL_DATA;
        return {SQL_C_SBIGINT, SQL_BIGINT, 19, 0};
    case QMetaType::Bool:
        store(buffer, static_cast<unsigned char>(value.toBool() ? 1 : 0));
        if (null)
            buffer.indicator = SQL_NULL_DATA;
        return {SQL_C_BIT, SQL_BIT, 1, 0};
    case QMetaType::Double:
    case QMetaType::Float:
        store(buffer, value.toDouble());
        if (null)
            buffer.indicator = SQL_NULL_DATA;
        return {SQL_C_DOUBLE, SQL_DOUBLE, 15, 0};
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        SQL_TIMESTAMP_STRUCT ts{};
        ts.year = static_cast<SQLSMALLINT>(dt.date().year());
        ts.month = static_cast<SQLUSMALLINT>(dt.date().month());
        ts.day = static_cast<SQLUSMALLINT>(dt.date().day());
        ts.hour = static_cast<SQLUSMALLINT>(dt.time().hour());
        ts.minute = static_cast<SQLUSMALLINT>(dt.time().minute());
        ts.second = static_cast<SQLUSMALLINT>(dt.time().second());
        ts.fraction = static_cast<SQLUINTEGER>(dt.time().msec()) * 1000000u;
        store(buffer, ts);
        if (null || !dt.isValid())
            buffer.indicator = SQL_NULL_DATA;
        // With the precision the value has: a driver that writes the value
        // as text (SQLite keeps dates as text) writes "...00:00:00" for a
        // whole second, which compares right with dates stored with a
        // fraction and without one, where "...00:00:00.000" would compare
        // above the same moment written without a fraction.
        if (ts.fraction == 0)
            return {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0};
        return {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3};
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        SQL_DATE_STRUCT ds{};
        ds.year = static_cast<SQLSMALLINT>(d.year());
        ds.month = static_cast<SQLUSMALLINT>(d.month());
        ds.day = static_cast<SQLUSMALLINT>(d.day());
        store(buffer, ds);
        if (null || !d.isValid())
            buffer.indicator = SQL_NULL_DATA;
        return {SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0};
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        SQL_TIME_STRUCT tm{};
        tm.hour = static_cast<SQLUSMALLINT>(t.hour());
        tm.minute = static_cast<SQLUSMALLINT>(t.minute());
        tm.second = static_cast<SQLUSMALLINT>(t.second());
        store(buffer, tm);
        if (null || !t.isValid())
            buffer.indicator = SQL_NULL_DATA;
        return {SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0};
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        buffer.data.assign(bytes.begin(), bytes.end());
        if (buffer.data.empty())
            buffer.data.push_back(0);
        buffer.indicator = null ? SQL_NULL_DATA : static_cast<SQLLEN>(bytes.size());
        return {SQL_C_BINARY,
                bytes.size() > 8000 ? SQLSMALLINT(SQL_LONGVARBINARY) : SQLSMALLINT(SQL_VARBINARY),
                static_cast<SQLULEN>(std::max<qsizetype>(1, bytes.size())), 0};
    }
    default:
        break;
    }
    const QString text = null ? QString() : value.toString();
    const std::vector<SQLWCHAR> w = wide(text);
    buffer.data.resize(w.size() * sizeof(SQLWCHAR));
    std::memcpy(buffer.data.data(), w.data(), buffer.data.size());
    buffer.indicator =
        null ? SQL_NULL_DATA : static_cast<SQLLEN>(text.size() * qsizetype(sizeof(SQLWCHAR)));
    return {SQL_C_WCHAR,
            text.size() > 4000 ? SQLSMALLINT(SQL_WLONGVARCHAR) : SQLSMALLINT(SQL_WVARCHAR),
            static_cast<SQLULEN>(std::max<qsizetype>(1, text.size())), 0};
}

} // namespace

// ---------------------------------------------------------------------------
// OdbcDatabase

OdbcDatabase::OdbcDatabase() : m_connection(std::make_shared<Connection>()) {}

OdbcDatabase::~OdbcDatabase()
{
    close();
}

void OdbcDatabase::open(const QString& connectionString, const DatabaseOpenOptions& options)
{
    close();
    Connection& c = *m_connection;
    c.connectionString = connectionString;
    c.queryTimeout = std::max(0, options.queryTimeoutSeconds);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &c.env))) {
        c.env = SQL_NULL_HENV;
        throw DatabaseError(DatabaseError::Unspecified,
                            QStringLiteral("Cannot allocate an ODBC environment."), QString());
    }
    SQLSetEnvAttr(c.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, c.env, &c.dbc))) {
        c.dbc = SQL_NULL_HDBC;
        try {
            c.fail(SQL_HANDLE_ENV, c.env, QStringLiteral("Cannot allocate an ODBC connection."));
        } catch (...) {
            c.release();
            throw;
        }
    }
    if (options.loginTimeoutSeconds > 0)
        SQLSetConnectAttrW(
            c.dbc, SQL_ATTR_LOGIN_TIMEOUT,
            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(options.loginTimeoutSeconds)), 0);

    if (g_abandoned.load()) {
        c.release();
        throw DatabaseError(DatabaseError::Unspecified,
                            QStringLiteral("The process is stopping; no new connection is made."),
                            QStringLiteral("08001"));
    }
    const QString odbc = odbcConnectionString(connectionString);
    if (!namesADataSource(odbc)) {
        c.release();
        throw DatabaseError(DatabaseError::Unspecified,
                            QStringLiteral("Data source name not specified."),
                            QStringLiteral("IM002"));
    }
    struct LoginBuffers {
        std::vector<SQLWCHAR> in;
        std::vector<SQLWCHAR> out = std::vector<SQLWCHAR>(2048, 0);
        SQLSMALLINT outLength = 0;
        // The completed string holds the password: it is wiped, never kept.
        ~LoginBuffers()
        {
            std::fill(out.begin(), out.end(), SQLWCHAR(0));
            std::fill(in.begin(), in.end(), SQLWCHAR(0));
        }
    };
    auto login = std::make_shared<LoginBuffers>();
    login->in = wide(odbc);
    c.loginTimeout = std::max(0, options.loginTimeoutSeconds);
    c.worker = CallThread::start();
    SQLRETURN rc;
    try {
        const SQLHDBC dbc = c.dbc;
        rc = c.call(
            [dbc, login] {
                return SQLDriverConnectW(dbc, nullptr, login->in.data(), SQL_NTS, login->out.data(),
                                         static_cast<SQLSMALLINT>(login->out.size()),
                                         &login->outLength, SQL_DRIVER_NOPROMPT);
            },
            SQL_NULL_HSTMT, c.callDeadline(c.loginTimeout));
    } catch (...) {
        c.release();
        throw;
    }
    login.reset();
    if (!SQL_SUCCEEDED(rc)) {
        try {
            c.fail(SQL_HANDLE_DBC, c.dbc, QStringLiteral("The connection could not be made."));
        } catch (...) {
            c.release();
            throw;
        }
    }
    c.connected = true;

    SQLWCHAR name[256] = {};
    SQLSMALLINT nameBytes = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(c.dbc, SQL_DBMS_NAME, name, sizeof(name), &nameBytes)))
        c.dbms = fromWide(name, std::min<qsizetype>(nameBytes / qsizetype(sizeof(SQLWCHAR)), 255));
    if (options.readOnly)
        makeReadOnly();
    c.utf8Text = driverGivesUtf8();
}

bool OdbcDatabase::driverGivesUtf8()
{
    // The SQLite driver hands over the database's own UTF-8. psqlODBC
    // gives SQL_C_CHAR in the session's client encoding, or, in its Unicode
    // build, converted to the C library's locale: both must be UTF-8.
    Connection& c = *m_connection;
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0)
        return false;
    if (c.dbms == QLatin1String("SQLite"))
        return true;
    if (c.dbms != QLatin1String("PostgreSQL"))
        return false;
    try {
        const QueryResult encoding = execute(QStringLiteral("SHOW client_encoding"));
        return encoding.rows.size() == 1 && !encoding.rows.front().isEmpty() &&
               encoding.rows.front().front().toString().compare(QLatin1String("UTF8"),
                                                                Qt::CaseInsensitive) == 0;
    } catch (const DatabaseError&) {
        return false;
    }
}

void OdbcDatabase::makeReadOnly()
{
    // Neither psqlODBC nor the SQLite driver acts on SQL_ATTR_ACCESS_MODE;
    // each database has its own switch for the session.
    Connection& c = *m_connection;
    SQLSetConnectAttrW(c.dbc, SQL_ATTR_ACCESS_MODE,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_MODE_READ_ONLY)), 0);
    QString statement;
    if (c.dbms == QLatin1String("PostgreSQL"))
        statement = QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    else if (c.dbms == QLatin1String("SQLite"))
        statement = QStringLiteral("PRAGMA query_only = 1");
    if (statement.isEmpty())
        return;
    try {
        execute(statement);
    } catch (...) {
        close();
        throw;
    }
}

bool OdbcDatabase::isOpen() const
{
    return m_connection->connected;
}

void OdbcDatabase::close()
{
    // Cursors still held see the changed generation and stop reading.
    if (!m_connection->connected && m_connection->env == SQL_NULL_HENV)
        return;
    m_connection->release();
}

QString OdbcDatabase::dbmsName() const
{
    return m_connection->dbms;
}

std::unique_ptr<DatabaseCursor> OdbcDatabase::openCursor(const QString& statement,
                                                         const QVariantList& params)
{
    Connection& c = *m_connection;
    if (!c.connected)
        throw DatabaseError(DatabaseError::Unspecified,
                            QStringLiteral("The connection is not open."), QStringLiteral("08003"));
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt)))
        c.fail(SQL_HANDLE_DBC, c.dbc, QStringLiteral("Cannot allocate a statement."));
    c.statements.push_back(stmt);
    auto failStatement = [&](const QString& fallback) {
        try {
            c.fail(SQL_HANDLE_STMT, stmt, fallback);
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            c.forget(stmt);
            throw;
        }
    };
    if (c.queryTimeout > 0)
        SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(c.queryTimeout)), 0);

    auto text = std::make_shared<std::vector<SQLWCHAR>>(wide(statement));
    auto buffers =
        std::make_shared<std::vector<ParamBuffer>>(static_cast<std::size_t>(params.size()));
    SQLRETURN rc;
    if (params.isEmpty()) {
        // A call given up takes the statement with the connection.
        rc = c.call([stmt, text] { return SQLExecDirectW(stmt, text->data(), SQL_NTS); }, stmt);
    } else {
        // Prepared, bound and run in one call on the connection's thread:
        // one hand-over instead of one for each step.
        struct Bound {
            std::vector<BindSpec> specs;
            int failedStep = 0; // 1 prepare, 2 bind, 3 run
        };
        auto bound = std::make_shared<Bound>();
        bound->specs.reserve(static_cast<std::size_t>(params.size()));
        for (qsizetype i = 0; i < params.size(); ++i)
            bound->specs.push_back(
                prepareParam(params.at(i), (*buffers)[static_cast<std::size_t>(i)]));
        rc = c.call(
            [stmt, text, buffers, bound] {
                SQLRETURN step = SQLPrepareW(stmt, text->data(), SQL_NTS);
                if (!SQL_SUCCEEDED(step)) {
                    bound->failedStep = 1;
                    return step;
                }
                for (std::size_t i = 0; i < bound->specs.size(); ++i) {
                    const BindSpec& bind = bound->specs[i];
                    ParamBuffer& buffer = (*buffers)[i];
                    step = SQLBindParameter(
                        stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, bind.cType,
                        bind.sqlType, bind.columnSize, bind.digits, buffer.data.data(),
                        static_cast<SQLLEN>(buffer.data.size()), &buffer.indicator);
                    if (!SQL_SUCCEEDED(step)) {
                        bound->failedStep = 2;
                        return step;
                    }
                }
                bound->failedStep = 3;
                return SQLExecute(stmt);
            },
            stmt);
        if (bound->failedStep == 1)
            failStatement(QStringLiteral("The statement could not be prepared."));
        if (bound->failedStep == 2)
            failStatement(QStringLiteral("A parameter could not be bound."));
    }
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        failStatement(QStringLiteral("The statement failed."));
    return std::make_unique<OdbcCursor>(m_connection, stmt, std::move(buffers));
}

QueryResult OdbcDatabase::execute(const QString& statement, const QVariantList& params)
{
    std::unique_ptr<DatabaseCursor> cursor = openCursor(statement, params);
    QueryResult result;
    result.columns = cursor->columns();
    QVariantList row;
    while (cursor->fetch(row))
        result.rows.push_back(row);
    return result;
}

QStringList OdbcDatabase::tables()
{
    Connection& c = *m_connection;
    if (!c.connected)
        throw DatabaseError(DatabaseError::Unspecified,
                            QStringLiteral("The connection is not open."), QStringLiteral("08003"));
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt)))
        c.fail(SQL_HANDLE_DBC, c.dbc, QStringLiteral("Cannot allocate a statement."));
    c.statements.push_back(stmt);
    std::vector<SQLWCHAR> kind = wide(QStringLiteral("TABLE"));
    SQLRETURN listed;
    {
        auto kindText = std::make_shared<std::vector<SQLWCHAR>>(std::move(kind));
        listed = c.call(
            [stmt, kindText] {
                return SQLTablesW(stmt, nullptr, 0, nullptr, 0, nullptr, 0, kindText->data(),
                                  SQL_NTS);
            },
            stmt);
    }
    if (!SQL_SUCCEEDED(listed)) {
        try {
            c.fail(SQL_HANDLE_STMT, stmt, QStringLiteral("The list of tables could not be read."));
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            c.forget(stmt);
            throw;
        }
    }
    QList<QPair<QString, QString>> found; // schema, name
    {
        OdbcCursor cursor(m_connection, stmt, nullptr, false);
        QVariantList row;
        while (cursor.fetch(row)) {
            if (row.size() >= 3)
                found.append({row.at(1).toString(), row.at(2).toString()});
        }
    }
    // psqlODBC lists the tables of every schema; a statement names only
    // those of the schemas on its search path.
    QStringList searched;
    if (c.dbms == QLatin1String("PostgreSQL")) {
        for (const QVariantList& r :
             execute(QStringLiteral("select unnest(current_schemas(false))")).rows)
            searched << r.value(0).toString();
    }
    QStringList names;
    for (const auto& [schema, name] : found) {
        if (searched.isEmpty() || searched.contains(schema))
            names << name;
    }
    return names;
}
