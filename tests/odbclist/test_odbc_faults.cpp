// The database list and logview tail while the server goes away: stopped
// and started again, or frozen with SIGSTOP (its processes stopped, its
// connections left open). Each test process runs a PostgreSQL cluster of its
// own (scripts/pg-throwaway.sh), so stopping it disturbs no other test. The
// pauses between failed checks run on a fake clock; nothing sleeps but the
// server's own start.

#include "component_fixture.h"

#include "../logview/logview_test_support.h"
#include "listview/list_filter.h"
#include "odbc_test_db.h"
#include "output_format.h"
#include "platform/database.h"
#include "platform/grid.h"
#include "platform/scope_guard.h"
#include "search/filter_bar.h"
#include "simulator/event_generator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>

namespace
{

// The test process's own cluster, started at the first use and stopped when
// the process ends. Its address goes into the LOGVIEWER_TEST_PG_* variables
// that TestEventDatabase reads.
class PrivateCluster : public ::testing::Environment
{
public:
    static PrivateCluster& instance()
    {
        static PrivateCluster* cluster = [] {
            auto* c = new PrivateCluster;
            ::testing::AddGlobalTestEnvironment(c);
            return c;
        }();
        return *cluster;
    }

    // Empty when the cluster runs, else why not.
    QString up()
    {
        if (!m_root.isEmpty() || !m_why.isEmpty())
            return m_why;
        if (!QFile::exists(QStringLiteral("/usr/lib/postgresql/15/bin/initdb"))) {
            m_why = QStringLiteral("PostgreSQL 15 is not installed");
            return m_why;
        }
        QByteArray out;
        // Away from the ports other clusters of the machine start from: a
        // server stopped by a test must find its port free again.
        qputenv("LV_PG_PORT_BASE",
                QByteArray::number(56000 + QCoreApplication::applicationPid() % 3000 * 3));
        if (!run(QStringLiteral("pg_up >/dev/null && echo \"$LV_PGDATA_ROOT $PGPORT\""), &out)) {
            m_why = QStringLiteral("pg_up failed: ") + QString::fromUtf8(out);
            return m_why;
        }
        const QStringList parts = QString::fromUtf8(out).trimmed().split(QLatin1Char(' '));
        if (parts.size() != 2) {
            m_why = QStringLiteral("pg_up said: ") + QString::fromUtf8(out);
            return m_why;
        }
        m_root = parts[0];
        m_port = parts[1];
        qputenv("LOGVIEWER_TEST_PG_HOST", "127.0.0.1");
        qputenv("LOGVIEWER_TEST_PG_PORT", m_port.toUtf8());
        qputenv("LOGVIEWER_TEST_PG_USER", "evt");
        qputenv("LOGVIEWER_TEST_PG_PASSWORD", "evtpw");
        qputenv("LOGVIEWER_TEST_PG_DATABASE", "evt");
        return {};
    }

    // pg_server stop, start, freeze or thaw.
    bool server(const QString& action)
    {
        QByteArray out;
        const bool ok = run(QStringLiteral("pg_server ") + action, &out);
        if (!ok)
            ADD_FAILURE() << "pg_server " << action.toStdString() << ": " << out.toStdString();
        return ok;
    }

    // Port of a streaming hot standby of the cluster (pg_up_standby), started
    // at the first use; empty when it cannot start.
    QString standbyPort()
    {
        if (m_standbyPort.isEmpty() && !m_root.isEmpty()) {
            QByteArray out;
            if (run(QStringLiteral(
                        "pg_up_standby >/dev/null && cat \"$LV_PGDATA_ROOT/standby.port\""),
                    &out))
                m_standbyPort = QString::fromUtf8(out).trimmed();
            else
                ADD_FAILURE() << "pg_up_standby: " << out.toStdString();
        }
        return m_standbyPort;
    }

    void TearDown() override
    {
        if (m_root.isEmpty())
            return;
        QByteArray out;
        run(QStringLiteral("pg_down"), &out);
        m_root.clear();
    }

private:
    bool run(const QString& command, QByteArray* out)
    {
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LV_PGDATA_ROOT"));
        if (!m_root.isEmpty())
            env.insert(QStringLiteral("LV_PGDATA_ROOT"), m_root);
        bash.setProcessEnvironment(env);
        bash.setProcessChannelMode(QProcess::MergedChannels);
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"), QStringLiteral("source '" LOGVIEWER_TEST_SOURCE_DIR
                                                         "/scripts/pg-throwaway.sh' && ") +
                                              command});
        const bool finished = bash.waitForFinished(60000);
        *out = bash.readAll();
        return finished && bash.exitStatus() == QProcess::NormalExit && bash.exitCode() == 0;
    }

    QString m_root;
    QString m_port;
    QString m_standbyPort;
    QString m_why;
};

// The sessions of the evt role that sit in an open transaction, seen from
// the superuser's side of the server.
int sessionsIdleInTransaction(Database& admin)
{
    return admin
        .execute(QStringLiteral("select count(*) from pg_stat_activity where usename = 'evt' "
                                "and state like 'idle in transaction%'"))
        .rows.at(0)
        .at(0)
        .toInt();
}

} // namespace

class DatabaseFaultTest : public ComponentTest
{
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        if (const QString why = PrivateCluster::instance().up(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        dsnFile = std::make_unique<TestDsnFile>(dir.path());
        db = std::make_unique<TestEventDatabase>(Backend::PostgreSQL, *dsnFile, dir.path(), "lvf");
        ids = db->loadGenerated(EventGenerator(7), 1, 3, QDateTime::currentDateTime().addDays(-2));
        writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Type\"=\"2\"\n"
                          "\"DSN\"=\"" +
                          db->dsn().toUtf8() + "\"\n\"UID\"=\"" + db->uid().toUtf8() +
                          "\"\n\"PWD\"=\"" + db->pwd().toUtf8() + "\"\n");
        writeOptions("[General]\nODBCCheck=5\nODBCRefresh=60\nODBCTimeout=2\n");
    }
    void TearDown() override
    {
        if (db)
            cluster().server(QStringLiteral("thaw"));
        viewer.reset();
        db.reset();
        dsnFile.reset();
        // Calls given up on a frozen server end once it answers again.
        EXPECT_TRUE(waitForDatabaseThreads(20000));
        ComponentTest::TearDown();
    }

    PrivateCluster& cluster() { return PrivateCluster::instance(); }

    void startViewer()
    {
        ComponentEnvironment env =
            testEnvironment(componentPath(), machine, &host, services, clock);
        env.odbcClock = [this] { return nowMs; };
        env.odbcIdleMs = idleMs;
        viewer = std::make_unique<LogViewer>(std::move(env));
        start();
    }

    // The rows' event keys, top to bottom.
    QStringList keys()
    {
        QStringList out;
        for (int row = 1; row <= viewer->listRowCount(); ++row)
            out << viewer->listRowKey(row);
        return out;
    }

    // The test's own connection does not outlive a server restart.
    void reconnectAdmin()
    {
        db->admin().close();
        db->admin().open(db->connectionString());
    }

    void check() { emit viewer->Timer2().Timer(); }

    QStringList failureLines() const
    {
        return host.debugLines.filter(QRegularExpression(QStringLiteral("failed - ")));
    }

    std::unique_ptr<TestDsnFile> dsnFile;
    std::unique_ptr<TestEventDatabase> db;
    QStringList ids;
    qint64 nowMs = 0;
    int idleMs = 0;
};

// The list shows the newest first; new events come in at the top.
QStringList newestFirst(QStringList ids)
{
    std::reverse(ids.begin(), ids.end());
    return ids;
}

TEST_F(DatabaseFaultTest, AStoppedServerLeavesTheListAsItWasAndItCatchesUpWhenTheServerIsBack)
{
    startViewer();
    ASSERT_EQ(keys(), newestFirst(ids));
    const QString unreachable = QStringLiteral("The event database cannot be reached.");

    ASSERT_TRUE(cluster().server(QStringLiteral("stop")));
    check();
    EXPECT_EQ(keys(), newestFirst(ids)) << "the list keeps what it shows";
    ASSERT_EQ(failureLines().size(), 1) << failureLines().join('\n').toStdString();
    EXPECT_TRUE(failureLines()[0].startsWith("Count check failed - "))
        << failureLines()[0].toStdString();
    // Said in the list's filter bar; the console's status panel keeps what
    // it holds.
    FilterBar& bar = viewer->listFilter().bar();
    EXPECT_EQ(bar.noticeTexts().filter(unreachable).size(), 1)
        << bar.noticeTexts().join('\n').toStdString();
    EXPECT_TRUE(host.callsTo("UpdateStatusPanel").filter(unreachable).isEmpty());
    // Ticks within the pause neither try nor write.
    for (int i = 0; i < 4; ++i)
        check();
    EXPECT_EQ(failureLines().size(), 1);
    nowMs += 5000;
    check();
    EXPECT_EQ(failureLines().size(), 2) << "the next check tries after its pause";

    ASSERT_TRUE(cluster().server(QStringLiteral("start")));
    reconnectAdmin();
    ids << db->loadGenerated(EventGenerator(7), 4, 2, QDateTime::currentDateTime().addDays(-1));
    nowMs += 9000;
    check();
    EXPECT_EQ(keys().size(), 3) << "the second pause is twice the first";
    nowMs += 1000;
    check();
    EXPECT_EQ(keys(), newestFirst(ids)) << "the list caught up\n"
                                        << host.debugLines.join('\n').toStdString();
    EXPECT_EQ(threadState().lastKnownCount, 5);
    EXPECT_TRUE(bar.noticeTexts().filter(unreachable).isEmpty());
    EXPECT_TRUE(host.callsTo("RemoveStatusPanel").isEmpty());
    EXPECT_EQ(failureLines().size(), 2) << host.debugLines.join('\n').toStdString();
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
    // The reference identifiers come back with the list.
    EXPECT_FALSE(viewer->grid2().cellText(DisplayRow(1), 8).isEmpty());
}

TEST_F(DatabaseFaultTest, AFrozenServerCostsOneCheckNoLongerThanTheTimeoutAndTheListCatchesUp)
{
    startViewer();
    check(); // opens the count connection; nothing changed
    ASSERT_TRUE(host.debugLines.filter("failed - ").isEmpty());
    ASSERT_TRUE(cluster().server(QStringLiteral("freeze")));
    QElapsedTimer waited;
    waited.start();
    check();
    // ODBCTimeout=2, plus the grace the server has to cancel by itself.
    EXPECT_LT(waited.elapsed(), 6000);
    EXPECT_GE(waited.elapsed(), 1500) << "the check did wait for the server";
    EXPECT_EQ(keys(), newestFirst(ids));
    ASSERT_EQ(failureLines().size(), 1);
    EXPECT_TRUE(failureLines()[0].contains("did not answer within 2 s"))
        << failureLines()[0].toStdString();
    // The status panel told the time of the first look, then that the
    // database cannot be reached.
    FilterBar& bar = viewer->listFilter().bar();
    EXPECT_EQ(bar.noticeTexts().filter(QStringLiteral("cannot be reached")).size(), 1);
    // While the server cannot be reached nothing else waits on it: the
    // detail pane's read of the pairs fails at once.
    waited.restart();
    viewer->selectListRow(2);
    EXPECT_LT(waited.elapsed(), 500);

    ASSERT_TRUE(cluster().server(QStringLiteral("thaw")));
    reconnectAdmin();
    ids << db->loadGenerated(EventGenerator(7), 4, 1, QDateTime::currentDateTime());
    nowMs += 5000;
    check();
    EXPECT_EQ(keys(), newestFirst(ids));
    EXPECT_TRUE(bar.noticeTexts().filter(QStringLiteral("cannot be reached")).isEmpty());
    EXPECT_TRUE(host.callsTo("RemoveStatusPanel").isEmpty());
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(DatabaseFaultTest, NoViewerSessionStaysInATransactionOnceTheScreenIsRead)
{
    // More rows than one batch, so the list's cursor stays open after the
    // first screen.
    ids << db->loadGenerated(EventGenerator(7), 4, 297, QDateTime::currentDateTime().addDays(-3));
    idleMs = 3600000;
    startViewer();
    ASSERT_EQ(viewer->listRowCount(), 200);
    EXPECT_EQ(sessionsIdleInTransaction(db->admin()), 1) << "the open cursor holds a transaction";
    EXPECT_TRUE(viewer->OdbcIdleTimer().isActive());
    // The idle time passes.
    viewer->OdbcIdleTimer().start(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(sessionsIdleInTransaction(db->admin()), 0) << "an idle list ends it";

    // Reading on runs the query again and continues after the rows read,
    // including an event added meanwhile at the top, which comes after them.
    ids << db->loadGenerated(EventGenerator(7), 301, 1, QDateTime::currentDateTime());
    viewer->fetchAllRows(30000);
    QStringList read = keys();
    EXPECT_EQ(read.size(), 301);
    std::sort(read.begin(), read.end());
    QStringList expected = ids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
    QCoreApplication::processEvents();
    EXPECT_EQ(sessionsIdleInTransaction(db->admin()), 0);
}

TEST_F(DatabaseFaultTest, TheViewersSessionsCannotWrite)
{
    startViewer();
    OdbcDatabase session;
    DatabaseOpenOptions options;
    options.readOnly = true;
    session.open(db->connectionString(), options);
    try {
        session.execute(QStringLiteral("delete from evt"));
        ADD_FAILURE() << "a read-only session deleted rows";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("25006")) << e.description().toStdString();
    }
    EXPECT_EQ(db->count(QStringLiteral("evt")), 3);
}

// The standby's replay has brought over the events the primary holds.
void waitForReplay(Database& primary, Database& standby)
{
    const QString count = QStringLiteral("select count(*) from evt");
    const qlonglong wanted = primary.execute(count).rows.at(0).at(0).toLongLong();
    QDeadlineTimer deadline(15000);
    while (standby.execute(count).rows.at(0).at(0).toLongLong() != wanted)
        ASSERT_FALSE(deadline.hasExpired()) << "the standby did not replay " << wanted << " events";
}

TEST_F(DatabaseFaultTest, AListOnAHotStandbyShowsWhatThePrimaryWroteAtTheNextCheck)
{
    const QString port = cluster().standbyPort();
    ASSERT_FALSE(port.isEmpty());
    const QString standbyDsn = db->dsn() + QStringLiteral("s");
    dsnFile->addSection(
        standbyDsn,
        {{QStringLiteral("Driver"), QStringLiteral("PostgreSQL Unicode")},
         {QStringLiteral("Servername"), QStringLiteral("127.0.0.1")},
         {QStringLiteral("Port"), port},
         {QStringLiteral("Database"), QStringLiteral("evt")},
         {QStringLiteral("SSLmode"), QStringLiteral("disable")},
         {QStringLiteral("UseDeclareFetch"), QStringLiteral("1")},
         {QStringLiteral("Fetch"), QStringLiteral("100")},
         {QStringLiteral("ConnSettings"), QStringLiteral("SET search_path TO ") + db->schema()}});
    OdbcDatabase standby;
    standby.open(BuildConnectionString(standbyDsn, db->uid(), db->pwd()));
    ASSERT_NO_FATAL_FAILURE(waitForReplay(db->admin(), standby));
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Type\"=\"2\"\n"
                      "\"DSN\"=\"" +
                      standbyDsn.toUtf8() + "\"\n\"UID\"=\"" + db->uid().toUtf8() +
                      "\"\n\"PWD\"=\"" + db->pwd().toUtf8() + "\"\n");
    startViewer();
    EXPECT_EQ(keys(), newestFirst(ids));
    EXPECT_TRUE(failureLines().isEmpty()) << failureLines().join('\n').toStdString();

    ids << db->loadGenerated(EventGenerator(7), 4, 2, QDateTime::currentDateTime());
    ASSERT_NO_FATAL_FAILURE(waitForReplay(db->admin(), standby));
    check();
    EXPECT_EQ(keys(), newestFirst(ids));
    EXPECT_TRUE(failureLines().isEmpty()) << failureLines().join('\n').toStdString();
}

// logview tail on the database: new events by their key, each once, oldest
// first, through a server stop and start; and SIGINT ends it at once while
// the server is frozen.
class TailFaultTest : public LogviewTest
{
protected:
    void SetUp() override
    {
        LogviewTest::SetUp();
        if (const QString why = PrivateCluster::instance().up(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        dsnFile = std::make_unique<TestDsnFile>(dir.path());
        db = std::make_unique<TestEventDatabase>(Backend::PostgreSQL, *dsnFile, dir.path(), "lvt");
        db->loadGenerated(EventGenerator(9), 1, 6, QDateTime::currentDateTime().addDays(-2));
        writeFile(machineStorePath(),
                  QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"ConsolePath\"=\"%1\"\n"
                                 "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                                 "\"Type\"=\"2\"\n\"DSN\"=\"%2\"\n\"UID\"=\"%3\"\n\"PWD\"=\"%4\"\n")
                      .arg(consoleDir(), db->dsn(), db->uid(), db->pwd())
                      .toUtf8());
        // Checks every 0.2 s, and a new check allowed 0.2 s after a change.
        writeOptions("[General]\nODBCCheck=0.2\nODBCRefresh=0.2\nODBCTimeout=2\n");
    }
    void TearDown() override
    {
        if (db)
            PrivateCluster::instance().server(QStringLiteral("thaw"));
        if (tail.state() != QProcess::NotRunning) {
            tail.kill();
            tail.waitForFinished(5000);
        }
        db.reset();
        dsnFile.reset();
    }

    void startTail(int lines)
    {
        tail.setProcessEnvironment(environment());
        tail.start(logviewProgram(),
                   withComponent({QStringLiteral("tail"), QStringLiteral("--lines"),
                                  QString::number(lines), QStringLiteral("--debug-log"),
                                  QStringLiteral("-")}));
        ASSERT_TRUE(tail.waitForStarted(10000));
        readUntil([&] { return err.contains("Loading data complete."); }, 20000,
                  QProcess::StandardError);
        ASSERT_TRUE(err.contains("Loading data complete.")) << err.toStdString();
    }
    // Reads both channels until done, waking on the one given.
    void readUntil(const std::function<bool()>& done, int ms = 20000,
                   QProcess::ProcessChannel channel = QProcess::StandardOutput)
    {
        tail.setReadChannel(channel);
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired() && tail.state() == QProcess::Running) {
            tail.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            out += tail.readAllStandardOutput();
            err += tail.readAllStandardError();
        }
    }
    int readLines(int wanted)
    {
        readUntil([&] { return out.count('\n') >= wanted; });
        return static_cast<int>(out.count('\n'));
    }
    // The Event ID column of each printed line.
    QStringList printedEventIds() const
    {
        QStringList idsOut;
        for (const QString& line : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts))
            idsOut << line.split('\t').value(1);
        return idsOut;
    }

    std::unique_ptr<TestDsnFile> dsnFile;
    std::unique_ptr<TestEventDatabase> db;
    QProcess tail;
    QByteArray out;
    QByteArray err;
};

// The event identifiers (the list's Event ID column) of the generated events
// first..first+count-1, oldest first.
QStringList generatedEventIds(int seed, std::int64_t first, int count, const QDateTime& start)
{
    QStringList out;
    EventSeries series{EventGenerator(static_cast<std::uint64_t>(seed)), first, start};
    for (int i = 0; i < count; ++i)
        out << series.next().id;
    return out;
}

TEST_F(TailFaultTest, TailPrintsEachNewEventOnceOldestFirstThroughAServerRestart)
{
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    startTail(3);
    ASSERT_EQ(readLines(3), 3);
    const QStringList initial = printedEventIds();

    db->loadGenerated(EventGenerator(9), 7, 2, start);
    ASSERT_EQ(readLines(5), 5) << out.toStdString();

    ASSERT_TRUE(PrivateCluster::instance().server(QStringLiteral("stop")));
    readUntil([&] { return err.contains("Count check failed - "); }, 20000,
              QProcess::StandardError);
    ASSERT_TRUE(err.contains("Count check failed - ")) << err.toStdString();
    ASSERT_TRUE(PrivateCluster::instance().server(QStringLiteral("start")));
    db->admin().close();
    db->admin().open(db->connectionString());
    db->loadGenerated(EventGenerator(9), 9, 2, start.addSecs(3600));
    ASSERT_EQ(readLines(7), 7) << out.toStdString() << err.toStdString();
    readUntil([] { return false; }, 600);
    EXPECT_EQ(out.count('\n'), 7) << "each event once";
    EXPECT_EQ(tail.state(), QProcess::Running);

    QStringList expected = generatedEventIds(9, 4, 3, QDateTime::currentDateTime().addDays(-2));
    expected << generatedEventIds(9, 7, 2, start)
             << generatedEventIds(9, 9, 2, start.addSecs(3600));
    EXPECT_EQ(printedEventIds(), expected);
    EXPECT_EQ(printedEventIds().mid(0, 3), initial);
}

TEST_F(TailFaultTest, SigintEndsTailAtOnceWhileTheServerIsFrozen)
{
    startTail(0);
    ASSERT_TRUE(PrivateCluster::instance().server(QStringLiteral("freeze")));
    // Let a check start waiting on the frozen server.
    readUntil([] { return false; }, 500);
    QElapsedTimer waited;
    waited.start();
    ::kill(static_cast<pid_t>(tail.processId()), SIGINT);
    ASSERT_TRUE(tail.waitForFinished(10000));
    err += tail.readAllStandardError();
    EXPECT_LT(waited.elapsed(), 1500) << err.toStdString();
    EXPECT_EQ(tail.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tail.exitCode(), 0);
    err += tail.readAllStandardError();
    EXPECT_TRUE(err.contains("Component exit.")) << err.toStdString();
}

TEST_F(DatabaseFaultTest, ARowReadCutShortByAFrozenServerIsAFailureNotAShorterList)
{
    ids << db->loadGenerated(EventGenerator(7), 4, 597, QDateTime::currentDateTime().addDays(-3));
    idleMs = 3600000;
    startViewer();
    ASSERT_EQ(viewer->listRowCount(), 200);
    EXPECT_TRUE(viewer->takeReadFailure().isEmpty());

    ASSERT_TRUE(cluster().server(QStringLiteral("freeze")));
    viewer->fetchAllRows(30000);
    const QString failure = viewer->takeReadFailure();
    EXPECT_TRUE(failure.contains(QStringLiteral("did not answer within 2 s")))
        << failure.toStdString();
    EXPECT_LT(viewer->listRowCount(), 600) << "the rows read before the freeze stay";
    EXPECT_TRUE(viewer->takeReadFailure().isEmpty()) << "taken once";

    // A row read while the server is known to be away gives a blank
    // reference identifier: that read is a failure too.
    viewer->readListRows({viewer->listRowCount()}, true, [](int, const QList<QStringView>&) {});
    EXPECT_FALSE(viewer->takeReadFailure().isEmpty());
}

TEST_F(DatabaseFaultTest, TheWindowAnswersAClickAndAKeyWhileAListQueryWaitsOnAFrozenServer)
{
    setDatabaseWaitPump(eventLoopDatabaseWaitPump());
    const ScopeGuard plainWaits([] { setDatabaseWaitPump({}); });
    startViewer();
    viewer->show();
    auto* filterText = viewer->findChild<QLineEdit*>(QStringLiteral("txtFilter"));
    ASSERT_NE(filterText, nullptr);
    QPushButton elsewhere(QStringLiteral("Elsewhere"));
    elsewhere.show();
    ASSERT_TRUE(cluster().server(QStringLiteral("freeze")));

    QElapsedTimer since;
    qint64 clickedAt = -1;
    qint64 typedAt = -1;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { clickedAt = since.elapsed(); });
    QObject::connect(filterText, &QLineEdit::textEdited, [&] { typedAt = since.elapsed(); });
    // Posted as the window system would deliver them, a third of a second
    // into the search's wait.
    QTimer::singleShot(300, [&] {
        const QPointF centre(elsewhere.width() / 2.0, elsewhere.height() / 2.0);
        QCoreApplication::postEvent(&elsewhere,
                                    new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                    elsewhere.mapToGlobal(centre), Qt::LeftButton,
                                                    Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(&elsewhere,
                                    new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                    elsewhere.mapToGlobal(centre), Qt::LeftButton,
                                                    Qt::NoButton, Qt::NoModifier));
        filterText->setFocus();
        QCoreApplication::postEvent(filterText, new QKeyEvent(QEvent::KeyPress, Qt::Key_W,
                                                              Qt::NoModifier, QStringLiteral("w")));
    });
    // What the filter bar says while the search waits.
    QStringList noticesWhileWaiting;
    QTimer::singleShot(900,
                       [&] { noticesWhileWaiting = viewer->listFilter().bar().noticeTexts(); });
    since.start();
    const InspectionResult searched =
        viewer->findDateRange(QDate::currentDate().addDays(-3), QDate::currentDate());
    const qint64 searchTook = since.elapsed();

    EXPECT_FALSE(searched.done) << "the frozen server failed the search";
    EXPECT_GE(searchTook, 1500) << "the search did wait for the server";
    ASSERT_GE(clickedAt, 0) << "the click was handled during the wait";
    ASSERT_GE(typedAt, 0) << "the key was handled during the wait";
    EXPECT_LT(clickedAt, 1000);
    EXPECT_LT(typedAt, 1000);
    EXPECT_EQ(filterText->text(), QStringLiteral("w"));
    // The bar said what was waited for, and then that the server cannot be
    // reached, with its Retry now.
    EXPECT_EQ(noticesWhileWaiting.filter(QStringLiteral("Waiting for the event database")).size(),
              1)
        << noticesWhileWaiting.join('\n').toStdString();
    const QStringList after = viewer->listFilter().bar().noticeTexts();
    EXPECT_TRUE(after.filter(QStringLiteral("Waiting for")).isEmpty());
    EXPECT_EQ(after.filter(QStringLiteral("cannot be reached")).size(), 1)
        << after.join('\n').toStdString();
    // The list's own query for the typed text waited for the search to end:
    // the debug log has the search's statement, then no overlapping one.
    EXPECT_EQ(failureLines().filter(QStringLiteral("busy")).size(), 0)
        << failureLines().join('\n').toStdString();

    // The component ends (its window closed) while the server is still
    // frozen: each connection's goodbye waits a second at most.
    QElapsedTimer closing;
    closing.start();
    viewer->Cleanup();
    viewer.reset();
    EXPECT_LT(closing.elapsed(), 4000);
}

// logview against a server that freezes once the list's first screen is in:
// a list or an export that cannot read its whole result fails with the
// driver's message, exit 1, and an export keeps no file.
TEST_F(TailFaultTest, ListAndExportCutShortByAFrozenServerFailAndLeaveNoFile)
{
    db->loadGenerated(EventGenerator(9), 7, 12000, QDateTime::currentDateTime().addDays(-3));
    struct Case {
        const char* name;
        QStringList args;
    };
    const QString outFile = dir.filePath(QStringLiteral("events.csv"));
    const std::vector<Case> cases = {
        {"list", {QStringLiteral("list"), QStringLiteral("--columns"), QStringLiteral("all")}},
        {"export",
         {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
          QStringLiteral("--out"), outFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess run;
        run.setProcessEnvironment(environment());
        run.start(logviewProgram(),
                  withComponent(c.args +
                                QStringList{QStringLiteral("--debug-log"), QStringLiteral("-")}));
        ASSERT_TRUE(run.waitForStarted(10000));
        QByteArray runErr;
        QDeadlineTimer loaded(20000);
        while (!runErr.contains("Loading data complete.") && !loaded.hasExpired() &&
               run.state() == QProcess::Running) {
            run.waitForReadyRead(100);
            runErr += run.readAllStandardError();
            run.readAllStandardOutput();
        }
        ASSERT_TRUE(runErr.contains("Loading data complete.")) << runErr.toStdString();
        ASSERT_TRUE(PrivateCluster::instance().server(QStringLiteral("freeze")));
        QDeadlineTimer ended(30000);
        while (run.state() == QProcess::Running && !ended.hasExpired()) {
            run.waitForFinished(100);
            run.readAllStandardOutput();
        }
        runErr += run.readAllStandardError();
        ASSERT_TRUE(PrivateCluster::instance().server(QStringLiteral("thaw")));
        ASSERT_EQ(run.state(), QProcess::NotRunning) << "it ended by itself";
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << "no crash";
        EXPECT_EQ(run.exitCode(), 1) << runErr.toStdString();
        // The read that meets the freeze may be a fetch (its answer times
        // out) or a new lookup connection (its login times out).
        EXPECT_TRUE(runErr.contains("logview: the events could not all be read: "))
            << runErr.toStdString();
        EXPECT_FALSE(QFile::exists(outFile));
    }
}

TEST_F(DatabaseFaultTest, AListQueryTheFrozenServerFailedIsReadAgainAtTheFirstCheckThatReachesIt)
{
    startViewer();
    ASSERT_EQ(keys(), newestFirst(ids));
    // The check's pause after a change is running: Timer3 has not fired.
    threadState().checkPermitted = false;
    ASSERT_TRUE(cluster().server(QStringLiteral("freeze")));
    const InspectionResult searched =
        viewer->findDateRange(QDate::currentDate().addDays(-3), QDate::currentDate());
    ASSERT_FALSE(searched.done);
    EXPECT_TRUE(keys().isEmpty()) << "the failed search left the list empty";

    ASSERT_TRUE(cluster().server(QStringLiteral("thaw")));
    reconnectAdmin();
    nowMs += 60000;
    check();
    EXPECT_EQ(keys(), newestFirst(ids)) << "the next check read the list again, count unchanged";
    EXPECT_TRUE(viewer->listFilter().bar().noticeTexts().filter("cannot be reached").isEmpty());
}
