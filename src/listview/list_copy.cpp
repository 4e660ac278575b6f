#include "listview/list_copy.h"

#include "platform/grid.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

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
    connect(m_copy, &QAction::triggered, this, [this] { m_list.copySelection(); });
    connect(m_copyValue, &QAction::triggered, this, [this] {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(m_value);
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
}

void ListCopyActions::aimAt(int x, int y)
{
    m_value = m_list.cellTextAt(x, y);
    m_copyValue->setEnabled(!m_value.isEmpty());
}
