#include "fake_console_host.h"
#include "private_odbc_ini.h"

#include "datasource/create_data_source_dialog.h"
#include "datasource/frm_datasource.h"
#include "platform/component_error.h"
#include "platform/odbc_database.h"
#include "platform/unixodbc_installer.h"
#include "test_printers.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Creates an SQLite database file through the SQLite3 ODBC driver and runs
// the statements in it.
void makeSqliteDatabase(const QString& path, const QStringList& statements)
{
    OdbcDatabase db;
    // Naming the driver in place of a data source lets this run before the user file is written.
    // SQLite creates the database file if there is none.
    db.open(QStringLiteral("DRIVER={SQLite3};Database=") + path);
    for (const QString& statement : statements)
        db.execute(statement);
    db.close();
}

const QString createEvt =
    QStringLiteral("CREATE TABLE evt (ID INTEGER PRIMARY KEY, evtDate TIMESTAMP, evtSubj TEXT)");
const QString createEvtNvp =
    QStringLiteral("CREATE TABLE evt_nvp (ID INTEGER, nvpKey TEXT, nvpValue TEXT)");

// Three SQLite databases behind three user data sources in a private
// ODBCINI: lvBoth holds both event tables, lvViewNvp holds evt and a view
// named evt_nvp, lvOnlyEvt holds evt alone. The names differ from one test
// to the next: the driver manager keeps the attributes it read from a file
// named odbc.ini for 20 seconds, whatever folder the file was in, so a name
// used again would reach the previous test's database.
class RealDataSourceCheck : public ::testing::Test
{
protected:
    RealDataSourceCheck()
    {
        // Static, so it outlives the fixture, which GoogleTest builds anew for each test. It is
        // raised before use: the first test gets lv_both_1, the second lv_both_2.
        static int serial = 0;
        const QString suffix = QStringLiteral("_%1").arg(++serial);
        lvBoth = QStringLiteral("lv_both") + suffix;
        lvOnlyEvt = QStringLiteral("lv_only_evt") + suffix;
        lvViewNvp = QStringLiteral("lv_view_nvp") + suffix;
        // Not written to the user file here; it is kept free for the test that creates a data
        // source.
        lvFresh = QStringLiteral("lv_fresh") + suffix;
        both = ini.folder() + QStringLiteral("/both.db");
        onlyEvt = ini.folder() + QStringLiteral("/only_evt.db");
        viewNvp = ini.folder() + QStringLiteral("/view_nvp.db");
        makeSqliteDatabase(both, {createEvt, createEvtNvp});
        makeSqliteDatabase(onlyEvt, {createEvt});
        // The view carries the name the check looks for without being a table, so this database
        // must be refused like the one that lacks evt_nvp.
        makeSqliteDatabase(viewNvp, {createEvt, QStringLiteral("CREATE VIEW evt_nvp AS SELECT ID, "
                                                               "evtSubj AS nvpKey FROM evt")});
        // The order of the sections is the order the list test expects. Passing all six strings to
        // one arg() call replaces them in a single pass, so a '%' in a path is not taken for a
        // placeholder.
        ini.write(QStringLiteral("[%1]\nDriver = SQLite3\nDatabase = %2\n\n"
                                 "[%3]\nDriver = SQLite3\nDatabase = %4\n\n"
                                 "[%5]\nDriver = SQLite3\nDatabase = %6\n")
                      .arg(lvBoth, both, lvOnlyEvt, onlyEvt, lvViewNvp, viewNvp)
                      .toUtf8());
    }

    frmDatasource& dialog()
    {
        if (!m_dialog) {
            DatasourceServices services;
            services.installer = &installer;
            // Each call makes a new connection, which the dialog owns.
            services.openDatabase = [] { return std::make_unique<OdbcDatabase>(); };
            services.dialogs = &host;
            services.text = [](long id) { return QStringLiteral("T%1").arg(id); };
            services.applicationTitle = [] { return QStringLiteral("Event Log"); };
            m_dialog = std::make_unique<frmDatasource>(services,
                                                       DatasourceSettings{&Type, &DSN, &UID, &PWD});
            // Loaded and shown once, on the first call; later calls return the dialog as it
            // stands. Changes to the user file that the list should show must come before that
            // first call.
            m_dialog->load();
            m_dialog->show();
        }
        return *m_dialog;
    }

    void chooseAndConfirm(const QString& name)
    {
        // The option goes first, since OK looks at the name only with the system DSN option.
        dialog().optDataType(1)->click();
        dialog().cmbDSNList()->setEditText(name);
        dialog().cmdNext()->click();
    }

    // Declared before the installer and the dialog, so the private user file is in place before
    // they are built and remains until both are gone.
    PrivateOdbcIni ini;
    QString lvBoth;
    QString lvOnlyEvt;
    QString lvViewNvp;
    QString lvFresh;
    QString both;
    QString onlyEvt;
    QString viewNvp;
    UnixOdbcInstaller installer;
    FakeConsoleHost host;
    StoreType Type = StoreType::Local;
    QString DSN;
    QString UID;
    QString PWD;

private:
    // As the last member it is destroyed first, before the host, the installer and the settings it
    // points to.
    std::unique_ptr<frmDatasource> m_dialog;
};

TEST_F(RealDataSourceCheck, ANameCannotCarryConnectionAttributesOfItsOwn)
{
    // Passed on, the Database item would open both.db through lvOnlyEvt.
    chooseAndConfirm(lvOnlyEvt + QStringLiteral(";Database=") + both);
    EXPECT_EQ(host.messages.size(), 1);
    // value(0) gives an empty string if there is no message, so a failed size check above does not
    // lead to reading past the end.
    EXPECT_TRUE(host.messages.value(0).contains(QStringLiteral("cannot hold a ';'")));
    EXPECT_EQ(Type, StoreType::Local);
}

TEST_F(RealDataSourceCheck, TheDialogListsTheDataSourcesAndAcceptsOnlyTheOneWithBothTables)
{
    QStringList listed;
    for (int i = 0; i < dialog().cmbDSNList()->count(); ++i)
        listed.append(dialog().cmbDSNList()->itemText(i));
    // Only the first three entries are compared, because system data sources of the machine may
    // follow them.
    EXPECT_EQ(listed.mid(0, 3), (QStringList{lvBoth, lvOnlyEvt, lvViewNvp}));

    // The same message for two reasons: one database has no evt_nvp at all, the other has it only
    // as a view.
    for (const QString& refused : {lvOnlyEvt, lvViewNvp}) {
        SCOPED_TRACE(refused.toStdString());
        host.messages.clear();
        chooseAndConfirm(refused);
        EXPECT_EQ(host.messages, QStringList{QStringLiteral("Event Log|T5007")});
        EXPECT_EQ(Type, StoreType::Local);
        EXPECT_TRUE(dialog().isVisible());
    }

    host.messages.clear();
    // No section of this name is written, so the failure comes from the driver manager. Its own
    // wording, checked below, must reach the user.
    chooseAndConfirm(QStringLiteral("lv_no_such_dsn"));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages.at(0).startsWith(QStringLiteral("Event Log|-2147467259 - ")))
        << host.messages.at(0).toStdString();
    EXPECT_TRUE(host.messages.at(0).contains(QStringLiteral("Data source name not found")));
    EXPECT_EQ(Type, StoreType::Local);

    host.messages.clear();
    // Still the same open dialog, so this also shows that three refusals do not keep a good name
    // from being accepted.
    chooseAndConfirm(lvBoth);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(Type, StoreType::Database);
    EXPECT_EQ(DSN, lvBoth);
    EXPECT_FALSE(dialog().isVisible());
}

TEST_F(RealDataSourceCheck, ADatabaseThatCannotBeReachedGivesOneMessageWithTheDriversCause)
{
    // A PostgreSQL data source on a port where nothing listens.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    // The port stays zero, which makes bind() pick a free one; getsockname() reads it back, and
    // closing the socket leaves nobody listening there.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    // The port is stored in network byte order and has to be turned into the host's before it is
    // written as a decimal number.
    const int port = ntohs(address.sin_port);
    const QString wrongPort = lvBoth + QStringLiteral("_pg");
    // write() gets the old content along with the new section, so the three SQLite entries stay in
    // the file.
    ini.write(ini.content() + QStringLiteral("\n[%1]\nDriver = PostgreSQL Unicode\n"
                                             "Servername = 127.0.0.1\nPort = %2\n"
                                             "Database = lv\n")
                                  .arg(wrongPort)
                                  .arg(port)
                                  .toUtf8());
    // Set so that the connection string carries a password, which gives the check for "s3cret"
    // below something to find.
    UID = QStringLiteral("lv_user");
    PWD = QStringLiteral("s3cret-pw");
    chooseAndConfirm(wrongPort);
    ASSERT_EQ(host.messages.size(), 1) << host.messages.join(QLatin1Char('\n')).toStdString();
    const QString message = host.messages.first();
    // Without its first letter the word matches both "connect" and "Connect", whichever the driver
    // uses.
    EXPECT_TRUE(message.contains(QStringLiteral("onnect"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("s3cret"))) << message.toStdString();
    // A failed connection says nothing about the tables, so the text for missing ones must not
    // appear.
    EXPECT_FALSE(message.contains(QStringLiteral("T5007")));
    EXPECT_TRUE(dialog().isVisible());
    EXPECT_EQ(Type, StoreType::Local);
}

TEST_F(RealDataSourceCheck, CreateDsnWritesTheUserFileWithoutAPasswordAndTheNewNameIsAccepted)
{
    const QString fresh = ini.folder() + QStringLiteral("/fresh.db");
    makeSqliteDatabase(fresh, {createEvt, createEvtNvp});
    dialog().optDataType(1)->click();
    // Queued before the click, which blocks in the setup dialog. Capturing by reference works
    // because the timer fires during that click, while these locals still exist.
    QTimer::singleShot(0, [&] {
        auto* setup = qobject_cast<CreateDataSourceDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(setup, nullptr);
        setup->cmbDriver()->setCurrentText(QStringLiteral("SQLite3"));
        setup->txtName()->setText(lvFresh);
        // The text ends in a line break, and exactly two attributes are expected below, so the
        // empty last line must not become a third.
        setup->txtAttributes()->setPlainText(QStringLiteral("Database=") + fresh +
                                             QStringLiteral("\nTimeout=2000\n"));
        setup->cmdOK()->click();
        // After a refusal the setup dialog would stay open and the click below would never return.
        if (setup->isVisible())
            setup->reject();
    });
    dialog().cmdCreateDSN()->click();

    EXPECT_EQ(ini.attributesOf(lvFresh),
              (QList<OdbcAttribute>{{QStringLiteral("Database"), fresh},
                                    {QStringLiteral("Timeout"), QStringLiteral("2000")}}));
    // Lowered first, so the words are found in any letter case.
    EXPECT_FALSE(ini.content().toLower().contains("pwd"));
    EXPECT_FALSE(ini.content().toLower().contains("password"));
    // findText() gives -1 for a missing entry, so 0 or more means that the list was read again
    // after the create.
    EXPECT_GE(dialog().cmbDSNList()->findText(lvFresh), 0);
    EXPECT_EQ(dialog().cmbDSNList()->currentText(), lvFresh);

    // No name is typed here: the create left the new one in the text field, and OK checks it
    // against the file made above with both tables.
    dialog().cmdNext()->click();
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Type, StoreType::Database);
    EXPECT_EQ(DSN, lvFresh);
}

} // namespace
