/*
 * Turns table rows and events with name/value pairs into TSV, CSV or JSON, handing the bytes to a
 * sink in pieces or returning them whole. Both writers expect begin, then the rows or events, then
 * end, since the running count decides the JSON commas and the closing bracket. In TSV and CSV
 * each pair name becomes a column, so the header needs all names first. They are gathered before
 * begin, or the lines wait in a spool until end, when the header is known and the lines are padded
 * to full width. The rest maps column keys to JSON names and formats dates.
 */
#include "output_format.h"

#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The match is exact and case-sensitive, so "CSV" is refused. On false, *format is left as it was.
bool parseOutputFormat(const QString& name, OutputFormat* format)
{
    if (name == QLatin1String("tsv"))
        *format = OutputFormat::Tsv;
    else if (name == QLatin1String("csv"))
        *format = OutputFormat::Csv;
    else if (name == QLatin1String("json"))
        *format = OutputFormat::Json;
    else
        return false;
    return true;
}

namespace
{

// A threshold, not a cap: the size is tested after a whole row is appended, so a piece ends at a
// row's end and may be larger than this.
constexpr qsizetype kPieceBytes = 64 * 1024;

} // namespace

TableWriter::TableWriter(OutputFormat format, QStringList captions, QStringList keys, ByteSink sink)
    : m_format(format), m_captions(std::move(captions)), m_keys(std::move(keys)),
      m_sink(std::move(sink))
{
}

// The opening goes straight to the sink, past m_buffer, so this must run before any row. For JSON
// the bracket has no newline; the first row brings its own, and an empty table becomes "[]".
void TableWriter::begin()
{
    switch (m_format) {
    case OutputFormat::Tsv:
        m_sink(tsvLine(m_captions));
        break;
    case OutputFormat::Csv:
        m_sink(csvLine(m_captions));
        break;
    case OutputFormat::Json:
        m_sink("[");
        break;
    }
}

void TableWriter::row(const QStringList& values)
{
    // This overload writes to the sink directly, so rows still buffered by the other overload have
    // to go out first or they would land after this one.
    flush();
    switch (m_format) {
    case OutputFormat::Tsv:
        m_sink(tsvLine(values));
        break;
    case OutputFormat::Csv:
        m_sink(csvLine(values));
        break;
    case OutputFormat::Json:
        m_sink((m_rows > 0 ? ",\n" : "\n") + jsonObject(m_keys, values));
        break;
    }
    ++m_rows;
}

// Appends to m_buffer and calls the sink only once a piece is full, so the last rows stay there
// until flush or end. The unreadable flag shows in JSON only; TSV and CSV rows have no place for
// it.
void TableWriter::row(const QList<QStringView>& values, bool unreadable)
{
    switch (m_format) {
    case OutputFormat::Tsv:
        appendTsvLine(m_buffer, values);
        break;
    case OutputFormat::Csv:
        appendCsvLine(m_buffer, values);
        break;
    case OutputFormat::Json:
        // The separator goes before a row, not after it, so no comma trails the last one. m_rows
        // is shared with the other overload, and the two can be mixed.
        m_buffer += m_rows > 0 ? ",\n" : "\n";
        appendJsonObject(m_buffer, m_keys, values);
        if (unreadable)
            markUnreadable(m_buffer);
        break;
    }
    ++m_rows;
    if (m_buffer.size() >= kPieceBytes)
        flush();
}

void TableWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    m_sink(m_buffer);
    // Unlike clear(), resize(0) lets the allocation serve the next piece.
    m_buffer.resize(0);
}

void TableWriter::end()
{
    flush();
    if (m_format == OutputFormat::Json)
        m_sink(m_rows > 0 ? "\n]\n" : "]\n");
}

// Builds the whole export in memory. JSON keeps each event's pairs as a list in their own order;
// TSV and CSV need two passes, one to collect the columns and one to fill the cells.
QByteArray exportEvents(OutputFormat format, const QStringList& captions, const QStringList& keys,
                        const QList<ExportedEvent>& events)
{
    QByteArray out;
    if (format == OutputFormat::Json) {
        out += '[';
        for (qsizetype e = 0; e < events.size(); ++e) {
            const ExportedEvent& event = events.at(e);
            QByteArray object = jsonObject(keys, event.values);
            // Reopens the finished object by dropping its closing brace, so that pairs can follow
            // as a last member. With no keys the object is just "{", and a leading comma would be
            // invalid JSON.
            object.chop(1);
            object += keys.isEmpty() ? "\"pairs\": [" : ", \"pairs\": [";
            for (qsizetype p = 0; p < event.pairs.size(); ++p) {
                if (p > 0)
                    object += ", ";
                object += "{\"name\": " + jsonString(event.pairs.at(p).first) +
                          ", \"value\": " + jsonString(event.pairs.at(p).second) + '}';
            }
            object += "]}";
            out += (e > 0 ? ",\n" : "\n") + object;
        }
        out += events.isEmpty() ? "]\n" : "\n]\n";
        return out;
    }

    // The same columns as the streaming writer's, gathered in one pass.
    PairColumns columns;
    for (const ExportedEvent& event : events)
        columns.add(event.pairs);
    if (format == OutputFormat::Tsv)
        out += tsvLine(captions + columns.headers());
    else
        out += csvLine(captions + columns.headers());
    QList<qsizetype> columnOfPair;
    for (const ExportedEvent& event : events) {
        QStringList cells(columns.size());
        columns.columnsOf(event.pairs, columnOfPair);
        // Every event went through columns.add above, so no index here is -1. Columns the event
        // has no pair for keep their empty cell.
        for (qsizetype p = 0; p < event.pairs.size(); ++p)
            cells[columnOfPair.at(p)] = event.pairs.at(p).second;
        // A short event is filled up to the captions' width, otherwise its pair cells would slide
        // left under the wrong headers.
        QStringList record = event.values;
        while (record.size() < captions.size())
            record.append(QString());
        record += cells;
        out += format == OutputFormat::Tsv ? tsvLine(record) : csvLine(record);
    }
    return out;
}

QString PairColumns::header(const QString& name, int occurrence)
{
    return occurrence == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(occurrence);
}

// Numbers each pair by how often its name has come up so far in the same event: names a, b, a give
// 1, 1, 2. The result sits in m_occurrence, which the next call overwrites, so add and columnsOf
// read it right after calling.
void PairColumns::occurrences(const QList<QPair<QString, QString>>& pairs)
{
    m_occurrence.resize(pairs.size());
    // Events hold a few pairs: a look back is cheaper than a hash for them,
    // and a memo of thousands of pairs still takes linear time.
    constexpr qsizetype kLookBack = 16;
    if (pairs.size() <= kLookBack) {
        for (qsizetype p = 0; p < pairs.size(); ++p) {
            int n = 1;
            for (qsizetype q = 0; q < p; ++q) {
                if (pairs.at(q).first == pairs.at(p).first)
                    ++n;
            }
            m_occurrence[p] = n;
        }
        return;
    }
    m_counts.clear();
    for (qsizetype p = 0; p < pairs.size(); ++p)
        m_occurrence[p] = ++m_counts[pairs.at(p).first];
}

// A name's list holds its columns by occurrence, and columns are numbered in order of first
// appearance. Pairs a, a and then b, a from a second event give the headers "a", "a (2)", "b",
// with a at columns 0 and 1 and b at 2. Existing columns never move, which lets spooled lines be
// completed by appending only.
void PairColumns::add(const QList<QPair<QString, QString>>& pairs)
{
    occurrences(pairs);
    for (qsizetype p = 0; p < pairs.size(); ++p) {
        QList<qsizetype>& columns = m_columnsOfName[pairs.at(p).first];
        const int occurrence = m_occurrence.at(p);
        // Occurrences of a name rise one at a time within an event, so at most one column is
        // missing here and a single append is enough.
        if (columns.size() >= occurrence)
            continue;
        columns.append(m_headers.size());
        m_headers.append(header(pairs.at(p).first, occurrence));
    }
}

// Gives each pair its column index, or -1 when the name, or that occurrence of it, was never
// added. The lookup uses constFind so that an unknown name isn't inserted.
void PairColumns::columnsOf(const QList<QPair<QString, QString>>& pairs, QList<qsizetype>& columns)
{
    occurrences(pairs);
    columns.resize(pairs.size());
    for (qsizetype p = 0; p < pairs.size(); ++p) {
        const auto it = m_columnsOfName.constFind(pairs.at(p).first);
        const int occurrence = m_occurrence.at(p);
        columns[p] = it == m_columnsOfName.constEnd() || it->size() < occurrence
                         ? -1
                         : it->at(occurrence - 1);
    }
}

EventExportWriter::EventExportWriter(OutputFormat format, QStringList captions, QStringList keys,
                                     ByteSink sink)
    : m_format(format), m_captions(std::move(captions)), m_keys(std::move(keys)),
      m_sink(std::move(sink))
{
}

// Without a spool, TSV and CSV need this called for the events before begin, which fixes the
// header. A name added afterwards would widen the rows but not the header.
void EventExportWriter::addPairNames(const QList<QPair<QString, QString>>& pairs)
{
    m_columns.add(pairs);
}

void EventExportWriter::begin()
{
    if (m_format == OutputFormat::Json) {
        m_buffer += '[';
        return;
    }
    const QStringList header = m_captions + m_columns.headers();
    m_buffer += m_format == OutputFormat::Tsv ? tsvLine(header) : csvLine(header);
}

// Writes no header yet for TSV and CSV, as the names are still unknown. The spool is read back
// from position 0, so it must be readable, seekable and written from its start, and must live
// until end. JSON has no header to wait for and streams at once.
void EventExportWriter::beginSpooled(QIODevice* spool)
{
    if (m_format == OutputFormat::Json) {
        begin();
        return;
    }
    m_spool = spool;
}

// A spooled event: the number of pair names known when it came, its line's
// length, then the line without its end. Cells of names that came later
// are empty and added by unspool.
void EventExportWriter::event(const QList<QStringView>& values,
                              const QList<QPair<QString, QString>>& pairs, bool unreadable)
{
    // Must come before the cells are laid out and the column count is stored, so that this event's
    // own names have columns and are counted.
    if (m_spool)
        addPairNames(pairs);
    if (m_format == OutputFormat::Json) {
        m_buffer += m_events > 0 ? ",\n" : "\n";
        appendJsonObject(m_buffer, m_keys, values);
        m_buffer.chop(1);
        m_buffer += m_keys.isEmpty() ? "\"pairs\": [" : ", \"pairs\": [";
        for (qsizetype p = 0; p < pairs.size(); ++p) {
            if (p > 0)
                m_buffer += ", ";
            m_buffer += "{\"name\": ";
            appendJsonString(m_buffer, pairs.at(p).first);
            m_buffer += ", \"value\": ";
            appendJsonString(m_buffer, pairs.at(p).second);
            m_buffer += '}';
        }
        m_buffer += "]}";
        if (unreadable)
            markUnreadable(m_buffer);
    } else {
        // Each pair has a column of its own (a name's second pair the
        // name's second column), and its cell is a view of its value.
        m_record.resize(0);
        m_record.append(values);
        while (m_record.size() < m_captions.size())
            m_record.append(QStringView());
        const qsizetype firstCell = m_record.size();
        m_record.resize(firstCell + m_columns.size());
        m_columns.columnsOf(pairs, m_columnOfPair);
        for (qsizetype p = 0; p < pairs.size(); ++p) {
            // A pair never gathered has no column (the caller skipped it).
            if (m_columnOfPair.at(p) >= 0)
                m_record[firstCell + m_columnOfPair.at(p)] = pairs.at(p).second;
        }
        if (!m_spool) {
            if (m_format == OutputFormat::Tsv)
                appendTsvLine(m_buffer, m_record);
            else
                appendCsvLine(m_buffer, m_record);
        } else {
            // The length is known only after the line is appended, so a zero holds its place and
            // is overwritten below. The start is kept as an offset because appending may move the
            // buffer's data.
            const qsizetype at = m_buffer.size();
            const quint32 head[2] = {quint32(m_columns.size()), 0};
            m_buffer.append(reinterpret_cast<const char*>(head), sizeof head);
            if (m_format == OutputFormat::Tsv)
                appendTsvLine(m_buffer, m_record);
            else
                appendCsvLine(m_buffer, m_record);
            // Drops the line end, "\n" for TSV or "\r\n" for CSV, so that unspool can add cells
            // before putting it back.
            m_buffer.chop(m_format == OutputFormat::Tsv ? 1 : 2);
            const quint32 length = quint32(m_buffer.size() - at - qsizetype(sizeof head));
            std::memcpy(m_buffer.data() + at + sizeof(quint32), &length, sizeof length);
        }
    }
    ++m_events;
    flushIfFull();
}

void EventExportWriter::end()
{
    if (m_spool) {
        unspool();
        return;
    }
    if (m_format == OutputFormat::Json)
        m_buffer += m_events == 0 ? "]\n" : "\n]\n";
    m_sink(m_buffer);
    m_buffer.resize(0);
}

// A failed or short write to the spool clears m_spoolOk, and later pieces are then dropped rather
// than written after a gap.
void EventExportWriter::flushIfFull()
{
    if (m_buffer.size() < kPieceBytes)
        return;
    if (m_spool) {
        if (m_spoolOk && m_spool->write(m_buffer) != m_buffer.size())
            m_spoolOk = false;
    } else {
        m_sink(m_buffer);
    }
    m_buffer.resize(0);
}

// Writes out what is still buffered, then replays the spool behind the now complete header. A
// failure clears m_spoolOk and stops the replay; pieces already handed to the sink stay there.
void EventExportWriter::unspool()
{
    if (m_spoolOk && !m_buffer.isEmpty() && m_spool->write(m_buffer) != m_buffer.size())
        m_spoolOk = false;
    m_buffer.resize(0);
    QIODevice* spool = m_spool;
    // Cleared before begin and the loop, because flushIfFull picks its target by m_spool: from
    // here on pieces must go to the sink, not back into the spool being read.
    m_spool = nullptr;
    begin();
    if (!m_spoolOk || !spool->seek(0)) {
        m_spoolOk = false;
        return;
    }
    const char separator = m_format == OutputFormat::Tsv ? '\t' : ',';
    const char* lineEnd = m_format == OutputFormat::Tsv ? "\n" : "\r\n";
    const qsizetype fixedFields = m_captions.size();
    QByteArray line;
    for (int e = 0; e < m_events; ++e) {
        quint32 head[2];
        if (spool->read(reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head)) {
            m_spoolOk = false;
            return;
        }
        line.resize(qsizetype(head[1]));
        if (spool->read(line.data(), line.size()) != line.size()) {
            m_spoolOk = false;
            return;
        }
        m_buffer += line;
        // The event has at least its captions' fields and its names' cells;
        // each later name adds a separator and an empty cell.
        qsizetype fields = std::max(fixedFields, qsizetype(0)) + qsizetype(head[0]);
        // With 2 captions, 1 name known at the time and 3 in the end, the line holds 3 fields and
        // gains two separators, making 5. With no captions and no names the line is empty, and its
        // first added cell needs no separator.
        for (qsizetype n = qsizetype(head[0]); n < m_columns.size(); ++n) {
            if (fields++ > 0)
                m_buffer += separator;
        }
        m_buffer += lineEnd;
        flushIfFull();
    }
    m_sink(m_buffer);
    m_buffer.resize(0);
}

// A key outside the table comes back unchanged.
QString jsonColumnKey(const QString& listKey)
{
    static const QHash<QString, QString> local{
        {QStringLiteral("DateTime"), QStringLiteral("evtDate")},
        {QStringLiteral("ID"), QStringLiteral("evtID")},
        {QStringLiteral("EventType"), QStringLiteral("evtType")},
        {QStringLiteral("Category"), QStringLiteral("evtCategory")},
        {QStringLiteral("Description"), QStringLiteral("evtDesc")},
        {QStringLiteral("Severity"), QStringLiteral("evtSeverity")},
        {QStringLiteral("Subject"), QStringLiteral("evtSubj")},
        {QStringLiteral("Name"), QStringLiteral("evtName")},
        {QStringLiteral("RefID"), QStringLiteral("evtRefID")},
    };
    return local.value(listKey, listKey);
}

QStringList jsonColumnKeys(const QStringList& listKeys)
{
    // The database list's Record ID column is keyed "ID" too; a list with a
    // key of an `evt` name is the database's (no local key begins so), and
    // keeps its keys.
    for (const QString& k : listKeys) {
        if (k.startsWith(QLatin1String("evt")))
            return listKeys;
    }
    QStringList keys;
    for (const QString& k : listKeys)
        keys.append(jsonColumnKey(k));
    return keys;
}

// Works on the object that ends the buffer, so it has to be called before anything follows the
// closing brace. An empty object gets the member without a leading comma.
void markUnreadable(QByteArray& out)
{
    if (!out.endsWith('}'))
        return;
    out.chop(1);
    out += out.endsWith('{') ? "\"unreadable\": true}" : ", \"unreadable\": true}";
}

// Accepts the key both before and after jsonColumnKey has mapped it.
bool isDateColumnKey(const QString& key)
{
    return key == QLatin1String("DateTime") || key == QLatin1String("evtDate");
}

// Gives local time with its UTC offset, and milliseconds only when they aren't zero. An invalid
// time gives an empty string.
QString isoDateWithOffset(const QDateTime& localTime)
{
    if (!localTime.isValid())
        return {};
    // Every row of a long list passes here: the offset is looked up once an
    // hour of local time, and the text is put together by hand, since
    // QDateTime's conversions and patterns cost microseconds a call.
    struct OffsetOfHour {
        std::string zone; // TZ as it was, for a zone changed meanwhile
        QDate date;
        int hour = -1;
        int offset = 0;
    };
    // One cache per thread, so no lock is needed. An hour of -1 matches no real time and forces a
    // lookup, both at first use and after TZ changes.
    thread_local OffsetOfHour last;
    const char* zone = std::getenv("TZ");
    if (last.zone != (zone ? zone : "")) {
        last.zone = zone ? zone : "";
        last.hour = -1;
    }
    const QDateTime local =
        localTime.timeSpec() == Qt::LocalTime ? localTime : localTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (last.date != date || last.hour != time.hour()) {
        last.date = date;
        last.hour = time.hour();
        last.offset = local.offsetFromUtc();
    }
    const int offset = last.offset;
    // The sign is taken off before dividing and printed on its own: an offset of -12600 seconds is
    // 210 minutes and comes out as "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    char text[48];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year(),
                          date.month(), date.day(), time.hour(), time.minute(), time.second());
    if (time.msec() != 0)
        n += std::snprintf(text + n, sizeof text - std::size_t(n), ".%03d", time.msec());
    std::snprintf(text + n, sizeof text - std::size_t(n), "%c%02d:%02d", offset < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return QString::fromLatin1(text);
}
