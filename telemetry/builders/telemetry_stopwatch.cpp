/*
 * Adds up elapsed tick-counter time in seconds, running from construction, with Run and Stop
 * choosing which ticks count.
 */
#include "telemetry/builders/telemetry_stopwatch.h"

TelemetryStopwatch::TelemetryStopwatch(ITickSource& ticks)
    : m_pTicks(&ticks), m_uTicksPerSecond(ticks.GetTicksPerSecond()), m_uStart(ticks.GetTicks()) {}

void TelemetryStopwatch::Fold() {
    if (m_bStopped) return;
    const u64 now = m_pTicks->GetTicks();
    if (m_uTicksPerSecond && now > m_uStart) m_dElapsed += f64(now - m_uStart) / f64(m_uTicksPerSecond);
    m_uStart = now;
}

void TelemetryStopwatch::Run() {
    if (!m_bStopped) return;
    m_uStart = m_pTicks->GetTicks();
    m_bStopped = false;
}

void TelemetryStopwatch::Stop() {
    if (m_bStopped) return;
    // Fold ignores a stopped stopwatch, so the last stretch has to be added before the flag is
    // set.
    Fold();
    m_bStopped = true;
}

void TelemetryStopwatch::Restart() {
    m_uStart = m_pTicks->GetTicks();
    m_dElapsed = 0.0;
}
