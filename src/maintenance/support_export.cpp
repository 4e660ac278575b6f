/*
 * Turns one event into a block of text and appends it to a log file in the console's folder. The
 * export builds the path, encodes the record, appends it, and then shows a single message whose
 * text depends on whether the append succeeded. Failure travels back as a Boolean.
 */
#include "maintenance/support_export.h"

#include "platform/user_dialogs.h"

#include <QFile>
#include <QStringEncoder>

namespace
{

QByteArray ansi(const QString& text)
{
    // The converter may be absent from a Qt build. Latin-1 then stands in, and characters that
    // only Windows-1252 has, such as the euro sign, are lost.
    QStringEncoder encoder("windows-1252");
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

} // namespace

QByteArray supportRecord(const std::array<QString, 9>& row,
                         const QList<QPair<QString, QString>>& pairs)
{
    // Labels in the order of the record, with the column position each reads.
    static const std::pair<const char*, int> lines[] = {
        {"evtID", 2},          {"evtDateTime", 1}, {"evtType", 3},    {"evtCategory", 4},
        {"evtDescription", 5}, {"evtSeverity", 6}, {"evtSubject", 7}, {"evtName", 8}};
    QString text;
    for (const auto& [label, position] : lines) {
        const QString& value = row[static_cast<size_t>(position - 1)];
        // Only a null value drops its line; an empty one still prints its label.
        if (value.isNull())
            continue;
        text += QLatin1String(label) + QStringLiteral(" : ") + value + QStringLiteral("\r\n");
    }
    for (const auto& [name, value] : pairs)
        text += name + QStringLiteral(" : ") + value + QStringLiteral("\r\n");
    text += QString(41, QLatin1Char('-')) + QStringLiteral("\r\n");
    return ansi(text);
}

QString supportFilePath(const QString& consolePath)
{
    QString folder = consolePath;
    // "/data//" becomes "/data", while a lone "/" survives the loop and is cleared below, so the
    // result never starts with two slashes because of it.
    while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    if (folder == QLatin1String("/"))
        folder.clear();
    return folder + QStringLiteral("/support.log");
}

bool appendSupportRecord(const QString& path, const QByteArray& record)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // write() may only fill QFile's buffer, so flush() is needed for a full disk to count as a
    // failure.
    return f.write(record) == record.size() && f.flush();
}

void runSupportExport(const std::array<QString, 9>& row,
                      const QList<QPair<QString, QString>>& pairs, const QString& consolePath,
                      const std::function<QString(long)>& text, UserDialogs& dialogs,
                      const QString& title)
{
    const QString path = supportFilePath(consolePath);
    const bool written = appendSupportRecord(path, supportRecord(row, pairs));
    const QString crlf = QStringLiteral("\r\n");
    QString message = text(1300) + crlf + crlf + path + crlf + crlf + text(1301);
    if (!written)
        message = QStringLiteral("The support file %1 could not be written.").arg(path);
    dialogs.showMessage(title, message);
}
