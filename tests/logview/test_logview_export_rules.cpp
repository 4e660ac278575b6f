// What logview's export and its machine-readable lists promise whatever
// they are given: every pair as the event service wrote it, the events a
// --records list names (read within bounds, refused when it names none),
// and CSV and JSON that read the same in every language.

#include "../odbc/odbc_test_db.h"
#include "logview_test_support.h"
#include "machine_words.h"
#include "output_format.h"
#include "platform/dictionary.h"
#include "record_selection.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>

namespace
{

using Pairs = QList<QPair<QString, QString>>;

// Returns the pairs as a list, not a map, so that their order and repeated names survive: the two
// pairs named A stay two entries. An event without a "pairs" array gives an empty list, which is
// how an event with no pairs compares equal to Pairs().
Pairs jsonPairs(const QJsonObject& event)
{
    Pairs pairs;
    for (const QJsonValue& p : event.value(QStringLiteral("pairs")).toArray())
        pairs.append({p.toObject().value(QStringLiteral("name")).toString(),
                      p.toObject().value(QStringLiteral("value")).toString()});
    return pairs;
}

// Each record becomes a list of strings with the header at index 0, so event n of the export is at
// index n. Text that does not parse yields an empty list, not an error, which is why callers
// assert the size before they index into it.
QList<QStringList> csvRecords(const QByteArray& csv)
{
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(csvAsJson(csv)).array()) {
        QStringList values;
        for (const QJsonValue& v : row.toArray())
            values.append(v.toString());
        rows.append(values);
    }
    return rows;
}

// The value of each pair column of a CSV record, by its header.
QHash<QString, QString> pairCells(const QList<QStringList>& csv, int record, qsizetype fixed)
{
    // Keyed by heading, so the headings must differ or a later cell would replace an earlier one.
    QHash<QString, QString> cells;
    // The first `fixed` columns belong to the event itself; what follows are pairs. An empty cell
    // is left out, because a pair column is there for the whole export and a record without that
    // pair has nothing in it. value(c) also lets a record be shorter than the header.
    for (qsizetype c = fixed; c < csv.first().size(); ++c) {
        if (!csv.at(record).value(c).isEmpty())
            cells.insert(csv.first().at(c), csv.at(record).at(c));
    }
    return cells;
}

// Chosen to expose merging: a name that repeats, the same name in another case, and a name with a
// space and mixed case. A reader that folds case or drops repeats cannot return these four.
const Pairs kWritten{{QStringLiteral("A"), QStringLiteral("first")},
                     {QStringLiteral("A"), QStringLiteral("second")},
                     {QStringLiteral("a"), QStringLiteral("third")},
                     {QStringLiteral("Mixed Case"), QStringLiteral("mixed")}};
// The same four pairs as CSV columns. A heading can stand only once, so the second A moves to "A
// (2)", while "a" counts as a name of its own and needs no number.
const QHash<QString, QString> kWrittenCells{
    {QStringLiteral("A"), QStringLiteral("first")},
    {QStringLiteral("A (2)"), QStringLiteral("second")},
    {QStringLiteral("a"), QStringLiteral("third")},
    {QStringLiteral("Mixed Case"), QStringLiteral("mixed")}};

class LogviewExportRulesTest : public LogviewTest
{
};

// The memo as the event service writes it (read by the plain reader) and
// with a comment in it (read by the XML parser): both export every pair as
// written, while the detail page's dictionary keeps its own rule.
TEST_F(LogviewExportRulesTest, TheLocalExportKeepsEveryPairAsWritten)
{
    // Must spell out the same pairs in the same order as kWritten, which both exports are compared
    // with below.
    const QByteArray nvps = "<NVP><N>A</N><V>first</V></NVP><NVP><N>A</N><V>second</V></NVP>"
                            "<NVP><N>a</N><V>third</V></NVP>"
                            "<NVP><N>Mixed Case</N><V>mixed</V></NVP>";
    const struct {
        const char* name;
        QByteArray memo;
    } memos[] = {{"plain", "<evt>" + nvps + "</evt>"},
                 {"with a comment", "<evt><!-- from the agent -->" + nvps + "</evt>"}};
    for (const auto& m : memos) {
        SCOPED_TRACE(m.name);
        std::vector<FixtureEvent> events = numberedEvents(2);
        // Only the later of the two events gets the memo. The list is newest first, so it is
        // exported first: index 0 in the JSON has the four pairs and index 1, the untouched event,
        // has none.
        events[1].evtBlob = m.memo;
        ASSERT_TRUE(writeEventTable(tablePath(), events));

        const LogviewRun json =
            run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
        ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
        const QJsonArray array = QJsonDocument::fromJson(json.out).array();
        ASSERT_EQ(array.size(), 2);
        EXPECT_EQ(jsonPairs(array.at(0).toObject()), kWritten);
        EXPECT_EQ(jsonPairs(array.at(1).toObject()), Pairs());

        const LogviewRun csv = run({QStringLiteral("export")});
        ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
        const QList<QStringList> records = csvRecords(csv.out);
        ASSERT_EQ(records.size(), 3);
        // Nine event columns come first, then one column for each pair in the order the memo has
        // them. The exact comparison also proves that the event without pairs adds no column.
        EXPECT_EQ(records.first().mid(9), (QStringList{"A", "A (2)", "a", "Mixed Case"}));
        EXPECT_EQ(pairCells(records, 1, 9), kWrittenCells);

        // The detail page still upper-cases and keeps the first of a name.
        const auto component = inProcess();
        // Row 1 is the event with the memo. It is selected before InitBlobData, so that the
        // dictionary is filled from it. A, A and a fall together under the key A with the value
        // "first", so four written pairs leave two keys.
        LogViewer& v = *component->viewer;
        ASSERT_TRUE(v.selectListRow(1));
        v.InitBlobData();
        EXPECT_EQ(v.m_dicBlob()->Keys(), (QStringList{"A", "MIXED CASE"}));
        EXPECT_EQ(v.m_dicBlob()->value(QStringLiteral("A")), QStringLiteral("first"));
    }
}

TEST_F(LogviewExportRulesTest, ARecordsListThatNamesNoEventOrTooMuchIsRefused)
{
    ASSERT_TRUE(writeEventTable(tablePath(), numberedEvents(20)));
    const QString longFile = dir.filePath(QStringLiteral("long.txt"));
    {
        QFile f(longFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Keys 1 to 100, one a line, against a list of 20 events: the lines up to 20 are exported
        // and the excess earns a notice, not a refusal.
        for (int k = 1; k <= 100; ++k)
            f.write(QByteArray::number(k) + '\n');
    }
    const QString wideFile = dir.filePath(QStringLiteral("wide.txt"));
    {
        QFile f(wideFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("3\n" + QByteArray(100000, '7') + "\n");
    }
    const QString rangesFile = dir.filePath(QStringLiteral("ranges.txt"));
    {
        QFile f(rangesFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Windows line ends and a blank line must not count as keys: 2-4 gives three events and 19
        // one, so four are exported and nothing is said.
        f.write("2-4\r\n\r\n19\r\n");
    }
    // A list fails with 2 when it names nothing or cannot be read, but passes with a notice when
    // some of it matches. For "18-25,1-2,2-3", events 18 to 20 and 1 to 3 make six, with 2
    // exported once, and 21 to 25 are the five reported missing. /dev/zero never ends and has no
    // line break, so it can only be refused by a limit on the length of a key.
    struct Case {
        const char* records;
        int exit;
        int events;         // exported, when exit is 0
        const char* notice; // a part of the one line on standard error; "" for none
    } cases[] = {
        {"abc", 2, 0, "names no event of the list"},
        {"-3", 2, 0, "names no event of the list"},
        {"0", 2, 0, "names no event of the list"},
        {"99999999999", 2, 0, "names no event of the list"},
        {"1-20000000", 2, 0, "range 1-20000000 names more events than the list holds (20)"},
        {"-8888888888888888888-7888888888888888888", 2, 0, "is too large"},
        {"9-3", 2, 0, "ends before it starts"},
        {"@/dev/zero", 2, 0, "is longer than any record key"},
        {"1-20", 0, 20, ""},
        {"3,5,abc", 0, 2, "1 of the chosen events are no longer in the list"},
        {"18-25,1-2,2-3", 0, 6, "5 of the chosen events are no longer in the list"},
        {"@LONG", 0, 20, "names more events than the list holds (20)"},
        {"@WIDE", 2, 0, "line 2 of"},
        {"@RANGES", 0, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        QString records = QString::fromLatin1(c.records);
        // The table holds placeholders because the paths lie in the test's own directory, known
        // only at run time. "@/dev/zero" contains none of them and passes through as it is.
        records.replace(QStringLiteral("@LONG"), QLatin1Char('@') + longFile)
            .replace(QStringLiteral("@WIDE"), QLatin1Char('@') + wideFile)
            .replace(QStringLiteral("@RANGES"), QLatin1Char('@') + rangesFile);
        QElapsedTimer clock;
        clock.start();
        // Option and value are joined by "=" in one argument, so that a list such as "-3" cannot
        // be taken for an option of its own. The limit of 30 seconds turns an endless read into a
        // failed test.
        const LogviewRun r = run({QStringLiteral("export"), QStringLiteral("--format"),
                                  QStringLiteral("json"), QStringLiteral("--records=") + records},
                                 30000);
        ASSERT_TRUE(r.finished) << "no export may read without end";
        EXPECT_EQ(r.exitCode, c.exit) << r.err.toStdString();
        // A refused export must leave standard output empty, so that a program reading it never
        // gets part of a document.
        if (c.exit == 0)
            EXPECT_EQ(QJsonDocument::fromJson(r.out).array().size(), c.events);
        else
            EXPECT_EQ(r.out, QByteArray());
        // The notice must be the only line on standard error, also when the export succeeds.
        // Without an expected notice the stream has to be wholly empty, so a stray warning fails
        // the case too.
        if (*c.notice) {
            ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
            EXPECT_TRUE(r.errLines().first().contains(QLatin1String(c.notice)))
                << r.err.toStdString();
        } else {
            EXPECT_EQ(r.err, QByteArray());
        }
    }
}

TEST_F(LogviewExportRulesTest, ALocaleNumberNotKnownIsAUsageError)
{
    ASSERT_TRUE(writeEventTable(tablePath(), numberedEvents(1)));
    // "c07" passes, so hexadecimal digits are accepted. "abc" consists of such digits as well and
    // is still refused: the number has to be a known locale, not just readable. An empty value is
    // an error too, not a request for the default.
    const struct {
        const char* locale;
        int exit;
    } cases[] = {{"abc", 2}, {"-1", 2}, {"99999", 2}, {"", 2}, {"407", 0}, {"409", 0}, {"c07", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const LogviewRun r =
            run({QStringLiteral("list"), QStringLiteral("--locale=") + QLatin1String(c.locale)});
        EXPECT_EQ(r.exitCode, c.exit) << r.err.toStdString();
        if (c.exit == 2) {
            EXPECT_EQ(r.out, QByteArray());
            EXPECT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        }
    }
}

// A negative window would show nothing, with nothing said: it is taken as
// the default window, and the debug log names the value.
TEST_F(LogviewExportRulesTest, ANegativeWindowListsTheDefaultWindowAndSaysSo)
{
    ASSERT_TRUE(writeEventTable(tablePath(), numberedEvents(3)));
    // Two values that cannot be used, each wrong in its own way: a number below the range and a
    // text that is no number. Both are replaced by defaults and the list still runs with exit code
    // 0.
    writeOptions("[General]\nMaxRead=-5\nODBCTimeout=abc\nRefresh=2\n");
    const LogviewRun r =
        run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--debug-log"), QStringLiteral("-")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out).array().size(), 3);
    const QString options = componentDir() + QStringLiteral("/options.ini");
    // filter returns every line that holds the text, so comparing with a list of one also proves
    // that the message appears once. The debug log is found here because "--debug-log -" sends it
    // to standard error.
    EXPECT_EQ(r.errLines().filter(QStringLiteral("[General] MaxRead=")),
              QStringList(QStringLiteral("[General] MaxRead=-5 in ") + options +
                          QStringLiteral(" is below 0; the window of 10000 records is used.")));
    EXPECT_EQ(r.errLines().filter(QStringLiteral("[General] ODBCTimeout=")),
              QStringList(QStringLiteral("[General] ODBCTimeout=abc in ") + options +
                          QStringLiteral(" is not a number of seconds of 0 or more; 15 seconds "
                                         "are used.")));
    EXPECT_TRUE(r.errLines().filter(QStringLiteral("ERROR 230")).isEmpty());
}

TEST(RecordSelectionTest, RunsStayRunsAndMatchOnlyPlainNumbers)
{
    RecordSelection s;
    // Ranges and single keys may be mixed in any order. An empty string returned means success;
    // otherwise the text says why the entry was refused.
    EXPECT_EQ(s.addList(QStringLiteral("5-8,x,7,100-100,9-12,-3")), QString());
    for (const char* in : {"5", "7", "8", "9", "12", "100", "x", "-3"})
        EXPECT_TRUE(s.contains(QLatin1String(in))) << in;
    // Keys are compared as written. 7 lies in the run 5-8, but "007", "+7" and "7 " are other
    // spellings and do not match it, and "X" is not the key "x".
    for (const char* out : {"4", "13", "007", "+7", "7 ", "X", "99", ""})
        EXPECT_FALSE(s.contains(QLatin1String(out))) << out;
    // 5 to 12 and 100 as numbers, x and -3 as keys; 7 is in a run.
    EXPECT_EQ(s.namedCount(), 11u);
    // 5-8 and 9-12 hold four numbers each, so neither is longer than 4. Had the neighbours been
    // joined into 5-12, that run of eight would be returned here. With a limit of 3 the first run
    // that exceeds it comes back as it was written.
    EXPECT_EQ(s.runLongerThan(4), QString());
    EXPECT_EQ(s.runLongerThan(3), QStringLiteral("5-8"));

    // A run this long can only be held by its two ends, since listing its numbers would exhaust
    // memory. Adding it succeeds; it is runLongerThan that lets a caller refuse it against the
    // size of a list.
    RecordSelection huge;
    EXPECT_EQ(huge.add(QStringLiteral("1-9000000000000000000")), QString());
    EXPECT_TRUE(huge.contains(QStringLiteral("8999999999999999999")));
    EXPECT_EQ(huge.runLongerThan(20000000), QStringLiteral("1-9000000000000000000"));
    // From the lowest to the highest signed 64-bit number there are 2^64 values, one more than an
    // unsigned 64-bit count can hold, so the range is refused when added.
    EXPECT_FALSE(huge.add(QStringLiteral("-9223372036854775808-9223372036854775807")).isEmpty());
    EXPECT_FALSE(huge.add(QStringLiteral("3-2")).isEmpty());
}

// Under German (chosen by --locale or by LANG) the list shows German words
// and dates; CSV and JSON write ISO 8601 and English, as under English.
TEST_F(LogviewExportRulesTest, CsvAndJsonReadTheSameInEveryLanguage)
{
    std::vector<FixtureEvent> events = numberedEvents(3);
    // Types and severities are set on the two older events; the third keeps what numberedEvents
    // gave it. Between them the three rows cover three different type words and three severity
    // words.
    events[0].evtType = 0;
    events[0].evtSev = 9;
    events[1].evtType = 2;
    events[1].evtSev = 0;
    ASSERT_TRUE(writeEventTable(tablePath(), events));
    const QStringList englishCaptions{"Date/Time", "Event ID", "Type", "Category",    "Description",
                                      "Severity",  "Subject",  "Name", "Reference ID"};
    // Newest first: event 3 (Alert, Medium), 2 (System, Information), 1 (Audit, High).
    const QList<QStringList> words{
        {"Alert", "Medium"}, {"System", "Information"}, {"Audit", "High"}};
    QProcessEnvironment german;
    german.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    // LC_ALL takes precedence over LANG, so it is set as well; otherwise a value from the
    // surroundings could decide the language.
    german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    // German is reached once by option and once by environment, and English serves as the
    // baseline. All three are held to the same expected words, which is what makes the output
    // independent of language.
    const struct {
        const char* name;
        QStringList options;
        QProcessEnvironment env;
    } languages[] = {{"--locale 407", {"--locale", "407"}, {}},
                     {"LANG=de_DE.UTF-8", {}, german},
                     {"--locale 409", {"--locale", "409"}, {}}};
    // Whole seconds and a numeric offset are required, so a local date without an offset, a
    // fraction of a second or a closing "Z" would fail.
    const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"));
    for (const auto& language : languages) {
        SCOPED_TRACE(language.name);
        const auto logview = [&](const QStringList& args) {
            return runRaw(withComponent(args + language.options), 60000, logviewProgram(),
                          language.env);
        };
        for (const QStringList& args :
             {QStringList{"list", "--format", "csv"}, QStringList{"export", "--format", "csv"}}) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const LogviewRun r = logview(args);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QList<QStringList> records = csvRecords(r.out);
            ASSERT_EQ(records.size(), 4);
            // Only the first nine headings are compared, since an export may add pair columns
            // after them.
            EXPECT_EQ(records.first().mid(0, 9), englishCaptions);
            for (int e = 0; e < 3; ++e) {
                EXPECT_TRUE(iso.match(records.at(e + 1).at(0)).hasMatch())
                    << records.at(e + 1).at(0).toStdString();
                // e + 1 steps over the header. Columns 2 and 5 are Type and Severity in
                // englishCaptions, the two whose words would otherwise follow the language.
                EXPECT_EQ((QStringList{records.at(e + 1).at(2), records.at(e + 1).at(5)}),
                          words.at(e));
            }
        }
        for (const QStringList& args :
             {QStringList{"list", "--format", "json"}, QStringList{"export", "--format", "json"}}) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const LogviewRun r = logview(args);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QJsonArray array = QJsonDocument::fromJson(r.out).array();
            ASSERT_EQ(array.size(), 3);
            for (int e = 0; e < 3; ++e) {
                const QJsonObject o = array.at(e).toObject();
                EXPECT_TRUE(iso.match(o.value(QStringLiteral("evtDate")).toString()).hasMatch());
                EXPECT_EQ((QStringList{o.value(QStringLiteral("evtType")).toString(),
                                       o.value(QStringLiteral("evtSeverity")).toString()}),
                          words.at(e));
            }
        }
        // TSV, for people, stays in the language chosen.
        const LogviewRun tsv = logview({QStringLiteral("list")});
        ASSERT_EQ(tsv.exitCode, 0);
        // Looks at the options alone: the LANG case has none, so it counts as German, as intended.
        const bool english = language.options.contains(QStringLiteral("409"));
        EXPECT_EQ(tsv.outLines().value(1).section(QLatin1Char('\t'), 5, 5),
                  english ? QStringLiteral("Medium") : QStringLiteral("Mittel"));
    }
}

TEST(MachineWordsTest, ShownWordsTurnBackIntoEnglishByTheirColumn)
{
    // The first table is the shown language, the second English; a word is turned back through the
    // number both share, as Hoch, 107, High. The literal is split after \x9c because the "be" that
    // follows are hexadecimal digits and would be read as part of the escape.
    const MachineWords words(
        MachineWords::parseTable("# German\n12\tTyp\n15\tSchweregrad\n100\tInformation\n"
                                 "101\tNiedrig\n104\tMittel\n107\tHoch\n110\tUnbekannt\n"
                                 "200\t\xc3\x9c"
                                 "berwachung\n201\tAlarm\n202\tSystem\n"),
        MachineWords::parseTable("12\tType\n15\tSeverity\n100\tInformation\n101\tLow\n"
                                 "104\tMedium\n107\tHigh\n110\tUnknown\n200\tAudit\n201\tAlert\n"
                                 "202\tSystem\n"));
    using C = MachineWords::Column;
    // A column is recognised by its caption or by either kind of field name. Whatever is not known
    // as a type or severity is Other, and its text is left alone.
    EXPECT_EQ(MachineWords::columnOf(QStringLiteral("Severity")), C::Severity);
    EXPECT_EQ(MachineWords::columnOf(QStringLiteral("evtSeverity")), C::Severity);
    EXPECT_EQ(MachineWords::columnOf(QStringLiteral("EventType")), C::Type);
    EXPECT_EQ(MachineWords::columnOf(QStringLiteral("evtDesc")), C::Other);
    // The column decides which words apply: Unbekannt is known to both Severity and Type, Alarm to
    // Type only. A word that does not belong to the column comes back unchanged, so no text is
    // lost.
    EXPECT_EQ(words.word(C::Severity, u"Hoch"), u"High");
    EXPECT_EQ(words.word(C::Severity, u"Unbekannt"), u"Unknown");
    EXPECT_EQ(words.word(C::Type, u"Alarm"), u"Alert");
    EXPECT_EQ(words.word(C::Type, u"Unbekannt"), u"Unknown");
    EXPECT_EQ(words.word(C::Other, u"Hoch"), u"Hoch") << "a description stays as written";
    EXPECT_EQ(words.word(C::Severity, u"Alarm"), u"Alarm") << "not a severity word";
    // Captions are translated by the key beside them. A key without an English caption in the
    // table, such as evtSrcHost, keeps the caption it was shown with.
    EXPECT_EQ(words.captions({QStringLiteral("EventType"), QStringLiteral("Severity")},
                             {QStringLiteral("Typ"), QStringLiteral("Schweregrad")}),
              (QStringList{"Type", "Severity"}));
    EXPECT_EQ(words.captions({QStringLiteral("evtSrcHost")}, {QStringLiteral("Source Host")}),
              QStringList(QStringLiteral("Source Host")));

    // A row of the local list as CSV and JSON write it, and as TSV does.
    const QStringList keys{QStringLiteral("DateTime"), QStringLiteral("ID"),
                           QStringLiteral("EventType"), QStringLiteral("Severity")};
    // "Hoch" stands in the ID column as well as in Severity. Only the latter may become "High", so
    // a translation that ignored the column would be caught.
    const QStringList shown{QStringLiteral("03.01.2027 19:38:50"), QStringLiteral("Hoch"),
                            QStringLiteral("Alarm"), QStringLiteral("Hoch")};
    // The views point into the strings of `shown`, which must therefore stay alive and unchanged
    // while they are used.
    const QList<QStringView> views(shown.begin(), shown.end());
    // The date is asked for by row number and not parsed back from the German text. The fixed
    // offset of 3600 seconds, +01:00, keeps the result the same in any time zone the test runs in.
    const auto date = [](int row) {
        EXPECT_EQ(row, 7);
        return QDateTime(QDate(2027, 1, 3), QTime(19, 38, 50), Qt::OffsetFromUTC, 3600);
    };
    for (OutputFormat format : {OutputFormat::Csv, OutputFormat::Json}) {
        MachineRow row(format, keys, words, date);
        const QList<QStringView>& out = row.row(7, views);
        EXPECT_EQ(QStringList({out.at(0).toString(), out.at(1).toString(), out.at(2).toString(),
                               out.at(3).toString()}),
                  (QStringList{isoDateWithOffset(date(7)), "Hoch", "Alert", "High"}));
    }
    MachineRow tsv(OutputFormat::Tsv, keys, words, date);
    // Compares addresses, not contents: for TSV the very list passed in is returned, without a
    // copy or a change.
    EXPECT_EQ(&tsv.row(7, views), &views);
}

// The same on the database store, on each backend.
class LogviewExportRulesOdbcTest : public LogviewTest, public ::testing::WithParamInterface<Backend>
{
protected:
    void SetUp() override
    {
        LogviewTest::SetUp();
        // A skip in SetUp also keeps the test body from running, so the tests may use m_db without
        // checking it.
        if (const auto why = backendUnavailable(GetParam()))
            GTEST_SKIP() << why->toStdString();
        m_dsnFile = std::make_unique<TestDsnFile>(dir.path());
        m_db = std::make_unique<TestEventDatabase>(GetParam(), *m_dsnFile, dir.path(),
                                                   QStringLiteral("lvexport"));
        const QDateTime day = QDateTime::currentDateTime().addDays(-2);
        TestEvent high;
        high.id = QStringLiteral("E-1");
        high.date = day;
        high.evtID = QStringLiteral("3001-01-9");
        high.type = 2;
        high.severity = 9;
        // Begins with the German word for High, so translating words in every column would change
        // it.
        high.desc = QStringLiteral("Hoch in a description stays as written");
        for (const auto& [name, value] : kWritten)
            high.pairs.push_back({name, value});
        m_db->insert(high);
        // A copy of the first event, so whatever is not replaced below is the same in both. Being
        // 60 seconds older, it comes second in the list; its pairs are replaced so that only E-1
        // carries kWritten.
        TestEvent low = high;
        low.id = QStringLiteral("E-2");
        low.date = day.addSecs(-60);
        low.type = 1;
        low.severity = 2;
        low.pairs = {{QStringLiteral("RefID"), QStringLiteral("R-2")}};
        m_db->insert(low);
        // The tests pass no connection on the command line, so logview learns of the database from
        // this store and it has to be written before the first run. arg with several strings fills
        // all places in one pass, so a "%1" inside a value is not replaced again.
        writeFile(machineStorePath(),
                  QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"ConsolePath\"=\"%1\"\n"
                                 "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                                 "\"Type\"=\"2\"\n\"DSN\"=\"%2\"\n\"UID\"=\"%3\"\n\"PWD\"=\"%4\"\n")
                      .arg(consoleDir(), m_db->dsn(), m_db->uid(), m_db->pwd())
                      .toUtf8());
    }

    // Declared before m_db, which is built with it: members are destroyed in reverse order, so the
    // database object goes first.
    std::unique_ptr<TestDsnFile> m_dsnFile;
    std::unique_ptr<TestEventDatabase> m_db;
};

// The pairs come in the order the database returns them; every one is
// there, with its name as written, once.
TEST_P(LogviewExportRulesOdbcTest, TheDatabaseExportKeepsEveryPairAsWritten)
{
    // Keys are texts on this store. E-1 has a hyphen but names one event, not a range.
    const LogviewRun json =
        run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--records"), QStringLiteral("E-1")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonArray array = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(array.size(), 1);
    Pairs pairs = jsonPairs(array.at(0).toObject());
    Pairs expected = kWritten;
    // Sorting both lists takes the order out of the comparison but keeps repeats, so a pair that
    // is missing or comes twice still fails.
    std::sort(pairs.begin(), pairs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pairs, expected);

    const LogviewRun csv =
        run({QStringLiteral("export"), QStringLiteral("--records"), QStringLiteral("E-1")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const QList<QStringList> records = csvRecords(csv.out);
    ASSERT_EQ(records.size(), 2);
    // Counted from the end, because the number of event columns is not assumed here. Only E-1 is
    // exported, so the last four columns are its pairs; this 4 has to follow any change to
    // kWritten.
    const qsizetype fixed = records.first().size() - 4;
    QHash<QString, QString> cells = pairCells(records, 1, fixed);
    // Which of the two A pairs the database returns first is its own affair.
    if (cells.value(QStringLiteral("A")) == QLatin1String("second"))
        std::swap(cells[QStringLiteral("A")], cells[QStringLiteral("A (2)")]);
    EXPECT_EQ(cells, kWrittenCells);
}

TEST_P(LogviewExportRulesOdbcTest, CsvAndJsonReadTheSameUnderGerman)
{
    for (const QStringList& args :
         {QStringList{"export", "--format", "json"}, QStringList{"list", "--format", "json"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const LogviewRun r = run(args + QStringList{"--locale", "407"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QJsonArray array = QJsonDocument::fromJson(r.out).array();
        ASSERT_EQ(array.size(), 2);
        const QJsonObject high = array.at(0).toObject();
        EXPECT_EQ(high.value(QStringLiteral("evtSeverity")).toString(), QStringLiteral("High"));
        EXPECT_EQ(high.value(QStringLiteral("evtType")).toString(), QStringLiteral("System"));
        EXPECT_EQ(high.value(QStringLiteral("evtDesc")).toString(),
                  QStringLiteral("Hoch in a description stays as written"));
        EXPECT_EQ(array.at(1).toObject().value(QStringLiteral("evtSeverity")).toString(),
                  QStringLiteral("Low"));
        EXPECT_EQ(array.at(1).toObject().value(QStringLiteral("evtType")).toString(),
                  QStringLiteral("Alert"));
        // Looser than the pattern for the local list: a fraction of a second is allowed, since the
        // date comes from currentDateTime and a database may keep its milliseconds. The offset is
        // still required.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT[0-9:.]+[+-]\\d\\d:\\d\\d$"))
                .match(high.value(QStringLiteral("evtDate")).toString())
                .hasMatch());
    }
    const LogviewRun csv =
        run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv"),
             QStringLiteral("--locale"), QStringLiteral("407")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const QList<QStringList> records = csvRecords(csv.out);
    ASSERT_EQ(records.size(), 3);
    // The column is found by its English caption, which is itself part of the check. indexOf gives
    // -1 when it is missing, and the assertion stops the test before that is used as an index.
    const qsizetype severity = records.first().indexOf(QStringLiteral("Severity"));
    ASSERT_GE(severity, 0) << records.first().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(records.at(1).at(severity), QStringLiteral("High"));
    const LogviewRun tsv =
        run({QStringLiteral("list"), QStringLiteral("--locale"), QStringLiteral("407")});
    // The tabs on both sides match a whole field, so the description that starts with "Hoch"
    // cannot satisfy the check in place of the severity.
    EXPECT_TRUE(tsv.out.contains("\tHoch\t")) << tsv.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, LogviewExportRulesOdbcTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                             // The name becomes part of the test's name, where GoogleTest wants
                             // letters, digits and underscores only, and a different one for each
                             // backend.
                             return std::string(backendName(p.param));
                         });

} // namespace
