#pragma once
// The Game Loop's clock: turns elapsed ticks into each frame's step, replaces
// implausibly long steps and smooths the rest with a running median plus a
// slow correction that pays the difference back over later frames.
#include "core/base/types.h"
#include "core/time/ticks.h"

#include <mutex>

class FrameTimer {
public:
    static constexpr int kHistory = 7;
    // One frame of 59.94 Hz video: what an overlong step becomes.
    static constexpr f32 kLongStepReplacement = 0.016683333f;
    static constexpr f32 kLongStepLimit = 0.25f;

    explicit FrameTimer(bool smoothing, ITickSource* ticks = nullptr);
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // The next frame step, in seconds.
    f32 GetDeltaSeconds();

    // Suspension and resumption arrive on another thread than the frames:
    // these take the timer's lock. A second stop or a second resume does
    // nothing.
    void Stop();
    void Resume();
    // Starts measuring afresh: what elapsed so far is not a frame step.
    void Restart();

    bool IsStopped() const;
    f32 GetError() const { return m_fError; }

private:
    ITickSource& m_ticks;
    mutable std::mutex m_lock;  // guards the four fields below
    f64 m_dAccumulated = 0.0;
    bool m_bStopped = false;
    u64 m_uTicksPerSecond = 0;
    u64 m_uStartTick = 0;

    bool m_bSmoothing;
    f32 m_aHistory[kHistory] = {};
    i32 m_iRingIndex = 0;
    f32 m_aSorted[kHistory] = {};
    f32 m_fError = 0.0f;

    f64 ElapsedSecondsLocked(u64 now) const;
};
