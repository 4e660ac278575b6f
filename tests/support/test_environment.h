#pragma once

#include "platform/machine_store.h"
#include "platform/service_manager.h"
#include "platform/user_dialogs.h"
#include "plugin/real_backends.h"
#include "shell/component_environment.h"

#include <QString>

#include <memory>

// The environment a test builds its component with: the plugin's real
// backends, with the test's machine store file, console dialogs, service
// manager and clock in place of the machine's. A test changes what else it
// needs (a recording database factory, the change check's clock) after.
inline ComponentEnvironment testEnvironment(const QString& componentFolder,
                                            std::shared_ptr<MachineStore> machine,
                                            UserDialogs* dialogs,
                                            std::shared_ptr<ServiceManager> services,
                                            std::shared_ptr<ServiceClock> clock)
{
    ComponentEnvironment env = realBackends(componentFolder);
    env.machineStore = std::move(machine);
    env.dialogs = dialogs;
    env.serviceManager = std::move(services);
    env.serviceClock = std::move(clock);
    return env;
}
