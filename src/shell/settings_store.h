#pragma once

#include "platform/machine_store.h"
#include "store/store_type.h"

#include <QString>
#include <QVariant>

#include <functional>

// Registry keys and the options file the component keeps its settings in.
namespace SettingsKeys
{
inline const QString quorKey = QStringLiteral("SOFTWARE\\Quor");
inline const QString viewerKey = QStringLiteral("SOFTWARE\\Quor\\LogViewer");
inline const QString optionsFile = QStringLiteral("options.ini");
} // namespace SettingsKeys

// The settings held while the component runs. ConsolePath and MaxRead belong
// to one component instance; the rest is shared by the instances of a thread
// (see ThreadState). PWD is kept as stored and never written, shown or logged.
struct ViewerSettings {
    QString ConsolePath;
    QString LogPath;
    StoreType Type = StoreType::Unset;
    QString DSN;
    QString UID;
    QString PWD;
    qint16 MaxRead = 0;
};

// The store choice: the two settings the data source dialog changes and
// Cleanup writes back.
struct StoreChoice {
    StoreType Type = StoreType::Unset;
    QString DSN;
};

// Where ReadSettings puts what it reads, one target per step, so that a
// failing step leaves the later targets as they were.
struct SettingsTargets {
    QString* ConsolePath = nullptr;
    QString* LogPath = nullptr;
    StoreType* Type = nullptr;
    QString* DSN = nullptr;
    QString* UID = nullptr;
    QString* PWD = nullptr;
    qint16* MaxRead = nullptr;
    // Set true once Type and DSN have been read.
    bool* storeChoiceRead = nullptr;
    // Each takes milliseconds and throws ComponentError 380 for a value a
    // timer cannot hold.
    std::function<void(int)> setTimer2Interval; // ODBCCheck
    std::function<void(int)> setTimer3Interval; // ODBCRefresh
    std::function<void(int)> setTimer1Interval; // Refresh
    // Seconds a database may take to log in or to answer a statement
    // (ODBCTimeout, default 15; 0 for no limit). May be left empty.
    std::function<void(int)> setDatabaseTimeout;
};

// The settings store: the machine-wide store and options.ini in the
// component's folder.
class SettingsStore
{
public:
    SettingsStore(MachineStore& machine, QString componentFolder)
        : m_machine(machine), m_folder(std::move(componentFolder))
    {
    }

    // The start-up read. Throws ComponentError at the first conversion that
    // fails; the steps before it have taken effect. The error's context names
    // the file, the key and the value that failed. A negative `MaxRead` and
    // an `ODBCTimeout` that cannot be used as written are no failure: the
    // default is taken and one line through writeDebug names the value and
    // what is used instead. Writes "Using log file - " through writeDebug at
    // its end.
    void ReadSettings(const SettingsTargets& into,
                      const std::function<void(const QString&)>& writeDebug) const;

    // The value under key: a QString (string kinds), a quint32 (number kind)
    // or an invalid QVariant when the key or value cannot be read.
    QVariant ReadRegValue(const QString& key, const QString& name) const;
    // kind 1 writes a string, kind 4 a 32-bit number, any other nothing.
    // Failures are silent.
    void WriteRegValue(const QString& key, const QString& name, const QVariant& value, int kind);
    void CreateRegKey(const QString& key);

    // Writes the store choice back, as Cleanup does: the key
    // "SOFTWARE\Quor\LogViewer" created, then DSN and Type as string values.
    // A value is written only when the user changed it (it differs from
    // asRead, the choice the start-up read found; all of it when asRead is
    // null) and the store does not mean it already: a missing Type and 0
    // mean 1, the string "2" and the number 2 mean the same, a missing DSN
    // means the empty one. With nothing to write the store is not touched,
    // its key included. A store file that is not a registry export is left
    // as it is, and one line through writeDebug says so (NotAStoreFile).
    // Failed when a step could not be written or did not read back as
    // written (that step's file is then as it was before it); nothing is
    // written through writeDebug for it, since Cleanup's writes fail
    // silently. Done when everything reads back as chosen.
    MachineStore::WriteResult
    WriteStoreChoice(const StoreChoice& now, const StoreChoice* asRead,
                     const std::function<void(const QString&)>& writeDebug);

    // The context line's text for a local log table that could not be
    // opened: the machine store file and the LogPath value it holds, or
    // that it holds none.
    QString LogPathContext(const QString& logPath) const;

    // The key's value from options.ini, cut to 1023 characters, or the
    // default when the file, section or key is missing.
    QString ReadIni(const QString& section, const QString& key, const QString& defaultValue) const;
    // Writes and flushes; the value on success, the empty text on failure.
    QString WriteIni(const QString& section, const QString& key, const QString& value);

    QString optionsPath() const;
    const QString& componentFolder() const { return m_folder; }

private:
    MachineStore& m_machine;
    QString m_folder;
};

// Conversions with the rules of the settings: each throws ComponentError
// (13 type mismatch for a non-number, 6 overflow for a value out of range).

// A stored value to a 16-bit integer: numbers as they are, texts by their
// decimal number rounded half to even; no value gives 0.
qint16 toInt16(const QVariant& value);
// Seconds as a decimal text to whole milliseconds, rounded half to even.
int secondsToMilliseconds(const QString& seconds);

// The database timeout of the settings: text in seconds (fractions round
// up, at most an hour); blank, negative or not a number gives the default.
// note, when given, says why the value was not used as written ("is not a
// number of seconds of 0 or more; 15 seconds are used"), or is emptied.
constexpr int defaultDatabaseTimeoutSeconds = 15;
int databaseTimeoutSeconds(const QString& text, QString* note = nullptr);

// The local list's window when `MaxRead` is not set, and in place of a
// negative one (which would show no record): one debug line names it.
constexpr qint16 defaultMaxRead = 10000;
