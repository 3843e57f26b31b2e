#pragma once
#include "core/base/types.h"
#include "core/time/ticks.h"

// Seconds over the tick counter. A running one adds the ticks since its
// last fold when folded or stopped; a counter that went back adds nothing.
class TelemetryStopwatch {
public:
    explicit TelemetryStopwatch(ITickSource& ticks);
    void Run();
    void Stop();
    void Fold();
    // Zero seconds from now; running or stopped as it was.
    void Restart();
    bool IsStopped() const { return m_bStopped; }
    f64 GetSeconds() const { return m_dElapsed; }

private:
    ITickSource* m_pTicks;
    f64 m_dElapsed = 0.0;
    bool m_bStopped = false;
    u64 m_uTicksPerSecond;
    u64 m_uStart;
};
