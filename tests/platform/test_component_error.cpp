#include "platform/component_error.h"
#include "platform/scope_guard.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace
{

struct Thrown {
    const char* name;
    std::function<void()> step;
    QStringList lines; // what the trap writes for it
};

} // namespace

TEST(FailureTrapTest, EachFailedStepWritesItsLineAndTheNextStepRuns)
{
    const Thrown cases[] = {
        {"a component error",
         [] { RuntimeError::raise(53, QStringLiteral("File not found")); },
         {"ERROR 230 - 53 - File not found"}},
        {"a component error with where it happened",
         [] {
             RuntimeError::raise(13, QStringLiteral("Type mismatch"),
                                 QStringLiteral("in /etc/registry.reg: Type"));
         },
         {"ERROR 230 - 13 - Type mismatch", "    in /etc/registry.reg: Type"}},
        {"no memory", [] { throw std::bad_alloc(); }, {"ERROR 230 - 7 - Out of memory"}},
        {"a library's own exception",
         [] { throw std::runtime_error("bad thing"); },
         {"ERROR 230 - 440 - bad thing"}},
    };
    for (const Thrown& c : cases) {
        // Given a trap over a writer
        QStringList lines;
        FailureTrap trap([&](const QString& l) { lines << l; }, QStringLiteral("ERROR 230 - "));
        // When a step fails and another follows
        bool nextRan = false;
        const bool firstRan = trap(c.step);
        trap([&] { nextRan = true; });
        // Then the failure is written, counted, and the next step ran
        EXPECT_FALSE(firstRan) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(trap.failures(), 1) << c.name;
        EXPECT_TRUE(nextRan) << c.name;
    }
}

TEST(FailureTrapTest, AWriterThatThrowsDoesNotStopTheOperation)
{
    // Given a host that cannot take a line
    FailureTrap trap([](const QString&) { throw std::runtime_error("host gone"); },
                     QStringLiteral("ERROR 1 - "));
    // When a step fails, then the trap still answers and counts it
    EXPECT_FALSE(trap([] { RuntimeError::raise(5, QStringLiteral("Invalid procedure call")); }));
    EXPECT_EQ(trap.failures(), 1);
}

TEST(FailureTrapTest, AQuietStepEndsOnAnyFailureAndSaysOnlyWhetherItRan)
{
    const Thrown cases[] = {
        {"a component error", [] { RuntimeError::raise(53, QStringLiteral("gone")); }, {}},
        {"no memory", [] { throw std::bad_alloc(); }, {}},
        {"a library's own exception", [] { throw std::runtime_error("bad"); }, {}},
        {"something that is no exception at all", [] { throw 42; }, {}},
    };
    for (const Thrown& c : cases) {
        // When the quiet step throws, then it reports false and nothing escapes
        bool after = false;
        EXPECT_FALSE(FailureTrap::quiet([&] {
            c.step();
            after = true;
        })) << c.name;
        EXPECT_FALSE(after) << c.name;
    }
    // A step that runs to its end reports true.
    int ran = 0;
    EXPECT_TRUE(FailureTrap::quiet([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
}

TEST(FailureTrapTest, AnAnsweredStepHandsItsFailureToTheCallerAsOneError)
{
    const Thrown cases[] = {
        {"a component error",
         [] { RuntimeError::raise(53, QStringLiteral("File not found")); },
         {"53 - File not found"}},
        {"no memory", [] { throw std::bad_alloc(); }, {"7 - Out of memory"}},
        {"a library's own exception",
         [] { throw std::runtime_error("bad thing"); },
         {"440 - bad thing"}},
    };
    for (const Thrown& c : cases) {
        // When the step fails, then the caller's answer gets it, once
        QStringList answers;
        EXPECT_FALSE(FailureTrap::answer(c.step, [&](const ComponentError& e) {
            answers << QString::number(e.number()) + QStringLiteral(" - ") + e.description();
        })) << c.name;
        EXPECT_EQ(answers, c.lines) << c.name;
    }
    bool answered = false;
    EXPECT_TRUE(FailureTrap::answer([] {}, [&](const ComponentError&) { answered = true; }));
    EXPECT_FALSE(answered);
}

TEST(ScopeGuardTest, TheWorkRunsOnceHoweverTheScopeEndsUnlessDismissed)
{
    int runs = 0;
    // Given a scope left normally
    {
        ScopeGuard guard([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    // Given a scope left by a failure
    EXPECT_FALSE(FailureTrap::quiet([&] {
        ScopeGuard guard([&] { ++runs; });
        RuntimeError::raise(5, QStringLiteral("Invalid procedure call"));
    }));
    EXPECT_EQ(runs, 2);
    // Given a guard dismissed before the end
    {
        ScopeGuard guard([&] { ++runs; });
        guard.dismiss();
    }
    EXPECT_EQ(runs, 2);
}
