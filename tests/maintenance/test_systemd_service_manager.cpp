// What only the systemd backend does: unit names, the calls it makes, the
// dependants it leaves alone and the errors it describes.

#include "stub_systemd.h"

#include "platform/component_error.h"
#include "platform/systemd_service_manager.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Each row is checked both ways, so the escaped form must lead back to the exact name. That is why
// a real hyphen becomes \x2d: a bare one stands for a slash. A letter outside ASCII is escaped
// byte by byte, so unescaping has to gather the bytes before it decodes them as UTF-8.
TEST(SystemdEscape, FollowsSystemdEscapeRules)
{
    // Expected values as `systemd-escape -- NAME` prints them.
    struct Case {
        const char* what;
        QString name;
        QString escaped;
    } cases[] = {
        {"blanks", QStringLiteral("Quor Event Bus"), QStringLiteral("Quor\\x20Event\\x20Bus")},
        {"plain name", QStringLiteral("VUDURAVE"), QStringLiteral("VUDURAVE")},
        {"slashes become hyphens", QStringLiteral("a//b"), QStringLiteral("a--b")},
        {"hyphen is escaped", QStringLiteral("x-y"), QStringLiteral("x\\x2dy")},
        {"leading dot only", QStringLiteral("..a"), QStringLiteral("\\x2e.a")},
        {"colon, underscore, dot stay", QStringLiteral("a:b_c.d"), QStringLiteral("a:b_c.d")},
        {"UTF-8 bytes", QStringLiteral("\u00fc"), QStringLiteral("\\xc3\\xbc")},
        {"backslash and tab", QStringLiteral("\\\t"), QStringLiteral("\\x5c\\x09")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(systemdEscape(c.name), c.escaped);
        EXPECT_EQ(systemdUnescape(c.escaped), c.name);
    }
}

// An escape with one digit or with digits that are not hexadecimal stays as literal text instead
// of raising an error. A well-formed one is decoded even for a character that escaping would have
// left alone, such as \x41 for A.
TEST(SystemdEscape, UnescapeLeavesMalformedEscapesAlone)
{
    EXPECT_EQ(systemdUnescape(QStringLiteral("a\\x4")), QStringLiteral("a\\x4"));
    EXPECT_EQ(systemdUnescape(QStringLiteral("a\\xzz")), QStringLiteral("a\\xzz"));
    EXPECT_EQ(systemdUnescape(QStringLiteral("a\\x41")), QStringLiteral("aA"));
}

// The length limit of 255 applies to the finished unit name, with escapes and the eight characters
// of ".service" counted. So 247 plain characters just fit and 248 do not, and 70 blanks, at four
// characters each, come to 288 and are refused.
TEST(SystemdEscape, ServiceUnitNames)
{
    EXPECT_EQ(systemdServiceUnitName(QStringLiteral("Quor Event Bus")),
              QStringLiteral("Quor\\x20Event\\x20Bus.service"));
    struct Case {
        const char* what;
        QString name;
    } invalid[] = {
        {"empty", QString()},
        {"too long", QString(248, QLatin1Char('x'))},
        {"too long once escaped", QString(70, QLatin1Char(' '))},
    };
    for (const Case& c : invalid) {
        SCOPED_TRACE(c.what);
        try {
            systemdServiceUnitName(c.name);
            ADD_FAILURE() << "no error";
        } catch (const ComponentError& e) {
            EXPECT_EQ(e.number(), ServiceError::InvalidName);
        }
    }
    EXPECT_EQ(systemdServiceUnitName(QString(247, QLatin1Char('x'))).size(), 255);
}

class SystemdServiceManagerTest : public ::testing::Test
{
protected:
    // The stub is shared between tests, so its world is reset before each one. Without a stub
    // GTEST_SKIP returns from here and the test body does not run, which is why the tests use
    // m_stub without checking it.
    void SetUp() override
    {
        QString why;
        m_stub = StubSystemd::instance(&why);
        if (!m_stub)
            GTEST_SKIP() << why.toStdString();
        m_stub->world().reset();
    }

    ScriptedService service(const QString& name, ServiceState state)
    {
        ScriptedService s;
        s.name = name;
        s.state = state;
        return s;
    }
    // The stub's method calls, without the lookups every call starts with.
    QStringList requests() const
    {
        QStringList out;
        for (const QString& call : m_stub->world().methodCalls()) {
            if (!call.startsWith(QLatin1String("LoadUnit")) &&
                !call.startsWith(QLatin1String("GetUnit")))
                out << call;
        }
        return out;
    }

    StubSystemd* m_stub = nullptr;
    // Built with the fixture, before SetUp looks for the stub, and so also for a test that is then
    // skipped.
    SystemdServiceManager m_manager;
};

// The manager takes the plain name and each call carries the escaped unit name. The first false of
// EnableUnitFiles and the only one of DisableUnitFiles ask for a lasting change, not one until the
// next boot. Each change is followed by its own Reload so that systemd reads the unit files again.
TEST_F(SystemdServiceManagerTest, SendsTheEscapedUnitNameAndReloadsAfterAStartTypeChange)
{
    m_stub->world().load({service(QStringLiteral("Quor Event Bus"), ServiceState::Stopped)});
    m_manager.requestStart(QStringLiteral("Quor Event Bus"));
    m_manager.requestStop(QStringLiteral("Quor Event Bus"));
    m_manager.setStartType(QStringLiteral("Quor Event Bus"), ServiceStartType::Automatic);
    m_manager.setStartType(QStringLiteral("Quor Event Bus"), ServiceStartType::OnDemand);
    const QStringList expected{
        QStringLiteral("StartUnit Quor\\x20Event\\x20Bus.service replace"),
        QStringLiteral("StopUnit Quor\\x20Event\\x20Bus.service replace"),
        QStringLiteral("EnableUnitFiles Quor\\x20Event\\x20Bus.service false false"),
        QStringLiteral("Reload"),
        QStringLiteral("DisableUnitFiles Quor\\x20Event\\x20Bus.service false"),
        QStringLiteral("Reload"),
    };
    EXPECT_EQ(requests().join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
}

// The target is dropped because it is not a service, and helper.service because it merely wants
// the unit. The agent is listed under both relations but comes back once, with its hyphen turned
// back into a slash.
TEST_F(SystemdServiceManagerTest, DependantsAreServicesThatRequireOrAreBoundToTheUnit)
{
    m_stub->world().load({service(QStringLiteral("Quor Event Bus"), ServiceState::Running),
                          service(QStringLiteral("agent/one"), ServiceState::Running)});
    m_stub->world().withUnit(QStringLiteral("Quor\\x20Event\\x20Bus.service"), [](StubUnit* u) {
        u->requiredBy = {QStringLiteral("multi-user.target"), QStringLiteral("agent-one.service")};
        u->boundBy = {QStringLiteral("worker@1.service"), QStringLiteral("agent-one.service")};
        u->wantedBy = {QStringLiteral("helper.service")};
        return 0;
    });
    // Set up by its raw unit name, because going through a service name would escape the @ sign.
    m_stub->world().withUnit(QStringLiteral("worker@1.service"), [](StubUnit* u) {
        u->loadState = QStringLiteral("loaded");
        u->activeState = QStringLiteral("active");
        return 0;
    });

    const QStringList dependants = m_manager.dependants(QStringLiteral("Quor Event Bus"));
    EXPECT_EQ(dependants, (QStringList{QStringLiteral("agent/one"), QStringLiteral("worker@1")}));

    // A template instance does not survive escaping again, yet the name
    // handed out reaches the same unit.
    EXPECT_EQ(m_manager.requestStop(QStringLiteral("worker@1")).state, ServiceState::Stopped);
    EXPECT_TRUE(requests().contains(QStringLiteral("StopUnit worker@1.service replace")));
}

// An error must name the service as the user knows it and, for a refused stop or a missing
// service, the unit too. Control and configuration are denied separately, so the stop and the
// start type change each meet their own refusal. Only part of the description is compared, which
// leaves room for text around it.
TEST_F(SystemdServiceManagerTest, RefusalsSayWhatWasRefusedAndWhy)
{
    ScriptedService s = service(QStringLiteral("Quor Event Bus"), ServiceState::Running);
    s.denyControl = true;
    s.denyConfig = true;
    m_stub->world().load({s});
    struct Case {
        const char* what;
        std::function<void()> call;
        QString mentions;
    } cases[] = {
        {"stop", [&] { m_manager.requestStop(QStringLiteral("Quor Event Bus")); },
         QStringLiteral("Access denied: stopping the service \"Quor Event Bus\" (unit "
                        "Quor\\x20Event\\x20Bus.service) needs administrator rights.")},
        {"start type",
         [&] {
             m_manager.setStartType(QStringLiteral("Quor Event Bus"), ServiceStartType::OnDemand);
         },
         QStringLiteral("Interactive authentication required.")},
        {"not installed", [&] { m_manager.requestStart(QStringLiteral("VUDURAVE")); },
         QStringLiteral(
             "The service \"VUDURAVE\" is not installed: there is no unit VUDURAVE.service.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Reached only if the call did not throw; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ComponentError& e) {
            EXPECT_TRUE(e.description().contains(c.mentions)) << e.description().toStdString();
        }
    }
}

// The name is checked before the bus is used at all. The full call list is compared here, since
// requests() would hide a LoadUnit or GetUnit lookup made with the empty name.
TEST_F(SystemdServiceManagerTest, AnEmptyNameNeverReachesSystemd)
{
    m_stub->world().load({});
    try {
        m_manager.openService(QString());
        ADD_FAILURE() << "no error";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number(), ServiceError::InvalidName);
    }
    EXPECT_EQ(m_stub->world().methodCalls(), QStringList());
}

} // namespace
