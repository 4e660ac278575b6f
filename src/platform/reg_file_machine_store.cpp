#include "platform/machine_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <unistd.h>

namespace {

const QString rootPrefixes[] = {QStringLiteral("HKEY_LOCAL_MACHINE\\"), QStringLiteral("HKLM\\")};

QString normalKey(QString key)
{
    key = key.trimmed();
    for (const QString& root : rootPrefixes) {
        if (key.startsWith(root, Qt::CaseInsensitive)) {
            key = key.mid(root.size());
            break;
        }
    }
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return key;
}

QStringList readLines(const QString& path, bool* exists)
{
    QFile f(path);
    *exists = f.open(QIODevice::ReadOnly);
    if (!*exists)
        return {};
    const QByteArray bytes = f.readAll();
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Registry exports are often UTF-16 with a byte order mark.
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                           : QStringDecoder::Utf16BE);
        text = utf16.decode(bytes.mid(2));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            // An older single-byte file; Windows-1252 keeps every byte.
            QStringDecoder w1252("windows-1252");
            text = w1252.isValid() ? w1252.decode(bytes) : QString::fromLatin1(bytes);
        }
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The key a "[...]" line opens, or a null string.
QString keyOf(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return {};
    return normalKey(t.mid(1, t.size() - 2));
}

// Reads a quoted name or string at pos (which holds the opening quote);
// pos ends after the closing quote. False when unterminated.
bool readQuoted(const QString& s, int* pos, QString* out)
{
    out->clear();
    int i = *pos + 1;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar n = s[++i];
            if (n == QLatin1Char('0'))
                out->append(QChar(0));
            else
                out->append(n);
        } else if (c == QLatin1Char('"')) {
            *pos = i + 1;
            return true;
        } else {
            out->append(c);
        }
    }
    return false;
}

QString quote(const QString& text)
{
    QString q;
    q.reserve(text.size() + 2);
    q += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            q += QLatin1Char('\\');
        q += c;
    }
    q += QLatin1Char('"');
    return q;
}

// One value entry of a key section, with the line range it spans (hex data
// may continue over lines ending in a backslash).
struct Entry {
    QString name;
    QString data; // everything after '=', continuations joined
    int first = 0;
    int last = 0;
};

bool parseEntry(const QStringList& lines, int* index, Entry* e)
{
    const QString line = lines[*index].trimmed();
    int pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        e->name.clear();
        pos = 1;
    } else if (line.startsWith(QLatin1Char('"'))) {
        if (!readQuoted(line, &pos, &e->name))
            return false;
    } else {
        return false;
    }
    while (pos < line.size() && line[pos].isSpace())
        ++pos;
    if (pos >= line.size() || line[pos] != QLatin1Char('='))
        return false;
    e->first = *index;
    e->data = line.mid(pos + 1).trimmed();
    while (e->data.endsWith(QLatin1Char('\\')) && *index + 1 < lines.size()) {
        e->data.chop(1);
        e->data += lines[++*index].trimmed();
    }
    e->last = *index;
    return true;
}

QByteArray hexBytes(const QString& list, bool* ok)
{
    QByteArray bytes;
    *ok = true;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool good = false;
        const uint b = part.trimmed().toUInt(&good, 16);
        if (!good || b > 0xFF) {
            *ok = false;
            return {};
        }
        bytes.append(static_cast<char>(b));
    }
    return bytes;
}

// A string stored as UTF-16LE bytes ends before its first zero character.
QString utf16Text(const QByteArray& bytes)
{
    QString text;
    for (int i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<uchar>(bytes[i]) |
                                                (static_cast<uchar>(bytes[i + 1]) << 8));
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

bool decodeValue(const QString& data, MachineStore::Value* out)
{
    if (data.startsWith(QLatin1Char('"'))) {
        int pos = 0;
        QString text;
        if (!readQuoted(data, &pos, &text))
            return false;
        out->kind = MachineStore::Kind::String;
        const qsizetype nul = text.indexOf(QChar(0));
        out->text = nul < 0 ? text : text.left(nul);
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const uint n = data.mid(6).trimmed().toUInt(&ok, 16);
        if (!ok)
            return false;
        out->kind = MachineStore::Kind::Number;
        out->number = n;
        return true;
    }
    const bool sz = data.startsWith(QLatin1String("hex(1):"), Qt::CaseInsensitive);
    const bool expand = data.startsWith(QLatin1String("hex(2):"), Qt::CaseInsensitive);
    if (sz || expand) {
        bool ok = false;
        const QByteArray bytes = hexBytes(data.mid(7), &ok);
        if (!ok)
            return false;
        out->kind = expand ? MachineStore::Kind::ExpandString : MachineStore::Kind::String;
        out->text = utf16Text(bytes);
        return true;
    }
    out->kind = MachineStore::Kind::Other;
    return true;
}

bool saveLines(const QString& path, const QStringList& lines)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (out.write(bytes) != bytes.size() || !out.flush() || ::fsync(out.handle()) != 0)
        return false;
    return out.commit();
}

// Index of the line opening key, or -1.
int findKey(const QStringList& lines, const QString& key)
{
    for (int i = 0; i < lines.size(); ++i) {
        const QString k = keyOf(lines[i]);
        if (!k.isNull() && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QString RegFileMachineStore::defaultPath()
{
    const QString env = qEnvironmentVariable("QUOR_MACHINE_STORE");
    return env.isEmpty() ? QStringLiteral("/etc/quor/registry.reg") : env;
}

bool RegFileMachineStore::readValue(const QString& key, const QString& name, Value& out) const
{
    bool exists = false;
    const QStringList lines = readLines(m_path, &exists);
    const int start = findKey(lines, normalKey(key));
    if (start < 0)
        return false;
    for (int i = start + 1; i < lines.size(); ++i) {
        if (!keyOf(lines[i]).isNull())
            break;
        Entry e;
        if (!parseEntry(lines, &i, &e))
            continue;
        // Value names compare without regard to case, as registry names do.
        if (e.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        Value v;
        if (!decodeValue(e.data, &v))
            return false;
        out = v;
        return true;
    }
    return false;
}

bool RegFileMachineStore::writeRaw(const QString& key, const QString& name, const QString& encoded)
{
    bool exists = false;
    QStringList lines = readLines(m_path, &exists);
    if (!exists)
        return false;
    const int start = findKey(lines, normalKey(key));
    if (start < 0)
        return false;
    const QString entry = (name.isEmpty() ? QStringLiteral("@") : quote(name)) +
                          QLatin1Char('=') + encoded;
    int insertAt = start + 1;
    for (int i = start + 1; i < lines.size(); ++i) {
        if (!keyOf(lines[i]).isNull())
            break;
        Entry e;
        const int lineStart = i;
        if (!parseEntry(lines, &i, &e)) {
            if (!lines[lineStart].trimmed().isEmpty())
                insertAt = lineStart + 1;
            continue;
        }
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            for (int n = e.last; n > e.first; --n)
                lines.removeAt(n);
            lines[e.first] = entry;
            return saveLines(m_path, lines);
        }
        insertAt = e.last + 1;
    }
    lines.insert(insertAt, entry);
    return saveLines(m_path, lines);
}

bool RegFileMachineStore::writeString(const QString& key, const QString& name, const QString& text)
{
    // A line break would end the value's line in the file.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return false;
    // The store holds text only up to a zero character, as a string value would.
    const qsizetype nul = text.indexOf(QChar(0));
    return writeRaw(key, name, quote(nul < 0 ? text : text.left(nul)));
}

bool RegFileMachineStore::writeNumber(const QString& key, const QString& name, quint32 number)
{
    return writeRaw(key, name,
                    QStringLiteral("dword:%1").arg(number, 8, 16, QLatin1Char('0')));
}

bool RegFileMachineStore::createKey(const QString& key)
{
    bool exists = false;
    QStringList lines = readLines(m_path, &exists);
    // A store that is there but cannot be read is left alone.
    if (!exists && QFileInfo::exists(m_path))
        return false;
    const QString k = normalKey(key);
    if (findKey(lines, k) >= 0)
        return true;
    if (!exists)
        lines << QStringLiteral("Windows Registry Editor Version 5.00");
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
        lines << QString();
    lines << QStringLiteral("[HKEY_LOCAL_MACHINE\\") + k + QLatin1Char(']');
    return saveLines(m_path, lines);
}
