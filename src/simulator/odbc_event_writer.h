#pragma once

#include "platform/database.h"
#include "simulator/event_generator.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// sql/schema.sql as it was when the program was built.
QString eventSchemaScript();

// The statements of a schema script, in order, each without its ";": lines
// whose first non-blank characters are "--" are left out, and a statement
// ends at a line that ends in ";".
QStringList schemaScriptStatements(const QString& script);

// Writes simulated events into the ODBC store's tables: one `evt` row per
// event and one `evt_nvp` row per name/value pair (the "RefID" pair among
// them), every value a bound parameter.
//
// An event's record identifier (`evt`.ID) is its sequence number in the
// series as ten digits ("0000000042"), so a database that grows by
// appending goes on where the series stopped, and the rows stay in the
// series' order when sorted by ID.
//
// Works on SQLite, PostgreSQL and any database that knows multi-row VALUES
// lists and BEGIN TRANSACTION / COMMIT. Not thread-safe; every call blocks
// while the database answers. Throws DatabaseError (a ComponentError) when
// the database refuses a statement; a batch that fails is rolled back as a
// whole.
class OdbcEventWriter
{
public:
    // Events written per transaction by appendSeries.
    static constexpr int kEventsPerTransaction = 2000;

    // db is open and outlives the writer.
    explicit OdbcEventWriter(Database& db);

    // Runs the statements of script (eventSchemaScript() unless given) whose
    // table or index is missing, so it may run on every start: a table is
    // created when there is none of its name, an index when there is none of
    // its name or, where the database cannot be asked about indexes, when
    // its table was created just now. Any other statement runs only when a
    // table was created. A new SQLite database is switched to WAL
    // journalling first. Returns the names of the tables and indexes
    // created, in script order.
    QStringList createMissingSchema(const QString& script = eventSchemaScript());

    // The number of rows of `evt`.
    std::int64_t eventCount();
    // The sequence number of the next event: one more than the largest
    // record identifier of the form above, 1 when there is none. Rows with
    // identifiers of other forms are left alone.
    std::int64_t nextSequence();
    // The latest evtDate of `evt`; nothing when the table is empty.
    std::optional<QDateTime> lastEventTime();

    // Writes one event as event number sequence, in a transaction of its own.
    void append(std::int64_t sequence, const SecurityEvent& event);
    // Writes count events of generator's series from number first on, the
    // first stamped start and each later one gapBefore() after its
    // predecessor, kEventsPerTransaction to a transaction. stop, when given,
    // is asked before each transaction; a true answer ends the writing there.
    // Returns the number of events written (all of them committed).
    std::int64_t appendSeries(const EventGenerator& generator, std::int64_t first,
                              std::int64_t count, const QDateTime& start,
                              const std::function<bool()>& stop = {});

    // "0000000042" for 42.
    static QString recordId(std::int64_t sequence);

    // Bulk filling: transactions of kBulkEventsPerTransaction events, and on
    // PostgreSQL commits that do not wait for the disk (synchronous_commit
    // off, for this session only: a crash may lose the last transactions,
    // never corrupt the tables) and a few parameters per statement: each
    // column of thousands of rows goes as one bound array, unnested by the
    // server, so neither the driver nor the server handles a parameter per
    // value.
    static constexpr int kBulkEventsPerTransaction = 20000;
    void setBulk(bool bulk);

    // A first fill of an empty database on PostgreSQL, the way an
    // administrator loads one: the foreign keys of evt_nvp and the GIN
    // (trigram) indexes of evt and evt_nvp are dropped now and made again
    // once the rows are in (restoreDeferred), one pass each, which is
    // several times faster than keeping them up row by row. Returns the
    // statements that make them again; nothing on other databases or when
    // there is nothing to drop. Throws DatabaseError when evt holds rows.
    QStringList deferChecksAndIndexes();
    // Runs the statements of deferChecksAndIndexes over writers' connections:
    // the indexes of each table on a connection of its own, the tables at
    // once (each session given at least 512 MB of maintenance memory), then
    // VACUUM ANALYZE of both tables and the foreign keys, whose check would
    // wait for the index builds' locks anyway. Every statement is tried; the
    // first error is thrown after.
    static void restoreDeferred(const std::vector<OdbcEventWriter*>& writers,
                                const QStringList& statements);

    // appendSeries over several writers at once (each with a connection of
    // its own, each on a thread of its own): the series is cut into
    // transactions of kParallelEventsPerTransaction events, which the writers
    // take in turn. stop is asked on the calling thread every few
    // milliseconds; a true answer lets the transactions under way finish and
    // ends there, which may leave numbers of the series unwritten before the
    // last written one. The first error of any writer is thrown once all
    // have stopped. Returns the number of events written (all committed).
    static constexpr int kParallelEventsPerTransaction = 5000;
    static std::int64_t appendSeriesInParallel(const std::vector<OdbcEventWriter*>& writers,
                                               const EventGenerator& generator, std::int64_t first,
                                               std::int64_t count, const QDateTime& start,
                                               const std::function<bool()>& stop = {});

private:
    using NumberedEvent = std::pair<std::int64_t, SecurityEvent>;
    enum class Kind { SQLite, PostgreSQL, Other };

    void writeTransaction(const std::vector<NumberedEvent>& events);
    void insertEvents(const std::vector<NumberedEvent>& events);
    // The PostgreSQL bulk form of insertEvents: one column a parameter.
    void insertEventArrays(const std::vector<NumberedEvent>& events);
    bool relationExists(const QString& name, bool isIndex);
    // Whether evt_nvp has the column evtDate (the partitioned layout of
    // sql/partitioned_postgresql.sql), asked once.
    bool pairsCarryDate();

    Database& m_db;
    Kind m_kind;
    // INSERT texts by number of rows, built on first use.
    std::vector<QString> m_eventInserts;
    std::vector<QString> m_pairInserts;
    std::optional<bool> m_pairsCarryDate;
    int m_eventsPerTransaction = kEventsPerTransaction;
    int m_eventsPerStatement;
    int m_pairsPerStatement;
    bool m_arrays = false;
};
