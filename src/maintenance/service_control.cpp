#include "maintenance/service_control.h"

#include "platform/component_error.h"

#include <algorithm>
#include <limits>

namespace
{

// A backend's error number as a result code. 0 and 1 would read as success,
// so a backend that ever threw them is reported as a plain failure.
std::int32_t failureCode(long number)
{
    if (number == ServiceResult::Done || number == ServiceResult::AlreadyStopped ||
        number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        return ServiceResult::Failed;
    return static_cast<std::int32_t>(number);
}

bool overLimit(std::int64_t now, std::int64_t since, std::int32_t limitMs)
{
    return now - since > limitMs;
}

} // namespace

std::int64_t servicePollIntervalMs(std::uint32_t waitHintMs)
{
    std::int64_t tenth = waitHintMs / 10;
    const std::uint32_t rest = waitHintMs % 10;
    if (rest > 5 || (rest == 5 && tenth % 2 == 1))
        ++tenth;
    return std::clamp<std::int64_t>(tenth, 1000, 5000);
}

ServiceControl::ServiceControl(ServiceManager& manager, ServiceClock& clock)
    : m_manager(manager), m_clock(clock)
{
}

// The backend's failures below are answers, not faults: each becomes the
// result the caller reads (false, 999, ...), and nothing is logged here.

bool ServiceControl::ServiceExists(const QString& name, QString& currentServiceName)
{
    if (!FailureTrap::quiet([&] {
            m_manager.openManager();
            m_manager.openService(name);
        }))
        return false;
    currentServiceName = name;
    return true;
}

bool ServiceControl::IsServiceRunning(const QString& name, QString& currentServiceName)
{
    if (!FailureTrap::quiet([&] {
            m_manager.openManager();
            m_manager.openService(name);
        }))
        return false;
    currentServiceName = name;
    bool running = false;
    FailureTrap::quiet(
        [&] { running = m_manager.queryStatus(name).state == ServiceState::Running; });
    return running;
}

std::int32_t ServiceControl::StopEventService(const QString& currentServiceName)
{
    if (!FailureTrap::quiet([&] { m_manager.openManager(); }))
        return ServiceResult::Failed;
    // Copied: the caller's name must not change under a running stop.
    const QString name = currentServiceName;
    const std::int32_t result = StopService(name, kServiceWaitLimitMs);
    SetServiceStartType(name, ServiceStartType::OnDemand);
    return result;
}

std::int32_t ServiceControl::StartEventService(const QString& currentServiceName)
{
    if (!FailureTrap::quiet([&] { m_manager.openManager(); }))
        return ServiceResult::Failed;
    const QString name = currentServiceName;
    SetServiceStartType(name, ServiceStartType::Automatic);
    const std::int32_t result = StartServiceByName(name, kServiceWaitLimitMs);
    return result == ServiceResult::AlreadyStopped ? ServiceResult::Done : result;
}

std::int32_t ServiceControl::StopService(const QString& name, std::int32_t limitMs)
{
    QStringList stopping;
    std::int32_t result = ServiceResult::Failed;
    FailureTrap::quiet([&] { result = stopService(name, limitMs, stopping); });
    return result;
}

// Stops name after its dependants. stopping holds every service whose stop
// began in this call tree, so that a dependency cycle (which a service
// supervisor may allow) ends instead of recursing without end: a service
// whose stop already began is not stopped again from below.
std::int32_t ServiceControl::stopService(const QString& name, std::int32_t limitMs,
                                         QStringList& stopping)
{
    try {
        m_manager.openService(name);
    } catch (const ComponentError& e) {
        return failureCode(e.number());
    }

    // A query that fails ends the stop with 999; nothing else can throw here
    // except the backend calls, each caught where it is made.
    auto query = [&](ServiceStatus& status) {
        return FailureTrap::quiet([&] { status = m_manager.queryStatus(name); });
    };

    const std::int64_t t0 = m_clock.nowMs();
    ServiceStatus status;
    if (!query(status))
        return ServiceResult::Failed;
    if (status.state == ServiceState::Stopped)
        return ServiceResult::AlreadyStopped;

    // A stop already under way: wait for it. The pause follows the same rule
    // as the polls below rather than sleeping the whole wait hint, which
    // would spin on a hint of 0 and overshoot the limit on a long one.
    while (status.state == ServiceState::StopPending) {
        m_clock.sleepFor(servicePollIntervalMs(status.waitHintMs));
        if (!query(status))
            return ServiceResult::Failed;
        if (status.state == ServiceState::Stopped)
            return ServiceResult::AlreadyStopped;
        if (overLimit(m_clock.nowMs(), t0, limitMs))
            return ServiceResult::TimedOut;
    }

    QStringList dependants;
    if (!FailureTrap::quiet([&] { dependants = m_manager.dependants(name); }))
        return ServiceResult::Failed;
    stopping.append(name);
    for (const QString& dependant : dependants) {
        if (stopping.contains(dependant))
            continue;
        const std::int32_t r = stopService(dependant, limitMs, stopping);
        if (r != ServiceResult::Done && r != ServiceResult::AlreadyStopped)
            return r;
    }

    const std::int64_t t1 = m_clock.nowMs();
    try {
        status = m_manager.requestStop(name);
    } catch (const ComponentError& e) {
        return failureCode(e.number());
    } catch (...) {
        return ServiceResult::Failed;
    }
    const std::int64_t interval = servicePollIntervalMs(status.waitHintMs);
    if (status.state == ServiceState::Stopped)
        return ServiceResult::Done;
    for (;;) {
        m_clock.sleepFor(interval);
        if (!query(status))
            return ServiceResult::Failed;
        if (status.state == ServiceState::Stopped)
            return ServiceResult::Done;
        if (overLimit(m_clock.nowMs(), t1, limitMs))
            return ServiceResult::TimedOut;
    }
}

std::int32_t ServiceControl::StartServiceByName(const QString& name, std::int32_t limitMs)
{
    try {
        m_manager.openService(name);
        ServiceStatus status = m_manager.queryStatus(name);
        if (status.state == ServiceState::Running)
            return ServiceResult::Done;
        m_manager.requestStart(name);
        status = m_manager.queryStatus(name);

        const std::int64_t t0 = m_clock.nowMs();
        const std::int64_t interval = servicePollIntervalMs(status.waitHintMs);
        while (status.state == ServiceState::StartPending) {
            m_clock.sleepFor(interval);
            status = m_manager.queryStatus(name);
            if (status.state == ServiceState::Running)
                break;
            if (overLimit(m_clock.nowMs(), t0, limitMs))
                return ServiceResult::TimedOut;
        }
        // A service that stopped again while starting ends here too: the
        // start request itself succeeded.
        return ServiceResult::Done;
    } catch (...) {
        return ServiceResult::Failed;
    }
}

std::int32_t ServiceControl::SetServiceStartType(const QString& name, ServiceStartType startType)
{
    if (!FailureTrap::quiet([&] { m_manager.openService(name); }))
        return ServiceResult::Failed;
    return FailureTrap::quiet([&] { m_manager.setStartType(name, startType); }) ? 1 : 0;
}
