#include "shell/settings_store.h"

#include "platform/component_error.h"
#include "platform/profile.h"

#include <QDir>
#include <QLocale>

#include <cfenv>
#include <cmath>
#include <limits>

namespace {

// A decimal number as text, with blanks around it allowed; both the C
// locale's and the user's decimal separator are accepted.
double parseNumber(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        RuntimeError::raise(RuntimeError::TypeMismatch, RuntimeError::typeMismatchText());
    return v;
}

double roundHalfEven(double v)
{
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
    if (r < std::numeric_limits<qint16>::min() || r > std::numeric_limits<qint16>::max())
        RuntimeError::raise(RuntimeError::Overflow, RuntimeError::overflowText());
    return static_cast<qint16>(r);
}

int secondsToMilliseconds(const QString& seconds)
{
    const double ms = roundHalfEven(parseNumber(seconds) * 1000.0);
    if (ms < std::numeric_limits<int>::min() || ms > std::numeric_limits<int>::max())
        RuntimeError::raise(RuntimeError::Overflow, RuntimeError::overflowText());
    return static_cast<int>(ms);
}

int databaseTimeoutSeconds(const QString& text)
{
    // A value that is no number (or none at all) keeps the default: a wrong
    // entry must not leave the console waiting for ever on a server.
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || seconds < 0)
        return defaultDatabaseTimeoutSeconds;
    return static_cast<int>(std::min(3600.0, std::ceil(seconds)));
}

void checkTimerInterval(int ms)
{
    if (ms < 0 || ms > 65535)
        RuntimeError::raise(RuntimeError::InvalidPropertyValue, RuntimeError::invalidPropertyText());
}

void SettingsStore::ReadSettings(const SettingsTargets& into,
                                 const std::function<void(const QString&)>& writeDebug) const
{
    using namespace SettingsKeys;
    *into.ConsolePath = ReadRegValue(quorKey, QStringLiteral("ConsolePath")).toString();
    *into.LogPath = ReadRegValue(quorKey, QStringLiteral("LogPath")).toString();
    qint16 type = toInt16(ReadRegValue(viewerKey, QStringLiteral("Type")));
    *into.Type = type == 0 ? 1 : type;
    *into.DSN = ReadRegValue(viewerKey, QStringLiteral("DSN")).toString();
    if (into.storeChoiceRead)
        *into.storeChoiceRead = true;
    *into.UID = ReadRegValue(viewerKey, QStringLiteral("UID")).toString();
    *into.PWD = ReadRegValue(viewerKey, QStringLiteral("PWD")).toString();
    *into.MaxRead = toInt16(ReadIni(QStringLiteral("General"), QStringLiteral("MaxRead"),
                                    QStringLiteral("10000")));
    into.setTimer2Interval(secondsToMilliseconds(
        ReadIni(QStringLiteral("General"), QStringLiteral("ODBCCheck"), QStringLiteral("5"))));
    into.setTimer3Interval(secondsToMilliseconds(
        ReadIni(QStringLiteral("General"), QStringLiteral("ODBCRefresh"), QStringLiteral("60"))));
    into.setTimer1Interval(secondsToMilliseconds(
        ReadIni(QStringLiteral("General"), QStringLiteral("Refresh"), QStringLiteral("5"))));
    if (into.setDatabaseTimeout)
        into.setDatabaseTimeout(databaseTimeoutSeconds(ReadIni(
            QStringLiteral("General"), QStringLiteral("ODBCTimeout"), QStringLiteral("15"))));
    writeDebug(QStringLiteral("Using log file - ") + *into.LogPath);
}

QVariant SettingsStore::ReadRegValue(const QString& key, const QString& name) const
{
    MachineStore::Value v;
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
    if (kind == 1)
        m_machine.writeString(key, name, value.toString());
    else if (kind == 4)
        m_machine.writeNumber(key, name, value.toUInt());
}

void SettingsStore::CreateRegKey(const QString& key)
{
    m_machine.createKey(key);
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
    return Profile::writeString(optionsPath(), section, key, value) ? value : QString();
}
