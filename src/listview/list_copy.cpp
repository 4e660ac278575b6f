/*
 * Turns rows of an event list into clipboard text and wires the three copy entries of the list's
 * right-click menu. A release of the right button passes its point to aimAt, which stores the
 * clicked cell's text and enables or disables two of the entries; the triggered handlers run later
 * and use what is current then. "Copy Value" takes the stored text, while "Copy Event" asks the
 * list for its current row and builds the text anew.
 */
#include "listview/list_copy.h"

#include "platform/grid.h"
#include "platform/table_text.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QTableView>

namespace
{

void toClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

// The shown columns of a list, logical indexes in screen order.
QList<int> shownColumns(const EventGrid& list)
{
    const QHeaderView* header = list.view()->horizontalHeader();
    QList<int> shown;
    for (int visual = 0; visual < header->count(); ++visual) {
        // Going by visual position and mapping back to the logical index keeps columns the user
        // has dragged in the order seen: with logical column 2 moved to the front, the result
        // starts with 2.
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            shown.append(logical);
    }
    return shown;
}

} // namespace

QString cellCopyText(const EventGrid& list, DisplayRow row, int column)
{
    // Display rows count from 1 and columns from 0, so row equal to displayRowCount() is valid but
    // column equal to columnCount() is not.
    if (row < 1 || row > list.displayRowCount() || list.isGroupRow(row) || column < 0 ||
        column >= list.columnCount())
        return {};
    return list.cellText(row, column);
}

QString eventCopyText(const EventGrid& list, DisplayRow row,
                      const QList<QPair<QString, QString>>& pairs)
{
    if (row < 1 || row > list.displayRowCount() || list.isGroupRow(row))
        return {};
    QString text;
    for (int c : shownColumns(list))
        text += clipboardText(list.column(c).caption) + QStringLiteral(": ") +
                clipboardText(list.cellText(row, c)) + QLatin1Char('\n');
    // Without pairs the text ends after the last column's line, with no empty line behind it.
    if (!pairs.isEmpty()) {
        text += QLatin1Char('\n');
        for (const auto& [name, value] : pairs)
            text += clipboardText(name) + QStringLiteral(": ") + clipboardText(value) +
                    QLatin1Char('\n');
    }
    return text;
}

ListCopyActions::ListCopyActions(EventGrid& list, QMenu& menu, QObject* parent)
    : QObject(parent), m_list(list)
{
    if (!menu.isEmpty())
        menu.addSeparator();
    // Names without the tool prefix: the entries are no tool commands.
    m_copy = menu.addAction(QStringLiteral("Copy"));
    m_copy->setObjectName(QStringLiteral("listCopy"));
    m_copyValue = menu.addAction(QStringLiteral("Copy Value"));
    m_copyValue->setObjectName(QStringLiteral("listCopyValue"));
    m_copyEvent = menu.addAction(QStringLiteral("Copy Event"));
    m_copyEvent->setObjectName(QStringLiteral("listCopyEvent"));
    // The keys of the console's entries (ListKeyActions), shown here too;
    // here they count only while the menu itself has the keyboard.
    const std::pair<QAction*, QKeySequence> keys[] = {
        {m_copy, QKeySequence(QKeySequence::Copy)},
        {m_copyValue, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        {m_copyEvent, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
    };
    for (const auto& [action, key] : keys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    connect(m_copy, &QAction::triggered, this, [this] { m_list.copySelection(); });
    connect(m_copyValue, &QAction::triggered, this, [this] { toClipboard(m_value); });
    connect(m_copyEvent, &QAction::triggered, this, [this] {
        const DisplayRow row = m_list.currentRow();
        // Calling an empty std::function throws, so without a reader an empty list of the reader's
        // result type stands in.
        toClipboard(eventCopyText(m_list, row, m_pairs ? m_pairs(row) : decltype(m_pairs(row))()));
    });
    // The press before this release has made the row current (or kept the
    // range it fell in), so the menu acts on what was clicked.
    connect(&list, &EventGrid::mouseReleased, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
                if (button == Qt::RightButton)
                    aimAt(x, y);
            });
}

void ListCopyActions::setTexts(const TextLookup& text)
{
    m_copy->setText(text(1713));
    m_copyValue->setText(text(1714));
    m_copyEvent->setText(text(8140));
}

void ListCopyActions::aimAt(int x, int y)
{
    // The text is taken at the click and not when the entry is chosen, so a list that changes
    // while the menu is open does not alter what is copied.
    m_value = m_list.cellTextAt(x, y);
    m_copyValue->setEnabled(!m_value.isEmpty());
    const DisplayRow row = m_list.rowAt(x, y);
    m_copyEvent->setEnabled(row > 0 && !m_list.isGroupRow(row));
}
