// The statements of the database searches over any typed text. The input's
// first byte picks the Search In entry, its second the database product,
// the next four the days of a date range; the rest is the typed text
// (UTF-8). Typed text travels only as bound values, so for every statement:
//  - one `?` outside the SQL's quoted literals per bound value;
//  - the literals closed, and none of the typed text's characters beyond
//    plain ASCII in the SQL;
// and the patterns bound are those their rules give: containsPattern is
// the escaped text between "%", the escape undone gives the typed text, and
// caseFreeGlobPattern has one item per typed character, each matching it.

#include "fuzz_support.h"

#include "store/code_words.h"
#include "store/odbc/search_statements.h"

#include <QDate>
#include <QStringList>

namespace
{

// The number of '?' outside quoted literals, or -1 when a literal is not
// closed.
int markersOf(const QString& sql)
{
    int markers = 0;
    bool quoted = false;
    for (const QChar c : sql) {
        if (c == QLatin1Char('\''))
            quoted = !quoted; // a doubled quote inside a literal toggles twice
        else if (!quoted && c == QLatin1Char('?'))
            ++markers;
    }
    return quoted ? -1 : markers;
}

void checkStatement(const SearchStatement& s, const QString& typed, const char* which)
{
    const int markers = markersOf(s.sql);
    FUZZ_CHECK(markers == s.params.size(), "one ? per bound value",
               QStringLiteral("%1: %2 markers, %3 values: %4")
                   .arg(QLatin1String(which))
                   .arg(markers)
                   .arg(s.params.size())
                   .arg(fuzz::shown(s.sql)));
    for (const QChar c : typed)
        if (c.unicode() >= 0x7F || c.unicode() < 0x20)
            FUZZ_CHECK(!s.sql.contains(c), "typed text only bound",
                       QStringLiteral("%1: U+%2 in %3")
                           .arg(QLatin1String(which))
                           .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                           .arg(fuzz::shown(s.sql)));
}

void checkPatterns(const QString& typed)
{
    const QString escaped = EscapeSearchText(typed);
    QString unescaped;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == QLatin1Char('!')) {
            FUZZ_CHECK(i + 1 < escaped.size() && (escaped[i + 1] == QLatin1Char('!') ||
                                                  escaped[i + 1] == QLatin1Char('%')),
                       "like pattern rule", fuzz::shown(escaped));
            ++i;
        } else {
            FUZZ_CHECK(escaped[i] != QLatin1Char('%'), "like pattern rule", fuzz::shown(escaped));
        }
        unescaped += escaped[i];
    }
    FUZZ_CHECK(
        unescaped == typed, "like pattern rule",
        QStringLiteral("%1 unescapes to %2").arg(fuzz::shown(escaped), fuzz::shown(unescaped)));
    FUZZ_CHECK(containsPattern(typed) == QLatin1Char('%') + escaped + QLatin1Char('%'),
               "like pattern rule", fuzz::shown(containsPattern(typed)));

    // Each typed character is one item: "?" for "_", a set "[...]" that
    // holds it, or the character itself.
    const QString glob = caseFreeGlobPattern(typed);
    FUZZ_CHECK(glob.startsWith(QLatin1Char('*')) && glob.endsWith(QLatin1Char('*')) &&
                   glob.size() >= 2,
               "glob pattern rule", fuzz::shown(glob));
    const QList<uint> typedPoints = typed.toUcs4();
    const QList<uint> points = glob.mid(1, glob.size() - 2).toUcs4();
    qsizetype at = 0;
    for (const uint t : typedPoints) {
        FUZZ_CHECK(at < points.size(), "glob pattern rule",
                   QStringLiteral("%1 ends early").arg(fuzz::shown(glob)));
        if (points[at] == '[') {
            const qsizetype close = points.indexOf(']', at + 2);
            FUZZ_CHECK(close > at, "glob pattern rule",
                       QStringLiteral("%1: an open set").arg(fuzz::shown(glob)));
            FUZZ_CHECK(
                points.mid(at + 1, close - at - 1).contains(t), "glob pattern rule",
                QStringLiteral("%1: U+%2 outside its set").arg(fuzz::shown(glob)).arg(t, 0, 16));
            at = close + 1;
        } else {
            FUZZ_CHECK(t == '_' ? points[at] == '?'
                                : points[at] == t && t != '*' && t != '?' && t != '[',
                       "glob pattern rule",
                       QStringLiteral("%1: U+%2").arg(fuzz::shown(glob)).arg(t, 0, 16));
            ++at;
        }
    }
    FUZZ_CHECK(at == points.size(), "glob pattern rule",
               QStringLiteral("%1 has items past the text").arg(fuzz::shown(glob)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CurrentInput input(data, size);
    if (size < 6)
        return 0;
    static const CodeWords words =
        codeWordsFrom([](long id) { return QStringLiteral("w%1").arg(id); });
    const int choice = data[0] % 12;
    const SqlDialect dialect = SqlDialect::forDbms(data[1] % 3 == 0   ? QStringLiteral("SQLite")
                                                   : data[1] % 3 == 1 ? QStringLiteral("PostgreSQL")
                                                                      : QStringLiteral("Other"));
    const QDate base(2020, 1, 1);
    const QDate start = base.addDays(qint64(data[2] | data[3] << 8) - 32768);
    const QDate end = base.addDays(qint64(data[4] | data[5] << 8) - 32768);
    const QString typed =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 6), qsizetype(size - 6));

    checkPatterns(typed);
    SimpleSearchText(searchInChoiceAt(choice), typed, words);
    const SearchStatement simple =
        SimpleSearchStatement(searchInChoiceAt(choice), typed, words, dialect);
    checkStatement(simple, typed, "simple search");
    checkStatement(TimelineStatement(simple, dialect), typed, "timeline of the search");
    const SearchStatement range = DateRangeStatement(start, end, dialect);
    checkStatement(range, QString(), "date range");
    checkStatement(TimelineStatement(range, dialect), QString(), "timeline of the range");
    checkStatement(DayCountStatement(std::min(start, end), std::max(start, end), dialect),
                   QString(), "day counts");
    return 0;
}
