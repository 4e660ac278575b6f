#pragma once

#include "platform/service_manager.h"

#include <chrono>
#include <cstdint>
#include <thread>

// The machine's monotonic clock. sleepFor blocks the calling thread and lets
// no events run.
class SteadyServiceClock : public ServiceClock
{
public:
    std::int64_t nowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepFor(std::int64_t ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};
