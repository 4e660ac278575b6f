// The words and reference identifiers the database list shows, over the
// real ODBC drivers.

#include "backend_test.h"

#include "event_table_fixture.h"
#include "listview/shown_values.h"
#include "store/odbc/odbc_row_source.h"

namespace
{

TestEvent event(const QString& id, const QDate& day,
                std::vector<std::pair<QVariant, QVariant>> pairs = {})
{
    TestEvent e;
    e.id = id;
    e.date = QDateTime(day, QTime(12, 0), Qt::UTC);
    e.pairs = std::move(pairs);
    return e;
}

class ShownValuesTest : public BackendTest
{
protected:
    ShownValuesTest() : BackendTest(QStringLiteral("lv_shown")) {}

    // The rows of evt in the order of their IDs.
    std::unique_ptr<OdbcRowSource> allRows()
    {
        auto source = std::make_unique<OdbcRowSource>(odbcFactory());
        source->setConnectionString(db().connectionString());
        source->setQuery([](const SqlDialect&) {
            return SearchStatement{QStringLiteral("select * from evt order by ID"), {}};
        });
        source->refetch();
        while (source->canFetchMore())
            source->fetchMore();
        return source;
    }
};

TEST_P(ShownValuesTest, ShownValuesGiveWordsAndTheLookedUpRefId)
{
    TestEvent s1 = event(QStringLiteral("S1"), QDate(2024, 1, 1),
                         {{QStringLiteral("RefID"), QStringLiteral("REF-S1")}});
    s1.type = 2;
    s1.severity = 5;
    db().insert(s1);
    TestEvent s2 = event(QStringLiteral("S2"), QDate(2024, 1, 2));
    s2.severity = -1;
    db().insert(s2);
    db().admin().execute(QStringLiteral("update evt set evtType = NULL where ID = 'S2'"));
    const std::unique_ptr<OdbcRowSource> source = allRows();
    ASSERT_EQ(source->rowCount(), 2);
    QStringList debug;
    OdbcLogStore store(odbcFactory(), [&] { return db().connectionString(); }, {});
    const CodeWords w = labelledCodeWords();
    auto shown = [&](int position, qint32 row) {
        return FetchShownValue(position, *source, row, w, store,
                               [&](const QString& l) { debug << l; });
    };
    EXPECT_EQ(shown(3, 0), QStringLiteral("s202"));
    EXPECT_EQ(shown(6, 0), QStringLiteral("s104"));
    EXPECT_EQ(shown(9, 0), QStringLiteral("REF-S1"));
    EXPECT_EQ(shown(2, 0), std::nullopt);
    EXPECT_EQ(shown(3, 1), std::nullopt) << "a null type shows the bound value";
    EXPECT_EQ(shown(6, 1), QStringLiteral("s110"));
    EXPECT_EQ(shown(9, 1), std::nullopt);
    EXPECT_TRUE(debug.isEmpty());
}

TEST_P(ShownValuesTest, TheCacheLooksUpABlockOfRowsWithOneQueryAndForgetsThemWhenCleared)
{
    // Given a result of more rows than one block, every third with a
    // reference identifier
    const int count = RefIdCache::blockRows + 6;
    for (int n = 0; n < count; ++n) {
        std::vector<std::pair<QVariant, QVariant>> pairs;
        if (n % 3 == 0)
            pairs.push_back({QStringLiteral("RefID"), QStringLiteral("REF-%1").arg(n)});
        db().insert(event(QStringLiteral("E%1").arg(n, 3, 10, QLatin1Char('0')), QDate(2024, 2, 1),
                          std::move(pairs)));
    }
    const std::unique_ptr<OdbcRowSource> source = allRows();
    ASSERT_EQ(source->rowCount(), count);
    QStringList log;
    OdbcLogStore store(recordingFactory(log), [&] { return db().connectionString(); }, {});
    store.setKeepLookupOpen(true);
    RefIdCache cache;

    // When the rows of the first block and one of the second are read
    QStringList firstBlock;
    for (qint32 r = 0; r < 4; ++r)
        firstBlock << cache.value(store, *source, r).value_or(QStringLiteral("-"));
    const QString second =
        cache.value(store, *source, RefIdCache::blockRows + 2).value_or(QStringLiteral("-"));

    // Then each block took one query, and the rows show their identifiers
    EXPECT_EQ(firstBlock.join(QLatin1Char(' ')), QStringLiteral("REF-0 - - REF-3"));
    EXPECT_EQ(second, QStringLiteral("REF-%1").arg(RefIdCache::blockRows + 2));
    EXPECT_EQ(log.filter(QStringLiteral("execute")).size(), 2)
        << log.join(QLatin1Char('\n')).toStdString();

    // When the cache is cleared and a row is read again
    db().admin().execute(QStringLiteral("delete from evt_nvp where ID = 'E000'"));
    cache.clear();
    // Then it is looked up anew
    EXPECT_EQ(cache.value(store, *source, 0), std::nullopt);
    EXPECT_EQ(log.filter(QStringLiteral("execute")).size(), 3)
        << log.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ShownValuesTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL,
                                           Backend::PartitionedPostgreSQL),
                         backendTestName);

} // namespace
