/*
 * Starts the graphical console, from the command line to the exit status. Requests for help or the
 * version are answered first, without a window system. Otherwise main checks the option values
 * before it builds the window, so that a mistyped script stops at once with status 2, and a
 * component that does not load gives status 1. Filter, row and tool options then run as steps
 * inside the event loop, and an optional timer takes a picture and closes the window. The order in
 * which main declares its objects matters, since they are destroyed in reverse.
 */
#include "console_support.h"
#include "main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace
{

// Both parsers in main are filled here, so the help text lists exactly the options that a normal
// run accepts.
void addLogconsoleOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Management console hosting the event log viewer component."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Adds the options that consoleOptions reads back; the ones below are read by main itself.
    addConsoleOptions(parser);
    parser.addOption({QStringLiteral("screenshot"),
                      QStringLiteral("Save a picture of the window to this file after the "
                                     "delay of --quit-after, then quit."),
                      QStringLiteral("png")});
    parser.addOption({QStringLiteral("select-row"),
                      QStringLiteral("After start-up, select this row of the list (1-based); "
                                     "a second --select-row is applied after the tools."),
                      QStringLiteral("row")});
    parser.addOption({QStringLiteral("run-tool"),
                      QStringLiteral("After start-up, run this tool command (repeatable)."),
                      QStringLiteral("id")});
    parser.addOption({QStringLiteral("filter"),
                      QStringLiteral("After start-up, filter the list by this text, as typed "
                                     "into the filter bar."),
                      QStringLiteral("text")});
    parser.addOption({QStringLiteral("severity"),
                      QStringLiteral("After start-up, show only these severities (high, medium, "
                                     "low, information; comma-separated)."),
                      QStringLiteral("list")});
    parser.addOption({QStringLiteral("since"),
                      QStringLiteral("After start-up, the filter's time window from this local "
                                     "time (YYYY-MM-DDThh:mm)."),
                      QStringLiteral("when")});
    parser.addOption({QStringLiteral("until"),
                      QStringLiteral("The filter's time window up to this local time "
                                     "(YYYY-MM-DDThh:mm)."),
                      QStringLiteral("when")});
    parser.addOption({QStringLiteral("quit-after"),
                      QStringLiteral("Close the console after this many milliseconds."),
                      QStringLiteral("ms")});
    parser.addOption({QStringLiteral("color-scheme"),
                      QStringLiteral("The console's colours: light or dark (default: the "
                                     "desktop's)."),
                      QStringLiteral("scheme")});
}

// A dark palette for the Fusion style; the component takes its colours
// from it as from any palette.
QPalette darkPalette()
{
    QPalette p;
    const QColor text(0xE6, 0xE6, 0xE6);
    p.setColor(QPalette::Window, QColor(0x2D, 0x2D, 0x30));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x37));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3D));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x4A, 0x90, 0xD9));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x2D, 0x2D, 0x30));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A));
    p.setColor(QPalette::Link, QColor(0x6C, 0xB4, 0xFF));
    p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4E));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x44));
    p.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x29));
    p.setColor(QPalette::Dark, QColor(0x1A, 0x1A, 0x1C));
    p.setColor(QPalette::Shadow, Qt::black);
    // Setting a role without a group sets it for all groups, so the grey for disabled texts has to
    // come after the colours above or it would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x7F, 0x7F, 0x7F));
    return p;
}

// --help and --version print and end before any window system is needed.
bool asksForHelpOrVersion(int argc, char** argv)
{
    // Looks at the raw arguments because no application object exists yet, and its kind depends on
    // the answer. Index 0 is the program name.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        // After "--" everything is a positional argument, so a "--help" there is not a request for
        // help.
        if (a == "--")
            break;
        if (a == "-h" || a == "--help" || a == "-?" || a == "--help-all" || a == "-v" ||
            a == "--version")
            return true;
    }
    return false;
}

// Returns the exit status, so that main can report and leave in one return statement.
int usageError(const QString& message)
{
    std::fprintf(stderr, "logconsole: %s (see logconsole --help)\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const QString name = QStringLiteral("logconsole");
    if (asksForHelpOrVersion(argc, argv)) {
        // QCoreApplication does not connect to a display, so help also works in a plain terminal
        // or a build job.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(name);
        // Has to be set before process, which prints this text for --version.
        QCoreApplication::setApplicationVersion(QStringLiteral(LOGCONSOLE_VERSION_TEXT));
        QCommandLineParser parser;
        addLogconsoleOptions(parser);
        parser.process(app); // prints and exits
        return 0;
    }
    // Declared before the application, so the variable is set when Qt looks for it and the folder
    // is removed only after the application object is gone.
    const PrivateRuntimeDir runtime;
    QApplication app(argc, argv);
    QApplication::setApplicationName(name);
    QApplication::setApplicationVersion(QStringLiteral(LOGCONSOLE_VERSION_TEXT));
    QApplication::setOrganizationName(QStringLiteral("quor"));

    QCommandLineParser parser;
    addLogconsoleOptions(parser);
    // parse, unlike process, reports errors back instead of exiting, so they get this program's
    // own message and status 2.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    const QStringList rows = parser.values(QStringLiteral("select-row"));
    // Every row is checked now, although they are used only after the window is up. Text such as
    // "abc" converts to 0 and is refused by the same test as a real 0.
    for (const QString& row : rows) {
        bool number = false;
        if (row.toInt(&number) < 1 || !number)
            return usageError(
                QStringLiteral("--select-row takes a row number from 1, not \"%1\"").arg(row));
    }
    const QStringList tools = parser.values(QStringLiteral("run-tool"));
    for (const QString& tool : tools) {
        if (!componentToolIds().contains(tool))
            return usageError(QStringLiteral("unknown tool \"%1\" for --run-tool; the tools are %2")
                                  .arg(tool, componentToolIds().join(QStringLiteral(", "))));
    }
    // Index 0 is --since and index 1 is --until, in step with windowOptions. An entry stays
    // invalid when its option is absent or empty, which is how filtered below sees that there is
    // no limit.
    QDateTime timeWindow[2];
    const char* const windowOptions[2] = {"since", "until"};
    for (int i = 0; i < 2; ++i) {
        const QString value = parser.value(QLatin1String(windowOptions[i]));
        if (value.isEmpty())
            continue;
        // The whole text has to match the format, so a value with seconds added is refused too.
        timeWindow[i] = QDateTime::fromString(value, QStringLiteral("yyyy-MM-ddTHH:mm"));
        if (!timeWindow[i].isValid())
            return usageError(
                QStringLiteral("--%1 takes a local time as YYYY-MM-DDThh:mm, not \"%2\"")
                    .arg(QLatin1String(windowOptions[i]), value));
    }
    const QString filterText = parser.value(QStringLiteral("filter"));
    QStringList severities;
    // Empty parts are dropped: "high,,low" gives two severities, and a lone comma gives none and
    // so does not count as a filter.
    if (parser.isSet(QStringLiteral("severity")))
        severities =
            parser.value(QStringLiteral("severity")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool filtered = !filterText.isEmpty() || !severities.isEmpty() ||
                          timeWindow[0].isValid() || timeWindow[1].isValid();
    const bool quitAfterSet = parser.isSet(QStringLiteral("quit-after"));
    bool ok = false;
    // Without the option the text is empty and ok is false; that is why the check and every use of
    // quitAfter also ask quitAfterSet.
    const int quitAfter = parser.value(QStringLiteral("quit-after")).toInt(&ok);
    if (quitAfterSet && (!ok || quitAfter < 0))
        return usageError(QStringLiteral("--quit-after takes milliseconds, not \"%1\"")
                              .arg(parser.value(QStringLiteral("quit-after"))));
    if (parser.isSet(QStringLiteral("color-scheme"))) {
        const QString scheme = parser.value(QStringLiteral("color-scheme"));
        if (scheme != QLatin1String("light") && scheme != QLatin1String("dark"))
            return usageError(
                QStringLiteral("--color-scheme takes light or dark, not \"%1\"").arg(scheme));
        // The style is set before the palette because the light case takes the standard palette of
        // the current style, which must be Fusion by then. Without the option both are left alone.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(scheme == QLatin1String("dark")
                                     ? darkPalette()
                                     : QApplication::style()->standardPalette());
    }
    // Needs the application object, since the default component path starts from the program's
    // folder.
    const ConsoleOptions options = consoleOptions(parser);
    // Before the component is made: its calendar and dates take the
    // locale of the console's language.
    applyConsoleLocale(options);

    // Lives outside the window, which refers to it, and so must be declared first to outlast it.
    // The file is set before the window exists, so that the component's first lines reach it.
    DebugLog log;
    if (!options.debugLogFile.isEmpty()) {
        const OpenResult opened = log.setFile(options.debugLogFile);
        if (!opened.ok) {
            std::fprintf(stderr, "logconsole: %s\n", qPrintable(opened.error));
            return 2;
        }
    }

    MainWindow window(options, log);
    window.show();
    // On failure start has just logged the reason, so the last line of the log is the message to
    // print. The event loop is never entered.
    if (!window.start()) {
        std::fprintf(stderr, "logconsole: %s\n",
                     qPrintable(log.lines().value(log.lines().size() - 1)));
        return 1;
    }

    const QString shot = parser.value(QStringLiteral("screenshot"));
    // --screenshot alone also closes the console, after 1500 milliseconds; with --quit-after 4000
    // the picture is taken after 4000. With neither option no timer is set.
    if (quitAfterSet || !shot.isEmpty()) {
        QTimer::singleShot(quitAfterSet ? quitAfter : 1500, &window, [&window, shot] {
            // With a dialog open the picture is of the whole screen, so the
            // dialog shows over the window; the dialog is then cancelled.
            QWidget* modal = QApplication::activeModalWidget();
            QPixmap picture = window.grab();
            // Replaces the picture of the window alone, which is kept when no dialog is open or
            // the window has no screen.
            if (modal && window.screen())
                picture = window.screen()->grabWindow(0);
            // An empty name means that only --quit-after was given. A picture that cannot be
            // written is reported, but the console still closes and its exit status does not
            // change.
            if (!shot.isEmpty() && !picture.save(shot))
                std::fprintf(stderr, "logconsole: cannot write %s\n", qPrintable(shot));
            // The cast gives null both when nothing modal is open and when the modal widget is not
            // a dialog.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            // Closing the last window ends the event loop, by Qt's default, and main goes on after
            // exec.
            window.close();
        });
    }
    // Scripted steps run once the event loop runs, so that a tool which opens
    // a dialog does not hold up the rest.
    const QDateTime since = timeWindow[0];
    const QDateTime until = timeWindow[1];
    // A delay of 0 means the first pass of the event loop. The values are captured as copies,
    // while the window is captured by reference and outlives the loop.
    QTimer::singleShot(0, &window,
                       [&window, rows, tools, filtered, filterText, severities, since, until] {
                           // The filter goes first, so row numbers count in the filtered list.
                           if (filtered)
                               window.setFilter(filterText, severities, since, until);
                           // The first row is selected before the tools run, the others after
                           // them. With rows 3 and 5 and one tool, row 3 is selected, the tool
                           // runs, then row 5 is selected.
                           if (!rows.isEmpty())
                               window.selectRow(rows.first().toInt());
                           for (const QString& tool : tools)
                               window.runTool(tool);
                           for (qsizetype i = 1; i < rows.size(); ++i)
                               window.selectRow(rows.at(i).toInt());
                       });
    const int status = app.exec();
    // A call given up on a database that does not answer may still be inside
    // its driver: the process then ends without unloading anything.
    if (!window.endBackgroundWork(500)) {
        // _Exit runs no destructors and does not flush the C streams, so pending output would be
        // lost without these two calls.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    // The normal way out: window, log, application and runtime folder are destroyed in that order.
    return status;
}
