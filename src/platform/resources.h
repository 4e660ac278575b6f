#pragma once

#include <QHash>
#include <QString>

#include <memory>

// One language's string table, as the console receives it through
// StringResources.
class ResourceComponent
{
public:
    virtual ~ResourceComponent() = default;
    // The text of id; the empty text for an id the table lacks.
    virtual QString GetResourceString(long id) const = 0;
    // The class identifier the table was created from.
    virtual QString classId() const = 0;
};

// Creates string tables by class identifier ("ORVA_LOG_RS" + locale +
// ".clsResources").
class ResourceFactory
{
public:
    virtual ~ResourceFactory() = default;
    // Null when no table of that class identifier exists or it cannot be read.
    virtual std::unique_ptr<ResourceComponent> create(const QString& classId) const = 0;
};

// A string table held in memory.
class StringTable : public ResourceComponent
{
public:
    StringTable(QString classId, QHash<long, QString> texts)
        : m_classId(std::move(classId)), m_texts(std::move(texts))
    {
    }
    QString GetResourceString(long id) const override { return m_texts.value(id); }
    QString classId() const override { return m_classId; }
    const QHash<long, QString>& texts() const { return m_texts; }

private:
    QString m_classId;
    QHash<long, QString> m_texts;
};
