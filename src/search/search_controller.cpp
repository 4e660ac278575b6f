#include "search/search_controller.h"

#include "platform/database.h"

#include "platform/general_date.h"
#include "search/event_filter.h"
#include "search/find_panel.h"
#include "search/search_target.h"
#include "store/odbc/search_statements.h"

#include <QLocale>

#include <memory>
#include <utility>

namespace
{

// The locale's long date without the weekday: "March 5 2004" in US English,
// "5. März 2004" in German.
QString labelDate(QDate d)
{
    const QLocale locale;
    return locale.toString(d, GeneralDate::longDateFormat(locale));
}

// The database list fetches its rows in blocks and can sort only the rows
// it has; the database hands them over newest first, so the first screen
// shows the newest events of the whole result, as the list's own order
// would.
SearchStatement newestFirst(SearchStatement statement)
{
    statement.sql += QStringLiteral(" ORDER BY evtDate DESC");
    return statement;
}

} // namespace

SearchController::SearchController(FindPanel& panel, SearchTarget& target, Hooks hooks,
                                   QObject* parent)
    : QObject(parent), m_panel(panel), m_target(target), m_hooks(std::move(hooks))
{
    // A click while a database call waits (the window handles its events
    // meanwhile) runs its search once that wait is over: each one runs.
    connect(&m_panel, &FindPanel::findNowClicked, this, [this] {
        runWhenDatabaseIdle(this, [this] { runOdbcSearch([this] { RunSimpleSearch(); }); });
    });
    connect(&m_panel, &FindPanel::clearClicked, this, [this] {
        runWhenDatabaseIdle(this, [this] { runOdbcSearch([this] { ClearSearch(); }); });
    });
    connect(&m_panel, &FindPanel::rangeClicked, this, [this] {
        runWhenDatabaseIdle(this, [this] { runOdbcSearch([this] { RunDateRangeSearch(); }); });
    });
}

InspectionResult SearchController::runOdbcSearch(const std::function<void()>& search)
{
    // A search the database rejects leaves the list empty and says why in
    // the debug log; it never reaches the event loop.
    InspectionResult result;
    try {
        m_target.databaseSearchStarting();
        search();
        m_target.databaseSearchShown();
        result.done = true;
    } catch (const ComponentError& e) {
        m_target.databaseSearchFailed();
        m_hooks.writeDebug(FailureTrap::failureLine(QStringLiteral("ODBC list query failed - "),
                                                    e.number(), e.description()));
        result.error = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
    }
    return result;
}

void SearchController::RunSimpleSearch()
{
    const SearchInChoice choice = searchInChoiceAt(m_panel.searchInIndex());
    const QString typed = m_panel.searchText();
    const CodeWords words = m_hooks.codeWords();
    // The line shows the statement as it is sent, with its bound values, once
    // for the search (the change check sends it again unannounced).
    auto announced = std::make_shared<bool>(false);
    m_target.setDatabaseQuery([writeDebug = m_hooks.writeDebug, choice, typed, words,
                               announced](const SqlDialect& dialect) {
        const SearchStatement statement =
            newestFirst(SimpleSearchStatement(choice, typed, words, dialect));
        if (std::exchange(*announced, true))
            return statement;
        QStringList values;
        for (const QVariant& v : statement.params)
            values.append(QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
        writeDebug(QStringLiteral("SQL - ") + statement.sql +
                   (values.isEmpty()
                        ? QString()
                        : QStringLiteral(" -- bound: ") + values.join(QStringLiteral(", "))));
        return statement;
    });
    m_listQueryArgs = {QStringLiteral("--search"), typed, QStringLiteral("--in"),
                       QString::number(m_panel.searchInIndex() + 1)};
    QString label = m_hooks.text(6007) + QLatin1Char('"') + typed + QStringLiteral("\" ") +
                    m_hooks.text(6008) + QLatin1Char(' ') + m_panel.searchInText();
    // A Type or Severity search for a text that is none of the words finds
    // nothing; the label then names the words that would.
    QStringList choiceWords;
    if (choice == SearchInChoice::EvtType && TypeCriterion(typed, false, words).isEmpty())
        choiceWords = {words.type0, words.type1, words.type2};
    if (choice == SearchInChoice::EvtSeverity && SeverityCriterion(typed, false, words).isEmpty())
        choiceWords = {words.severity0, words.severity1to3, words.severity4to6, words.severity7to9};
    if (!choiceWords.isEmpty())
        label += QStringLiteral(": ") + choiceWords.join(QStringLiteral(", "));
    m_panel.setSearchLabel(label);
    m_panel.setClearIsDefault(true);
    m_target.requeryDatabaseList();
}

void SearchController::ClearSearch()
{
    ShowDefaultDateRange();
    m_panel.setClearIsDefault(false);
}

void SearchController::ShowDefaultDateRange()
{
    const auto [start, end] = DefaultDateRange(QDate::currentDate());
    m_panel.setRange(start, end);
    RunDateRangeSearch();
}

void SearchController::RunDateRangeSearch()
{
    const QDate start = m_panel.rangeStart();
    const QDate end = m_panel.rangeEnd();
    m_target.setDatabaseQuery([start, end](const SqlDialect& dialect) {
        return newestFirst(DateRangeStatement(start, end, dialect));
    });
    m_listQueryArgs = {QStringLiteral("--from"), start.toString(Qt::ISODate),
                       QStringLiteral("--to"), end.toString(Qt::ISODate)};
    m_panel.setSearchLabel(m_hooks.text(6007) + QLatin1Char(' ') + labelDate(start) +
                           QLatin1Char(' ') + m_hooks.text(6009) + QLatin1Char(' ') +
                           labelDate(end));
    m_target.requeryDatabaseList();
}

void SearchController::showRangeLabel()
{
    m_panel.setSearchLabel(labelDate(m_panel.rangeStart()) + QLatin1Char(' ') + m_hooks.text(6009) +
                           QLatin1Char(' ') + labelDate(m_panel.rangeEnd()));
}

InspectionResult SearchController::findText(const QString& text, int searchIn)
{
    InspectionResult result;
    if (!m_target.databaseChosen()) {
        result.error = QStringLiteral("Searching needs the database store.");
        return result;
    }
    if (searchIn < 1 || searchIn > m_panel.searchInCount()) {
        result.error =
            QStringLiteral("Search In has entries 1 to %1.").arg(m_panel.searchInCount());
        return result;
    }
    m_panel.ShowSimpleSearchView();
    m_panel.setSearchText(text);
    m_panel.setSearchInIndex(searchIn - 1);
    result = runOdbcSearch([this] { RunSimpleSearch(); });
    result.label = m_panel.searchLabel();
    return result;
}

InspectionResult SearchController::findDateRange(const QDate& from, const QDate& to)
{
    InspectionResult result;
    if (!m_target.databaseChosen()) {
        result.error = QStringLiteral("Searching needs the database store.");
        return result;
    }
    m_panel.setRange(from, to);
    result = runOdbcSearch([this] { RunDateRangeSearch(); });
    result.label = m_panel.searchLabel();
    return result;
}

void SearchController::setTimeWindow(const QDateTime& from, const QDateTime& to)
{
    // The filter's window holds both ends to the minute; the strip's stretch
    // ends where the next begins.
    EventFilter filter = m_target.listFilter();
    filter.from = from;
    filter.to = to.isValid() ? to.addSecs(-60) : to;
    m_target.setListFilter(filter);
}

void SearchController::markTimeWindow(const EventFilter& filter)
{
    m_target.markTimelines(filter.from, filter.to.isValid() ? filter.to.addSecs(60) : filter.to);
}
