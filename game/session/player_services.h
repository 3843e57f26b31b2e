#pragma once
// What the players need of their neighbours: the saved per-slot settings of
// the persistent game data, the player set-up state's user bindings and
// controller templates, the user registry, the online user service and the
// translation table. CPlayerServices keeps the settings and bindings itself
// and is what the players use until the game installs its own.
#include "core/base/types.h"
#include "core/string/string.h"

#include <mutex>

class CPlayer;
class CPlayerData;

class CPlayerServices {
public:
    static constexpr u32 kSlots = 3;
    static constexpr u32 kNoUser = 0xFFFFFFFFu;

    CPlayerServices();
    virtual ~CPlayerServices() = default;

    // The one in use (a default one until one is installed; null restores it).
    static CPlayerServices& Get();
    static void Install(CPlayerServices* services);

    // Saved settings, read and written under the settings lock.
    virtual i32 GetSavedDifficulty(u32 slot);
    // Stores and marks the settings listeners dirty.
    virtual void SetSavedDifficulty(u32 slot, i32 difficulty);
    virtual bool ArePlayerSettingsLoaded() { return m_bSettingsLoaded; }
    // 0 when the settings are not loaded.
    virtual i32 IsLeftyFlip(u32 slot);
    // As IsLeftyFlip, 0 unless a guitar controller is connected.
    virtual i32 IsLeftyFlipActive(u32 slot);

    // Player set-up bindings of slot to user.
    virtual void AssignUserToPlayer(u32 slot, u32 user);
    virtual void ReleasePlayerUser(u32 slot);
    virtual u32 GetBoundUser(u32 slot);
    // The user of a guitar slot (slot 0 falls back to the primary user).
    virtual u32 GetPlayerUser(u32 slot);
    virtual u32 FindMicrophoneUser(u32 /*slot*/) { return kNoUser; }
    virtual bool AssignPendingController() { return false; }
    virtual void AttachMicrophone(u32 /*slot*/) {}
    // The slot's guitar controller template.
    virtual void SetGuitarTemplateLefty(u32 /*slot*/, bool /*lefty*/) {}
    virtual void SetGuitarTemplateLayout(u32 /*slot*/, i32 /*layout*/) {}

    // The user registry: a new user under the name (kNoUser when full), and
    // whether a handle is a live profile.
    virtual u32 AddGuestUser(const char* name);
    virtual bool IsProfileUser(u32 user);
    // The game object's primary user (kNoUser while nobody is signed in);
    // only without a game object the user set below.
    virtual u32 GetPrimaryUser();
    // 0 is the invalid online id. Answered by the installed query (the
    // online layer's), 0 without one.
    using OnlineIdQuery = u64 (*)(u32 user);
    static void SetOnlineIdQuery(OnlineIdQuery query);
    virtual u64 GetOnlineUserId(u32 user);

    // The default guitar type of the p-th guitar player (0 to 2).
    virtual i32 GetDefaultGuitarType(u32 position);
    // The reward system of the primary user's player, on the "Game
    // Players" heap.
    virtual CPlayerData* CreateRewardSystem(CPlayer* owner);
    // The translated text of a key, or null.
    virtual const char* Translate(const char* key);

    // Set-up of the built-in keeper (the game's loader and tests).
    void SetSettingsLoaded(bool loaded) { m_bSettingsLoaded = loaded; }
    void SetLeftyFlip(u32 slot, i32 lefty, bool guitarConnected);
    // Stands for the game's primary user while there is no game object.
    void SetPrimaryUser(u32 user) { m_uPrimaryUser = user; }
    u32 GetSettingsDirtyCount() const { return m_uDirty; }

protected:
    std::recursive_mutex m_settingsLock;
    i32 m_aiDifficulty[kSlots];
    i32 m_aiLefty[kSlots] = {};
    bool m_abGuitarConnected[kSlots] = {};
    u32 m_auBound[kSlots];
    bool m_bSettingsLoaded = false;
    u32 m_uPrimaryUser = 0;
    u32 m_uDirty = 0;
    u32 m_uGuests = 0;
};

namespace PlayerText {
// Formats one integer into a text taken from outside (a translation). The
// text serves as a format only when its conversions are at most one "%d" or
// "%i" (flags and a width of up to three digits allowed) plus any "%%"; any
// other text is copied as it stands and the answer is false. A null text
// gives the empty string.
bool FormatWithNumber(CString& out, const char* text, i32 number);
}  // namespace PlayerText
