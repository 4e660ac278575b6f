#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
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
// user-interface thread. No operation throws.
class Component {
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

    // What a console without a screen reads of the visible list and drives
    // on it. Rows are 1-based display rows of the list of the chosen store
    // (group rows included); columns are in display order, the visible
    // ones only unless all is set.
    virtual QStringList listColumnCaptions(bool all) = 0;
    virtual QStringList listColumnKeys(bool all) = 0;
    virtual int listRowCount() = 0;
    virtual QStringList listRow(int row, bool all) = 0;
    // The row's data position; 0 for a group row.
    virtual int listRowDataPosition(int row) = 0;
    // On the database list, the key of the row's event (its `evt` ID),
    // which stays the same when the list is read anew; there data position
    // 1 is the newest event. Empty for a group row and on the local list,
    // whose data positions grow with each new event.
    virtual QString listRowKey(int row) = 0;
    // Makes row current as a click would, so the detail page follows. False
    // for a row the list does not have.
    virtual bool selectListRow(int row) = 0;
    // The name/value pairs of the row's event, in their order.
    virtual QList<QPair<QString, QString>> listRowPairs(int row) = 0;
    // Fetches the rest of a database list, waiting at most maxWaitMs.
    virtual void fetchAllRows(int maxWaitMs) = 0;
    // The find panel's searches on the database list. False with the
    // reason in error when the search cannot run (no database store).
    virtual bool findText(const QString& text, int searchIn, QString* label, QString* error) = 0;
    virtual bool findDateRange(const QDate& from, const QDate& to, QString* label,
                               QString* error) = 0;
};

// What the plugin library exports: a factory of components. The plugin's
// metadata lists its toolbar tools ("tools": id, caption, checkable).
class ComponentFactory {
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
    // The folder the plugin's own file lives in.
    virtual QString componentFolder() const = 0;
};

#define ComponentFactory_iid "org.quor.LogViewer.ComponentFactory/1.0"
Q_DECLARE_INTERFACE(ComponentFactory, ComponentFactory_iid)
