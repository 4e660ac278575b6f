#pragma once

#include "platform/machine_store.h"
#include "platform/resources.h"
#include "platform/service_manager.h"

#include <QString>

#include <functional>
#include <memory>

class Database;
class OdbcInstaller;
class UserDialogs;

// What a component is built with. The plugin fills in the backends
// (realBackends); the component builds none itself, and fails to construct,
// with a ComponentError that names them, when one is missing.
struct ComponentEnvironment {
    QString componentFolder;
    std::shared_ptr<MachineStore> machineStore;
    std::shared_ptr<ResourceFactory> resourceFactory;
    // The console's dialogs; null means modal message boxes of its own.
    UserDialogs* dialogs = nullptr;
    std::shared_ptr<ServiceManager> serviceManager;
    std::shared_ptr<ServiceClock> serviceClock;
    // Opens database connections.
    std::function<std::unique_ptr<Database>()> databaseFactory;
    // Opens a folder in the file manager, false when nothing could; null
    // means the desktop's own.
    std::function<bool(const QString& folder)> openFolder;
    std::shared_ptr<OdbcInstaller> odbcInstaller;
    // The clock of the change check's pauses after failures, in
    // milliseconds; null means a steady clock.
    std::function<qint64()> odbcClock;
    // How long the database list may sit idle with a cursor open before the
    // cursor (and the server transaction that holds it) is ended.
    int odbcIdleMs = 1000;
};
