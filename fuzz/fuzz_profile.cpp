// The INI reader and writer (Profile) over any file. The input is the
// file's bytes, then, after partSeparator, the write as UTF-8 lines: the
// section, the key and the value. The properties:
//  - a write of a plain section, key and value reads back, as the reader
//    gives a value (without the blanks around it and one pair of enclosing
//    quotes, cut to maxValueLength);
//  - every other key of the file reads as before (each section and key
//    found in the file is asked before and after);
//  - only the written line changes: the bytes before and after it stay as
//    they were, and the same write once more changes no byte.

#include "fuzz_support.h"

#include "platform/profile.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <utility>
#include <vector>

namespace
{

const QString kMissing = QStringLiteral("\x01missing\x01");

QString textOf(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// Every section and key of the file, roughly: each key is asked in each
// section, which covers the ones really there.
std::vector<std::pair<QString, QString>> namesOf(const QString& text)
{
    QStringList sections, keys;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            if (sections.size() < 4)
                sections << t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
        } else if (t.contains(QLatin1Char('=')) && !t.startsWith(QLatin1Char(';'))) {
            if (keys.size() < 8)
                keys << t.left(t.indexOf(QLatin1Char('='))).trimmed();
        }
    }
    std::vector<std::pair<QString, QString>> out;
    for (const QString& section : sections)
        for (const QString& key : keys)
            out.emplace_back(section, key);
    return out;
}

bool plainName(const QString& name)
{
    return !name.isEmpty() && name.trimmed() == name && !name.contains(QLatin1Char('\n')) &&
           !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('=')) &&
           !name.contains(QLatin1Char('[')) && !name.contains(QLatin1Char(']')) &&
           !name.startsWith(QLatin1Char(';'));
}

// The value as the reader gives it back.
QString readForm(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value.left(Profile::maxValueLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CurrentInput input(data, size);
    static const QString path = fuzz::scratchFolder() + QStringLiteral("/options.ini");
    const std::vector<QByteArray> parts = fuzz::splitParts(data, size, 2);
    const QByteArray before = parts[0];
    fuzz::writeFile(path, before);
    const QStringList write =
        parts.size() > 1 ? QString::fromUtf8(parts[1]).split(QLatin1Char('\n')) : QStringList();
    const QString section = write.value(0, QStringLiteral("Options"));
    const QString key = write.value(1, QStringLiteral("MaxRead"));
    const QString value = write.value(2, QStringLiteral("500"));

    const auto names = namesOf(textOf(before));
    QStringList old;
    for (const auto& [s, k] : names)
        old << Profile::readString(path, s, k, kMissing);

    const bool plain = plainName(section) && plainName(key) && !value.contains(QLatin1Char('\n')) &&
                       !value.contains(QLatin1Char('\r'));
    if (!plain) {
        // Names that cannot stand in the file: nothing to check but that the
        // reader and writer cope.
        Profile::writeString(path, section, key, value);
        Profile::readString(path, section, key, kMissing);
        return 0;
    }
    // A write the file's encoding cannot hold (a name or value outside
    // Windows-1252 in a Windows-1252 file) is refused, and the file kept.
    if (!Profile::writeString(path, section, key, value)) {
        FUZZ_CHECK(fuzz::readFile(path) == before, "a refused write keeps the file",
                   QStringLiteral("the file changed"));
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(before);
        Q_UNUSED(decoded);
        FUZZ_CHECK(utf8.hasError(), "only a write the file cannot hold is refused",
                   QStringLiteral("[%1] %2 = %3 refused in a UTF-8 file")
                       .arg(fuzz::shown(section), fuzz::shown(key), fuzz::shown(value)));
        return 0;
    }
    const QByteArray after = fuzz::readFile(path);
    const QString back = Profile::readString(path, section, key, kMissing);
    FUZZ_CHECK(
        back == readForm(value), "write reads back",
        QStringLiteral("[%1] %2 written %3 reads %4")
            .arg(fuzz::shown(section), fuzz::shown(key), fuzz::shown(value), fuzz::shown(back)));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& [s, k] = names[i];
        if (s.compare(section, Qt::CaseInsensitive) == 0 &&
            k.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        const QString now = Profile::readString(path, s, k, kMissing);
        FUZZ_CHECK(now == old[qsizetype(i)], "other values kept",
                   QStringLiteral("[%1] %2 was %3, is %4")
                       .arg(fuzz::shown(s), fuzz::shown(k), fuzz::shown(old[qsizetype(i)]),
                            fuzz::shown(now)));
    }

    // Only the written line differs: what lies between the bytes both files
    // begin with and those both end with holds at most one line end of the
    // old file (the line replaced) and three of the new (a blank line, a new
    // section and its key).
    // A last line without a line end gets one when a line follows it; a
    // line added inside the file leaves the last line as it was.
    // A write that leaves a single-byte file valid UTF-8 keeps it single
    // byte with a comment line at its top: that line is the write's too.
    static const QByteArray singleByteMark("; Windows-1252 text \xab\xbb");
    QByteArray kept = after;
    if (kept.startsWith(singleByteMark) && !before.startsWith(singleByteMark))
        kept = kept.mid(kept.indexOf('\n') + 1);
    const QByteArray lined =
        before.isEmpty() || before.endsWith('\n') || !kept.endsWith('\n') ? before : before + '\n';
    qsizetype head = 0;
    while (head < lined.size() && head < kept.size() && lined[head] == kept[head])
        ++head;
    qsizetype tail = 0;
    while (tail < lined.size() - head && tail < kept.size() - head &&
           lined[lined.size() - 1 - tail] == kept[kept.size() - 1 - tail])
        ++tail;
    const QByteArray oldMiddle = lined.mid(head, lined.size() - head - tail);
    const QByteArray newMiddle = kept.mid(head, kept.size() - head - tail);
    FUZZ_CHECK(oldMiddle.count('\n') <= 1 && newMiddle.count('\n') <= 3, "rest of the file kept",
               QStringLiteral("%1 became %2").arg(fuzz::shown(oldMiddle), fuzz::shown(newMiddle)));

    FUZZ_CHECK(Profile::writeString(path, section, key, value), "second write changes nothing",
               QStringLiteral("the write failed"));
    FUZZ_CHECK(fuzz::readFile(path) == after, "second write changes nothing",
               QStringLiteral("the file changed again"));
    return 0;
}
