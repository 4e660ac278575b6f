#pragma once

#include <utility>

// Runs a piece of work when the scope it guards ends, however it ends
// (return, exception): the steps that must follow an operation, written
// beside its start instead of in a destructor of a struct of their own.
//
//     QApplication::setOverrideCursor(Qt::WaitCursor);
//     ScopeGuard restore([] { QApplication::restoreOverrideCursor(); });
//
// The work runs in a destructor, so it must not throw: wrap a step that may
// fail in FailureTrap::quiet or a trap of its own. dismiss() cancels it.
template <typename Work> class ScopeGuard
{
public:
    explicit ScopeGuard(Work work) : m_work(std::move(work)) {}
    ~ScopeGuard()
    {
        if (m_armed)
            m_work();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    void dismiss() { m_armed = false; }

private:
    Work m_work;
    bool m_armed = true;
};
