// The local log's files around the event service, on their own: the fake
// service manager and clock, a recording console for the questions and
// messages, and log files in a temporary folder.

#include "fake_console_host.h"
#include "fake_service_manager.h"
#include "maintenance/log_files.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

QString text(long id)
{
    switch (id) {
    case 702:
        return QStringLiteral("The local log files have been deleted.");
    case 704:
        return QStringLiteral("Clear Log is for the local log.");
    default:
        return QStringLiteral("text %1").arg(id);
    }
}

ConfirmReply yes()
{
    ConfirmReply r;
    r.answer = ConfirmReply::Answer::Yes;
    return r;
}

class LogFilesTest : public ::testing::Test
{
public:
    LogFilesTest()
    {
        LogFiles::Hooks hooks;
        hooks.confirmContext = [this] {
            return ConfirmContext{dir.filePath(QStringLiteral("options.ini")),
                                  QStringLiteral("Event Log"), text, &host};
        };
        hooks.databaseChosen = [this] { return database; };
        hooks.logPath = [this] { return logPath; };
        hooks.serviceName = [this]() -> QString& { return serviceName; };
        hooks.clearLocalList = [this] { steps << QStringLiteral("clear list"); };
        hooks.releaseLocalList = [this] { steps << QStringLiteral("release list"); };
        hooks.reopenLocalList = [this] {
            steps << QStringLiteral("reopen list");
            if (QGuiApplication::overrideCursor())
                steps << QStringLiteral("(busy)");
        };
        hooks.letEventsRun = [] {};
        hooks.writeDebug = [this](const QString& l) { steps << l; };
        files = std::make_unique<LogFiles>(services, clock, std::move(hooks));
    }

    // A table and its memo file beside it, as the event service writes them.
    void writeLog(const QString& table = QStringLiteral("QUOR_LOG.DBF"),
                  const QString& memo = QStringLiteral("QUOR_LOG.FPT"))
    {
        logPath = dir.filePath(table);
        for (const QString& name : {table, memo}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }
    void addService(const QString& name, ServiceState state)
    {
        FakeService s;
        s.name = name;
        s.state = state;
        services.add(s);
    }
    // The folder's files, by name.
    QString folder() const
    {
        return QDir(dir.path()).entryList(QDir::Files, QDir::Name).join(QLatin1Char(' '));
    }

    QTemporaryDir dir;
    FakeConsoleHost host;
    FakeServiceClock clock;
    FakeServiceManager services{clock};
    bool database = false;
    QString logPath;
    QString serviceName;
    QStringList steps;
    std::unique_ptr<LogFiles> files;
};

} // namespace

TEST_F(LogFilesTest, DeletingStopsTheServiceAroundTheDeletionAndPutsTheListBack)
{
    // Given a running service and its log
    addService(QStringLiteral("Quor Event Bus"), ServiceState::Running);
    serviceName = QStringLiteral("Quor Event Bus");
    writeLog();
    host.confirmReplies = {yes()};
    // When Delete Log is answered Yes
    files->DeleteLogs();
    // Then the list lets go, the files go while the service is stopped, and
    // the list comes back with the service
    EXPECT_EQ(steps.join(QStringLiteral(", ")),
              QStringLiteral("Deleting log files., release list, reopen list, (busy)"));
    EXPECT_EQ(services.requests().filter(QRegularExpression(QStringLiteral("^(stop|start) "))),
              (QStringList{"stop Quor Event Bus", "start Quor Event Bus"}));
    EXPECT_EQ(folder(), QString());
    EXPECT_EQ(host.messages, QStringList{"Event Log|The local log files have been deleted."});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(LogFilesTest, AFailedDeletionPutsBackWhatItTookAndSaysWhy)
{
    // Given a running service and a log whose table is read-only
    addService(QStringLiteral("Quor Event Bus"), ServiceState::Running);
    serviceName = QStringLiteral("Quor Event Bus");
    writeLog();
    QFile::setPermissions(logPath, QFileDevice::ReadOwner);
    host.confirmReplies = {yes()};
    // When Delete Log is answered Yes
    files->DeleteLogs();
    // Then nothing is deleted, the service runs again, the list is back and
    // the failure is one debug line and the message
    EXPECT_EQ(folder(), QStringLiteral("QUOR_LOG.DBF QUOR_LOG.FPT"));
    EXPECT_EQ(services.service(QStringLiteral("Quor Event Bus")).state, ServiceState::Running);
    EXPECT_EQ(steps.join(QStringLiteral(", ")),
              QStringLiteral("Deleting log files., release list, reopen list, (busy), "
                             "ERROR 250 - 75 - ") +
                  logPath + QStringLiteral(" is read-only; the log was not deleted."));
    EXPECT_EQ(host.messages,
              QStringList{QStringLiteral("Event Log|") + logPath +
                          QStringLiteral(" is read-only; the log was not deleted.")});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(LogFilesTest, ATableWithoutItsMemoIsDeletedAndTheMissingMemoIsTheFailure)
{
    // Given a running service and a table whose memo file is gone
    addService(QStringLiteral("Quor Event Bus"), ServiceState::Running);
    serviceName = QStringLiteral("Quor Event Bus");
    writeLog();
    QFile::remove(dir.filePath(QStringLiteral("QUOR_LOG.FPT")));
    host.confirmReplies = {yes()};
    // When Delete Log is answered Yes
    files->DeleteLogs();
    // Then the table is gone, the service runs again, the list is back, and
    // the missing memo is the failure: its line and its message, not 702
    const QString why =
        QStringLiteral("The table ") + logPath + QStringLiteral(" was deleted; its memo file ") +
        dir.filePath(QStringLiteral("QUOR_LOG.FPT")) + QStringLiteral(" is missing.");
    EXPECT_EQ(folder(), QString());
    EXPECT_EQ(services.requests().filter(QRegularExpression(QStringLiteral("^(stop|start) "))),
              (QStringList{"stop Quor Event Bus", "start Quor Event Bus"}));
    EXPECT_EQ(steps.join(QStringLiteral(", ")),
              QStringLiteral("Deleting log files., release list, reopen list, (busy), "
                             "ERROR 250 - 53 - ") +
                  why);
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Event Log|") + why});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(LogFilesTest, NoToTheQuestionTouchesNothing)
{
    writeLog();
    for (auto run : {&LogFiles::DeleteLogs, &LogFiles::ClearLogs}) {
        // Given a No to the question, when the command runs, then nothing
        // happens but the question
        host.confirmReplies.clear();
        (files.get()->*run)();
        EXPECT_TRUE(steps.isEmpty()) << steps.join(", ").toStdString();
    }
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_EQ(folder(), QStringLiteral("QUOR_LOG.DBF QUOR_LOG.FPT"));
}

TEST_F(LogFilesTest, ClearingHidesTheLocalEventsAndIsNoQuestionForTheDatabase)
{
    // Given the local store, when Clear Log is answered Yes, then the list
    // is cleared and the files stay
    writeLog();
    host.confirmReplies = {yes()};
    files->ClearLogs();
    EXPECT_EQ(steps, QStringList{"clear list"});
    EXPECT_EQ(folder(), QStringLiteral("QUOR_LOG.DBF QUOR_LOG.FPT"));
    // Given the database store, then it is a message and no question
    database = true;
    steps.clear();
    host.questions.clear();
    files->ClearLogs();
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_EQ(host.messages.last(), QStringLiteral("Event Log|Clear Log is for the local log."));
}

TEST_F(LogFilesTest, OnlyTheTablesOwnFilesAreDeletedAndOnlyWhenBothMayBe)
{
    struct Case {
        const char* name;
        std::function<void(LogFilesTest&)> given;
        const char* left;  // the folder's files afterwards
        const char* error; // the failure, "" for none
    };
    const Case cases[] = {
        {"the table and its memo", [](LogFilesTest& t) { t.writeLog(); }, "", ""},
        {"a lower-case memo, not another table's",
         [](LogFilesTest& t) {
             t.writeLog(QStringLiteral("events.dbf"), QStringLiteral("events.fpt"));
             QFile f(t.dir.filePath(QStringLiteral("QUOR_LOG.FPT")));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         "QUOR_LOG.FPT", ""},
        {"no table at all", [](LogFilesTest& t) { t.logPath = t.dir.filePath("QUOR_LOG.DBF"); }, "",
         ""},
        {"no path", [](LogFilesTest& t) { t.logPath.clear(); }, "", ""},
        {"a table without its memo",
         [](LogFilesTest& t) {
             t.writeLog();
             QFile::remove(t.dir.filePath(QStringLiteral("QUOR_LOG.FPT")));
         },
         "",
         "53 - The table %1/QUOR_LOG.DBF was deleted; its memo file %1/QUOR_LOG.FPT is missing."},
        {"a read-only table without its memo",
         [](LogFilesTest& t) {
             t.writeLog();
             QFile::remove(t.dir.filePath(QStringLiteral("QUOR_LOG.FPT")));
             QFile::setPermissions(t.logPath, QFileDevice::ReadOwner);
         },
         "QUOR_LOG.DBF", "75 - %1/QUOR_LOG.DBF is read-only; the log was not deleted."},
        {"a link to nowhere in place of the memo",
         [](LogFilesTest& t) {
             t.writeLog(QStringLiteral("QUOR_LOG.DBF"), QStringLiteral("other.FPT"));
             QFile::remove(t.dir.filePath(QStringLiteral("other.FPT")));
             QFile::link(t.dir.filePath(QStringLiteral("other.FPT")),
                         t.dir.filePath(QStringLiteral("QUOR_LOG.FPT")));
         },
         "QUOR_LOG.DBF", "75 - %1/QUOR_LOG.FPT is not a log file."}, // (the link lists as no file)
        {"a link in place of the table",
         [](LogFilesTest& t) {
             t.writeLog(QStringLiteral("real.DBF"), QStringLiteral("QUOR_LOG.FPT"));
             QFile::link(t.dir.filePath(QStringLiteral("real.DBF")),
                         t.dir.filePath(QStringLiteral("QUOR_LOG.DBF")));
             t.logPath = t.dir.filePath(QStringLiteral("QUOR_LOG.DBF"));
         },
         "QUOR_LOG.DBF QUOR_LOG.FPT real.DBF", "75 - %1/QUOR_LOG.DBF is not a log file."},
        {"a link in place of the memo",
         [](LogFilesTest& t) {
             t.writeLog(QStringLiteral("QUOR_LOG.DBF"), QStringLiteral("other.FPT"));
             QFile::link(t.dir.filePath(QStringLiteral("other.FPT")),
                         t.dir.filePath(QStringLiteral("QUOR_LOG.FPT")));
         },
         "QUOR_LOG.DBF QUOR_LOG.FPT other.FPT", "75 - %1/QUOR_LOG.FPT is not a log file."},
        {"a read-only memo",
         [](LogFilesTest& t) {
             t.writeLog();
             QFile::setPermissions(t.dir.filePath(QStringLiteral("QUOR_LOG.FPT")),
                                   QFileDevice::ReadOwner);
         },
         "QUOR_LOG.DBF QUOR_LOG.FPT",
         "75 - %1/QUOR_LOG.FPT is read-only; the log was not deleted."},
    };
    for (const Case& c : cases) {
        LogFilesTest& t = *this;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::System)) {
            QFile::setPermissions(dir.filePath(name),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::remove(dir.filePath(name));
        }
        // Given the folder's files
        c.given(t);
        // When the log's files are deleted
        QString error;
        try {
            LogFiles::deleteLogFiles(logPath);
        } catch (const ComponentError& e) {
            error = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
        }
        // Then what is left and the failure are as the case says
        EXPECT_EQ(folder() + QStringLiteral(" | ") + error,
                  QLatin1String(c.left) + QStringLiteral(" | ") +
                      QString::fromUtf8(c.error).replace(QStringLiteral("%1"), dir.path()))
            << c.name;
    }
}

TEST_F(LogFilesTest, TheLoadOffersToStartEachStoppedService)
{
    // Given two installed services, stopped, and a Yes for the first only
    addService(QStringLiteral("Quor Event Bus"), ServiceState::Stopped);
    addService(QStringLiteral("VUDURAVE"), ServiceState::Stopped);
    host.confirmReplies = {yes()};
    // When the offer is made with a status label
    files->OfferServiceStart(&host);
    // Then the first starts, with the label saying so, and the second stays
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_EQ(services.service(QStringLiteral("Quor Event Bus")).state, ServiceState::Running);
    EXPECT_EQ(services.service(QStringLiteral("VUDURAVE")).state, ServiceState::Stopped);
    EXPECT_EQ(host.captions, (QStringList{"text 501", ""}));
    EXPECT_EQ(serviceName, QStringLiteral("VUDURAVE"));
}
