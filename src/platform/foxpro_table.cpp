// The xBase reader of our own: Visual FoxPro tables (.DBF) and their FoxPro
// memo files (.FPT), read with pread(2) only.
//
// Why pread and not mmap: the event service appends to the files while we
// read them, and the user may delete or a tool may truncate them; a mapped
// page past a shrunken end raises SIGBUS, which no check in here could stop.
// pread returns short instead, and every length that comes from a file is
// checked against the size fstat(2) gives before anything is read.
//
// Records are read through a window of about 64 KiB: goRecord within it is
// a pointer move, outside it one pread. The memo file has a window of its own.
// Both windows only ever hold bytes that were complete when they were read
// (see m_knownCount), so an append in progress is never seen half-done.

#include "platform/xbase.h"

#include "platform/component_error.h"
#include "platform/foxpro_format.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Error numbers beyond the shared ones, in the same classic numbering.
constexpr long DeviceIoError = 57;
constexpr long InputPastEndOfFile = 62;
constexpr long InvalidFileFormat = 321;

// Every FoxPro memo file starts with a header of this many bytes; no memo
// block lies inside it.
constexpr std::uint64_t memoHeaderSize = 512;
constexpr std::size_t windowBytes = 64 * 1024;
// Up to this many bytes of records counted since the last count have each
// deletion flag read; a larger batch only its last one, a bad one found by
// halving.
constexpr std::int64_t flagScanBytes = 1024 * 1024;

bool isRecordFlag(char flag)
{
    return flag == ' ' || flag == '*';
}

[[noreturn]] void fail(long number, const QString& name, const QString& what)
{
    RuntimeError::raise(number, name + QStringLiteral(": ") + what);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An open file descriptor, read-only. Owns the descriptor; not copyable.
class ReadOnlyFile
{
public:
    ReadOnlyFile() = default;
    explicit ReadOnlyFile(int fd) : m_fd(fd) {}
    ReadOnlyFile(ReadOnlyFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool isOpen() const { return m_fd >= 0; }

    // Opens path for reading; -1 and errno on failure.
    static ReadOnlyFile open(const QString& path, int& error)
    {
        const QByteArray native = QFile::encodeName(path);
        int fd;
        do {
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        error = fd < 0 ? errno : 0;
        return ReadOnlyFile(fd);
    }

    // Current size in bytes; -1 and errno on failure.
    std::int64_t size(int& error) const
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0) {
            error = errno;
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {
            error = EISDIR;
            return -1;
        }
        return st.st_size;
    }

    // The device and inode of the open file; false and errno on failure.
    bool identity(dev_t& device, ino_t& inode, int& error) const
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0) {
            error = errno;
            return false;
        }
        device = st.st_dev;
        inode = st.st_ino;
        return true;
    }

    // Reads up to n bytes at offset, stopping early only at the end of the
    // file. Returns the bytes read, or -1 and errno.
    std::int64_t readAt(char* buffer, std::size_t n, std::uint64_t offset, int& error) const
    {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(m_fd, buffer + done, n - done, off_t(offset + done));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return -1;
            }
            if (got == 0)
                break;
            done += std::size_t(got);
        }
        return std::int64_t(done);
    }

private:
    int m_fd = -1;
};

struct Field {
    QByteArray name; // as stored, up to the first NUL
    char type = 0;
    std::uint32_t offset = 0; // from the start of the record, deletion byte included
    std::uint32_t length = 0;
    std::uint8_t flags = 0;
    int nullBit = -1; // bit in _NullFlags that marks the value null, -1 if none
};

bool sameNameIgnoringCase(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// The memo file beside a table: its base name with ".FPT" in the letter case
// of the table's own extension first (".dbf" gives ".fpt", ".Dbf" ".Fpt"),
// then ".FPT" and ".fpt".
std::vector<QString> memoFileCandidates(const QString& tablePath)
{
    const qsizetype slash = tablePath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = tablePath.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > slash + 1;
    const QString base = hasExtension ? tablePath.left(dot) : tablePath;
    std::vector<QString> names;
    if (hasExtension) {
        const QString extension = tablePath.mid(dot + 1);
        QString memoExtension = QStringLiteral("FPT");
        for (qsizetype i = 0; i < memoExtension.size() && i < extension.size(); ++i)
            if (extension[i].isLower())
                memoExtension[i] = memoExtension[i].toLower();
        names.push_back(base + QLatin1Char('.') + memoExtension);
    }
    for (const char* extension : {".FPT", ".fpt"}) {
        const QString name = base + QLatin1String(extension);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

class FoxProTable final : public XbaseTable
{
public:
    explicit FoxProTable(const QString& path);

    std::int32_t recordCount() override;
    std::int32_t skippedRecords() const override { return m_skipped; }
    XbaseFileState fileState() override;
    bool goRecord(RecordNumber recno) override;
    bool copyFieldBytes(int field, char* out, std::size_t size) override;
    RecordNumber currentRecord() const override { return RecordNumber(m_current); }
    bool isDeleted() const override { return m_record && m_record[0] == '*'; }

    int fieldIndex(const QByteArray& name) const override;
    int fieldCount() const override { return int(m_fields.size()); }
    QByteArray fieldName(int field) const override;
    char fieldType(int field) const override;

    QByteArray dateTimeText(int field) override;
    std::int32_t intValue(int field) override;
    QByteArray bytes(int field) override;

    QString decode(const QByteArray& text) const override;
    bool decodesWindows1252() const override { return !m_decoder; }

    void dateTimeKeys(int field, std::int32_t first, std::int32_t count,
                      std::int64_t* keys) override;
    std::optional<FieldLayout> fieldLayout(int field) const override;
    std::uint32_t recordLength() const override { return m_recordLength; }
    std::int32_t readRecords(std::int32_t first, std::int32_t count, char* out) override;
    bool singleByteCharacters(char16_t (&characters)[256]) const override;

private:
    void readHeader();
    void parseFields(const QByteArray& header);
    void openMemoFile();
    void followMemoFile();
    void readMemoHeader();
    std::int32_t refreshCount();
    std::int32_t validRecords(std::int32_t claimed);
    std::int32_t lastValidByFlags(std::int32_t first, std::int32_t last);
    std::int32_t readWholeRecords(char* out, std::int32_t first, std::int32_t records, int& error);
    std::int32_t lastValidByHalving(std::int32_t knownValid, std::int32_t last);
    bool flagOf(std::int32_t recno, char& flag) const;
    void forgetWindows();
    bool fillWindow(std::int32_t recno);

    const Field& checkedField(int field) const;
    const char* valueOf(const Field& f) const;
    bool isNull(const Field& f) const;
    QByteArray memo(const Field& f, const char* value);
    QByteArray readMemoBlock(std::uint64_t block);
    // True when the memo window holds the whole of that block's memo, read
    // at a record count that covers the current record.
    bool memoWindowHolds(std::uint64_t block) const;

    [[noreturn]] void failTable(long number, const QString& what) const
    {
        fail(number, m_tableName, what);
    }
    [[noreturn]] void failMemo(long number, const QString& what) const
    {
        fail(number, m_memoName, what);
    }

    QString m_tablePath;
    QString m_tableName; // file name only, for error descriptions
    ReadOnlyFile m_table;
    dev_t m_device = 0; // of the open table file
    ino_t m_inode = 0;
    // The header now names another version or other lengths: the file holds
    // another table, which this one cannot read.
    bool m_layoutChanged = false;
    unsigned char m_version = 0;
    unsigned char m_codePageMark = 0;
    std::uint32_t m_headerLength = 0;
    std::uint32_t m_recordLength = 0;
    std::vector<Field> m_fields;
    int m_nullFlagsField = -1;
    bool m_hasMemoFields = false;

    // nullopt decodes with the built-in Windows-1252 table. Mutable because
    // a decoder object carries state; every call decodes statelessly.
    mutable std::optional<QStringDecoder> m_decoder;

    // The record count as last read from the header and cut to the file.
    // The writer appends record and memo first and the header count last, so
    // every record up to this count, and its memo, was complete when the
    // count was read: a window filled afterwards can hold no half-written
    // record or memo of those records.
    std::int32_t m_knownCount = 0;
    // Records 1 .. m_flagsChecked have a valid deletion flag (read, or taken
    // as valid when they came in a large batch whose last one is).
    std::int32_t m_flagsChecked = 0;
    std::int32_t m_skipped = 0; // see skippedRecords()

    // Records m_windowFirst .. m_windowFirst + m_windowRecords - 1, whole.
    // The spare buffer takes a refill, so a failed refill leaves the current
    // record in place.
    std::vector<char> m_window, m_spareWindow;
    std::int32_t m_windowCapacity = 1; // records that fit into windowBytes
    std::int32_t m_windowFirst = 0;
    std::int32_t m_windowRecords = 0;

    std::int32_t m_current = 0;
    const char* m_record = nullptr; // the current record inside m_window

    QString m_memoName; // file name of the memo file, or the one expected
    ReadOnlyFile m_memo;
    // The path the open memo file was opened from, and the device and inode
    // of the file it is. A memo path that names another file now is
    // another memo (the service made its log anew), followed on the next
    // read as the table's own path is followed by the store.
    QString m_memoPath;
    dev_t m_memoDevice = 0;
    ino_t m_memoInode = 0;
    int m_memoOpenError = ENOENT;
    std::uint32_t m_blockSize = 0;
    // Bytes m_memoWindowStart .. + m_memoWindow.size() of the memo file,
    // read when the record count was m_memoWindowCount: valid only for the
    // memos of records up to that count.
    std::vector<char> m_memoWindow, m_spareMemoWindow;
    std::uint64_t m_memoWindowStart = 0;
    std::int32_t m_memoWindowCount = -1;
};

FoxProTable::FoxProTable(const QString& path)
    : m_tablePath(path), m_tableName(QFileInfo(path).fileName())
{
    if (m_tableName.isEmpty())
        m_tableName = path;
    int error = 0;
    m_table = ReadOnlyFile::open(path, error);
    if (!m_table.isOpen()) {
        if (error == ENOENT)
            fail(RuntimeError::FileNotFound, path, QStringLiteral("file not found"));
        fail(RuntimeError::PathFileAccess, path, errnoText(error));
    }
    if (!m_table.identity(m_device, m_inode, error))
        fail(RuntimeError::PathFileAccess, path, errnoText(error));
    readHeader();
    m_windowCapacity = std::max<std::int32_t>(1, std::int32_t(windowBytes / m_recordLength));
    m_window.resize(std::size_t(m_windowCapacity) * m_recordLength);
    m_spareWindow.resize(m_window.size());
    if (m_hasMemoFields)
        openMemoFile();
    refreshCount();
}

void FoxProTable::readHeader()
{
    int error = 0;
    const std::int64_t size = m_table.size(error);
    if (size < 0)
        failTable(RuntimeError::PathFileAccess, errnoText(error));
    if (size < 32)
        failTable(InvalidFileFormat,
                  QStringLiteral("the file of %1 bytes is too short for a table header").arg(size));
    char fixed[32];
    if (m_table.readAt(fixed, sizeof fixed, 0, error) != std::int64_t(sizeof fixed))
        failTable(DeviceIoError,
                  error ? errnoText(error) : QStringLiteral("the header cannot be read"));

    m_version = static_cast<unsigned char>(fixed[0]);
    switch (m_version) {
    case 0x30: // Visual FoxPro
    case 0x31: // Visual FoxPro with an autoincrement field
    case 0x32: // Visual FoxPro with a varchar field
    case 0xF5: // FoxPro 2 with memo
    case 0x03: // dBase
    case 0x83: // dBase with memo
        break;
    default:
        failTable(InvalidFileFormat,
                  QStringLiteral("version byte 0x%1 is not that of a FoxPro table")
                      .arg(m_version, 2, 16, QLatin1Char('0')));
    }
    m_headerLength = foxpro::le16(fixed + 8);
    m_recordLength = foxpro::le16(fixed + 10);
    if (m_headerLength < 33)
        failTable(InvalidFileFormat,
                  QStringLiteral("header length %1 is too short").arg(m_headerLength));
    if (std::int64_t(m_headerLength) > size)
        failTable(InvalidFileFormat,
                  QStringLiteral("header length %1 is more than the file of %2 bytes holds")
                      .arg(m_headerLength)
                      .arg(size));
    if (m_recordLength < 1)
        failTable(InvalidFileFormat, QStringLiteral("record length is 0"));

    m_codePageMark = static_cast<unsigned char>(fixed[29]);
    if (const char* codec = foxpro::codecNameOfCodePageMark(m_codePageMark)) {
        QStringDecoder decoder(codec, QStringConverter::Flag::Stateless);
        // A Qt without that codec falls back to Windows-1252 rather than
        // refusing a table it can otherwise read.
        if (decoder.isValid())
            m_decoder.emplace(std::move(decoder));
    }

    QByteArray header(qsizetype(m_headerLength), Qt::Uninitialized);
    if (m_table.readAt(header.data(), m_headerLength, 0, error) != std::int64_t(m_headerLength))
        failTable(DeviceIoError,
                  error ? errnoText(error) : QStringLiteral("the header cannot be read"));
    parseFields(header);
}

void FoxProTable::parseFields(const QByteArray& header)
{
    // Visual FoxPro tables store each field's place in the record; the older
    // forms leave those bytes to the writer's whim, so there the fields lie
    // one after the other from byte 1 (after the deletion byte).
    const bool storedOffsets = m_version >= 0x30 && m_version <= 0x32;
    std::uint32_t nextOffset = 1;
    int nullableFields = 0;
    std::uint32_t pos = 32;
    for (;;) {
        if (pos >= m_headerLength)
            failTable(InvalidFileFormat, QStringLiteral("the field list has no end mark"));
        const char* d = header.constData() + pos;
        if (d[0] == 0x0D)
            break;
        if (pos + 32 > m_headerLength)
            failTable(InvalidFileFormat, QStringLiteral("the field list runs past the header"));

        Field f;
        f.name = QByteArray(d, qsizetype(strnlen(d, 11)));
        f.type = d[11];
        f.offset = foxpro::le32(d + 12);
        f.length = static_cast<unsigned char>(d[16]);
        f.flags = static_cast<std::uint8_t>(d[18]);
        if (!storedOffsets || f.offset == 0)
            f.offset = nextOffset;
        const QString which = QStringLiteral("field %1 (%2 %3)")
                                  .arg(m_fields.size() + 1)
                                  .arg(QString::fromLatin1(f.name))
                                  .arg(QLatin1Char(f.type));
        if (std::uint64_t(f.offset) + f.length > m_recordLength)
            failTable(
                InvalidFileFormat,
                which + QStringLiteral(" lies outside the record of %1 bytes").arg(m_recordLength));
        bool lengthFits = f.length >= 1;
        switch (f.type) {
        case 'I':
            lengthFits = f.length == 4;
            break;
        case 'T':
        case 'D':
            lengthFits = f.length == 8;
            break;
        case 'M':
        case 'G':
        case 'P':
        case 'W':
            lengthFits = f.length == 4 || f.length == 10;
            break;
        default:
            break;
        }
        if (!lengthFits)
            failTable(InvalidFileFormat, which + QStringLiteral(" has length %1").arg(f.length));
        if (XbaseTable::isMemoType(f.type))
            m_hasMemoFields = true;
        if (f.type == '0' && m_nullFlagsField < 0)
            m_nullFlagsField = int(m_fields.size());
        else if (f.flags & 0x02)
            f.nullBit = nullableFields++;
        nextOffset = f.offset + f.length;
        m_fields.push_back(std::move(f));
        pos += 32;
    }
    // A null bit that _NullFlags has no room for marks nothing.
    const std::uint32_t nullBits =
        m_nullFlagsField >= 0 ? m_fields[m_nullFlagsField].length * 8 : 0;
    for (Field& f : m_fields)
        if (f.nullBit >= 0 && std::uint32_t(f.nullBit) >= nullBits)
            f.nullBit = -1;
}

void FoxProTable::openMemoFile()
{
    const std::vector<QString> candidates = memoFileCandidates(m_tablePath);
    m_memoName = QFileInfo(candidates.front()).fileName();
    for (const QString& candidate : candidates) {
        int error = 0;
        ReadOnlyFile file = ReadOnlyFile::open(candidate, error);
        if (file.isOpen()) {
            if (!file.identity(m_memoDevice, m_memoInode, error)) {
                m_memoName = QFileInfo(candidate).fileName();
                m_memoOpenError = error;
                return;
            }
            m_memoName = QFileInfo(candidate).fileName();
            m_memoPath = candidate;
            m_memo = std::move(file);
            m_memoOpenError = 0;
            break;
        }
        // A memo file that exists but cannot be opened is the one to report.
        if (error != ENOENT) {
            m_memoName = QFileInfo(candidate).fileName();
            m_memoOpenError = error;
            return;
        }
    }
    readMemoHeader();
}

// A memo path that names another file than the open memo file now (renamed
// over it, deleted and made anew) gives up the old file and opens the new
// one: records written after the change point into the new file, and the
// old one is gone for everyone else. A path that names nothing keeps the
// old file, whose memos stay readable, as the table keeps its own file.
// One stat(2), no read.
void FoxProTable::followMemoFile()
{
    if (!m_memo.isOpen())
        return;
    struct stat st;
    if (::stat(QFile::encodeName(m_memoPath).constData(), &st) != 0)
        return;
    if (st.st_dev == m_memoDevice && st.st_ino == m_memoInode)
        return;
    m_memo = ReadOnlyFile();
    m_memoOpenError = ENOENT;
    m_blockSize = 0;
    m_memoWindowCount = -1;
    m_memoWindow.clear();
    m_memoWindowStart = 0;
    openMemoFile();
}

// Leaves the block size at 0 when the header cannot be read (a memo file
// being created, or a corrupt one): memo reads then fail and try again,
// while the table's other fields stay readable.
void FoxProTable::readMemoHeader()
{
    char head[8];
    int error = 0;
    if (m_memo.readAt(head, sizeof head, 0, error) == std::int64_t(sizeof head))
        m_blockSize = foxpro::be16(head + 6);
}

// No lock is taken. The writer holds flock(LOCK_EX) on the table while it
// appends and writes the header count last, so the count read here counts
// only complete records whether or not the writer is busy; a shared lock
// would add nothing but the chance of making a non-blocking writer fail.
//
// A file cut shorter than its header holds no records; a header that names
// another version or other lengths is another table (fileState() says so).
std::int32_t FoxProTable::refreshCount()
{
    char head[12];
    int error = 0;
    const std::int64_t got = m_table.readAt(head, sizeof head, 0, error);
    if (got < 0)
        failTable(DeviceIoError, errnoText(error));
    const std::int64_t size = m_table.size(error);
    if (size < 0)
        failTable(DeviceIoError, errnoText(error));
    if (got == std::int64_t(sizeof head) &&
        (static_cast<unsigned char>(head[0]) != m_version ||
         foxpro::le16(head + 8) != m_headerLength || foxpro::le16(head + 10) != m_recordLength))
        m_layoutChanged = true;
    std::int64_t claimed = 0;
    if (!m_layoutChanged && got == std::int64_t(sizeof head)) {
        const std::int64_t held =
            size > std::int64_t(m_headerLength) ? (size - m_headerLength) / m_recordLength : 0;
        claimed = std::min<std::int64_t>({foxpro::le32(head + 4), held, INT32_MAX});
    }
    const std::int32_t count = validRecords(std::int32_t(claimed));
    // Records that are gone may come back with other bytes: nothing read
    // before the cut is served again.
    if (count < m_knownCount)
        forgetWindows();
    m_knownCount = count;
    return m_knownCount;
}

void FoxProTable::forgetWindows()
{
    m_windowFirst = 0;
    m_windowRecords = 0;
    m_memoWindowCount = -1;
    m_memoWindow.clear();
    m_memoWindowStart = 0;
}

// The claimed count cut before the first record whose deletion flag is
// neither a blank nor "*". Records taken in before stay valid, unless the
// file was cut and then written again past the cut (a writer going on at its
// own offsets leaves zeros between): the flag of the last of them tells, and
// halving finds the cut. Of the records counted since the last call, those of
// an ordinary poll are looked at one by one, those of a large batch (the
// whole table at the open) by their last record, and halving from there when
// it is bad, since such bytes lie at the end where the writer has not yet been.
std::int32_t FoxProTable::validRecords(std::int32_t claimed)
{
    std::int32_t checked = std::min(m_flagsChecked, claimed);
    char flag = 0;
    if (checked > 0 && !(flagOf(checked, flag) && isRecordFlag(flag)))
        checked = lastValidByHalving(0, checked);
    std::int32_t valid = checked;
    if (claimed > checked) {
        const std::int64_t span = std::int64_t(claimed - checked) * m_recordLength;
        valid = span <= flagScanBytes ? lastValidByFlags(checked + 1, claimed)
                                      : lastValidByHalving(checked, claimed);
    }
    m_flagsChecked = valid;
    m_skipped = claimed - valid;
    return valid;
}

// Reads the flags of records first .. last in window-sized reads; the last
// record before the first bad or unreadable one.
std::int32_t FoxProTable::lastValidByFlags(std::int32_t first, std::int32_t last)
{
    std::vector<char>& buffer = m_spareWindow; // refilled whole by every fillWindow
    std::int32_t recno = first;
    while (recno <= last) {
        const std::int32_t records = std::min(m_windowCapacity, last - recno + 1);
        int error = 0;
        const std::int32_t whole = readWholeRecords(buffer.data(), recno, records, error);
        if (whole < 0)
            failTable(DeviceIoError, errnoText(error));
        for (std::int32_t i = 0; i < whole; ++i)
            if (!isRecordFlag(buffer[std::size_t(i) * m_recordLength]))
                return recno + i - 1;
        if (whole < records)
            return recno + whole - 1;
        recno += records;
    }
    return last;
}

// With knownValid valid (or 0): last when its flag is valid, otherwise the
// last valid record before the first bad one, found by halving.
std::int32_t FoxProTable::lastValidByHalving(std::int32_t knownValid, std::int32_t last)
{
    char flag = 0;
    if (flagOf(last, flag) && isRecordFlag(flag))
        return last;
    std::int32_t good = knownValid, bad = last;
    while (bad - good > 1) {
        const std::int32_t middle = good + (bad - good) / 2;
        if (flagOf(middle, flag) && isRecordFlag(flag))
            good = middle;
        else
            bad = middle;
    }
    return good;
}

bool FoxProTable::flagOf(std::int32_t recno, char& flag) const
{
    int error = 0;
    const std::uint64_t offset = m_headerLength + std::uint64_t(recno - 1) * m_recordLength;
    const std::int64_t got = m_table.readAt(&flag, 1, offset, error);
    if (got < 0)
        failTable(DeviceIoError, errnoText(error));
    return got == 1;
}

XbaseFileState FoxProTable::fileState()
{
    // The memo is followed here as well as at a read, so that a memo
    // replaced some time after its table is picked up at the next look,
    // even by a reader whose memos all came from the window so far.
    followMemoFile();
    struct stat st;
    if (::stat(QFile::encodeName(m_tablePath).constData(), &st) != 0)
        return XbaseFileState::Missing;
    if (st.st_dev != m_device || st.st_ino != m_inode || m_layoutChanged)
        return XbaseFileState::Replaced;
    return XbaseFileState::Same;
}

std::int32_t FoxProTable::recordCount()
{
    return refreshCount();
}

bool FoxProTable::goRecord(RecordNumber recno)
{
    if (recno < 1)
        return false;
    // A count that shrank (a truncated file) makes even a windowed record
    // unreachable.
    if (recno <= m_knownCount && recno >= m_windowFirst &&
        recno < m_windowFirst + m_windowRecords) {
        m_current = recno;
        m_record = m_window.data() + std::size_t(recno - m_windowFirst) * m_recordLength;
        return true;
    }
    // A file that cannot be read there (shrunk, gone) makes the record
    // unreachable, which is all a caller of goRecord asks.
    bool reached = false;
    FailureTrap::quiet(
        [&] { reached = (recno <= m_knownCount || recno <= refreshCount()) && fillWindow(recno); });
    return reached;
}

// Reads the window that holds recno: starting at recno when moving forward,
// ending at it when moving backward (a list sorted newest first reads the
// table from its end).
bool FoxProTable::fillWindow(std::int32_t recno)
{
    const bool backward = m_windowRecords > 0 && recno < m_windowFirst;
    const std::int32_t first = backward ? std::max(1, recno - m_windowCapacity + 1) : recno;
    const std::int32_t records = std::min(m_windowCapacity, m_knownCount - first + 1);
    const std::size_t length = std::size_t(records) * m_recordLength;
    const std::uint64_t offset = m_headerLength + std::uint64_t(first - 1) * m_recordLength;
    int error = 0;
    const std::int64_t got = m_table.readAt(m_spareWindow.data(), length, offset, error);
    if (got < 0)
        return false;
    // The file may have shrunk since the count was read.
    const auto whole = std::int32_t(std::uint64_t(got) / m_recordLength);
    if (recno >= first + whole)
        return false;
    std::swap(m_window, m_spareWindow);
    m_windowFirst = first;
    m_windowRecords = whole;
    m_current = recno;
    m_record = m_window.data() + std::size_t(recno - first) * m_recordLength;
    return true;
}

int FoxProTable::fieldIndex(const QByteArray& name) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (sameNameIgnoringCase(m_fields[i].name, name))
            return int(i);
    return -1;
}

const Field& FoxProTable::checkedField(int field) const
{
    if (field < 0 || std::size_t(field) >= m_fields.size())
        failTable(RuntimeError::SubscriptOutOfRange,
                  QStringLiteral("there is no field %1 (the table has %2)")
                      .arg(field)
                      .arg(m_fields.size()));
    return m_fields[std::size_t(field)];
}

QByteArray FoxProTable::fieldName(int field) const
{
    return checkedField(field).name;
}

char FoxProTable::fieldType(int field) const
{
    return checkedField(field).type;
}

const char* FoxProTable::valueOf(const Field& f) const
{
    if (!m_record)
        failTable(RuntimeError::ObjectNotSet, QStringLiteral("there is no current record"));
    return m_record + f.offset;
}

bool FoxProTable::isNull(const Field& f) const
{
    if (f.nullBit < 0)
        return false;
    const Field& flags = m_fields[std::size_t(m_nullFlagsField)];
    const auto byte =
        static_cast<unsigned char>(m_record[flags.offset + std::uint32_t(f.nullBit) / 8]);
    return (byte >> (f.nullBit % 8)) & 1;
}

QByteArray FoxProTable::dateTimeText(int field)
{
    const Field& f = checkedField(field);
    const char* value = valueOf(f);
    if (f.type != 'T' && f.type != 'D')
        failTable(RuntimeError::TypeMismatch, QStringLiteral("field %1 of type %2 holds no date")
                                                  .arg(QString::fromLatin1(f.name))
                                                  .arg(QLatin1Char(f.type)));
    if (isNull(f))
        return QByteArray();
    std::optional<QByteArray> text =
        f.type == 'T' ? foxpro::dateTimeTextOfT(value) : foxpro::dateTimeTextOfD(value);
    if (!text)
        failTable(RuntimeError::TypeMismatch,
                  QStringLiteral("field %1 of record %2 holds no valid date")
                      .arg(QString::fromLatin1(f.name))
                      .arg(m_current));
    return *std::move(text);
}

std::int32_t FoxProTable::intValue(int field)
{
    const Field& f = checkedField(field);
    const char* value = valueOf(f);
    if (f.type != 'I' && f.type != 'N' && f.type != 'F')
        failTable(RuntimeError::TypeMismatch, QStringLiteral("field %1 of type %2 holds no number")
                                                  .arg(QString::fromLatin1(f.name))
                                                  .arg(QLatin1Char(f.type)));
    if (isNull(f))
        return 0;
    if (f.type == 'I')
        return std::int32_t(foxpro::le32(value));
    std::int32_t number = 0;
    switch (foxpro::wholePartOfNumber(value, f.length, number)) {
    case foxpro::NumberResult::Ok:
        return number;
    case foxpro::NumberResult::Overflow:
        failTable(RuntimeError::Overflow,
                  QStringLiteral("field %1 of record %2 is too large for an integer")
                      .arg(QString::fromLatin1(f.name))
                      .arg(m_current));
    case foxpro::NumberResult::NotANumber:
        break;
    }
    failTable(RuntimeError::TypeMismatch, QStringLiteral("field %1 of record %2 holds no number")
                                              .arg(QString::fromLatin1(f.name))
                                              .arg(m_current));
}

bool FoxProTable::copyFieldBytes(int field, char* out, std::size_t size)
{
    const Field& f = checkedField(field);
    const char* value = valueOf(f);
    if (XbaseTable::isMemoType(f.type) || f.length < size || isNull(f))
        return false;
    std::memcpy(out, value, size);
    return true;
}

QByteArray FoxProTable::bytes(int field)
{
    const Field& f = checkedField(field);
    const char* value = valueOf(f);
    if (isNull(f))
        return QByteArray();
    if (XbaseTable::isMemoType(f.type))
        return memo(f, value);
    return QByteArray(value, qsizetype(f.length));
}

QByteArray FoxProTable::memo(const Field& f, const char* value)
{
    std::uint64_t block = 0;
    if (f.length == 4) {
        block = foxpro::le32(value);
    } else {
        // Ten ASCII digits, right-aligned; blank means no memo.
        std::size_t i = 0;
        while (i < f.length && (value[i] == ' ' || value[i] == '\0'))
            ++i;
        for (; i < f.length && value[i] >= '0' && value[i] <= '9'; ++i)
            block = block * 10 + std::uint64_t(value[i] - '0');
        while (i < f.length && (value[i] == ' ' || value[i] == '\0'))
            ++i;
        if (i != f.length)
            failTable(RuntimeError::TypeMismatch,
                      QStringLiteral("field %1 of record %2 holds no memo block number")
                          .arg(QString::fromLatin1(f.name))
                          .arg(m_current));
    }
    if (block == 0)
        return QByteArray();
    // A read the memo window cannot serve goes to the file, and first looks
    // whether the memo's path still names that file.
    if (!memoWindowHolds(block))
        followMemoFile();
    if (!m_memo.isOpen()) {
        // The memo file may have appeared since the table was opened.
        openMemoFile();
        if (!m_memo.isOpen()) {
            if (m_memoOpenError == ENOENT)
                failMemo(RuntimeError::FileNotFound, QStringLiteral("memo file not found"));
            failMemo(RuntimeError::PathFileAccess, errnoText(m_memoOpenError));
        }
    }
    if (m_blockSize == 0)
        readMemoHeader();
    if (m_blockSize == 0)
        failMemo(InvalidFileFormat, QStringLiteral("the memo header gives no block size"));
    return readMemoBlock(block);
}

bool FoxProTable::memoWindowHolds(std::uint64_t block) const
{
    if (m_blockSize == 0 || m_current > m_memoWindowCount)
        return false;
    const std::uint64_t offset = block * m_blockSize;
    const std::uint64_t windowEnd = m_memoWindowStart + m_memoWindow.size();
    if (offset < m_memoWindowStart || offset + 8 > windowEnd)
        return false;
    const char* head = m_memoWindow.data() + (offset - m_memoWindowStart);
    return offset + 8 + foxpro::be32(head + 4) <= windowEnd;
}

QByteArray FoxProTable::readMemoBlock(std::uint64_t block)
{
    const std::uint64_t offset = block * m_blockSize;
    if (offset < memoHeaderSize)
        failMemo(InvalidFileFormat,
                 QStringLiteral("memo block %1 lies inside the memo header").arg(block));

    if (memoWindowHolds(block)) {
        const char* head = m_memoWindow.data() + (offset - m_memoWindowStart);
        return QByteArray(head + 8, qsizetype(foxpro::be32(head + 4)));
    }

    int error = 0;
    const std::int64_t size = m_memo.size(error);
    if (size < 0)
        failMemo(DeviceIoError, errnoText(error));
    const auto fileSize = std::uint64_t(size);
    if (offset + 8 > fileSize)
        failMemo(InputPastEndOfFile,
                 QStringLiteral("memo block %1 lies past the end of the file").arg(block));

    // Moving backward, the window ends a little after the block, so that the
    // memos of the records before it come from the same read.
    std::uint64_t start = offset;
    if (offset < m_memoWindowStart && offset + 4096 > windowBytes)
        start = std::max(memoHeaderSize, offset + 4096 - windowBytes);
    else if (offset < m_memoWindowStart)
        start = memoHeaderSize;
    const std::size_t wanted = std::size_t(std::min<std::uint64_t>(windowBytes, fileSize - start));
    m_spareMemoWindow.resize(wanted);
    const std::int32_t countAtRead = m_knownCount;
    const std::int64_t got = m_memo.readAt(m_spareMemoWindow.data(), wanted, start, error);
    if (got < 0)
        failMemo(DeviceIoError, errnoText(error));
    if (std::uint64_t(got) < offset + 8 - start)
        failMemo(InputPastEndOfFile,
                 QStringLiteral("memo block %1 lies past the end of the file").arg(block));
    m_spareMemoWindow.resize(std::size_t(got));
    std::swap(m_memoWindow, m_spareMemoWindow);
    m_memoWindowStart = start;
    m_memoWindowCount = countAtRead;

    const char* head = m_memoWindow.data() + (offset - start);
    const std::uint64_t length = foxpro::be32(head + 4);
    if (offset + 8 + length > fileSize)
        failMemo(InputPastEndOfFile,
                 QStringLiteral("memo block %1 of %2 bytes runs past the end of the file")
                     .arg(block)
                     .arg(length));
    if (offset + 8 + length <= start + m_memoWindow.size())
        return QByteArray(head + 8, qsizetype(length));

    // Longer than the window: read it whole, straight into the result.
    QByteArray text(qsizetype(length), Qt::Uninitialized);
    const std::int64_t read = m_memo.readAt(text.data(), std::size_t(length), offset + 8, error);
    if (read < 0)
        failMemo(DeviceIoError, errnoText(error));
    if (std::uint64_t(read) != length)
        failMemo(InputPastEndOfFile,
                 QStringLiteral("memo block %1 of %2 bytes runs past the end of the file")
                     .arg(block)
                     .arg(length));
    return text;
}

// The date pass reads big runs of whole records into a buffer of its own and
// takes eight bytes from each: the window of the current record stays as it
// is, and a million records cost a few hundred reads of 1 MiB, about what
// reading the file costs. Only records up to the count read first are used,
// for the same reason as m_knownCount.
void FoxProTable::dateTimeKeys(int field, std::int32_t first, std::int32_t count,
                               std::int64_t* keys)
{
    const Field& f = checkedField(field);
    if (f.type != 'T' && f.type != 'D')
        failTable(RuntimeError::TypeMismatch, QStringLiteral("field %1 of type %2 holds no date")
                                                  .arg(QString::fromLatin1(f.name))
                                                  .arg(QLatin1Char(f.type)));
    std::fill(keys, keys + std::max(0, count), missingDateKey);
    if (count <= 0)
        return;
    const std::int32_t known = refreshCount();
    const std::int32_t begin = std::max(1, first);
    const std::int32_t end =
        std::int32_t(std::min<std::int64_t>(std::int64_t(first) + count, std::int64_t(known) + 1));
    if (begin >= end)
        return;
    constexpr std::size_t passBytes = 1024 * 1024;
    const std::int32_t perRead =
        std::max<std::int32_t>(1, std::int32_t(passBytes / m_recordLength));
    std::vector<char> buffer(std::size_t(std::min(perRead, end - begin)) * m_recordLength);
    const Field* nullFlags = f.nullBit >= 0 ? &m_fields[std::size_t(m_nullFlagsField)] : nullptr;
    const bool isT = f.type == 'T';
    for (std::int32_t at = begin; at < end;) {
        const std::int32_t records = std::min(perRead, end - at);
        int error = 0;
        // A file that shrank since the count was read: its lost records
        // keep the missing key.
        const std::int32_t whole = readWholeRecords(buffer.data(), at, records, error);
        if (whole < 0)
            failTable(DeviceIoError, errnoText(error));
        for (std::int32_t i = 0; i < whole; ++i) {
            const char* record = buffer.data() + std::size_t(i) * m_recordLength;
            if (nullFlags) {
                const auto byte = static_cast<unsigned char>(
                    record[nullFlags->offset + std::uint32_t(f.nullBit) / 8]);
                if ((byte >> (f.nullBit % 8)) & 1)
                    continue;
            }
            const char* value = record + f.offset;
            keys[at - first + i] = isT ? foxpro::dateKeyOfT(value) : foxpro::dateKeyOfD(value);
        }
        if (whole < records)
            return;
        at += records;
    }
}

QString FoxProTable::decode(const QByteArray& text) const
{
    if (m_decoder)
        return m_decoder->decode(text);
    return foxpro::windows1252ToUnicode(text.constData(), text.size());
}

std::optional<XbaseTable::FieldLayout> FoxProTable::fieldLayout(int field) const
{
    if (field < 0 || std::size_t(field) >= m_fields.size())
        return std::nullopt;
    const Field& f = m_fields[std::size_t(field)];
    return FieldLayout{f.type, f.offset, f.length, f.nullBit >= 0};
}

// One read straight into the caller's buffer, past both windows, so that a
// reader going through every record copies each byte once.
std::int32_t FoxProTable::readRecords(std::int32_t first, std::int32_t count, char* out)
{
    if (first < 1 || count < 1)
        return 0;
    // A count that cannot be read leaves nothing to read: no records.
    if (!FailureTrap::quiet([&] {
            if (std::int64_t(first) + count - 1 > m_knownCount)
                refreshCount();
        }))
        return 0;
    if (first > m_knownCount)
        return 0;
    const std::int32_t records = std::min(count, m_knownCount - first + 1);
    int error = 0;
    // The file may have shrunk since the count was read.
    return std::max(0, readWholeRecords(out, first, records, error));
}

// Reads records first .. first + records - 1 into out in one read: the
// number of whole records read, fewer where the file ends sooner; -1, with
// error set, when the read failed.
std::int32_t FoxProTable::readWholeRecords(char* out, std::int32_t first, std::int32_t records,
                                           int& error)
{
    const std::uint64_t offset = m_headerLength + std::uint64_t(first - 1) * m_recordLength;
    const std::int64_t got =
        m_table.readAt(out, std::size_t(records) * m_recordLength, offset, error);
    if (got < 0)
        return -1;
    return std::int32_t(std::uint64_t(got) / m_recordLength);
}

bool FoxProTable::singleByteCharacters(char16_t (&characters)[256]) const
{
    switch (m_codePageMark) {
    case 0x78: // the East Asian code pages take two bytes for most characters
    case 0x79:
    case 0x7A:
    case 0x7B:
        return false;
    default:
        break;
    }
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString c = decode(QByteArray(&byte, 1));
        if (c.size() != 1)
            return false;
        characters[b] = c.at(0).unicode();
    }
    return true;
}

class FoxProLibrary final : public XbaseLibrary
{
public:
    std::unique_ptr<XbaseTable> open(const QString& path) override
    {
        return std::make_unique<FoxProTable>(path);
    }
};

} // namespace

void XbaseTable::dateTimeKeys(int field, std::int32_t first, std::int32_t count, std::int64_t* keys)
{
    const char type = fieldType(field);
    if (type != 'T' && type != 'D')
        RuntimeError::raise(
            RuntimeError::TypeMismatch,
            QStringLiteral("field %1 holds no date").arg(QString::fromLatin1(fieldName(field))));
    std::fill(keys, keys + std::max(0, count), missingDateKey);
    const RecordNumber before = currentRecord();
    for (std::int32_t i = 0; i < count; ++i) {
        if (!goRecord(RecordNumber(first + i)))
            continue;
        // A record whose date cannot be read sorts as one without a date.
        FailureTrap::quiet([&] { keys[i] = foxpro::dateKeyOfText(dateTimeText(field)); });
    }
    if (before > 0)
        goRecord(before);
}

std::unique_ptr<XbaseLibrary> makeFoxProLibrary()
{
    return std::make_unique<FoxProLibrary>();
}
