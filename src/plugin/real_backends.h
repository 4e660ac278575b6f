#pragma once

#include "shell/component_environment.h"

#include <QString>

// The environment the component runs with on a machine: the machine store
// file, the string tables of the component's resources/ folder, systemd for
// the event service and its steady clock, databases through the ODBC driver
// manager and unixODBC's data source installer. The console's dialogs, the
// file manager hook and the change check's clock are left as they are.
ComponentEnvironment realBackends(const QString& componentFolder);
