/*
 * Builds an event table and its memo file byte by byte in memory, then writes both to disk. Each
 * record's memo goes to a MemoWriter, and the block number that comes back is stored in the
 * record's last field, so both files grow together. The eventFields array sets the header, the
 * field descriptors and the record length, but the order of values inside a record is spelled out
 * again in writeEventTable, and the two must change together. Replacing a table reuses the same
 * writing path under staging names and then renames the results.
 */
#include "event_table_fixture.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

namespace
{

// The length is stored in one descriptor byte, so it cannot pass 255. A name has 11 bytes before
// the type byte; ten characters leave room for a closing zero.
struct FieldSpec {
    const char* name;
    char type;
    int length;
};

// The event service's layout; names upper case, as FoxPro writers store them.
constexpr FieldSpec eventFields[] = {
    {"EVTDATE", 'T', 8},   {"EVTID", 'C', 20},    {"EVTTYPE", 'I', 4},  {"EVTCAT", 'C', 30},
    {"EVTDESC", 'C', 60},  {"EVTSEV", 'I', 4},    {"EVTSUBJ", 'C', 40}, {"EVTNAME", 'C', 40},
    {"EVTREFID", 'C', 20}, {"EVTADESC", 'C', 40}, {"EVTAVER", 'C', 10}, {"EVTBLOB", 'M', 4},
};
constexpr int memoBlockSize = 64;
// The header fills blocks 0 to 7 (512 / 64 = 8), so the first memo is block 8 and 0 stays free to
// mean no memo.
constexpr int memoHeaderSize = 512;

// The put functions overwrite bytes in place, so the caller sizes the array first.
void putLe16(QByteArray& out, int at, int value)
{
    out[at] = char(value & 0xFF);
    out[at + 1] = char((value >> 8) & 0xFF);
}

void putLe32(QByteArray& out, int at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((value >> (8 * i)) & 0xFF);
}

void putBe32(QByteArray& out, int at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((value >> (8 * (3 - i))) & 0xFF);
}

void putText(QByteArray& record, int at, int length, const QByteArray& text)
{
    // Text longer than the field is cut at its width, so it cannot run into the next field.
    for (int i = 0; i < length; ++i)
        record[at + i] = i < text.size() ? text[i] : ' ';
}

class MemoWriter
{
public:
    MemoWriter() : m_file(memoHeaderSize, '\0')
    {
        m_file[7] = char(memoBlockSize); // block size, big-endian at bytes 6-7
    }

    // The block number of a new text memo holding exactly content.
    std::uint32_t add(const QByteArray& content)
    {
        // The division is exact because the file is a whole number of blocks before and after
        // every add.
        const auto block = static_cast<std::uint32_t>(m_file.size() / memoBlockSize);
        QByteArray head(8, '\0');
        putBe32(head, 0, 1); // text
        putBe32(head, 4, static_cast<std::uint32_t>(content.size()));
        m_file += head + content;
        // The outer remainder gives no padding when the block is already full: 8 + 20 bytes need
        // 36 more, but 8 + 56 need 0 rather than 64.
        const qsizetype padding = (memoBlockSize - m_file.size() % memoBlockSize) % memoBlockSize;
        m_file += QByteArray(padding, '\0');
        return block;
    }

    QByteArray finish()
    {
        // The first four bytes hold the next free block, which is known only after the last memo.
        // One short memo gives 576 / 64 = 9.
        putBe32(m_file, 0, static_cast<std::uint32_t>(m_file.size() / memoBlockSize));
        return m_file;
    }

private:
    QByteArray m_file;
};

bool writeFile(const QString& path, const QByteArray& content)
{
    // In place, as the event service writes: a reader holding the file open
    // sees the same file grow.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        // ADD_FAILURE marks the test as failed but does not leave the function, so callers need
        // the false to stop.
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return false;
    }
    return true;
}

} // namespace

FixtureEvent numberedEvent(int n)
{
    FixtureEvent event;
    event.evtDate = QDateTime(QDate(2003, 1, 15), QTime(13, 45)).addSecs(n);
    event.evtID = "EVT-" + QByteArray::number(n);
    event.evtType = 1;
    event.evtCat = "Category";
    event.evtDesc = "Description";
    event.evtSev = 5;
    event.evtSubj = "Subject";
    event.evtName = "Name";
    event.evtRefID = "REF-" + QByteArray::number(n);
    event.evtADesc = "Agent";
    event.evtAVer = "1.0";
    event.evtBlob = "<evt n='" + QByteArray::number(n) + "'/>";
    return event;
}

std::vector<FixtureEvent> numberedEvents(int n)
{
    std::vector<FixtureEvent> events;
    events.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i)
        events.push_back(numberedEvent(i));
    return events;
}

QString memoPathOf(const QString& tablePath)
{
    // Only the last extension is dropped: "log.2003.DBF" gives "log.2003.FPT".
    const QFileInfo info(tablePath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".FPT");
}

bool writeEventTable(const QString& tablePath, const std::vector<FixtureEvent>& events)
{
    constexpr int fieldCount = int(std::size(eventFields));
    // With 12 fields this is 32 + 384 + 1 + 263 = 680, the offset of the first record.
    const int headerLength = 32 + 32 * fieldCount + 1 + 263;
    // Starts at 1 for the deletion flag that leads each record. The fields add 280, which makes
    // 281.
    int recordLength = 1;
    for (const FieldSpec& field : eventFields)
        recordLength += field.length;

    QByteArray table(headerLength, '\0');
    table[0] = char(0x30);
    table[1] = char(103); // last update 2003-01-15
    table[2] = char(1);
    table[3] = char(15);
    putLe32(table, 4, static_cast<std::uint32_t>(events.size()));
    putLe16(table, 8, headerLength);
    putLe16(table, 10, recordLength);
    table[28] = char(0x02); // has a memo file
    table[29] = char(0x03); // Windows-1252
    // Field offsets count from the start of the record, past the flag byte: EVTDATE is at 1, EVTID
    // at 9, EVTTYPE at 29.
    int offset = 1;
    for (int i = 0; i < fieldCount; ++i) {
        const FieldSpec& field = eventFields[i];
        const int at = 32 + 32 * i;
        const QByteArray name(field.name);
        // Copies the name without a terminator; the zero fill of the table supplies it.
        for (int c = 0; c < name.size(); ++c)
            table[at + c] = name[c];
        table[at + 11] = field.type;
        putLe32(table, at + 12, static_cast<std::uint32_t>(offset));
        table[at + 16] = char(field.length);
        offset += field.length;
    }
    table[32 + 32 * fieldCount] = char(0x0D);

    MemoWriter memo;
    table.reserve(headerLength + recordLength * int(events.size()) + 1);
    for (const FixtureEvent& event : events) {
        // The blank fill also sets the first byte, where a blank marks a record that is not
        // deleted.
        QByteArray record(recordLength, ' ');
        int at = 1;
        // Both lambdas write at the current position and move it on, so the calls below must
        // follow the order and widths of eventFields.
        auto text = [&](const QByteArray& value, int length) {
            putText(record, at, length, value);
            at += length;
        };
        auto integer = [&](std::int32_t value) {
            putLe32(record, at, static_cast<std::uint32_t>(value));
            at += 4;
        };
        if (event.evtDate.isValid()) {
            // A date-time is two 32-bit numbers, the Julian day and the milliseconds since
            // midnight: 2003-01-15 13:45:00 is 2452655 and 49500000.
            putLe32(record, at, static_cast<std::uint32_t>(event.evtDate.date().toJulianDay()));
            putLe32(record, at + 4,
                    static_cast<std::uint32_t>(event.evtDate.time().msecsSinceStartOfDay()));
        } else {
            // The zeros must be written out, since the record was filled with blanks.
            putLe32(record, at, 0);
            putLe32(record, at + 4, 0);
        }
        at += 8;
        text(event.evtID, 20);
        integer(event.evtType);
        text(event.evtCat, 30);
        text(event.evtDesc, 60);
        integer(event.evtSev);
        text(event.evtSubj, 40);
        text(event.evtName, 40);
        text(event.evtRefID, 20);
        text(event.evtADesc, 40);
        text(event.evtAVer, 10);
        // An empty blob still gets a block of its own; only nullopt stores 0. This is the last
        // field, so the position is not moved on.
        putLe32(record, at, event.evtBlob ? memo.add(*event.evtBlob) : 0u);
        table += record;
    }
    table += char(0x1A);

    // The memo file is written and closed first, so a record's block number never reaches the disk
    // before its memo. If it fails, the table is left alone.
    return writeFile(memoPathOf(tablePath), memo.finish()) && writeFile(tablePath, table);
}

bool replaceEventTable(const QString& tablePath, const std::vector<FixtureEvent>& events)
{
    const QFileInfo info(tablePath);
    // The same folder keeps the rename within one file system, and the kept extension lets
    // memoPathOf find the staged memo.
    const QString staging = info.path() + QStringLiteral("/staging-") + info.fileName();
    if (!writeEventTable(staging, events))
        return false;
    for (const auto& [from, to] :
         {std::pair{memoPathOf(staging), memoPathOf(tablePath)}, std::pair{staging, tablePath}}) {
        // QFile::rename refuses an existing target. The POSIX rename replaces it, and handles
        // already open stay on the old file.
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) !=
            0) {
            ADD_FAILURE() << "cannot rename " << from.toStdString();
            return false;
        }
    }
    return true;
}

qint64 eventTableBytes(int records)
{
    constexpr int fieldCount = int(std::size(eventFields));
    int recordLength = 1;
    for (const FieldSpec& field : eventFields)
        recordLength += field.length;
    // The end mark after the last record is not counted. Three records give 680 + 3 * 281 = 1523.
    return 32 + 32 * fieldCount + 1 + 263 + qint64(recordLength) * records;
}
