// The local store's bulk paths over any table: the input is a table (.DBF),
// then, after partSeparator, its memo file (.FPT), then the data positions
// to read, two bytes each (little-endian, taken modulo the row count plus
// five, from -2 on, so that positions before and past the list come up too).
// Without a third part every row is read, forwards. The bulk paths must give
// exactly what the record-by-record ones give:
//  - ReadRows against ReadRow, values and debug lines alike;
//  - ReadValue against ReadRow, column by column;
//  - ReadEventTimes against ReadDateKeys, and both against the date of the
//    row (CurrentRowDate) wherever that date can be read.

#include "fuzz_support.h"

#include "platform/component_error.h"
#include "store/code_words.h"
#include "store/local_log_store.h"

#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <map>
#include <vector>

namespace
{

constexpr std::int32_t kMostPositions = 200;
// The date key of 10000-01-01 00:00:00, the first moment past the last day a
// date-time text can hold. A key from there on is a failure of its own.
constexpr std::int64_t kFirstKeyPastTheLastDay = 253402300800000;

QString joined(const LocalRowValues& values)
{
    QStringList parts;
    for (const QString& value : values)
        parts << value;
    return parts.join(QLatin1Char('|'));
}

CodeWords words()
{
    return codeWordsFrom([](long id) { return QStringLiteral("s%1").arg(id); });
}

std::vector<std::int32_t> positionsOf(const std::vector<QByteArray>& parts, std::int32_t rows)
{
    std::vector<std::int32_t> positions;
    if (parts.size() < 3) {
        for (std::int32_t p = 1; p <= std::min(rows, kMostPositions); ++p)
            positions.push_back(p);
        return positions;
    }
    const QByteArray& bytes = parts[2];
    for (qsizetype i = 0; i + 1 < bytes.size() && positions.size() < kMostPositions; i += 2) {
        const auto raw = std::int32_t(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
        positions.push_back(raw % (rows + 5) - 2);
    }
    return positions;
}

void checkStore(LocalLogStore& store, QStringList& lines, const std::vector<QByteArray>& parts)
{
    const std::int32_t rows = std::max(0, store.RecordCount() - store.FirstRecord());
    const std::vector<std::int32_t> positions = positionsOf(parts, rows);

    lines.clear();
    QStringList expected;
    std::vector<QDateTime> dates;
    for (const std::int32_t p : positions) {
        LocalRowValues values;
        store.ReadRow(StorePosition(p), values);
        expected << joined(values);
        dates.push_back(store.CurrentRowDate());
    }
    const QStringList expectedLines = lines;

    lines.clear();
    QStringList got;
    qsizetype next = 0;
    store.ReadRows(positions.data(), qsizetype(positions.size()),
                   [&](qsizetype index, const LocalRowValues& values) {
                       FUZZ_CHECK(index == next, "bulk rows agree",
                                  QStringLiteral("row %1 handed over as %2").arg(next).arg(index));
                       ++next;
                       got << joined(values);
                   });
    FUZZ_CHECK(next == qsizetype(positions.size()), "bulk rows agree",
               QStringLiteral("%1 of %2 rows").arg(next).arg(positions.size()));
    for (qsizetype i = 0; i < got.size(); ++i)
        FUZZ_CHECK(got[i] == expected[i], "bulk rows agree",
                   QStringLiteral("position %1: %2 against %3")
                       .arg(positions[std::size_t(i)])
                       .arg(fuzz::shown(got[i]), fuzz::shown(expected[i])));
    FUZZ_CHECK(lines == expectedLines, "bulk rows agree",
               QStringLiteral("lines %1 against %2")
                   .arg(fuzz::shown(lines.join(QLatin1Char('/'))),
                        fuzz::shown(expectedLines.join(QLatin1Char('/')))));

    for (std::size_t i = 0; i < positions.size() && i < 20; ++i) {
        const QStringList values = expected[qsizetype(i)].split(QLatin1Char('|'));
        // A value holding the separator makes the split longer; compare
        // only where it did not.
        if (values.size() != 9)
            continue;
        for (int column = 0; column < 9; ++column) {
            const QString value = store.ReadValue(StorePosition(positions[i]), column);
            FUZZ_CHECK(value == values[column], "values agree",
                       QStringLiteral("position %1 column %2: %3 against %4")
                           .arg(positions[i])
                           .arg(column)
                           .arg(fuzz::shown(value), fuzz::shown(values[column])));
        }
    }

    const std::int32_t span = std::min(rows + 2, kMostPositions);
    std::vector<std::int64_t> keys(std::size_t(std::max(span, 1)));
    const bool keyed = store.ReadDateKeys(StorePosition(1), span, keys.data());
    std::map<std::int32_t, std::int64_t> times;
    store.ReadEventTimes(1, span, [&](std::int32_t position, std::int64_t key, std::int32_t) {
        times[position] = key;
    });
    if (!keyed)
        return;
    for (const auto& [position, key] : times)
        FUZZ_CHECK(
            position >= 1 && position <= span && keys[std::size_t(position - 1)] == key,
            "date keys agree",
            QStringLiteral("position %1: event time %2 against date key %3")
                .arg(position)
                .arg(key)
                .arg(position >= 1 && position <= span ? keys[std::size_t(position - 1)] : 0));
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const std::int32_t p = positions[i];
        if (p < 1 || p > span || !dates[i].isValid())
            continue;
        const QDateTime wallClock(dates[i].date(), dates[i].time(), Qt::UTC);
        FUZZ_CHECK(keys[std::size_t(p - 1)] == wallClock.toMSecsSinceEpoch(),
                   keys[std::size_t(p - 1)] >= kFirstKeyPastTheLastDay
                       ? "date key past the last day"
                       : "date keys agree",
                   QStringLiteral("position %1: date key %2 against the row's date %3")
                       .arg(p)
                       .arg(keys[std::size_t(p - 1)])
                       .arg(dates[i].toString(Qt::ISODateWithMs)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CurrentInput input(data, size);
    // Dates read as local times: in UTC each has one meaning.
    static const bool utc = [] {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        return true;
    }();
    Q_UNUSED(utc);
    static const QString tablePath = fuzz::scratchFolder() + QStringLiteral("/QUOR_LOG.DBF");
    static const QString memoPath = fuzz::scratchFolder() + QStringLiteral("/QUOR_LOG.FPT");
    static const CodeWords codeWords = words();
    const std::vector<QByteArray> parts = fuzz::splitParts(data, size, 3);
    fuzz::writeFile(tablePath, parts[0]);
    if (parts.size() > 1)
        fuzz::writeFile(memoPath, parts[1]);
    else
        QFile::remove(memoPath);

    QStringList lines;
    LocalLogStore store(
        &makeFoxProLibrary, [&](const QString& line) { lines << line; }, codeWords,
        QLocale(QLocale::English, QLocale::UnitedStates));
    store.setLogPath(tablePath);
    store.setMaxRead(0);
    store.Open();
    if (!store.IsOpen())
        return 0;
    try {
        checkStore(store, lines, parts);
    } catch (const ComponentError& e) {
        // RecordCount may throw for a table that cannot be read; a static
        // file can always be read.
        fuzz::fail("only documented failures",
                   QStringLiteral("ComponentError %1: %2").arg(e.number()).arg(e.description()));
    }
    store.Close();
    return 0;
}
