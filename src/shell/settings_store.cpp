/*
 * Moves settings between the machine store, options.ini and the variables and timers of the
 * component. ReadSettings takes machine values through ReadRegValue and options through ReadIni,
 * turns texts into numbers with the conversions here, and assigns each result before it reads the
 * next. WriteStoreChoice goes the other way for two of those values and compares with the store
 * before it writes. Both map a stored type through toInt16, with 0 meaning Local, so reading and
 * comparing agree. The settings are not cached: each call reads the store or the file again.
 */
#include "shell/settings_store.h"

#include "platform/component_error.h"
#include "platform/profile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cfenv>
#include <cmath>
#include <limits>

namespace
{

// A decimal number as text, with blanks around it allowed; both the C
// locale's and the user's decimal separator are accepted.
double parseNumber(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // The C locale goes first, so "1.5" reads the same under every user locale; the user's locale
    // gets only the texts that this rejects.
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    // Infinity and NaN stop here because the callers' range checks need a finite value: a NaN
    // compares false with both limits and would reach the integer cast.
    if (!ok || !std::isfinite(v))
        RuntimeError::raise(RuntimeError::TypeMismatch, RuntimeError::typeMismatchText());
    return v;
}

// Runs a conversion; a failure leaves with context, which says where the
// value came from.
template <typename Convert>
auto withContext(const QString& context, Convert&& convert) -> decltype(convert())
{
    try {
        return convert();
    } catch (ComponentError& e) {
        // The exception is changed through its reference and rethrown with a bare throw, so the
        // caller gets the same object, with its derived type intact.
        e.setContext(context);
        throw;
    }
}

// A machine store value as its file line shows it.
QString storedText(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("(no value)");
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    return QStringLiteral("dword:%1").arg(value.toUInt(), 8, 16, QLatin1Char('0'));
}

// Only for message texts; the keys handed to the machine store do not carry this prefix.
const QString kRoot = QStringLiteral("HKEY_LOCAL_MACHINE\\");

double roundHalfEven(double v)
{
    // nearbyint follows the current rounding mode, so the mode is set to ties-to-even for the call
    // and then put back for other code: 2.5 gives 2 and 3.5 gives 4.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(old);
    return r;
}

} // namespace

qint16 toInt16(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    double v = 0;
    if (value.typeId() == QMetaType::QString)
        v = parseNumber(value.toString());
    else {
        bool ok = false;
        v = value.toDouble(&ok);
        if (!ok)
            RuntimeError::raise(RuntimeError::TypeMismatch, RuntimeError::typeMismatchText());
    }
    const double r = roundHalfEven(v);
    // The range is tested after rounding: 32767.4 becomes 32767 and fits, while 32767.5 becomes
    // 32768 and overflows.
    if (r < std::numeric_limits<qint16>::min() || r > std::numeric_limits<qint16>::max())
        RuntimeError::raise(RuntimeError::Overflow, RuntimeError::overflowText());
    return static_cast<qint16>(r);
}

int secondsToMilliseconds(const QString& seconds)
{
    // "1.5" gives 1500. Negative seconds pass through as negative milliseconds; refusing them is
    // left to the interval setters.
    const double ms = roundHalfEven(parseNumber(seconds) * 1000.0);
    if (ms < std::numeric_limits<int>::min() || ms > std::numeric_limits<int>::max())
        RuntimeError::raise(RuntimeError::Overflow, RuntimeError::overflowText());
    return static_cast<int>(ms);
}

int databaseTimeoutSeconds(const QString& text, QString* note)
{
    // A value that is no number (or none at all) keeps the default: a wrong
    // entry must not leave the console waiting for ever on a server.
    bool ok = false;
    // Unlike parseNumber, this reads the C locale's form only, so "2,5" counts as no number and
    // gives 15 under every user locale.
    const double seconds = text.trimmed().toDouble(&ok);
    int used = defaultDatabaseTimeoutSeconds;
    // Rounding up keeps a fraction such as 0.2 from becoming 0, which means no limit; a plain 0
    // stays 0. The cap is applied before the cast, so a huge value such as 1e300 becomes 3600 and
    // fits an int.
    if (ok && seconds >= 0)
        used = static_cast<int>(std::min(3600.0, std::ceil(seconds)));
    if (note) {
        // Emptied first, because ReadSettings takes an empty note to mean that there is nothing to
        // report. Rounding up a fraction gives no note.
        note->clear();
        if (!ok || seconds < 0)
            *note = QStringLiteral("is not a number of seconds of 0 or more; %1 seconds are used")
                        .arg(used);
        else if (seconds > 3600)
            *note = QStringLiteral("is more than 3600 seconds; %1 seconds are used").arg(used);
    }
    return used;
}

void SettingsStore::ReadSettings(const SettingsTargets& into,
                                 const std::function<void(const QString&)>& writeDebug) const
{
    using namespace SettingsKeys;
    *into.ConsolePath = ReadRegValue(quorKey, QStringLiteral("ConsolePath")).toString();
    *into.LogPath = ReadRegValue(quorKey, QStringLiteral("LogPath")).toString();
    // Read once, outside the conversion, so that the error context shows the very value that
    // failed, such as "Type"="abc". ConsolePath and LogPath are already assigned by then.
    const QVariant storedType = ReadRegValue(viewerKey, QStringLiteral("Type"));
    qint16 type =
        withContext(QStringLiteral("in %1: [%2%3] \"Type\"=%4")
                        .arg(m_machine.location(), kRoot, viewerKey, storedText(storedType)),
                    [&] { return toInt16(storedType); });
    *into.Type = type == 0 ? StoreType::Local : storeTypeFromNumber(type);
    *into.DSN = ReadRegValue(viewerKey, QStringLiteral("DSN")).toString();
    // Set only after both values are in place; a Type that fails to convert leaves the flag as the
    // caller had it.
    if (into.storeChoiceRead)
        *into.storeChoiceRead = true;
    *into.UID = ReadRegValue(viewerKey, QStringLiteral("UID")).toString();
    *into.PWD = ReadRegValue(viewerKey, QStringLiteral("PWD")).toString();

    // Each options key with its value, so that a failure can say which.
    const auto option = [this](const char* key, const char* defaultValue, auto&& use) {
        // A default takes the same path as a stored text. The setters run inside withContext too,
        // so an interval that a timer refuses is reported with its key and value.
        const QString value =
            ReadIni(QStringLiteral("General"), QLatin1String(key), QLatin1String(defaultValue));
        withContext(
            QStringLiteral("in %1: [General] %2=%3").arg(optionsPath(), QLatin1String(key), value),
            [&] { use(value); });
    };
    // A value kept but not used as written says so in one line, naming it.
    const auto note = [&](const char* key, const QString& value, const QString& what) {
        writeDebug(QStringLiteral("[General] %1=%2 in %3 %4.")
                       .arg(QLatin1String(key), value, optionsPath(), what));
    };
    // "-5" ends as 10000 with a debug line and 0 is kept, but "40000" overflows and throws, so
    // none of the options below is applied.
    option("MaxRead", "10000", [&](const QString& v) {
        *into.MaxRead = toInt16(v);
        // A negative window would show no record at all; the reading goes on
        // with the default one rather than ending here.
        if (*into.MaxRead < 0) {
            *into.MaxRead = defaultMaxRead;
            note(
                "MaxRead", v,
                QStringLiteral("is below 0; the window of %1 records is used").arg(defaultMaxRead));
        }
    });
    option("ODBCCheck", "5",
           [&](const QString& v) { into.setTimer2Interval(secondsToMilliseconds(v)); });
    option("ODBCRefresh", "60",
           [&](const QString& v) { into.setTimer3Interval(secondsToMilliseconds(v)); });
    option("Refresh", "5",
           [&](const QString& v) { into.setTimer1Interval(secondsToMilliseconds(v)); });
    // Calling an empty std::function would throw, so without this target the option is not even
    // read.
    if (into.setDatabaseTimeout)
        option("ODBCTimeout", "15", [&](const QString& v) {
            QString why;
            into.setDatabaseTimeout(databaseTimeoutSeconds(v, &why));
            if (!why.isEmpty())
                note("ODBCTimeout", v, why);
        });
    writeDebug(QStringLiteral("Using log file - ") + *into.LogPath);
}

QVariant SettingsStore::ReadRegValue(const QString& key, const QString& name) const
{
    MachineStore::Value v;
    // A failed read and a value of another kind both end as an invalid QVariant; callers cannot
    // tell them apart.
    if (!m_machine.readValue(key, name, v))
        return {};
    switch (v.kind) {
    case MachineStore::Kind::String:
    case MachineStore::Kind::ExpandString:
        return v.text;
    case MachineStore::Kind::Number:
        return QVariant::fromValue(v.number);
    case MachineStore::Kind::Other:
        break;
    }
    return {};
}

void SettingsStore::WriteRegValue(const QString& key, const QString& name, const QVariant& value,
                                  int kind)
{
    // For kind 4, a value that does not convert to a number is written as 0.
    if (kind == 1)
        m_machine.writeString(key, name, value.toString());
    else if (kind == 4)
        m_machine.writeNumber(key, name, value.toUInt());
}

void SettingsStore::CreateRegKey(const QString& key)
{
    m_machine.createKey(key);
}

MachineStore::WriteResult
SettingsStore::WriteStoreChoice(const StoreChoice& now, const StoreChoice* asRead,
                                const std::function<void(const QString&)>& writeDebug)
{
    using namespace SettingsKeys;
    // Uses the mapping of ReadSettings, so a missing or 0 Type equals Local and choosing Local
    // does not rewrite it.
    const auto storedType = [this]() -> StoreType {
        // No store type at all: anything the user chose differs.
        StoreType type = StoreType::Unset;
        FailureTrap::quiet([&] {
            const qint16 t = toInt16(ReadRegValue(viewerKey, QStringLiteral("Type")));
            type = t == 0 ? StoreType::Local : storeTypeFromNumber(t);
        });
        return type;
    };
    // The user's change is tested first, and the store is read only if there was one. With "A"
    // read at the start, "B" chosen and "B" already stored, nothing is written.
    const bool writeDsn = (!asRead || asRead->DSN != now.DSN) &&
                          ReadRegValue(viewerKey, QStringLiteral("DSN")).toString() != now.DSN;
    const bool writeType = (!asRead || asRead->Type != now.Type) && storedType() != now.Type;
    // Has to come before createKey, which could otherwise add the key when no value needs writing.
    if (!writeDsn && !writeType)
        return MachineStore::WriteResult::Done;

    bool refused = false;
    bool failed = false;
    // Results accumulate: a later success does not clear an earlier failure, and the remaining
    // steps still run.
    const auto note = [&](MachineStore::WriteResult result) {
        refused = refused || result == MachineStore::WriteResult::NotAStoreFile;
        failed = failed || result == MachineStore::WriteResult::Failed;
    };
    note(m_machine.createKey(viewerKey));
    if (writeDsn)
        note(m_machine.writeString(viewerKey, QStringLiteral("DSN"), now.DSN));
    // Written as text even where a number was stored; toInt16 reads both forms alike.
    if (writeType)
        note(m_machine.writeString(viewerKey, QStringLiteral("Type"),
                                   QString::number(storeTypeNumber(now.Type))));
    if (refused)
        writeDebug(QStringLiteral("The machine store %1 is not a registry export file; the "
                                  "store choice was not written to it.")
                       .arg(m_machine.location()));
    // A refusal outranks a failure when different steps report both.
    if (refused)
        return MachineStore::WriteResult::NotAStoreFile;
    return failed ? MachineStore::WriteResult::Failed : MachineStore::WriteResult::Done;
}

QString SettingsStore::LogPathContext(const QString& logPath) const
{
    using namespace SettingsKeys;
    const QString where =
        QStringLiteral("in %1").arg(m_machine.location()) +
        (QFileInfo::exists(m_machine.location()) ? QString() : QStringLiteral(" (no such file)"));
    const QVariant stored = ReadRegValue(quorKey, QStringLiteral("LogPath"));
    if (!stored.isValid())
        return QStringLiteral("%1: no \"LogPath\" value under [%2%3]").arg(where, kRoot, quorKey);
    // The state describes the path passed in, while the text shows the value now stored; the two
    // can differ. The tests run from missing to unreadable, so the last branch is left with a
    // readable file. An empty path gets no state.
    const QFileInfo table(logPath);
    QString state;
    if (logPath.isEmpty())
        state = QString();
    else if (!table.exists())
        state = QStringLiteral(" (no such file)");
    else if (!table.isFile())
        state = QStringLiteral(" (not a file)");
    else if (!table.isReadable())
        state = QStringLiteral(" (cannot be read)");
    else
        state = QStringLiteral(" (not a log table that can be opened)");
    return QStringLiteral("%1: [%2%3] \"LogPath\"=%4%5")
        .arg(where, kRoot, quorKey, storedText(stored), state);
}

QString SettingsStore::optionsPath() const
{
    return QDir(m_folder).filePath(SettingsKeys::optionsFile);
}

QString SettingsStore::ReadIni(const QString& section, const QString& key,
                               const QString& defaultValue) const
{
    return Profile::readString(optionsPath(), section, key, defaultValue);
}

QString SettingsStore::WriteIni(const QString& section, const QString& key, const QString& value)
{
    // Success with an empty value also returns the empty text, the same as a failure.
    return Profile::writeString(optionsPath(), section, key, value) ? value : QString();
}
