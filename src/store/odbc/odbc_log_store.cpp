#include "store/odbc/odbc_log_store.h"

#include "platform/scope_guard.h"

#include <QElapsedTimer>

#include <limits>

namespace
{

// "RowCount" in double quotes: a single-quoted alias is a syntax error on
// PostgreSQL, and a bare one comes back folded to lower case there.
const QString countStatement = QStringLiteral("select count(*) as \"RowCount\" from evt");
const QString refIdStatement =
    QStringLiteral("select * from evt_nvp where ID = ? and NVPKey = 'RefID'");
const QString pairsStatement = QStringLiteral("select * from evt_nvp where ID = ?");
const QString counterStatement = QStringLiteral("select n as \"RowCount\" from evt_count");

constexpr long invalidUseOfNull = 94;
constexpr long noCurrentRecord = 3021;
constexpr long itemNotFound = 3265;

QString requireText(const QVariant& value, const char* column)
{
    if (!value.isValid() || value.isNull())
        RuntimeError::raise(invalidUseOfNull,
                            QStringLiteral("Invalid use of Null (%1)").arg(QLatin1String(column)));
    return value.toString();
}

} // namespace

QString BuildConnectionString(const QString& DSN, const QString& UID, const QString& PWD)
{
    QString s = QStringLiteral("Provider=MSDASQL;Data Source=") + DSN + QLatin1Char(';');
    if (!UID.isEmpty())
        s += QStringLiteral("UID=") + UID + QStringLiteral(";PWD=") + PWD + QLatin1Char(';');
    return s;
}

OdbcLogStore::OdbcLogStore(DatabaseFactory factory, ConnectionStringSource connectionString,
                           DebugWriter writeDebug, DatabaseOpenOptions options)
    : m_factory(std::move(factory)), m_connectionString(std::move(connectionString)),
      m_writeDebug(std::move(writeDebug)), m_options(options)
{
}

// The count connection stays open for the store's life; it goes with it.
OdbcLogStore::~OdbcLogStore() = default;

void OdbcLogStore::writeDebug(const QString& line) const
{
    if (!m_writeDebug)
        return;
    FailureTrap::quiet([&] { m_writeDebug(line); });
}

std::optional<qint32> OdbcLogStore::CountEvents()
{
    // A connection kept open across a server restart is found lost only by
    // its next statement; the count is then asked once more on a new one.
    const bool wasOpen = m_count && m_count->isOpen() && m_countOpenedWith == m_connectionString();
    return RetriedOnANewConnection(wasOpen, [this] { return countOnce(); });
}

std::optional<qint32> OdbcLogStore::countOnce()
{
    const QString connection = m_connectionString();
    if (!m_count || !m_count->isOpen() || m_countOpenedWith != connection) {
        if (!m_count)
            m_count = m_factory();
        if (m_countTriedWith != connection)
            writeDebug(QStringLiteral("Opening count connection."));
        m_countTriedWith = connection;
        m_countOpenedWith.clear();
        m_count->open(connection, m_options);
        m_countOpenedWith = connection;
        // A database that keeps its own count of evt (sql/evt_count_postgresql.sql)
        // answers from that row instead of counting the table.
        // A table list that cannot be read means counting the table.
        m_countFromCounter = false;
        FailureTrap::quiet(
            [&] { m_countFromCounter = m_count->tables().contains(QStringLiteral("evt_count")); });
    }
    QueryResult result;
    try {
        try {
            result = m_count->execute(m_countFromCounter ? counterStatement : countStatement);
        } catch (const DatabaseError& e) {
            // The table list names the tables of every schema: a counter of
            // another schema is none of this one's (PostgreSQL 42P01).
            if (!m_countFromCounter || e.sqlState() != QLatin1String("42P01"))
                throw;
            m_countFromCounter = false;
            result = m_count->execute(countStatement);
        }
    } catch (const ComponentError&) {
        // A query that fails on an open connection usually means the
        // connection is gone (server restarted): make the next check start
        // with a fresh one.
        m_count->close();
        m_countOpenedWith.clear();
        throw;
    }
    if (result.rows.empty())
        return std::nullopt;
    const QVariant value = result.value(0, QStringLiteral("RowCount"));
    bool ok = false;
    const qlonglong count = value.toLongLong(&ok);
    if (!ok)
        RuntimeError::raise(RuntimeError::TypeMismatch, RuntimeError::typeMismatchText());
    if (count < std::numeric_limits<qint32>::min() || count > std::numeric_limits<qint32>::max())
        RuntimeError::raise(RuntimeError::Overflow, RuntimeError::overflowText());
    return static_cast<qint32>(count);
}

void OdbcLogStore::ChangeCheckTick(bool& checkPermitted, qint32& lastKnownCount,
                                   const ChangeCheckHooks& hooks)
{
    if (!checkPermitted)
        return;
    // A tick a hair early (timers drift by milliseconds) counts as on time,
    // or the pause would grow by a whole check interval.
    constexpr qint64 tickSlackMs = 50;
    if (m_failedChecks > 0 && now() < m_nextCheckMs - tickSlackMs)
        return;
    if (hooks.setTimer3Enabled)
        hooks.setTimer3Enabled(false);
    std::optional<qint32> count;
    try {
        count = CountEvents();
    } catch (const ComponentError& e) {
        writeDebug(FailureTrap::failureLine(QStringLiteral("Count check failed - "), e.number(),
                                            e.description()));
        checkFailed(e, hooks);
        return;
    }
    const bool catchingUp = m_failedChecks > 0 || m_listBehind;
    if (!count || (*count == lastKnownCount && !catchingUp)) {
        m_failedChecks = 0;
        setReachable(true);
        return;
    }
    // The server answered: what the re-query shows (the reference
    // identifiers of its rows among it) may be read from it again.
    setReachable(true);
    if (hooks.requery) {
        try {
            hooks.requery();
        } catch (const ComponentError& e) {
            writeDebug(FailureTrap::failureLine(QStringLiteral("ODBC list query failed - "),
                                                e.number(), e.description()));
            checkFailed(e, hooks);
            return;
        } catch (...) {
            checkFailed(ComponentError(DatabaseError::Unspecified,
                                       QStringLiteral("The list's query failed.")),
                        hooks);
            return;
        }
    }
    m_failedChecks = 0;
    m_listBehind = false;
    checkPermitted = false;
    if (hooks.setTimer3Enabled)
        hooks.setTimer3Enabled(true);
    lastKnownCount = *count;
}

void OdbcLogStore::listQueryFailed(const ComponentError& e)
{
    noteFailure(e);
    m_listBehind = true;
}

qint64 OdbcLogStore::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    return steady.elapsed();
}

void OdbcLogStore::checkFailed(const ComponentError& e, const ChangeCheckHooks& hooks)
{
    noteFailure(e);
    ++m_failedChecks;
    const qint64 step = std::max(1, hooks.checkIntervalMs);
    const qint64 longest = std::max<qint64>(step, hooks.longestPauseMs);
    qint64 pause = step;
    for (int i = 1; i < m_failedChecks && pause < longest; ++i)
        pause *= 2;
    m_nextCheckMs = now() + std::min(pause, longest);
}

bool MayBeALostConnection(const DatabaseError& e)
{
    // psqlODBC reports a connection it finds down as a general error
    // ("The connection is down", HY000) as often as with class 08. A
    // timeout is no lost connection: asking again would wait as long again.
    // Nor is a statement the server refused (42, 22, 23, 25: syntax and
    // access, data, integrity, transaction state).
    const QString& state = e.sqlState();
    for (const char* refused : {"HYT", "42", "22", "23", "25"}) {
        if (state.startsWith(QLatin1String(refused)))
            return false;
    }
    return true;
}

bool IsUnreachableFailure(const ComponentError& e)
{
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    if (!db)
        return false;
    const QString& state = db->sqlState();
    // 08: connection exceptions; HYT00/HYT01: timeouts; 57P01 to 57P03:
    // the server shutting down or starting.
    return state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("HYT")) ||
           state.startsWith(QLatin1String("57P"));
}

void OdbcLogStore::noteReadFailure(const ComponentError& e) const
{
    if (m_readFailureListener)
        m_readFailureListener(e);
}

void OdbcLogStore::noteLookupSkipped() const
{
    noteReadFailure(DatabaseError(DatabaseError::Unspecified,
                                  QStringLiteral("The database cannot be reached; the lookup "
                                                 "was left out."),
                                  QStringLiteral("08001")));
}

void OdbcLogStore::requireReachableForRead() const
{
    try {
        requireReachable();
    } catch (const ComponentError& e) {
        noteReadFailure(e);
        throw;
    }
}

void OdbcLogStore::noteFailure(const ComponentError& e)
{
    if (IsUnreachableFailure(e))
        setReachable(false);
}

void OdbcLogStore::setReachable(bool reachable)
{
    if (m_reachable == reachable)
        return;
    m_reachable = reachable;
    if (!m_reachabilityListener)
        return;
    // The listener only shows the state; the store's own work goes on.
    FailureTrap::quiet([&] { m_reachabilityListener(reachable); });
}

void OdbcLogStore::requireReachable() const
{
    if (!m_reachable)
        throw DatabaseError(DatabaseError::Unspecified,
                            QStringLiteral("The database cannot be reached."),
                            QStringLiteral("08001"));
}

void OdbcLogStore::setKeepLookupOpen(bool keep)
{
    m_keepLookupOpen = keep;
    if (!keep)
        endLookup(false);
}

Database& OdbcLogStore::openLookup()
{
    if (!m_lookup)
        m_lookup = m_factory();
    const QString connection = m_connectionString();
    if (!m_lookup->isOpen() || m_lookupOpenedWith != connection) {
        m_lookupOpenedWith.clear();
        m_lookup->open(connection, m_options);
        m_lookupOpenedWith = connection;
    }
    return *m_lookup;
}

void OdbcLogStore::endLookup(bool succeeded) noexcept
{
    if (!m_lookup || (succeeded && m_keepLookupOpen))
        return;
    try {
        m_lookup->close();
    } catch (...) {
    }
    m_lookupOpenedWith.clear();
}

std::optional<QString> OdbcLogStore::LookupRefID(const QVariant& id)
{
    requireReachableForRead();
    QueryResult result;
    try {
        result = openLookup().execute(refIdStatement, {id});
    } catch (const ComponentError& e) {
        endLookup(false);
        noteFailure(e);
        noteReadFailure(e);
        throw;
    } catch (...) {
        endLookup(false);
        throw;
    }
    endLookup(true);
    if (result.rows.empty())
        return std::nullopt;
    const QVariant value = result.value(0, QStringLiteral("nvpValue"));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

QHash<QString, QString> OdbcLogStore::LookupRefIDs(const QVariantList& ids)
{
    QHash<QString, QString> found;
    if (ids.isEmpty())
        return found;
    QStringList marks;
    for (qsizetype i = 0; i < ids.size(); ++i)
        marks.append(QStringLiteral("?"));
    const QString statement =
        QStringLiteral("select ID, nvpValue from evt_nvp where NVPKey = 'RefID' and ID in (") +
        marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    requireReachableForRead();
    QueryResult result;
    try {
        result = openLookup().execute(statement, ids);
    } catch (const ComponentError& e) {
        endLookup(false);
        noteFailure(e);
        noteReadFailure(e);
        throw;
    } catch (...) {
        endLookup(false);
        throw;
    }
    endLookup(true);
    for (std::size_t r = 0; r < result.rows.size(); ++r) {
        const QVariant value = result.value(r, QStringLiteral("nvpValue"));
        const QString id = result.value(r, QStringLiteral("ID")).toString();
        // With several pairs the first the database gives wins.
        if (value.isValid() && !value.isNull() && !found.contains(id))
            found.insert(id, value.toString());
    }
    return found;
}

namespace
{

// A statement on a connection of its own, opened for it and closed after
// it: the counts of the timeline and the calendar come once per change of
// the list, and a connection kept for them would outlive a server restart
// unnoticed, as the lookups' kept connection is left to notice it.
QueryResult runOnOwnConnection(const DatabaseFactory& factory, const QString& connectionString,
                               const DatabaseOpenOptions& options,
                               const std::function<SearchStatement(const SqlDialect&)>& statement)
{
    std::unique_ptr<Database> db = factory();
    db->open(connectionString, options);
    // Closed however the statement ends; a close that fails leaves nothing
    // to undo.
    const ScopeGuard close([&db] { FailureTrap::quiet([&db] { db->close(); }); });
    const SearchStatement s = statement(SqlDialect::forDbms(db->dbmsName()));
    return db->execute(s.sql, s.params);
}

} // namespace

TimelineCounts
OdbcLogStore::ReadTimeline(const std::function<SearchStatement(const SqlDialect&)>& list,
                           bool byMinute)
{
    const QueryResult result = runOnOwnConnection(
        m_factory, m_connectionString(), m_options, [&list, byMinute](const SqlDialect& dialect) {
            return TimelineStatement(list(dialect), dialect, byMinute);
        });
    TimelineCounts counts;
    const int hour = result.columnIndex(QStringLiteral("HourIndex"));
    const int severity = result.columnIndex(QStringLiteral("Severity"));
    const int events = result.columnIndex(QStringLiteral("Events"));
    for (const QVariantList& row : result.rows) {
        const QVariant h = row.value(hour);
        if (h.isNull())
            continue; // an event without a date has no place on the timeline
        // A severity that is no number falls into the band of other codes.
        bool isNumber = false;
        const int code = row.value(severity).toString().trimmed().toInt(&isNumber);
        if (byMinute)
            counts.add(h.toLongLong() * msPerMinute, isNumber ? code : -1,
                       row.value(events).toLongLong());
        else
            counts.addHour(h.toLongLong(), isNumber ? timelineBandOf(code) : TimelineBand::Other,
                           row.value(events).toLongLong());
    }
    return counts;
}

QHash<QDate, qint64> OdbcLogStore::ReadDayCounts(const QDate& first, const QDate& last)
{
    const QueryResult result = runOnOwnConnection(
        m_factory, m_connectionString(), m_options,
        [&](const SqlDialect& dialect) { return DayCountStatement(first, last, dialect); });
    QHash<QDate, qint64> days;
    const int day = result.columnIndex(QStringLiteral("DayIndex"));
    const int events = result.columnIndex(QStringLiteral("Events"));
    for (const QVariantList& row : result.rows) {
        if (!row.value(day).isNull())
            days.insert(QDate::fromJulianDay(row.value(day).toLongLong() + 2440588),
                        row.value(events).toLongLong());
    }
    return days;
}

std::vector<OdbcPair> OdbcLogStore::ReadNameValuePairs(const QVariant& id, FailureTrap& trap)
{
    std::vector<OdbcPair> pairs;
    if (!id.isValid()) {
        trap([] { RuntimeError::raise(noCurrentRecord, QStringLiteral("No current record.")); });
        return pairs;
    }
    Database* db = nullptr;
    if (!trap([&] {
            requireReachableForRead();
            try {
                db = &openLookup();
            } catch (const ComponentError& e) {
                noteFailure(e);
                noteReadFailure(e);
                throw;
            }
        })) {
        endLookup(false);
        return pairs;
    }
    const int failuresBefore = trap.failures();
    {
        std::unique_ptr<DatabaseCursor> cursor;
        if (trap([&] {
                try {
                    cursor = db->openCursor(pairsStatement, {id});
                } catch (const ComponentError& e) {
                    noteFailure(e);
                    noteReadFailure(e);
                    throw;
                }
            }))
            readPairs(*cursor, trap, pairs);
    }
    // A null pair is the data's fault, not the connection's; any other
    // failure closes the connection so the next use starts afresh.
    endLookup(trap.failures() == failuresBefore || !pairs.empty());
    return pairs;
}

void OdbcLogStore::readPairs(DatabaseCursor& cursor, FailureTrap& trap,
                             std::vector<OdbcPair>& pairs) const
{
    int keyColumn = -1;
    int valueColumn = -1;
    for (qsizetype i = 0; i < cursor.columns().size(); ++i) {
        if (cursor.columns().at(i).compare(QLatin1String("nvpKey"), Qt::CaseInsensitive) == 0)
            keyColumn = static_cast<int>(i);
        else if (cursor.columns().at(i).compare(QLatin1String("nvpValue"), Qt::CaseInsensitive) ==
                 0)
            valueColumn = static_cast<int>(i);
    }
    if (keyColumn < 0 || valueColumn < 0) {
        trap([] {
            RuntimeError::raise(itemNotFound,
                                QStringLiteral("Item cannot be found in the collection "
                                               "corresponding to the requested name or ordinal."));
        });
        return;
    }
    QVariantList row;
    for (;;) {
        bool more = false;
        if (!trap([&] {
                try {
                    more = cursor.fetch(row);
                } catch (const ComponentError& e) {
                    noteReadFailure(e);
                    throw;
                }
            }) ||
            !more)
            break;
        trap([&] {
            OdbcPair pair{requireText(row.at(keyColumn), "nvpKey"),
                          requireText(row.at(valueColumn), "nvpValue")};
            pairs.push_back(std::move(pair));
        });
    }
}

bool OdbcLogStore::isCountConnectionOpen() const
{
    return m_count && m_count->isOpen();
}
