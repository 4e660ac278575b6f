/*
 * Checks how attribute text becomes key and value pairs, and how the setup dialog turns a driver,
 * a name and such text into a new user data source. The dialog tests mostly run over an in-memory
 * installer that the fixture owns. A test fills the dialog and presses OK through submit(), then
 * reads the outcome from the dialog's error label and created name and from what the installer
 * stored. Anything the installer should fail at while the dialog is being built has to be set
 * before the dialog is constructed.
 */
#include "fake_odbc_installer.h"
#include "platform/unixodbc_installer.h"
#include "private_odbc_ini.h"

#include "datasource/create_data_source_dialog.h"
#include "platform/component_error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{

TEST(AttributeLines, ParseToKeyValuePairs)
{
    struct Case {
        const char* label;
        QString text;
        QList<OdbcAttribute> expected;
    };
    const QList<Case> cases{
        {"nothing", QString(), {}},
        {"blank lines only", QStringLiteral("\n  \n"), {}},
        {"one line",
         QStringLiteral("Database=/tmp/a.db"),
         {{QStringLiteral("Database"), QStringLiteral("/tmp/a.db")}}},
        {"blanks around key and value",
         QStringLiteral("  Servername =  db.example \n\nPort=5432\n"),
         {{QStringLiteral("Servername"), QStringLiteral("db.example")},
          {QStringLiteral("Port"), QStringLiteral("5432")}}},
        {"equals sign in the value",
         QStringLiteral("ConnSettings=SET a=1"),
         {{QStringLiteral("ConnSettings"), QStringLiteral("SET a=1")}}},
        {"empty value", QStringLiteral("Database="), {{QStringLiteral("Database"), QString()}}},
        {"Windows line ends",
         QStringLiteral("A=1\r\nB=2\r\n"),
         {{QStringLiteral("A"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("2")}}},
    };
    // The cases fix that blank lines yield nothing, that only the first equals sign divides a
    // line, so "ConnSettings=SET a=1" keeps "SET a=1" whole, and that a key with an empty value is
    // still returned. Leaving out empty values happens later, when OK is pressed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseAttributeLines(c.text), c.expected);
    }
}

TEST(AttributeLines, ALineWithoutEqualsSignIsRefusedByItsNumber)
{
    try {
        parseAttributeLines(QStringLiteral("Database=/x\n\njust words"));
        FAIL() << "no refusal";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_TRUE(e.description().contains(QStringLiteral("Line 3")))
            << e.description().toStdString();
    }
}

TEST(AttributeLines, PasswordKeysAreKnownInAnyLetterCase)
{
    for (const char* key : {"PWD", "pwd", "Password", "PASSWORD", " Password "})
        EXPECT_TRUE(isPasswordKey(QString::fromLatin1(key))) << key;
    // PasswordFile must not match: the whole key is compared after its outer blanks are cut, not
    // just its beginning.
    for (const char* key : {"UID", "Username", "PasswordFile", "Database"})
        EXPECT_FALSE(isPasswordKey(QString::fromLatin1(key))) << key;
}

class SetupDialog : public ::testing::Test
{
protected:
    // One name is in use from the start, so that a test can run into the installer's refusal of a
    // duplicate.
    SetupDialog() { installer.seed(QStringLiteral("taken"), QStringLiteral("SQLite3")); }

    // Fills the dialog and presses OK; true when it closed accepted.
    bool submit(CreateDataSourceDialog& d, const QString& driver, const QString& name,
                const QString& attributes)
    {
        // The driver goes first, because changing it can put that driver's template into the
        // attribute box. Set in the other order, the caller's attributes could be replaced.
        d.cmbDriver()->setCurrentText(driver);
        d.txtName()->setText(name);
        d.txtAttributes()->setPlainText(attributes);
        // The spy must exist before the click, since it records only signals sent after it was
        // made.
        QSignalSpy accepted(&d, &QDialog::accepted);
        d.cmdOK()->click();
        return accepted.count() == 1;
    }

    FakeOdbcInstaller installer;
};

TEST_F(SetupDialog, PreselectsTheWantedDriverWhenRegisteredElseTheFirst)
{
    // SQLite3 is second in the fake's list, so finding it selected shows a real choice and not
    // just the first entry. "SQL Server" is not in the list at all, which makes the first one win.
    CreateDataSourceDialog wanted(installer, QStringLiteral("SQLite3"));
    EXPECT_EQ(wanted.cmbDriver()->currentText(), QStringLiteral("SQLite3"));
    CreateDataSourceDialog other(installer, QStringLiteral("SQL Server"));
    EXPECT_EQ(other.cmbDriver()->currentText(), QStringLiteral("PostgreSQL Unicode"));
}

TEST_F(SetupDialog, TheAttributeTemplateFollowsTheDriverUntilTheUserTypes)
{
    CreateDataSourceDialog d(installer, QStringLiteral("SQLite3"));
    EXPECT_EQ(d.txtAttributes()->toPlainText(), QStringLiteral("Database=\n"));
    d.cmbDriver()->setCurrentText(QStringLiteral("PostgreSQL Unicode"));
    EXPECT_EQ(d.txtAttributes()->toPlainText(),
              QStringLiteral("Servername=\nPort=5432\nDatabase=\n"));
    // Stands for typing: the text no longer equals the template, so the driver change that follows
    // must leave it alone.
    d.txtAttributes()->setPlainText(QStringLiteral("Servername=db1\n"));
    d.cmbDriver()->setCurrentText(QStringLiteral("SQLite3"));
    EXPECT_EQ(d.txtAttributes()->toPlainText(), QStringLiteral("Servername=db1\n"));
}

TEST_F(SetupDialog, TheDialogSaysWhichFileTheUserDataSourceGoesTo)
{
    // The installer over a private user file says which file that is
    PrivateOdbcIni ini;
    // Needs the private ODBCINI value to be in place already. As ini is declared first it is also
    // destroyed last, after the installer and the dialog that use it.
    UnixOdbcInstaller real;
    CreateDataSourceDialog d(real, QStringLiteral("SQLite3"));
    EXPECT_EQ(d.lblWhere()->text(),
              QStringLiteral("The data source is added as a user data source, for you alone, "
                             "to ") +
                  ini.path() + QLatin1Char('.'));
    // One that cannot tell says whose it is
    CreateDataSourceDialog fake(installer, QStringLiteral("SQLite3"));
    EXPECT_EQ(fake.lblWhere()->text(),
              QStringLiteral("The data source is added as a user data source, for you alone."));
}

TEST_F(SetupDialog, OkAddsTheDataSourceWithTheFilledInAttributesOnly)
{
    CreateDataSourceDialog d(installer, QStringLiteral("PostgreSQL Unicode"));
    // The fake trims keys and values but stores the name as given and keeps empty values. The
    // trimmed name and the missing Servername are therefore the dialog's own work.
    ASSERT_TRUE(submit(d, QStringLiteral("PostgreSQL Unicode"), QStringLiteral("  evt_pg  "),
                       QStringLiteral("Servername=\nPort=5432\nDatabase=evt\n")));
    EXPECT_EQ(d.createdName(), QStringLiteral("evt_pg"));
    EXPECT_EQ(installer.attributes.value(QStringLiteral("evt_pg")),
              (QList<OdbcAttribute>{{QStringLiteral("Port"), QStringLiteral("5432")},
                                    {QStringLiteral("Database"), QStringLiteral("evt")}}));
}

TEST_F(SetupDialog, APasswordIsWrittenOnlyWhenTheUserAsksForIt)
{
    CreateDataSourceDialog d(installer, QStringLiteral("PostgreSQL Unicode"));
    const QString lines = QStringLiteral("Servername=db1\nUsername=evt\nPassword=evtpw\n");
    // The first try must store nothing at all, not a data source with its password left out. The
    // same lines go through once the box is checked.
    EXPECT_FALSE(submit(d, QStringLiteral("PostgreSQL Unicode"), QStringLiteral("pg1"), lines));
    EXPECT_TRUE(d.lblError()->text().contains(QStringLiteral("Password")));
    EXPECT_FALSE(installer.attributes.contains(QStringLiteral("pg1")));
    EXPECT_TRUE(d.createdName().isEmpty());

    d.chkStorePassword()->setChecked(true);
    EXPECT_TRUE(submit(d, QStringLiteral("PostgreSQL Unicode"), QStringLiteral("pg1"), lines));
    EXPECT_TRUE(installer.attributes.value(QStringLiteral("pg1"))
                    .contains(OdbcAttribute{QStringLiteral("Password"), QStringLiteral("evtpw")}));
}

TEST_F(SetupDialog, ARefusalShowsInTheDialogWhichStaysOpenForAnotherTry)
{
    struct Case {
        const char* label;
        QString name;
        QString attributes;
    };
    const QList<Case> cases{
        {"name taken", QStringLiteral("taken"), QStringLiteral("Database=/tmp/a.db")},
        {"no name", QString(), QStringLiteral("Database=/tmp/a.db")},
        {"name with a semicolon", QStringLiteral("a;b"), QString()},
        {"line without equals sign", QStringLiteral("fresh"), QStringLiteral("Database")},
    };
    // One dialog serves all the cases, so each refusal has to leave it usable for the next.
    CreateDataSourceDialog d(installer, QStringLiteral("SQLite3"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared by hand, so that each refusal has to set its own message and cannot pass on the
        // one before it.
        d.lblError()->clear();
        EXPECT_FALSE(submit(d, QStringLiteral("SQLite3"), c.name, c.attributes));
        EXPECT_FALSE(d.lblError()->text().isEmpty());
        EXPECT_TRUE(d.createdName().isEmpty());
    }
    // The name "fresh" was refused in the last case. Its acceptance here shows that the refused
    // try stored nothing, as the installer would otherwise report a duplicate.
    EXPECT_TRUE(submit(d, QStringLiteral("SQLite3"), QStringLiteral("fresh"),
                       QStringLiteral("Database=/tmp/a.db")));
    // The last refusal left its message in the label, so an empty label shows that a successful OK
    // clears it.
    EXPECT_TRUE(d.lblError()->text().isEmpty());
}

TEST_F(SetupDialog, AFailingDriverListIsSaidInTheDialog)
{
    // Set before the dialog is made, because its constructor already asks for the drivers.
    installer.failOn = {QStringLiteral("drivers")};
    CreateDataSourceDialog d(installer, QStringLiteral("SQLite3"));
    EXPECT_EQ(d.cmbDriver()->count(), 0);
    EXPECT_EQ(d.lblError()->text(), installer.failText);
}

} // namespace
