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

// Finds "<classId>" files in a folder (the component's resources/ folder).
// A file holds one "id<TAB>text" line per string, UTF-8; "\n", "\t" and
// "\\" in a text stand for a line break, a tab and a backslash. Lines
// starting with '#' and blank lines are skipped.
class FolderResourceFactory : public ResourceFactory
{
public:
    explicit FolderResourceFactory(QString folder) : m_folder(std::move(folder)) {}
    std::unique_ptr<ResourceComponent> create(const QString& classId) const override;

    // Parses the text of one table file; throws ComponentError on a line
    // that is neither blank, a comment nor "id<TAB>text".
    static QHash<long, QString> parse(const QByteArray& content);

private:
    QString m_folder;
};
