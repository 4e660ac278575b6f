#pragma once

#include "platform/resources.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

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
