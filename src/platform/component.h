#pragma once

#include <QString>
#include <QVariant>
#include <QtPlugin>

class ConsoleHost;
class ConsoleImageList;
class StatusLabel;
class QWidget;
class UserDialogs;

// The face the component shows a console: its public operations. The
// console calls init1, init2, init3 and LoadData once each in that order,
// then the tool queries and commands, and Cleanup last, all on its
// user-interface thread. No operation throws. What a console reads of the
// list without the screen is a second interface, ListInspection
// (platform/list_inspection.h), of the same component's widget().
class Component
{
public:
    virtual ~Component() = default;

    virtual QWidget* widget() = 0;

    // The host must outlive the component.
    virtual bool init1(ConsoleHost* pSelf) = 0;
    virtual bool init2() = 0;
    // Both objects may be null; ImageList must outlive the call only.
    virtual bool init3(QObject* frm, ConsoleImageList* ImageList) = 0;
    virtual bool LoadData(StatusLabel* lblStatus) = 0;
    virtual QString GetTitle() = 0;
    virtual bool DisableComponent() = 0;
    virtual bool Cleanup() = 0;
    virtual QVariant ProcessTreeEvent(const QVariant& n) = 0;
    virtual void ProcessGBCommand(const QString& sObj, const QString& sCmd,
                                  const QString& sParm) = 0;

    virtual bool InitContextMenu() = 0;
    virtual QString GetGlobalCommands() = 0;
    virtual bool HasToolbar() = 0;
    virtual QString GetDisabledTools() = 0;
    // Checked tool identifiers, each followed by one character of code 0.
    virtual QString GetCheckedTools() = 0;
    virtual bool ProcessToolCommand(const QString& sToolID) = 0;
};

// What the plugin library exports: a factory of components. The plugin's
// metadata lists its toolbar tools ("tools": id, caption, checkable).
class ComponentFactory
{
public:
    virtual ~ComponentFactory() = default;
    // A new component as a child of parent. dialogs answers its message
    // boxes; null means ordinary modal message boxes. dialogs must outlive
    // the component.
    virtual Component* create(QWidget* parent, UserDialogs* dialogs) = 0;
    // A function that a signal handler may call to end at once every wait
    // of the library's components on a database server, so that a console
    // stopping on SIGINT is not held up by a server that does not answer;
    // null when there is none.
    using InterruptFunction = void (*)() noexcept;
    virtual InterruptFunction interruptFunction() const { return nullptr; }
    // From now on, while a component of the calling thread waits on its
    // database, the thread goes on handling its events: a console's window
    // keeps painting and taking input while the server is slow or frozen.
    // Off by default, so that a console without a window waits plainly.
    virtual void handleEventsWhileWaiting() {}
    // Waits at most milliseconds for the library's own threads to end (a
    // call to a database given up, that its driver has not let go of yet).
    // True when none is left. A console that gets false ends its process at
    // once (std::_Exit), so that nothing is taken from under such a thread.
    virtual bool endBackgroundWork(int milliseconds)
    {
        Q_UNUSED(milliseconds);
        return true;
    }
    // The folder the plugin's own file lives in.
    virtual QString componentFolder() const = 0;
};

#define ComponentFactory_iid "org.quor.LogViewer.ComponentFactory/1.0"
Q_DECLARE_INTERFACE(ComponentFactory, ComponentFactory_iid)
