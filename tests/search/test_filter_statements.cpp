// The filter's statements on the real drivers: SQLite always, PostgreSQL
// when the test cluster is up. Typed texts travel as bound values only.

#include "odbc_test_db.h"

#include "filter_test_words.h"
#include "search/event_filter.h"
#include "simulator/event_generator.h"
#include "store/odbc/odbc_row_source.h"
#include "store/odbc/search_statements.h"

#include <QTemporaryDir>

#include "event_table_fixture.h" // PrintTo for QString

#include <gtest/gtest.h>

#include <set>

namespace
{

CodeWords words()
{
    return filterTestWords();
}

// All fixture dates fall in February 2024 and are in UTC, like the bounds of the time window
// below: at(2, 9, 59, 59) is 2 February, 09:59:59.
QDateTime at(int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(2024, 2, d), QTime(h, mi, s), Qt::UTC);
}

// Category, subject and name are the same for each event, so a condition on the category "Storage"
// matches all six. A null refId adds no RefID pair, which gives the tests an event without that
// value.
TestEvent event(const char* id, const QDateTime& date, int type, const char* desc, int severity,
                const char* refId = nullptr)
{
    TestEvent e;
    e.id = QString::fromUtf8(id);
    e.date = date;
    e.evtID = QStringLiteral("1001-") + e.id;
    e.type = type;
    e.category = QStringLiteral("Storage");
    e.desc = QString::fromUtf8(desc);
    e.severity = severity;
    e.subj = QStringLiteral("s");
    e.name = QStringLiteral("n");
    if (refId)
        e.pairs.emplace_back(QStringLiteral("RefID"), QString::fromUtf8(refId));
    return e;
}

using Ids = std::set<QString>;

// The set is sorted, so a failure message lists the IDs in a steady order, such as {F1, F5, F6}.
QString show(const Ids& ids)
{
    return QLatin1Char('{') + QStringList(ids.begin(), ids.end()).join(QLatin1String(", ")) +
           QLatin1Char('}');
}

// The column numbers in the ValueConditions below run one above the index here: evtCategory has
// index 3 and is written as 4, evtRefID has index 8 and is written as 9.
const QStringList kShown = {
    QStringLiteral("evtDate"),     QStringLiteral("evtID"),   QStringLiteral("evtType"),
    QStringLiteral("evtCategory"), QStringLiteral("evtDesc"), QStringLiteral("evtSeverity"),
    QStringLiteral("evtSubj"),     QStringLiteral("evtName"), QStringLiteral("evtRefID")};

// Each test gets a database of its own with the same six events, on the backend given as the
// parameter. The expected ID sets depend on exactly these rows.
class FilterStatements : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // A skip here leaves m_db and m_dsnFile null. GoogleTest still calls TearDown, where
        // resetting a null pointer does nothing.
        if (const auto reason = backendUnavailable(GetParam()))
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_dsnFile = std::make_unique<TestDsnFile>(m_dir.path());
        m_db = std::make_unique<TestEventDatabase>(GetParam(), *m_dsnFile, m_dir.path(),
                                                   QStringLiteral("lv_filter"));
        // The severities 8, 5, 2, 0, 7, 9 put F1, F5 and F6 in High, F2 in Medium, F3 in Low and
        // F4 in Information. F2 and F3 differ in one character of their text, so an underscore
        // taken as a wildcard would find both.
        const TestEvent events[] = {
            event("F1", at(1, 10), 0, "disk 100% full", 8, "REF-1"),
            event("F2", at(1, 11, 30), 1, "under_score", 5, "REF-2"),
            event("F3", at(1, 12), 2, "underXscore", 2),
            event("F4", at(2, 9), 0, "O'Brien logged on", 0, "O'Brien"),
            event("F5", at(2, 9, 59, 59), 1, "'; drop table evt; --", 7),
            event("F6", at(3, 8), 2, "plain", 9, "REF-6"),
        };
        // Taken by value because the array is const and F3 gets further pairs before it is
        // inserted.
        for (TestEvent e : events) {
            // A host and a user named only in pairs, as the event service
            // records them.
            if (e.id == QLatin1String("F3")) {
                e.pairs.emplace_back(QStringLiteral("Computer"), QStringLiteral("WS-NYC-8918"));
                e.pairs.emplace_back(QStringLiteral("UserName"), QStringLiteral("LAB\\fgarcia"));
            }
            m_db->insert(e);
        }
    }

    void TearDown() override
    {
        // The database goes first, since it was built from the DSN file; the directory that holds
        // both outlives them as a member.
        m_db.reset();
        m_dsnFile.reset();
    }

    // Reads the statement's rows to the end, block by block, and returns their IDs. If order is
    // given, it is raised by one for each row that is newer than the row before it; equal dates do
    // not count.
    Ids run(const SearchStatement& statement, int* order = nullptr)
    {
        OdbcRowSource source(odbcFactory());
        source.setConnectionString(m_db->connectionString());
        // Holding the statement by reference is enough, because the source does not outlive this
        // call.
        source.setQuery([&](const SqlDialect&) { return statement; });
        source.refetch();
        while (source.canFetchMore())
            source.fetchMore();
        Ids ids;
        QDateTime last;
        for (qint32 r = 0; r < source.rowCount(); ++r) {
            ids.insert(source.value(r, QStringLiteral("ID")).toString());
            const QDateTime d = source.value(r, QStringLiteral("evtDate")).toDateTime();
            // last is still invalid at the first row, which therefore has nothing to be compared
            // with. F4 (09:00) followed by F5 (09:59:59) would count as one.
            if (order && last.isValid() && d > last)
                ++*order;
            last = d;
        }
        return ids;
    }

    SqlDialect dialect() { return SqlDialect::forDbms(m_db->admin().dbmsName()); }

    QTemporaryDir m_dir;
    std::unique_ptr<TestDsnFile> m_dsnFile;
    std::unique_ptr<TestEventDatabase> m_db;
};

// The ORDER BY is part of the statement that gets filtered, so the tests also show that newest
// first survives the narrowing.
SearchStatement wholeMonth()
{
    SearchStatement s = DateRangeStatement(QDate(2024, 2, 1), QDate(2024, 2, 29));
    s.sql += QStringLiteral(" ORDER BY evtDate DESC");
    return s;
}

TEST_P(FilterStatements, FindWhatTheFilterSaysInsideTheStatement)
{
    struct Case {
        const char* name;
        EventFilter filter;
        Ids expected;
    };
    auto text = [](const char* t) {
        EventFilter f;
        f.text = QString::fromUtf8(t);
        return f;
    };
    // The flags stand for High, Medium, Low and Information, in that order.
    EventFilter high;
    high.severities = {{true, false, false, false}};
    EventFilter lowOrInfo;
    lowOrInfo.severities = {{false, false, true, true}};
    EventFilter alerts;
    alerts.type = 1;
    EventFilter window;
    window.from = QDateTime(QDate(2024, 2, 1), QTime(11, 30), Qt::UTC);
    // The bound reads 09:59:00, yet F5 at 09:59:59 is expected inside it. At the other end F2, at
    // exactly 11:30, is inside too.
    window.to = QDateTime(QDate(2024, 2, 2), QTime(9, 59), Qt::UTC); // the whole last minute
    EventFilter onlyStorage;
    // The last flag picks the direction: false keeps only the rows with the value, true hides
    // them.
    onlyStorage.values << ValueCondition{4, QStringLiteral("Storage"), {}, false};
    EventFilter hideRef;
    // F3 has no RefID and must stay. In SQL a comparison with NULL is not true, so a bare "not
    // equal" would lose such a row.
    hideRef.values << ValueCondition{9, QStringLiteral("REF-1"), {}, true};
    EventFilter onlyAlert;
    onlyAlert.values << ValueCondition{3, QStringLiteral("Alert"), {}, false};
    EventFilter hideHigh;
    hideHigh.values << ValueCondition{6, QStringLiteral("High"), {}, true};
    // The text alone finds F2 and F3; type 2 then leaves F3.
    EventFilter combined = text("under");
    combined.type = 2;

    // The lone "%" and "_" are the sharp cases: as wildcards they would match every event instead
    // of one. "Computer" finds nothing because it occurs only as the name of a pair.
    const Case cases[] = {
        {"no condition: the statement's rows", EventFilter(), {"F1", "F2", "F3", "F4", "F5", "F6"}},
        {"percent is literal", text("100%"), {"F1"}},
        {"a lone percent is literal", text("%"), {"F1"}},
        {"underscore is literal", text("under_"), {"F2"}},
        {"a lone underscore is literal", text("_"), {"F2"}},
        {"apostrophe as itself, also in the RefID", text("O'Brien"), {"F4"}},
        {"injection text is a value", text("'; drop table evt; --"), {"F5"}},
        {"exclamation mark is literal", text("!"), {}},
        {"letter case ignored", text("DISK"), {"F1"}},
        {"the RefID column", text("ref-6"), {"F6"}},
        {"a host held only in a pair", text("ws-nyc-8918"), {"F3"}},
        {"a backslash in a pair's value is literal", text("lab\\fg"), {"F3"}},
        {"a pair's name is not its value", text("Computer"), {}},
        {"the severity word", text("medi"), {"F2"}},
        {"the type word", text("SYST"), {"F3", "F6"}},
        {"high only", high, {"F1", "F5", "F6"}},
        {"low and information", lowOrInfo, {"F3", "F4"}},
        {"a type", alerts, {"F2", "F5"}},
        {"a time window to the minute", window, {"F2", "F3", "F4", "F5"}},
        {"show only a value", onlyStorage, {"F1", "F2", "F3", "F4", "F5", "F6"}},
        {"hide a RefID, events without one stay", hideRef, {"F2", "F3", "F4", "F5", "F6"}},
        {"show only a type word", onlyAlert, {"F2", "F5"}},
        {"hide a severity word", hideHigh, {"F2", "F3", "F4"}},
        {"conditions together", combined, {"F3"}},
    };
    for (const Case& c : cases) {
        int outOfOrder = 0;
        const SearchStatement s =
            FilteredStatement(wholeMonth(), c.filter, kShown, words(), dialect());
        // Typed text must reach the driver through the parameters, so these words may not appear
        // in the SQL itself.
        EXPECT_FALSE(s.sql.contains(QLatin1String("Brien")) ||
                     s.sql.contains(QLatin1String("drop")))
            << c.name;
        const Ids got = run(s, &outOfOrder);
        EXPECT_EQ(got, c.expected) << c.name << ": got " << show(got).toStdString();
        EXPECT_EQ(outOfOrder, 0) << c.name << ": newest first";
    }
    // The table still holds its six rows after the "drop table" text has been searched for.
    EXPECT_EQ(m_db->count(QStringLiteral("evt")), 6);
}

TEST_P(FilterStatements, NarrowTheCurrentRangeOrSearchNeverReplaceIt)
{
    EventFilter f;
    f.severities = {{true, false, false, false}};
    // F5 and F6 are High as well but lie on later days, so only F1 is left.
    const SearchStatement firstDay = DateRangeStatement(QDate(2024, 2, 1), QDate(2024, 2, 1));
    EXPECT_EQ(run(FilteredStatement(firstDay, f, kShown, words(), dialect())), Ids({"F1"}));
    // The search finds F2 to F5, whose descriptions hold an "o". Among them only F5 is High, and
    // it has no "on", hence the empty result. With the severities all shown again, "on" leaves F4.
    const SearchStatement search =
        SimpleSearchStatement(SearchInChoice::EvtDesc, QStringLiteral("o"), words(), dialect());
    f.text = QStringLiteral("on");
    EXPECT_EQ(run(FilteredStatement(search, f, kShown, words(), dialect())), Ids());
    f.severities.fill(true);
    EXPECT_EQ(run(FilteredStatement(search, f, kShown, words(), dialect())), Ids({"F4"}));
}

// A list whose cursor was ended to free the server reads on through the
// same narrowed statement: the rows after the first block still meet it.
TEST_P(FilterStatements, ReadingOnAfterAnEndedCursorKeepsTheFilter)
{
    // The rows must fill more than one block, which the ASSERT on canFetchMore checks. The six
    // fixture events are from February, outside the range queried here.
    m_db->loadGenerated(EventGenerator(11), 1, 1500, QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EventFilter notInformation;
    notInformation.severities = {{true, true, true, false}};
    OdbcRowSource source(odbcFactory());
    source.setConnectionString(m_db->connectionString());
    source.setQuery([](const SqlDialect&) {
        return DateRangeStatement(QDate(2024, 4, 1), QDate(2024, 6, 30));
    });
    // The query itself knows nothing of the filter; the refinement adds it. notInformation is
    // captured by reference and is declared before the source, so it outlives it.
    source.setRefinement([&](const SearchStatement& s, const SqlDialect& d) {
        return FilteredStatement(s, notInformation, kShown, words(), d);
    });
    source.refetch();
    const qint32 firstBlock = source.rowCount();
    source.endCursor();
    ASSERT_TRUE(source.canFetchMore());
    while (source.canFetchMore())
        source.fetchMore();
    // Without new rows the loop below would check the first block alone and prove nothing about
    // reading on.
    EXPECT_GT(source.rowCount(), firstBlock);
    // toInt also gives 0 for a value that is missing or not a number, so such a row fails here
    // too.
    for (qint32 r = 0; r < source.rowCount(); ++r)
        EXPECT_NE(source.value(r, QStringLiteral("evtSeverity")).toInt(), 0) << "row " << r;
}

TEST_P(FilterStatements, TheCountStatementCountsRowsAndBands)
{
    // With an empty filter the count covers the whole month: one row with the total, then the four
    // bands from High to Information, 3 + 1 + 1 + 1 = 6.
    const SearchStatement s =
        CountStatement(FilteredStatement(wholeMonth(), EventFilter(), kShown, words(), dialect()));
    const QueryResult r = m_db->admin().execute(s.sql, s.params);
    ASSERT_EQ(r.rows.size(), 1u);
    const QVariantList& v = r.rows.front();
    ASSERT_EQ(v.size(), 5);
    EXPECT_EQ(v[0].toLongLong(), 6);
    EXPECT_EQ(v[1].toLongLong(), 3); // High: 7 to 9
    EXPECT_EQ(v[2].toLongLong(), 1); // Medium
    EXPECT_EQ(v[3].toLongLong(), 1); // Low
    EXPECT_EQ(v[4].toLongLong(), 1); // Information
}

INSTANTIATE_TEST_SUITE_P(Backends, FilterStatements,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             // GoogleTest puts this name into the test's name, so it must be
                             // unique per backend and hold only letters, digits and underscores.
                             return std::string(backendName(param.param));
                         });

} // namespace
