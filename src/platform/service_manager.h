#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The machine's service supervisor, reduced to what the event service
// control needs: find a service by name, read its state, ask it to stop or
// start, list the services that depend on it and switch its start type.
//
// Every call is synchronous and blocks the calling thread until the
// supervisor answered. Every failure is thrown as a ComponentError whose
// number is one of ServiceError below (never 0 or 1, which the callers read
// as success) and whose description says what was refused and why.
// Names are the services' own names ("Quor Event Bus"); how a backend maps a
// name onto its supervisor's units is its own business.

// States as the supervisor reports them; the values are the numbers the
// control algorithms compare.
enum class ServiceState : std::int32_t {
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
};

struct ServiceStatus {
    ServiceState state = ServiceState::Stopped;
    // The supervisor's estimate of how long the pending operation still takes,
    // in milliseconds; 0 when it gives none.
    std::uint32_t waitHintMs = 0;
};

// Start types; the values are the numbers the control algorithms pass.
enum class ServiceStartType : std::int32_t {
    Automatic = 2, // starts with the system
    OnDemand = 3,  // starts only when asked
};

// Error numbers thrown by ServiceManager backends. They keep the numbers a
// reader of service failures knows from service control managers.
namespace ServiceError
{
constexpr long AccessDenied = 5;           // the caller lacks the rights
constexpr long InvalidName = 123;          // no unit can have this name
constexpr long RequestTimeout = 1053;      // the supervisor did not answer in time
constexpr long NoSuchService = 1060;       // no service of that name is installed
constexpr long CannotAcceptControl = 1061; // the service refuses this request
constexpr long RequestFailed = 1064;       // the supervisor refused for another reason
constexpr long ManagerUnavailable = 1722;  // the supervisor cannot be reached
} // namespace ServiceError

class ServiceManager
{
public:
    virtual ~ServiceManager() = default;

    // Reaches the supervisor. Throws ManagerUnavailable when it cannot.
    virtual void openManager() = 0;
    // Checks that the service is installed. Throws NoSuchService, InvalidName
    // or AccessDenied.
    virtual void openService(const QString& name) = 0;
    virtual ServiceStatus queryStatus(const QString& name) = 0;
    // Asks the service to stop and returns its status right after the request
    // was accepted (often still running or stop pending).
    virtual ServiceStatus requestStop(const QString& name) = 0;
    // Asks the service to start; returns once the request was accepted.
    virtual void requestStart(const QString& name) = 0;
    // The services that cannot run without this one, in any state, named so
    // that they can be passed back to these calls. Services only: a group of
    // units (a target) is never listed.
    virtual QStringList dependants(const QString& name) = 0;
    virtual void setStartType(const QString& name, ServiceStartType type) = 0;
};

// The time source of the service waits: a millisecond counter that only
// moves forwards, and a blocking sleep. Tests hand in a clock that moves
// when told, so no test sleeps.
class ServiceClock
{
public:
    virtual ~ServiceClock() = default;
    virtual std::int64_t nowMs() = 0;
    virtual void sleepFor(std::int64_t ms) = 0;
};
