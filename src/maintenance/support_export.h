#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <functional>

class UserDialogs;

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

// The Support Export tool: appends the record of row and pairs to the
// support file under consolePath, then tells the user, in a message titled
// title, where it went (the string resources 1300 and 1301 around the path)
// or that it could not be written.
void runSupportExport(const std::array<QString, 9>& row,
                      const QList<QPair<QString, QString>>& pairs, const QString& consolePath,
                      const std::function<QString(long)>& text, UserDialogs& dialogs,
                      const QString& title);
