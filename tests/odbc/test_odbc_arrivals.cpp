// OdbcArrivals over the real drivers: which order the IDs of `evt` allow,
// and that a reading in pages hands over every event after the mark once,
// in the order written, whatever the type and shape of the IDs.

#include "odbc_test_db.h"
#include "platform/odbc_database.h"
#include "store/odbc/odbc_arrivals.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Tests the reading of newly arrived events in three steps: how a list of IDs is classed, how the
// statements bind their values, and how a reader behaves on live databases. For the last, a
// fixture makes a throwaway database per test, rebuilds evt with the ID type wanted and inserts
// batches whose dates keep rising. start() has to come first: it settles the order and sets the
// mark behind the rows already there. The same mark then goes to countAfter and readAfter, and it
// carries the position from page to page.
TEST(ArrivalOrderOfIds, TellsGrowingIdsFromAnyOthers)
{
    struct Case {
        const char* name;
        QVariantList ids;
        ArrivalOrder order;
    };
    // Text IDs count as growing only when prefix and width agree, because only then does text
    // order match number order: "0009" sorts before "0010", but "10" sorts before "9", so two
    // widths fall back to the date. An empty list decides nothing and gives Unknown.
    const QList<Case> cases{
        {"no ID", {}, ArrivalOrder::Unknown},
        {"numbers", {QVariant(9), QVariant(qlonglong(10))}, ArrivalOrder::NumberId},
        {"zero-padded",
         {QStringLiteral("0009"), QStringLiteral("0010")},
         ArrivalOrder::PaddedTextId},
        {"one prefix",
         {QStringLiteral("EV-09"), QStringLiteral("EV-10")},
         ArrivalOrder::PaddedTextId},
        {"two widths", {QStringLiteral("9"), QStringLiteral("10")}, ArrivalOrder::Date},
        {"two prefixes", {QStringLiteral("A-10"), QStringLiteral("B-10")}, ArrivalOrder::Date},
        {"a digit in place of the prefix",
         {QStringLiteral("A-10"), QStringLiteral("1-10")},
         ArrivalOrder::Date},
        {"no digits", {QStringLiteral("abc"), QStringLiteral("abd")}, ArrivalOrder::Date},
        {"quotes", {QStringLiteral("it's-01"), QStringLiteral("a\"b-02")}, ArrivalOrder::Date},
        {"numbers and texts", {QVariant(1), QStringLiteral("2")}, ArrivalOrder::Date},
    };
    for (const Case& c : cases)
        EXPECT_EQ(arrivalOrderOfIds(c.ids), c.order) << c.name;
}

TEST(ArrivalStatements, BindEveryValueAfterTheListsOwn)
{
    // The scope brings a bound value of its own. Its placeholder stands first in the text, so its
    // value has to stay first in the list when more are added.
    const SearchStatement scope{QStringLiteral("select * from evt where evtDate >= ?"),
                                {QStringLiteral("2024-01-01 00:00:00")}};
    // Holds both kinds of quote, so an ID pasted into the SQL instead of bound would be found by
    // the contains checks.
    const QString quoted = QStringLiteral("it's \"odd\"");
    const SearchStatement byId = ArrivalsByIdStatement(scope, quoted, 500);
    EXPECT_FALSE(byId.sql.contains(quoted));
    // Three values in placeholder order: the scope's date, the ID to read after, and the page size
    // 500.
    EXPECT_EQ(byId.params, (QVariantList{scope.params.at(0), quoted, 500}));
    EXPECT_EQ(byId.sql.count(QLatin1Char('?')), byId.params.size());

    ArrivalMark mark;
    // A mark that goes by date still carries the ID, and the count statement binds it last.
    mark.take(ArrivalOrder::Date, quoted, QDateTime(QDate(2024, 2, 1), QTime(8, 0), Qt::UTC));
    const SearchStatement count =
        CountArrivalsStatement(scope, ArrivalOrder::Date, mark, SqlDialect());
    EXPECT_FALSE(count.sql.contains(quoted));
    EXPECT_EQ(count.params.last(), QVariant(quoted));
    EXPECT_EQ(count.sql.count(QLatin1Char('?')), count.params.size());
}

// Members are destroyed in reverse order, so the database goes before the data source file it was
// made with, and that before the directory holding both.
class OdbcArrivalsTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, so the bodies may use m_db without a null
        // check.
        if (const auto reason = backendUnavailable(GetParam()))
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_dsnFile = std::make_unique<TestDsnFile>(m_dir.path());
        m_db = std::make_unique<TestEventDatabase>(GetParam(), *m_dsnFile, m_dir.path(),
                                                   QStringLiteral("lv_arrivals"));
    }

    // evt made anew with an `ID` column of the type given.
    void makeTable(const QString& idType)
    {
        Database& db = m_db->admin();
        // evt_nvp is not made again: after this call the tests work on evt alone, with just the
        // three columns below.
        db.execute(QStringLiteral("drop table if exists evt_nvp"));
        db.execute(QStringLiteral("drop table if exists evt"));
        db.execute(QStringLiteral("create table evt (ID ") + idType +
                   QStringLiteral(" not null primary key, evtDate timestamp not null, "
                                  "evtID varchar(40))"));
    }
    // Inserts the events with these IDs at once, each 10 ms after the last.
    void insert(const QVariantList& ids)
    {
        // Builds one statement with a group of placeholders per ID: three IDs give three groups
        // and nine values. The list must not be empty, or nothing would follow "values".
        QStringList rows;
        QVariantList params;
        for (const QVariant& id : ids) {
            rows << QStringLiteral("(?, ?, ?)");
            // The counter runs on across calls, so a later batch is dated after every earlier one:
            // three events get 10, 20 and 30 ms past the base, and the next call starts at 40.
            params << id << m_base.addMSecs(10 * ++m_written) << id.toString();
        }
        m_db->admin().execute(QStringLiteral("insert into evt (ID, evtDate, evtID) values ") +
                                  rows.join(QStringLiteral(", ")),
                              params);
    }
    OdbcArrivals reader()
    {
        // The reader asks for the connection string through the fixture, so it must not outlive
        // the test.
        return OdbcArrivals(odbcFactory(), [this] { return m_db->connectionString(); });
    }
    static QStringList idsOf(const ArrivalRows& rows)
    {
        QStringList out;
        for (qint32 r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, QStringLiteral("ID")).toString();
        return out;
    }
    // Reads on until a page is not full.
    static QStringList readAll(OdbcArrivals& arrivals, const SearchStatement& scope,
                               ArrivalMark& mark)
    {
        QStringList out;
        bool more = true;
        while (more) {
            ArrivalRows rows;
            // True means the page was full and more may follow. The last page may therefore be
            // short or empty, and its rows are still added.
            more = arrivals.readAfter(scope, mark, rows);
            out << idsOf(rows);
        }
        return out;
    }

    const SearchStatement m_scope{QStringLiteral("select * from evt"), {}};
    QTemporaryDir m_dir;
    std::unique_ptr<TestDsnFile> m_dsnFile;
    std::unique_ptr<TestEventDatabase> m_db;
    // Starts just after midnight; even 1203 events 10 ms apart end about 12 seconds into the same
    // day.
    QDateTime m_base = QDateTime(QDate::currentDate(), QTime(0, 0, 0, 5), Qt::UTC);
    int m_written = 0;
};

TEST_P(OdbcArrivalsTest, EveryEventAfterTheMarkComesOnceInTheOrderWrittenPageByPage)
{
    struct Case {
        const char* name;
        const char* idType;
        std::function<QVariant(int)> id;
        ArrivalOrder order;
    };
    // The last two ID kinds defeat ordering by ID: n * 7 gives "7", "14", "21" in two widths, and
    // 5000 - n falls while the dates rise. Both must be read by date.
    const QList<Case> cases{
        {"numbers in a numeric column", "bigint", [](int n) { return QVariant(qlonglong(n)); },
         ArrivalOrder::NumberId},
        {"zero-padded numbers", "varchar(64)",
         [](int n) { return QVariant(QStringLiteral("%1").arg(n, 10, 10, QChar('0'))); },
         ArrivalOrder::PaddedTextId},
        {"numbers of growing width", "varchar(64)",
         [](int n) { return QVariant(QString::number(n * 7)); }, ArrivalOrder::Date},
        {"texts with quotes", "varchar(64)",
         [](int n) { return QVariant(QStringLiteral("'%1\"").arg(5000 - n)); }, ArrivalOrder::Date},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is new for each case, so its dates may start again from the base.
        m_written = 0;
        makeTable(QLatin1String(c.idType));
        QVariantList first;
        for (int n = 1; n <= 3; ++n)
            first << c.id(n);
        insert(first);

        OdbcArrivals arrivals = reader();
        ArrivalMark mark;
        ArrivalRows rows;
        // Asks for the newest two of three events. They come oldest first, and the mark ends up
        // behind the third.
        arrivals.start(m_scope, 2, mark, rows);
        EXPECT_EQ(arrivals.order(), c.order);
        EXPECT_EQ(idsOf(rows), (QStringList{c.id(2).toString(), c.id(3).toString()}));

        // More than two pages at once.
        QVariantList later;
        QStringList expected;
        for (int n = 4; n <= 1203; ++n) {
            later << c.id(n);
            expected << c.id(n).toString();
        }
        insert(later);
        // Counting leaves the mark where it is: the reading after it still gets all 1200 events,
        // numbers 4 to 1203.
        EXPECT_EQ(arrivals.countAfter(m_scope, mark), 1200);
        EXPECT_EQ(readAll(arrivals, m_scope, mark), expected);
        EXPECT_EQ(arrivals.countAfter(m_scope, mark), 0);
        EXPECT_EQ(readAll(arrivals, m_scope, mark), QStringList());
    }
}

// An ID that breaks the shape the table's IDs had ("10" after "1" to "9",
// or no number at all): the reading goes on by date from the last event
// handed over, so nothing written since is lost.
TEST_P(OdbcArrivalsTest, AnIdOfAnotherShapeTurnsTheReadingToDates)
{
    makeTable(QStringLiteral("varchar(64)"));
    insert({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
    OdbcArrivals arrivals = reader();
    ArrivalMark mark;
    ArrivalRows rows;
    // With a limit of 0 no row is handed over, yet the mark must be set behind "0003", or the next
    // reading would return the three old events too.
    arrivals.start(m_scope, 0, mark, rows);
    EXPECT_EQ(arrivals.order(), ArrivalOrder::PaddedTextId);
    EXPECT_EQ(idsOf(rows), QStringList());

    // As text "zz'" sorts after "0005", so this order can come only from the dates.
    insert({QStringLiteral("0004"), QStringLiteral("zz'"), QStringLiteral("0005")});
    EXPECT_EQ(readAll(arrivals, m_scope, mark),
              (QStringList{QStringLiteral("0004"), QStringLiteral("zz'"), QStringLiteral("0005")}));
    EXPECT_EQ(arrivals.order(), ArrivalOrder::Date);
    // Both IDs sort before "zz'", the highest handed over so far; a reading by ID would pass them
    // by.
    insert({QStringLiteral("a'"), QStringLiteral("0006")});
    EXPECT_EQ(readAll(arrivals, m_scope, mark),
              (QStringList{QStringLiteral("a'"), QStringLiteral("0006")}));

    makeTable(QStringLiteral("varchar(64)"));
    insert({QStringLiteral("1"), QStringLiteral("2")});
    OdbcArrivals growing = reader();
    // The mark and rows of the first reader are used again, so start has to replace what they
    // held.
    growing.start(m_scope, 1, mark, rows);
    EXPECT_EQ(growing.order(), ArrivalOrder::PaddedTextId);
    QVariantList later;
    QStringList expected;
    // "3" to "9" keep the one-digit shape and "10" breaks it. As text "10" to "19" sort before
    // "2", so reading after the ID "2" would lose them.
    for (int n = 3; n <= 30; ++n) {
        later << QString::number(n);
        expected << QString::number(n);
    }
    insert(later);
    EXPECT_EQ(readAll(growing, m_scope, mark), expected);
}

// makeTable puts a plain evt in place of the one the database came with, so a partitioned layout
// would not last into these tests.
INSTANTIATE_TEST_SUITE_P(Backends, OdbcArrivalsTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                             return std::string(backendName(p.param));
                         });

} // namespace
