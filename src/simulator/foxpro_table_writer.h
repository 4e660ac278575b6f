#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Writes Visual FoxPro tables (.DBF, version 0x30) with their memo files
// (.FPT): the format the event service keeps its log in. Two uses:
//
//  - create(): a new table written in one go, as fast as the disk allows. The
//    files are written under temporary names beside the final ones and moved
//    into place by finish(), so a reader never sees a half-written table and an
//    existing table stays intact until the new one is complete.
//  - openForAppend(): an existing table that grows record by record while
//    readers poll it (see append()).
//
// Tests use it to build fixture tables in code. Not thread-safe.

// Thrown for anything that cannot be read or written; the text names the
// file and says what is wrong with it.
class TableWriteError : public std::runtime_error
{
public:
    explicit TableWriteError(const QString& message)
        : std::runtime_error(message.toUtf8().toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// One column of a table. The name has 1 to 10 ASCII characters and is stored
// as given (FoxPro itself stores names in upper case). Lengths: C 1..254,
// I and M 4 (a memo is a binary block number), T 8; other types any length,
// filled from FoxProValue::bytes only.
struct FoxProField {
    QByteArray name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};

// The value of one field of a record to write.
class FoxProValue
{
public:
    enum class Kind { Blank, Bytes, Integer, DateTime };

    // Blanks for a C field, zero bytes for T and I, no memo (pointer 0) for M.
    FoxProValue() = default;

    // C or M text, encoded in Windows-1252 (see encodeWindows1252). A C value
    // longer than its field is cut to the field's width; a shorter one is
    // padded with blanks. An empty M text stores no memo.
    static FoxProValue text(const QString& text);
    // C or M bytes stored as they are (cut and padded like text); the raw
    // bytes of a field of any other type.
    static FoxProValue bytes(QByteArray bytes);
    static FoxProValue integer(std::int32_t value);
    // A T value: the date and time of day as they read, whatever time
    // zone it carries (the file has none), to the millisecond.
    static FoxProValue dateTime(const QDateTime& value);
    // A T value from its stored parts: the Julian day number (1721426 is
    // 1 January of the year 1) and milliseconds since midnight.
    static FoxProValue julianDateTime(std::int32_t julianDay, std::int32_t msecOfDay);

    Kind kind() const { return m_kind; }
    const QByteArray& byteValue() const { return m_bytes; }
    std::int32_t intValue() const { return m_int; }
    std::int32_t msecOfDay() const { return m_msec; }

private:
    Kind m_kind = Kind::Blank;
    QByteArray m_bytes;
    std::int32_t m_int = 0;  // the integer, or the Julian day of a date-time
    std::int32_t m_msec = 0; // milliseconds since midnight of a date-time
};

// One record: its values in field order (missing trailing values are blank)
// and its deletion mark.
struct FoxProRecord {
    std::vector<FoxProValue> values;
    bool deleted = false;
};

struct FoxProTableOptions {
    // Byte 29 of the header. Text values are always encoded as Windows-1252
    // (mark 0x03); another mark only makes sense with bytes values.
    std::uint8_t codePageMark = 0x03;
    // Size of a memo block in bytes (FoxPro's own default is 64).
    std::uint16_t memoBlockSize = 64;
    // The header's last-update date. Invalid (the default): the date of the
    // newest T value of the first T field written, so that a table built from
    // the same data is the same file byte for byte; today's date when the
    // table has no date-time values.
    QDate lastUpdate;
    // Writes the 0x1A end-of-file mark after the last record. Readers must
    // not rely on it; tables without it exist, so fixtures can leave it out.
    bool endMarker = true;
};

// The bytes of text in Windows-1252. A character the code page lacks becomes
// '?'.
QByteArray encodeWindows1252(const QString& text);

// The memo file that belongs to a table file: the same path with the suffix
// ".FPT" (".fpt" when the table's suffix is in lower case).
QString memoPathFor(const QString& dbfPath);

class FoxProTableWriter
{
public:
    // Starts a new table at dbfPath (and its memo file when a field is M, G
    // or W). Nothing at dbfPath changes before finish(). Throws
    // TableWriteError for a bad field list or when the folder is not
    // writable.
    static std::unique_ptr<FoxProTableWriter> create(const QString& dbfPath,
                                                     std::vector<FoxProField> fields,
                                                     const FoxProTableOptions& options = {});

    // Opens an existing table to add records to it. Throws TableWriteError,
    // leaving the files untouched, when dbfPath is missing, is not a Visual
    // FoxPro table of a layout this writer understands (fields C, I, T, M and
    // raw others, offsets and lengths consistent, as many records as the
    // header says) or its memo file is missing or damaged.
    static std::unique_ptr<FoxProTableWriter> openForAppend(const QString& dbfPath);

    // Removes the temporary files of a created table that was not finished;
    // closes an appended one.
    ~FoxProTableWriter();

    FoxProTableWriter(const FoxProTableWriter&) = delete;
    FoxProTableWriter& operator=(const FoxProTableWriter&) = delete;

    const QString& path() const { return m_dbfPath; }
    const std::vector<FoxProField>& fields() const { return m_fields; }
    // Index of the field, the name compared without regard to case; -1 when
    // the table has none.
    int fieldIndex(const QByteArray& name) const;
    // Records in the table: written so far (create), or present at the last
    // open or append (append).
    std::int64_t recordCount() const { return m_recordCount; }
    std::uint8_t codePageMark() const { return m_codePageMark; }

    // Adds records at the end of the table. Throws TableWriteError for a
    // value that does not suit its field (a text for an I field, say) before
    // anything is written, and for a failed write.
    //
    // A created table buffers them until finish(). An opened table writes
    // them at once, in the order a polling reader needs: with LOCK_EX held on
    // the .DBF (flock; other writers take it too, and a reader that wants the
    // table to stand still may take LOCK_SH), first the memo blocks, then the memo header's next
    // free block, then the records and the end mark, and last the header's date and record count.
    // A reader thus sees either the old count or the new one with everything
    // it covers in place, and a failed append leaves at worst unused bytes
    // behind the records the header counts. The record count is re-read
    // under the lock, so a second writer does not overwrite records.
    void append(const FoxProRecord& record);
    void append(const std::vector<FoxProRecord>& records);

    // Records turned into the bytes of the table and its memo file, memo
    // block numbers still counted from the start of the chunk.
    struct EncodedRecords {
        std::int64_t count = 0;
        QByteArray records;
        QByteArray memos;
        // Where each memo pointer sits in records.
        std::vector<qsizetype> memoPointers;
        std::optional<std::int32_t> newestJulianDay;
    };
    // The heavy half of append(), for callers that encode on several
    // threads: reads nothing but the field list, so it may run on any thread
    // while another one appends. Throws TableWriteError like append().
    EncodedRecords encode(const FoxProRecord* records, std::size_t count) const;
    // The other half: appends records encoded by this table's encode().
    void append(EncodedRecords&& encoded);

    // A created table: writes the headers and moves both files into place
    // (the memo file first, then the table, while holding LOCK_EX on a table
    // that was there). An opened table: does nothing. Safe to call twice.
    void finish();

    // The stored T value of a record (1-based) of an opened table, as a
    // date-time in Qt::UTC standing for the file's zone-less time; nullopt
    // when blank. Throws TableWriteError for a created table, a recno out of
    // range or a field that is not a T field.
    std::optional<QDateTime> dateTimeValue(std::int64_t recno, int field) const;

    // If true (default false), an opened table is flushed to disk (fsync)
    // after each append and a created one before it is moved into place.
    void setSyncToDisk(bool sync) { m_sync = sync; }

private:
    enum class Mode { Create, Append };
    FoxProTableWriter() = default;

    // Checks the field list of a new table and works out offsets and lengths.
    void layOutFields();
    void checkRecord(const FoxProRecord& record) const;
    // Numbers the memo blocks of encoded from firstBlock on.
    void placeMemos(EncodedRecords& encoded, std::uint32_t firstBlock) const;
    QByteArray headerBytes() const;
    QByteArray updateStamp() const;
    void appendCreated(EncodedRecords& encoded);
    void appendOpened(EncodedRecords& encoded);
    void flushBuffers();

    Mode m_mode = Mode::Create;
    QString m_dbfPath;
    QString m_fptPath;
    std::vector<FoxProField> m_fields;
    std::vector<int> m_offsets;
    int m_recordLength = 1;
    int m_headerLength = 0;
    bool m_hasMemo = false;
    std::uint8_t m_codePageMark = 0x03;
    std::uint8_t m_flags = 0;
    std::uint16_t m_blockSize = 64;
    std::uint32_t m_nextBlock = 0;
    std::int64_t m_recordCount = 0;
    QDate m_fixedDate;
    std::optional<std::int32_t> m_newestJulianDay;
    int m_dateField = -1;
    bool m_endMarker = true;
    bool m_sync = false;
    bool m_finished = false;

    int m_dbfFd = -1;
    int m_fptFd = -1;
    QString m_dbfTemp;
    QString m_fptTemp;
    // Pending bytes of a created table and the file position they go to.
    QByteArray m_dbfBuffer;
    QByteArray m_fptBuffer;
    std::int64_t m_dbfWritten = 0;
    std::int64_t m_fptWritten = 0;
};
