#include "store/local_log_store.h"

#include "platform/component_error.h"
#include "platform/foxpro_format.h"
#include "store/codebase.h"
#include "store/event_record.h"
#include "store/timeline_counts.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <limits>
#include <optional>
#include <utility>

namespace
{

// A field's text without leading and trailing spaces. The blanks go before
// decoding: a space is the byte 0x20 in every single-byte code page, and
// trimming the bytes in place saves a copy of every value the list shows.
QString trimmedText(XbaseTable& table, int field)
{
    QByteArray bytes = table.bytes(field);
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    bytes.truncate(end);
    qsizetype begin = 0;
    while (begin < bytes.size() && bytes[begin] == ' ')
        ++begin;
    bytes.remove(0, begin);
    return table.decode(bytes);
}

// The codes are 16-bit values; a field holding more does not fit.
qint16 toCode(std::int32_t value)
{
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        RuntimeError::raise(RuntimeError::Overflow, RuntimeError::overflowText());
    return static_cast<qint16>(value);
}

} // namespace

LocalLogStore::LocalLogStore(LibraryFactory factory, DebugWriter writeDebug, const CodeWords& words,
                             QLocale locale)
    : m_factory(std::move(factory)), m_writeDebug(std::move(writeDebug)), m_words(words),
      m_locale(std::move(locale))
{
}

// Members go in reverse order: the table before the library it came from.
LocalLogStore::~LocalLogStore() = default;

void LocalLogStore::writeLine(const QString& line) const
{
    if (!m_writeDebug)
        return;
    // A debug log that cannot take a line must not stop the store's own work
    // (freeing the library, above all).
    FailureTrap::quiet([&] { m_writeDebug(line); });
}

void LocalLogStore::openTable()
{
    // A table that cannot be opened (missing, locked, unreadable) is a
    // closed table, not a failure: the caller says so or retries later.
    if (!FailureTrap::quiet([&] { m_table = m_library->open(m_logPath); }))
        m_table.reset();
    forgetTableLayout();
}

void LocalLogStore::forgetTableLayout()
{
    // Field positions, code page and decoded texts belong to one opened
    // table; another one (a start, a replacement) finds its own.
    m_rowFields.fill(-1);
    m_dateField = -1;
    m_sevField = -1;
    dropBulk();
    forgetUnreadable();
}

void LocalLogStore::Open()
{
    // Each step that fails writes its line and the next step runs, so a
    // failure in one step leaves the values of the steps before it.
    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 130 - "));

    // Open follows a Close; a table left from an earlier Open goes before
    // the library it came from is replaced.
    Q_ASSERT_X(!m_library, "LocalLogStore::Open", "called while open");
    m_table.reset();
    m_lastCount = 0;
    m_missing = false;
    m_skipReported = false;
    trap([&] { m_library = m_factory ? m_factory() : nullptr; });
    if (!m_library) {
        writeLine(QStringLiteral("Error - cannot initialize database component."));
        return;
    }

    trap([&] { openTable(); });
    if (!m_table) {
        writeLine(QStringLiteral("Log files not found."));
        return;
    }

    if (m_maxRead == 0)
        trap([&] { m_maxRead = m_table->recordCount(); });
    trap([&] {
        const std::int32_t count = m_table->recordCount();
        m_firstRecord = count < m_maxRead ? 0 : count - m_maxRead;
    });
    writeLine(QStringLiteral("First Record=") + QString::number(m_firstRecord));
    trap([&] {
        m_lastCount = m_table->recordCount();
        writeLine(QStringLiteral("Total Records=") + QString::number(m_lastCount));
    });
    writeLine(QStringLiteral("Database initalized."));
    trap([&] { noteSkippedRecords(); });
}

LocalTableCheck LocalLogStore::CheckTable()
{
    if (!IsOpen())
        return LocalTableCheck::Unchanged;
    // The count first: it also notices a header rewritten in place.
    const std::int32_t count = m_table->recordCount();
    switch (m_table->fileState()) {
    case XbaseFileState::Replaced:
        if (openReplacement())
            return LocalTableCheck::Replaced;
        [[fallthrough]];
    case XbaseFileState::Missing:
        if (!std::exchange(m_missing, true))
            writeLine(QStringLiteral("Log files missing."));
        return LocalTableCheck::Missing;
    case XbaseFileState::Same:
        break;
    }
    m_missing = false;
    const std::int32_t last = std::exchange(m_lastCount, count);
    LocalTableCheck check = LocalTableCheck::Unchanged;
    if (count < last) {
        ++m_shrinks;
        if (m_firstRecord > count)
            m_firstRecord = count;
        writeLine(QStringLiteral("Log file shrank from %1 to %2 records.").arg(last).arg(count));
        check = LocalTableCheck::Shrunk;
    }
    noteSkippedRecords();
    return check;
}

// The table now at LogPath in place of the open one, opened as at a start;
// false, with the old one kept, when it does not open (yet).
bool LocalLogStore::openReplacement()
{
    std::unique_ptr<XbaseTable> table;
    std::int32_t count = 0;
    if (!FailureTrap::quiet([&] {
            table = m_library->open(m_logPath);
            count = table->recordCount();
        }))
        return false;
    m_table = std::move(table);
    forgetTableLayout();
    m_maxRead = m_maxReadSetting == 0 ? count : m_maxReadSetting;
    m_firstRecord = count < m_maxRead ? 0 : count - m_maxRead;
    m_lastCount = count;
    m_missing = false;
    m_skipReported = false;
    ++m_replacements;
    writeLine(QStringLiteral("Log files replaced: First Record=%1, Total Records=%2.")
                  .arg(m_firstRecord)
                  .arg(count));
    noteSkippedRecords();
    return true;
}

// One line when records with a bad deletion flag first show behind the
// count; none while they stay, a new one when they come back after the
// count took them in.
void LocalLogStore::noteSkippedRecords()
{
    const std::int32_t skipped = m_table ? m_table->skippedRecords() : 0;
    if (skipped == 0) {
        m_skipReported = false;
        return;
    }
    if (std::exchange(m_skipReported, true))
        return;
    writeLine(QStringLiteral("Skipped %1 records after record %2: their deletion flag is neither "
                             "blank nor \"*\".")
                  .arg(skipped)
                  .arg(m_lastCount));
}

std::int32_t LocalLogStore::RecordCount()
{
    return m_table ? m_table->recordCount() : 0;
}

void LocalLogStore::ReopenIfClosed()
{
    if (m_library && !m_table)
        openTable();
}

void LocalLogStore::ReadRow(StorePosition position, LocalRowValues& values)
{
    values.fill(QString());
    m_rowRead = false;
    if (!IsOpen())
        return;
    const qint64 recno = qint64(m_firstRecord) + position;
    if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max())
        return;
    const auto record = static_cast<std::int32_t>(recno);
    FailureTrap trap(m_writeDebug, QStringLiteral("ERROR 180 - "));
    setUnreadable(record, !trap([&] { readRowValues(record, values); }));
}

bool LocalLogStore::isUnreadable(StorePosition position) const
{
    const qint64 recno = qint64(m_firstRecord) + position;
    return recno >= 1 && recno < qint64(m_unreadable.size()) &&
           m_unreadable[static_cast<std::size_t>(recno)];
}

QString LocalLogStore::UnreadableReason(StorePosition position)
{
    if (!IsOpen() || !isUnreadable(position))
        return QString();
    const auto record = static_cast<std::int32_t>(qint64(m_firstRecord) + position);
    QString reason;
    LocalRowValues values;
    const bool read = FailureTrap::answer([&] { readRowValues(record, values); },
                                          [&](const ComponentError& e) {
                                              reason = QString::number(e.number()) +
                                                       QStringLiteral(" - ") + e.description();
                                          });
    setUnreadable(record, !read);
    return reason;
}

void LocalLogStore::setUnreadable(std::int32_t recno, bool unreadable)
{
    const auto at = static_cast<std::size_t>(recno);
    if (at >= m_unreadable.size()) {
        if (!unreadable)
            return;
        m_unreadable.resize(at + 1);
    }
    if (m_unreadable[at] == unreadable)
        return;
    m_unreadable[at] = unreadable;
    m_unreadableCount += unreadable ? 1 : -1;
}

void LocalLogStore::forgetUnreadable()
{
    m_unreadable = std::vector<bool>();
    m_unreadableCount = 0;
}

void LocalLogStore::readRowValues(std::int32_t recno, LocalRowValues& values)
{
    XbaseTable& table = *m_table;
    if (!Codebase::GoRecord(table, RecordNumber(recno)))
        return;
    m_rowRead = true;

    // The field of each position, looked up once per opened table.
    static const char* const names[9] = {
        LocalField::evtDate, LocalField::evtID,   LocalField::evtType,
        LocalField::evtCat,  LocalField::evtDesc, LocalField::evtSev,
        LocalField::evtSubj, LocalField::evtName, LocalField::evtRefID};
    const auto field = [&](int position0) {
        int& f = m_rowFields[static_cast<size_t>(position0)];
        if (f < 0)
            f = Codebase::Field(table, names[position0]);
        return f;
    };
    values[0] = FormatLogDate(Codebase::FieldDateTimeText(table, field(0)), m_locale);
    values[1] = trimmedText(table, field(1));
    values[2] = TypeText(toCode(Codebase::FieldInt(table, field(2))), m_words);
    values[3] = trimmedText(table, field(3));
    values[4] = trimmedText(table, field(4));
    values[5] = SeverityText(toCode(Codebase::FieldInt(table, field(5))), m_words);
    values[6] = trimmedText(table, field(6));
    values[7] = trimmedText(table, field(7));
    values[8] = trimmedText(table, field(8));
}

bool LocalLogStore::ReadEventTimes(std::int32_t firstPosition, std::int32_t count,
                                   const EventTimeSink& sink)
{
    if (!IsOpen())
        return false;
    XbaseTable& table = *m_table;
    // Looked up once per opened table: a one-row call comes for every row
    // of a JSON list.
    if (m_dateField < 0)
        m_dateField = table.fieldIndex(QByteArray(LocalField::evtDate));
    if (m_sevField < 0)
        m_sevField = table.fieldIndex(QByteArray(LocalField::evtSev));
    const int dateField = m_dateField;
    const int sevField = m_sevField;
    if (dateField < 0 || sevField < 0)
        return false;
    const char dateType = table.fieldType(dateField);
    const bool sevIsInteger = table.fieldType(sevField) == 'I';
    // A record that cannot be read ends the pass; what was read stands.
    FailureTrap::quiet([&] {
        for (std::int32_t i = 0; i < count; ++i) {
            const qint64 recno = qint64(m_firstRecord) + firstPosition + i;
            if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max() ||
                !table.goRecord(RecordNumber(static_cast<std::int32_t>(recno))))
                break;
            // The same keys as the list's date order: the stored pair of a
            // day number and milliseconds, read without the date's text.
            std::int64_t key = foxpro::missingDateKey;
            char raw[8];
            if (dateType == 'T' || dateType == 'D') {
                if (table.copyFieldBytes(dateField, raw, sizeof raw))
                    key = dateType == 'T' ? foxpro::dateKeyOfT(raw) : foxpro::dateKeyOfD(raw);
            } else {
                key = foxpro::dateKeyOfText(table.dateTimeText(dateField));
            }
            if (key == foxpro::missingDateKey)
                continue;
            char sev[4];
            const std::int32_t severity = !sevIsInteger ? table.intValue(sevField)
                                          : table.copyFieldBytes(sevField, sev, sizeof sev)
                                              ? std::int32_t(foxpro::le32(sev))
                                              : 0;
            sink(static_cast<std::int32_t>(firstPosition + i), key, severity);
        }
    });
    return true;
}

QDateTime LocalLogStore::CurrentRowDate()
{
    if (!IsOpen() || !m_rowRead || m_rowFields[0] < 0)
        return QDateTime();
    // A date that cannot be read is no date.
    QDateTime date;
    FailureTrap::quiet([&] {
        // "YYYYMMDDhh:mm:ss", as the reader gives a date-time field.
        const QByteArray text = m_table->dateTimeText(m_rowFields[0]);
        date = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMddHH:mm:ss"));
    });
    return date;
}

bool LocalLogStore::ReadDateKeys(StorePosition firstPosition, std::int32_t count,
                                 std::int64_t* keys)
{
    if (!IsOpen() || count < 0)
        return false;
    // False also when the keys cannot be read: the grid then reads the
    // rows one by one and meets the failure there.
    bool served = false;
    FailureTrap::quiet([&] {
        if (m_dateField < 0)
            m_dateField = m_table->fieldIndex(QByteArray(LocalField::evtDate));
        if (m_dateField < 0)
            return;
        const qint64 first = qint64(m_firstRecord) + firstPosition;
        if (first < 1 || first + count - 1 > std::numeric_limits<std::int32_t>::max())
            return;
        m_table->dateTimeKeys(m_dateField, static_cast<std::int32_t>(first), count, keys);
        served = true;
    });
    return served;
}

bool LocalLogStore::GoToRow(DataPosition position)
{
    if (!IsOpen())
        return false;
    const qint64 recno = qint64(m_firstRecord) + position;
    if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max())
        return false;
    return Codebase::GoRecord(*m_table, RecordNumber(static_cast<std::int32_t>(recno)));
}

QString LocalLogStore::currentField(const QByteArray& name)
{
    if (!IsOpen())
        RuntimeError::raise(RuntimeError::ObjectNotSet, RuntimeError::objectNotSetText());
    return Codebase::FieldMemoText(*m_table, Codebase::Field(*m_table, name.constData()));
}

bool LocalLogStore::currentFieldWindows1252(const QByteArray& name, QByteArray& bytes)
{
    if (!IsOpen())
        RuntimeError::raise(RuntimeError::ObjectNotSet, RuntimeError::objectNotSetText());
    if (!m_table->decodesWindows1252())
        return false;
    bytes = m_table->bytes(Codebase::Field(*m_table, name.constData()));
    return true;
}

void LocalLogStore::Close()
{
    if (!m_library)
        return;
    writeLine(QStringLiteral("Freeing database."));
    dropBulk();
    m_table.reset();
    m_library.reset();
}

// --- Direct decoding -----------------------------------------------------------

namespace
{

// The largest read, and the smallest once positions jump about.
constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kSmallBlockBytes = 64 * 1024;

// The names of the nine values' fields, by column.
const char* const kRowFieldNames[9] = {
    LocalField::evtDate, LocalField::evtID,   LocalField::evtType,
    LocalField::evtCat,  LocalField::evtDesc, LocalField::evtSev,
    LocalField::evtSubj, LocalField::evtName, LocalField::evtRefID};

// The Julian day and the second of the day a stored date-time shows, the
// milliseconds rounded to the second as its text rounds them (into the next
// day at midnight); false for a blank or impossible value.
bool shownDayAndSecond(const char* value, std::int64_t& day, std::uint32_t& seconds)
{
    if (foxpro::isBlank(value, 8))
        return false;
    day = foxpro::le32(value);
    const std::uint32_t ms = foxpro::le32(value + 4);
    if (day < foxpro::firstJulianDay || day > foxpro::lastJulianDay ||
        ms >= foxpro::millisecondsPerDay)
        return false;
    seconds = (ms + 500) / 1000;
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    return true;
}

} // namespace

void LocalLogStore::dropBulk()
{
    m_bulk = Bulk::Unknown;
    m_block = std::vector<char>();
    m_blockFirst = 0;
    m_blockRecords = 0;
    m_blockUsed = 0;
    m_lastDay = -1;
    m_lastDayText.clear();
    m_timeChars = std::vector<char16_t>();
    m_timeLengths = std::vector<std::uint8_t>();
}

// Direct decoding takes the table when it offers its record bytes and each
// of the nine fields has a type decoded here and no null mark.
bool LocalLogStore::bulkReady()
{
    if (!IsOpen())
        return false;
    if (m_bulk != Bulk::Unknown)
        return m_bulk == Bulk::On;
    m_bulk = Bulk::Off;
    XbaseTable& table = *m_table;
    m_recordLength = table.recordLength();
    if (m_recordLength == 0 || !table.singleByteCharacters(m_characters))
        return false;
    m_asciiIsItself = true;
    for (int b = 0; b < 0x80; ++b)
        m_asciiIsItself = m_asciiIsItself && m_characters[b] == char16_t(b);
    for (int i = 0; i < 9; ++i) {
        const int field = table.fieldIndex(QByteArray(kRowFieldNames[i]));
        const std::optional<XbaseTable::FieldLayout> layout = table.fieldLayout(field);
        if (!layout || layout->nullable)
            return false;
        const char type = layout->type;
        const bool fits = i == 0               ? type == 'T' && layout->length == 8
                          : (i == 2 || i == 5) ? (type == 'I' && layout->length == 4) || type == 'N'
                                               : type == 'C';
        if (!fits)
            return false;
        m_bulkFields[static_cast<size_t>(i)] = {type, layout->offset, layout->length};
    }
    const std::size_t records = std::max<std::size_t>(1, kBlockBytes / m_recordLength);
    m_blockCapacity = static_cast<std::int32_t>(records);
    m_timeChars.assign(std::size_t(86400) * kTimeStride, u'\0');
    m_timeLengths.assign(86400, 0);
    m_bulk = Bulk::On;
    return true;
}

// The bytes of the record of a data position, from the block or a new read;
// nullptr when there is no such record. A read going forward starts at the
// record, one going backward ends at it. A block left mostly unused makes
// the next read smaller, a block used up makes it larger again.
const char* LocalLogStore::bulkRecord(std::int32_t position)
{
    const qint64 recno = qint64(m_firstRecord) + position;
    if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    const auto r = static_cast<std::int32_t>(recno);
    if (r >= m_blockFirst && r < m_blockFirst + m_blockRecords) {
        ++m_blockUsed;
        return m_block.data() + std::size_t(r - m_blockFirst) * m_recordLength;
    }
    const std::int32_t most = std::max<std::int32_t>(1, std::int32_t(kBlockBytes / m_recordLength));
    const std::int32_t least =
        std::max<std::int32_t>(1, std::int32_t(kSmallBlockBytes / m_recordLength));
    if (m_blockRecords > 0) {
        if (m_blockUsed * 4 < m_blockRecords)
            m_blockCapacity = std::max(least, m_blockCapacity / 4);
        else if (m_blockUsed >= m_blockRecords)
            m_blockCapacity = std::min(most, m_blockCapacity * 2);
    }
    const bool backward = m_blockRecords > 0 && r < m_blockFirst;
    const std::int32_t first = backward ? std::max(1, r - m_blockCapacity + 1) : r;
    const std::size_t bytes = std::size_t(m_blockCapacity) * m_recordLength;
    if (m_block.size() < bytes)
        m_block.resize(bytes);
    m_blockRecords = m_table->readRecords(first, m_blockCapacity, m_block.data());
    m_blockFirst = first;
    m_blockUsed = 1;
    if (r >= m_blockFirst + m_blockRecords)
        return nullptr;
    return m_block.data() + std::size_t(r - m_blockFirst) * m_recordLength;
}

void LocalLogStore::putText(const char* bytes, std::uint32_t length, QString& out) const
{
    // Blanks off both ends, as ReadRow trims them; fields are mostly padding,
    // so the trailing blanks go sixteen (or eight) at a time.
    std::uint32_t begin = 0;
    std::uint32_t end = length;
#if defined(__SSE2__)
    const __m128i blanks = _mm_set1_epi8(' ');
    while (end >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + end - 16));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, blanks)) != 0xFFFF)
            break;
        end -= 16;
    }
#endif
    constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
    while (end >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + end - 8, 8);
        if (word != kBlanks)
            break;
        end -= 8;
    }
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    while (begin < end && bytes[begin] == ' ')
        ++begin;
    const auto n = static_cast<qsizetype>(end - begin);
    out.resize(n);
    auto* to = reinterpret_cast<char16_t*>(out.data());
    const auto* from = reinterpret_cast<const unsigned char*>(bytes + begin);
    qsizetype i = 0;
    // Runs of ASCII, which the code page maps to itself (checked in
    // bulkReady), are widened without the table.
    if (m_asciiIsItself) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            if (_mm_movemask_epi8(v) != 0) {
                for (int k = 0; k < 16; ++k)
                    to[i + k] = m_characters[from[i + k]];
                continue;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(v, zero));
        }
#endif
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, from + i, 8);
            if (word & 0x8080808080808080ULL) {
                for (int k = 0; k < 8; ++k)
                    to[i + k] = m_characters[from[i + k]];
            } else {
                for (int k = 0; k < 8; ++k)
                    to[i + k] = char16_t(from[i + k]);
            }
        }
    }
    for (; i < n; ++i)
        to[i] = m_characters[from[i]];
}

// Whether decodeValue would take the value (the date, the type or the
// severity), without making its text.
bool LocalLogStore::valueReadable(int column, const char* record) const
{
    const BulkField& f = m_bulkFields[static_cast<size_t>(column)];
    const char* value = record + f.offset;
    if (column == 0) {
        std::int64_t day = 0;
        std::uint32_t seconds = 0;
        if (!shownDayAndSecond(value, day, seconds))
            return false;
        const int year = foxpro::civilFromJulianDay(day).year;
        return year >= 100 && year <= 9999;
    }
    std::int32_t code = 0;
    if (f.type == 'I')
        code = std::int32_t(foxpro::le32(value));
    else if (foxpro::wholePartOfNumber(value, f.length, code) != foxpro::NumberResult::Ok)
        return false;
    return code >= std::numeric_limits<qint16>::min() && code <= std::numeric_limits<qint16>::max();
}

// One value straight from the record bytes; false where ReadRow must read it.
bool LocalLogStore::decodeValue(int column, const char* record, QString& out)
{
    const BulkField& f = m_bulkFields[static_cast<size_t>(column)];
    const char* value = record + f.offset;
    switch (column) {
    case 0: {
        std::int64_t day = 0;
        std::uint32_t seconds = 0;
        if (!shownDayAndSecond(value, day, seconds))
            return false;
        if (day != m_lastDay) {
            const QDate date = QDate::fromJulianDay(day);
            if (!date.isValid() || date.year() < 100 || date.year() > 9999)
                return false;
            m_lastDayText = LogDateText(date, m_locale);
            m_lastDay = day;
        }
        if (seconds == 0) {
            out = m_lastDayText;
            return true;
        }
        // The time texts lie side by side in one array, so that the records
        // of a day, some seconds apart, read them close together.
        std::uint8_t& length = m_timeLengths[seconds];
        char16_t* time = m_timeChars.data() + std::size_t(seconds) * kTimeStride;
        if (length == 0) {
            const QString text =
                QLatin1Char(' ') +
                LogTimeText(QTime(int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)),
                            m_locale);
            if (text.size() > qsizetype(kTimeStride)) {
                out = m_lastDayText + text; // a locale with a long time form
                return true;
            }
            std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), time);
            length = std::uint8_t(text.size());
        }
        const qsizetype dayLength = m_lastDayText.size();
        out.resize(dayLength + length);
        auto* to = reinterpret_cast<char16_t*>(out.data());
        const auto* dayText = reinterpret_cast<const char16_t*>(m_lastDayText.utf16());
        for (qsizetype k = 0; k < dayLength; ++k)
            to[k] = dayText[k];
        for (std::uint8_t k = 0; k < length; ++k)
            to[dayLength + k] = time[k];
        return true;
    }
    case 2:
    case 5: {
        std::int32_t code = 0;
        if (f.type == 'I')
            code = std::int32_t(foxpro::le32(value));
        else if (foxpro::wholePartOfNumber(value, f.length, code) != foxpro::NumberResult::Ok)
            return false;
        if (code < std::numeric_limits<qint16>::min() || code > std::numeric_limits<qint16>::max())
            return false;
        out = column == 2 ? TypeText(qint16(code), m_words) : SeverityText(qint16(code), m_words);
        return true;
    }
    default:
        putText(value, f.length, out);
        return true;
    }
}

// The time text slot of a row still in the block, asked for ahead of its
// use: the slots of a day's records lie too far apart for the processor to
// guess them.
void LocalLogStore::prefetchTimeText(std::int32_t position) const
{
    const qint64 recno = qint64(m_firstRecord) + position;
    if (recno < m_blockFirst || recno >= qint64(m_blockFirst) + m_blockRecords)
        return;
    const char* record = m_block.data() + std::size_t(recno - m_blockFirst) * m_recordLength;
    const std::uint32_t ms = foxpro::le32(record + m_bulkFields[0].offset + 4);
    const std::uint32_t seconds = (ms + 500) / 1000;
    if (seconds < 86400)
        __builtin_prefetch(m_timeChars.data() + std::size_t(seconds) * kTimeStride);
}

void LocalLogStore::ReadRows(const std::int32_t* positions, qsizetype count, const RowSink& sink)
{
    if (!bulkReady()) {
        for (qsizetype i = 0; i < count; ++i) {
            ReadRow(StorePosition(positions[i]), m_bulkValues);
            sink(i, m_bulkValues);
        }
        return;
    }
    // Each call reads the file afresh: records held from an earlier call are
    // not given again, whatever happened to the file in between.
    m_blockRecords = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (i + 1 < count)
            prefetchTimeText(positions[i + 1]);
        const char* record = bulkRecord(positions[i]);
        bool whole = record != nullptr && record[0] != '*';
        for (int c = 0; whole && c < 9; ++c)
            whole = decodeValue(c, record, m_bulkValues[static_cast<size_t>(c)]);
        if (!whole)
            ReadRow(StorePosition(positions[i]), m_bulkValues);
        else if (m_unreadableCount > 0)
            setUnreadable(static_cast<std::int32_t>(m_firstRecord + positions[i]), false);
        sink(i, m_bulkValues);
    }
}

QString LocalLogStore::ReadValue(StorePosition position, int column)
{
    if (column < 0 || column >= 9)
        return QString();
    if (bulkReady()) {
        const char* record = bulkRecord(position);
        // A value ReadRow fails on empties the values after it, so the values
        // that can fail and come first are decoded too.
        bool whole = record && record[0] != '*';
        for (int c : {0, 2, 5}) {
            if (c < column && whole)
                whole = valueReadable(c, record);
        }
        QString value;
        if (whole && decodeValue(column, record, value))
            return value;
    }
    LocalRowValues row;
    ReadRow(position, row);
    return row[static_cast<size_t>(column)];
}
