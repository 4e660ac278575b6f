#pragma once

#include "platform/odbc_database.h"
#include "store/odbc/odbc_log_store.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

class EventGenerator;

// The databases the ODBC tests run against.
// PartitionedPostgreSQL: PostgreSQL with the month-partitioned layout of
// sql/partitioned_postgresql.sql instead of sql/schema.sql.
enum class Backend { SQLite, PostgreSQL, PartitionedPostgreSQL };
const char* backendName(Backend backend);
inline void PrintTo(Backend backend, std::ostream* out)
{
    *out << backendName(backend);
}

// Why a backend cannot be tested here, or nothing when it can. PostgreSQL
// needs the LOGVIEWER_TEST_PG_* variables of scripts/pg-throwaway.sh.
std::optional<QString> backendUnavailable(Backend backend);

// The private ODBC data source file of one test process: ODBCINI points at
// dir/odbc.ini while the object lives. The drivers still come from the
// system's driver registry.
class TestDsnFile
{
public:
    explicit TestDsnFile(const QString& dir);
    ~TestDsnFile();
    TestDsnFile(const TestDsnFile&) = delete;
    TestDsnFile& operator=(const TestDsnFile&) = delete;

    const QString& path() const { return m_path; }
    // Appends a [name] section with the given key = value lines.
    void addSection(const QString& name, const std::vector<std::pair<QString, QString>>& lines);

private:
    QString m_path;
    QByteArray m_oldOdbcIni;
    bool m_hadOdbcIni;
};

// One event row for the tests; unset fields stay null.
struct TestEvent {
    QString id;
    QDateTime date;
    QString evtID;
    int type = 0;
    QString category;
    QString desc;
    int severity = 0;
    QString subj;
    QString name;
    QString srcHost;
    QString agentVer;
    QString agentID;
    // Key and value; a null QVariant stores NULL.
    std::vector<std::pair<QVariant, QVariant>> pairs;
};

// One empty event database of a backend behind its own data source name,
// with the tables of sql/schema.sql: SQLite a file of its own (WAL
// journalling), PostgreSQL a schema of its own in the test cluster's
// database (the data source sets its search_path), dropped again at the end.
// Logs in with UID/PWD in the connection string where the backend checks them.
// The data source's name is dsnName followed by a suffix unique in the
// process.
class TestEventDatabase
{
public:
    TestEventDatabase(Backend backend, TestDsnFile& dsnFile, const QString& dir,
                      const QString& dsnName);
    ~TestEventDatabase();
    TestEventDatabase(const TestEventDatabase&) = delete;
    TestEventDatabase& operator=(const TestEventDatabase&) = delete;

    Backend backend() const { return m_backend; }
    const QString& dsn() const { return m_dsn; }
    const QString& uid() const { return m_uid; }
    const QString& pwd() const { return m_pwd; }
    // PostgreSQL: the schema the tables live in (the data source's
    // search_path).
    const QString& schema() const { return m_schema; }
    // BuildConnectionString of this database's DSN, UID and PWD.
    QString connectionString() const;

    // An open connection for setting up and checking data.
    Database& admin() { return m_admin; }

    void insert(const TestEvent& event);
    // Inserts events (without their pairs) in one statement, so that a
    // reader sees all of them or none.
    void insertAtOnce(const std::vector<TestEvent>& events);
    void insertPair(const QString& id, const QVariant& key, const QVariant& value);
    void remove(const QString& id);
    qint64 count(const QString& table);

    // Inserts count events of generator's series from sequence first on,
    // the first stamped start; their IDs are "EV-" and the sequence number
    // with eight digits. Each event's pairs go to evt_nvp. Returns the IDs.
    QStringList loadGenerated(const EventGenerator& generator, std::int64_t first, int count,
                              const QDateTime& start);

private:
    Backend m_backend;
    QString m_dsn;
    QString m_uid;
    QString m_pwd;
    QString m_schema;
    OdbcDatabase m_admin;
};

// The statements of sql/schema.sql, one per entry.
QStringList schemaStatements();
// The statements of an SQL script of the source tree (a path below it), one
// per entry; dollar-quoted bodies stay whole.
QStringList scriptStatements(const QString& path);

// A Database that records "open", "close" and "execute" on the way to a
// real one, so tests can see when a store opens and closes its connections.
class RecordingDatabase final : public Database
{
public:
    RecordingDatabase(QStringList& log, QString name);

    void open(const QString& connectionString, const DatabaseOpenOptions& options) override;
    bool isOpen() const override { return m_inner.isOpen(); }
    void close() override;
    QString dbmsName() const override { return m_inner.dbmsName(); }
    QueryResult execute(const QString& statement, const QVariantList& params) override;
    std::unique_ptr<DatabaseCursor> openCursor(const QString& statement,
                                               const QVariantList& params) override;
    QStringList tables() override { return m_inner.tables(); }

private:
    QStringList& m_log;
    QString m_name;
    OdbcDatabase m_inner;
};

// A factory of RecordingDatabases named "db1", "db2", ... in order of
// creation, all writing to log.
DatabaseFactory recordingFactory(QStringList& log);
// A factory of plain OdbcDatabases.
DatabaseFactory odbcFactory();
