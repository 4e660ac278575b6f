#pragma once

#include "platform/table_text.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// How logview writes a table of texts. Every writer produces UTF-8.
enum class OutputFormat { Tsv, Csv, Json };

// "tsv", "csv", "json"; false for any other name.
bool parseOutputFormat(const QString& name, OutputFormat* format);

// One event as export writes it: its values in all columns and its
// name/value pairs in their order.
struct ExportedEvent {
    QStringList values;
    QList<QPair<QString, QString>> pairs;
};

using ByteSink = std::function<void(const QByteArray&)>;

// Writes a table of rows in one format, piece by piece.
//   TSV: one header line of captions, then one line per row.
//   CSV: one header record of captions, then one record per row.
//   JSON: an array with one object per row, keyed by column key, one object
//   a line, so that "[]" is an empty table.
class TableWriter
{
public:
    TableWriter(OutputFormat format, QStringList captions, QStringList keys, ByteSink sink);
    void begin();
    void row(const QStringList& values);
    // The same row from views; rows are gathered and handed to the sink in
    // pieces of about 64 KiB. An unreadable row's JSON object gets the
    // member "unreadable": true (see markUnreadable); the other formats
    // have no place for it.
    void row(const QList<QStringView>& values, bool unreadable = false);
    // Hands the rows gathered so far to the sink.
    void flush();
    void end();

private:
    OutputFormat m_format;
    QByteArray m_buffer;
    QStringList m_captions;
    QStringList m_keys;
    ByteSink m_sink;
    int m_rows = 0;
};

// The columns of the events' pairs in a CSV or TSV export: one for each
// name as written (letter case counts: "A" and "a" are two names), and one
// more for each further pair of a name within one event, headed "A (2)",
// "A (3)", ...; in the order they first occur, each new column after those
// known, so that the columns of the events written so far never move.
class PairColumns
{
public:
    // Adds the columns that pairs needs and no earlier event did.
    void add(const QList<QPair<QString, QString>>& pairs);
    // The column (0-based, among the pair columns) of each pair, -1 for a
    // pair whose column add never made.
    void columnsOf(const QList<QPair<QString, QString>>& pairs, QList<qsizetype>& columns);
    const QStringList& headers() const { return m_headers; }
    qsizetype size() const { return m_headers.size(); }
    // The header of a name's occurrence-th pair (1-based).
    static QString header(const QString& name, int occurrence);

private:
    // The 1-based occurrence of each pair's name among the pairs before it.
    void occurrences(const QList<QPair<QString, QString>>& pairs);

    QStringList m_headers;
    QHash<QString, QList<qsizetype>> m_columnsOfName;
    QList<int> m_occurrence;
    QHash<QString, int> m_counts;
};

// The whole export of events in CSV or JSON.
//   CSV: the captions of all columns, then the columns of PairColumns; an
//   event's cell of a column holds that pair's value.
//   JSON: an array of objects keyed by column key, each with a member
//   "pairs": an array of {"name": ..., "value": ...} in the pairs' order.
QByteArray exportEvents(OutputFormat format, const QStringList& captions, const QStringList& keys,
                        const QList<ExportedEvent>& events);

// The same export written event by event, for lists too long to hold: the
// bytes are those of exportEvents over the same events. CSV and TSV need
// every pair name before the first event, so the caller hands each event's
// pairs to addPairNames first, in the order of the events, then begins.
class EventExportWriter
{
public:
    EventExportWriter(OutputFormat format, QStringList captions, QStringList keys, ByteSink sink);
    void addPairNames(const QList<QPair<QString, QString>>& pairs);
    void begin();
    // Instead of addPairNames and begin, for CSV and TSV in one pass: the
    // names are gathered as the events come, and the events wait in spool
    // (a file open for reading and writing, empty) until end, which writes
    // the header with every name and then the events. JSON needs no spool.
    void beginSpooled(QIODevice* spool);
    // False when the spool could not be written or read back.
    bool spoolOk() const { return m_spoolOk; }
    // An unreadable event's JSON object ends in "unreadable": true.
    void event(const QList<QStringView>& values, const QList<QPair<QString, QString>>& pairs,
               bool unreadable = false);
    void end();
    int events() const { return m_events; }

private:
    void flushIfFull();
    void unspool();

    OutputFormat m_format;
    QStringList m_captions;
    QStringList m_keys;
    ByteSink m_sink;
    PairColumns m_columns;
    QList<qsizetype> m_columnOfPair;
    QByteArray m_buffer;
    QList<QStringView> m_record;
    int m_events = 0;
    QIODevice* m_spool = nullptr;
    bool m_spoolOk = true;
};

// Ends the JSON object at the end of out with the member "unreadable":
// true, for an event whose record could not be read: its row is there,
// empty or cut short, and this says why. Does nothing when out does not
// end in an object.
void markUnreadable(QByteArray& out);

// JSON from either store keys a column by its `evt` column name: the local
// list's keys (DateTime, ID, EventType, Category, Description, Severity,
// Subject, Name, RefID) become evtDate, evtID, evtType, evtCategory,
// evtDesc, evtSeverity, evtSubj, evtName, evtRefID; the database list's
// keys are those names already and stay as they are.
QString jsonColumnKey(const QString& listKey);
QStringList jsonColumnKeys(const QStringList& listKeys);
// True for the key (list or JSON) of the date column.
bool isDateColumnKey(const QString& key);

// A local date-time as ISO 8601 with the offset from UTC it has in the
// time zone of the process: "2026-12-24T18:05:09+01:00" (seconds always,
// milliseconds only when there are any). Empty for an invalid date-time.
QString isoDateWithOffset(const QDateTime& localTime);
