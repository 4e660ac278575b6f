#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// How logview writes a table of texts. Every writer produces UTF-8.
enum class OutputFormat { Tsv, Csv, Json };

// "tsv", "csv", "json"; false for any other name.
bool parseOutputFormat(const QString& name, OutputFormat* format);

// One TSV field: a tab, a newline, a carriage return and a backslash are
// written as \t, \n, \r and \\, so that a row is always one line.
QByteArray tsvField(const QString& value);
// Fields joined by tabs, ending in a newline.
QByteArray tsvLine(const QStringList& values);

// One CSV field quoted as RFC 4180 asks: in double quotes, with its quotes
// doubled, when it holds a comma, a double quote, a carriage return or a
// newline (or begins or ends with a blank, which some readers would trim);
// otherwise as it is.
QByteArray csvField(const QString& value);
// Fields joined by commas, ending in CR LF.
QByteArray csvLine(const QStringList& values);

// A JSON string literal: quotes, backslashes and control characters escaped,
// everything else as UTF-8.
QByteArray jsonString(const QString& value);
// A JSON object of keys and values (both lists of one length), the members
// in the order given. QJsonObject is not used because it sorts its keys.
QByteArray jsonObject(const QStringList& keys, const QStringList& values);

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
class TableWriter {
public:
    TableWriter(OutputFormat format, QStringList captions, QStringList keys, ByteSink sink);
    void begin();
    void row(const QStringList& values);
    void end();

private:
    OutputFormat m_format;
    QStringList m_captions;
    QStringList m_keys;
    ByteSink m_sink;
    int m_rows = 0;
};

// The whole export of events in CSV or JSON.
//   CSV: the captions of all columns, then one column per name that any
//   event's pairs use, in the order the names first occur; an event's cell
//   of a name holds that pair's value, the values of a name that occurs more
//   than once in one event joined by newlines.
//   JSON: an array of objects keyed by column key, each with a member
//   "pairs": an array of {"name": ..., "value": ...} in the pairs' order.
QByteArray exportEvents(OutputFormat format, const QStringList& captions,
                        const QStringList& keys, const QList<ExportedEvent>& events);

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
