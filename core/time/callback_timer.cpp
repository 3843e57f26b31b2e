#include "core/time/callback_timer.h"

CCallbackTimer::CCallbackTimer(ITickSource* ticks) : m_pTicks(ticks ? ticks : &SystemTickSource()) {
    m_uTicksPerSecond = m_pTicks->GetTicksPerSecond();
    m_uLastTick = m_pTicks->GetTicks();
}

bool CCallbackTimer::SetCallback(const Callback& callback, f64 periodSeconds) {
    if (!callback || !(periodSeconds >= 0.0)) return false;
    m_callback = callback;
    m_dPeriod = periodSeconds;
    return true;
}

f64 CCallbackTimer::GetElapsedSeconds() const {
    return m_uTicksPerSecond ? f64(m_uElapsedTicks) / f64(m_uTicksPerSecond) : 0.0;
}

void CCallbackTimer::Accumulate() {
    const u64 now = m_pTicks->GetTicks();
    // A clock that steps back counts nothing rather than wrapping.
    if (now > m_uLastTick) m_uElapsedTicks += now - m_uLastTick;
    m_uLastTick = now;
}

bool CCallbackTimer::Start() {
    if (!m_callback) return false;
    if (m_bPaused) {
        m_bPaused = false;
        m_uLastTick = m_pTicks->GetTicks();
    }
    return true;
}

void CCallbackTimer::Pause() {
    // A second pause would count the paused time as well.
    if (m_bPaused) return;
    Accumulate();
    m_bPaused = true;
}

void CCallbackTimer::Reset() {
    m_uFireCount = 0;
    m_dTotal = 0.0;
    m_uElapsedTicks = 0;
    m_uLastTick = m_pTicks->GetTicks();
}

void CCallbackTimer::Update() {
    if (!m_bPaused) Accumulate();
    // Time banked before a pause still counts: a paused timer that has
    // reached its period fires once.
    const f64 elapsed = GetElapsedSeconds();
    if (elapsed < m_dPeriod) return;
    m_callback(m_uFireCount);
    ++m_uFireCount;
    m_uLastTick = m_pTicks->GetTicks();
    m_uElapsedTicks = 0;
    m_dTotal += elapsed;
}
