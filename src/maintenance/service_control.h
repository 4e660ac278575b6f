#pragma once

#include "platform/service_manager.h"

#include <QString>

#include <cstdint>

// Service names the event service may be installed under, in the order they
// are tried.
inline const QString kEventServiceNames[] = {QStringLiteral("Quor Event Bus"),
                                             QStringLiteral("VUDURAVE")};

// Result codes of the stop and start operations. 0 and 1 both mean success;
// any other number not listed here is the error number of a failed open
// (stop only) or of a refused stop request (ServiceError numbers).
namespace ServiceResult
{
constexpr std::int32_t Done = 0;           // running (start) or just stopped (stop)
constexpr std::int32_t AlreadyStopped = 1; // already stopped, or a stop under way completed
constexpr std::int32_t Failed = 999;       // a query, listing, open or start request failed
constexpr std::int32_t TimedOut = 120000;  // the wait ran past its limit
} // namespace ServiceResult

// The limit of each wait for one service, in milliseconds.
constexpr std::int32_t kServiceWaitLimitMs = 120000;

// Controls the event service through a service manager. Nothing here shows,
// logs or throws anything: the Boolean answers and the result codes are the
// only report. Every wait blocks the calling thread through the clock, at
// most kServiceWaitLimitMs per service (a stop waits as long again for each
// dependant).
//
// The current service name is held by the caller (once per thread): the
// checks set it, the stop and start act on it.
class ServiceControl
{
public:
    // Both must outlive this object.
    ServiceControl(ServiceManager& manager, ServiceClock& clock);

    // True when the service is installed; sets currentServiceName to name then.
    // False when it is not or when the manager cannot tell.
    bool ServiceExists(const QString& name, QString& currentServiceName);
    // True only when the service's state could be read and is running. Sets
    // currentServiceName to name whenever the service is installed.
    bool IsServiceRunning(const QString& name, QString& currentServiceName);

    // Stops the service and every service that depends on it (dependants
    // first), then sets its start type to on demand whatever the stop gave.
    std::int32_t StopEventService(const QString& currentServiceName);
    // Sets the service's start type to automatic, then starts it. 0 on
    // success; never 1.
    std::int32_t StartEventService(const QString& currentServiceName);

    // The steps below are what the two operations above are made of.
    std::int32_t StopService(const QString& name, std::int32_t limitMs);
    std::int32_t StartServiceByName(const QString& name, std::int32_t limitMs);
    // Non-zero when the start type was changed; 0 when the change was refused;
    // 999 when the service could not be opened.
    std::int32_t SetServiceStartType(const QString& name, ServiceStartType startType);

private:
    std::int32_t stopService(const QString& name, std::int32_t limitMs, QStringList& stopping);

    ServiceManager& m_manager;
    ServiceClock& m_clock;
};

// The pause between two status queries while a request is pending: a tenth
// of the wait hint, rounded half to even, held within 1000..5000 ms.
std::int64_t servicePollIntervalMs(std::uint32_t waitHintMs);
