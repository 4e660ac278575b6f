/*
 * Applies one EventFilter in two ways. EventFilterMatcher tests a row's shown texts in memory,
 * while FilterCondition turns the filter into SQL terms with bound parameters. FilteredStatement
 * puts that condition around an existing statement, and CountStatement wraps a statement to count
 * its rows by severity band. The two ways share windowEnd and the severity words, so a change to a
 * rule on one side usually needs its counterpart on the other.
 */
#include "search/event_filter.h"

#include "platform/foxpro_format.h"
#include "store/column_catalogue.h"

#include <QStringList>

// Compares exactly, case included, and the first band wins if two share a word. Bands without a
// word are skipped, so an empty text gives -1 and not such a band.
int severityBandOfWord(const QString& text, const CodeWords& words)
{
    for (int band = 0; band < severityBandCount; ++band) {
        const QString word = severityBandWord(band, words);
        if (!word.isEmpty() && word == text)
            return band;
    }
    return -1;
}

bool EventFilter::hasSeverityCondition() const
{
    for (bool shown : severities)
        if (!shown)
            return true;
    return false;
}

bool EventFilter::isEmpty() const
{
    // A negative type means any type, and severities count only when at least one band is hidden.
    return text.isEmpty() && !hasSeverityCondition() && type < 0 && !hasTimeWindow() &&
           values.isEmpty();
}

EventFilter EventFilter::withoutSeverities() const
{
    EventFilter f = *this;
    // All bands shown is the state that hasSeverityCondition reads as no condition.
    f.severities.fill(true);
    return f;
}

bool EventFilter::operator==(const EventFilter& o) const
{
    return text == o.text && severities == o.severities && type == o.type && from == o.from &&
           to == o.to && values == o.values;
}

// --- The local predicate ---------------------------------------------------

QDateTime windowEnd(const QDateTime& to)
{
    // The window's last minute is included whatever its seconds.
    if (!to.isValid())
        return to;
    // The result is an exclusive bound, to be compared with <. For example, 10:15:30 is cut to
    // 10:15:00 and becomes 10:16:00, so 10:15:59 is still inside; 23:59 carries into the next day.
    QDateTime end = to;
    end.setTime(QTime(end.time().hour(), end.time().minute()));
    return end.addSecs(60);
}

EventFilterMatcher::EventFilterMatcher(const EventFilter& filter, const CodeWords& words)
    : m_filter(filter), m_words(words), m_folded(filter.text.toCaseFolded()),
      m_windowEnd(windowEnd(filter.to))
{
    // Gives each Windows-1252 byte its folded UTF-16 unit once, so that the memo scan can compare
    // raw bytes without decoding every memo into a string.
    for (int b = 0; b < 256; ++b)
        m_foldedBytes[static_cast<std::size_t>(b)] =
            QChar(foxpro::windows1252Unit(static_cast<unsigned char>(b))).toCaseFolded().unicode();
    for (const QChar c : m_folded) {
        // Folded by single characters like the byte table, so the units of both sides can be
        // compared directly.
        m_needle.push_back(c.toCaseFolded().unicode());
        m_needleHasLineEnd = m_needleHasLineEnd || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    }
}

bool EventFilterMatcher::holdsText(QStringView value) const
{
    return value.contains(m_folded, Qt::CaseInsensitive);
}

// A cheap first test on the undecoded memo. False means that the folded text occurs nowhere in the
// bytes; true only means that the memo has to be looked at properly, since the scan also covers
// any markup in it.
bool EventFilterMatcher::memoMayHoldText(QByteArrayView windows1252) const
{
    // Cases the raw bytes cannot settle: an '&' may start a reference that decodes to other
    // characters, and line ends may read differently once parsed. The empty needle must leave here
    // too, because front() below needs a first unit.
    if (m_needle.empty() || m_needleHasLineEnd || windows1252.contains('&'))
        return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(windows1252.data());
    const std::size_t size = static_cast<std::size_t>(windows1252.size());
    const std::size_t n = m_needle.size();
    if (size < n)
        return false;
    const char16_t first = m_needle.front();
    // The last start is size - n: with 5 bytes and a needle of 3, at runs from 0 to 2, so at + k
    // stays inside the memo.
    for (std::size_t at = 0; at + n <= size; ++at) {
        if (m_foldedBytes[bytes[at]] != first)
            continue;
        std::size_t k = 1;
        while (k < n && m_foldedBytes[bytes[at + k]] == m_needle[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

// The same test for a memo already held as Unicode, with the same cases answered true; both
// overloads must keep them alike.
bool EventFilterMatcher::memoMayHoldText(QStringView memo) const
{
    if (m_needle.empty() || m_needleHasLineEnd || memo.contains(QLatin1Char('&')))
        return true;
    return memo.contains(m_folded, Qt::CaseInsensitive);
}

bool EventFilterMatcher::severityShown(int band) const
{
    // A severity outside the bands ("Unknown") shows only while every band does.
    if (band < 0)
        return !m_filter.hasSeverityCondition();
    return m_filter.severities[static_cast<std::size_t>(band)];
}

// Checks everything but the severity, so that a caller can learn a row's band and decide on it
// separately. The texts are indexed by column position less one: the type (position 3) is
// texts[2], the severity (position 6) is texts[5].
bool EventFilterMatcher::matchesBesidesSeverity(const std::array<QString, 9>& texts,
                                                const QDateTime& date, int* band,
                                                const std::function<bool()>& pairsHoldText) const
{
    // Written before the first return, so the band is known even for a row that fails a later
    // test.
    if (band)
        *band = severityBandOfWord(texts[5], m_words);
    if (m_filter.type >= 0) {
        const QString word = m_filter.type == 0   ? m_words.type0
                             : m_filter.type == 1 ? m_words.type1
                                                  : m_words.type2;
        if (texts[2] != word)
            return false;
    }
    // A row without a valid date fails as soon as either bound is set.
    if (m_filter.from.isValid() && !(date.isValid() && date >= m_filter.from))
        return false;
    if (m_filter.to.isValid() && !(date.isValid() && date < m_windowEnd))
        return false;
    for (const ValueCondition& v : m_filter.values) {
        if (v.position < 1 || v.position > 9)
            continue;
        const bool equal = texts[static_cast<std::size_t>(v.position - 1)] == v.text;
        // With hide false a differing text rejects the row; with hide true an equal text does.
        // Every condition must hold, so two different texts demanded of one column let no row
        // through.
        if (equal == v.hide)
            return false;
    }
    if (m_folded.isEmpty())
        return true;
    for (const QString& t : texts) {
        if (t.contains(m_folded, Qt::CaseInsensitive))
            return true;
    }
    // Asked last, only when none of the nine texts holds the text; without a function the answer
    // is no.
    return pairsHoldText && pairsHoldText();
}

bool EventFilterMatcher::matches(const std::array<QString, 9>& texts, const QDateTime& date) const
{
    int band = -1;
    // The order matters: the left side fills band before severityShown reads it.
    return matchesBesidesSeverity(texts, date, &band) && severityShown(band);
}

// --- The database condition ------------------------------------------------

namespace
{

// Both ends of between are included, so 6 is Medium and 7 is High. A null severity or one above 9
// falls in no band, which is why severityBandOfWord's -1 has its own term in equalTerm.
// CountStatement repeats these limits and has to change with them.
QString bandRange(int band)
{
    switch (band) {
    case int(SeverityBand::High):
        return QStringLiteral("evt.evtSeverity between 7 and 9");
    case int(SeverityBand::Medium):
        return QStringLiteral("evt.evtSeverity between 4 and 6");
    case int(SeverityBand::Low):
        return QStringLiteral("evt.evtSeverity between 1 and 3");
    default:
        return QStringLiteral("evt.evtSeverity = 0");
    }
}

// Appends the pattern as it builds the term, so terms must enter the SQL in the order of the
// calls. The escape character has to be the one literalContainsPattern writes.
QString likeTerm(const QString& expression, const QString& pattern, QVariantList& params)
{
    params << pattern;
    return QStringLiteral("upper(%1) like upper(?) escape '!'").arg(expression);
}

// Left without a closing parenthesis, so that equalTerm can add the test of the value inside the
// same subquery.
const QString refIdOfEvent =
    QStringLiteral("select 1 from evt_nvp where evt_nvp.ID = evt.ID and evt_nvp.nvpKey = 'RefID'");

// The condition "the shown text of the column at position equals text".
QString equalTerm(int position, const ValueCondition& v, const CodeWords& words,
                  QVariantList& params)
{
    const CatalogueColumn* column = ColumnCatalogue::odbc().byPosition(position);
    // An empty term tells FilterCondition to leave this condition out; no parameter has been added
    // by then.
    if (!column)
        return QString();
    if (position == 3) {
        // The table stores a code where the list shows a word, so the word is turned back into its
        // code. A text that is none of the three words stands for every other code.
        for (int code = 0; code <= 2; ++code) {
            const QString& word = code == 0 ? words.type0 : code == 1 ? words.type1 : words.type2;
            if (!word.isEmpty() && word == v.text)
                return QStringLiteral("evt.evtType = %1").arg(code);
        }
        return QStringLiteral("evt.evtType not in (0, 1, 2)");
    }
    if (position == 6) {
        const int band = severityBandOfWord(v.text, words);
        // Null is named on its own because a null severity satisfies neither between nor not
        // between.
        return band >= 0 ? bandRange(band)
                         : QStringLiteral(
                               "(evt.evtSeverity is null or evt.evtSeverity not between 0 and 9)");
    }
    if (position == 9) {
        params << v.text;
        return QStringLiteral("exists (") + refIdOfEvent +
               QStringLiteral(" and evt_nvp.nvpValue = ?)");
    }
    // The raw value, when there is one, lets the database compare with what the column stores
    // instead of with its shown form.
    params << (v.raw.isValid() ? v.raw : QVariant(v.text));
    return QStringLiteral("evt.%1 = ?").arg(QLatin1String(column->field));
}

} // namespace

// Makes typed wildcards ordinary characters for a LIKE with escape '!'. The escape character
// itself is doubled: 50%_a! becomes %50!%!_a!!%.
QString literalContainsPattern(const QString& text)
{
    QString out = QStringLiteral("%");
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('!');
        out += c;
    }
    out += QLatin1Char('%');
    return out;
}

// Joins one term per kind of condition with "and". Values are appended to params in the order
// their question marks appear in the text, behind whatever params already holds; moving a term
// means moving its parameter as well.
QString FilterCondition(const EventFilter& filter, const QStringList& shownKeys,
                        const CodeWords& words, const SqlDialect& dialect, QVariantList& params)
{
    QStringList terms;
    if (!filter.text.isEmpty()) {
        const QString pattern = literalContainsPattern(filter.text);
        const QString folded = filter.text.toCaseFolded();
        QStringList any;
        for (const QString& key : shownKeys) {
            const CatalogueColumn* column = ColumnCatalogue::odbc().byKey(key);
            if (!column)
                continue;
            if (column->position == 3) {
                for (int code = 0; code <= 2; ++code) {
                    const QString& word = code == 0   ? words.type0
                                          : code == 1 ? words.type1
                                                      : words.type2;
                    // LIKE cannot find a word that the table does not store, so the text is looked
                    // for in the words and each hit becomes a test of the code. If type0 were
                    // "Alarm", the text "lar" would give evt.evtType = 0.
                    if (word.contains(folded, Qt::CaseInsensitive))
                        any << QStringLiteral("evt.evtType = %1").arg(code);
                }
            } else if (column->position == 6) {
                for (int band = 0; band < severityBandCount; ++band) {
                    if (severityBandWord(band, words).contains(folded, Qt::CaseInsensitive))
                        any << bandRange(band);
                }
            } else if (column->position == 9) {
                // The RefID is one of the event's pairs, which the text is
                // looked for in below.
                continue;
            } else {
                const QString field = QStringLiteral("evt.") + QLatin1String(column->field);
                const bool isDate = column->position == 1;
                // The date column is turned into text by the dialect first, since LIKE works on
                // text.
                any << likeTerm(isDate ? dialect.dateAsText(field) : field, pattern, params);
            }
        }
        // The values of every pair of the event, as the local list reads
        // them from the memo, whether a column shows them or not.
        any << QStringLiteral("exists (select 1 from evt_nvp where evt_nvp.ID = evt.ID and ") +
                   likeTerm(QStringLiteral("evt_nvp.nvpValue"), pattern, params) + QLatin1Char(')');
        // The pairs term is added whatever columns are shown, so the parentheses are never empty.
        // They keep the "or" list together among the terms joined by "and".
        terms << QLatin1Char('(') + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    // With every band shown no term is written, which keeps rows whose severity is null or out of
    // range, as severityShown does for band -1.
    if (filter.hasSeverityCondition()) {
        QStringList bands;
        for (int band = 0; band < severityBandCount; ++band) {
            if (filter.severities[static_cast<std::size_t>(band)])
                bands << bandRange(band);
        }
        // With every band hidden the condition must match no row; an empty pair of parentheses
        // would not be valid SQL.
        terms << (bands.isEmpty()
                      ? QStringLiteral("1 = 0")
                      : QLatin1Char('(') + bands.join(QStringLiteral(" or ")) + QLatin1Char(')'));
    }
    if (filter.type >= 0)
        terms << QStringLiteral("evt.evtType = %1").arg(filter.type);
    if (filter.from.isValid()) {
        terms << QStringLiteral("evt.evtDate >= ?");
        params << filter.from;
    }
    if (filter.to.isValid()) {
        terms << QStringLiteral("evt.evtDate < ?");
        // The same exclusive end as in the matcher, so both take in the whole last minute.
        params << windowEnd(filter.to);
    }
    for (const ValueCondition& v : filter.values) {
        const QString equal = equalTerm(v.position, v, words, params);
        if (equal.isEmpty())
            continue;
        // The parentheses make "not" cover the whole term, including the "or" of the unknown
        // severity.
        terms << (v.hide ? QStringLiteral("not (") + equal + QLatin1Char(')') : equal);
    }
    return terms.join(QStringLiteral(" and "));
}

namespace
{
// Matched, apart from case, against the very end of a statement, and its length is what gets cut
// off. A statement ordered in any other way keeps its order inside the subquery.
const QString orderSuffix = QStringLiteral(" ORDER BY evtDate DESC");
}

SearchStatement FilteredStatement(const SearchStatement& statement, const EventFilter& filter,
                                  const QStringList& shownKeys, const CodeWords& words,
                                  const SqlDialect& dialect)
{
    if (filter.isEmpty())
        return statement;
    SearchStatement s;
    QString inner = statement.sql;
    QString order;
    // The order moves from the inner statement to the end of the new one: a subquery's order does
    // not bind the outer result, and some databases refuse it there.
    if (inner.endsWith(orderSuffix, Qt::CaseInsensitive)) {
        inner.chop(orderSuffix.size());
        order = orderSuffix;
    }
    // The inner statement's values come first because its question marks stand before those of the
    // condition.
    s.params = statement.params;
    const QString condition = FilterCondition(filter, shownKeys, words, dialect, s.params);
    // The statement's rows keep the name `evt`, so the conditions read the
    // same whether the statement is a date range, a search or the whole table.
    s.sql = QStringLiteral("select * from (") + inner + QStringLiteral(") evt where ") + condition +
            order;
    return s;
}

// Gives one row of totals and adds no parameters. Rows with a null or out-of-range severity count
// in RowCount but in no band, so the bands may add up to less. Over no rows the count is 0 but the
// sums are null.
SearchStatement CountStatement(const SearchStatement& statement)
{
    SearchStatement s;
    QString inner = statement.sql;
    if (inner.endsWith(orderSuffix, Qt::CaseInsensitive))
        inner.chop(orderSuffix.size());
    s.params = statement.params;
    s.sql = QStringLiteral(
                "select count(*) as \"RowCount\", "
                "sum(case when evtSeverity between 7 and 9 then 1 else 0 end) as \"High\", "
                "sum(case when evtSeverity between 4 and 6 then 1 else 0 end) as \"Medium\", "
                "sum(case when evtSeverity between 1 and 3 then 1 else 0 end) as \"Low\", "
                "sum(case when evtSeverity = 0 then 1 else 0 end) as \"Information\" from (") +
            inner + QStringLiteral(") counted");
    return s;
}

ConsoleFilter consoleFilter(const QString& text, const QStringList& severities,
                            const QDateTime& since, const QDateTime& until)
{
    ConsoleFilter asked;
    EventFilter& filter = asked.filter;
    filter.text = text;
    if (!severities.isEmpty()) {
        // Naming any severity first hides all bands, then shows those named: high and low leave
        // medium and information hidden. An empty list leaves the filter's bands as they were.
        filter.severities.fill(false);
        for (const QString& name : severities) {
            const int band = severityBandOfName(name);
            if (band < 0) {
                asked.error =
                    QStringLiteral("Unknown severity \"%1\": use high, medium, low or information.")
                        .arg(name);
                // The filter is only half filled here, without its time bounds, so a caller has to
                // look at error before using it.
                return asked;
            }
            filter.severities[static_cast<std::size_t>(band)] = true;
        }
    }
    filter.from = since;
    filter.to = until;
    return asked;
}
