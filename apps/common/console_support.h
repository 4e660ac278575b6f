#pragma once

#include "platform/component.h"

#include <QCommandLineParser>
#include <QFile>
#include <QIcon>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPluginLoader>
#include <QString>

#include <memory>

// What both consoles share: their command line, finding and loading the
// component, the locale number and the debug log.

struct ConsoleOptions {
    QString componentPath;
    QString callerName;
    QString localId;
    QString debugLogFile;
};

// debugLogHelp replaces the help text of --debug-log when given.
void addConsoleOptions(QCommandLineParser& parser, const QString& debugLogHelp = QString());
// The options after parser.process(); defaults come from the console's
// configuration file (~/.config/quor/logconsole.conf, keys CallerName,
// LocalID, Component) and then from the build.
ConsoleOptions consoleOptions(const QCommandLineParser& parser);

// The component's library in the tree this program runs from.
QString defaultComponentPath();

// The locale number a console reports as LocalID, as hexadecimal text:
// 409 for US English, 407 for German.
QString localeIdText(const QLocale& locale);

struct ToolInfo {
    QString id;
    QString caption;
    bool checkable = false;
};

// The loaded component library and its metadata.
class ComponentLibrary {
public:
    // False with a message in error when the library cannot be loaded or is
    // not a component.
    bool load(const QString& path, QString* error);
    ComponentFactory* factory() const { return m_factory; }
    const QList<ToolInfo>& tools() const { return m_tools; }

private:
    std::unique_ptr<QPluginLoader> m_loader;
    ComponentFactory* m_factory = nullptr;
    QList<ToolInfo> m_tools;
};

// The console's debug log: every line goes to the listeners and, when a
// file is set, is appended to it with a time stamp.
class DebugLog : public QObject {
    Q_OBJECT
public:
    // False when the file cannot be opened for appending.
    bool setFile(const QString& path, QString* error);
    void append(const QString& line);
    const QStringList& lines() const { return m_lines; }

signals:
    void lineAdded(const QString& line);

private:
    QFile m_file;
    QStringList m_lines;
};
