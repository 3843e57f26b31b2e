/*
 * Builds a player's seven reward parts, keeps the instrument value of the last track's rewards in
 * a telemetry session, and lets engine events drive both. The constructor makes the parts, then
 * opens the session, then starts listening; the destructor stops listening before it deletes
 * anything. Song and channel starts set the value back to guitar and rearm the boost prime
 * message, which the per-frame update posts at most once between two such starts. The parts array
 * owns the elements, while the list filled by Offer only borrows them.
 */
#include "game/rules/player_reward_system.h"

#include "core/event/event_manager.h"
#include "game/front/player_setup.h"
#include "game/game.h"
#include "game/payload/payload_records.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "game/stage/channel_mode_host.h"

#include <atomic>

namespace {

// Subscribing and unsubscribing both pass this test, so elements made or destroyed while the event
// manager is not initialised leave it alone.
bool EventsReady() { return EventManager::Instance().IsInitialised(); }

struct SInstrumentName {
    u32 value;
    const char* name;
};
const SInstrumentName kInstruments[] = {
    {RewardInstrument::kInvalid, "Invalid"},     {RewardInstrument::kGuitar, "Guitar"},
    {RewardInstrument::kMic, "Mic"},             {RewardInstrument::kTouchGuitar, "Touch Guitar"},
    {RewardInstrument::kTouchMic, "Touch Mic"},  {RewardInstrument::kDrums, "Drums"},
    {RewardInstrument::kMax, "Max"},
};

constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kChannelStarts[] = {"EVENT_GAMEMODE_QBTV_STARTED", "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED"};
constexpr const char* kOpenVipPack = "EVENT_REWARD_REQUESTED_OPEN_VIP_PACK";

// The player's user-id component. The container destroys a player's
// components from the last, clearing each slot: the slots after ours may
// already be empty.
const CPlayerDataUserID* FindUserId(const CPlayer* player) {
    if (!player) return nullptr;
    for (u32 i = 0; i < player->GetComponentCount(); ++i) {
        const CPlayerData* c = player->GetComponent(i);
        // The type info is compared by address, so this is an exact match: a component of a
        // derived class with type info of its own would be passed over.
        if (c && c->GetTypeInfo() == &CPlayerDataUserID::s_TypeInfo) return static_cast<const CPlayerDataUserID*>(c);
    }
    return nullptr;
}

}  // namespace

namespace RewardInstrument {
// The scan goes on after a hit, because a second row with the same value makes the answer null.
// With this table 3 gives "Touch Guitar" and 9 gives null.
const char* Name(u32 value) {
    const char* found = nullptr;
    for (const SInstrumentName& row : kInstruments) {
        if (row.value != value) continue;
        if (found) return nullptr;
        found = row.name;
    }
    return found;
}
}  // namespace RewardInstrument

// ------------------------------------------------------------- a part

CRewardRequestElement::~CRewardRequestElement() { Unsubscribe(); }

// The event pointer is kept, not copied, so the string must outlive the element; record names are
// copied. Build before Subscribe: a new event name given while subscribed would make Unsubscribe
// ask for the wrong event.
void CRewardRequestElement::Build(const char* event, i32 kind, const char* const* records, u32 recordCount) {
    m_pEvent = event;
    m_name = event ? HashName(event) : HashName();
    m_bFirstFlag = false;
    m_bSecondFlag = false;
    m_iIndex = kind;
    m_uRecordCount = recordCount < kMaxRecords ? recordCount : kMaxRecords;
    for (u32 i = 0; i < m_uRecordCount; ++i) m_aRecords[i].m_szName.Assign(records[i]);
}

void CRewardRequestElement::Subscribe() {
    if (m_bSubscribed || !m_pEvent || !EventsReady()) return;
    // The same base-class handler serves whichever event the part was built with, coins as well as
    // XP. A failed subscription leaves the flag false, so a later call can try again.
    m_bSubscribed = EventManager::Instance().Subscribe(
        m_pEvent, EventDelegate(static_cast<CRewardCacheElement*>(this), &CRewardCacheElement::OnEndOfSongXpRequested));
}

void CRewardRequestElement::Unsubscribe() {
    if (!m_bSubscribed) return;
    // The flag drops even when the event manager is down, so a later Subscribe starts afresh.
    m_bSubscribed = false;
    if (EventsReady())
        EventManager::Instance().Unsubscribe(
            m_pEvent,
            EventDelegate(static_cast<CRewardCacheElement*>(this), &CRewardCacheElement::OnEndOfSongXpRequested));
}

// Names and the count of sends survive; just the request data of the records in use goes back to
// defaults.
void CRewardRequestElement::Reset() {
    for (u32 i = 0; i < m_uRecordCount; ++i) m_aRecords[i].m_data = SRewardRequest();
}

// ------------------------------------------------- the season-end element

CRivalsArenaSeasonEndCacheElement::CRivalsArenaSeasonEndCacheElement() {
    m_bFirstFlag = false;
    m_bSecondFlag = false;
    m_iIndex = -1;
    // This is the element's one attempt: made before the event manager is initialised, it never
    // hears the event.
    if (!EventsReady()) return;
    m_bSubscribed = EventManager::Instance().Subscribe(
        kSeasonEndRequested, EventDelegate(this, &CRivalsArenaSeasonEndCacheElement::OnSeasonEndRequested));
}

CRivalsArenaSeasonEndCacheElement::~CRivalsArenaSeasonEndCacheElement() {
    // Nothing may reach the element once its destruction has begun.
    if (m_bSubscribed && EventsReady())
        EventManager::Instance().Unsubscribe(
            kSeasonEndRequested, EventDelegate(this, &CRivalsArenaSeasonEndCacheElement::OnSeasonEndRequested));
    m_bSubscribed = false;
}

void CRivalsArenaSeasonEndCacheElement::OnSeasonEndRequested(u32, u32, u32, uptr) { Send(); }

// ------------------------------------------------------- the reward system

namespace {
std::atomic<CPlayerRewardSystem::ElementMaker> g_elementMaker{nullptr};

// The bare parts, in part order.
struct SPart {
    const char* event;
    i32 kind;
    const char* records[CRewardRequestElement::kMaxRecords];
    u32 recordCount;
};
// Rows are indexed by EPart, so their order must follow that enum. A null event means the bare
// part has no listener of its own. The kind is also given to elements that come from an installed
// maker.
const SPart kParts[CPlayerRewardSystem::kElements] = {
    {"EVENT_REWARD_REQUESTED_END_OF_SONG_XP", 1, {"SongEnd"}, 1},
    {"EVENT_REWARD_REQUESTED_END_OF_SONG_COINS", 2, {"CoinAward"}, 1},
    {nullptr, 3, {"SongStart"}, 1},
    {nullptr, 4, {"StartPremiumShow", "StartPremiumShow"}, 2},
    {nullptr, -1, {}, 0},  // the season end
    {nullptr, 5, {"OpenVIPPack"}, 1},
    {nullptr, -1, {"RivalsArenaMatchResult"}, 1},
};

CRewardCacheElement* MakeBarePart(u32 part) {
    // The season end has a class of its own that subscribes in its constructor, so its table row
    // supplies nothing but the kind for a maker's element.
    if (part == CPlayerRewardSystem::kPartSeasonEnd) return PlayerHeap::New<CRivalsArenaSeasonEndCacheElement>();
    CRewardRequestElement* e = PlayerHeap::New<CRewardRequestElement>();
    const SPart& p = kParts[part];
    e->Build(p.event, p.kind, p.records, p.recordCount);
    e->Subscribe();
    return e;
}
}  // namespace

void CPlayerRewardSystem::SetElementMaker(ElementMaker maker) { g_elementMaker.store(maker); }
CPlayerRewardSystem::ElementMaker CPlayerRewardSystem::GetElementMaker() { return g_elementMaker.load(); }

CPlayerRewardSystem::CPlayerRewardSystem(CPlayer* owner) : CPlayerData(owner) {
    // Read once, so a maker swapped during construction cannot mix its elements with those of the
    // previous one.
    const ElementMaker maker = g_elementMaker.load();
    for (u32 part = 0; part < kElements; ++part) {
        CRewardCacheElement* e = maker ? maker(part, *this) : nullptr;
        if (e) {
            // A maker's element gets the same starting flags and kind as a bare one. A maker may
            // also answer null for single parts, which then fall back to the bare kind.
            e->m_bFirstFlag = false;
            e->m_bSecondFlag = false;
            e->SetKind(kParts[part].kind);
        } else {
            e = MakeBarePart(part);
        }
        m_apParts[part] = e;
    }
    if (auto* bare = GetPart<CRewardRequestElement>(kPartMatchResult)) bare->m_uValue = 0;

    // Every part but the match result, in part order.
    for (u32 part = 0; part < kPartMatchResult; ++part) Offer(m_apParts[part]);

    // The context opens before the system's own listeners exist, so where a value gets registered,
    // the first song start they hear finds it in place.
    OpenTrackRewardsContext();
    Listen(true);
    m_premiumShow.Subscribe(true);
    // The cast succeeds for a bare part only; a maker's element of another class gets no listener
    // from here.
    if (GetPart<CRewardRequestElement>(kPartOpenVipPack)) ListenForVipPacks(true);
}

CPlayerRewardSystem::~CPlayerRewardSystem() {
    // This must come first: OnQBTVStarted walks the parts without null checks and would crash on a
    // slot already emptied.
    Listen(false);
    CloseTrackRewardsContext();
    m_telemetry.Release();
    // The parts go last to first; each takes its listeners with it.
    for (u32 part = kElements; part-- > 0;) {
        if (part == kPartOpenVipPack) ListenForVipPacks(false);
        if (part == kPartSongStart) m_premiumShow.Subscribe(false);
        delete m_apParts[part];
        m_apParts[part] = nullptr;
    }
    // The list still points at the deleted parts, so its slots are emptied as well.
    for (CRewardCacheElement*& slot : m_apList) slot = nullptr;
}

void CPlayerRewardSystem::CloseTrackRewardsContext() {
    if (!m_bTrackRewardsContext) return;
    // Without a user-id component the player has no session to close.
    if (const CPlayerDataUserID* id = FindUserId(m_pOwner))
        if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->CloseSession(id->m_uHomeUser, kTrackRewardsSession);
    // Runs even when no session could be closed, since the telemetry item remembers the user and
    // session it was registered with.
    m_telemetry.Unregister();
    m_bTrackRewardsContext = false;
}

CPlayerRewardSystem* CPlayerRewardSystem::Create(CPlayer* owner) { return PlayerHeap::New<CPlayerRewardSystem>(owner); }

void CPlayerRewardSystem::Offer(CRewardCacheElement* entry) {
    for (CRewardCacheElement*& slot : m_apList) {
        if (!slot) {
            slot = entry;
            return;
        }
    }
    // The entry pushed out is not deleted, because the parts array still owns it.
    m_apList[kListSlots - 1] = entry;
}

void CPlayerRewardSystem::OpenTrackRewardsContext() {
    if (!m_pOwner) return;
    const u32 user = m_pOwner->GetUserID();
    const CGame* game = CGame::GetInstance();
    const u32 primary = game ? u32(game->GetPrimaryUser()) : u32(-1);
    // A player without a user has no session, whatever the game holds.
    if (user == u32(-1) || user != primary || m_bTrackRewardsContext) return;
    // The previous track's session ends with its data; the value then
    // starts the new one.
    IScoreTelemetry* t = IScoreTelemetry::Get();
    if (t) {
        t->PostSessionData(user, kTrackRewardsSession, "", 1);
        t->OpenSession(user, kTrackRewardsSession);
    }
    // The value is registered in the context's group: the context of the
    // user's session with no sub-session, whose id is that group's name.
    void* context = t ? t->CreateSessionContext(user, kTrackRewardsSession, "") : nullptr;
    // Also done without a telemetry service: the value and the flag below are set all the same, so
    // the context counts as open.
    m_telemetry.SetValueAndRegister(RewardInstrument::kGuitar, user, kTrackRewardsSession);
    m_bTrackRewardsContext = true;
    // The context is held until the value has been registered in its group, and given back only
    // then.
    if (t) t->ReleaseSessionContext(context);
}

void CPlayerRewardSystem::Listen(bool on) {
    // A call that changes nothing returns here, so the destructor removes listeners only if the
    // constructor managed to add them.
    if (on == m_bListening || !EventsReady()) return;
    EventManager& events = EventManager::Instance();
    const EventDelegate started(this, &CPlayerRewardSystem::OnQBTVStarted);
    const EventDelegate song(this, &CPlayerRewardSystem::OnSongBegin);
    if (on) {
        for (const char* e : kChannelStarts) events.Subscribe(e, started);
        events.Subscribe(kSongBegin, song);
    } else {
        for (const char* e : kChannelStarts) events.Unsubscribe(e, started);
        events.Unsubscribe(kSongBegin, song);
    }
    m_bListening = on;
}

void CPlayerRewardSystem::ListenForVipPacks(bool on) {
    if (on == m_bVipPackListening || !EventsReady()) return;
    const EventDelegate d(this, &CPlayerRewardSystem::OnOpenVipPackRequested);
    if (on)
        EventManager::Instance().Subscribe(kOpenVipPack, d);
    else
        EventManager::Instance().Unsubscribe(kOpenVipPack, d);
    m_bVipPackListening = on;
}

void CPlayerRewardSystem::OnOpenVipPackRequested(u32, u32, u32, uptr) {
    if (CRewardCacheElement* part = GetElement(kPartOpenVipPack)) part->Send();
}

void CPlayerRewardSystem::Update(f32) {
    // The touch screen plays the guitar: the rewards say so.
    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    // A song start puts the value back to guitar, and the next frame this turns it to touch guitar
    // again. The last test keeps Set from running on every frame after that.
    if (setup && setup->IsTouchGuitarEnabled() && m_telemetry.IsRegistered() &&
        m_telemetry.Get() != RewardInstrument::kTouchGuitar)
        m_telemetry.Set(RewardInstrument::kTouchGuitar);

    // In the rivals arena the song-start request may wait for a pairing; a
    // fifth into the channel's song it goes without one.
    if (m_bBoostPrimeMessageSent) return;
    const CGameData* data = CGameData::Get();
    if (!data || !data->IsRivalsArenaActive()) return;
    IChannelModeHost& host = IChannelModeHost::Current();
    const SScheduledTrack* track = host.GetCurrentScheduledTrack();
    if (!track) return;
    // A slot without a length has no progress to measure.
    const i64 length = track->m_tPlayLength.GetMs();
    if (length <= 0) return;
    const i64 remaining = track->m_tEnd.GetMs() - host.GetTimeMs();
    // Multiplying both sides avoids a rounded division. For a song of 200000 ms, 160000 ms
    // remaining still returns, and 159999 posts the message. A track already past its end has a
    // negative remainder and posts too.
    if (remaining * 100 >= length * 80) return;
    EventManager::Instance().Post(CEventName(kBoostPrimeMessage), EventArgNone);
    m_bBoostPrimeMessageSent = true;
}

void CPlayerRewardSystem::RestartTrack() {
    // An item out of the directory keeps its value and its listeners' flags.
    if (m_telemetry.IsRegistered()) m_telemetry.Set(RewardInstrument::kGuitar);
    m_bBoostPrimeMessageSent = false;
}

// Unlike a channel start, a song start leaves the parts' flags, kinds and records as they are.
void CPlayerRewardSystem::OnSongBegin(u32, u32, u32, uptr) { RestartTrack(); }

void CPlayerRewardSystem::OnQBTVStarted(u32, u32, u32, uptr) {
    // Covers the match result too, which was never offered to the list. No null check is made: the
    // loop relies on the constructor having filled all seven slots.
    for (CRewardCacheElement* e : m_apParts) {
        e->m_bFirstFlag = false;
        e->m_bSecondFlag = false;
        // Drops the kind given at construction: a bare end-of-song XP part goes from 1 to -1.
        e->m_iIndex = -1;
        e->Reset();
    }
    RestartTrack();
}
