/*
 * Keeps a small table of player records in step with the running game and, during a rivals round,
 * sends the first one out. The translator owns the table, a deferred event queue and a set of
 * listeners; each listener writes its own fields of the shared records, from event handlers, from
 * a per-frame Update, or both. A frame runs the listeners, then the queue, then queues a copy of
 * record 0. Listeners hold plain pointers to the queue and the records, so both must exist before
 * the listeners are made, and the listeners must be destroyed before the queue is deleted.
 */
#include "game/rules/remote_event_translator.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

namespace {
bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// Records of the guitar-role players: record k is the k-th guitar player's.
template <typename F>
void ForGuitarRecords(SRemotePlayerRecords* records, F f) {
    // Nothing happens without records or players. The walk stops at the smaller of the guitar
    // player count and the record count, so one guitar player and two records means f runs once
    // and record 1 is left alone.
    const CGamePlayers* players = CGamePlayers::Get();
    if (!records || !players) return;
    const u32 n = players->GetRoleCount(kRoleGuitar);
    for (u32 k = 0; k < n && k < records->m_uCount; ++k) f(records->m_aRecords[k].m_update);
}
}  // namespace

// Undoes the subscriptions last to first with the stored names and handlers. Once the event
// manager is no longer initialised there is nothing to unsubscribe from, so the loop is skipped.
CRemoteEventListener::~CRemoteEventListener() {
    if (EventsReady())
        for (u32 i = m_uSubscriptions; i-- > 0;) EventManager::Instance().Unsubscribe(m_apNames[i], m_aHandlers[i]);
    m_uSubscriptions = 0;
}

// A request made before the event manager is ready, or beyond kMaxSubscriptions, is dropped
// without a report. The name is kept as a pointer, not copied, so it must outlive the listener;
// the string constants in RemoteTranslatorEvents do.
void CRemoteEventListener::Subscribe(const char* name, const EventDelegate& handler) {
    if (!EventsReady() || m_uSubscriptions >= kMaxSubscriptions) return;
    EventManager::Instance().Subscribe(name, handler);
    m_apNames[m_uSubscriptions] = name;
    m_aHandlers[m_uSubscriptions] = handler;
    ++m_uSubscriptions;
}

CGuitarDataListener::CGuitarDataListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records)
    : CRemoteEventListener(queue, records) {
    m_guitar.SetPublishName(RemoteTranslatorEvents::kGuitar);
    Subscribe(RemoteTranslatorEvents::kGuitar, EventDelegate(this, &CGuitarDataListener::OnGuitarData));
    Subscribe(RemoteTranslatorEvents::kSongBegin, EventDelegate(this, &CGuitarDataListener::OnSongBegin));
}

// The data is only stored here; Update turns it into records. m_bFresh tells FillRing that these
// hits have not been put in the ring yet.
void CGuitarDataListener::OnGuitarData(u32 context, u32 kind, u32 reserved, uptr payload) {
    m_guitar.Receive(context, kind, reserved, payload);
    m_bFresh = true;
}

void CGuitarDataListener::OnSongBegin(u32, u32, u32, uptr) {
    ForGuitarRecords(GetRecords(), [](SRemotePlayerUpdate& r) {
        r.m_iA = 1;
        r.m_uB = 0;
        r.m_iC = kSongStartGemState;
        // All bits set is -1 seen as unsigned, the same mark for an empty place that the ring
        // uses.
        for (u32& id : r.m_auListed) id = 0xFFFFFFFFu;
        r.m_uListedCount = SRemotePlayerUpdate::kMaxListed;
    });
    for (i32& id : m_aiRing) id = -1;
    // A full count is what lets Update call FillRing. It is 0 until the first song start, so hits
    // published before that never reach the ring or the list.
    m_uRingCount = kRingSize;
    m_uCursor = 0;
}

void CGuitarDataListener::Update() {
    SRemotePlayerRecords* records = GetRecords();
    const CGamePlayers* players = CGamePlayers::Get();
    if (!records || !players) return;
    // Bounded by the published guitarist blocks as well as by the records; a role index without a
    // player keeps its record unchanged.
    for (u32 k = 0; k < CGuitarGameponentData::kGuitarists && k < records->m_uCount; ++k) {
        if (!players->GetPlayerForRole(kRoleGuitar, k)) continue;
        const CGuitaristData& g = m_guitar.guitarists[k];
        SRemotePlayerUpdate& r = records->m_aRecords[k].m_update;
        Report(g, r);
        if (m_uRingCount == kRingSize) FillRing(g, r);
    }
    // Cleared after the loop, not inside it, so that every guitarist's hits are taken from the
    // same publish. The early return above leaves the flag set, and the data is then handled by a
    // later update.
    m_bFresh = false;
}

// The frame's last new hit, or else its last counted miss; neither leaves
// the report as it was.
void CGuitarDataListener::Report(const CGuitaristData& g, SRemotePlayerUpdate& r) const {
    // The count is clamped to the array before walking backwards: with hitCount 3 the entries are
    // tried as 2, 1, 0, and the first valid new hit wins. A count of 0 goes straight on to the
    // misses. This does not look at m_bFresh, so an update without a new publish writes the same
    // report again.
    for (u32 i = g.hitCount < CGuitaristData::kListSize ? g.hitCount : CGuitaristData::kListSize; i-- > 0;) {
        const CGuitarHitData& h = g.hits[i];
        if (!h.m_uValid || !h.m_uNewHit) continue;
        r.m_iA = kReportHit;
        r.m_uB = u32(h.m_iChordIndex);
        r.m_iC = g.m_pChordStates ? i32(g.m_pChordStates->GetState(h.m_iChordIndex)) : 0;
        return;
    }
    for (u32 i = g.missCount < CGuitaristData::kListSize ? g.missCount : CGuitaristData::kListSize; i-- > 0;) {
        const CGuitarMissData& m = g.misses[i];
        if (!m.m_uValid || !m.m_uCountsAsMiss) continue;
        // A miss may carry its own chord state table, which is preferred to the guitarist's; with
        // neither, the state is reported as 0.
        const CChordStateTable* states = m.m_pChordStates ? m.m_pChordStates : g.m_pChordStates;
        r.m_iA = kReportMissedBatch;
        r.m_uB = u32(m.m_iChordIndex);
        r.m_iC = states ? i32(states->GetState(m.m_iChordIndex)) : 0;
        return;
    }
}

// A frame's early releases go into the ring once, however many updates run
// before the next publish.
void CGuitarDataListener::FillRing(const CGuitaristData& g, SRemotePlayerUpdate& r) {
    for (u32 i = 0; m_bFresh && i < g.hitCount && i < CGuitaristData::kListSize; ++i) {
        const CGuitarHitData& h = g.hits[i];
        // Chord -1 is skipped because the ring uses that value for an empty slot.
        if (h.m_uSustainMode != kRingedSustainMode || h.m_iChordIndex == -1) continue;
        m_aiRing[m_uCursor] = h.m_iChordIndex;
        // The cursor wraps, so the oldest entry is overwritten first. With six slots and the
        // cursor at 4, three early releases go to slots 4, 5 and 0 and leave the cursor at 1.
        m_uCursor = (m_uCursor + 1) % kRingSize;
    }
    // The list is copied in slot order, not by age, and on every call, even when no new data has
    // come in. Unused slots arrive as 0xFFFFFFFF.
    for (u32 i = 0; i < kRingSize; ++i) r.m_auListed[i] = u32(m_aiRing[i]);
    r.m_uListedCount = kRingSize;
}

// These four subscriptions fill the base class's table. A fifth would be ignored unless
// kMaxSubscriptions is raised.
CVantaPowerListener::CVantaPowerListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records)
    : CRemoteEventListener(queue, records) {
    Subscribe(RemoteTranslatorEvents::kVantaActivated, EventDelegate(this, &CVantaPowerListener::OnActivated));
    Subscribe(RemoteTranslatorEvents::kVantaDeactivated, EventDelegate(this, &CVantaPowerListener::OnDeactivated));
    Subscribe(RemoteTranslatorEvents::kSongBegin, EventDelegate(this, &CVantaPowerListener::OnSongBegin));
    Subscribe(RemoteTranslatorEvents::kVantaPower, EventDelegate(this, &CVantaPowerListener::OnVantaPowerData));
}

void CVantaPowerListener::OnActivated(u32, u32 kind, u32, uptr payload) { SetActive(kind, payload, 1); }
void CVantaPowerListener::OnDeactivated(u32, u32 kind, u32, uptr payload) { SetActive(kind, payload, 0); }

void CVantaPowerListener::OnSongBegin(u32, u32, u32, uptr) {
    ForGuitarRecords(GetRecords(), [](SRemotePlayerUpdate& r) { r.m_uFlag1 = 0; });
}

void CVantaPowerListener::OnVantaPowerData(u32, u32 kind, u32, uptr payload) {
    const auto* data = PayloadAs<CGameponentVantaPowerData>(kind, payload);
    SRemotePlayerRecords* records = GetRecords();
    if (!data || !records) return;
    // The published count is clamped to the size of the block array before it limits any read.
    const u32 blocks = data->count < CGameponentVantaPowerData::kEntries ? data->count : CGameponentVantaPowerData::kEntries;
    u32 k = 0;
    ForGuitarRecords(records, [&](SRemotePlayerUpdate& r) {
        // Block k belongs to the k-th guitar player's record. When fewer blocks than records are
        // published, the remaining records keep their last value, while k still advances with each
        // record.
        if (k < blocks) r.m_uJ = data->records[k].slot.m_uStackedUses;
        ++k;
    });
}

// Shared by activation and deactivation. The event must carry its player pointer, as there is no
// lookup by index here. The record is chosen by the player's guitar role index, not by the player
// index that was tested.
void CVantaPowerListener::SetActive(u32 kind, uptr payload, u8 active) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    SRemotePlayerRecords* records = GetRecords();
    if (!e || e->m_iPlayerIndex != 0 || !e->m_pPlayer || !records) return;
    const CPlayer* p = e->m_pPlayer;
    if (p->GetUserID() == CPlayerServices::kNoUser || !p->HasRole(kRoleGuitar)) return;
    const i32 k = p->GetRoleIndex(kRoleGuitar);
    // The negative case is tested before the cast, since -1 as unsigned would be a huge index.
    if (k < 0 || u32(k) >= records->m_uCount) return;
    records->m_aRecords[k].m_update.m_uFlag1 = active;
}

namespace {
// The payload's player: its own pointer, else the one at its index.
const CPlayer* PayloadPlayer(const CEventDataPlayer& e) {
    if (e.m_pPlayer) return e.m_pPlayer;
    const CGamePlayers* players = CGamePlayers::Get();
    // Null when the player list does not exist, so callers must test the result.
    return players ? players->GetPlayerAtIndex(e.m_iPlayerIndex) : nullptr;
}
}  // namespace

CVantaSectionListener::CVantaSectionListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records)
    : CRemoteEventListener(queue, records) {
    Subscribe(RemoteTranslatorEvents::kSongBegin, EventDelegate(this, &CVantaSectionListener::OnSongBegin));
    Subscribe(RemoteTranslatorEvents::kSectionFailed, EventDelegate(this, &CVantaSectionListener::OnSectionFailed));
}

void CVantaSectionListener::OnSongBegin(u32, u32, u32, uptr) {
    ForGuitarRecords(GetRecords(), [](SRemotePlayerUpdate& r) { r.m_uG = 0xFFFFFFFFu; });
}

// Unlike SetActive, this takes any player index and finds the player by index when the pointer is
// null. The section stays in the record until the next failure or song start replaces it.
void CVantaSectionListener::OnSectionFailed(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataVantaPowerSectionData>(kind, payload);
    SRemotePlayerRecords* records = GetRecords();
    const CPlayer* p = e ? PayloadPlayer(*e) : nullptr;
    if (!p || !records || p->GetUserID() == CPlayerServices::kNoUser || !p->HasRole(kRoleGuitar)) return;
    const i32 k = p->GetRoleIndex(kRoleGuitar);
    if (k >= 0 && u32(k) < records->m_uCount) records->m_aRecords[k].m_update.m_uG = e->m_uSection;
}

// Polled each frame instead of driven by events, so a difficulty changed at any time shows up at
// the next update. Records are matched by guitar role index.
void CDifficultyListener::Update() {
    SRemotePlayerRecords* records = GetRecords();
    const CGamePlayers* players = CGamePlayers::Get();
    if (!records || !players) return;
    for (u32 k = 0; k < players->GetRoleCount(kRoleGuitar) && k < records->m_uCount; ++k)
        if (const CPlayer* p = players->GetPlayerForRole(kRoleGuitar, k)) {
            records->m_aRecords[k].m_update.m_iD = p->GetMenuDifficulty();
            records->m_aRecords[k].m_update.m_iE = p->GetDifficulty();
        }
}

CScoreListener::CScoreListener(CDeferredEventQueue* queue, SRemotePlayerRecords* records)
    : CRemoteEventListener(queue, records) {
    Subscribe(RemoteTranslatorEvents::kSongBegin, EventDelegate(this, &CScoreListener::OnSongBegin));
}

void CScoreListener::OnSongBegin(u32, u32, u32, uptr) {
    SRemotePlayerRecords* records = GetRecords();
    if (!records) return;
    // Clears every record whatever the roles, where the other listeners' song-start handlers reach
    // only guitar players' records.
    for (u32 k = 0; k < records->m_uCount; ++k) records->m_aRecords[k].m_update.m_uH = records->m_aRecords[k].m_update.m_uI = 0;
}

// Walks players by slot: record k is player k's.
void CScoreListener::Update() {
    SRemotePlayerRecords* records = GetRecords();
    const CGamePlayers* players = CGamePlayers::Get();
    if (!records || !players) return;
    for (u32 k = 0; k < 2 && k < records->m_uCount; ++k) {
        const CPlayer* p = players->GetPlayerAtIndex(i32(k));
        // A player who fails one of these tests is skipped, not zeroed: the record keeps the last
        // score and streak until the next song start.
        if (!p || !p->HasRole(kRoleGuitar) || !p->IsActivated() || p->IsAsleep()) continue;
        const CPlayerStatistics* stats = CPlayerStatistics::Of(p);
        const CGuitarScoreState* score = stats ? stats->GetGuitarStatistics() : nullptr;
        // Record() is read only once the statistics are attached.
        if (!score || !score->IsAttached()) continue;
        records->m_aRecords[k].m_update.m_uH = u32(score->Record().GetScore());
        records->m_aRecords[k].m_update.m_uI = score->Record().GetStreak();
    }
}

// Writes 0 as well as 1, so the flag drops as soon as a present player falls asleep or is no
// longer activated.
void CActivityListener::Update() {
    SRemotePlayerRecords* records = GetRecords();
    const CGamePlayers* players = CGamePlayers::Get();
    if (!records || !players) return;
    for (u32 k = 0; k < players->GetRoleCount(kRoleGuitar) && k < records->m_uCount; ++k)
        if (const CPlayer* p = players->GetPlayerForRole(kRoleGuitar, k))
            records->m_aRecords[k].m_update.m_uFlag2 = p->IsActivated() && !p->IsAsleep() ? 1 : 0;
}

// Takes the same steps as Shutdown. After a Shutdown they find no listeners and a null queue, so
// running them again does no harm.
CGameponentRemoteEventTranslator::~CGameponentRemoteEventTranslator() {
    SubscribeRivals(false);
    DestroyListeners();
    delete m_pQueue;
    m_pQueue = nullptr;
}

// The queue and records come before the listeners, whose constructors receive pointers to both.
// The tests for an existing queue and for a listener count of 0 keep a second call from making
// either twice. A failing base result does not stop the set-up; it is returned at the end.
u32 CGameponentRemoteEventTranslator::Initialise(IAllocPool* heap) {
    const u32 result = CGameponent_Base::Initialise(heap);
    ResizeRemotePlayerRecords(SRemotePlayerRecords::kCapacity);
    if (!m_pQueue) m_pQueue = new CDeferredEventQueue();
    if (m_uListenerCount == 0) {
        // The order of these calls is the order in which Update runs the listeners.
        AddGuitarDataListener();
        AddVantaSectionListener();
        AddDifficultyListener();
        AddScoreListener();
        AddVantaPowerListener();
        AddActivityListener();
    }
    SubscribeRivals(true);
    return result;
}

u32 CGameponentRemoteEventTranslator::Update(f32 frameTime) {
    for (u32 i = 0; i < m_uListenerCount; ++i) m_aListeners[i].m_pListener->Update();
    // The queue is null before Initialise and after Shutdown.
    if (m_pQueue) m_pQueue->Update(frameTime);
    QueueOutgoingUpdate();
    return 0;
}

// Sends nothing unless a rivals round is running and the first guitar player has both a local user
// and an online id; an id of 0 counts as none. Record 0 is the right one because the listeners
// that index by role put guitar player 0 there.
void CGameponentRemoteEventTranslator::QueueOutgoingUpdate() {
    if (!m_bRivalsRunning || !m_pQueue || m_records.m_uCount == 0) return;
    // The local player is the first guitar player; a rival takes the second.
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* player = players ? players->GetPlayerForRole(kRoleGuitar, 0) : nullptr;
    if (!player || player->GetUserID() == CPlayerServices::kNoUser) return;
    const u64 online = CPlayerServices::Get().GetOnlineUserId(player->GetUserID());
    if (online == 0) return;
    CEventDataRemotePlayerUpdateData e;
    e.m_tUserID = UserID(online);
    e.m_tUpdate = m_records.m_aRecords[0].m_update;
    // Posted by the queue at the next update, from its own copy.
    m_pQueue->Queue(RemoteTranslatorEvents::kOutgoingUpdate, &e);
}

// Leaves the listener count at 0 and the queue null, which is the state Initialise needs to build
// both again. The base class shuts down last.
u32 CGameponentRemoteEventTranslator::Shutdown() {
    SubscribeRivals(false);
    DestroyListeners();
    delete m_pQueue;
    m_pQueue = nullptr;
    return CGameponent_Base::Shutdown();
}

// Calling it again with the same value does nothing. When the event manager is not ready the flag
// stays as it was, so a later call can still do the work.
void CGameponentRemoteEventTranslator::SubscribeRivals(bool on) {
    if (on == m_bRivalsSubscribed || !EventsReady()) return;
    EventManager& events = EventManager::Instance();
    // Both delegates are built the same way for either direction, so the unsubscribe names the
    // same object and methods as the subscribe did.
    const EventDelegate start(this, &CGameponentRemoteEventTranslator::OnRivalsStart);
    const EventDelegate stop(this, &CGameponentRemoteEventTranslator::OnRivalsStop);
    if (on) {
        events.Subscribe(RemoteTranslatorEvents::kRivalsStart, start);
        events.Subscribe(RemoteTranslatorEvents::kRivalsStop, stop);
    } else {
        events.Unsubscribe(RemoteTranslatorEvents::kRivalsStop, stop);
        events.Unsubscribe(RemoteTranslatorEvents::kRivalsStart, start);
    }
    m_bRivalsSubscribed = on;
}

// Going from 0 to 2 resets records 0 and 1. Going from 2 to 1 only clears record 1's m_uActive,
// and its other data stays until it is taken into use again. Asking for 5 is cut to 2.
void CGameponentRemoteEventTranslator::ResizeRemotePlayerRecords(u32 n) {
    if (n > SRemotePlayerRecords::kCapacity) n = SRemotePlayerRecords::kCapacity;
    for (u32 i = m_records.m_uCount; i < n; ++i) m_records.m_aRecords[i] = SRemotePlayerRecord();
    for (u32 i = n; i < m_records.m_uCount; ++i) m_records.m_aRecords[i].m_uActive = 0;
    m_records.m_uCount = n;
}

// Takes ownership: DestroyListeners deletes what is stored here. It does no bounds check of its
// own, so Add must have found room first.
bool CGameponentRemoteEventTranslator::Store(CRemoteEventListener* listener) {
    m_aListeners[m_uListenerCount].m_pListener = listener;
    m_aListeners[m_uListenerCount].m_uWord = 0;
    ++m_uListenerCount;
    return true;
}

// Room is checked before the listener is created, because its constructor may already subscribe to
// events. The listener keeps the address of m_records, which ties it to this translator object.
template <typename T>
bool CGameponentRemoteEventTranslator::Add() {
    if (m_uListenerCount >= kMaxListeners) return false;
    return Store(new T(m_pQueue, &m_records));
}

bool CGameponentRemoteEventTranslator::AddGuitarDataListener() { return Add<CGuitarDataListener>(); }
bool CGameponentRemoteEventTranslator::AddVantaPowerListener() { return Add<CVantaPowerListener>(); }
bool CGameponentRemoteEventTranslator::AddVantaSectionListener() { return Add<CVantaSectionListener>(); }
bool CGameponentRemoteEventTranslator::AddDifficultyListener() { return Add<CDifficultyListener>(); }
bool CGameponentRemoteEventTranslator::AddScoreListener() { return Add<CScoreListener>(); }
bool CGameponentRemoteEventTranslator::AddActivityListener() { return Add<CActivityListener>(); }

// Runs from last to first. Deleting through the base pointer reaches the virtual destructor, which
// drops the listener's subscriptions, so no event can call a listener that is gone.
void CGameponentRemoteEventTranslator::DestroyListeners() {
    for (u32 i = m_uListenerCount; i-- > 0;) {
        delete m_aListeners[i].m_pListener;
        m_aListeners[i] = SListenerEntry();
    }
    m_uListenerCount = 0;
}
