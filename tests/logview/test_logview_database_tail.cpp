// logview tail on the database store, run as processes against SQLite and
// (when the throwaway cluster's variables are set) PostgreSQL: every event
// that enters the list printed once, in the order written, however many
// come between two looks; by `ID` where the IDs grow as eventbus-sim writes
// them, and by date where they do not.

#include "../odbc/odbc_test_db.h"
#include "logview_test_support.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

namespace
{

// One logview tail as a process, its standard output gathered as it comes.
class TailProcess
{
public:
    void start(const QProcessEnvironment& env, const QStringList& args)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(logviewProgram(), args);
    }
    bool started() { return m_process.waitForStarted(10000); }
    // Takes what the tail wrote so far, without waiting.
    void drain()
    {
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
    }
    qsizetype lines() const { return m_out.count('\n'); }
    // Waits until the tail wrote at least wanted lines, or ms passed.
    void waitForLines(qsizetype wanted, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (lines() < wanted && !deadline.hasExpired() &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(
                static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 200)));
            drain();
        }
    }
    // SIGINT, as a user's Ctrl+C; true when the tail ended with status 0.
    bool stop()
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGINT);
        const bool ended = m_process.waitForFinished(20000);
        drain();
        if (!ended) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    // The `ID` of each printed JSON line, in order.
    QStringList ids() const
    {
        QStringList out;
        for (const QByteArray& line : m_out.split('\n')) {
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line)
                           .object()
                           .value(QStringLiteral("ID"))
                           .toString();
        }
        return out;
    }
    const QByteArray& err() const { return m_err; }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// Where printed differs from expected, in words: the counts, the first
// difference and the number of IDs printed more than once; empty when they
// are the same.
std::string difference(const QStringList& printed, const QStringList& expected)
{
    if (printed == expected)
        return {};
    qsizetype first = 0;
    while (first < printed.size() && first < expected.size() &&
           printed.at(first) == expected.at(first))
        ++first;
    const qsizetype distinct = QSet<QString>(printed.begin(), printed.end()).size();
    return QStringLiteral("printed %1 of %2 (%3 more than once); first difference at %4: %5 "
                          "instead of %6")
        .arg(printed.size())
        .arg(expected.size())
        .arg(printed.size() - distinct)
        .arg(first)
        .arg(printed.value(first, QStringLiteral("nothing")),
             expected.value(first, QStringLiteral("nothing")))
        .toStdString();
}

class LogviewDatabaseTailTest : public LogviewTest, public ::testing::WithParamInterface<Backend>
{
protected:
    void SetUp() override
    {
        LogviewTest::SetUp();
        if (const auto why = backendUnavailable(GetParam()))
            GTEST_SKIP() << why->toStdString();
        m_dsnFile = std::make_unique<TestDsnFile>(dir.path());
        m_db = std::make_unique<TestEventDatabase>(GetParam(), *m_dsnFile, dir.path(),
                                                   QStringLiteral("lvtail"));
        writeFile(machineStorePath(),
                  QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"ConsolePath\"=\"%1\"\n"
                                 "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                                 "\"Type\"=\"2\"\n\"DSN\"=\"%2\"\n\"UID\"=\"%3\"\n\"PWD\"=\"%4\"\n")
                      .arg(consoleDir(), m_db->dsn(), m_db->uid(), m_db->pwd())
                      .toUtf8());
    }

    QStringList simulatorArgs(const QStringList& more) const
    {
        QStringList args{QStringLiteral("--odbc"), m_db->dsn(), QStringLiteral("--quiet")};
        if (!m_db->uid().isEmpty())
            args << QStringLiteral("--uid") << m_db->uid();
        return args + more;
    }
    QProcessEnvironment simulatorEnvironment() const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LOGVIEWER_PWD"), m_db->pwd());
        return env;
    }

    void startTails(std::vector<std::unique_ptr<TailProcess>>& tails, int count, int lines)
    {
        for (int i = 0; i < count; ++i) {
            tails.push_back(std::make_unique<TailProcess>());
            tails.back()->start(environment(),
                                withComponent({QStringLiteral("tail"), QStringLiteral("--lines"),
                                               QString::number(lines), QStringLiteral("--columns"),
                                               QStringLiteral("all"), QStringLiteral("--format"),
                                               QStringLiteral("json")}));
            ASSERT_TRUE(tails.back()->started());
        }
    }

    std::unique_ptr<TestDsnFile> m_dsnFile;
    std::unique_ptr<TestEventDatabase> m_db;
};

// eventbus-sim writes 1000 events a second for 30 s while three tails run:
// each prints the 5 newest events before it, then every one written after
// them, once, in ID order, however many come between two looks.
TEST_P(LogviewDatabaseTailTest, ThreeTailsPrintEveryEventOnceInIdOrderUnderAThousandASecond)
{
    QProcess fill;
    fill.setProcessEnvironment(simulatorEnvironment());
    fill.start(QStringLiteral(LOGVIEWER_TEST_BIN_DIR "/eventbus-sim"),
               simulatorArgs({QStringLiteral("--count"), QStringLiteral("100")}));
    ASSERT_TRUE(fill.waitForFinished(60000));
    ASSERT_EQ(fill.exitCode(), 0) << fill.readAllStandardError().toStdString();

    std::vector<std::unique_ptr<TailProcess>> tails;
    startTails(tails, 3, 5);
    for (auto& tail : tails) {
        tail->waitForLines(5, 30000);
        ASSERT_EQ(tail->lines(), 5) << tail->err().toStdString();
    }

    QProcess sim;
    sim.setProcessEnvironment(simulatorEnvironment());
    sim.start(QStringLiteral(LOGVIEWER_TEST_BIN_DIR "/eventbus-sim"),
              simulatorArgs({QStringLiteral("--rate"), QStringLiteral("1000"),
                             QStringLiteral("--duration"), QStringLiteral("30")}));
    ASSERT_TRUE(sim.waitForStarted(10000));
    // The tails' output is taken as it comes, so that none waits on a full
    // pipe while the events are written.
    while (!sim.waitForFinished(100)) {
        for (auto& tail : tails)
            tail->drain();
    }
    ASSERT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();

    const qint64 total = m_db->count(QStringLiteral("evt"));
    ASSERT_GT(total, 20000) << "the simulator wrote at its rate";
    QStringList expected;
    for (qint64 n = 96; n <= total; ++n)
        expected << QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0'));
    for (auto& tail : tails)
        tail->waitForLines(expected.size(), 60000);
    for (std::size_t i = 0; i < tails.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(tails[i]->stop()) << tails[i]->err().toStdString();
        EXPECT_EQ(difference(tails[i]->ids(), expected), std::string());
    }
}

// IDs that do not grow as they are written (texts of any length, quotes in
// them): the tail goes by date, from the last date printed on. More events
// than a screen arrive at once; some share the time of the last one
// printed, one of them with an ID that sorts before it.
TEST_P(LogviewDatabaseTailTest, IdsThatDoNotGrowAreFollowedByDateEachOnce)
{
    const QDateTime base = QDateTime::currentDateTime().addSecs(-600);
    const auto event = [&](const QString& id, qint64 ms) {
        TestEvent e;
        e.id = id;
        e.date = base.addMSecs(ms);
        e.evtID = QStringLiteral("E-") + id;
        e.category = QStringLiteral("Firewall");
        e.desc = QStringLiteral("event ") + id;
        return e;
    };
    // Oldest first: "it's 3" and "a\"b" share the newest time.
    m_db->insertAtOnce({event(QStringLiteral("z'1"), 0), event(QStringLiteral("m"), 10),
                        event(QStringLiteral("a\"b"), 20), event(QStringLiteral("it's 3"), 20)});
    std::vector<std::unique_ptr<TailProcess>> tails;
    startTails(tails, 1, 2);
    TailProcess& tail = *tails.front();
    tail.waitForLines(2, 30000);
    ASSERT_EQ(tail.ids(), (QStringList{QStringLiteral("a\"b"), QStringLiteral("it's 3")}))
        << tail.err().toStdString();

    // At the time of the last two printed, and then 450 later ones at once,
    // whose IDs run backwards.
    QStringList expected = tail.ids();
    std::vector<TestEvent> more{event(QStringLiteral("'"), 20)};
    expected << QStringLiteral("'");
    for (int n = 0; n < 450; ++n) {
        const QString id = QStringLiteral("\"%1'").arg(1000 - n);
        more.push_back(event(id, 30 + n));
        expected << id;
    }
    m_db->insertAtOnce(more);
    tail.waitForLines(expected.size(), 30000);
    // And one more at the very time of the last.
    m_db->insertAtOnce({event(QStringLiteral("0"), 30 + 449)});
    expected << QStringLiteral("0");
    tail.waitForLines(expected.size(), 30000);
    // A few more looks find nothing else.
    tail.waitForLines(expected.size() + 1, 1000);
    EXPECT_TRUE(tail.stop()) << tail.err().toStdString();
    EXPECT_EQ(difference(tail.ids(), expected), std::string());
}

INSTANTIATE_TEST_SUITE_P(Backends, LogviewDatabaseTailTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                             return std::string(backendName(p.param));
                         });

} // namespace
