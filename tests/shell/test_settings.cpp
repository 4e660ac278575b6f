/*
 * Drives SettingsStore against real files in a test folder: a registry export text that stands for
 * the machine store, and options.ini in the component's folder. A typical test writes a file,
 * makes a store on it, reads or writes through the store, and then compares typed values, notices
 * and raw file bytes. ReadSettings fills caller-owned targets in order and stops at the first
 * conversion that throws, so results are collected in a struct preset to impossible values. The
 * write tests insist on byte equality, because encoding, line ends, comments, file mode and links
 * have to survive a change.
 */
#include "component_fixture.h"

#include "listview/component_timer.h"
#include "platform/component_error.h"
#include "platform/profile.h"
#include "shell/settings_store.h"

#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Collects what one ReadSettings call delivered. The numeric fields start at values no setting can
// yield, so a test can tell a target that was set to its default from one the read did not reach.
struct ReadResult {
    QString ConsolePath, LogPath, DSN, UID, PWD;
    // The number -7 has to survive the trip through storeTypeFromNumber and storeTypeNumber,
    // because the failing cases compare against it to show that Type was left alone.
    StoreType Type = storeTypeFromNumber(-7);
    qint16 MaxRead = -7;
    // An interval cannot be negative, so -1 means the setter was not called or its check threw.
    int timer1 = -1, timer2 = -1, timer3 = -1;
    QStringList lines;
    QString error; // "number - description" of a failure
};

// Runs ReadSettings with each target bound to a field of a local result. A ComponentError is
// turned into text instead of passed on, and the fields filled before it keep their values, which
// lets tests check how far the read came. The setDatabaseTimeout target stays unset here, so
// ReadSettings has to cope without it.
ReadResult readSettings(SettingsStore& store)
{
    ReadResult r;
    SettingsTargets into;
    into.ConsolePath = &r.ConsolePath;
    into.LogPath = &r.LogPath;
    into.Type = &r.Type;
    into.DSN = &r.DSN;
    into.UID = &r.UID;
    into.PWD = &r.PWD;
    into.MaxRead = &r.MaxRead;
    // The check comes before the assignment: when it throws, timer1 stays at -1 and the exception
    // ends the read, as with a Refresh of 65.536 seconds.
    into.setTimer1Interval = [&](int ms) {
        checkTimerInterval(ms);
        r.timer1 = ms;
    };
    into.setTimer2Interval = [&](int ms) {
        checkTimerInterval(ms);
        r.timer2 = ms;
    };
    into.setTimer3Interval = [&](int ms) {
        checkTimerInterval(ms);
        r.timer3 = ms;
    };
    try {
        store.ReadSettings(into, [&](const QString& l) { r.lines << l; });
    } catch (const ComponentError& e) {
        // Gives texts such as "13 - Type mismatch"; the tables below compare against this exact
        // form, and an empty string means success.
        r.error = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
    }
    return r;
}

} // namespace

// Adds a store factory and a raw file reader to the shared fixture, which supplies the machine
// store, the temporary folder and the file writers.
class SettingsTest : public ComponentTest
{
protected:
    // Makes a new SettingsStore over the fixture's one machine store. Tests call it after writing
    // their files, so the store starts from the content under test.
    SettingsStore store() { return SettingsStore(*machine, componentPath()); }

    // Returns a marker text when the file cannot be opened, so a missing file is not mistaken for
    // an empty one. The empty store test depends on this, as it expects zero bytes.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
};

TEST_F(SettingsTest, WithoutAnyFileEverySettingHasItsDefault)
{
    SettingsStore s = store();
    const ReadResult r = readSettings(s);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.Type, StoreType::Local);
    EXPECT_EQ(r.MaxRead, 10000);
    EXPECT_EQ(r.timer2, 5000);
    EXPECT_EQ(r.timer3, 60000);
    EXPECT_EQ(r.timer1, 5000);
    EXPECT_EQ(r.LogPath, QString());
    // The log file line is reported even when the path is empty, and with no file at all it is the
    // only line.
    EXPECT_EQ(r.lines, QStringList{"Using log file - "});
    // A key that is not there gives back the caller's default unchanged, whether that is "1" or an
    // empty string.
    EXPECT_EQ(s.ReadIni("General", "Resort", "1"), QStringLiteral("1"));
    EXPECT_EQ(s.ReadIni("Confirm", "DELETELOGS", ""), QString());
}

// Type may be stored as a string or as a dword, and both go through the same conversion. Blanks
// around the digits are accepted, and 0 gives the same result as a missing value, store 1. The
// dword 00010000 is 65536, which does not fit in 16 bits, so it fails with an overflow.
TEST_F(SettingsTest, StoreTypeOfEitherKindSelectsTheStore)
{
    const struct {
        const char* name;
        const char* stored;
        qint16 type;
        const char* error;
    } cases[] = {
        {"string 2", "\"Type\"=\"2\"", 2, ""},
        {"number 2", "\"Type\"=dword:00000002", 2, ""},
        {"number 0", "\"Type\"=dword:00000000", 1, ""},
        {"missing", "", 1, ""},
        {"string with blanks", "\"Type\"=\" 2 \"", 2, ""},
        {"not a number", "\"Type\"=\"local\"", -7, "13 - Type mismatch"},
        {"too big", "\"Type\"=dword:00010000", -7, "6 - Overflow"},
    };
    for (const auto& c : cases) {
        // The text has no version header, and the store reads it all the same. The "missing" case
        // leaves just an empty line in place of the value.
        writeMachineStore(QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n") +
                          c.stored + "\n\"DSN\"=\"events\"\n");
        SettingsStore s = store();
        const ReadResult r = readSettings(s);
        EXPECT_EQ(storeTypeNumber(r.Type), c.type) << c.name;
        EXPECT_EQ(r.error, QLatin1String(c.error)) << c.name;
        // A failing conversion ends the read: nothing after it is taken.
        EXPECT_EQ(r.DSN, *c.error ? QString() : QStringLiteral("events")) << c.name;
    }
}

// Refresh is given in seconds and reaches the timer in milliseconds. 0.0025 s is 2.5 ms and
// becomes 2, while 0.0035 s is 3.5 ms and becomes 4. The largest interval taken is 65535 ms. An
// empty value is a type mismatch, not a missing key, so it does not fall back to the default.
TEST_F(SettingsTest, IntervalsAreSecondsRoundedToWholeMilliseconds)
{
    const struct {
        const char* refresh;
        int ms;
        const char* error;
    } cases[] = {
        {"0.5", 500, ""},
        {"0", 0, ""},
        {"65.535", 65535, ""},
        {"0.0025", 2, ""}, // a half rounds to even
        {"0.0035", 4, ""},
        {"65.536", -1, "380 - Invalid property value"},
        {"-1", -1, "380 - Invalid property value"},
        {"soon", -1, "13 - Type mismatch"},
        {"", -1, "13 - Type mismatch"},
    };
    for (const auto& c : cases) {
        writeOptions(QByteArray("[General]\nRefresh=") + c.refresh + "\n");
        SettingsStore s = store();
        const ReadResult r = readSettings(s);
        EXPECT_EQ(r.timer1, c.ms) << c.refresh;
        EXPECT_EQ(r.error, QLatin1String(c.error)) << c.refresh;
        // The log file line comes only after the intervals were accepted, so there are no lines
        // exactly when an error is expected.
        EXPECT_EQ(r.lines.isEmpty(), *c.error != 0) << c.refresh;
    }
}

// 40000 is above 32767, the top of a signed 16-bit number. Unlike a negative window, which is
// replaced by the default, this ends the read, so timer2 still holds its preset -1.
TEST_F(SettingsTest, WindowSizeOutsideSixteenBitsOverflows)
{
    writeOptions("[General]\nMaxRead=40000\nODBCCheck=2\n");
    SettingsStore s = store();
    const ReadResult r = readSettings(s);
    EXPECT_EQ(r.error, QStringLiteral("6 - Overflow"));
    EXPECT_EQ(r.timer2, -1);
}

// A value the component can read but not use as written takes the default,
// says so in one line naming it, and the settings after it are still read.
TEST_F(SettingsTest, ANegativeWindowOrAnUnusableTimeoutTakesTheDefaultAndSaysSo)
{
    // One options line with the results it should give. A null note means that the value is taken
    // without remark; otherwise %1 in the note is replaced by the path of options.ini.
    struct Case {
        const char* line;
        qint16 maxRead;
        int timeout;
        const char* note; // the line's end, after "[General] KEY=VALUE in <file> "
    } cases[] = {
        {"MaxRead=-5", 10000, 15,
         "MaxRead=-5 in %1 is below 0; the window of 10000 records is used."},
        {"MaxRead=-32768", 10000, 15,
         "MaxRead=-32768 in %1 is below 0; the window of 10000 records is used."},
        {"ODBCTimeout=-1", 10000, 15,
         "ODBCTimeout=-1 in %1 is not a number of seconds of 0 or more; 15 seconds are used."},
        {"ODBCTimeout=abc", 10000, 15,
         "ODBCTimeout=abc in %1 is not a number of seconds of 0 or more; 15 seconds are used."},
        {"ODBCTimeout=7200", 10000, 3600,
         "ODBCTimeout=7200 in %1 is more than 3600 seconds; 3600 seconds are used."},
        {"ODBCTimeout=2.5", 10000, 3, nullptr},
        {"MaxRead=0", 0, 15, nullptr},
    };
    // The values fall into three groups. Negative or unreadable ones take the default, 7200 is cut
    // to the limit of 3600 instead of falling back to 15, and 0 records is a valid window. -32768
    // still fits in 16 bits, so it counts as negative and not as an overflow. A timeout of 2.5
    // becomes 3, unlike the 2.5 ms interval that rounds to 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        writeOptions(QByteArray("[General]\n") + c.line + "\nRefresh=2\n");
        SettingsStore s = store();
        int timeout = -1;
        ReadResult r;
        {
            // The targets are set up here because readSettings passes no setDatabaseTimeout.
            // Nothing is caught either, so a ComponentError would fail the test at once.
            SettingsTargets into;
            into.ConsolePath = &r.ConsolePath;
            into.LogPath = &r.LogPath;
            into.Type = &r.Type;
            into.DSN = &r.DSN;
            into.UID = &r.UID;
            into.PWD = &r.PWD;
            into.MaxRead = &r.MaxRead;
            into.setTimer1Interval = [&](int ms) { r.timer1 = ms; };
            into.setTimer2Interval = [&](int ms) { r.timer2 = ms; };
            into.setTimer3Interval = [&](int ms) { r.timer3 = ms; };
            into.setDatabaseTimeout = [&](int seconds) { timeout = seconds; };
            s.ReadSettings(into, [&](const QString& l) { r.lines << l; });
        }
        EXPECT_EQ(r.MaxRead, c.maxRead);
        EXPECT_EQ(timeout, c.timeout);
        EXPECT_EQ(r.timer1, 2000) << "the settings after it are read";
        QStringList expected;
        // The notice has to come before the log file line, since the two lists are compared in
        // order.
        if (c.note)
            expected << QStringLiteral("[General] ") +
                            QString::fromLatin1(c.note).arg(componentPath("options.ini"));
        expected << QStringLiteral("Using log file - ");
        EXPECT_EQ(r.lines, expected);
    }
}

// Enabled and running are separate states. With interval 0 the timer stays idle although it is
// enabled, and it starts as soon as a positive interval is set, with no second setEnabled call.
TEST_F(SettingsTest, ATimerWithIntervalZeroNeverFires)
{
    ComponentTimer t;
    t.setInterval(0);
    t.setEnabled(true);
    EXPECT_FALSE(t.isRunning());
    t.setInterval(500);
    EXPECT_TRUE(t.isRunning());
    t.setEnabled(false);
    EXPECT_FALSE(t.isRunning());
    // 65536 is one above the largest interval. The check has to come before the change, so the
    // earlier 500 is still in place after the exception.
    EXPECT_THROW(t.setInterval(65536), ComponentError);
    EXPECT_EQ(t.interval(), 500);
}

// Section and key names match without regard to case, blanks around key and value are dropped, and
// one pair of enclosing quotes is removed. A value of 1500 characters comes back cut to 1023. A
// key counts only inside its own section, so evtOS under Columns is not found under General.
TEST_F(SettingsTest, OptionsFileReadsAsTheProfileCallsDo)
{
    writeOptions("; written by hand\n[general]\n  maxread = \"250\"  \nLong=" +
                 QByteArray(1500, 'x') + "\n[Columns]\nevtOS=1\n");
    SettingsStore s = store();
    EXPECT_EQ(s.ReadIni("General", "MaxRead", "10000"), QStringLiteral("250"));
    EXPECT_EQ(s.ReadIni("General", "Long", "").size(), 1023);
    EXPECT_EQ(s.ReadIni("General", "evtOS", "0"), QStringLiteral("0"));
    EXPECT_EQ(s.ReadIni("Columns", "evtOS", "0"), QStringLiteral("1"));
}

// WriteIni returns the value it wrote. A key that exists is changed where it stands, a new key
// goes after the last line of its section and before the blank line that follows, and a new
// section is added at the end after a blank line.
TEST_F(SettingsTest, WriteIniChangesOneKeyAndKeepsTheRest)
{
    writeOptions("; keep me\n[General]\nRefresh=2\n\n[Columns]\nevtOS=1\n");
    SettingsStore s = store();
    EXPECT_EQ(s.WriteIni("Confirm", "DELETELOGS", "N"), QStringLiteral("N"));
    EXPECT_EQ(s.WriteIni("General", "Refresh", "3"), QStringLiteral("3"));
    EXPECT_EQ(s.WriteIni("General", "Resort", "0"), QStringLiteral("0"));

    QFile f(componentPath("options.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("; keep me\n[General]\nRefresh=3\nResort=0\n\n"
                                      "[Columns]\nevtOS=1\n\n[Confirm]\nDELETELOGS=N\n"));
}

TEST_F(SettingsTest, WriteIniReportsAFolderItCannotWrite)
{
    // The folder does not exist, so no file can be made there. WriteIni reports this with an empty
    // string instead of an exception, and callers have to compare the result with what they
    // passed.
    SettingsStore s(*machine, dir.filePath("no/such/folder"));
    EXPECT_EQ(s.WriteIni("Confirm", "CLEARLOGS", "N"), QString());
}

// A string stored as hex is read as UTF-16, low byte first, and ends at its first zero unit, so
// whatever follows that unit is dropped. The hex(2) kind comes back with its percent signs
// unexpanded. Plain binary data yields an invalid QVariant, just as a missing key does. Key and
// value names match without regard to case, and \" inside a quoted value is read as a quote.
TEST_F(SettingsTest, MachineStoreKeepsKindsAndStopsAStringAtItsZero)
{
    writeMachineStore("Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n"
                      "\"ConsolePath\"=hex(1):2f,00,6f,00,00,00,78,00,00,00\n"
                      "\"Home\"=hex(2):25,00,48,00,25,00,00,00\n"
                      "\"Blob\"=hex:01,02\n"
                      "\"LogPath\"=\"/srv/log \\\"a\\\"\"\n");
    SettingsStore s = store();
    EXPECT_EQ(s.ReadRegValue("SOFTWARE\\Quor", "ConsolePath"), QVariant(QStringLiteral("/o")));
    EXPECT_EQ(s.ReadRegValue("SOFTWARE\\Quor", "Home"), QVariant(QStringLiteral("%H%")));
    EXPECT_FALSE(s.ReadRegValue("SOFTWARE\\Quor", "Blob").isValid());
    EXPECT_EQ(s.ReadRegValue("software\\quor", "logpath"),
              QVariant(QStringLiteral("/srv/log \"a\"")));
    EXPECT_FALSE(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "Type").isValid());
}

// The last argument of WriteRegValue picks the stored kind: 1 writes a quoted string and 4 a
// dword. Writing does not create the key, so CreateRegKey has to come first.
TEST_F(SettingsTest, RegistryWritesReplaceTheKindAndKeepEverythingElse)
{
    writeMachineStore("Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"/l\"\n");
    SettingsStore s = store();
    s.WriteRegValue("SOFTWARE\\Quor\\LogViewer", "Type", "2", 1); // key missing: nothing
    EXPECT_FALSE(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "Type").isValid());

    s.CreateRegKey("SOFTWARE\\Quor\\LogViewer");
    s.WriteRegValue("SOFTWARE\\Quor\\LogViewer", "Type", 2u, 4);
    EXPECT_EQ(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "Type"), QVariant(2u));
    // Changes the dword written above to a string under the same name. The file comparison at the
    // end shows that one Type line remains, not one for each kind.
    s.WriteRegValue("SOFTWARE\\Quor\\LogViewer", "Type", "2", 1);
    s.WriteRegValue("SOFTWARE\\Quor\\LogViewer", "DSN", "x", 3); // unknown kind: nothing
    EXPECT_EQ(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "Type"), QVariant(QStringLiteral("2")));
    EXPECT_FALSE(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "DSN").isValid());

    QFile f(machine->path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The new key goes after the existing ones, separated by a blank line, and the header and the
    // LogPath line are unchanged.
    EXPECT_EQ(f.readAll(), QByteArray("Windows Registry Editor Version 5.00\n\n"
                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"/l\"\n\n"
                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                                      "\"Type\"=\"2\"\n"));
}

TEST_F(SettingsTest, MachineStoreFilesInOtherEncodingsReadAndKeepTheirText)
{
    // UTF-16 with a byte order mark, as registry exports are written.
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\r\n"
                                        "\"LogPath\"=\"/srv/Journ\u00e9e/QUOR_LOG.DBF\"\r\n");
    // The bytes are put together by hand: the mark FF FE first, then the low byte of each unit
    // before its high byte.
    QByteArray utf16("\xFF\xFE", 2);
    for (const QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() & 0xFF));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    writeMachineStore(utf16);
    SettingsStore s = store();
    EXPECT_EQ(s.ReadRegValue("SOFTWARE\\Quor", "LogPath"),
              QVariant(QStringLiteral("/srv/Journ\u00e9e/QUOR_LOG.DBF")));

    // A single-byte file keeps its other values through a write.
    writeMachineStore("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Note\"=\"caf\xe9\"\n");
    // The byte E9 followed by a quote is not valid UTF-8, so the store has to treat the file as
    // single-byte text. Adding DSN must not turn the Note value into something else.
    s.WriteRegValue("SOFTWARE\\Quor\\LogViewer", "DSN", "events", 1);
    EXPECT_EQ(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "Note"),
              QVariant(QStringLiteral("caf\u00e9")));
    // A value with a line break is refused rather than split over lines.
    s.WriteRegValue("SOFTWARE\\Quor\\LogViewer", "DSN", "a\nb", 1);
    EXPECT_EQ(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "DSN"),
              QVariant(QStringLiteral("events")));
}

namespace
{

// A machine store text in one of the forms administrators keep the file in.
struct StoreForm {
    const char* name;
    QByteArray (*encode)(const QString& text);
};

// Puts the byte order mark first and then writes each 16-bit unit in the chosen order. U+00E9
// becomes E9 00 in little endian and 00 E9 in big endian. It works on units and not on characters,
// so a surrogate pair is written as its two halves.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const QChar c : text) {
        const char low = static_cast<char>(c.unicode() & 0xFF);
        const char high = static_cast<char>(c.unicode() >> 8);
        out.append(littleEndian ? low : high);
        out.append(littleEndian ? high : low);
    }
    return out;
}

// Takes the text by value because replace changes it in place. The text must use bare LF, since an
// existing CR LF would become CR CR LF.
QByteArray withCrLf(QString text)
{
    return text.replace(QLatin1String("\n"), QLatin1String("\r\n")).toUtf8();
}

// Each encoder expects LF text that ends in a line end. The marked UTF-8 form cuts off that last
// character to get a file without a final line end. toLatin1 is enough for the Windows-1252 form,
// as the two encodings agree on the characters in kStoreText.
const StoreForm kStoreForms[] = {
    {"UTF-16LE, CR LF",
     [](const QString& t) { return utf16(QString(t).replace("\n", "\r\n"), true); }},
    {"UTF-16BE, CR LF",
     [](const QString& t) { return utf16(QString(t).replace("\n", "\r\n"), false); }},
    {"UTF-8, CR LF", [](const QString& t) { return withCrLf(t); }},
    {"UTF-8 with a mark, no last line end",
     [](const QString& t) { return "\xEF\xBB\xBF" + t.chopped(1).toUtf8(); }},
    {"Windows-1252", [](const QString& t) { return t.toLatin1(); }},
};

// The accented letter gives different bytes in the UTF-16, UTF-8 and single-byte forms, so a
// change of encoding shows up in the comparison. The comment line checks that text which is not a
// value is kept too.
const QString kStoreText = QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                          "; kept by hand\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n"
                                          "\"LogPath\"=\"/srv/Journ\u00e9e/QUOR_LOG.DBF\"\n\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                                          "\"Type\"=dword:00000001\n"
                                          "\"DSN\"=\"caf\u00e9\"\n");

} // namespace

TEST_F(SettingsTest, AStoreFileKeepsItsEncodingAndLineEndsThroughAChange)
{
    // The second argument of WriteStoreChoice is the choice read earlier, and values equal to it
    // are left alone. That is why DSN keeps its line when only the store type changes.
    for (const StoreForm& form : kStoreForms) {
        const QByteArray before = form.encode(kStoreText);
        writeMachineStore(before);
        SettingsStore s = store();
        QStringList lines;
        const StoreChoice read{StoreType::Local, QStringLiteral("caf\u00e9")};

        // The same choice: not a byte written.
        s.WriteStoreChoice(read, &read, [&](const QString& l) { lines << l; });
        EXPECT_EQ(readFile(machine->path()), before) << form.name;

        // A new choice: the one line changes, in the file's own form.
        s.WriteStoreChoice({StoreType::Database, QStringLiteral("caf\u00e9")}, &read,
                           [&](const QString& l) { lines << l; });
        // The expected file is built as text and then passed through the same encoder, so a lost
        // mark, a different line end or an added last line end would make the bytes differ.
        QString after = kStoreText;
        after.replace(QStringLiteral("\"Type\"=dword:00000001"), QStringLiteral("\"Type\"=\"2\""));
        EXPECT_EQ(readFile(machine->path()), form.encode(after)) << form.name;
        EXPECT_EQ(s.ReadRegValue(SettingsKeys::viewerKey, "DSN"),
                  QVariant(QStringLiteral("caf\u00e9")))
            << form.name;
        EXPECT_TRUE(lines.isEmpty()) << form.name;
    }
}

TEST_F(SettingsTest, AFileThatIsNoRegistryExportIsNeverWritten)
{
    // The generator has a fixed seed and the standard defines its output, so the noise is the same
    // on each run and a failure can be repeated.
    std::mt19937 random(20261225);
    QByteArray noise(4096, '\0');
    for (char& b : noise)
        b = static_cast<char>(random() & 0xFF);
    // The second case has the right key line but a value line that is not in export syntax, so a
    // matching key alone does not make a file writable. The third loses its first two bytes, the
    // mark, and with it the sign that it is UTF-16.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"random bytes", noise},
        {"another program's settings", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                                       "Type = 2\n"},
        {"UTF-16 without its mark", utf16(kStoreText, true).mid(2)},
    };
    for (const auto& c : cases) {
        writeMachineStore(c.content);
        SettingsStore s = store();
        QStringList lines;
        // No earlier choice is passed, so an untouched file cannot be explained by the new choice
        // being equal to the old one. The refusal has to show as exactly one line naming the file.
        s.WriteStoreChoice({StoreType::Database, QStringLiteral("events")}, nullptr,
                           [&](const QString& l) { lines << l; });
        EXPECT_EQ(readFile(machine->path()), c.content) << c.name;
        EXPECT_EQ(lines, QStringList{QStringLiteral("The machine store %1 is not a registry "
                                                    "export file; the store choice was not "
                                                    "written to it.")
                                         .arg(machine->path())})
            << c.name;
    }
}

TEST_F(SettingsTest, AnEmptyStoreStaysEmptyUntilTheUserChoosesAStore)
{
    writeMachineStore("");
    SettingsStore s = store();
    const ReadResult r = readSettings(s);
    ASSERT_EQ(r.Type, StoreType::Local);
    const StoreChoice read{r.Type, r.DSN};
    // Local with an empty source is what the empty file was read as, so nothing differs and the
    // file stays at zero bytes. The empty callback shows that a caller may leave out the notices.
    s.WriteStoreChoice(read, &read, {});
    EXPECT_EQ(readFile(machine->path()), QByteArray());

    s.WriteStoreChoice({StoreType::Database, QStringLiteral("events")}, &read, {});
    // Both values differ from the earlier choice, so the key is created with both, DSN before
    // Type. No version header is added to a file that had none.
    EXPECT_EQ(readFile(machine->path()),
              QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                         "\"DSN\"=\"events\"\n\"Type\"=\"2\"\n"));
}

TEST_F(SettingsTest, ARewriteKeepsOwnerGroupModeAndALinkToTheFile)
{
    // A group the file can be given to: any as root, else one of ours.
    gid_t other = 0;
    if (::geteuid() == 0) {
        other = 65534;
    } else {
        gid_t groups[64];
        // getgroups returns -1 on failure, also when there are more than 64 groups. The loop then
        // does not run, other stays 0 and the test is skipped.
        const int n = ::getgroups(64, groups);
        for (int i = 0; i < n; ++i) {
            if (groups[i] != ::getegid())
                other = groups[i];
        }
        if (other == 0)
            GTEST_SKIP() << "no second group to give the file to";
    }
    const QString real = dir.filePath(QStringLiteral("etc/registry.reg"));
    QDir().mkpath(QFileInfo(real).absolutePath());
    writeFile(real, kStoreText.toUtf8());
    // An owner of -1 tells chown to leave the owner as it is, so only the group changes.
    ASSERT_EQ(::chown(QFile::encodeName(real).constData(), uid_t(-1), other), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    // QFile::link fails if something already has that name, so any file at the store's path is
    // removed first. From here on the store reaches the real file only through the link.
    QFile::remove(machine->path());
    ASSERT_TRUE(QFile::link(real, machine->path()));
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &before), 0);

    SettingsStore s = store();
    const StoreChoice read{StoreType::Local, QStringLiteral("caf\u00e9")};
    s.WriteStoreChoice(read, &read, {});
    struct stat same = {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino) << "nothing changed, yet the file was replaced";

    // The old file held open keeps its inode from being handed out again.
    QFile old(real);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    s.WriteStoreChoice({StoreType::Database, QStringLiteral("events")}, &read, {});
    // The handle opened before the write still shows the old text. This, together with the new
    // inode number, proves that a new file was renamed over the old one, so a reader cannot see a
    // half-written file.
    EXPECT_EQ(old.readAll(), kStoreText.toUtf8()) << "the old file was changed in place";
    struct stat after = {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not renamed over";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, other);
    // The mask removes the file type bits from st_mode and leaves only the permission bits to
    // compare with 0640.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_TRUE(QFileInfo(machine->path()).isSymLink());
    EXPECT_EQ(s.ReadRegValue(SettingsKeys::viewerKey, "DSN"), QVariant(QStringLiteral("events")));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(real).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("registry.reg")});
}

namespace
{

// A machine store whose every value the tests compare before and after a
// write: the console's folder, the log path, the store type and the source.
const QStringList kCheckedValues = {QStringLiteral("ConsolePath"), QStringLiteral("LogPath"),
                                    QStringLiteral("Type"), QStringLiteral("DSN"),
                                    QStringLiteral("Blob")};

// Shows the checked values as one line, such as Type=1 DSN="events" Blob=-. Strings are quoted and
// numbers are not, so a change of kind is visible, and "-" stands for a value that is missing or
// cannot be read. The first two names are looked up under quorKey, the others under viewerKey.
QString valuesOf(const SettingsStore& s)
{
    QStringList shown;
    for (const QString& name : kCheckedValues) {
        const QString key = name == QLatin1String("ConsolePath") || name == QLatin1String("LogPath")
                                ? SettingsKeys::quorKey
                                : SettingsKeys::viewerKey;
        const QVariant v = s.ReadRegValue(key, name);
        shown << name + QLatin1Char('=') +
                     (!v.isValid() ? QStringLiteral("-")
                      : v.typeId() == QMetaType::QString
                          ? QLatin1Char('"') + v.toString() + QLatin1Char('"')
                          : QString::number(v.toUInt()));
    }
    return shown.join(QLatin1Char(' '));
}

QByteArray utf16le(const QString& text)
{
    return utf16(text, true);
}

} // namespace

TEST_F(SettingsTest, AStoreChoiceWrittenToFilesOtherToolsLeftReadsBack)
{
    // Ends without a line end so that each case can add its own, including a one-byte one that
    // does not fit UTF-16.
    const QString quor = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\r\n"
                                        "\"LogPath\"=\"/srv/Journ\u00e9e/QUOR_LOG.DBF\"\r\n\r\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\r\n"
                                        "\"Type\"=dword:00000001");
    // In the second case the search starts at 40 to pass the blank line after the 36-character
    // header, so the text is cut after LogPath and has no viewer key. The two hex cases check that
    // a trailing backslash does not swallow the new DSN line or the next key. In the Windows-1252
    // case, replacing the old DSN leaves only C9 92, which is also valid UTF-8; the added comment
    // line holds bytes that are not, so LogPath still reads the same.
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
        const char* values; // after the store choice {Database, "events"}
    } cases[] = {
        {"UTF-16 export given a one-byte line end (echo >>)", utf16le(quor) + "\n",
         utf16le(quor + "\r\n\"DSN\"=\"events\"\r\n"),
         "ConsolePath=- LogPath=\"/srv/Journ\u00e9e/QUOR_LOG.DBF\" Type=1 DSN=\"events\" "
         "Blob=-"},
        {"the same, the viewer's key added to it",
         utf16le(quor.left(quor.indexOf("\r\n\r\n[H", 40))) + "\n",
         utf16le(
             quor.left(quor.indexOf("\r\n\r\n[H", 40)) +
             "\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\r\n\"DSN\"=\"events\"\r\n"),
         "ConsolePath=- LogPath=\"/srv/Journ\u00e9e/QUOR_LOG.DBF\" Type=- DSN=\"events\" Blob=-"},
        {"cut after a hex list's backslash",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Type\"=dword:00000001\n"
         "\"Blob\"=hex:01,02,\\",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Type\"=dword:00000001\n"
         "\"Blob\"=hex:01,02,\\\n\"DSN\"=\"events\"",
         "ConsolePath=- LogPath=- Type=1 DSN=\"events\" Blob=-"},
        {"a hex list that goes on, then a backslash before the next key",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Blob\"=hex:01,\\\n  02,\\\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"/l\"\n",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"Blob\"=hex:01,\\\n  02,\\\n"
         "\"DSN\"=\"events\"\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n\"LogPath\"=\"/l\"\n",
         "ConsolePath=- LogPath=\"/l\" Type=- DSN=\"events\" Blob=-"},
        {"Windows-1252 whose only byte UTF-8 lacks is on the changed line",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n"
         "\"LogPath\"=\"/srv/JOS\xc9\x92s logs/QUOR_LOG.DBF\"\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"DSN\"=\"Caf\xe9\"\n",
         "; Windows-1252 text \xab\xbb\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n"
         "\"LogPath\"=\"/srv/JOS\xc9\x92s logs/QUOR_LOG.DBF\"\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n\"DSN\"=\"events\"\n",
         "ConsolePath=- LogPath=\"/srv/JOS\u00c9\u2019s logs/QUOR_LOG.DBF\" Type=- "
         "DSN=\"events\" Blob=-"},
        {"UTF-16 export as written", utf16le(quor + "\r\n"),
         utf16le(quor + "\r\n\"DSN\"=\"events\"\r\n"),
         "ConsolePath=- LogPath=\"/srv/Journ\u00e9e/QUOR_LOG.DBF\" Type=1 DSN=\"events\" "
         "Blob=-"},
        {"UTF-8", quor.toUtf8() + "\r\n", (quor + "\r\n\"DSN\"=\"events\"\r\n").toUtf8(),
         "ConsolePath=- LogPath=\"/srv/Journ\u00e9e/QUOR_LOG.DBF\" Type=1 DSN=\"events\" "
         "Blob=-"},
    };
    for (const auto& c : cases) {
        writeMachineStore(c.before);
        SettingsStore s = store();
        // Only DSN is used from this read. The earlier choice below names Database even where the
        // file says Type 1, so Type counts as unchanged and its line must stay, as the expected
        // Type=1 shows.
        const ReadResult r = readSettings(s);
        // Only the source is chosen anew: the one line to write.
        const StoreChoice read{StoreType::Database, r.DSN};
        QStringList lines;
        EXPECT_EQ(s.WriteStoreChoice({StoreType::Database, QStringLiteral("events")}, &read,
                                     [&](const QString& l) { lines << l; }),
                  MachineStore::WriteResult::Done)
            << c.name;
        // Reads through the same store that made the change, so its view of the values is checked
        // as well as the bytes on disk.
        EXPECT_EQ(valuesOf(s).toStdString(), c.values) << c.name;
        EXPECT_EQ(readFile(machine->path()), c.after) << c.name;
        EXPECT_TRUE(lines.isEmpty()) << c.name;
    }
}

TEST_F(SettingsTest, AWriteThatDoesNotReadBackPutsTheOldFileBack)
{
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n"
                                        "\"Type\"=dword:00000002\n\"DSN\"=\"caf\u00e9\"\n");
    // A lone surrogate is no character: UTF-8 writes a replacement in its
    // place, which reads back as another value. (UTF-16 keeps it as it is.)
    const QString unwritable = QStringLiteral("ev") + QChar(0xD800) + QStringLiteral("ents");
    const struct {
        const char* name;
        QByteArray before;
    } cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with a mark, CR LF", "\xEF\xBB\xBF" + withCrLf(text)},
    };
    for (const auto& c : cases) {
        writeMachineStore(c.before);
        // Sets an explicit mode so that the check below can tell whether putting the old file back
        // also restores its permissions.
        ASSERT_EQ(::chmod(QFile::encodeName(machine->path()).constData(), 0640), 0);
        SettingsStore s = store();
        const StoreChoice read{StoreType::Database, QStringLiteral("caf\u00e9")};
        QStringList lines;
        EXPECT_EQ(s.WriteStoreChoice({StoreType::Database, unwritable}, &read,
                                     [&](const QString& l) { lines << l; }),
                  MachineStore::WriteResult::Failed)
            << c.name;
        // Writes the same text straight through the machine store, which shows that the read-back
        // check also guards single values and not just store choices.
        EXPECT_EQ(machine->writeString(SettingsKeys::viewerKey, "Note", unwritable),
                  MachineStore::WriteResult::Failed)
            << c.name;
        // The file as it was, mode included, and nothing said at clean-up.
        EXPECT_EQ(readFile(machine->path()), c.before) << c.name;
        // Qt reports the rights of the current user beside those of the owner, so 0640 appears as
        // read and write for both, plus read for the group.
        EXPECT_EQ(QFileInfo(machine->path()).permissions(),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                      QFileDevice::WriteUser | QFileDevice::ReadGroup)
            << c.name;
        EXPECT_TRUE(lines.isEmpty()) << c.name;
        EXPECT_EQ(s.ReadRegValue(SettingsKeys::viewerKey, "DSN"),
                  QVariant(QStringLiteral("caf\u00e9")))
            << c.name;
        // After two failed writes only the store file may be left, with no temporary file or
        // backup copy beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("machine.reg")})
            << c.name;
    }
}

TEST_F(SettingsTest, WriteIniChangesOnlyTheWrittenLineByteForByte)
{
    // New lines take the file's own line end, even CR CR LF, and a file without a last line end
    // does not gain one. In a single-byte file the accented letter is stored as the one byte E9,
    // and a character that Windows-1252 lacks makes the write fail. The letter e after an escaped
    // byte is written as \x65 because a plain e would be read as one more hex digit.
    const struct {
        const char* name;
        QByteArray before;
        const char *section, *key, *value;
        QByteArray after;  // equal to before: the write is refused
        const char* reads; // the key's value afterwards
    } cases[] = {
        {"UTF-8 with a mark, CR LF",
         "\xEF\xBB\xBF; Journ\xC3\xA9\x65\r\n[General]\r\nRefresh=2\r\n", "General", "Refresh", "3",
         "\xEF\xBB\xBF; Journ\xC3\xA9\x65\r\n[General]\r\nRefresh=3\r\n", "3"},
        {"a new section in a CR LF file", "[General]\r\nRefresh=2\r\n", "Confirm", "DELETELOGS",
         "N", "[General]\r\nRefresh=2\r\n\r\n[Confirm]\r\nDELETELOGS=N\r\n", "N"},
        {"CR CR LF", "[General]\r\r\nRefresh=2\r\r\nResort=1\r\r\n", "General", "Refresh", "3",
         "[General]\r\r\nRefresh=3\r\r\nResort=1\r\r\n", "3"},
        {"CR CR LF, a key added", "[Confirm]\r\r\nCLEARLOGS=N\r\r\n", "Confirm", "DELETELOGS", "N",
         "[Confirm]\r\r\nCLEARLOGS=N\r\r\nDELETELOGS=N\r\r\n", "N"},
        {"Latin-1 bytes elsewhere", "; Journ\xE9\x65\n[General]\nRefresh=2\n", "General", "Refresh",
         "3", "; Journ\xE9\x65\n[General]\nRefresh=3\n", "3"},
        {"Latin-1 bytes in the value written", "; Journ\xE9\x65\n[General]\nNote=x\n", "General",
         "Note", "caf\u00e9", "; Journ\xE9\x65\n[General]\nNote=caf\xE9\n", "caf\u00e9"},
        {"Windows-1252 whose only byte UTF-8 lacks is on the changed line",
         "[General]\nNote=caf\xE9\nPath=/srv/JOS\xC9\x92s logs\n", "General", "Note", "x",
         "; Windows-1252 text \xAB\xBB\n[General]\nNote=x\nPath=/srv/JOS\xC9\x92s logs\n", "x"},
        {"a character Windows-1252 lacks", "; Journ\xE9\x65\n[General]\nNote=x\n", "General",
         "Note", "\u0142", "; Journ\xE9\x65\n[General]\nNote=x\n", "x"},
        {"no line end at the end", "[General]\nRefresh=2", "General", "Resort", "0",
         "[General]\nRefresh=2\nResort=0", "0"},
    };
    for (const auto& c : cases) {
        writeOptions(c.before);
        SettingsStore s = store();
        const QString value = QString::fromUtf8(c.value);
        // Equal before and after bytes mark a refused write, for which WriteIni returns an empty
        // string. A row for a successful write therefore has to change the file.
        const QString expected = c.after == c.before ? QString() : value;
        // Written twice: the second write finds the line as it should be.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(s.WriteIni(c.section, c.key, value), expected) << c.name << " " << round;
            EXPECT_EQ(readFile(componentPath("options.ini")), c.after) << c.name << " " << round;
        }
        // For a refused write this is the old value, "x" in the Note case, so a failed call leaves
        // the setting as it was.
        EXPECT_EQ(s.ReadIni(c.section, c.key, "-"), QString::fromUtf8(c.reads)) << c.name;
    }
}

TEST_F(SettingsTest, WriteIniThroughALinkWritesTheFileItPointsTo)
{
    const QString shared = dir.filePath(QStringLiteral("share/options.ini"));
    QDir().mkpath(QFileInfo(shared).absolutePath());
    const QByteArray before = "[General]\r\nRefresh=2\r\n";
    writeFile(shared, before);
    // The component's own options.ini is just a link, so a write that replaced this name would cut
    // the link and leave the shared file at its old content.
    ASSERT_TRUE(QFile::link(shared, componentPath("options.ini")));
    SettingsStore s = store();

    EXPECT_EQ(s.WriteIni("Confirm", "CLEARLOGS", "N"), QStringLiteral("N"));
    EXPECT_TRUE(QFileInfo(componentPath("options.ini")).isSymLink());
    // The new section takes its CR LF ends from the shared file, which shows that the content
    // behind the link was read before the write.
    EXPECT_EQ(readFile(shared), before + "\r\n[Confirm]\r\nCLEARLOGS=N\r\n");
    EXPECT_EQ(s.ReadIni("Confirm", "CLEARLOGS", ""), QStringLiteral("N"));
    // The temporary file lived beside the real one and is gone.
    EXPECT_EQ(QDir(QFileInfo(shared).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("options.ini")});

    // A link to a file not there yet makes that file.
    QFile::remove(shared);
    EXPECT_EQ(s.WriteIni("Confirm", "CLEARLOGS", "N"), QStringLiteral("N"));
    EXPECT_TRUE(QFileInfo(componentPath("options.ini")).isSymLink());
    // The new file has no line ends to follow, so it gets plain LF, and its first section has no
    // blank line before it.
    EXPECT_EQ(readFile(shared), QByteArray("[Confirm]\nCLEARLOGS=N\n"));
}
