/*
 * Maps security events to records of a log table and appends them singly, as a batch or as a long
 * generated series. The wanted fields stand in one fixed list, and the constructor looks each of
 * them up by name in the actual table, so records follow whatever field order that table has. A
 * series is generated and encoded on worker threads in chunks, while the calling thread appends
 * the results in order. A created table needs finish() at the end; an opened one is up to date
 * after each append.
 */
#include "simulator/event_log_table.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <future>
#include <thread>

namespace
{

// Positions in layout() and in m_index, not in the table. The two lists must keep the same order,
// or values land in the wrong fields.
enum Column {
    Date,
    Id,
    Type,
    Category,
    Description,
    Severity,
    Subject,
    Name,
    RefId,
    AgentDescription,
    AgentVersion,
    Blob
};

const std::vector<FoxProField>& layout()
{
    static const std::vector<FoxProField> fields = {
        {"EVTDATE", 'T', 8},
        {"EVTID", 'C', EventTextWidth::Id},
        {"EVTTYPE", 'I', 4},
        {"EVTCAT", 'C', EventTextWidth::Category},
        {"EVTDESC", 'C', EventTextWidth::Description},
        {"EVTSEV", 'I', 4},
        {"EVTSUBJ", 'C', EventTextWidth::Subject},
        {"EVTNAME", 'C', EventTextWidth::Name},
        {"EVTREFID", 'C', EventTextWidth::RefId},
        {"EVTADESC", 'C', EventTextWidth::AgentDescription},
        {"EVTAVER", 'C', EventTextWidth::AgentVersion},
        {"EVTBLOB", 'M', 4},
    };
    return fields;
}

} // namespace

std::vector<FoxProField> eventLogFields()
{
    return layout();
}

EventLogWriter::EventLogWriter(std::unique_ptr<FoxProTableWriter> table) : m_table(std::move(table))
{
    // Problems are collected over all fields before throwing, so one message names each missing
    // and each mistyped field. Widths are not compared: a narrower text field is accepted, and the
    // encoder cuts the text to fit.
    QStringList missing;
    QStringList mistyped;
    for (std::size_t i = 0; i < layout().size(); ++i) {
        const FoxProField& wanted = layout()[i];
        const int at = m_table->fieldIndex(wanted.name);
        // Stays -1 for a missing field, but is then never used as an index, because the
        // constructor throws.
        m_index[i] = at;
        const QString described = QString::fromLatin1(wanted.name) + QStringLiteral(" (") +
                                  QLatin1Char(wanted.type) + QLatin1Char(')');
        if (at < 0)
            missing << described;
        else if (m_table->fields()[std::size_t(at)].type != wanted.type)
            mistyped << QStringLiteral("%1 is of type %2, not %3")
                            .arg(QString::fromLatin1(wanted.name),
                                 QString(QLatin1Char(m_table->fields()[std::size_t(at)].type)),
                                 QString(QLatin1Char(wanted.type)));
    }
    if (missing.isEmpty() && mistyped.isEmpty())
        return;
    QStringList problems;
    if (!missing.isEmpty())
        problems << QStringLiteral("it lacks the field%1 %2")
                        .arg(missing.size() > 1 ? QStringLiteral("s") : QString(),
                             missing.join(QStringLiteral(", ")));
    if (!mistyped.isEmpty())
        problems << QStringLiteral("field ") + mistyped.join(QStringLiteral(", field "));
    throw TableWriteError(
        QStringLiteral("%1 is not an event log table: %2")
            .arg(QDir::toNativeSeparators(m_table->path()), problems.join(QStringLiteral("; "))));
}

std::unique_ptr<EventLogWriter> EventLogWriter::create(const QString& dbfPath)
{
    return std::unique_ptr<EventLogWriter>(
        new EventLogWriter(FoxProTableWriter::create(dbfPath, layout())));
}

std::unique_ptr<EventLogWriter> EventLogWriter::open(const QString& dbfPath)
{
    return std::unique_ptr<EventLogWriter>(
        new EventLogWriter(FoxProTableWriter::openForAppend(dbfPath)));
}

FoxProRecord EventLogWriter::record(const SecurityEvent& event) const
{
    FoxProRecord r;
    // Sized to the table, not to the list: a field the table has beyond the wanted ones keeps a
    // default value, which is written as blank.
    r.values.resize(m_table->fields().size());
    auto set = [&](Column c, FoxProValue v) { r.values[std::size_t(m_index[c])] = std::move(v); };
    set(Date, FoxProValue::dateTime(event.date));
    set(Id, FoxProValue::text(event.id));
    set(Type, FoxProValue::integer(event.type));
    set(Category, FoxProValue::text(event.category));
    set(Description, FoxProValue::text(event.description));
    set(Severity, FoxProValue::integer(event.severity));
    set(Subject, FoxProValue::text(event.subject));
    set(Name, FoxProValue::text(event.name));
    set(RefId, FoxProValue::text(event.refId));
    set(AgentDescription, FoxProValue::text(event.agentDescription));
    set(AgentVersion, FoxProValue::text(event.agentVersion));
    set(Blob, FoxProValue::text(nameValueXml(event.pairs)));
    return r;
}

void EventLogWriter::append(const SecurityEvent& event)
{
    m_table->append(record(event));
}

void EventLogWriter::append(const std::vector<SecurityEvent>& events)
{
    // All records are built before the table gets the first, and they go in as a single append:
    // for an opened table, one lock and one count update for the whole batch.
    std::vector<FoxProRecord> records;
    records.reserve(events.size());
    for (const SecurityEvent& e : events)
        records.push_back(record(e));
    m_table->append(records);
}

std::int64_t EventLogWriter::appendSeries(const EventGenerator& generator, std::int64_t first,
                                          std::int64_t count, const QDateTime& start,
                                          const std::function<bool()>& stop)
{
    // Chunks small enough to keep memory flat, large enough that a thread's
    // start and the lock of an opened table cost nothing worth measuring.
    constexpr std::int64_t kChunk = 4096;
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into
    // one worker, and 64 into eight.
    const auto workers =
        static_cast<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // A worker leaves nothing but bytes behind: records allocated on one
    // thread and freed on another would make the appending thread the
    // bottleneck.
    auto encode = [this, generator](std::int64_t from, std::int64_t n, QDateTime at) {
        std::vector<FoxProRecord> records;
        records.reserve(std::size_t(n));
        EventSeries series(generator, from, at);
        for (std::int64_t i = 0; i < n; ++i)
            records.push_back(record(series.next()));
        return m_table->encode(records.data(), records.size());
    };

    std::deque<std::future<FoxProTableWriter::EncodedRecords>> pending;
    std::int64_t launched = 0;
    std::int64_t written = 0;
    QDateTime nextStart = start;
    // A chunk needs its start time before its predecessor has been generated; the span from event
    // from to event from + n supplies it. With first 1 and count 10000, the chunks start at events
    // 1, 4097 and 8193 and hold 4096, 4096 and 1808 events.
    auto launch = [&] {
        const std::int64_t n = std::min(kChunk, count - launched);
        const std::int64_t from = first + launched;
        pending.push_back(std::async(std::launch::async, encode, from, n, nextStart));
        nextStart = nextStart.addMSecs(generator.span(from, from + n));
        launched += n;
    };
    // Taking the oldest future first keeps the records in sequence even when a later chunk is
    // encoded sooner. get() rethrows an exception of its worker; the chunks before it are then
    // already appended.
    while (written < count) {
        while (launched < count && pending.size() < workers)
            launch();
        if (stop && stop())
            break;
        FoxProTableWriter::EncodedRecords encoded = pending.front().get();
        pending.pop_front();
        const std::int64_t n = encoded.count;
        m_table->append(std::move(encoded));
        written += n;
    }
    // Chunks already started finish on their threads; their records are
    // dropped.
    for (auto& f : pending)
        f.wait();
    return written;
}

void EventLogWriter::finish()
{
    m_table->finish();
}

std::optional<QDateTime> EventLogWriter::lastEventTime() const
{
    // Record numbers start at 1, so the count is also the number of the last record, and an empty
    // table has none to read.
    if (m_table->recordCount() == 0)
        return std::nullopt;
    return m_table->dateTimeValue(m_table->recordCount(), m_index[Date]);
}
