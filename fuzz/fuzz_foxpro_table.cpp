// The FoxPro table and memo reader over any bytes: the input is a table
// (.DBF), optionally followed by partSeparator and its memo file (.FPT).
// Besides never failing other than by ComponentError, the reader's ways of
// giving the same bytes must agree:
//  - the bulk read (fieldLayout and readRecords) against goRecord and bytes,
//    record by record and field by field;
//  - copyFieldBytes against bytes: where it copies, it copies what bytes
//    gives (for a memo field of any kind, that is the memo, so it must not
//    copy);
//  - the date pass dateTimeKeys against the record-by-record pass of the
//    base class, which goes through dateTimeText.

#include "fuzz_support.h"

#include "platform/component_error.h"
#include "platform/xbase.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace
{

// Enough records to reach past a window's first record and into the
// second window for short records, while one input stays fast.
constexpr std::int32_t kMostRecords = 2000;

// The date key of 10000-01-01 00:00:00, the first moment past the last day a
// date-time text can hold. A key from there on is a failure of its own.
constexpr std::int64_t kFirstKeyPastTheLastDay = 253402300800000;

bool isMemoKind(char type)
{
    return type == 'M' || type == 'G' || type == 'P' || type == 'W';
}

void checkTable(XbaseTable& table)
{
    const std::int32_t count = table.recordCount();
    FUZZ_CHECK(count >= 0, "record count", QString::number(count));
    const int fields = table.fieldCount();
    const std::uint32_t length = table.recordLength();
    FUZZ_CHECK(length >= 1, "record length", QString::number(length));
    std::vector<XbaseTable::FieldLayout> layouts;
    for (int f = 0; f < fields; ++f) {
        const auto layout = table.fieldLayout(f);
        FUZZ_CHECK(layout.has_value(), "field layout", QString::number(f));
        FUZZ_CHECK(layout->type == table.fieldType(f), "field layout",
                   QStringLiteral("type of field %1").arg(f));
        FUZZ_CHECK(std::uint64_t(layout->offset) + layout->length <= length, "field layout",
                   QStringLiteral("field %1 at %2+%3 outside %4")
                       .arg(f)
                       .arg(layout->offset)
                       .arg(layout->length)
                       .arg(length));
        FUZZ_CHECK(table.fieldIndex(table.fieldName(f)) <= f, "field index",
                   QStringLiteral("field %1").arg(f));
        layouts.push_back(*layout);
    }

    const std::int32_t records = std::min(count, kMostRecords);
    std::vector<char> bulk(std::size_t(std::max(records, 1)) * length);
    const std::int32_t read = table.readRecords(1, records, bulk.data());
    FUZZ_CHECK(read == records, "bulk read",
               QStringLiteral("%1 of %2 records").arg(read).arg(records));

    for (std::int32_t r = 1; r <= records; ++r) {
        FUZZ_CHECK(table.goRecord(RecordNumber(r)), "record within count",
                   QStringLiteral("record %1 of %2").arg(r).arg(count));
        const char* record = bulk.data() + std::size_t(r - 1) * length;
        FUZZ_CHECK(table.isDeleted() == (record[0] == '*'), "deleted mark",
                   QStringLiteral("record %1").arg(r));
        for (int f = 0; f < fields; ++f) {
            const XbaseTable::FieldLayout& layout = layouts[std::size_t(f)];
            const QByteArray stored(record + layout.offset, qsizetype(layout.length));
            QByteArray value;
            bool readable = true;
            try {
                value = table.bytes(f);
            } catch (const ComponentError&) {
                readable = false;
            }
            FUZZ_CHECK(readable || isMemoKind(layout.type), "record bytes agree",
                       QStringLiteral("bytes of field %1 of record %2 threw").arg(f).arg(r));
            // A value read as blank may be one that _NullFlags marks null.
            if (readable && !isMemoKind(layout.type))
                FUZZ_CHECK(value == stored || (layout.nullable && value.isEmpty()),
                           "record bytes agree",
                           QStringLiteral("field %1 of record %2: %3 against %4")
                               .arg(f)
                               .arg(r)
                               .arg(fuzz::shown(value), fuzz::shown(stored)));

            std::vector<char> copied(layout.length + 1, '\x55');
            bool copiedAny = false;
            try {
                copiedAny = table.copyFieldBytes(f, copied.data(), layout.length);
            } catch (const ComponentError&) {
                FUZZ_CHECK(false, "copied bytes agree",
                           QStringLiteral("copyFieldBytes of field %1 threw").arg(f));
            }
            if (copiedAny)
                FUZZ_CHECK(
                    readable && value == QByteArray(copied.data(), qsizetype(layout.length)),
                    isMemoKind(layout.type) ? "copied bytes of a memo field" : "copied bytes agree",
                    QStringLiteral("field %1 (%2) of record %3: copied %4, bytes %5")
                        .arg(f)
                        .arg(QLatin1Char(layout.type))
                        .arg(r)
                        .arg(fuzz::shown(QByteArray(copied.data(), qsizetype(layout.length))),
                             fuzz::shown(value)));

            // Each of the other readers may refuse the value; none may crash.
            try {
                if (layout.type == 'T' || layout.type == 'D')
                    table.dateTimeText(f);
                if (layout.type == 'I' || layout.type == 'N' || layout.type == 'F')
                    table.intValue(f);
            } catch (const ComponentError&) {
            }
        }
        table.decode(QByteArray(record, qsizetype(length)));
    }

    // The date pass asks for two records past the end, which are missing.
    for (int f = 0; f < fields; ++f) {
        const char type = layouts[std::size_t(f)].type;
        if (type != 'T' && type != 'D')
            continue;
        const std::int32_t asked = records + 2;
        std::vector<std::int64_t> fast(static_cast<std::size_t>(asked));
        std::vector<std::int64_t> slow(fast.size());
        try {
            table.dateTimeKeys(f, 1, asked, fast.data());
            table.XbaseTable::dateTimeKeys(f, 1, asked, slow.data());
        } catch (const ComponentError& e) {
            FUZZ_CHECK(false, "date keys agree",
                       QStringLiteral("the pass over field %1 threw %2").arg(f).arg(e.number()));
        }
        for (std::int32_t i = 0; i < asked; ++i)
            FUZZ_CHECK(fast[std::size_t(i)] == slow[std::size_t(i)],
                       fast[std::size_t(i)] >= kFirstKeyPastTheLastDay
                           ? "date key past the last day"
                           : "date keys agree",
                       QStringLiteral("field %1 of record %2: %3 against %4 of its text")
                           .arg(f)
                           .arg(i + 1)
                           .arg(fast[std::size_t(i)])
                           .arg(slow[std::size_t(i)]));
    }
    char16_t characters[256];
    table.singleByteCharacters(characters);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CurrentInput input(data, size);
    static const QString tablePath = fuzz::scratchFolder() + QStringLiteral("/QUOR_LOG.DBF");
    static const QString memoPath = fuzz::scratchFolder() + QStringLiteral("/QUOR_LOG.FPT");
    const std::vector<QByteArray> parts = fuzz::splitParts(data, size, 2);
    fuzz::writeFile(tablePath, parts[0]);
    if (parts.size() > 1)
        fuzz::writeFile(memoPath, parts[1]);
    else
        QFile::remove(memoPath);

    static const std::unique_ptr<XbaseLibrary> library = makeFoxProLibrary();
    std::unique_ptr<XbaseTable> table;
    try {
        table = library->open(tablePath);
    } catch (const ComponentError&) {
        return 0;
    }
    try {
        checkTable(*table);
    } catch (const ComponentError& e) {
        fuzz::fail("only documented failures",
                   QStringLiteral("ComponentError %1 outside a documented call: %2")
                       .arg(e.number())
                       .arg(e.description()));
    }
    return 0;
}
