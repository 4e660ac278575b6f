// logview run as a process against the database store: SQLite always,
// PostgreSQL when the throwaway cluster's variables are set. Its rows and
// pages are compared with a component built in this process over the same
// data source.

#include "../odbc/odbc_test_db.h"
#include "logview_test_support.h"
#include "output_format.h"
#include "simulator/event_generator.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <csignal>

namespace
{

// Each test gets its own database, filled with thirty generated events, and a settings file that
// points logview at it. The tests then run logview as a process and, for the most part, compare
// its output byte for byte with what a component built here gives over the same data. The settings
// file has to be written before either side starts, so useDataSource belongs in SetUp, and a test
// that calls it again changes the source for the runs that follow.
class LogviewOdbcTest : public LogviewTest, public ::testing::WithParamInterface<Backend>
{
protected:
    void SetUp() override
    {
        LogviewTest::SetUp();
        // A skip in SetUp also keeps the test body from running, so no test meets the null
        // m_dsnFile and m_db that this early return leaves behind.
        if (const auto why = backendUnavailable(GetParam()))
            GTEST_SKIP() << why->toStdString();
        m_dsnFile = std::make_unique<TestDsnFile>(dir.path());
        m_db = std::make_unique<TestEventDatabase>(GetParam(), *m_dsnFile, dir.path(),
                                                   QStringLiteral("lvlogview"));
        // Inside the list's default range, the last 30 days.
        m_db->loadGenerated(EventGenerator(5), 1, 30, QDateTime::currentDateTime().addDays(-3));
        useDataSource(m_db->dsn(), m_db->uid(), m_db->pwd());
    }

    void useDataSource(const QString& dsn, const QString& uid, const QString& pwd)
    {
        // The four values go in through one arg call, which replaces all the places in a single
        // pass. With chained calls, a percent sign and digit inside a path or password could be
        // taken for a later place.
        writeFile(machineStorePath(),
                  QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"ConsolePath\"=\"%1\"\n"
                                 "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                                 "\"Type\"=\"2\"\n\"DSN\"=\"%2\"\n\"UID\"=\"%3\"\n\"PWD\"=\"%4\"\n")
                      .arg(consoleDir(), dsn, uid, pwd)
                      .toUtf8());
    }

    // The same component built in this process, on the same database.
    std::unique_ptr<InProcessComponent> databaseComponent() { return inProcess(); }

    // Declared before m_db, which is constructed from it. Members are destroyed in reverse order,
    // so the database object goes first and the DSN file outlives it.
    std::unique_ptr<TestDsnFile> m_dsnFile;
    std::unique_ptr<TestEventDatabase> m_db;
};

TEST_P(LogviewOdbcTest, ListSortsByTheKeysJsonNamesAndRefusesAnUnknownKey)
{
    // Here evtDate carries no direction, while the export below spells out asc. Both must pass the
    // same check, which pins ascending as the default.
    const LogviewRun sorted =
        run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--sort"), QStringLiteral("evtSeverity:desc,evtDate")});
    ASSERT_EQ(sorted.exitCode, 0) << sorted.err.toStdString();
    EXPECT_TRUE(sortedBySeverityThenDate(sorted.out));
    const LogviewRun exported =
        run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--sort"), QStringLiteral("evtSeverity:desc,evtDate:asc")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(sortedBySeverityThenDate(exported.out));
    // One value has an unknown key, the other a known key with an unknown direction. Either must
    // end with exit code 2 and nothing on standard output, so a script never takes an unsorted
    // list for a sorted one.
    for (const QString& bad : {QStringLiteral("evtBogus"), QStringLiteral("evtDate:up")}) {
        const LogviewRun refused = run({QStringLiteral("list"), QStringLiteral("--sort"), bad});
        EXPECT_EQ(refused.exitCode, 2) << bad.toStdString() << ": " << refused.err.toStdString();
        EXPECT_EQ(refused.out, QByteArray());
    }
}

TEST_P(LogviewOdbcTest, ListAndShowPrintWhatTheDatabaseListHolds)
{
    const auto component = databaseComponent();
    ASSERT_TRUE(component);
    LogViewer& v = *component->viewer;
    ASSERT_EQ(v.listRowCount(), 30);

    // No --format is given, so this also pins tab-separated text as the default. The expected
    // bytes are the caption line followed by one line per row, with the flag true on the
    // component's side matching --columns all.
    const LogviewRun tsv =
        run({QStringLiteral("list"), QStringLiteral("--columns"), QStringLiteral("all")});
    EXPECT_EQ(tsv.exitCode, 0) << tsv.err.toStdString();
    QByteArray expected = tsvLine(v.listColumnCaptions(true));
    for (const QStringList& row : component->rows(true))
        expected += tsvLine(row);
    EXPECT_EQ(tsv.out, expected);

    const LogviewRun json =
        run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_JSON_PARSES(json.out);
    EXPECT_EQ(QJsonDocument::fromJson(json.out).array().size(), 30);

    // Rows count from 1, so these are the first and the last of the thirty.
    for (int row : {1, 30}) {
        const QString page = component->page(row);
        const LogviewRun show = run({QStringLiteral("show"), QString::number(row)});
        // A row without a page gives exit code 3. The next check then expects empty output as
        // well, because the page text it compares with is empty.
        EXPECT_EQ(show.exitCode, page.isEmpty() ? 3 : 0) << show.err.toStdString();
        EXPECT_EQ(show.out, page.toUtf8()) << "row " << row;
    }

    const LogviewRun exported =
        run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(exported.exitCode, 0);
    const QJsonArray events = QJsonDocument::fromJson(exported.out).array();
    ASSERT_EQ(events.size(), 30);
    // Element 0 of the JSON array is row 1 of the list. Only the number of pairs is compared, not
    // their contents.
    const QJsonArray pairs = events.at(0).toObject().value(QStringLiteral("pairs")).toArray();
    EXPECT_EQ(pairs.size(), v.listRowPairs(1).size());
}

TEST_P(LogviewOdbcTest, SearchAndRangePrintTheFindPanelsResults)
{
    const auto component = databaseComponent();
    ASSERT_TRUE(component);
    LogViewer& v = *component->viewer;
    const QStringList keys = v.listColumnKeys(true);
    // The event identifier column of the database list is evtID; its ID
    // column is the record's own key.
    const qsizetype eventIdColumn = keys.indexOf(QStringLiteral("evtID"));
    // A missing key gives -1, which must not reach the at() calls below as an index.
    ASSERT_GE(eventIdColumn, 0) << keys.join(QLatin1Char(' ')).toStdString();
    // Taken from a row that is in the list, so the search for it has at least one match.
    const QString eventId = v.listRow(1, true).at(eventIdColumn);

    // Ties a command line to the call on the component that must give the same result.
    struct Search {
        QStringList args;
        std::function<InspectionResult()> inProcess;
    };
    // Read once, so the arguments and the component's calls use the same days even if midnight
    // passes during the test. The events were loaded around three days ago, the middle of the
    // range: if today is the 10th, that is the 7th, between the 6th and the 8th.
    const QDate today = QDate::currentDate();
    // The entry without --in is held against findText with 1, which is therefore the default for
    // that option.
    const QList<Search> searches{
        {{QStringLiteral("search"), eventId, QStringLiteral("--in"), QStringLiteral("2")},
         [&] { return v.findText(eventId, 2); }},
        {{QStringLiteral("search"), eventId}, [&] { return v.findText(eventId, 1); }},
        {{QStringLiteral("range"), today.addDays(-4).toString(Qt::ISODate),
          today.addDays(-2).toString(Qt::ISODate)},
         [&] { return v.findDateRange(today.addDays(-4), today.addDays(-2)); }},
    };
    for (const Search& s : searches) {
        const std::string what = s.args.join(QLatin1Char(' ')).toStdString();
        // The search leaves its result in the viewer's list, so the rows read below are those of
        // this search and not of the one before. That is why each search must run before its
        // expected text is built.
        const InspectionResult searched = s.inProcess();
        ASSERT_TRUE(searched.done) << what << ": " << searched.error.toStdString();
        v.fetchAllRows(30000);
        QByteArray expected = tsvLine(v.listColumnCaptions(true));
        for (const QStringList& row : component->rows(true))
            expected += tsvLine(row);

        const LogviewRun r =
            run(s.args + QStringList{QStringLiteral("--columns"), QStringLiteral("all")});
        EXPECT_EQ(r.exitCode, 0) << what << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, expected) << what;
        // The label of the search is the only line on standard error, which keeps standard output
        // purely tabular.
        EXPECT_EQ(r.errLines(), QStringList(searched.label)) << what;
        if (s.args.contains(QStringLiteral("--in"))) {
            // Entry 2 looks in the event ID column only.
            const QStringList lines = r.outLines();
            // Needs the caption line and at least one row, or the loop below would pass without
            // checking anything.
            ASSERT_GT(lines.size(), 1) << what;
            for (const QString& line : lines.mid(1))
                EXPECT_TRUE(line.split(QLatin1Char('\t'))
                                .at(eventIdColumn)
                                .contains(eventId, Qt::CaseInsensitive))
                    << line.toStdString();
        }
    }
}

// The Export tool hands the exporter the list's date range and, for the
// selected rows, their record keys; JSON keys the columns by `evt` names
// (the local list's nine are the same) and writes the date in ISO 8601.
TEST_P(LogviewOdbcTest, ExportWritesTheRangeOrTheRecordsItIsGivenAsStoreNeutralJson)
{
    const auto component = databaseComponent();
    ASSERT_TRUE(component);
    LogViewer& v = *component->viewer;
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(v.findDateRange(today.addDays(-4), today.addDays(-2)).done);
    v.fetchAllRows(30000);
    const int shown = v.listRowCount();
    // With more than two rows, the first and last chosen below are different records and at least
    // one row between them has to be left out.
    ASSERT_GT(shown, 2);

    const LogviewRun range =
        run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--from"), today.addDays(-4).toString(Qt::ISODate),
             QStringLiteral("--to"), today.addDays(-2).toString(Qt::ISODate)});
    ASSERT_EQ(range.exitCode, 0) << range.err.toStdString();
    const QJsonArray events = QJsonDocument::fromJson(range.out).array();
    ASSERT_EQ(events.size(), shown);
    const QJsonObject first = events.at(0).toObject();
    for (const char* key : {"evtDate", "evtID", "evtType", "evtCategory", "evtDesc", "evtSeverity",
                            "evtSubj", "evtName", "evtRefID", "evtSrcHost", "ID", "pairs"})
        EXPECT_TRUE(first.contains(QLatin1String(key))) << key;
    const QString date = first.value(QStringLiteral("evtDate")).toString();
    // QDateTime compares points in time, so the offset in the text may differ from the viewer's as
    // long as both mean the same moment.
    EXPECT_EQ(QDateTime::fromString(date, Qt::ISODate), v.listRowDate(1)) << date.toStdString();
    // Asks for a numeric offset, which the comparison above can't enforce: text without one is
    // read as local time and could still be equal. A time such as 10:20:30.125+02:00 matches and
    // so does one without milliseconds, but an ending in Z does not.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(
                        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{3})?[+-]\\d\\d:\\d\\d$"))
                    .match(date)
                    .hasMatch())
        << date.toStdString();

    const QStringList chosen{v.listRowRecordKey(1), v.listRowRecordKey(shown)};
    const LogviewRun selected =
        run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--from"), today.addDays(-4).toString(Qt::ISODate),
             QStringLiteral("--to"), today.addDays(-2).toString(Qt::ISODate),
             QStringLiteral("--records"), chosen.join(QLatin1Char(','))});
    ASSERT_EQ(selected.exitCode, 0) << selected.err.toStdString();
    // Collected in output order, so the comparison checks the order of the records as well as the
    // selection. toString gives an empty string for a JSON number, so the IDs must be written as
    // strings.
    QStringList ids;
    for (const QJsonValue& e : QJsonDocument::fromJson(selected.out).array())
        ids.append(e.toObject().value(QStringLiteral("ID")).toString());
    EXPECT_EQ(ids, chosen);
}

TEST_P(LogviewOdbcTest, AnUnreachableDatabaseIsAFailureOfOneLineWithinTheWait)
{
    // Built before the switch, while the settings still name the working data source.
    const auto component = databaseComponent();
    ASSERT_TRUE(component);
    useDataSource(QStringLiteral("lv_no_such_source"), QString(), QString());
    // The limit given to run is far beyond --max-wait, so a process that ignores its own wait
    // shows up as not finished.
    const LogviewRun r =
        run({QStringLiteral("list"), QStringLiteral("--max-wait"), QStringLiteral("10")}, 60000);
    ASSERT_TRUE(r.finished) << "no hang past --max-wait";
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_EQ(r.errLines().size(), 1) << r.err.toStdString();
}

// tail on the database: the newest rows of --lines oldest first, then each
// event inserted later once, in the order written (its IDs, "EV-" and eight
// digits, grow as they are written), whatever its position in the
// newest-first list.
TEST_P(LogviewOdbcTest, TailFollowsNewEventsByTheirKeyOldestFirst)
{
    // Short intervals let the inserted events turn up well within the waits below.
    writeOptions("[General]\nODBCCheck=0.2\nODBCRefresh=0.2\n");
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(logviewProgram(),
            withComponent({QStringLiteral("tail"), QStringLiteral("--lines"), QStringLiteral("3"),
                           QStringLiteral("--debug-log"), QStringLiteral("-")}));
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    QByteArray err;
    // Waits on one channel but drains both on every turn, so output that arrives on the other is
    // kept for later checks. It returns no verdict: it also stops at the deadline or when the
    // process ends, so callers must check the result themselves. The lower bound of 1 keeps the
    // timeout positive, since a negative one would wait without end.
    const auto readUntil = [&](QProcess::ProcessChannel channel, const std::function<bool()>& done,
                               int ms) {
        p.setReadChannel(channel);
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            out += p.readAllStandardOutput();
            err += p.readAllStandardError();
        }
    };
    // The debug log goes to standard error, and its message marks the end of the first load.
    // Inserting events earlier could make them part of the three starting lines.
    readUntil(
        QProcess::StandardError, [&] { return err.contains("Loading data complete."); }, 20000);
    ASSERT_TRUE(err.contains("Loading data complete.")) << err.toStdString();
    readUntil(
        QProcess::StandardOutput, [&] { return out.count('\n') >= 3; }, 20000);
    ASSERT_EQ(out.count('\n'), 3) << out.toStdString();

    // Two events after the newest, then one dated between two old ones: a
    // new row at the top and one in the middle of the list.
    m_db->loadGenerated(EventGenerator(5), 31, 2, QDateTime::currentDateTime());
    // Both events must be printed before the third is inserted, so that the expected order of the
    // output is settled.
    readUntil(
        QProcess::StandardOutput, [&] { return out.count('\n') >= 5; }, 20000);
    m_db->loadGenerated(EventGenerator(5), 33, 1, QDateTime::currentDateTime().addDays(-2));
    readUntil(
        QProcess::StandardOutput, [&] { return out.count('\n') >= 6; }, 20000);
    // The condition is never true, so this listens for the full 600 milliseconds. An event printed
    // twice would add a seventh line and fail the final comparison.
    readUntil(
        QProcess::StandardOutput, [] { return false; }, 600);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    // An interrupt is the normal way to end tail, so it must lead to exit code 0. What is still
    // buffered is read after the process has finished.
    ASSERT_TRUE(p.waitForFinished(10000));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0);

    // What the component shows, by event key: the first three lines are its
    // newest rows oldest first; the next are the new events, each once.
    const auto component = databaseComponent();
    ASSERT_TRUE(component);
    LogViewer& v = *component->viewer;
    // Lines are looked up by key because the list is newest first while tail prints in the order
    // written. The flag false selects the default columns, as tail was given no --columns.
    QHash<QString, QByteArray> lineOf;
    for (int r = 1; r <= v.listRowCount(); ++r)
        lineOf.insert(v.listRowKey(r), tsvLine(v.listRow(r, false)));
    const QStringList keys = {QStringLiteral("EV-00000028"), QStringLiteral("EV-00000029"),
                              QStringLiteral("EV-00000030"), QStringLiteral("EV-00000031"),
                              QStringLiteral("EV-00000032"), QStringLiteral("EV-00000033")};
    QByteArray expected;
    // A key that is not in the list adds an empty string, so a missing row makes the expected text
    // too short and the comparison fails.
    for (const QString& key : keys)
        expected += lineOf.value(key);
    EXPECT_EQ(out, expected);
}

// Both backends are always listed; one that is unavailable is skipped in SetUp, so it still
// appears in the test report.
INSTANTIATE_TEST_SUITE_P(Backends, LogviewOdbcTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                             // Becomes part of the test name, where GoogleTest accepts only
                             // letters, digits and underscores and needs a different name for each
                             // value.
                             return std::string(backendName(p.param));
                         });

} // namespace
