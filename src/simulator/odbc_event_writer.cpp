#include "simulator/odbc_event_writer.h"

#include "platform/component_error.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace
{

// The columns of `evt` in sql/schema.sql, in the order valuesOf gives them.
const char* const kEventColumns[] = {"ID",          "evtDate",        "evtID",       "evtType",
                                     "evtCategory", "evtDesc",        "evtSeverity", "evtSubj",
                                     "evtName",     "evtWkID",        "evtWkDesc",   "evtWkLoc",
                                     "evtOS",       "evtAgentDLLVer", "evtSrcUser",  "evtSrcIP",
                                     "evtSrcHost",  "evtAgentDesc",   "evtAgentID",  "evtAgentVer"};
constexpr int kEventColumnCount = int(sizeof(kEventColumns) / sizeof(kEventColumns[0]));
constexpr int kPairColumnCount = 3;

// Rows per INSERT: 100 events and 600 pairs keep a statement under 2 100
// parameters, the smallest limit among common servers, while one statement
// still carries enough rows that the round trips stop mattering.
constexpr int kEventsPerStatement = 100;
constexpr int kPairsPerStatement = 600;
// Events per statement of a bulk fill on PostgreSQL, each column one array
// parameter: a few megabytes of text a statement.
constexpr int kArrayEventsPerStatement = 5000;

constexpr int kRecordIdDigits = 10;

void appendEventValues(QVariantList& params, std::int64_t sequence, const SecurityEvent& e)
{
    params << OdbcEventWriter::recordId(sequence) << e.date << e.id << e.type << e.category
           << e.description << e.severity << e.subject << e.name << e.workstationId
           << e.workstationDescription << e.workstationLocation << e.operatingSystem
           << e.agentDllVersion << e.sourceUser << e.sourceIp << e.sourceHost << e.agentDescription
           << e.agentId << e.agentVersion;
}

// "insert into table (columns) values (?, ...), ..." for rows rows.
QString insertStatement(const QString& table, const QStringList& columns, int rows)
{
    QString row = QStringLiteral("(?");
    for (qsizetype i = 1; i < columns.size(); ++i)
        row += QStringLiteral(", ?");
    row += QLatin1Char(')');
    QString sql = QStringLiteral("insert into ") + table + QStringLiteral(" (") +
                  columns.join(QStringLiteral(", ")) + QStringLiteral(") values ") + row;
    sql.reserve(sql.size() + qsizetype(rows) * (row.size() + 2));
    for (int i = 1; i < rows; ++i)
        sql += QStringLiteral(", ") + row;
    return sql;
}

const QStringList& eventColumns()
{
    static const QStringList list = [] {
        QStringList out;
        for (const char* c : kEventColumns)
            out << QString::fromLatin1(c);
        return out;
    }();
    return list;
}

const QStringList& pairColumns(bool dated)
{
    static const QStringList list = {QStringLiteral("ID"), QStringLiteral("nvpKey"),
                                     QStringLiteral("nvpValue")};
    static const QStringList datedList = {QStringLiteral("ID"), QStringLiteral("evtDate"),
                                          QStringLiteral("nvpKey"), QStringLiteral("nvpValue")};
    return dated ? datedList : list;
}

// The statement text for rows rows, built once per row count and table.
const QString& cachedInsert(std::vector<QString>& cache, const QString& table,
                            const QStringList& columns, int rows)
{
    if (cache.size() <= std::size_t(rows))
        cache.resize(std::size_t(rows) + 1);
    QString& text = cache[std::size_t(rows)];
    if (text.isEmpty())
        text = insertStatement(table, columns, rows);
    return text;
}

// A PostgreSQL array literal's element: quoted, so that no text reads as
// NULL or as a delimiter.
void appendArrayText(QString& out, const QString& value)
{
    out += QLatin1Char('"');
    // Runs without a character to escape go in whole.
    const QStringView all(value);
    qsizetype from = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i] == QLatin1Char('"') || all[i] == QLatin1Char('\\')) {
            out += all.mid(from, i - from);
            out += QLatin1Char('\\');
            from = i;
        }
    }
    out += all.mid(from);
    out += QLatin1Char('"');
}

// As the statement binds a date-time: its own fields, to the millisecond;
// NULL for none. Written out by hand: a formatted QDateTime::toString
// costs more than the rest of an event's columns together.
QString arrayDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return QStringLiteral("NULL");
    const QDate d = value.date();
    const QTime t = value.time();
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(),
                                d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    return QString::fromLatin1(text, n);
}

// Builds the array literals of a set of columns row by row.
class ArrayColumns
{
public:
    explicit ArrayColumns(int columns) : m_columns(std::size_t(columns)) {}

    void text(int column, const QString& value) { appendArrayText(next(column), value); }
    void integer(int column, int value) { next(column) += QString::number(value); }
    // A date-time as arrayDateTime gives it.
    void dateTime(int column, const QString& arrayText) { next(column) += arrayText; }
    bool empty() const { return m_columns.front().isEmpty(); }

    // The literals, each closed, as the statement's parameters; clears.
    QVariantList take()
    {
        QVariantList params;
        for (QString& c : m_columns) {
            c += c.isEmpty() ? QLatin1String("{}") : QLatin1String("}");
            params << c;
            c = QString();
        }
        return params;
    }

private:
    QString& next(int column)
    {
        QString& out = m_columns[std::size_t(column)];
        out += out.isEmpty() ? QLatin1Char('{') : QLatin1Char(',');
        return out;
    }

    std::vector<QString> m_columns;
};

// "insert into table (columns) select * from unnest(cast(? as type[]), ...)".
QString arrayInsertStatement(const QString& table, const QStringList& columns,
                             const QStringList& types)
{
    QStringList arrays;
    for (const QString& type : types)
        arrays << QStringLiteral("cast(? as %1[])").arg(type);
    return QStringLiteral("insert into ") + table + QStringLiteral(" (") +
           columns.join(QStringLiteral(", ")) + QStringLiteral(") select * from unnest(") +
           arrays.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// A date-time as read back: SQLite hands an aggregate of a TIMESTAMP
// column back as the text it stores.
std::optional<QDateTime> dateTimeOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::QDateTime) {
        const QDateTime t = v.toDateTime();
        return QDateTime(t.date(), t.time(), Qt::UTC);
    }
    const QString text = v.toString().trimmed();
    for (const char* format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss",
                               "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss"}) {
        QDateTime t = QDateTime::fromString(text, QString::fromLatin1(format));
        if (t.isValid())
            return QDateTime(t.date(), t.time(), Qt::UTC);
    }
    return std::nullopt;
}

} // namespace

QStringList schemaScriptStatements(const QString& script)
{
    QStringList statements;
    QString current;
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--")))
            continue;
        if (!current.isEmpty())
            current += QLatin1Char('\n');
        current += line;
        if (trimmed.endsWith(QLatin1Char(';'))) {
            current = current.trimmed();
            current.chop(1);
            statements << current.trimmed();
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

OdbcEventWriter::OdbcEventWriter(Database& db)
    : m_db(db), m_eventsPerStatement(kEventsPerStatement), m_pairsPerStatement(kPairsPerStatement)
{
    const QString name = db.dbmsName();
    if (name.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        m_kind = Kind::SQLite;
    else if (name.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        m_kind = Kind::PostgreSQL;
    else
        m_kind = Kind::Other;
}

void OdbcEventWriter::setBulk(bool bulk)
{
    m_eventsPerTransaction = bulk ? kBulkEventsPerTransaction : kEventsPerTransaction;
    m_arrays = bulk && m_kind == Kind::PostgreSQL;
    if (m_kind == Kind::PostgreSQL)
        m_db.execute(bulk ? QStringLiteral("SET synchronous_commit TO off")
                          : QStringLiteral("RESET synchronous_commit"));
}

bool OdbcEventWriter::pairsCarryDate()
{
    if (!m_pairsCarryDate) {
        const QueryResult r = m_db.execute(QStringLiteral("select * from evt_nvp where 1 = 0"));
        m_pairsCarryDate = r.columnIndex(QStringLiteral("evtDate")) >= 0;
    }
    return *m_pairsCarryDate;
}

QString OdbcEventWriter::recordId(std::int64_t sequence)
{
    return QStringLiteral("%1").arg(sequence, kRecordIdDigits, 10, QLatin1Char('0'));
}

bool OdbcEventWriter::relationExists(const QString& name, bool isIndex)
{
    switch (m_kind) {
    case Kind::SQLite:
        return m_db.execute(QStringLiteral("select count(*) from sqlite_master where type = ? and "
                                           "lower(name) = lower(?)"),
                            {isIndex ? QStringLiteral("index") : QStringLiteral("table"), name})
                   .rows.at(0)
                   .at(0)
                   .toLongLong() > 0;
    case Kind::PostgreSQL:
        // to_regclass reads the name as SQL does (unquoted, so folded to
        // lower case) and looks along the search path, as CREATE does.
        return m_db.execute(QStringLiteral("select count(*) from pg_catalog.pg_class "
                                           "where oid = to_regclass(cast(? as text))"),
                            {name})
                   .rows.at(0)
                   .at(0)
                   .toLongLong() > 0;
    case Kind::Other:
        break;
    }
    const QStringList tables = m_db.tables();
    return std::any_of(tables.begin(), tables.end(),
                       [&](const QString& t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
}

QStringList OdbcEventWriter::createMissingSchema(const QString& script)
{
    static const QRegularExpression createTable(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression createIndex(
        QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(\\w+)\\s+ON\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList created;
    QStringList createdTables;
    bool walDone = false;
    const QStringList statements = schemaScriptStatements(script);
    for (const QString& statement : statements) {
        if (const QRegularExpressionMatch m = createTable.match(statement); m.hasMatch()) {
            const QString table = m.captured(1);
            if (relationExists(table, false))
                continue;
            if (m_kind == Kind::SQLite && !walDone) {
                // The list reads through an open cursor; in SQLite's default
                // journal mode that would keep this writer out.
                m_db.execute(QStringLiteral("PRAGMA journal_mode=WAL"));
                walDone = true;
            }
            m_db.execute(statement);
            created << table;
            createdTables << table.toLower();
        } else if (const QRegularExpressionMatch i = createIndex.match(statement); i.hasMatch()) {
            const QString index = i.captured(1);
            const bool tableIsNew = createdTables.contains(i.captured(2).toLower());
            const bool missing = m_kind == Kind::Other ? tableIsNew : !relationExists(index, true);
            if (!missing)
                continue;
            m_db.execute(statement);
            created << index;
        } else if (!createdTables.isEmpty()) {
            m_db.execute(statement);
        }
    }
    return created;
}

std::int64_t OdbcEventWriter::eventCount()
{
    return m_db.execute(QStringLiteral("select count(*) from evt")).rows.at(0).at(0).toLongLong();
}

std::int64_t OdbcEventWriter::nextSequence()
{
    // Ten-digit identifiers sort as their numbers do; an identifier of
    // another form that falls in the range is passed over.
    const std::unique_ptr<DatabaseCursor> cursor = m_db.openCursor(
        QStringLiteral("select ID from evt where ID >= ? and ID <= ? order by ID desc"),
        {QString(kRecordIdDigits, QLatin1Char('0')), QString(kRecordIdDigits, QLatin1Char('9'))});
    static const QRegularExpression digits(QStringLiteral("^[0-9]{%1}$").arg(kRecordIdDigits));
    QVariantList row;
    while (cursor->fetch(row)) {
        const QString id = row.value(0).toString();
        if (digits.match(id).hasMatch())
            return id.toLongLong() + 1;
    }
    return 1;
}

std::optional<QDateTime> OdbcEventWriter::lastEventTime()
{
    const QueryResult r = m_db.execute(QStringLiteral("select max(evtDate) from evt"));
    if (r.rows.empty() || r.rows.front().isEmpty())
        return std::nullopt;
    return dateTimeOf(r.rows.front().front());
}

void OdbcEventWriter::insertEventArrays(const std::vector<NumberedEvent>& events)
{
    static const QStringList eventTypes = [] {
        QStringList types;
        for (const char* c : kEventColumns) {
            const QLatin1String name(c);
            types << (name == QLatin1String("evtDate") ? QStringLiteral("timestamp")
                      : name == QLatin1String("evtType") || name == QLatin1String("evtSeverity")
                          ? QStringLiteral("integer")
                          : QStringLiteral("text"));
        }
        return types;
    }();
    const bool dated = pairsCarryDate();
    const QString eventInsert =
        arrayInsertStatement(QStringLiteral("evt"), eventColumns(), eventTypes);
    const QString pairInsert = arrayInsertStatement(
        QStringLiteral("evt_nvp"), pairColumns(dated),
        dated
            ? QStringList{QStringLiteral("text"), QStringLiteral("timestamp"),
                          QStringLiteral("text"), QStringLiteral("text")}
            : QStringList{QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("text")});
    const std::size_t perStatement = std::size_t(kArrayEventsPerStatement);
    for (std::size_t at = 0; at < events.size(); at += perStatement) {
        const std::size_t end = std::min(events.size(), at + perStatement);
        ArrayColumns evt(kEventColumnCount);
        ArrayColumns nvp(dated ? kPairColumnCount + 1 : kPairColumnCount);
        for (std::size_t k = at; k < end; ++k) {
            const auto& [sequence, e] = events[k];
            const QString id = recordId(sequence);
            const QString date = arrayDateTime(e.date);
            int c = 0;
            evt.text(c++, id);
            evt.dateTime(c++, date);
            evt.text(c++, e.id);
            evt.integer(c++, e.type);
            evt.text(c++, e.category);
            evt.text(c++, e.description);
            evt.integer(c++, e.severity);
            for (const QString* v :
                 {&e.subject, &e.name, &e.workstationId, &e.workstationDescription,
                  &e.workstationLocation, &e.operatingSystem, &e.agentDllVersion, &e.sourceUser,
                  &e.sourceIp, &e.sourceHost, &e.agentDescription, &e.agentId, &e.agentVersion})
                evt.text(c++, *v);
            for (const NameValuePair& p : e.pairs) {
                int pc = 0;
                nvp.text(pc++, id);
                if (dated)
                    nvp.dateTime(pc++, date);
                nvp.text(pc++, p.name);
                nvp.text(pc++, p.value);
            }
        }
        // Events and pairs in one statement: the foreign key's checks and
        // the event counter's trigger run at its end, so the counter's row
        // is locked from there to the commit only, and writers at once do
        // not wait on each other. The leading comment keeps psqlODBC from
        // taking a statement that begins with WITH for a query and running
        // it through a cursor (UseDeclareFetch), which an INSERT cannot be.
        if (nvp.empty())
            m_db.execute(eventInsert, evt.take());
        else
            m_db.execute(QStringLiteral("/* events, then their pairs */ with events as (") +
                             eventInsert + QStringLiteral(") ") + pairInsert,
                         evt.take() + nvp.take());
    }
}

void OdbcEventWriter::insertEvents(const std::vector<NumberedEvent>& events)
{
    if (m_arrays) {
        insertEventArrays(events);
        return;
    }
    QVariantList params;
    const std::size_t perStatement = std::size_t(m_eventsPerStatement);
    for (std::size_t at = 0; at < events.size(); at += perStatement) {
        const std::size_t n = std::min(events.size() - at, perStatement);
        params.clear();
        params.reserve(qsizetype(n) * kEventColumnCount);
        for (std::size_t k = at; k < at + n; ++k)
            appendEventValues(params, events[k].first, events[k].second);
        m_db.execute(cachedInsert(m_eventInserts, QStringLiteral("evt"), eventColumns(), int(n)),
                     params);
    }
    params.clear();
    int rows = 0;
    // The partitioned layout places each pair in its event's month.
    const bool dated = pairsCarryDate();
    auto flush = [&] {
        if (rows == 0)
            return;
        m_db.execute(
            cachedInsert(m_pairInserts, QStringLiteral("evt_nvp"), pairColumns(dated), rows),
            params);
        params.clear();
        rows = 0;
    };
    for (const auto& [sequence, e] : events) {
        const QString id = recordId(sequence);
        for (const NameValuePair& p : e.pairs) {
            params << id;
            if (dated)
                params << e.date;
            params << p.name << p.value;
            if (++rows == m_pairsPerStatement)
                flush();
        }
    }
    flush();
    static_assert(kPairsPerStatement * kPairColumnCount < 2100, "parameters per statement");
    static_assert(kEventsPerStatement * kEventColumnCount < 2100, "parameters per statement");
}

QStringList OdbcEventWriter::deferChecksAndIndexes()
{
    if (m_kind != Kind::PostgreSQL)
        return {};
    if (eventCount() > 0)
        throw DatabaseError(DatabaseError::Unspecified,
                            QStringLiteral("evt holds events; the indexes and the foreign key are "
                                           "left out only for a first fill of an empty database"),
                            QString());
    // The foreign keys of evt_nvp itself (a partitioned table's copies on
    // its partitions go with it) and the GIN indexes of both tables (on a
    // partitioned table, the parent index, which makes and drops those of
    // the partitions); the catalogue gives the definitions back as made.
    const QueryResult r = m_db.execute(QStringLiteral(
        "select 'ALTER TABLE ' || cast(c.conrelid as regclass) || ' DROP CONSTRAINT ' || "
        "quote_ident(c.conname), 'ALTER TABLE ' || cast(c.conrelid as regclass) || "
        "' ADD CONSTRAINT ' || quote_ident(c.conname) || ' ' || pg_get_constraintdef(c.oid) "
        "from pg_catalog.pg_constraint c where c.contype = 'f' and c.conparentid = 0 "
        "and c.conrelid = to_regclass('evt_nvp') "
        "union all "
        "select 'DROP INDEX ' || cast(i.indexrelid as regclass), pg_get_indexdef(i.indexrelid) "
        "from pg_catalog.pg_index i join pg_catalog.pg_class x on x.oid = i.indexrelid "
        "join pg_catalog.pg_am a on a.oid = x.relam where a.amname = 'gin' "
        "and i.indrelid in (to_regclass('evt'), to_regclass('evt_nvp'))"));
    QStringList remake;
    m_db.execute(QStringLiteral("BEGIN TRANSACTION"));
    try {
        for (const QVariantList& row : r.rows) {
            m_db.execute(row.at(0).toString());
            remake << row.at(1).toString();
        }
        m_db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // The connection may be gone; the server then drops the
        // transaction, and with it the drops.
        FailureTrap::quiet([&] { m_db.execute(QStringLiteral("ROLLBACK")); });
        throw;
    }
    return remake;
}

void OdbcEventWriter::restoreDeferred(const std::vector<OdbcEventWriter*>& writers,
                                      const QStringList& statements)
{
    // The indexes by table: two builds on one partitioned table at once
    // may pick the same name for a partition's index, and one then fails,
    // so a table's indexes are built one after the other.
    static const QRegularExpression onTable(QStringLiteral("^CREATE .*? ON (?:ONLY )?(\\S+) "),
                                            QRegularExpression::CaseInsensitiveOption);
    std::vector<QStringList> indexes;
    QStringList tables;
    QStringList others;
    for (const QString& statement : statements) {
        const QRegularExpressionMatch m = onTable.match(statement);
        if (!m.hasMatch()) {
            others << statement;
            continue;
        }
        qsizetype t = tables.indexOf(m.captured(1));
        if (t < 0) {
            t = tables.size();
            tables << m.captured(1);
            indexes.emplace_back();
        }
        indexes[std::size_t(t)] << statement;
    }
    std::mutex mutex;
    std::exception_ptr error;
    const auto attempt = [&](OdbcEventWriter& writer, const QString& statement) {
        try {
            writer.m_db.execute(statement);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!error)
                error = std::current_exception();
        }
    };
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    const std::size_t sessions = std::min(writers.size(), indexes.size());
    for (std::size_t k = 0; k < sessions; ++k) {
        threads.emplace_back([&, writer = writers[k]] {
            attempt(
                *writer,
                QStringLiteral("select set_config('maintenance_work_mem', "
                               "greatest(cast(setting as bigint), 524288) || 'kB', false) "
                               "from pg_catalog.pg_settings where name = 'maintenance_work_mem'"));
            for (std::size_t t = next++; t < indexes.size(); t = next++)
                for (const QString& statement : indexes[t])
                    attempt(*writer, statement);
        });
    }
    for (std::thread& t : threads)
        t.join();
    threads.clear();
    // A table just filled has neither statistics nor a visibility map: the
    // foreign key's check would then read every row of evt once for each
    // month of evt_nvp, where with both it reads evt's key index.
    if (!others.isEmpty()) {
        const QStringList vacuums = {QStringLiteral("VACUUM ANALYZE evt"),
                                     QStringLiteral("VACUUM ANALYZE evt_nvp")};
        if (writers.size() < 2) {
            for (const QString& vacuum : vacuums)
                attempt(*writers.front(), vacuum);
        } else {
            for (int k = 0; k < 2; ++k)
                threads.emplace_back([&, k] { attempt(*writers[std::size_t(k)], vacuums.at(k)); });
            for (std::thread& t : threads)
                t.join();
        }
    }
    for (const QString& statement : others)
        attempt(*writers.front(), statement);
    if (error)
        std::rethrow_exception(error);
}

void OdbcEventWriter::writeTransaction(const std::vector<NumberedEvent>& events)
{
    // The Database seam runs in auto-commit mode; a transaction is opened
    // and ended by statements of its own, spelt the way SQLite, PostgreSQL
    // and SQL Server all accept.
    m_db.execute(QStringLiteral("BEGIN TRANSACTION"));
    try {
        insertEvents(events);
        m_db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // The connection may be gone; the database then drops the
        // transaction itself.
        FailureTrap::quiet([&] { m_db.execute(QStringLiteral("ROLLBACK")); });
        throw;
    }
}

void OdbcEventWriter::append(std::int64_t sequence, const SecurityEvent& event)
{
    writeTransaction({{sequence, event}});
}

std::int64_t OdbcEventWriter::appendSeriesInParallel(const std::vector<OdbcEventWriter*>& writers,
                                                     const EventGenerator& generator,
                                                     std::int64_t first, std::int64_t count,
                                                     const QDateTime& start,
                                                     const std::function<bool()>& stop)
{
    struct Slice {
        std::int64_t first;
        std::int64_t count;
        QDateTime start;
    };
    // Each transaction's first time, as the series walked from the start
    // would reach it.
    const std::int64_t per = kParallelEventsPerTransaction;
    std::vector<Slice> slices;
    slices.reserve(std::size_t(count / per + 1));
    QDateTime time = start;
    for (std::int64_t at = 0; at < count; at += per) {
        const std::int64_t n = std::min(per, count - at);
        slices.push_back({first + at, n, time});
        if (at + n < count)
            time = time.addMSecs(generator.span(first + at, first + at + n));
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> cancelled{false};
    std::atomic<std::int64_t> written{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t running = writers.size();
    std::exception_ptr error;
    std::vector<std::thread> threads;
    threads.reserve(writers.size());
    for (OdbcEventWriter* writer : writers) {
        threads.emplace_back([&, writer] {
            std::vector<NumberedEvent> batch;
            batch.reserve(std::size_t(per));
            try {
                while (!cancelled) {
                    const std::size_t k = next++;
                    if (k >= slices.size())
                        break;
                    EventSeries series(generator, slices[k].first, slices[k].start);
                    batch.clear();
                    for (std::int64_t i = 0; i < slices[k].count; ++i) {
                        const std::int64_t sequence = series.nextSequence();
                        batch.emplace_back(sequence, series.next());
                    }
                    writer->writeTransaction(batch);
                    written += slices[k].count;
                }
            } catch (...) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!error)
                    error = std::current_exception();
                cancelled = true;
            }
            const std::lock_guard<std::mutex> lock(mutex);
            --running;
            finished.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (
            !finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; })) {
            if (stop && !cancelled) {
                lock.unlock();
                if (stop())
                    cancelled = true;
                lock.lock();
            }
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (error)
        std::rethrow_exception(error);
    return written;
}

std::int64_t OdbcEventWriter::appendSeries(const EventGenerator& generator, std::int64_t first,
                                           std::int64_t count, const QDateTime& start,
                                           const std::function<bool()>& stop)
{
    EventSeries series(generator, first, start);
    std::vector<NumberedEvent> batch;
    batch.reserve(std::size_t(std::min<std::int64_t>(count, m_eventsPerTransaction)));
    std::int64_t written = 0;
    while (written < count) {
        if (stop && stop())
            break;
        batch.clear();
        const std::int64_t n = std::min<std::int64_t>(count - written, m_eventsPerTransaction);
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int64_t sequence = series.nextSequence();
            batch.emplace_back(sequence, series.next());
        }
        writeTransaction(batch);
        written += n;
    }
    return written;
}
