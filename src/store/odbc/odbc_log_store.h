#pragma once

#include "platform/component_error.h"
#include "platform/database.h"
#include "store/code_words.h"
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

class GridRowSource;

// The connection string of the ODBC store: "Provider=MSDASQL;Data Source=",
// DSN, ";", and only when UID is not empty "UID=", UID, ";PWD=", PWD, ";".
// Values go in as they are stored, unquoted. The result holds the password:
// it goes to database connections only, never to a log or a screen.
QString BuildConnectionString(const QString& DSN, const QString& UID, const QString& PWD);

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
    // Makes the ODBC list run its current query again. May throw
    // ComponentError; the check writes it and goes on.
    std::function<void()> requery;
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
    // known count. A failed count writes one line "Count check failed - "
    // number " - " description and changes nothing else, so the next tick
    // tries again. Never throws.
    void ChangeCheckTick(bool& checkPermitted, qint32& lastKnownCount,
                         const ChangeCheckHooks& hooks);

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

    // The timeline of the list's statement (built for the lookup
    // connection's dialect): one grouped query, its counts by hour and
    // severity. Opens and closes the lookup connection (see
    // setKeepLookupOpen). Throws ComponentError.
    TimelineCounts ReadTimeline(const std::function<SearchStatement(const SqlDialect&)>& list);
    // The number of events of each day from first to last that has any,
    // over all of `evt`, with one grouped query. Throws ComponentError.
    QHash<QDate, qint64> ReadDayCounts(const QDate& first, const QDate& last);

    // Keeps the lookup connection open between lookups instead of opening
    // and closing it around each one (reopened when the connection string
    // changes or a use fails). Off by default. Logging in costs a few
    // milliseconds on SQLite but tens of milliseconds on a PostgreSQL server
    // with password authentication, and the list looks up one reference
    // identifier per row it shows.
    void setKeepLookupOpen(bool keep);
    bool keepLookupOpen() const { return m_keepLookupOpen; }

    // True while the count connection is open.
    bool isCountConnectionOpen() const;
    // The DBMS of the count connection; empty before it was opened.
    QString countDbmsName() const;

private:
    // The lookup connection, open with the current connection string.
    Database& openLookup();
    // Ends one use of the lookup connection: closes it unless it is kept
    // open and the use succeeded.
    void endLookup(bool succeeded) noexcept;
    static void readPairs(DatabaseCursor& cursor, FailureTrap& trap, std::vector<OdbcPair>& pairs);
    void writeDebug(const QString& line) const;

    DatabaseFactory m_factory;
    ConnectionStringSource m_connectionString;
    DebugWriter m_writeDebug;
    DatabaseOpenOptions m_options;
    std::unique_ptr<Database> m_count;
    // The string the count connection was opened with; empty when it is not
    // open. Compared, never written out.
    QString m_countOpenedWith;
    bool m_countFromCounter = false;
    std::unique_ptr<Database> m_lookup;
    QString m_lookupOpenedWith;
    bool m_keepLookupOpen = false;
};

// The shown value of ODBC list column position 3 (type word), 6 (severity
// word) or 9 (reference identifier, looked up through store) for one row of
// source; nothing for any other position, for a type or severity that is
// empty or not a number, and for a row without a "RefID" pair. A failed
// lookup writes one line "RefID lookup failed - " number " - " description
// through writeDebug and gives nothing. Never throws.
class RefIdCache;
std::optional<QString> FetchShownValue(int position, const GridRowSource& source, qint32 row,
                                       const CodeWords& words, OdbcLogStore& store,
                                       const std::function<void(const QString&)>& writeDebug,
                                       RefIdCache* cache = nullptr);

// The reference identifiers of the database list's rows, looked up a block
// of rows at a time: the list paints a screen of rows with one query instead
// of one per row. Rows are those of one result; clear() when the list
// fetches anew.
class RefIdCache {
public:
    static constexpr qint32 blockRows = 64;
    void clear() { m_rows.clear(); }
    // The row's reference identifier; throws ComponentError when the block
    // holding it cannot be read.
    std::optional<QString> value(OdbcLogStore& store, const GridRowSource& source, qint32 row);

private:
    QHash<qint32, std::optional<QString>> m_rows;
};
