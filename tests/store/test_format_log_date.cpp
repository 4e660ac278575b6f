/*
 * Checks how a stored date text of the form yyyyMMddHH:mm:ss is shown in a given locale, and which
 * texts are refused. Month and day may run over their ranges and are carried into the next or
 * previous month or year, while the time part must be valid as it stands. The long date used by
 * range labels is covered here as well.
 */
#include "store/codebase.h"

#include "platform/component_error.h"
#include "platform/general_date.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

namespace
{

// The input text is plain Latin-1, but the expected text is UTF-8, since some locales put letters
// outside ASCII into their dates.
struct DateCase {
    const char* name;
    const char* locale;
    const char* text;
    const char* shown;
};

TEST(FormatLogDate, WritesTheGeneralDateFormOfTheLocaleWithAFourDigitYear)
{
    // "2003011513:45:07" is year 2003, month 01, day 15 and the time 13:45:07. At exactly 00:00:00
    // the time is left out, while one second later it appears as 12:00:01 AM. A text of only eight
    // digits counts as midnight.
    const DateCase cases[] = {
        {"afternoon", "en_US", "2003011513:45:07", "1/15/2003 1:45:07 PM"},
        {"morning", "en_US", "2003011509:05:00", "1/15/2003 9:05:00 AM"},
        {"midnight shows the date alone", "en_US", "2003011500:00:00", "1/15/2003"},
        {"a second after midnight", "en_US", "2003011500:00:01", "1/15/2003 12:00:01 AM"},
        {"German", "de_DE", "2003011513:45:07", "15.01.2003 13:45:07"},
        {"German midnight", "de_DE", "2003011500:00:00", "15.01.2003"},
        {"four-digit year kept", "en_GB", "2003011513:45:07", "15/01/2003 13:45:07"},
        {"zone before the time", "zh_CN", "2003011513:45:07", "2003/1/15 13:45:07"},
        {"quoted literals kept", "bg_BG", "2003011513:45:07",
         "15.01.2003 \u0433. 13:45:07 \u0447."},
        {"no time part", "en_US", "20030115", "1/15/2003"},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(FormatLogDate(QString::fromLatin1(c.text), QLocale(QLatin1String(c.locale))),
                  QString::fromUtf8(c.shown))
            << c.name;
    }
}

TEST(GeneralDate, TheRangeLabelsDateIsTheLocalesLongDateWithoutItsWeekday)
{
    const struct {
        const char* locale;
        const char* shown;
    } cases[] = {
        {"en_US", "March 5 2004"},
        {"de_DE", "5. M\u00e4rz 2004"},
        {"fr_FR", "5 mars 2004"},
        {"en_GB", "5 March 2004"},
    };
    // 5 March 2004 was a Friday; no weekday may remain, nor the separators around it, so the en_US
    // form also comes without commas.
    for (const auto& c : cases) {
        const QLocale locale{QLatin1String(c.locale)};
        EXPECT_EQ(locale.toString(QDate(2004, 3, 5), GeneralDate::longDateFormat(locale)),
                  QString::fromUtf8(c.shown))
            << c.locale;
    }
}

TEST(FormatLogDate, RollsAMonthOrDayBeyondItsRangeOverAsCalendarArithmeticDoes)
{
    // Month 99 of 2003 is eight years and three months on, March 2011. Day 99 counted from 1 March
    // passes the 92 days of March, April and May and lands on 7 June. Day 0 is the last day of the
    // month before, so 0 March 2003 is 28 February.
    const DateCase cases[] = {
        {"month 13", "en_US", "2003131501:02:03", "1/15/2004 1:02:03 AM"},
        {"month 0", "en_US", "2003001500:00:00", "12/15/2002"},
        {"day 32", "en_US", "2003013212:00:00", "2/1/2003 12:00:00 PM"},
        {"day 0", "en_US", "2003030000:00:00", "2/28/2003"},
        {"29 February of a common year", "en_US", "2003022900:00:00", "3/1/2003"},
        {"29 February of a leap year", "en_US", "2004022900:00:00", "2/29/2004"},
        {"month 99 and day 99", "en_US", "2003999900:00:00", "6/7/2011"},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(FormatLogDate(QString::fromLatin1(c.text), QLocale(QLatin1String(c.locale))),
                  QString::fromUtf8(c.shown))
            << c.name;
    }
}

TEST(FormatLogDate, FailsWithTypeMismatchOnATextThatHoldsNoDateTime)
{
    // "200301-113:45:07" has "-1" in the day's place, which a lenient number parser would accept.
    // Hour 25 and minute 60 fail instead of carrying over as a month or day does. Year 50 is well
    // formed but too early, so it has error number 5 and not a type mismatch.
    const struct {
        const char* name;
        const char* text;
        long number;
    } cases[] = {
        {"letters in the month", "2003AB1513:45:07", RuntimeError::TypeMismatch},
        {"blank value", "", RuntimeError::TypeMismatch},
        {"blanks", "                ", RuntimeError::TypeMismatch},
        {"signed day", "200301-113:45:07", RuntimeError::TypeMismatch},
        {"short text", "2003011", RuntimeError::TypeMismatch},
        {"hour 25", "2003011525:00:00", RuntimeError::TypeMismatch},
        {"minute 60", "2003011513:60:00", RuntimeError::TypeMismatch},
        {"time not a time", "20030115ab:cd:ef", RuntimeError::TypeMismatch},
        {"year before 100", "0050011500:00:00", 5},
    };
    for (const auto& c : cases) {
        try {
            const QString shown = FormatLogDate(QString::fromLatin1(c.text),
                                                QLocale(QLocale::English, QLocale::UnitedStates));
            // Reached only when no error was raised; the text shown tells what the input was taken
            // for.
            ADD_FAILURE() << c.name << ": gave " << shown.toStdString();
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), c.number) << c.name;
            // The description is compared for type mismatches only; for the early year the number
            // alone counts.
            if (c.number == RuntimeError::TypeMismatch) {
                EXPECT_EQ(e.description(), QStringLiteral("Type mismatch")) << c.name;
            }
        }
    }
}

} // namespace
