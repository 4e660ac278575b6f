#include "console_support.h"
#include "headless_host.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void stopOnSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Headless: the component's widgets exist but are never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("logview"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Headless console for the event log viewer component: loads it, takes it through its "
        "start-up, prints its debug log on standard error and cleans it up on exit."));
    parser.addHelpOption();
    addConsoleOptions(parser);
    parser.addOption({QStringLiteral("run-for"),
                      QStringLiteral("Keep the component running this many milliseconds "
                                     "before cleaning up (0: clean up at once)."),
                      QStringLiteral("ms"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("follow"),
                      QStringLiteral("Keep the component running until interrupted.")});
    parser.process(app);
    const ConsoleOptions options = consoleOptions(parser);

    DebugLog log;
    QString error;
    if (!options.debugLogFile.isEmpty() && !log.setFile(options.debugLogFile, &error)) {
        std::fprintf(stderr, "logview: %s\n", qPrintable(error));
        return 2;
    }
    QObject::connect(&log, &DebugLog::lineAdded, [](const QString& line) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    });

    ComponentLibrary library;
    if (!library.load(options.componentPath, &error)) {
        std::fprintf(stderr, "logview: cannot load component: %s\n", qPrintable(error));
        return 2;
    }
    HeadlessHost host(options, log);
    QWidget window;
    Component* component = library.factory()->create(&window, &host);

    bool ok = component->init1(&host) && component->init2() &&
              component->init3(&window, &host) && component->LoadData(&host);
    if (ok) {
        // A signal only sets a flag; the event loop notices it and ends, so
        // Cleanup runs on the user-interface thread as always.
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        QTimer stopCheck;
        QObject::connect(&stopCheck, &QTimer::timeout, &app, [] {
            if (g_stop)
                QCoreApplication::quit();
        });
        stopCheck.start(100);
        if (parser.isSet(QStringLiteral("follow"))) {
            app.exec();
        } else {
            const int runFor = parser.value(QStringLiteral("run-for")).toInt();
            if (runFor > 0) {
                QTimer::singleShot(runFor, &app, &QCoreApplication::quit);
                app.exec();
            }
        }
    }
    component->Cleanup();
    delete component->widget();
    return ok ? 0 : 1;
}
