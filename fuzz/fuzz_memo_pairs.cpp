// The memo's name/value pairs over any bytes. The input is a memo's bytes,
// read three ways: as the table's Windows-1252 bytes, as UTF-8 text (which
// brings characters beyond Latin-1 in) and as UTF-16 units (which bring lone
// surrogates and every control character in). Each of the two
// direct readers of plain memos must answer as the reader it stands in for:
//  - readPlainWindows1252BlobPairs against readPlainBlobPairs of the bytes'
//    decoding: the same answer and, where true, equal pairs;
//  - readPlainBlobPairs against the document reader: where it answers, the
//    pairs InitBlobData's dictionary holds after readBlobPairs (names upper
//    case, the first of a name kept), which wrote no failure line.
// The document reader, for its part, may hand over pairs and write failure
// lines, and nothing else.

#include "fuzz_support.h"

#include "detail/local_event_source.h"
#include "platform/component_error.h"
#include "platform/dictionary.h"
#include "platform/foxpro_format.h"
#include "platform/xml.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{

using Pairs = QList<QPair<QString, QString>>;

QString shownPairs(const Pairs& pairs)
{
    QStringList out;
    for (const auto& [name, value] : pairs)
        out << name + QLatin1Char('=') + value;
    return fuzz::shown(out.join(QLatin1Char(';')));
}

// The pairs of readBlobPairs as InitBlobData's dictionary keeps them, and
// whether it wrote a failure line.
Pairs documentPairs(const QString& memo, bool& failed)
{
    static const std::unique_ptr<XmlDocument> parser = createXmlDocument();
    QStringList lines;
    FailureTrap trap([&](const QString& line) { lines.append(line); },
                     QStringLiteral("ERROR 330 - "));
    Dictionary held;
    readBlobPairs(
        *parser, memo,
        [&](const QString& n, const QString& v) { held.addIfMissing(n.toUpper(), v); }, trap);
    failed = !lines.isEmpty();
    Pairs pairs;
    for (const QString& key : held.Keys())
        pairs.append({key, held.value(key)});
    return pairs;
}

void checkText(const QString& memo)
{
    // One list for every input, as one serves every event of an export:
    // what an earlier memo left in it must not show.
    static Pairs plain;
    if (!readPlainBlobPairs(memo, plain)) {
        bool failed = false;
        documentPairs(memo, failed);
        return;
    }
    bool failed = false;
    const Pairs expected = documentPairs(memo, failed);
    FUZZ_CHECK(!failed, "equal pairs",
               QStringLiteral("the document reader failed where the direct one read %1")
                   .arg(shownPairs(plain)));
    FUZZ_CHECK(plain == expected, "equal pairs",
               QStringLiteral("direct %1 against document %2")
                   .arg(shownPairs(plain), shownPairs(expected)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CurrentInput input(data, size);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    static Pairs fromText;
    static Pairs fromBytes;
    const QString decoded = foxpro::windows1252ToUnicode(bytes.constData(), bytes.size());
    const bool text = readPlainBlobPairs(decoded, fromText);
    const bool direct = readPlainWindows1252BlobPairs(bytes, fromBytes);
    FUZZ_CHECK(
        direct == text, "equal pairs",
        QStringLiteral("the byte reader answers %1, the text reader %2").arg(direct).arg(text));
    if (text)
        FUZZ_CHECK(fromBytes == fromText, "equal pairs",
                   QStringLiteral("bytes %1 against text %2")
                       .arg(shownPairs(fromBytes), shownPairs(fromText)));
    checkText(decoded);
    checkText(QString::fromUtf8(bytes));
    QString units(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(units.data(), bytes.constData(), std::size_t(units.size()) * 2);
    checkText(units);
    return 0;
}
