// logview's filter options on both stores: what it prints is what the
// component built in this process shows under the same filter.

#include "../odbc/odbc_test_db.h"
#include "logview_test_support.h"
#include "output_format.h"
#include "simulator/event_generator.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace
{

// Compares the logview process with a component living in the test process: both read the same
// store, and the bytes printed under a filter must equal the component's matching rows. Order
// matters: events have to be written before a side that should load them starts, and where
// setListFilter is used the expected rows are read after it has narrowed the list. The database
// fixture repeats the comparison on a date range, once per backend. Expected text is matched as a
// whole, so the order of rows counts too.
QByteArray tsv(const QStringList& captions, const QList<QStringList>& rows)
{
    QByteArray out = tsvLine(captions);
    for (const QStringList& row : rows)
        out += tsvLine(row);
    return out;
}

class LogviewFilterTest : public LogviewTest
{
protected:
    // A word of a category that some but not all rows have.
    static QString someCategory(const QList<QStringList>& rows, int column)
    {
        // Takes the first word of a row's category, so "Device control" gives "Device", and counts
        // the rows that hold it in whatever column, ignoring case. A word found in every row is
        // passed over because filtering by it would drop nothing; an empty or very short one falls
        // to the size check.
        for (const QStringList& r : rows) {
            const QString word = r.at(column).section(QLatin1Char(' '), 0, 0);
            const auto with = std::count_if(rows.begin(), rows.end(), [&](const QStringList& x) {
                return x.join(QLatin1Char('\t')).contains(word, Qt::CaseInsensitive);
            });
            if (word.size() > 3 && with > 0 && with < rows.size())
                return word;
        }
        // Empty when no category divides the rows; the caller has to check for it before
        // filtering.
        return QString();
    }
};

TEST_F(LogviewFilterTest, ListAndExportShowTheLocalListUnderTheFilter)
{
    simulate(400);
    const auto component = inProcess();
    ASSERT_TRUE(component->started);
    LogViewer& v = *component->viewer;
    const int categoryColumn =
        static_cast<int>(v.listColumnKeys(false).indexOf(QStringLiteral("Category")));
    // Upper case makes the comparison depend on case-insensitive matching, as the rows themselves
    // hold the word in the generator's spelling.
    const QString word = someCategory(component->rows(false), categoryColumn).toUpper();
    ASSERT_FALSE(word.isEmpty());
    // Each event's pairs by its record key, as the unfiltered list reads them.
    const auto pairsOf = [&v](int row) {
        QStringList out;
        QList<QPair<QString, QString>> pairs;
        v.readListRowPairs(row, pairs);
        for (const auto& [name, value] : pairs)
            out << name + QLatin1Char('=') + value;
        return out.join(QLatin1Char(';')).toStdString();
    };
    // The record key serves as the index because row numbers are dealt out again once the filter
    // hides rows: row 1 may then be a different event.
    QHash<QString, std::string> pairsByKey;
    for (int row = 1; row <= v.listRowCount(); ++row)
        pairsByKey.insert(v.listRowRecordKey(row), pairsOf(row));
    // The same minute is given to the process further down as text, once with a space and once
    // with a T between date and time. The null QDateTime passed as the other bound leaves the end
    // open.
    const QDateTime since(QDate(2024, 3, 1), QTime(8, 1));
    const InspectionResult filtered = v.setListFilter(
        word, {QStringLiteral("high"), QStringLiteral("low")}, since, QDateTime(), 30000);
    ASSERT_TRUE(filtered.done) << filtered.error.toStdString();
    // Under the filter a row's pairs are still its own event's.
    for (int row = 1; row <= v.listRowCount(); ++row) {
        const QString key = v.listRowRecordKey(row);
        EXPECT_EQ(pairsOf(row), pairsByKey.value(key))
            << "row " << row << ", record " << key.toStdString();
    }
    // Read after setListFilter, so these are the narrowed rows. The check for emptiness keeps the
    // loop below from passing without having looked at a row.
    const QList<QStringList> expected = component->rows(false);
    ASSERT_FALSE(expected.isEmpty());
    const int severityColumn =
        static_cast<int>(v.listColumnKeys(false).indexOf(QStringLiteral("Severity")));
    for (const QStringList& r : expected) {
        EXPECT_TRUE(r.join(QLatin1Char('\t')).contains(word, Qt::CaseInsensitive));
        EXPECT_TRUE(r.at(severityColumn) == QLatin1String("High") ||
                    r.at(severityColumn) == QLatin1String("Low"))
            << r.at(severityColumn).toStdString();
    }

    // "High, low" differs from the names given to the component in case and in the space after the
    // comma; both have to be accepted for the output to match.
    const LogviewRun list = run({QStringLiteral("list"), QStringLiteral("--filter"), word,
                                 QStringLiteral("--severity"), QStringLiteral("High, low"),
                                 QStringLiteral("--since"), QStringLiteral("2024-03-01 08:01")});
    ASSERT_TRUE(list.finished);
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(list.out, tsv(v.listColumnCaptions(false), expected));

    // Just the number of events is compared here, since the exported objects have another shape
    // than the list's rows. Output that is not JSON parses to an empty array and so fails against
    // the non-empty expectation.
    const LogviewRun exported = run(
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json"),
         QStringLiteral("--filter"), word, QStringLiteral("--severity"), QStringLiteral("high,low"),
         QStringLiteral("--since"), QStringLiteral("2024-03-01T08:01")});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(exported.out).array().size(), expected.size());

    // A window that ends before the first event leaves nothing.
    const LogviewRun none =
        run({QStringLiteral("list"), QStringLiteral("--until"), QStringLiteral("2024-02-29")});
    // An empty result is a success, not an error, and the caption line is still printed.
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, tsvLine(v.listColumnCaptions(false)));
}

TEST_F(LogviewFilterTest, TailPrintsOnlyTheArrivingEventsThatMatch)
{
    simulate(60);
    writeOptions("[General]\nRefresh=0.2\n");
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(logviewProgram(), withComponent({QStringLiteral("tail"), QStringLiteral("--severity"),
                                             QStringLiteral("information"),
                                             QStringLiteral("--debug-log"), QStringLiteral("-")}));
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    QByteArray err;
    // The default read channel is standard output, so text on standard error does not end
    // waitForReadyRead early. Short waits of 100 ms let the loop pick it up anyway, and the loop
    // also ends if the process dies.
    QDeadlineTimer started(30000);
    while (!err.contains("Loading data complete.") && !started.hasExpired() &&
           p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Loading data complete.")) << err.toStdString();
    // Appended only after the start-up line was seen. Events written earlier could be loaded as
    // part of the existing table and would then not count as arriving.
    simulate(60);

    // The events added that match, as the component shows them.
    const auto component = inProcess();
    LogViewer& v = *component->viewer;
    const QList<QStringList> all = component->rows(false);
    const int severityColumn =
        static_cast<int>(v.listColumnKeys(false).indexOf(QStringLiteral("Severity")));
    int wanted = 0;
    QList<QStringList> expected;
    for (int r = 1; r <= v.listRowCount(); ++r) {
        // The first batch fills data positions 1 to 60, so a position above 60 marks an event of
        // the second batch. Rows count from 1 and the list from 0, hence r - 1.
        if (v.listRowDataPosition(r) > 60 &&
            all.at(r - 1).at(severityColumn) == QLatin1String("Information"))
            expected.append(all.at(r - 1));
    }
    wanted = static_cast<int>(expected.size());
    // With nothing wanted the wait below would end at once and the test would prove nothing.
    ASSERT_GT(wanted, 0);
    QDeadlineTimer deadline(30000);
    while (out.count('\n') < wanted && !deadline.hasExpired() && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    // The loop stops at the wanted number of lines; this pause gives a surplus or repeated line
    // time to arrive, so that the final comparison shows it.
    QTest::qWait(500);
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0);
    // Printed in the order they were written: the rows' data positions.
    QList<QPair<int, QStringList>> byPosition;
    for (int r = 1; r <= v.listRowCount(); ++r) {
        if (v.listRowDataPosition(r) > 60 &&
            all.at(r - 1).at(severityColumn) == QLatin1String("Information"))
            byPosition.append({v.listRowDataPosition(r), all.at(r - 1)});
    }
    // The list is not in writing order, so the matching rows are sorted by position before they
    // are turned into text.
    std::sort(byPosition.begin(), byPosition.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray lines;
    for (const auto& [position, row] : byPosition)
        lines += tsvLine(row);
    EXPECT_EQ(out, lines);
}

TEST_F(LogviewFilterTest, BadFilterOptionsAreUsageErrors)
{
    simulate(5);
    struct Case {
        const char* name;
        QStringList args;
        const char* message;
    };
    // "high," splits into "high" and an empty part, which is refused like an unknown name. The
    // last case has a good value but a command that does not take the option.
    const Case cases[] = {
        {"unknown severity", {"list", "--severity", "urgent"}, "--severity takes"},
        {"empty severity part", {"list", "--severity", "high,"}, "--severity takes"},
        {"bad time", {"list", "--since", "yesterday"}, "--since must be a local time"},
        {"bad minute", {"tail", "--until", "2024-03-01T25:00"}, "--until must be a local time"},
        {"since after until",
         {"export", "--since", "2024-03-02", "--until", "2024-03-01"},
         "--since must not be after --until"},
        {"empty text", {"list", "--filter", ""}, "--filter needs a text"},
        {"not for show", {"show", "1", "--filter", "x"}, "--filter does not apply to show"},
    };
    for (const Case& c : cases) {
        const LogviewRun r = run(c.args);
        // Status 2 stands for a usage error, and standard output stays empty so that a pipe
        // receives no partial result.
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.name;
    }
}

class LogviewOdbcFilterTest : public LogviewTest, public ::testing::WithParamInterface<Backend>
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the steps below use its folder and store path. A
        // skip raised here also keeps the test body from running.
        LogviewTest::SetUp();
        if (const auto why = backendUnavailable(GetParam()))
            GTEST_SKIP() << why->toStdString();
        m_dsnFile = std::make_unique<TestDsnFile>(dir.path());
        m_db = std::make_unique<TestEventDatabase>(GetParam(), *m_dsnFile, dir.path(),
                                                   QStringLiteral("lvlvfilter"));
        // Dates start six days back from now, inside the range of the last seven days that the
        // test asks for.
        m_db->loadGenerated(EventGenerator(5), 1, 60, QDateTime::currentDateTime().addDays(-6));
        // The four values go into one arg call, which fills the places in a single pass; a "%2"
        // inside a value would not be replaced again.
        writeFile(machineStorePath(),
                  QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"ConsolePath\"=\"%1\"\n"
                                 "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                                 "\"Type\"=\"2\"\n\"DSN\"=\"%2\"\n\"UID\"=\"%3\"\n\"PWD\"=\"%4\"\n")
                      .arg(consoleDir(), m_db->dsn(), m_db->uid(), m_db->pwd())
                      .toUtf8());
    }

    // Declared before m_db, which was built from it, and so destroyed after it.
    std::unique_ptr<TestDsnFile> m_dsnFile;
    std::unique_ptr<TestEventDatabase> m_db;
};

TEST_P(LogviewOdbcFilterTest, TheFilterNarrowsTheDateRangeOnTheDatabase)
{
    const auto component = inProcess();
    ASSERT_TRUE(component->started);
    LogViewer& v = *component->viewer;
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(v.findDateRange(today.addDays(-7), today).done);
    v.fetchAllRows(30000);
    const qsizetype inRange = v.listRowCount();
    // Pasted unescaped into a statement, this text would close the string and drop the table.
    // Matched as plain text it fits no row, and the count at the end shows that the 60 events are
    // still there.
    ASSERT_TRUE(v.setListFilter(QStringLiteral("'; drop table evt; --"), {}, {}, {}, 30000).done);
    EXPECT_EQ(v.listRowCount(), 0);
    EXPECT_GT(inRange, 0);
    // Replaces the text filter set before: rows come back, though fewer than the range holds
    // without a filter.
    const InspectionResult filtered = v.setListFilter(
        QString(), {QStringLiteral("high"), QStringLiteral("medium")}, {}, {}, 30000);
    ASSERT_TRUE(filtered.done) << filtered.error.toStdString();
    v.fetchAllRows(30000);
    const QList<QStringList> expected = component->rows(true);
    EXPECT_GT(expected.size(), 0);
    EXPECT_LT(expected.size(), inRange);

    const LogviewRun r =
        run({QStringLiteral("range"), today.addDays(-7).toString(Qt::ISODate),
             today.toString(Qt::ISODate), QStringLiteral("--columns"), QStringLiteral("all"),
             QStringLiteral("--severity"), QStringLiteral("high,medium")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, tsv(v.listColumnCaptions(true), expected));
    EXPECT_EQ(m_db->count(QStringLiteral("evt")), 60);
}

// The backend's name becomes the end of the test's name, so a failure tells which database it
// belongs to.
INSTANTIATE_TEST_SUITE_P(Backends, LogviewOdbcFilterTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             return std::string(backendName(param.param));
                         });

} // namespace
