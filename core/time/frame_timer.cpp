/*
 * Turns ticks into one step per frame in two stages. Under the lock, the time since the start mark
 * goes into an accumulator, which Stop also fills, and is drained as a float. Outside the lock, an
 * overlong step is replaced and the result optionally smoothed; those fields have no lock, so
 * GetDeltaSeconds belongs to a single thread.
 */
#include "core/time/frame_timer.h"

#include <bit>
#include <utility>

namespace {
constexpr f32 kCorrectionRate = std::bit_cast<f32>(0x3D4CCCCDu);  // 0.05f
static_assert(std::bit_cast<u32>(FrameTimer::kLongStepReplacement) == 0x3C88AB7Cu);
}  // namespace

FrameTimer::FrameTimer(bool smoothing, ITickSource* ticks)
    : m_ticks(ticks ? *ticks : SystemTickSource()), m_bSmoothing(smoothing) {
    m_uTicksPerSecond = m_ticks.GetTicksPerSecond();
    m_uStartTick = m_ticks.GetTicks();
}

f64 FrameTimer::ElapsedSecondsLocked(u64 now) const {
    const u64 ticks = now - m_uStartTick;
    if (m_uTicksPerSecond == 0) {
        // A clock without a rate cannot be measured; count one nominal video
        // frame per reading instead of stopping the game or dividing by 0.
        return ticks ? f64(kLongStepReplacement) : 0.0;
    }
    return f64(ticks) / f64(m_uTicksPerSecond);
}

f32 FrameTimer::GetDeltaSeconds() {
    f32 raw;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // While stopped, the first call hands out what Stop banked; nothing is added until Resume.
        if (!m_bStopped) {
            const u64 now = m_ticks.GetTicks();
            m_dAccumulated += ElapsedSecondsLocked(now);
            m_uStartTick = now;
        }
        raw = f32(m_dAccumulated);
        // What the float cannot hold carries over to the next frame.
        if (m_dAccumulated > f64(raw))
            m_dAccumulated -= f64(raw);
        else
            m_dAccumulated = 0.0;
    }
    // The long step has already left the accumulator, so a 3 s gap yields one step of about 0.0167
    // s and the rest is not paid out later.
    if (raw > kLongStepLimit) raw = kLongStepReplacement;
    if (!m_bSmoothing) return raw;

    const f32 old = m_aHistory[m_iRingIndex];
    // The sorted array holds the same values as the ring: the oldest is overwritten in place, then
    // moved until the order holds again.
    int p = 0;
    while (p < kHistory - 1 && m_aSorted[p] != old) ++p;
    m_aHistory[m_iRingIndex] = raw;
    m_iRingIndex = (m_iRingIndex + 1) % kHistory;
    m_aSorted[p] = raw;
    while (p < kHistory - 1 && m_aSorted[p + 1] < raw) {
        std::swap(m_aSorted[p], m_aSorted[p + 1]);
        ++p;
    }
    while (p > 0 && m_aSorted[p - 1] > raw) {
        std::swap(m_aSorted[p], m_aSorted[p - 1]);
        --p;
    }

    const f32 median = m_aSorted[kHistory / 2];
    f32 correction = kCorrectionRate * m_fError;
    // A correction takes away at most half the median: with median 0.016 and error -0.4, -0.02
    // becomes -0.008 and the step is 0.008.
    const f32 floor = -0.5f * median;
    if (correction < floor) correction = floor;
    const f32 result = median + correction;
    m_fError = m_fError + (raw - result);
    return result;
}

void FrameTimer::Stop() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bStopped) return;
    const u64 now = m_ticks.GetTicks();
    m_dAccumulated += ElapsedSecondsLocked(now);
    m_uStartTick = now;
    m_bStopped = true;
}

void FrameTimer::Resume() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bStopped) return;
    m_bStopped = false;
    // Moving the mark leaves the stopped span out of the next step.
    m_uStartTick = m_ticks.GetTicks();
}

void FrameTimer::Restart() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_uStartTick = m_ticks.GetTicks();
    m_dAccumulated = 0.0;
}

bool FrameTimer::IsStopped() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bStopped;
}
