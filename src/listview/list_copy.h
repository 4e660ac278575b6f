#pragma once

#include "platform/row_numbers.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class EventGrid;
class QAction;
class QMenu;

// The name/value pairs of the event of a display row, in their order; none
// for a group row.
using ListPairsReader = std::function<QList<QPair<QString, QString>>(DisplayRow row)>;

// "Copy Event": the shown columns of a data row, one "caption: value" line
// each in screen order, then an empty line and one "name: value" line per
// pair. Empty for a group row or no row.
QString eventCopyText(const EventGrid& list, DisplayRow row,
                      const QList<QPair<QString, QString>>& pairs);
// The text of the data row's cell in a column (logical index); empty for a
// group row, no row or no column.
QString cellCopyText(const EventGrid& list, DisplayRow row, int column);

// "Copy", "Copy Value" and "Copy Event" in a list's right-click menu: the
// selected rows as tab-separated text with a header, the text of the one
// cell under the pointer, and the current event with its name/value pairs.
// The entries join the menu, after a separator when it has entries already;
// the list's unit shows the menu. They show the keys of the console's own
// entries for the same commands, and answer them only while the menu is
// open.
class ListCopyActions : public QObject
{
    Q_OBJECT
public:
    using TextLookup = std::function<QString(long)>;
    ListCopyActions(EventGrid& list, QMenu& menu, QObject* parent);

    // The entries' texts, strings 1713, 1714 and 8140.
    void setTexts(const TextLookup& text);
    // Where "Copy Event" reads the pairs; without a reader it copies the
    // shown values alone.
    void setPairsReader(ListPairsReader reader) { m_pairs = std::move(reader); }
    QAction* copyAction() const { return m_copy; }
    QAction* copyValueAction() const { return m_copyValue; }
    QAction* copyEventAction() const { return m_copyEvent; }
    // The cell "Copy Value" takes: the one under this point of the list.
    void aimAt(int x, int y);

private:
    EventGrid& m_list;
    QAction* m_copy;
    QAction* m_copyValue;
    QAction* m_copyEvent;
    QString m_value;
    ListPairsReader m_pairs;
};
