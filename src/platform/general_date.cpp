#include "platform/general_date.h"

#include <QDateTime>

#include <optional>

namespace
{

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

} // namespace

namespace GeneralDate
{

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

QString longDateFormat(const QLocale& locale)
{
    QString format = rewriteFormat(locale.dateFormat(QLocale::LongFormat),
                                   [](QChar c, int run) -> std::optional<QString> {
                                       if (c == QLatin1Char('d') && run >= 3)
                                           return std::nullopt;
                                       return QString(run, c);
                                   });
    format.remove(QLatin1Char(','));
    return format.simplified();
}

QString text(const QDateTime& value, const QLocale& locale)
{
    QString shown = locale.toString(value.date(), shortDateFormat(locale));
    if (value.time() != QTime(0, 0))
        shown += QLatin1Char(' ') + locale.toString(value.time(), longTimeFormat(locale));
    return shown;
}

} // namespace GeneralDate
