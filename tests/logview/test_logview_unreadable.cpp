// logview over local tables holding records that cannot be read: the rows
// stay, JSON marks them, and standard error says in one line how many there
// are and which, where the debug log has a failure line for each.

#include "logview_test_support.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdint>
#include <random>
#include <sys/types.h>

namespace
{

std::uint32_t le(const QByteArray& bytes, int at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

class LogviewUnreadableTest : public LogviewTest
{
protected:
    // Appends records of random bytes (with a blank deletion flag, so that
    // they pass for records) behind the table's records and raises the
    // header's count over them, as a writer that died mid-record leaves it.
    void appendGarbage(int records)
    {
        QFile file(tablePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray header = file.read(12);
        const std::uint32_t count = le(header, 4, 4);
        const std::uint32_t headerLength = le(header, 8, 2);
        const std::uint32_t recordLength = le(header, 10, 2);
        std::mt19937 random(20270103);
        QByteArray garbage(qsizetype(records) * recordLength, Qt::Uninitialized);
        for (char& c : garbage)
            c = char(random() & 0xFF);
        for (int r = 0; r < records; ++r)
            garbage[qsizetype(r) * recordLength] = ' ';
        ASSERT_TRUE(file.seek(headerLength + qint64(count) * recordLength));
        ASSERT_EQ(file.write(garbage), garbage.size());
        const std::uint32_t raised = count + std::uint32_t(records);
        const char bytes[4] = {char(raised & 0xFF), char((raised >> 8) & 0xFF),
                               char((raised >> 16) & 0xFF), char(raised >> 24)};
        ASSERT_TRUE(file.seek(4));
        ASSERT_EQ(file.write(bytes, 4), 4);
    }

    // Fills every byte of the records but their deletion flag with 0xFF: no
    // field of them reads.
    void spoil(const std::vector<int>& recordNumbers)
    {
        QFile file(tablePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray header = file.read(12);
        const std::uint32_t headerLength = le(header, 8, 2);
        const std::uint32_t recordLength = le(header, 10, 2);
        for (int record : recordNumbers) {
            ASSERT_TRUE(file.seek(headerLength + qint64(record - 1) * recordLength + 1));
            const QByteArray spoilt(recordLength - 1, '\xFF');
            ASSERT_EQ(file.write(spoilt), spoilt.size());
        }
    }
};

// The objects of a JSON array that carry "unreadable": true, and whether
// every value of theirs but the pairs is empty.
struct JsonMarks {
    int marked = 0;
    int others = 0;
    bool markedAreEmpty = true;
};

JsonMarks jsonMarks(const QByteArray& json)
{
    JsonMarks marks;
    for (const QJsonValue& value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject object = value.toObject();
        if (!object.contains(QStringLiteral("unreadable"))) {
            ++marks.others;
            continue;
        }
        marks.marked += object.value(QStringLiteral("unreadable")) == QJsonValue(true);
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() != QLatin1String("unreadable") && it.key() != QLatin1String("pairs") &&
                !it.value().toString().isEmpty())
                marks.markedAreEmpty = false;
        }
    }
    return marks;
}

} // namespace

// Each command that prints rows prints the unreadable ones as empty rows,
// marked in JSON, and tells of them in one line on standard error; the
// debug log keeps each failure line.
TEST_F(LogviewUnreadableTest, RowsThatCannotBeReadArePrintedMarkedAndToldOfInOneLine)
{
    struct Table {
        const char* what;
        std::function<void()> make;
        int events;
        int unreadable;
        const char* told;
    };
    const std::vector<Table> tables = {
        {"six records of random bytes behind a raised header count",
         [this] {
             simulate(20);
             appendGarbage(6);
         },
         26, 6,
         "logview: 6 records could not be read and show as empty rows: records 21, 22, 23, 24, "
         "25 and 1 more (--debug-log keeps the reason of each)"},
        {"a table where a few records are bad",
         [this] {
             simulate(30);
             spoil({19, 7});
         },
         30, 2,
         "logview: 2 records could not be read and show as empty rows: records 7, 19 "
         "(--debug-log keeps the reason of each)"},
        {"one bad record",
         [this] {
             simulate(5);
             spoil({3});
         },
         5, 1,
         "logview: 1 record could not be read and shows as an empty row: record 3 "
         "(--debug-log keeps the reason)"},
    };
    struct Command {
        QStringList args;
        bool json;
        bool pairs;
    };
    const std::vector<Command> commands = {
        {{QStringLiteral("list")}, false, false},
        {{QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json")}, true, false},
        {{QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")},
         true,
         true},
        {{QStringLiteral("export")}, false, true},
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.what);
        QFile::remove(tablePath());
        QFile::remove(dir.filePath(QStringLiteral("log/QUOR_LOG.FPT")));
        table.make();
        for (const Command& command : commands) {
            SCOPED_TRACE(command.args.join(QLatin1Char(' ')).toStdString());
            const QString debugLog = dir.filePath(QStringLiteral("debug.log"));
            QFile::remove(debugLog);
            const LogviewRun r =
                run(command.args + QStringList{QStringLiteral("--debug-log"), debugLog});
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(r.errLines(), QStringList(QLatin1String(table.told)));
            if (command.json) {
                const JsonMarks marks = jsonMarks(r.out);
                EXPECT_EQ(marks.marked, table.unreadable);
                EXPECT_EQ(marks.others, table.events - table.unreadable);
                EXPECT_TRUE(marks.markedAreEmpty);
            } else if (!command.pairs) {
                // A header line, then every row: the unreadable ones empty.
                const QList<QByteArray> lines = r.out.split('\n');
                EXPECT_EQ(lines.size(), table.events + 2);
                EXPECT_EQ(lines.count(QByteArray(8, '\t')), table.unreadable);
            }
            QFile file(debugLog);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_GE(file.readAll().count(" ERROR 180 - "), table.unreadable);
        }
    }

    // With the debug log on standard error every line is there, and the
    // one line too.
    const LogviewRun all =
        run({QStringLiteral("list"), QStringLiteral("--debug-log"), QStringLiteral("-")});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.errLines().filter(QStringLiteral("ERROR 180 - ")).size(), 1);
    EXPECT_TRUE(all.errLines().contains(QLatin1String(tables.back().told)));
}

// tail prints an unreadable record when it comes, as an empty row marked in
// JSON, and tells of the records of each look at the table in one line.
TEST_F(LogviewUnreadableTest, TailTellsOfTheUnreadableRecordsOfEachLookInOneLine)
{
    simulate(10);
    appendGarbage(3);
    writeOptions("[General]\nRefresh=0.2\n");
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(logviewProgram(),
            withComponent({QStringLiteral("tail"), QStringLiteral("--lines"), QStringLiteral("5"),
                           QStringLiteral("--format"), QStringLiteral("json")}));
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    QByteArray err;
    // waitForReadyRead waits for the channel being read.
    const auto readUntil = [&](QProcess::ProcessChannel channel, const auto& done) {
        p.setReadChannel(channel);
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            out += p.readAllStandardOutput();
            err += p.readAllStandardError();
        }
    };
    readUntil(QProcess::StandardOutput, [&] { return out.count('\n') >= 5; });
    readUntil(QProcess::StandardError, [&] { return err.contains('\n'); });
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    out += p.readAllStandardOutput();
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0);

    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 5) << out.toStdString();
    int marked = 0;
    for (const QByteArray& line : lines)
        marked += QJsonDocument::fromJson(line).object().value(QStringLiteral("unreadable")) ==
                  QJsonValue(true);
    EXPECT_EQ(marked, 3);
    EXPECT_EQ(QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList(QStringLiteral("logview: 3 records could not be read and show as empty "
                                         "rows: records 11, 12, 13 (--debug-log keeps the "
                                         "reason of each)")));
}
