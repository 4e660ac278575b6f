/*
 * Gives the host widget keyboard actions that copy from, narrow and search whichever event list is
 * shown. The constructor builds each action through add, with English text, and connects it;
 * setTexts may later replace the texts, finding actions by object name. The handlers ask the
 * shownList hook anew on each trigger, so a switch between the lists needs no reconnecting. Filter
 * conditions go through ListFilter, copied text to the clipboard.
 */
#include "listview/list_key_actions.h"

#include "listview/list_filter.h"
#include "platform/grid.h"
#include "search/filter_bar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTableView>
#include <QWidget>

namespace
{

void toClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

// The column of the list's current cell, -1 for none.
int currentColumn(const EventGrid& list)
{
    // A model index counts logical columns, which is what addCellCondition takes, so columns
    // dragged to another place still name the right field.
    return list.view()->currentIndex().isValid() ? list.view()->currentIndex().column() : -1;
}

QAction* separatorIn(QWidget& host)
{
    // Separators stay out of m_actions, so action and setTexts never meet them.
    auto* separator = new QAction(&host);
    separator->setSeparator(true);
    host.addAction(separator);
    return separator;
}

} // namespace

ListKeyActions::ListKeyActions(QWidget& host, ListFilter& filter, Hooks hooks)
    : QObject(&host), m_filter(filter), m_hooks(std::move(hooks))
{
    QAction* copy = add(host, "listCopy", "Copy", QKeySequence(QKeySequence::Copy));
    QAction* value =
        add(host, "listCopyValue", "Copy Value", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QAction* event =
        add(host, "listCopyEvent", "Copy Event", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    separatorIn(host);
    QAction* only = add(host, "listShowOnly", "Show Only This Value",
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QAction* hide =
        add(host, "listHide", "Hide This Value", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    separatorIn(host);
    QAction* find = add(host, "listFilter", "Filter the List", QKeySequence(Qt::CTRL | Qt::Key_F));
    // The detail pane and the console's other panes are outside the
    // component: the filter's key is the whole window's.
    find->setShortcutContext(Qt::WindowShortcut);

    connect(copy, &QAction::triggered, this, [this] { m_hooks.shownList().copySelection(); });
    connect(value, &QAction::triggered, this, [this] {
        const EventGrid& list = m_hooks.shownList();
        const DisplayRow row = list.currentRow();
        // On a group row, or with no current row, the clipboard keeps what it held.
        if (!list.isGroupRow(row) && row > 0)
            toClipboard(cellCopyText(list, row, currentColumn(list)));
    });
    connect(event, &QAction::triggered, this, [this] {
        const EventGrid& list = m_hooks.shownList();
        const DisplayRow row = list.currentRow();
        if (row <= 0 || list.isGroupRow(row))
            return;
        // The pairs hook is optional: without it eventCopyText gets an empty list.
        toClipboard(eventCopyText(
            list, row, m_hooks.pairs ? m_hooks.pairs(row) : QList<QPair<QString, QString>>()));
    });
    for (const auto& [action, hidden] : {std::pair{only, false}, std::pair{hide, true}}) {
        // The init-capture gives each lambda its own copy of the flag, since C++17 cannot capture
        // a structured binding by plain name.
        connect(action, &QAction::triggered, this, [this, hidden = hidden] {
            EventGrid& list = m_hooks.shownList();
            m_filter.addCellCondition(list, list.currentRow(), currentColumn(list), hidden);
        });
    }
    connect(find, &QAction::triggered, &filter.bar(), &FilterBar::focusText);
}

QAction* ListKeyActions::add(QWidget& host, const char* name, const char* text,
                             const QKeySequence& key)
{
    auto* action = new QAction(QString::fromUtf8(text), &host);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    // The key works while the host or a child of it has the focus; the constructor widens this for
    // listFilter alone.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    host.addAction(action);
    m_actions.append(action);
    return action;
}

void ListKeyActions::setTexts(const TextLookup& text)
{
    const std::pair<const char*, long> texts[] = {
        {"listCopy", 1713},     {"listCopyValue", 1714}, {"listCopyEvent", 8140},
        {"listShowOnly", 8141}, {"listHide", 8142},      {"listFilter", 8143},
    };
    for (const auto& [name, id] : texts) {
        const QString t = text ? text(id) : QString();
        // A null lookup or an empty resource text leaves the action's present text, so a missing
        // string never blanks an entry.
        if (QAction* a = action(QLatin1String(name)); a && !t.isEmpty())
            a->setText(t);
    }
}

// Null for a name that add was not given, so callers must check.
QAction* ListKeyActions::action(const QString& name) const
{
    for (QAction* a : m_actions) {
        if (a->objectName() == name)
            return a;
    }
    return nullptr;
}
