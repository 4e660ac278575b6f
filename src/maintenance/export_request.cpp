/*
 * Builds the command line of an export and reads the count from the line that reports its result.
 * exportRequestFor joins the user's choice with what the list shows, and exporterArguments spells
 * that request out, passing record keys inline or through a file. exporterFilterArguments turns a
 * filter into options of its own.
 */
#include "maintenance/export_request.h"

#include "search/event_filter.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace
{

// Beyond this the keys go into a file: Linux refuses a single argument of
// 128 KiB, and a command line that long helps nobody reading a process list.
constexpr qsizetype longestRecordsArgument = 16 * 1024;

} // namespace

// Folds runs of numbers into ranges: 3, 1, 2, 2, 7, 007, A become 1-3,7,007,A. Numbers come first
// in ascending order, the other keys after them in the order they first appeared.
QString compactRecordKeys(QStringList keys)
{
    QList<qint64> numbers;
    QStringList others;
    for (const QString& k : keys) {
        bool ok = false;
        const qint64 n = k.toLongLong(&ok);
        // Only a plain number is folded into a range: "007" names another
        // database key than "7".
        if (ok && n >= 0 && QString::number(n) == k)
            numbers.append(n);
        else
            others.append(k);
    }
    std::sort(numbers.begin(), numbers.end());
    // unique drops only neighbours, so it needs the sort. The loop below needs both: a repeated
    // number would break a run in two.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList parts;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers.at(j + 1) == numbers.at(j) + 1)
            ++j;
        parts.append(j == i ? QString::number(numbers.at(i))
                            : QStringLiteral("%1-%2").arg(numbers.at(i)).arg(numbers.at(j)));
        i = j + 1;
    }
    others.removeDuplicates();
    return (parts + others).join(QLatin1Char(','));
}

// Writes recordsFile only when the keys cannot go inline. On false, arguments is left as it was,
// though the file may already be created or partly written.
bool exporterArguments(const ExportRequest& request, const QString& recordsFile,
                       QStringList* arguments)
{
    QStringList args{QStringLiteral("export"),
                     QStringLiteral("--format"),
                     request.format == ExportFormat::Json ? QStringLiteral("json")
                                                          : QStringLiteral("csv"),
                     QStringLiteral("--out"),
                     request.file,
                     QStringLiteral("--progress")};
    if (!request.locale.isEmpty())
        args << QStringLiteral("--locale") << request.locale;
    args += request.listQuery;
    if (!request.recordKeys.isEmpty()) {
        // A key holding a comma or a blank would split in two: such keys go
        // one a line into the file, which keeps them whole.
        const bool plain = std::none_of(
            request.recordKeys.begin(), request.recordKeys.end(), [](const QString& k) {
                return k.contains(QRegularExpression(QStringLiteral("[,\\s]"))) ||
                       k.startsWith(QLatin1Char('@'));
            });
        const QString compact = compactRecordKeys(request.recordKeys);
        // The length counts after folding, so the keys 1 to 100000 still fit inline as one range.
        if (plain && compact.size() <= longestRecordsArgument) {
            args << QStringLiteral("--records") << compact;
        } else {
            QFile file(recordsFile);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            // The file gets the keys as they came, neither folded nor sorted.
            const QByteArray bytes = request.recordKeys.join(QLatin1Char('\n')).toUtf8() + '\n';
            // A short write or a failed flush, as on a full disk, must fail here, or the export
            // would run with part of the keys.
            if (file.write(bytes) != bytes.size() || !file.flush())
                return false;
            args << QStringLiteral("--records") << QLatin1Char('@') + recordsFile;
        }
    }
    *arguments = args;
    return true;
}

// Gives 12 for a line starting "Exported 12 events to ", and -1 for a line of another form.
int exportedCount(const QString& line)
{
    static const QRegularExpression pattern(QStringLiteral("^Exported (\\d+) events to "));
    const QRegularExpressionMatch m = pattern.match(line);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QStringList exporterFilterArguments(const EventFilter& filter)
{
    QStringList args;
    if (!filter.text.isEmpty())
        args << QStringLiteral("--filter") << filter.text;
    if (filter.hasSeverityCondition()) {
        QStringList shown;
        for (int band = 0; band < severityBandCount; ++band) {
            if (filter.severities[std::size_t(band)])
                shown << severityBandName(band);
        }
        args << QStringLiteral("--severity") << shown.join(QLatin1Char(','));
    }
    // Seconds are dropped: 10:15:40 goes out as 10:15.
    const QString minute = QStringLiteral("yyyy-MM-dd'T'HH:mm");
    if (filter.from.isValid())
        args << QStringLiteral("--since") << filter.from.toString(minute);
    if (filter.to.isValid())
        args << QStringLiteral("--until") << filter.to.toString(minute);
    return args;
}

// A database list is described by its query, a local one by the keys of its shown rows. A
// selection goes by its keys in both cases, and for a database the query goes along with them.
ExportRequest exportRequestFor(ExportRequest chosen, const ExportSource& source,
                               const QString& locale)
{
    ExportRequest request = std::move(chosen);
    request.listQuery = source.database ? source.listQuery : QStringList();
    if (request.scope == ExportScope::Selected)
        request.recordKeys = source.selectedKeys;
    else if (!source.database && source.shown > 0)
        request.recordKeys = source.shownKeys();
    request.locale = locale;
    return request;
}
