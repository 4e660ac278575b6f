#include "output_format.h"

#include <QHash>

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

void TableWriter::end()
{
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
    const QDateTime local = localTime.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    const QString time = local.time().msec() != 0 ? QStringLiteral("HH:mm:ss.zzz")
                                                  : QStringLiteral("HH:mm:ss");
    return local.toString(QStringLiteral("yyyy-MM-dd'T'") + time) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
