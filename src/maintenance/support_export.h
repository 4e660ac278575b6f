#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <array>

// One support record: the eight main values of the local list's row (by
// column position 1 to 8; a null string leaves its line out), the event's
// name/value pairs in order, and a line of 41 hyphens, each line ended by
// CR LF, in Windows-1252.
QByteArray supportRecord(const std::array<QString, 9>& row,
                         const QList<QPair<QString, QString>>& pairs);

// "<ConsolePath>/support.log"; "/support.log" for an empty ConsolePath.
QString supportFilePath(const QString& consolePath);

// Appends record to path, creating the file. False when it cannot be
// opened or written; nothing is then written.
bool appendSupportRecord(const QString& path, const QByteArray& record);
