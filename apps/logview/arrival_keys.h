#pragma once

#include <QSet>
#include <QString>

#include <algorithm>

// The event keys a tail on the database has printed, to tell a new event
// from one printed before each time the list is read anew. The list holds
// the newest events; one that has left it comes back only when newer ones
// are deleted, which the event database does not do (its old months go
// first). So once the keys outnumber a few lists' worth, those no longer in
// the list are forgotten, and the memory stays bounded however long the tail
// runs.
class ArrivalKeys
{
public:
    // True the first time key is given. Every key of the list is given once
    // a reading, new or not.
    bool arrived(const QString& key)
    {
        m_listed.insert(key);
        if (m_seen.contains(key))
            return false;
        m_seen.insert(key);
        return true;
    }

    // Ends one reading of the list. A reading of an empty list forgets
    // nothing: it may be one taken while the list is read anew.
    void endReading()
    {
        if (!m_listed.isEmpty() &&
            m_seen.size() > std::max<qsizetype>(4 * m_listed.size(), minimumKept))
            m_seen = m_listed;
        m_listed.clear();
    }

    qsizetype size() const { return m_seen.size(); }

    static constexpr qsizetype minimumKept = 1024;

private:
    QSet<QString> m_seen;
    QSet<QString> m_listed;
};
