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
#include <QStringList>

class QSettings;

#include <memory>
#include <optional>

// What both consoles share: their command line, finding and loading the
// component, the locale number and the debug log.

struct ConsoleOptions {
    QString componentPath;
    QString callerName;
    QString localId;
    // localId was chosen (--locale or the configuration), not taken from
    // the system's locale.
    bool localIdChosen = false;
    QString debugLogFile;
};

// The console's own settings (~/.config/quor/logconsole.conf).
QSettings& consoleConfiguration();

// The tool identifiers the component runs a command for, in the order of
// its dispatch: the toolbar's tools and the items of its list menus.
const QStringList& componentToolIds();

// A private runtime folder for the life of the object when the environment
// names none (XDG_RUNTIME_DIR unset, as for a root shell or a service):
// without one Qt warns on standard error and falls back to a shared folder.
// Made before the application object, removed with it.
class PrivateRuntimeDir
{
public:
    PrivateRuntimeDir();
    ~PrivateRuntimeDir();
    PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
    PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

private:
    QString m_path;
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
// The locale of a locale number given as hexadecimal text ("407": German,
// Germany); nullopt for a number not known here.
std::optional<QLocale> localeOfId(const QString& id);
// Makes the locale of a chosen locale number the process's, so that dates,
// numbers and the calendar's names follow the console's language as its
// texts do. A number from the system's locale is in force already.
void applyConsoleLocale(const ConsoleOptions& options);
// The locale of a locale number given as hexadecimal text ("407": German,
// Germany); nullopt for a number not known here.
std::optional<QLocale> localeOfId(const QString& id);
// Makes the locale of the console's locale number the process's: dates,
// numbers and the calendar's names then follow the console's language.
void applyConsoleLocale(const ConsoleOptions& options);

struct ToolInfo {
    QString id;
    QString caption; // in English, until the component's string table says otherwise
    bool checkable = false;
    long captionId = 0; // the caption's string in the component's table; 0 for none
};

// Whether a file or library a console needs could be opened, and if not,
// why, in words for the user.
struct OpenResult {
    bool ok = false;
    QString error; // empty when ok
    static OpenResult done() { return {true, QString()}; }
    static OpenResult failed(QString why) { return {false, std::move(why)}; }
};

// The loaded component library and its metadata.
class ComponentLibrary
{
public:
    // Fails, with the reason, when the library cannot be loaded or is not
    // a component.
    OpenResult load(const QString& path);
    ComponentFactory* factory() const { return m_factory; }
    const QList<ToolInfo>& tools() const { return m_tools; }

private:
    std::unique_ptr<QPluginLoader> m_loader;
    ComponentFactory* m_factory = nullptr;
    QList<ToolInfo> m_tools;
};

// The console's debug log: every line goes to the listeners and, when a
// file is set, is appended to it with a time stamp.
class DebugLog : public QObject
{
    Q_OBJECT
public:
    // Fails, with the file and the system's reason, when the file cannot be
    // opened for appending.
    OpenResult setFile(const QString& path);
    void append(const QString& line);
    const QStringList& lines() const { return m_lines; }

signals:
    void lineAdded(const QString& line);

private:
    QFile m_file;
    QStringList m_lines;
};
