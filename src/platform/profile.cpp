#include "platform/profile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The options file as it was read: each line's text, and each line's bytes
// as they stand in the file with the line end they close with. A write
// replaces or adds the bytes of one line and nothing else, so the encoding,
// a byte order mark, the line ends (also a CR CR LF a tool left) and every
// other byte stay as they were.
class IniFile
{
public:
    // False when the file cannot be opened or read.
    bool read(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return false;
        split(bytes);
        return true;
    }

    const QStringList& lines() const { return m_lines; }

    // Each false, with nothing changed, when text cannot be written in the
    // file's encoding.
    bool replaceLine(qsizetype index, const QString& text)
    {
        QByteArray bytes;
        if (!encode(text, &bytes))
            return false;
        const auto at = std::size_t(index);
        m_lines[index] = text;
        m_raw[at] = bytes + lineEndOf(m_raw[at]);
        return true;
    }
    bool insertLine(qsizetype index, const QString& text)
    {
        QByteArray bytes;
        if (!encode(text, &bytes))
            return false;
        const auto at = std::size_t(index);
        if (at == m_raw.size() && !m_raw.empty() && lineEndOf(m_raw.back()).isEmpty()) {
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

    QByteArray bytes() const
    {
        QByteArray out = m_mark;
        for (const QByteArray& line : m_raw)
            out += line;
        return out;
    }

    // A single-byte file is told from UTF-8 only by a byte UTF-8 does not
    // allow. When a change removed the last such byte while others above
    // 0x7F stay (Windows-1252 text that happens to be valid UTF-8), the next
    // read would take the file for UTF-8 and change those values. A comment
    // line at the top then keeps it single-byte.
    void keepSingleByte()
    {
        if (!m_singleByte)
            return;
        const QByteArray now = bytes();
        if (std::none_of(now.begin(), now.end(), [](char c) { return uchar(c) > 0x7F; }))
            return;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString probe = utf8.decode(now);
        // "«»" are bytes 0xAB and 0xBB there, which UTF-8 never has after a blank.
        if (!utf8.hasError())
            insertLine(0, QStringLiteral("; Windows-1252 text \u00ab\u00bb"));
    }

private:
    void split(const QByteArray& bytes)
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString probe = utf8.decode(bytes); // decodes only when converted
        // Files written by older tools are single-byte. One that begins
        // with the UTF-8 byte order mark says it is UTF-8, whatever stray
        // byte a line holds: its mark stays first, and no write turns it
        // into a single-byte file.
        m_singleByte = utf8.hasError() && !bytes.startsWith("\xEF\xBB\xBF");
        m_mark = !m_singleByte && bytes.startsWith("\xEF\xBB\xBF") ? bytes.left(3) : QByteArray();
        const QByteArray body = bytes.mid(m_mark.size());
        qsizetype start = 0;
        for (qsizetype i = body.indexOf('\n'); i >= 0; i = body.indexOf('\n', start)) {
            addLine(body.mid(start, i + 1 - start));
            start = i + 1;
        }
        if (start < body.size())
            addLine(body.mid(start));
    }

    // The line end a line's bytes close with: LF with the CRs before it, or
    // none.
    static QByteArray lineEndOf(const QByteArray& raw)
    {
        if (!raw.endsWith('\n'))
            return {};
        qsizetype n = raw.size() - 1;
        while (n > 0 && raw[n - 1] == '\r')
            --n;
        return raw.mid(n);
    }

    void addLine(const QByteArray& raw)
    {
        const QByteArray end = lineEndOf(raw);
        if (m_lines.isEmpty() && !end.isEmpty())
            m_lineEnd = end; // new lines end as the first line does
        m_lines.append(decode(raw.left(raw.size() - end.size())));
        m_raw.push_back(raw);
    }

    QString decode(const QByteArray& bytes) const
    {
        if (!m_singleByte) {
            // A line's own bytes: one that begins with the bytes of U+FEFF
            // keeps that character (the file's mark is set apart already).
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                          QStringDecoder::Flag::ConvertInitialBom);
            return utf8.decode(bytes);
        }
        // Latin-1 differs from Windows-1252 only in 0x80-0x9F, where it is
        // still lossless.
        QStringDecoder w1252("windows-1252");
        return w1252.isValid() ? QString(w1252.decode(bytes)) : QString::fromLatin1(bytes);
    }

    bool encode(const QString& text, QByteArray* out) const
    {
        if (!m_singleByte) {
            QStringEncoder e(QStringEncoder::Utf8);
            *out = e.encode(text);
            return !e.hasError();
        }
        QStringEncoder e("windows-1252");
        if (!e.isValid())
            e = QStringEncoder(QStringEncoder::Latin1);
        *out = e.encode(text);
        // A character the code page lacks would be written as another one.
        return !e.hasError();
    }

    bool m_singleByte = false;
    QByteArray m_mark;
    QByteArray m_lineEnd = "\n";
    QStringList m_lines;
    std::vector<QByteArray> m_raw;
};

// The section a line opens, or a null string when it opens none.
QString sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return {};
    return t.mid(1, close - 1).trimmed();
}

// Splits "key=value"; false for lines without '=' or comment lines.
bool splitEntry(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return true;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString unquote(QString value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value;
}

// The file a write replaces: path itself, or the file a symbolic link at
// path points to (also one not there yet), so that the link stays a link.
QString writeTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Replaces target by bytes through a temporary file in its folder renamed
// over it, with the old mode; the data and the rename are on disk before it
// returns. False, with the file untouched, when a step fails.
bool replaceFile(const QString& target, const QByteArray& bytes)
{
    const QByteArray native = QFile::encodeName(target);
    struct stat old = {};
    const bool existed = ::stat(native.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return false;
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray pattern = folder + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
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
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

namespace Profile
{

QString readString(const QString& file, const QString& section, const QString& key,
                   const QString& defaultValue)
{
    IniFile ini;
    ini.read(file);
    bool inSection = false;
    for (const QString& line : ini.lines()) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = sameName(s, section);
            continue;
        }
        QString k, v;
        if (inSection && splitEntry(line, &k, &v) && sameName(k, key))
            return unquote(v).left(maxValueLength);
    }
    return defaultValue.left(maxValueLength);
}

bool writeString(const QString& file, const QString& section, const QString& key,
                 const QString& value)
{
    IniFile ini;
    // A file that is there but cannot be read would be replaced by the one
    // key: keep it and report the write as failed.
    if (!ini.read(file) && QFileInfo::exists(file))
        return false;
    // A line break would end the line early and leave the rest as a line
    // of its own.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
        key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')))
        return false;
    const QString entry = key + QLatin1Char('=') + value;
    const QStringList& lines = ini.lines();

    qsizetype sectionStart = -1; // index of the section's header line
    qsizetype insertAt = -1;     // after the section's last non-blank line
    qsizetype found = -1;
    for (qsizetype i = 0; i < lines.size() && found < 0; ++i) {
        const QString s = sectionOf(lines[i]);
        if (!s.isNull()) {
            if (sectionStart >= 0)
                break;
            if (sameName(s, section)) {
                sectionStart = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        QString k, v;
        if (splitEntry(lines[i], &k, &v) && sameName(k, key))
            found = i;
        else if (!lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    }
    bool ok = true;
    if (found >= 0) {
        // The line as it stands already: not a byte to change.
        if (lines[found].trimmed() == entry)
            return true;
        ok = ini.replaceLine(found, entry);
    } else if (sectionStart >= 0) {
        ok = ini.insertLine(insertAt, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            ok = ini.insertLine(lines.size(), QString());
        ok = ok && ini.insertLine(lines.size(), QLatin1Char('[') + section + QLatin1Char(']')) &&
             ini.insertLine(lines.size(), entry);
    }
    if (!ok)
        return false;
    ini.keepSingleByte();
    return replaceFile(writeTarget(file), ini.bytes());
}

} // namespace Profile
