// The local list in date order over a table whose record order is not the
// date order, written by python3-dbf rather than by our own writer: late
// records (older than the first one) at the end, newer ones in the middle,
// equal dates, a leap day, midnight. Every way of reaching an event by its
// row (logview list, show, tool --row, tail, the in-process list, its
// grouping and its refresh) must name the same events.

#include "logview_test_support.h"
#include "output_format.h"
#include "platform/grid.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <sys/types.h>

namespace
{

// One record: its date, severity code and the number in its texts.
struct Dated {
    const char* date; // ISO, local time
    int severity;
    int number;
};

// Record order 1 to 8; the date order is 3 5 2 7 1 4 6 8.
const Dated kTable[] = {
    {"2024-03-01T10:00:00", 0, 1}, {"2024-03-01T12:00:00", 9, 2},
    {"2024-03-02T09:00:00", 5, 3}, // newer than those around it
    {"2024-02-29T00:00:00", 2, 4}, // a leap day at midnight, older than the first
    {"2024-03-01T12:00:00", 9, 5}, // the same date as record 2
    {"2024-02-28T23:59:59", 0, 6}, {"2024-03-01T11:00:00", 5, 7},
    {"2024-02-27T08:00:00", 2, 8}, // the oldest, at the end
};

// Appended later: a new event and one that arrives late.
const Dated kLater[] = {
    {"2024-03-03T08:00:00", 5, 9},
    {"2024-02-28T12:00:00", 0, 10},
};

class LogviewDateOrderTest : public LogviewTest
{
protected:
    // Writes (or appends to) the table with python3-dbf; false when python3
    // or the module is missing, which skips the test.
    bool writeTable(const std::vector<Dated>& records, bool append)
    {
        QJsonArray rows;
        for (const Dated& d : records)
            rows.append(QJsonArray{QString::fromLatin1(d.date), d.severity, d.number});
        const QString script = QStringLiteral(R"(
import sys, json, datetime, dbf
path, mode, rows = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
if mode == 'create':
    t = dbf.Table(path, 'evtDate T; evtID C(20); evtType N(3,0); evtCat C(30); '
                  'evtDesc C(60); evtSev N(3,0); evtSubj C(40); evtName C(40); evtRefID C(40); '
                  'evtADesc C(40); evtAVer C(10); evtBlob M', dbf_type='vfp', codepage='cp1252')
else:
    t = dbf.Table(path)
t.open(dbf.READ_WRITE)
for date, sev, n in rows:
    t.append((datetime.datetime.fromisoformat(date), '1001-01-10', 0, 'Authentication',
              'event %d' % n, sev, 'subject %d' % n, 'name %d' % n, 'R-%d' % n, 'Agent', '2.1',
              '<evt><NVP><N>UserName</N><V>user%d</V></NVP></evt>' % n))
t.close()
)");
        QProcess writer;
        writer.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), script, tablePath(),
                      append ? QStringLiteral("append") : QStringLiteral("create"),
                      QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});
        if (!writer.waitForFinished(60000) || writer.exitStatus() != QProcess::NormalExit)
            return false;
        const QByteArray error = writer.readAllStandardError();
        if (error.contains("ModuleNotFoundError") || error.contains("No such file"))
            return false;
        EXPECT_EQ(writer.exitCode(), 0) << error.toStdString();
        return writer.exitCode() == 0;
    }
    bool writeTable() { return writeTable({std::begin(kTable), std::end(kTable)}, false); }
    bool appendLater() { return writeTable({std::begin(kLater), std::end(kLater)}, true); }

    // The event numbers of the list's rows, "g" for a group row, from the
    // in-process component.
    static std::string numbers(LogViewer& v)
    {
        std::string s;
        for (int r = 1; r <= v.listRowCount(); ++r) {
            if (!s.empty())
                s += ' ';
            if (v.listRowDataPosition(r) == 0) {
                s += 'g';
                continue;
            }
            s += numberIn(v.listRow(r, true).value(4));
        }
        return s;
    }
    // The event numbers of logview's TSV lines after the header.
    static std::string numbers(const LogviewRun& run)
    {
        std::string s;
        const QStringList lines = run.outLines();
        for (qsizetype i = 1; i < lines.size(); ++i)
            s += (s.empty() ? "" : " ") + numberIn(lines[i].split(QLatin1Char('\t')).value(4));
        return s;
    }
    static std::string numberIn(const QString& description)
    {
        return description.section(QLatin1Char(' '), 1).toStdString();
    }
};

} // namespace

TEST_F(LogviewDateOrderTest, ListShowAndToolNameTheEventsInDateOrder)
{
    if (!writeTable())
        GTEST_SKIP() << "python3-dbf is not installed";
    const auto component = inProcess();
    LogViewer& v = *component->viewer;
    EXPECT_EQ(numbers(v), "3 5 2 7 1 4 6 8");

    const LogviewRun list = run({QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(numbers(list), "3 5 2 7 1 4 6 8");
    // The leap day at midnight shows its date alone.
    const QString leapDay = list.outLines().value(6).section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(leapDay.contains(QStringLiteral("29")) && !leapDay.contains(QLatin1Char(':')))
        << leapDay.toStdString();

    const LogviewRun limited =
        run({QStringLiteral("list"), QStringLiteral("--limit"), QStringLiteral("3")});
    EXPECT_EQ(numbers(limited), "3 5 2");

    // The page of a row is that row's event, with the pairs of its own record.
    struct Row {
        int row;
        int number;
    };
    for (const Row& r : {Row{1, 3}, Row{4, 7}, Row{8, 8}}) {
        SCOPED_TRACE("row " + std::to_string(r.row));
        const QString page = component->page(r.row);
        EXPECT_TRUE(page.contains(QStringLiteral("event %1").arg(r.number)));
        EXPECT_TRUE(page.contains(QStringLiteral("user%1").arg(r.number)));
        const LogviewRun show = run({QStringLiteral("show"), QString::number(r.row)});
        EXPECT_EQ(show.exitCode, 0);
        EXPECT_EQ(show.out, page.toUtf8());
    }

    // The support export of row 4 writes record 7.
    const LogviewRun tool = run({QStringLiteral("tool"), QStringLiteral("ID_SupportExport"),
                                 QStringLiteral("--row"), QStringLiteral("4")});
    EXPECT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    QFile support(consoleDir() + QStringLiteral("/support.log"));
    ASSERT_TRUE(support.open(QIODevice::ReadOnly));
    const QByteArray dump = support.readAll();
    EXPECT_TRUE(dump.contains("event 7")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("user7")) << dump.toStdString();
}

TEST_F(LogviewDateOrderTest, AWindowSmallerThanTheTableHoldsTheNewestRecordsInDateOrder)
{
    if (!writeTable())
        GTEST_SKIP() << "python3-dbf is not installed";
    writeOptions("[General]\nMaxRead=5\n");
    // Records 4 to 8 by position, then by date.
    const LogviewRun list = run({QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(numbers(list), "5 7 4 6 8");
    const auto component = inProcess();
    EXPECT_EQ(numbers(*component->viewer), "5 7 4 6 8");
    EXPECT_TRUE(component->page(3).contains(QStringLiteral("user4")));
}

TEST_F(LogviewDateOrderTest, GroupingBySeverityGoesByRankWithDateOrderInside)
{
    if (!writeTable())
        GTEST_SKIP() << "python3-dbf is not installed";
    const auto component = inProcess();
    EventGrid& grid = component->viewer->grid();
    grid.setGroupKeys({{5, Qt::AscendingOrder}});
    grid.expandAll();
    // Information 1 6, Low 4 8, Medium 3 7, High 5 2.
    EXPECT_EQ(numbers(*component->viewer), "g 1 6 g 4 8 g 3 7 g 5 2");
    EXPECT_EQ(grid.cellText(DisplayRow(1), 0),
              grid.column(5).caption + QStringLiteral(": Information (2)"));
    EXPECT_EQ(grid.cellText(DisplayRow(10), 0),
              grid.column(5).caption + QStringLiteral(": High (2)"));
    // A sort on severity alone, highest first, keeps newest first inside.
    grid.setGroupKeys({});
    grid.setSortKeys({{5, Qt::DescendingOrder}});
    EXPECT_EQ(numbers(*component->viewer), "5 2 3 7 4 8 1 6");
}

// A refresh places a new event and a late one by their dates with Resort
// "1", and keeps the selected event; with Resort "0" both wait at the end.
TEST_F(LogviewDateOrderTest, ARefreshPlacesNewAndLateEventsByTheirDatesOrAtTheEnd)
{
    struct Case {
        const char* resort;
        const char* order;
    };
    for (const Case& c : {Case{"1", "9 3 5 2 7 1 4 6 10 8"}, Case{"0", "3 5 2 7 1 4 6 8 9 10"}}) {
        SCOPED_TRACE(std::string("Resort ") + c.resort);
        if (!writeTable())
            GTEST_SKIP() << "python3-dbf is not installed";
        writeOptions(QByteArray("[General]\nResort=") + c.resort + "\n");
        {
            const auto component = inProcess();
            LogViewer& v = *component->viewer;
            ASSERT_TRUE(v.selectListRow(4)); // event 7
            if (!appendLater())
                GTEST_SKIP() << "python3-dbf is not installed";
            v.RefreshLocal();
            EXPECT_EQ(numbers(v), c.order);
            EXPECT_EQ(numberIn(v.listRow(v.grid().currentRow(), true).value(4)), "7");
            // What the user sorts next puts the waiting rows in their places.
            v.grid().setSortKeys({{0, Qt::DescendingOrder}});
            EXPECT_EQ(numbers(v), "9 3 5 2 7 1 4 6 10 8");
        }
        QFile::remove(tablePath());
        QFile::remove(dir.filePath(QStringLiteral("log/QUOR_LOG.FPT")));
    }
}

// tail prints each event the refresh adds when it arrives, a late one too,
// though the list sorts it among the older events.
TEST_F(LogviewDateOrderTest, TailPrintsALateEventWhenItArrives)
{
    if (!writeTable())
        GTEST_SKIP() << "python3-dbf is not installed";
    writeOptions("[General]\nRefresh=0.2\n");
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(logviewProgram(), withComponent({QStringLiteral("tail"), QStringLiteral("--debug-log"),
                                             QStringLiteral("-")}));
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    QByteArray err;
    const auto readUntil = [&](const auto& done) {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
            err += p.readAllStandardError();
        }
    };
    readUntil([&] { return err.contains("Loading data complete."); });
    ASSERT_TRUE(err.contains("Loading data complete.")) << err.toStdString();
    if (!appendLater())
        GTEST_SKIP() << "python3-dbf is not installed";
    readUntil([&] { return out.count('\n') >= 2; });
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    out += p.readAllStandardOutput();
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_GE(lines.size(), 2) << out.toStdString();
    EXPECT_TRUE(lines[0].contains("event 9")) << out.toStdString();
    EXPECT_TRUE(lines[1].contains("event 10")) << out.toStdString();
}
