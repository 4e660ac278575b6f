// The table writers logview prints with, checked against literal bytes.

#include "arrival_keys.h"
#include "output_format.h"

#include <QTemporaryFile>

#include <QDateTime>

#include <algorithm>
#include <ctime>
#include <functional>

#include <gtest/gtest.h>

namespace
{

// Sends the rows through one TableWriter and gathers each chunk its sink receives, so a test
// compares the whole output and not how it was cut up. The first list holds the captions that head
// Tsv and Csv, the second the keys of each JSON object.
QByteArray written(OutputFormat format, const QList<QStringList>& rows)
{
    QByteArray out;
    TableWriter writer(format, {QStringLiteral("Date/Time"), QStringLiteral("Event ID")},
                       {QStringLiteral("DateTime"), QStringLiteral("ID")},
                       [&out](const QByteArray& bytes) { out += bytes; });
    writer.begin();
    for (const QStringList& row : rows)
        writer.row(row);
    writer.end();
    return out;
}

TEST(TableWriterTest, WritesAHeaderAndOneLineOrObjectPerRow)
{
    const QList<QStringList> rows{{QStringLiteral("1 Jan 2024"), QStringLiteral("a\tb")},
                                  {QStringLiteral("2 Jan 2024"), QStringLiteral("x,y")}};
    // Tsv writes the tab inside a value as a backslash and a t, since a raw tab would read as a
    // column break.
    EXPECT_EQ(written(OutputFormat::Tsv, rows),
              "Date/Time\tEvent ID\n1 Jan 2024\ta\\tb\n2 Jan 2024\tx,y\n");
    // Csv works the other way round: the tab passes raw, the comma forces quotes, and lines end in
    // CR LF.
    EXPECT_EQ(written(OutputFormat::Csv, rows),
              "Date/Time,Event ID\r\n1 Jan 2024,a\tb\r\n2 Jan 2024,\"x,y\"\r\n");
    EXPECT_EQ(written(OutputFormat::Json, rows),
              "[\n{\"DateTime\": \"1 Jan 2024\", \"ID\": \"a\\tb\"},\n"
              "{\"DateTime\": \"2 Jan 2024\", \"ID\": \"x,y\"}\n]\n");
    EXPECT_EQ(written(OutputFormat::Json, {}), "[]\n");
    EXPECT_EQ(written(OutputFormat::Tsv, {}), "Date/Time\tEvent ID\n");
}

TEST(ExportEventsTest, PairsBecomeColumnsInCsvAndAnArrayInJson)
{
    const QList<ExportedEvent> events{
        {{QStringLiteral("E-1")},
         {{QStringLiteral("USER"), QStringLiteral("alice")},
          {QStringLiteral("IP"), QStringLiteral("10.0.0.1")},
          {QStringLiteral("IP"), QStringLiteral("10.0.0.2")},
          {QStringLiteral("IP"), QStringLiteral("10.0.0.3")}}},
        {{QStringLiteral("E-2")}, {{QStringLiteral("HOST"), QStringLiteral("ws1")}}},
        {{QStringLiteral("E-3")}, {}},
        {{QStringLiteral("E-4")},
         {{QStringLiteral("IP"), QStringLiteral("a")},
          {QStringLiteral("IP"), QStringLiteral("b")}}},
    };
    EXPECT_EQ(exportEvents(OutputFormat::Csv, {QStringLiteral("Event ID")}, {QStringLiteral("ID")},
                           events),
              "Event ID,USER,IP,IP (2),IP (3),HOST\r\n"
              "E-1,alice,10.0.0.1,10.0.0.2,10.0.0.3,\r\n"
              "E-2,,,,,ws1\r\n"
              "E-3,,,,,\r\n"
              "E-4,,a,b,,\r\n");
    EXPECT_EQ(exportEvents(OutputFormat::Json, {QStringLiteral("Event ID")}, {QStringLiteral("ID")},
                           events.mid(1, 2)),
              "[\n{\"ID\": \"E-2\", \"pairs\": [{\"name\": \"HOST\", \"value\": \"ws1\"}]},\n"
              "{\"ID\": \"E-3\", \"pairs\": []}\n]\n");
    EXPECT_EQ(exportEvents(OutputFormat::Json, {}, {}, {}), "[]\n");

    // Written event by event, the export has the same bytes.
    for (OutputFormat format : {OutputFormat::Csv, OutputFormat::Tsv, OutputFormat::Json}) {
        for (const QList<ExportedEvent>& list : {events, events.mid(1), QList<ExportedEvent>()}) {
            const QStringList captions{QStringLiteral("Event ID"), QStringLiteral("Name")};
            const QStringList keys{QStringLiteral("ID"), QStringLiteral("Name")};
            QByteArray out;
            EventExportWriter writer(format, captions, keys,
                                     [&out](const QByteArray& bytes) { out += bytes; });
            for (const ExportedEvent& e : list)
                writer.addPairNames(e.pairs);
            writer.begin();
            for (const ExportedEvent& e : list)
                writer.event(QList<QStringView>(e.values.begin(), e.values.end()), e.pairs);
            writer.end();
            EXPECT_EQ(out, exportEvents(format, captions, keys, list));
            EXPECT_EQ(writer.events(), list.size());

            // In one pass, the events waiting in a file until the end.
            QByteArray spooled;
            QTemporaryFile spool;
            ASSERT_TRUE(spool.open());
            EventExportWriter oneWay(format, captions, keys,
                                     [&spooled](const QByteArray& bytes) { spooled += bytes; });
            oneWay.beginSpooled(&spool);
            for (const ExportedEvent& e : list)
                oneWay.event(QList<QStringView>(e.values.begin(), e.values.end()), e.pairs);
            oneWay.end();
            EXPECT_TRUE(oneWay.spoolOk());
            EXPECT_EQ(spooled, out);
        }
    }
}

// What the event service wrote is what the export keeps: a name repeated,
// the same name in another case, a name with a blank. The detail page's
// dictionary (upper-cased names, the first winning) is no part of it.
TEST(ExportEventsTest, EveryPairKeepsItsNameAsWrittenAndARepeatedNameGetsAColumnOfItsOwn)
{
    const QList<QPair<QString, QString>> memo{{QStringLiteral("A"), QStringLiteral("first")},
                                              {QStringLiteral("A"), QStringLiteral("second")},
                                              {QStringLiteral("a"), QStringLiteral("third")},
                                              {QStringLiteral("Mixed Case"), QStringLiteral("m")}};
    const QList<ExportedEvent> events{{{QStringLiteral("E-1")}, memo},
                                      {{QStringLiteral("E-2")},
                                       {{QStringLiteral("a"), QStringLiteral("x")},
                                        {QStringLiteral("A"), QStringLiteral("y")},
                                        {QStringLiteral("A"), QStringLiteral("z")},
                                        {QStringLiteral("A"), QStringLiteral("w")}}}};
    struct Case {
        const char* name;
        OutputFormat format;
        QByteArray bytes;
    } cases[] = {
        {"csv", OutputFormat::Csv,
         "Event ID,A,A (2),a,Mixed Case,A (3)\r\n"
         "E-1,first,second,third,m,\r\n"
         "E-2,y,z,x,,w\r\n"},
        {"tsv", OutputFormat::Tsv,
         "Event ID\tA\tA (2)\ta\tMixed Case\tA (3)\n"
         "E-1\tfirst\tsecond\tthird\tm\t\n"
         "E-2\ty\tz\tx\t\tw\n"},
        {"json", OutputFormat::Json,
         "[\n{\"ID\": \"E-1\", \"pairs\": [{\"name\": \"A\", \"value\": \"first\"}, "
         "{\"name\": \"A\", \"value\": \"second\"}, {\"name\": \"a\", \"value\": \"third\"}, "
         "{\"name\": \"Mixed Case\", \"value\": \"m\"}]},\n"
         "{\"ID\": \"E-2\", \"pairs\": [{\"name\": \"a\", \"value\": \"x\"}, "
         "{\"name\": \"A\", \"value\": \"y\"}, {\"name\": \"A\", \"value\": \"z\"}, "
         "{\"name\": \"A\", \"value\": \"w\"}]}\n]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            exportEvents(c.format, {QStringLiteral("Event ID")}, {QStringLiteral("ID")}, events),
            c.bytes);
        QByteArray spooled;
        QTemporaryFile spool;
        ASSERT_TRUE(spool.open());
        EventExportWriter writer(c.format, {QStringLiteral("Event ID")}, {QStringLiteral("ID")},
                                 [&spooled](const QByteArray& bytes) { spooled += bytes; });
        writer.beginSpooled(&spool);
        for (const ExportedEvent& e : events)
            writer.event(QList<QStringView>(e.values.begin(), e.values.end()), e.pairs);
        writer.end();
        EXPECT_EQ(spooled, c.bytes);
    }

    // A memo of many pairs counts its names in one pass.
    QList<QPair<QString, QString>> many;
    for (int i = 0; i < 40; ++i)
        many.append({i % 2 ? QStringLiteral("B") : QStringLiteral("A"), QString::number(i)});
    PairColumns columns;
    columns.add(many);
    ASSERT_EQ(columns.size(), 40);
    EXPECT_EQ(columns.headers().at(0), QStringLiteral("A"));
    EXPECT_EQ(columns.headers().at(39), QStringLiteral("B (20)"));
}

} // namespace

namespace
{

// Runs with TZ set to zone, restoring the zone of the process afterwards.
class ZoneScope
{
public:
    // The old value is saved before qputenv replaces it. m_had is kept apart because an empty TZ
    // and an unset one both read as an empty array.
    explicit ZoneScope(const char* zone)
        : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // Without this call the C library would go on using the test's zone.
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

struct IsoCase {
    const char* zone;
    QDateTime wallClock; // local time in that zone
    const char* text;
};

// A row whose record could not be read is marked in JSON, as the last
// member of its object; the other formats write the row as it is.
TEST(UnreadableRowTest, JsonMarksTheRowAndTheOtherFormatsWriteItAsItIs)
{
    const QString empty;
    const QList<QStringView> row{QStringView(empty), QStringView(empty)};
    const auto table = [&](OutputFormat format) {
        QByteArray out;
        TableWriter writer(format, {QStringLiteral("Date/Time"), QStringLiteral("Event ID")},
                           {QStringLiteral("evtDate"), QStringLiteral("evtID")},
                           [&out](const QByteArray& bytes) { out += bytes; });
        writer.begin();
        writer.row(row, true);
        writer.row(row);
        writer.end();
        return out;
    };
    EXPECT_EQ(table(OutputFormat::Json),
              "[\n{\"evtDate\": \"\", \"evtID\": \"\", \"unreadable\": true},\n"
              "{\"evtDate\": \"\", \"evtID\": \"\"}\n]\n");
    EXPECT_EQ(table(OutputFormat::Tsv), "Date/Time\tEvent ID\n\t\n\t\n");

    QByteArray exported;
    EventExportWriter writer(OutputFormat::Json, {QStringLiteral("Event ID")},
                             {QStringLiteral("evtID")},
                             [&](const QByteArray& bytes) { exported += bytes; });
    writer.begin();
    writer.event({QStringView(empty)}, {}, true);
    writer.end();
    EXPECT_EQ(exported, "[\n{\"evtID\": \"\", \"pairs\": [], \"unreadable\": true}\n]\n");

    QByteArray none = "{}";
    markUnreadable(none);
    EXPECT_EQ(none, "{\"unreadable\": true}");
    QByteArray notAnObject = "[1]";
    markUnreadable(notAnObject);
    EXPECT_EQ(notAnObject, "[1]");
}

TEST(IsoDateTest, DatesCarryTheOffsetOfTheLocalZoneAtThatDate)
{
    // Berlin appears in winter and in summer, so applying one fixed offset to both dates fails.
    // St. John's adds a negative offset with a half hour, and milliseconds, which the other texts
    // leave out because theirs are zero.
    const QList<IsoCase> cases{
        {"UTC", QDateTime(QDate(2026, 12, 24), QTime(18, 5, 9)), "2026-12-24T18:05:09+00:00"},
        {"Europe/Berlin", QDateTime(QDate(2026, 12, 24), QTime(18, 5, 9)),
         "2026-12-24T18:05:09+01:00"},
        {"Europe/Berlin", QDateTime(QDate(2026, 7, 1), QTime(0, 0, 0)),
         "2026-07-01T00:00:00+02:00"},
        {"America/St_Johns", QDateTime(QDate(2026, 1, 15), QTime(13, 45, 7, 250)),
         "2026-01-15T13:45:07.250-03:30"},
    };
    for (const IsoCase& c : cases) {
        const ZoneScope zone(c.zone);
        // The case was built under the zone of the process, so date and time are taken over into a
        // new value once TZ is switched.
        const QDateTime local(c.wallClock.date(), c.wallClock.time(), Qt::LocalTime);
        const QString text = isoDateWithOffset(local);
        EXPECT_EQ(text, QLatin1String(c.text)) << c.zone;
        // QDateTime compares moments, so this holds only if the printed offset is right.
        EXPECT_EQ(QDateTime::fromString(text, Qt::ISODateWithMs), local) << c.zone;
    }
    EXPECT_EQ(isoDateWithOffset(QDateTime()), QString());
}

TEST(JsonKeysTest, BothListsKeyTheirColumnsByTheDatabaseNames)
{
    const QStringList local{"DateTime", "ID",      "EventType", "Category", "Description",
                            "Severity", "Subject", "Name",      "RefID"};
    const QStringList database{"evtDate",  "evtID",       "evtType", "evtCategory",
                               "evtDesc",  "evtSeverity", "evtSubj", "evtName",
                               "evtRefID", "evtSrcHost",  "ID"};
    EXPECT_EQ(jsonColumnKeys(local), database.mid(0, 9));
    // The word ID becomes evtID in the local list but stays as it is here, so the word alone does
    // not decide its key.
    EXPECT_EQ(jsonColumnKeys(database), database) << "the record ID stays ID";
    EXPECT_EQ(jsonColumnKeys({"Severity", "DateTime"}), QStringList({"evtSeverity", "evtDate"}));
}

// A tail on the database reads the newest 200 events anew at each change:
// each event arrives once, and the keys kept stay a few lists' worth
// however many events pass.
TEST(ArrivalKeysTest, EachEventArrivesOnceAndTheKeysKeptStayBounded)
{
    ArrivalKeys keys;
    const auto key = [](int n) { return QStringLiteral("EV-%1").arg(n, 8, 10, QLatin1Char('0')); };
    constexpr int window = 200;
    int newest = window - 1;
    QList<int> arrivals;
    qsizetype mostKept = 0;
    for (int reading = 0; reading < 400; ++reading) {
        // When: 0 to 30 events arrive, and the list shows the newest 200
        newest += reading % 31;
        for (int n = newest; n > newest - window; --n) {
            if (keys.arrived(key(n)))
                arrivals.append(n);
        }
        keys.endReading();
        mostKept = std::max(mostKept, keys.size());
        // An empty reading, as while the list is read anew, forgets nothing.
        keys.endReading();
    }
    // Then: every event from the first to the newest arrived once, in order
    QList<int> expected;
    for (int n = newest; n >= 0; --n)
        expected.append(n);
    // Sorting keeps duplicates, so an event that arrived twice still breaks the comparison.
    std::sort(arrivals.begin(), arrivals.end(), std::greater<int>());
    EXPECT_EQ(arrivals, expected);
    EXPECT_GT(newest, 5000);
    EXPECT_LE(mostKept, std::max<qsizetype>(4 * window, ArrivalKeys::minimumKept) + window);
}

} // namespace
