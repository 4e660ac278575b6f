#pragma once

#include "listview/list_hooks.h"
#include "store/code_words.h"
#include "store/odbc/odbc_arrivals.h"

#include <QDateTime>
#include <QList>
#include <QStringView>

#include <functional>

#include <optional>

class EventGrid;
class OdbcLogStore;
class OdbcRowSource;

// The events that come into the database list, told apart as OdbcArrivals
// tells them (by `ID` where IDs grow, otherwise by `evtDate`), within the
// list's current search and filter (the statement its rows last ran):
// - for a console that prints each new event once (logview tail), read a
//   page at a time and handed over as the grid's columns show them;
// - for the new-events bar, the true number of events that came in with a
//   re-query, where the list's first blocks show only the newest of them.
//
// Reads on a connection of its own; every call blocks while the database
// answers. Used from the user-interface thread only.
class OdbcListArrivals
{
public:
    // grid, rows, store and words must outlive this object.
    OdbcListArrivals(EventGrid& grid, OdbcRowSource& rows, OdbcLogStore& store,
                     DatabaseFactory databases, const CodeWords& words,
                     FailureTrap::LineWriter writeDebug);

    // Receives one event: its date (the stored wall-clock time as a local
    // time; invalid when it has none) and the texts of the columns asked
    // for, which hold only during the call.
    using RowSink = std::function<void(const QDateTime& date, const QList<QStringView>& values)>;
    // The first call hands sink the newest `newest` events oldest first;
    // each later call the events that came after those handed before,
    // oldest first, at most a page. The texts are those of columns (grid
    // column indexes). True
    // when the page was full and more may follow at once. Before the list
    // ran a statement there is nothing to read. Throws ComponentError when
    // the database cannot be read; the next call goes on from the same
    // place.
    bool readNext(int newest, const QList<int>& columns, const RowSink& sink);
    // How the events are told apart: "ID", "date", or empty while unknown.
    QString orderName() const;

    // Where the list's rows stand now, for arrivedSince after a re-query.
    // Nothing when the database cannot be read.
    std::optional<ArrivalMark> markOfRows();
    // The events of the list's statement after mark; nothing (with one
    // debug line) when the database cannot be read.
    std::optional<qint32> arrivedSince(const std::optional<ArrivalMark>& mark);

private:
    void hand(const ArrivalRows& page, const QList<int>& columns, const RowSink& sink);

    EventGrid& m_grid;
    OdbcRowSource& m_rows;
    OdbcLogStore& m_store;
    const CodeWords& m_words;
    FailureTrap::LineWriter m_writeDebug;
    OdbcArrivals m_reader;
    bool m_started = false;
    ArrivalMark m_mark;
};
