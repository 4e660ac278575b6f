#pragma once

#include <QObject>
#include <QString>

#include <functional>

class EventGrid;
class QAction;
class QMenu;

// "Copy" and "Copy Value" in a list's right-click menu: the selected rows
// as tab-separated text with a header, and the text of the one cell under
// the pointer. Given a menu, the two entries join it (after a separator);
// given none, the list gets a menu of its own that opens over its data rows.
class ListCopyActions : public QObject
{
    Q_OBJECT
public:
    using TextLookup = std::function<QString(long)>;
    ListCopyActions(EventGrid& list, QMenu* menu, QObject* parent);

    // The entries' texts, strings 1713 and 1714.
    void setTexts(const TextLookup& text);
    QAction* copyAction() const { return m_copy; }
    QAction* copyValueAction() const { return m_copyValue; }
    // The menu of its own; null when the entries joined another.
    QMenu* ownMenu() const { return m_ownMenu; }
    // The cell "Copy Value" takes: the one under this point of the list.
    void aimAt(int x, int y);

private:
    EventGrid& m_list;
    QMenu* m_ownMenu = nullptr;
    QAction* m_copy;
    QAction* m_copyValue;
    QString m_value;
};
