#pragma once
// The channel mode's small in-play vanta-power menu: opened for a guitar
// player at song begin and whenever the player's vanta-power slot is free,
// in the "GamePause" menu system with the guide paused for the player, and
// closed after its display time or when the menu says it is done.
#include "game/config/cloud_config.h"
#include "game/session/game_mode_base.h"
#include "game/session/hud_gameponents.h"

#include <memory>

class InventoryUpdatedCallback;

// The rivals state read for player slot 1.
struct SRivalsState {
    bool flagA = false;
    bool flagB = false;
    f32 countdown = 0.0f;  // seconds
};

// What the menu needs of the channel guide, the menus and the game object,
// which live above the game. Installed by the layers above (or a test);
// without one no "GamePause" menu system exists and nothing opens.
class IVantaPowerMenuHost {
public:
    virtual ~IVantaPowerMenuHost() = default;
    static IVantaPowerMenuHost* Get();
    static void Install(IVantaPowerMenuHost* host);

    // The game object's flag that mutes the song-begin and bridge handlers.
    virtual bool IsGameFlagSet() { return false; }
    // The channel session's flag that keeps the menu from pending at song begin.
    virtual bool IsPendingSuppressed() { return false; }
    virtual bool HasMenuSystem() { return false; }
    virtual bool IsGuideIdle() { return true; }
    virtual bool IsScheduleOverlay() { return false; }
    virtual bool IsInOverlay() { return false; }
    // The channel session's programme item on air; null when none.
    virtual const void* GetCurrentItem() { return nullptr; }
    // The type field of the current track's scheduled-track record; -1 without one.
    virtual i32 GetScheduledTrackType() { return -1; }
    virtual bool HasGame() { return false; }
    virtual bool GetRivalsFlag() { return false; }
    virtual SRivalsState GetRivalsState() { return {}; }
    // The "GamePause" stack k and its menus.
    virtual void SetStackPort(u32 /*stack*/, i32 /*port*/) {}
    virtual void GoToMenu(const char* /*menu*/, u32 /*stack*/) {}
    virtual void PushMenuSystem(u32 /*stack*/) {}
    virtual bool IsVantaPowerMenuShown(u32 /*stack*/) { return false; }
    virtual bool IsVantaPowerMenuDone(u32 /*stack*/) { return false; }
    // The stack of the port gets the port again; its player menu, when it
    // shows one, is told the render slot.
    virtual void RefreshStackRenderSlot(i32 /*port*/, i32 /*renderSlot*/) {}
    // The entered menu's stack port when it is a player menu; -1 otherwise.
    virtual i32 GetEnteredPlayerMenuPort(u32 /*kind*/, uptr /*payload*/) { return -1; }
    virtual void TellEnteredMenuRenderSlot(u32 /*kind*/, uptr /*payload*/, i32 /*renderSlot*/) {}
    // The channel guide's pause and unpause for the player.
    virtual void PauseGuide(i32 /*player*/) {}
    virtual void CloseOverlays(i32 /*player*/) {}
};

class CVantaPowerMenuGameponent : public CGameModeGameponentBase {
    ENGINE_TYPE(CVantaPowerMenuGameponent)
public:
    static constexpr u32 kPendingPositions = 3;
    static constexpr u32 kMenuPositions = 2;
    static constexpr u32 kSlots = 3;

    // Its inventory listener hears the updates from construction on.
    CVantaPowerMenuGameponent();
    ~CVantaPowerMenuGameponent() override;

    // The base's, the HUD input listed, then the seven events subscribed.
    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;

    CHUDToGameGameponentData& GetHUDInput() { return m_hud; }
    CCloudConfigValues& GetTuning() { return m_tuning; }
    bool IsShowPending(u32 position) const { return position < kPendingPositions && m_abShowPending[position]; }
    void SetShowPending(u32 position, bool on) {
        if (position < kPendingPositions) m_abShowPending[position] = on;
    }
    f32 GetDisplayTimer(u32 position) const { return position < kMenuPositions ? m_afTimers[position] : 0.0f; }
    bool IsGuitarConnected(u32 slot) const { return slot < kSlots && m_abConnected[slot]; }
    const InventoryUpdatedCallback* GetInventoryListener() const { return m_pInventory.get(); }

    void OnRenderSlots(u32, u32 kind, u32, uptr payload);
    void OnEnteredMenu(u32, u32 kind, u32, uptr payload);
    void OnSongBegin(u32, u32 kind, u32, uptr payload);
    void OnGuitarDisconnected(u32, u32 kind, u32, uptr value);
    void OnGuitarConnected(u32, u32 kind, u32, uptr value);
    void OnGameToHUD(u32, u32 kind, u32, uptr payload);

private:
    void Subscribe(bool on);

    CCloudConfigValues m_tuning;
    CHUDToGameGameponentData m_hud;
    std::unique_ptr<InventoryUpdatedCallback> m_pInventory;
    bool m_abShowPending[kPendingPositions] = {};
    f32 m_afTimers[kMenuPositions] = {};
    bool m_abConnected[kSlots] = {true, true, true};
    bool m_bSubscribed = false;
};

// The name the channel modes' add operation builds it under.
using CGameponentInGameMenus = CVantaPowerMenuGameponent;
