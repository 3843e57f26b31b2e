#pragma once
// Which guide features the player has met: three flags for each of sixteen
// features, carried as sixteen telemetry items of the session
// "SESSION_QBTV_GUIDE" so that they are stored with the player's telemetry
// values and come back at the next start. A member of the guide state,
// started when the guide's menu system loads and ended when it unloads.
// The guide menus write m_abFlags directly and then call SaveGuideUnlocks.
// Game thread only.
#include "core/base/types.h"
#include "game/rules/score/score_telemetry.h"

class CQBTVGuideUnlocks {
public:
    static constexpr u32 kFeatures = 16;
    static constexpr u32 kFlagsPerFeature = 3;
    static constexpr const char* kSession = "SESSION_QBTV_GUIDE";
    static constexpr const char* kSaveEvent = "EVENT_SAVE_QBTV_GUIDE_UNLOCKS";
    static const char* const kItemNames[kFeatures];

    CQBTVGuideUnlocks();
    virtual ~CQBTVGuideUnlocks();
    CQBTVGuideUnlocks(const CQBTVGuideUnlocks&) = delete;
    CQBTVGuideUnlocks& operator=(const CQBTVGuideUnlocks&) = delete;

    // Opens the session for the current user and merges the stored bits in;
    // nothing when already active.
    void Start();
    // Saves, closes the session and clears the flags; nothing when inactive.
    void End();
    // Publish, then EVENT_SAVE_QBTV_GUIDE_UNLOCKS.
    void SaveGuideUnlocks();
    // Flags into the items (bit b of item k = flag b of feature k).
    void Publish();
    // Set bits of the items into the flags; flags are never cleared here.
    void Merge();
    // EVENT_USER_SIGNING_OUT: End when the user is the game's current one.
    void OnUserSigningOut(u32 context, u32 kind, u32 reserved, uptr payload);

    bool IsActive() const { return m_bActive != 0; }
    u8& Flag(u32 feature, u32 flag) { return m_abFlags[feature * kFlagsPerFeature + flag]; }
    u32 GetItemValue(u32 feature) const { return m_aItems[feature].Get(); }

    // Written by the guide menus.
    u8 m_abFlags[kFeatures * kFlagsPerFeature] = {};

private:
    void Unregister();

    TScoreTelemetryItem<u32> m_aItems[kFeatures];
    u32 m_bActive = 0;
    u32 m_uUser = 0xFFFFFFFFu;
};
