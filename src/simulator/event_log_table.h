#pragma once

#include "simulator/event_generator.h"
#include "simulator/foxpro_table_writer.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The event service's local log: the Visual FoxPro table QUOR_LOG.DBF with
// its memo file QUOR_LOG.FPT, one record per event.
//
//   EVTDATE  T      when the event happened (zone-less wall-clock time)
//   EVTID    C(20)  hierarchical event identifier
//   EVTTYPE  I      0 information, 1 warning, 2 error
//   EVTCAT   C(40)  category
//   EVTDESC  C(120) description
//   EVTSEV   I      severity 0 to 9
//   EVTSUBJ  C(80)  subject
//   EVTNAME  C(60)  event name
//   EVTREFID C(40)  reference identifier (also the "RefID" pair)
//   EVTADESC C(60)  agent description
//   EVTAVER  C(20)  agent version
//   EVTBLOB  M      name/value pairs as XML (nameValueXml)

inline QString eventLogFileName()
{
    return QStringLiteral("QUOR_LOG.DBF");
}

// The fields of a new log table, in the order above.
std::vector<FoxProField> eventLogFields();

// Writes events into a log table, finding its fields by name: a table made
// elsewhere with the fields in another order, wider or narrower text fields
// or fields of its own is written correctly (its extra fields stay blank).
class EventLogWriter
{
public:
    // A new log table at dbfPath, moved into place by finish() (see
    // FoxProTableWriter::create).
    static std::unique_ptr<EventLogWriter> create(const QString& dbfPath);
    // An existing log table to append to. Throws TableWriteError, touching
    // nothing, when the file is not a Visual FoxPro table or lacks a field of
    // the list above with its type.
    static std::unique_ptr<EventLogWriter> open(const QString& dbfPath);

    // See FoxProTableWriter::append: a created table buffers, an opened one
    // writes at once, record count last, under the table's lock.
    void append(const SecurityEvent& event);
    void append(const std::vector<SecurityEvent>& events);
    // Appends count events of generator's series, event first stamped start
    // and each later one gapBefore() after its predecessor: the same records
    // as appending EventSeries(generator, first, start).next() count times.
    // The events are generated and encoded on several threads and handed to
    // the table in order, a chunk of a few thousand at a time (for an opened
    // table, one locked append per chunk). stop, when given, is asked before
    // each chunk; a true answer ends the appending there. Returns the number
    // of events appended.
    std::int64_t appendSeries(const EventGenerator& generator, std::int64_t first,
                              std::int64_t count, const QDateTime& start,
                              const std::function<bool()>& stop = {});
    void finish();

    std::int64_t recordCount() const { return m_table->recordCount(); }
    // The time of the last record of an opened table; nullopt when it has
    // none or its time is blank.
    std::optional<QDateTime> lastEventTime() const;
    FoxProTableWriter& table() { return *m_table; }

private:
    explicit EventLogWriter(std::unique_ptr<FoxProTableWriter> table);
    FoxProRecord record(const SecurityEvent& event) const;

    std::unique_ptr<FoxProTableWriter> m_table;
    // Table field index of each field of the list above, in its order.
    std::array<int, 12> m_index{};
};
