#pragma once

#include "platform/component_error.h"
#include "platform/service_manager.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

// How a stop or start request plays out.
enum class Transition {
    Instant, // done by the time the request returns
    Pending, // the service reports stop/start pending (forever unless timed, see FakeService)
    Queued,  // the request waits behind other work; reported as pending too
};

// One installed service, as both the fake and the stub systemd manager can
// be told to hold it.
struct ScriptedService {
    QString name;
    ServiceState state = ServiceState::Stopped;
    ServiceStartType startType = ServiceStartType::OnDemand;
    QStringList dependants; // services that cannot run without this one
    Transition onStop = Transition::Instant;
    Transition onStart = Transition::Instant;
    bool denyControl = false; // stop and start requests are refused: access denied
    bool denyConfig = false;  // start type changes are refused: access denied
};

// A clock that moves only when the code under test sleeps. It refuses to run
// past a day, so a wait that never ends fails the test instead of hanging it.
class FakeServiceClock : public ServiceClock
{
public:
    std::int64_t now = 0;
    std::vector<std::int64_t> sleeps;

    std::int64_t nowMs() override { return now; }
    void sleepFor(std::int64_t ms) override
    {
        sleeps.push_back(ms);
        now += ms;
        if (now > 24LL * 3600 * 1000) {
            ADD_FAILURE() << "a service wait ran past a day of fake time";
            throw std::runtime_error("runaway wait");
        }
    }
};

// What the fake adds to a scripted service, for the waits and failures that
// only the control algorithms need.
struct FakeService : ScriptedService {
    // A Pending transition ends after this long, -1 for never.
    std::int64_t pendingMs = -1;
    // Where a start ends once its pending time is over.
    ServiceState startEndsIn = ServiceState::Running;
    std::uint32_t waitHintMs = 0;
    // Status queries that succeed before every further one fails; -1 for no failure.
    int queriesBeforeFailure = -1;
    bool failDependants = false;
    bool failStartRequest = false;
    long refuseStopWith = 0; // error number of a refused stop request; 0 accepts it

    FakeService() = default;
    FakeService(const ScriptedService& s) : ScriptedService(s) {} // NOLINT: implicit by design
};

// A service manager held in memory, on the fake clock. calls() records every
// call as one short line ("requestStop Quor Event Bus"); requests() only the
// ones that change something (stop, start, start type).
class FakeServiceManager : public ServiceManager
{
public:
    explicit FakeServiceManager(FakeServiceClock& clock) : m_clock(clock) {}

    bool managerDown = false;

    void add(const FakeService& service)
    {
        Entry e;
        e.service = service;
        m_services.insert(service.name, e);
    }
    FakeService& service(const QString& name) { return entry(name).service; }
    const QStringList& calls() const { return m_calls; }
    const QStringList& requests() const { return m_requests; }

    void openManager() override
    {
        m_calls << QStringLiteral("openManager");
        if (managerDown)
            RuntimeError::raise(ServiceError::ManagerUnavailable,
                                QStringLiteral("The service manager cannot be reached."));
    }
    void openService(const QString& name) override
    {
        m_calls << QStringLiteral("openService ") + name;
        find(name);
    }
    ServiceStatus queryStatus(const QString& name) override
    {
        m_calls << QStringLiteral("queryStatus ") + name;
        Entry& e = find(name);
        if (e.service.queriesBeforeFailure == 0)
            RuntimeError::raise(ServiceError::RequestFailed, QStringLiteral("status query failed"));
        if (e.service.queriesBeforeFailure > 0)
            --e.service.queriesBeforeFailure;
        return status(e);
    }
    ServiceStatus requestStop(const QString& name) override
    {
        m_calls << QStringLiteral("requestStop ") + name;
        Entry& e = find(name);
        if (e.service.denyControl)
            RuntimeError::raise(ServiceError::AccessDenied, QStringLiteral("Access denied"));
        if (e.service.refuseStopWith != 0)
            RuntimeError::raise(e.service.refuseStopWith, QStringLiteral("stop refused"));
        m_requests << QStringLiteral("stop ") + name;
        settle(e);
        if (e.service.state != ServiceState::Stopped)
            beginTransition(e, e.service.onStop, ServiceState::StopPending, ServiceState::Stopped);
        return status(e);
    }
    void requestStart(const QString& name) override
    {
        m_calls << QStringLiteral("requestStart ") + name;
        Entry& e = find(name);
        if (e.service.denyControl)
            RuntimeError::raise(ServiceError::AccessDenied, QStringLiteral("Access denied"));
        if (e.service.failStartRequest)
            RuntimeError::raise(ServiceError::RequestFailed, QStringLiteral("start refused"));
        m_requests << QStringLiteral("start ") + name;
        settle(e);
        if (e.service.state != ServiceState::Running)
            beginTransition(e, e.service.onStart, ServiceState::StartPending,
                            e.service.startEndsIn);
    }
    QStringList dependants(const QString& name) override
    {
        m_calls << QStringLiteral("dependants ") + name;
        Entry& e = find(name);
        if (e.service.failDependants)
            RuntimeError::raise(ServiceError::RequestFailed, QStringLiteral("listing failed"));
        return e.service.dependants;
    }
    void setStartType(const QString& name, ServiceStartType type) override
    {
        m_calls << QStringLiteral("setStartType %1 %2").arg(name).arg(static_cast<int>(type));
        Entry& e = find(name);
        if (e.service.denyConfig)
            RuntimeError::raise(ServiceError::AccessDenied, QStringLiteral("Access denied"));
        m_requests << QStringLiteral("startType %1 %2").arg(name).arg(static_cast<int>(type));
        e.service.startType = type;
    }

private:
    struct Entry {
        FakeService service;
        std::optional<std::int64_t> pendingUntil; // set while a timed transition runs
        ServiceState target = ServiceState::Stopped;
    };

    Entry& entry(const QString& name)
    {
        auto it = m_services.find(name);
        if (it == m_services.end())
            throw std::logic_error("no such fake service");
        return *it;
    }
    Entry& find(const QString& name)
    {
        if (name.isEmpty())
            RuntimeError::raise(ServiceError::InvalidName,
                                QStringLiteral("No service name was given."));
        auto it = m_services.find(name);
        if (it == m_services.end())
            RuntimeError::raise(ServiceError::NoSuchService,
                                QStringLiteral("The service \"%1\" is not installed.").arg(name));
        return *it;
    }
    void beginTransition(Entry& e, Transition how, ServiceState pending, ServiceState done)
    {
        if (how == Transition::Instant) {
            e.service.state = done;
            return;
        }
        e.service.state = pending;
        e.target = done;
        if (how == Transition::Pending && e.service.pendingMs >= 0)
            e.pendingUntil = m_clock.now + e.service.pendingMs;
        else
            e.pendingUntil.reset();
    }
    void settle(Entry& e)
    {
        if (e.pendingUntil && m_clock.now >= *e.pendingUntil) {
            e.service.state = e.target;
            e.pendingUntil.reset();
        }
    }
    ServiceStatus status(Entry& e)
    {
        settle(e);
        return ServiceStatus{e.service.state, e.service.waitHintMs};
    }

    FakeServiceClock& m_clock;
    QHash<QString, Entry> m_services;
    QStringList m_calls;
    QStringList m_requests;
};
