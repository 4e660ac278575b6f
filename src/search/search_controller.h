#pragma once

#include "platform/component_error.h"
#include "platform/list_inspection.h"
#include "store/code_words.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class FindPanel;
class SearchTarget;
struct EventFilter;

// The searches of the database list and the time window of the list
// filter: the find panel's commands (Find Now, Clear, a day of the
// calendar), the label of the search shown, and the same searches as the
// headless calls run them.
class SearchController : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        // The string table's text of an id.
        std::function<QString(long)> text;
        // The type and severity words of the string table, as loaded.
        std::function<CodeWords()> codeWords;
        FailureTrap::LineWriter writeDebug;
    };

    SearchController(FindPanel& panel, SearchTarget& target, Hooks hooks,
                     QObject* parent = nullptr);

    // The simple search of the panel's text in its Search In entry; the
    // statement's debug line is written once, when it first runs.
    void RunSimpleSearch();
    // Back to the default range of days.
    void ClearSearch();
    // The default range (30 days before today, and today), searched.
    void ShowDefaultDateRange();
    // The days selected in the calendar, searched.
    void RunDateRangeSearch();
    // Runs a search of the database list: one the database rejects leaves
    // the list empty and writes "ODBC list query failed - n - text" to the
    // debug log; the result's error then holds "n - text". Never throws.
    InspectionResult runOdbcSearch(const std::function<void()>& search);

    // The label of the selected days as a start shows it: "<start> to
    // <end>" in the locale's long dates.
    void showRangeLabel();

    // The headless searches: not done, with a message in error, when the
    // database store is not chosen or searchIn (from 1) is no entry; label
    // is the panel's label after the search.
    InspectionResult findText(const QString& text, int searchIn);
    InspectionResult findDateRange(const QDate& from, const QDate& to);

    // The time window of the list filter, as the timeline's drag sets it
    // (from up to, not including, to). Marked on both timelines by the
    // filter's change.
    void setTimeWindow(const QDateTime& from, const QDateTime& to);
    // Marks the filter's time window on both timelines.
    void markTimeWindow(const EventFilter& filter);

    // The exporter's arguments that give its database list the search or
    // range the list shows; empty before the first.
    const QStringList& listQueryArgs() const { return m_listQueryArgs; }

private:
    FindPanel& m_panel;
    SearchTarget& m_target;
    Hooks m_hooks;
    QStringList m_listQueryArgs;
};
