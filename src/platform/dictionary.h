#pragma once

#include "platform/component_error.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// A dictionary of texts under text keys that keeps its entries in the order
// they were added. Keys compare exactly, character by character; callers
// that want lookups without regard to case store and look up upper-cased
// keys.
//
// Item() on a missing key adds that key with the empty value, the way the
// dictionaries the templates were written against behave: a lookup leaves a
// trace that a later walk of the keys shows. value() looks without adding.
//
// Not thread-safe. Held through std::shared_ptr where a host may keep a
// reference to one fill while the component replaces it with the next.
class Dictionary
{
public:
    // True when key has an entry.
    bool Exists(const QString& key) const { return m_index.contains(key); }

    // Appends an entry. Throws ComponentError 457 when key already has one;
    // the dictionary is then unchanged.
    void Add(const QString& key, QString value)
    {
        if (Exists(key))
            RuntimeError::raise(
                457, QStringLiteral(
                         "This key is already associated with an element of this collection"));
        m_index.insert(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
    }

    // Appends an entry unless key has one already; true when it was added.
    // One lookup, where Exists followed by Add takes three.
    bool addIfMissing(const QString& key, QString value)
    {
        const qsizetype before = m_index.size();
        std::size_t& slot = m_index[key];
        if (m_index.size() == before)
            return false;
        slot = m_entries.size();
        m_entries.emplace_back(key, std::move(value));
        return true;
    }

    // The value under key; a missing key is first added with the empty value.
    QString Item(const QString& key)
    {
        const auto it = m_index.constFind(key);
        if (it != m_index.constEnd())
            return m_entries[*it].second;
        Add(key, QString());
        return QString();
    }

    // The value under key, the empty text when there is none; adds nothing.
    QString value(const QString& key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? QString() : m_entries[*it].second;
    }

    // The keys in the order they were added.
    QStringList Keys() const
    {
        QStringList keys;
        keys.reserve(static_cast<qsizetype>(m_entries.size()));
        for (const auto& entry : m_entries)
            keys.append(entry.first);
        return keys;
    }

    // The entries in the order they were added.
    const std::vector<std::pair<QString, QString>>& entries() const { return m_entries; }

    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<std::pair<QString, QString>> m_entries;
    QHash<QString, std::size_t> m_index;
};
