/*
 * Writes Visual FoxPro tables with their memo files, as a new pair of files or by appending to an
 * existing pair. Records pass through two steps: encode() turns them into bytes with memo block
 * numbers counted from 0, and append() shifts those numbers to their real position and stores the
 * bytes. A created table gathers them in buffers and temporary files until finish() completes the
 * headers and renames the files; without finish() the destructor deletes them. An opened table is
 * written at once under an exclusive flock, with the record count last, so the count covers only
 * records already written.
 */
#include "simulator/foxpro_table_writer.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace
{

// Layout constants of a Visual FoxPro table.
constexpr int kFileHeaderSize = 32;
constexpr int kFieldDescriptorSize = 32;
// Space behind the field list that stays zero here but counts towards the header length, so the
// first record starts after it.
constexpr int kBacklinkSize = 263;
constexpr int kMemoHeaderSize = 512;
constexpr int kMemoBlockHeaderSize = 8;
constexpr char kHeaderTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr std::uint8_t kVersionVisualFoxPro = 0x30;
constexpr std::uint8_t kFlagHasMemo = 0x02;
constexpr std::uint32_t kMemoTypeText = 1;
constexpr std::uint32_t kMemoTypeBinary = 0;
// Bytes a created table collects before it writes them out.
constexpr int kWriteChunk = 8 * 1024 * 1024;

// Numbers in the table file are little-endian: a header length of 680, 0x02A8, is stored as A8 02.
void putLe16(char* p, std::uint32_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>((v >> 8) & 0xFF);
}
void putLe32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The memo file's own numbers are big-endian, unlike the table's. The block number inside a record
// belongs to the table and goes through putLe32().
void putBe32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}
void putBe16(char* p, std::uint32_t v)
{
    p[0] = static_cast<char>((v >> 8) & 0xFF);
    p[1] = static_cast<char>(v & 0xFF);
}
std::uint32_t le16(const char* p)
{
    // The cast to an unsigned byte comes first because char may be signed: A8 would otherwise
    // widen to a negative number and fill the upper bits.
    return std::uint32_t(std::uint8_t(p[0])) | (std::uint32_t(std::uint8_t(p[1])) << 8);
}
std::uint32_t le32(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}
std::uint32_t be32(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}
std::uint32_t be16(const char* p)
{
    return (std::uint32_t(std::uint8_t(p[0])) << 8) | std::uint8_t(p[1]);
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The caller passes the error number in, so that nothing done while building the message can
// change it.
[[noreturn]] void failErrno(const QString& what, const QString& path, int err)
{
    throw TableWriteError(
        QStringLiteral("%1 %2: %3")
            .arg(what, nativePath(path), QString::fromLocal8Bit(std::strerror(err))));
}

// pwrite() may store less than asked, so the loop carries on where it stopped, and a call
// interrupted by a signal is repeated. A failure part-way leaves the bytes written so far in the
// file.
void writeAt(int fd, const char* data, std::int64_t size, std::int64_t offset, const QString& path)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<std::size_t>(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failErrno(QStringLiteral("cannot write"), path, errno);
        }
        data += n;
        size -= n;
        offset += n;
    }
}

// Reads exactly size bytes; false when the file ends first.
bool readAt(int fd, char* data, std::int64_t size, std::int64_t offset, const QString& path)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, static_cast<std::size_t>(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failErrno(QStringLiteral("cannot read"), path, errno);
        }
        // With size above 0, a result of 0 means the end of the file; the callers decide what a
        // short file means.
        if (n == 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Blocks until the lock is granted; a signal only restarts the wait. An flock is advisory, so it
// holds back just those programs that lock the same file too.
void lockFile(int fd, int operation, const QString& path)
{
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            failErrno(QStringLiteral("cannot lock"), path, errno);
    }
}

// Holds an flock for one scope.
class FileLock
{
public:
    FileLock(int fd, int operation, const QString& path) : m_fd(fd)
    {
        lockFile(fd, operation, path);
    }
    // Runs on exceptions as well, so a failed append does not keep other writers waiting. The
    // descriptor must still be open at this point.
    ~FileLock() { ::flock(m_fd, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

// Closes a descriptor unless released.
class FdGuard
{
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Passes ownership to the caller: the guard keeps -1 and closes nothing.
    int release() { return std::exchange(m_fd, -1); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;

private:
    int m_fd;
};

// These types keep a block number of the memo file in the record; zero there means no memo.
bool isMemoType(char type)
{
    return type == 'M' || type == 'G' || type == 'W';
}

// Blank filler of a field type: blanks where the value is text, zero bytes
// where it is binary.
char blankByte(char type)
{
    switch (type) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
        return ' ';
    // Includes date-time, whose blank is therefore eight zero bytes, the pattern dateTimeValue()
    // reports as no value, and the memo types, where zero means no memo.
    default:
        return '\0';
    }
}

// O_EXCL refuses an existing file instead of writing into it. The first such refusal removes that
// file and tries again; a second one, or any other error, throws.
int openTemp(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        // A leftover of a crashed run with the same process number.
        if (errno != EEXIST || attempt > 0)
            failErrno(QStringLiteral("cannot create"), path, errno);
        ::unlink(native.constData());
    }
    failErrno(QStringLiteral("cannot create"), path, EEXIST);
}

QString hex2(unsigned value)
{
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

// ---------------------------------------------------------------------------
// Values

FoxProValue FoxProValue::text(const QString& text)
{
    return bytes(encodeWindows1252(text));
}

FoxProValue FoxProValue::bytes(QByteArray bytes)
{
    FoxProValue v;
    v.m_kind = Kind::Bytes;
    v.m_bytes = std::move(bytes);
    return v;
}

FoxProValue FoxProValue::integer(std::int32_t value)
{
    FoxProValue v;
    v.m_kind = Kind::Integer;
    v.m_int = value;
    return v;
}

// Takes date and time as they read, without zone conversion: 01:00:00.500 becomes 3600500
// milliseconds. An invalid date-time yields the blank value.
FoxProValue FoxProValue::dateTime(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    return julianDateTime(static_cast<std::int32_t>(value.date().toJulianDay()),
                          value.time().msecsSinceStartOfDay());
}

FoxProValue FoxProValue::julianDateTime(std::int32_t julianDay, std::int32_t msecOfDay)
{
    FoxProValue v;
    v.m_kind = Kind::DateTime;
    v.m_int = julianDay;
    v.m_msec = msecOfDay;
    return v;
}

QByteArray encodeWindows1252(const QString& text)
{
    // Code points of the bytes 0x80..0x9F; 0 where the code page has none.
    static const char16_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    // Latin-1 is Windows-1252 but for 0x80..0x9F, where Latin-1 has control
    // characters; the vectorised Latin-1 conversion does the bulk, and the
    // few bytes it could not map ('?') or mapped to a control are redone.
    QByteArray out = text.toLatin1();
    // Both pointers run in step: the Latin-1 conversion gives one byte per UTF-16 unit, so p[i]
    // belongs to in[i].
    const QChar* in = text.constData();
    char* p = out.data();
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        // The mask picks 0x80 to 0x9F. The euro sign U+20AC arrives as '?', matches high[0] and
        // becomes 0x80; U+0085 arrives as 0x85, is not in the list and becomes '?'.
        if (b != '?' && (b & 0xE0) != 0x80)
            continue;
        const char16_t u = in[i].unicode();
        if (u == u'?')
            continue;
        char byte = '?';
        for (int k = 0; k < 32; ++k) {
            if (high[k] != 0 && high[k] == u) {
                byte = static_cast<char>(0x80 + k);
                break;
            }
        }
        p[i] = byte;
    }
    return out;
}

// The memo file shares the table's base name, and its suffix follows the case of the table's:
// log.dbf gives log.fpt, LOG.DBF gives LOG.FPT. A mixed case such as Dbf, or a suffix without
// letters, gets FPT.
QString memoPathFor(const QString& dbfPath)
{
    const QFileInfo info(dbfPath);
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return dbfPath + QStringLiteral(".FPT");
    const bool lower = suffix == suffix.toLower() && suffix != suffix.toUpper();
    return dbfPath.left(dbfPath.size() - suffix.size()) +
           (lower ? QStringLiteral("fpt") : QStringLiteral("FPT"));
}

// ---------------------------------------------------------------------------
// Creating

std::unique_ptr<FoxProTableWriter> FoxProTableWriter::create(const QString& dbfPath,
                                                             std::vector<FoxProField> fields,
                                                             const FoxProTableOptions& options)
{
    // Owned from the start: if a later step throws, the destructor closes and deletes the
    // temporary files made so far.
    std::unique_ptr<FoxProTableWriter> w(new FoxProTableWriter);
    w->m_mode = Mode::Create;
    w->m_dbfPath = dbfPath;
    w->m_fptPath = memoPathFor(dbfPath);
    w->m_fields = std::move(fields);
    w->m_codePageMark = options.codePageMark;
    w->m_blockSize = options.memoBlockSize;
    w->m_fixedDate = options.lastUpdate;
    w->m_endMarker = options.endMarker;
    w->layOutFields();

    // Tested before the division by the block size below. Like the layout, it is settled before
    // the first file is created, so a refusal leaves nothing on disk.
    if (w->m_blockSize == 0)
        throw TableWriteError(QStringLiteral("memo block size must not be 0"));
    w->m_headerLength =
        kFileHeaderSize + kFieldDescriptorSize * int(w->m_fields.size()) + 1 + kBacklinkSize;
    w->m_flags = w->m_hasMemo ? kFlagHasMemo : 0;

    // The temporary names sit beside the final ones, so finish() renames within one directory; the
    // process number keeps apart two processes that create the same table.
    const QString stamp = QStringLiteral(".tmp%1").arg(::getpid());
    w->m_dbfTemp = dbfPath + stamp;
    w->m_dbfFd = openTemp(w->m_dbfTemp);
    w->m_dbfBuffer.reserve(kWriteChunk + 65536);
    // A placeholder of the right size: the count is not known yet, and finish() writes the header
    // again over these bytes.
    w->m_dbfBuffer.append(w->headerBytes());
    if (w->m_hasMemo) {
        w->m_fptTemp = w->m_fptPath + stamp;
        w->m_fptFd = openTemp(w->m_fptTemp);
        // Memos start behind the 512-byte header, rounded up to whole blocks: block 8 for a block
        // size of 64, block 1 for 1024. The zeros appended below fill that space, so the first
        // memo lands at its block number.
        w->m_nextBlock = (kMemoHeaderSize + w->m_blockSize - 1u) / w->m_blockSize;
        w->m_fptBuffer.reserve(kWriteChunk + 65536);
        w->m_fptBuffer.append(QByteArray(qsizetype(w->m_nextBlock) * w->m_blockSize, '\0'));
    }
    return w;
}

// Derives the field offsets and the record length, and refuses a layout that the file header could
// not describe.
void FoxProTableWriter::layOutFields()
{
    if (m_fields.empty())
        throw TableWriteError(QStringLiteral("a table needs at least one field"));
    m_offsets.clear();
    // Byte 0 of a record is the deletion mark, so the first field starts at 1. Fields of 8, 20 and
    // 4 bytes get the offsets 1, 9 and 29 and a record length of 33.
    m_recordLength = 1;
    m_hasMemo = false;
    m_dateField = -1;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const FoxProField& f = m_fields[i];
        const QString name = QString::fromLatin1(f.name);
        // The name has 11 bytes in the descriptor, as the type follows at byte 11; ten characters
        // leave room for a closing zero.
        if (f.name.isEmpty() || f.name.size() > 10)
            throw TableWriteError(
                QStringLiteral("field name \"%1\" must have 1 to 10 characters").arg(name));
        for (const char c : f.name) {
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
                throw TableWriteError(
                    QStringLiteral(
                        "field name \"%1\" has a character other than a letter, digit or _")
                        .arg(name));
        }
        // fieldIndex() ignores case and returns the first match, so a second field with the same
        // name could not be found by it.
        for (std::size_t j = 0; j < i; ++j) {
            if (m_fields[j].name.compare(f.name, Qt::CaseInsensitive) == 0)
                throw TableWriteError(QStringLiteral("field name \"%1\" occurs twice").arg(name));
        }
        // The types listed hold values of a fixed size; -1 leaves the width of the others to the
        // range check below.
        int expected = -1;
        switch (f.type) {
        case 'I':
        case 'M':
        case 'G':
        case 'W':
            expected = 4;
            break;
        case 'T':
        case 'B':
        case 'Y':
            expected = 8;
            break;
        default:
            break;
        }
        if (expected > 0 && f.length != expected)
            throw TableWriteError(QStringLiteral("field %1 of type %2 must have length %3")
                                      .arg(name, QString(QLatin1Char(f.type)))
                                      .arg(expected));
        // The upper limit also keeps the length within the descriptor's single byte.
        if (f.length < 1 || f.length > 254)
            throw TableWriteError(
                QStringLiteral("field %1 must have a length of 1 to 254").arg(name));
        if (f.decimals < 0 || f.decimals > 255)
            throw TableWriteError(QStringLiteral("field %1 has a bad decimal count").arg(name));
        m_offsets.push_back(m_recordLength);
        m_recordLength += f.length;
        if (isMemoType(f.type))
            m_hasMemo = true;
        if (f.type == 'T' && m_dateField < 0)
            m_dateField = int(i);
    }
    // The header states the record length in 16 bits, hence 65535. A header with 1000 fields takes
    // 32296 bytes, which fits its own 16 bits too.
    if (m_recordLength > 65535 || m_fields.size() > 1000)
        throw TableWriteError(QStringLiteral("too many or too wide fields for one table"));
}

QByteArray FoxProTableWriter::updateStamp() const
{
    // A date fixed by the options wins, then the newest day among the appended records, then
    // today. Taking the day from the records keeps the stamp independent of when the table is
    // written.
    QDate date = m_fixedDate;
    if (!date.isValid() && m_newestJulianDay)
        date = QDate::fromJulianDay(*m_newestJulianDay);
    if (!date.isValid())
        date = QDate::currentDate();
    QByteArray out(3, '\0');
    // One byte counts the years from 1900: 2024 gives 124, and years outside 1900 to 2155 are
    // clamped.
    out[0] = static_cast<char>(std::clamp(date.year() - 1900, 0, 255));
    out[1] = static_cast<char>(date.month());
    out[2] = static_cast<char>(date.day());
    return out;
}

QByteArray FoxProTableWriter::headerBytes() const
{
    // The zeros stay wherever nothing is set below, such as behind a short field name and after
    // the end mark.
    QByteArray h(m_headerLength, '\0');
    char* p = h.data();
    p[0] = static_cast<char>(kVersionVisualFoxPro);
    const QByteArray stamp = updateStamp();
    std::memcpy(p + 1, stamp.constData(), 3);
    // openForAppend() and appendOpened() read the count and both lengths back from these
    // positions, so a change here must be made there too.
    putLe32(p + 4, static_cast<std::uint32_t>(m_recordCount));
    putLe16(p + 8, static_cast<std::uint32_t>(m_headerLength));
    putLe16(p + 10, static_cast<std::uint32_t>(m_recordLength));
    p[28] = static_cast<char>(m_flags);
    p[29] = static_cast<char>(m_codePageMark);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        char* d = p + kFileHeaderSize + kFieldDescriptorSize * int(i);
        const FoxProField& f = m_fields[i];
        std::memcpy(d, f.name.constData(), std::size_t(f.name.size()));
        d[11] = f.type;
        putLe32(d + 12, static_cast<std::uint32_t>(m_offsets[i]));
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
    }
    p[kFileHeaderSize + kFieldDescriptorSize * int(m_fields.size())] = kHeaderTerminator;
    return h;
}

// ---------------------------------------------------------------------------
// Opening

std::unique_ptr<FoxProTableWriter> FoxProTableWriter::openForAppend(const QString& dbfPath)
{
    const QString shown = nativePath(dbfPath);
    // The guard closes the descriptor if a check below throws; on success the writer takes it over
    // for its whole life.
    FdGuard dbf(::open(QFile::encodeName(dbfPath).constData(), O_RDWR | O_CLOEXEC));
    if (dbf.get() < 0)
        failErrno(QStringLiteral("cannot open"), dbfPath, errno);

    std::unique_ptr<FoxProTableWriter> w(new FoxProTableWriter);
    w->m_mode = Mode::Append;
    w->m_dbfPath = dbfPath;
    w->m_fptPath = memoPathFor(dbfPath);
    {
        // The shared lock keeps other writers from changing the header and the file size between
        // the checks. It ends before the memo file is opened, which is enough because
        // appendOpened() reads the count and the next free block again under its own lock.
        FileLock lock(dbf.get(), LOCK_SH, dbfPath);
        struct stat st {
        };
        if (::fstat(dbf.get(), &st) != 0)
            failErrno(QStringLiteral("cannot examine"), dbfPath, errno);
        if (!S_ISREG(st.st_mode))
            throw TableWriteError(QStringLiteral("%1 is not a regular file").arg(shown));
        const std::int64_t size = st.st_size;
        char head[kFileHeaderSize];
        if (size < kFileHeaderSize + 1 || !readAt(dbf.get(), head, kFileHeaderSize, 0, dbfPath))
            throw TableWriteError(
                QStringLiteral("%1 is not a table: it holds only %2 bytes").arg(shown).arg(size));
        const auto version = std::uint8_t(head[0]);
        if (version < 0x30 || version > 0x32)
            throw TableWriteError(
                QStringLiteral("%1 is not a Visual FoxPro table (version byte %2, "
                               "expected 0x30)")
                    .arg(shown, hex2(version)));
        w->m_recordCount = le32(head + 4);
        w->m_headerLength = int(le16(head + 8));
        w->m_recordLength = int(le16(head + 10));
        w->m_flags = std::uint8_t(head[28]);
        w->m_codePageMark = std::uint8_t(head[29]);
        // Keeps the buffer allocated next no larger than the file, and leaves room for at least
        // the end mark.
        if (w->m_headerLength < kFileHeaderSize + 1 || w->m_headerLength > size)
            throw TableWriteError(
                QStringLiteral("%1 is damaged: header length %2 in a file of %3 bytes")
                    .arg(shown)
                    .arg(w->m_headerLength)
                    .arg(size));

        QByteArray header(w->m_headerLength, '\0');
        if (!readAt(dbf.get(), header.data(), w->m_headerLength, 0, dbfPath))
            throw TableWriteError(
                QStringLiteral("%1 is damaged: its header is cut short").arg(shown));
        int pos = kFileHeaderSize;
        int offset = 1;
        bool terminated = false;
        // A 0x0D where the next name would begin ends the list. If the header runs out first, the
        // loop stops and the table is refused below.
        while (pos < w->m_headerLength) {
            const char* d = header.constData() + pos;
            if (d[0] == kHeaderTerminator) {
                terminated = true;
                break;
            }
            if (pos + kFieldDescriptorSize > w->m_headerLength)
                break;
            FoxProField f;
            f.name = QByteArray(d, int(qstrnlen(d, 11)));
            f.type = d[11];
            f.length = std::uint8_t(d[16]);
            f.decimals = std::uint8_t(d[17]);
            // Offsets are computed from the lengths; a stored offset must agree with that sum or
            // be 0.
            const auto stored = static_cast<int>(le32(d + 12));
            if (f.name.isEmpty() || f.length == 0 || (stored != offset && stored != 0))
                throw TableWriteError(
                    QStringLiteral("%1 is damaged: field descriptor %2 is not valid")
                        .arg(shown)
                        .arg(w->m_fields.size() + 1));
            // encode() writes the block number as four binary bytes, so a memo field of another
            // width cannot be used.
            if (isMemoType(f.type) && f.length != 4)
                throw TableWriteError(
                    QStringLiteral("%1: memo field %2 is not a Visual FoxPro memo "
                                   "(length %3)")
                        .arg(shown, QString::fromLatin1(f.name))
                        .arg(f.length));
            if (isMemoType(f.type))
                w->m_hasMemo = true;
            if (f.type == 'T' && w->m_dateField < 0)
                w->m_dateField = int(w->m_fields.size());
            w->m_offsets.push_back(offset);
            offset += f.length;
            w->m_fields.push_back(std::move(f));
            pos += kFieldDescriptorSize;
        }
        if (!terminated || w->m_fields.empty())
            throw TableWriteError(
                QStringLiteral("%1 is damaged: its field list has no end mark").arg(shown));
        // offset began at 1 for the deletion mark, so it now equals the record length that the
        // fields imply. Agreement also means that the length is not 0 when the message below
        // divides by it.
        if (offset != w->m_recordLength)
            throw TableWriteError(QStringLiteral("%1 is damaged: fields take %2 bytes, records %3")
                                      .arg(shown)
                                      .arg(offset)
                                      .arg(w->m_recordLength));
        // The product is taken in 64 bits, as large tables exceed 32. A longer file is accepted:
        // an end mark or other bytes may follow the last counted record, and the next append
        // starts over them.
        const std::int64_t needed =
            w->m_headerLength + w->m_recordCount * std::int64_t(w->m_recordLength);
        if (size < needed)
            throw TableWriteError(QStringLiteral("%1 is damaged: the header counts %2 records, "
                                                 "the file holds only %3")
                                      .arg(shown)
                                      .arg(w->m_recordCount)
                                      .arg((size - w->m_headerLength) / w->m_recordLength));
    }

    if (w->m_hasMemo) {
        const QString fptShown = nativePath(w->m_fptPath);
        FdGuard fpt(::open(QFile::encodeName(w->m_fptPath).constData(), O_RDWR | O_CLOEXEC));
        if (fpt.get() < 0) {
            if (errno == ENOENT)
                throw TableWriteError(
                    QStringLiteral("%1 has memo fields but its memo file %2 is missing")
                        .arg(shown, fptShown));
            failErrno(QStringLiteral("cannot open"), w->m_fptPath, errno);
        }
        char head[8];
        struct stat st {
        };
        if (::fstat(fpt.get(), &st) != 0)
            failErrno(QStringLiteral("cannot examine"), w->m_fptPath, errno);
        if (st.st_size < kMemoHeaderSize || !readAt(fpt.get(), head, 8, 0, w->m_fptPath))
            throw TableWriteError(QStringLiteral("%1 is not a memo file: it holds only %2 bytes")
                                      .arg(fptShown)
                                      .arg(st.st_size));
        w->m_blockSize = static_cast<std::uint16_t>(be16(head + 6));
        w->m_nextBlock = be32(head);
        // A next free block before byte 512 would put new memos over the memo header: with 64-byte
        // blocks it must be at least 8.
        if (w->m_blockSize == 0 || std::int64_t(w->m_nextBlock) * w->m_blockSize < kMemoHeaderSize)
            throw TableWriteError(QStringLiteral("%1 is damaged: block size %2, next free block %3")
                                      .arg(fptShown)
                                      .arg(w->m_blockSize)
                                      .arg(w->m_nextBlock));
        // Handed over only after the checks, so either the guard or the writer closes the
        // descriptor, not both.
        w->m_fptFd = fpt.release();
    }
    w->m_dbfFd = dbf.release();
    return w;
}

FoxProTableWriter::~FoxProTableWriter()
{
    if (m_dbfFd >= 0)
        ::close(m_dbfFd);
    if (m_fptFd >= 0)
        ::close(m_fptFd);
    // Only temporary files are deleted; the files of an opened table stay, as does a table that
    // finish() has moved into place.
    if (m_mode == Mode::Create && !m_finished) {
        ::unlink(QFile::encodeName(m_dbfTemp).constData());
        if (!m_fptTemp.isEmpty())
            ::unlink(QFile::encodeName(m_fptTemp).constData());
    }
}

int FoxProTableWriter::fieldIndex(const QByteArray& name) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Appending

void FoxProTableWriter::checkRecord(const FoxProRecord& record) const
{
    // Fewer values than fields are allowed, since encode() blanks the rest.
    if (record.values.size() > m_fields.size())
        throw TableWriteError(QStringLiteral("a record of %1 values for a table of %2 fields")
                                  .arg(record.values.size())
                                  .arg(m_fields.size()));
    for (std::size_t i = 0; i < record.values.size(); ++i) {
        const FoxProValue::Kind kind = record.values[i].kind();
        if (kind == FoxProValue::Kind::Blank)
            continue;
        const char type = m_fields[i].type;
        bool fits = false;
        switch (type) {
        case 'I':
            fits = kind == FoxProValue::Kind::Integer;
            break;
        case 'T':
            fits = kind == FoxProValue::Kind::DateTime;
            break;
        // The other types take ready-made bytes, so a number or date kept as text must be
        // formatted by the caller. A wrong length is not an error here; encode() cuts or fills.
        default:
            fits = kind == FoxProValue::Kind::Bytes;
            break;
        }
        if (!fits)
            throw TableWriteError(
                QStringLiteral("the value for field %1 does not suit its type %2")
                    .arg(QString::fromLatin1(m_fields[i].name), QString(QLatin1Char(type))));
    }
}

FoxProTableWriter::EncodedRecords FoxProTableWriter::encode(const FoxProRecord* records,
                                                            std::size_t count) const
{
    // The whole batch is checked first, so a bad record is reported before any encoding is done.
    // Encoding uses only the layout and the block size, which appending does not change; other
    // threads may therefore encode while one appends.
    for (std::size_t r = 0; r < count; ++r)
        checkRecord(records[r]);
    EncodedRecords out;
    out.count = std::int64_t(count);
    out.records.resize(qsizetype(count) * m_recordLength);
    // Counts from 0 because the batch's place in the memo file is known only when it is appended;
    // placeMemos() then adds the real start.
    std::uint32_t nextBlock = 0;
    const std::size_t fieldCount = m_fields.size();
    static const FoxProValue blank;
    for (std::size_t r = 0; r < count; ++r) {
        const FoxProRecord& record = records[r];
        char* rec = out.records.data() + qsizetype(r) * m_recordLength;
        rec[0] = record.deleted ? '*' : ' ';
        for (std::size_t i = 0; i < fieldCount; ++i) {
            const FoxProField& f = m_fields[i];
            char* field = rec + m_offsets[i];
            const FoxProValue& v = i < record.values.size() ? record.values[i] : blank;
            switch (v.kind()) {
            case FoxProValue::Kind::Blank:
                std::memset(field, blankByte(f.type), std::size_t(f.length));
                break;
            case FoxProValue::Kind::Integer:
                putLe32(field, static_cast<std::uint32_t>(v.intValue()));
                break;
            case FoxProValue::Kind::DateTime:
                putLe32(field, static_cast<std::uint32_t>(v.intValue()));
                putLe32(field + 4, static_cast<std::uint32_t>(v.msecOfDay()));
                // Only the first date-time field counts, and its latest day goes with the batch to
                // updateStamp().
                if (int(i) == m_dateField &&
                    (!out.newestJulianDay || v.intValue() > *out.newestJulianDay))
                    out.newestJulianDay = v.intValue();
                break;
            case FoxProValue::Kind::Bytes: {
                const QByteArray& b = v.byteValue();
                if (!isMemoType(f.type)) {
                    // Bytes beyond the width are dropped and a short value is filled up: abc in a
                    // text field of 5 is followed by two blanks.
                    const int n = std::min(int(b.size()), f.length);
                    std::memcpy(field, b.constData(), std::size_t(n));
                    std::memset(field + n, blankByte(f.type), std::size_t(f.length - n));
                    break;
                }
                // An empty memo takes no block. Its 0 is not listed in memoPointers, so
                // placeMemos() leaves it alone; the first real memo of a batch holds 0 as well,
                // but is listed and gets shifted.
                if (b.isEmpty()) {
                    putLe32(field, 0);
                    break;
                }
                const std::int64_t total = kMemoBlockHeaderSize + std::int64_t(b.size());
                // Block header and data are rounded up to whole blocks: 100 bytes make 108 with
                // the header, so two blocks of 64, of which the last 20 bytes are zeroed below.
                const std::int64_t blocks = (total + m_blockSize - 1) / m_blockSize;
                if (std::int64_t(nextBlock) + blocks > std::numeric_limits<std::uint32_t>::max())
                    throw TableWriteError(
                        QStringLiteral("too much memo data for %1").arg(nativePath(m_fptPath)));
                putLe32(field, nextBlock);
                // An offset rather than an address, so it stays right when the batch is moved or
                // its buffer grows.
                out.memoPointers.push_back(field - out.records.constData());
                const qsizetype at = out.memos.size();
                out.memos.resize(at + qsizetype(blocks * m_blockSize));
                char* m = out.memos.data() + at;
                putBe32(m, f.type == 'M' ? kMemoTypeText : kMemoTypeBinary);
                putBe32(m + 4, static_cast<std::uint32_t>(b.size()));
                std::memcpy(m + kMemoBlockHeaderSize, b.constData(), std::size_t(b.size()));
                std::memset(m + total, 0, std::size_t(blocks * m_blockSize - total));
                nextBlock += static_cast<std::uint32_t>(blocks);
                break;
            }
            }
        }
    }
    return out;
}

// Must run once per batch, as a second run would add firstBlock again. A relative number 3 with
// firstBlock 8 becomes 11.
void FoxProTableWriter::placeMemos(EncodedRecords& encoded, std::uint32_t firstBlock) const
{
    const std::int64_t blocks = encoded.memos.size() / m_blockSize;
    if (std::int64_t(firstBlock) + blocks > std::numeric_limits<std::uint32_t>::max())
        throw TableWriteError(
            QStringLiteral("%1 is full: no memo block numbers left").arg(nativePath(m_fptPath)));
    char* rec = encoded.records.data();
    for (const qsizetype at : encoded.memoPointers)
        putLe32(rec + at, le32(rec + at) + firstBlock);
}

void FoxProTableWriter::append(const FoxProRecord& record)
{
    append(encode(&record, 1));
}

void FoxProTableWriter::append(const std::vector<FoxProRecord>& records)
{
    append(encode(records.data(), records.size()));
}

void FoxProTableWriter::append(EncodedRecords&& encoded)
{
    // An empty batch takes no lock and leaves the header's date untouched.
    if (encoded.count == 0)
        return;
    Q_ASSERT(encoded.records.size() == encoded.count * m_recordLength);
    if (m_mode == Mode::Create)
        appendCreated(encoded);
    else
        appendOpened(encoded);
}

void FoxProTableWriter::appendCreated(EncodedRecords& encoded)
{
    if (m_finished)
        throw TableWriteError(QStringLiteral("%1 is already finished").arg(nativePath(m_dbfPath)));
    if (m_recordCount + encoded.count > std::numeric_limits<std::uint32_t>::max())
        throw TableWriteError(
            QStringLiteral("%1 cannot hold more records").arg(nativePath(m_dbfPath)));
    // Both limits are tested before the buffers change, so a refused batch leaves the count and
    // the collected data as they were.
    placeMemos(encoded, m_nextBlock);
    m_dbfBuffer.append(encoded.records);
    m_fptBuffer.append(encoded.memos);
    m_nextBlock += static_cast<std::uint32_t>(encoded.memos.size() / m_blockSize);
    m_recordCount += encoded.count;
    if (encoded.newestJulianDay &&
        (!m_newestJulianDay || *encoded.newestJulianDay > *m_newestJulianDay))
        m_newestJulianDay = encoded.newestJulianDay;
    // One full buffer flushes both, and the memo buffer may well fill first, since memos have no
    // fixed size.
    if (m_dbfBuffer.size() >= kWriteChunk || m_fptBuffer.size() >= kWriteChunk)
        flushBuffers();
}

void FoxProTableWriter::flushBuffers()
{
    writeAt(m_dbfFd, m_dbfBuffer.constData(), m_dbfBuffer.size(), m_dbfWritten, m_dbfTemp);
    m_dbfWritten += m_dbfBuffer.size();
    // Unlike clear(), this keeps the reserved memory for the next round.
    m_dbfBuffer.resize(0);
    if (m_fptFd >= 0) {
        writeAt(m_fptFd, m_fptBuffer.constData(), m_fptBuffer.size(), m_fptWritten, m_fptTemp);
        m_fptWritten += m_fptBuffer.size();
        m_fptBuffer.resize(0);
    }
}

void FoxProTableWriter::appendOpened(EncodedRecords& encoded)
{
    const QString shown = nativePath(m_dbfPath);
    // Held until the method returns, over reading the counts as well as writing, so two writers
    // cannot take the same record positions or memo blocks.
    FileLock lock(m_dbfFd, LOCK_EX, m_dbfPath);

    // Another writer may have appended since the last look.
    char head[kFileHeaderSize];
    if (!readAt(m_dbfFd, head, kFileHeaderSize, 0, m_dbfPath) ||
        int(le16(head + 8)) != m_headerLength || int(le16(head + 10)) != m_recordLength)
        throw TableWriteError(QStringLiteral("%1 changed its layout while open").arg(shown));
    // Counted afresh from the file; m_recordCount is only what this writer saw last.
    const std::int64_t existing = le32(head + 4);
    if (existing + encoded.count > std::numeric_limits<std::uint32_t>::max())
        throw TableWriteError(QStringLiteral("%1 cannot hold more records").arg(shown));
    std::uint32_t firstBlock = m_nextBlock;
    if (m_fptFd >= 0) {
        char memoHead[4];
        if (!readAt(m_fptFd, memoHead, 4, 0, m_fptPath))
            throw TableWriteError(
                QStringLiteral("%1 was cut short while open").arg(nativePath(m_fptPath)));
        firstBlock = be32(memoHead);
    }
    placeMemos(encoded, firstBlock);
    const auto nextBlock =
        firstBlock + static_cast<std::uint32_t>(encoded.memos.size() / m_blockSize);
    // Goes out in the same write as the records. The next append starts at the end of the counted
    // records, so it overwrites this mark.
    if (m_endMarker)
        encoded.records.append(kEndOfFile);

    // Memos go first, then the next free block, then the records, and last the count. If the
    // process stops in between, the header still counts the old records, and the next append
    // writes over the uncounted ones.
    if (!encoded.memos.isEmpty()) {
        writeAt(m_fptFd, encoded.memos.constData(), encoded.memos.size(),
                std::int64_t(firstBlock) * m_blockSize, m_fptPath);
        char next[4];
        putBe32(next, nextBlock);
        writeAt(m_fptFd, next, 4, 0, m_fptPath);
        if (m_sync)
            ::fdatasync(m_fptFd);
    }
    // With a header of 680 bytes, records of 461 and 10 existing records, the new ones start at
    // byte 5290.
    writeAt(m_dbfFd, encoded.records.constData(), encoded.records.size(),
            m_headerLength + existing * std::int64_t(m_recordLength), m_dbfPath);
    // With m_sync set, the records are pushed to disk before the count that admits them is
    // written.
    if (m_sync)
        ::fdatasync(m_dbfFd);
    if (encoded.newestJulianDay &&
        (!m_newestJulianDay || *encoded.newestJulianDay > *m_newestJulianDay))
        m_newestJulianDay = encoded.newestJulianDay;
    char update[7];
    std::memcpy(update, updateStamp().constData(), 3);
    putLe32(update + 3, static_cast<std::uint32_t>(existing + encoded.count));
    // Bytes 1 to 7 hold the date and the count side by side, so one write updates both. Only this
    // makes the new records part of the table.
    writeAt(m_dbfFd, update, 7, 1, m_dbfPath);
    if (m_sync)
        ::fdatasync(m_dbfFd);
    m_nextBlock = nextBlock;
    m_recordCount = existing + encoded.count;
}

void FoxProTableWriter::finish()
{
    // An opened table has nothing left to complete, and a repeated call returns before it touches
    // the closed descriptors.
    if (m_mode == Mode::Append || m_finished)
        return;
    if (m_endMarker)
        m_dbfBuffer.append(kEndOfFile);
    flushBuffers();
    const QByteArray header = headerBytes();
    // The count and the newest day are known now. The length equals that of the placeholder, so
    // the records behind it stay in place.
    writeAt(m_dbfFd, header.constData(), header.size(), 0, m_dbfTemp);
    if (m_fptFd >= 0) {
        // Bytes 0 to 3 hold the next free block and bytes 6 and 7 the block size, where
        // openForAppend() looks for them.
        char memoHead[8] = {};
        putBe32(memoHead, m_nextBlock);
        putBe16(memoHead + 6, m_blockSize);
        writeAt(m_fptFd, memoHead, 8, 0, m_fptTemp);
    }
    // The contents go to disk before the renames, so that the final names do not come to stand for
    // data still in memory.
    if (m_sync) {
        ::fsync(m_dbfFd);
        if (m_fptFd >= 0)
            ::fsync(m_fptFd);
    }
    ::close(m_dbfFd);
    // Keeps the destructor from closing a number that the system may have given to another file by
    // then.
    m_dbfFd = -1;
    if (m_fptFd >= 0) {
        ::close(m_fptFd);
        m_fptFd = -1;
    }

    // A reader of the table that is there now holds its lock while it reads
    // a record and its memo; it must not find the new memo file behind the
    // old table, so both move while it waits.
    FdGuard old(::open(QFile::encodeName(m_dbfPath).constData(), O_RDONLY | O_CLOEXEC));
    // Declared after the guard so that it unlocks before the descriptor closes. When no table can
    // be opened at the final path, there is no lock to take.
    std::unique_ptr<FileLock> lock;
    if (old.get() >= 0)
        lock = std::make_unique<FileLock>(old.get(), LOCK_EX, m_dbfPath);
    if (!m_fptTemp.isEmpty() && ::rename(QFile::encodeName(m_fptTemp).constData(),
                                         QFile::encodeName(m_fptPath).constData()) != 0)
        failErrno(QStringLiteral("cannot move the memo file into place as"), m_fptPath, errno);
    if (::rename(QFile::encodeName(m_dbfTemp).constData(),
                 QFile::encodeName(m_dbfPath).constData()) != 0)
        failErrno(QStringLiteral("cannot move the table into place as"), m_dbfPath, errno);
    // Set last: if a rename fails, the destructor still removes the temporary files that are left.
    m_finished = true;
}

std::optional<QDateTime> FoxProTableWriter::dateTimeValue(std::int64_t recno, int field) const
{
    if (m_mode != Mode::Append)
        throw TableWriteError(QStringLiteral("records of a table being created cannot be read"));
    if (field < 0 || field >= int(m_fields.size()) || m_fields[std::size_t(field)].type != 'T')
        throw TableWriteError(QStringLiteral("field %1 is not a date-time field").arg(field));
    if (recno < 1 || recno > m_recordCount)
        throw TableWriteError(
            QStringLiteral("record %1 is not in %2").arg(recno).arg(nativePath(m_dbfPath)));
    char raw[8];
    // Record numbers start at 1: with a header of 680 bytes, records of 461 and a field offset of
    // 1, record 3 is read at 680 + 922 + 1 = 1603.
    const std::int64_t at =
        m_headerLength + (recno - 1) * std::int64_t(m_recordLength) + m_offsets[std::size_t(field)];
    if (!readAt(m_dbfFd, raw, 8, at, m_dbfPath))
        throw TableWriteError(
            QStringLiteral("record %1 of %2 is cut short").arg(recno).arg(nativePath(m_dbfPath)));
    const auto day = static_cast<std::int32_t>(le32(raw));
    const auto msec = static_cast<std::int32_t>(le32(raw + 4));
    // Both parts must be zero for a blank; zero milliseconds alone are midnight.
    if (day == 0 && msec == 0)
        return std::nullopt;
    // Counting from midnight in UTC gives back the stored clock time, as UTC has no
    // daylight-saving change to skip or repeat an hour.
    return QDateTime(QDate::fromJulianDay(day), QTime(0, 0), Qt::UTC).addMSecs(msec);
}
