#pragma once

#include <QObject>
#include <QString>

#include "platform/row_numbers.h"

#include <functional>
#include <optional>

class EventGrid;
class QDateTime;
class QPushButton;

// Following the new events of one list.
//
// Around each growth of the list (the local refresh, the database list read
// anew after its change check) the owner asks look() before and settle()
// after the rows came in:
// - by default the list stays still: the same selected and the same top
//   event (kept by the refresh itself, or here by event identifier for the
//   database list), and a bar over the rows counts the events that came
//   in, "‹n› new events, show"; a click on it selects the newest and
//   scrolls to it, and scrolling to the top by hand counts them as seen;
// - in the following mode, which the user turns on with the toggle beside
//   the bar, each growth moves the view and the selection to the newest
//   event. The mode is the user's: it is kept in the user's configuration
//   folder (followingFile()) and holds for every list and every start.
// Rows that came in carry the grid's arrival mark either way.
//
// Everything runs on the user-interface thread; nothing here reads the
// store, only the rows the list already holds.
class NewEventsFollower : public QObject
{
    Q_OBJECT
public:
    using TextLookup = std::function<QString(long)>;
    // The key that names the event at a data position across a new read.
    using KeyReader = std::function<QString(qint32 dataPosition)>;
    // keyOf: for a bound list, the key of an event (its rows move); empty
    // for an unbound list, whose data positions stay.
    NewEventsFollower(EventGrid& list, TextLookup text, KeyReader keyOf, QObject* parent);

    struct Look {
        bool following = false;
        bool newestCurrent = false;
        qint32 rows = 0;
        QString currentId;
        QString topId;
        QString newestId;
    };
    Look look() const;
    // The rows are in; follows or counts them, as above. A list that shrank
    // (cleared, or a table made anew) forgets its count and marks. arrived:
    // the number of events that came in, where the owner counted them in
    // the store (a database list shows only the first blocks of them);
    // otherwise they are counted among the rows the list holds.
    void settle(const Look& before, std::optional<qint32> arrived = std::nullopt);
    // A cleared list or a new search: the count and the marks go.
    void reset();
    // A list opened anew: as reset, and its next growth is its first fill,
    // which brings no new events.
    void startOver();

    // Writes the status panel's text for the list as it is now, through
    // the writer the owner set once (the console's status panel); the owner
    // calls it after each look at the store, unless a notice of its own
    // holds the panel.
    void setStatusWriter(std::function<void(const QString&)> writer)
    {
        m_status = std::move(writer);
    }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void refreshed();

    // Events counted in the bar; 0 while it is hidden.
    int pending() const { return m_pending; }
    QPushButton* bar() const { return m_bar; }
    // The toggle of the following mode: shown beside the bar, and by itself
    // while the mode is on, so that it can be turned off.
    QPushButton* followToggle() const { return m_toggle; }
    // The user's choice, as last saved; off when nothing was saved.
    static bool isFollowing();
    // Saves the choice for every list of this user (the toggle does).
    static void setFollowing(bool following);
    // The file the choice is kept in: "quor/logviewer.conf" in the user's
    // configuration folder.
    static QString followingFile();
    // The texts changed (after the resources load).
    void retranslate();
    // What a click on the bar does.
    void showNewest();

    // The status panel's text after a refresh: its time and the number of
    // events in the list ("Last refresh 14:03:27, 1,204 events"), with a
    // "+" when the list holds only the first rows of more.
    static QString statusText(const TextLookup& text, const QDateTime& when, qint32 events,
                              bool more = false);

private:
    QString identityOf(DisplayRow row) const;
    DataPosition newestPosition() const;
    DisplayRow rowOfIdentity(const QString& id) const;
    void updateBar();
    void placeBar();
    bool eventFilter(QObject* watched, QEvent* event) override;

    EventGrid& m_list;
    TextLookup m_text;
    KeyReader m_keyOf;
    QPushButton* m_bar;
    QPushButton* m_toggle;
    int m_pending = 0;
    bool m_primed = true;
    std::function<void(const QString&)> m_status;
    std::function<QDateTime()> m_clock;
};
