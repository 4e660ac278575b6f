#pragma once

#include "listview/list_copy.h"

#include <QObject>

#include <functional>

class EventGrid;
class ListFilter;
class QAction;
class QWidget;

// The list's commands for the console's menu bar, each on a key: "Copy"
// (Ctrl+C), "Copy Value" (Ctrl+Shift+C), "Copy Event" (Ctrl+Shift+E),
// "Show Only This Value" (Ctrl+Shift+O), "Hide This Value" (Ctrl+Shift+H)
// and "Filter the List" (Ctrl+F). They act on the list shown: its selected
// rows, its current event and its current cell (the cell clicked last).
//
// The actions are the host widget's (QWidget::actions(), in that order,
// with separators between the copying, the filter's values and the
// filter), where a console finds them to put them into its menus. The
// keys of the copying and the values count while the keyboard is in the
// component, so that Ctrl+C in the console's detail pane copies the page's
// text; Ctrl+F counts anywhere in the host's window.
class ListKeyActions : public QObject
{
    Q_OBJECT
public:
    using TextLookup = std::function<QString(long)>;
    struct Hooks {
        // The list of the chosen store.
        std::function<EventGrid&()> shownList;
        ListPairsReader pairs;
    };
    ListKeyActions(QWidget& host, ListFilter& filter, Hooks hooks);

    // Strings 1713, 1714, 8140 to 8143.
    void setTexts(const TextLookup& text);
    // By object name: listCopy, listCopyValue, listCopyEvent, listShowOnly,
    // listHide, listFilter; nullptr for another.
    QAction* action(const QString& name) const;

private:
    QAction* add(QWidget& host, const char* name, const char* text, const QKeySequence& key);

    ListFilter& m_filter;
    Hooks m_hooks;
    QList<QAction*> m_actions;
};
