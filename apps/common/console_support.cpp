/*
 * Turns the command line and an INI settings file into one set of console options, and gives a
 * console its runtime folder, component library and debug log. addConsoleOptions declares the
 * options that consoleOptions later reads by the same names, falling back to the settings and then
 * to built-in defaults. One QSettings object serves both this lookup and the callers of
 * consoleConfiguration. PrivateRuntimeDir has to be made before the application object, whereas
 * consoleOptions needs that object to find its default component path.
 */
#include "console_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>

#ifndef LOGVIEWER_DEFAULT_CALLER_NAME
#error "LOGVIEWER_DEFAULT_CALLER_NAME must be defined by the build"
#endif

namespace
{

// Created on first use and shared from then on, so a value set through consoleConfiguration is the
// one consoleOptions reads. The path is given outright, so application and organization names do
// not affect it.
QSettings& configuration()
{
    static QSettings settings(
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("quor/logconsole.conf")),
        QSettings::IniFormat);
    return settings;
}

} // namespace

QSettings& consoleConfiguration()
{
    return configuration();
}

// Letter case counts when logconsole checks --run-tool against this list: ID_Log_Find is taken,
// id_log_find is refused. The list is built once and the reference stays valid for the whole run.
const QStringList& componentToolIds()
{
    static const QStringList ids = {
        QStringLiteral("ID_Expand"),         QStringLiteral("ID_ExpandAll"),
        QStringLiteral("ID_Collapse"),       QStringLiteral("ID_CollapseAll"),
        QStringLiteral("ID_Log_GroupByBox"), QStringLiteral("ID_Log_RecordNav"),
        QStringLiteral("ID_Log_Export"),     QStringLiteral("ID_Log_Datasource"),
        QStringLiteral("ID_Log_Find"),       QStringLiteral("ID_SupportExport"),
        QStringLiteral("ID_Log_Delete"),     QStringLiteral("ID_Log_Clear")};
    return ids;
}

PrivateRuntimeDir::PrivateRuntimeDir()
{
    // An empty variable counts as unset. On this early return m_path stays empty, which tells the
    // destructor that there is no folder to remove.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer, and
    // pattern holds the real path afterwards.
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/quor-runtime-XXXXXX";
    // mkdtemp makes the folder with mode 0700, as the runtime folder must be.
    if (::mkdtemp(pattern.data())) {
        m_path = QFile::decodeName(pattern);
        qputenv("XDG_RUNTIME_DIR", pattern);
    }
}

PrivateRuntimeDir::~PrivateRuntimeDir()
{
    // Only a folder made by the constructor is removed. The variable goes with it, so that nothing
    // later is pointed at a missing path.
    if (!m_path.isEmpty()) {
        QDir(m_path).removeRecursively();
        qunsetenv("XDG_RUNTIME_DIR");
    }
}

void addConsoleOptions(QCommandLineParser& parser, const QString& debugLogHelp)
{
    parser.addOption({QStringLiteral("component"),
                      QStringLiteral("Path of the component library to load."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("caller-name"),
                      QStringLiteral("Caller code this console presents to the component."),
                      QStringLiteral("code")});
    parser.addOption({QStringLiteral("locale"),
                      QStringLiteral("Locale number reported to the component (409 English, "
                                     "407 German); default: the system locale's."),
                      QStringLiteral("id")});
    parser.addOption({QStringLiteral("debug-log"),
                      debugLogHelp.isEmpty()
                          ? QStringLiteral("Also append the debug log to this file.")
                          : debugLogHelp,
                      QStringLiteral("file")});
}

ConsoleOptions consoleOptions(const QCommandLineParser& parser)
{
    QSettings& conf = configuration();
    ConsoleOptions o;
    // The command line wins over the settings, and these win over the default. isSet asks whether
    // the option was given, so one given with an empty value still hides the settings.
    o.componentPath =
        parser.isSet(QStringLiteral("component"))
            ? parser.value(QStringLiteral("component"))
            : conf.value(QStringLiteral("Component"), defaultComponentPath()).toString();
    o.callerName = parser.isSet(QStringLiteral("caller-name"))
                       ? parser.value(QStringLiteral("caller-name"))
                       : conf.value(QStringLiteral("CallerName"),
                                    QStringLiteral(LOGVIEWER_DEFAULT_CALLER_NAME))
                             .toString();
    // Records where the number comes from, because the text alone cannot tell: on an Austrian
    // German system the default is C07, the same text a user might have chosen.
    o.localIdChosen =
        parser.isSet(QStringLiteral("locale")) || conf.contains(QStringLiteral("LocalID"));
    o.localId = parser.isSet(QStringLiteral("locale"))
                    ? parser.value(QStringLiteral("locale"))
                    : conf.value(QStringLiteral("LocalID"), localeIdText(QLocale())).toString();
    // Has no key in the settings; an empty string means that no log file was asked for.
    o.debugLogFile = parser.value(QStringLiteral("debug-log"));
    // Paths name files from the folder the console was started in; the
    // plugin loader would look a relative name up on the library path.
    if (!o.componentPath.isEmpty())
        o.componentPath = QFileInfo(o.componentPath).absoluteFilePath();
    // A lone "-" is passed on as it stands instead of becoming a path in the current folder.
    if (!o.debugLogFile.isEmpty() && o.debugLogFile != QLatin1String("-"))
        o.debugLogFile = QFileInfo(o.debugLogFile).absoluteFilePath();
    return o;
}

QString defaultComponentPath()
{
    // Starts from the folder of the executable, not the current one, and so needs the application
    // object to exist.
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral(LOGVIEWER_COMPONENT_FROM_BIN "/liblogviewer.so"));
}

namespace
{

struct LocaleEntry {
    QLocale::Language language;
    QLocale::Territory territory;
    unsigned id;
};

// Locales with a number of their own, then the primary number of each
// language.
const LocaleEntry exact[] = {
    {QLocale::English, QLocale::UnitedKingdom, 0x809}, {QLocale::German, QLocale::Austria, 0xC07},
    {QLocale::German, QLocale::Switzerland, 0x807},    {QLocale::French, QLocale::Canada, 0xC0C},
    {QLocale::Portuguese, QLocale::Brazil, 0x416},
};
// Searched after exact, by language alone, so it also answers for territories without an entry
// there: German in Luxembourg gets 407.
const LocaleEntry primary[] = {
    {QLocale::English, QLocale::AnyTerritory, 0x409},
    {QLocale::German, QLocale::AnyTerritory, 0x407},
    {QLocale::French, QLocale::AnyTerritory, 0x40C},
    {QLocale::Italian, QLocale::AnyTerritory, 0x410},
    {QLocale::Spanish, QLocale::AnyTerritory, 0xC0A},
    {QLocale::Dutch, QLocale::AnyTerritory, 0x413},
    {QLocale::Portuguese, QLocale::AnyTerritory, 0x816},
    {QLocale::Japanese, QLocale::AnyTerritory, 0x411},
    {QLocale::Chinese, QLocale::AnyTerritory, 0x804},
    {QLocale::Korean, QLocale::AnyTerritory, 0x412},
    {QLocale::Russian, QLocale::AnyTerritory, 0x419},
    {QLocale::Polish, QLocale::AnyTerritory, 0x415},
    {QLocale::Swedish, QLocale::AnyTerritory, 0x41D},
    {QLocale::Danish, QLocale::AnyTerritory, 0x406},
    {QLocale::Czech, QLocale::AnyTerritory, 0x405},
};

} // namespace

QString localeIdText(const QLocale& locale)
{
    // The exact pairs must be tried first. Swiss German stops here with 807; in the other order
    // the language entry would already have answered 407.
    for (const LocaleEntry& e : exact) {
        if (e.language == locale.language() && e.territory == locale.territory())
            return QString::number(e.id, 16).toUpper();
    }
    for (const LocaleEntry& e : primary) {
        if (e.language == locale.language())
            return QString::number(e.id, 16).toUpper();
    }
    // A language in neither table is reported as US English, so the result is never empty.
    return QStringLiteral("409");
}

std::optional<QLocale> localeOfId(const QString& id)
{
    bool ok = false;
    // Either letter case works: "c07" is read as 0xC07 and gives German in Austria. Empty or
    // malformed text clears ok.
    const unsigned number = id.trimmed().toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    for (const LocaleEntry& e : exact) {
        if (e.id == number)
            return QLocale(e.language, e.territory);
    }
    // Only the language is handed on here; QLocale picks the territory itself.
    for (const LocaleEntry& e : primary) {
        if (e.id == number)
            return QLocale(e.language);
    }
    return std::nullopt;
}

void applyConsoleLocale(const ConsoleOptions& options)
{
    // A number the table does not know leaves the system's locale.
    if (!options.localIdChosen)
        return;
    if (const std::optional<QLocale> locale = localeOfId(options.localId))
        QLocale::setDefault(*locale);
}

OpenResult ComponentLibrary::load(const QString& path)
{
    // Kept as a member because the metadata is read from it below and it is the handle to the
    // library that m_factory comes from.
    m_loader = std::make_unique<QPluginLoader>(path);
    QObject* instance = m_loader->instance();
    if (!instance)
        return OpenResult::failed(m_loader->errorString());
    // A library can be a valid Qt plugin and still not offer this interface; the cast then gives
    // null, and factory() returns null as well.
    m_factory = qobject_cast<ComponentFactory*>(instance);
    if (!m_factory)
        return OpenResult::failed(QStringLiteral("%1 is not a log viewer component").arg(path));
    // Qt puts the plugin's own JSON under "MetaData". The order of its tools array becomes the
    // order of the toolbar buttons.
    const QJsonObject meta = m_loader->metaData().value(QStringLiteral("MetaData")).toObject();
    for (const QJsonValue& v : meta.value(QStringLiteral("tools")).toArray()) {
        const QJsonObject t = v.toObject();
        m_tools.append({t.value(QStringLiteral("id")).toString(),
                        t.value(QStringLiteral("caption")).toString(),
                        t.value(QStringLiteral("checkable")).toBool(),
                        static_cast<long>(t.value(QStringLiteral("captionId")).toInteger())});
    }
    return OpenResult::done();
}

OpenResult DebugLog::setFile(const QString& path)
{
    m_file.setFileName(path);
    // Append mode keeps what earlier runs wrote. Lines logged before this call are in m_lines but
    // are not written to the file afterwards.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return OpenResult::failed(QStringLiteral("%1: %2").arg(path, m_file.errorString()));
    return OpenResult::done();
}

void DebugLog::append(const QString& line)
{
    m_lines.append(line);
    if (m_file.isOpen()) {
        m_file.write(QDateTime::currentDateTime()
                         .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz "))
                         .toUtf8() +
                     line.toUtf8() + '\n');
        // Flushed line by line, so that the file is up to date even if the process ends without
        // running destructors.
        m_file.flush();
    }
    // Sent last, so a listener that calls lines() already finds this line there. Listeners get it
    // without the time stamp.
    emit lineAdded(line);
}
