// logview run as a process against local tables written by eventbus-sim
// and by python3-dbf; what it prints is compared with what the component,
// built in this process over the same files, holds in its list and pane.

#include "logview_test_support.h"
#include "output_format.h"
#include "platform/dictionary.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/types.h>

namespace
{

// Joins the caption line and the row lines without adding a separator, so tsvLine has to end each
// line itself. The expected bytes come from the same tsvLine whatever it escapes, so a comparison
// against them says little about the escaping.
// ATableWrittenByPythonDbfListsShowsAndExportsAsTheComponentHoldsIt checks escaped text literally.
QByteArray expectedTsv(const QStringList& captions, const QList<QStringList>& rows)
{
    QByteArray out = tsvLine(captions);
    for (const QStringList& row : rows)
        out += tsvLine(row);
    return out;
}

// Reads an array of arrays of strings. Text that is not JSON, or is no array, gives an empty list
// instead of an error, so callers check the size or compare with rows they know exist. An element
// that is not a string becomes an empty string, because QJsonValue::toString converts nothing.
QList<QStringList> jsonRows(const QByteArray& json)
{
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(json).array()) {
        QStringList values;
        for (const QJsonValue& v : row.toArray())
            values.append(v.toString());
        rows.append(values);
    }
    return rows;
}

// A row as CSV and JSON write it: the date as ISO 8601 with the offset
// (the other columns, under the English table, as the list shows them).
QStringList machineRow(LogViewer& v, int row, bool all)
{
    // Both calls must get the same all flag: the position found among the column keys is used as
    // an index into the values. If the list has no DateTime column, indexOf gives -1 and the row
    // stays as it is.
    QStringList values = v.listRow(row, all);
    const qsizetype date = v.listColumnKeys(all).indexOf(QStringLiteral("DateTime"));
    if (date >= 0)
        values[date] = isoDateWithOffset(v.listRowDate(row));
    return values;
}

// List rows count from 1 up to and including listRowCount(), while the returned list counts from
// 0: list row 1 is at index 0.
QList<QStringList> machineRows(LogViewer& v, bool all)
{
    QList<QStringList> rows;
    for (int r = 1; r <= v.listRowCount(); ++r)
        rows.append(machineRow(v, r, all));
    return rows;
}

class LogviewLocalTest : public LogviewTest
{
};

// The first run leaves the direction of evtDate out and the second writes evtDate:asc, yet both
// must pass the same order check, so a key without a direction sorts ascending. Of the refused
// values one has an unknown key and the other a known key with an unknown direction. Both must end
// with status 2 before a single row is printed.
TEST_F(LogviewLocalTest, ListSortsByTheKeysJsonNamesAndRefusesAnUnknownKey)
{
    simulate(40);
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
    for (const QString& bad : {QStringLiteral("evtBogus"), QStringLiteral("evtDate:up")}) {
        const LogviewRun refused = run({QStringLiteral("list"), QStringLiteral("--sort"), bad});
        EXPECT_EQ(refused.exitCode, 2) << bad.toStdString() << ": " << refused.err.toStdString();
        EXPECT_EQ(refused.out, QByteArray());
    }
}

TEST_F(LogviewLocalTest, ListPrintsTheRowsOfTheVisibleListInEachFormat)
{
    simulate(40);
    // The component reads the files simulate has just written, so it is created after them. The
    // row count is asserted first because the comparisons below would also agree if both sides
    // held an empty list.
    const auto component = inProcess();
    ASSERT_TRUE(component->started);
    LogViewer& v = *component->viewer;
    ASSERT_EQ(v.listRowCount(), 40);

    {
        // Without options the output is tab separated, has a caption line and shows the visible
        // columns only, hence false for both captions and rows.
        const LogviewRun r = run({QStringLiteral("list")});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, expectedTsv(v.listColumnCaptions(false), component->rows(false)));
        EXPECT_EQ(r.err, QByteArray()) << "no debug lines without --debug-log";
    }
    {
        // The limit counts events and not lines: with 5 the output has the caption line and the
        // first five rows, six lines in all.
        const LogviewRun r =
            run({QStringLiteral("list"), QStringLiteral("--columns"), QStringLiteral("all"),
                 QStringLiteral("--limit"), QStringLiteral("5")});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, expectedTsv(v.listColumnCaptions(true), component->rows(true).mid(0, 5)));
    }
    {
        // CSV is read back by python3 and compared value by value, so the quoting may take any
        // form an independent reader understands. The first parsed row is the captions, and mid(1)
        // leaves the events, whose dates are in ISO form and therefore come from machineRows.
        const LogviewRun r =
            run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")});
        EXPECT_EQ(r.exitCode, 0);
        const QList<QStringList> parsed = jsonRows(csvAsJson(r.out));
        ASSERT_FALSE(parsed.isEmpty()) << "python3 read no CSV";
        EXPECT_EQ(parsed.first(), v.listColumnCaptions(false));
        EXPECT_EQ(parsed.mid(1), machineRows(v, false));
    }
    {
        // Here --format stands before the command and --columns after it, so both places have to
        // be accepted.
        const LogviewRun r =
            run({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("list"),
                 QStringLiteral("--columns"), QStringLiteral("all")});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_JSON_PARSES(r.out);
        const QJsonArray array = QJsonDocument::fromJson(r.out).array();
        // Keyed by the database's column names; the date as ISO 8601 with
        // the local offset, every other value as the list shows it.
        const QStringList keys{"evtDate",     "evtID",   "evtType", "evtCategory", "evtDesc",
                               "evtSeverity", "evtSubj", "evtName", "evtRefID"};
        // The sizes are asserted before the loop because it indexes array, rows and keys together;
        // a shorter one would be read past its end.
        ASSERT_EQ(v.listColumnKeys(true).size(), keys.size());
        const QList<QStringList> rows = component->rows(true);
        ASSERT_EQ(array.size(), rows.size());
        // The offset must be written as digits with a colon. A "Z" does not match, so in a zone at
        // UTC the program has to write +00:00.
        const QRegularExpression iso(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject object = array.at(i).toObject();
            EXPECT_EQ(object.size(), keys.size());
            const QString date = object.value(QStringLiteral("evtDate")).toString();
            EXPECT_TRUE(iso.match(date).hasMatch()) << date.toStdString();
            // Two QDateTime values are equal when they name the same instant: 10:00+02:00 equals
            // 08:00+00:00. The offset is therefore compared in a check of its own, or a date
            // written with another offset would pass.
            const QDateTime parsed = QDateTime::fromString(date, Qt::ISODate);
            EXPECT_EQ(parsed, v.listRowDate(int(i) + 1)) << date.toStdString();
            EXPECT_EQ(parsed.offsetFromUtc(), v.listRowDate(int(i) + 1).offsetFromUtc());
            // Column 0 is the date, whose JSON form differs from the list's and was checked above,
            // so the plain comparison begins at column 1.
            for (qsizetype c = 1; c < keys.size(); ++c)
                EXPECT_EQ(object.value(keys.at(c)).toString(), rows.at(i).at(c))
                    << "row " << i + 1 << " column " << keys.at(c).toStdString();
        }
    }
}

// Every row of a long list, whose records are not in date order (a second
// batch appended with earlier dates), goes through the bulk reading; it
// must print what the component's own rows hold, in the list's order.
TEST_F(LogviewLocalTest, EveryRowOfALongTableOutOfDateOrderPrintsAsTheComponentHoldsIt)
{
    // Written before the table is read, because both the component in this process and the program
    // started later have to work with it. The assertion of 100000 rows below depends on this
    // setting.
    writeOptions("[General]\r\nMaxRead=0\r\n");
    simulate(100000);
    {
        // Every third record moved 400 days back: the table's first field
        // is its date-time, a Julian day and the milliseconds of the day.
        QFile table(tablePath());
        ASSERT_TRUE(table.open(QIODevice::ReadWrite));
        QByteArray bytes = table.readAll();
        // Reads n bytes at position at as a little-endian number, starting with the highest byte.
        // The bytes 0x90 0x01 give first 0x01 and then 0x0190, which is 400. The result is a
        // quint32, so n may be at most 4.
        const auto le = [&](int at, int n) {
            quint32 v = 0;
            for (int i = n - 1; i >= 0; --i)
                v = v << 8 | quint8(bytes[at + i]);
            return v;
        };
        // The first field descriptor starts at byte 32 with the field's name and has its type at
        // byte 11. Checking both first makes sure that the loop below changes dates and not the
        // bytes of some other field.
        ASSERT_EQ(QByteArray(bytes.constData() + 32, 7), QByteArray("EVTDATE"));
        ASSERT_EQ(bytes[32 + 11], 'T');
        // Bytes 8 and 9 of the table hold the header length and bytes 10 and 11 the length of one
        // record. The descriptor's bytes from 12 on hold where the field begins within a record.
        const quint32 header = le(8, 2), length = le(10, 2), offset = le(32 + 12, 4);
        // Records 0, 3, 6 and so on up to 99999 are changed, 33334 of them. Each is found from the
        // header length, the whole records before it and the field's offset, so no record has to
        // be parsed.
        for (quint32 r = 0; r < 100000; r += 3) {
            const int at = int(header + r * length + offset);
            // The day is the first four bytes of the field. The milliseconds behind it are left
            // alone, so a moved event keeps its time of day and only its date changes.
            const quint32 day = le(at, 4) - 400;
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = char(day >> (8 * i));
        }
        // readAll left the position at the end of the file. Without going back to 0 the changed
        // bytes would be appended behind the old ones instead of replacing them.
        ASSERT_TRUE(table.seek(0));
        // The length does not change, so the write covers the old contents completely. The
        // enclosing block then ends and closes the file, which puts the bytes on disk before the
        // component and the program open it.
        ASSERT_EQ(table.write(bytes), bytes.size());
    }
    const auto component = inProcess();
    ASSERT_TRUE(component->started);
    LogViewer& v = *component->viewer;
    ASSERT_EQ(v.listRowCount(), 100000);
    const QList<QStringList> rows = component->rows(true);
    // Both years are there: the table is not in date order.
    const auto ofYear = [&](const char* year) {
        return std::count_if(rows.begin(), rows.end(), [&](const QStringList& row) {
            return row.value(0).contains(QLatin1String(year));
        });
    };
    ASSERT_GT(ofYear("2023"), 0);
    ASSERT_GT(ofYear("2024"), 0);

    // The whole table is compared byte for byte, so a row that is lost, doubled or out of place
    // anywhere among the 100000 makes it fail.
    const LogviewRun tsv =
        run({QStringLiteral("list"), QStringLiteral("--columns"), QStringLiteral("all")});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err.toStdString();
    EXPECT_EQ(tsv.out, expectedTsv(v.listColumnCaptions(true), rows));

    const LogviewRun json =
        run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--limit"), QStringLiteral("20000")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    QByteArray expected = "[";
    // JSON keys by the database's names and writes the date in ISO 8601
    // (both checked on their own elsewhere); the rest as the list holds it.
    const QStringList keys = jsonColumnKeys(v.listColumnKeys(false));
    // The expected text is built by hand, so the layout is checked too: a line break after the
    // opening bracket, a comma and a line break between objects, and a line break before the
    // closing one. values[0] relies on the date being the first visible column.
    for (int r = 1; r <= 20000; ++r) {
        QStringList values = v.listRow(r, false);
        values[0] = isoDateWithOffset(v.listRowDate(r));
        expected += (r > 1 ? ",\n" : "\n") + jsonObject(keys, values);
    }
    expected += "\n]\n";
    EXPECT_EQ(json.out, expected);

    const LogviewRun csv =
        run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    // Each event holds its row in machine form and the name and value pairs of the same row
    // number. The CSV header depends on the pairs of all events, so the expected text can only be
    // made once the complete list is collected.
    QList<ExportedEvent> events;
    for (int r = 1; r <= v.listRowCount(); ++r)
        events.append({machineRow(v, r, true), v.listRowPairs(r)});
    EXPECT_EQ(csv.out, exportEvents(OutputFormat::Csv, v.listColumnCaptions(true),
                                    v.listColumnKeys(true), events));
}

TEST_F(LogviewLocalTest, ListIsNewestFirstAsTheGeneratorWroteTheEvents)
{
    simulate(12);
    // The generator's times grow with the record number, so newest first is
    // the table's records backwards: the list's Reference ID column (last
    // of all columns) in the record order python reads them.
    const LogviewRun r =
        run({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--columns"), QStringLiteral("all")});
    ASSERT_EQ(r.exitCode, 0);
    // The table is read by an independent reader, so an error in how the component reads the
    // records cannot appear on both sides and cancel itself out.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys, dbfread\n"
                             "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
                             "    print(r['EVTREFID'].strip())"),
              tablePath()});
    // A python3 that does not start, takes longer than a minute or lacks dbfread skips the test:
    // the comparison needs that reader, and its absence says nothing about logview.
    if (!py.waitForFinished(60000) || py.exitCode() != 0)
        GTEST_SKIP() << "python3-dbfread cannot read the table";
    // The output ends with a line break, which would leave an empty last piece, so empty pieces
    // are dropped. This relies on every event having a Reference ID: a blank one would be dropped
    // here but still appear in what logview shows.
    QStringList written =
        QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::reverse(written.begin(), written.end());
    QStringList shown;
    for (const QJsonValue& row : QJsonDocument::fromJson(r.out).array())
        shown.append(row.toObject().value(QStringLiteral("evtRefID")).toString());
    EXPECT_EQ(shown, written);
}

TEST_F(LogviewLocalTest, ShowPrintsExactlyThePageTheDetailPaneReceives)
{
    simulate(40);
    const auto component = inProcess();
    // The first and the last row are included because an error of one in the row number shows at
    // the ends of the list.
    for (int row : {1, 2, 17, 40}) {
        const QString page = component->page(row);
        // An empty page would lead show to status 3, so a page with content is made certain before
        // status 0 is expected.
        ASSERT_FALSE(page.isEmpty()) << "row " << row;
        const LogviewRun r = run({QStringLiteral("show"), QString::number(row)});
        EXPECT_EQ(r.exitCode, 0) << "row " << row << ": " << r.err.toStdString();
        // The bytes must be the page alone. Even a line break added after it would fail the
        // comparison.
        EXPECT_EQ(r.out, page.toUtf8()) << "row " << row;
    }

    // With 40 events, 41 is the first number past the end. It is well formed but names no row, and
    // is answered with status 2 and a single line on standard error.
    const LogviewRun beyond = run({QStringLiteral("show"), QStringLiteral("41")});
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_EQ(beyond.out, QByteArray());
    EXPECT_EQ(beyond.errLines().size(), 1) << beyond.err.toStdString();
}

TEST_F(LogviewLocalTest, ShowPrintsNothingAndExitsThreeWhenThePaneIsBlank)
{
    simulate(3);
    // Without templates the component blanks the pane for every event.
    QDir(componentDir() + QStringLiteral("/Templates")).removeRecursively();
    // Created after the folder is gone, so that the component and the program both start without
    // templates. The empty page is asserted first, since status 3 is meant for a row that exists
    // but has nothing to show, unlike the status 2 of a row outside the list.
    const auto component = inProcess();
    ASSERT_EQ(component->page(1), QString());
    const LogviewRun r = run({QStringLiteral("show"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, QByteArray());
}

// A table from an independent FoxPro writer, with texts that need escaping
// in every output format.
TEST_F(LogviewLocalTest, ATableWrittenByPythonDbfListsShowsAndExportsAsTheComponentHoldsIt)
{
    // The raw literal passes backslashes on untouched and Python interprets them: the description
    // gets a real tab and one real backslash, the category an accented letter and quotation marks,
    // and the second pair a line break. The first record is the older one and so becomes list row
    // 2. The second has no blob at all.
    const QString script = QStringLiteral(R"(
import sys, datetime, dbf
t = dbf.Table(sys.argv[1], 'evtDate T; evtID C(20); evtType N(3,0); evtCat C(30); '
              'evtDesc C(60); evtSev N(3,0); evtSubj C(40); evtName C(40); evtRefID C(40); '
              'evtADesc C(40); evtAVer C(10); evtBlob M', dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append((datetime.datetime(2024, 5, 2, 9, 15, 7), '1001-01-10', 0, 'Caf\u00e9, "quoted"',
          'tab\there back\\slash', 9, 'alice', 'Successful logon', 'R-1', 'Agent', '2.1',
          '<evt><NVP><N>UserName</N><V>alice</V></NVP>'
          '<NVP><N>Note</N><V>line one\nline two, "two"</V></NVP></evt>'))
t.append((datetime.datetime(2024, 5, 3, 10, 0, 0), '4001-02-1', 2, 'Device control',
          'plain', 4, 'bob', 'Device blocked', 'R-2', 'Agent', '2.1', None))
t.close()
)");
    QProcess writer;
    writer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, tablePath()});
    // Only a python3 that could not be started, hung or crashed ends here. A script that ran and
    // failed has a normal exit and is judged by its exit code below.
    if (!writer.waitForFinished(60000) || writer.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "python3 did not run";
    // A missing module is a matter of the machine and skips the test. Any other Python error means
    // that the script itself went wrong, and fails with Python's own message so that it does not
    // pass for a missing package.
    if (writer.exitCode() != 0) {
        const QByteArray error = writer.readAllStandardError();
        if (error.contains("ModuleNotFoundError") || error.contains("No such file"))
            GTEST_SKIP() << "python3-dbf is not installed";
        FAIL() << error.toStdString();
    }

    const auto component = inProcess();
    LogViewer& v = *component->viewer;
    ASSERT_EQ(v.listRowCount(), 2);
    const QList<QStringList> rows = component->rows(true);
    ASSERT_TRUE(rows.at(1).join(QString()).contains(QLatin1Char('\t')))
        << "the older event's description holds a tab";

    const LogviewRun tsv =
        run({QStringLiteral("list"), QStringLiteral("--columns"), QStringLiteral("all")});
    EXPECT_EQ(tsv.exitCode, 0);
    EXPECT_EQ(tsv.out, expectedTsv(v.listColumnCaptions(true), rows));
    // Three lines are the captions and the two events. A text with a raw line break in one of the
    // columns would raise the count.
    EXPECT_EQ(tsv.outLines().size(), 3) << "one line per row";
    // Checked against literal text: the tab has become a backslash and a t, and the single
    // backslash has been doubled. In the output this reads tab\there back\\slash.
    EXPECT_TRUE(tsv.out.contains("tab\\there back\\\\slash")) << tsv.out.toStdString();

    const LogviewRun csv =
        run({QStringLiteral("list"), QStringLiteral("--columns"), QStringLiteral("all"),
             QStringLiteral("--format"), QStringLiteral("csv")});
    // The header is left out with mid(1). The tab, the comma, the quotation marks and the accented
    // letter have to come back from python3's CSV reader just as the list holds them, with only
    // the date in another form.
    EXPECT_EQ(jsonRows(csvAsJson(csv.out)).mid(1), machineRows(v, true));

    const QString page = component->page(2);
    ASSERT_FALSE(page.isEmpty());
    const LogviewRun show = run({QStringLiteral("show"), QStringLiteral("2")});
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_EQ(show.out, page.toUtf8());

    const LogviewRun json =
        run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_JSON_PARSES(json.out);
    const QJsonArray events = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(events.size(), 2);
    // The array counts from 0 and the list from 1, so element 1 is list row 2, the event with the
    // two pairs.
    const QJsonArray pairs = events.at(1).toObject().value(QStringLiteral("pairs")).toArray();
    const QList<QPair<QString, QString>> held = v.listRowPairs(2);
    ASSERT_EQ(pairs.size(), held.size());
    // Equal sizes would also hold if both sides had found no pairs, and the loop would then check
    // nothing. The script wrote two, so two are required.
    ASSERT_EQ(held.size(), 2);
    for (qsizetype i = 0; i < held.size(); ++i) {
        EXPECT_EQ(pairs.at(i).toObject().value(QStringLiteral("name")).toString(),
                  held.at(i).first);
        EXPECT_EQ(pairs.at(i).toObject().value(QStringLiteral("value")).toString(),
                  held.at(i).second);
    }
}

TEST_F(LogviewLocalTest, ExportWritesEveryEventWithItsPairs)
{
    simulate(25);
    const auto component = inProcess();
    LogViewer& v = *component->viewer;
    const QStringList captions = v.listColumnCaptions(true);

    const LogviewRun csv = run({QStringLiteral("export")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    const QList<QStringList> parsed = jsonRows(csvAsJson(csv.out));
    // One header record and 25 events. The line count of the CSV would not do, since a quoted
    // value may contain line breaks; the parsed records are counted instead.
    ASSERT_EQ(parsed.size(), 26);
    const QStringList header = parsed.first();
    // The fixed columns come first, and the columns made from the pairs follow from
    // captions.size() on. The lookup of the pair columns further down depends on this.
    EXPECT_EQ(header.mid(0, captions.size()), captions);
    for (int row = 1; row <= 25; ++row) {
        const QStringList record = parsed.at(row);
        EXPECT_EQ(record.mid(0, captions.size()), machineRow(v, row, true)) << "row " << row;
        // The pairs export reads are those the detail view reads when the
        // row is selected, before its dictionary upper-cases their names and
        // keeps the first of each.
        ASSERT_TRUE(v.selectListRow(row));
        // The blob is read for the row selected just before, so the order of the two calls
        // matters, and m_dicBlob is looked at only after both.
        v.InitBlobData();
        QList<QPair<QString, QString>> selected;
        for (const QString& key : v.m_dicBlob()->Keys())
            selected.append({key, v.m_dicBlob()->value(key)});
        EXPECT_FALSE(selected.isEmpty()) << "row " << row;
        QList<QPair<QString, QString>> asDictionary;
        // Brings the exported pairs into the dictionary's form. The pairs User=a, USER=b, Note=c
        // become USER=a, NOTE=c: names in upper case, the first value kept, the order unchanged.
        // The comparison after the loop also checks the order.
        for (const auto& [name, value] : v.listRowPairs(row)) {
            const QString upper = name.toUpper();
            if (std::none_of(asDictionary.begin(), asDictionary.end(),
                             [&](const auto& p) { return p.first == upper; }))
                asDictionary.append({upper, value});
        }
        EXPECT_EQ(asDictionary, selected) << "row " << row;
        // A name may occur more than once in an event, and each occurrence has its own column.
        // seen starts at 0 for a new name, so ++seen[name] gives 1 for the first occurrence and 2
        // for the second, which PairColumns::header turns into the caption. The count starts
        // afresh with each row.
        QHash<QString, int> seen;
        for (const auto& [name, value] : v.listRowPairs(row)) {
            // The search begins behind the fixed captions. A pair whose name equals one of them
            // would otherwise be found in the fixed column and compared with the wrong value.
            const qsizetype column =
                header.indexOf(PairColumns::header(name, ++seen[name]), captions.size());
            ASSERT_GE(column, 0) << name.toStdString();
            EXPECT_EQ(record.at(column), value) << "row " << row << " pair " << name.toStdString();
        }
    }

    const QString outFile = dir.filePath(QStringLiteral("events.json"));
    const LogviewRun json = run({QStringLiteral("export"), QStringLiteral("--format"),
                                 QStringLiteral("json"), QStringLiteral("--out"), outFile});
    ASSERT_EQ(json.exitCode, 0);
    // With --out the events go to the file, and standard output carries just the one line with
    // their number and the path.
    EXPECT_EQ(json.outLines(), QStringList(QStringLiteral("Exported 25 events to ") + outFile));
    QFile file(outFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_JSON_PARSES(bytes);
    EXPECT_EQ(QJsonDocument::fromJson(bytes).array().size(), 25);
}

// The selected rows reach the exporter as record numbers, which name the
// same events whatever window or order the exporter's own list has.
TEST_F(LogviewLocalTest, ExportWritesOnlyTheRecordsItIsGivenAndCountsTheOnesItLacks)
{
    simulate(12);
    const auto component = inProcess();
    LogViewer& v = *component->viewer;
    ASSERT_EQ(v.listRowCount(), 12);
    EXPECT_EQ(v.listRowRecordKey(1), QStringLiteral("12")) << "newest first";

    // One value for --records, the record numbers expected from it and the notice expected on
    // standard error. An empty notice means that nothing at all may be written there.
    struct Case {
        const char* records;
        QStringList expectedKeys; // in list order
        QString notice;
    };
    // The numbers may be single or ranges that include both ends. The output follows the list and
    // not the argument: "3,5" gives 5 and then 3, as the newest event comes first. In "11,40-41"
    // the records 40 and 41 do not exist among twelve, so one event is written and two are counted
    // as missing.
    const QList<Case> cases{
        {"3,5", {"5", "3"}, {}},
        {"1-4", {"4", "3", "2", "1"}, {}},
        {"11,40-41",
         {"11"},
         QStringLiteral("logview: 2 of the chosen events are no longer in the list")},
    };
    // The exported JSON carries the Reference ID and not the record number, so this table
    // translates between them. Index 8 is the Reference ID, the last of the nine columns.
    QHash<QString, QString> refIdOfRecord;
    for (int r = 1; r <= 12; ++r)
        refIdOfRecord.insert(v.listRowRecordKey(r), v.listRow(r, true).at(8));
    for (const Case& c : cases) {
        const LogviewRun r =
            run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json"),
                 QStringLiteral("--records"), QString::fromLatin1(c.records)});
        ASSERT_EQ(r.exitCode, 0) << c.records << ": " << r.err.toStdString();
        QStringList refIds;
        for (const QJsonValue& e : QJsonDocument::fromJson(r.out).array())
            refIds.append(e.toObject().value(QStringLiteral("evtRefID")).toString());
        QStringList expected;
        for (const QString& k : c.expectedKeys)
            expected.append(refIdOfRecord.value(k));
        EXPECT_EQ(refIds, expected) << c.records;
        // Records that are gone are reported but are no failure: the status asserted above is 0 in
        // this case too.
        EXPECT_EQ(r.errLines(), c.notice.isEmpty() ? QStringList() : QStringList(c.notice))
            << c.records;
    }

    // A long selection travels in a file.
    const QString list = dir.filePath(QStringLiteral("records.txt"));
    // The file holds one record number per line, and the @ before the path tells --records to read
    // a file.
    writeFile(list, "2\n7\n");
    const LogviewRun fromFile =
        run({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--records"), QLatin1Char('@') + list});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(fromFile.out).array().size(), 2);
}

TEST_F(LogviewLocalTest, TheExporterInTheComponentFolderExportsTheVisibleListWithoutArguments)
{
    simulate(8);
    const QString exporter = componentDir() + QStringLiteral("/Exporter/LogExporter");
    ASSERT_TRUE(QFileInfo(exporter).isExecutable()) << "the build puts the exporter there";
    // The output of a plain export over the same table is kept as the reference, so the exporter
    // must give the same CSV bytes without being told a format.
    const LogviewRun expected = run({QStringLiteral("export")});
    ASSERT_EQ(expected.exitCode, 0);

    // Started as the Export tool starts it: no arguments; the console's
    // environment names the machine store.
    QProcessEnvironment env;
    // With no arguments the exporter gets no path on its command line; this variable is how it
    // learns which machine store, and through that which log, to read.
    env.insert(QStringLiteral("QUOR_MACHINE_STORE"), machineStorePath());
    const LogviewRun r = runRaw({}, 60000, exporter, env);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.outLines();
    ASSERT_EQ(lines.size(), 1);
    // The file has to be in the home folder under the test's own directory. Only the start of its
    // name is fixed here, and the rest is taken from the printed line.
    const QString prefix =
        QStringLiteral("Exported 8 events to ") + dir.filePath(QStringLiteral("home/LogExport-"));
    ASSERT_TRUE(lines.first().startsWith(prefix)) << lines.first().toStdString();
    // The path is cut out of the message by the length of the text before it, so the file opened
    // is the one the program says it wrote.
    QFile file(lines.first().mid(QStringLiteral("Exported 8 events to ").size()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected.out);
}

// tail, ended by each of the two signals: the newest rows first (none by
// default), then each appended event once, and Cleanup on the way out.
struct TailCase {
    // The name becomes part of the test's name. lines is both the value given to --lines and the
    // number of rows awaited before anything is appended.
    const char* name;
    int signal;
    int lines;
};

class LogviewTailTest : public LogviewTest, public ::testing::WithParamInterface<TailCase>
{
};

TEST_P(LogviewTailTest, TailPrintsNewRowsUntilInterruptedAndCleansUp)
{
    const TailCase c = GetParam();
    simulate(10);
    // Written before tail starts, so that it already runs with the short refresh and the appended
    // events arrive well within the time limits below.
    writeOptions("[General]\nRefresh=0.2\n");
    QProcess p;
    p.setProcessEnvironment(environment());
    // The debug lines go to standard error, which keeps them out of the rows and lets the test see
    // when start-up is over and that Cleanup has run.
    p.start(logviewProgram(), withComponent({QStringLiteral("tail"), QStringLiteral("--lines"),
                                             QString::number(c.lines),
                                             QStringLiteral("--debug-log"), QStringLiteral("-")}));
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out;
    QByteArray err;
    // Waits on one channel but collects from both in each turn, so text on the other is kept too.
    // It stops when done() holds, after 30 seconds, or when the process ends. It reports none of
    // these, so the caller has to check its condition again afterwards.
    const auto readUntil = [&](QProcess::ProcessChannel channel, const auto& done) {
        p.setReadChannel(channel);
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            out += p.readAllStandardOutput();
            err += p.readAllStandardError();
        }
    };
    // Returns the actual number of lines, which may be above the number wanted. The callers
    // compare for equality, so a surplus row that has already arrived is noticed as well.
    const auto readLines = [&](int wanted) {
        readUntil(QProcess::StandardOutput, [&] { return out.count('\n') >= wanted; });
        return static_cast<int>(out.count('\n'));
    };
    // The table is appended to once the start-up is over, so that the new
    // events are new to the component.
    readUntil(QProcess::StandardError, [&] { return err.contains("Loading data complete."); });
    ASSERT_TRUE(err.contains("Loading data complete.")) << err.toStdString();
    ASSERT_EQ(readLines(c.lines), c.lines);
    simulate(4);
    // The count runs from the start of the output: 3 + 4 = 7 lines in the first case and 0 + 4 = 4
    // in the second.
    ASSERT_EQ(readLines(c.lines + 4), c.lines + 4) << out.toStdString();

    ::kill(static_cast<pid_t>(p.processId()), c.signal);
    ASSERT_TRUE(p.waitForFinished(30000));
    // A process that a signal kills outright is reported as CrashExit. NormalExit with status 0
    // therefore means that tail caught the signal and left in an orderly way.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // What was written between the last wait and the end is still in the channels, "Component
    // exit." among it, and has to be fetched before the comparisons.
    out += p.readAllStandardOutput();
    err += p.readAllStandardError();

    // The newest rows oldest first: the component's rows backwards.
    const auto component = inProcess();
    // The component is created after the four events were appended and holds all 14. The newest
    // lines + 4 of them are the ones tail started with and the ones it added. No captions are
    // expected, as tail prints rows only.
    QList<QStringList> rows = component->rows(false).mid(0, c.lines + 4);
    std::reverse(rows.begin(), rows.end());
    QByteArray expected;
    for (const QStringList& row : rows)
        expected += tsvLine(row);
    EXPECT_EQ(out, expected);

    EXPECT_TRUE(err.contains("Component exit.")) << "Cleanup ran";
}

INSTANTIATE_TEST_SUITE_P(Signals, LogviewTailTest,
                         ::testing::Values(TailCase{"SigtermAfterThreeRows", SIGTERM, 3},
                                           TailCase{"SigintWithNoRowsFirst", SIGINT, 0}),
                         [](const ::testing::TestParamInfo<TailCase>& p) {
                             return std::string(p.param.name);
                         });

// tail while its table changes under it, as `tail -F` follows a file: a
// notice on standard error for each change, then the records it must print,
// each once.
class LogviewTailFollowTest : public LogviewTest
{
protected:
    // A failed ASSERT leaves the test body before stopTail, and tail would go on running. It is
    // killed and waited for here, while the fixture still exists.
    void TearDown() override
    {
        if (m_tail.state() != QProcess::NotRunning) {
            m_tail.kill();
            m_tail.waitForFinished(10000);
        }
    }

    // Returns once the start-up is over. A change to the table made after that meets a tail that
    // already knows the old state, which is what these tests are about; made earlier, it would
    // simply be part of the first load.
    void startTail(int lines)
    {
        writeOptions("[General]\nRefresh=0.2\n");
        m_tail.setProcessEnvironment(environment());
        m_tail.start(logviewProgram(),
                     withComponent({QStringLiteral("tail"), QStringLiteral("--lines"),
                                    QString::number(lines), QStringLiteral("--debug-log"),
                                    QStringLiteral("-")}));
        ASSERT_TRUE(m_tail.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return err.contains("Loading data complete."); }))
            << err.toStdString();
    }

    // Reads both channels until done() or timeoutMs have passed.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000)
    {
        // Waits in steps of 50 ms, so both channels are read often whichever of them has data. The
        // condition is tested once more at the end, which counts text that came in the last turn.
        // It returns false if the time ran out or tail ended with the condition unmet.
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired() && m_tail.state() == QProcess::Running) {
            m_tail.waitForReadyRead(50);
            out += m_tail.readAllStandardOutput();
            err += m_tail.readAllStandardError();
        }
        return done();
    }
    bool waitForNotice(const QString& notice)
    {
        return waitFor([&] { return QString::fromUtf8(err).contains(notice); });
    }
    // Waits for at least this many rows since tail started, not since the last call, because out
    // is never cleared. Surplus rows are not noticed here but in the comparison of the whole
    // output after stopTail.
    bool waitForRows(int rows)
    {
        return waitFor([&] { return out.count('\n') >= rows; });
    }

    // Ends tail and gives what it wrote; a moment first, so that a row
    // printed twice would show.
    void stopTail()
    {
        // The condition is never true, so the full 600 ms pass while output is still collected.
        waitFor([] { return false; }, 600);
        ::kill(static_cast<pid_t>(m_tail.processId()), SIGTERM);
        ASSERT_TRUE(m_tail.waitForFinished(30000));
        EXPECT_EQ(m_tail.exitCode(), 0);
        // Rows and debug lines written on the way out are added, so out and err are complete once
        // this returns.
        out += m_tail.readAllStandardOutput();
        err += m_tail.readAllStandardError();
    }

    // eventbus-sim on the log folder with other arguments than simulate's.
    void runSimulator(const QStringList& args)
    {
        // Returns only after the simulator has ended, so its records are completely written when
        // the test goes on.
        QProcess sim;
        sim.setProcessEnvironment(environment());
        sim.start(QStringLiteral(LOGVIEWER_TEST_BIN_DIR "/eventbus-sim"),
                  QStringList{QStringLiteral("--dir"), dir.filePath(QStringLiteral("log")),
                              QStringLiteral("--quiet")} +
                      args);
        ASSERT_TRUE(sim.waitForFinished(60000));
        ASSERT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
    }

    // The rows the component holds now, oldest first: what tail prints of them.
    QByteArray oldestFirst(int newest)
    {
        // Opens a new component on each call and so shows the table as it is at that moment. Rows
        // of a table about to be replaced or cut must be fetched beforehand. With ten events,
        // oldestFirst(2) takes records 10 and 9 and gives them back as 9 and 10.
        QList<QStringList> rows = inProcess()->rows(false).mid(0, newest);
        std::reverse(rows.begin(), rows.end());
        QByteArray bytes;
        for (const QStringList& row : rows)
            bytes += tsvLine(row);
        return bytes;
    }

    // Standard error carries the debug lines too, because of --debug-log. Only lines with the
    // program's own prefix count as notices, so a test can demand exactly the ones it expects and
    // in their order.
    QStringList notices() const
    {
        QStringList lines;
        for (const QString& line : QString::fromUtf8(err).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("logview: ")))
                lines.append(line);
        return lines;
    }

    QProcess m_tail;
    // Everything tail has written since it started. The waits search or count in the whole text,
    // so a notice that has come once satisfies each later wait for the same words.
    QByteArray out;
    QByteArray err;
};

TEST_F(LogviewTailFollowTest, ATableRenamedOverIsPrintedWholeOnce)
{
    simulate(10);
    startTail(2);
    ASSERT_TRUE(waitForRows(2));
    // Taken before the table is replaced, since the two rows already printed cannot be read from
    // the new one.
    const QByteArray before = oldestFirst(2);

    // Writes six events into a new table in place of the old one. All six are new to tail, so the
    // total rises from 2 to 8, and the three events appended afterwards bring it to 11.
    runSimulator({QStringLiteral("--recreate"), QStringLiteral("--count"), QStringLiteral("6"),
                  QStringLiteral("--seed"), QStringLiteral("4"), QStringLiteral("--start"),
                  QStringLiteral("2025-05-05T10:00:00")});
    const QString replaced =
        QStringLiteral("logview: '%1' has been replaced; following new file").arg(tablePath());
    ASSERT_TRUE(waitForNotice(replaced)) << err.toStdString();
    ASSERT_TRUE(waitForRows(8)) << out.toStdString();
    simulate(3);
    ASSERT_TRUE(waitForRows(11)) << out.toStdString();
    stopTail();

    // Two rows from the old table, then the new table's 6 + 3 = 9 rows in one run. A row of the
    // new table printed twice, or an old one printed again, would break the equality.
    EXPECT_EQ(out, before + oldestFirst(9));
    EXPECT_EQ(notices(), QStringList{replaced});
    EXPECT_TRUE(err.contains("Log files replaced: First Record=0, Total Records=6."));
}

TEST_F(LogviewTailFollowTest, ATableDeletedAndMadeAnewIsPrintedWholeOnceItIsBack)
{
    simulate(10);
    startTail(0);
    ASSERT_TRUE(QFile::remove(tablePath()));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("log/QUOR_LOG.FPT"))));
    // The notice is awaited before a new table is made. Otherwise the file could be back before
    // tail looks again, and the change might be seen as a replacement with a different notice.
    const QString gone = QStringLiteral("logview: '%1' has become inaccessible").arg(tablePath());
    ASSERT_TRUE(waitForNotice(gone)) << err.toStdString();

    simulate(5);
    const QString back =
        QStringLiteral("logview: '%1' has appeared; following new file").arg(tablePath());
    ASSERT_TRUE(waitForNotice(back)) << err.toStdString();
    ASSERT_TRUE(waitForRows(5)) << out.toStdString();
    stopTail();

    EXPECT_EQ(out, oldestFirst(5));
    EXPECT_EQ(notices(), (QStringList{gone, back}));
}

// Cut in the middle of record 7: a notice and nothing printed again; the
// writer goes on from the cut, and only what it appends is printed.
TEST_F(LogviewTailFollowTest, ATableCutShortPrintsOnlyWhatIsAppendedAfterTheCut)
{
    simulate(10);
    startTail(3);
    ASSERT_TRUE(waitForRows(3));
    const QByteArray before = oldestFirst(3);

    QFile table(tablePath());
    ASSERT_TRUE(table.open(QIODevice::ReadWrite));
    // The first twelve bytes are enough: bytes 8 and 9 give the header length and bytes 10 and 11
    // the record length, low byte first. The casts to quint8 keep a byte of 0x80 or more from
    // turning negative.
    const QByteArray head = table.read(12);
    const qint64 headerLength = quint8(head[8]) | quint8(head[9]) << 8;
    const qint64 recordLength = quint8(head[10]) | quint8(head[11]) << 8;
    // Six whole records and half of the seventh remain. The record count in the header still says
    // 10, so at this moment the cut shows in the length of the file alone.
    ASSERT_TRUE(table.resize(headerLength + 6 * recordLength + recordLength / 2));
    const QString truncated = QStringLiteral("logview: %1: file truncated").arg(tablePath());
    ASSERT_TRUE(waitForNotice(truncated)) << err.toStdString();

    // The writer's own repair: its count and its file end at record 6.
    ASSERT_TRUE(table.resize(headerLength + 6 * recordLength));
    // The record count is the four bytes from position 4, low byte first. The explicit length of 4
    // is needed because the literal contains zero bytes; without it the array would end after the
    // first byte.
    ASSERT_TRUE(table.seek(4));
    ASSERT_EQ(table.write(QByteArray("\x06\x00\x00\x00", 4)), 4);
    // Closing writes out what QFile still buffers. The simulator opens the table next and must
    // find the count of 6, or it would append in the wrong place.
    table.close();
    simulate(4);
    ASSERT_TRUE(waitForRows(7)) << out.toStdString();
    stopTail();

    // The three rows printed before the cut were records 8 to 10. They are gone from the table but
    // stay in the output, so they come from before; after them only the four new records may
    // follow.
    EXPECT_EQ(out, before + oldestFirst(4));
    EXPECT_EQ(notices(), QStringList{truncated});
    EXPECT_TRUE(err.contains("Log file shrank from 10 to 6 records."));
}

TEST_F(LogviewLocalTest, ToolRunsTheCommandOnTheChosenRowAndAnswersQuestions)
{
    simulate(6);
    const auto component = inProcess();
    // The Reference ID is the last of all columns and tells the events apart, so it serves to
    // recognise them in the dump.
    const QString refOfRow3 = component->viewer->listRow(3, true).last();
    const QString refOfRow1 = component->viewer->listRow(1, true).last();

    const LogviewRun r = run({QStringLiteral("tool"), QStringLiteral("ID_SupportExport"),
                              QStringLiteral("--row"), QStringLiteral("3")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile support(consoleDir() + QStringLiteral("/support.log"));
    ASSERT_TRUE(support.open(QIODevice::ReadOnly)) << "the support dump was written";
    const QString dump = QString::fromUtf8(support.readAll());
    // The chosen row's ID has to be in the dump and the first row's must not. Together they show
    // that --row was obeyed and that the dump is not simply the whole list.
    EXPECT_TRUE(dump.contains(refOfRow3)) << dump.toStdString();
    EXPECT_FALSE(dump.contains(refOfRow1));

    // The question that needs an answer is written to standard error along with the answer given,
    // as one line. answer[2] is the first letter after the two dashes, y or n, and selects the
    // ending expected. Answering no is not an error: both runs end with status 0.
    for (const char* answer : {"--yes", "--no"}) {
        const LogviewRun clear =
            run({QStringLiteral("tool"), QStringLiteral("ID_Log_Clear"), QLatin1String(answer)});
        EXPECT_EQ(clear.exitCode, 0);
        ASSERT_EQ(clear.errLines().size(), 1) << clear.err.toStdString();
        EXPECT_TRUE(clear.errLines().first().endsWith(answer[2] == 'y' ? QStringLiteral("-> yes")
                                                                       : QStringLiteral("-> no")))
            << clear.err.toStdString();
    }

    // The data source dialog needs a screen: it is cancelled, not waited for.
    const LogviewRun dialog =
        run({QStringLiteral("tool"), QStringLiteral("ID_Log_Datasource")}, 30000);
    EXPECT_TRUE(dialog.finished);
    EXPECT_EQ(dialog.exitCode, 0);
}

// ---------------------------------------------------------------------------
// Errors: one line, the right status, no core dump, no hang.

struct UsageCase {
    // The name is for the test's name only; args is the command line that has to be refused.
    const char* name;
    QStringList args;
};

class LogviewUsageTest : public LogviewTest, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(LogviewUsageTest, AUsageErrorIsOneLineAndStatusTwo)
{
    // The test itself writes no events, so each of these command lines must be refused for what it
    // says and not for what a table holds. The shorter limit keeps a command that waits from
    // holding up the suite.
    const LogviewRun r = run(GetParam().args, 30000);
    ASSERT_TRUE(r.finished);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray());
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    EXPECT_TRUE(r.errLines().first().startsWith(QStringLiteral("logview: ")));
}

// Some of these are well formed and wrong only in meaning: 30 February has the shape of a date but
// does not exist, the backwards range has two valid dates, and id_log_clear differs from a known
// tool by letter case alone, so tool names must match exactly.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, LogviewUsageTest,
    ::testing::Values(
        UsageCase{"UnknownCommand", {"lst"}}, UsageCase{"UnknownOption", {"list", "--bogus"}},
        UsageCase{"OptionOfAnotherCommand", {"list", "--lines", "3"}},
        UsageCase{"ShowWithoutRow", {"show"}}, UsageCase{"ShowRowZero", {"show", "0"}},
        UsageCase{"ShowRowNotANumber", {"show", "first"}},
        UsageCase{"NegativeLimit", {"list", "--limit", "-1"}},
        UsageCase{"UnknownColumns", {"list", "--columns", "some"}},
        UsageCase{"UnknownFormat", {"list", "--format", "xml"}},
        UsageCase{"ExportAsTsv", {"export", "--format", "tsv"}},
        UsageCase{"SearchInOutOfList", {"search", "x", "--in", "12"}},
        UsageCase{"RangeWithABadDate", {"range", "2024-02-30", "2024-03-01"}},
        UsageCase{"RangeBackwards", {"range", "2024-03-02", "2024-03-01"}},
        UsageCase{"RangeWithOneDate", {"range", "2024-03-02"}},
        UsageCase{"ToolYesAndNo", {"tool", "ID_Log_Clear", "--yes", "--no"}},
        UsageCase{"UnknownTool", {"tool", "ID_Nope"}},
        UsageCase{"ToolInOtherLetterCase", {"tool", "id_log_clear"}},
        UsageCase{"ZeroMaxWait", {"list", "--max-wait", "0"}},
        UsageCase{"MissingMachineStore", {"list", "--machine-store", "/nonexistent/m.reg"}},
        UsageCase{"RunForWithACommand", {"list", "--run-for", "10"}},
        UsageCase{"ComponentAndComponentDir", {"list", "--component", "/x/liblogviewer.so"}}),
    [](const ::testing::TestParamInfo<UsageCase>& p) { return std::string(p.param.name); });

TEST_F(LogviewLocalTest, AnUnknownToolNamesTheKnownOnes)
{
    const LogviewRun r = run({QStringLiteral("tool"), QStringLiteral("ID_Nope")});
    EXPECT_EQ(r.exitCode, 2);
    // The known names have to fit into the one line of the error, which is why the line count is
    // checked before the names are looked for.
    ASSERT_EQ(r.errLines().size(), 1);
    for (const char* id : {"ID_Log_Clear", "ID_Log_Delete", "ID_SupportExport", "ID_Expand"})
        EXPECT_TRUE(r.err.contains(id)) << r.err.toStdString();
}

TEST_F(LogviewLocalTest, ABadRowNumberIsNamedAsOneAndNotAsAnOption)
{
    // "-1" and "-12" reach the option parser first, which would call them
    // the unknown options "1" and "2".
    for (const char* row : {"-1", "-12", "0", "first"}) {
        SCOPED_TRACE(row);
        const LogviewRun r = run({QStringLiteral("show"), QLatin1String(row)});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
        // The argument must be quoted whole, as it was typed. For "-12" that means the text -12
        // and not the separate letters an option parser would make of it.
        EXPECT_EQ(r.errLines().first(),
                  QStringLiteral("logview: ROW must be a row number of 1 or more, not \"%1\" "
                                 "(see logview --help)")
                      .arg(QLatin1String(row)));
    }
}

TEST_F(LogviewLocalTest, ConfirmationsListsTheRememberedAnswersAndForgetsOneKeepingTheRest)
{
    // Given an options file of CR LF lines with a comment, two remembered
    // answers and a blank one, reached through a symbolic link
    const QByteArray before = "\xEF\xBB\xBF[General]\r\nMaxRead=5\r\n; kept as written\r\n"
                              "[confirm]\r\nDELETELOGS=N\r\n  clearlogs = \"N\" \r\n"
                              "STARTSERVICE=   \r\n[Columns]\r\nevtSrcHost=1\r\n";
    const QString real = dir.filePath(QStringLiteral("options-real.ini"));
    writeFile(real, before);
    ASSERT_TRUE(QFile::link(real, componentDir() + QStringLiteral("/options.ini")));
    // When they are listed, then the two remembered ones are
    const LogviewRun listed = run({QStringLiteral("confirmations")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // The first key is plain, the second has blanks around it and a quoted value. Blanks and
    // quotation marks are left out of the listing, the key keeps its own letter case, and the
    // order is that of the file. STARTSERVICE has only blanks as its value and does not count.
    EXPECT_EQ(listed.outLines(), (QStringList{"DELETELOGS\tN", "clearlogs\tN"}));
    // When one is forgotten, in another letter case, then only its line
    // goes, the link stays a link and the list is one shorter
    const LogviewRun forgot = run(
        {QStringLiteral("confirmations"), QStringLiteral("--forget"), QStringLiteral("CLEARLOGS")});
    EXPECT_EQ(forgot.exitCode, 0) << forgot.err.toStdString();
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: the byte order mark, the CR LF line ends, the comment, the blank
    // entry and the other sections must all survive. Only the one line goes, together with its
    // line end.
    EXPECT_EQ(file.readAll(), QByteArray(before).replace("  clearlogs = \"N\" \r\n", ""));
    EXPECT_TRUE(QFileInfo(componentDir() + QStringLiteral("/options.ini")).isSymLink());
    EXPECT_EQ(run({QStringLiteral("confirmations")}).outLines(), QStringList{"DELETELOGS\tN"});
    // A key that is blank or absent is not remembered: a failure, and the
    // file is not written
    for (const char* key : {"STARTSERVICE", "CLEARLOGS", "NOSUCHKEY"}) {
        // CLEARLOGS is absent by now because the step above removed it, so this also covers
        // forgetting the same answer twice. The status is 1 and not 2, as the command line itself
        // is in order.
        SCOPED_TRACE(key);
        const LogviewRun r =
            run({QStringLiteral("confirmations"), QStringLiteral("--forget"), QLatin1String(key)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.errLines(),
                  QStringList{QStringLiteral("logview: %1 is not remembered in %2")
                                  .arg(QLatin1String(key), componentDir() + "/options.ini")});
    }
}

TEST_F(LogviewLocalTest, TheGermanTemplatesAreInstalledIntoTheOneTemplatesFolder)
{
    simulate(3);
    const QString templates = componentDir() + QStringLiteral("/Templates/");
    // Starts the program anew on each call, so each page comes from the templates as they are at
    // that moment.
    const auto pageShown = [&] {
        return QString::fromUtf8(run({QStringLiteral("show"), QStringLiteral("1"),
                                      QStringLiteral("--locale"), QStringLiteral("407")})
                                     .out);
    };
    // Without the set the German console still shows the English pages
    EXPECT_TRUE(pageShown().contains(QStringLiteral("What happened")));
    // Given a page of the site's own
    writeFile(templates + QStringLiteral("5001.html"), "<html>our own</html>");
    // When the German set is installed, then the lookup finds German pages
    // and the site's page is kept and named
    const LogviewRun installed = run({QStringLiteral("templates"), QStringLiteral("install"),
                                      QStringLiteral("--locale"), QStringLiteral("407")});
    // Keeping the site's page is not a failure: the status is 0, and the line on standard error
    // says which file was left alone and how it could be replaced.
    EXPECT_EQ(installed.exitCode, 0) << installed.err.toStdString();
    EXPECT_EQ(installed.errLines().join(QLatin1Char('\n')).toStdString(),
              (QStringLiteral("logview: kept ") + templates +
               QStringLiteral("5001.html: it is no shipped page (--force replaces it)"))
                  .toStdString());
    const QString page = pageShown();
    EXPECT_TRUE(page.contains(QStringLiteral("Was geschehen ist"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("What happened")));
    QFile own(templates + QStringLiteral("5001.html"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), QByteArray("<html>our own</html>"));
    // When the English set is installed again, with --force, then every
    // shipped page is English again, the site's page too
    const LogviewRun back =
        run({QStringLiteral("templates"), QStringLiteral("install"), QStringLiteral("--locale"),
             QStringLiteral("409"), QStringLiteral("--force")});
    // pageShown still asks for locale 407 and yet gets English. There is only one folder, so the
    // language of a page depends on the set installed last and not on the locale of the reader.
    EXPECT_EQ(back.exitCode, 0) << back.err.toStdString();
    EXPECT_TRUE(pageShown().contains(QStringLiteral("What happened")));
    // A language without a set is a failure that names the sets there are
    const LogviewRun none = run({QStringLiteral("templates"), QStringLiteral("install"),
                                 QStringLiteral("--locale"), QStringLiteral("40C")});
    // The command is well formed and only the set is lacking, so the status is 1 as for other
    // failures and not the 2 of a usage error.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains("(there are: 407, 409)")) << none.err.toStdString();
}

TEST_F(LogviewLocalTest, WithoutARuntimeFolderNoQtWarningReachesStandardError)
{
    simulate(3);
    QProcess p;
    QProcessEnvironment env = environment();
    // Qt warns on standard error when this variable is not set and it needs the folder. The
    // process is started directly here, so that the changed environment is used exactly as built.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(env);
    p.start(logviewProgram(), withComponent({QStringLiteral("list")}));
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardError(), QByteArray());
    // Four lines are the captions and the three events, which shows that the output is complete as
    // well as free of warnings.
    EXPECT_EQ(p.readAllStandardOutput().count('\n'), 4);
}

TEST_F(LogviewLocalTest, TheLocaleNumberSetsTheDatesLocaleToo)
{
    simulate(3);
    // Events of 1 March 2024: the short date of each locale.
    const struct {
        // The leading zeros are optional, because the short date form comes from the locale data.
        // The order of day and month is what tells the two apart: 1 March begins with the 1 under
        // 407 and with the 3 under 409. The digit after the blank is the start of the time.
        const char* id;
        QRegularExpression date;
    } cases[] = {{"407", QRegularExpression(QStringLiteral("^0?1\\.0?3\\.2024 \\d"))},
                 {"409", QRegularExpression(QStringLiteral("^0?3/0?1/2024 \\d"))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const LogviewRun r =
            run({QStringLiteral("list"), QStringLiteral("--locale"), QLatin1String(c.id),
                 QStringLiteral("--limit"), QStringLiteral("1")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
        // The captions are at index 0 and the one event at index 1, so two pieces are needed
        // before the date is taken from the first column.
        ASSERT_GE(lines.size(), 2);
        const QString first = lines.at(1).section(QLatin1Char('\t'), 0, 0);
        EXPECT_TRUE(c.date.match(first).hasMatch()) << first.toStdString();
    }
}

TEST_F(LogviewLocalTest, AMissingComponentFolderIsAUsageError)
{
    const LogviewRun r = runRaw({QStringLiteral("list"), QStringLiteral("--component-dir"),
                                 dir.filePath(QStringLiteral("nowhere"))});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.errLines().size(), 1);
}

// No table to read is no list: a command that reads the list fails with
// one line that says what is missing and where it was looked for. An
// existing table without records is a list of no events.
TEST_F(LogviewLocalTest, AMissingLogOrStoreIsAFailureOfOneLineAndAnEmptyLogIsNot)
{
    const QString key = QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]");
    // The machine store the environment names, where no file is.
    bool noStore = false;
    // Captures noStore by reference, so a case can switch the environment by setting the flag in
    // its given step. Without a store the program is started through runRaw, with the variable
    // naming a file that does not exist.
    const auto logview = [&](const QStringList& args) {
        if (!noStore)
            return run(args);
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUOR_MACHINE_STORE"), dir.filePath(QStringLiteral("none.reg")));
        return runRaw(QStringList{QStringLiteral("--component-dir"), componentDir()} + args, 60000,
                      logviewProgram(), env);
    };
    struct Case {
        // given prepares the state and runs inside the loop, not when the table is built. line is
        // the single line expected on standard error.
        const char* name;
        std::function<void()> given;
        QString line; // empty: exit 0
    } cases[] = {
        {"no table at LogPath",
         [&] { writeLocalMachineStore(dir.filePath(QStringLiteral("log/NOT_THERE.DBF"))); },
         QStringLiteral("Log files not found: in ") + machineStorePath() + QStringLiteral(": ") +
             key + QStringLiteral(" \"LogPath\"=\"") +
             dir.filePath(QStringLiteral("log/NOT_THERE.DBF")) +
             QStringLiteral("\" (no such file)")},
        {"no machine store file", [&] { noStore = true; },
         QStringLiteral("Log files not found: in ") + dir.filePath(QStringLiteral("none.reg")) +
             QStringLiteral(" (no such file): no \"LogPath\" value under ") + key},
        {"a folder at LogPath",
         [&] {
             // The name looks like a table but is a folder. Something does exist at LogPath, so
             // the line has to say "not a file" and not "no such file".
             QDir().mkpath(dir.filePath(QStringLiteral("log/FOLDER.DBF")));
             writeLocalMachineStore(dir.filePath(QStringLiteral("log/FOLDER.DBF")));
         },
         QStringLiteral("Log files not found: in ") + machineStorePath() + QStringLiteral(": ") +
             key + QStringLiteral(" \"LogPath\"=\"") +
             dir.filePath(QStringLiteral("log/FOLDER.DBF")) + QStringLiteral("\" (not a file)")},
        {"an empty table",
         [&] {
             // The cases before this one pointed LogPath elsewhere, so the store is set back to
             // the real table path first. simulate(0) then makes a table without records.
             writeLocalMachineStore(tablePath());
             simulate(0);
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case, because the second one sets it and the later ones need the
        // normal store again.
        noStore = false;
        c.given();
        for (const QStringList& args :
             {QStringList{"list"}, QStringList{"list", "--format", "json"},
              QStringList{"export", "--format", "json"}, QStringList{"export"},
              QStringList{"export", "--out", dir.filePath(QStringLiteral("out.csv"))}}) {
            SCOPED_TRACE(args.join(' ').toStdString());
            // Removed before each run, so that the check for the file further down speaks of this
            // run alone and not of one before it.
            QFile::remove(dir.filePath(QStringLiteral("out.csv")));
            const LogviewRun r = logview(args);
            // A list of no events is a success in each format: status 0 and nothing on standard
            // error. The checks after this are for the failures only.
            if (c.line.isEmpty()) {
                EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
                EXPECT_EQ(r.err, QByteArray());
                continue;
            }
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, QByteArray());
            EXPECT_EQ(r.errLines(), QStringList(c.line));
            // A failed export must not leave a file behind, not even an empty one, which could be
            // taken for an export of no events.
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.csv"))));
        }
        // Row 1 does not exist without a list either, but the missing log must be reported, with
        // status 1, and not the bad row with status 2. An empty table is left out, as there the
        // row really is the thing that is wrong.
        if (!c.line.isEmpty()) {
            const LogviewRun show = logview({QStringLiteral("show"), QStringLiteral("1")});
            EXPECT_EQ(show.exitCode, 1);
            EXPECT_EQ(show.errLines(), QStringList(c.line));
        }
    }
}

// As root every file can be read, and the case cannot be made.
TEST_F(LogviewLocalTest, ATableTheUserCannotReadIsAFailureOfOneLine)
{
    simulate(3);
    // Only the owner's right to write remains, so the table exists and is a file but cannot be
    // opened for reading.
    ASSERT_TRUE(QFile::setPermissions(tablePath(), QFileDevice::WriteOwner));
    if (QFileInfo(tablePath()).isReadable())
        GTEST_SKIP() << "this user reads every file";
    const LogviewRun r = run({QStringLiteral("list")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QByteArray());
    ASSERT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    // Only the end of the line is checked, because it gives the reason that sets this case apart
    // from a missing file or a folder.
    EXPECT_TRUE(r.errLines().first().endsWith(QStringLiteral("(cannot be read)")))
        << r.err.toStdString();
}

TEST_F(LogviewLocalTest, AFailedStartUpIsStatusOneWithItsDebugLine)
{
    simulate(3);
    const LogviewRun r =
        run({QStringLiteral("list"), QStringLiteral("--caller-name"), QStringLiteral("XXXXXX")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QByteArray());
    // No --debug-log is given, yet the debug line reaches standard error: when the start-up fails
    // it is the only explanation there is. It stands alone and without the usual "logview: "
    // prefix.
    EXPECT_EQ(r.errLines(), QStringList(QStringLiteral("Initialization error - 100")));
}

// The find panel's searches exist on the database store only, as --help
// says: asking for one on the local store is a usage error.
TEST_F(LogviewLocalTest, SearchingTheLocalStoreIsAUsageErrorOfOneLine)
{
    simulate(3);
    // The commands search and range and the matching options of export are all tried, since they
    // ask for the same searches in two different ways.
    for (const QStringList& args :
         {QStringList{"search", "logon"}, QStringList{"range", "2024-03-01", "2024-03-02"},
          QStringList{"export", "--search", "logon"},
          QStringList{"export", "--from", "2024-03-01", "--to", "2024-03-02"}}) {
        const LogviewRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.out, QByteArray());
        EXPECT_EQ(r.errLines().size(), 1) << r.err.toStdString();
    }
}

TEST_F(LogviewLocalTest, DebugLinesGoWhereDebugLogSays)
{
    simulate(3);
    const LogviewRun toStderr =
        run({QStringLiteral("list"), QStringLiteral("--debug-log"), QStringLiteral("-")});
    EXPECT_EQ(toStderr.exitCode, 0);
    // Both lines come from the component, one at the end of loading and one on the way out, so
    // together they show that the debug output covers the whole run.
    EXPECT_TRUE(toStderr.errLines().contains(QStringLiteral("Loading data complete.")));
    EXPECT_TRUE(toStderr.errLines().contains(QStringLiteral("Component exit.")));

    const QString file = dir.filePath(QStringLiteral("debug.log"));
    const LogviewRun toFile = run({QStringLiteral("list"), QStringLiteral("--debug-log"), file});
    EXPECT_EQ(toFile.exitCode, 0);
    // With a file name the debug lines go to the file alone, and standard error stays empty. The
    // file is read after the program has ended, so everything has been written by then.
    EXPECT_EQ(toFile.err, QByteArray());
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Loading data complete."));
}

} // namespace
