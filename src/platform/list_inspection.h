#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtPlugin>

#include <functional>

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

// How a search or a filter of the visible list went: done when it ran;
// label is what the list now shows (the searches' label); error is
// "number - description" when the database rejected it, or the reason it
// was refused.
struct InspectionResult {
    bool done = false;
    QString label;
    QString error;
};

// How the component's LoadData went, as a console reads it after the call:
// failedSteps counts the steps that failed (each wrote its failure line to
// the debug log and the load went on with its next step), such as the first
// query of a database list that cannot be reached. LoadData's own result
// says only whether the load ran to its end.
struct LoadResult {
    int failedSteps = 0;
    bool failed() const { return failedSteps > 0; }
};

// How a reading of the database list's new events went: database is false
// when the visible list is the local one (nothing was read); done when the
// database answered, with more when a full page was read and more may
// follow at once; order says how events are told apart ("ID" where the IDs
// grow as they are written, "date" otherwise; empty while the table holds
// none); error is "number - description" when the database failed.
struct ArrivalRead {
    bool database = false;
    bool done = false;
    bool more = false;
    QString order;
    QString error;
};

// What a console reads of the visible list and drives on it without the
// screen (logview for everything it prints, logconsole for the row and the
// filter its command line names), beside the Component operations: a
// second interface of the same component, which a console asks for with
// qobject_cast<ListInspection*>(component->widget()). Called on the
// user-interface thread; no call throws.
class ListInspection
{
public:
    virtual ~ListInspection() = default;

    // The result of the last LoadData; no failed step before it ran.
    virtual LoadResult lastLoad() const = 0;

    // Rows are 1-based display rows of the list of the chosen store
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
    // True when the row stands for an event whose record could not be read
    // when the row was last read (listRow, readListRows): the row is there,
    // empty or cut short. Always false on the database list.
    virtual bool listRowUnreadable(int row) = 0;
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
    // On the database list, every event that enters it, each once, in the
    // order written, on a connection of the component's own: the first
    // call hands sink the newest `newest` events of the list's search and
    // filter, oldest first; each later call the events that came after
    // those handed before, at most a page. Values as readListRows gives
    // them. A failed call leaves the place
    // where it was, for the next call to go on from.
    // sink also gets the event's date as listRowDate gives it.
    using ArrivalRowSink =
        std::function<void(const QDateTime& date, const QList<QStringView>& values)>;
    virtual ArrivalRead readListArrivals(int newest, bool all, const ArrivalRowSink& sink) = 0;
    // Makes row current as a click would, so the detail page follows. False
    // for a row the list does not have.
    virtual bool selectListRow(int row) = 0;
    // The name/value pairs of the row's event as its store holds them:
    // every pair, a repeated name as often as it comes, names in the case
    // they were written, in their order.
    virtual QList<QPair<QString, QString>> listRowPairs(int row) = 0;
    // The same into pairs, reusing the texts it holds: for a console that
    // reads the pairs of every row in turn.
    virtual void readListRowPairs(int row, QList<QPair<QString, QString>>& pairs) = 0;
    // Fetches the rest of a database list, waiting at most maxWaitMs.
    virtual void fetchAllRows(int maxWaitMs) = 0;
    // The first failure, since the last call, of a read that the rows,
    // values or pairs given out depend on: a batch of database rows that
    // could not be fetched (or not within the wait of fetchAllRows), a
    // reference identifier or a list of pairs that could not be looked up
    // (given out blank). Empty when every read succeeded; cleared by the
    // call. A console that printed rows asks it once it is done: a failure
    // means that what it printed is not the whole, true result.
    virtual QString takeReadFailure() = 0;
    // The find panel's searches on the database list. Not done, with the
    // reason in error, when the search cannot run (no database store).
    virtual InspectionResult findText(const QString& text, int searchIn) = 0;
    virtual InspectionResult findDateRange(const QDate& from, const QDate& to) = 0;
    // What the local list's refresh found of its table, for a console that
    // follows the list.
    virtual LocalTableWatch localTableWatch() = 0;
    // Narrows the visible list as its filter bar would, within the current
    // date range or search: text in any shown column (letter case ignored),
    // the severity bands shown ("high", "medium", "low", "information";
    // empty for all), a time window (an invalid end is open). On the local
    // store it waits at most maxWaitMs for the scan of the rows present.
    // Not done, with the reason in error, when it cannot.
    virtual InspectionResult setListFilter(const QString& text, const QStringList& severities,
                                           const QDateTime& since, const QDateTime& until,
                                           int maxWaitMs) = 0;
    // Sorts the visible list as clicks on its headers would: by the columns
    // of these keys (listColumnKeys(true)), the first outermost. On the
    // database list the database orders the whole result so, reading it
    // again. Not done, with the reason in error, for a key the list has no
    // column of; the order is then unchanged.
    virtual InspectionResult setListSort(const QList<QPair<QString, Qt::SortOrder>>& keys) = 0;
};

#define ListInspection_iid "org.quor.LogViewer.ListInspection/1.0"
Q_DECLARE_INTERFACE(ListInspection, ListInspection_iid)
