// Timing and memory readings for the benchmarks.
#pragma once

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <functional>

namespace bench {

/// Seconds taken by `work`, best of `runs`.
inline double seconds(const std::function<void()> &work, int runs = 1)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

/// A line of /proc/self/status in kilobytes: "VmRSS" or "VmHWM".
inline long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray k = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(k))
            return line.mid(k.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

/// Sets the peak resident size back to the present one.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

inline void line(const char *what, double value, const char *unit, const char *baselineWhat = nullptr,
                 double baseline = 0)
{
    if (baselineWhat && baseline > 0)
        std::printf("  %-44s %9.3f %-3s | %-34s %8.3f %-3s | %5.2fx\n", what, value, unit, baselineWhat, baseline, unit,
                    value / baseline);
    else
        std::printf("  %-44s %9.3f %s\n", what, value, unit);
    std::fflush(stdout);
}

} // namespace bench
