/*
 * Steps through a set list with a two-state machine. Update runs the current state and then the
 * queued state changes; while playing, TryAdvance moves to the next song, asks the track ring to
 * load a coming one or, when no track is left, ends the list once the last song is over. The
 * questions of when to advance, preload and finish go to three policy objects picked by kind, so
 * concert and channel modes share this code. Index -1 means that no song has begun, and progress
 * is announced through events.
 */
#include "game/setlist/setlist_manager.h"

#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_clock.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/setlist/setlist_track_ring.h"

#include <atomic>
#include <cstring>

namespace {

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

std::atomic<CSetlistManager*> g_current{nullptr};

enum : u32 { kIdle = 0, kPlaying = 1 };
enum : u32 { kChangeCommand = 1 };

// Indexed by kIdle and kPlaying, as is m_apStates, so the orders must agree.
const char* const kStateNames[2] = {SetlistEvents::kIdleState, SetlistEvents::kPlayingState};

}  // namespace

// ---------------------------------------------------------------------------
// End-of-set-list policies.

CSetlistEndPolicyBase::CSetlistEndPolicyBase() {
    if (!EventsReady()) return;
    EventManager& events = EventManager::Instance();
    events.Subscribe(SetlistEvents::kSongBegin, EventDelegate(this, &CSetlistEndPolicyBase::OnSongBegin));
    events.Subscribe(SetlistEvents::kCanIncreaseTrack, EventDelegate(this, &CSetlistEndPolicyBase::OnCanIncrease));
    // Set only after both subscriptions, so the destructor removes nothing that was not added.
    m_bSubscribed = true;
}

CSetlistEndPolicyBase::~CSetlistEndPolicyBase() {
    if (!m_bSubscribed || !EventsReady()) return;
    EventManager& events = EventManager::Instance();
    events.Unsubscribe(SetlistEvents::kSongBegin, EventDelegate(this, &CSetlistEndPolicyBase::OnSongBegin));
    events.Unsubscribe(SetlistEvents::kCanIncreaseTrack, EventDelegate(this, &CSetlistEndPolicyBase::OnCanIncrease));
}

u32 CConcertSetlistEndPolicy::IsSetlistFinished(u32 slot) {
    const ISetlistTrackRing* ring = ISetlistTrackRing::Get();
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    // Finished under a pause, the results would take the paused state's place.
    if (!m_bCanFinish || !ring || !clock || IsSongSessionPaused()) return 0;
    f32 limit = ring->GetEndTime(slot);
    if (ring->GetTrackMode(slot) != ISetlistTrackRing::kConcertMode) limit -= ring->GetEndTolerance(slot);
    return clock->GetTime() >= limit ? 1 : 0;
}

u32 CChannelSetlistEndPolicy::IsSetlistFinished(u32 slot) {
    const ISetlistTrackRing* ring = ISetlistTrackRing::Get();
    if (!m_bCanFinish || !ring || !m_pDateTime) return 0;
    const SScheduledTrack* record = ring->GetScheduledTrack(slot);
    // The end must lie strictly before the current time: an end of 1000 is over at 1001. A slot
    // without a scheduled record does not finish.
    return record && record->m_tEnd.GetMs() < m_pDateTime->m_iCurrent ? 1 : 0;
}

// ---------------------------------------------------------------------------
// States.

void CSetlistManagerState_Idle::Update(f32) {
    if (m_pManager->IsFinished() || !m_pManager->IsAssigned()) return;
    if (EventsReady()) {
        // The payload lives on this stack frame, so a listener that keeps the command must copy
        // it, as the gameponent's queue does.
        CEventDataVideoTransition command;
        command.m_uTransition = 1;
        EventManager::Instance().Post(CEventName(SetlistEvents::kVideoTransitionCommanded),
                                      SEventArg::Payload(&command));
    }
    // This only queues the change; RunPending makes it later in the same manager update.
    m_pManager->RequestState(SetlistEvents::kPlayingState);
}

void CSetlistManagerState_Playing::Enter() { m_pManager->PostInfo(SetlistEvents::kStarted); }

void CSetlistManagerState_Playing::Update(f32 step) {
    m_pManager->TryAdvance(step);
    if (m_pManager->IsFinished()) m_pManager->RequestState(SetlistEvents::kIdleState);
}

void CSetlistManagerState_Playing::Exit() { m_pManager->PostInfo(SetlistEvents::kFinished); }

// ---------------------------------------------------------------------------
// Manager.

CSetlistManager::CSetlistManager(i32 kind, const CGameponentDateTimeData* dateTime)
    : m_iKind(kind), m_pDateTime(dateTime) {
    if (kind == 2) {
        m_pPreload = new CConcertPreloadPolicy();
        m_pAdvance = new CConcertAdvancePolicy();
        m_pEnd = new CConcertSetlistEndPolicy();
    } else {
        m_pPreload = new CChannelPreloadPolicy(kind, dateTime);
        m_pAdvance = new CChannelAdvancePolicy(kind, dateTime);
        m_pEnd = new CChannelSetlistEndPolicy(dateTime);
    }
    m_apStates[kIdle] = new CSetlistManagerState_Idle(this);
    m_apStates[kPlaying] = new CSetlistManagerState_Playing(this);
    m_uState = kIdle;
    m_apStates[kIdle]->Enter();
}

CSetlistManager::~CSetlistManager() {
    // Leaving the playing state announces the finish ahead of the destruction, and the state
    // object is still needed for that, so this comes before anything is freed.
    m_apStates[m_uState]->Exit();
    PostInfo(SetlistEvents::kDestroyed);
    if (g_current.load() == this) g_current.store(nullptr);
    for (CSetlistManagerState*& s : m_apStates) {
        delete s;
        s = nullptr;
    }
    delete m_pPreload;
    delete m_pAdvance;
    delete m_pEnd;
}

CSetlistManager* CSetlistManager::GetCurrent() { return g_current.load(); }
void CSetlistManager::SetCurrent(CSetlistManager* manager) { g_current.store(manager); }

const char* CSetlistManager::GetStateName() const { return kStateNames[m_uState]; }

void CSetlistManager::PostInfo(const char* eventName) const {
    if (!EventsReady()) return;
    CEventDataSetlistInfo info;
    info.m_szSetlistName.Assign(m_setlist.m_szName.c_str());
    info.m_uValue = m_setlist.m_uCount;
    info.m_uState = m_setlist.m_uType;
    EventManager::Instance().Post(CEventName(eventName), SEventArg::Payload(&info));
}

void CSetlistManager::Assign(const char* name, u32 type, u32 capacity, bool looping) {
    m_setlist.SetName(name);
    m_setlist.m_uType = type;
    m_setlist.m_uRingSize = capacity < CSetlistRecord::kMaxEntries ? capacity : CSetlistRecord::kMaxEntries;
    m_setlist.m_bLooping = looping;
    // Leaves the index at 0, not -1; a caller that wants the first-song path calls ResetIndices
    // afterwards.
    m_iCurrent = 0;
    m_bPreloadRequested = false;
    m_bExhausted = false;
    m_bAssigned = true;
    PostInfo(SetlistEvents::kAssigned);
}

void CSetlistManager::AddTracks(const SSetlistEntry* entries, u32 count) {
    if (!entries) return;
    for (u32 i = 0; i < count; ++i) {
        const SSetlistEntry& e = entries[i];
        bool added;
        // A kind other than 0 is stored under a prefixed name with its track record, so abc
        // becomes /QBTV/abc; kind 0 keeps its name and is added without a record.
        if (e.m_uKind != 0) {
            // Streamed tracks are found under the channel's folder.
            CFixedString<32> name("/QBTV/");
            name.Append(e.m_szName.c_str());
            added = m_setlist.Add(name.c_str(), &e.m_tTrack);
        } else {
            added = m_setlist.Add(e.m_szName.c_str(), nullptr);
        }
        if (!added) continue;
        m_setlist.m_uValue = m_setlist.m_uCount;
        if (EventsReady()) {
            CEventDataSetlistTrackAdded payload;
            // Points into the caller's array, which the gameponent releases right after this call,
            // so a listener must not keep it.
            payload.m_pTrack = &e;
            payload.m_uTrackCount = m_setlist.m_uCount;
            EventManager::Instance().Post(CEventName(SetlistEvents::kTrackAdded), SEventArg::Payload(&payload));
        }
    }
}

void CSetlistManager::ResetIndices() {
    m_setlist.m_aiSongValues[1] = -1;
    m_iCurrent = -1;
    m_iPrevious = -1;
    m_bPreloadRequested = false;
    m_bExhausted = false;
}

void CSetlistManager::Reset() {
    ResetIndices();
    // Dropped before the switch, so that a change queued earlier cannot take the manager out of
    // idle afterwards.
    m_uPending = 0;
    if (m_uState != kIdle) SwitchTo(kIdle);
}

void CSetlistManager::ResetForChannelChange() {
    Reset();
    if (m_iKind == 0) m_setlist.ClearEntries();
}

void CSetlistManager::RequestIdle() {
    ResetIndices();
    if (m_uState == kIdle) return;
    RequestState(SetlistEvents::kIdleState);
}

void CSetlistManager::RequestIdleNow() {
    RequestIdle();
    RunPending();
}

bool CSetlistManager::RequestState(const char* name) {
    // The name is kept as a pointer until RunPending reads it, so it must stay valid until then; a
    // full queue refuses the request.
    if (m_uPending >= kMaxPendingRequests) return false;
    m_aPending[m_uPending++] = SRequest{kChangeCommand, name, 0, m_fDelay};
    return true;
}

void CSetlistManager::SwitchTo(u32 state) {
    if (state == m_uState) return;
    m_apStates[m_uState]->Exit();
    m_uState = state;
    m_apStates[m_uState]->Enter();
}

void CSetlistManager::RunPending() {
    // Changes requested while these run wait for the next update.
    SRequest pending[kMaxPendingRequests];
    const u32 n = m_uPending;
    for (u32 i = 0; i < n; ++i) pending[i] = m_aPending[i];
    // Emptied before the loop, so requests made inside an Enter or Exit are kept and not wiped
    // afterwards.
    m_uPending = 0;
    for (u32 i = 0; i < n; ++i) {
        for (u32 s = 0; s < 2; ++s)
            if (pending[i].m_pszTarget && std::strcmp(pending[i].m_pszTarget, kStateNames[s]) == 0) SwitchTo(s);
    }
}

void CSetlistManager::Update(f32 step) {
    m_apStates[m_uState]->Update(step);
    RunPending();
}

void CSetlistManager::IncreaseTrack() {
    ISetlistTrackRing* ring = ISetlistTrackRing::Get();
    m_bPreloadRequested = false;
    if (m_iCurrent == -1) {
        m_iCurrent = 0;
        if (EventsReady())
            EventManager::Instance().PostKind1(CEventName(SetlistEvents::kIncreasedTrack), 0, 0);
        // The first song follows no song of the list: the programme's queue
        // keeps it (the ring is still full), and the channel hands over its
        // player and hides its spinner.
        m_setlist.m_aiSongValues[1] = -1;
        if (ring) ring->StartCurrentSong();
        return;
    }
    if (!m_szRequestedTrack.IsEmpty()) {
        const i32 found = m_setlist.FindByName(m_szRequestedTrack.c_str());
        if (found >= 0) {
            m_iPrevious = m_iCurrent;
            m_iCurrent = found;
            m_szRequestedTrack.Assign(nullptr);
        }
    } else {
        m_iPrevious = m_iCurrent;
        m_iCurrent = NextIndex(m_iCurrent);
    }
    if (ring) ring->ReleaseCurrentAndAdvance();
    // Kind 0 frees the old place only when the next item starts later: starts of 1000 then 5000
    // free it, while a step back to an earlier item frees nothing.
    if (m_iKind != 2 && m_iPrevious >= 0) {
        const SSetlistEntry* previous = m_setlist.GetEntry(m_iPrevious);
        const SSetlistEntry* current = m_setlist.GetEntry(m_iCurrent);
        // The name is copied before the release below, which gives up the entry it comes from.
        if (previous) m_szPreviousTrack.Assign(previous->m_szName.c_str());
        // The item that has been played frees its place in the ring.
        if (m_iKind == 0 && previous && current && m_iPrevious != m_iCurrent &&
            previous->m_tTrack.m_tStart.GetMs() < current->m_tTrack.m_tStart.GetMs())
            m_setlist.Release(u32(m_iPrevious));
    }
    // m_iCurrent must already be the new index here, because the gameponent publishes it while
    // handling this event.
    if (EventsReady())
        EventManager::Instance().PostKind1(CEventName(SetlistEvents::kIncreasedTrack), 0, uptr(u32(m_iCurrent)));
    // The song begins as entry m_iCurrent of this set list.
    m_setlist.m_aiSongValues[1] = m_iCurrent;
    if (ring) ring->StartCurrentSong();
}

void CSetlistManager::TryAdvance(f32 step) {
    ISetlistTrackRing* ring = ISetlistTrackRing::Get();
    if (!ring) return;
    if (HasNextTrack(m_iCurrent)) {
        // Advancing comes first and ends this update's work, so the next preload is worked out
        // from the new current index.
        if (m_pAdvance->ShouldAdvance(step, m_setlist, m_iCurrent)) {
            IncreaseTrack();
            return;
        }
        i32 candidate = NextIndex(m_iCurrent);
        // Entries map to the four ring slots in turn: entry 5 goes to slot 1.
        u32 slot = u32(candidate) % ISetlistTrackRing::kSlots;
        if (!m_pPreload->CanPreload(m_setlist, m_iCurrent, candidate, slot)) return;
        slot %= ISetlistTrackRing::kSlots;
        const i32 state = ring->GetLoadState(slot);
        // In the other load states the slot is not given a new load; the attempt is repeated on a
        // later update.
        if (state != -1 && state != 2 && state != 3) return;
        const SSetlistEntry* entry = m_setlist.GetEntry(candidate);
        if (!entry) return;
        m_bPreloadRequested = true;
        SSetlistLoadRequest request;
        // The request carries pointers into the set list's entry, not copies, so the entry must
        // stay in place while they are used.
        request.m_pszName = entry->m_szName.c_str();
        request.m_iGameTypeValue = CurrentGameType ? i32(CurrentGameType->GetState()) : 0;
        request.m_uSetlistType = m_setlist.m_uType;
        request.m_uSlot = slot;
        request.m_pRecord = m_setlist.HasRecord(candidate) ? &entry->m_tTrack : nullptr;
        request.m_bFirst = m_iCurrent == -1;
        ring->RequestLoad(request);
        return;
    }
    // From here on the list has no further track, and the flag makes the ending happen once.
    if (m_bExhausted) return;
    for (u32 s = 0; s < ISetlistTrackRing::kSlots; ++s) {
        // State 0 or 4 in any slot puts the ending off to a later update.
        const i32 state = ring->GetLoadState(s);
        if (state == 0 || state == 4) return;
    }
    const i32 current = ring->GetCurrentSlot();
    if (current < 0 || ring->GetLoadState(u32(current)) != 3) return;
    if (!m_pEnd->IsSetlistFinished(u32(current))) return;
    ring->StopCurrentSong();
    // Set before the event, so a listener that comes back into TryAdvance cannot end the list
    // twice.
    m_bExhausted = true;
    if (EventsReady()) EventManager::Instance().Post(CEventName(SetlistEvents::kExhausted), EventArgNone);
}
