/*
 * Holds the process-wide access points for the track ring, the channel session and the song flow,
 * plus a slot ring that only records what is asked of it. Installed objects are not owned, so they
 * must stay alive until replaced.
 */
#include "game/setlist/setlist_track_ring.h"

#include <atomic>

namespace {
std::atomic<ISetlistTrackRing*> g_ring{nullptr};
std::atomic<ISetlistChannelSession*> g_session{nullptr};
ISetlistChannelSession g_noSession;
std::atomic<ISetlistSongFlow*> g_flow{nullptr};
}  // namespace

ISetlistTrackRing* ISetlistTrackRing::Get() { return g_ring.load(); }
void ISetlistTrackRing::Install(ISetlistTrackRing* ring) { g_ring.store(ring); }

// Falls back to a default session, so callers need no null check, unlike the ring and the flow,
// whose Get may return null.
ISetlistChannelSession& ISetlistChannelSession::Get() {
    ISetlistChannelSession* s = g_session.load();
    return s ? *s : g_noSession;
}
void ISetlistChannelSession::Install(ISetlistChannelSession* session) { g_session.store(session); }

ISetlistSongFlow* ISetlistSongFlow::Get() { return g_flow.load(); }
void ISetlistSongFlow::Install(ISetlistSongFlow* flow) { g_flow.store(flow); }

// The record is copied, so the request's pointer is not kept. A first track becomes current only
// while no slot is.
void CSetlistTrackSlots::RequestLoad(const SSetlistLoadRequest& request) {
    if (request.m_uSlot >= kSlots) return;
    SSlot& s = m_aSlots[request.m_uSlot];
    s.m_iLoadState = 0;
    CopyText(s.m_szName, request.m_pszName);
    s.m_bHasRecord = request.m_pRecord != nullptr;
    s.m_tRecord = request.m_pRecord ? *request.m_pRecord : SScheduledTrack();
    s.m_iMode = request.m_pRecord ? 0 : kConcertMode;
    s.m_iGameTypeValue = request.m_iGameTypeValue;
    s.m_uSetlistType = request.m_uSetlistType;
    s.m_bFirst = request.m_bFirst;
    ++m_uLoadRequests;
    if (m_iCurrent < 0 && request.m_bFirst) m_iCurrent = i32(request.m_uSlot);
}

void CSetlistTrackSlots::StartCurrentSong() {
    if (m_iCurrent < 0) m_iCurrent = 0;
    ++m_uSongStarts;
}

// With no current slot, this only selects slot 0 and clears nothing. Otherwise the slot is blanked
// before moving on, and the last wraps to 0.
void CSetlistTrackSlots::ReleaseCurrentAndAdvance() {
    if (m_iCurrent < 0) {
        m_iCurrent = 0;
        return;
    }
    m_aSlots[m_iCurrent] = SSlot();
    m_iCurrent = (m_iCurrent + 1) % i32(kSlots);
}

void CSetlistTrackSlots::Complete(u32 slot, i32 state, f32 endTime) {
    if (slot >= kSlots) return;
    m_aSlots[slot].m_iLoadState = state;
    m_aSlots[slot].m_fEndTime = endTime;
}
