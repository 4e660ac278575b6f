/*
 * Plays systemd on a private D-Bus daemon, so that code which talks to the system bus can be
 * tested without the real service manager. StubSystemd::instance first brings up the daemon, then
 * a thread that registers the manager and the unit and job objects, and it waits until they serve
 * or have failed. Method calls change the units and jobs in one StubWorld, and property reads
 * answer from it. The world's mutex guards that state between the test and the stub thread. After
 * the last test the thread ends before the daemon it is connected to.
 */
#include "stub_systemd.h"

#include "platform/systemd_service_manager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QSemaphore>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

namespace
{

// setRunning looks up the stub's connection by this name, so it must match the one run() connects
// with.
const QString kStubConnection = QStringLiteral("lv-test-stub-systemd");
const QString kSystemd = QStringLiteral("org.freedesktop.systemd1");
const QString kRoot = QStringLiteral("/org/freedesktop/systemd1");
const QString kUnitRoot = QStringLiteral("/org/freedesktop/systemd1/unit");
const QString kJobRoot = QStringLiteral("/org/freedesktop/systemd1/job");

// Both pointers are set only once the object works, and PrivateBus::shutdown frees them and sets
// them back to null.
PrivateBus* g_bus = nullptr;
StubSystemd* g_stub = nullptr;

// Ends the stub and the bus once every test has run.
class PrivateBusEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { PrivateBus::shutdown(); }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new PrivateBusEnvironment);

// The suffix alone has 8 characters, so a size above 8 demands something before it: "a.service"
// passes, ".service" does not, and "my app.service" fails at the blank.
bool validUnitName(const QString& id)
{
    if (!id.endsWith(QLatin1String(".service")) || id.size() <= 8 || id.size() > 255 ||
        id.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == ':' || u == '_' || u == '.' || u == '\\' ||
                        u == '@' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Job 7 gets the path /org/freedesktop/systemd1/job/7, from which handleMessage reads the number
// back.
QDBusObjectPath jobPath(uint id)
{
    return QDBusObjectPath(kJobRoot + QLatin1Char('/') + QString::number(id));
}

} // namespace

// The field order makes the D-Bus signature, so the reading operator below must keep the same
// order. Without the structure the two fields would travel as separate values.
QDBusArgument& operator<<(QDBusArgument& arg, const StubJobRef& job)
{
    arg.beginStructure();
    arg << job.id << job.path;
    arg.endStructure();
    return arg;
}

// The stub only sends this type, but qDBusRegisterMetaType needs both directions to compile.
const QDBusArgument& operator>>(const QDBusArgument& arg, StubJobRef& job)
{
    arg.beginStructure();
    arg >> job.id >> job.path;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const StubUnitFileChange& change)
{
    arg.beginStructure();
    arg << change.type << change.file << change.destination;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, StubUnitFileChange& change)
{
    arg.beginStructure();
    arg >> change.type >> change.file >> change.destination;
    arg.endStructure();
    return arg;
}

// Letters and digits stay and every other byte becomes an underscore with two hex digits:
// "my-app.service" turns into "my_2dapp_2eservice". The underscore itself is escaped as "_5f", so
// two different ids cannot share a path.
QString stubUnitPath(const QString& id)
{
    static const char hex[] = "0123456789abcdef";
    QString path = kUnitRoot + QLatin1Char('/');
    for (char c : id.toUtf8()) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            path += QLatin1Char(c);
        } else {
            // A plain char may be signed, and a byte above 127 would then give a negative index
            // into hex.
            const auto b = static_cast<unsigned char>(c);
            path += QLatin1Char('_');
            path += QLatin1Char(hex[b >> 4]);
            path += QLatin1Char(hex[b & 0x0f]);
        }
    }
    return path;
}

// ---- PrivateBus ------------------------------------------------------------

PrivateBus* PrivateBus::instance(QString* why)
{
    // A failed attempt is remembered for the rest of the process, so each later test gets the
    // reason at once and does not sit through the timeouts again.
    static QString failure;
    if (g_bus)
        return g_bus;
    if (!failure.isEmpty()) {
        *why = failure;
        return nullptr;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        failure = QStringLiteral("dbus-daemon is not installed (package dbus-daemon); the "
                                 "systemd backend cannot be tested here");
        *why = failure;
        return nullptr;
    }
    // The bus stays owned here until everything works, so each early return also removes the
    // folder and the process.
    auto bus = std::make_unique<PrivateBus>();
    if (!bus->m_dir.isValid()) {
        failure = QStringLiteral("no temporary folder for the private bus");
        *why = failure;
        return nullptr;
    }
    bus->m_daemon = std::make_unique<QProcess>();
    // The daemon must not outlive a test program that crashed.
    bus->m_daemon->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Standard output carries the address, so error text must not mix into it; it is read
    // separately for the failure message.
    bus->m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the daemon stays the direct child that QProcess can end, and --print-address=1
    // sends the address to standard output.
    bus->m_daemon->start(
        program,
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
         QStringLiteral("--address=unix:path=") + bus->m_dir.path() + QStringLiteral("/bus"),
         QStringLiteral("--print-address=1")});
    if (!bus->m_daemon->waitForStarted(10000)) {
        failure = QStringLiteral("dbus-daemon did not start: ") + bus->m_daemon->errorString();
        *why = failure;
        return nullptr;
    }
    // The address line comes once the daemon listens.
    while (!bus->m_daemon->canReadLine() && bus->m_daemon->waitForReadyRead(10000)) {
    }
    // The loop above ends with a full line, or when ten seconds bring no output or the daemon
    // exits. If nothing was printed, the address is empty.
    const QString address = QString::fromUtf8(bus->m_daemon->readLine()).trimmed();
    if (address.isEmpty()) {
        failure = QStringLiteral("dbus-daemon printed no address: ") +
                  QString::fromUtf8(bus->m_daemon->readAllStandardError());
        bus->m_daemon->kill();
        bus->m_daemon->waitForFinished(5000);
        *why = failure;
        return nullptr;
    }
    bus->m_address = address;
    // Qt connects to the system bus once and keeps that connection, so the variable has to be set
    // before the tested code first asks for it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    g_bus = bus.release();
    return g_bus;
}

void PrivateBus::shutdown()
{
    // The stub goes first because its thread still uses the bus. With both pointers null
    // afterwards, a second call does nothing.
    if (g_stub) {
        g_stub->stop();
        delete g_stub;
        g_stub = nullptr;
    }
    if (g_bus) {
        g_bus->m_daemon->terminate();
        if (!g_bus->m_daemon->waitForFinished(5000))
            g_bus->m_daemon->kill();
        // Collects the process after a kill; if it has already ended, this returns at once.
        g_bus->m_daemon->waitForFinished(5000);
        delete g_bus;
        g_bus = nullptr;
    }
}

// ---- StubWorld -------------------------------------------------------------

void StubWorld::reset()
{
    QMutexLocker lock(&m_mutex);
    m_units.clear();
    m_jobs.clear();
    m_calls.clear();
}

void StubWorld::load(const std::vector<ScriptedService>& services)
{
    // reset() takes and releases the lock itself, so it has to run before the lock here; a plain
    // QMutex locked twice by one thread blocks for ever.
    reset();
    QMutexLocker lock(&m_mutex);
    for (const ScriptedService& s : services) {
        StubUnit unit;
        unit.id = systemdServiceUnitName(s.name);
        switch (s.state) {
        case ServiceState::Stopped:
            unit.activeState = QStringLiteral("inactive");
            break;
        case ServiceState::StartPending:
            unit.activeState = QStringLiteral("activating");
            break;
        case ServiceState::StopPending:
            unit.activeState = QStringLiteral("deactivating");
            break;
        case ServiceState::Running:
            unit.activeState = QStringLiteral("active");
            break;
        }
        // Only Automatic counts as enabled; any other start type becomes disabled.
        unit.unitFileState = s.startType == ServiceStartType::Automatic
                                 ? QStringLiteral("enabled")
                                 : QStringLiteral("disabled");
        // Dependants are kept on the unit they depend on, which is how the RequiredBy property
        // reports them.
        for (const QString& d : s.dependants)
            unit.requiredBy << systemdServiceUnitName(d);
        unit.onStop = s.onStop;
        unit.onStart = s.onStart;
        unit.denyControl = s.denyControl;
        unit.denyConfig = s.denyConfig;
        m_units.insert(unit.id, unit);
    }
}

QStringList StubWorld::methodCalls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

// Takes the lock itself, so the bus methods record their call before they lock the world.
void StubWorld::recordCall(const QString& line)
{
    QMutexLocker lock(&m_mutex);
    m_calls << line;
}

// The caller holds the mutex, and the pointer leads into m_units, so it must not be kept after
// unlocking. The result is never null: an unknown id gets an entry marked not-found, which gives
// LoadUnit a unit whose LoadState can be read.
StubUnit* StubWorld::unitLocked(const QString& id)
{
    auto it = m_units.find(id);
    if (it == m_units.end()) {
        StubUnit missing;
        missing.id = id;
        missing.loadState = QStringLiteral("not-found");
        it = m_units.insert(id, missing);
    }
    return &*it;
}

// Compares the escaped path of each known unit, so no path has to be decoded. An empty result
// means that no such unit has been loaded or looked up.
QString StubWorld::idForPathLocked(const QString& path) const
{
    for (auto it = m_units.cbegin(); it != m_units.cend(); ++it) {
        if (stubUnitPath(it.key()) == path)
            return it.key();
    }
    return QString();
}

// ---- StubSystemdManager ----------------------------------------------------

QDBusObjectPath StubSystemdManager::GetUnit(const QString& name)
{
    m_world.recordCall(QStringLiteral("GetUnit ") + name);
    QMutexLocker lock(&m_world.mutex());
    StubUnit* unit = m_world.unitLocked(name);
    // Unlike LoadUnit, this fails for a unit that is not installed. After sendErrorReply Qt does
    // not send the returned value, so the empty path never reaches the caller.
    if (unit->loadState == QLatin1String("not-found")) {
        sendErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                       QStringLiteral("Unit %1 not loaded.").arg(name));
        return {};
    }
    return QDBusObjectPath(stubUnitPath(name));
}

QDBusObjectPath StubSystemdManager::LoadUnit(const QString& name)
{
    m_world.recordCall(QStringLiteral("LoadUnit ") + name);
    // Checked before the lookup, which would otherwise add an entry for any text.
    if (!validUnitName(name)) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("Unit name %1 is not valid.").arg(name));
        return {};
    }
    QMutexLocker lock(&m_world.mutex());
    // A valid name succeeds even if nothing is installed under it; the caller finds that out from
    // LoadState.
    m_world.unitLocked(name);
    return QDBusObjectPath(stubUnitPath(name));
}

// Sends the error itself and returns true when the caller must leave without changing anything.
// The caller holds the lock. config chooses which denial applies, so a unit that refuses start and
// stop can still be enabled.
bool StubSystemdManager::refuse(const QString& id, StubUnit* unit, bool config)
{
    if (unit->loadState == QLatin1String("not-found")) {
        sendErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                       QStringLiteral("Unit %1 not found.").arg(id));
        return true;
    }
    if (config && unit->denyConfig) {
        // The two denials use different D-Bus errors, so a client has to recognise both as a
        // refusal.
        sendErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
            QStringLiteral("Interactive authentication required."));
        return true;
    }
    if (!config && unit->denyControl) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Access denied"));
        return true;
    }
    return false;
}

QDBusObjectPath StubSystemdManager::request(const QString& name, bool start)
{
    // Holds the id of a job that finished inside the locked block, or 0 when none did. The signal
    // waits until the lock is released, so a receiver called directly can use the world.
    uint done = 0;
    QDBusObjectPath path;
    {
        QMutexLocker lock(&m_world.mutex());
        StubUnit* unit = m_world.unitLocked(name);
        if (refuse(name, unit, false))
            return {};
        const uint id = m_world.nextJobIdLocked();
        path = jobPath(id);
        const Transition how = start ? unit->onStart : unit->onStop;
        // A failed unit already counts as stopped, and a stop request then turns it inactive.
        const bool already = start ? unit->activeState == QLatin1String("active")
                                   : unit->activeState == QLatin1String("inactive") ||
                                         unit->activeState == QLatin1String("failed");
        // A request with nothing left to do still gets a job id and a JobRemoved signal, like one
        // that finishes at once.
        if (already || how == Transition::Instant) {
            unit->activeState = start ? QStringLiteral("active") : QStringLiteral("inactive");
            unit->jobId = 0;
            unit->jobType.clear();
            done = id;
        } else if (how == Transition::Pending) {
            // Nothing here ends this state, and the job is not stored, so reading the returned
            // path answers that there is no such job.
            unit->activeState =
                start ? QStringLiteral("activating") : QStringLiteral("deactivating");
        } else {
            // A queued request leaves ActiveState alone: a running unit told to stop still reads
            // active, and only its Job property and the JobType of that job show the stop.
            unit->jobId = id;
            unit->jobType = start ? QStringLiteral("start") : QStringLiteral("stop");
            m_world.setJobLocked(id, unit->jobType);
        }
    }
    // This goes out before the method returns, so a client can hear of the job's end before it has
    // the job's path.
    if (done != 0)
        emit JobRemoved(done, path, name, QStringLiteral("done"));
    return path;
}

QDBusObjectPath StubSystemdManager::StartUnit(const QString& name, const QString& mode)
{
    // The mode is recorded for the test but has no effect on the request.
    m_world.recordCall(QStringLiteral("StartUnit %1 %2").arg(name, mode));
    return request(name, true);
}

QDBusObjectPath StubSystemdManager::StopUnit(const QString& name, const QString& mode)
{
    m_world.recordCall(QStringLiteral("StopUnit %1 %2").arg(name, mode));
    return request(name, false);
}

// Qt sends the return value first and the reference parameter after it, so the reply holds a bool
// and then the list of changes.
bool StubSystemdManager::EnableUnitFiles(const QStringList& files, bool runtime, bool force,
                                         QList<StubUnitFileChange>& changes)
{
    m_world.recordCall(QStringLiteral("EnableUnitFiles %1 %2 %3")
                           .arg(files.join(QLatin1Char(',')))
                           .arg(QLatin1String(runtime ? "true" : "false"),
                                QLatin1String(force ? "true" : "false")));
    QMutexLocker lock(&m_world.mutex());
    for (const QString& file : files) {
        StubUnit* unit = m_world.unitLocked(file);
        if (refuse(file, unit, true))
            return false;
        unit->unitFileState = QStringLiteral("enabled");
        // The link is only described; no file is touched, and runtime and force do not alter the
        // answer.
        changes << StubUnitFileChange{
            QStringLiteral("symlink"),
            QStringLiteral("/etc/systemd/system/multi-user.target.wants/") + file,
            QStringLiteral("/etc/systemd/system/") + file};
    }
    return true;
}

QList<StubUnitFileChange> StubSystemdManager::DisableUnitFiles(const QStringList& files,
                                                               bool runtime)
{
    m_world.recordCall(
        QStringLiteral("DisableUnitFiles %1 %2")
            .arg(files.join(QLatin1Char(',')), QLatin1String(runtime ? "true" : "false")));
    QMutexLocker lock(&m_world.mutex());
    StubUnitFileChanges changes;
    for (const QString& file : files) {
        StubUnit* unit = m_world.unitLocked(file);
        if (refuse(file, unit, true))
            return {};
        unit->unitFileState = QStringLiteral("disabled");
        // The destination stays empty because a removed link points nowhere.
        changes << StubUnitFileChange{
            QStringLiteral("unlink"),
            QStringLiteral("/etc/systemd/system/multi-user.target.wants/") + file, QString()};
    }
    return changes;
}

void StubSystemdManager::Reload()
{
    // The enabled state changes at once in this world, so a reload has nothing to do but be
    // recorded.
    m_world.recordCall(QStringLiteral("Reload"));
}

// ---- StubSystemdObjects ----------------------------------------------------

QString StubSystemdObjects::introspect(const QString&) const
{
    return QString();
}

// Answers Properties.Get and refuses everything else, GetAll included. Each path sends its own
// reply and returns true, which tells Qt that the message is dealt with.
bool StubSystemdObjects::handleMessage(const QDBusMessage& message,
                                       const QDBusConnection& connection)
{
    auto answer = [&](const QDBusMessage& reply) {
        connection.send(reply);
        return true;
    };
    // The argument count is tested here because the lines below read both arguments without a
    // further check.
    if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties") ||
        message.member() != QLatin1String("Get") || message.arguments().size() != 2)
        return answer(
            message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("Unknown method")));
    const QString interface = message.arguments().at(0).toString();
    const QString property = message.arguments().at(1).toString();
    // Get returns a D-Bus variant, so the value is wrapped in QDBusVariant; a bare string would
    // give the reply another signature.
    auto value = [&](const QVariant& v) {
        return answer(message.createReply(QVariant::fromValue(QDBusVariant(v))));
    };
    auto unknownProperty = [&] {
        return answer(message.createErrorReply(
            QDBusError::UnknownProperty, QStringLiteral("Unknown property %1").arg(property)));
    };

    // Held until the answer is sent, which keeps the unit pointer below valid.
    QMutexLocker lock(&m_world.mutex());
    const QString path = message.path();
    if (path.startsWith(kJobRoot + QLatin1Char('/'))) {
        // The 1 skips the slash, so ".../job/7" leaves "7". Text that is not a number gives 0, the
        // value a unit without a job carries.
        const uint id = path.mid(kJobRoot.size() + 1).toUInt();
        const auto jobs = m_world.jobsLocked();
        if (!jobs.contains(id))
            return answer(
                message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("No such job")));
        if (interface == QLatin1String("org.freedesktop.systemd1.Job") &&
            property == QLatin1String("JobType"))
            return value(jobs.value(id));
        return unknownProperty();
    }
    const QString id = m_world.idForPathLocked(path);
    if (id.isEmpty())
        return answer(
            message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("Unknown object")));
    if (interface != QLatin1String("org.freedesktop.systemd1.Unit"))
        return unknownProperty();
    const StubUnit* unit = m_world.unitLocked(id);
    if (property == QLatin1String("Id"))
        return value(unit->id);
    if (property == QLatin1String("LoadState"))
        return value(unit->loadState);
    if (property == QLatin1String("ActiveState"))
        return value(unit->activeState);
    // Only active maps to running, so a unit that is activating or deactivating reads dead here.
    if (property == QLatin1String("SubState"))
        return value(unit->activeState == QLatin1String("active") ? QStringLiteral("running")
                                                                  : QStringLiteral("dead"));
    if (property == QLatin1String("UnitFileState"))
        return value(unit->unitFileState);
    if (property == QLatin1String("RequiredBy"))
        return value(unit->requiredBy);
    if (property == QLatin1String("BoundBy"))
        return value(unit->boundBy);
    if (property == QLatin1String("WantedBy"))
        return value(unit->wantedBy);
    if (property == QLatin1String("Job")) {
        // An object path cannot be empty on D-Bus, so a unit without a job answers with id 0 and
        // the path "/".
        StubJobRef job{unit->jobId,
                       unit->jobId ? jobPath(unit->jobId) : QDBusObjectPath(QStringLiteral("/"))};
        return value(QVariant::fromValue(job));
    }
    return unknownProperty();
}

// ---- StubSystemd -----------------------------------------------------------

StubSystemd* StubSystemd::instance(QString* why)
{
    if (g_stub)
        return g_stub;
    PrivateBus* bus = PrivateBus::instance(why);
    if (!bus)
        return nullptr;
    // Qt works out the signatures of the slots when the manager is registered, so these types must
    // be known before the thread starts.
    qRegisterMetaType<QDBusObjectPath>();
    qDBusRegisterMetaType<StubJobRef>();
    qDBusRegisterMetaType<StubUnitFileChange>();
    qDBusRegisterMetaType<StubUnitFileChanges>();

    auto* stub = new StubSystemd(bus->address());
    // Lives on this stack, which works because run() releases it once and does not touch it again.
    QSemaphore ready;
    stub->m_readySemaphore = &ready;
    stub->start();
    ready.acquire();
    // run() writes m_error before it releases the semaphore, so it can be read here without a
    // lock.
    if (!stub->m_error.isEmpty()) {
        *why = stub->m_error;
        // After an error run() skips its event loop and ends by itself. A QThread must not be
        // destroyed while it still runs.
        stub->wait();
        delete stub;
        return nullptr;
    }
    g_stub = stub;
    return g_stub;
}

void StubSystemd::run()
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, kStubConnection);
    // Both objects are created inside run() and so belong to the stub thread, where exec()
    // delivers the calls made to them.
    StubSystemdManager manager(m_world);
    StubSystemdObjects objects(m_world);
    if (!bus.isConnected()) {
        m_error = QStringLiteral("the stub cannot connect to the private bus: ") +
                  bus.lastError().message();
    } else if (!bus.registerObject(kRoot, &manager,
                                   QDBusConnection::ExportAllSlots |
                                       QDBusConnection::ExportAllSignals) ||
               !bus.registerVirtualObject(kUnitRoot, &objects, QDBusConnection::SubPath) ||
               !bus.registerVirtualObject(kJobRoot, &objects, QDBusConnection::SubPath) ||
               !bus.registerService(kSystemd)) {
        m_error = QStringLiteral("the stub cannot serve on the private bus: ") +
                  bus.lastError().message();
    }
    // Released after success and failure alike, or instance() would wait for ever.
    m_readySemaphore->release();
    if (m_error.isEmpty())
        exec();
    // The paths are withdrawn while manager and objects still exist, so no message can reach a
    // destroyed object.
    bus.unregisterObject(kRoot);
    bus.unregisterObject(kUnitRoot);
    bus.unregisterObject(kJobRoot);
    QDBusConnection::disconnectFromBus(kStubConnection);
}

// Gives up or takes back only the bus name. The connection, the objects and the world stay, so
// clients see systemd vanish and return with its units unchanged.
void StubSystemd::setRunning(bool running)
{
    QDBusConnection bus(kStubConnection);
    if (running)
        bus.registerService(kSystemd);
    else
        bus.unregisterService(kSystemd);
}

void StubSystemd::stop()
{
    quit();
    // Returns only after run() has withdrawn its objects, so the caller may then delete the stub.
    wait();
}
