#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class FailureTrap;

// Receives one name/value pair as the store holds it: name and value
// unchanged, in the store's order.
using PairSink = std::function<void(const QString& name, const QString& value)>;

// The event behind the active list's current row, as the detail view reads
// it from the store: fields the list does not show, and the name/value
// pairs. One implementation per store; the local one reads the log table,
// an ODBC one reads the list's current record and `evt_nvp`.
//
// Every call reads the store afresh; nothing is cached. Used from the
// user-interface thread only.
class EventSource
{
public:
    virtual ~EventSource() = default;

    // The text of a field of the event, named by its column of `evt`
    // ("evtAgentVer", "evtAgentDesc"), as the page shows it. dataPosition is
    // the local list's data position of the row (an ODBC source reads its
    // list's current record instead). Throws ComponentError when the event
    // or the field cannot be read.
    virtual QString fieldText(std::int32_t dataPosition, const QString& column) = 0;

    // Hands every name/value pair of the event to add, in the store's order.
    // Each step runs through trap: a failing step writes its line and the
    // reading goes on where that still makes sense; pairs handed over before
    // a failure stay handed over. Text that holds no pairs is no failure.
    virtual void readPairs(std::int32_t dataPosition, const PairSink& add, FailureTrap& trap) = 0;
};

// What the detail view needs to know of the active list's current row.
struct DetailSelection {
    // False when the list has no current row at all (an empty list, a
    // search without result).
    bool hasRow = false;
    // True when the current row heads a group rather than showing an event.
    bool isGroupRow = false;
    // The values of columns 1 to 9 as the list shows them: index 0 holds
    // column 1 (the date), index 1 column 2 (the event identifier), ...
    std::array<QString, 9> columns;
    // The local list's data position of the row; unused by an ODBC source.
    std::int32_t dataPosition = 0;
    // The active store's reader; null when no store is open. Not owned.
    EventSource* source = nullptr;
};
