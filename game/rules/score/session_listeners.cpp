/*
 * Opens, times and closes one named telemetry session for a player. m_bOpen turns a repeated Begin
 * or End into a no-op, and the destructor ends a session that is still open, so the player must
 * still exist then.
 */
#include "game/rules/score/session_listeners.h"

#include "game/session/player_services.h"
#include "game/session/players.h"

CTelemetrySessionListener::CTelemetrySessionListener(CPlayer* player, const char* session, const char* dataSet)
    : m_pPlayer(player), m_szSession(session), m_szDataSet(dataSet ? dataSet : "") {}

CTelemetrySessionListener::~CTelemetrySessionListener() { End(); }

u32 CTelemetrySessionListener::User() const {
    return m_pPlayer ? m_pPlayer->GetUserID() : CPlayerServices::kNoUser;
}

void CTelemetrySessionListener::Begin() {
    if (m_bOpen) return;
    m_fTime = 0.0f;
    if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->OpenSession(User(), m_szSession);
    m_bOpen = true;
}

void CTelemetrySessionListener::Update(f32 frameTime) {
    if (m_bOpen && frameTime > 0.0f) m_fTime += frameTime;
}

void CTelemetrySessionListener::End() {
    if (!m_bOpen) return;
    m_bOpen = false;
    if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->CloseSession(User(), m_szSession);
}

void CTelemetrySessionListener::PostDataSet() {
    if (!m_bOpen || !*m_szDataSet) return;
    // Counts posts even when no telemetry object exists, and runs on across sessions because Begin
    // resets just the time.
    ++m_uPosted;
    if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->PostSessionData(User(), m_szSession, m_szDataSet, 0);
}
