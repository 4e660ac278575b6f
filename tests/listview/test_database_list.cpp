// The database list on its own: real rows, store and filter over the real
// ODBC drivers (SQLite always, PostgreSQL when the throwaway cluster's
// variables are set), and recorders in place of the console.

#include "backend_test.h"
#include "list_unit_support.h"

#include "event_table_fixture.h"
#include "listview/event_lists.h"
#include "listview/list_filter.h"
#include "listview/new_events.h"
#include "listview/odbc_list.h"
#include "platform/month_view.h"
#include "platform/xbase.h"
#include "search/filter_bar.h"
#include "store/local_log_store.h"
#include "store/odbc/odbc_row_source.h"

#include <QCoreApplication>
#include <QToolButton>
#include <QWidget>

namespace
{

TestEvent event(int n, int type, int severity, const char* refId = nullptr)
{
    TestEvent e;
    e.id = QStringLiteral("E%1").arg(n, 3, 10, QLatin1Char('0'));
    e.date = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC).addSecs(60 * n);
    e.evtID = QStringLiteral("EVT-%1").arg(n);
    e.type = type;
    e.category = QStringLiteral("Cat");
    e.desc = QStringLiteral("Desc");
    e.severity = severity;
    e.subj = QStringLiteral("Subj");
    e.name = QStringLiteral("Name");
    if (refId)
        e.pairs = {{QStringLiteral("RefID"), QString::fromUtf8(refId)}};
    return e;
}

class DatabaseListTest : public BackendTest
{
protected:
    DatabaseListTest() : BackendTest(QStringLiteral("lv_dblist")) {}

    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        connectionString = db().connectionString();

        ListHooks hooks;
        log.fill(hooks);
        OdbcList::Options options;
        options.open.readOnly = true;
        list = std::make_unique<OdbcList>(
            &host, odbcFactory(), [this] { return connectionString; }, options, words,
            OdbcList::CheckState{&checkPermitted, &lastKnownCount}, std::move(hooks));
        localGrid = new EventGrid(&host);
        EventLists::initGrid(*localGrid, list->grid(), nullptr, text, [](const QString&) {});
        ListFilter::Hooks filterHooks;
        filterHooks.text = text;
        filterHooks.localShown = [] { return false; };
        filterHooks.logPath = [] { return QString(); };
        filterHooks.firstRecord = [] { return 0; };
        filterHooks.storeRows = [] { return 0; };
        filterHooks.requeryDatabase = [this] { list->requery(); };
        filterHooks.writeDebug = [](const QString&) {};
        filterHooks.tableRows = [this] { return qint64(lastKnownCount); };
        filter = new ListFilter(
            &host, *localGrid, list->grid(), list->rows(), localStore,
            [] { return makeFoxProLibrary(); }, words, std::move(filterHooks));
        list->attach(*filter, calendar);
        filter->storeChosen(list->grid());
        // The search the list opens with: every event, the newest first.
        list->rows().setQuery([](const SqlDialect&) {
            return SearchStatement{QStringLiteral("select * from evt order by evtDate desc"), {}};
        });
    }

    void TearDown() override
    {
        if (list) {
            // As the component does: the grid is cut off before the filter
            // goes, and the filter goes while the rows are there.
            list->detach();
            delete filter;
            list.reset();
        }
        BackendTest::TearDown();
    }

    void open()
    {
        list->open([this] { list->requery(); });
    }
    // The rows' cells but the date, which the locale writes.
    QString rows(const QList<int>& which)
    {
        return readRows(*list, which, {1, 2, 3, 4, 5, 6, 7, 8});
    }

    static QString text(long id) { return QStringLiteral("s%1").arg(id); }

    QString connectionString;
    const CodeWords words = labelledCodeWords();
    bool checkPermitted = false;
    qint32 lastKnownCount = 0;
    HookLog log;
    QWidget host;
    MonthView calendar{&host};
    LocalLogStore localStore{[] { return makeFoxProLibrary(); }, {}, words};
    std::unique_ptr<OdbcList> list;
    EventGrid* localGrid = nullptr;
    ListFilter* filter = nullptr;
};

TEST_P(DatabaseListTest, OpenShowsTheRowsWithTheirWordsAndReferenceIdentifiers)
{
    ModelCheck check(list->grid());
    // Given three events, one with a reference identifier
    db().insert(event(1, 0, 0));
    db().insert(event(2, 2, 8, "REF-2"));
    db().insert(event(3, 1, 5));
    // When the list opens
    open();
    // Then it shows them as its search orders them, the codes as their
    // words and the identifier looked up, with the change check running
    EXPECT_EQ(rows({1, 2, 3, 4}),
              QStringLiteral("1: EVT-3 | s201 | Cat | Desc | s104 | Subj | Name | \n"
                             "2: EVT-2 | s202 | Cat | Desc | s107 | Subj | Name | REF-2\n"
                             "3: EVT-1 | s200 | Cat | Desc | s100 | Subj | Name | \n"
                             "4: -"));
    EXPECT_EQ(list->rowKey(2), QStringLiteral("E002"));
    EXPECT_EQ(list->rowKey(4), QString());
    EXPECT_EQ(list->rowDate(1), QDateTime(QDate(2024, 3, 1), QTime(9, 3)));
    EXPECT_FALSE(list->grid().isHidden());
    EXPECT_TRUE(list->changeCheckTimer().isEnabled());
    EXPECT_TRUE(list->permitTimer().isEnabled());
    EXPECT_EQ(lastKnownCount, 3);
    EXPECT_EQ(log.take(QStringLiteral("debug RefID")), QStringList());
}

TEST_P(DatabaseListTest, AFailedFirstSearchStillShowsTheListAndStartsTheChangeCheck)
{
    // Given a data source that cannot be read
    connectionString = QStringLiteral("Provider=MSDASQL;Data Source=lv_no_such_source;");
    // When the list opens
    // Then the failure reaches the caller, and the list is there, empty,
    // with the change check that tries again
    EXPECT_THROW(open(), ComponentError);
    EXPECT_FALSE(list->grid().isHidden());
    EXPECT_EQ(list->grid().displayRowCount(), 0);
    EXPECT_TRUE(list->changeCheckTimer().isEnabled());
    EXPECT_TRUE(list->permitTimer().isEnabled());
    EXPECT_EQ(lastKnownCount, 0);
}

TEST_P(DatabaseListTest, TheChangeCheckRunsTheSearchAgainOnceTheTableChanged)
{
    ModelCheck check(list->grid());
    // Given an open list of two events, checks permitted
    db().insert(event(1, 0, 0));
    db().insert(event(2, 0, 0));
    open();
    checkPermitted = true;
    // When a check finds the table as the list read it
    list->checkForChanges();
    // Then nothing is read again, and the look is noted
    EXPECT_EQ(lastKnownCount, 2);
    EXPECT_TRUE(checkPermitted);
    EXPECT_EQ(log.take(QStringLiteral("note ")).size(), 1);
    // When an event comes in and the next check runs
    db().insert(event(3, 0, 0));
    list->checkForChanges();
    // Then the list shows it, and the next check waits for its permit
    EXPECT_EQ(readRows(*list, {1, 2, 3}, {1}), QStringLiteral("1: EVT-3\n2: EVT-2\n3: EVT-1"));
    EXPECT_EQ(lastKnownCount, 3);
    EXPECT_FALSE(checkPermitted);
    // When another comes in before the permit
    db().insert(event(4, 0, 0));
    list->checkForChanges();
    // Then the list stays as it is
    EXPECT_EQ(list->grid().displayRowCount(), 3);
}

TEST_P(DatabaseListTest, FetchAllReadsTheRowsPastTheFirstBlock)
{
    // Given more events than one block of rows
    for (int n = 1; n <= 250; ++n)
        db().insert(event(n, 0, 0));
    open();
    ASSERT_TRUE(list->rows().canFetchMore());
    EXPECT_TRUE(list->idleTimer().isActive()) << "the open cursor ends once the list sits idle";
    // When every row is fetched
    list->fetchAll(60000);
    // Then the list holds them all, the oldest last
    EXPECT_FALSE(list->rows().canFetchMore());
    EXPECT_EQ(readRows(*list, {250, 251}, {1}), QStringLiteral("250: EVT-1\n251: -"));
}

TEST_P(DatabaseListTest, HidingTheListEndsItsRowsAndStopsTheCheck)
{
    ModelCheck check(list->grid());
    // Given an open list
    db().insert(event(1, 0, 0));
    open();
    // When it is hidden
    list->hide();
    // Then it shows nothing, holds no rows and checks nothing
    EXPECT_TRUE(list->grid().isHidden());
    EXPECT_EQ(rows({1}), QStringLiteral("1: -"));
    EXPECT_EQ(list->rowKey(1), QString());
    EXPECT_FALSE(list->changeCheckTimer().isEnabled());
    EXPECT_FALSE(list->permitTimer().isEnabled());
    EXPECT_FALSE(list->idleTimer().isActive());
}

TEST_P(DatabaseListTest, EachSelectionShowsItsEvent)
{
    // Given an open list
    db().insert(event(1, 0, 0));
    db().insert(event(2, 0, 0));
    open();
    log.lines.clear();
    // When one row and then another is selected
    list->grid().setCurrentRow(DisplayRow(1));
    list->grid().setCurrentRow(DisplayRow(2));
    // Then each selection shows its event
    EXPECT_EQ(log.lines, (QStringList{QStringLiteral("selected"), QStringLiteral("selected")}));
}

TEST_P(DatabaseListTest, AServerThatCannotBeReachedIsSaidInTheFilterBarUntilACheckReachesIt)
{
    // Given an open list whose data source now names a server nobody
    // answers on
    db().insert(event(1, 0, 0));
    open();
    dsnFile().addSection(QStringLiteral("lv_dblist_dead"),
                         {{QStringLiteral("Driver"), QStringLiteral("PostgreSQL Unicode")},
                          {QStringLiteral("Servername"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("Port"), QStringLiteral("1")},
                          {QStringLiteral("Database"), QStringLiteral("none")},
                          {QStringLiteral("SSLmode"), QStringLiteral("disable")}});
    const QString reachable = connectionString;
    connectionString = BuildConnectionString(QStringLiteral("lv_dblist_dead"), {}, {});
    log.lines.clear();
    checkPermitted = true;
    // When the change check runs
    list->checkForChanges();
    // Then the filter bar says the database cannot be reached (the console's
    // status panel, which may hold the paused-refresh notice, is left
    // alone), the failure is one line, and the list keeps its rows
    EXPECT_EQ(filter->bar().noticeTexts(), QStringList{QStringLiteral("s9033 [s9034]")});
    EXPECT_TRUE(log.take(QStringLiteral("status")).isEmpty());
    EXPECT_EQ(log.take(QStringLiteral("debug Count check failed - ")).size(), 1);
    EXPECT_EQ(readRows(*list, {1}, {1}), QStringLiteral("1: EVT-1"));
    // When the server answers again and the next check runs
    connectionString = reachable;
    db().insert(event(2, 0, 0));
    list->checkForChanges();
    // Then the word goes, and the list catches up
    EXPECT_TRUE(filter->bar().noticeTexts().isEmpty());
    EXPECT_TRUE(log.take(QStringLiteral("status")).isEmpty());
    EXPECT_EQ(readRows(*list, {1, 2}, {1}), QStringLiteral("1: EVT-2\n2: EVT-1"));
}

TEST_P(DatabaseListTest, WhileTheServerCannotBeReachedTheFilterBarOffersARetryNow)
{
    // Given an open list whose server stops answering, with checks a
    // minute apart
    db().insert(event(1, 0, 0));
    open();
    list->changeCheckTimer().setInterval(60000);
    list->permitTimer().setInterval(60000);
    dsnFile().addSection(QStringLiteral("lv_dblist_gone"),
                         {{QStringLiteral("Driver"), QStringLiteral("PostgreSQL Unicode")},
                          {QStringLiteral("Servername"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("Port"), QStringLiteral("1")},
                          {QStringLiteral("Database"), QStringLiteral("none")},
                          {QStringLiteral("SSLmode"), QStringLiteral("disable")}});
    const QString reachable = connectionString;
    connectionString = BuildConnectionString(QStringLiteral("lv_dblist_gone"), {}, {});
    FilterBar& bar = filter->bar();
    EXPECT_TRUE(bar.noticeTexts().isEmpty());
    checkPermitted = true;
    list->checkForChanges();
    // Then the bar says so and offers to try again
    EXPECT_EQ(bar.noticeTexts(), QStringList{QStringLiteral("s9033 [s9034]")});
    // When the server is back, a tick within the pause does not look yet
    connectionString = reachable;
    db().insert(event(2, 0, 0));
    list->checkForChanges();
    EXPECT_EQ(readRows(*list, {1}, {1}), QStringLiteral("1: EVT-1"));
    // When Retry now is clicked, then the list catches up at once and the
    // offer goes
    ASSERT_NE(bar.noticeButton(QStringLiteral("unreachable")), nullptr);
    bar.noticeButton(QStringLiteral("unreachable"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(readRows(*list, {1, 2}, {1}), QStringLiteral("1: EVT-2\n2: EVT-1"));
    EXPECT_TRUE(bar.noticeTexts().isEmpty());
    EXPECT_TRUE(log.take(QStringLiteral("status")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseListTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendTestName);

} // namespace

TEST_P(DatabaseListTest, ANewEventKeepsTheSelectedEventSelectedByItsKey)
{
    ModelCheck check(list->grid());
    // Given an open list of two events with the older one selected
    db().insert(event(1, 0, 0));
    db().insert(event(2, 0, 0));
    open();
    checkPermitted = true;
    list->grid().setCurrentRow(DisplayRow(2));
    const QString selected = list->rowKey(2);
    // When an event comes in and the check reads the list again
    db().insert(event(3, 0, 0));
    list->checkForChanges();
    // Then the same event is selected one row down, and the bar counts one
    EXPECT_EQ(readRows(*list, {1, 2, 3}, {1}), QStringLiteral("1: EVT-3\n2: EVT-2\n3: EVT-1"));
    EXPECT_EQ(list->grid().currentRow(), 3);
    EXPECT_EQ(list->rowKey(3), selected);
    EXPECT_EQ(list->follower().pending(), 1);
}
