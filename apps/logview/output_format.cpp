#include "output_format.h"

#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

QByteArray tsvField(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        default:
            escaped += c;
        }
    }
    return escaped.toUtf8();
}

// One record: each value through field, separated and ended as given.
template <typename Field>
QByteArray joinedLine(const QStringList& values, Field field, char separator, const char* end)
{
    QByteArray line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += separator;
        line += field(values.at(i));
    }
    line += end;
    return line;
}

QByteArray tsvLine(const QStringList& values)
{
    return joinedLine(values, tsvField, '\t', "\n");
}

QByteArray csvField(const QString& value)
{
    const bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                       value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
                       value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    if (!quote)
        return value.toUtf8();
    QString doubled = value;
    doubled.replace(QLatin1String("\""), QLatin1String("\"\""));
    return '"' + doubled.toUtf8() + '"';
}

QByteArray csvLine(const QStringList& values)
{
    return joinedLine(values, csvField, ',', "\r\n");
}

QByteArray jsonString(const QString& value)
{
    // Built as text and encoded once, so that characters outside the Basic
    // Multilingual Plane (two UTF-16 units) reach UTF-8 whole.
    QString escaped = QStringLiteral("\"");
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"':
            escaped += QLatin1String("\\\"");
            break;
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            if (u < 0x20 || u == 0x7F)
                escaped += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    escaped += QLatin1Char('"');
    return escaped.toUtf8();
}

QByteArray jsonObject(const QStringList& keys, const QStringList& values)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += jsonString(keys.at(i));
        out += ": ";
        out += jsonString(i < values.size() ? values.at(i) : QString());
    }
    out += '}';
    return out;
}

namespace
{

// Writes the UTF-8 of one UTF-16 unit (or a surrogate pair, then consuming
// both) at to, as QString::toUtf8 encodes it; returns the end. At most
// three bytes per unit.
inline char* putUtf8(char* to, QStringView text, qsizetype& i)
{
    const char16_t u = text.utf16()[i];
    if (u < 0x80) {
        *to++ = char(u);
    } else if (u < 0x800) {
        *to++ = char(0xC0 | (u >> 6));
        *to++ = char(0x80 | (u & 0x3F));
    } else if (QChar::isSurrogate(u)) {
        // Pairs and strays exactly as Qt encodes them.
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                          QChar::isLowSurrogate(text.utf16()[i + 1]);
        const QByteArray bytes = text.mid(i, pair ? 2 : 1).toUtf8();
        std::memcpy(to, bytes.constData(), std::size_t(bytes.size()));
        to += bytes.size();
        if (pair)
            ++i;
    } else {
        *to++ = char(0xE0 | (u >> 12));
        *to++ = char(0x80 | ((u >> 6) & 0x3F));
        *to++ = char(0x80 | (u & 0x3F));
    }
    return to;
}

// A line written straight into the buffer's storage, which is made large
// enough for the most bytes the line can take: three per UTF-16 unit of a
// value (an escape, a doubled quote and every UTF-8 sequence fit) and three
// for each value's separators and quotes.
template <typename Field>
void appendLine(QByteArray& out, const QList<QStringView>& values, Field field, char separator,
                const char* end)
{
    qsizetype most = qsizetype(std::strlen(end));
    for (const QStringView v : values)
        most += 3 * v.size() + 3;
    const qsizetype start = out.size();
    out.resize(start + most);
    char* to = out.data() + start;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            *to++ = separator;
        to = field(to, values.at(i));
    }
    for (const char* e = end; *e; ++e)
        *to++ = *e;
    out.resize(to - out.constData());
}

char* putTsvField(char* to, QStringView value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value.utf16()[i];
        switch (u) {
        case '\t':
            *to++ = '\\';
            *to++ = 't';
            break;
        case '\n':
            *to++ = '\\';
            *to++ = 'n';
            break;
        case '\r':
            *to++ = '\\';
            *to++ = 'r';
            break;
        case '\\':
            *to++ = '\\';
            *to++ = '\\';
            break;
        default:
            if (u < 0x80)
                *to++ = char(u);
            else
                to = putUtf8(to, value, i);
        }
    }
    return to;
}

char* putCsvField(char* to, QStringView value)
{
    // Most values are ASCII that needs no quotes: copied in one pass.
    const char16_t* const units = value.utf16();
    const qsizetype n = value.size();
    if (n == 0)
        return to;
    if (units[0] != ' ' && units[n - 1] != ' ') {
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t u = units[i];
            if (u >= 0x80 || u == ',' || u == '"' || u == '\n' || u == '\r')
                break;
            to[i] = char(u);
        }
        if (i == n)
            return to + n;
    }
    bool quote = value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    for (qsizetype i = 0; !quote && i < value.size(); ++i) {
        const char16_t u = value.utf16()[i];
        quote = u == ',' || u == '"' || u == '\n' || u == '\r';
    }
    if (quote)
        *to++ = '"';
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value.utf16()[i];
        if (u < 0x80) {
            *to++ = char(u);
            if (u == '"')
                *to++ = '"';
        } else {
            to = putUtf8(to, value, i);
        }
    }
    if (quote)
        *to++ = '"';
    return to;
}

// UTF-8 of text appended, as QString::toUtf8 makes it.
void appendUtf8(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3);
    char* to = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i)
        to = putUtf8(to, text, i);
    out.resize(to - out.constData());
}

void appendJsonString(QByteArray& out, QStringView value)
{
    out += '"';
    qsizetype plain = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t u = value[i].unicode();
        const char* escape = nullptr;
        switch (u) {
        case '"':
            escape = "\\\"";
            break;
        case '\\':
            escape = "\\\\";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\t':
            escape = "\\t";
            break;
        default:
            if (u >= 0x20 && u != 0x7F)
                continue;
        }
        appendUtf8(out, value.mid(plain, i - plain));
        if (escape) {
            out += escape;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", unsigned(u));
            out += code;
        }
        plain = i + 1;
    }
    appendUtf8(out, value.mid(plain));
    out += '"';
}

constexpr qsizetype kPieceBytes = 64 * 1024;

} // namespace

void appendTsvLine(QByteArray& out, const QList<QStringView>& values)
{
    appendLine(out, values, putTsvField, '\t', "\n");
}

void appendCsvLine(QByteArray& out, const QList<QStringView>& values)
{
    appendLine(out, values, putCsvField, ',', "\r\n");
}

void appendJsonObject(QByteArray& out, const QStringList& keys, const QList<QStringView>& values)
{
    out += '{';
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0)
            out += ", ";
        appendJsonString(out, keys.at(i));
        out += ": ";
        appendJsonString(out, i < values.size() ? values.at(i) : QStringView());
    }
    out += '}';
}

TableWriter::TableWriter(OutputFormat format, QStringList captions, QStringList keys, ByteSink sink)
    : m_format(format), m_captions(std::move(captions)), m_keys(std::move(keys)),
      m_sink(std::move(sink))
{
}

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

void TableWriter::row(const QList<QStringView>& values)
{
    switch (m_format) {
    case OutputFormat::Tsv:
        appendTsvLine(m_buffer, values);
        break;
    case OutputFormat::Csv:
        appendCsvLine(m_buffer, values);
        break;
    case OutputFormat::Json:
        m_buffer += m_rows > 0 ? ",\n" : "\n";
        appendJsonObject(m_buffer, m_keys, values);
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
    m_buffer.resize(0);
}

void TableWriter::end()
{
    flush();
    if (m_format == OutputFormat::Json)
        m_sink(m_rows > 0 ? "\n]\n" : "]\n");
}

QByteArray exportEvents(OutputFormat format, const QStringList& captions, const QStringList& keys,
                        const QList<ExportedEvent>& events)
{
    QByteArray out;
    if (format == OutputFormat::Json) {
        out += '[';
        for (qsizetype e = 0; e < events.size(); ++e) {
            const ExportedEvent& event = events.at(e);
            QByteArray object = jsonObject(keys, event.values);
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

    // One column per pair name; a name's column is where it first occurs.
    QStringList names;
    QHash<QString, qsizetype> columnOf;
    for (const ExportedEvent& event : events) {
        for (const auto& pair : event.pairs) {
            if (!columnOf.contains(pair.first)) {
                columnOf.insert(pair.first, names.size());
                names.append(pair.first);
            }
        }
    }
    if (format == OutputFormat::Tsv)
        out += tsvLine(captions + names);
    else
        out += csvLine(captions + names);
    for (const ExportedEvent& event : events) {
        QStringList cells(names.size());
        QList<bool> used(names.size(), false);
        for (const auto& pair : event.pairs) {
            const qsizetype c = columnOf.value(pair.first);
            if (used[c])
                cells[c] += QLatin1Char('\n');
            cells[c] += pair.second;
            used[c] = true;
        }
        QStringList record = event.values;
        while (record.size() < captions.size())
            record.append(QString());
        record += cells;
        out += format == OutputFormat::Tsv ? tsvLine(record) : csvLine(record);
    }
    return out;
}

EventExportWriter::EventExportWriter(OutputFormat format, QStringList captions, QStringList keys,
                                     ByteSink sink)
    : m_format(format), m_captions(std::move(captions)), m_keys(std::move(keys)),
      m_sink(std::move(sink))
{
}

void EventExportWriter::addPairNames(const QList<QPair<QString, QString>>& pairs)
{
    for (const auto& pair : pairs) {
        if (!m_columnOf.contains(pair.first)) {
            m_columnOf.insert(pair.first, m_names.size());
            m_names.append(pair.first);
        }
    }
}

void EventExportWriter::begin()
{
    if (m_format == OutputFormat::Json) {
        m_buffer += '[';
        return;
    }
    const QStringList header = m_captions + m_names;
    m_buffer += m_format == OutputFormat::Tsv ? tsvLine(header) : csvLine(header);
    m_cells = QStringList(m_names.size());
    m_used = QList<bool>(m_names.size(), false);
}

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
                              const QList<QPair<QString, QString>>& pairs)
{
    if (m_spool) {
        addPairNames(pairs);
        if (m_cells.size() < m_names.size()) {
            m_cells.resize(m_names.size());
            m_used.resize(m_names.size());
        }
    }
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
    } else {
        // Each name's cell is a view of its pair's value; only a name that
        // comes more than once has its values joined in m_cells.
        m_record.resize(0);
        m_record.append(values);
        while (m_record.size() < m_captions.size())
            m_record.append(QStringView());
        const qsizetype firstCell = m_record.size();
        m_record.resize(firstCell + m_names.size());
        m_used.fill(false);
        for (const auto& pair : pairs) {
            // A name never gathered has no column (the caller skipped it).
            const auto it = m_columnOf.constFind(pair.first);
            if (it == m_columnOf.constEnd())
                continue;
            const qsizetype c = *it;
            QStringView& cell = m_record[firstCell + c];
            if (!m_used[c]) {
                cell = pair.second;
                m_used[c] = true;
                continue;
            }
            QString& joined = m_cells[c];
            if (cell.constData() != joined.constData() || cell.size() != joined.size())
                joined = cell.toString();
            joined += QLatin1Char('\n');
            joined += pair.second;
            cell = joined;
        }
        if (!m_spool) {
            if (m_format == OutputFormat::Tsv)
                appendTsvLine(m_buffer, m_record);
            else
                appendCsvLine(m_buffer, m_record);
        } else {
            const qsizetype at = m_buffer.size();
            const quint32 head[2] = {quint32(m_names.size()), 0};
            m_buffer.append(reinterpret_cast<const char*>(head), sizeof head);
            if (m_format == OutputFormat::Tsv)
                appendTsvLine(m_buffer, m_record);
            else
                appendCsvLine(m_buffer, m_record);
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

void EventExportWriter::unspool()
{
    if (m_spoolOk && !m_buffer.isEmpty() && m_spool->write(m_buffer) != m_buffer.size())
        m_spoolOk = false;
    m_buffer.resize(0);
    QIODevice* spool = m_spool;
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
        for (qsizetype n = qsizetype(head[0]); n < m_names.size(); ++n) {
            if (fields++ > 0)
                m_buffer += separator;
        }
        m_buffer += lineEnd;
        flushIfFull();
    }
    m_sink(m_buffer);
    m_buffer.resize(0);
}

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

bool isDateColumnKey(const QString& key)
{
    return key == QLatin1String("DateTime") || key == QLatin1String("evtDate");
}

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
