#include "odbc_test_db.h"

#include "simulator/event_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <atomic>

namespace
{

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// Process 4711 gets lv_4711_1, then lv_4711_2. The process ID keeps test processes sharing one
// PostgreSQL database apart, and the atomic counter does so for threads. The name is lower case
// and needs no quotes, so it can be put straight into CREATE SCHEMA and search_path.
QString uniqueSchemaName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("lv_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace

const char* backendName(Backend backend)
{
    switch (backend) {
    case Backend::SQLite:
        return "SQLite";
    case Backend::PostgreSQL:
        break;
    case Backend::PartitionedPostgreSQL:
        return "PartitionedPostgreSQL";
    }
    return "PostgreSQL";
}

std::optional<QString> backendUnavailable(Backend backend)
{
    if (backend == Backend::SQLite)
        return std::nullopt;
    for (const char* name :
         {"LOGVIEWER_TEST_PG_HOST", "LOGVIEWER_TEST_PG_PORT", "LOGVIEWER_TEST_PG_USER",
          "LOGVIEWER_TEST_PG_PASSWORD", "LOGVIEWER_TEST_PG_DATABASE"}) {
        if (env(name).isEmpty())
            return QStringLiteral(
                       "PostgreSQL tests need %1 (source scripts/pg-throwaway.sh and run pg_up)")
                .arg(QLatin1String(name));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

TestDsnFile::TestDsnFile(const QString& dir)
    : m_path(QDir(dir).filePath(QStringLiteral("odbc.ini"))), m_oldOdbcIni(qgetenv("ODBCINI")),
      m_hadOdbcIni(qEnvironmentVariableIsSet("ODBCINI"))
{
    // ODBCINI changes after the file has been made: a throw here leaves the environment alone, and
    // the destructor of a half-built object would not run to restore it.
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        RuntimeError::raise(75, QStringLiteral("cannot write ") + m_path);
    qputenv("ODBCINI", QFile::encodeName(m_path));
}

// m_hadOdbcIni tells a variable that was set but empty from one that was not set, which the saved
// bytes alone cannot.
TestDsnFile::~TestDsnFile()
{
    if (m_hadOdbcIni)
        qputenv("ODBCINI", m_oldOdbcIni);
    else
        qunsetenv("ODBCINI");
}

void TestDsnFile::addSection(const QString& name,
                             const std::vector<std::pair<QString, QString>>& lines)
{
    QFile file(m_path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        RuntimeError::raise(75, QStringLiteral("cannot append to ") + m_path);
    // Destroyed before file, so its buffer is flushed while the file is still open, and the
    // section is on disk for the next connection.
    QTextStream out(&file);
    out << "[" << name << "]\n";
    for (const auto& [key, value] : lines)
        out << key << " = " << value << "\n";
    out << "\n";
}

// ---------------------------------------------------------------------------

QStringList scriptStatements(const QString& path)
{
    QFile file(QStringLiteral(LOGVIEWER_TEST_SOURCE_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        RuntimeError::raise(53, path + QStringLiteral(" not found"));
    QStringList statements;
    QString statement;
    // True inside a $$ body, where semicolons and lines starting with -- belong to the statement.
    bool quoted = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Lines starting with a backslash are commands to psql, which the server does not
        // understand.
        if (!quoted && (line.trimmed().startsWith(QLatin1String("--")) ||
                        line.trimmed().startsWith(QLatin1Char('\\'))))
            continue;
        statement += line + QLatin1Char('\n');
        // An odd count flips the state: "as $$" opens a body, "$$ language plpgsql;" closes it,
        // and a line with both marks changes nothing. Flipping before the semicolon test lets the
        // closing line end its statement.
        if (line.count(QLatin1String("$$")) % 2 == 1)
            quoted = !quoted;
        if (!quoted && line.trimmed().endsWith(QLatin1Char(';'))) {
            statement = statement.trimmed();
            statement.chop(1);
            statements << statement;
            statement.clear();
        }
    }
    if (!statement.trimmed().isEmpty())
        statements << statement.trimmed();
    return statements;
}

// Whole-line comments go first, so a semicolon in one cannot split a statement. The split then
// takes each remaining semicolon as an end, so the script must have none inside literals or
// function bodies; scriptStatements handles those bodies.
QStringList schemaStatements()
{
    QFile file(QStringLiteral(LOGVIEWER_TEST_SOURCE_DIR "/sql/schema.sql"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        RuntimeError::raise(53, QStringLiteral("sql/schema.sql not found"));
    QString text;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            text += line + QLatin1Char('\n');
    }
    QStringList statements;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        if (!part.trimmed().isEmpty())
            statements << part.trimmed();
    }
    return statements;
}

// Section, connection, tables: each step needs the one before. mid(2) drops the lv from the schema
// name, so lv_main with lv_4711_3 gives the data source lv_main_4711_3.
TestEventDatabase::TestEventDatabase(Backend backend, TestDsnFile& dsnFile, const QString& dir,
                                     const QString& dsnName)
    : m_backend(backend), m_schema(uniqueSchemaName())
{
    // The driver manager keeps what it read of a data source for the life
    // of the process, so every database gets a name never used before.
    m_dsn = dsnName + m_schema.mid(2);
    if (backend == Backend::SQLite) {
        dsnFile.addSection(
            m_dsn, {{QStringLiteral("Driver"), QStringLiteral("SQLite3")},
                    {QStringLiteral("Database"), QDir(dir).filePath(m_dsn + QStringLiteral(".db"))},
                    {QStringLiteral("Timeout"), QStringLiteral("5000")}});
        m_admin.open(connectionString());
        // Write-ahead logging lets a session write while another has a cursor open. The mode is
        // kept in the database file, so later sessions have it too.
        m_admin.execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    } else {
        m_uid = env("LOGVIEWER_TEST_PG_USER");
        m_pwd = env("LOGVIEWER_TEST_PG_PASSWORD");
        // ConnSettings runs on each new connection, so its sessions find the tables without naming
        // the schema. It may name the schema before CREATE SCHEMA below, since PostgreSQL accepts
        // unknown schemas in search_path.
        dsnFile.addSection(m_dsn, {{QStringLiteral("Driver"), QStringLiteral("PostgreSQL Unicode")},
                                   {QStringLiteral("Servername"), env("LOGVIEWER_TEST_PG_HOST")},
                                   {QStringLiteral("Port"), env("LOGVIEWER_TEST_PG_PORT")},
                                   {QStringLiteral("Database"), env("LOGVIEWER_TEST_PG_DATABASE")},
                                   {QStringLiteral("SSLmode"), QStringLiteral("disable")},
                                   {QStringLiteral("UseDeclareFetch"), QStringLiteral("1")},
                                   {QStringLiteral("Fetch"), QStringLiteral("100")},
                                   {QStringLiteral("ConnSettings"),
                                    QStringLiteral("SET search_path TO ") + m_schema}});
        m_admin.open(connectionString());
        m_admin.execute(QStringLiteral("CREATE SCHEMA ") + m_schema);
    }
    if (backend == Backend::PartitionedPostgreSQL) {
        for (const QString& statement :
             scriptStatements(QStringLiteral("sql/partitioned_postgresql.sql")))
            m_admin.execute(statement);
        // The months of the tests' dates, from 2023 to beyond today; the
        // rest go to the default partitions.
        const QDate first(2023, 1, 1);
        // Runs to three months past the current one: in March 2025 it is 2 * 12 + 3 + 3 = 30,
        // January 2023 to June 2025.
        const int months = static_cast<int>((QDate::currentDate().year() - first.year()) * 12 +
                                            QDate::currentDate().month() + 3);
        m_admin.execute(QStringLiteral("select evt_create_months(?, ?)"), {first, months});
        return;
    }
    for (const QString& statement : schemaStatements())
        m_admin.execute(statement);
}

TestEventDatabase::~TestEventDatabase()
{
    // A schema that cannot be dropped goes with the throwaway cluster.
    FailureTrap::quiet([&] {
        if (m_backend != Backend::SQLite && m_admin.isOpen())
            m_admin.execute(QStringLiteral("DROP SCHEMA ") + m_schema + QStringLiteral(" CASCADE"));
    });
}

QString TestEventDatabase::connectionString() const
{
    return BuildConnectionString(m_dsn, m_uid, m_pwd);
}

void TestEventDatabase::insert(const TestEvent& e)
{
    // A null string is stored as NULL, an empty one as empty text.
    auto text = [](const QString& s) {
        return s.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
    };
    m_admin.execute(
        QStringLiteral(
            "insert into evt (ID, evtDate, evtID, evtType, evtCategory, evtDesc, evtSeverity, "
            "evtSubj, evtName, evtSrcHost, evtAgentVer, evtAgentID) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {e.id, e.date, text(e.evtID), e.type, text(e.category), text(e.desc), e.severity,
         text(e.subj), text(e.name), text(e.srcHost), text(e.agentVer), text(e.agentID)});
    // Pairs follow the event because the partitioned layout reads the date for a pair back from
    // evt; without that row nothing would be stored.
    for (const auto& [key, value] : e.pairs)
        insertPair(e.id, key, value);
}

void TestEventDatabase::insertAtOnce(const std::vector<TestEvent>& events)
{
    if (events.empty())
        return;
    QStringList rows;
    QVariantList params;
    for (const TestEvent& e : events) {
        rows << QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
        params << e.id << e.date << e.evtID << e.type << e.category << e.desc << e.severity;
    }
    m_admin.execute(QStringLiteral("insert into evt (ID, evtDate, evtID, evtType, evtCategory, "
                                   "evtDesc, evtSeverity) values ") +
                        rows.join(QStringLiteral(", ")),
                    params);
}

void TestEventDatabase::insertPair(const QString& id, const QVariant& key, const QVariant& value)
{
    auto typed = [](const QVariant& v) {
        return v.isValid() ? QVariant(v.toString()) : QVariant(QMetaType::fromType<QString>());
    };
    // An empty result still has its column names, which show whether evt_nvp has an evtDate
    // column.
    if (m_backend == Backend::PartitionedPostgreSQL &&
        m_admin.execute(QStringLiteral("select * from evt_nvp where 1 = 0"))
                .columnIndex(QStringLiteral("evtDate")) >= 0) {
        // The pair carries its event's date, which places it in its month.
        m_admin.execute(QStringLiteral("insert into evt_nvp (ID, evtDate, nvpKey, nvpValue) "
                                       "select ID, evtDate, ?, ? from evt where ID = ?"),
                        {typed(key), typed(value), id});
        return;
    }
    m_admin.execute(QStringLiteral("insert into evt_nvp (ID, nvpKey, nvpValue) values (?, ?, ?)"),
                    {id, typed(key), typed(value)});
}

void TestEventDatabase::remove(const QString& id)
{
    m_admin.execute(QStringLiteral("delete from evt_nvp where ID = ?"), {id});
    m_admin.execute(QStringLiteral("delete from evt where ID = ?"), {id});
}

qint64 TestEventDatabase::count(const QString& table)
{
    return m_admin.execute(QStringLiteral("select count(*) from ") + table)
        .rows.at(0)
        .at(0)
        .toLongLong();
}

QStringList TestEventDatabase::loadGenerated(const EventGenerator& generator, std::int64_t first,
                                             int count, const QDateTime& start)
{
    QStringList ids;
    EventSeries series(generator, first, start);
    for (int i = 0; i < count; ++i) {
        // Taken before next() moves the series on.
        const std::int64_t sequence = series.nextSequence();
        const SecurityEvent ev = series.next();
        TestEvent row;
        // Sequence 7 becomes EV-00000007; the zeros make text order follow sequence order.
        row.id = QStringLiteral("EV-%1").arg(sequence, 8, 10, QLatin1Char('0'));
        row.date = ev.date;
        row.evtID = ev.id;
        row.type = ev.type;
        row.category = ev.category;
        row.desc = ev.description;
        row.severity = ev.severity;
        row.subj = ev.subject;
        row.name = ev.name;
        row.agentVer = ev.agentVersion;
        for (const NameValuePair& pair : ev.pairs)
            row.pairs.emplace_back(pair.name, pair.value);
        insert(row);
        ids << row.id;
    }
    return ids;
}

// ---------------------------------------------------------------------------

RecordingDatabase::RecordingDatabase(QStringList& log, QString name)
    : m_log(log), m_name(std::move(name))
{
}

void RecordingDatabase::open(const QString& connectionString, const DatabaseOpenOptions& options)
{
    // Logged before the attempt, so a failed open shows as well.
    m_log << m_name + QStringLiteral(" open");
    m_inner.open(connectionString, options);
}

void RecordingDatabase::close()
{
    // A close is logged just when something was open, so repeated closes add no line.
    if (m_inner.isOpen())
        m_log << m_name + QStringLiteral(" close");
    m_inner.close();
}

QueryResult RecordingDatabase::execute(const QString& statement, const QVariantList& params)
{
    m_log << m_name + QStringLiteral(" execute");
    return m_inner.execute(statement, params);
}

std::unique_ptr<DatabaseCursor> RecordingDatabase::openCursor(const QString& statement,
                                                              const QVariantList& params)
{
    // Logged like execute, so expected logs do not depend on how a store reads its rows.
    m_log << m_name + QStringLiteral(" execute");
    return m_inner.openCursor(statement, params);
}

DatabaseFactory recordingFactory(QStringList& log)
{
    // Copies of the factory share this counter, so numbering goes on across copies. log is held by
    // reference and must outlive the factory and its databases.
    auto counter = std::make_shared<int>(0);
    return [&log, counter] {
        return std::make_unique<RecordingDatabase>(log, QStringLiteral("db%1").arg(++*counter));
    };
}

DatabaseFactory odbcFactory()
{
    return [] { return std::make_unique<OdbcDatabase>(); };
}
