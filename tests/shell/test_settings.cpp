#include "component_fixture.h"

#include "platform/component_error.h"
#include "platform/profile.h"
#include "shell/component_timer.h"
#include "shell/settings_store.h"

namespace {

struct ReadResult {
    QString ConsolePath, LogPath, DSN, UID, PWD;
    qint16 Type = -7, MaxRead = -7;
    int timer1 = -1, timer2 = -1, timer3 = -1;
    QStringList lines;
    QString error; // "number - description" of a failure
};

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
    into.setTimer1Interval = [&](int ms) { checkTimerInterval(ms); r.timer1 = ms; };
    into.setTimer2Interval = [&](int ms) { checkTimerInterval(ms); r.timer2 = ms; };
    into.setTimer3Interval = [&](int ms) { checkTimerInterval(ms); r.timer3 = ms; };
    try {
        store.ReadSettings(into, [&](const QString& l) { r.lines << l; });
    } catch (const ComponentError& e) {
        r.error = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
    }
    return r;
}

} // namespace

class SettingsTest : public ComponentTest {
protected:
    SettingsStore store() { return SettingsStore(*machine, componentPath()); }
};

TEST_F(SettingsTest, WithoutAnyFileEverySettingHasItsDefault)
{
    SettingsStore s = store();
    const ReadResult r = readSettings(s);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.Type, 1);
    EXPECT_EQ(r.MaxRead, 10000);
    EXPECT_EQ(r.timer2, 5000);
    EXPECT_EQ(r.timer3, 60000);
    EXPECT_EQ(r.timer1, 5000);
    EXPECT_EQ(r.LogPath, QString());
    EXPECT_EQ(r.lines, QStringList{"Using log file - "});
    EXPECT_EQ(s.ReadIni("General", "Resort", "1"), QStringLiteral("1"));
    EXPECT_EQ(s.ReadIni("Confirm", "DELETELOGS", ""), QString());
}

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
        writeMachineStore(QByteArray("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]\n") +
                          c.stored + "\n\"DSN\"=\"events\"\n");
        SettingsStore s = store();
        const ReadResult r = readSettings(s);
        EXPECT_EQ(r.Type, c.type) << c.name;
        EXPECT_EQ(r.error, QLatin1String(c.error)) << c.name;
        // A failing conversion ends the read: nothing after it is taken.
        EXPECT_EQ(r.DSN, *c.error ? QString() : QStringLiteral("events")) << c.name;
    }
}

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
        {"0.0025", 2, ""},  // a half rounds to even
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
        EXPECT_EQ(r.lines.isEmpty(), *c.error != 0) << c.refresh;
    }
}

TEST_F(SettingsTest, WindowSizeOutsideSixteenBitsOverflows)
{
    writeOptions("[General]\nMaxRead=40000\nODBCCheck=2\n");
    SettingsStore s = store();
    const ReadResult r = readSettings(s);
    EXPECT_EQ(r.error, QStringLiteral("6 - Overflow"));
    EXPECT_EQ(r.timer2, -1);
}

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
    EXPECT_THROW(t.setInterval(65536), ComponentError);
    EXPECT_EQ(t.interval(), 500);
}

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
    SettingsStore s(*machine, dir.filePath("no/such/folder"));
    EXPECT_EQ(s.WriteIni("Confirm", "CLEARLOGS", "N"), QString());
}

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
    s.WriteRegValue("SOFTWARE\\Quor\\LogViewer", "Type", "2", 1);
    s.WriteRegValue("SOFTWARE\\Quor\\LogViewer", "DSN", "x", 3); // unknown kind: nothing
    EXPECT_EQ(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "Type"), QVariant(QStringLiteral("2")));
    EXPECT_FALSE(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "DSN").isValid());

    QFile f(machine->path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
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
    s.WriteRegValue("SOFTWARE\\Quor\\LogViewer", "DSN", "events", 1);
    EXPECT_EQ(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "Note"), QVariant(QStringLiteral("caf\u00e9")));
    // A value with a line break is refused rather than split over lines.
    s.WriteRegValue("SOFTWARE\\Quor\\LogViewer", "DSN", "a\nb", 1);
    EXPECT_EQ(s.ReadRegValue("SOFTWARE\\Quor\\LogViewer", "DSN"), QVariant(QStringLiteral("events")));
}
