// One suite over both service managers: the in-memory fake and the systemd
// backend talking to the stub manager on a private bus. A case that passes
// for one and fails for the other means the fake has drifted.

#include "fake_service_manager.h"
#include "stub_systemd.h"

#include "maintenance/service_control.h"
#include "platform/component_error.h"
#include "platform/systemd_service_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// The spaces matter: systemd unit names can't hold them, so this one becomes
// "Quor\x20Event\x20Bus.service" and each call has to escape it the same way.
const QString kBus = QStringLiteral("Quor Event Bus");
const QString kAgent = QStringLiteral("Quor Agent");
const QString kReporter = QStringLiteral("VUDURAVE");

// Adapts the in-memory manager to the calls the suite makes. The two backends share no base class;
// the templates find the members by name, so one that a test uses must exist in both with a
// matching signature.
class FakeBackend
{
public:
    static constexpr const char* kName = "Fake";
    bool setUp(QString*) { return true; }
    void tearDown() {}
    void load(const std::vector<ScriptedService>& services)
    {
        // Tests that loop over cases load the same name again and count on the later script
        // replacing the earlier one.
        for (const ScriptedService& s : services)
            m_manager.add(FakeService(s));
    }
    ServiceManager& manager() { return m_manager; }
    ServiceStartType startTypeOf(const QString& name) { return m_manager.service(name).startType; }
    void setManagerRunning(bool running) { m_manager.managerDown = !running; }

private:
    // Declared before the manager, which is constructed with it: members are built in this order
    // and destroyed in reverse.
    FakeServiceClock m_managerClock;
    FakeServiceManager m_manager{m_managerClock};
};

// Runs the systemd manager against the stub. Tests script and inspect the stub's world directly,
// while the manager under test reaches it over the bus.
class SystemdBackend
{
public:
    static constexpr const char* kName = "Systemd";
    bool setUp(QString* why)
    {
        m_stub = StubSystemd::instance(why);
        // With no bus to be had, false makes the fixture skip the test, with why as the reason.
        if (!m_stub)
            return false;
        // The stub outlives the test, so units and calls from the test before must not carry over.
        m_stub->world().reset();
        m_manager = std::make_unique<SystemdServiceManager>();
        return true;
    }
    void tearDown()
    {
        // googletest calls TearDown even when SetUp skipped, so the stub can be null here. Taking
        // the name back keeps a test that ended early from leaving later ones without a manager.
        if (m_stub)
            m_stub->setRunning(true);
    }
    void load(const std::vector<ScriptedService>& services) { m_stub->world().load(services); }
    ServiceManager& manager() { return *m_manager; }
    ServiceStartType startTypeOf(const QString& name)
    {
        // Reads the stub's own record and not the manager's answer, so a start type switch is
        // judged by its effect. The function runs with the world's mutex held and must not call
        // withUnit again, which would deadlock. A state other than "enabled" counts as OnDemand.
        return m_stub->world().withUnit(systemdServiceUnitName(name), [](StubUnit* u) {
            return u->unitFileState == QLatin1String("enabled") ? ServiceStartType::Automatic
                                                                : ServiceStartType::OnDemand;
        });
    }
    void setManagerRunning(bool running) { m_stub->setRunning(running); }

private:
    // Not owned: the one stub of the test program, shared by the tests.
    StubSystemd* m_stub = nullptr;
    std::unique_ptr<SystemdServiceManager> m_manager;
};

// Each TYPED_TEST below is compiled and run once per backend, with a fresh backend object for
// every test.
template <typename Backend> class ServiceManagerContract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        if (!m_backend.setUp(&why))
            GTEST_SKIP() << why.toStdString();
    }
    void TearDown() override { m_backend.tearDown(); }

    ServiceManager& manager() { return m_backend.manager(); }

    // The error number a call threw, 0 when it threw none.
    static long errorOf(const std::function<void()>& call)
    {
        // Only ComponentError is turned into a number; another exception escapes and fails the
        // test. An error numbered 0 would look like success.
        try {
            call();
        } catch (const ComponentError& e) {
            EXPECT_FALSE(e.description().isEmpty());
            return e.number();
        }
        return 0;
    }

    // The fields not set here keep their defaults, and tests rely on that: the refusal test
    // expects OnDemand without having set a start type.
    static ScriptedService service(const QString& name, ServiceState state)
    {
        ScriptedService s;
        s.name = name;
        s.state = state;
        return s;
    }

    Backend m_backend;
};

// googletest asks this for each type's name, which gives suites such as
// ServiceManagerContract/Systemd in place of a bare index.
struct BackendNames {
    template <typename T> static std::string GetName(int) { return T::kName; }
};
using Backends = ::testing::Types<FakeBackend, SystemdBackend>;
TYPED_TEST_SUITE(ServiceManagerContract, Backends, BackendNames);

TYPED_TEST(ServiceManagerContract, ManagerOpensOnlyWhileItRuns)
{
    // Inherited members need this-> in these bodies, because the fixture is a template and its
    // members are looked up only once the type is known.
    EXPECT_EQ(this->errorOf([&] { this->manager().openManager(); }), 0);
    // The same manager object is used before, during and after the outage, so it has to notice
    // both the loss and the return.
    this->m_backend.setManagerRunning(false);
    EXPECT_EQ(this->errorOf([&] { this->manager().openManager(); }),
              ServiceError::ManagerUnavailable);
    this->m_backend.setManagerRunning(true);
    EXPECT_EQ(this->errorOf([&] { this->manager().openManager(); }), 0);
}

TYPED_TEST(ServiceManagerContract, OpensInstalledServicesOnly)
{
    this->m_backend.load({this->service(kBus, ServiceState::Stopped)});
    struct Case {
        const char* what;
        QString name;
        long error;
    } cases[] = {
        {"installed", kBus, 0},
        {"not installed", kReporter, ServiceError::NoSuchService},
        {"empty name", QString(), ServiceError::InvalidName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(this->errorOf([&] { this->manager().openService(c.name); }), c.error);
    }
}

TYPED_TEST(ServiceManagerContract, ReportsEachStateWithoutWaitHint)
{
    this->m_backend.load({this->service(QStringLiteral("s1"), ServiceState::Stopped),
                          this->service(QStringLiteral("s2"), ServiceState::StartPending),
                          this->service(QStringLiteral("s3"), ServiceState::StopPending),
                          this->service(QStringLiteral("s4"), ServiceState::Running)});
    // The services are numbered after the value of their state: s3 is loaded as StopPending and
    // must read back as 3. Renumbering the enum breaks this loop.
    for (int i = 1; i <= 4; ++i) {
        const ServiceStatus status = this->manager().queryStatus(QStringLiteral("s%1").arg(i));
        EXPECT_EQ(static_cast<int>(status.state), i);
        EXPECT_EQ(status.waitHintMs, 0u);
    }
    EXPECT_EQ(this->errorOf([&] { this->manager().queryStatus(kReporter); }),
              ServiceError::NoSuchService);
}

TYPED_TEST(ServiceManagerContract, StopRequestPlaysOutAsScripted)
{
    struct Case {
        const char* what;
        // Pending means the change has begun but doesn't end, Queued that its job has not begun.
        // Callers must not see a difference: a running service with a queued stop already reads as
        // StopPending.
        Transition how;
        ServiceState afterwards;
    } cases[] = {
        {"stops at once", Transition::Instant, ServiceState::Stopped},
        {"keeps stopping", Transition::Pending, ServiceState::StopPending},
        {"stop waits in the queue", Transition::Queued, ServiceState::StopPending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedService s = this->service(kBus, ServiceState::Running);
        s.onStop = c.how;
        // Loading again puts the service back to Running; otherwise the second case would start
        // from the Stopped that the first one left.
        this->m_backend.load({s});
        // The status returned by the request and a query made afterwards have to agree.
        EXPECT_EQ(this->manager().requestStop(kBus).state, c.afterwards);
        EXPECT_EQ(this->manager().queryStatus(kBus).state, c.afterwards);
    }
}

TYPED_TEST(ServiceManagerContract, StartRequestPlaysOutAsScripted)
{
    struct Case {
        const char* what;
        Transition how;
        ServiceState afterwards;
    } cases[] = {
        {"starts at once", Transition::Instant, ServiceState::Running},
        {"keeps starting", Transition::Pending, ServiceState::StartPending},
        {"start waits in the queue", Transition::Queued, ServiceState::StartPending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedService s = this->service(kBus, ServiceState::Stopped);
        s.onStart = c.how;
        this->m_backend.load({s});
        // No result is checked here, so the outcome shows only in the query that follows.
        this->manager().requestStart(kBus);
        EXPECT_EQ(this->manager().queryStatus(kBus).state, c.afterwards);
    }
}

TYPED_TEST(ServiceManagerContract, RequestsOnAStoppedOrRunningServiceChangeNothing)
{
    this->m_backend.load(
        {this->service(kBus, ServiceState::Stopped), this->service(kAgent, ServiceState::Running)});
    // Asking for the state a service is already in is no error: an exception here would fail the
    // test.
    EXPECT_EQ(this->manager().requestStop(kBus).state, ServiceState::Stopped);
    this->manager().requestStart(kAgent);
    EXPECT_EQ(this->manager().queryStatus(kAgent).state, ServiceState::Running);
}

TYPED_TEST(ServiceManagerContract, RefusedRequestsAreAccessDeniedAndChangeNothing)
{
    ScriptedService running = this->service(kBus, ServiceState::Running);
    running.denyControl = true;
    running.denyConfig = true;
    ScriptedService stopped = this->service(kAgent, ServiceState::Stopped);
    // Only control is denied for this one; the refused start type change is tried on kBus, which
    // denies both.
    stopped.denyControl = true;
    this->m_backend.load({running, stopped});

    EXPECT_EQ(this->errorOf([&] { this->manager().requestStop(kBus); }),
              ServiceError::AccessDenied);
    EXPECT_EQ(this->errorOf([&] { this->manager().requestStart(kAgent); }),
              ServiceError::AccessDenied);
    EXPECT_EQ(
        this->errorOf([&] { this->manager().setStartType(kBus, ServiceStartType::Automatic); }),
        ServiceError::AccessDenied);
    EXPECT_EQ(this->manager().queryStatus(kBus).state, ServiceState::Running);
    EXPECT_EQ(this->manager().queryStatus(kAgent).state, ServiceState::Stopped);
    // OnDemand is what the service was loaded with, so an Automatic here would mean that the
    // refused change went through.
    EXPECT_EQ(this->m_backend.startTypeOf(kBus), ServiceStartType::OnDemand);
}

TYPED_TEST(ServiceManagerContract, RequestsOnAServiceNotInstalledAreNoSuchService)
{
    this->m_backend.load({});
    EXPECT_EQ(this->errorOf([&] { this->manager().requestStop(kBus); }),
              ServiceError::NoSuchService);
    EXPECT_EQ(this->errorOf([&] { this->manager().requestStart(kBus); }),
              ServiceError::NoSuchService);
    EXPECT_EQ(this->errorOf([&] { this->manager().dependants(kBus); }),
              ServiceError::NoSuchService);
    // OnDemand would be no change for a service with default settings, but a missing one must
    // still be reported and not passed over.
    EXPECT_EQ(
        this->errorOf([&] { this->manager().setStartType(kBus, ServiceStartType::OnDemand); }),
        ServiceError::NoSuchService);
}

TYPED_TEST(ServiceManagerContract, ListsDependantsInOrder)
{
    ScriptedService bus = this->service(kBus, ServiceState::Running);
    bus.dependants = {kAgent, kReporter};
    this->m_backend.load({bus, this->service(kAgent, ServiceState::Running),
                          this->service(kReporter, ServiceState::Stopped)});
    // Dependants are listed whatever their state: kReporter is stopped and still appears.
    EXPECT_EQ(this->manager().dependants(kBus), (QStringList{kAgent, kReporter}));
    // Having no dependants gives an empty list, not an error.
    EXPECT_EQ(this->manager().dependants(kAgent), QStringList());
}

TYPED_TEST(ServiceManagerContract, SwitchesTheStartType)
{
    this->m_backend.load({this->service(kBus, ServiceState::Stopped)});
    this->manager().setStartType(kBus, ServiceStartType::Automatic);
    // The service was loaded as OnDemand, so this first switch is a real change and the second one
    // undoes it.
    EXPECT_EQ(this->m_backend.startTypeOf(kBus), ServiceStartType::Automatic);
    this->manager().setStartType(kBus, ServiceStartType::OnDemand);
    EXPECT_EQ(this->m_backend.startTypeOf(kBus), ServiceStartType::OnDemand);
}

// The control algorithms on each manager, with a clock that moves only when
// they wait.
TYPED_TEST(ServiceManagerContract, StopsDependantsFirstAndStartsAgain)
{
    ScriptedService bus = this->service(kBus, ServiceState::Running);
    // Set so that both switches show: stopping has to turn Automatic into OnDemand, and starting
    // has to turn it back.
    bus.startType = ServiceStartType::Automatic;
    bus.dependants = {kAgent};
    this->m_backend.load({bus, this->service(kAgent, ServiceState::Running)});
    FakeServiceClock clock;
    ServiceControl control(this->manager(), clock);

    QString current;
    // An ASSERT, because the steps below pass on the name that this call fills in.
    ASSERT_TRUE(control.IsServiceRunning(kBus, current));
    EXPECT_EQ(current, kBus);
    EXPECT_EQ(control.StopEventService(current), ServiceResult::Done);
    // StopEventService was given only the bus; the agent stopped because it is listed as a
    // dependant.
    EXPECT_EQ(this->manager().queryStatus(kAgent).state, ServiceState::Stopped);
    EXPECT_EQ(this->manager().queryStatus(kBus).state, ServiceState::Stopped);
    EXPECT_EQ(this->m_backend.startTypeOf(kBus), ServiceStartType::OnDemand);

    EXPECT_EQ(control.StartEventService(current), ServiceResult::Done);
    EXPECT_TRUE(control.IsServiceRunning(kBus, current));
    EXPECT_EQ(this->m_backend.startTypeOf(kBus), ServiceStartType::Automatic);
}

TYPED_TEST(ServiceManagerContract, AStartThatNeverFinishesTimesOutAfterTheLimit)
{
    ScriptedService bus = this->service(kBus, ServiceState::Stopped);
    // The job never leaves the queue, so the service stays StartPending and only the time limit
    // can end the wait.
    bus.onStart = Transition::Queued;
    this->m_backend.load({bus});
    FakeServiceClock clock;
    ServiceControl control(this->manager(), clock);

    EXPECT_EQ(control.StartEventService(kBus), ServiceResult::TimedOut);
    // The wait gives up only once the limit has passed, and by no more than a second: for a limit
    // of 30000 the clock may end anywhere from 30001 to 31000.
    EXPECT_GT(clock.now, kServiceWaitLimitMs);
    EXPECT_LE(clock.now, kServiceWaitLimitMs + 1000);
}

TYPED_TEST(ServiceManagerContract, ChecksSetTheCurrentNameOnlyForInstalledServices)
{
    this->m_backend.load({this->service(kReporter, ServiceState::Stopped)});
    FakeServiceClock clock;
    ServiceControl control(this->manager(), clock);

    QString current;
    EXPECT_FALSE(control.ServiceExists(kBus, current));
    // A failed check leaves the name as it was, so a caller can try several services with one
    // variable.
    EXPECT_EQ(current, QString());
    EXPECT_TRUE(control.ServiceExists(kReporter, current));
    // Installed but stopped: the answer is false, yet the current name is still kReporter
    // afterwards.
    EXPECT_FALSE(control.IsServiceRunning(kReporter, current));
    EXPECT_EQ(current, kReporter);
}

} // namespace
