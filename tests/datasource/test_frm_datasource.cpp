/*
 * Drives the data source dialog with scripted databases, an in-memory installer and a recording
 * host, and checks what it shows, what it connects to and when it writes the caller's settings.
 * The fixture owns the settings and hands the dialog pointers to them, so a test changes them
 * directly and reads the result from the same members. A test usually reaches the dialog through
 * shown() or chooseDsn(), which load it afresh from those settings, and then presses a button.
 * Code that opens a blocking dialog needs onNextModal() called first, since nothing after the
 * blocking call runs until that dialog closes.
 */
#include "fake_console_host.h"
#include "fake_database.h"
#include "fake_odbc_installer.h"
#include "test_printers.h"

#include "datasource/create_data_source_dialog.h"
#include "datasource/frm_datasource.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

const QString appTitle = QStringLiteral("Event Log");

// Every localized string shows as "T" and its identifier.
QString textOf(long id)
{
    // Shows which identifier a caption or message was looked up by: 5006 gives "T5006", whatever
    // the real wording is.
    return QStringLiteral("T%1").arg(id);
}

// Runs action on the next modal dialog the event loop shows.
void onNextModal(std::function<void(QWidget*)> action)
{
    // A timer of 0 fires as soon as an event loop runs, which here is the loop of the dialog
    // opened next. The action has to close that dialog, or the call that opened it does not
    // return.
    QTimer::singleShot(0, [action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

// The dialog is the last member and so is destroyed first, while the installer, sources, host and
// settings it points to still exist.
class DatasourceDialog : public ::testing::Test
{
protected:
    DatasourceDialog()
    {
        installer.seed(QStringLiteral("evt_sqlite"), QStringLiteral("SQLite3"));
        installer.seed(QStringLiteral("evt_pg"), QStringLiteral("PostgreSQL Unicode"));
        installer.seed(QStringLiteral("machine_dsn"), QStringLiteral("SQLite3"), {},
                       DataSourceScope::System);
        // evt_pg holds both tables that the dialog asks for and is the one to accept. evt_sqlite
        // lacks evt_nvp and is refused. machine_dsn is known to the installer only and is there
        // for the list.
        sources.tables.insert(
            QStringLiteral("evt_pg"),
            {QStringLiteral("evt"), QStringLiteral("evt_nvp"), QStringLiteral("other")});
        sources.tables.insert(QStringLiteral("evt_sqlite"), {QStringLiteral("evt")});
    }

    frmDatasource& dialog()
    {
        // Made on first use and then kept, so one test works with a single dialog over all its
        // openings. It holds pointers to the fixture's members, which is why later changes to them
        // still reach it.
        if (!m_dialog) {
            DatasourceServices services;
            services.installer = &installer;
            services.openDatabase = sources.factory();
            services.dialogs = &host;
            services.text = textOf;
            services.applicationTitle = [] { return appTitle; };
            m_dialog = std::make_unique<frmDatasource>(services,
                                                       DatasourceSettings{&Type, &DSN, &UID, &PWD});
        }
        return *m_dialog;
    }

    // Loaded and shown, as exec() would show it, without blocking.
    frmDatasource& shown()
    {
        // load() reads the settings and the list again, so calling this a second time drops
        // whatever was typed but not accepted.
        dialog().load();
        dialog().show();
        return dialog();
    }

    void chooseDsn(const QString& name)
    {
        // Opens the dialog afresh, then selects the data source option, which enables the list.
        // The name is put in as typed text, so it need not be in the list.
        shown().optDataType(1)->click();
        dialog().cmbDSNList()->setEditText(name);
    }

    QStringList listed() const
    {
        // Reads m_dialog directly because a const method cannot make the dialog. A test has to
        // call dialog() or shown() before this one.
        QStringList names;
        for (int i = 0; i < m_dialog->cmbDSNList()->count(); ++i)
            names.append(m_dialog->cmbDSNList()->itemText(i));
        return names;
    }

    FakeOdbcInstaller installer;
    FakeDataSources sources;
    FakeConsoleHost host;
    // The start values differ from what the tests choose, so an unwanted write to the type or the
    // name shows up.
    StoreType Type = StoreType::Local;
    QString DSN = QStringLiteral("old_dsn");
    QString UID;
    QString PWD;

private:
    std::unique_ptr<frmDatasource> m_dialog;
};

TEST_F(DatasourceDialog, LoadGivesEveryControlItsLocalizedCaption)
{
    frmDatasource& d = shown();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("T5006"));
    EXPECT_EQ(d.lblTitle()->text(), QStringLiteral("T5005"));
    EXPECT_EQ(d.lblDescription()->text(), QStringLiteral("T5004"));
    EXPECT_EQ(d.optDataType(0)->text(), QStringLiteral("T5000"));
    EXPECT_EQ(d.optDataType(1)->text(), QStringLiteral("T5001"));
    EXPECT_EQ(d.cmdCreateDSN()->text(), QStringLiteral("T5002"));
    EXPECT_EQ(d.cmdNext()->text(), QStringLiteral("T5003"));
    EXPECT_EQ(d.cmdCancel()->text(), QStringLiteral("T1004"));
    EXPECT_TRUE(d.cmdNext()->isDefault());
    EXPECT_TRUE(d.lblTitle()->font().bold());
    EXPECT_TRUE(d.isModal());
}

TEST_F(DatasourceDialog, LoadListsUserAndSystemNamesAndPutsTheDsnSettingInTheTextField)
{
    // A name of blanks only must not reach the list. The other names come in the installer's
    // order, the user's before the system's.
    installer.seed(QStringLiteral("   "), QStringLiteral("SQLite3"));
    shown();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("evt_sqlite"), QStringLiteral("evt_pg"),
                                     QStringLiteral("machine_dsn")}));
    // The name from the settings is shown although no list entry matches it.
    EXPECT_EQ(dialog().cmbDSNList()->currentText(), QStringLiteral("old_dsn"));
}

TEST_F(DatasourceDialog, AFailingDriverManagerLeavesTheListEmptyAndTheTextFieldStillTakesANameTyped)
{
    installer.failOn = {QStringLiteral("dataSources")};
    // With this type, loading selects the data source option, so the name can be typed without a
    // click on the option first.
    Type = StoreType::Database;
    shown();
    EXPECT_EQ(dialog().cmbDSNList()->count(), 0);
    EXPECT_EQ(dialog().cmbDSNList()->currentText(), QStringLiteral("old_dsn"));
    dialog().cmbDSNList()->setEditText(QStringLiteral("evt_pg"));
    // Accepting works without the installer: the check opens the data source through the database
    // factory, which does not use the installer's list.
    dialog().cmdNext()->click();
    EXPECT_EQ(Type, StoreType::Database);
    EXPECT_EQ(DSN, QStringLiteral("evt_pg"));
}

TEST_F(DatasourceDialog, TheOptionOfTheTypeSettingIsSelectedAndTheListEnabledOnlyWithSystemDsn)
{
    struct Case {
        qint16 type;
        int option;
    };
    // Type 1 belongs to option 0 and type 2 to option 1, and the list and the create button follow
    // option 1.
    for (const Case c : {Case{1, 0}, Case{2, 1}}) {
        SCOPED_TRACE(c.type);
        Type = storeTypeFromNumber(c.type);
        frmDatasource& d = shown();
        EXPECT_TRUE(d.optDataType(c.option)->isChecked());
        EXPECT_FALSE(d.optDataType(1 - c.option)->isChecked());
        EXPECT_EQ(d.cmbDSNList()->isEnabled(), c.option == 1);
        EXPECT_EQ(d.cmdCreateDSN()->isEnabled(), c.option == 1);
        // Closes the dialog so that the next round opens it again with the other type.
        d.reject();
    }
    // The same rule again, this time for clicks in a dialog that is already loaded.
    frmDatasource& d = dialog();
    d.optDataType(0)->click();
    EXPECT_FALSE(d.cmbDSNList()->isEnabled());
    EXPECT_FALSE(d.cmdCreateDSN()->isEnabled());
    d.optDataType(1)->click();
    EXPECT_TRUE(d.cmbDSNList()->isEnabled());
    EXPECT_TRUE(d.cmdCreateDSN()->isEnabled());
}

TEST_F(DatasourceDialog, OkWithTheLocalFileWritesType1KeepsTheDsnAndChecksNothing)
{
    // Starts from the other type, so that finding Local afterwards shows that OK wrote it.
    Type = StoreType::Database;
    QSignalSpy finished(&shown(), &QDialog::finished);
    dialog().optDataType(0)->click();
    dialog().cmdNext()->click();
    EXPECT_EQ(Type, StoreType::Local);
    EXPECT_EQ(DSN, QStringLiteral("old_dsn"));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    // The local file needs no connection, so nothing may have been opened.
    EXPECT_TRUE(sources.opened.isEmpty());
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(DatasourceDialog, OkAcceptsADataSourceHoldingBothTablesAsType2WithItsName)
{
    chooseDsn(QStringLiteral("evt_pg"));
    QSignalSpy finished(&dialog(), &QDialog::finished);
    dialog().cmdNext()->click();
    EXPECT_EQ(Type, StoreType::Database);
    EXPECT_EQ(DSN, QStringLiteral("evt_pg"));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    EXPECT_TRUE(host.messages.isEmpty());
    // alive counts the fake databases made and not yet destroyed, so 0 means that the dialog kept
    // none after its check.
    EXPECT_EQ(sources.alive, 0) << "the connection is released";
}

TEST_F(DatasourceDialog, TheCheckConnectsWithTheStoresConnectionStringForTheNameUnderTest)
{
    struct Case {
        const char* label;
        QString uid;
        QString pwd;
        QString expected;
    };
    // A password without a user is left out altogether, while a user without a password still gets
    // an empty PWD item.
    const QList<Case> cases{
        {"no user", QString(), QStringLiteral("ignored"),
         QStringLiteral("Provider=MSDASQL;Data Source=evt_pg;")},
        {"user and password", QStringLiteral("viewer"), QStringLiteral("secret"),
         QStringLiteral("Provider=MSDASQL;Data Source=evt_pg;UID=viewer;PWD=secret;")},
        {"user without password", QStringLiteral("viewer"), QString(),
         QStringLiteral("Provider=MSDASQL;Data Source=evt_pg;UID=viewer;PWD=;")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UID = c.uid;
        PWD = c.pwd;
        sources.opened.clear();
        // The accepted click of the round before wrote evt_pg here. Going back to another name
        // shows that the connection string takes the name in the text field and not the one in the
        // settings.
        DSN = QStringLiteral("old_dsn");
        chooseDsn(QStringLiteral("evt_pg"));
        dialog().cmdNext()->click();
        EXPECT_EQ(sources.opened, QStringList{c.expected});
    }
}

TEST_F(DatasourceDialog, ARefusedDataSourceShowsItsMessagesAndLeavesDialogAndSettingsAsTheyWere)
{
    // Table names are compared with their letter case, so EVT does not count as evt.
    sources.tables.insert(QStringLiteral("upper_case"),
                          {QStringLiteral("EVT"), QStringLiteral("EVT_NVP")});
    sources.tables.insert(QStringLiteral("empty_db"), {});
    // Listed among the tables so that opening it succeeds. The failure entered below then comes
    // from listing its tables, a step later than that of pg_down.
    sources.tables.insert(QStringLiteral("unlistable"), {});
    sources.openFailures.insert(QStringLiteral("pg_down"),
                                {101, QStringLiteral("could not connect to server")});
    sources.tablesFailures.insert(QStringLiteral("unlistable"),
                                  {7, QStringLiteral("The list of tables could not be read.")});
    struct Case {
        const char* label;
        QString name;
        QStringList messages;
    };
    const QString refused = appTitle + QStringLiteral("|T5007");
    // FakeDatabase throws DatabaseError::Unspecified for an unknown name, and the dialog shows
    // that error's number in front of its text.
    const QString unknown =
        appTitle + QStringLiteral("|-2147467259 - ") + FakeDataSources::unknownNameText();
    const QList<Case> cases{
        {"holds evt but not evt_nvp", QStringLiteral("evt_sqlite"), {refused}},
        {"holds the tables in other letter case", QStringLiteral("upper_case"), {refused}},
        {"holds no tables", QStringLiteral("empty_db"), {refused}},
        // One message with the cause: not also the claim that the tables are missing.
        {"cannot be opened",
         QStringLiteral("pg_down"),
         {appTitle + QStringLiteral("|101 - could not connect to server")}},
        {"cannot list its tables",
         QStringLiteral("unlistable"),
         {appTitle + QStringLiteral("|7 - The list of tables could not be read.")}},
        {"is unknown to the driver manager", QStringLiteral("no_such_dsn"), {unknown}},
        {"is an empty name", QString(), {unknown}},
        {"holds a semicolon",
         QStringLiteral("evt_sqlite;Database=/tmp/other.db"),
         {appTitle + QStringLiteral("|5 - A data source name cannot hold a ';'.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        host.messages.clear();
        chooseDsn(c.name);
        // Made after the dialog was loaded and before the click. A count of 0 then means that the
        // refusal did not close the dialog.
        QSignalSpy finished(&dialog(), &QDialog::finished);
        dialog().cmdNext()->click();
        EXPECT_EQ(host.messages, c.messages);
        EXPECT_EQ(finished.count(), 0);
        EXPECT_TRUE(dialog().isVisible());
        // The refused name stays in the field, so the user can correct it and need not type it
        // again.
        EXPECT_EQ(dialog().cmbDSNList()->currentText(), c.name);
        EXPECT_EQ(Type, StoreType::Local);
        EXPECT_EQ(DSN, QStringLiteral("old_dsn"));
        // The connection must be released on the failing paths too, even when opening it or
        // listing its tables throws.
        EXPECT_EQ(sources.alive, 0);
    }
    // The opened strings were kept over all the cases. None of them holds other.db, so the name
    // with the semicolon was refused before it could add an item of its own to a connection
    // string.
    EXPECT_FALSE(sources.opened.join(QLatin1Char('\n')).contains(QStringLiteral("other.db")));
}

TEST_F(DatasourceDialog, CancelChangesNoSettingAfterAnySwitchOrTyping)
{
    struct Case {
        const char* label;
        std::function<void(frmDatasource&)> close;
    };
    const QList<Case> cases{
        {"Cancel button", [](frmDatasource& d) { d.cmdCancel()->click(); }},
        {"Esc key", [](frmDatasource& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"closing the window", [](frmDatasource& d) { d.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Opens the dialog that the round before closed and enters a name that would be accepted,
        // so a close that wrongly acted as OK would change the settings.
        chooseDsn(QStringLiteral("evt_pg"));
        QSignalSpy finished(&dialog(), &QDialog::finished);
        c.close(dialog());
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
        EXPECT_EQ(Type, StoreType::Local);
        EXPECT_EQ(DSN, QStringLiteral("old_dsn"));
        // Leaving the dialog must not test the entered name either.
        EXPECT_TRUE(sources.opened.isEmpty());
    }
}

TEST_F(DatasourceDialog, EnterInTheTextFieldRunsOk)
{
    chooseDsn(QStringLiteral("evt_pg"));
    // The key goes to the combo box's inner line edit, where a user types, and has to reach the
    // default button from there.
    QTest::keyClick(dialog().cmbDSNList()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Type, StoreType::Database);
    EXPECT_EQ(DSN, QStringLiteral("evt_pg"));
    // By default an editable combo box adds the typed text as an entry when Return is pressed. The
    // count stays at the three seeded names only if that is switched off.
    EXPECT_EQ(dialog().cmbDSNList()->count(), 3) << "a typed name is not added to the list";
}

TEST_F(DatasourceDialog, EachOpeningStartsFromTheCurrentSettings)
{
    // First a cancelled opening: the next one must show the settings and nothing of the text typed
    // here.
    chooseDsn(QStringLiteral("typed_then_cancelled"));
    dialog().cmdCancel()->click();
    frmDatasource& d = shown();
    EXPECT_TRUE(d.optDataType(0)->isChecked());
    EXPECT_EQ(d.cmbDSNList()->currentText(), QStringLiteral("old_dsn"));

    d.optDataType(1)->click();
    d.cmbDSNList()->setEditText(QStringLiteral("evt_pg"));
    d.cmdNext()->click();
    // Added while the dialog is closed, so it can appear only if loading asks the installer again
    // and does not reuse the earlier list.
    installer.seed(QStringLiteral("added_meanwhile"), QStringLiteral("SQLite3"));
    shown();
    EXPECT_TRUE(d.optDataType(1)->isChecked());
    EXPECT_EQ(d.cmbDSNList()->currentText(), QStringLiteral("evt_pg"));
    EXPECT_TRUE(listed().contains(QStringLiteral("added_meanwhile")));
}

TEST_F(DatasourceDialog, ExecLoadsRunsModallyAndReturnsWhatClosedIt)
{
    Type = StoreType::Database;
    DSN = QStringLiteral("evt_pg");
    // Has to be set before exec(), which blocks until the action presses a button.
    onNextModal([this](QWidget* modal) {
        EXPECT_EQ(modal, &dialog());
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("T5006"));
        dialog().cmdNext()->click();
    });
    EXPECT_EQ(dialog().exec(), QDialog::Accepted);
    EXPECT_EQ(Type, StoreType::Database);

    // The same dialog is run a second time and must report the new answer, not the accepted one
    // from before.
    onNextModal([this](QWidget*) { dialog().cmdCancel()->click(); });
    EXPECT_EQ(dialog().exec(), QDialog::Rejected);
}

// Fills our setup dialog and presses its OK.
void createThroughSetupDialog(QWidget* modal, const QString& driver, const QString& name,
                              const QString& attributes)
{
    // The cast gives null for any other dialog, so the test fails here if something else was on
    // top. The driver is set before the attributes because changing it can replace them with a
    // template.
    auto* setup = qobject_cast<CreateDataSourceDialog*>(modal);
    ASSERT_NE(setup, nullptr);
    setup->cmbDriver()->setCurrentText(driver);
    setup->txtName()->setText(name);
    setup->txtAttributes()->setPlainText(attributes);
    setup->cmdOK()->click();
    // A refusal keeps the setup dialog open; close it so the test goes on.
    if (setup->isVisible())
        setup->reject();
}

TEST_F(DatasourceDialog, CreateDsnAddsTheDataSourceAndTheFreshListShowsItInTheTextField)
{
    chooseDsn(QStringLiteral("typed"));
    // The setup dialog runs inside the click below, so this action must be waiting already, and
    // the checks after the click see the finished result.
    onNextModal([](QWidget* modal) {
        auto* setup = qobject_cast<CreateDataSourceDialog*>(modal);
        ASSERT_NE(setup, nullptr);
        // Read before the helper picks another driver, as only the untouched dialog shows which
        // one was preselected.
        EXPECT_EQ(setup->cmbDriver()->currentText(), frmDatasource::defaultDriver);
        createThroughSetupDialog(modal, QStringLiteral("SQLite3"), QStringLiteral("new_dsn"),
                                 QStringLiteral("Database=/tmp/new.db"));
    });
    dialog().cmdCreateDSN()->click();
    EXPECT_TRUE(installer.calls.contains(QStringLiteral("add(new_dsn,SQLite3)")));
    EXPECT_EQ(installer.attributes.value(QStringLiteral("new_dsn")),
              (QList<OdbcAttribute>{{QStringLiteral("Database"), QStringLiteral("/tmp/new.db")}}));
    EXPECT_TRUE(listed().contains(QStringLiteral("new_dsn")));
    EXPECT_EQ(dialog().cmbDSNList()->currentText(), QStringLiteral("new_dsn"));
    EXPECT_EQ(dialog().lastCreatedName(), QStringLiteral("new_dsn"));
    EXPECT_EQ(Type, StoreType::Local) << "creating is not choosing";
}

TEST_F(DatasourceDialog, ACancelledOrFailedCreateLeavesListAndTextFieldAlone)
{
    struct Case {
        const char* label;
        QStringList failOn;
        std::function<void(QWidget*)> answer;
    };
    // Three ways to end without a data source: the user cancels, the installer refuses the new
    // entry, or the drivers cannot be read in the first place. In the last two the helper closes
    // the setup dialog, which stays open after a refusal.
    const QList<Case> cases{
        {"setup dialog cancelled",
         {},
         [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }},
        {"installer fails",
         {QStringLiteral("addDataSource")},
         [](QWidget* modal) {
             createThroughSetupDialog(modal, QStringLiteral("SQLite3"),
                                      QStringLiteral("never_made"),
                                      QStringLiteral("Database=/tmp/x.db"));
         }},
        {"driver list fails",
         {QStringLiteral("drivers")},
         [](QWidget* modal) {
             createThroughSetupDialog(modal, QStringLiteral("SQLite3"),
                                      QStringLiteral("never_made"), QString());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // None of the cases makes listing the data sources fail, so the dialog still loads
        // normally and its list can be compared before and after.
        installer.failOn = c.failOn;
        chooseDsn(QStringLiteral("typed"));
        // Taken after loading, as loading fills the list afresh.
        const QStringList before = listed();
        onNextModal(c.answer);
        dialog().cmdCreateDSN()->click();
        EXPECT_EQ(listed(), before);
        EXPECT_EQ(dialog().cmbDSNList()->currentText(), QStringLiteral("typed"));
        EXPECT_TRUE(dialog().lastCreatedName().isEmpty());
        EXPECT_FALSE(installer.attributes.contains(QStringLiteral("never_made")));
        EXPECT_TRUE(dialog().isVisible());
    }
}

TEST_F(DatasourceDialog, AFailingStringLookupGivesEmptyCaptionsInsteadOfEndingTheDialog)
{
    // Builds a dialog of its own, because the fixture's is tied to a text lookup that works.
    DatasourceServices services;
    services.installer = &installer;
    services.openDatabase = sources.factory();
    services.dialogs = &host;
    // The return type is written out because a lambda with no return statement would count as
    // returning void and would not fit the lookup's signature.
    services.text = [](long) -> QString { RuntimeError::raise(91, QStringLiteral("gone")); };
    services.applicationTitle = [] { return appTitle; };
    frmDatasource d(services, DatasourceSettings{&Type, &DSN, &UID, &PWD});
    d.load();
    EXPECT_TRUE(d.cmdNext()->text().isEmpty());
    d.show();
    d.optDataType(1)->click();
    d.cmbDSNList()->setEditText(QStringLiteral("evt_sqlite"));
    d.cmdNext()->click();
    // evt_sqlite lacks a table and is refused, but the text of the refusal cannot be looked up
    // either. The message still appears, with its title and an empty text, so nothing follows the
    // bar.
    EXPECT_EQ(host.messages, QStringList{appTitle + QLatin1Char('|')});
}

} // namespace

// The banner's picture has a pixel for each of the screen's: 51 by 51 at
// the screen's scale, not a small picture stretched (ctest runs this again
// with QT_SCALE_FACTOR=2).
TEST_F(DatasourceDialog, TheBannerPictureIsDrawnForTheScreensPixels)
{
    frmDatasource& d = shown();
    auto* banner = d.findChild<QLabel*>(QStringLiteral("imgBannerTop"));
    ASSERT_NE(banner, nullptr);
    const QPixmap picture = banner->pixmap();
    // The picture has to carry the label's scale, or Qt would draw it at the wrong size.
    EXPECT_EQ(picture.devicePixelRatio(), banner->devicePixelRatioF());
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(51, 51));
    // At a scale of 2 the picture has 102 by 102 pixels and still takes up 51 by 51 in the layout,
    // as the line above checks.
    EXPECT_EQ(picture.size(), QSize(51, 51) * banner->devicePixelRatioF());
}
