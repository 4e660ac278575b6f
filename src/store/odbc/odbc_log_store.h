#pragma once

#include "platform/component_error.h"
#include "platform/database.h"
#include "store/odbc/search_statements.h"
#include "store/timeline_counts.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The connection string of the ODBC store: "Provider=MSDASQL;Data Source=",
// DSN, ";", and only when UID is not empty "UID=", UID, ";PWD=", PWD, ";".
// Values go in as they are stored, unquoted. The result holds the password:
// it goes to database connections only, never to a log or a screen.
QString BuildConnectionString(const QString& DSN, const QString& UID, const QString& PWD);

// True for a failure that says the database server cannot be reached: a
// connection refused, lost or timed out, a server shutting down or starting.
bool IsUnreachableFailure(const ComponentError& e);

// True for a failure of a statement on a connection kept open that may mean
// the connection was lost since its last use (the server restarted): worth
// one more try on a new connection.
bool MayBeALostConnection(const DatabaseError& e);

// Runs run(), and once more when a connection that was open before it
// (wasOpen) fails as MayBeALostConnection says; run() opens what is closed.
template <typename Run> auto RetriedOnANewConnection(bool wasOpen, Run&& run) -> decltype(run())
{
    try {
        return run();
    } catch (const DatabaseError& e) {
        if (!wasOpen || !MayBeALostConnection(e))
            throw;
    }
    return run();
}

// Makes one unopened connection object; the store owns what it returns.
using DatabaseFactory = std::function<std::unique_ptr<Database>()>;

// One name/value pair of `evt_nvp`, as stored.
struct OdbcPair {
    QString key;
    QString value;
    bool operator==(const OdbcPair& o) const { return key == o.key && value == o.value; }
};

// What the change check does to the timers and the list.
struct ChangeCheckHooks {
    // Enables or disables Timer3 (the timer that permits the next check).
    std::function<void(bool enabled)> setTimer3Enabled;
    // Makes the ODBC list run its current query again. Throws
    // ComponentError when it fails; the check writes it, keeps the last
    // known count and tries again later.
    std::function<void()> requery;
    // The interval of the check (Timer2) and the longest pause between
    // checks after failures (the Timer3 interval), in milliseconds.
    int checkIntervalMs = 0;
    int longestPauseMs = 0;
};

// The ODBC store's own two connections: the count connection of the change
// check, opened at the first check and kept open (reopened when the
// connection string changes), and the lookup connection, opened and closed
// around each reference identifier lookup and each name/value read. The ODBC
// list's rows come through OdbcRowSource, on a connection of its own.
//
// Not thread-safe; used from the user-interface thread only. Every call
// blocks while the database answers.
class OdbcLogStore
{
public:
    using ConnectionStringSource = std::function<QString()>;
    using DebugWriter = std::function<void(const QString&)>;

    // connectionString gives the current settings' connection string each
    // time a connection is made (BuildConnectionString of DSN, UID, PWD).
    OdbcLogStore(DatabaseFactory factory, ConnectionStringSource connectionString,
                 DebugWriter writeDebug, DatabaseOpenOptions options = DatabaseOpenOptions());
    ~OdbcLogStore();
    OdbcLogStore(const OdbcLogStore&) = delete;
    OdbcLogStore& operator=(const OdbcLogStore&) = delete;

    QString BuildConnectionString() const { return m_connectionString(); }

    // The change check's count: opens the count connection when it was
    // never opened or was opened with another connection string (writing
    // "Opening count connection."), then counts the rows of `evt`. Nothing
    // when the query gives no row. Throws ComponentError when the connection
    // cannot be opened or the query fails; the count connection is then
    // closed, so the next call opens it again.
    std::optional<qint32> CountEvents();

    // One Timer2 tick. While checkPermitted: disables Timer3 and counts the
    // events; a count that differs from lastKnownCount re-runs the list's
    // query, forbids further checks, enables Timer3 and becomes the last
    // known count, once the query ran.
    //
    // A failed count writes one line "Count check failed - " number " - "
    // description; a failed re-query one line "ODBC list query failed - ",
    // and its count is not recorded. Either way checks stay permitted, and
    // the next checks wait a growing pause (one check interval, then twice
    // that, doubling up to longestPauseMs); ticks within the pause do
    // nothing. The first check that succeeds after failures re-runs the
    // list's query whatever the count, so the list catches up. Never
    // throws.
    void ChangeCheckTick(bool& checkPermitted, qint32& lastKnownCount,
                         const ChangeCheckHooks& hooks);

    // False from a failure that says the server cannot be reached (a lost
    // or refused connection, a timeout) until a change check succeeds.
    // Meanwhile lookups fail at once instead of waiting on the server.
    bool isReachable() const { return m_reachable; }
    // Called with the new state each time isReachable changes.
    void setReachabilityListener(std::function<void(bool reachable)> listener)
    {
        m_reachabilityListener = std::move(listener);
    }
    // Told of each failed reference identifier lookup and name/value read
    // (including those refused at once while the server is unreachable),
    // whose caller then shows a blank or no pairs: a reader of whole
    // results knows from it that what it has is not all true.
    void setReadFailureListener(std::function<void(const ComponentError&)> listener)
    {
        m_readFailureListener = std::move(listener);
    }
    // Tells the read failure listener of a lookup left out because the
    // server is known to be unreachable.
    void noteLookupSkipped() const;
    // The list's own query failed (a search or a filter, not the change
    // check's re-query): a failure that says the server cannot be reached
    // makes the store unreachable, and the next check that reaches the
    // server runs the list's query again whatever the count, so the list
    // catches up.
    void listQueryFailed(const ComponentError& e);
    // The clock of the pauses between failed checks, in milliseconds (a
    // steady clock unless set).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // How the store's connections are made from now on.
    void setOpenOptions(const DatabaseOpenOptions& options) { m_options = options; }
    const DatabaseOpenOptions& openOptions() const { return m_options; }

    // The pause after failed checks ends now: the next tick checks.
    void endPause() { m_nextCheckMs = 0; }

    // One Timer3 tick: permits the next check.
    static void PermitCheckTick(bool& checkPermitted) { checkPermitted = true; }

    // The "RefID" pair's value of the event whose `evt` key is id (bound as
    // the value it is: text or number); nothing when there is no such pair
    // or its value is null. With several, the first row the database gives.
    // Opens and closes the lookup connection (see setKeepLookupOpen).
    // Throws ComponentError.
    std::optional<QString> LookupRefID(const QVariant& id);
    // The same for several events with one query: the reference identifier
    // of each ID that has one, keyed by the ID's text. Throws ComponentError.
    QHash<QString, QString> LookupRefIDs(const QVariantList& ids);

    // The name/value pairs of the event whose key is id, in the order the
    // database gives them. Each failing step goes through trap (one failure
    // line each) and the read goes on where it can: a failed open or query
    // gives no pairs; a row whose name or value is null is written as error
    // 94 and skipped; a failure while walking the rows keeps the pairs read
    // before it. An invalid id (no current record) is error 3021 and reads
    // nothing. Opens and closes the lookup connection (see
    // setKeepLookupOpen).
    std::vector<OdbcPair> ReadNameValuePairs(const QVariant& id, FailureTrap& trap);

    // The timeline of the list's statement (built for the connection's
    // dialect): one grouped query, its counts by hour (or by minute) and
    // severity, on a connection opened for it and closed after it. Throws
    // ComponentError.
    TimelineCounts ReadTimeline(const std::function<SearchStatement(const SqlDialect&)>& list,
                                bool byMinute = false);
    // The number of events of each day from first to last that has any,
    // over all of `evt`, with one grouped query on a connection of its own.
    // Throws ComponentError.
    QHash<QDate, qint64> ReadDayCounts(const QDate& first, const QDate& last);

    // Keeps the lookup connection open between lookups instead of opening
    // and closing it around each one (reopened when the connection string
    // changes or a use fails). Off by default. Logging in costs a few
    // milliseconds on SQLite but tens of milliseconds on a PostgreSQL server
    // with password authentication, and the list looks up one reference
    // identifier per row it shows.
    void setKeepLookupOpen(bool keep);

    // True while the count connection is open.
    bool isCountConnectionOpen() const;

private:
    std::optional<qint32> countOnce();
    // The lookup connection, open with the current connection string.
    Database& openLookup();
    // Ends one use of the lookup connection: closes it unless it is kept
    // open and the use succeeded.
    void endLookup(bool succeeded) noexcept;
    void readPairs(DatabaseCursor& cursor, FailureTrap& trap, std::vector<OdbcPair>& pairs) const;
    void writeDebug(const QString& line) const;
    // Throws at once while the server is known to be unreachable.
    void requireReachable() const;
    // Notes a failure of a use of the server: one that says it cannot be
    // reached makes the store unreachable.
    void noteFailure(const ComponentError& e);
    // Notes a failure of a lookup or a read of pairs for the listener.
    void noteReadFailure(const ComponentError& e) const;
    // requireReachable, noting its refusal as a read failure.
    void requireReachableForRead() const;
    void setReachable(bool reachable);
    // A failed check: the next waits a longer pause.
    void checkFailed(const ComponentError& e, const ChangeCheckHooks& hooks);
    qint64 now() const;

    DatabaseFactory m_factory;
    ConnectionStringSource m_connectionString;
    DebugWriter m_writeDebug;
    DatabaseOpenOptions m_options;
    std::unique_ptr<Database> m_count;
    // The string the count connection was opened with; empty when it is not
    // open. Compared, never written out.
    QString m_countOpenedWith;
    // The string an open of the count connection was last tried with: a
    // reconnection after a failure is not announced again.
    QString m_countTriedWith;
    bool m_reachable = true;
    std::function<void(bool)> m_reachabilityListener;
    std::function<void(const ComponentError&)> m_readFailureListener;
    std::function<qint64()> m_clock;
    // Checks failed in a row, and when the next may run.
    int m_failedChecks = 0;
    // The list's query failed since the last check that re-ran it.
    bool m_listBehind = false;
    qint64 m_nextCheckMs = 0;
    bool m_countFromCounter = false;
    std::unique_ptr<Database> m_lookup;
    QString m_lookupOpenedWith;
    bool m_keepLookupOpen = false;
};
