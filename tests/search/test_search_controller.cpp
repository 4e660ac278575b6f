// The searches of the database list on their own: a find panel, and a fake
// list that records what a search asks of it.

#include "filter_test_words.h"
#include "platform/general_date.h"
#include "platform/month_view.h"
#include "search/event_filter.h"
#include "search/find_panel.h"
#include "search/search_controller.h"
#include "search/search_target.h"

#include "event_table_fixture.h" // PrintTo for QString

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

// The database list as a search sees it; every call is written down, and
// the statement the list would run is kept.
class FakeTarget : public SearchTarget
{
public:
    bool databaseChosen() const override { return chosen; }
    void setDatabaseQuery(QueryBuilder q) override
    {
        calls << QStringLiteral("query");
        query = std::move(q);
    }
    void requeryDatabaseList() override
    {
        calls << QStringLiteral("requery");
        // The list runs its statement as it reads its rows.
        statement = query(SqlDialect());
        if (rejects)
            RuntimeError::raise(RuntimeError::ApplicationDefined, QStringLiteral("syntax error"));
    }
    void databaseSearchStarting() override { calls << QStringLiteral("starting"); }
    void databaseSearchShown() override { calls << QStringLiteral("shown"); }
    void databaseSearchFailed() override { calls << QStringLiteral("failed"); }
    EventFilter listFilter() const override { return filter; }
    void setListFilter(const EventFilter& f) override
    {
        calls << QStringLiteral("filter");
        filter = f;
    }
    void markTimelines(const QDateTime& from, const QDateTime& to) override
    {
        calls << QStringLiteral("mark %1 %2")
                     .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    }

    bool chosen = true;
    bool rejects = false;
    QStringList calls;
    QueryBuilder query;
    SearchStatement statement;
    EventFilter filter;
};

QString text(long id)
{
    switch (id) {
    case 6007:
        return QStringLiteral("Showing");
    case 6008:
        return QStringLiteral("in");
    case 6009:
        return QStringLiteral("to");
    case 7000:
        return QStringLiteral("All Fields");
    case 12:
        return QStringLiteral("Type");
    case 14:
        return QStringLiteral("Description");
    case 15:
        return QStringLiteral("Severity");
    default:
        return QStringLiteral("entry %1").arg(id);
    }
}

QString longDate(const QDate& d)
{
    return QLocale().toString(d, GeneralDate::longDateFormat(QLocale()));
}

class SearchControllerTest : public ::testing::Test
{
protected:
    SearchControllerTest()
    {
        panel.fillSearchIn(text);
        SearchController::Hooks hooks;
        hooks.text = text;
        hooks.codeWords = [] { return filterTestWords(); };
        hooks.writeDebug = [this](const QString& l) { debug << l; };
        search = std::make_unique<SearchController>(panel, target, std::move(hooks));
    }

    // What the search left: the label, the exporter's arguments and
    // whether Enter means Clear, on one line.
    QString shown() const
    {
        return panel.searchLabel() + QStringLiteral(" | ") +
               search->listQueryArgs().join(QLatin1Char(' ')) + QStringLiteral(" | ") +
               (panelClear().isDefault() ? QStringLiteral("clear") : QStringLiteral("find"));
    }
    QPushButton& panelClear() const
    {
        return *panel.findChild<QPushButton*>(QStringLiteral("SSCommand2"));
    }
    void click(const char* name) { panel.findChild<QPushButton*>(QLatin1String(name))->click(); }

    QWidget control;
    FindPanel panel{&control};
    FakeTarget target;
    QStringList debug;
    std::unique_ptr<SearchController> search;
};

} // namespace

TEST_F(SearchControllerTest, FindNowSearchesTheTypedTextAndDescribesIt)
{
    // Given a text typed for the Description entry
    panel.setSearchText(QStringLiteral("disk"));
    panel.setSearchInIndex(4);
    // When Find Now is clicked
    click("SSCommand1");
    // Then the list is searched once, between the follower's start and look
    EXPECT_EQ(target.calls.join(QStringLiteral(", ")),
              QStringLiteral("starting, query, requery, shown"));
    EXPECT_EQ(shown(),
              QStringLiteral("Showing\"disk\" in Description | --search disk --in 5 | clear"));
    EXPECT_TRUE(target.statement.sql.endsWith(QStringLiteral(" ORDER BY evtDate DESC")))
        << target.statement.sql.toStdString();
    EXPECT_EQ(target.statement.params, QVariantList{QStringLiteral("%disk%")});
    // And the statement is announced once, with its bound values, however
    // often the list runs it again
    target.query(SqlDialect());
    ASSERT_EQ(debug.size(), 1);
    EXPECT_EQ(debug.first(), QStringLiteral("SQL - ") + target.statement.sql +
                                 QStringLiteral(" -- bound: '%disk%'"));
}

TEST_F(SearchControllerTest, AWordSearchForNoWordNamesTheWordsThatWouldFind)
{
    const struct {
        int entry;
        const char* typed;
        const char* label;
    } cases[] = {
        {2, "urgent", "Showing\"urgent\" in Type: Audit, Alert, System"},
        {5, "urgent", "Showing\"urgent\" in Severity: Information, Low, Medium, High"},
        {5, "high", "Showing\"high\" in Severity"},
    };
    for (const auto& c : cases) {
        // Given a Type or Severity search
        panel.setSearchText(QLatin1String(c.typed));
        panel.setSearchInIndex(c.entry);
        // When it runs, then the label names the words when the text is none
        search->RunSimpleSearch();
        EXPECT_EQ(panel.searchLabel(), QLatin1String(c.label));
    }
}

TEST_F(SearchControllerTest, ARejectedSearchEmptiesTheListAndSaysWhyOnce)
{
    // Given a database that rejects the statement
    target.rejects = true;
    // When the text is searched for
    const InspectionResult result = search->findText(QStringLiteral("disk"), 1);
    EXPECT_FALSE(result.done);
    // Then the list paints what it holds, and the failure is one debug line
    // and the caller's error
    EXPECT_EQ(target.calls.join(QStringLiteral(", ")),
              QStringLiteral("starting, query, requery, failed"));
    EXPECT_EQ(debug.last(), QStringLiteral("ODBC list query failed - 440 - syntax error"));
    EXPECT_EQ(result.error, QStringLiteral("440 - syntax error"));
    EXPECT_EQ(result.label, QStringLiteral("Showing\"disk\" in All Fields"));
}

TEST_F(SearchControllerTest, TheHeadlessSearchesRefuseWhatThePanelCannotDo)
{
    const struct {
        bool database;
        int searchIn;
        const char* error;
    } cases[] = {
        {false, 1, "Searching needs the database store."},
        {true, 0, "Search In has entries 1 to 11."},
        {true, 12, "Search In has entries 1 to 11."},
    };
    for (const auto& c : cases) {
        // Given the store chosen
        target.chosen = c.database;
        target.calls.clear();
        // When a text search names an entry, then it is refused untouched
        const InspectionResult result = search->findText(QStringLiteral("x"), c.searchIn);
        EXPECT_FALSE(result.done);
        EXPECT_EQ(result.error, QLatin1String(c.error));
        EXPECT_TRUE(target.calls.isEmpty());
    }
    target.chosen = false;
    const InspectionResult range = search->findDateRange(QDate(2026, 1, 1), QDate(2026, 1, 2));
    EXPECT_FALSE(range.done);
    EXPECT_EQ(range.error, QStringLiteral("Searching needs the database store."));
}

TEST_F(SearchControllerTest, ADateRangeSearchesItsDaysAndClearGoesBackToTheDefault)
{
    // Given a simple search shown
    search->findText(QStringLiteral("disk"), 1);
    // When a range of days is searched
    const InspectionResult range = search->findDateRange(QDate(2026, 3, 1), QDate(2026, 3, 5));
    ASSERT_TRUE(range.done);
    // Then the label and the exporter's arguments name the days
    EXPECT_EQ(shown(), QStringLiteral("Showing ") + longDate(QDate(2026, 3, 1)) +
                           QStringLiteral(" to ") + longDate(QDate(2026, 3, 5)) +
                           QStringLiteral(" | --from 2026-03-01 --to 2026-03-05 | clear"));
    EXPECT_EQ(range.label, panel.searchLabel());
    EXPECT_EQ(target.statement.params.size(), 2);
    // And Clear searches the default range, with Enter back on Find Now
    target.calls.clear();
    click("SSCommand2");
    const auto [start, end] = DefaultDateRange(QDate::currentDate());
    EXPECT_EQ(target.calls.join(QStringLiteral(", ")),
              QStringLiteral("starting, query, requery, shown"));
    EXPECT_EQ(shown(), QStringLiteral("Showing ") + longDate(start) + QStringLiteral(" to ") +
                           longDate(end) + QStringLiteral(" | --from ") +
                           start.toString(Qt::ISODate) + QStringLiteral(" --to ") +
                           end.toString(Qt::ISODate) + QStringLiteral(" | find"));
    // And the range label of a start names the days without "Showing"
    search->showRangeLabel();
    EXPECT_EQ(panel.searchLabel(), longDate(start) + QStringLiteral(" to ") + longDate(end));
}

TEST_F(SearchControllerTest, TheTimeWindowHoldsBothEndsToTheMinute)
{
    const QDateTime from(QDate(2026, 12, 24), QTime(10, 0));
    const QDateTime to(QDate(2026, 12, 24), QTime(11, 0));
    // Given a filter with a text
    target.filter.text = QStringLiteral("disk");
    // When the timeline's drag chooses an hour
    search->setTimeWindow(from, to);
    // Then the filter keeps its text and ends a minute before the next hour
    EXPECT_EQ(target.filter.text, QStringLiteral("disk"));
    EXPECT_EQ(target.filter.from, from);
    EXPECT_EQ(target.filter.to, to.addSecs(-60));
    // And the timelines mark the hour up to the next one; an open end stays
    // open
    search->markTimeWindow(target.filter);
    target.filter.to = QDateTime();
    search->markTimeWindow(target.filter);
    EXPECT_EQ(target.calls.join(QStringLiteral(", ")),
              QStringLiteral("filter, mark 2026-12-24T10:00:00 2026-12-24T11:00:00, "
                             "mark 2026-12-24T10:00:00 "));
}

// The panel's own parts work the panel; its commands reach whoever listens.
TEST(FindPanelSignals, EnterAndTheButtonsBecomeTheCommands)
{
    QWidget control;
    FindPanel panel(&control);
    QStringList heard;
    QObject::connect(&panel, &FindPanel::findNowClicked, [&] { heard << QStringLiteral("find"); });
    QObject::connect(&panel, &FindPanel::clearClicked, [&] { heard << QStringLiteral("clear"); });
    QObject::connect(&panel, &FindPanel::rangeClicked, [&] { heard << QStringLiteral("range"); });
    int relayouts = 0;
    QObject::connect(&panel, &FindPanel::relayoutNeeded, [&] { ++relayouts; });
    // Given the panel open on its search view
    panel.OpenFindPanel();
    panel.findChild<QPushButton*>(QStringLiteral("SSCommand88"))->click();
    EXPECT_GT(relayouts, 0);
    // When Enter is pressed in the text and Clear is clicked
    auto* typed = panel.findChild<QLineEdit*>(QStringLiteral("txtSimpleSearch"));
    ASSERT_NE(typed, nullptr);
    QTest::keyClick(typed, Qt::Key_Return);
    panel.findChild<QPushButton*>(QStringLiteral("SSCommand2"))->click();
    // And a day of the calendar is clicked
    emit panel.calendar().dateClicked(QDate(2026, 12, 24));
    // Then the panel says so, and switching tabs says nothing
    EXPECT_EQ(heard, (QStringList{"find", "clear", "range"}));
}

// Captions longer than the English ones keep their whole text: the labels
// push the fields right, the buttons grow from the fields' right edge.
TEST(FindPanelSignals, LongerCaptionsAreShownWhole)
{
    QWidget control;
    FindPanel panel(&control);
    const auto part = [&panel](const char* name) {
        QWidget* w = panel.findChild<QWidget*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    };
    const QRect fieldBefore = part("txtSimpleSearch")->geometry();
    // Given the German captions in a font half as large again
    QFont font = panel.font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    panel.setFont(font);
    FindPanel::Captions captions;
    captions.findNow = QStringLiteral("Suche starten");
    captions.clear = QStringLiteral("Löschen");
    captions.find = QStringLiteral("Suchen");
    captions.dateRange = QStringLiteral("Zeitraum");
    captions.search = QStringLiteral("Suche");
    captions.searchIn = QStringLiteral("Suchen in:");
    captions.lookFor = QStringLiteral("Suchen nach:");
    // When they are set
    panel.setCaptions(captions);
    // Then each caption has the width its text needs, nothing overlaps,
    // and the fields keep their width
    for (const char* name : {"lblLookFor", "Label1", "SSCommand1", "SSCommand2"})
        EXPECT_GE(part(name)->width(), part(name)->sizeHint().width()) << name;
    for (const auto& [label, field] :
         {std::pair{"lblLookFor", "txtSimpleSearch"}, std::pair{"Label1", "cmbSearchIn"}})
        EXPECT_LT(part(label)->geometry().right(), part(field)->x()) << label;
    EXPECT_EQ(part("txtSimpleSearch")->width(), fieldBefore.width());
    EXPECT_EQ(part("SSCommand1")->geometry().right(), part("txtSimpleSearch")->geometry().right());
}
