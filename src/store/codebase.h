#pragma once

#include "platform/row_numbers.h"
#include "platform/xbase.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <cstdint>

// Conversions of the xBase reader's results into text. Every text of the
// table is single-byte and goes through XbaseTable::decode, that is the
// table's code page (Windows-1252 unless the table says otherwise).
namespace Codebase
{

// The text of a zero-terminated string: at most its first 255 bytes, up to
// the first zero byte. A null pointer gives the empty text.
QString CodebaseText(const XbaseTable& table, const char* text);

// The index of a field of the table by name (compared without regard to
// case). Throws ComponentError 91 when the table has no such field.
int Field(const XbaseTable& table, const char* name);

// A date-time field of the current record as CodebaseText: 16 characters
// "YYYYMMDDhh:mm:ss", the empty text for a blank value. Throws what the
// reader throws.
QString FieldDateTimeText(XbaseTable& table, int field);

// The exact bytes of a field of the current record, decoded: a memo field's
// content (empty when it has none), a character field's fixed-width bytes
// with its padding. Nothing is trimmed. Throws what the reader throws.
QString FieldMemoText(XbaseTable& table, int field);

// An integer field of the current record. Throws what the reader throws.
std::int32_t FieldInt(XbaseTable& table, int field);

// Makes a record current: true when the table is now on record recno, false
// (the current record unchanged) when recno is outside the table or the
// record cannot be read.
[[nodiscard]] bool GoRecord(XbaseTable& table, RecordNumber recno);

} // namespace Codebase

// The date-time text of a local record ("YYYYMMDDhh:mm:ss") in the locale's
// "General Date" form: its short date with a four-digit year, a blank and
// its long time without the time zone; the date alone at exactly midnight.
// A month or day beyond its range rolls over as calendar arithmetic does
// (month 13 is January of the next year, day 32 of January is 1 February,
// day 0 the last day of the month before). Throws ComponentError 13 "Type
// mismatch" when the first eight characters are not digits or the time of
// day is not hh:mm:ss, and ComponentError 5 when the date falls outside the
// years 100 to 9999.
QString FormatLogDate(const QString& dateTimeText, const QLocale& locale);

// The two parts of FormatLogDate's text, for readers that format many
// dates: FormatLogDate gives LogDateText(date), then, unless the time is
// midnight, a blank and LogTimeText(time). The date must be valid.
QString LogDateText(const QDate& date, const QLocale& locale);
QString LogTimeText(const QTime& time, const QLocale& locale);
