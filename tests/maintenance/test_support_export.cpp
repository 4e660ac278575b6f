#include "maintenance/support_export.h"
#include "platform/user_dialogs.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The order here is not that of the record: the date comes first in the row but second in the
// output, after the ID. The ninth value does not appear in the record at all.
const std::array<QString, 9> row = {
    "1/15/2003 1:45:07 PM", "1001-02-7", "Alert", "Logon", "Failed logon", "High",
    "Workstation",          "jdoe",      "R-17"};
}

TEST(SupportExport, RecordHoldsTheMainValuesThePairsAndTheHyphenLine)
{
    const QByteArray record = supportRecord(row, {{"USERNAME", "jdoe"}, {"SOURCEIP", "10.0.0.5"}});
    EXPECT_EQ(record, QByteArray("evtID : 1001-02-7\r\n"
                                 "evtDateTime : 1/15/2003 1:45:07 PM\r\n"
                                 "evtType : Alert\r\n"
                                 "evtCategory : Logon\r\n"
                                 "evtDescription : Failed logon\r\n"
                                 "evtSeverity : High\r\n"
                                 "evtSubject : Workstation\r\n"
                                 "evtName : jdoe\r\n"
                                 "USERNAME : jdoe\r\n"
                                 "SOURCEIP : 10.0.0.5\r\n"
                                 "-----------------------------------------\r\n"));
    // Eight lines for the row's values plus the hyphen line. With an empty row those eight are
    // left out, not written without a value.
    EXPECT_EQ(supportRecord(row, {}).count("\r\n"), 9);
    EXPECT_EQ(supportRecord({}, {}), QByteArray("-----------------------------------------\r\n"));
    // Twelve bytes are eight for the label and four for the value: the accented letter is the
    // single byte E9, where UTF-8 would need two.
    EXPECT_EQ(supportRecord({"d", "caf\u00e9"}, {}).left(12), QByteArray("evtID : caf\xe9\r", 12));
}

TEST(SupportExport, TwoExportsAppendTwoIdenticalRecords)
{
    QTemporaryDir dir;
    const QString path = supportFilePath(dir.path());
    EXPECT_EQ(path, dir.path() + "/support.log");
    const QByteArray record = supportRecord(row, {{"A", "1"}});
    ASSERT_TRUE(appendSupportRecord(path, record));
    ASSERT_TRUE(appendSupportRecord(path, record));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), record + record);

    EXPECT_EQ(supportFilePath(QString()), QStringLiteral("/support.log"));
    EXPECT_EQ(supportFilePath(dir.path() + "/"), dir.path() + "/support.log");
    // A missing folder is not created; the append reports failure.
    EXPECT_FALSE(appendSupportRecord(dir.filePath("missing/support.log"), record));
}

namespace
{

// Records each message as "title: text".
struct MessageLog : UserDialogs {
    QStringList shown;
    void showMessage(const QString& title, const QString& text) override
    {
        shown << title + QStringLiteral(": ") + text;
    }
    ConfirmReply confirm(const ConfirmRequest&) override { return {}; }
};

} // namespace

TEST(SupportExport, TheToolSaysWhereTheRecordWentOrThatItCouldNotBeWritten)
{
    // Given a console folder that exists and one that does not,
    QTemporaryDir dir;
    // Echoes the text number, so the expected message shows which texts are used and where.
    const auto text = [](long id) { return QStringLiteral("s%1").arg(id); };
    MessageLog dialogs;
    // when the tool runs for each,
    runSupportExport(row, {{"A", "1"}}, dir.path(), text, dialogs, QStringLiteral("Log Viewer"));
    runSupportExport(row, {}, dir.filePath("missing"), text, dialogs, QStringLiteral("Log Viewer"));
    // then the first message names the file it wrote, the second the file
    // it could not write.
    EXPECT_EQ(dialogs.shown.join('\n'),
              QStringLiteral("Log Viewer: s1300\r\n\r\n%1/support.log\r\n\r\ns1301\n"
                             "Log Viewer: The support file %1/missing/support.log could not be "
                             "written.")
                  .arg(dir.path()));
    QFile f(dir.filePath("support.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Exactly one record: the failed second run added nothing here.
    EXPECT_EQ(f.readAll(), supportRecord(row, {{"A", "1"}}));
}
