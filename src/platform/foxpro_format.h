#pragma once

// Pure conversions of the bytes a FoxPro table stores. Private to
// foxpro_table.cpp; nothing here touches a file.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>

namespace foxpro
{

inline std::uint16_t le16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
           (std::uint32_t(b[3]) << 24);
}

inline std::uint16_t be16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

inline std::uint32_t be32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
           std::uint32_t(b[3]);
}

// True when every byte is a blank or, for writers that leave fields unset,
// a NUL.
inline bool isBlank(const char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    return true;
}

// ---- Dates ----------------------------------------------------------------

// Julian day number of 0001-01-01 in the proleptic Gregorian calendar, the
// first day a T field can hold, and of 9999-12-31, the last day that fits the
// four-digit year of the date-time text.
constexpr std::int64_t firstJulianDay = 1721426;
constexpr std::int64_t lastJulianDay = 5373484;
constexpr std::uint32_t millisecondsPerDay = 86400000;

struct CivilDate {
    int year;
    int month;
    int day;
};

// The proleptic Gregorian date of a Julian day number (days counted from
// 1970-01-01 internally, by eras of 400 years).
inline CivilDate civilFromJulianDay(std::int64_t julianDay)
{
    const std::int64_t z = julianDay - 2440588 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {int(y), int(m), int(d)};
}

inline void putDigits(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// "YYYYMMDDhh:mm:ss" of a T field's eight bytes (little-endian Julian day,
// then little-endian milliseconds since midnight). Milliseconds round to the
// nearest second, half a second up, and 23:59:59.5 or later carries into
// the next day. Eight NUL bytes or eight blanks give an empty text;
// std::nullopt means the bytes hold no date-time (a day before 0001-01-01 or
// after 9999-12-31, or a time of day of 24 hours or more).
inline std::optional<QByteArray> dateTimeTextOfT(const char* p)
{
    if (isBlank(p, 8))
        return QByteArray();
    std::int64_t day = le32(p);
    const std::uint32_t ms = le32(p + 4);
    if (day < firstJulianDay || day > lastJulianDay || ms >= millisecondsPerDay)
        return std::nullopt;
    std::uint32_t seconds = (ms + 500) / 1000;
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
        if (day > lastJulianDay)
            return std::nullopt;
    }
    const CivilDate date = civilFromJulianDay(day);
    QByteArray text(16, Qt::Uninitialized);
    char* out = text.data();
    putDigits(out, date.year, 4);
    putDigits(out + 4, date.month, 2);
    putDigits(out + 6, date.day, 2);
    putDigits(out + 8, int(seconds / 3600), 2);
    out[10] = ':';
    putDigits(out + 11, int(seconds / 60 % 60), 2);
    out[13] = ':';
    putDigits(out + 14, int(seconds % 60), 2);
    return text;
}

// "YYYYMMDD00:00:00" of a D field's eight ASCII digits, taken as they stand
// (a month 13 stays 13: the caller's date arithmetic decides). Blank gives
// an empty text; std::nullopt means a byte that is not a digit.
inline std::optional<QByteArray> dateTimeTextOfD(const char* p)
{
    if (isBlank(p, 8))
        return QByteArray();
    for (int i = 0; i < 8; ++i)
        if (p[i] < '0' || p[i] > '9')
            return std::nullopt;
    QByteArray text(p, 8);
    text.append("00:00:00", 8);
    return text;
}

// ---- Date keys --------------------------------------------------------------

// What a date key is when there is no date: blank, null or unreadable.
constexpr std::int64_t missingDateKey = INT64_MIN;
constexpr std::int64_t unixEpochJulianDay = 2440588;

// Days from 1970-01-01 of a proleptic Gregorian date. A month or day beyond
// its range rolls over into the next month or year, as date arithmetic does.
inline std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    const std::int64_t m0 = month - 1;
    year += m0 >= 0 ? m0 / 12 : (m0 - 11) / 12;
    const std::int64_t m = ((m0 % 12) + 12) % 12 + 1;
    const std::int64_t y = m <= 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (day - 1);
}

// The date key of a T field's eight bytes: milliseconds from 1970-01-01
// 00:00:00 of the stored date and time (no time zone), rounded to the second
// exactly as dateTimeTextOfT rounds, so that two records whose texts are
// equal have equal keys. Blank and impossible values give missingDateKey,
// and so does every value dateTimeTextOfT has no text for.
inline std::int64_t dateKeyOfT(const char* p)
{
    if (isBlank(p, 8))
        return missingDateKey;
    const std::int64_t day = le32(p);
    const std::uint32_t ms = le32(p + 4);
    if (day < firstJulianDay || day > lastJulianDay || ms >= millisecondsPerDay)
        return missingDateKey;
    const std::int64_t seconds = (ms + 500) / 1000;
    // 9999-12-31 23:59:59.5 and later would round into a day the text
    // cannot hold: no date, as dateTimeTextOfT says, not the newest one.
    if (day == lastJulianDay && seconds >= 86400)
        return missingDateKey;
    return (day - unixEpochJulianDay) * millisecondsPerDay + seconds * 1000;
}

// The date key of a D field's eight ASCII digits, at midnight, the month and
// day rolling over as in daysFromCivil.
inline std::int64_t dateKeyOfD(const char* p)
{
    if (isBlank(p, 8))
        return missingDateKey;
    std::int64_t digits[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return missingDateKey;
        digits[i] = p[i] - '0';
    }
    const std::int64_t year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const std::int64_t month = digits[4] * 10 + digits[5];
    const std::int64_t day = digits[6] * 10 + digits[7];
    return daysFromCivil(year, month, day) * millisecondsPerDay;
}

// The date key of a 16-character date-time text "YYYYMMDDhh:mm:ss", as
// dateTimeText gives it; missingDateKey for any other text.
inline std::int64_t dateKeyOfText(const QByteArray& text)
{
    if (text.size() != 16 || text[10] != ':' || text[13] != ':')
        return missingDateKey;
    const char* p = text.constData();
    auto number = [p](int at, int width, std::int64_t& out) {
        out = 0;
        for (int i = at; i < at + width; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return false;
            out = out * 10 + (p[i] - '0');
        }
        return true;
    };
    std::int64_t year, month, day, hour, minute, second;
    if (!number(0, 4, year) || !number(4, 2, month) || !number(6, 2, day) || !number(8, 2, hour) ||
        !number(11, 2, minute) || !number(14, 2, second))
        return missingDateKey;
    return daysFromCivil(year, month, day) * millisecondsPerDay +
           ((hour * 60 + minute) * 60 + second) * 1000;
}

// ---- Numbers --------------------------------------------------------------

enum class NumberResult { Ok, NotANumber, Overflow };

// The whole part of an N or F field's ASCII text: optional blanks, an
// optional sign, digits, an optional point and fraction digits (dropped, so
// the value is cut towards zero), optional blanks. All blank is 0.
inline NumberResult wholePartOfNumber(const char* p, std::size_t n, std::int32_t& value)
{
    std::size_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\0'))
        ++i;
    if (i == n) {
        value = 0;
        return NumberResult::Ok;
    }
    bool negative = false;
    if (p[i] == '-' || p[i] == '+') {
        negative = p[i] == '-';
        ++i;
    }
    std::int64_t whole = 0;
    std::size_t digits = 0;
    bool overflow = false;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i, ++digits) {
        whole = whole * 10 + (p[i] - '0');
        if (whole > std::int64_t(INT32_MAX) + 1) {
            overflow = true;
            whole = std::int64_t(INT32_MAX) + 1;
        }
    }
    if (i < n && p[i] == '.') {
        for (++i; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
            ++digits;
    }
    while (i < n && (p[i] == ' ' || p[i] == '\0'))
        ++i;
    if (i != n || digits == 0)
        return NumberResult::NotANumber;
    if (negative)
        whole = -whole;
    if (overflow || whole > INT32_MAX || whole < INT32_MIN)
        return NumberResult::Overflow;
    value = std::int32_t(whole);
    return NumberResult::Ok;
}

// ---- Code pages -----------------------------------------------------------

// The codec name of a code page mark (header byte 29) for a decoder, or
// nullptr for Windows-1252, which is decoded by windows1252ToUnicode. An
// unknown mark is Windows-1252 too: that is what the writers of our tables use.
inline const char* codecNameOfCodePageMark(unsigned char mark)
{
    switch (mark) {
    case 0x01:
        return "IBM437";
    case 0x02:
        return "IBM850";
    case 0x04:
        return "macintosh";
    case 0x64:
        return "IBM852";
    case 0x65:
        return "IBM866";
    case 0x66:
        return "IBM865";
    case 0x67:
        return "IBM861";
    case 0x6A:
        return "IBM737";
    case 0x6B:
        return "IBM857";
    case 0x78:
        return "windows-950";
    case 0x79:
        return "windows-949";
    case 0x7A:
        return "windows-936";
    case 0x7B:
        return "windows-932";
    case 0x7C:
        return "windows-874";
    case 0x7D:
        return "windows-1255";
    case 0x7E:
        return "windows-1256";
    case 0x96:
        return "x-mac-cyrillic";
    case 0x97:
        return "x-mac-centraleurroman";
    case 0x98:
        return "x-mac-greek";
    case 0xC8:
        return "windows-1250";
    case 0xC9:
        return "windows-1251";
    case 0xCA:
        return "windows-1254";
    case 0xCB:
        return "windows-1253";
    case 0xCC:
        return "windows-1257";
    default:
        return nullptr; // 0x00, 0x03, 0x57 and every mark not listed
    }
}

// Windows-1252 without a codec library, so that the common case never
// depends on which codecs this Qt was built with. The five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control
// of the same number, so no byte is ever lost or replaced.
inline char16_t windows1252Unit(unsigned char b)
{
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : char16_t(b);
}

inline QString windows1252ToUnicode(const char* p, qsizetype n)
{
    QString text(n, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < n; ++i)
        out[i] = QChar(windows1252Unit(static_cast<unsigned char>(p[i])));
    return text;
}

} // namespace foxpro
