// eventbus-sim --odbc as a program, against SQLite (always) and PostgreSQL
// (when the test cluster's variables are set, see scripts/pg-throwaway.sh):
// the tables it creates, the rows it inserts, read back through the ODBC
// store.

#include "../odbc/odbc_test_db.h"
#include "test_simulator_support.h"

#include "simulator/event_generator.h"
#include "simulator/odbc_event_writer.h"
#include "store/odbc/odbc_log_store.h"

#include "event_table_fixture.h" // PrintTo for QString

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace simtest;

namespace
{

const QDateTime kStart(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);

QString startArgument(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Renders a database cell the way expectedRow() renders the matching field. A null becomes a
// visible mark, so a column left null does not pass for one that holds an empty text.
QString text(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// The order here and the order of the values in expectedRow() belong together: rows are compared
// as joined text, so a column added or moved in one must be added or moved in the other.
const char* const kColumns =
    "ID, evtDate, evtID, evtType, evtCategory, evtDesc, evtSeverity, evtSubj, evtName, evtWkID, "
    "evtWkDesc, evtWkLoc, evtOS, evtAgentDLLVer, evtSrcUser, evtSrcIP, evtSrcHost, evtAgentDesc, "
    "evtAgentID, evtAgentVer";

// The evt row of event number sequence as one line, in kColumns order.
std::string expectedRow(std::int64_t sequence, const SecurityEvent& e)
{
    // The key comes from the writer's own recordId(), so these tests check that event k is stored
    // under the key for k, not how such a key is spelled.
    return QStringList{OdbcEventWriter::recordId(sequence),
                       e.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                       e.id,
                       QString::number(e.type),
                       e.category,
                       e.description,
                       QString::number(e.severity),
                       e.subject,
                       e.name,
                       e.workstationId,
                       e.workstationDescription,
                       e.workstationLocation,
                       e.operatingSystem,
                       e.agentDllVersion,
                       e.sourceUser,
                       e.sourceIp,
                       e.sourceHost,
                       e.agentDescription,
                       e.agentId,
                       e.agentVersion}
        .join(QStringLiteral(" | "))
        .toStdString();
}

// Pairs as "name=value" lines, sorted: the database keeps no row order.
std::string sortedPairs(std::vector<NameValuePair> pairs)
{
    // Sorts whole "name=value" lines, so pairs with the same name are kept and ordered by value.
    // The pairs b=2 and a=1 become "a=1; b=2" from either side of a comparison.
    QStringList lines;
    for (const NameValuePair& p : pairs)
        lines << p.name + QLatin1Char('=') + p.value;
    lines.sort();
    return lines.join(QStringLiteral("; ")).toStdString();
}

// Runs each test once per backend, on a database set up for that test. The program under test
// connects through the data source as its own process, while the test reads the results through
// the fixture's admin connection.
class EventbusSimOdbc : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // Comes before anything is created. The skip also keeps the test body from running, and
        // TearDown() still works because resetting an empty pointer does nothing.
        if (const auto reason = backendUnavailable(GetParam()))
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_dsnFile = std::make_unique<TestDsnFile>(m_dir.path());
        m_db = std::make_unique<TestEventDatabase>(GetParam(), *m_dsnFile, m_dir.path(),
                                                   QStringLiteral("lv_sim"));
    }

    void TearDown() override
    {
        // The database was built on the data source file, so it is released first, the reverse of
        // the order in SetUp().
        m_db.reset();
        m_dsnFile.reset();
    }

    TestEventDatabase& db() { return *m_db; }

    // The data source without the schema's tables, as a new database is.
    void dropTables()
    {
        // The pairs table goes first, because a foreign key from it to evt would make the database
        // refuse to drop evt.
        db().admin().execute(QStringLiteral("DROP TABLE evt_nvp"));
        db().admin().execute(QStringLiteral("DROP TABLE evt"));
    }

    // Runs eventbus-sim on the test database, its password in an
    // environment variable of its own.
    ProgramRun runOnDatabase(QStringList arguments, const QString& password = QString())
    {
        arguments << QStringLiteral("--odbc") << db().dsn();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A backend without a user gets neither option. For the others the program is told the
        // name of the variable and not its value, so the password does not appear among the
        // arguments.
        if (!db().uid().isEmpty()) {
            arguments << QStringLiteral("--uid") << db().uid() << QStringLiteral("--pwd-env")
                      << QStringLiteral("LV_SIM_TEST_PASSWORD");
            env.insert(QStringLiteral("LV_SIM_TEST_PASSWORD"),
                       password.isNull() ? db().pwd() : password);
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(simulatorPath(), arguments);
        ProgramRun run;
        // ADD_FAILURE is used because a function that returns a value cannot hold an ASSERT. The
        // process is killed and waited for, so that it does not go on writing to the database
        // while the fixture is taken down.
        if (!p.waitForStarted() || !p.waitForFinished(120000)) {
            ADD_FAILURE() << "eventbus-sim did not run: " << p.errorString().toStdString();
            p.kill();
            p.waitForFinished();
            return run;
        }
        // A crash becomes -1, a code none of the tests expects, so it cannot be taken for a
        // refusal that ends with 1 or 2.
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.errors = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

    // Returns a plain list, so callers can add further options with << before the run.
    static QStringList seriesArguments(int count, int seed, const QDateTime& start)
    {
        return {QStringLiteral("--count"), QString::number(count),    QStringLiteral("--seed"),
                QString::number(seed),     QStringLiteral("--start"), startArgument(start)};
    }

    // Every evt row (kColumns, ordered by ID) as one line each.
    std::vector<std::string> eventRows()
    {
        // expectSeries() takes row k - 1 to be event k, which holds because the generated keys
        // sort in the order of their numbers.
        const QueryResult r = db().admin().execute(
            QStringLiteral("select %1 from evt order by ID").arg(QLatin1String(kColumns)));
        std::vector<std::string> rows;
        for (const QVariantList& row : r.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << text(v);
            rows.push_back(cells.join(QStringLiteral(" | ")).toStdString());
        }
        return rows;
    }

    // Every event's pairs by ID, as sortedPairs gives them.
    std::map<QString, std::string> pairsById()
    {
        // Rows of different events may come mixed, so the pairs are first gathered under their ID
        // and sorted once each group is complete.
        std::map<QString, std::vector<NameValuePair>> byId;
        for (const QVariantList& row :
             db().admin().execute(QStringLiteral("select ID, nvpKey, nvpValue from evt_nvp")).rows)
            byId[row.at(0).toString()].push_back({row.at(1).toString(), row.at(2).toString()});
        std::map<QString, std::string> out;
        for (auto& [id, pairs] : byId)
            out[id] = sortedPairs(pairs);
        return out;
    }

    // Checks that the database holds events first..last of seed's series
    // from start, and nothing else.
    void expectSeries(int seed, const QDateTime& start, std::int64_t count)
    {
        const std::vector<std::string> rows = eventRows();
        const std::map<QString, std::string> pairs = pairsById();
        // Must be fatal: the loop below indexes rows by event number and would read past the end
        // if some were missing.
        ASSERT_EQ(std::int64_t(rows.size()), count);
        EventSeries series(EventGenerator(std::uint64_t(seed)), 1, start);
        for (std::int64_t k = 1; k <= count; ++k) {
            const SecurityEvent e = series.next();
            ASSERT_EQ(rows[std::size_t(k - 1)], expectedRow(k, e)) << "event " << k;
            const auto it = pairs.find(OdbcEventWriter::recordId(k));
            ASSERT_TRUE(it != pairs.end()) << "event " << k << " has no pairs";
            ASSERT_EQ(it->second, sortedPairs(e.pairs)) << "event " << k;
        }
        // Each of the expected keys was found above, so an equal size means that no pairs are
        // stored under a further key.
        EXPECT_EQ(std::int64_t(pairs.size()), count);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TestDsnFile> m_dsnFile;
    std::unique_ptr<TestEventDatabase> m_db;
};

TEST_P(EventbusSimOdbc, CreatesTheSchemaAndInsertsTheGeneratedEventsWithTheirPairs)
{
    ASSERT_NO_FATAL_FAILURE(dropTables());
    // More than one transaction's worth, ending inside the second.
    const int count = OdbcEventWriter::kEventsPerTransaction + 150;
    const ProgramRun run = runOnDatabase(seriesArguments(count, 9, kStart));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Both tables and both indexes are named, since dropping the tables took their indexes with
    // them.
    EXPECT_TRUE(
        run.errors.contains(QStringLiteral("created evt, evt_nvp, evt_evtDate, evt_nvp_ID_nvpKey")))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("inserted %1 events").arg(count)))
        << run.errors.toStdString();

    ASSERT_NO_FATAL_FAILURE(expectSeries(9, kStart, count));

    // The viewer finds each event's reference identifier where it looks.
    OdbcLogStore store(odbcFactory(), [this] { return db().connectionString(); }, {});
    store.setKeepLookupOpen(true);
    EXPECT_EQ(store.CountEvents(), count);
    EventSeries series(EventGenerator(9), 1, kStart);
    // The first 50 are enough here, because expectSeries() has already compared the rows and pairs
    // of all the events.
    for (std::int64_t k = 1; k <= 50; ++k)
        EXPECT_EQ(store.LookupRefID(OdbcEventWriter::recordId(k)), series.next().refId)
            << "event " << k;
}

TEST_P(EventbusSimOdbc, AppendsWhereTheSeriesStoppedAndKeepsRowsOfOthers)
{
    ASSERT_NO_FATAL_FAILURE(dropTables());
    ASSERT_EQ(runOnDatabase(seriesArguments(40, 5, kStart) << QStringLiteral("--quiet")).exitCode,
              0);
    // A row another writer made, with a key of another form.
    TestEvent foreign;
    // This key sorts behind the generated ones, so the series keeps its places in eventRows() and
    // the foreign row comes last.
    foreign.id = QStringLiteral("EV-99999999");
    // Dated before the series, so that event 40 is still the latest and sets the time at which
    // appending goes on.
    foreign.date = kStart.addDays(-1);
    foreign.pairs = {{QStringLiteral("RefID"), QStringLiteral("foreign")}};
    db().insert(foreign);

    // Appending starts after the last event, not at --start, when that
    // lies before it.
    const ProgramRun run = runOnDatabase(seriesArguments(25, 5, kStart));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("appended 25 events")))
        << run.errors.toStdString();
    // 40 events of the first run, the foreign row and 25 new ones. The foreign row counts toward
    // the total, but the series must still continue with 41 and not with 42.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("now 66 events"))) << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(QStringLiteral("created"))) << run.errors.toStdString();

    EXPECT_EQ(db().count(QStringLiteral("evt")), 66);
    const std::vector<std::string> rows = eventRows();
    ASSERT_EQ(rows.size(), 66u);
    EventSeries first(EventGenerator(5), 1, kStart);
    QDateTime last;
    for (std::int64_t k = 1; k <= 40; ++k) {
        const SecurityEvent e = first.next();
        EXPECT_EQ(rows[std::size_t(k - 1)], expectedRow(k, e)) << "event " << k;
        last = e.date;
    }
    const EventGenerator generator(5);
    // Both runs are given the same --start, which lies before event 40, so event 41 is expected
    // one regular gap after event 40.
    EventSeries appended(generator, 41, last.addMSecs(generator.gapBefore(41)));
    for (std::int64_t k = 41; k <= 65; ++k)
        EXPECT_EQ(rows[std::size_t(k - 1)], expectedRow(k, appended.next())) << "event " << k;
    // Eleven characters are the length of the foreign key, with which the joined row begins.
    EXPECT_EQ(rows.back().substr(0, 11), "EV-99999999");

    // Without --count or --rate, an existing database is left as it is.
    const ProgramRun idle = runOnDatabase({});
    ASSERT_EQ(idle.exitCode, 0) << idle.errors.toStdString();
    EXPECT_TRUE(idle.errors.contains(QStringLiteral("holds 66 events; nothing to do")))
        << idle.errors.toStdString();
    EXPECT_EQ(db().count(QStringLiteral("evt")), 66);
}

TEST_P(EventbusSimOdbc, FillsTablesLoadedFromTheSchemaScriptAndAddsOnlyAMissingIndex)
{
    // The fixture loaded sql/schema.sql; one index is then lost.
    db().admin().execute(QStringLiteral("DROP INDEX evt_evtDate"));
    const ProgramRun run = runOnDatabase({QStringLiteral("--seed"), QStringLiteral("3")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The word right before the name and the "in" right after it make this the whole list of what
    // was created, so a second index or a table made again would fail here.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("created evt_evtDate in")))
        << run.errors.toStdString();
    // An empty evt gets the first fill's default.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("inserted 1000 events")))
        << run.errors.toStdString();
    EXPECT_EQ(db().count(QStringLiteral("evt")), 1000);
    // More than five pairs per event on average, which shows that the pairs were stored along with
    // the events.
    EXPECT_GT(db().count(QStringLiteral("evt_nvp")), 5000);
}

TEST_P(EventbusSimOdbc, AppendsAtARateToTheDatabaseAndTheTableTogether)
{
    ASSERT_NO_FATAL_FAILURE(dropTables());
    // filePath() just joins the names. The folder does not exist yet, so the program has to create
    // it along with the table.
    const QString folder = m_dir.filePath(QStringLiteral("log"));
    // Three events come first, then 20 per second for half a second, which is 10 more, due at 0 to
    // 0.45 seconds. Both targets must end with 13.
    const ProgramRun run =
        runOnDatabase({QStringLiteral("--dir"), folder, QStringLiteral("--count"),
                       QStringLiteral("3"), QStringLiteral("--rate"), QStringLiteral("20"),
                       QStringLiteral("--duration"), QStringLiteral("0.5")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("done after appending 10 events")))
        << run.errors.toStdString();
    EXPECT_EQ(db().count(QStringLiteral("evt")), 13);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("now 13 records"))) << run.errors.toStdString();
    // Each appended event is whole: its pairs came with it.
    EXPECT_EQ(pairsById().size(), 13u);
    const QueryResult refIds =
        db().admin().execute(QStringLiteral("select count(*) from evt_nvp where nvpKey = 'RefID'"));
    EXPECT_EQ(refIds.rows.at(0).at(0).toLongLong(), 13);
}

TEST_P(EventbusSimOdbc, ABulkFillWritesExactlyTheGeneratedEventsAndTheirPairs)
{
    // More than one bulk transaction, the last one short, so that on
    // PostgreSQL a transaction takes several statements.
    const int count = OdbcEventWriter::kBulkEventsPerTransaction + 7150;
    const ProgramRun run =
        runOnDatabase(seriesArguments(count, 21, kStart) << QStringLiteral("--bulk"));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("inserted %1 events").arg(count)))
        << run.errors.toStdString();
    // The same check as for the row-by-row fill, so the bulk way may differ in speed but not in
    // what it stores.
    ASSERT_NO_FATAL_FAILURE(expectSeries(21, kStart, count));
}

TEST_P(EventbusSimOdbc, ABulkWriteKeepsTextsThatLookLikeSyntaxAsTheyAre)
{
    // Drives the writer directly instead of running the program, because the command line has no
    // option to set the texts of an event.
    OdbcEventWriter writer(db().admin());
    writer.setBulk(true);
    SecurityEvent e = EventSeries(EventGenerator(3), 1, kStart).next();
    // Quotes, braces, commas and backslashes have a meaning in PostgreSQL's array literals, and
    // there an unquoted NULL is a null value. Here they are plain text and must come back
    // character for character.
    e.description = QStringLiteral("a \"quoted\" {brace}, back\\slash \\\" and NULL");
    e.subject = QStringLiteral("NULL");
    // A null string must be stored as an empty text. A database null would be read back as
    // "<null>" and not match the expected row.
    e.name = QString();
    e.sourceUser = QStringLiteral("Grüße, ünïcode");
    e.pairs = {{QStringLiteral("RefID"), QStringLiteral("}{,\\")},
               {QStringLiteral("empty"), QString()},
               {QStringLiteral("quote\""), QStringLiteral("NULL")}};
    writer.append(1, e);
    writer.setBulk(false);
    const std::vector<std::string> rows = eventRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front(), expectedRow(1, e));
    EXPECT_EQ(pairsById()[OdbcEventWriter::recordId(1)], sortedPairs(e.pairs));
}

TEST_P(EventbusSimOdbc, AParallelFirstFillLeavesTheChecksOutAndMakesThemAgainAfter)
{
    // More transactions than connections, the last one short.
    const int count = 3 * OdbcEventWriter::kParallelEventsPerTransaction + 1234;
    const QStringList fast = {QStringLiteral("--bulk"), QStringLiteral("--jobs"),
                              QStringLiteral("3"), QStringLiteral("--defer-indexes")};
    // SQLite has to refuse the parallel fill. The exit code is 1 and not 2, since the arguments
    // are well formed and it is the database that does not fit them. The tables from the fixture
    // must still be empty.
    if (GetParam() == Backend::SQLite) {
        const ProgramRun refused = runOnDatabase(seriesArguments(count, 23, kStart) << fast);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.errors.contains(QStringLiteral("--jobs needs PostgreSQL")))
            << refused.errors.toStdString();
        EXPECT_EQ(db().count(QStringLiteral("evt")), 0);
        return;
    }
    // The event counter, whose row every writer's commit updates, and GIN
    // indexes on both tables beside the layout's foreign key; two on evt,
    // which must not be built at once (on the partitioned layout they may
    // pick the same name for a month's index).
    for (const QString& statement :
         scriptStatements(QStringLiteral("sql/evt_count_postgresql.sql")))
        db().admin().execute(statement);
    db().admin().execute(QStringLiteral(
        "CREATE INDEX evt_desc_words ON evt USING gin (string_to_array(evtDesc, ' '))"));
    db().admin().execute(QStringLiteral(
        "CREATE INDEX evt_nvp_value_words ON evt_nvp USING gin (string_to_array(nvpValue, ' '))"));
    db().admin().execute(QStringLiteral(
        "CREATE INDEX evt_subj_words ON evt USING gin (string_to_array(evtSubj, ' '))"));
    // Lists the definitions of all indexes and constraints on the two tables as sorted text, so
    // that equal lists mean that nothing was lost, renamed or rebuilt in another form. The test on
    // conparentid leaves out constraints that were derived from a parent's, and to_regclass gives
    // null instead of an error for a table that does not exist.
    const auto checks = [this] {
        QStringList out;
        for (const QVariantList& row :
             db().admin()
                 .execute(QStringLiteral(
                     "select pg_get_indexdef(indexrelid) from pg_index "
                     "where indrelid in (to_regclass('evt'), to_regclass('evt_nvp')) "
                     "union all select conname || ' ' || pg_get_constraintdef(oid) "
                     "from pg_constraint where conparentid = 0 "
                     "and conrelid in (to_regclass('evt'), to_regclass('evt_nvp')) order by 1"))
                 .rows)
            out << row.at(0).toString();
        return out;
    };
    const QStringList before = checks();
    // Without a foreign key at the start, the comparison after the fill would say nothing about
    // whether it is made again.
    ASSERT_TRUE(before.join(QLatin1Char('\n')).contains(QStringLiteral("FOREIGN KEY")))
        << before.join(QLatin1Char('\n')).toStdString();

    const ProgramRun run = runOnDatabase(seriesArguments(count, 23, kStart) << fast);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("left out for the fill")))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("inserted %1 events").arg(count)))
        << run.errors.toStdString();
    ASSERT_NO_FATAL_FAILURE(expectSeries(23, kStart, count));
    EXPECT_EQ(checks(), before);
    // The writers commit at the same time and each commit updates the one counter row, so a lost
    // update would leave the counter below the number of events.
    EXPECT_EQ(db().admin()
                  .execute(QStringLiteral("select n from evt_count"))
                  .rows.at(0)
                  .at(0)
                  .toLongLong(),
              count);

    // Once evt holds events the checks stay: the fast way is refused, and
    // nothing is written.
    const ProgramRun again = runOnDatabase(seriesArguments(10, 23, kStart) << fast);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.errors.contains(QStringLiteral("first fill of an empty database")))
        << again.errors.toStdString();
    EXPECT_EQ(db().count(QStringLiteral("evt")), count);
    EXPECT_EQ(checks(), before);
}

TEST_P(EventbusSimOdbc, AWrongPasswordFailsWithTheDriversMessageAndWithoutThePassword)
{
    // Without a user name no password is passed to the program, so there would be nothing to
    // reject.
    if (db().uid().isEmpty())
        GTEST_SKIP() << "the backend checks no password";
    // An unusual text, so that finding it in the output could not be a chance match with a word of
    // the driver's message.
    const QString wrong = QStringLiteral("not-the-pw-7319");
    const ProgramRun run = runOnDatabase({QStringLiteral("--count"), QStringLiteral("5")}, wrong);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("password authentication failed")))
        << run.errors.toStdString();
    EXPECT_FALSE(run.errors.contains(wrong)) << run.errors.toStdString();
    // Read through the fixture's own connection, which has the right password.
    EXPECT_EQ(db().count(QStringLiteral("evt")), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, EventbusSimOdbc,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL,
                                           Backend::PartitionedPostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             // Becomes the end of each test's name, so a failure shows which
                             // backend it belongs to.
                             return std::string(backendName(param.param));
                         });

// Needs no fixture and no database: the arguments alone must be enough for the refusal. The
// expected code is therefore 2, where a connection that fails, as with the wrong password above,
// ends with 1.
TEST(EventbusSimOdbcOptions, RefusesBadCommandLinesBeforeConnecting)
{
    // Each case is wrong in one respect. HOME is a variable that is normally set, so the missing
    // --uid is what is refused there, while the next case gives a user and names a variable that
    // is not set.
    const std::vector<std::pair<QStringList, const char*>> cases = {
        {{QStringLiteral("--odbc"), QString()}, "--odbc needs a data source name"},
        {{QStringLiteral("--uid"), QStringLiteral("u"), QStringLiteral("--count"),
          QStringLiteral("1"), QStringLiteral("--dir"), QStringLiteral("/nonexistent/x")},
         "--uid and --pwd-env need --odbc"},
        {{QStringLiteral("--odbc"), QStringLiteral("Nowhere"), QStringLiteral("--pwd-env"),
          QStringLiteral("HOME")},
         "--pwd-env needs --uid"},
        {{QStringLiteral("--odbc"), QStringLiteral("Nowhere"), QStringLiteral("--uid"),
          QStringLiteral("u"), QStringLiteral("--pwd-env"),
          QStringLiteral("LV_SIM_TEST_SURELY_UNSET")},
         "LV_SIM_TEST_SURELY_UNSET (--pwd-env) is not set"},
        {{QStringLiteral("--odbc"), QStringLiteral("Nowhere"), QStringLiteral("--recreate")},
         "--recreate replaces the table of --dir"},
        {{QStringLiteral("--odbc"), QStringLiteral("Nowhere"), QStringLiteral("--jobs"),
          QStringLiteral("4")},
         "--jobs and --defer-indexes need --bulk"},
        {{QStringLiteral("--odbc"), QStringLiteral("Nowhere"), QStringLiteral("--defer-indexes")},
         "--jobs and --defer-indexes need --bulk"},
        {{QStringLiteral("--odbc"), QStringLiteral("Nowhere"), QStringLiteral("--bulk"),
          QStringLiteral("--jobs"), QStringLiteral("0")},
         "--jobs must be a whole number from 1 to 64"},
    };
    // Calls runSimulator() and not the fixture's runOnDatabase(), which would add a data source
    // and a user of its own to the arguments.
    for (const auto& [arguments, message] : cases) {
        const ProgramRun run = runSimulator(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(message))) << run.errors.toStdString();
    }
}

TEST(SchemaScript, SplitsAtLineEndingSemicolonsAndDropsCommentLines)
{
    // The heading holds one semicolon inside the line and one at its end, and neither may produce
    // a statement. The last statement has no semicolon at all and must still be returned.
    const QStringList statements =
        schemaScriptStatements(QStringLiteral("-- heading; with a semicolon;\n"
                                              "CREATE TABLE a (\n"
                                              "    x INTEGER, -- a note\n"
                                              "    y TEXT\n"
                                              ");\n"
                                              "\n"
                                              "  -- indented comment\n"
                                              "CREATE INDEX a_x ON a (x);\n"
                                              "CREATE INDEX a_y ON a (y)"));
    ASSERT_EQ(statements.size(), 3);
    // A comment behind code stays in the statement; just the lines that are wholly comment are
    // dropped. The closing semicolon is removed, and the line breaks within the statement are
    // kept.
    EXPECT_EQ(statements[0].toStdString(),
              "CREATE TABLE a (\n    x INTEGER, -- a note\n    y TEXT\n)");
    EXPECT_EQ(statements[1].toStdString(), "CREATE INDEX a_x ON a (x)");
    EXPECT_EQ(statements[2].toStdString(), "CREATE INDEX a_y ON a (y)");
    // The script built in is the project's, whole.
    EXPECT_EQ(schemaScriptStatements(eventSchemaScript()).size(), 4);
}

} // namespace
