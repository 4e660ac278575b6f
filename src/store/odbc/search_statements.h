#pragma once

#include "store/code_words.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QVariantList>

#include <utility>

// The statements the ODBC list runs: the simple text search and the date
// range search. Pure functions over values; nothing here touches a
// connection.
//
// Typed text never becomes part of the SQL text: it travels as a bound
// parameter, matched with `upper(column) like upper(?) escape '!'`, which
// finds the same rows on SQLite and on PostgreSQL (whose LIKE is case
// sensitive and knows no bracket classes). SQLite's upper() changes only the
// letters A to Z, so there the same match is `column glob ?` with a pattern
// that lists the case forms of each letter typed (caseFreeGlobPattern).
// Date ranges are bound date-time values, so no locale's date format is
// involved.

// The database product behind a connection, and the few spellings that
// differ between products.
enum class DbmsKind { SQLite, PostgreSQL, Other };

struct SqlDialect {
    DbmsKind kind = DbmsKind::Other;

    // From the name the driver reports (Database::dbmsName()).
    static SqlDialect forDbms(const QString& dbmsName);

    // An expression giving the text of a date-time column, for LIKE:
    // SQLite stores date-times as text already; on PostgreSQL the ISO text
    // ("2024-02-01 08:30:00.25"), whatever the session's DateStyle; other
    // products need a cast.
    QString dateAsText(const QString& column) const;

    // A date-time as a bound value that compares right with the column.
    // SQLite compares its dates as the texts they were written as, and its
    // driver writes a bound date-time with ".000" whatever its precision,
    // which sorts after the same moment written without a fraction (as
    // datetime() and CURRENT_TIMESTAMP write it): there the value is bound
    // as text with the precision it has, no fraction when its milliseconds
    // are 0. Other products compare date-times as such.
    QVariant dateTimeValue(const QDateTime& value) const;
};

// A statement ready to run: its text with '?' markers and the values bound
// to them, in order.
struct SearchStatement {
    QString sql;
    QVariantList params;
};

// The entries of the Search In list, in list order (index 0 is the first
// entry).
enum class SearchInChoice {
    AllFields,
    EvtID,
    EvtType,
    EvtCategory,
    EvtDesc,
    EvtSeverity,
    EvtSubj,
    EvtName,
    RefID,
    EvtSrcHost,
    OtherPairs,
};

// The choice at a 0-based list index; AllFields for an index outside the
// list.
SearchInChoice searchInChoiceAt(int index);

// Typed text made into a literal part of a LIKE pattern with ESCAPE '!':
// "!" and "%" match themselves. Nothing else changes: "_" stays the
// one-character wildcard, and "[", "=" and apostrophes are plain characters
// in a bound pattern anyway.
QString EscapeSearchText(const QString& text);

// Whether a LIKE pattern "%typed%" can match the ISO text of some
// date-time (dateAsText on PostgreSQL): only digits, "-", " ", ":", "." and
// the wildcard "_", in an order a date-time's text has ("2024-02", "12:30",
// "1001-01-2"). Dates before the year 1 are not considered.
bool couldBeInIsoDateText(const QString& typed);

// The bound LIKE pattern for typed text: "%", the escaped text, "%".
QString containsPattern(const QString& text);

// The bound GLOB pattern that matches what `upper(column) like upper(?)`
// matches for containsPattern(text) where upper() knows every letter: "*",
// then each typed character, "*". A character with other case forms becomes
// the set of every character whose upper-case form is its own ("ö" and
// "Ö" both give "[Öö]", "s" gives "[Ssſ]"); "_" becomes
// the one-character wildcard "?"; "*", "?" and "[" become sets of themselves;
// every other character stands for itself. Case forms that are longer than
// one character (the upper case of "ß" is "SS") are not matched.
QString caseFreeGlobPattern(const QString& text);

// The condition for a typed severity word: the text, upper-cased, equal to
// one of the words 100, 101, 104, 107 upper-cased gives that band's
// condition ("evtSeverity = '0'", "evtSeverity Between '1' and '3'", ...);
// anything else the empty text. With orPrefix, a condition is preceded by
// "Or " (no blank before it). An empty word never matches.
QString SeverityCriterion(const QString& text, bool orPrefix, const CodeWords& words);
// The same for the type words 200, 201, 202 ("evtType = '0'", ...).
QString TypeCriterion(const QString& text, bool orPrefix, const CodeWords& words);

// The simple search as the debug line shows it: the statement written with
// the typed text as typed inside '%...%' literals, the way the search reads.
// For logging only; never run it.
QString SimpleSearchText(SearchInChoice choice, const QString& typed, const CodeWords& words);

// The simple search to run. All fields, RefID and the other pairs find only
// events that have at least one name/value pair, each event once. A Type or
// Severity search for a text that is no type or severity word finds nothing.
SearchStatement SimpleSearchStatement(SearchInChoice choice, const QString& typed,
                                      const CodeWords& words, const SqlDialect& dialect);

// The date range search as it reads in words, with dates in locale's short
// format and 12-hour times; for logging only.
QString DateRangeText(const QDate& start, const QDate& end, const QLocale& locale = QLocale());

// The events logged on the days from start to end, both included: from the
// first moment of start up to, not including, the first moment of the day
// after end, so that an event in the last second of end is found whatever
// its fraction of a second. A start after end is taken the other way round.
SearchStatement DateRangeStatement(const QDate& start, const QDate& end,
                                   const SqlDialect& dialect = SqlDialect());

// The default range: 30 days before today, and today.
std::pair<QDate, QDate> DefaultDateRange(const QDate& today);

// The timeline of a list's statement: one row per hour (or per minute, with
// byMinute) and severity code of the rows the statement gives, with the
// columns "HourIndex" (whole hours, or minutes, from 1970-01-01 00:00 of the
// stored wall-clock time), "Severity" and "Events", grouped by the database.
// The list's own statement is the inner query, so its bound values stay
// bound, in their order.
SearchStatement TimelineStatement(const SearchStatement& list, const SqlDialect& dialect,
                                  bool byMinute = false);

// The number of events of each day from first to last, both included, over
// all of `evt`: rows of "DayIndex" (whole days from 1970-01-01) and
// "Events", for the calendar's shading.
SearchStatement DayCountStatement(const QDate& first, const QDate& last, const SqlDialect& dialect);
