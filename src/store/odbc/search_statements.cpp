#include "store/odbc/search_statements.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

namespace
{

// A one-column text search: its column in `evt`.
const char* columnOf(SearchInChoice choice)
{
    switch (choice) {
    case SearchInChoice::EvtID:
        return "evtID";
    case SearchInChoice::EvtCategory:
        return "evtCategory";
    case SearchInChoice::EvtDesc:
        return "evtDesc";
    case SearchInChoice::EvtSubj:
        return "evtSubj";
    case SearchInChoice::EvtName:
        return "evtName";
    case SearchInChoice::EvtSrcHost:
        return "evtSrcHost";
    default:
        return nullptr;
    }
}

QString criterion(const QString& text, bool orPrefix,
                  std::initializer_list<std::pair<const QString*, const char*>> table)
{
    const QString upper = text.toUpper();
    for (const auto& [word, condition] : table) {
        if (!word->isEmpty() && upper == word->toUpper())
            return (orPrefix ? QStringLiteral("Or ") : QString()) + QLatin1String(condition);
    }
    return QString();
}

// The bound value of a text search and the form that matches it.
struct BoundPattern {
    QString value;
    bool glob = false; // `expr glob ?` rather than `upper(expr) like upper(?)`
};

BoundPattern boundPattern(const QString& typed, const SqlDialect& dialect)
{
    if (dialect.kind == DbmsKind::SQLite)
        return {caseFreeGlobPattern(typed), true};
    return {containsPattern(typed), false};
}

// `upper(expr) like upper(?) escape '!'`, or `expr glob ?` on SQLite, with
// the pattern appended to params.
QString contains(const QString& expression, const BoundPattern& pattern, QVariantList& params)
{
    params << pattern.value;
    if (pattern.glob)
        return QStringLiteral("%1 glob ?").arg(expression);
    return QStringLiteral("upper(%1) like upper(?) escape '!'").arg(expression);
}

// For each upper-case form, the other characters whose upper-case form it
// is ("S": "s" and the long s), from the character tables of every code
// point, made once.
const QHash<char32_t, QList<char32_t>>& lowerForms()
{
    static const QHash<char32_t, QList<char32_t>> forms = [] {
        QHash<char32_t, QList<char32_t>> out;
        for (char32_t c = 0; c <= QChar::LastValidCodePoint; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const char32_t upper = QChar::toUpper(c);
            if (upper != c)
                out[upper].append(c);
        }
        return out;
    }();
    return forms;
}

const QString nvpOfEvent = QStringLiteral("select 1 from evt_nvp where evt_nvp.ID = evt.ID");

// The All fields search on PostgreSQL, in two parts that each give the
// newest first and that indexes can serve: the events with pairs that one
// of their own columns matches, and the events whose pairs match and whose
// own columns do not (`is not true`, so that a null column counts as no
// match and no event comes twice). The planner can read the first part
// along the date index, where matches are many, or gather the matches from
// the trigram indexes (one per column, a BitmapOr) and sort them, where
// they are few; the correlated EXISTS of the one-part form allows only the
// first. The date is searched as text only when the typed text could be
// part of one, since no index serves that term.
SearchStatement allFieldsOnPostgreSQL(const QString& typed, const CodeWords& words,
                                      const SqlDialect& dialect)
{
    const BoundPattern pattern = boundPattern(typed, dialect);
    const auto ownColumns = [&](QVariantList& params) {
        QStringList terms;
        if (couldBeInIsoDateText(typed))
            terms << contains(dialect.dateAsText(QStringLiteral("evt.evtDate")), pattern, params);
        terms << contains(QStringLiteral("evt.evtID"), pattern, params)
              << contains(QStringLiteral("evt.evtAgentVer"), pattern, params)
              << contains(QStringLiteral("evt.evtAgentID"), pattern, params);
        const QString type = TypeCriterion(typed, false, words);
        if (!type.isEmpty())
            terms << type;
        terms << contains(QStringLiteral("evt.evtCategory"), pattern, params)
              << contains(QStringLiteral("evt.evtDesc"), pattern, params);
        const QString severity = SeverityCriterion(typed, false, words);
        if (!severity.isEmpty())
            terms << severity;
        terms << contains(QStringLiteral("evt.evtSubj"), pattern, params)
              << contains(QStringLiteral("evt.evtName"), pattern, params)
              << contains(QStringLiteral("evt.evtSrcHost"), pattern, params);
        return QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
    };
    SearchStatement s;
    // The first part tests the pairs' EXISTS on each row found (`is true`
    // keeps it from becoming a join over every pair). The second gathers
    // the IDs of the matching pairs first, through the trigram index of
    // nvpValue, and reads their events by ID: a join there is planned from
    // an estimate of the matching pairs that is often far too high, which
    // makes it read every event along the date index.
    // Each term appends its values as it is written, so the terms are
    // written in the order they stand in the text: the operands of one
    // `+` chain may be evaluated in any order.
    const QString ownMatch = ownColumns(s.params);
    const QString pairMatch = contains(QStringLiteral("evt_nvp.nvpValue"), pattern, s.params);
    const QString ownAgain = ownColumns(s.params);
    s.sql = QStringLiteral("(select * from evt where ") + ownMatch +
            QStringLiteral(" and (exists (") + nvpOfEvent +
            QStringLiteral(")) is true order by evtDate desc) union all (select * from evt where "
                           "evt.ID = any (array (select evt_nvp.ID from evt_nvp where ") +
            pairMatch + QStringLiteral(")) and ") + ownAgain +
            QStringLiteral(" is not true order by evtDate desc)");
    return s;
}

} // namespace

SqlDialect SqlDialect::forDbms(const QString& dbmsName)
{
    SqlDialect d;
    if (dbmsName.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        d.kind = DbmsKind::SQLite;
    else if (dbmsName.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        d.kind = DbmsKind::PostgreSQL;
    return d;
}

QString SqlDialect::dateAsText(const QString& column) const
{
    if (kind == DbmsKind::SQLite)
        return column;
    if (kind == DbmsKind::PostgreSQL) {
        // The ISO form ("2024-02-01 08:30:00", a fraction only when there
        // is one, without its trailing zeros) spelt out, so that the text
        // does not follow the session's DateStyle.
        return QStringLiteral("rtrim(rtrim(to_char(%1, 'YYYY-MM-DD HH24:MI:SS.US'), '0'), '.')")
            .arg(column);
    }
    return QStringLiteral("CAST(%1 AS VARCHAR(30))").arg(column);
}

bool couldBeInIsoDateText(const QString& typed)
{
    // The shapes of the ISO text: a year of 4 to 6 digits, then
    // "-MM-DD HH:MM:SS", then no fraction or "." and 1 to 6 digits.
    const auto fits = [&typed](const QString& shape) {
        for (qsizetype at = 0; at + typed.size() <= shape.size(); ++at) {
            bool all = true;
            for (qsizetype i = 0; all && i < typed.size(); ++i) {
                const QChar t = typed.at(i);
                const QChar c = shape.at(at + i);
                all = t == QLatin1Char('_') ||
                      (c == QLatin1Char('9') ? t >= QLatin1Char('0') && t <= QLatin1Char('9')
                                             : t == c);
            }
            if (all)
                return true;
        }
        return false;
    };
    for (int yearDigits = 4; yearDigits <= 6; ++yearDigits) {
        const QString date =
            QString(yearDigits, QLatin1Char('9')) + QStringLiteral("-99-99 99:99:99");
        if (fits(date))
            return true;
        for (int fraction = 1; fraction <= 6; ++fraction) {
            if (fits(date + QLatin1Char('.') + QString(fraction, QLatin1Char('9'))))
                return true;
        }
    }
    return false;
}

SearchInChoice searchInChoiceAt(int index)
{
    if (index < 0 || index > static_cast<int>(SearchInChoice::OtherPairs))
        return SearchInChoice::AllFields;
    return static_cast<SearchInChoice>(index);
}

QString EscapeSearchText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%'))
            out += QLatin1Char('!');
        out += c;
    }
    return out;
}

QString containsPattern(const QString& text)
{
    return QLatin1Char('%') + EscapeSearchText(text) + QLatin1Char('%');
}

QString caseFreeGlobPattern(const QString& text)
{
    QString out = QStringLiteral("*");
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case U'_':
            out += QLatin1Char('?');
            continue;
        case U'*':
        case U'?':
        case U'[':
            out += QLatin1Char('[') + QChar(c) + QLatin1Char(']');
            continue;
        default:
            break;
        }
        const char32_t upper = QChar::toUpper(c);
        const auto others = lowerForms().constFind(upper);
        if (upper == c && others == lowerForms().constEnd()) {
            out += QString::fromUcs4(&c, 1);
            continue;
        }
        // Every character whose upper-case form is the typed one's.
        out += QLatin1Char('[') + QString::fromUcs4(&upper, 1);
        if (others != lowerForms().constEnd()) {
            for (const char32_t other : *others)
                out += QString::fromUcs4(&other, 1);
        }
        out += QLatin1Char(']');
    }
    return out + QLatin1Char('*');
}

QString SeverityCriterion(const QString& text, bool orPrefix, const CodeWords& words)
{
    return criterion(text, orPrefix,
                     {{&words.severity0, "evtSeverity = '0'"},
                      {&words.severity1to3, "evtSeverity Between '1' and '3'"},
                      {&words.severity4to6, "evtSeverity Between '4' and '6'"},
                      {&words.severity7to9, "evtSeverity Between '7' and '9'"}});
}

QString TypeCriterion(const QString& text, bool orPrefix, const CodeWords& words)
{
    return criterion(text, orPrefix,
                     {{&words.type0, "evtType = '0'"},
                      {&words.type1, "evtType = '1'"},
                      {&words.type2, "evtType = '2'"}});
}

QString SimpleSearchText(SearchInChoice choice, const QString& typed, const CodeWords& words)
{
    const QString literal = QStringLiteral("'%") + typed + QStringLiteral("%'");
    const QString joined = QStringLiteral(
        "select distinct evt.* from evt inner join evt_nvp on evt.id = evt_nvp.Id where ");
    if (const char* column = columnOf(choice))
        return QStringLiteral("select distinct * from evt where %1 like %2")
            .arg(QLatin1String(column), literal);
    switch (choice) {
    case SearchInChoice::EvtType:
        return QStringLiteral("select distinct * from evt where ") +
               TypeCriterion(typed, false, words);
    case SearchInChoice::EvtSeverity:
        return QStringLiteral("select distinct * from evt where ") +
               SeverityCriterion(typed, false, words);
    case SearchInChoice::RefID:
        return joined + QStringLiteral("nvpKey = 'RefID' and nvpValue like ") + literal;
    case SearchInChoice::OtherPairs:
        return joined + QStringLiteral("nvpKey <> 'RefID' and nvpValue like ") + literal;
    default:
        break;
    }
    const QString like = QStringLiteral(" like ") + literal;
    return joined + QStringLiteral("evtDate") + like + QStringLiteral(" or evtID") + like +
           QStringLiteral(" or evtAgentVer") + like + QStringLiteral(" or evtAgentID") + like +
           TypeCriterion(typed, true, words) + QStringLiteral(" or evtCategory") + like +
           QStringLiteral(" or evtDesc") + like + SeverityCriterion(typed, true, words) +
           QStringLiteral(" or evtSubj") + like + QStringLiteral(" or evtName") + like +
           QStringLiteral(" or evtSrcHost") + like + QStringLiteral(" or evt_nvp.nvpValue") + like;
}

SearchStatement SimpleSearchStatement(SearchInChoice choice, const QString& typed,
                                      const CodeWords& words, const SqlDialect& dialect)
{
    // Every `evt` row is one event (ID is its key), so "the distinct rows of
    // evt joined with evt_nvp" is written as an EXISTS test: the same rows,
    // without building and de-duplicating the join.
    SearchStatement s;
    const BoundPattern pattern = boundPattern(typed, dialect);
    if (const char* column = columnOf(choice)) {
        s.sql = QStringLiteral("select * from evt where ") +
                contains(QStringLiteral("evt.") + QLatin1String(column), pattern, s.params);
        return s;
    }
    switch (choice) {
    case SearchInChoice::EvtType:
    case SearchInChoice::EvtSeverity: {
        const QString condition = choice == SearchInChoice::EvtType
                                      ? TypeCriterion(typed, false, words)
                                      : SeverityCriterion(typed, false, words);
        s.sql = QStringLiteral("select * from evt where ") +
                (condition.isEmpty() ? QStringLiteral("1 = 0") : condition);
        return s;
    }
    case SearchInChoice::RefID:
    case SearchInChoice::OtherPairs:
        s.sql = QStringLiteral("select * from evt where exists (") + nvpOfEvent +
                (choice == SearchInChoice::RefID
                     ? QStringLiteral(" and evt_nvp.nvpKey = 'RefID' and ")
                     : QStringLiteral(" and evt_nvp.nvpKey <> 'RefID' and ")) +
                contains(QStringLiteral("evt_nvp.nvpValue"), pattern, s.params) + QLatin1Char(')');
        return s;
    default:
        break;
    }
    if (dialect.kind == DbmsKind::PostgreSQL)
        return allFieldsOnPostgreSQL(typed, words, dialect);
    QStringList terms;
    terms << contains(dialect.dateAsText(QStringLiteral("evt.evtDate")), pattern, s.params)
          << contains(QStringLiteral("evt.evtID"), pattern, s.params)
          << contains(QStringLiteral("evt.evtAgentVer"), pattern, s.params)
          << contains(QStringLiteral("evt.evtAgentID"), pattern, s.params);
    const QString type = TypeCriterion(typed, false, words);
    if (!type.isEmpty())
        terms << type;
    terms << contains(QStringLiteral("evt.evtCategory"), pattern, s.params)
          << contains(QStringLiteral("evt.evtDesc"), pattern, s.params);
    const QString severity = SeverityCriterion(typed, false, words);
    if (!severity.isEmpty())
        terms << severity;
    terms << contains(QStringLiteral("evt.evtSubj"), pattern, s.params)
          << contains(QStringLiteral("evt.evtName"), pattern, s.params)
          << contains(QStringLiteral("evt.evtSrcHost"), pattern, s.params)
          << QStringLiteral("exists (") + nvpOfEvent + QStringLiteral(" and ") +
                 contains(QStringLiteral("evt_nvp.nvpValue"), pattern, s.params) + QLatin1Char(')');
    s.sql = QStringLiteral("select * from evt where exists (") + nvpOfEvent +
            QStringLiteral(") and (") + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
    return s;
}

QString DateRangeText(const QDate& start, const QDate& end, const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    return QStringLiteral("select * from evt where evtDate between '") +
           locale.toString(start, format) + QStringLiteral(" 12:00:00 AM' and '") +
           locale.toString(end, format) + QStringLiteral(" 11:59:59 PM'");
}

QVariant SqlDialect::dateTimeValue(const QDateTime& value) const
{
    if (kind != DbmsKind::SQLite)
        return value;
    return value.toString(value.time().msec() == 0 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                   : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

SearchStatement DateRangeStatement(const QDate& start, const QDate& end, const SqlDialect& dialect)
{
    const QDate first = start <= end ? start : end;
    const QDate last = start <= end ? end : start;
    SearchStatement s;
    // The bare column against bound values, so that the index on evtDate
    // serves the range.
    s.sql = QStringLiteral("select * from evt where evtDate >= ? and evtDate < ?");
    s.params << dialect.dateTimeValue(QDateTime(first, QTime(0, 0), Qt::UTC))
             << dialect.dateTimeValue(QDateTime(last.addDays(1), QTime(0, 0), Qt::UTC));
    return s;
}

std::pair<QDate, QDate> DefaultDateRange(const QDate& today)
{
    return {today.addDays(-30), today};
}

namespace
{

// Whole units of a date-time column from 1970-01-01 00:00 of its wall
// clock. SQLite keeps date-times as text, which strftime reads as it
// stands; PostgreSQL's extract of a timestamp without time zone counts its
// wall clock as if it were UTC, which is the same count.
QString unitsSince1970(const SqlDialect& dialect, const QString& column, int seconds)
{
    if (dialect.kind == DbmsKind::SQLite)
        return QStringLiteral("(cast(strftime('%s', %1) as integer) / %2)")
            .arg(column)
            .arg(seconds);
    return QStringLiteral("cast(floor(extract(epoch from %1) / %2) as bigint)")
        .arg(column)
        .arg(seconds);
}

} // namespace

SearchStatement TimelineStatement(const SearchStatement& list, const SqlDialect& dialect,
                                  bool byMinute)
{
    SearchStatement s;
    const QString hour = unitsSince1970(dialect, QStringLiteral("q.evtDate"), byMinute ? 60 : 3600);
    s.sql = QStringLiteral("select %1 as \"HourIndex\", q.evtSeverity as \"Severity\", "
                           "count(*) as \"Events\" from (%2) q group by %1, q.evtSeverity")
                .arg(hour, list.sql);
    s.params = list.params;
    return s;
}

SearchStatement DayCountStatement(const QDate& first, const QDate& last, const SqlDialect& dialect)
{
    SearchStatement s;
    const QString day = unitsSince1970(dialect, QStringLiteral("evtDate"), 86400);
    s.sql = QStringLiteral("select %1 as \"DayIndex\", count(*) as \"Events\" from evt "
                           "where evtDate >= ? and evtDate < ? group by %1")
                .arg(day);
    s.params = {dialect.dateTimeValue(QDateTime(first, QTime(0, 0), Qt::UTC)),
                dialect.dateTimeValue(QDateTime(last.addDays(1), QTime(0, 0), Qt::UTC))};
    return s;
}
