/*
 * Carries per-feature guide flags from one session to the next by packing each feature's flags
 * into one telemetry item. Start registers the items and merges their values into the flags,
 * SaveGuideUnlocks packs the flags back and posts the save event, and End saves, unregisters and
 * clears. m_bActive makes a repeated Start or End do nothing.
 */
#include "channel/session/guide_unlocks.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/session/player_services.h"

#include <cstring>

// The position is the feature's index in m_aItems and in m_abFlags, so moving a name would attach
// the flags to another feature.
const char* const CQBTVGuideUnlocks::kItemNames[kFeatures] = {
    "TELEMETRY_QBTV_GUIDE_UNLOCK_STORE_SIDE",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_STORE_MENU",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_QBTV_WITH_FRIENDS",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_MY_QBTV_SIDE",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_MY_QBTV_MENU",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_GUITAR_UPGRADES",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_VANTA_POWER",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_HIGHWAYS",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_PLAYER_CARDS",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_PASSES",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_VANTA_CASH",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_PREMIUM_SHOWS_SIDE",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_PREMIUM_SHOWS_MENU",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_VIP_MENU",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_RIVALS",
    "TELEMETRY_QBTV_GUIDE_UNLOCK_RIVALS_ARENA",
};

// Each item gets its name at construction, so a new feature needs an entry in this list as well as
// a name above.
#define QBTV_UNLOCK_ITEM(i) TScoreTelemetryItem<u32>(kItemNames[i])
CQBTVGuideUnlocks::CQBTVGuideUnlocks()
    : m_aItems{QBTV_UNLOCK_ITEM(0),  QBTV_UNLOCK_ITEM(1),  QBTV_UNLOCK_ITEM(2),  QBTV_UNLOCK_ITEM(3),
               QBTV_UNLOCK_ITEM(4),  QBTV_UNLOCK_ITEM(5),  QBTV_UNLOCK_ITEM(6),  QBTV_UNLOCK_ITEM(7),
               QBTV_UNLOCK_ITEM(8),  QBTV_UNLOCK_ITEM(9),  QBTV_UNLOCK_ITEM(10), QBTV_UNLOCK_ITEM(11),
               QBTV_UNLOCK_ITEM(12), QBTV_UNLOCK_ITEM(13), QBTV_UNLOCK_ITEM(14), QBTV_UNLOCK_ITEM(15)} {}
#undef QBTV_UNLOCK_ITEM

CQBTVGuideUnlocks::~CQBTVGuideUnlocks() { Unregister(); }

namespace {
u32 CurrentUser() { return CPlayerServices::Get().GetPrimaryUser(); }
}  // namespace

void CQBTVGuideUnlocks::Start() {
    if (m_bActive) return;
    // Kept for the whole session, so End closes it for the user who started it, even if the
    // primary user has changed since.
    m_uUser = CurrentUser();
    IScoreTelemetry* t = IScoreTelemetry::Get();
    if (t) t->OpenSession(m_uUser, kSession);
    void* context = t ? t->CreateSessionContext(m_uUser, kSession, "") : nullptr;
    // An item keeps the value it last published: registering it again
    // hands that value on, so an unpublished clear comes back set.
    for (TScoreTelemetryItem<u32>& item : m_aItems) item.Register(m_uUser, kSession, item.Get());
    if (t) t->PostSessionData(m_uUser, kSession, "", 0);
    m_bActive = 1;
    Merge();
    if (t) t->ReleaseSessionContext(context);
}

void CQBTVGuideUnlocks::End() {
    if (!m_bActive) return;
    // Saving comes first: Publish skips unregistered items, and flags cleared any earlier would be
    // published as zeros.
    SaveGuideUnlocks();
    IScoreTelemetry* t = IScoreTelemetry::Get();
    if (t) t->PostSessionData(m_uUser, kSession, "", 1);
    Unregister();
    std::memset(m_abFlags, 0, sizeof m_abFlags);
    if (t) t->CloseSession(m_uUser, kSession);
    m_bActive = 0;
}

void CQBTVGuideUnlocks::SaveGuideUnlocks() {
    Publish();
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(kSaveEvent), EventArgNone);
}

void CQBTVGuideUnlocks::Publish() {
    for (u32 k = 0; k < kFeatures; ++k) {
        if (!m_aItems[k].IsRegistered()) continue;
        const u8* f = &m_abFlags[k * kFlagsPerFeature];
        // One bit per flag: flags {1, 0, 1} become 1 | 4 = 5, and Merge turns 5 back into flags 0
        // and 2.
        m_aItems[k].Set(u32(f[0] ? 1 : 0) | u32(f[1] ? 2 : 0) | u32(f[2] ? 4 : 0));
    }
}

// Only sets flags and never clears them, so one already set in memory survives a stored zero.
void CQBTVGuideUnlocks::Merge() {
    for (u32 k = 0; k < kFeatures; ++k) {
        const u32 value = m_aItems[k].Get();
        for (u32 b = 0; b < kFlagsPerFeature; ++b)
            if (value & (1u << b)) m_abFlags[k * kFlagsPerFeature + b] = 1;
    }
}

// The payload is compared as a user number; when it is not the current user, the session goes on.
void CQBTVGuideUnlocks::OnUserSigningOut(u32, u32, u32, uptr value) {
    if (u32(value) == CurrentUser()) End();
}

void CQBTVGuideUnlocks::Unregister() {
    for (TScoreTelemetryItem<u32>& item : m_aItems) item.Unregister(m_uUser, kSession);
}
