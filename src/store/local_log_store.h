#pragma once

#include "platform/row_numbers.h"
#include "platform/xbase.h"
#include "store/code_words.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What CheckTable found of the table at LogPath against the open one.
enum class LocalTableCheck {
    Unchanged, // the same table, holding as many records or more
    Replaced,  // another table, now open in place of the old one
    Missing,   // no table there; the old one stays open
    Shrunk,    // the same table, holding fewer records than at the last look
};

// The nine values of one row of the local list, by column position: index 0
// holds position 1 (the date and time), index 8 position 9 (RefID).
using LocalRowValues = std::array<QString, 9>;

// Reads the local event table for the local list and the detail view. It
// never writes to the table.
//
// The library object stands for the library context and the open table for
// the table handle: Open creates the library through the factory and opens
// LogPath; Close frees both. Row r of the list (its data position, 1-based)
// is record FirstRecord() + r of the table. The window fixed at Open keeps
// the newest MaxRead records present then; records appended later join the
// list because the list's row count follows RecordCount().
//
// Progress and failures go to the debug writer as plain lines. Nothing is
// cached: each ReadRow positions the table and reads nine fields.
//
// Not thread-safe; used from the user-interface thread only.
class LocalLogStore
{
public:
    // Creates the library; a null result means the library did not start.
    using LibraryFactory = std::function<std::unique_ptr<XbaseLibrary>()>;
    using DebugWriter = std::function<void(const QString&)>;

    // words must outlive the store; dates are shown in the form of locale.
    LocalLogStore(LibraryFactory factory, DebugWriter writeDebug, const CodeWords& words,
                  QLocale locale = QLocale());
    ~LocalLogStore();
    LocalLogStore(const LocalLogStore&) = delete;
    LocalLogStore& operator=(const LocalLogStore&) = delete;

    // The full path of the table file (`LogPath`); used by the next Open and
    // ReopenIfClosed.
    void setLogPath(const QString& path) { m_logPath = path; }
    const QString& logPath() const { return m_logPath; }

    // The window size (`MaxRead`): most records the list shows at Open, 0 for
    // every record present then. Open replaces a window of 0 by the record
    // count of that moment, so a later Open keeps that window.
    void setMaxRead(qint16 maxRead) { m_maxRead = m_maxReadSetting = maxRead; }
    std::int32_t maxRead() const { return m_maxRead; }

    // Starts the library, opens the table and fixes the first-record offset,
    // writing "First Record=", "Total Records=" and "Database initalized.".
    // A library that does not start writes "Error - cannot initialize
    // database component."; a table that cannot be opened writes "Log files
    // not found." and leaves the library started so that ReopenIfClosed can
    // retry. Any other failure writes one "ERROR 130 - " line and Open goes
    // on with its next step. Called only while closed.
    void Open();

    // True while the library is started and the table is open.
    bool IsOpen() const { return m_library && m_table; }
    // True while the library is started (the table may still be missing).
    bool hasContext() const { return m_library != nullptr; }

    // The table's record count as it is now; 0 while the table is not open.
    // Throws ComponentError when the table cannot be read.
    std::int32_t RecordCount();

    // The number of records at the start of the table that the list leaves
    // out. Clearing the logs moves it to the record count of that moment.
    std::int32_t FirstRecord() const { return m_firstRecord; }
    void setFirstRecord(std::int32_t firstRecord) { m_firstRecord = firstRecord; }

    // With the library started and the table not open, tries to open the
    // table again; it stays closed when that fails. Writes nothing.
    void ReopenIfClosed();

    // With the table open, looks at what LogPath names now (every refresh
    // does, after ReopenIfClosed):
    // - another table (renamed over the old one, deleted and made anew):
    //   closes the old table and opens the new one as Open does, with its
    //   window computed afresh from the MaxRead setting, and writes one line
    //   "Log files replaced: First Record=..., Total Records=...". A new file
    //   that does not open yet counts as missing until it does.
    // - nothing: keeps the old table open, so that the rows read so far stay
    //   readable, and writes "Log files missing." once.
    // - fewer records than at the last look: moves the first-record offset
    //   down to the record count when the count fell below it, and writes
    //   "Log file shrank from ... to ... records.".
    // Records that the header counts but whose deletion flag is neither a
    // blank nor "*" are left out of the count (the table reader does that);
    // the first time such records show, one line says how many. Throws
    // ComponentError when the table cannot be read. Unchanged while the
    // table is not open.
    LocalTableCheck CheckTable();
    // True from a CheckTable that found nothing at LogPath until one finds a
    // table there again.
    bool isMissing() const { return m_missing; }
    // How often CheckTable opened a replacing table, and found the table
    // shrunk, since the store was made.
    std::uint32_t replacements() const { return m_replacements; }
    std::uint32_t shrinks() const { return m_shrinks; }

    // Fills the values of the list's row at a data position: the date in the
    // locale's "General Date" form, the type and severity words, the other
    // texts without leading and trailing blanks. The values are emptied
    // first; they stay empty while the table is not open or the record does
    // not exist (nothing logged). A failure writes one "ERROR 180 - " line
    // and leaves the positions after the failing one empty; the record is
    // then unreadable (below) until a read of it succeeds.
    void ReadRow(StorePosition position, LocalRowValues& values);

    // True when the last read of the record at that data position failed
    // (ReadRow, or ReadRows through it): the row the list shows for it is
    // empty, or filled only up to the value that failed. Records never read
    // are not unreadable. Forgotten when the store opens another table.
    bool isUnreadable(StorePosition position) const;
    // The record number and why the record at that data position cannot be
    // read, as "number - description", by reading it once more and writing
    // nothing; empty when it now reads (it is then no longer unreadable)
    // or was never found unreadable.
    QString UnreadableReason(StorePosition position);
    // How many records are unreadable now.
    std::int32_t unreadableCount() const { return m_unreadableCount; }

    // The date and time of the record the last ReadRow read, in local time;
    // invalid when it read none or the date is blank or unreadable.
    QDateTime CurrentRowDate();

    // The dates of the list's rows at data positions firstPosition ..
    // firstPosition + count - 1, for sorting, in one pass over the table that
    // reads only each record's `evtDate` bytes: keys[i] in milliseconds of
    // the stored date and time (XbaseTable::missingDateKey for a row without
    // a date or past the end). False, writing nothing, when the table is not
    // open or the pass cannot be made (no date field, a read error): the
    // caller then takes the dates from the rows. The current record for
    // currentField is left alone.
    bool ReadDateKeys(StorePosition firstPosition, std::int32_t count, std::int64_t* keys);
    // The rows of many data positions, in the order given, each handed to
    // sink with its index in positions. The values are exactly those ReadRow
    // gives, but they are decoded straight from the record bytes, which come
    // from the table in large reads (up to 4 MiB, fewer while the positions
    // jump about), into one buffer that every row reuses: sink must copy what
    // it keeps. A record the direct decoding does not take (a deleted mark,
    // a value that may be null, a field of another type, a bad value) is
    // read through ReadRow, which says what is wrong with it. Each call reads
    // the file afresh.
    using RowSink = std::function<void(qsizetype index, const LocalRowValues& values)>;
    void ReadRows(const std::int32_t* positions, qsizetype count, const RowSink& sink);

    // One of the nine values of a row (column 0 to 8), as ReadRow gives it,
    // read the way ReadRows reads: for sorting and grouping on a column.
    QString ReadValue(StorePosition position, int column);

    // The date and severity code of each of the list's rows at data
    // positions firstPosition .. firstPosition + count - 1, in one pass over
    // the table that reads only those two fields of each record, for the
    // timeline and for dates written as values: sink(position, key,
    // severity), key as wallClockKey gives it (milliseconds of the stored
    // wall-clock date and time, rounded to the second). A row whose record
    // is missing or whose date is blank or unreadable is left out. False,
    // calling nothing, while the table is not open or has no such fields;
    // a read that fails part-way ends the pass where it is (nothing logged:
    // the list's own reads report the record). The current record for
    // currentField may move.
    using EventTimeSink =
        std::function<void(std::int32_t position, std::int64_t key, std::int32_t severity)>;
    bool ReadEventTimes(std::int32_t firstPosition, std::int32_t count, const EventTimeSink& sink);

    // Makes record FirstRecord() + position current for currentField: true
    // when the table is on it, false when it is not (table not open, record
    // outside the table).
    [[nodiscard]] bool GoToRow(DataPosition position);

    // The exact text of a field of the current record (a memo's content, a
    // character field with its padding), for the detail view: `evtBlob`,
    // `evtADesc`, `evtAVer`. Throws ComponentError when the table is not
    // open, has no current record or no such field.
    QString currentField(const QByteArray& name);
    // The same field's bytes, where currentField would be their
    // foxpro::windows1252ToUnicode; false (bytes untouched) where the table
    // has another code page. Throws as currentField does.
    bool currentFieldWindows1252(const QByteArray& name, QByteArray& bytes);

    // With the library started: writes "Freeing database.", closes the table
    // and frees the library. Does nothing when closed.
    void Close();

private:
    void openTable();
    // ReadRow without its trap: throws the failure.
    void readRowValues(std::int32_t recno, LocalRowValues& values);
    void setUnreadable(std::int32_t recno, bool unreadable);
    void forgetUnreadable();
    void writeLine(const QString& line) const;
    bool openReplacement();
    void noteSkippedRecords();

    LibraryFactory m_factory;
    DebugWriter m_writeDebug;
    const CodeWords& m_words;
    QLocale m_locale;

    QString m_logPath;
    std::int32_t m_maxRead = 10000;
    std::int32_t m_maxReadSetting = 10000; // as set, before Open replaced a 0
    std::int32_t m_firstRecord = 0;

    // What CheckTable saw last.
    std::int32_t m_lastCount = 0;
    bool m_missing = false;
    bool m_skipReported = false;
    std::uint32_t m_replacements = 0;
    std::uint32_t m_shrinks = 0;

    // Bit r tells whether record r is unreadable: an eighth of a byte a
    // record up to the highest unreadable one, however many fail.
    std::vector<bool> m_unreadable;
    std::int32_t m_unreadableCount = 0;

    std::unique_ptr<XbaseLibrary> m_library;
    std::unique_ptr<XbaseTable> m_table;
    std::array<int, 9> m_rowFields{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The last ReadRow positioned the table on its record: a row that does
    // not exist leaves the table on the record read before it, whose date
    // CurrentRowDate must not give.
    bool m_rowRead = false;
    int m_dateField = -1;
    int m_sevField = -1;

    // Direct decoding (ReadRows, ReadValue), set up once per opened table.
    struct BulkField {
        char type = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    enum class Bulk { Unknown, Off, On };
    bool bulkReady();
    const char* bulkRecord(std::int32_t position);
    bool decodeValue(int column, const char* record, QString& out);
    bool valueReadable(int column, const char* record) const;
    void putText(const char* bytes, std::uint32_t length, QString& out) const;
    void prefetchTimeText(std::int32_t position) const;
    void dropBulk();
    void forgetTableLayout();

    Bulk m_bulk = Bulk::Unknown;
    std::array<BulkField, 9> m_bulkFields{};
    char16_t m_characters[256] = {};
    bool m_asciiIsItself = false;
    std::uint32_t m_recordLength = 0;
    // The block of records read last: records m_blockFirst on, whole.
    std::vector<char> m_block;
    std::int32_t m_blockFirst = 0;
    std::int32_t m_blockRecords = 0;
    std::int32_t m_blockCapacity = 0; // records the next read asks for
    std::int32_t m_blockUsed = 0;     // records of the block decoded
    // The date text of the day read last, and the time texts by second of
    // the day (filled as they occur), each with the blank before it, in
    // slots of kTimeStride characters: 86 400 slots, 5.5 MB.
    static constexpr std::size_t kTimeStride = 32;
    qint64 m_lastDay = -1;
    QString m_lastDayText;
    std::vector<char16_t> m_timeChars;
    std::vector<std::uint8_t> m_timeLengths;
    LocalRowValues m_bulkValues;
};
