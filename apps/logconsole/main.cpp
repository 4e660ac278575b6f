#include "console_support.h"
#include "main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("logconsole"));
    QApplication::setOrganizationName(QStringLiteral("quor"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Management console hosting the event log viewer component."));
    parser.addHelpOption();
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
    parser.addOption({QStringLiteral("quit-after"),
                      QStringLiteral("Close the console after this many milliseconds."),
                      QStringLiteral("ms")});
    parser.process(app);
    const ConsoleOptions options = consoleOptions(parser);

    DebugLog log;
    QString error;
    if (!options.debugLogFile.isEmpty() && !log.setFile(options.debugLogFile, &error)) {
        std::fprintf(stderr, "logconsole: %s\n", qPrintable(error));
        return 2;
    }

    MainWindow window(options, log);
    window.show();
    if (!window.start()) {
        std::fprintf(stderr, "logconsole: %s\n", qPrintable(log.lines().value(log.lines().size() - 1)));
        return 1;
    }


    const QString shot = parser.value(QStringLiteral("screenshot"));
    bool ok = false;
    const int quitAfter = parser.value(QStringLiteral("quit-after")).toInt(&ok);
    if (ok || !shot.isEmpty()) {
        QTimer::singleShot(ok ? quitAfter : 1500, &window, [&window, shot] {
            // With a dialog open the picture is of the whole screen, so the
            // dialog shows over the window; the dialog is then cancelled.
            QWidget* modal = QApplication::activeModalWidget();
            QPixmap picture = window.grab();
            if (modal && window.screen())
                picture = window.screen()->grabWindow(0);
            if (!shot.isEmpty() && !picture.save(shot))
                std::fprintf(stderr, "logconsole: cannot write %s\n", qPrintable(shot));
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            window.close();
        });
    }
    // Scripted steps run once the event loop runs, so that a tool which opens
    // a dialog does not hold up the rest.
    const QStringList rows = parser.values(QStringLiteral("select-row"));
    const QStringList tools = parser.values(QStringLiteral("run-tool"));
    QTimer::singleShot(0, &window, [&window, rows, tools] {
        if (!rows.isEmpty())
            window.selectRow(rows.first().toInt());
        for (const QString& tool : tools)
            window.runTool(tool);
        for (qsizetype i = 1; i < rows.size(); ++i)
            window.selectRow(rows.at(i).toInt());
    });
    return app.exec();
}
