#pragma once

#include "fake_service_manager.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

// A dbus-daemon of the test process's own, started on first use and ended
// with the process (it is the daemon's parent and it dies with it).
// DBUS_SYSTEM_BUS_ADDRESS points at it, so QDBusConnection::systemBus() is
// this bus; it must be started before anything in the process touched the
// system bus.
class PrivateBus
{
public:
    // The bus, or nullptr with why set when none can be started.
    static PrivateBus* instance(QString* why);
    // Ends the daemon; called once, at the end of the test program.
    static void shutdown();
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
};

// The unit state the stub keeps for one unit, in systemd's words.
struct StubUnit {
    QString id; // "Quor\x20Event\x20Bus.service"
    QString loadState = QStringLiteral("loaded");
    QString activeState = QStringLiteral("inactive");
    QString unitFileState = QStringLiteral("disabled");
    QStringList requiredBy;
    QStringList boundBy;
    QStringList wantedBy;
    uint jobId = 0;
    QString jobType;
    Transition onStop = Transition::Instant;
    Transition onStart = Transition::Instant;
    bool denyControl = false;
    bool denyConfig = false;
};

struct StubJobRef {
    uint id = 0;
    QDBusObjectPath path;
};
Q_DECLARE_METATYPE(StubJobRef)
QDBusArgument& operator<<(QDBusArgument& arg, const StubJobRef& job);
const QDBusArgument& operator>>(const QDBusArgument& arg, StubJobRef& job);

struct StubUnitFileChange {
    QString type, file, destination;
};
Q_DECLARE_METATYPE(StubUnitFileChange)
QDBusArgument& operator<<(QDBusArgument& arg, const StubUnitFileChange& change);
const QDBusArgument& operator>>(const QDBusArgument& arg, StubUnitFileChange& change);
using StubUnitFileChanges = QList<StubUnitFileChange>;

// The units of the stub, shared by the thread that serves the bus and the
// test that scripts and inspects them.
class StubWorld
{
public:
    void reset();
    // Loads the scripted services as units "systemdEscape(name).service";
    // each one's dependants become its RequiredBy list.
    void load(const std::vector<ScriptedService>& services);
    // Runs f on the unit with this unit name (created "not-found" if absent).
    template <typename F> auto withUnit(const QString& id, F&& f)
    {
        QMutexLocker lock(&m_mutex);
        return f(unitLocked(id));
    }
    QStringList methodCalls() const;

    // Called by the bus side.
    void recordCall(const QString& line);
    StubUnit* unitLocked(const QString& id);
    QString idForPathLocked(const QString& path) const;
    QMutex& mutex() { return m_mutex; }
    uint nextJobIdLocked() { return ++m_lastJob; }
    QHash<uint, QString> jobsLocked() const { return m_jobs; }
    void setJobLocked(uint id, const QString& type) { m_jobs.insert(id, type); }

private:
    mutable QMutex m_mutex;
    QHash<QString, StubUnit> m_units;
    QHash<uint, QString> m_jobs; // queued jobs: id -> type
    QStringList m_calls;
    uint m_lastJob = 0;
};

// The object path systemd gives a unit: every byte outside [A-Za-z0-9] as
// "_xx".
QString stubUnitPath(const QString& id);

// org.freedesktop.systemd1.Manager on /org/freedesktop/systemd1.
class StubSystemdManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")
public:
    explicit StubSystemdManager(StubWorld& world) : m_world(world) {}

public slots:
    QDBusObjectPath GetUnit(const QString& name);
    QDBusObjectPath LoadUnit(const QString& name);
    QDBusObjectPath StartUnit(const QString& name, const QString& mode);
    QDBusObjectPath StopUnit(const QString& name, const QString& mode);
    // The change lists are spelled out: QtDBus finds parameter types by the
    // name moc records, and skips a method whose type name it does not know.
    bool EnableUnitFiles(const QStringList& files, bool runtime, bool force,
                         QList<StubUnitFileChange>& changes);
    QList<StubUnitFileChange> DisableUnitFiles(const QStringList& files, bool runtime);
    void Reload();

signals:
    void JobRemoved(uint id, const QDBusObjectPath& job, const QString& unit,
                    const QString& result);

private:
    QDBusObjectPath request(const QString& name, bool start);
    bool refuse(const QString& id, StubUnit* unit, bool config);

    StubWorld& m_world;
};

// The unit and job objects below /org/freedesktop/systemd1: answers
// org.freedesktop.DBus.Properties.Get for org.freedesktop.systemd1.Unit and
// org.freedesktop.systemd1.Job.
class StubSystemdObjects : public QDBusVirtualObject
{
    Q_OBJECT
public:
    explicit StubSystemdObjects(StubWorld& world) : m_world(world) {}
    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    StubWorld& m_world;
};

// Serves the stub on the private bus from a thread of its own, so that a
// blocking call from the test thread is answered. One per test program.
class StubSystemd : public QThread
{
public:
    // Started on first use on the private bus; nullptr with why set when there
    // is no bus.
    static StubSystemd* instance(QString* why);
    StubWorld& world() { return m_world; }
    // Gives up or takes back the name org.freedesktop.systemd1.
    void setRunning(bool running);
    void stop();

protected:
    void run() override;

private:
    explicit StubSystemd(QString address) : m_address(std::move(address)) {}

    QString m_address;
    StubWorld m_world;
    QString m_error;
    QSemaphore* m_readySemaphore = nullptr;
};
