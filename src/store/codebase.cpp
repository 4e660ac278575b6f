#include "store/codebase.h"

#include "platform/component_error.h"
#include "platform/general_date.h"

#include <QDate>
#include <QStringList>
#include <QTime>

#include <cstring>
#include <optional>

namespace Codebase
{

QString CodebaseText(const XbaseTable& table, const char* text)
{
    if (!text)
        return QString();
    // The library copies through a 256-byte buffer: 255 bytes and the
    // terminating zero.
    const std::size_t length = ::strnlen(text, 255);
    return table.decode(QByteArray(text, static_cast<int>(length)));
}

int Field(const XbaseTable& table, const char* name)
{
    const int field = table.fieldIndex(QByteArray(name));
    if (field < 0)
        RuntimeError::raise(RuntimeError::ObjectNotSet, RuntimeError::objectNotSetText() +
                                                            QStringLiteral(" (field ") +
                                                            QLatin1String(name) + QLatin1Char(')'));
    return field;
}

QString FieldDateTimeText(XbaseTable& table, int field)
{
    const QByteArray text = table.dateTimeText(field);
    // constData() of a QByteArray is always zero-terminated.
    return CodebaseText(table, text.constData());
}

QString FieldMemoText(XbaseTable& table, int field)
{
    return table.decode(table.bytes(field));
}

std::int32_t FieldInt(XbaseTable& table, int field)
{
    return table.intValue(field);
}

bool GoRecord(XbaseTable& table, RecordNumber recno)
{
    return table.goRecord(recno);
}

} // namespace Codebase

namespace
{

constexpr long InvalidProcedureCall = 5;

[[noreturn]] void typeMismatch()
{
    RuntimeError::raise(RuntimeError::TypeMismatch, RuntimeError::typeMismatchText());
}

bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Year, month and day as calendar arithmetic reads them: months beyond 12
// (or below 1) move the year, days beyond the month's length (or below 1)
// move the month.
QDate serialDate(int year, int month, int day)
{
    const int months = year * 12 + (month - 1);
    const int firstYear = months / 12; // months is never negative here
    const int firstMonth = months % 12 + 1;
    const QDate date = QDate(firstYear, firstMonth, 1).addDays(day - 1);
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        RuntimeError::raise(InvalidProcedureCall,
                            QStringLiteral("Invalid procedure call or argument"));
    return date;
}

// "hh:mm:ss" or "hh:mm"; the empty text is midnight.
QTime timeOfDay(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QTime(0, 0);
    const QStringList parts = trimmed.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        typeMismatch();
    int values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].size() > 2 || !allDigits(parts[i]))
            typeMismatch();
        values[i] = parts[i].toInt();
    }
    const QTime time(values[0], values[1], values[2]);
    if (!time.isValid())
        typeMismatch();
    return time;
}

// The two formats of the locale used last. Building them takes longer than
// formatting a date, and the list formats every row it paints.
struct LogDateFormats {
    QLocale locale;
    QString date;
    QString time;
    // The date text made last, for its YYYYMMDD: events of one day follow
    // each other in the log.
    QString lastDigits;
    QString lastDateText;
};

LogDateFormats& logDateFormats(const QLocale& locale)
{
    thread_local LogDateFormats cached{QLocale::c(), {}, {}, {}, {}};
    if (cached.date.isNull() || !(cached.locale == locale)) {
        cached.locale = locale;
        cached.date = GeneralDate::shortDateFormat(locale);
        cached.time = GeneralDate::longTimeFormat(locale);
        cached.lastDigits.clear();
    }
    return cached;
}

} // namespace

QString FormatLogDate(const QString& dateTimeText, const QLocale& locale)
{
    const QStringView text(dateTimeText);
    if (text.size() < 8 || !allDigits(text.left(8)))
        typeMismatch();
    const QDate date =
        serialDate(text.mid(0, 4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    const QTime time = timeOfDay(dateTimeText.mid(8));

    LogDateFormats& formats = logDateFormats(locale);
    if (formats.lastDigits.isEmpty() || QStringView(formats.lastDigits) != text.left(8)) {
        formats.lastDateText = locale.toString(date, formats.date);
        formats.lastDigits = text.left(8).toString();
    }
    QString shown = formats.lastDateText;
    if (time != QTime(0, 0))
        shown += QLatin1Char(' ') + locale.toString(time, formats.time);
    return shown;
}

QString LogDateText(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, logDateFormats(locale).date);
}

QString LogTimeText(const QTime& time, const QLocale& locale)
{
    return locale.toString(time, logDateFormats(locale).time);
}
