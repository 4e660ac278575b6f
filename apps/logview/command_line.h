#pragma once

#include "console_support.h"
#include "output_format.h"
#include "platform/user_dialogs.h"
#include "record_selection.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

// What one run of logview is asked to do, read from its command line.
struct Invocation {
    enum class Command {
        None,
        List,
        Show,
        Search,
        Range,
        Tail,
        Export,
        Tool,
        Confirmations,
        Templates
    };

    Command command = Command::None;
    ConsoleOptions console;
    QString machineStore;       // empty: QUOR_MACHINE_STORE as inherited
    bool debugToStderr = false; // --debug-log -
    int maxWaitMs = 30000;

    // list, search, range, tail
    int limit = -1; // -1: every row
    bool allColumns = false;
    OutputFormat format = OutputFormat::Tsv;
    // list, search, range, tail, export: the list's filter
    QString filterText;
    QStringList severities; // "high", "medium", "low", "information"; empty: all
    QDateTime since;        // invalid: open
    QDateTime until;
    // --sort: the list's sort keys by their JSON names, outermost first;
    // empty keeps the list's own order.
    QList<QPair<QString, Qt::SortOrder>> sort;
    bool hasFilter() const
    {
        return !filterText.isEmpty() || !severities.isEmpty() || since.isValid() || until.isValid();
    }
    // show, tool --row
    int row = 0;
    // search
    QString text;
    int searchIn = 1;
    // range
    QDate from;
    QDate to;
    // tail
    int lines = 0;
    // export
    QString outFile;
    // export --records: the record keys (listRowRecordKey) and runs of the
    // events to write; empty for every event of the list. With @FILE the
    // file is named in recordsFile and read once the list is known, since
    // its size bounds what the file may hold.
    RecordSelection records;
    QString recordsFile;
    bool hasRecords() const { return !records.isEmpty() || !recordsFile.isEmpty(); }
    // export --progress: "progress DONE TOTAL" lines on standard error.
    bool progress = false;
    // export --search TEXT (with searchIn) or --from and --to: the find
    // panel's search to run first; text empty and from invalid for none.
    // tool
    QString toolId;
    ConfirmReply::Answer answer = ConfirmReply::Answer::None;
    // confirmations --forget KEY; empty: list them
    QString forgetKey;
    // templates install --locale ID [--force]
    QString templateLocale;
    bool force = false;
    // no command: the start-up check of earlier versions
    int runForMs = 0;
    bool follow = false;

    bool showHelp = false;
    bool showVersion = false;
    QString helpText;
};

// Thrown by parseInvocation for a command line that asks for nothing valid;
// the message is one line.
struct UsageError {
    QString message;
};

// How the program was started: as logview, or as the component's exporter
// (its file named LogExporter, in the folder Exporter of the component's
// folder), which defaults to that component and, without arguments, to
// exporting the visible list as CSV into a new file.
struct StartedAs {
    bool exporter = false;
    QString exporterComponentDir;
    QString defaultExportFile;
};

// arguments as QCoreApplication::arguments() gives them (program first).
Invocation parseInvocation(const QStringList& arguments, const StartedAs& startedAs);
