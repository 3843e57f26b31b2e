#include "telemetry/sessions/telemetry_client.h"

void CTelemetryClient::Start() {
    if (m_bStarted) return;
    m_bStarted = true;
    ++m_uStarts;
}

void CTelemetryClient::Update(f32 step) {
    if (!m_bStarted) return;
    ++m_uUpdates;
    m_dSeconds += step;
}

void CTelemetryClient::Stop() {
    if (!m_bStarted) return;
    m_bStarted = false;
    ++m_uStops;
}
