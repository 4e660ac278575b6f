// The machine store file over any bytes, and a write into it. The input is
// the file's bytes, then, after partSeparator, the write as UTF-8 lines: the
// key, the value's name and its text (a text "dword:N" with N in hex writes
// a number, a key that starts with "+" creates the key instead). The
// properties are those of a write the caller can trust:
//  - a write that says Done reads back: the value reads as written;
//  - every other value of the file reads as before (each key and name found
//    in the file is asked before and after);
//  - a write that fails, or writes what the file holds already, leaves the
//    file byte for byte.

#include "fuzz_support.h"

#include "platform/reg_file_machine_store.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace
{

using Value = MachineStore::Value;

// The file's text, decoded as the store decodes it, for finding names.
QString textOf(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder w1252("windows-1252");
    return w1252.isValid() ? QString(w1252.decode(bytes)) : QString::fromLatin1(bytes);
}

// Every key section and every value name of the file, roughly: each name
// under each key is asked, which covers the ones really there.
std::vector<std::pair<QString, QString>> namesOf(const QString& text)
{
    static const QRegularExpression keyLine(QStringLiteral("^\\s*\\[([^\\r\\n]*)\\]\\s*$"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression valueName(
        QStringLiteral("^\\s*(?:\"((?:[^\"\\\\\\r\\n]|\\\\.)*)\"|(@))\\s*="),
        QRegularExpression::MultilineOption);
    QStringList keys, names;
    for (auto it = keyLine.globalMatch(text); it.hasNext() && keys.size() < 4;)
        keys << it.next().captured(1);
    for (auto it = valueName.globalMatch(text); it.hasNext() && names.size() < 8;) {
        const auto match = it.next();
        QString name = match.captured(1);
        static const QRegularExpression escaped(QStringLiteral("\\\\(.)"));
        name.replace(escaped, QStringLiteral("\\1"));
        names << (match.captured(2).isEmpty() ? name : QString());
    }
    std::vector<std::pair<QString, QString>> out;
    for (const QString& key : keys)
        for (const QString& name : names)
            out.emplace_back(key, name);
    return out;
}

QString shownValue(const std::optional<Value>& v)
{
    if (!v)
        return QStringLiteral("(none)");
    return QStringLiteral("kind %1 text %2 number %3")
        .arg(int(v->kind))
        .arg(fuzz::shown(v->text))
        .arg(v->number);
}

bool sameValue(const std::optional<Value>& a, const std::optional<Value>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->kind == b->kind && a->text == b->text && a->number == b->number);
}

std::optional<Value> read(const RegFileMachineStore& store, const QString& key, const QString& name)
{
    Value v;
    if (!store.readValue(key, name, v))
        return std::nullopt;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CurrentInput input(data, size);
    static const QString path = fuzz::scratchFolder() + QStringLiteral("/registry.reg");
    const std::vector<QByteArray> parts = fuzz::splitParts(data, size, 2);
    const QByteArray before = parts[0];
    fuzz::writeFile(path, before);
    const QStringList write =
        parts.size() > 1 ? QString::fromUtf8(parts[1]).split(QLatin1Char('\n')) : QStringList();
    QString key = write.value(0, QStringLiteral("SOFTWARE\\Quor\\LogViewer"));
    const QString name = write.value(1, QStringLiteral("DSN"));
    const QString text = write.value(2, QStringLiteral("events"));

    RegFileMachineStore store(path);
    const auto names = namesOf(textOf(before));
    std::vector<std::optional<Value>> old;
    for (const auto& [k, n] : names)
        old.push_back(read(store, k, n));

    std::optional<Value> written;
    MachineStore::WriteResult result;
    const bool creating = key.startsWith(QLatin1Char('+'));
    bool number = false;
    if (creating) {
        key = key.mid(1);
        result = store.createKey(key);
    } else if (text.startsWith(QLatin1String("dword:"))) {
        Value v;
        v.kind = MachineStore::Kind::Number;
        v.number = text.mid(6).toUInt(&number, 16);
        if (!number)
            v.number = 0;
        number = true;
        written = v;
        result = store.writeNumber(key, name, v.number);
    } else {
        Value v;
        v.kind = MachineStore::Kind::String;
        const qsizetype nul = text.indexOf(QChar(0));
        v.text = nul < 0 ? text : text.left(nul);
        written = v;
        result = store.writeString(key, name, text);
    }
    const QByteArray after = fuzz::readFile(path);

    if (result != MachineStore::WriteResult::Done) {
        FUZZ_CHECK(after == before, "failed write leaves the file",
                   QStringLiteral("result %1, %2 bytes became %3")
                       .arg(int(result))
                       .arg(before.size())
                       .arg(after.size()));
        return 0;
    }
    if (written) {
        const std::optional<Value> back = read(store, key, name);
        FUZZ_CHECK(
            sameValue(back, written), "write reads back",
            QStringLiteral("wrote %1 to %2 %3, reads %4")
                .arg(shownValue(written), fuzz::shown(key), fuzz::shown(name), shownValue(back)));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& [k, n] = names[i];
        // The written value itself, under any spelling of its key.
        if (written && n.compare(name, Qt::CaseInsensitive) == 0 &&
            sameValue(read(store, k, n), read(store, key, name)))
            continue;
        if (written && n.compare(name, Qt::CaseInsensitive) == 0 && !old[i])
            continue;
        const std::optional<Value> now = read(store, k, n);
        FUZZ_CHECK(sameValue(now, old[i]), "other values kept",
                   QStringLiteral("%1 %2 was %3, is %4 after writing %5 %6")
                       .arg(fuzz::shown(k), fuzz::shown(n), shownValue(old[i]), shownValue(now),
                            fuzz::shown(key), fuzz::shown(name)));
    }

    // The same write again finds the file holding it already.
    const MachineStore::WriteResult again = creating ? store.createKey(key)
                                            : number ? store.writeNumber(key, name, written->number)
                                                     : store.writeString(key, name, text);
    FUZZ_CHECK(again == MachineStore::WriteResult::Done, "second write changes nothing",
               QStringLiteral("result %1").arg(int(again)));
    FUZZ_CHECK(fuzz::readFile(path) == after, "second write changes nothing",
               QStringLiteral("the file changed again"));
    return 0;
}
