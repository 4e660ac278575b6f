#pragma once

#include "platform/component_error.h"

#include <QObject>
#include <QTimer>

// Throws 380 unless 0 <= ms <= 65535, the range a timer interval holds.
inline void checkTimerInterval(int ms)
{
    if (ms < 0 || ms > 65535)
        RuntimeError::raise(RuntimeError::InvalidPropertyValue,
                            RuntimeError::invalidPropertyText());
}

// A timer with the semantics the refresh cycle relies on: an interval of 0
// never fires (a plain QTimer would fire on every event loop pass), intervals
// are 0..65535 ms, and enabling or changing the interval restarts the count.
class ComponentTimer : public QObject
{
    Q_OBJECT
public:
    explicit ComponentTimer(QObject* parent = nullptr) : QObject(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, &ComponentTimer::Timer);
    }

    int interval() const { return m_interval; }
    // Throws ComponentError 380 for an interval outside 0..65535.
    void setInterval(int ms)
    {
        checkTimerInterval(ms);
        m_interval = ms;
        apply();
    }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on)
    {
        m_enabled = on;
        apply();
    }
    // True while the timer will fire: enabled with a non-zero interval.
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void Timer();

private:
    void apply()
    {
        if (m_enabled && m_interval > 0)
            m_timer.start(m_interval);
        else
            m_timer.stop();
    }

    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = false;
};
