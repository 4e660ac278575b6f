// One contract suite over the real ODBC drivers: SQLite through the SQLite3
// driver (always) and PostgreSQL through psqlODBC (when the test cluster's
// variables are set, see scripts/pg-throwaway.sh).

#include "odbc_test_db.h"

#include "simulator/event_generator.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/odbc_row_source.h"
#include "store/odbc/search_statements.h"
#include "store/timeline_counts.h"

#include <QTemporaryDir>

#include "event_table_fixture.h" // PrintTo for QString

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <thread>

#include <atomic>
#include <set>

namespace
{

// Runs one set of tests against each backend through the real drivers, from the plain database
// connection up to change checks, reference lookups, the list's rows, searches and timeline
// counts. Each test gets an empty database from the fixture, fills it through the admin
// connection, and then works through a store, row source or session that opens connections of its
// own, so writes and reads meet only in the database. Tests about connections record each open,
// execute and close in a list, and tests about pauses replace the clock, so neither waits nor
// guesses. Search tests compare sets of IDs from one shared group of eight events.
CodeWords testWords()
{
    CodeWords w;
    // Type and severity searches compare the typed text with these words, so the expected IDs
    // depend on them: "MEDIUM" finds severity 5 and "ERROR" finds type 2.
    w.severity0 = QStringLiteral("None");
    w.severity1to3 = QStringLiteral("Low");
    w.severity4to6 = QStringLiteral("Medium");
    w.severity7to9 = QStringLiteral("High");
    w.other = QStringLiteral("Other");
    w.type0 = QStringLiteral("Information");
    w.type1 = QStringLiteral("Warning");
    w.type2 = QStringLiteral("Error");
    return w;
}

// Dates are in UTC, so no daylight saving change of the machine's zone can shift one. The time
// defaults to noon, well away from the day's edges.
QDateTime at(int y, int m, int d, int h = 12, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s, ms), Qt::UTC);
}

using PairList = std::vector<std::pair<QVariant, QVariant>>;

// Leaves the text columns null; type and severity are plain integers and stay 0.
TestEvent event(const QString& id, const QDateTime& date, PairList pairs = {})
{
    TestEvent e;
    e.id = id;
    e.date = date;
    e.pairs = std::move(pairs);
    return e;
}

// An event with the fields the searches look at.
TestEvent event(const char* id, const QDateTime& date, const char* evtID, int type,
                const char* category, const char* desc, int severity, const char* subj,
                const char* name)
{
    // Texts go through UTF-8 because some tests pass umlauts and Greek letters as plain literals.
    TestEvent e = event(QString::fromUtf8(id), date);
    e.evtID = QString::fromUtf8(evtID);
    e.type = type;
    e.category = QString::fromUtf8(category);
    e.desc = QString::fromUtf8(desc);
    e.severity = severity;
    e.subj = QString::fromUtf8(subj);
    e.name = QString::fromUtf8(name);
    return e;
}

using Ids = std::set<QString>;

// The set is sorted, so a failure message lists the IDs in the same order on each run.
QString show(const Ids& ids)
{
    QStringList list(ids.begin(), ids.end());
    return QLatin1Char('{') + list.join(QLatin1String(", ")) + QLatin1Char('}');
}

// Each test gets a fixture, directory and database of its own, so no test sees another's rows. The
// parameter picks the backend, and the tests ask GetParam() only where the backends differ.
class OdbcContract : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // The skip ends SetUp early and the test body is not run, but TearDown still is, with both
        // pointers null.
        if (const auto reason = backendUnavailable(GetParam()))
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_dsnFile = std::make_unique<TestDsnFile>(m_dir.path());
        m_db = std::make_unique<TestEventDatabase>(GetParam(), *m_dsnFile, m_dir.path(),
                                                   QStringLiteral("lv_main"));
    }

    void TearDown() override
    {
        // The database goes first, while the data source file it was made with is still in place
        // and ODBCINI still points there. Resetting a null pointer after a skip does nothing.
        m_db.reset();
        m_dsnFile.reset();
    }

    TestEventDatabase& db() { return *m_db; }

    std::unique_ptr<TestEventDatabase> otherDatabase(const QString& name)
    {
        // Adds a second database to the same data source file. The caller's pointer has to go
        // before TearDown removes that file, which a local variable in the test ensures.
        return std::make_unique<TestEventDatabase>(GetParam(), *m_dsnFile, m_dir.path(), name);
    }

    // The IDs of every row a statement gives, read through a row source.
    Ids run(const SearchStatement& statement)
    {
        OdbcRowSource source(odbcFactory());
        source.setConnectionString(db().connectionString());
        // The builder ignores the dialect it is offered and returns the finished statement. It
        // holds a reference to the argument, which is enough because the source does not outlive
        // this call.
        source.setQuery([&](const SqlDialect&) { return statement; });
        source.refetch();
        // refetch reads only the first batch; without this loop a long result would be compared in
        // part.
        while (source.canFetchMore())
            source.fetchMore();
        // A set hides an ID that comes twice. Tests that care about duplicates compare the row
        // count as well.
        Ids ids;
        for (qint32 r = 0; r < source.rowCount(); ++r)
            ids.insert(source.value(r, QStringLiteral("ID")).toString());
        return ids;
    }

    // Taken from the product name the driver reports, not from the test parameter, so both
    // PostgreSQL layouts use the same dialect.
    SqlDialect dialect() { return SqlDialect::forDbms(db().admin().dbmsName()); }

    void seedSearchEvents();

    // Declared in the order of dependence, so even without TearDown the database would be
    // destroyed before the file and the directory.
    QTemporaryDir m_dir;
    std::unique_ptr<TestDsnFile> m_dsnFile;
    std::unique_ptr<TestEventDatabase> m_db;
};

// ---------------------------------------------------------------------------
// The Database seam itself

TEST_P(OdbcContract, DatabaseReportsItsProductAndTables)
{
    Database& a = db().admin();
    const QLatin1String product(GetParam() == Backend::SQLite ? "SQLite" : "PostgreSQL");
    // Compared without regard to case and as a part of the name, so a driver may spell or extend
    // its product name as it likes.
    EXPECT_TRUE(a.dbmsName().contains(product, Qt::CaseInsensitive)) << a.dbmsName().toStdString();
    QStringList tables = a.tables();
    // The case of the listed names is evened out first, as a driver may report them in another
    // case than the script wrote.
    for (QString& t : tables)
        t = t.toLower();
    EXPECT_TRUE(tables.contains(QStringLiteral("evt")));
    EXPECT_TRUE(tables.contains(QStringLiteral("evt_nvp")));
}

TEST_P(OdbcContract, BoundValuesRoundTripUnchanged)
{
    Database& a = db().admin();
    a.execute(QStringLiteral(
        "create table roundtrip (n integer, big bigint, t varchar(200), long_text text, "
        "ts timestamp, missing integer)"));
    // Collects characters that go wrong when a text is pasted, converted or treated as a pattern:
    // both quotes, umlauts, a check mark, percent, brackets and underscore.
    const QString text = QStringLiteral("It's \"q\" Gr\u00fc\u00dfe \u2713 100% [x] _ !");
    const QString longText(20000, QLatin1Char('z'));
    // The half second shows whether the fraction survives, and one second before midnight shows
    // whether the date shifts.
    const QDateTime ts = at(2002, 7, 1, 23, 59, 59, 500);
    // The shift gives 1099511627776, which does not fit in 32 bits, so a narrowed binding would be
    // noticed. The missing value is a null that still carries its integer type.
    a.execute(QStringLiteral("insert into roundtrip values (?, ?, ?, ?, ?, ?)"),
              {42, qlonglong(1) << 40, text, longText, ts, QVariant(QMetaType::fromType<int>())});
    const QueryResult r =
        a.execute(QStringLiteral("select n, big, t, long_text, ts, missing from roundtrip"));
    ASSERT_EQ(r.rows.size(), 1u);
    // Asks for "N" where the statement says n: columns are found whatever the letter case.
    EXPECT_EQ(r.value(0, QStringLiteral("N")).toInt(), 42);
    EXPECT_EQ(r.value(0, QStringLiteral("big")).toLongLong(), qlonglong(1) << 40);
    EXPECT_EQ(r.value(0, QStringLiteral("t")).toString(), text);
    EXPECT_EQ(r.value(0, QStringLiteral("long_text")).toString(), longText);
    EXPECT_EQ(r.value(0, QStringLiteral("ts")).toDateTime(), ts);
    EXPECT_TRUE(r.value(0, QStringLiteral("missing")).isNull());
}

TEST_P(OdbcContract, TextsReadExactlyWhetherTheDriverGivesUtf8OrWideText)
{
    // Under a UTF-8 locale text is read in the driver's UTF-8 where the
    // session's encoding is UTF-8; under the C locale it is read wide.
    // Either way every text comes back as written: multi-byte and non-BMP
    // characters filling a bounded column, and unbounded ones long enough
    // to arrive in pieces split inside a character.
    Database& a = db().admin();
    a.execute(QStringLiteral("create table texts (n integer, short_text varchar(16), "
                             "mid_text varchar(4000), long_text text)"));
    // Row by row the texts press on a different limit. Sixteen euro signs fill varchar(16) but
    // take 48 bytes in UTF-8; 4000 umlauts take 8000. In the second long text 3001 three-byte
    // characters precede a four-byte one, so a cut at a round byte count can fall inside a
    // character.
    const QString texts[][3] = {
        {QStringLiteral("CORP\\fgarc\u00eda"), QStringLiteral("Norvik Ergo K\u00f6"),
         QString(9000, QChar(0x00e9))},
        {QString(16, QChar(0x20ac)), QString(4000, QChar(0x00f6)),
         QString(3001, QChar(0x4e2d)) + QStringLiteral("\U0001F600")},
        {QStringLiteral("\U0001F600\U0001F600\U0001F600x"), QString(),
         QStringLiteral("plain ") + QString(5000, QLatin1Char('a'))},
    };
    // The second text of the last row is a null string and is stored as a typed NULL, so that null
    // and empty can be told apart when read back.
    for (int i = 0; i < 3; ++i)
        a.execute(QStringLiteral("insert into texts values (?, ?, ?, ?)"),
                  {i, texts[i][0],
                   texts[i][1].isNull() ? QVariant(QMetaType::fromType<QString>())
                                        : QVariant(texts[i][1]),
                   texts[i][2]});
    // Copied into a byte array because a later setlocale call may overwrite the string this
    // pointer leads to.
    const QByteArray before = setlocale(LC_CTYPE, nullptr);
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr);
        // A new session for each locale, opened after the change, so that whatever is settled at
        // opening is settled under that locale.
        OdbcDatabase session;
        session.open(db().connectionString());
        const QString select =
            QStringLiteral("select n, short_text, mid_text, long_text from texts order by n");
        // The same statement is read twice, once as a whole result and once through a cursor into
        // a RowStore, so both paths are held to the same texts.
        const QueryResult r = session.execute(select);
        const std::unique_ptr<DatabaseCursor> kept = session.openCursor(select);
        RowStore rows;
        // The store is told its column count before the first row: n and the three texts.
        rows.reset(4);
        while (kept->fetchInto(rows)) {
        }
        ASSERT_EQ(r.rows.size(), 3u);
        ASSERT_EQ(rows.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            for (int c = 0; c < 3; ++c) {
                // Column 0 is n, so text c stands in column c + 1.
                const QVariant read = r.rows[i].at(c + 1);
                EXPECT_EQ(read.toString(), texts[i][c]) << "row " << i << " column " << c;
                // A null string and an empty one have equal text, so the comparison above would
                // not notice one turning into the other.
                EXPECT_EQ(read.isNull(), texts[i][c].isNull()) << "row " << i << " column " << c;
                EXPECT_EQ(rows.value(i, c + 1), read) << "row " << i << " column " << c;
            }
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    setlocale(LC_CTYPE, before.constData());
}

TEST_P(OdbcContract, RowsKeptAsReadGiveTheValuesAndTypesThatFetchGives)
{
    // More rows than a block of bound buffers holds, with nulls of every
    // kind, empty and non-BMP text, and text that fills its column.
    Database& a = db().admin();
    a.execute(QStringLiteral("create table kept (n integer, big bigint, t varchar(8), "
                             "ts timestamp, x double precision)"));
    const QString texts[] = {QString(), QStringLiteral(""), QStringLiteral("\U0001F600\u00e9x"),
                             QStringLiteral("12345678"), QStringLiteral("Gr\u00fc\u00dfe")};
    for (int i = 0; i < 450; ++i) {
        // Rows 3, 10, 17 and so on have nulls in the four columns that are not text. The texts
        // follow a cycle of five instead, so over 35 rows every text meets both kinds of row.
        const bool nulls = i % 7 == 3;
        a.execute(QStringLiteral("insert into kept values (?, ?, ?, ?, ?)"),
                  {nulls ? QVariant(QMetaType::fromType<int>()) : QVariant(i - 200),
                   nulls ? QVariant(QMetaType::fromType<qlonglong>())
                         : QVariant((qlonglong(1) << 40) * i),
                   texts[i % 5],
                   nulls ? QVariant(QMetaType::fromType<QDateTime>())
                         : QVariant(at(2020, 1, 1 + i % 28, i % 24, i % 60, 7, i % 1000)),
                   nulls ? QVariant(QMetaType::fromType<double>()) : QVariant(i / 8.0)});
    }
    const QString select = QStringLiteral("select n, big, t, ts, x from kept order by big, n");
    // Two cursors over the same statement are open at once on one connection and are read in step,
    // one giving variants and one filling the store.
    const std::unique_ptr<DatabaseCursor> whole = a.openCursor(select);
    const std::unique_ptr<DatabaseCursor> kept = a.openCursor(select);
    RowStore rows;
    rows.reset(5);
    QVariantList row;
    std::size_t r = 0;
    while (whole->fetch(row)) {
        ASSERT_TRUE(kept->fetchInto(rows)) << "row " << r;
        // fetchInto adds a row behind those already kept, so the store must have grown by exactly
        // one.
        ASSERT_EQ(rows.size(), r + 1);
        for (int c = 0; c < 5; ++c) {
            const QVariant v = rows.value(r, c);
            // Type and null state are checked apart from the value, since two variants of
            // different number types can compare equal.
            EXPECT_EQ(v.typeId(), row.at(c).typeId()) << "row " << r << " column " << c;
            EXPECT_EQ(v.isNull(), row.at(c).isNull()) << "row " << r << " column " << c;
            EXPECT_EQ(v, row.at(c)) << "row " << r << " column " << c;
        }
        ++r;
    }
    EXPECT_EQ(r, 450u);
    // After the last row fetchInto returns false and adds nothing: the size checked after popRow
    // counts on the store still holding 450 rows here.
    EXPECT_FALSE(kept->fetchInto(rows));
    EXPECT_TRUE(kept->atEnd());
    // Dropping the last row leaves the others as they were.
    const QVariant before = rows.value(r - 2, 2);
    // With r at 450 this removes row 449. Row 448 must keep its text, and reading row 449 then
    // gives an invalid value, not an old one.
    rows.popRow();
    EXPECT_EQ(rows.size(), r - 1);
    EXPECT_EQ(rows.value(r - 2, 2), before);
    EXPECT_FALSE(rows.value(r - 1, 0).isValid());
}

TEST_P(OdbcContract, AFailingStatementIsADatabaseErrorAndTheConnectionGoesOn)
{
    Database& a = db().admin();
    try {
        a.execute(QStringLiteral("select * from no_such_table"));
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_FALSE(e.description().isEmpty());
        // A state in ODBC is five characters long; a shorter text would mean the driver's
        // diagnosis was not read.
        EXPECT_EQ(e.sqlState().size(), 5);
    }
    // On PostgreSQL this would fail if the error had left a transaction open, because an aborted
    // transaction refuses further statements.
    EXPECT_EQ(a.execute(QStringLiteral("select count(*) from evt")).rows.size(), 1u);
}

TEST_P(OdbcContract, ACursorEndsWithItsConnection)
{
    // Three events, so the cursor still has rows to give when its connection closes after the
    // first.
    db().loadGenerated(EventGenerator(7), 1, 3, at(2024, 5, 1));
    OdbcDatabase other;
    other.open(db().connectionString());
    std::unique_ptr<DatabaseCursor> cursor = other.openCursor(QStringLiteral("select * from evt"));
    QVariantList row;
    ASSERT_TRUE(cursor->fetch(row));
    // The cursor object is still alive here. Its next fetch has to report an error and stand at
    // the end, not go on with a closed connection.
    other.close();
    EXPECT_THROW(cursor->fetch(row), DatabaseError);
    EXPECT_TRUE(cursor->atEnd());
}

// ---------------------------------------------------------------------------
// Connection failures

TEST_P(OdbcContract, ConnectionFailuresAreClearErrorsWithoutThePassword)
{
    // An unusual word, so that finding it in an error text can only mean the password was passed
    // on.
    const QString secret = QStringLiteral("Sup3rSecretPw");
    struct Case {
        const char* name;
        QString connectionString;
        const char* sqlState; // empty: any
    };
    // These two fail before any server is asked. IM002 is the state of the ODBC driver manager for
    // a data source it cannot find.
    std::vector<Case> cases = {
        {"unknown data source",
         BuildConnectionString(QStringLiteral("no_such_dsn"), QStringLiteral("evt"), secret),
         "IM002"},
        {"empty data source", BuildConnectionString(QString(), QStringLiteral("evt"), secret),
         "IM002"},
    };
    // Only PostgreSQL checks a login here. The wrong password goes with a real data source and
    // user, so the password is the one thing that can fail.
    if (GetParam() != Backend::SQLite) {
        // psqlODBC reports a refused login as a failed connection.
        cases.push_back(
            {"wrong password", BuildConnectionString(db().dsn(), db().uid(), secret), "08001"});
        // A data source whose server is not running: a port nobody listens on.
        m_dsnFile->addSection(QStringLiteral("lv_down"),
                              {{QStringLiteral("Driver"), QStringLiteral("PostgreSQL Unicode")},
                               {QStringLiteral("Servername"), QStringLiteral("127.0.0.1")},
                               {QStringLiteral("Port"), QStringLiteral("1")},
                               {QStringLiteral("Database"), QStringLiteral("evt")}});
        cases.push_back({"server down",
                         BuildConnectionString(QStringLiteral("lv_down"), db().uid(), secret),
                         "08001"});
    } else {
        // The directory in this path does not exist, and SQLite makes a missing file but no
        // missing directory, so the opening fails.
        m_dsnFile->addSection(
            QStringLiteral("lv_nodir"),
            {{QStringLiteral("Driver"), QStringLiteral("SQLite3")},
             {QStringLiteral("Database"), m_dir.filePath(QStringLiteral("missing/dir/x.db"))}});
        cases.push_back(
            {"database file cannot be made",
             BuildConnectionString(QStringLiteral("lv_nodir"), QStringLiteral("evt"), secret), ""});
    }
    for (const Case& c : cases) {
        // A new object for each case, so no earlier failure can affect the next one. ADD_FAILURE
        // lets the remaining cases run where FAIL would leave the test.
        OdbcDatabase d;
        try {
            d.open(c.connectionString, DatabaseOpenOptions{5, 0});
            ADD_FAILURE() << c.name << ": opened";
        } catch (const DatabaseError& e) {
            EXPECT_FALSE(e.description().isEmpty()) << c.name;
            EXPECT_FALSE(e.description().contains(secret))
                << c.name << ": " << e.description().toStdString();
            // An empty state in the table means that only the description is checked.
            if (*c.sqlState) {
                EXPECT_EQ(e.sqlState(), QLatin1String(c.sqlState))
                    << c.name << ": " << e.description().toStdString();
            }
        }
        // A failed open must not leave the object looking open.
        EXPECT_FALSE(d.isOpen()) << c.name;
    }
}

TEST_P(OdbcContract, AReadOnlySessionReadsButEveryKindOfWriteFails)
{
    // The data is written through the admin connection beforehand, because the session under test
    // cannot write it.
    db().loadGenerated(EventGenerator(3), 1, 2, at(2024, 5, 1));
    OdbcDatabase session;
    DatabaseOpenOptions options;
    options.readOnly = true;
    session.open(db().connectionString(), options);
    EXPECT_EQ(session.execute(QStringLiteral("select count(*) from evt")).rows.at(0).at(0).toInt(),
              2);
    // One statement each for removing, changing, adding and creating. EV-00000001 exists, so the
    // insert cannot fail for want of its event.
    for (const char* write :
         {"delete from evt_nvp", "update evt set evtDesc = 'x'",
          "insert into evt_nvp (ID, nvpKey, nvpValue) values ('EV-00000001', 'k', 'v')",
          "create table lv_written (a integer)"}) {
        try {
            session.execute(QLatin1String(write));
            ADD_FAILURE() << write << ": a read-only session wrote";
        } catch (const DatabaseError& e) {
            EXPECT_FALSE(e.description().isEmpty()) << write;
        }
    }
    // Counted on the admin connection, so a write that reported an error but took effect all the
    // same would show.
    EXPECT_EQ(db().count(QStringLiteral("evt")), 2);
    EXPECT_EQ(db().count(QStringLiteral("evt_nvp")),
              session.execute(QStringLiteral("select count(*) from evt_nvp"))
                  .rows.at(0)
                  .at(0)
                  .toLongLong());
    // Without this the two equal counts above could both be 0, which is what a delete that got
    // through would leave.
    EXPECT_GT(db().count(QStringLiteral("evt_nvp")), 0);
    // A session without the option still writes (the simulator's).
    db().admin().execute(QStringLiteral("delete from evt_nvp where nvpKey = 'none'"));
}

// ---------------------------------------------------------------------------
// The change check

struct TickLog {
    // The order of the entries matters as much as their presence: the tests compare the whole
    // list.
    QStringList calls;
    // The hooks write to this object, so it must stay alive and in place as long as they are used.
    // Only the two callbacks are set; a test that needs certain pauses sets them on the result.
    ChangeCheckHooks hooks()
    {
        return {[this](bool on) {
                    calls << (on ? QStringLiteral("timer3 on") : QStringLiteral("timer3 off"));
                },
                [this] { calls << QStringLiteral("requery"); }};
    }
};

TEST_P(OdbcContract, CountEventsCountsEvtOnAConnectionThatStaysOpen)
{
    db().loadGenerated(EventGenerator(1), 1, 5, at(2024, 5, 1));
    QStringList debug, dbLog;
    QString connection = db().connectionString();
    OdbcLogStore store(
        recordingFactory(dbLog), [&] { return connection; }, [&](const QString& l) { debug << l; });
    EXPECT_EQ(store.CountEvents(), 5);
    // These two events are written on the admin connection. The store's open connection must see
    // them, so it cannot be holding on to an earlier snapshot.
    db().loadGenerated(EventGenerator(1), 6, 2, at(2024, 5, 2));
    EXPECT_EQ(store.CountEvents(), 7);
    EXPECT_EQ(debug, QStringList{QStringLiteral("Opening count connection.")});
    // One open serves two counts, and no close follows: that is how the log shows the connection
    // being kept.
    EXPECT_EQ(dbLog, (QStringList{"db1 open", "db1 execute", "db1 execute"}));
    EXPECT_TRUE(store.isCountConnectionOpen());
}

TEST_P(OdbcContract, ChangeCheckRequeriesOnceUntilTimer3PermitsTheNextCheck)
{
    db().loadGenerated(EventGenerator(2), 1, 3, at(2024, 5, 1));
    QStringList debug;
    OdbcLogStore store(
        odbcFactory(), [&] { return db().connectionString(); },
        [&](const QString& l) { debug << l; });
    bool permitted = true;
    // Equal to the number of events loaded, so the first check finds no change.
    qint32 last = 3;
    TickLog log;

    // The timer is switched off before anything is counted. With 3 rows against 3 known the check
    // ends there, and the next check stays permitted.
    store.ChangeCheckTick(permitted, last, log.hooks());
    EXPECT_EQ(log.calls, QStringList{"timer3 off"}) << "same count: no requery";
    EXPECT_TRUE(permitted);

    db().loadGenerated(EventGenerator(2), 4, 1, at(2024, 5, 2));
    log.calls.clear();
    // Now 4 rows stand against 3. The requery runs, the new count is recorded, and the permission
    // is withdrawn until the timer gives it back.
    store.ChangeCheckTick(permitted, last, log.hooks());
    EXPECT_EQ(log.calls, (QStringList{"timer3 off", "requery", "timer3 on"}));
    EXPECT_FALSE(permitted);
    EXPECT_EQ(last, 4);

    db().loadGenerated(EventGenerator(2), 5, 1, at(2024, 5, 3));
    log.calls.clear();
    // Without permission not even the timer is touched, and last stays at 4 although the table
    // already holds 5.
    store.ChangeCheckTick(permitted, last, log.hooks());
    EXPECT_TRUE(log.calls.isEmpty()) << "a check that is not permitted does nothing";
    EXPECT_EQ(last, 4);

    // Stands in for the timer's tick: it sets permitted again, and the next check catches up with
    // the event that was passed over.
    OdbcLogStore::PermitCheckTick(permitted);
    store.ChangeCheckTick(permitted, last, log.hooks());
    EXPECT_EQ(log.calls, (QStringList{"timer3 off", "requery", "timer3 on"}));
    EXPECT_EQ(last, 5);
    // All the checks together wrote one opening line, so they shared one connection.
    EXPECT_EQ(debug, QStringList{"Opening count connection."});
}

TEST_P(OdbcContract, ChangeCheckMissesARowGainedAndOneLostBetweenTwoChecks)
{
    const QStringList ids = db().loadGenerated(EventGenerator(3), 1, 3, at(2024, 5, 1));
    OdbcLogStore store(odbcFactory(), [&] { return db().connectionString(); }, {});
    bool permitted = true;
    qint32 last = 3;
    TickLog log;
    // One event more and one fewer leaves 3, the number already known. The check compares counts
    // alone, so this exchange causes no requery.
    db().loadGenerated(EventGenerator(3), 4, 1, at(2024, 5, 2));
    db().remove(ids.first());
    store.ChangeCheckTick(permitted, last, log.hooks());
    EXPECT_EQ(log.calls, QStringList{"timer3 off"});
}

TEST_P(OdbcContract, ChangeCheckFollowsAChangedDataSource)
{
    db().loadGenerated(EventGenerator(4), 1, 2, at(2024, 5, 1));
    auto second = otherDatabase(QStringLiteral("lv_second"));
    second->loadGenerated(EventGenerator(4), 1, 6, at(2024, 5, 1));
    // The store asks for this string through a reference, so assigning to it later is how the test
    // changes the data source.
    QString connection = db().connectionString();
    QStringList debug;
    OdbcLogStore store(
        odbcFactory(), [&] { return connection; }, [&](const QString& l) { debug << l; });
    EXPECT_EQ(store.CountEvents(), 2);
    // The two databases hold 2 and 6 events, so the next count tells which one answered. The
    // second opening line shows that the connection was replaced.
    connection = second->connectionString();
    EXPECT_EQ(store.CountEvents(), 6);
    EXPECT_EQ(debug, (QStringList{"Opening count connection.", "Opening count connection."}));
}

TEST_P(OdbcContract, AFailedCountIsWrittenAndTheNextCheckTriesAgainAfterItsPause)
{
    db().loadGenerated(EventGenerator(5), 1, 2, at(2024, 5, 1));
    QString connection = BuildConnectionString(QStringLiteral("no_such_dsn"), QStringLiteral("u"),
                                               QStringLiteral("HiddenPw123"));
    QStringList debug;
    OdbcLogStore store(
        odbcFactory(), [&] { return connection; }, [&](const QString& l) { debug << l; });
    // The store reads this variable as its time, so the pause is tested without waiting.
    qint64 clock = 1000;
    store.setClock([&] { return clock; });
    bool permitted = true;
    qint32 last = 0;
    TickLog log;
    ChangeCheckHooks hooks = log.hooks();
    hooks.checkIntervalMs = 5000;
    hooks.longestPauseMs = 60000;
    // The count fails on opening. The permission stays and last is untouched, so a later tick
    // tries again by itself.
    store.ChangeCheckTick(permitted, last, hooks);
    EXPECT_EQ(log.calls, QStringList{"timer3 off"});
    EXPECT_TRUE(permitted);
    ASSERT_EQ(debug.size(), 2);
    EXPECT_EQ(debug[0], QStringLiteral("Opening count connection."));
    EXPECT_TRUE(debug[1].startsWith(QLatin1String("Count check failed - ")))
        << debug[1].toStdString();
    EXPECT_FALSE(debug[1].contains(QLatin1String("HiddenPw123")));

    connection = db().connectionString();
    log.calls.clear();
    // The failure was at 1000 and the pause is 5000, so the next try is due at 6000. This tick at
    // 5900 must do nothing, and the one 100 ms later runs the check.
    clock += 4900;
    store.ChangeCheckTick(permitted, last, hooks);
    EXPECT_TRUE(log.calls.isEmpty()) << "a tick within the pause does nothing";
    clock += 100;
    store.ChangeCheckTick(permitted, last, hooks);
    EXPECT_EQ(log.calls, (QStringList{"timer3 off", "requery", "timer3 on"}));
    // The first count that succeeds finds 2 against the recorded 0 and so leads to a requery.
    EXPECT_EQ(last, 2);
    EXPECT_TRUE(store.isReachable());
}

TEST_P(OdbcContract, FailedChecksWaitAGrowingPauseUpToTheLongestAndWriteOneLineEach)
{
    const QString connection = BuildConnectionString(QStringLiteral("no_such_dsn"), {}, {});
    QStringList debug;
    OdbcLogStore store(
        odbcFactory(), [&] { return connection; }, [&](const QString& l) { debug << l; });
    qint64 clock = 0;
    store.setClock([&] { return clock; });
    bool permitted = true;
    qint32 last = 0;
    TickLog log;
    ChangeCheckHooks hooks = log.hooks();
    hooks.checkIntervalMs = 5000;
    hooks.longestPauseMs = 60000;
    // The first failure, at time 0, starts the first pause. Its lines are cleared so that the loop
    // sees only what later checks write.
    store.ChangeCheckTick(permitted, last, hooks);
    debug.clear();
    // The pause after each failed check: the check interval, doubling, held
    // at the longest pause.
    for (const qint64 pause : {5000, 10000, 20000, 40000, 60000, 60000}) {
        // Ticks once a second through the pause, stopping one second short: for 5000 that is four
        // silent ticks at 1000 to 4000. The tick after the loop falls exactly at the end and has
        // to try again.
        for (qint64 t = 1000; t < pause; t += 1000) {
            const qsizetype before = debug.size();
            clock += 1000;
            store.ChangeCheckTick(permitted, last, hooks);
            ASSERT_EQ(debug.size(), before) << "pause " << pause << " at " << t;
        }
        clock += 1000;
        store.ChangeCheckTick(permitted, last, hooks);
        ASSERT_EQ(debug.size(), 1) << "pause " << pause;
        EXPECT_TRUE(debug[0].startsWith(QLatin1String("Count check failed - ")))
            << debug[0].toStdString();
        // Emptied after each try, so that the size of 1 checked in the next round means one line
        // for that round.
        debug.clear();
    }
    // However many checks fail, the permission is kept and no count is recorded.
    EXPECT_TRUE(permitted);
    EXPECT_EQ(last, 0);
}

TEST_P(OdbcContract, AFailedRequeryIsWrittenAndItsCountIsNotRecordedUntilARequerySucceeds)
{
    db().loadGenerated(EventGenerator(6), 1, 2, at(2024, 5, 1));
    QStringList debug;
    OdbcLogStore store(
        odbcFactory(), [&] { return db().connectionString(); },
        [&](const QString& l) { debug << l; });
    qint64 clock = 0;
    store.setClock([&] { return clock; });
    bool permitted = true;
    qint32 last = 0;
    QStringList calls;
    // The requery hook reads this through a reference, so one set of hooks can fail first and
    // succeed later.
    bool fails = true;
    ChangeCheckHooks hooks{[&](bool on) { calls << (on ? "timer3 on" : "timer3 off"); },
                           [&] {
                               calls << "requery";
                               if (fails)
                                   RuntimeError::raise(-1, QStringLiteral("list query failed"));
                           },
                           5000, 60000};
    // The count itself works and finds 2 events; only the requery throws. The timer is not
    // switched on again, and last keeps its 0, so the next check still sees a difference and
    // repeats the requery.
    store.ChangeCheckTick(permitted, last, hooks);
    EXPECT_EQ(calls, (QStringList{"timer3 off", "requery"}));
    EXPECT_TRUE(permitted) << "the next check may run";
    EXPECT_EQ(last, 0) << "the count of a failed requery is not recorded";
    // The line carries the number and text that were raised, here -1 and "list query failed".
    EXPECT_EQ(debug.last(), QStringLiteral("ODBC list query failed - -1 - list query failed"));

    fails = false;
    calls.clear();
    // Moves the clock on by the check interval of 5000, so the next tick is not held back by a
    // pause.
    clock += 5000;
    store.ChangeCheckTick(permitted, last, hooks);
    EXPECT_EQ(calls, (QStringList{"timer3 off", "requery", "timer3 on"}));
    EXPECT_FALSE(permitted);
    EXPECT_EQ(last, 2);
}

TEST_P(OdbcContract, TheCounterTableStaysExactUnderConcurrentWriters)
{
    if (GetParam() == Backend::SQLite)
        GTEST_SKIP() << "the counter table is kept by PostgreSQL triggers";
    // These five exist before the counter table does, so its script has to take over the rows
    // already there, not start from 0.
    db().loadGenerated(EventGenerator(8), 1, 5, at(2024, 5, 1));
    for (const QString& statement :
         scriptStatements(QStringLiteral("sql/evt_count_postgresql.sql")))
        db().admin().execute(statement);
    // Writers that each insert and delete in transactions of several rows,
    // at once, on connections of their own.
    constexpr int writers = 6;
    // Six writers with fifteen rounds of three inserts make 270 rows, in 90 transactions that
    // compete for the same counter.
    constexpr int rounds = 15;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int w = 0; w < writers; ++w) {
        // The writer's number is captured by copy, because the loop changes w while the threads
        // run. Everything else is shared by reference and outlives the threads, which are joined
        // below.
        threads.emplace_back([&, w] {
            try {
                // Each thread opens its own connection: transactions belong to a connection, so a
                // shared one would mix the writers' rows.
                OdbcDatabase session;
                session.open(db().connectionString());
                for (int r = 0; r < rounds; ++r) {
                    session.execute(QStringLiteral("BEGIN"));
                    for (int k = 0; k < 3; ++k) {
                        session.execute(
                            QStringLiteral("insert into evt (ID, evtDate) values (?, ?)"),
                            {QStringLiteral("W%1-%2-%3").arg(w).arg(r).arg(k),
                             at(2024, 1 + (r % 12), 1 + k)});
                    }
                    // True in rounds 4, 9 and 14, so each writer deletes three of its own rows, in
                    // the same transaction that inserted them.
                    if (r % 5 == 4)
                        session.execute(QStringLiteral("delete from evt where ID = ?"),
                                        {QStringLiteral("W%1-%2-0").arg(w).arg(r)});
                    session.execute(QStringLiteral("COMMIT"));
                }
            } catch (const ComponentError&) {
                // An exception leaving a thread's function would end the whole process, so it is
                // counted here and judged after the join.
                ++failures;
            }
        });
    }
    // All writers must have finished before the rows are counted.
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(failures.load(), 0);
    // 5 + 270 - 18 = 257: the rows loaded first, the inserts, and three deletes for each of the
    // six writers.
    const qint64 expected = 5 + writers * rounds * 3 - writers * (rounds / 5);
    EXPECT_EQ(db().count(QStringLiteral("evt")), expected);
    // The counter must agree with the counted rows. A lost update between two writers would leave
    // it too low or too high.
    EXPECT_EQ(db().admin()
                  .execute(QStringLiteral("select n from evt_count"))
                  .rows.at(0)
                  .at(0)
                  .toLongLong(),
              expected);
    OdbcLogStore store(odbcFactory(), [&] { return db().connectionString(); }, {});
    EXPECT_EQ(store.CountEvents(), expected);
}

// ---------------------------------------------------------------------------
// Reference identifiers and name/value pairs

TEST_P(OdbcContract, RefIdLookupFindsThePairOnAConnectionOpenedAndClosedEachTime)
{
    db().insert(event(QStringLiteral("R1"), at(2024, 1, 1),
                      {{QStringLiteral("Port"), QStringLiteral("80")},
                       {QStringLiteral("RefID"), QStringLiteral("REF-1")}}));
    // The apostrophes would break a statement that had the ID pasted into it.
    db().insert(event(QStringLiteral("O'Brien's"), at(2024, 1, 2),
                      {{QStringLiteral("RefID"), QStringLiteral("REF-Q")}}));
    db().insert(event(QStringLiteral("R3"), at(2024, 1, 3),
                      {{QStringLiteral("refid"), QStringLiteral("lower-case key")}}));
    db().insert(event(QStringLiteral("R4"), at(2024, 1, 4),
                      {{QStringLiteral("RefID"), QStringLiteral("A")},
                       {QStringLiteral("RefID"), QStringLiteral("B")}}));
    // A RefID pair that exists but has a null value; the lookup answers it like a missing pair.
    db().insert(
        event(QStringLiteral("R5"), at(2024, 1, 5), {{QStringLiteral("RefID"), QVariant()}}));
    QStringList dbLog;
    OdbcLogStore store(recordingFactory(dbLog), [&] { return db().connectionString(); }, {});
    EXPECT_EQ(store.LookupRefID(QStringLiteral("R1")), QStringLiteral("REF-1"));
    EXPECT_EQ(store.LookupRefID(QStringLiteral("O'Brien's")), QStringLiteral("REF-Q"));
    EXPECT_EQ(store.LookupRefID(QStringLiteral("R3")), std::nullopt) << "the key compares exactly";
    EXPECT_EQ(store.LookupRefID(QStringLiteral("none")), std::nullopt);
    // With two RefID pairs the lookup has no order to go by, so either value is accepted.
    const auto twice = store.LookupRefID(QStringLiteral("R4"));
    ASSERT_TRUE(twice.has_value());
    EXPECT_TRUE(*twice == QLatin1String("A") || *twice == QLatin1String("B"));
    EXPECT_EQ(store.LookupRefID(QStringLiteral("R5")), std::nullopt);
    // Six lookups, three entries each. The failed searches open and close like the successful
    // ones, and the name stays db1 because one object is opened again each time.
    QStringList expected;
    for (int i = 0; i < 6; ++i)
        expected << "db1 open"
                 << "db1 execute"
                 << "db1 close";
    EXPECT_EQ(dbLog, expected);
}

TEST_P(OdbcContract, AKeptLookupConnectionIsReusedUntilTheDataSourceChangesOrAUseFails)
{
    db().insert(event(QStringLiteral("K1"), at(2024, 1, 1),
                      {{QStringLiteral("RefID"), QStringLiteral("REF-K1")}}));
    // Both databases have an event K1 but with different values, so the answer itself tells which
    // database was asked.
    auto second = otherDatabase(QStringLiteral("lv_second"));
    second->insert(event(QStringLiteral("K1"), at(2024, 1, 1),
                         {{QStringLiteral("RefID"), QStringLiteral("OTHER")}}));
    QStringList dbLog;
    QString connection = db().connectionString();
    OdbcLogStore store(recordingFactory(dbLog), [&] { return connection; }, {});
    store.setKeepLookupOpen(true);
    FailureTrap trap({}, QStringLiteral("ERROR 330 - "));

    EXPECT_EQ(store.LookupRefID(QStringLiteral("K1")), QStringLiteral("REF-K1"));
    // The pairs are read over the connection the lookup left open: the log shows one open for two
    // statements.
    EXPECT_EQ(store.ReadNameValuePairs(QStringLiteral("K1"), trap).size(), 1u);
    EXPECT_EQ(dbLog, (QStringList{"db1 open", "db1 execute", "db1 execute"}));

    dbLog.clear();
    connection = second->connectionString();
    EXPECT_EQ(store.LookupRefID(QStringLiteral("K1")), QStringLiteral("OTHER"));
    EXPECT_EQ(dbLog, (QStringList{"db1 open", "db1 execute"}))
        << "opening again replaces the old connection";

    dbLog.clear();
    connection = BuildConnectionString(QStringLiteral("no_such_dsn"), {}, {});
    // The failing data source replaces the kept connection, and unlike ReadNameValuePairs the
    // lookup passes the error on to its caller.
    EXPECT_THROW(store.LookupRefID(QStringLiteral("K1")), ComponentError);
    connection = second->connectionString();
    EXPECT_EQ(store.LookupRefID(QStringLiteral("K1")), QStringLiteral("OTHER"));
    // The attempt that failed is logged as an open without an execute. Going back to the earlier
    // data source then needs a new open, because the failure ended the kept connection.
    EXPECT_EQ(dbLog, (QStringList{"db1 open", "db1 open", "db1 execute"}));
}

TEST_P(OdbcContract, NameValuePairsComeInDatabaseOrderWithNullPairsWrittenAndSkipped)
{
    // The pair without a name stands among the good ones, so the test shows reading going on past
    // it. "Port" and "port" are two different keys here, and the spaces around the value must be
    // kept.
    db().insert(event(QStringLiteral("P'1"), at(2024, 1, 1),
                      {{QStringLiteral("RefID"), QStringLiteral("REF-P")},
                       {QStringLiteral("Port"), QStringLiteral(" Mixed Case ")},
                       {QVariant(), QStringLiteral("nameless")},
                       {QStringLiteral("port"), QStringLiteral("8080")}}));
    db().insert(event(QStringLiteral("P2"), at(2024, 1, 2)));
    QStringList debug, dbLog;
    OdbcLogStore store(recordingFactory(dbLog), [&] { return db().connectionString(); }, {});
    FailureTrap trap([&](const QString& l) { debug << l; }, QStringLiteral("ERROR 330 - "));

    std::vector<OdbcPair> pairs = store.ReadNameValuePairs(QStringLiteral("P'1"), trap);
    // The database may give the pairs in any order, so they are sorted by value first: a leading
    // space comes before "8080", and that before "REF-P".
    std::sort(pairs.begin(), pairs.end(),
              [](const OdbcPair& a, const OdbcPair& b) { return a.value < b.value; });
    EXPECT_EQ(pairs, (std::vector<OdbcPair>{
                         {"Port", " Mixed Case "}, {"port", "8080"}, {"RefID", "REF-P"}}));
    // The null name costs one written line and one pair; the other three still arrive.
    EXPECT_EQ(debug, QStringList{"ERROR 330 - 94 - Invalid use of Null (nvpKey)"});
    EXPECT_EQ(dbLog, (QStringList{"db1 open", "db1 execute", "db1 close"}));

    debug.clear();
    // An event without pairs is an ordinary empty result and writes nothing.
    EXPECT_TRUE(store.ReadNameValuePairs(QStringLiteral("P2"), trap).empty());
    EXPECT_TRUE(debug.isEmpty());
    // A null ID gives an empty result too, but is reported through the trap as having no current
    // record.
    EXPECT_TRUE(store.ReadNameValuePairs(QVariant(), trap).empty());
    EXPECT_EQ(debug, QStringList{"ERROR 330 - 3021 - No current record."});
}

TEST_P(OdbcContract, NameValuePairsOfAnUnreachableDataSourceAreOneFailureLine)
{
    QStringList debug;
    OdbcLogStore store(odbcFactory(),
                       [] { return BuildConnectionString(QStringLiteral("no_such_dsn"), {}, {}); },
                       {});
    FailureTrap trap([&](const QString& l) { debug << l; }, QStringLiteral("ERROR 330 - "));
    // The failure to connect goes to the trap and not to the caller, who just gets an empty list.
    EXPECT_TRUE(store.ReadNameValuePairs(QStringLiteral("X"), trap).empty());
    ASSERT_EQ(debug.size(), 1);
    EXPECT_TRUE(debug[0].startsWith(QLatin1String("ERROR 330 - "))) << debug[0].toStdString();
}

// ---------------------------------------------------------------------------
// The list's rows

TEST_P(OdbcContract, RowSourceReadsItsRowsInBatchesByColumnName)
{
    const QStringList ids = db().loadGenerated(EventGenerator(8), 1, 5, at(2024, 5, 1, 9));
    // A batch size of 2 makes five events arrive as 2, 4 and then 5 rows.
    OdbcRowSource source(odbcFactory(), {}, 2);
    source.setConnectionString(db().connectionString());
    DbmsKind seen = DbmsKind::Other;
    // The builder is called by refetch with the dialect of the open connection, which is why seen
    // is set only after that call.
    source.setQuery([&](const SqlDialect& d) {
        seen = d.kind;
        return SearchStatement{QStringLiteral("select * from evt order by ID"), {}};
    });
    source.refetch();
    EXPECT_EQ(seen, GetParam() == Backend::SQLite ? DbmsKind::SQLite : DbmsKind::PostgreSQL);
    EXPECT_EQ(source.rowCount(), 2);
    EXPECT_TRUE(source.canFetchMore());
    source.fetchMore();
    EXPECT_EQ(source.rowCount(), 4);
    source.fetchMore();
    EXPECT_EQ(source.rowCount(), 5);
    // The third batch holds a single row, and the source already knows that nothing follows.
    EXPECT_FALSE(source.canFetchMore());

    EXPECT_EQ(source.value(0, QStringLiteral("ID")).toString(), ids[0]);
    EXPECT_EQ(source.value(0, QStringLiteral("evtDate")).toDateTime(), at(2024, 5, 1, 9));
    // The column must come as a date and not as text, also from SQLite, which has no date type of
    // its own. The name is spelled in capitals to show that case does not matter.
    EXPECT_EQ(source.value(0, QStringLiteral("EVTDATE")).metaType(),
              QMetaType::fromType<QDateTime>());
    bool ok = false;
    source.value(0, QStringLiteral("evtSeverity")).toInt(&ok);
    EXPECT_TRUE(ok);
    // A null, an unknown column and a row beyond the end all give an invalid value, so a caller
    // cannot tell them apart by the value. With five rows, index 5 is one past the last.
    EXPECT_FALSE(source.value(0, QStringLiteral("evtWkID")).isValid()) << "null";
    EXPECT_FALSE(source.value(0, QStringLiteral("noSuchColumn")).isValid());
    EXPECT_FALSE(source.value(5, QStringLiteral("ID")).isValid());
}

TEST_P(OdbcContract, RowSourceWithAnOpenCursorLetsWritersInAndRefetchSeesThem)
{
    db().loadGenerated(EventGenerator(9), 1, 5, at(2024, 5, 1));
    OdbcRowSource source(odbcFactory(), {}, 2);
    source.setConnectionString(db().connectionString());
    source.setQuery([](const SqlDialect&) {
        return SearchStatement{QStringLiteral("select * from evt"), {}};
    });
    source.refetch();
    // Confirms that three of the five rows are still unread, so the cursor is open while the next
    // line writes.
    ASSERT_TRUE(source.canFetchMore());
    // Written on the admin connection while the read is unfinished. A reader that locked the table
    // would make this wait or fail.
    db().loadGenerated(EventGenerator(9), 6, 1, at(2024, 5, 2));
    // Starts over with a new read. Going on with the old cursor would not have to show the sixth
    // event.
    source.refetch();
    while (source.canFetchMore())
        source.fetchMore();
    EXPECT_EQ(source.rowCount(), 6);
}

TEST_P(OdbcContract, RowSourceFailuresThrowFromRefetchAndLeaveNoRows)
{
    db().loadGenerated(EventGenerator(10), 1, 2, at(2024, 5, 1));
    OdbcRowSource source(odbcFactory());
    source.setConnectionString(db().connectionString());
    source.setQuery([](const SqlDialect&) {
        return SearchStatement{QStringLiteral("select * from evt"), {}};
    });
    source.refetch();
    // Rows are present before the failure, so the 0 checked afterwards shows that they were
    // cleared.
    EXPECT_EQ(source.rowCount(), 2);
    source.setQuery([](const SqlDialect&) {
        return SearchStatement{QStringLiteral("select * from nowhere"), {}};
    });
    EXPECT_THROW(source.refetch(), ComponentError);
    EXPECT_EQ(source.rowCount(), 0);
    // The second failure comes from connecting, the first came from the statement; both must throw
    // and leave the source empty.
    source.setConnectionString(BuildConnectionString(QStringLiteral("no_such_dsn"), {}, {}));
    EXPECT_THROW(source.refetch(), ComponentError);
    EXPECT_EQ(source.rowCount(), 0);
}

// ---------------------------------------------------------------------------
// Searches

void OdbcContract::seedSearchEvents()
{
    // Turns plain literals into the variant pairs that an event holds.
    auto pairs = [](std::initializer_list<std::pair<const char*, const char*>> list) {
        std::vector<std::pair<QVariant, QVariant>> out;
        for (const auto& [k, v] : list)
            out.emplace_back(QString::fromUtf8(k), QString::fromUtf8(v));
        return out;
    };
    // "100% full" is the only description with a percent sign, so a search for "%" taken as a
    // wildcard would find more than A1.
    TestEvent a1 = event("A1", at(2024, 1, 30, 10), "2001-01-1", 0, "Storage", "disk 100% full", 5,
                         "volume", "disk");
    a1.pairs = pairs({{"RefID", "REF-A1"}});
    // A2 falls in the last half second of January and A3 on the first instant of February, so
    // together they test both sides of a day's edge.
    TestEvent a2 = event("A2", at(2024, 1, 31, 23, 59, 59, 500), "2001-02-1", 1, "Names",
                         "name [with] brackets", 2, "subject", "bracket");
    a2.pairs = pairs({{"RefID", "REF-A2"}, {"Port", "80"}});
    TestEvent a3 =
        event("A3", at(2024, 2, 1, 0, 0, 0), "2001-03-1", 2, "Words", "under_score", 8, "s", "n");
    a3.pairs = pairs({{"User", "O'Brien"}});
    // Differs from A3 only in the X where A3 has an underscore, to show that a typed underscore
    // matches any character.
    TestEvent a4 =
        event("A4", at(2024, 2, 1, 12), "2001-04-1", 0, "Words", "underXscore", 0, "s", "n");
    a4.pairs = pairs({{"RefID", "ref-lower"}});
    // A5 has no pairs, so a search of all fields must leave it out even when its own columns
    // match.
    TestEvent a5 = event("A5", at(2024, 2, 2, 0, 0, 0), "2001-05-1", 1, "Logon",
                         "O'Brien logged on", 5, "plain message", "logon");
    TestEvent a6 = event("A6", at(2023, 12, 31, 23, 59, 59), "2001-06-1", 2, "Misc", "a=b equals",
                         3, "s", "PLAIN upper");
    // A6 has "plain" both in its name and in a pair, so a search that joined the two without care
    // would return it twice.
    a6.srcHost = "host-6.example";
    a6.pairs = pairs({{"Note", "plain note"}});
    // The apostrophes are part of the ID, which ties the event to its pairs and so has to survive
    // every statement.
    TestEvent a7 = event("A7 'quoted'", at(2024, 1, 1, 0, 0, 0), "2001-07-1", 0, "Misc",
                         "quoted id", 0, "s", "n");
    a7.pairs = pairs({{"RefID", "REF-Q"}, {"Other", "x"}});
    TestEvent a8 = event("A8", at(2024, 2, 29, 8), "1001-02-7", 0, "Misc", "leap day", 0, "s", "n");
    a8.srcHost = "gateway";
    a8.agentVer = "5.1.2";
    a8.agentID = "AG-8";
    a8.pairs = pairs({{"RefID", "REF-A8"}});
    for (const TestEvent* e : {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8})
        db().insert(*e);
}

TEST_P(OdbcContract, SimpleSearchesFindWhatWasTyped)
{
    seedSearchEvents();
    const CodeWords w = testWords();
    struct Case {
        const char* name;
        SearchInChoice choice;
        const char* typed;
        Ids expected;
    };
    // Traced from the seeded events: "warn" finds nothing because a type is matched by its whole
    // word, while "REF" also finds A4 with "ref-lower" because case is ignored. Empty text in all
    // fields matches everything that has pairs, which leaves out A5 alone.
    const Case cases[] = {
        {"percent is literal", SearchInChoice::EvtDesc, "100%", {"A1"}},
        {"a lone percent is literal", SearchInChoice::EvtDesc, "%", {"A1"}},
        {"brackets are literal", SearchInChoice::EvtDesc, "[with]", {"A2"}},
        {"equals is literal", SearchInChoice::EvtDesc, "=", {"A6"}},
        {"underscore matches any one character",
         SearchInChoice::EvtDesc,
         "under_score",
         {"A3", "A4"}},
        {"apostrophe is searched as itself", SearchInChoice::EvtDesc, "O'Brien", {"A5"}},
        {"exclamation mark is literal", SearchInChoice::EvtDesc, "!", {}},
        {"letter case is ignored", SearchInChoice::EvtDesc, "DISK", {"A1"}},
        {"subject", SearchInChoice::EvtSubj, "PLAIN", {"A5"}},
        {"name", SearchInChoice::EvtName, "plain", {"A6"}},
        {"event identifier", SearchInChoice::EvtID, "1001-02", {"A8"}},
        {"category", SearchInChoice::EvtCategory, "stor", {"A1"}},
        {"source host", SearchInChoice::EvtSrcHost, "GATEWAY", {"A8"}},
        {"type word in any case", SearchInChoice::EvtType, "warning", {"A2", "A5"}},
        {"no type word finds nothing", SearchInChoice::EvtType, "warn", {}},
        {"severity word 4 to 6", SearchInChoice::EvtSeverity, "MEDIUM", {"A1", "A5"}},
        {"severity word 1 to 3", SearchInChoice::EvtSeverity, "Low", {"A2", "A6"}},
        {"severity word 0", SearchInChoice::EvtSeverity, "none", {"A4", "A7 'quoted'", "A8"}},
        {"reference identifier ignores case", SearchInChoice::RefID, "ref-a", {"A1", "A2", "A8"}},
        {"reference identifier",
         SearchInChoice::RefID,
         "REF",
         {"A1", "A2", "A4", "A7 'quoted'", "A8"}},
        {"other pairs skip RefID", SearchInChoice::OtherPairs, "REF", {}},
        {"other pairs with an apostrophe", SearchInChoice::OtherPairs, "o'brien", {"A3"}},
        {"other pairs", SearchInChoice::OtherPairs, "80", {"A2"}},
        {"all fields, empty text: events with pairs",
         SearchInChoice::AllFields,
         "",
         {"A1", "A2", "A3", "A4", "A6", "A7 'quoted'", "A8"}},
        {"all fields skip events without pairs", SearchInChoice::AllFields, "O'Brien", {"A3"}},
        {"all fields, severity word", SearchInChoice::AllFields, "high", {"A3"}},
        {"all fields, type word", SearchInChoice::AllFields, "ERROR", {"A3", "A6"}},
        {"all fields, agent version", SearchInChoice::AllFields, "5.1.2", {"A8"}},
        {"all fields, agent id", SearchInChoice::AllFields, "ag-8", {"A8"}},
        {"all fields, date text", SearchInChoice::AllFields, "2024-02-01", {"A3", "A4"}},
        {"all fields, pair value", SearchInChoice::AllFields, "PLAIN NOTE", {"A6"}},
    };
    for (const Case& c : cases) {
        // Goes through the dialect of the live connection, so each backend runs the statement
        // meant for it.
        const Ids got =
            run(SimpleSearchStatement(c.choice, QString::fromUtf8(c.typed), w, dialect()));
        EXPECT_EQ(got, c.expected) << c.name << ": got " << show(got).toStdString();
    }
}

// The All fields search as the list runs it, newest first: each event
// once, whether its own columns, its pairs or both match, and the date
// searched as its text.
TEST_P(OdbcContract, AllFieldsGivesEachMatchingEventOnceNewestFirst)
{
    seedSearchEvents();
    // "23:59:59.5" finds A2 but not A6, which is stamped on the full second. "00:00:00" finds A3
    // and A7 but not A5, also dated at midnight, because A5 has no pairs.
    const struct {
        const char* typed;
        Ids expected;
    } cases[] = {
        {"plain", {"A6"}}, // its name and its pair
        {"REF", {"A1", "A2", "A4", "A7 'quoted'", "A8"}},
        {"23:59:59.5", {"A2"}},
        {"00:00:00", {"A3", "A7 'quoted'"}},
        {"2024-02-01 12", {"A4"}},
        {"no such text", {}},
    };
    for (const auto& c : cases) {
        SearchStatement s = SimpleSearchStatement(
            SearchInChoice::AllFields, QString::fromUtf8(c.typed), testWords(), dialect());
        // The order is appended to the finished statement, so a search statement has to end in a
        // form that can take one.
        s.sql += QStringLiteral(" ORDER BY evtDate DESC");
        OdbcRowSource source(odbcFactory());
        source.setConnectionString(db().connectionString());
        source.setQuery([&](const SqlDialect&) { return s; });
        source.refetch();
        while (source.canFetchMore())
            source.fetchMore();
        Ids ids;
        QDateTime previous;
        for (qint32 r = 0; r < source.rowCount(); ++r) {
            ids.insert(source.value(r, QStringLiteral("ID")).toString());
            const QDateTime date = source.value(r, QStringLiteral("evtDate")).toDateTime();
            // The first row has nothing before it to compare with. Equal dates are allowed.
            EXPECT_TRUE(r == 0 || date <= previous) << c.typed << " row " << r;
            previous = date;
        }
        EXPECT_EQ(ids, c.expected) << c.typed << ": got " << show(ids).toStdString();
        // The set drops repeated IDs, so equal sizes show that no event came twice.
        EXPECT_EQ(source.rowCount(), static_cast<qint32>(ids.size())) << c.typed;
    }
}

// JIT compilation costs the searches seconds before their first row; the
// list's sessions, its own and the one beside it, go without.
TEST_P(OdbcContract, TheListsSessionsRunWithoutJit)
{
    if (GetParam() == Backend::SQLite)
        GTEST_SKIP() << "PostgreSQL's setting";
    OdbcRowSource source(odbcFactory());
    source.setConnectionString(db().connectionString());
    source.setQuery([](const SqlDialect&) {
        return SearchStatement{QStringLiteral("select current_setting('jit') as jit"), {}};
    });
    // The setting is read once through the list's own query and once through runAside, since each
    // runs in a session that has to be set up by itself.
    source.refetch();
    EXPECT_EQ(source.value(0, QStringLiteral("jit")).toString(), QStringLiteral("off"));
    const QueryResult aside = source.runAside({QStringLiteral("show jit"), {}});
    EXPECT_EQ(aside.rows.front().front().toString(), QStringLiteral("off"));
}

// On PostgreSQL the date is searched as its ISO text, which a cast would
// give only under an ISO DateStyle.
TEST_P(OdbcContract, AllFieldsFindsTheDateTextWhateverTheSessionsDateStyle)
{
    if (GetParam() == Backend::SQLite)
        GTEST_SKIP() << "SQLite keeps dates as text";
    seedSearchEvents();
    OdbcRowSource source(odbcFactory());
    // The braces keep the semicolon inside the settings from ending the value. The search_path is
    // set here together with the date style, so that the tables are still found.
    source.setConnectionString(
        QStringLiteral("DSN=%1;UID=%2;PWD=%3;ConnSettings={SET search_path TO %4;"
                       "SET DateStyle TO German}")
            .arg(db().dsn(), db().uid(), db().pwd(), db().schema()));
    const QueryResult style = source.runAside({QStringLiteral("show DateStyle"), {}});
    // Makes sure the German style is really in force; otherwise the searches below would prove
    // nothing.
    ASSERT_EQ(style.rows.front().front().toString(), QStringLiteral("German, DMY"));
    // "01.02.2024" is how this session would print A3's date. It finds nothing, while the ISO form
    // still finds A3 and A4.
    for (const auto& [typed, expected] : {std::pair<const char*, Ids>{"2024-02-01", {"A3", "A4"}},
                                          {"01.02.2024", {}},
                                          {"23:59:59.5", {"A2"}}}) {
        const SearchStatement s = SimpleSearchStatement(
            SearchInChoice::AllFields, QString::fromLatin1(typed), testWords(), dialect());
        source.setQuery([&](const SqlDialect&) { return s; });
        source.refetch();
        while (source.canFetchMore())
            source.fetchMore();
        Ids ids;
        for (qint32 r = 0; r < source.rowCount(); ++r)
            ids.insert(source.value(r, QStringLiteral("ID")).toString());
        EXPECT_EQ(ids, expected) << typed << ": got " << show(ids).toStdString();
    }
}

TEST_P(OdbcContract, LetterCaseIsIgnoredBeyondAsciiAsFarAsOneLetterGoes)
{
    // Hides the file's at() in this test; only the day differs between the events.
    const auto at = [](int day) { return QDateTime(QDate(2024, 3, day), QTime(9, 0), Qt::UTC); };
    // U4 and U5 are the same word with a sharp s and with two plain ones. U6 is all capitals,
    // where inner and final sigma share one letter, and U7 has the name without its dots.
    const struct {
        const char* id;
        const char* desc;
    } events[] = {
        {"U1", "Logon by \u00d6zt\u00fcrk"},
        {"U2", "LOGON BY \u00d6ZT\u00dcRK"},
        {"U3", "logon by \u00f6zt\u00fcrk"},
        {"U4", "Stra\u00dfe"},
        {"U5", "STRASSE"},
        {"U6", "\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3"},
        {"U7", "Ozturk, without the dots"},
    };
    int day = 0;
    for (const auto& e : events) {
        TestEvent te = event(e.id, at(++day), "7001-01-1", 0, "Case", e.desc, 0, "s", "n");
        // The text is stored as a pair value too, so that the searches of other pairs and of all
        // fields can find it.
        te.pairs = {{QStringLiteral("Note"), QString::fromUtf8(e.desc)}};
        db().insert(te);
    }
    const struct {
        const char* name;
        SearchInChoice choice;
        const char* typed;
        Ids expected;
    } cases[] = {
        {"upper-case umlauts find every case",
         SearchInChoice::EvtDesc,
         "\u00d6ZT\u00dcRK",
         {"U1", "U2", "U3"}},
        {"lower-case umlauts find every case",
         SearchInChoice::EvtDesc,
         "\u00f6zt\u00fcrk",
         {"U1", "U2", "U3"}},
        {"a wildcard in place of one", SearchInChoice::EvtDesc, "\u00f6zt_rk", {"U1", "U2", "U3"}},
        {"the dots count", SearchInChoice::EvtDesc, "ozturk", {"U7"}},
        {"final and inner sigma",
         SearchInChoice::EvtDesc,
         "\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2",
         {"U6"}},
        {"sharp s is itself only", SearchInChoice::EvtDesc, "stra\u00dfe", {"U4"}},
        {"pair values too", SearchInChoice::OtherPairs, "\u00d6ZT\u00dcRK", {"U1", "U2", "U3"}},
        {"all fields", SearchInChoice::AllFields, "\u00f6ZT\u00fcRK", {"U1", "U2", "U3"}},
    };
    for (const auto& c : cases) {
        const Ids got = run(
            SimpleSearchStatement(c.choice, QString::fromUtf8(c.typed), testWords(), dialect()));
        EXPECT_EQ(got, c.expected) << c.name << ": got " << show(got).toStdString();
    }
}

TEST_P(OdbcContract, DateRangeSearchesCoverWholeDays)
{
    seedSearchEvents();
    struct Case {
        const char* name;
        QDate start;
        QDate end;
        Ids expected;
    };
    // The end day counts in full: 31 January includes A2 at 23:59:59.5, and 1 February stops short
    // of A5 at midnight on the 2nd. A start after the end is read as the same range turned round,
    // so 2 February to 31 January gives A2 to A5.
    const Case cases[] = {
        {"across a month boundary", QDate(2024, 1, 31), QDate(2024, 2, 1), {"A2", "A3", "A4"}},
        {"a single day", QDate(2024, 2, 1), QDate(2024, 2, 1), {"A3", "A4"}},
        {"the last fraction of the end day", QDate(2024, 1, 31), QDate(2024, 1, 31), {"A2"}},
        {"across a year boundary", QDate(2023, 12, 31), QDate(2024, 1, 1), {"A6", "A7 'quoted'"}},
        {"start after end", QDate(2024, 2, 2), QDate(2024, 1, 31), {"A2", "A3", "A4", "A5"}},
        {"leap day", QDate(2024, 2, 29), QDate(2024, 2, 29), {"A8"}},
        {"no event", QDate(2024, 3, 1), QDate(2024, 3, 31), {}},
    };
    for (const Case& c : cases) {
        // The dates go in as days without a time; turning them into first and last instants is the
        // statement's work.
        const Ids got = run(DateRangeStatement(c.start, c.end, dialect()));
        EXPECT_EQ(got, c.expected) << c.name << ": got " << show(got).toStdString();
    }
}

// The timeline of the database list is one grouped query over the list's
// own statement, bound values and all; it must count what a count of the
// rows themselves would, hour by hour and band by band.
TEST_P(OdbcContract, TimelineCountsEachHourAndBandOfTheListsRows)
{
    seedSearchEvents();
    OdbcLogStore store(odbcFactory(), [&] { return db().connectionString(); }, {});
    // Days above 20 are taken as January and the rest as February, enough for the events between
    // 30 January and 2 February: key(30, 10) is A1's hour and key(1, 0) is A3's.
    const auto key = [](int d, int h) {
        return wallClockKey(QDateTime(QDate(2024, d > 20 ? 1 : 2, d), QTime(h, 0)));
    };
    struct Case {
        const char* name;
        // The list is given as a builder because the store calls it with the dialect of the
        // connection it opens.
        std::function<SearchStatement(const SqlDialect&)> list;
        std::vector<std::tuple<std::int64_t, int>> events; // key, severity
    };
    // The builders below hold a reference to these words, so they must outlive the list of cases.
    const CodeWords w = labelledCodeWords();
    const std::vector<Case> cases{
        {"a date range, newest first",
         [](const SqlDialect& d) {
             SearchStatement s = DateRangeStatement(QDate(2024, 1, 30), QDate(2024, 2, 2), d);
             s.sql += QStringLiteral(" order by evtDate desc");
             return s;
         },
         // A1 Medium, A2 Low in the last second of its day, A3 High at
         // midnight, A4 Information, A5 Medium.
         {{key(30, 10), 5}, {key(31, 23), 2}, {key(1, 0), 8}, {key(1, 12), 0}, {key(2, 0), 5}}},
        {"a search for a text with an apostrophe",
         [&w](const SqlDialect& d) {
             return SimpleSearchStatement(SearchInChoice::AllFields, QStringLiteral("O'Brien"), w,
                                          d);
         },
         // A5 says O'Brien too, but has no pairs, which all fields need.
         {{key(1, 0), 8}}},
        {"a search that finds nothing",
         [&w](const SqlDialect& d) {
             return SimpleSearchStatement(SearchInChoice::EvtDesc,
                                          QStringLiteral("'; drop table evt; --"), w, d);
         },
         {}},
    };
    for (const Case& c : cases) {
        // Built by adding the events one at a time, so the grouped query is measured against plain
        // counting.
        TimelineCounts expected;
        for (const auto& [k, severity] : c.events)
            expected.add(k, severity);
        const TimelineCounts got = store.ReadTimeline(c.list);
        EXPECT_TRUE(got == expected) << c.name << ": " << got.events() << " events";
        // The total is checked on its own as well, against the number of events written into the
        // case.
        EXPECT_EQ(got.events(), std::int64_t(c.events.size())) << c.name;
        // Counted by the minute, the same events, each in its own minute.
        const TimelineCounts minutes = store.ReadTimeline(c.list, true);
        EXPECT_TRUE(minutes == expected) << c.name << " by the minute";
    }
    const TimelineCounts minutes = store.ReadTimeline(cases.front().list, true);
    const std::int64_t lastMinute = wallClockKey(QDateTime(QDate(2024, 1, 31), QTime(23, 59)));
    EXPECT_EQ(minutes.finestStepFrom(lastMinute), TimelineStep::Minute);
    // Of A1 to A5, four fall at or after 23:59 on the 31st and three at or after the following
    // midnight, so the difference is A2 alone.
    EXPECT_EQ(minutes.eventsFrom(lastMinute) - minutes.eventsFrom(lastMinute + msPerMinute), 1)
        << "A2 in the last minute of its day";
    EXPECT_EQ(db().count(QStringLiteral("evt")), 8) << "the injection text stayed a value";

    const QHash<QDate, qint64> days = store.ReadDayCounts(QDate(2023, 12, 31), QDate(2024, 2, 29));
    // Only days with events appear. The values add up to all eight, with A3 and A4 sharing 1
    // February.
    const QHash<QDate, qint64> expectedDays{{QDate(2023, 12, 31), 1}, {QDate(2024, 1, 1), 1},
                                            {QDate(2024, 1, 30), 1},  {QDate(2024, 1, 31), 1},
                                            {QDate(2024, 2, 1), 2},   {QDate(2024, 2, 2), 1},
                                            {QDate(2024, 2, 29), 1}};
    EXPECT_EQ(days, expectedDays);
    // With the same day as start and end the range holds that whole day and no neighbour.
    EXPECT_EQ(store.ReadDayCounts(QDate(2024, 2, 1), QDate(2024, 2, 1)),
              (QHash<QDate, qint64>{{QDate(2024, 2, 1), 2}}));
}

// Dates written by other programs: SQLite keeps them as the text it was
// given, with or without a fraction (its own datetime() and
// CURRENT_TIMESTAMP write none); a range must hold its first and last
// second and nothing beside them either way.
TEST_P(OdbcContract, DateRangeEdgesHoldForDatesWrittenWithAndWithoutAFraction)
{
    const bool sqlite = GetParam() == Backend::SQLite;
    struct Row {
        const char* id;
        const char* date;
    };
    // Each edge of 5 to 6 March is written twice, ".f" marking the form with a fraction. On SQLite
    // the comparison is one of texts, where "00:00:00" sorts before "00:00:00.000", so a bound
    // that fits one form can lose the other.
    const Row rows[] = {
        {"before", "2024-03-04 23:59:59"},
        {"first", "2024-03-05 00:00:00"},
        {"last", "2024-03-06 23:59:59"},
        {"after", "2024-03-07 00:00:00"},
        {"before.f", "2024-03-04 23:59:59.999"},
        {"first.f", "2024-03-05 00:00:00.000"},
        {"last.f", "2024-03-06 23:59:59.999"},
        {"after.f", "2024-03-07 00:00:00.000"},
        // The default range of 6 March: from 5 February.
        {"d.before", "2024-02-04 23:59:59"},
        {"d.first", "2024-02-05 00:00:00"},
        {"d.first.f", "2024-02-05 00:00:00.000"},
    };
    for (const Row& r : rows) {
        const QString date = QString::fromLatin1(r.date);
        // SQLite: the text datetime() writes for a date without a fraction.
        const QString value = sqlite && !date.contains(QLatin1Char('.'))
                                  ? QStringLiteral("datetime('%1')").arg(date)
                                  : QStringLiteral("'%1'").arg(date);
        // The date is written into the statement as text, because binding it as a date would leave
        // its form to the driver and the two forms could not be told apart.
        db().admin().execute(QStringLiteral("insert into evt (ID, evtDate) values ('%1', %2)")
                                 .arg(QLatin1String(r.id), value));
    }
    // Four rows are wanted: both forms of the first second and both of the last. The neighbours a
    // second or a millisecond outside must stay out.
    const Ids picked = run(DateRangeStatement(QDate(2024, 3, 5), QDate(2024, 3, 6), dialect()));
    EXPECT_EQ(picked, (Ids{"first", "last", "first.f", "last.f"})) << show(picked).toStdString();
    // For 6 March the default range starts on 5 February. The rows of 4 March therefore count as
    // inside this time, while "d.before", one second too early, stays outside.
    const auto [from, to] = DefaultDateRange(QDate(2024, 3, 6));
    const Ids fallback = run(DateRangeStatement(from, to, dialect()));
    EXPECT_EQ(fallback, (Ids{"d.first", "d.first.f", "first", "last", "first.f", "last.f", "before",
                             "before.f"}))
        << show(fallback).toStdString();
}

// The partitioned layout answers every statement as the plain one does.
INSTANTIATE_TEST_SUITE_P(Backends, OdbcContract,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL,
                                           Backend::PartitionedPostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             // The backend's name ends each test's name, so a failure shows at
                             // once which database it came from.
                             return std::string(backendName(param.param));
                         });

} // namespace
