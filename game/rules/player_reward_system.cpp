#include "game/rules/player_reward_system.h"

#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/session/players.h"

namespace {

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
        if (c && c->GetTypeInfo() == &CPlayerDataUserID::s_TypeInfo) return static_cast<const CPlayerDataUserID*>(c);
    }
    return nullptr;
}

}  // namespace

namespace RewardInstrument {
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
    m_bSubscribed = EventManager::Instance().Subscribe(
        m_pEvent, EventDelegate(static_cast<CRewardCacheElement*>(this), &CRewardCacheElement::OnEndOfSongXpRequested));
}

void CRewardRequestElement::Unsubscribe() {
    if (!m_bSubscribed) return;
    m_bSubscribed = false;
    if (EventsReady())
        EventManager::Instance().Unsubscribe(
            m_pEvent,
            EventDelegate(static_cast<CRewardCacheElement*>(this), &CRewardCacheElement::OnEndOfSongXpRequested));
}

void CRewardRequestElement::Reset() {
    for (u32 i = 0; i < m_uRecordCount; ++i) m_aRecords[i].m_data = SRewardRequest();
}

// ------------------------------------------------- the season-end element

CRivalsArenaSeasonEndCacheElement::CRivalsArenaSeasonEndCacheElement() {
    m_bFirstFlag = false;
    m_bSecondFlag = false;
    m_iIndex = -1;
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

void CRivalsArenaSeasonEndCacheElement::OnSeasonEndRequested(u32, u32, u32, uptr) { Request(); }

// ------------------------------------------------------- the reward system

CPlayerRewardSystem::CPlayerRewardSystem(CPlayer* owner) : CPlayerData(owner) {
    struct SPart {
        CRewardRequestElement* element;
        const char* event;
        i32 kind;
        const char* records[CRewardRequestElement::kMaxRecords];
        u32 recordCount;
    };
    const SPart parts[] = {
        {&m_songEnd, "EVENT_REWARD_REQUESTED_END_OF_SONG_XP", 1, {"SongEnd"}, 1},
        {&m_coinAward, "EVENT_REWARD_REQUESTED_END_OF_SONG_COINS", 2, {"CoinAward"}, 1},
        {&m_songStart, nullptr, 3, {"SongStart"}, 1},
        {&m_startPremiumShow, nullptr, 4, {"StartPremiumShow", "StartPremiumShow"}, 2},
        {&m_openVipPack, nullptr, 5, {"OpenVIPPack"}, 1},
        {&m_arenaMatchResult, nullptr, -1, {"RivalsArenaMatchResult"}, 1},
    };
    for (const SPart& p : parts) {
        p.element->Build(p.event, p.kind, p.records, p.recordCount);
        p.element->Initialise();
        p.element->Subscribe();
    }
    m_arenaMatchResult.m_uValue = 0;

    IRewardListEntry* const offered[] = {&m_songEnd, &m_coinAward, &m_songStart, &m_startPremiumShow, &m_seasonEnd,
                                         &m_openVipPack};
    for (IRewardListEntry* entry : offered) Offer(entry);

    OpenTrackRewardsContext();
    Listen(true);
    m_premiumShow.Subscribe(true);
    ListenForVipPacks(true);
}

CPlayerRewardSystem::~CPlayerRewardSystem() {
    Listen(false);
    CloseTrackRewardsContext();
    m_telemetry.Release();
    // The request parts stop listening last to first.
    m_arenaMatchResult.Unsubscribe();
    ListenForVipPacks(false);
    m_openVipPack.Unsubscribe();
    m_startPremiumShow.Unsubscribe();
    m_premiumShow.Subscribe(false);
    m_songStart.Unsubscribe();
    m_coinAward.Unsubscribe();
    m_songEnd.Unsubscribe();
    for (IRewardListEntry*& slot : m_apList) slot = nullptr;
}

void CPlayerRewardSystem::CloseTrackRewardsContext() {
    if (!m_bTrackRewardsContext) return;
    // Without a user-id component the player has no session to close.
    if (const CPlayerDataUserID* id = FindUserId(m_pOwner))
        if (IScoreTelemetry* t = IScoreTelemetry::Get()) t->CloseSession(id->m_uHomeUser, kTrackRewardsSession);
    m_telemetry.Unregister();
    m_bTrackRewardsContext = false;
}

CPlayerRewardSystem* CPlayerRewardSystem::Create(CPlayer* owner) { return PlayerHeap::New<CPlayerRewardSystem>(owner); }

void CPlayerRewardSystem::Offer(IRewardListEntry* entry) {
    for (IRewardListEntry*& slot : m_apList) {
        if (!slot) {
            slot = entry;
            return;
        }
    }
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
    m_telemetry.SetValueAndRegister(RewardInstrument::kGuitar, user, kTrackRewardsSession);
    m_bTrackRewardsContext = true;
    if (t) t->ReleaseSessionContext(context);
}

void CPlayerRewardSystem::Listen(bool on) {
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

void CPlayerRewardSystem::OnOpenVipPackRequested(u32, u32, u32, uptr) { m_openVipPack.Request(); }

CRewardCacheElement* CPlayerRewardSystem::GetElement(u32 i) {
    CRewardCacheElement* const elements[kElements] = {&m_songEnd,   &m_coinAward,   &m_songStart,       &m_startPremiumShow,
                                                      &m_seasonEnd, &m_openVipPack, &m_arenaMatchResult};
    return i < kElements ? elements[i] : nullptr;
}

void CPlayerRewardSystem::RestartTrack() {
    // An item out of the directory keeps its value and its listeners' flags.
    if (m_telemetry.IsRegistered()) m_telemetry.Set(RewardInstrument::kGuitar);
    m_bBoostPrimeMessageSent = false;
}

void CPlayerRewardSystem::OnSongBegin(u32, u32, u32, uptr) { RestartTrack(); }

void CPlayerRewardSystem::OnQBTVStarted(u32, u32, u32, uptr) {
    for (u32 i = 0; i < kElements; ++i) {
        CRewardCacheElement* e = GetElement(i);
        e->m_bFirstFlag = false;
        e->m_bSecondFlag = false;
        e->m_iIndex = -1;
        e->Reset();
    }
    RestartTrack();
}
