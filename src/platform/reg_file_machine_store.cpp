#include "platform/reg_file_machine_store.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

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

// The first line of a registry export, in either of its versions.
bool isHeaderLine(const QString& line)
{
    const QString t = line.trimmed();
    return t.compare(QLatin1String("Windows Registry Editor Version 5.00"), Qt::CaseInsensitive) ==
               0 ||
           t.compare(QLatin1String("REGEDIT4"), Qt::CaseInsensitive) == 0;
}

// One value entry of a key section, with the line range it spans (hex data
// may continue over lines ending in a backslash).
struct Entry {
    QString name;
    QString data; // everything after '=', continuations joined
    int first = 0;
    int last = 0;
};

// True for a line that can carry on a hex list: hex digits, commas and
// blanks, with a backslash at its end when it continues too. A value cut
// after its backslash (a file that ends there, or a line added after it)
// must not swallow the next value, key or comment as its data.
bool isHexContinuation(const QString& line)
{
    QStringView t = QStringView(line).trimmed();
    if (t.endsWith(QLatin1Char('\\')))
        t.chop(1);
    if (t.trimmed().isEmpty())
        return false;
    for (const QChar c : t) {
        if (!(c.isSpace() || c == QLatin1Char(',') ||
              (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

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
    while (e->data.endsWith(QLatin1Char('\\')) && *index + 1 < lines.size() &&
           isHexContinuation(lines[*index + 1])) {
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

// The store file as it was read: each line decoded, and each line's bytes as
// they stand in the file, line end included. A write replaces the bytes of
// the lines it changes and nothing else, so the encoding, the line ends and
// every other byte stay as the administrator left them, whatever the decoder
// would have made of them.
class StoreFile
{
public:
    enum class Encoding { Utf8, Utf16LE, Utf16BE, SingleByte };

    // False when the file is missing or cannot be read; a missing file reads
    // as no lines.
    bool read(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return false;
        m_original = bytes;
        split(bytes);
        return true;
    }

    const QStringList& lines() const { return m_lines; }
    // The file's bytes as read, before any change.
    const QByteArray& original() const { return m_original; }

    // True when every line is one a registry export holds: its first line,
    // a comment, a key, a value or the continuation of a value. An empty
    // file is an empty export.
    bool isRegistryExport() const
    {
        for (int i = 0; i < m_lines.size(); ++i) {
            const QString t = m_lines[i].trimmed();
            if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || !keyOf(t).isNull() ||
                isHeaderLine(t))
                continue;
            Entry e;
            if (!parseEntry(m_lines, &i, &e))
                return false;
        }
        return true;
    }

    // Each false when text cannot be written in the file's encoding; the
    // file is then unchanged.
    bool replaceLine(int index, const QString& text)
    {
        QByteArray bytes;
        if (!encode(text, &bytes))
            return false;
        m_lines[index] = text;
        m_raw[std::size_t(index)] = bytes + lineEndOf(m_raw[std::size_t(index)]);
        return true;
    }
    bool insertLine(int index, const QString& text)
    {
        QByteArray bytes;
        if (!encode(text, &bytes))
            return false;
        const auto at = std::size_t(index);
        if (at == m_raw.size() && m_tail == QByteArrayLiteral("\n")) {
            // A UTF-16 file closed by a one-byte line end (text appended by
            // a tool that knows no UTF-16): that byte stood for the last
            // line's end. It becomes one in the file's own form, or the new
            // line would start at an odd offset and read as other text.
            if (!m_raw.empty() && lineEndOf(m_raw.back()).isEmpty())
                m_raw.back() += m_lineEnd;
            bytes += m_lineEnd;
            m_tail.clear();
        } else if (at == m_raw.size() && !m_raw.empty() && lineEndOf(m_raw.back()).isEmpty()) {
            // The last line had no line end: it gets one, and the new last
            // line goes without, as the file had it.
            m_raw.back() += m_lineEnd;
        } else {
            bytes += m_lineEnd;
        }
        m_lines.insert(index, text);
        m_raw.insert(m_raw.begin() + std::ptrdiff_t(at), bytes);
        return true;
    }
    void removeLine(int index)
    {
        m_lines.removeAt(index);
        m_raw.erase(m_raw.begin() + index);
    }

    QByteArray bytes() const
    {
        QByteArray out = m_mark;
        for (const QByteArray& line : m_raw)
            out += line;
        return out + m_tail;
    }

    // A single-byte file is told from UTF-8 only by a byte that UTF-8 does
    // not allow. When a change removed the last such byte while others
    // above 0x7F stay (Windows-1252 text that happens to be valid UTF-8,
    // as "\xC9\x92" for "É’"), the next read would take the file for UTF-8
    // and every one of those values would change. A comment line below the
    // registry export's first line then keeps the file single-byte.
    void keepSingleByte()
    {
        if (m_encoding != Encoding::SingleByte)
            return;
        const QByteArray now = bytes();
        if (std::none_of(now.begin(), now.end(), [](char c) { return uchar(c) > 0x7F; }))
            return;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString probe = utf8.decode(now);
        if (utf8.hasError())
            return;
        const bool header = !m_lines.isEmpty() && isHeaderLine(m_lines.first());
        // "«»" are bytes 0xAB and 0xBB there, which UTF-8 never has after a blank.
        insertLine(header ? 1 : 0, QStringLiteral("; Windows-1252 text \u00ab\u00bb"));
    }

private:
    void split(const QByteArray& bytes)
    {
        m_mark.clear();
        if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
            // Registry exports are often UTF-16 with a byte order mark.
            m_encoding = bytes.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
            m_mark = bytes.left(2);
        } else {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString probe = utf8.decode(bytes); // decodes only when converted
            // An older single-byte file when it is not UTF-8.
            m_encoding = utf8.hasError() ? Encoding::SingleByte : Encoding::Utf8;
            if (m_encoding == Encoding::Utf8 && bytes.startsWith("\xEF\xBB\xBF"))
                m_mark = bytes.left(3);
        }
        QByteArray body = bytes.mid(m_mark.size());
        const int width = unitWidth();
        // A UTF-16 file of an odd length ends in a byte of its own, most
        // often a one-byte line end added by a tool that knows no UTF-16. It
        // is kept apart, at the end, so that no line is read or written
        // across it.
        m_tail = body.right(body.size() % width);
        body.chop(m_tail.size());
        m_lineEnd.clear();
        qsizetype start = 0;
        for (qsizetype i = 0; i < body.size(); i += width) {
            if (!isUnit(body, i, '\n'))
                continue;
            addLine(body.mid(start, i + width - start));
            start = i + width;
        }
        if (start < body.size())
            addLine(body.mid(start));
        if (m_lineEnd.isEmpty())
            m_lineEnd = encodeAscii("\n");
    }

    int unitWidth() const
    {
        return m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE ? 2 : 1;
    }

    bool isUnit(const QByteArray& bytes, qsizetype i, char c) const
    {
        switch (m_encoding) {
        case Encoding::Utf16LE:
            return bytes[i] == c && bytes[i + 1] == 0;
        case Encoding::Utf16BE:
            return bytes[i] == 0 && bytes[i + 1] == c;
        case Encoding::Utf8:
        case Encoding::SingleByte:
            break;
        }
        return bytes[i] == c;
    }

    // The line end a line's bytes close with: CR LF, LF or none.
    QByteArray lineEndOf(const QByteArray& raw) const
    {
        const int width = unitWidth();
        const qsizetype n = raw.size();
        if (n < width || n % width != 0 || !isUnit(raw, n - width, '\n'))
            return {};
        if (n >= 2 * width && isUnit(raw, n - 2 * width, '\r'))
            return raw.right(2 * width);
        return raw.right(width);
    }

    void addLine(const QByteArray& raw)
    {
        const QByteArray end = lineEndOf(raw);
        if (m_lineEnd.isEmpty() && !end.isEmpty())
            m_lineEnd = end; // new lines end as the first line does
        m_lines.append(decode(raw.left(raw.size() - end.size())));
        m_raw.push_back(raw);
    }

    QString decode(const QByteArray& bytes) const
    {
        switch (m_encoding) {
        case Encoding::Utf16LE:
            return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
        case Encoding::Utf16BE:
            return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
        case Encoding::Utf8:
            return QString::fromUtf8(bytes);
        case Encoding::SingleByte:
            break;
        }
        // Windows-1252 keeps every byte.
        QStringDecoder w1252("windows-1252");
        return w1252.isValid() ? QString(w1252.decode(bytes)) : QString::fromLatin1(bytes);
    }

    bool encode(const QString& text, QByteArray* out) const
    {
        switch (m_encoding) {
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            QStringEncoder e(m_encoding == Encoding::Utf16LE ? QStringEncoder::Utf16LE
                                                             : QStringEncoder::Utf16BE);
            *out = e.encode(text);
            return !e.hasError();
        }
        case Encoding::Utf8:
            *out = text.toUtf8();
            return true;
        case Encoding::SingleByte:
            break;
        }
        QStringEncoder e("windows-1252");
        if (!e.isValid())
            e = QStringEncoder(QStringEncoder::Latin1);
        *out = e.encode(text);
        // A character the code page lacks would be written as another one.
        return !e.hasError();
    }

    QByteArray encodeAscii(const char* text) const
    {
        QByteArray out;
        encode(QString::fromLatin1(text), &out);
        return out;
    }

    Encoding m_encoding = Encoding::Utf8;
    QByteArray m_original;
    QByteArray m_mark;
    QByteArray m_tail; // a stray last byte of a UTF-16 file
    QByteArray m_lineEnd = "\n";
    QStringList m_lines;
    std::vector<QByteArray> m_raw;
};

// Replaces the file at path by bytes through a temporary file in the same
// folder renamed over it, keeping its owner, group and mode. A symbolic link
// is followed, so the link stays a link. False, with the file untouched,
// when any step fails, also when the owner or the group cannot be kept.
bool replaceFile(const QString& path, const QByteArray& bytes)
{
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    const QByteArray native = QFile::encodeName(target);
    struct stat old = {};
    const bool existed = ::stat(native.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return false;

    const QFileInfo targetInfo(target);
    QByteArray pattern = QFile::encodeName(targetInfo.absolutePath()) + "/." +
                         QFile::encodeName(targetInfo.fileName()) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    if (ok && existed) {
        // Only what differs is changed: a user may give a file to a group
        // of theirs but not to another owner.
        const uid_t uid = old.st_uid == ::geteuid() ? uid_t(-1) : old.st_uid;
        const gid_t gid = old.st_gid == ::getegid() ? gid_t(-1) : old.st_gid;
        if ((uid != uid_t(-1) || gid != gid_t(-1)) && ::fchown(fd, uid, gid) != 0)
            ok = false;
    }
    // After the owner: changing the owner may clear the set-id bits.
    if (ok)
        ok = ::fchmod(fd, existed ? old.st_mode & 07777 : 0644) == 0;
    if (ok)
        ok = ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::rename(pattern.constData(), native.constData()) == 0;
    if (!ok) {
        ::unlink(pattern.constData());
        return false;
    }
    // The rename itself is made durable with the folder.
    const int dir =
        ::open(QFile::encodeName(targetInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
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

// What a reader finds in a store file: each key, and each value under it as
// readValue gives it (the first section of a key, the first value of a
// name), as a text that tells kinds and contents apart. Keys and names are
// case-folded, as they compare.
using Snapshot = std::map<QString, QString>;

QString signatureOf(const MachineStore::Value& v)
{
    switch (v.kind) {
    case MachineStore::Kind::String:
        return QStringLiteral("string:") + v.text;
    case MachineStore::Kind::ExpandString:
        return QStringLiteral("expand:") + v.text;
    case MachineStore::Kind::Number:
        return QStringLiteral("number:") + QString::number(v.number);
    case MachineStore::Kind::Other:
        break;
    }
    return QStringLiteral("other");
}

QString signatureOf(const QString& data)
{
    MachineStore::Value v;
    if (!decodeValue(data, &v))
        return QStringLiteral("unreadable:") + data;
    // Values of other kinds are compared by their text, which is all there is.
    return v.kind == MachineStore::Kind::Other ? QStringLiteral("other:") + data : signatureOf(v);
}

QString snapshotName(const QString& key, const QString& name)
{
    return key.toCaseFolded() + QLatin1Char('\n') + name.toCaseFolded();
}

Snapshot snapshotOf(const QStringList& lines)
{
    Snapshot snapshot;
    QString key;
    bool shown = false; // a key's later sections are never read
    for (int i = 0; i < lines.size(); ++i) {
        const QString k = keyOf(lines[i]);
        if (!k.isNull()) {
            key = k.toCaseFolded();
            shown = snapshot.emplace(key, QStringLiteral("key")).second;
            continue;
        }
        Entry e;
        if (shown && parseEntry(lines, &i, &e))
            snapshot.emplace(snapshotName(key, e.name), signatureOf(e.data));
    }
    return snapshot;
}

// Writes file's new bytes over path and reads them back. Done only when the
// file reads as a registry export holding exactly expected; otherwise the
// old bytes are put back the same way (or the file is removed when there was
// none) and the write failed.
MachineStore::WriteResult commit(const QString& path, StoreFile& file, bool existed,
                                 const Snapshot& expected)
{
    file.keepSingleByte();
    if (!replaceFile(path, file.bytes()))
        return MachineStore::WriteResult::Failed;
    StoreFile back;
    if (back.read(path) && back.isRegistryExport() && snapshotOf(back.lines()) == expected)
        return MachineStore::WriteResult::Done;
    if (existed)
        replaceFile(path, file.original());
    else
        QFile::remove(path);
    return MachineStore::WriteResult::Failed;
}

} // namespace

QString RegFileMachineStore::defaultPath()
{
    const QString env = qEnvironmentVariable("QUOR_MACHINE_STORE");
    return env.isEmpty() ? QStringLiteral("/etc/quor/registry.reg") : env;
}

bool RegFileMachineStore::readValue(const QString& key, const QString& name, Value& out) const
{
    StoreFile file;
    file.read(m_path);
    const QStringList& lines = file.lines();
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

MachineStore::WriteResult RegFileMachineStore::writeRaw(const QString& key, const QString& name,
                                                        const QString& encoded,
                                                        const Value& expected)
{
    StoreFile file;
    if (!file.read(m_path))
        return WriteResult::Failed;
    if (!file.isRegistryExport())
        return WriteResult::NotAStoreFile;
    const QStringList& lines = file.lines();
    const int start = findKey(lines, normalKey(key));
    if (start < 0)
        return WriteResult::Failed;
    const QString entry =
        (name.isEmpty() ? QStringLiteral("@") : quote(name)) + QLatin1Char('=') + encoded;
    // Every other value as it is, and this one as the caller gave it.
    Snapshot after = snapshotOf(lines);
    after[snapshotName(normalKey(key), name)] = signatureOf(expected);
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
            // The value as it stands already: nothing to write.
            if (e.first == e.last && lines[e.first].trimmed() == entry)
                return WriteResult::Done;
            if (!file.replaceLine(e.first, entry))
                return WriteResult::Failed;
            for (int n = e.last; n > e.first; --n)
                file.removeLine(n);
            return commit(m_path, file, true, after);
        }
        insertAt = e.last + 1;
    }
    if (!file.insertLine(insertAt, entry))
        return WriteResult::Failed;
    return commit(m_path, file, true, after);
}

MachineStore::WriteResult RegFileMachineStore::writeString(const QString& key, const QString& name,
                                                           const QString& text)
{
    // A line break would end the value's line in the file.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return WriteResult::Failed;
    // The store holds text only up to a zero character, as a string value would.
    const qsizetype nul = text.indexOf(QChar(0));
    Value v;
    v.kind = Kind::String;
    v.text = nul < 0 ? text : text.left(nul);
    return writeRaw(key, name, quote(v.text), v);
}

MachineStore::WriteResult RegFileMachineStore::writeNumber(const QString& key, const QString& name,
                                                           quint32 number)
{
    Value v;
    v.kind = Kind::Number;
    v.number = number;
    return writeRaw(key, name, QStringLiteral("dword:%1").arg(number, 8, 16, QLatin1Char('0')), v);
}

MachineStore::WriteResult RegFileMachineStore::createKey(const QString& key)
{
    StoreFile file;
    const bool exists = file.read(m_path);
    // A store that is there but cannot be read is left alone.
    if (!exists && QFileInfo::exists(m_path))
        return WriteResult::Failed;
    if (exists && !file.isRegistryExport())
        return WriteResult::NotAStoreFile;
    const QString k = normalKey(key);
    if (findKey(file.lines(), k) >= 0)
        return WriteResult::Done;
    Snapshot after = snapshotOf(file.lines());
    after.emplace(k.toCaseFolded(), QStringLiteral("key"));
    if (!exists && !file.insertLine(0, QStringLiteral("Windows Registry Editor Version 5.00")))
        return WriteResult::Failed;
    const QStringList& lines = file.lines();
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty() &&
        !file.insertLine(int(lines.size()), QString()))
        return WriteResult::Failed;
    if (!file.insertLine(int(file.lines().size()),
                         QStringLiteral("[HKEY_LOCAL_MACHINE\\") + k + QLatin1Char(']')))
        return WriteResult::Failed;
    return commit(m_path, file, exists, after);
}
