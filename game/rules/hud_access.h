#pragma once
// How the play rules, the game modes and the game object reach the HUD
// system: one global pointer and small functions that each forward one
// request. The HUD layer sits above the game, so it installs the factory
// that makes its system; the values the access functions write live here,
// in the system's base.
#include "core/base/types.h"
#include "render/fade/screen_fade.h"

class CParticleManager;

class CHUDSystemBase {
public:
    static constexpr u32 kRoles = 2;
    // The HUD view kinds the play context goes to, in this order.
    static constexpr u32 kPlayContextViews[5] = {1, 3, 2, 5, 4};
    static constexpr u32 kHighwayView = 2;

    virtual ~CHUDSystemBase() = default;
    // Heaps "HUD" and "HUDGPU", views and widgets.
    virtual void Initialise() = 0;
    virtual void Reset() = 0;
    virtual void SetViewGemStateTable(u32 view, u32 role, const void* table) = 0;
    virtual void SetViewPlayContext(u32 view, u32 role, const void* context) = 0;
    virtual bool AnyGuitarHUDActive() const = 0;
    // Its own state test answers 1 and nothing is outstanding elsewhere.
    virtual bool IsSettled() const = 0;
    // Either flag of a role's HUD block.
    virtual bool GetRoleFailureFlag(u32 role, u32 flag) const = 0;
    virtual void UpdatePlayerElement(i32 player) = 0;
    // The song session's calls: activation once the guitar HUDs in use are
    // ready, the frame's update and render, the session's resets.
    virtual bool AreGuitarHUDsReady() const { return false; }
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual void ResetViewsAndComponents() {}
    virtual void Update(f32 /*dt*/) {}
    virtual void Render() {}
    // The loaded flag the system keeps for an archive of a player position.
    virtual bool IsArchiveLoaded(u32 /*archive*/, u32 /*position*/) const { return false; }

    // The full-screen overlay behind a feature a tutorial shows: black,
    // towards the alpha over 0.3 s from wherever it stands.
    static constexpr f32 kDarkBackgroundSeconds = 0.3f;
    void ShowDarkBackground(f32 alpha) {
        const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_darkBackground.FadeToAlpha(kDarkBackgroundSeconds, black, alpha, 0.0f, false);
    }
    void HideDarkBackground() { ShowDarkBackground(0.0f); }
    CScreenFade& GetDarkBackground() { return m_darkBackground; }

    CScreenFade m_darkBackground;
    u32 m_auRoleValues[kRoles] = {};
    u32 m_uSharedValue = 0;
    bool m_abRoleFlags[kRoles] = {};
    // One per guitar slot: the guitar game type raises a slot's flag each
    // frame while its punishment gem lies behind the game time.
    bool m_abPunishmentFlags[kRoles] = {};
};

namespace HUDAccess {
using Factory = CHUDSystemBase* (*)();
// The HUD layer's factory (null removes it).
void SetFactory(Factory factory);

CHUDSystemBase* GetHUDSystem();
// The game's particle manager (null: none), installed by the game once it
// has one.
void SetParticleManager(CParticleManager* particles);
CParticleManager* GetParticleManager();
// Makes the system, stores it and initialises it, then empties the particle
// manager's instance lists; false without a factory.
bool CreateHUDSystem();
void ResetHUDSystem();
void DestroyHUDSystem();
// The others expect the system to exist, as they are used only while a game
// mode runs.
void SetGemStateTable(u32 role, const void* table);
void SetPlayContext(u32 role, const void* context);
void SetRoleValue(u32 role, u32 value);
void SetSharedValue(u32 value);
// First flag: n != 0; second: n >= 2; n taken as 16 bits.
void SetGuitarRoleCount(u32 n);
bool AnyGuitarHUDActive();
bool IsHUDSettled();
bool HasRoleFailure();
void UpdatePlayerElement(i32 player);
// These do nothing (or answer false) while no system exists.
bool AreGuitarHUDsReady();
void ActivateHUD();
void DeactivateHUD();
void ResetHUDSession();
void UpdateHUD(f32 dt);
void RenderHUD();
bool IsGuitarHUDActive();
// A guitar slot's punishment flag; false for any other slot.
void SetPunishmentFlag(u32 slot, bool on);
bool GetPunishmentFlag(u32 slot);
// False while no system exists.
bool IsArchiveLoaded(u32 archive, u32 position);
}  // namespace HUDAccess

namespace SessionAccess {
// The channel session's schedule step, installed by the channel layer.
using ScheduleStep = void (*)();
void SetScheduleStep(ScheduleStep step);
void UpdateSchedule();
}  // namespace SessionAccess

// The entry pool of a guitar role's play context: entries with a 16-bit link
// and own index and a used byte, a table of free indices, and two link heads.
class CPlayContextPool {
public:
    static constexpr u32 kMaxEntries = 0x7FFE;  // 32,766
    static constexpr u16 kNone = 0x7FFE;
    static constexpr u16 kEnd = 0x7FFF;
    static constexpr u32 kInitialReserve = 10;

    struct SEntry {
        u16 m_uLink = kNone;
        u16 m_uIndex = 0;
        u8 m_bUsed = 0;
    };

    CPlayContextPool();
    virtual ~CPlayContextPool();
    CPlayContextPool(const CPlayContextPool&) = delete;
    CPlayContextPool& operator=(const CPlayContextPool&) = delete;

    // Grows to c entries (at most 32,766), carrying the entries and the free
    // indices over; a smaller c changes nothing.
    void Reserve(u32 capacity);

    u32 GetCapacity() const { return m_uCapacity; }
    u32 GetUsed() const { return m_uUsed; }
    u32 GetFreeCount() const { return m_uCapacity - m_uUsed; }
    u16 GetFreeIndex(u32 i) const { return i < GetFreeCount() ? m_pFree[i] : kNone; }
    const SEntry* GetEntry(u32 i) const { return i < m_uCapacity ? &m_pEntries[i] : nullptr; }
    u16 GetHead() const { return m_uHead; }
    u16 GetTail() const { return m_uTail; }
    u32 GetEntryCount() const { return m_uEntryCount; }

private:
    u32 m_uEntryCount = 0;
    u32 m_uSecond = 0;
    u32 m_uUsed = 0;
    u32 m_uCapacity = 0;
    u16* m_pFree = nullptr;
    SEntry* m_pEntries = nullptr;
    u32 m_auSpare[2] = {};
    u16 m_uHead = kNone;
    u16 m_uTail = kEnd;
};
