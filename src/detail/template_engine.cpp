/*
 * Reads template text, expands its markers and escapes text for HTML. A caller can check an
 * identifier with isTemplateIdentifier, derive the fallback names with templateCandidates, load a
 * file with readTextLines and pass its lines one at a time to expandMarkers. expandMarkers inserts
 * the looked-up values unescaped, so a lookup whose value is plain text has to run it through
 * escapeHtml itself. The functions keep no state between calls and report failures through
 * RuntimeError::raise.
 */
#include "detail/template_engine.h"

#include "platform/component_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace
{

const QString kOpen = QStringLiteral("<%=");
const QString kClose = QStringLiteral("%>");

[[noreturn]] void raiseOverflow()
{
    RuntimeError::raise(RuntimeError::Overflow, RuntimeError::overflowText());
}

// Windows-1252's characters 0x80 to 0x9F; the rest of the code page is
// Latin-1. Unassigned codes map to U+FFFD.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// One byte gives one UTF-16 unit, so the result is sized up front and filled by index: 0x80 takes
// table entry 0 (U+20AC), 0xE9 passes through as U+00E9. Without the unsigned cast a signed char
// would make such bytes negative and miss the range test.
QString decodeCp1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* data = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        data[i] = (byte >= 0x80 && byte < 0xA0) ? QChar(kCp1252High[byte - 0x80]) : QChar(byte);
    }
    return out;
}

QString decodeTemplateText(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error instead of pending
    // input. One invalid sequence anywhere sends the whole file to the Windows-1252 decoding.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // A template carried over from a system whose code page is
    // Windows-1252.
    return decodeCp1252(bytes);
}

} // namespace

QString escapeHtml(const QString& text)
{
    if (text.size() > kMaxTextPosition)
        raiseOverflow();
    QString out;
    out.reserve(text.size() + text.size() / 8 + 8);
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A single pass over the input keeps the "&" of an entity just written from being escaped
        // again.
        switch (data[i].unicode()) {
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += data[i];
            break;
        }
    }
    // The match is case-sensitive, so "<br>" stays escaped. A literal "&lt;BR&gt;" in the input
    // has become "&amp;lt;BR&amp;gt;" by now and does not match.
    if (out.contains(QLatin1String("&lt;BR&gt;")))
        out.replace(QLatin1String("&lt;BR&gt;"), QLatin1String("<BR>"));
    return out;
}

void expandMarkers(QString& line, const VariableLookup& lookup)
{
    // Each scan starts at the beginning of the line. The text before the
    // marker just replaced held no "<%=", so a new one can begin no earlier
    // than two characters before the replacement ("<%" followed by a value
    // that starts with "="): searching from there finds what a search from
    // the start would, without going over the same text again.
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = line.indexOf(kOpen, from);
        if (open < 0)
            return;
        // open counts from 0: 32766 is position 32767 and still passes, 32767 raises, even if that
        // marker is never closed.
        if (open + 1 > kMaxTextPosition)
            raiseOverflow();
        const qsizetype close = line.indexOf(kClose, open);
        if (close < 0)
            return;
        // "%>" cannot overlap the opening: "<%=" holds no "%>".
        const qsizetype nameStart = open + kOpen.size();
        const QString name = line.mid(nameStart, close - nameStart);
        // lookup runs before the line changes, so if it throws, the marker is still in place.
        line.replace(open, close + kClose.size() - open, lookup(name));
        // With "<%<%=A%>" and "=B%>" as the value of A, open is 2 and the line becomes "<%=B%>";
        // stepping back to 0 finds the new marker.
        from = std::max<qsizetype>(0, open - 2);
    }
}

// Each cut works on the result of the one before: "A-1-2" gives "A-1-2", "A-1", "A", while "A-1"
// gives "A-1", "A", "A".
QStringList templateCandidates(const QString& identifier)
{
    QStringList out{identifier};
    QString id = identifier;
    for (int cut = 0; cut < 2; ++cut) {
        const qsizetype dash = id.lastIndexOf(QLatin1Char('-'));
        if (dash >= 0)
            id.truncate(dash);
        out.append(id);
    }
    return out;
}

// Cutting an identifier adds no characters, so the candidates of an accepted one are accepted too.
bool isTemplateIdentifier(const QString& identifier)
{
    for (const QChar c : identifier) {
        if (c == u'\\' || c == u'/' || c == u':' || c == u'\0')
            return false;
    }
    return true;
}

QStringList readTextLines(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::PermissionsError)
            RuntimeError::raise(70, QStringLiteral("Permission denied: ") + path);
        RuntimeError::raise(RuntimeError::PathFileAccess,
                            QStringLiteral("Path/File access error: ") + path);
    }
    const QByteArray bytes = file.readAll();
    // readAll cannot report a failure itself; without this test a partly read file would pass for
    // a complete one.
    if (file.error() != QFileDevice::NoError)
        RuntimeError::raise(RuntimeError::PathFileAccess,
                            QStringLiteral("Path/File access error: ") + path);
    const QString text = decodeTemplateText(bytes);

    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // Skipping the LF of a CR LF pair keeps it from ending a second, empty line: "a\r\n\nb"
        // gives "a", "", "b".
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // After a final line end start equals n, so "a\n" gives one line, not two.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString findSubfolderNoCase(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(name)).isDir())
        return dir.filePath(name);
    // Sorting by name makes the choice repeatable when several folders differ from name in case
    // alone.
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}
