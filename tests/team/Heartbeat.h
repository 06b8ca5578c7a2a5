// How long the thread's event loop went without running: a timer every 10 ms
// that notes the longest gap between two of its ticks.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace testing {

class Heartbeat final
{
public:
    explicit Heartbeat(int intervalMs = 10)
        : m_interval(intervalMs)
    {
        m_clock.start();
        m_last = 0;
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start(intervalMs);
    }
    /// The longest time between two ticks, less the interval: how long the loop was held.
    qint64 longestGapMs() const
    {
        return std::max<qint64>(0, std::max(m_longest, m_clock.elapsed() - m_last) - m_interval);
    }
    void reset()
    {
        m_last = m_clock.elapsed();
        m_longest = 0;
    }

private:
    int m_interval;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    QTimer m_timer;
};

} // namespace testing
