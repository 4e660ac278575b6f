#pragma once

#include <QByteArray>
#include <QString>

#include "platform/row_numbers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// Read-only access to a Visual FoxPro table (.DBF) and its memo file (.FPT).
//
// A table object reads the file as it is now: recordCount() re-reads the
// record count from the header on every call, so records that the event
// service appends are seen without reopening. It never writes, never reads
// past the end of a file and never crashes on a corrupt file: what cannot be
// read is a ComponentError with a number and a description.
//
// Not thread-safe; one table is used from one thread.

// What the path a table was opened from names now, against the file the
// table reads.
enum class XbaseFileState {
    Same,     // the file the table reads, in the layout it was opened with
    Replaced, // another file (renamed over it, or deleted and made anew), or
              // the same file rewritten with another header
    Missing,  // nothing (deleted, renamed away, or the folder unreadable)
};

class XbaseTable
{
public:
    virtual ~XbaseTable() = default;

    // Number of complete records in the file: the header's count, cut to the
    // records the file really holds, and cut before the first record whose
    // deletion flag is neither a blank nor "*" (bytes that a writer counted
    // before it wrote them). Such records are counted once they are valid.
    // A file cut shorter than its header holds no records.
    virtual std::int32_t recordCount() = 0;
    // The records the last recordCount() left out behind its count because
    // of their deletion flag: counted by the header, held by the file, but
    // not records (yet).
    virtual std::int32_t skippedRecords() const { return 0; }
    // What the table's path names now. A table that is not read from a file
    // answers Same.
    virtual XbaseFileState fileState() { return XbaseFileState::Same; }

    // Makes record recno (1-based) the current record. False when recno is
    // outside 1..recordCount() or the record cannot be read; the current
    // record is then unchanged.
    virtual bool goRecord(RecordNumber recno) = 0;
    // The current record number, 0 before the first successful goRecord.
    virtual RecordNumber currentRecord() const = 0;
    // True when the current record carries the deleted mark.
    virtual bool isDeleted() const = 0;

    // Index of the field name (compared without regard to case), -1 when the
    // table has no such field.
    virtual int fieldIndex(const QByteArray& name) const = 0;
    virtual int fieldCount() const = 0;
    virtual QByteArray fieldName(int field) const = 0;
    // The field's type letter ('C', 'M', 'N', 'F', 'I', 'T', 'D', 'L', ...).
    virtual char fieldType(int field) const = 0;

    // Field values of the current record. Each throws ComponentError when
    // there is no current record, field is out of range, or the stored bytes
    // cannot be read (a memo block past the end of the memo file, say). A
    // value that _NullFlags marks null reads as blank.

    // A date-time field as 16 characters "YYYYMMDDhh:mm:ss" (milliseconds
    // rounded to the nearest second, which may carry into the next day); a D
    // field as "YYYYMMDD00:00:00"; a blank value as the empty text.
    virtual QByteArray dateTimeText(int field) = 0;
    // An I field's signed value; N and F fields by their digits (fraction
    // dropped); blank gives 0.
    virtual std::int32_t intValue(int field) = 0;
    // The bytes of a field as stored: a C field's fixed-width bytes, blanks
    // included; an M field's memo content (empty when it has none); other
    // types their raw bytes.
    virtual QByteArray bytes(int field) = 0;
    // True for the types whose field holds only a block number in the memo
    // file: M memo, G general, P picture, W blob.
    static bool isMemoType(char type)
    {
        return type == 'M' || type == 'G' || type == 'P' || type == 'W';
    }
    // The first size stored bytes of a field of the current record copied
    // into out, for passes over many records that must not allocate for
    // each: false, copying nothing, for a memo field of any type (its bytes
    // are a block number, not a value), a null value or a field narrower
    // than size. Throws as bytes does. This implementation goes through
    // bytes; a reader that can do better overrides it.
    virtual bool copyFieldBytes(int field, char* out, std::size_t size)
    {
        if (isMemoType(fieldType(field)))
            return false;
        const QByteArray b = bytes(field);
        if (std::size_t(b.size()) < size)
            return false;
        std::copy(b.constData(), b.constData() + size, out);
        return true;
    }

    // The date-time values of one T or D field for the records first ..
    // first + count - 1 in one pass, for sorting: keys[i] is the value of
    // record first + i as milliseconds from 1970-01-01 00:00:00 of the stored
    // date and time (no time zone), rounded to the second as dateTimeText
    // rounds it, so that equal texts give equal keys. A blank, null or
    // impossible value, and a record past the end of the table, give
    // missingDateKey. The current record is left alone. Throws
    // ComponentError (13) when field is no date field, or when the file
    // cannot be read; the keys filled so far are then kept.
    //
    // This implementation goes record by record; a reader that can do
    // better (reading only the field's bytes) overrides it.
    static constexpr std::int64_t missingDateKey = INT64_MIN;
    virtual void dateTimeKeys(int field, std::int32_t first, std::int32_t count,
                              std::int64_t* keys);

    // The table's single-byte text converted to Unicode by its code page
    // mark (Windows-1252 unless the table says otherwise).
    virtual QString decode(const QByteArray& text) const = 0;
    // True when decode is foxpro::windows1252ToUnicode: one UTF-16 unit per
    // byte, ASCII as it is.
    virtual bool decodesWindows1252() const { return false; }

    // --- Bulk reading ------------------------------------------------------
    // For readers that decode many records straight from their bytes. A
    // table that does not offer it answers 0, false or nullopt, and the
    // reader goes through the calls above instead.

    // Where a field lies in the record bytes readRecords gives.
    struct FieldLayout {
        char type = 0;
        std::uint32_t offset = 0; // from the start of the record, deletion byte included
        std::uint32_t length = 0;
        bool nullable = false; // _NullFlags may mark it null
    };
    virtual std::optional<FieldLayout> fieldLayout(int field) const
    {
        Q_UNUSED(field);
        return std::nullopt;
    }
    // Bytes per record, 0 when readRecords is not offered.
    virtual std::uint32_t recordLength() const { return 0; }
    // Copies up to count whole records from record first (1-based) on into
    // out, which holds count * recordLength() bytes, in one read of the
    // file. Only records complete at the last count (see recordCount) are
    // given. Returns how many were copied; the current record is unchanged.
    virtual std::int32_t readRecords(std::int32_t first, std::int32_t count, char* out)
    {
        Q_UNUSED(first);
        Q_UNUSED(count);
        Q_UNUSED(out);
        return 0;
    }
    // For a single-byte code page, the Unicode character of each byte, as
    // decode gives it; false for a code page of several bytes a character.
    virtual bool singleByteCharacters(char16_t (&characters)[256]) const
    {
        Q_UNUSED(characters);
        return false;
    }
};

// Opens tables. Throws ComponentError for a missing, unreadable or corrupt
// table: 53 file not found, 75 access error, 321 invalid file format (a
// header or field list that cannot be), 57 device I/O error. The memo file
// is looked for only when the table has memo fields, and its absence does not
// stop the open: reading a memo then throws 53. Later reads use 9 for a field
// index out of range, 13 for a call that does not fit the field's type or a
// stored value that is not of its type, 6 for a number too large, 62 for a
// memo past the end of its file and 91 when there is no current record.
class XbaseLibrary
{
public:
    virtual ~XbaseLibrary() = default;
    virtual std::unique_ptr<XbaseTable> open(const QString& path) = 0;
};

// The reader of our own: pread(2) through windows of about 64 KiB, never a
// mapping (a file that shrinks under a mapping kills the process). Takes no
// lock: it relies on the writer appending records and memos before it
// updates the header's record count.
std::unique_ptr<XbaseLibrary> makeFoxProLibrary();
