#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QtPlugin>

#include <functional>

class ConsoleHost;
class ConsoleImageList;
class StatusLabel;
class QWidget;
class UserDialogs;

// What the refresh of the local list found of its table (LogPath) since the
// start: how often another table replaced it and was opened afresh, how
// often it was found holding fewer records, and whether its path names no
// table now (the list then keeps what it shows).
struct LocalTableWatch {
    QString path;
    quint32 replaced = 0;
    quint32 shrunk = 0;
    bool missing = false;
};

// The face the component shows a console: its public operations. The
// console calls init1, init2, init3 and LoadData once each in that order,
// then the tool queries and commands, and Cleanup last, all on its
// user-interface thread. No operation throws.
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

    // What a console without a screen reads of the visible list and drives
    // on it. Rows are 1-based display rows of the list of the chosen store
    // (group rows included); columns are in display order, the visible
    // ones only unless all is set.
    virtual QStringList listColumnCaptions(bool all) = 0;
    virtual QStringList listColumnKeys(bool all) = 0;
    virtual int listRowCount() = 0;
    virtual QStringList listRow(int row, bool all) = 0;
    // Many rows at once, for a console that reads the whole list: the texts
    // of each display row of rows, in that order, exactly as listRow gives
    // them, handed to sink as views of one buffer that every row reuses
    // (sink copies what it keeps). The columns are worked out once a call,
    // and the local list's rows are decoded straight from the table.
    using ListRowSink = std::function<void(int row, const QList<QStringView>& values)>;
    virtual void readListRows(const QList<int>& rows, bool all, const ListRowSink& sink) = 0;
    // The row's data position; 0 for a group row.
    virtual int listRowDataPosition(int row) = 0;
    // The date and time of the row's event as the store holds it (a local
    // wall-clock time); invalid for a group row or an event without one.
    virtual QDateTime listRowDate(int row) = 0;
    // What names the row's event in its store for as long as the store
    // keeps it, whichever window or order a list shows: the local table's
    // record number, or the database's `ID`. Empty for a group row.
    virtual QString listRowRecordKey(int row) = 0;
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
    // The same into pairs, reusing the texts it holds: for a console that
    // reads the pairs of every row in turn.
    virtual void readListRowPairs(int row, QList<QPair<QString, QString>>& pairs) = 0;
    // Fetches the rest of a database list, waiting at most maxWaitMs.
    virtual void fetchAllRows(int maxWaitMs) = 0;
    // The find panel's searches on the database list. False with the
    // reason in error when the search cannot run (no database store).
    virtual bool findText(const QString& text, int searchIn, QString* label, QString* error) = 0;
    virtual bool findDateRange(const QDate& from, const QDate& to, QString* label,
                               QString* error) = 0;
    // What the local list's refresh found of its table, for a console that
    // follows the list.
    virtual LocalTableWatch localTableWatch() = 0;
    // Narrows the visible list as its filter bar would, within the current
    // date range or search: text in any shown column (letter case ignored),
    // the severity bands shown ("high", "medium", "low", "information";
    // empty for all), a time window (an invalid end is open). On the local
    // store it waits at most maxWaitMs for the scan of the rows present.
    // False with the reason in error when it cannot.
    virtual bool setListFilter(const QString& text, const QStringList& severities,
                               const QDateTime& since, const QDateTime& until, int maxWaitMs,
                               QString* error)
    {
        (void)text, (void)severities, (void)since, (void)until, (void)maxWaitMs;
        if (error)
            *error = QStringLiteral("This component has no list filter.");
        return false;
    }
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
    // The folder the plugin's own file lives in.
    virtual QString componentFolder() const = 0;
};

#define ComponentFactory_iid "org.quor.LogViewer.ComponentFactory/1.0"
Q_DECLARE_INTERFACE(ComponentFactory, ComponentFactory_iid)
