/*
 * Builds and tears down the reward cache elements, appends to the reward arrays and tracks the
 * premium-show state. Each element passes a table of event names to Listen, which routes every row
 * to OnRequested or OnAnswered; the first leads to the virtual Send, the second counts an answer.
 * Destructors pass the same table again to stop listening, then clean up and reset their embedded
 * data. The append functions and the premium-show state work independently of the elements.
 */
#include "game/rules/reward_cache.h"

#include "core/event/event_manager.h"
#include "game/services/game_data.h"

IRewardCacheElement::~IRewardCacheElement() {
    m_name = HashName();
    m_bFirstFlag = true;
    m_bSecondFlag = false;
    m_iIndex = -1;
}

void CRewardCacheElement::OnEndOfSongXpRequested(u32, u32, u32, uptr) { Send(); }

namespace RewardRequests {
SRewardRequest Make(i32 a, i32 b, i32 c, i32 d) {
    SRewardRequest r;
    r.m_iKind = 3;
    // The local array must keep the same length as m_aiArgs, because the copy is sized by args.
    const i32 args[6] = {a, b, c, d, -1, -1};
    std::memcpy(r.m_aiArgs, args, sizeof args);
    return r;
}
}  // namespace RewardRequests

bool AddRewardRecord(CRewardRecordArray& array, const SRewardRecord& record) {
    // The source may live in the array itself: copy it before growing.
    const SRewardRecord source = record;
    // Growing moves the elements and destroys the old ones, so a reference into the array would
    // dangle after this call. Capacity goes 0, 16, 32, 48, 72 as the array fills. On failure the
    // array is unchanged.
    SRewardRecord* next = array.AppendDefault();
    if (!next) return false;
    // Members are copied one by one, so a member added to SRewardRecord must be added here too or
    // appended records will hold its default.
    std::memcpy(next->m_aiIds, source.m_aiIds, sizeof next->m_aiIds);
    next->m_iKind = source.m_iKind;
    next->m_iValue = source.m_iValue;
    next->m_iUnset = source.m_iUnset;
    next->m_iLast = source.m_iLast;
    next->m_text.Assign(source.m_text.c_str());
    std::memcpy(next->m_abBlock, source.m_abBlock, sizeof next->m_abBlock);
    return true;
}

bool AddRewardRequest(CRewardRequestArray& array, const SRewardRequest& request) {
    const SRewardRequest source = request;
    SRewardRequest* next = array.AppendDefault();
    if (!next) return false;
    *next = source;
    return true;
}

namespace {
struct SPremiumEvent {
    const char* name;
    void (CPremiumShowRewardState::*handler)(u32, u32, u32, uptr);
};
// Subscribing and unsubscribing both walk this table, so a new row is covered in both directions.
const SPremiumEvent kPremiumEvents[] = {
    {"EVENT_GAMEMODE_QBTV_STARTED", &CPremiumShowRewardState::OnShowStarted},
    {"EVENT_QBTV_PREMIUM_SHOW_STARTED", &CPremiumShowRewardState::OnPremiumShowStarted},
    {"EVENT_PREMIUM_SONG_END_REWARD_MESSAGE_SENT", &CPremiumShowRewardState::OnPremiumRewardMessageSent},
};
}  // namespace

void CPremiumShowRewardState::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // When the event manager is not initialised the flag keeps its value, so a later call can
    // still subscribe. The flag also makes repeated calls harmless, including the destructor's
    // Subscribe(false) on an object that never subscribed.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    for (const SPremiumEvent& e : kPremiumEvents) {
        if (on)
            events.Subscribe(e.name, EventDelegate(this, e.handler));
        else
            events.Unsubscribe(e.name, EventDelegate(this, e.handler));
    }
    m_bSubscribed = on;
}

void CPremiumShowRewardState::OnShowStarted(u32, u32, u32, uptr) { m_uState = 0; }
void CPremiumShowRewardState::OnPremiumShowStarted(u32, u32, u32, uptr) { m_uState = 2; }
void CPremiumShowRewardState::OnPremiumRewardMessageSent(u32, u32, u32, uptr) { m_uState = 2; }

// ---------------------------------------------------------------------------

void CRewardCacheKind::OnRequested(u32, u32, u32, uptr) { Send(); }
void CRewardCacheKind::OnAnswered(u32, u32, u32, uptr) { ++m_uAnswers; }

// Keeps no record of what is subscribed, so every call with on set needs a matching one with the
// same table and count. The delegate is built the same way both times, from this object and the
// row's answers value.
void CRewardCacheKind::Listen(const SListen* events, u32 count, bool on) {
    EventManager& manager = EventManager::Instance();
    if (!manager.IsInitialised()) return;
    for (u32 i = 0; i < count; ++i) {
        const EventDelegate d = events[i].answers ? EventDelegate(this, &CRewardCacheKind::OnAnswered)
                                                  : EventDelegate(this, &CRewardCacheKind::OnRequested);
        if (on)
            manager.Subscribe(events[i].name, d);
        else
            manager.Unsubscribe(events[i].name, d);
    }
}

namespace {
// The request and the answer have separate tables because the destructor removes them at different
// steps.
constexpr CRewardCacheKind::SListen kXpRequest[] = {{CRewardCacheElementEndOfSongXp::kRequested, false}};
constexpr CRewardCacheKind::SListen kXpAnswer[] = {{CRewardCacheElementEndOfSongXp::kAnswer, true}};

template <size_t N>
void ResetAll(SRewardRecord (&records)[N]) {
    for (SRewardRecord& r : records) r = SRewardRecord();
}
}  // namespace

CRewardCacheElementEndOfSongXp::CRewardCacheElementEndOfSongXp() {
    // The game data gets a delegate to OnRequested, so its notifications send a request just as
    // the subscribed request event does.
    if (CGameData* data = CGameData::Get()) data->AddDelegate(GameDataDelegate());
    Listen(kXpRequest, 1, true);
    Listen(kXpAnswer, 1, true);
}

CRewardCacheElementEndOfSongXp::~CRewardCacheElementEndOfSongXp() {
    // The game data may be gone before the reward system.
    if (CGameData* data = CGameData::Get()) data->RemoveDelegate(GameDataDelegate());
    Listen(kXpRequest, 1, false);
    // Inside a destructor this virtual call cannot reach a further derived class; here it runs
    // CRewardCacheKind's version, which zeroes the answer count.
    CleanUp();
    UnsubscribeAnswer();
    ResetAll(m_aRecords);
}

void CRewardCacheElementEndOfSongXp::UnsubscribeAnswer() { Listen(kXpAnswer, 1, false); }

// The count is written by hand and must equal the rows of kEvents in both constructor and
// destructor; a new row means changing both.
CRewardCacheElementEndOfSongCoins::CRewardCacheElementEndOfSongCoins() { Listen(kEvents, 2, true); }
CRewardCacheElementEndOfSongCoins::~CRewardCacheElementEndOfSongCoins() {
    Listen(kEvents, 2, false);
    CleanUp();
    ResetAll(m_aRecords);
    m_szDetails.Assign("");
}

CRewardCacheElementPremiumSongEnd::CRewardCacheElementPremiumSongEnd() { Listen(kEvents, 1, true); }
CRewardCacheElementPremiumSongEnd::~CRewardCacheElementPremiumSongEnd() {
    Listen(kEvents, 1, false);
    CleanUp();
    ResetAll(m_aRecords);
}

CRewardCacheElementPremiumShow::CRewardCacheElementPremiumShow() { Listen(kEvents, 2, true); }
CRewardCacheElementPremiumShow::~CRewardCacheElementPremiumShow() {
    Listen(kEvents, 2, false);
    CleanUp();
}

CRewardCacheElementVipPack::CRewardCacheElementVipPack() { Listen(kEvents, 1, true); }
CRewardCacheElementVipPack::~CRewardCacheElementVipPack() {
    Listen(kEvents, 1, false);
    CleanUp();
    // Back to the defaults: kind 2 and six arguments of -1.
    m_request = SRewardRequest();
}

// Five of the six rows are answers and only raise the answer count; EVENT_RIVALS_ARENA_STARTED is
// the one that sends.
CRewardCacheElementRivalsArena::CRewardCacheElementRivalsArena() { Listen(kEvents, 6, true); }
CRewardCacheElementRivalsArena::~CRewardCacheElementRivalsArena() {
    Listen(kEvents, 6, false);
    CleanUp();
    m_record = SRewardRecord();
}
