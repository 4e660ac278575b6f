// The pure parts of the ODBC store: connection strings, password masking,
// typed-word criteria and the statement texts.

#include "platform/odbc_database.h"
#include "store/odbc/odbc_log_store.h"
#include "store/odbc/search_statements.h"

#include "event_table_fixture.h" // PrintTo for QString

#include <gtest/gtest.h>

namespace
{

// The words are fixed here so that the criteria and search tests know which typed text stands for
// which code range. They are mixed case on purpose: the tests type them in other cases as well.
CodeWords testWords()
{
    // "Other" is filled in like the rest, so that the test which types it shows that the word
    // itself is refused, not that it was missing.
    CodeWords w;
    w.severity0 = QStringLiteral("None");
    w.severity1to3 = QStringLiteral("Low");
    w.severity4to6 = QStringLiteral("Medium");
    w.severity7to9 = QStringLiteral("High");
    w.other = QStringLiteral("Other");
    w.type0 = QStringLiteral("Information");
    w.type1 = QStringLiteral("Warning");
    w.type2 = QStringLiteral("Error");
    return w;
}

} // namespace

// A password given without a user is dropped together with the UID key: "ignored" appears nowhere
// in the result.
TEST(BuildConnectionString, HasNoUserPartWhenUidIsEmpty)
{
    EXPECT_EQ(BuildConnectionString(QStringLiteral("Events"), QString(), QStringLiteral("ignored")),
              QStringLiteral("Provider=MSDASQL;Data Source=Events;"));
}

// Once a user is given, PWD is written too, even with nothing after it. An empty password
// therefore still reads as "PWD=;".
TEST(BuildConnectionString, EndsInUidAndAnEmptyPwdWhenOnlyUidIsSet)
{
    EXPECT_EQ(BuildConnectionString(QStringLiteral("Events"), QStringLiteral("sa"), QString()),
              QStringLiteral("Provider=MSDASQL;Data Source=Events;UID=sa;PWD=;"));
}

// This form has no quoting: blanks and semicolons go in as they are, so "p;w" gives "PWD=p;w;".
// Braces are added when odbcConnectionString translates the string.
TEST(BuildConnectionString, InsertsValuesUnquoted)
{
    EXPECT_EQ(BuildConnectionString(QStringLiteral("My Events"), QStringLiteral("u"),
                                    QStringLiteral("p;w")),
              QStringLiteral("Provider=MSDASQL;Data Source=My Events;UID=u;PWD=p;w;"));
}

// The translation drops the provider, turns Data Source into DSN and braces a value that would
// otherwise be misread. In "PWD=a;b}c;" the password runs to the last semicolon, so the value is
// "a;b}c"; it is put in braces and its closing brace is doubled, which gives "{a;b}}c}". A name
// with blanks at its edges is braced so that they survive. A string already in the native form
// comes back unchanged.
TEST(OdbcConnectionString, TranslatesTheAdoForm)
{
    struct Case {
        const char* name;
        QString in;
        QString out;
    };
    const Case cases[] = {
        {"dsn only", QStringLiteral("Provider=MSDASQL;Data Source=Events;"),
         QStringLiteral("DSN=Events;")},
        {"with user", QStringLiteral("Provider=MSDASQL;Data Source=Events;UID=sa;PWD=pw;"),
         QStringLiteral("DSN=Events;UID=sa;PWD=pw;")},
        {"empty dsn", QStringLiteral("Provider=MSDASQL;Data Source=;"), QStringLiteral("DSN=;")},
        {"semicolon in password is braced",
         QStringLiteral("Provider=MSDASQL;Data Source=E;UID=u;PWD=a;b}c;"),
         QStringLiteral("DSN=E;UID=u;PWD={a;b}}c};")},
        {"blank-edged dsn is braced", QStringLiteral("Provider=MSDASQL;Data Source= E ;"),
         QStringLiteral("DSN={ E };")},
        {"native string unchanged", QStringLiteral("DRIVER={SQLite3};Database=/x.db"),
         QStringLiteral("DRIVER={SQLite3};Database=/x.db")},
    };
    // The case name is printed on a mismatch, since the line number is the same for the whole
    // table.
    for (const Case& c : cases)
        EXPECT_EQ(odbcConnectionString(c.in), c.out) << c.name;
}

// This is the reverse of the bracing above. Inside braces a semicolon does not end the value and a
// doubled closing brace stands for one, so "{x;}}y}" reads as "x;}y". The last item shows that a
// value needs neither braces nor a closing semicolon.
TEST(OdbcConnectionString, ParsesBracedValues)
{
    const QList<ConnectionAttribute> items =
        parseConnectionString(QStringLiteral("DRIVER={PostgreSQL Unicode};PWD={x;}}y};Port=5"));
    // Stops here on a wrong count, because the lines below index the list.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0],
              ConnectionAttribute(QStringLiteral("DRIVER"), QStringLiteral("PostgreSQL Unicode")));
    EXPECT_EQ(items[1], ConnectionAttribute(QStringLiteral("PWD"), QStringLiteral("x;}y")));
    EXPECT_EQ(items[2], ConnectionAttribute(QStringLiteral("Port"), QStringLiteral("5")));
}

// The password is taken from the connection string, not guessed from the message. It is masked
// after its key and also where it stands alone in the text.
TEST(MaskPasswords, HidesThePasswordWhereverItAppears)
{
    const QString conn = QStringLiteral("Provider=MSDASQL;Data Source=E;UID=evt;PWD=Sup3rSecret;");
    EXPECT_EQ(maskPasswords(
                  QStringLiteral("login with PWD=Sup3rSecret failed; Sup3rSecret rejected"), conn),
              QStringLiteral("login with PWD=*** failed; *** rejected"));
}

// A password of two letters would hit ordinary words: replacing "ab" wherever it occurs would turn
// "table abc" into "t***le ***c". Such a password is masked just where it follows "PWD=". The
// connection string here is in the native form and has no closing semicolon, and the password must
// be found all the same.
TEST(MaskPasswords, MasksShortPasswordsOnlyInTheirKeyForm)
{
    const QString conn = QStringLiteral("DSN=E;UID=evt;PWD=ab");
    EXPECT_EQ(maskPasswords(QStringLiteral("PWD=ab; table abc"), conn),
              QStringLiteral("PWD=***; table abc"));
}

// The escape character is the exclamation mark, so it must be escaped itself: "%" becomes "!%" and
// "!" becomes "!!". An underscore is left alone and so keeps its LIKE meaning of any one
// character. The quote is not doubled either, as this text is meant to be bound.
TEST(EscapeSearchText, EscapesOnlyTheEscapeCharacterAndPercent)
{
    EXPECT_EQ(EscapeSearchText(QStringLiteral("100% [a]=b_c!'")),
              QStringLiteral("100!% [a]=b_c!!'"));
    // The outer percent signs are added after escaping and stay wildcards: "x%" becomes "x!%" and
    // then "%x!%%".
    EXPECT_EQ(containsPattern(QStringLiteral("x%")), QStringLiteral("%x!%%"));
}

// A criterion exists just for a whole code word. The flag puts "Or " in front, but a word that
// matches nothing gives an empty string even with the flag set, so no loose "Or" can end up in a
// statement.
TEST(Criteria, TurnWholeWordsIntoConditionsIgnoringCase)
{
    const CodeWords w = testWords();
    struct Case {
        const char* name;
        QString got;
        const char* expected;
    };
    // The codes are compared as quoted text, not as numbers. In the last case the typed text and
    // the code words are all empty; they are equal, yet must not give a condition.
    const Case cases[] = {
        {"severity 0", SeverityCriterion(QStringLiteral("none"), false, w), "evtSeverity = '0'"},
        {"severity 1-3", SeverityCriterion(QStringLiteral("LOW"), false, w),
         "evtSeverity Between '1' and '3'"},
        {"severity 4-6 with prefix", SeverityCriterion(QStringLiteral("Medium"), true, w),
         "Or evtSeverity Between '4' and '6'"},
        {"severity 7-9", SeverityCriterion(QStringLiteral("high"), false, w),
         "evtSeverity Between '7' and '9'"},
        {"severity partial word", SeverityCriterion(QStringLiteral("Hig"), true, w), ""},
        {"severity other word", SeverityCriterion(QStringLiteral("Other"), false, w), ""},
        {"type 0", TypeCriterion(QStringLiteral("information"), false, w), "evtType = '0'"},
        {"type 1 with prefix", TypeCriterion(QStringLiteral("WARNING"), true, w),
         "Or evtType = '1'"},
        {"type 2", TypeCriterion(QStringLiteral("Error"), false, w), "evtType = '2'"},
        {"type unknown", TypeCriterion(QStringLiteral("Errors"), true, w), ""},
        {"empty words never match", SeverityCriterion(QString(), false, CodeWords()), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, QLatin1String(c.expected)) << c.name;
}

// The readable text splices in what was typed, so the quote in O'Brien stays single. The form that
// carries the text as bound values is SimpleSearchStatement, tested below.
TEST(SimpleSearchText, ReadsAsTheSearchWithTheTextAsTyped)
{
    const CodeWords w = testWords();
    EXPECT_EQ(SimpleSearchText(SearchInChoice::EvtDesc, QStringLiteral("O'Brien"), w),
              QStringLiteral("select distinct * from evt where evtDesc like '%O'Brien%'"));
    // The reference is stored as a key and value row in evt_nvp, hence the join. An event may have
    // several matching rows there; distinct keeps it from being listed more than once.
    EXPECT_EQ(
        SimpleSearchText(SearchInChoice::RefID, QStringLiteral("R1"), w),
        QStringLiteral("select distinct evt.* from evt inner join evt_nvp on evt.id = evt_nvp.Id "
                       "where nvpKey = 'RefID' and nvpValue like '%R1%'"));
    // "low" is a whole severity word, so it becomes a range of codes and no LIKE is used.
    EXPECT_EQ(SimpleSearchText(SearchInChoice::EvtSeverity, QStringLiteral("low"), w),
              QStringLiteral("select distinct * from evt where evtSeverity Between '1' and '3'"));
    // "error" is a type word but no severity word, so the type condition appears and a severity
    // condition does not. The type criterion brings its own "Or " and is joined on without a
    // blank, which is why the expected text reads "'%error%'Or evtType".
    EXPECT_EQ(SimpleSearchText(SearchInChoice::AllFields, QStringLiteral("error"), w),
              QStringLiteral(
                  "select distinct evt.* from evt inner join evt_nvp on evt.id = evt_nvp.Id where "
                  "evtDate like '%error%' or evtID like '%error%' or evtAgentVer like '%error%' or "
                  "evtAgentID like '%error%'Or evtType = '2' or evtCategory like '%error%' or "
                  "evtDesc like '%error%' or evtSubj like '%error%' or evtName like '%error%' or "
                  "evtSrcHost like '%error%' or evt_nvp.nvpValue like '%error%'"));
}

// The typed text holds a quote, a condition and a comment mark, so any splicing would show in the
// SQL. It has no "%" or "!", so escaping leaves it unchanged and each bound value must be the text
// between two percent signs.
TEST(SimpleSearchStatement, BindsTheTypedTextAndNeverSplicesIt)
{
    const CodeWords w = testWords();
    const QString typed = QStringLiteral("x' or 1=1 --");
    // SQLite is left out because it binds a glob pattern with stars, which has its own test below.
    for (const SqlDialect& dialect : {SqlDialect(), SqlDialect{DbmsKind::PostgreSQL}}) {
        // OtherPairs is the last entry of the list, so the loop goes through each search choice. A
        // choice added after it would need this bound moved.
        for (int i = 0; i <= static_cast<int>(SearchInChoice::OtherPairs); ++i) {
            const SearchStatement s = SimpleSearchStatement(searchInChoiceAt(i), typed, w, dialect);
            EXPECT_FALSE(s.sql.contains(typed)) << i;
            // The typed text has no question mark, so each one counted is a placeholder and must
            // have its value.
            EXPECT_EQ(s.sql.count(QLatin1Char('?')), s.params.size()) << i;
            for (const QVariant& p : s.params)
                EXPECT_EQ(p.toString(), QStringLiteral("%x' or 1=1 --%")) << i;
        }
    }
}

// The question is whether the text could be a piece of "date time.fraction". A piece may start or
// end anywhere, so "59.123456" and "12:30" pass, and so does the empty text. The year may have up
// to six digits and the fraction up to six: "123456-01-01" passes, "1234567-01" does not. An
// underscore counts as any character, because EscapeSearchText leaves it a wildcard.
TEST(CouldBeInIsoDateText, AcceptsOnlyWhatADateTimesTextCanHold)
{
    const struct {
        const char* typed;
        bool could;
    } cases[] = {
        {"", true},
        {"2024-02-01", true},
        {"2024-02-01 08:30:00.25", true},
        {"1001-01-2", true}, // an event identifier reads like a date
        {"12:30", true},
        {"0:00:00.1234", true},
        {"59.123456", true},
        {"4625", true},
        {"2_24-__-01", true},
        {"123456-01-01 00:00:00", true},
        {"1234567-01", false},
        {"59.1234567", false},
        {"2024-02-01T08:30", false},
        {"2024/02/01", false},
        {"01.02.2024", false},
        {"12:30 PM", false},
        {"--", false},
        {"WS-BER-1036", false},
        {"100%", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(couldBeInIsoDateText(QString::fromLatin1(c.typed)), c.could) << c.typed;
}

// Turning the date into text is left out when the typed text cannot occur in one: "WS-BER-1036"
// has letters, "2024-02" could be the start of a date. Neither is a code word, so the two
// statements differ in the date part alone, which adds two bound values.
TEST(SimpleSearchStatement, AllFieldsOnPostgreSQLSearchesTheDateOnlyForDateLikeText)
{
    const SqlDialect pg{DbmsKind::PostgreSQL};
    const SearchStatement host = SimpleSearchStatement(
        SearchInChoice::AllFields, QStringLiteral("WS-BER-1036"), testWords(), pg);
    EXPECT_FALSE(host.sql.contains(QLatin1String("evtDate,"))) << host.sql.toStdString();
    const SearchStatement date = SimpleSearchStatement(SearchInChoice::AllFields,
                                                       QStringLiteral("2024-02"), testWords(), pg);
    // The expected expression is asked from the dialect, so the test does not repeat its wording.
    EXPECT_TRUE(date.sql.contains(pg.dateAsText(QStringLiteral("evt.evtDate"))))
        << date.sql.toStdString();
    EXPECT_EQ(date.params.size(), host.params.size() + 2);
}

// GLOB tells upper from lower case, so each letter becomes a set of its forms in code order. It
// has no escape character, so a typed star, question mark or opening bracket is put into a set of
// its own: "[x]*?" becomes "[[]", "[Xx]", "]", "[*]", "[?]" between the outer stars. An underscore
// becomes "?", keeping the meaning it has with LIKE. Percent and exclamation mark are plain
// characters here.
TEST(CaseFreeGlobPattern, ListsEveryCaseFormOfEachLetterAndKeepsTheRestLiteral)
{
    const struct {
        const char* typed;
        const char* pattern;
    } cases[] = {
        {"", "**"},
        {"\u00d6z", "*[\u00d6\u00f6][Zz]*"},
        {"\u00f6Z", "*[\u00d6\u00f6][Zz]*"},
        {"s", "*[Ss\u017f]*"},                // the long s is an s in upper case
        {"i", "*[Ii\u0131]*"},                // and so is the dotless i
        {"\u03c3", "*[\u03a3\u03c2\u03c3]*"}, // both small sigmas
        {"100%", "*100%*"},
        {"a!b", "*[Aa]![Bb]*"},
        {"under_score", "*[Uu][Nn][Dd][Ee][Rr]?[Ss\u017f][Cc][Oo][Rr][Ee]*"},
        {"[x]*?", "*[[][Xx]][*][?]*"},
        {"\u00df", "*\u00df*"}, // no one-character upper case
        {"\U0001d400", "*\U0001d400*"},
        {"\U00010428", "*[\U00010400\U00010428]*"}, // a letter beyond 16 bits
        {"O'B", "*[Oo]'[Bb]*"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caseFreeGlobPattern(QString::fromUtf8(c.typed)), QString::fromUtf8(c.pattern))
            << c.typed;
}

// The pattern is bound like the LIKE one, so the quote stays inside the value. A search in one
// column of evt needs no join and the statement has no distinct.
TEST(SimpleSearchStatement, OnSQLiteMatchesTheCaseFreePatternWithGlob)
{
    const SearchStatement s =
        SimpleSearchStatement(SearchInChoice::EvtDesc, QStringLiteral("\u00d6z' or 1=1"),
                              testWords(), SqlDialect::forDbms(QStringLiteral("SQLite")));
    EXPECT_EQ(s.sql, QStringLiteral("select * from evt where evt.evtDesc glob ?"));
    EXPECT_EQ(s.params, QVariantList{QStringLiteral("*[\u00d6\u00f6][Zz]' [Oo][Rr] 1=1*")});
}

// The index comes from a list position, so both ends outside the list are tried: 10 is the last
// entry, 11 is one past it and -1 lies before the first.
TEST(SearchInChoice, FollowsTheListOrderAndFallsBackToAllFields)
{
    EXPECT_EQ(searchInChoiceAt(0), SearchInChoice::AllFields);
    EXPECT_EQ(searchInChoiceAt(8), SearchInChoice::RefID);
    EXPECT_EQ(searchInChoiceAt(10), SearchInChoice::OtherPairs);
    EXPECT_EQ(searchInChoiceAt(11), SearchInChoice::AllFields);
    EXPECT_EQ(searchInChoiceAt(-1), SearchInChoice::AllFields);
}

// A product name that is not recognised gives the general dialect instead of failing.
TEST(SqlDialect, IsChosenByTheReportedProductName)
{
    EXPECT_EQ(SqlDialect::forDbms(QStringLiteral("SQLite")).kind, DbmsKind::SQLite);
    EXPECT_EQ(SqlDialect::forDbms(QStringLiteral("PostgreSQL")).kind, DbmsKind::PostgreSQL);
    EXPECT_EQ(SqlDialect::forDbms(QStringLiteral("Some Server")).kind, DbmsKind::Other);
}

// Thirty days are counted, not a calendar month: 15 January less 30 is 16 December, and 1 March
// 2003 less 30 is 30 January, because February has 28 days.
TEST(DateRange, DefaultRangeStartsThirtyDaysBeforeToday)
{
    EXPECT_EQ(DefaultDateRange(QDate(2003, 1, 15)),
              std::make_pair(QDate(2002, 12, 16), QDate(2003, 1, 15)));
    EXPECT_EQ(DefaultDateRange(QDate(2003, 3, 1)),
              std::make_pair(QDate(2003, 1, 30), QDate(2003, 3, 1)));
}

// For one single day the bound values are its midnight and the midnight after it. The readable
// text instead ends at 11:59:59 PM of the last day.
TEST(DateRange, StatementBindsTheWholeDaysAndTheTextReadsAsTheRange)
{
    const SearchStatement s = DateRangeStatement(QDate(2002, 7, 1), QDate(2002, 7, 1));
    ASSERT_EQ(s.params.size(), 2);
    // QDateTime compares moments, so a midnight in local time would fail here wherever local time
    // is not UTC.
    EXPECT_EQ(s.params[0].toDateTime(), QDateTime(QDate(2002, 7, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(s.params[1].toDateTime(), QDateTime(QDate(2002, 7, 2), QTime(0, 0), Qt::UTC));
    // The locale is passed in, so the expected text does not depend on the machine's settings.
    EXPECT_EQ(DateRangeText(QDate(2002, 7, 1), QDate(2002, 7, 3),
                            QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("select * from evt where evtDate between '7/1/02 12:00:00 AM' and "
                             "'7/3/02 11:59:59 PM'"));
}
