#pragma once

#include "platform/component_error.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

// A failure reported by a database: the driver's native error number (or
// DatabaseError::Unspecified when the driver gives none), the driver's
// message as description, and the five-character SQLSTATE of the first
// diagnostic ("08001", "28P01", "IM002", ...; empty when there was none).
// Passwords never appear in the description: the backend masks them.
class DatabaseError : public ComponentError
{
public:
    // The number a failure carries when the driver gives no native number.
    static constexpr long Unspecified = -2147467259;

    DatabaseError(long number, QString description, QString sqlState)
        : ComponentError(number, std::move(description)), m_sqlState(std::move(sqlState))
    {
    }
    const QString& sqlState() const { return m_sqlState; }

private:
    QString m_sqlState;
};

// How a connection is made.
struct DatabaseOpenOptions {
    // Seconds the driver may take to log in before the open fails; 0 leaves
    // the driver's own default (which may be to wait for ever).
    int loginTimeoutSeconds = 10;
    // Seconds a statement may run before it is cancelled and fails; 0 for no
    // limit. The limit also holds for a server that stops answering (its
    // processes frozen, a network that drops every packet): a call that has
    // not come back a short grace after it is cancelled, its connection is
    // given up (closed here at once, its handles freed in the background
    // once the driver lets go), and it fails with SQLSTATE "HYT00".
    int queryTimeoutSeconds = 0;
    // Asks for a session that cannot write, where the driver allows it
    // (PostgreSQL: read-only transactions; SQLite: query_only).
    bool readOnly = false;
};

// The rows of a finished statement. Column names are as the database
// reports them (PostgreSQL folds unquoted names to lower case), so look them
// up with columnIndex, which ignores letter case.
struct QueryResult {
    QStringList columns;
    std::vector<QVariantList> rows;

    // The index of the column called name (letter case ignored), -1 when
    // there is none.
    int columnIndex(const QString& name) const;
    // The value of column name in row r; an invalid QVariant when either is
    // out of range.
    QVariant value(std::size_t r, const QString& name) const;
};

// Rows kept as a cursor read them, each value turned into a QVariant only
// when it is asked for: a list of many rows pays for the values it shows,
// not for every cell. Values come out as DatabaseCursor::fetch gives them.
// reset() drops the rows and keeps the memory of a screen or so for the
// next ones.
class RowStore
{
public:
    // How a cell is held: Text as UTF-16 units, Latin1Text as one byte a
    // character (text whose characters are all below U+0100), Int as
    // qint32, BigInt as qint64, Bool as one byte, Double, DateTime/Date/Time
    // as DateParts, Binary as its bytes, Variant as a QVariant kept aside.
    enum class Kind : quint8 {
        Text,
        Latin1Text,
        Int,
        BigInt,
        Bool,
        Double,
        DateTime,
        Date,
        Time,
        Binary,
        Variant
    };
    struct DateParts {
        qint16 year;
        quint8 month, day, hour, minute, second;
        quint16 msec;
    };

    // Drops the rows and sets the columns a row has.
    void reset(int columns);
    int columnCount() const { return m_columns; }
    std::size_t size() const { return m_columns > 0 ? m_cells.size() / std::size_t(m_columns) : 0; }
    bool empty() const { return m_cells.empty(); }

    // A row is added one cell after the other, columnCount() of them.
    void appendCell(Kind kind, const void* data, std::size_t bytes);
    void appendNull(Kind kind);
    void appendValue(const QVariant& value);
    void appendRow(const QVariantList& row);
    // Drops the last row added.
    void popRow();

    // The value of column c of row r; invalid when either is out of range.
    QVariant value(std::size_t r, int c) const;

private:
    struct Cell {
        quint32 offset; // into m_bytes, or m_variants for Variant
        qint32 bytes;   // -1 for a null
        Kind kind;
    };
    int m_columns = 0;
    std::vector<Cell> m_cells;
    std::vector<char> m_bytes;
    std::vector<QVariant> m_variants;
};

// The rows of one statement, read one at a time as they are asked for.
// Values are QString for text and for exact decimal numbers, int or
// qlonglong for integers, double for floating point, QDateTime for
// date-times, QDate, QTime, QByteArray for binary data; SQL NULL is a null
// QVariant of that type. A date-time read is the wall-clock time as stored,
// carried in Qt::UTC so that no daylight-saving gap can shift it; a
// QDateTime bound as a parameter is sent as its own date() and time(),
// whatever its time zone.
// A cursor needs its Database open: closing the Database ends the cursor,
// and fetch then throws.
class DatabaseCursor
{
public:
    virtual ~DatabaseCursor() = default;

    virtual const QStringList& columns() const = 0;
    // Reads the next row into row (one value per column). Returns false,
    // and releases the statement, when there is no further row. Throws
    // DatabaseError when the driver fails.
    virtual bool fetch(QVariantList& row) = 0;
    // Reads the next row and adds it to rows, its values unconverted where
    // the cursor allows it. Returns and throws as fetch does.
    virtual bool fetchInto(RowStore& rows);
    // True once fetch has returned false or the cursor was ended.
    virtual bool atEnd() const = 0;
};

// One connection to a relational database. Statements take their parameters
// as bound values for the '?' markers, in order: QString, integers, double,
// bool, QDateTime, QDate, QTime, QByteArray, and null QVariants (typed or
// not). Text never needs quoting or escaping.
//
// Not thread-safe: one connection is used from one thread. Every call blocks
// until the database answers (within the timeouts of DatabaseOpenOptions).
class Database
{
public:
    virtual ~Database() = default;

    // Connects with connectionString, closing any connection held before.
    // Accepts the ADO form "Provider=MSDASQL;Data Source=name;UID=u;PWD=p;"
    // as well as a native connection string of the backend. Throws
    // DatabaseError when the connection cannot be made; the object is then
    // closed.
    virtual void open(const QString& connectionString,
                      const DatabaseOpenOptions& options = DatabaseOpenOptions()) = 0;
    virtual bool isOpen() const = 0;
    // Ends every cursor and the connection. Does nothing when closed.
    virtual void close() = 0;

    // The database product's name as the driver reports it once per
    // connection ("SQLite", "PostgreSQL", ...); empty while closed.
    virtual QString dbmsName() const = 0;

    // Runs statement and reads every row it gives (none for a statement
    // that gives no rows). Throws DatabaseError.
    virtual QueryResult execute(const QString& statement,
                                const QVariantList& params = QVariantList()) = 0;
    // Runs statement and returns a cursor over its rows, read as asked for.
    // Throws DatabaseError when the statement fails to run.
    virtual std::unique_ptr<DatabaseCursor>
    openCursor(const QString& statement, const QVariantList& params = QVariantList()) = 0;

    // The names of the tables the connection can see (the schema rowset of
    // tables; views and system tables left out), on PostgreSQL those of the
    // schemas on its search path: the tables its statements can name.
    // Throws DatabaseError.
    virtual QStringList tables() = 0;
};

// Gives up, within a fraction of a second, every call that waits on a
// database server anywhere in the process: the call fails with SQLSTATE
// "HY008" and its caller goes on, while the driver call itself is left to
// end in the background; connections opened afterwards fail at once. Safe
// to call from a signal handler (it only sets a flag). For a process that
// must stop (SIGINT) while a thread may be waiting on a server that does
// not answer.
void abandonDatabaseCalls() noexcept;

// Waits at most milliseconds for the threads of the process's connections
// to end, those of calls given up included (a driver call given up ends
// when its server answers again or drops the connection). True when none
// is left. For a process that wants to end with no thread inside a driver.
bool waitForDatabaseThreads(int milliseconds);

// Waiting for the database.
//
// Each call that may wait on the server runs on a thread of its
// connection's own; the calling thread waits for it. A call that has not
// answered within a few milliseconds is waited for in slices, and a thread
// that has events of its own to handle (a window's thread) can give a pump
// that handles them during each slice, so that its window still paints and
// takes input while a server is slow or frozen. What the pump handles may
// call into the database again: a call on a connection that is already
// waiting fails at once with SQLSTATE "HY010", and closing that connection
// ends the waiting call with "08003". Callers that must not overlap a
// pending call (timer ticks, repaints) look at databaseWaitPending().

// Handles the thread's events until finished() is true or about sliceMs
// have passed. Returns false when the thread must stop waiting (its event
// loop is quitting); the call is then given up as if it had run out of time.
using DatabaseWaitPump = std::function<bool(const std::function<bool()>& finished, int sliceMs)>;

// The calling thread's pump from now on; an empty one waits plainly.
void setDatabaseWaitPump(DatabaseWaitPump pump);
// A pump that runs the calling thread's Qt event loop, all events included,
// and stops waiting once the application is quitting.
DatabaseWaitPump eventLoopDatabaseWaitPump();
// True while a call of this thread waits with its pump running: what runs
// now runs inside that wait.
bool databaseWaitPending();
// Runs what at once when no call of this thread waits with its pump
// running; otherwise later, once none does (looked at every 100 ms), unless
// context is gone by then. For work started by what a window handles that
// would call the database itself.
void runWhenDatabaseIdle(QObject* context, std::function<void()> what);

// Within its life, calls of this thread wait without running the pump:
// for calls made where handling other events would break what is under
// way (inside a repaint).
class DatabaseWaitWithoutEvents
{
public:
    DatabaseWaitWithoutEvents();
    ~DatabaseWaitWithoutEvents();
    DatabaseWaitWithoutEvents(const DatabaseWaitWithoutEvents&) = delete;
    DatabaseWaitWithoutEvents& operator=(const DatabaseWaitWithoutEvents&) = delete;
};

// Within its life, a call of this thread is given up (as one that ran out
// of time) once it has waited milliseconds, whatever its connection's
// timeout: for calls whose caller cannot wait long (a lookup for a row
// being painted). Scopes nest; the shortest holds.
class DatabaseWaitLimit
{
public:
    explicit DatabaseWaitLimit(int milliseconds);
    ~DatabaseWaitLimit();
    DatabaseWaitLimit(const DatabaseWaitLimit&) = delete;
    DatabaseWaitLimit& operator=(const DatabaseWaitLimit&) = delete;
};
