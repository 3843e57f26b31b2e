/*
 * Banks clock ticks between calls and fires once the bank reaches the interval. The mark shows how
 * far time has been counted, so each count moves it.
 */
#include "core/time/interval_timer.h"

IntervalTimer::IntervalTimer(ITickSource* ticks) : m_ticks(ticks ? *ticks : SystemTickSource()) {
    m_uMark = m_ticks.GetTicks();
}

bool IntervalTimer::Init(const Callback& callback, f64 intervalSeconds) {
    if (!callback || intervalSeconds < 0.0) return false;
    m_callback = callback;
    m_dInterval = intervalSeconds;
    return true;
}

u64 IntervalTimer::TicksSinceMark() {
    const u64 now = m_ticks.GetTicks();
    const u64 ticks = now > m_uMark ? now - m_uMark : 0;
    m_uMark = now;
    return ticks;
}

f64 IntervalTimer::GetElapsedSeconds() const {
    const u64 rate = m_ticks.GetTicksPerSecond();
    return rate ? f64(m_uElapsedTicks) / f64(rate) : 0.0;
}

bool IntervalTimer::Resume() {
    if (!m_callback) return false;
    m_bPaused = false;
    // Counting from now leaves out the time spent paused.
    m_uMark = m_ticks.GetTicks();
    return true;
}

void IntervalTimer::Pause() {
    // A second pause would count the paused time as well.
    if (m_bPaused) return;
    m_uElapsedTicks += TicksSinceMark();
    m_bPaused = true;
}

void IntervalTimer::Restart() {
    m_uElapsedTicks = 0;
    m_uFireCount = 0;
    m_uMark = m_ticks.GetTicks();
}

void IntervalTimer::Update() {
    if (m_bPaused) return;
    m_uElapsedTicks += TicksSinceMark();
    // Time beyond the interval is dropped: with an interval of 1.0 s and updates at 0.7 and 1.4,
    // it fires at 1.4 and counts again from 0.
    if (GetElapsedSeconds() < m_dInterval) return;
    m_callback(m_uFireCount);
    ++m_uFireCount;
    m_uElapsedTicks = 0;
}
