#pragma once

#include "platform/severity_band.h"
#include "store/code_words.h"
#include "store/odbc/search_statements.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <string>

// The conditions of the filter bar, as one value: a text, the severities
// shown, a type, a time window and "show only" / "hide" values of cells.
// Two translations follow it: a predicate over the shown texts of a local
// row (EventFilterMatcher) and a condition with bound values that narrows
// the database list's current statement (FilteredStatement). Its severity
// bands are those of platform/severity_band.h.

// The band whose word (100, 101, 104, 107) equals text exactly; -1 for none.
int severityBandOfWord(const QString& text, const CodeWords& words);

// A cell value the user asked to see only, or to hide. position is the
// 1-based place in the column catalogue (1 to 9 are the same in both lists);
// text is the cell as shown; raw, when valid, is the database value the
// cell came from (the database list compares that, the local list the text).
struct ValueCondition {
    int position = 0;
    QString text;
    QVariant raw;
    bool hide = false;
    bool operator==(const ValueCondition& o) const
    {
        return position == o.position && text == o.text && raw == o.raw && hide == o.hide;
    }
};

struct EventFilter {
    // Contained in any shown column, letter case ignored; empty for none.
    QString text;
    // The bands shown; all set is no condition.
    std::array<bool, severityBandCount> severities{{true, true, true, true}};
    // The type code shown (0, 1, 2); -1 for any.
    int type = -1;
    // The time window, both ends included to the minute the user chose;
    // an invalid end is open.
    QDateTime from;
    QDateTime to;
    QList<ValueCondition> values;

    bool hasSeverityCondition() const;
    bool hasTimeWindow() const { return from.isValid() || to.isValid(); }
    bool isEmpty() const;
    // The same filter without its severity condition (the bar's counts are
    // counted over it, so each toggle shows what it would add).
    EventFilter withoutSeverities() const;
    bool operator==(const EventFilter& o) const;
    bool operator!=(const EventFilter& o) const { return !(*this == o); }
};

// The filter a console asks for: a text, the severity bands by their names
// (severityBandName's, letter case ignored; none for every band) and a time
// window. error names the first name that is no band; the filter is then
// not to be used.
struct ConsoleFilter {
    EventFilter filter;
    QString error;
};
ConsoleFilter consoleFilter(const QString& text, const QStringList& severities,
                            const QDateTime& since, const QDateTime& until);

// The filter over one local row. Built once per filter (the text is folded
// once); matches() is reentrant, so scanning threads may share one matcher.
class EventFilterMatcher
{
public:
    EventFilterMatcher(const EventFilter& filter, const CodeWords& words);
    // texts: the nine shown values in catalogue order; date: the record's
    // date and time (used only with a time window).
    bool matches(const std::array<QString, 9>& texts, const QDateTime& date) const;
    // As matches(), ignoring the severity condition; band receives the row's
    // severity band (-1 for none). The filter's text is looked for in the
    // nine texts and then, where they do not hold it and every other
    // condition is met, through pairsHoldText (the row's name/value pairs;
    // none when it is empty), which is called at most once.
    bool matchesBesidesSeverity(const std::array<QString, 9>& texts, const QDateTime& date,
                                int* band, const std::function<bool()>& pairsHoldText = {}) const;
    bool severityShown(int band) const;
    // True when value holds the filter's text, letter case ignored, as a
    // shown text would.
    bool holdsText(QStringView value) const;
    // False only where no pair value read from the memo can hold the
    // filter's text: its decoded values are pieces of the memo's text but
    // for references ("&") and line ends, so a text without line ends that
    // the memo does not hold, letter case ignored, is in none of them. The
    // memo as Windows-1252 bytes, or as text. A cheap test before the pairs
    // are parsed.
    bool memoMayHoldText(QByteArrayView windows1252) const;
    bool memoMayHoldText(QStringView memo) const;
    bool needsDate() const { return m_filter.hasTimeWindow(); }
    const EventFilter& filter() const { return m_filter; }

private:
    EventFilter m_filter;
    CodeWords m_words;
    QString m_folded;
    QDateTime m_windowEnd;
    // Each Windows-1252 byte as the case-folded character it decodes to.
    std::array<char16_t, 256> m_foldedBytes{};
    // The filter's text, each character case-folded, and whether it holds
    // a line end (which the memo's decoding changes).
    std::u16string m_needle;
    bool m_needleHasLineEnd = false;
};

// The first moment after a window ending at to: the minute after to's.
QDateTime windowEnd(const QDateTime& to);

// A LIKE pattern with ESCAPE '!' that finds text as it is: "!", "%" and "_"
// escaped, wrapped in "%".
QString literalContainsPattern(const QString& text);

// The condition of a filter for `evt`, with '?' markers and the values bound
// to them appended to params; the empty text for an empty filter. shownKeys
// are the keys of the database list's visible columns (the catalogue keys of
// grid2), the columns the text is looked for in.
QString FilterCondition(const EventFilter& filter, const QStringList& shownKeys,
                        const CodeWords& words, const SqlDialect& dialect, QVariantList& params);

// The statement narrowed by the filter: the statement's rows that also meet
// the filter, in its order ("ORDER BY" at its end is kept at the end). The
// statement's own conditions and bound values stay as they are.
SearchStatement FilteredStatement(const SearchStatement& statement, const EventFilter& filter,
                                  const QStringList& shownKeys, const CodeWords& words,
                                  const SqlDialect& dialect);

// One count of a statement's rows with the count of each severity band, in
// the columns "RowCount", "High", "Medium", "Low", "Information".
SearchStatement CountStatement(const SearchStatement& statement);
