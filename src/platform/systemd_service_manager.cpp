/*
 * Controls systemd services through blocking D-Bus calls and turns the replies into service states
 * or thrown errors. A service name passes through unitFor to a unit name, and unitPath then loads
 * that unit and returns the object path its properties are read from. callSystemd carries the
 * requests and hands refusals to raiseReply, which sorts them into ServiceError codes. The one
 * piece of state kept between calls is m_unitsByName: dependants fills it and unitFor looks there
 * first, so some names that dependants returns lead back to their unit only on the same object.
 */
#include "platform/systemd_service_manager.h"

#include "platform/component_error.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariant>

namespace
{

const QString kSystemd = QStringLiteral("org.freedesktop.systemd1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kUnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString kJobInterface = QStringLiteral("org.freedesktop.systemd1.Job");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kServiceSuffix = QStringLiteral(".service");
// Milliseconds, as QtDBus takes them. When the time runs out QtDBus makes up an error reply
// itself, which raiseReply reports as RequestTimeout.
constexpr int kCallTimeoutMs = 25000;
// systemd's limit on the length of a unit name.
constexpr qsizetype kUnitNameMax = 255;

// Tells which bytes may stand unescaped in a unit name. '-' is left out because it stands for '/',
// and '\' because it begins an escape. Bytes of 0x80 and above fail every range whether char is
// signed or not, so non-ASCII text is escaped byte by byte.
bool isPlain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '_' || c == '.';
}

// Takes upper-case digits too, although systemdEscape writes lower case, because unit names also
// come from systemd itself. The -1 lets systemdUnescape leave a malformed escape alone.
int hexValue(char u)
{
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Builds the error a refused call is reported as. action says what was
// asked ("stopping"), for the description.
[[noreturn]] void raiseReply(const QDBusMessage& reply, const QString& action, const QString& name,
                             const QString& unit)
{
    const QString error = reply.errorName();
    const QString detail = reply.errorMessage().isEmpty()
                               ? error
                               : error + QStringLiteral(": ") + reply.errorMessage();
    // The texts below are filled by the arg overload that takes several strings and replaces the
    // markers in one pass. Chained arg calls would treat a "%1" inside a service name as a marker.
    const QString what = QStringLiteral("the service \"%1\" (unit %2)").arg(name, unit);
    const QString suffix = QStringLiteral(" [systemd: %1]").arg(detail);

    if (error == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
        error == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") ||
        error == QLatin1String("org.freedesktop.DBus.Error.AuthFailed"))
        RuntimeError::raise(ServiceError::AccessDenied,
                            QStringLiteral("Access denied: %1 %2 needs administrator rights.%3")
                                .arg(action, what, suffix));
    // The same code as unitPath gives for a "not-found" unit, so callers see one error for a
    // missing service whichever step notices it.
    if (error == QLatin1String("org.freedesktop.systemd1.NoSuchUnit") ||
        error == QLatin1String("org.freedesktop.systemd1.LoadFailed"))
        RuntimeError::raise(
            ServiceError::NoSuchService,
            QStringLiteral("The service \"%1\" is not installed: there is no unit %2.%3")
                .arg(name, unit, suffix));
    if (error == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"))
        RuntimeError::raise(ServiceError::InvalidName,
                            QStringLiteral("The service name \"%1\" gives no valid unit name.%2")
                                .arg(name, suffix));
    // The unit exists here, but its settings or the jobs already queued rule the request out, so
    // this is kept apart from missing rights and from a missing unit.
    if (error == QLatin1String("org.freedesktop.systemd1.OnlyByDependency") ||
        error == QLatin1String("org.freedesktop.systemd1.UnitMasked") ||
        error == QLatin1String("org.freedesktop.systemd1.JobTypeNotApplicable") ||
        error == QLatin1String("org.freedesktop.systemd1.TransactionIsDestructive"))
        RuntimeError::raise(ServiceError::CannotAcceptControl,
                            QStringLiteral("%1 refuses %2.%3").arg(what, action, suffix));
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        error == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        RuntimeError::raise(ServiceError::RequestTimeout,
                            QStringLiteral("systemd did not answer in time while %1 %2.%3")
                                .arg(action, what, suffix));
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NoServer"))
        RuntimeError::raise(
            ServiceError::ManagerUnavailable,
            QStringLiteral("systemd cannot be reached while %1 %2.%3").arg(action, what, suffix));
    // Catches the errors not matched above. It also keeps the function's promise not to return, on
    // which callSystemd relies. The D-Bus error name survives in the suffix.
    RuntimeError::raise(ServiceError::RequestFailed,
                        QStringLiteral("systemd refused %1 %2.%3").arg(action, what, suffix));
}

// One blocking call to systemd; a refusal is thrown.
QDBusMessage callSystemd(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments, const QString& action, const QString& name,
                         const QString& unit)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kSystemd, path, interface, method);
    message.setArguments(arguments);
    // Without this flag polkit refuses at once where it could have asked the user for a password.
    message.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage reply =
        QDBusConnection::systemBus().call(message, QDBus::Block, kCallTimeoutMs);
    // Errors made by QtDBus itself, such as a timeout or a lost connection, arrive here as
    // messages too, so this one test covers them along with systemd's refusals. Callers get a real
    // reply, but its argument list may still be empty.
    if (reply.type() != QDBusMessage::ReplyMessage)
        raiseReply(reply, action, name, unit);
    return reply;
}

// For replies that arrived but do not have the expected shape. what goes into the text as it is,
// mostly the name of the property that was read.
[[noreturn]] void raiseMalformed(const QString& what, const QString& name, const QString& unit)
{
    RuntimeError::raise(
        ServiceError::RequestFailed,
        QStringLiteral("systemd gave an unreadable %1 for the service \"%2\" (unit %3).")
            .arg(what, name, unit));
}

// Reads one property through the standard Get method, whose answer is a value wrapped in a D-Bus
// variant. The wrapper is removed here. If the answer holds something else, the result is an
// invalid QVariant, which the type checks in the callers turn into an error.
QVariant property(const QString& path, const QString& interface, const QString& property,
                  const QString& name, const QString& unit)
{
    const QDBusMessage reply =
        callSystemd(path, kProperties, QStringLiteral("Get"), {interface, property},
                    QStringLiteral("reading the state of"), name, unit);
    if (reply.arguments().isEmpty())
        raiseMalformed(property, name, unit);
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QString stringProperty(const QString& path, const QString& interface, const QString& prop,
                       const QString& name, const QString& unit)
{
    const QVariant value = property(path, interface, prop, name, unit);
    // Checked before converting, because toString would turn a number or an invalid value into
    // text and hide a malformed reply.
    if (value.metaType() != QMetaType::fromType<QString>())
        raiseMalformed(prop, name, unit);
    return value.toString();
}

QStringList stringListProperty(const QString& path, const QString& prop, const QString& name,
                               const QString& unit)
{
    const QVariant value = property(path, kUnitInterface, prop, name, unit);
    // QtDBus hands over an array of strings either already decoded or as a raw QDBusArgument still
    // to be read, so both forms are accepted.
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList();
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        QStringList list;
        value.value<QDBusArgument>() >> list;
        return list;
    }
    raiseMalformed(prop, name, unit);
}

// The type of the job queued on the unit ("start", "stop", ...), or the
// empty text when none is.
QString queuedJobType(const QString& path, const QString& name, const QString& unit)
{
    const QVariant value = property(path, kUnitInterface, QStringLiteral("Job"), name, unit);
    // Job is a structure of a number and an object path. QtDBus has no built-in type for it and
    // leaves it as a QDBusArgument, which has to be read by hand in exactly that order.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        raiseMalformed(QStringLiteral("Job"), name, unit);
    const QDBusArgument argument = value.value<QDBusArgument>();
    uint id = 0;
    QDBusObjectPath jobPath;
    argument.beginStructure();
    argument >> id >> jobPath;
    argument.endStructure();
    // systemd gives job number 0 when nothing is queued. The path is then no job object, so it
    // must not be asked for a type.
    if (id == 0)
        return QString();
    // A job that finished between the two reads has no type any more.
    QString type;
    FailureTrap::quiet([&] {
        type = stringProperty(jobPath.path(), kJobInterface, QStringLiteral("JobType"), name, unit);
    });
    return type;
}

} // namespace

// Works on UTF-8 bytes, not characters, since systemd defines the escape per byte: "é" is C3 A9
// and becomes "\xc3\xa9". A '-' in the name becomes "\x2d", which keeps it distinct from the '-'
// that replaces '/'.
QString systemdEscape(const QString& name)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray bytes = name.toUtf8();
    QString escaped;
    escaped.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // A '.' is escaped at the start alone, so ".a.b" gives "\x2ea.b".
        if (c == '/') {
            escaped += QLatin1Char('-');
        } else if ((c == '.' && i == 0) || !isPlain(c)) {
            // Made unsigned first, because shifting a negative char would give a negative index
            // into hex. For 0x20 the two halves are 2 and 0, giving "\x20".
            const auto b = static_cast<unsigned char>(c);
            escaped += QLatin1Char('\\');
            escaped += QLatin1Char('x');
            escaped += QLatin1Char(hex[b >> 4]);
            escaped += QLatin1Char(hex[b & 0x0f]);
        } else {
            escaped += QLatin1Char(c);
        }
    }
    return escaped;
}

QString systemdUnescape(const QString& escaped)
{
    // Escapes are ASCII, so the UTF-8 form can be worked on byte by byte.
    const QByteArray in = escaped.toUtf8();
    // The bytes are collected and decoded together at the end, because one character may be spread
    // over several escapes and a single byte of it is not valid UTF-8.
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '-') {
            out += '/';
            continue;
        }
        // The bound makes sure both digits exist: a four-byte "\x2d" passes with 0 + 3 < 4, while
        // a cut "\x2" is copied as it stands.
        if (c == '\\' && i + 3 < in.size() && in.at(i + 1) == 'x') {
            const int high = hexValue(in.at(i + 2));
            const int low = hexValue(in.at(i + 3));
            if (high >= 0 && low >= 0) {
                // "\x2d" gives 2 * 16 + 13 = 45, which is '-'. Skipping three bytes here and one
                // in the loop header passes the whole escape, so the decoded '-' is not then read
                // as a '/'.
                out += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

QString systemdServiceUnitName(const QString& name)
{
    if (name.isEmpty())
        RuntimeError::raise(ServiceError::InvalidName,
                            QStringLiteral("No service name was given."));
    const QString unit = systemdEscape(name) + kServiceSuffix;
    // The escaped text is pure ASCII, so its length in UTF-16 units equals its length in bytes.
    // The suffix takes 8 of the 255, leaving 247 for the escaped name, and an escaped byte uses 4
    // of those.
    if (unit.size() > kUnitNameMax)
        RuntimeError::raise(
            ServiceError::InvalidName,
            QStringLiteral("The service name \"%1\" is too long for a unit name.").arg(name));
    return unit;
}

SystemdServiceManager::SystemdServiceManager() = default;

// Names recorded by dependants win over the computed unit name, since for them the computed one
// would be a different unit. An empty or overlong name that is not recorded throws InvalidName
// from systemdServiceUnitName.
QString SystemdServiceManager::unitFor(const QString& name) const
{
    const auto known = m_unitsByName.constFind(name);
    return known != m_unitsByName.constEnd() ? *known : systemdServiceUnitName(name);
}

// The unit's object, loaded if systemd had unloaded it (as it does with
// inactive units nothing refers to). A unit that has no file is reported as
// not installed.
QString SystemdServiceManager::unitPath(const QString& name, const QString& unit)
{
    const QDBusMessage reply =
        callSystemd(kManagerPath, kManagerInterface, QStringLiteral("LoadUnit"), {unit},
                    QStringLiteral("looking up"), name, unit);
    if (reply.arguments().isEmpty())
        raiseMalformed(QStringLiteral("unit object"), name, unit);
    const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (path.isEmpty())
        raiseMalformed(QStringLiteral("unit object"), name, unit);
    // LoadUnit succeeds even when no unit file exists and returns an object in the state
    // "not-found". The missing service therefore shows up here and not as a refused call.
    const QString loadState =
        stringProperty(path, kUnitInterface, QStringLiteral("LoadState"), name, unit);
    if (loadState == QLatin1String("not-found"))
        RuntimeError::raise(
            ServiceError::NoSuchService,
            QStringLiteral("The service \"%1\" is not installed: there is no unit %2.")
                .arg(name, unit));
    return path;
}

// Checks the connection first and then whether systemd owns its name on the bus, so that the two
// causes get separate texts. Nothing is kept: later calls fetch the shared system bus connection
// again.
void SystemdServiceManager::openManager()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        RuntimeError::raise(
            ServiceError::ManagerUnavailable,
            QStringLiteral("The service manager cannot be reached: no system bus (%1).")
                .arg(bus.lastError().message()));
    QDBusConnectionInterface* daemon = bus.interface();
    // value() is false when the bus daemon answers with an error, so a failed question counts as
    // systemd not being there.
    if (!daemon || !daemon->isServiceRegistered(kSystemd).value())
        RuntimeError::raise(ServiceError::ManagerUnavailable,
                            QStringLiteral("The service manager cannot be reached: systemd is not "
                                           "running on the system bus."));
}

// There is no handle to open. Success means that the name is valid and its unit loads, and the
// path is dropped because the other methods look it up afresh.
void SystemdServiceManager::openService(const QString& name)
{
    const QString unit = unitFor(name);
    unitPath(name, unit);
}

// Combines ActiveState with the queued job, because systemd changes ActiveState when a job begins
// to run, not when it is queued. Without the job, a service just asked to stop could still be
// reported as Running.
ServiceStatus SystemdServiceManager::queryStatus(const QString& name)
{
    const QString unit = unitFor(name);
    const QString path = unitPath(name, unit);
    const QString active =
        stringProperty(path, kUnitInterface, QStringLiteral("ActiveState"), name, unit);

    ServiceStatus status;
    if (active == QLatin1String("activating")) {
        status.state = ServiceState::StartPending;
    } else if (active == QLatin1String("deactivating")) {
        status.state = ServiceState::StopPending;
    } else if (active == QLatin1String("active") || active == QLatin1String("reloading") ||
               active == QLatin1String("refreshing")) {
        // Just a "stop" job counts: an active unit with a "restart" job queued is still reported
        // as Running.
        status.state = queuedJobType(path, name, unit) == QLatin1String("stop")
                           ? ServiceState::StopPending
                           : ServiceState::Running;
    } else if (active == QLatin1String("inactive") || active == QLatin1String("failed") ||
               active == QLatin1String("maintenance")) {
        // A unit waiting for others to start first stays "inactive" with its job queued. Calling
        // it Stopped would look to a waiting caller like a start that had failed.
        const QString job = queuedJobType(path, name, unit);
        const bool starting = job == QLatin1String("start") || job == QLatin1String("restart") ||
                              job == QLatin1String("verify-active") ||
                              job == QLatin1String("reload-or-start");
        status.state = starting ? ServiceState::StartPending : ServiceState::Stopped;
    } else {
        // A state word not known here is an error, not a guess at Running or Stopped.
        raiseMalformed(QStringLiteral("state \"%1\"").arg(active), name, unit);
    }
    return status;
}

// Returns once the job is queued, without waiting for it, so the status is often StopPending and
// the caller has to ask again. unitPath comes first so that a missing service is reported as such.
// The mode "replace" lets the stop displace a conflicting job that is already queued.
ServiceStatus SystemdServiceManager::requestStop(const QString& name)
{
    const QString unit = unitFor(name);
    unitPath(name, unit);
    callSystemd(kManagerPath, kManagerInterface, QStringLiteral("StopUnit"),
                {unit, QStringLiteral("replace")}, QStringLiteral("stopping"), name, unit);
    return queryStatus(name);
}

// Like requestStop, this returns when the job is accepted. Whether the service really comes up has
// to be read from queryStatus afterwards.
void SystemdServiceManager::requestStart(const QString& name)
{
    const QString unit = unitFor(name);
    unitPath(name, unit);
    callSystemd(kManagerPath, kManagerInterface, QStringLiteral("StartUnit"),
                {unit, QStringLiteral("replace")}, QStringLiteral("starting"), name, unit);
}

QStringList SystemdServiceManager::dependants(const QString& name)
{
    const QString unit = unitFor(name);
    const QString path = unitPath(name, unit);
    QStringList units = stringListProperty(path, QStringLiteral("RequiredBy"), name, unit);
    units += stringListProperty(path, QStringLiteral("BoundBy"), name, unit);

    QStringList names;
    for (const QString& dependant : units) {
        // Skips targets and other kinds of unit. The length test drops a bare ".service", which
        // would leave an empty service name.
        if (!dependant.endsWith(kServiceSuffix) || dependant.size() == kServiceSuffix.size())
            continue;
        const QString serviceName = systemdUnescape(dependant.chopped(kServiceSuffix.size()));
        // A unit can stand in both RequiredBy and BoundBy, but is listed once, at its first place.
        if (names.contains(serviceName))
            continue;
        if (systemdEscape(serviceName) + kServiceSuffix != dependant)
            m_unitsByName.insert(serviceName, dependant);
        names.append(serviceName);
    }
    return names;
}

// Start types other than Automatic take the disabling branch. Enabling does not start the unit and
// disabling does not stop it.
void SystemdServiceManager::setStartType(const QString& name, ServiceStartType type)
{
    const QString unit = unitFor(name);
    unitPath(name, unit);
    const QString action = QStringLiteral("changing the start type of");
    if (type == ServiceStartType::Automatic) {
        // The two flags are runtime and force: the links are made to last beyond a reboot, and
        // existing links that conflict are not replaced.
        callSystemd(kManagerPath, kManagerInterface, QStringLiteral("EnableUnitFiles"),
                    {QStringList{unit}, false, false}, action, name, unit);
    } else {
        callSystemd(kManagerPath, kManagerInterface, QStringLiteral("DisableUnitFiles"),
                    {QStringList{unit}, false}, action, name, unit);
    }
    // The calls above change links on disk, and systemd goes on using its loaded view of the units
    // until it is told to reload.
    callSystemd(kManagerPath, kManagerInterface, QStringLiteral("Reload"), {}, action, name, unit);
}
