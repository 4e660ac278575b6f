#include "store/codebase.h"

#include "platform/component_error.h"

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

qint16 GoRecord(XbaseTable& table, std::int32_t recno)
{
    return table.goRecord(recno) ? qint16(0) : qint16(1);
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

// Rewrites a QLocale format run by run: rewriteRun(letter, length) gives
// the replacement of each run of one letter outside quotes, or nullopt to
// drop the run together with the blanks around it. Quoted text is copied
// unchanged.
template <typename RewriteRun> QString rewriteFormat(const QString& format, RewriteRun rewriteRun)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // A quoted literal, '' standing for one quote, copied whole.
            qsizetype j = i + 1;
            while (j < n) {
                if (format[j] != QLatin1Char('\''))
                    ++j;
                else if (j + 1 < n && format[j + 1] == QLatin1Char('\''))
                    j += 2;
                else
                    break;
            }
            const qsizetype end = j < n ? j + 1 : n;
            out += format.mid(i, end - i);
            i = end;
            continue;
        }
        qsizetype j = i;
        while (j < n && format[j] == c)
            ++j;
        const std::optional<QString> replacement = rewriteRun(c, static_cast<int>(j - i));
        i = j;
        if (replacement) {
            out += *replacement;
            continue;
        }
        // Drop the run and its blanks; a run between other parts leaves one
        // blank, and brackets that held nothing else go with it.
        bool blanks = false;
        while (out.endsWith(QLatin1Char(' '))) {
            out.chop(1);
            blanks = true;
        }
        while (i < n && format[i] == QLatin1Char(' ')) {
            ++i;
            blanks = true;
        }
        if (out.endsWith(QLatin1Char('(')) && i < n && format[i] == QLatin1Char(')')) {
            out.chop(1);
            ++i;
            while (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
        }
        if (blanks && !out.isEmpty() && i < n)
            out += QLatin1Char(' ');
    }
    return out;
}

// The locale's short date with the year always in four digits.
QString shortDateFormat(const QLocale& locale)
{
    return rewriteFormat(locale.dateFormat(QLocale::ShortFormat),
                         [](QChar c, int run) -> std::optional<QString> {
                             if (c == QLatin1Char('y') && run < 4)
                                 return QStringLiteral("yyyy");
                             return QString(run, c);
                         });
}

// The locale's long time without its time-zone part.
QString longTimeFormat(const QLocale& locale)
{
    return rewriteFormat(locale.timeFormat(QLocale::LongFormat),
                         [](QChar c, int run) -> std::optional<QString> {
                             if (c == QLatin1Char('t'))
                                 return std::nullopt;
                             return QString(run, c);
                         });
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
        cached.date = shortDateFormat(locale);
        cached.time = longTimeFormat(locale);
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
