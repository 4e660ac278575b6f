// The stop and start of the event service on the fake manager and clock:
// what is asked in which order, how long is waited, which code comes back.

#include "fake_service_manager.h"

#include "maintenance/service_control.h"

#include <gtest/gtest.h>

namespace
{

const QString kBus = QStringLiteral("Quor Event Bus");
const QString kAgent = QStringLiteral("Quor Agent");
const QString kAudit = QStringLiteral("Quor Audit");

// Sets just the name and state. A test then scripts delays, refusals or failures on the returned
// value before adding it to the manager; with the defaults a start takes effect without any wait.
FakeService service(const QString& name, ServiceState state)
{
    FakeService s;
    s.name = name;
    s.state = state;
    return s;
}

// Manager and control share one clock, so a sleep made by the control also moves the fake
// services' pending changes along. The clock is declared first because members are built in
// declaration order and the other two take it in their initialisers.
class ServiceControlTest : public ::testing::Test
{
protected:
    FakeServiceClock clock;
    FakeServiceManager manager{clock};
    ServiceControl control{manager, clock};
};

// The tenth is rounded first and then held between 1000 and 5000: 12345 gives 1234.5 and so 1234,
// 12355 gives 1235.5 and so 1236. A hint of 0 still yields 1000, which keeps the polling from
// becoming a busy loop, and the largest 32-bit hint must not overflow on its way to 5000.
TEST(ServicePollInterval, IsATenthOfTheWaitHintRoundedHalfToEvenWithinOneToFiveSeconds)
{
    struct Case {
        std::uint32_t hint;
        std::int64_t interval;
    } cases[] = {
        {0, 1000},     {25, 1000},     {9999, 1000},        {12345, 1234},
        {12355, 1236}, {12346, 1235},  {15000, 1500},       {30000, 3000},
        {49995, 5000}, {100000, 5000}, {0xFFFFFFFFu, 5000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(servicePollIntervalMs(c.hint), c.interval) << "hint " << c.hint;
}

// The name is set once the service is found, even if its status then cannot be read; otherwise it
// keeps its old value. Only the Running state counts as running, so StartPending and a failed
// status query both answer false.
TEST_F(ServiceControlTest, ChecksAnswerAndSetTheCurrentName)
{
    struct Case {
        const char* what;
        bool installed;
        ServiceState state;
        int queriesBeforeFailure;
        bool managerDown;
        bool exists;
        bool running;
        bool nameSet;
    } cases[] = {
        {"running", true, ServiceState::Running, -1, false, true, true, true},
        {"stopped", true, ServiceState::Stopped, -1, false, true, false, true},
        {"starting", true, ServiceState::StartPending, -1, false, true, false, true},
        {"status unreadable", true, ServiceState::Running, 0, false, true, false, true},
        {"not installed", false, ServiceState::Running, -1, false, false, false, false},
        {"manager down", true, ServiceState::Running, -1, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServiceClock caseClock;
        FakeServiceManager caseManager(caseClock);
        if (c.installed) {
            FakeService s = service(kBus, c.state);
            s.queriesBeforeFailure = c.queriesBeforeFailure;
            caseManager.add(s);
        }
        caseManager.managerDown = c.managerDown;
        ServiceControl caseControl(caseManager, caseClock);

        // A marker that tells an untouched name from a cleared one. It is put back before the
        // second check, which would otherwise pass on the name set by the first.
        QString current = QStringLiteral("previous");
        EXPECT_EQ(caseControl.ServiceExists(kBus, current), c.exists);
        EXPECT_EQ(current, c.nameSet ? kBus : QStringLiteral("previous"));
        current = QStringLiteral("previous");
        EXPECT_EQ(caseControl.IsServiceRunning(kBus, current), c.running);
        EXPECT_EQ(current, c.nameSet ? kBus : QStringLiteral("previous"));
        EXPECT_TRUE(caseManager.requests().isEmpty());
    }
}

// A service found stopped has its own answer instead of Done and needs neither a stop request nor
// a sleep. The start type begins as Automatic, and the 3 in the request is OnDemand.
TEST_F(ServiceControlTest, StopOfAStoppedServiceAnswersOneAndStillSetsOnDemand)
{
    FakeService s = service(kBus, ServiceState::Stopped);
    s.startType = ServiceStartType::Automatic;
    manager.add(s);
    EXPECT_EQ(control.StopEventService(kBus), ServiceResult::AlreadyStopped);
    EXPECT_EQ(manager.requests(), QStringList{QStringLiteral("startType Quor Event Bus 3")});
    EXPECT_TRUE(clock.sleeps.empty());
}

// A hint of 30000 gives an interval of 3000 ms. The stop takes 7000 ms, so the polls at 3000 and
// 6000 still find it pending and the one at 9000 ends the wait.
TEST_F(ServiceControlTest, StopWaitsForTheServiceAndPollsByItsWaitHint)
{
    FakeService s = service(kBus, ServiceState::Running);
    s.onStop = Transition::Pending;
    s.pendingMs = 7000;
    s.waitHintMs = 30000;
    manager.add(s);
    EXPECT_EQ(control.StopEventService(kBus), ServiceResult::Done);
    EXPECT_EQ(clock.sleeps, (std::vector<std::int64_t>{3000, 3000, 3000}));
    EXPECT_EQ(manager.requests(), (QStringList{QStringLiteral("stop Quor Event Bus"),
                                               QStringLiteral("startType Quor Event Bus 3")}));
}

// Dependants stop in the order listed and the service itself last, each waited for before the next
// is asked. The clock proves it: three waits of 100000 ms add up to 300000, where stops running
// side by side would overlap.
TEST_F(ServiceControlTest, StopsRunningDependantsFirstEachWithItsOwnLimit)
{
    // Each takes 100 s: the whole stop runs past one limit, no single wait does.
    FakeService bus = service(kBus, ServiceState::Running);
    bus.dependants = {kAgent, kAudit};
    for (FakeService s :
         {bus, service(kAgent, ServiceState::Running), service(kAudit, ServiceState::Running)}) {
        s.onStop = Transition::Pending;
        s.pendingMs = 100000;
        manager.add(s);
    }
    EXPECT_EQ(control.StopEventService(kBus), ServiceResult::Done);
    EXPECT_EQ(manager.requests(),
              (QStringList{QStringLiteral("stop Quor Agent"), QStringLiteral("stop Quor Audit"),
                           QStringLiteral("stop Quor Event Bus"),
                           QStringLiteral("startType Quor Event Bus 3")}));
    EXPECT_EQ(clock.now, 300000);
}

TEST_F(ServiceControlTest, StoppedDependantsAreNotAskedToStop)
{
    FakeService bus = service(kBus, ServiceState::Running);
    bus.dependants = {kAgent};
    manager.add(bus);
    manager.add(service(kAgent, ServiceState::Stopped));
    EXPECT_EQ(control.StopEventService(kBus), ServiceResult::Done);
    EXPECT_EQ(manager.requests(), (QStringList{QStringLiteral("stop Quor Event Bus"),
                                               QStringLiteral("startType Quor Event Bus 3")}));
}

// The agent's pending stop has no end, and its timeout ends the whole attempt. The audit service,
// next in the list, is not asked, and the bus stays up because a dependant still needs it. The
// start type is set to OnDemand even so.
TEST_F(ServiceControlTest, ADependantThatNeverStopsEndsTheStopAfterItsLimit)
{
    FakeService bus = service(kBus, ServiceState::Running);
    bus.dependants = {kAgent, kAudit};
    FakeService agent = service(kAgent, ServiceState::Running);
    agent.onStop = Transition::Pending;
    manager.add(bus);
    manager.add(agent);
    manager.add(service(kAudit, ServiceState::Running));

    EXPECT_EQ(control.StopEventService(kBus), ServiceResult::TimedOut);
    EXPECT_EQ(clock.now, 121000);
    EXPECT_EQ(manager.requests(), (QStringList{QStringLiteral("stop Quor Agent"),
                                               QStringLiteral("startType Quor Event Bus 3")}));
    EXPECT_EQ(manager.service(kBus).state, ServiceState::Running);
}

// The limit is noticed at a poll, so a wait can overrun it by part of an interval: 121 sleeps of
// 1000 ms end at 121000. The start type is OnDemand after a timeout too.
TEST_F(ServiceControlTest, AServiceThatNeverStopsTimesOutJustPastTheLimit)
{
    FakeService s = service(kBus, ServiceState::Running);
    s.onStop = Transition::Pending;
    manager.add(s);
    EXPECT_EQ(control.StopEventService(kBus), ServiceResult::TimedOut);
    EXPECT_EQ(clock.now, 121000);
    EXPECT_EQ(clock.sleeps.size(), 121u);
    EXPECT_EQ(manager.service(kBus).startType, ServiceStartType::OnDemand);
}

// A stop that was pending on arrival answers AlreadyStopped when it ends, since this call did not
// cause it. With a poll every second, a stop of 4500 ms is seen at 5000. StopService is called
// directly, so no start type request follows.
TEST_F(ServiceControlTest, AStopAlreadyUnderWayIsWaitedForWithoutANewRequest)
{
    struct Case {
        const char* what;
        std::int64_t pendingMs;
        std::int32_t result;
        std::int64_t waited;
    } cases[] = {
        {"ends after 4.5 s", 4500, ServiceResult::AlreadyStopped, 5000},
        {"never ends", -1, ServiceResult::TimedOut, 121000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServiceClock caseClock;
        FakeServiceManager caseManager(caseClock);
        FakeService s = service(kBus, ServiceState::Running);
        s.onStop = Transition::Pending;
        s.pendingMs = c.pendingMs;
        caseManager.add(s);
        caseManager.requestStop(kBus); // begun elsewhere
        ServiceControl caseControl(caseManager, caseClock);

        EXPECT_EQ(caseControl.StopService(kBus, kServiceWaitLimitMs), c.result);
        EXPECT_EQ(caseClock.now, c.waited);
        // The one entry is the test's own requestStop above; a second would mean StopService had
        // asked again.
        EXPECT_EQ(caseManager.requests(), QStringList{QStringLiteral("stop Quor Event Bus")});
    }
}

// Each service lists the other as a dependant. Stopping dependants first would go back and forth
// between them without end unless a service already being handled is passed over, yet both must
// end up stopped.
TEST_F(ServiceControlTest, ADependencyCycleEnds)
{
    FakeService bus = service(kBus, ServiceState::Running);
    bus.dependants = {kAgent};
    FakeService agent = service(kAgent, ServiceState::Running);
    agent.dependants = {kBus};
    manager.add(bus);
    manager.add(agent);
    EXPECT_EQ(control.StopEventService(kBus), ServiceResult::Done);
    EXPECT_EQ(manager.service(kAgent).state, ServiceState::Stopped);
    EXPECT_EQ(manager.service(kBus).state, ServiceState::Stopped);
}

// A failed step decides the code, but the start type of an installed service still goes to
// OnDemand. A refusal keeps its specific code, such as 1061 or 5, while a status or dependants
// list that cannot be read gives the general 999.
TEST_F(ServiceControlTest, StopFailuresGiveTheirCodes)
{
    struct Case {
        const char* what;
        std::function<void(FakeService&)> script;
        bool installed;
        std::int32_t result;
    } cases[] = {
        {"not installed", [](FakeService&) {}, false, 1060},
        {"stop refused", [](FakeService& s) { s.refuseStopWith = 1061; }, true, 1061},
        {"access denied", [](FakeService& s) { s.denyControl = true; }, true, 5},
        {"first status query fails", [](FakeService& s) { s.queriesBeforeFailure = 0; }, true, 999},
        {"status query fails while stopping",
         [](FakeService& s) {
             s.onStop = Transition::Pending;
             // The first query succeeds and finds the service running; the pending stop then needs
             // another one, and that fails.
             s.queriesBeforeFailure = 1;
         },
         true, 999},
        {"dependants cannot be listed", [](FakeService& s) { s.failDependants = true; }, true, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServiceClock caseClock;
        FakeServiceManager caseManager(caseClock);
        FakeService s = service(kBus, ServiceState::Running);
        // Starts as Automatic so that the OnDemand expected below proves a change.
        s.startType = ServiceStartType::Automatic;
        c.script(s);
        if (c.installed)
            caseManager.add(s);
        ServiceControl caseControl(caseManager, caseClock);
        EXPECT_EQ(caseControl.StopEventService(kBus), c.result);
        if (c.installed) {
            EXPECT_EQ(caseManager.service(kBus).startType, ServiceStartType::OnDemand);
        }
    }
}

TEST_F(ServiceControlTest, ADependantThatCannotBeStoppedPassesItsCodeUp)
{
    FakeService bus = service(kBus, ServiceState::Running);
    bus.dependants = {kAgent};
    FakeService agent = service(kAgent, ServiceState::Running);
    agent.denyControl = true;
    manager.add(bus);
    manager.add(agent);
    EXPECT_EQ(control.StopEventService(kBus), 5);
    EXPECT_EQ(manager.service(kBus).state, ServiceState::Running);
}

// An empty name is turned down before any request, start type included. The codes differ: a stop
// gives 123, a start the general failure.
TEST_F(ServiceControlTest, WithoutACurrentNameNothingChanges)
{
    manager.add(service(kBus, ServiceState::Running));
    EXPECT_EQ(control.StopEventService(QString()), 123);
    EXPECT_EQ(control.StartEventService(QString()), ServiceResult::Failed);
    EXPECT_TRUE(manager.requests().isEmpty());
}

// The service is installed, so the failure can only come from the manager. One openManager per
// operation shows that neither retries nor goes on to the start type once opening has failed.
TEST_F(ServiceControlTest, AManagerThatCannotBeOpenedGives999)
{
    manager.add(service(kBus, ServiceState::Running));
    manager.managerDown = true;
    EXPECT_EQ(control.StopEventService(kBus), ServiceResult::Failed);
    EXPECT_EQ(control.StartEventService(kBus), ServiceResult::Failed);
    EXPECT_EQ(manager.calls(),
              (QStringList{QStringLiteral("openManager"), QStringLiteral("openManager")}));
}

// Unlike a stop, a start has no separate answer for a service already in the wanted state. The 2
// in the request is Automatic.
TEST_F(ServiceControlTest, StartOfARunningServiceSendsNoRequestButStillSetsAutomatic)
{
    manager.add(service(kBus, ServiceState::Running));
    EXPECT_EQ(control.StartEventService(kBus), ServiceResult::Done);
    EXPECT_EQ(manager.requests(), QStringList{QStringLiteral("startType Quor Event Bus 2")});
}

// The start type request comes before the start, whereas a stop sends it last. A start of 2500 ms
// is still pending at 1000 and 2000 and over at 3000, hence three sleeps.
TEST_F(ServiceControlTest, StartSetsAutomaticFirstThenWaitsForTheService)
{
    FakeService s = service(kBus, ServiceState::Stopped);
    s.onStart = Transition::Pending;
    s.pendingMs = 2500;
    manager.add(s);
    EXPECT_EQ(control.StartEventService(kBus), ServiceResult::Done);
    EXPECT_EQ(manager.requests(), (QStringList{QStringLiteral("startType Quor Event Bus 2"),
                                               QStringLiteral("start Quor Event Bus")}));
    EXPECT_EQ(clock.sleeps, (std::vector<std::int64_t>{1000, 1000, 1000}));
    EXPECT_EQ(manager.service(kBus).state, ServiceState::Running);
}

// The wait ends once the service leaves the pending state, whatever follows: one that falls back
// to Stopped after 1500 ms is found at the 2000 ms poll and still gives Done. A refused start type
// does not change the result, but a refused start or an unreadable status fails at once without a
// sleep.
TEST_F(ServiceControlTest, StartOutcomes)
{
    struct Case {
        const char* what;
        std::function<void(FakeService&)> script;
        std::int32_t result;
        std::int64_t waited;
    } cases[] = {
        {"never leaves start pending", [](FakeService& s) { s.onStart = Transition::Pending; },
         ServiceResult::TimedOut, 121000},
        {"stops again while starting",
         [](FakeService& s) {
             s.onStart = Transition::Pending;
             s.pendingMs = 1500;
             s.startEndsIn = ServiceState::Stopped;
         },
         ServiceResult::Done, 2000},
        {"start request refused", [](FakeService& s) { s.failStartRequest = true; },
         ServiceResult::Failed, 0},
        {"access denied", [](FakeService& s) { s.denyControl = true; }, ServiceResult::Failed, 0},
        {"status unreadable", [](FakeService& s) { s.queriesBeforeFailure = 0; },
         ServiceResult::Failed, 0},
        {"start type refused, start still runs", [](FakeService& s) { s.denyConfig = true; },
         ServiceResult::Done, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServiceClock caseClock;
        FakeServiceManager caseManager(caseClock);
        FakeService s = service(kBus, ServiceState::Stopped);
        c.script(s);
        caseManager.add(s);
        ServiceControl caseControl(caseManager, caseClock);
        EXPECT_EQ(caseControl.StartEventService(kBus), c.result);
        EXPECT_EQ(caseClock.now, c.waited);
    }
}

// Three answers are told apart: 1 for a change made, 0 for one refused, which leaves the old type
// in place, and Failed for a service that is not installed, as kAudit is not added here.
TEST_F(ServiceControlTest, StartTypeResults)
{
    FakeService denied = service(kAgent, ServiceState::Stopped);
    denied.denyConfig = true;
    manager.add(service(kBus, ServiceState::Stopped));
    manager.add(denied);
    EXPECT_EQ(control.SetServiceStartType(kBus, ServiceStartType::Automatic), 1);
    EXPECT_EQ(manager.service(kBus).startType, ServiceStartType::Automatic);
    EXPECT_EQ(control.SetServiceStartType(kAgent, ServiceStartType::Automatic), 0);
    EXPECT_EQ(manager.service(kAgent).startType, ServiceStartType::OnDemand);
    EXPECT_EQ(control.SetServiceStartType(kAudit, ServiceStartType::Automatic),
              ServiceResult::Failed);
}

} // namespace
