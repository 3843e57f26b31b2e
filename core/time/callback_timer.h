#pragma once
// A repeating timer on the processor's tick clock, not on frame steps: each
// time its period has passed it calls its delegate with the number of calls
// made before. The owner drives it by calling Update every frame; at most one
// call is made per Update, however long the gap, and no calls are caught up.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/time/ticks.h"

class CCallbackTimer {
public:
    using Callback = Delegate<void(u32 fireCount)>;

    // Running, with no delegate and a period of 0. Null: the monotonic clock.
    explicit CCallbackTimer(ITickSource* ticks = nullptr);

    // False with an empty delegate or a negative period; nothing changes then.
    bool SetCallback(const Callback& callback, f64 periodSeconds);
    // False without a delegate. A paused timer runs again from now; a running
    // one keeps its clock.
    bool Start();
    // Banks the time since the last count; a paused timer stays as it is.
    void Pause();
    // Zeroes the fire count, the total and the elapsed time; keeps the pause.
    void Reset();
    void Update();

    u32 GetFireCount() const { return m_uFireCount; }
    bool IsPaused() const { return m_bPaused; }
    f64 GetPeriod() const { return m_dPeriod; }
    f64 GetElapsedSeconds() const;
    // The elapsed times at which the calls were made, summed.
    f64 GetTotalSeconds() const { return m_dTotal; }

private:
    void Accumulate();

    ITickSource* m_pTicks;
    f64 m_dPeriod = 0.0;
    u32 m_uFireCount = 0;
    f64 m_dTotal = 0.0;
    // Kept in ticks: many short updates summed in seconds would miss a
    // period that they reach exactly.
    u64 m_uElapsedTicks = 0;
    bool m_bPaused = false;
    u64 m_uTicksPerSecond = 0;
    u64 m_uLastTick = 0;
    Callback m_callback;
};
