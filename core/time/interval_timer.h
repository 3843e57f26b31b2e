#pragma once
// Counts seconds of the monotonic clock and calls its callback each time an
// interval has passed. It starts paused: Resume starts the counting.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/time/ticks.h"

class IntervalTimer {
public:
    using Callback = Delegate<void(u32 fireCount)>;

    // Null: the monotonic clock.
    explicit IntervalTimer(ITickSource* ticks = nullptr);

    // False with an empty callback or a negative interval; nothing changes then.
    bool Init(const Callback& callback, f64 intervalSeconds);
    // False without a callback.
    bool Resume();
    void Pause();
    // Zeroes the elapsed time and the fire count.
    void Restart();
    // At most one call of the callback per update.
    void Update();

    u32 GetFireCount() const { return m_uFireCount; }
    bool IsPaused() const { return m_bPaused; }
    f64 GetElapsedSeconds() const;
    f64 GetInterval() const { return m_dInterval; }

private:
    u64 TicksSinceMark();

    ITickSource& m_ticks;
    Callback m_callback;
    f64 m_dInterval = 0.0;
    // Kept in ticks: summing many short updates in seconds would miss an
    // interval that they reach exactly.
    u64 m_uElapsedTicks = 0;
    u64 m_uMark = 0;  // where the time not yet counted begins
    u32 m_uFireCount = 0;
    bool m_bPaused = true;
};
