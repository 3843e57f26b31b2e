/*
 * Ties a set-list manager and a track ring to the gameponent's input and output streams. Each
 * Update feeds newly published tracks to the manager, lets it choose, then runs the ring;
 * PublishOutputData turns the state of both into the track, set-list and command outputs. Two
 * event handlers act between updates: an increased track publishes at once and moves the song on,
 * and a video transition goes into a queue that shares a lock with the publish. Manager and ring
 * are handed addresses of members of this object, so those members must outlive their use.
 */
#include "game/setlist/setlist_gameponent.h"
#include "game/services/persistent_records.h"
#include "game/payload/payload_cast.h"

#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"

namespace {

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// The ring a set list made when none was installed, and how many set lists
// play on it: the mode that is leaving may go after the next one has taken
// the ring, so only the last of them ends and frees it.
ISetlistTrackRing* g_pMadeRing = nullptr;
u32 g_uMadeRingUsers = 0;

}  // namespace


CGameponentSetlist::CGameponentSetlist(const SSetlistGameponentSetup& setup)
    : m_szName(setup.m_szName),
      m_uTrackCount(setup.m_uTrackCount < SSetlistGameponentSetup::kMaxTracks ? setup.m_uTrackCount
                                                                              : SSetlistGameponentSetup::kMaxTracks),
      m_iKind(setup.m_iKind),
      m_iConcertSetlistType(setup.m_iConcertSetlistType) {
    // A count of 25 was cut to 20 above, which keeps this copy inside both arrays.
    for (u32 i = 0; i < m_uTrackCount; ++i) m_auTrackIds[i] = setup.m_auTrackIds[i];
    m_pManager = new CSetlistManager(m_iKind, &m_dateTime);
    m_pRing = ISetlistTrackRing::Get();
    if (!m_pRing) {
        g_pMadeRing = CreateDefaultSetlistTrackRing();
        g_uMadeRingUsers = 0;
        m_pRing = g_pMadeRing;
        ISetlistTrackRing::Install(m_pRing);
    }
    // True for the set list that made the ring and for a later one that finds it installed; a ring
    // installed from elsewhere is neither counted nor freed.
    if (m_pRing == g_pMadeRing) {
        m_pOwnRing = g_pMadeRing;
        ++g_uMadeRingUsers;
    }
    m_pRing->SetTransitionData(&m_transition);
    // Made current before Assign posts its event, so a listener that asks for the current manager
    // gets this one.
    CSetlistManager::SetCurrent(m_pManager);
    switch (m_iKind) {
    case 0: m_pManager->Assign("ScheduledSetlist", 0, 4, true); break;
    case 1: m_pManager->Assign("UnscheduledOnlineSetlist", 2, 20, false); break;
    case 2:
        if (m_iConcertSetlistType <= 1) m_pManager->Assign(m_szName.c_str(), u32(m_iConcertSetlistType), 20, false);
        break;
    default: break;
    }
    // Assign leaves the current index at 0; it has to be -1 for the first IncreaseTrack to take
    // its first-song path, which does not release a ring slot.
    m_pManager->ResetIndices();
    Subscribe(true);
}

CGameponentSetlist::~CGameponentSetlist() {
    // Unsubscribed first, so that no event reaches a handler while the ring and manager it uses
    // are being taken down.
    Subscribe(false);
    // A newer set list still playing on the ring keeps its song and tracks.
    const bool shared = m_pOwnRing && m_pOwnRing == g_pMadeRing && g_uMadeRingUsers > 1;
    if (m_pRing && !shared) {
        // A song the exhausted list already ended is not ended again.
        m_pRing->EndAndUnload();
        m_pRing->Shutdown();
        // The ring was given the address of m_transition, which is about to go.
        m_pRing->SetTransitionData(nullptr);
    }
    if (m_pOwnRing && m_pOwnRing == g_pMadeRing) {
        if (--g_uMadeRingUsers == 0) {
            // Another ring may have been installed meanwhile; that one stays.
            if (ISetlistTrackRing::Get() == m_pOwnRing) ISetlistTrackRing::Install(nullptr);
            delete m_pOwnRing;
            g_pMadeRing = nullptr;
        }
    }
    m_pOwnRing = nullptr;
    m_pRing = nullptr;
    // Left alone when a newer set list has made its own manager current.
    if (CSetlistManager::GetCurrent() == m_pManager) CSetlistManager::SetCurrent(nullptr);
    delete m_pManager;
    m_pManager = nullptr;
    {
        CScopedLock hold(m_queueLock);
        m_commands.Reset();
    }
    m_setlistTracks.Release();
}

void CGameponentSetlist::Subscribe(bool on) {
    if (!EventsReady() || on == m_bSubscribed) return;
    EventManager& events = EventManager::Instance();
    if (on) {
        events.Subscribe(SetlistEvents::kIncreasedTrack, EventDelegate(this, &CGameponentSetlist::OnIncreasedTrack));
        events.Subscribe(SetlistEvents::kVideoTransitionCommanded,
                         EventDelegate(this, &CGameponentSetlist::OnVideoTransition));
    } else {
        events.Unsubscribe(SetlistEvents::kIncreasedTrack, EventDelegate(this, &CGameponentSetlist::OnIncreasedTrack));
        events.Unsubscribe(SetlistEvents::kVideoTransitionCommanded,
                           EventDelegate(this, &CGameponentSetlist::OnVideoTransition));
    }
    m_bSubscribed = on;
}

u32 CGameponentSetlist::Initialise(IAllocPool* heap) {
    const u32 result = CGameponent_Base::Initialise(heap);
    if (result != 0) return result;
    // Four inputs and three outputs, matching the 4 and 3 that the stream-size getters return.
    m_pInput->Add(&m_setlistTracks);
    m_pInput->Add(&m_transition);
    m_pInput->Add(&m_dateTime);
    m_pInput->Add(&m_rockMeter);
    m_trackData.SetPublishName(SongDataEvents::kTrack);
    m_setlistData.SetPublishName(SongDataEvents::kSetlist);
    m_commands.SetPublishName(SongDataEvents::kTransitionCommands);
    m_pOutput->Add(&m_trackData);
    m_pOutput->Add(&m_setlistData);
    m_pOutput->Add(&m_commands);
    return result;
}

u32 CGameponentSetlist::ResetDataStreams() {
    u32 result;
    {
        // Covers the base's reset alone; the manager's reset can leave the playing state and post
        // an event, which happens outside the lock.
        CScopedLock hold(m_queueLock);
        result = CGameponent_Base::ResetDataStreams();
    }
    m_pManager->Reset();
    return result;
}

void CGameponentSetlist::SetUpTracks() {
    if (!m_pRing) return;
    m_pRing->SetUpTracks(m_iKind, &m_dateTime, &m_rockMeter);
    m_pRing->EndAndUnload();
}

u32 CGameponentSetlist::Update(f32 frameTime) {
    const u32 result = CGameponent_Base::Update(frameTime);
    m_pManager->AddTracks(m_setlistTracks.m_aEntries, m_setlistTracks.m_uCount);
    // Each published entry is taken once.
    m_setlistTracks.Release();
    // The manager goes first, so a load or song start it asks for reaches the ring before the
    // ring's own update in the same frame.
    m_pManager->Update(frameTime);
    if (m_pRing) m_pRing->Update(frameTime);
    return result;
}

void CGameplaySetlistTarget::SetSetlistType(u32 type, const char* name) {
    if (m_pData) m_pData->SetSetlistType(type, name);
}

const char* CGameponentSetlist::SetlistTypeName(u32 type) {
    switch (type) {
    case 0: return "ESETLISTTYPE_SET";
    case 1: return "ESETLISTTYPE_QUICKPLAY";
    case 2: return "ESETLISTTYPE_UNKNOWN";
    default: return "";
    }
}

u32 CGameponentSetlist::PublishOutputData() {
    // The invalid states stand when no slot is current or its load state is below 1, so no reader
    // takes the previous track for a current one.
    m_trackData.Reset();
    m_trackData.m_iLoadState = kLoadInvalid;
    m_trackData.m_iPlayState = kPlayInvalid;
    m_trackData.m_iStartSyncSubstate = -1;
    const i32 slot = m_pRing ? m_pRing->GetCurrentSlot() : -1;
    if (slot >= 0 && m_pRing->GetLoadState(u32(slot)) >= 1) {
        const u32 s = u32(slot);
        m_trackData.m_iLoadState = m_pRing->GetLoadState(s);
        m_trackData.m_uGemReservation = kGemReservation;
        m_trackData.m_fEndGameTime = m_pRing->GetEndTime(s);
        m_trackData.m_szTrackName.Assign(m_pRing->GetTrackName(s));
        // The track's own values, and its loaded objects unless they failed.
        m_pRing->FillTrackData(s, m_trackData);
        const bool concert = m_pRing->GetTrackMode(s) == ISetlistTrackRing::kConcertMode;
        m_trackData.m_pScheduledTrack = concert ? nullptr : m_pRing->GetScheduledTrack(s);
        // Outside concert mode the track counts as finished early by its tolerance: an end of 200
        // with a tolerance of 5 gives 195, while a concert track keeps 200.
        const f32 limit = concert ? m_trackData.m_fEndGameTime : m_trackData.m_fEndGameTime - m_pRing->GetEndTolerance(s);
        const CGameTimeRecord* clock = CGameTimeRecord::Get();
        m_trackData.m_bTrackFinished = clock && clock->GetTime() >= limit;
    }
    const CSetlistRecord& setlist = m_pManager->GetSetlist();
    // Points into the manager, so it is valid only as long as the manager lives.
    m_setlistData.m_pSetlist = &setlist;
    m_setlistData.m_iCurrentIndex = m_pManager->GetCurrentIndex();
    m_setlistData.m_iNextIndex = m_pManager->NextIndex(m_pManager->GetCurrentIndex());
    m_setlistData.m_uTrackCount = setlist.m_uCount;
    if (m_pGameplayData) m_pGameplayData->SetSetlistType(setlist.m_uType, SetlistTypeName(setlist.m_uType));
    CScopedLock hold(m_queueLock);
    // Commands at or past this count were queued during the publish: with 2 before and 3 after,
    // the third alone is kept.
    const u32 published = m_commands.GetCount();
    const u32 result = CGameponent_Base::PublishOutputData();
    // Every command is published exactly once; one that a listener queued
    // during the publish waits for the next.
    CEventDataVideoTransition later[CGameponentDataTransitionCommands::kCapacity];
    u32 n = 0;
    for (u32 i = published; i < m_commands.GetCount(); ++i) later[n++] = m_commands.GetCommand(i);
    m_commands.Reset();
    for (u32 i = 0; i < n; ++i) m_commands.Append(later[i]);
    return result;
}

void CGameponentSetlist::OnIncreasedTrack(u32, u32, u32, uptr) {
    // Published at once so that the new track is out before the lead-in is requested or the
    // channel session is told.
    PublishOutputData();
    if (m_iKind == 2) {
        if (ISetlistSongFlow* flow = ISetlistSongFlow::Get())
            flow->RequestLeadIn();
        else
            RequestSongState("Gameplay_LeadIn");
    } else {
        ISetlistChannelSession::Get().TakeDateTime(m_dateTime.m_iCurrent);
    }
}

void CGameponentSetlist::OnVideoTransition(u32, u32 kind, u32, uptr value) {
    const CEventDataVideoTransition* command = PayloadAs<CEventDataVideoTransition>(kind, value);
    if (!command) return;
    CScopedLock hold(m_queueLock);
    // A full queue drops the command.
    m_commands.Append(*command);
}
