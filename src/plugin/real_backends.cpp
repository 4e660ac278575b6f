/*
 * Builds the environment from its backends, most of them objects held by shared pointers and made
 * anew at each call.
 */
#include "plugin/real_backends.h"

#include "platform/folder_resource_factory.h"
#include "platform/odbc_database.h"
#include "platform/reg_file_machine_store.h"
#include "platform/steady_service_clock.h"
#include "platform/systemd_service_manager.h"
#include "platform/unixodbc_installer.h"

#include <QDir>

ComponentEnvironment realBackends(const QString& componentFolder)
{
    ComponentEnvironment env;
    env.componentFolder = componentFolder;
    env.machineStore = std::make_shared<RegFileMachineStore>(RegFileMachineStore::defaultPath());
    env.resourceFactory = std::make_shared<FolderResourceFactory>(
        QDir(componentFolder).filePath(QStringLiteral("resources")));
    env.serviceManager = std::make_shared<SystemdServiceManager>();
    env.serviceClock = std::make_shared<SteadyServiceClock>();
    // A factory, not an object: each call gives the caller an OdbcDatabase of its own, and none is
    // made before the first call.
    env.databaseFactory = [] { return std::make_unique<OdbcDatabase>(); };
    env.odbcInstaller = std::make_shared<UnixOdbcInstaller>();
    return env;
}
