/*
 * Keeps one record per session key and lets callers change it under a few conditions.
 * PrepareSession has to come first, since the other setters look the key up and do nothing for an
 * unknown one. The reported state and published flag then decide whether new sort values are taken
 * and counted as a publish.
 */
#include "multiplayer/session_controller.h"

bool SessionController::PrepareSession(u32 key) {
    // An existing session keeps its state and values.
    m_sessions.try_emplace(key);
    return true;
}

bool SessionController::SetSizeParameters(u32 key, const SessionSizeParameters& size) {
    auto it = m_sessions.find(key);
    // Summed wide, so that two huge values cannot wrap into the range.
    const u64 players = u64(size.m_auValues[0]) + size.m_auValues[1];
    // Sizes of 4 and 8 sum to 12 and pass; 0 and 0 fail.
    if (it == m_sessions.end() || players < 1 || players > 12) return false;
    it->second.size = size;
    return true;
}

void SessionController::SetSessionState(u32 key, u32 state) {
    auto it = m_sessions.find(key);
    if (it != m_sessions.end()) it->second.state = state;
}

void SessionController::SetPublished(u32 key, bool published) {
    auto it = m_sessions.find(key);
    if (it != m_sessions.end()) it->second.published = published;
}

void SessionController::UpdateSortValues(u32 key, const f32 (&values)[4]) {
    auto it = m_sessions.find(key);
    if (it == m_sessions.end() || it->second.state != kJustJoined) return;
    SSession& s = it->second;
    bool differs = false;
    // A NaN never equals itself, so it counts as a difference on every call.
    for (u32 i = 0; i < 4; ++i) differs = differs || s.sortValues[i] != values[i];
    if (!differs) return;
    for (u32 i = 0; i < 4; ++i) s.sortValues[i] = values[i];
    if (s.published) ++s.publishes;
}

bool SessionController::GetSortValues(u32 key, f32 (&out)[4]) const {
    auto it = m_sessions.find(key);
    if (it == m_sessions.end()) return false;
    for (u32 i = 0; i < 4; ++i) out[i] = it->second.sortValues[i];
    return true;
}

u32 SessionController::GetPublishCount(u32 key) const {
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? 0 : it->second.publishes;
}
