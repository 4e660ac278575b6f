#pragma once

#include <QLocale>
#include <QString>

// The "General Date" form of the user's locale: its short date with the year
// always in four digits, and its long time without the time-zone part.
namespace GeneralDate
{

QString shortDateFormat(const QLocale& locale);
QString longTimeFormat(const QLocale& locale);
// The locale's long date without the day of the week and without commas:
// "MMMM d yyyy" in US English, "d. MMMM yyyy" in German.
QString longDateFormat(const QLocale& locale);

// The date, a blank and the time; the date alone at exactly midnight.
QString text(const QDateTime& value, const QLocale& locale = QLocale());

} // namespace GeneralDate
