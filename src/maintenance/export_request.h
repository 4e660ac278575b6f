#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the Export tool asks the exporter (Exporter/LogExporter) to write,
// and the command line that carries it there. Pure values; nothing here
// starts a process.
enum class ExportFormat { Csv, Json };
enum class ExportScope {
    Shown,    // the events the list shows under its current filter or range
    Selected, // the selected rows only
};

struct ExportRequest {
    QString file; // absolute path of the file to write
    ExportFormat format = ExportFormat::Csv;
    ExportScope scope = ExportScope::Shown;
    // The exporter's arguments that make its list the one the user sees:
    // the database list's search or date range ("--search", text, "--in", n
    // or "--from", day, "--to", day); empty for the local list.
    QStringList listQuery;
    // The record keys of the events to write (the local table's record
    // numbers or the database's ID values, a run of numbers as FIRST-LAST),
    // in any order; empty for every event of the exporter's list. The
    // selected rows always name theirs; the local list names the records it
    // shows, since the exporter's own list opens a window of its own.
    QStringList recordKeys;
    // The console's language, so that the exporter's list shows the words
    // the console's does and a filter text matches them there; CSV and JSON
    // still write the English words and ISO 8601 dates.
    QString locale;
};

// The list the Export tool exports from, as it stands when the tool starts.
struct ExportSource {
    bool database = false;
    // The rows the list shows; -1 while the database list holds only the
    // first rows of more.
    qint64 shown = 0;
    // The record keys of the selected rows.
    QStringList selectedKeys;
    // The database list's search and filter as the exporter's arguments.
    QStringList listQuery;
    // The record keys of the events the local list shows; asked only when
    // they are needed.
    std::function<QStringList()> shownKeys;
};

// The request of the Export dialog's answer chosen, completed for source
// and the console's locale: the database list's query; the selected rows'
// keys for the selected scope; for the shown scope of a local list that
// shows rows, the keys of the rows it shows, since the exporter's own local
// list opens a window of its own (events hidden by Clear Log or the filter
// stay out and none is added).
ExportRequest exportRequestFor(ExportRequest chosen, const ExportSource& source,
                               const QString& locale);

// Record keys as the exporter's --records reads them: whole numbers that
// follow each other become FIRST-LAST, the rest stay as they are, all
// joined by commas ("3-7,9,x").
QString compactRecordKeys(QStringList keys);

// The exporter's command line for request: "export", the format, the file,
// --progress, the list query and, when keys are named, --records. Longer
// selections than the command line should carry go into recordsFile (which
// the caller provides, and removes afterwards) as "@file"; recordsFile is
// written only then. False when that file cannot be written.
bool exporterArguments(const ExportRequest& request, const QString& recordsFile,
                       QStringList* arguments);

// The exporter's last line on success, "Exported <n> events to <file>":
// n, or -1 when line is not that line.
int exportedCount(const QString& line);

struct EventFilter;
// The exporter's filter options for the conditions of a list's filter that
// it can carry (--filter, --severity, --since, --until); the type and
// "show only"/"hide" conditions have no option and are left out.
QStringList exporterFilterArguments(const EventFilter& filter);
