/*
 * Offers the component to a host as a Qt plugin: the factory wires the machine's backends and the
 * host's dialogs into a new LogViewer, and hands the host's requests about waiting or running
 * database work to the database layer.
 */
#include "platform/component.h"
#include "platform/database.h"
#include "plugin/real_backends.h"
#include "shell/log_viewer.h"

#include <QFileInfo>
#include <QObject>

#include <dlfcn.h>

namespace
{

// The folder of this library's own file: where options.ini, resources/,
// Templates/ and Exporter/ live.
QString ownFolder()
{
    Dl_info info{};
    // The address of a function in this library makes dladdr report the library's file, not the
    // host program's. A failed lookup gives an empty folder name.
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

class LogViewerPlugin : public QObject, public ComponentFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ComponentFactory_iid FILE "logviewer.json")
    Q_INTERFACES(ComponentFactory)
public:
    Component* create(QWidget* parent, UserDialogs* dialogs) override
    {
        // The component gets its backends here; it builds none itself.
        ComponentEnvironment env = realBackends(componentFolder());
        // Must precede the move in the next line, which empties env.
        env.dialogs = dialogs;
        return new LogViewer(std::move(env), parent);
    }
    QString componentFolder() const override { return ownFolder(); }
    InterruptFunction interruptFunction() const override { return &abandonDatabaseCalls; }
    void handleEventsWhileWaiting() override { setDatabaseWaitPump(eventLoopDatabaseWaitPump()); }
    bool endBackgroundWork(int milliseconds) override
    {
        return waitForDatabaseThreads(milliseconds);
    }
};

#include "logviewer_plugin.moc"
