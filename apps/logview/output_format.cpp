#include "output_format.h"

#include <QHash>

#include <cstdio>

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

namespace {

// UTF-8 of text, as QString::toUtf8 makes it.
void appendUtf8(QByteArray& out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3);
    char* to = out.data() + start;
    const char16_t* from = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = from[i];
        if (u < 0x80) {
            *to++ = char(u);
        } else if (u < 0x800) {
            *to++ = char(0xC0 | (u >> 6));
            *to++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            // Pairs and strays as Qt encodes them.
            out.resize(to - out.constData());
            out += text.mid(i).toUtf8();
            return;
        } else {
            *to++ = char(0xE0 | (u >> 12));
            *to++ = char(0x80 | ((u >> 6) & 0x3F));
            *to++ = char(0x80 | (u & 0x3F));
        }
    }
    out.resize(to - out.constData());
}

void appendTsvField(QByteArray& out, QStringView value)
{
    qsizetype plain = 0;
    const auto passOn = [&](qsizetype upTo) {
        appendUtf8(out, value.mid(plain, upTo - plain));
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char* escape = nullptr;
        switch (value[i].unicode()) {
        case '\t':
            escape = "\\t";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\\':
            escape = "\\\\";
            break;
        default:
            continue;
        }
        passOn(i);
        out += escape;
        plain = i + 1;
    }
    passOn(value.size());
}

void appendCsvField(QByteArray& out, QStringView value)
{
    bool quote = value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    for (qsizetype i = 0; !quote && i < value.size(); ++i) {
        const char16_t u = value[i].unicode();
        quote = u == ',' || u == '"' || u == '\n' || u == '\r';
    }
    if (!quote) {
        appendUtf8(out, value);
        return;
    }
    out += '"';
    qsizetype plain = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('"'))
            continue;
        appendUtf8(out, value.mid(plain, i + 1 - plain));
        out += '"';
        plain = i + 1;
    }
    appendUtf8(out, value.mid(plain));
    out += '"';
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

template <typename Field>
void appendLine(QByteArray& out, const QList<QStringView>& values, Field field, char separator,
                const char* end)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += separator;
        field(out, values.at(i));
    }
    out += end;
}

constexpr qsizetype kPieceBytes = 64 * 1024;

} // namespace

void appendTsvLine(QByteArray& out, const QList<QStringView>& values)
{
    appendLine(out, values, appendTsvField, '\t', "\n");
}

void appendCsvLine(QByteArray& out, const QList<QStringView>& values)
{
    appendLine(out, values, appendCsvField, ',', "\r\n");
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

TableWriter::TableWriter(OutputFormat format, QStringList captions, QStringList keys,
                         ByteSink sink)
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

QByteArray exportEvents(OutputFormat format, const QStringList& captions,
                        const QStringList& keys, const QList<ExportedEvent>& events)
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

void EventExportWriter::event(const QList<QStringView>& values,
                              const QList<QPair<QString, QString>>& pairs)
{
    if (m_format == OutputFormat::Json) {
        m_buffer += m_events > 0 ? ",\n" : "\n";
        appendJsonObject(m_buffer, m_keys, values);
        m_buffer.chop(1);
        m_buffer += m_keys.isEmpty() ? "\"pairs\": [" : ", \"pairs\": [";
        for (qsizetype p = 0; p < pairs.size(); ++p) {
            if (p > 0)
                m_buffer += ", ";
            m_buffer += "{\"name\": " + jsonString(pairs.at(p).first) +
                        ", \"value\": " + jsonString(pairs.at(p).second) + '}';
        }
        m_buffer += "]}";
    } else {
        for (qsizetype c = 0; c < m_cells.size(); ++c) {
            m_cells[c].resize(0);
            m_used[c] = false;
        }
        for (const auto& pair : pairs) {
            // A name never gathered has no column (the caller skipped it).
            const auto it = m_columnOf.constFind(pair.first);
            if (it == m_columnOf.constEnd())
                continue;
            const qsizetype c = *it;
            if (m_used[c])
                m_cells[c] += QLatin1Char('\n');
            m_cells[c] += pair.second;
            m_used[c] = true;
        }
        m_record = values;
        while (m_record.size() < m_captions.size())
            m_record.append(QStringView());
        for (const QString& cell : std::as_const(m_cells))
            m_record.append(cell);
        if (m_format == OutputFormat::Tsv)
            appendTsvLine(m_buffer, m_record);
        else
            appendCsvLine(m_buffer, m_record);
    }
    ++m_events;
    flushIfFull();
}

void EventExportWriter::end()
{
    if (m_format == OutputFormat::Json)
        m_buffer += m_events == 0 ? "]\n" : "\n]\n";
    m_sink(m_buffer);
    m_buffer.resize(0);
}

void EventExportWriter::flushIfFull()
{
    if (m_buffer.size() < kPieceBytes)
        return;
    m_sink(m_buffer);
    m_buffer.resize(0);
}
