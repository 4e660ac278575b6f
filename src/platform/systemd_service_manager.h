#pragma once

#include "platform/service_manager.h"

#include <QHash>
#include <QString>

// A service name as systemd writes it inside a unit name: '/' becomes '-',
// a leading '.' and every byte of the UTF-8 form outside [a-zA-Z0-9:_.]
// become "\xNN" (lower-case hex). "Quor Event Bus" -> "Quor\x20Event\x20Bus".
QString systemdEscape(const QString& name);
// The inverse: "\xNN" back to its byte, '-' back to '/'. Malformed escapes
// stay as they are.
QString systemdUnescape(const QString& escaped);
// The unit a service name maps to: systemdEscape(name) + ".service".
// Throws ComponentError(ServiceError::InvalidName) for an empty name or one
// too long for a unit name.
QString systemdServiceUnitName(const QString& name);

// The services of systemd on the system bus (org.freedesktop.systemd1).
// The bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else the machine's.
//
// Mapping: running = "active" or "reloading"; start pending = "activating",
// or a start job still queued on an inactive unit; stop pending =
// "deactivating", or a stop job queued on an active unit; stopped = any other
// inactive state ("inactive", "failed"). systemd gives no estimate of a
// pending operation's length, so every wait hint is 0. Dependants are the
// service units that require or are bound to the unit (RequiredBy, BoundBy);
// units that only want it keep running without it and are left alone, and
// targets are never stopped. The automatic start type is an enabled unit
// file, on demand a disabled one; the daemon reloads after each change. The
// unit's user and other settings are never touched.
//
// Requests go out with interactive authorisation allowed, so a polkit agent
// may ask the user; a refusal is thrown as ServiceError::AccessDenied. Each
// call waits at most 25 s for systemd's answer.
class SystemdServiceManager : public ServiceManager
{
public:
    SystemdServiceManager();

    void openManager() override;
    void openService(const QString& name) override;
    ServiceStatus queryStatus(const QString& name) override;
    ServiceStatus requestStop(const QString& name) override;
    void requestStart(const QString& name) override;
    QStringList dependants(const QString& name) override;
    void setStartType(const QString& name, ServiceStartType type) override;

private:
    QString unitFor(const QString& name) const;
    QString unitPath(const QString& name, const QString& unit);

    // Units listed as dependants whose names do not survive the trip through
    // unescaping and escaping again (a template instance "a@b.service"), by
    // the service name handed out for them.
    QHash<QString, QString> m_unitsByName;
};
