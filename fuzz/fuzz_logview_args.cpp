// logview's command line over any arguments. The input is the arguments
// after the program's name, one a line, then, after partSeparator, the
// bytes of the file "@records" names. No other "@" file is read: a name
// given to the fuzzer could be that of a device. The component it names by default
// is an empty file of the scratch folder (through the console's
// configuration file there), so that the parse goes past that check. The
// properties: parseInvocation ends, either with an Invocation or with a
// UsageError of one line, and an Invocation holds only values its options
// allow; the records file, read as export reads it, ends the same way.

#include "fuzz_support.h"

#include "command_line.h"

#include <QDir>
#include <QStringList>

#include <cstdlib>
#include <vector>

namespace
{

void setUp()
{
    // The configuration is read from $XDG_CONFIG_HOME/quor/logconsole.conf
    // once, at the first parse; the scratch folder holds the one to read.
    const QString& scratch = fuzz::scratchFolder();
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(scratch).constData(), 1);
    QDir(scratch).mkpath(QStringLiteral("quor"));
    fuzz::writeFile(scratch + QStringLiteral("/liblogviewer.so"), QByteArray());
    fuzz::writeFile(scratch + QStringLiteral("/quor/logconsole.conf"),
                    "[General]\nComponent=" + QFile::encodeName(scratch) + "/liblogviewer.so\n");
    fuzz::ensureApplication();
}

void checkInvocation(const Invocation& inv)
{
    if (inv.showHelp || inv.showVersion)
        return;
    using Command = Invocation::Command;
    FUZZ_CHECK(inv.command >= Command::None && inv.command <= Command::Tool, "allowed values",
               QStringLiteral("command %1").arg(int(inv.command)));
    FUZZ_CHECK(inv.limit >= -1 && inv.lines >= 0 && inv.row >= 0 && inv.runForMs >= 0,
               "allowed values",
               QStringLiteral("limit %1 lines %2 row %3 run-for %4")
                   .arg(inv.limit)
                   .arg(inv.lines)
                   .arg(inv.row)
                   .arg(inv.runForMs));
    FUZZ_CHECK(inv.searchIn >= 1 && inv.searchIn <= 11, "allowed values",
               QStringLiteral("in %1").arg(inv.searchIn));
    FUZZ_CHECK(inv.maxWaitMs > 0 && inv.maxWaitMs <= 86400 * 1000, "allowed values",
               QStringLiteral("max-wait %1 ms").arg(inv.maxWaitMs));
    FUZZ_CHECK(!inv.from.isValid() || !inv.to.isValid() || inv.from <= inv.to, "allowed values",
               QStringLiteral("from after to"));
    FUZZ_CHECK(!inv.since.isValid() || !inv.until.isValid() || inv.since <= inv.until,
               "allowed values", QStringLiteral("since after until"));
    FUZZ_CHECK(inv.command == Command::Show ? inv.row >= 1 : true, "allowed values",
               QStringLiteral("show row %1").arg(inv.row));
    FUZZ_CHECK(!inv.records.contains(QString()), "allowed values",
               QStringLiteral("an empty record key"));
    // A records file is read once the list is known, within its bounds:
    // here those of a list of 1000 events with keys of up to 20 bytes.
    if (!inv.recordsFile.isEmpty()) {
        RecordSelection fromFile;
        const RecordSelection::FileRead read = fromFile.addFile(inv.recordsFile, 1000, 41);
        FUZZ_CHECK(read.error.isEmpty() || !read.error.contains(QLatin1Char('\n')),
                   "usage error of one line", fuzz::shown(read.error));
        FUZZ_CHECK(!fromFile.contains(QString()), "allowed values",
                   QStringLiteral("an empty record key"));
    }
    for (const QString& band : inv.severities)
        FUZZ_CHECK(band == QLatin1String("high") || band == QLatin1String("medium") ||
                       band == QLatin1String("low") || band == QLatin1String("information"),
                   "allowed values", fuzz::shown(band));
    FUZZ_CHECK(!inv.console.componentPath.isEmpty(), "allowed values",
               QStringLiteral("no component"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CurrentInput input(data, size);
    static const bool ready = [] {
        setUp();
        return true;
    }();
    Q_UNUSED(ready);
    static const QString records = fuzz::scratchFolder() + QStringLiteral("/records");
    const std::vector<QByteArray> parts = fuzz::splitParts(data, size, 2);
    fuzz::writeFile(records, parts.size() > 1 ? parts[1] : QByteArray("1\n"));
    QStringList arguments{QStringLiteral("logview")};
    if (!parts[0].isEmpty())
        arguments += QString::fromUtf8(parts[0]).split(QLatin1Char('\n'));
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("@records"), QStringLiteral("\x01"));
        if (argument.contains(QLatin1Char('@')))
            return 0;
        argument.replace(QStringLiteral("\x01"), QLatin1Char('@') + records);
    }
    try {
        checkInvocation(parseInvocation(arguments, StartedAs{}));
    } catch (const UsageError& e) {
        FUZZ_CHECK(!e.message.isEmpty() && !e.message.contains(QLatin1Char('\n')),
                   "usage error of one line", fuzz::shown(e.message));
    }
    return 0;
}
