/*
 * Turns the program's argument list into a checked Invocation, or throws UsageError with the
 * message for the user. A table gives each command's argument count and the options it accepts;
 * parseInvocation lets Qt split the arguments, settles help and version, then the options common
 * to the commands, then the command and its own options. Options that don't belong to the command
 * are refused before their values are read, so the later steps need not ask which command is
 * running. Small helpers convert numbers, dates, times and record keys and report bad values
 * through usage. The component is not loaded here, though several options are checked against the
 * file system.
 */
#include "command_line.h"

#include "platform/severity_band.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace
{

using Command = Invocation::Command;

// Converted with fromLatin1 below, so a character outside Latin-1 would come out garbled in the
// help. Limits stated here, such as the 11 entries of the Search In list, are enforced separately
// in parseInvocation and have to be changed in both places.
const char* const kDescription =
    "Headless console for the event log viewer component: loads the component offscreen, "
    "takes it through its start-up, carries out one command, cleans it up and exits. What it "
    "prints is read from the component: the rows of its visible list and the page it hands to "
    "the detail pane.\n"
    "\n"
    "Commands:\n"
    "  list [--limit N] [--columns visible|all] [--format tsv|csv|json]\n"
    "      The rows of the visible list in display order, the shown text of each column.\n"
    "      tsv: a header line of column captions, then one line per row; a tab, newline,\n"
    "      carriage return or backslash in a value is written \\t, \\n, \\r, \\\\.\n"
    "      csv: RFC 4180 (header record of captions, CR LF line ends).\n"
    "      json: an array with one object per row, keyed by column key, in column order.\n"
    "      csv and json read the same in every language (see below); tsv is as shown.\n"
    "  show ROW\n"
    "      Selects row ROW (1-based, display order) as a click would and prints the page the\n"
    "      detail pane receives, exactly; nothing and exit status 3 when the pane is blank.\n"
    "  search TEXT [--in N] [list options]\n"
    "      The find panel's text search (database store only; on the local store a usage\n"
    "      error); N is the 1-based entry of the Search In list (1 all fields, 2 event ID,\n"
    "      ... 11 other name/value pairs). Prints the rows like list; the search's\n"
    "      description goes to standard error. In TEXT a % or [ is matched as typed, but _\n"
    "      stands for any one character, as in the find panel (\"a_c\" finds \"abc\" and\n"
    "      \"a_c\"); --filter matches a _ as typed.\n"
    "  range FROM TO [list options]\n"
    "      The find panel's date range search, FROM and TO as YYYY-MM-DD (database store\n"
    "      only, as search); prints like search.\n"
    "  tail [--lines N] [--columns visible|all] [--format tsv|csv|json]\n"
    "      Prints the N events of the visible list written last (none by default), in the\n"
    "      order they were written, then each event the component's refresh adds, when it\n"
    "      arrives, one line per event, until SIGINT or SIGTERM. An event stamped with an\n"
    "      older date that arrives late (an agent handing over its buffered events) is\n"
    "      printed when it arrives, though the list sorts it among the older events.\n"
    "      On the database the new events are read from the database itself, within the\n"
    "      list's date range or search and its filter, however many came since the last look.\n"
    "      Where the IDs grow as they are written (a numeric ID column, or IDs that are all one\n"
    "      prefix and digits of one width, such as 0000000042 or EV-00000042), each event with\n"
    "      an ID above the last printed is printed, in ID order. Otherwise (IDs of other\n"
    "      shapes, quotes and all) events are printed by date from the last printed date on,\n"
    "      each once: then an event stamped with a date before it is not printed.\n"
    "      No header line; json prints one object per line. Like tail -F it follows the local\n"
    "      table by name, with a notice on standard error when it is replaced (then every\n"
    "      event of the new table's list is printed), cut short (then only events appended\n"
    "      after the cut), gone, or back.\n"
    "  export [--format csv|json] [--out FILE] [filter options] [--records LIST]\n"
    "         [--search TEXT [--in N] | --from YYYY-MM-DD --to YYYY-MM-DD] [--progress]\n"
    "      Every event of the visible list with all columns and its name/value pairs, each\n"
    "      pair as the event service wrote it (letter case kept, a repeated name repeated).\n"
    "      csv: the column captions, then one column per pair name (first occurrence order),\n"
    "      a name's second pair in one event in a column \"NAME (2)\", and so on.\n"
    "      json: an array of objects keyed by column key, each with \"pairs\": an array of\n"
    "      {\"name\", \"value\"}. Without --out on standard output.\n"
    "      --search or --from/--to run the find panel's search first (database store), so the\n"
    "      export holds the events of that search or range. --records keeps only the events\n"
    "      of those record keys: the local table's record numbers or the database's ID\n"
    "      values, separated by commas, with ranges as FIRST-LAST, or @FILE for a file of\n"
    "      them, one a line (no more lines than the list has events, none longer than its\n"
    "      longest key); an event no longer in the list is counted on standard error, and a\n"
    "      list that names no event of the list, or a range longer than the list, is a usage\n"
    "      error.\n"
    "      --progress writes \"progress DONE TOTAL\" lines to standard error as the events\n"
    "      are read.\n"
    "  Filter options, for list, search, range, tail and export (as the filter bar above the\n"
    "  list, within the current date range or search; on the local store over the whole list):\n"
    "      --filter TEXT       rows with TEXT in any shown column, letter case ignored;\n"
    "                          every character of TEXT, % and _ too, is matched as typed\n"
    "      --severity LIST     rows of these severities: high, medium, low, information,\n"
    "                          separated by commas\n"
    "      --since WHEN        rows at or after WHEN, --until WHEN rows up to WHEN: local time\n"
    "                          as YYYY-MM-DD (the whole day) or YYYY-MM-DDThh:mm\n"
    "      --sort KEY[:asc|desc][,KEY...]\n"
    "                          sorts the list as a click on the column headers would, by\n"
    "                          the columns the JSON output names (evtDate, evtSeverity, ...),\n"
    "                          ascending unless :desc, the first key first; events equal on\n"
    "                          every key newest first. The database orders every event of\n"
    "                          the result so; the type and severity sort by rank. A key the\n"
    "                          list has no column for is a usage error\n"
    "  tool ID [--row N] [--yes|--no]\n"
    "      Runs a tool command of the component (ID_Log_Clear, ID_SupportExport, ...), with\n"
    "      row N (default: the first row) selected first; questions are answered by --yes or\n"
    "      --no (neither: as a closed window), message boxes go to standard error.\n"
    "  confirmations [--forget KEY]\n"
    "      The answers the component's questions remember (section Confirm of options.ini in\n"
    "      the component's folder), one KEY<TAB>VALUE line each; --forget KEY removes that\n"
    "      one, keeping the rest of the file as it is, so the question is asked again. The\n"
    "      component itself never removes them. Exit 1 when KEY is not remembered.\n"
    "  templates install --locale ID [--force]\n"
    "      Copies the detail page templates of language ID (409 English, 407 German) from\n"
    "      template-sets/ID into the component's Templates folder. A page changed on this\n"
    "      site (one that is no shipped page) is kept, and named on standard error, unless\n"
    "      --force; pages of other names are left alone.\n"
    "  (no command)\n"
    "      Starts the component and cleans it up, printing its debug log (--run-for, --follow).\n"
    "\n"
    "JSON (list, tail, export) keys each column by its evt column name whichever store it\n"
    "comes from: evtDate, evtID, evtType, evtCategory, evtDesc, evtSeverity, evtSubj, evtName,\n"
    "evtRefID, and on the database also evtWkID, evtWkDesc, evtWkLoc, evtOS, evtAgentDLLVer,\n"
    "evtSrcUser, evtSrcIP, evtSrcHost, evtAgentDesc, evtAgentID, evtAgentVer and ID (the record\n"
    "ID). CSV and JSON write evtDate as ISO 8601 with the local offset from UTC\n"
    "(2026-12-24T18:05:09+01:00), the type and severity as their English words (Audit,\n"
    "Alert, System, Unknown; Information, Low, Medium, High, Unknown) and CSV's captions in\n"
    "English, whatever --locale or LANG chose; the other values are the texts the list\n"
    "shows. TSV, for people, writes captions, words and dates as the list shows them.\n"
    "\n"
    "Exit status: 0 success, 1 failure of the component (its debug line on standard error;\n"
    "list, show and export also when there is no log table to read: none at LogPath, no\n"
    "machine store, a table that cannot be read; an empty table lists no events), 2 usage\n"
    "error, 3 show: the detail pane is blank. Started as Exporter/LogExporter below the\n"
    "component's folder, the program uses that component and, without arguments, exports the\n"
    "visible list as CSV into a new file in the home folder and prints its path.";

// What the parser checks for one command: positionals is the exact number of arguments after the
// command's name, and options holds the names from commandOptions() that it accepts.
struct CommandInfo {
    Command command;
    int positionals;
    QSet<QString> options;
};

// The table is built at the first call and kept for the program's life, so the iterators and
// references taken from it stay valid. To add a command, give it an entry here and, when it has
// arguments, a case in the switch that ends parseInvocation.
const QHash<QString, CommandInfo>& commands()
{
    static const QSet<QString> filterOptions{QStringLiteral("filter"), QStringLiteral("severity"),
                                             QStringLiteral("since"), QStringLiteral("until"),
                                             QStringLiteral("sort")};
    // The plus sign forms the union of two sets, so list, search and range take the filter options
    // as well as these three.
    static const QSet<QString> listOptions =
        QSet<QString>{QStringLiteral("limit"), QStringLiteral("columns"),
                      QStringLiteral("format")} +
        filterOptions;
    // The common options, such as --locale, are absent from these sets because the check that uses
    // them looks at commandOptions() alone. That is why templates lists just force here and tests
    // for --locale in its own case. Its one positional argument is the word install.
    static const QHash<QString, CommandInfo> table{
        {QStringLiteral("list"), {Command::List, 0, listOptions}},
        {QStringLiteral("show"), {Command::Show, 1, {}}},
        {QStringLiteral("search"), {Command::Search, 1, listOptions + QSet<QString>{"in"}}},
        {QStringLiteral("range"), {Command::Range, 2, listOptions}},
        {QStringLiteral("tail"),
         {Command::Tail, 0,
          QSet<QString>{QStringLiteral("lines"), QStringLiteral("columns"),
                        QStringLiteral("format")} +
              filterOptions}},
        {QStringLiteral("export"),
         {Command::Export, 0,
          QSet<QString>{QStringLiteral("format"), QStringLiteral("out"), QStringLiteral("records"),
                        QStringLiteral("search"), QStringLiteral("in"), QStringLiteral("from"),
                        QStringLiteral("to"), QStringLiteral("progress")} +
              filterOptions}},
        {QStringLiteral("tool"),
         {Command::Tool, 1, {QStringLiteral("row"), QStringLiteral("yes"), QStringLiteral("no")}}},
        {QStringLiteral("confirmations"), {Command::Confirmations, 0, {QStringLiteral("forget")}}},
        {QStringLiteral("templates"), {Command::Templates, 1, {QStringLiteral("force")}}},
    };
    return table;
}

// Options that belong to one command or another, as opposed to the common ones.
const QStringList& commandOptions()
{
    // An option has to be named here for the per-command check to see it. One that is registered
    // with the parser but left out of this list would be accepted with every command and silently
    // ignored by those that don't read it.
    static const QStringList names{"limit",    "columns",  "format", "in",      "lines",  "out",
                                   "row",      "yes",      "no",     "run-for", "follow", "filter",
                                   "severity", "since",    "until",  "records", "search", "from",
                                   "to",       "progress", "forget", "force",   "sort"};
    return names;
}

// Being noreturn, it may stand as the last statement of a function that returns a value, as in
// localTime, and code after a failed test can rely on the test having passed.
[[noreturn]] void usage(const QString& message)
{
    throw UsageError{message};
}

// Converts an option's value and refuses what is below minimum. An empty text, trailing letters or
// a number too large for an int make toInt report failure, so they end in the same message as a
// number that is too small.
int wholeNumber(const QString& text, const QString& what, int minimum)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // The user's text is filled in last, so a "%1" typed by the user is not replaced by a later
    // arg call.
    if (!ok || n < minimum)
        usage(QStringLiteral("%1 must be a whole number of at least %2, not \"%3\"")
                  .arg(what)
                  .arg(minimum)
                  .arg(text));
    return n;
}

// A row of the list as the user counts them, from 1.
int rowNumber(const QString& text, const QString& what)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // Zero is refused too, as rows count from 1; "show 0" and "show abc" get the same message.
    if (!ok || n < 1)
        usage(QStringLiteral("%1 must be a row number of 1 or more, not \"%2\"").arg(what, text));
    return n;
}

// Reads a calendar day for the date ranges; a day that doesn't exist, such as 2026-02-30, is
// invalid and refused.
QDate isoDate(const QString& text, const QString& what)
{
    const QDate d = QDate::fromString(text, Qt::ISODate);
    // Qt's ISO format can also accept a date with more text after it, so the length test keeps the
    // input to the ten characters of YYYY-MM-DD and refuses 2026-12-24T18:05.
    if (!d.isValid() || text.size() != 10)
        usage(QStringLiteral("%1 must be a date as YYYY-MM-DD, not \"%2\"").arg(what, text));
    return d;
}

// --records: "12,15-20,x" into inv.records, or "@FILE" into
// inv.recordsFile, which must be readable.
void recordKeys(const QString& value, Invocation& inv)
{
    if (value.startsWith(QLatin1Char('@'))) {
        // Not opened here: opening a pipe waits for its writer, which only
        // the export's watchdog may wait for.
        const QFileInfo file(value.mid(1));
        // A size of 1 is a lone "@" without a file name. A folder is tested for separately because
        // it exists and can be readable as well.
        if (value.size() == 1 || !file.exists() || file.isDir() || !file.isReadable())
            usage(QStringLiteral("cannot read --records file %1").arg(value.mid(1)));
        inv.recordsFile = value.mid(1);
        return;
    }
    // addList answers with the reason for a refusal; an empty text means that the keys were taken.
    if (const QString why = inv.records.addList(value); !why.isEmpty())
        usage(QStringLiteral("--records: %1").arg(why));
    // A value that is accepted but adds no key is refused here, since an empty selection in the
    // Invocation looks the same as no --records at all.
    if (inv.records.isEmpty())
        usage(QStringLiteral("--records needs at least one record key"));
}

// A local date and time as YYYY-MM-DD or YYYY-MM-DDThh:mm[:ss] (a blank
// for the T too); a date alone is its first minute, or with endOfDay its
// last.
QDateTime localTime(const QString& text, const QString& what, bool endOfDay)
{
    // Blanks around the value are dropped first, because the length and the character at position
    // 10 decide how it is read.
    QString t = text.trimmed();
    // Ten characters can only be a date alone. With endOfDay, 2026-12-24 becomes 2026-12-24 23:59,
    // otherwise 00:00. An invalid date falls through to the formats below, which don't match it
    // either, and ends in the usage error.
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            return QDateTime(d, endOfDay ? QTime(23, 59) : QTime(0, 0));
    }
    // Turns "2026-12-24 18:05" into "2026-12-24T18:05", so the two formats below cover both
    // spellings. The size test comes first because at(10) needs an eleventh character.
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    // A format has to match the whole text, so 18:05:09 fails the first and is read by the second.
    // Neither names a time zone, so the result is in local time.
    for (const char* format : {"yyyy-MM-ddTHH:mm", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    usage(QStringLiteral("%1 must be a local time as YYYY-MM-DD or YYYY-MM-DDThh:mm, not \"%2\"")
              .arg(what, text));
}

} // namespace

// Builds the Invocation step by step, and the order matters: an early return leaves the later
// fields at their defaults, and later steps rely on the checks of earlier ones. The first element
// of arguments is the program's own name, as QCommandLineParser expects. startedAs supplies the
// component folder and export file for a start as the exporter. The first problem found ends the
// parse by a UsageError.
Invocation parseInvocation(const QStringList& arguments, const StartedAs& startedAs)
{
    Invocation inv;
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    // Help and version are ordinary options here. Together with parse(), which unlike process()
    // neither prints nor exits, this leaves the output and the exit status to the caller.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays the version of logview."));
    parser.addOption(help);
    parser.addOption(version);
    // Registers the options that consoleOptions reads further down, among them --component and
    // --locale, which are not in the list below but are queried by name in this function.
    addConsoleOptions(parser,
                      QStringLiteral("Write the component's debug log to this file (appended, "
                                     "time-stamped), or to standard error for \"-\". Without "
                                     "it only failures and notices are printed."));
    // An entry with a third text takes a value; one without, such as progress or force, is a plain
    // switch. The names have to match those in commands() and commandOptions() letter for letter,
    // as they are looked up as strings.
    parser.addOptions({
        {QStringLiteral("component-dir"),
         QStringLiteral("The component's folder: the plugin is loaded from there, and its "
                        "options.ini, layouts, Templates/ and resources/ are used."),
         QStringLiteral("dir")},
        {QStringLiteral("machine-store"),
         QStringLiteral("The machine store file the component reads its settings from "
                        "(sets QUOR_MACHINE_STORE)."),
         QStringLiteral("file")},
        {QStringLiteral("max-wait"),
         QStringLiteral("Longest wait in seconds for the component's start-up, a search, "
                        "fetching a database list, building a detail page or reading one "
                        "event an export writes (default 30)."),
         QStringLiteral("seconds")},
        {QStringLiteral("limit"), QStringLiteral("list: at most N rows."), QStringLiteral("N")},
        {QStringLiteral("columns"),
         QStringLiteral("list, tail: the visible columns (default) or all."),
         QStringLiteral("visible|all")},
        {QStringLiteral("format"),
         QStringLiteral("list, tail: tsv (default), csv or json; export: csv (default) or json."),
         QStringLiteral("format")},
        {QStringLiteral("in"), QStringLiteral("search: entry N of the Search In list (default 1)."),
         QStringLiteral("N")},
        {QStringLiteral("lines"),
         QStringLiteral("tail: print the newest N rows first (default 0)."), QStringLiteral("N")},
        {QStringLiteral("out"), QStringLiteral("export: write to this file."),
         QStringLiteral("file")},
        {QStringLiteral("records"),
         QStringLiteral("export: only these record keys (a,b,FIRST-LAST or @FILE)."),
         QStringLiteral("list")},
        {QStringLiteral("search"), QStringLiteral("export: run this text search first."),
         QStringLiteral("text")},
        {QStringLiteral("from"),
         QStringLiteral("export: first day of the date range to run first."),
         QStringLiteral("date")},
        {QStringLiteral("to"), QStringLiteral("export: last day of that date range."),
         QStringLiteral("date")},
        {QStringLiteral("progress"), QStringLiteral("export: report progress on standard error.")},
        {QStringLiteral("row"), QStringLiteral("tool: select this row first."),
         QStringLiteral("N")},
        {QStringLiteral("yes"), QStringLiteral("tool: answer questions with yes.")},
        {QStringLiteral("no"), QStringLiteral("tool: answer questions with no.")},
        {QStringLiteral("filter"),
         QStringLiteral(
             "list, search, range, tail, export: rows with this text in a shown column."),
         QStringLiteral("TEXT")},
        {QStringLiteral("severity"),
         QStringLiteral("list, search, range, tail, export: rows of these severities (high, "
                        "medium, low, information; comma-separated)."),
         QStringLiteral("LIST")},
        {QStringLiteral("since"),
         QStringLiteral("list, search, range, tail, export: rows at or after this local time."),
         QStringLiteral("WHEN")},
        {QStringLiteral("until"),
         QStringLiteral("list, search, range, tail, export: rows up to this local time."),
         QStringLiteral("WHEN")},
        {QStringLiteral("sort"),
         QStringLiteral("list, search, range, tail, export: sort the list by these keys "
                        "(KEY[:asc|desc], comma-separated)."),
         QStringLiteral("KEYS")},
        {QStringLiteral("run-for"),
         QStringLiteral("No command: keep the component running this many milliseconds."),
         QStringLiteral("ms")},
        {QStringLiteral("follow"),
         QStringLiteral("No command: keep the component running until interrupted.")},
        {QStringLiteral("forget"), QStringLiteral("confirmations: remove this remembered answer."),
         QStringLiteral("KEY")},
        {QStringLiteral("force"),
         QStringLiteral("templates install: replace pages changed on this site too.")},
    });
    // This shapes the help text only. Qt doesn't check positional arguments against it; their
    // number is checked below with the command table.
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("list, show, search, range, tail, export, tool, "
                                                "confirmations, templates"),
                                 QStringLiteral("[command] [arguments]"));

    if (!parser.parse(arguments)) {
        // The parser reads "show -1" as the unknown option "1"; a negative
        // row is a bad row number, and is named as one.
        // (Compacted, "-12" is the unknown options "1" and "2".)
        static const QRegularExpression negative(QStringLiteral("^-[0-9]+$"));
        // For "show -12" the unknown options are "1" and "2". Both are single digits and the
        // argument after show is a negative number, so rowNumber is called with "-12" and throws
        // with a message about ROW. With a further unknown option such as --bogus not every name
        // is a digit, and the parser's own message is used.
        static const QRegularExpression digit(QStringLiteral("^[0-9]$"));
        // The search starts at 1 to skip the program's name, which could itself be "show".
        const qsizetype show = arguments.indexOf(QStringLiteral("show"), 1);
        const QStringList unknown = parser.unknownOptionNames();
        if (show > 0 && show + 1 < arguments.size() &&
            negative.match(arguments.at(show + 1)).hasMatch() && !unknown.isEmpty() &&
            std::all_of(unknown.begin(), unknown.end(),
                        [](const QString& o) { return digit.match(o).hasMatch(); }))
            rowNumber(arguments.at(show + 1), QStringLiteral("ROW"));
        usage(parser.errorText());
    }
    // Taken after all options are registered, since the text lists them, and before the early
    // returns, so each returned Invocation carries it.
    inv.helpText = parser.helpText();
    // Decided before any path is looked at, so help and version work without a component
    // installed. Help wins when both are given.
    if (parser.isSet(help)) {
        inv.showHelp = true;
        return inv;
    }
    if (parser.isSet(version)) {
        inv.showVersion = true;
        return inv;
    }

    QStringList positionals = parser.positionalArguments();
    // A list of one element holds just the program's name. With any argument the exporter follows
    // the normal path below and merely keeps its own default component folder.
    const bool exporterDefault = startedAs.exporter && arguments.size() <= 1;

    // Common options.
    inv.console = consoleOptions(parser);
    // The library's path comes from --component-dir, else for the exporter from its own folder
    // unless --component is given, else from what consoleOptions returned. The first two append
    // the fixed library name to the folder and make the path absolute.
    if (parser.isSet(QStringLiteral("component-dir"))) {
        if (parser.isSet(QStringLiteral("component")))
            usage(QStringLiteral("give --component or --component-dir, not both"));
        const QString dir = parser.value(QStringLiteral("component-dir"));
        if (!QFileInfo(dir).isDir())
            usage(QStringLiteral("no component folder %1").arg(dir));
        inv.console.componentPath = QDir(dir).absoluteFilePath(QStringLiteral("liblogviewer.so"));
    } else if (startedAs.exporter && !parser.isSet(QStringLiteral("component"))) {
        inv.console.componentPath = QDir(startedAs.exporterComponentDir)
                                        .absoluteFilePath(QStringLiteral("liblogviewer.so"));
    }
    // Checked once for whichever source the path came from. It also holds for confirmations and
    // templates, which don't load the library but find their files from its path.
    if (!QFileInfo::exists(inv.console.componentPath))
        usage(QStringLiteral("no component library %1").arg(inv.console.componentPath));
    // Only a locale given by the user is checked; the one consoleOptions supplies by default is
    // passed on as it is.
    if (parser.isSet(QStringLiteral("locale")) && !localeOfId(inv.console.localId))
        usage(QStringLiteral("--locale must be a locale number such as 409 (English) or 407 "
                             "(German), not \"%1\"")
                  .arg(inv.console.localId));
    // The "-" becomes a flag and the file name is cleared, so that it isn't taken for a log file
    // called "-".
    if (inv.console.debugLogFile == QLatin1String("-")) {
        inv.debugToStderr = true;
        inv.console.debugLogFile.clear();
    }
    if (parser.isSet(QStringLiteral("machine-store"))) {
        inv.machineStore = parser.value(QStringLiteral("machine-store"));
        if (!QFileInfo(inv.machineStore).isFile())
            usage(QStringLiteral("no machine store file %1").arg(inv.machineStore));
        // Made absolute so that the path keeps its meaning if the working directory changes later.
        inv.machineStore = QFileInfo(inv.machineStore).absoluteFilePath();
    }
    if (parser.isSet(QStringLiteral("max-wait"))) {
        bool ok = false;
        const double seconds = parser.value(QStringLiteral("max-wait")).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 86400)
            usage(QStringLiteral("--max-wait must be a number of seconds above 0, not \"%1\"")
                      .arg(parser.value(QStringLiteral("max-wait"))));
        // Rounded up so that a tiny wait does not become 0: 0.0001 seconds is 0.1 ms and gives 1.
        // The largest value, 86400 seconds, is 86,400,000 ms and fits an int.
        inv.maxWaitMs = static_cast<int>(std::ceil(seconds * 1000));
    }

    // The command and the options that belong to it.
    if (exporterDefault) {
        // The start without arguments skips the command table altogether. The component's path has
        // been checked by now, so a misplaced exporter is still reported as a usage error.
        inv.command = Command::Export;
        inv.format = OutputFormat::Csv;
        inv.outFile = startedAs.defaultExportFile;
        return inv;
    }
    // Stays with the command's option set, or with the two options of a start without a command;
    // name stays empty in the latter case, which the message below uses.
    QSet<QString> allowed;
    QString name;
    if (positionals.isEmpty()) {
        allowed = {QStringLiteral("run-for"), QStringLiteral("follow")};
    } else {
        // Removing the name leaves just the command's arguments, so their count can be compared
        // with the table and the switch at the end can index them from 0.
        name = positionals.takeFirst();
        const auto it = commands().constFind(name);
        if (it == commands().constEnd())
            usage(QStringLiteral("unknown command \"%1\"").arg(name));
        inv.command = it->command;
        allowed = it->options;
        // The count has to match exactly, which is what allows at(0) and at(1) further down
        // without a test of their own.
        if (positionals.size() != it->positionals)
            usage(QStringLiteral("%1 takes %2 argument(s), got %3")
                      .arg(name)
                      .arg(it->positionals)
                      .arg(positionals.size()));
    }
    // Refuses an option that would have no effect: "tail --limit 5" ends with "--limit does not
    // apply to tail", and "--limit 5" alone with "--limit needs a command". From here on, an
    // option that is set belongs to the command.
    for (const QString& option : commandOptions()) {
        if (parser.isSet(option) && !allowed.contains(option))
            usage(name.isEmpty() ? QStringLiteral("--%1 needs a command").arg(option)
                                 : QStringLiteral("--%1 does not apply to %2").arg(option, name));
    }

    // For an option given more than once, value() returns the last one, here and for the other
    // single values below. Zero is allowed for --limit and --lines.
    if (parser.isSet(QStringLiteral("limit")))
        inv.limit =
            wholeNumber(parser.value(QStringLiteral("limit")), QStringLiteral("--limit"), 0);
    if (parser.isSet(QStringLiteral("columns"))) {
        const QString columns = parser.value(QStringLiteral("columns"));
        if (columns != QLatin1String("visible") && columns != QLatin1String("all"))
            usage(QStringLiteral("--columns must be visible or all, not \"%1\"").arg(columns));
        inv.allColumns = columns == QLatin1String("all");
    }
    // Set before --format is read, so that an explicit format overrides it. The other commands
    // keep the default of Invocation.
    if (inv.command == Command::Export)
        inv.format = OutputFormat::Csv;
    if (parser.isSet(QStringLiteral("format"))) {
        const QString format = parser.value(QStringLiteral("format"));
        // The call comes first because it writes inv.format, which the second half then reads: tsv
        // is a known format but is refused for export.
        if (!parseOutputFormat(format, &inv.format) ||
            (inv.command == Command::Export && inv.format == OutputFormat::Tsv))
            usage(QStringLiteral("--format must be %1, not \"%2\"")
                      .arg(inv.command == Command::Export ? QStringLiteral("csv or json")
                                                          : QStringLiteral("tsv, csv or json"),
                           format));
    }
    if (parser.isSet(QStringLiteral("in")))
        inv.searchIn = wholeNumber(parser.value(QStringLiteral("in")), QStringLiteral("--in"), 1);
    // The lower bound is checked by wholeNumber and the upper one here, so --in 0 and --in 12 get
    // different messages.
    if (inv.searchIn > 11)
        usage(QStringLiteral("--in must be an entry of the Search In list, 1 to 11"));
    if (parser.isSet(QStringLiteral("lines")))
        inv.lines =
            wholeNumber(parser.value(QStringLiteral("lines")), QStringLiteral("--lines"), 0);
    if (parser.isSet(QStringLiteral("out"))) {
        inv.outFile = parser.value(QStringLiteral("out"));
        if (inv.outFile.isEmpty())
            usage(QStringLiteral("--out needs a file name"));
    }
    if (parser.isSet(QStringLiteral("records")))
        recordKeys(parser.value(QStringLiteral("records")), inv);
    inv.progress = parser.isSet(QStringLiteral("progress"));
    // The export's search uses the same field that the search command fills from its argument. The
    // two can't collide, because --search is refused for that command.
    if (parser.isSet(QStringLiteral("search"))) {
        inv.text = parser.value(QStringLiteral("search"));
        // An empty text has to be refused, because the test for --search together with --from
        // below goes by inv.text being non-empty.
        if (inv.text.isEmpty())
            usage(QStringLiteral("--search needs a text"));
    }
    // Comparing the two flags with != is true when exactly one is set, so afterwards testing for
    // --from alone is enough.
    if (parser.isSet(QStringLiteral("from")) != parser.isSet(QStringLiteral("to")))
        usage(QStringLiteral("give --from and --to together"));
    if (parser.isSet(QStringLiteral("from"))) {
        if (!inv.text.isEmpty())
            usage(QStringLiteral("give --search or --from and --to, not both"));
        inv.from = isoDate(parser.value(QStringLiteral("from")), QStringLiteral("--from"));
        inv.to = isoDate(parser.value(QStringLiteral("to")), QStringLiteral("--to"));
        // The same day for both is a valid range of one day.
        if (inv.from > inv.to)
            usage(QStringLiteral("--from must not be after --to"));
    }
    if (parser.isSet(QStringLiteral("row")))
        inv.row = wholeNumber(parser.value(QStringLiteral("row")), QStringLiteral("--row"), 1);
    // Refused rather than letting one win, since the second of the assignments below would
    // otherwise silently decide. With neither switch, inv.answer keeps its default.
    if (parser.isSet(QStringLiteral("yes")) && parser.isSet(QStringLiteral("no")))
        usage(QStringLiteral("give --yes or --no, not both"));
    if (parser.isSet(QStringLiteral("yes")))
        inv.answer = ConfirmReply::Answer::Yes;
    if (parser.isSet(QStringLiteral("no")))
        inv.answer = ConfirmReply::Answer::No;
    if (parser.isSet(QStringLiteral("run-for")))
        inv.runForMs =
            wholeNumber(parser.value(QStringLiteral("run-for")), QStringLiteral("--run-for"), 0);
    inv.follow = parser.isSet(QStringLiteral("follow"));
    if (parser.isSet(QStringLiteral("filter"))) {
        inv.filterText = parser.value(QStringLiteral("filter"));
        // Keeps an empty filter text from being mistaken for no filter given.
        if (inv.filterText.isEmpty())
            usage(QStringLiteral("--filter needs a text"));
    }
    // Unlike value(), values() returns every occurrence, so "--severity high --severity low" means
    // the same as "--severity high,low". Names are compared in lower case and kept once: "High,
    // low,high" gives high and low.
    for (const QString& value : parser.values(QStringLiteral("severity"))) {
        for (const QString& part : value.split(QLatin1Char(','))) {
            const QString band = part.trimmed().toLower();
            if (severityBandOfName(band) < 0)
                usage(
                    QStringLiteral("--severity takes high, medium, low or information, not \"%1\"")
                        .arg(part.trimmed()));
            if (!inv.severities.contains(band))
                inv.severities << band;
        }
    }
    // The keys gather over all occurrences of --sort, in the order given, and that order is the
    // precedence of the sort.
    for (const QString& value : parser.values(QStringLiteral("sort"))) {
        // Keys are compared with regard to letter case, so evtdate is refused. This test covers
        // the names alone; it can't tell whether the list that is loaded has such a column.
        static const QStringList keys{"evtDate",    "evtID",          "evtType",    "evtCategory",
                                      "evtDesc",    "evtSeverity",    "evtSubj",    "evtName",
                                      "evtRefID",   "evtWkID",        "evtWkDesc",  "evtWkLoc",
                                      "evtOS",      "evtAgentDLLVer", "evtSrcUser", "evtSrcIP",
                                      "evtSrcHost", "evtAgentDesc",   "evtAgentID", "evtAgentVer",
                                      "ID"};
        for (const QString& part : value.split(QLatin1Char(','))) {
            const QString key = part.section(QLatin1Char(':'), 0, 0).trimmed();
            // Takes everything after the first colon, so "evtDate:desc:x" yields "desc:x" and is
            // refused. "evtDate" and "evtDate:" both yield an empty direction, which means
            // ascending.
            const QString direction = part.section(QLatin1Char(':'), 1).trimmed().toLower();
            if (!keys.contains(key))
                usage(QStringLiteral("--sort: \"%1\" is no column key (evtDate, evtSeverity, ...)")
                          .arg(key));
            if (!direction.isEmpty() && direction != QLatin1String("asc") &&
                direction != QLatin1String("desc"))
                usage(QStringLiteral("--sort: %1 takes :asc or :desc, not \"%2\"")
                          .arg(key, direction));
            // Looks through the keys already taken, including those of an earlier --sort, since a
            // second mention of a column could only contradict or repeat the first.
            const bool seen = std::any_of(inv.sort.begin(), inv.sort.end(),
                                          [&key](const auto& k) { return k.first == key; });
            if (seen)
                usage(QStringLiteral("--sort names %1 twice").arg(key));
            inv.sort.append({key, direction == QLatin1String("desc") ? Qt::DescendingOrder
                                                                     : Qt::AscendingOrder});
        }
    }
    if (parser.isSet(QStringLiteral("since")))
        inv.since =
            localTime(parser.value(QStringLiteral("since")), QStringLiteral("--since"), false);
    // A date alone means the end of that day here and its start for --since. So "--since
    // 2026-12-24T10:00 --until 2026-12-24" runs from 10:00 to 23:59 and passes the order check
    // below.
    if (parser.isSet(QStringLiteral("until")))
        inv.until =
            localTime(parser.value(QStringLiteral("until")), QStringLiteral("--until"), true);
    // An option that wasn't given leaves an invalid time, so the order is checked only when both
    // ends are there.
    if (inv.since.isValid() && inv.until.isValid() && inv.since > inv.until)
        usage(QStringLiteral("--since must not be after --until"));

    // Fills in what comes from the positional arguments, plus the checks that concern a single
    // command. It stands last because it relies on the argument count and the option check above.
    switch (inv.command) {
    case Command::Show:
        inv.row = rowNumber(positionals.at(0), QStringLiteral("ROW"));
        break;
    case Command::Search:
        inv.text = positionals.at(0);
        break;
    case Command::Range:
        // Uses the same two fields as the export's --from and --to, with the same order rule but
        // with the argument names in the messages.
        inv.from = isoDate(positionals.at(0), QStringLiteral("FROM"));
        inv.to = isoDate(positionals.at(1), QStringLiteral("TO"));
        if (inv.from > inv.to)
            usage(QStringLiteral("FROM must not be after TO"));
        break;
    case Command::Confirmations:
        inv.forgetKey = parser.value(QStringLiteral("forget")).trimmed();
        // value() is also empty when the option is absent, which means listing the answers. The
        // isSet test tells that apart from a key that is blank, which would otherwise turn a
        // removal into a listing.
        if (parser.isSet(QStringLiteral("forget")) && inv.forgetKey.isEmpty())
            usage(QStringLiteral("--forget needs a key"));
        break;
    case Command::Templates:
        if (positionals.at(0) != QLatin1String("install"))
            usage(QStringLiteral("templates takes install, not \"%1\"").arg(positionals.at(0)));
        // --locale is optional for the other commands, so its presence is demanded here. Its value
        // has already passed the locale check above.
        if (!parser.isSet(QStringLiteral("locale")))
            usage(QStringLiteral("templates install needs --locale ID"));
        // The text is kept as typed, because installTemplates compares it with the folder names in
        // template-sets.
        inv.templateLocale = parser.value(QStringLiteral("locale"));
        inv.force = parser.isSet(QStringLiteral("force"));
        break;
    case Command::Tool:
        inv.toolId = positionals.at(0);
        // Refused here with the known names listed, so a mistyped tool is reported before the
        // component is started.
        if (!componentToolIds().contains(inv.toolId))
            usage(QStringLiteral("unknown tool \"%1\"; the tools are %2")
                      .arg(inv.toolId, componentToolIds().join(QStringLiteral(", "))));
        break;
    // list, tail, export and a start without a command take no positional arguments and are
    // complete by now.
    default:
        break;
    }
    return inv;
}
