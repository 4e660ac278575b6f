#include "maintenance/support_export.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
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
    EXPECT_EQ(supportRecord(row, {}).count("\r\n"), 9);
    EXPECT_EQ(supportRecord({}, {}), QByteArray("-----------------------------------------\r\n"));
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
    EXPECT_FALSE(appendSupportRecord(dir.filePath("missing/support.log"), record));
}
