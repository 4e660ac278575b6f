/*
 * Keeps one ThreadState per thread, freed by a reset or at thread exit.
 */
#include "shell/thread_state.h"

namespace
{
thread_local std::unique_ptr<ThreadState> t_state;
}

ThreadState& threadState()
{
    if (!t_state)
        t_state = std::make_unique<ThreadState>();
    return *t_state;
}

void resetThreadState()
{
    t_state.reset();
}
