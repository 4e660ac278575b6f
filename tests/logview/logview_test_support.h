#pragma once

#include "../maintenance/fake_service_manager.h"
#include "event_table_fixture.h"
#include "fake_console_host.h"
#include "platform/reg_file_machine_store.h"
#include "shell/log_viewer.h"
#include "shell/thread_state.h"
#include "test_environment.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// What one run of logview left behind.
struct LogviewRun {
    bool finished = false; // false: it hung and was killed
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QStringList errLines() const
    {
        return QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList outLines() const
    {
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

inline void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

inline QString logviewProgram()
{
    return QStringLiteral(LOGVIEWER_TEST_BIN_DIR "/logview");
}

// The component the way logview sees it, built in this process over its own
// copy of the component's folder and of the machine store: what its list and
// its detail pane hold is what logview must print.
class InProcessComponent
{
public:
    InProcessComponent(const QString& componentDir, const QString& machineStorePath,
                       const QString& logviewComponentDir)
        : m_folder(componentDir), m_logviewFolder(logviewComponentDir)
    {
        resetThreadState();
        // The shortcut colours of logview's HeadlessHost, which pages show.
        host.backColor = 0xF0E8E0;
        host.foreColor = 0x6F4A2B;
        ComponentEnvironment env =
            testEnvironment(componentDir, std::make_shared<RegFileMachineStore>(machineStorePath),
                            &host, services, clock);
        env.openFolder = [this](const QString& folder) {
            openedFolders.append(folder);
            return folderOpens;
        };
        viewer = std::make_unique<LogViewer>(std::move(env));
        started = viewer->init1(&host) && viewer->init2() && viewer->init3(nullptr, &host) &&
                  viewer->LoadData(&host);
        viewer->fetchAllRows(30000);
    }
    ~InProcessComponent()
    {
        viewer->Cleanup();
        viewer.reset();
        resetThreadState();
    }

    QList<QStringList> rows(bool all)
    {
        QList<QStringList> result;
        for (int r = 1; r <= viewer->listRowCount(); ++r)
            result.append(viewer->listRow(r, all));
        return result;
    }
    // The page the detail pane holds after a click on row, empty when blank,
    // as logview's component would build it: pages name the pictures of
    // their own component's folder.
    QString page(int row)
    {
        host.page.clear();
        viewer->selectListRow(row);
        return QString(host.page).replace(m_folder, m_logviewFolder);
    }

    FakeConsoleHost host;
    std::shared_ptr<FakeServiceClock> clock = std::make_shared<FakeServiceClock>();
    std::shared_ptr<FakeServiceManager> services = std::make_shared<FakeServiceManager>(*clock);
    std::unique_ptr<LogViewer> viewer;
    bool started = false;
    // The folders the component asked the file manager to open.
    QStringList openedFolders;
    // What the file manager answers: false as on a desktop without one.
    bool folderOpens = true;

private:
    QString m_folder;
    QString m_logviewFolder;
};

// One test's folder: a copy of the staged component folder (so that its
// options.ini and layouts stay the test's own), a machine store file, the
// log folder, and a private home, configuration and runtime folder for the
// program.
class LogviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::exists(logviewProgram())) << "build the logview target";
        copyTree(QStringLiteral(LOGVIEWER_TEST_COMPONENT_DIR), componentDir());
        ASSERT_TRUE(QFile::exists(componentDir() + QStringLiteral("/liblogviewer.so")));
        // What a console run against the staged folder left there is not
        // this test's.
        for (const char* leftover : {"options.ini", "grid.dat", "grid2.dat"})
            QFile::remove(componentDir() + QLatin1Char('/') + QLatin1String(leftover));
        for (const char* sub : {"home", "config", "console", "log"})
            QDir(dir.path()).mkpath(QLatin1String(sub));
        QDir(dir.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeLocalMachineStore(tablePath());
    }

    QString componentDir() const { return dir.filePath(QStringLiteral("component")); }
    QString machineStorePath() const { return dir.filePath(QStringLiteral("machine.reg")); }
    QString tablePath() const { return dir.filePath(QStringLiteral("log/QUOR_LOG.DBF")); }
    QString consoleDir() const { return dir.filePath(QStringLiteral("console")); }

    void writeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(content);
    }

    void writeLocalMachineStore(const QString& table)
    {
        writeFile(machineStorePath(),
                  QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"%1\"\n"
                                 "\"ConsolePath\"=\"%2\"\n")
                      .arg(table, consoleDir())
                      .toUtf8());
    }

    // The component's options.ini in the test's component folder.
    void writeOptions(const QByteArray& content)
    {
        writeFile(componentDir() + QStringLiteral("/options.ini"), content);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.remove(QStringLiteral("QUOR_MACHINE_STORE"));
        return env;
    }

    // Writes count events of seed 3 with eventbus-sim, the first one stamped
    // 2024-03-01 08:00, or appends count events to the table.
    void simulate(int count)
    {
        QProcess sim;
        sim.setProcessEnvironment(environment());
        sim.start(QStringLiteral(LOGVIEWER_TEST_BIN_DIR "/eventbus-sim"),
                  {QStringLiteral("--dir"), dir.filePath(QStringLiteral("log")),
                   QStringLiteral("--count"), QString::number(count), QStringLiteral("--seed"),
                   QStringLiteral("3"), QStringLiteral("--start"),
                   QStringLiteral("2024-03-01T08:00:00"), QStringLiteral("--quiet")});
        ASSERT_TRUE(sim.waitForFinished(60000));
        ASSERT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
    }

    // The component's folder and the machine store, then the arguments.
    QStringList withComponent(const QStringList& args) const
    {
        // Put first, so that an option the test gives again wins.
        return QStringList{QStringLiteral("--component-dir"), componentDir(),
                           QStringLiteral("--machine-store"), machineStorePath()} +
               args;
    }

    // Runs logview with args as given (no options added) and waits for it,
    // at most timeoutMs.
    LogviewRun runRaw(const QStringList& args, int timeoutMs = 60000,
                      const QString& program = logviewProgram(),
                      const QProcessEnvironment& extra = {}) const
    {
        QProcess p;
        QProcessEnvironment env = environment();
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(program, args);
        LogviewRun run;
        if (!p.waitForStarted(10000))
            return run;
        run.finished = p.waitForFinished(timeoutMs);
        if (!run.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        run.crashed = p.exitStatus() != QProcess::NormalExit;
        run.exitCode = p.exitCode();
        run.out = p.readAllStandardOutput();
        run.err = p.readAllStandardError();
        return run;
    }

    LogviewRun run(const QStringList& args, int timeoutMs = 60000) const
    {
        return runRaw(withComponent(args), timeoutMs);
    }

    // The component built in this process over copies made now of the
    // component folder and the machine store, so that neither side sees what
    // the other writes at clean-up.
    std::unique_ptr<InProcessComponent> inProcess()
    {
        const QString copy = dir.filePath(QStringLiteral("inprocess-%1").arg(++m_copies));
        copyTree(componentDir(), copy + QStringLiteral("/component"));
        QFile::copy(machineStorePath(), copy + QStringLiteral("/machine.reg"));
        return std::make_unique<InProcessComponent>(copy + QStringLiteral("/component"),
                                                    copy + QStringLiteral("/machine.reg"),
                                                    componentDir());
    }

    QTemporaryDir dir;

private:
    int m_copies = 0;
};

// A standard JSON parser's verdict on bytes: python3 -m json.tool. Empty
// when they parse, else its message; "skip" when python3 is missing.
inline QString jsonToolVerdict(const QByteArray& bytes)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-m"), QStringLiteral("json.tool")});
    if (!p.waitForStarted(10000))
        return QStringLiteral("skip");
    p.write(bytes);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitCode() == 0)
        return {};
    return QString::fromUtf8(p.readAllStandardError());
}

// Bytes a standard JSON parser accepts (unchecked without python3).
#define EXPECT_JSON_PARSES(bytes)                                                                  \
    do {                                                                                           \
        const QString verdict_ = jsonToolVerdict(bytes);                                           \
        if (verdict_ != QLatin1String("skip")) {                                                   \
            EXPECT_EQ(verdict_, QString());                                                        \
        }                                                                                          \
    } while (0)

// CSV read back by Python's csv module, as JSON rows of texts.
inline QByteArray csvAsJson(const QByteArray& bytes)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, io, json, sys\n"
                            "data = sys.stdin.buffer.read().decode('utf-8')\n"
                            "print(json.dumps(list(csv.reader(io.StringIO(data, newline='')))))")});
    if (!p.waitForStarted(10000))
        return {};
    p.write(bytes);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// PrintTo of a QString comes with the table fixture.
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

// Whether the JSON rows come by severity rank, highest first, and then by
// date, oldest first, as --sort evtSeverity:desc,evtDate asks.
inline ::testing::AssertionResult sortedBySeverityThenDate(const QByteArray& json)
{
    const QHash<QString, int> rank{{QStringLiteral("High"), 4},
                                   {QStringLiteral("Medium"), 3},
                                   {QStringLiteral("Low"), 2},
                                   {QStringLiteral("Information"), 1}};
    const QJsonArray rows = QJsonDocument::fromJson(json).array();
    if (rows.size() < 2)
        return ::testing::AssertionFailure() << rows.size() << " rows";
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QJsonObject a = rows.at(i - 1).toObject();
        const QJsonObject b = rows.at(i).toObject();
        const int ra = rank.value(a.value(QStringLiteral("evtSeverity")).toString());
        const int rb = rank.value(b.value(QStringLiteral("evtSeverity")).toString());
        const QDateTime da =
            QDateTime::fromString(a.value(QStringLiteral("evtDate")).toString(), Qt::ISODate);
        const QDateTime db =
            QDateTime::fromString(b.value(QStringLiteral("evtDate")).toString(), Qt::ISODate);
        if (ra < rb || (ra == rb && da > db))
            return ::testing::AssertionFailure() << "row " << i + 1 << " out of order";
    }
    return ::testing::AssertionSuccess();
}
