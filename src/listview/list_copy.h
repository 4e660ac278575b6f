#pragma once

#include <QObject>
#include <QString>

#include <functional>

class EventGrid;
class QAction;
class QMenu;

// "Copy" and "Copy Value" in a list's right-click menu: the selected rows
// as tab-separated text with a header, and the text of the one cell under
// the pointer. The two entries join the menu, after a separator when it has
// entries already; the list's unit shows the menu.
class ListCopyActions : public QObject
{
    Q_OBJECT
public:
    using TextLookup = std::function<QString(long)>;
    ListCopyActions(EventGrid& list, QMenu& menu, QObject* parent);

    // The entries' texts, strings 1713 and 1714.
    void setTexts(const TextLookup& text);
    QAction* copyAction() const { return m_copy; }
    QAction* copyValueAction() const { return m_copyValue; }
    // The cell "Copy Value" takes: the one under this point of the list.
    void aimAt(int x, int y);

private:
    EventGrid& m_list;
    QAction* m_copy;
    QAction* m_copyValue;
    QString m_value;
};
