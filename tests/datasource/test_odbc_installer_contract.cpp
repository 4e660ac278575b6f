/*
 * Holds two installer backends, a fake and the unixODBC one, to one set of expectations, so that
 * code tested against the fake can count on the same behaviour from the real one. For each test
 * the parameter's factory builds a fresh installer seeded with the same two user data sources. The
 * test then acts through the OdbcInstaller interface and checks the result partly through that
 * interface and partly through a reader that goes around it. The plain tests at the end concern
 * the unixODBC backend's user file alone.
 */
#include "fake_odbc_installer.h"
#include "private_odbc_ini.h"

#include "platform/component_error.h"
#include "platform/unixodbc_installer.h"

#include <QRegularExpression>

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// One installer under test, holding the two user data sources every case
// starts from, and a way to read back what it stored for a user data
// source.
struct InstallerUnderTest {
    std::unique_ptr<OdbcInstaller> installer;
    // Captures a bare pointer to the object it reads, which installer or keepAlive owns, so it
    // must not be called once this struct is gone.
    std::function<QList<OdbcAttribute>(const QString&)> storedAttributes;
    // Owns the ini file object behind storedAttributes for the unixODBC backend and is null for
    // the fake. A shared_ptr<void> still runs the destructor of the type it was made from.
    std::shared_ptr<void> keepAlive;
};

// These values are spelled out again in the ini text of makeUnixOdbc, so change both together. The
// order counts too, since QList compares element by element.
const QList<OdbcAttribute> liteAttributes{
    {QStringLiteral("Database"), QStringLiteral("/tmp/x/evt.db")},
    {QStringLiteral("Timeout"), QStringLiteral("2000")}};
const QList<OdbcAttribute> pgAttributes{{QStringLiteral("Servername"), QStringLiteral("127.0.0.1")},
                                        {QStringLiteral("Port"), QStringLiteral("54329")}};

InstallerUnderTest makeFake()
{
    auto fake = std::make_unique<FakeOdbcInstaller>();
    fake->seed(QStringLiteral("evt_sqlite"), QStringLiteral("SQLite3"), liteAttributes);
    fake->seed(QStringLiteral("evt_pg"), QStringLiteral("PostgreSQL Unicode"), pgAttributes);
    // Taken before the move below, which leaves fake null but does not change the object's
    // address, so the lambda's pointer stays good as long as the installer lives.
    FakeOdbcInstaller* raw = fake.get();
    return {std::move(fake), [raw](const QString& name) { return raw->attributes.value(name); },
            nullptr};
}

InstallerUnderTest makeUnixOdbc()
{
    auto ini = std::make_shared<PrivateOdbcIni>();
    // The sections stand in the order the listing test expects. The blanks around the equals signs
    // must not reach the values read back, and the Driver lines must not show up among the
    // attributes.
    ini->write("[evt_sqlite]\n"
               "Driver   = SQLite3\n"
               "Database = /tmp/x/evt.db\n"
               "Timeout  = 2000\n"
               "\n"
               "[evt_pg]\n"
               "Driver     = PostgreSQL Unicode\n"
               "Servername = 127.0.0.1\n"
               "Port       = 54329\n");
    PrivateOdbcIni* raw = ini.get();
    return {std::make_unique<UnixOdbcInstaller>(),
            [raw](const QString& name) { return raw->attributesOf(name); }, ini};
}

struct Backend {
    const char* name;
    // A factory rather than a finished installer, so what one test adds is never seen by the next.
    InstallerUnderTest (*make)();
};

class OdbcInstallerContract : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override { m_under = GetParam().make(); }
    OdbcInstaller& installer() { return *m_under.installer; }
    QList<OdbcAttribute> stored(const QString& name) { return m_under.storedAttributes(name); }

    // Keeps the order of dataSources() and drops the system entries, whose number the tests leave
    // open.
    QList<OdbcDataSource> userSources()
    {
        QList<OdbcDataSource> users;
        for (const OdbcDataSource& s : installer().dataSources())
            if (s.scope == DataSourceScope::User)
                users.append(s);
        return users;
    }

private:
    InstallerUnderTest m_under;
};

TEST_P(OdbcInstallerContract, ListsUserDataSourcesWithTheirDriversInFileOrderBeforeSystemOnes)
{
    const QList<OdbcDataSource> all = installer().dataSources();
    // Stops the test here, because at(0) and at(1) need two entries.
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(all.at(0), (OdbcDataSource{QStringLiteral("evt_sqlite"), QStringLiteral("SQLite3"),
                                         DataSourceScope::User}));
    EXPECT_EQ(all.at(1),
              (OdbcDataSource{QStringLiteral("evt_pg"), QStringLiteral("PostgreSQL Unicode"),
                              DataSourceScope::User}));
    // Also proves there is no third user data source; with exactly two entries the loop has
    // nothing to check.
    for (qsizetype i = 2; i < all.size(); ++i)
        EXPECT_EQ(all.at(i).scope, DataSourceScope::System) << all.at(i).name.toStdString();
}

TEST_P(OdbcInstallerContract, ListsTheRegisteredDrivers)
{
    const QList<QString> drivers = installer().drivers();
    EXPECT_TRUE(drivers.contains(QStringLiteral("SQLite3")));
    EXPECT_TRUE(drivers.contains(QStringLiteral("PostgreSQL Unicode")));
}

TEST_P(OdbcInstallerContract, AddedDataSourceIsListedLastAmongUserOnesWithItsAttributes)
{
    // The blank inside the path must survive being written and read back.
    const QList<OdbcAttribute> attributes{
        {QStringLiteral("Database"), QStringLiteral("/tmp/with blank/new.db")},
        {QStringLiteral("Timeout"), QStringLiteral("500")}};
    installer().addDataSource(QStringLiteral("new_lite"), QStringLiteral("SQLite3"), attributes);

    const QList<OdbcDataSource> users = userSources();
    // Two seeded sources plus the new one; at(2) below relies on it.
    ASSERT_EQ(users.size(), 3);
    EXPECT_EQ(users.at(2), (OdbcDataSource{QStringLiteral("new_lite"), QStringLiteral("SQLite3"),
                                           DataSourceScope::User}));
    EXPECT_EQ(stored(QStringLiteral("new_lite")), attributes);
    EXPECT_EQ(stored(QStringLiteral("evt_sqlite")), liteAttributes);
    EXPECT_EQ(stored(QStringLiteral("evt_pg")), pgAttributes);
}

TEST_P(OdbcInstallerContract, RefusesWhatCannotBeWrittenAndWritesNothing)
{
    struct Case {
        const char* label;
        QString name;
        QString driver;
        QList<OdbcAttribute> attributes;
    };
    const QString lite = QStringLiteral("SQLite3");
    // Each case has a single defect: "fresh" is not a seeded name and SQLite3 is registered, so
    // nothing else explains a refusal. The long name has 33 characters, one over the limit. The
    // lower-case "driver" shows that the reserved key is refused whatever its case. Written as is,
    // the value with a line break would put a Driver line of its own into the section.
    const QList<Case> cases{
        {"empty name", QString(), lite, {}},
        {"blank name", QStringLiteral("   "), lite, {}},
        {"name with a leading blank", QStringLiteral(" padded"), lite, {}},
        {"name with a semicolon", QStringLiteral("a;b"), lite, {}},
        {"name with a bracket", QStringLiteral("a]b"), lite, {}},
        {"name with an equals sign", QStringLiteral("a=b"), lite, {}},
        {"name with a line break", QStringLiteral("a\nb"), lite, {}},
        {"name longer than 32 characters", QString(33, QLatin1Char('n')), lite, {}},
        {"name of an existing user data source", QStringLiteral("evt_pg"), lite, {}},
        {"driver not registered", QStringLiteral("fresh"), QStringLiteral("No Such Driver"), {}},
        {"value with a line break",
         QStringLiteral("fresh"),
         lite,
         {{QStringLiteral("Database"), QStringLiteral("/x.db\nDriver=/tmp/evil.so")}}},
        {"key with an equals sign",
         QStringLiteral("fresh"),
         lite,
         {{QStringLiteral("a=b"), QStringLiteral("c")}}},
        {"key that opens a section",
         QStringLiteral("fresh"),
         lite,
         {{QStringLiteral("[other]"), QStringLiteral("c")}}},
        {"key that is a comment",
         QStringLiteral("fresh"),
         lite,
         {{QStringLiteral(";note"), QStringLiteral("c")}}},
        {"empty key", QStringLiteral("fresh"), lite, {{QString(), QStringLiteral("c")}}},
        {"key Driver",
         QStringLiteral("fresh"),
         lite,
         {{QStringLiteral("driver"), QStringLiteral("/tmp/evil.so")}}},
        {"key DSN", QStringLiteral("fresh"), lite, {{QStringLiteral("DSN"), QStringLiteral("x")}}},
    };
    // Taken once for all cases, as none of them may change the list.
    const QList<OdbcDataSource> before = installer().dataSources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(installer().addDataSource(c.name, c.driver, c.attributes), ComponentError);
        EXPECT_EQ(installer().dataSources(), before);
        // The list carries no attributes, so this catches a refused duplicate that still cleared
        // or replaced those of evt_pg.
        EXPECT_EQ(stored(QStringLiteral("evt_pg")), pgAttributes);
    }
}

TEST_P(OdbcInstallerContract, RefusalSaysWhatIsWrong)
{
    try {
        installer().addDataSource(QStringLiteral("evt_pg"), QStringLiteral("SQLite3"), {});
        // Reached only when the add did not throw.
        FAIL() << "no refusal";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_TRUE(e.description().contains(QStringLiteral("evt_pg")))
            << e.description().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, OdbcInstallerContract,
                         ::testing::Values(Backend{"Fake", &makeFake},
                                           Backend{"UnixOdbc", &makeUnixOdbc}),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                             // Becomes the suffix of the test name, as in
                             // RefusalSaysWhatIsWrong/Fake, so it must be unique and hold only
                             // characters GoogleTest accepts there.
                             return std::string(param.param.name);
                         });

TEST(UnixOdbcInstaller, AnEmptyUserFileListsNoUserDataSources)
{
    PrivateOdbcIni ini;
    UnixOdbcInstaller installer;
    for (const OdbcDataSource& s : installer.dataSources())
        EXPECT_EQ(s.scope, DataSourceScope::System) << s.name.toStdString();
}

TEST(UnixOdbcInstaller, AddCreatesTheUserFileWithTheDriverLine)
{
    // Declared before the installer, so it exists first and is destroyed last.
    PrivateOdbcIni ini;
    UnixOdbcInstaller installer;
    installer.addDataSource(QStringLiteral("made"), QStringLiteral("SQLite3"),
                            {{QStringLiteral("Database"), QStringLiteral("/tmp/made.db")}});
    const QString text = QString::fromUtf8(ini.content());
    EXPECT_TRUE(text.contains(QStringLiteral("[made]"))) << text.toStdString();
    // Allows any spacing around the equals sign, which is left to the writer.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Driver\\s*=\\s*SQLite3"))))
        << text.toStdString();
}

TEST(UnixOdbcInstaller, TheUserFileIsTheOneTheAddWrites)
{
    PrivateOdbcIni ini;
    UnixOdbcInstaller installer;
    EXPECT_EQ(installer.userDataSourceFile(), ini.path());
    installer.addDataSource(QStringLiteral("made"), QStringLiteral("SQLite3"), {});
    // False for a missing path or a directory, so the add must have left a real file there.
    EXPECT_TRUE(QFileInfo(installer.userDataSourceFile()).isFile());
}

} // namespace
