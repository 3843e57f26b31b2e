#pragma once
// The drop-in/drop-out gameponent's members and its published data, as the
// mode set-ups and the factory build them. What it does with them (join
// prompts, inactivity, vocalist changes) belongs to the song session.
#include "core/base/types.h"
#include "game/config/cloud_config.h"
#include "game/rules/rivals_arena_data.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "game/session/song_data.h"
#include "game/session/song_states.h"

class CEventListenerGroup;

// A byte per player slot (three), with its own count.
struct SDropSlotBytes {
    static constexpr u32 kSlots = 3;
    u8 values[kSlots] = {};
    u32 count = kSlots;
};

class CGameponentDropInDropOutData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentDropInDropOutData)
public:
    // Copies both arrays (count, then bytes) from another such object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override { return new CGameponentDropInDropOutData(*this); }
    // Both arrays back to three zeros; 0.
    u32 Reset() override;

    SDropSlotBytes first;
    SDropSlotBytes second;
};

// Elapsed time on the process's one tick rate; stopped at 0 when made.
class CStopwatch {
public:
    CStopwatch();
    // When running: elapsed += the time since the last tick.
    void Advance();
    // Elapsed back to 0, then stopped.
    void ResetAndStop();
    // Runs on from now (only when stopped).
    void Start();
    bool IsStopped() const { return m_bStopped; }
    f64 GetElapsedSeconds() const { return m_fElapsed; }

private:
    f64 m_fElapsed = 0.0;
    bool m_bStopped = true;
    u64 m_uTicksPerSecond = 0;
    u64 m_uLastTick = 0;
};

// What drop-in and drop-out asks of the layers around the session. The
// defaults answer from the game itself: the song machine, the pause
// controller, the session's dialog queues, the player set-up's control maps,
// the touch screen, the display, the game data and the published inventory.
// The channel guide, the menus' dialogs and the multiplayer query lie above
// the game; the composition root installs a host that answers them.
class IDropInDropOutHost {
public:
    virtual ~IDropInDropOutHost() = default;
    // The song state machine's current state index (-1 without one).
    virtual i32 GetSongState();
    virtual bool IsGuideOpen() { return false; }
    virtual bool GuideHasPendingDialog() { return false; }
    virtual bool IsGuideIdle() { return false; }
    // A dialog is queued or shown for any of the four players.
    virtual bool IsDialogOpen();
    // The slot's own pause: none in force for all, and the slot's pause
    // state is neither playing (0) nor a lost controller (6).
    virtual bool HasMenuOfItsOwn(u32 slot);
    // Control k of the player's "GameControlMap" pressed this frame.
    virtual bool IsGameControlPressed(CPlayer* player, u32 k);
    // Control k of the "UIControlMap" of an input port pressed this frame.
    virtual bool IsUIControlPressed(u32 port, u32 k);
    // At least one finger is down on the touch screen.
    virtual bool IsTouched();
    virtual bool HasExternalDisplay();
    virtual bool IsPhone();
    virtual bool IsMultiplayerEnabled() { return false; }
    // The current inventory's state query, which holds the inactivity time
    // while it answers true: its play pass is active (the first query of the
    // inventory's table). A pass holder watching the channels is not asked
    // whether anyone is still there. False without a published inventory.
    virtual bool IsPlayPassActive();
    virtual bool IsOnboarding();
    virtual bool IsTouchGuitar();
    virtual bool IsVocalOptionOn();
    virtual bool DisablesInactivityTimeout();
    virtual i32 GetPrimaryUserId();
    // The game's transition state: the state its transitions asked for, or
    // the boot target still waiting (behind a fade); -1 without either.
    virtual i32 GetTransitionState();
    // Dismisses the dialogs of an input port.
    virtual void DismissDialogs(i32 port);
    // Seconds from a playable song end without the primary user to the end
    // of multiplayer: the game's "OnlineMultiplayer" settings, else fallback.
    virtual f32 GetSongEndDelay(f32 fallback);

    static IDropInDropOutHost* Get();
    static void Install(IDropInDropOutHost* host);
};

class CGameponentDropInDropOut : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentDropInDropOut)
public:
    static constexpr u32 kSlots = 3;
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_DROPINDROPOUT";
    static constexpr const char* kMenuFormat = "PlayerProgressNotSavedMenuP%d";
    // The block bit a further player's join sets for its slot.
    static constexpr u32 kJoinBlockBit = 1u << 4;
    // The sound state of the join prompt while the guide is open.
    static constexpr u32 kPromptStateGroup = 0xFE62B54Au;
    static constexpr u32 kPromptState = 0xADE8FA7Eu;
    // The factory's form: no inactivity dialog.
    CGameponentDropInDropOut() : CGameponentDropInDropOut(false) {}
    // The channel set-up's form: the inactivity dialog enabled.
    explicit CGameponentDropInDropOut(bool inactivityDialog);
    ~CGameponentDropInDropOut() override;
    CGameponentDropInDropOut(const CGameponentDropInDropOut&) = delete;
    CGameponentDropInDropOut& operator=(const CGameponentDropInDropOut&) = delete;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    u32 PublishOutputData() override;
    u32 GetInputStreamSize() const override { return 6; }
    u32 GetOutputStreamSize() const override { return 1; }

    // Input, autoplay input, from-HUD, microphone and active gameplay by
    // name; the first failure, else 0.
    u32 LinkInputs(CEventListenerGroup& group);

    void UpdateDropIn(CPlayer& player);
    void UpdateIdleAndJoinPrompt(f32 dt, CPlayer& player);
    void UpdateVocalist(CPlayer& player);
    void UpdateInactivityDialog(f32 dt);
    void DropOut(CPlayer& player);
    // Activates and wakes a player who drops in.
    void Join(CPlayer& player);

    void OnSetDropOutEnabled(u32, u32, u32, uptr);
    void OnSetDropInEnabled(u32, u32, u32, uptr);
    void OnSmartBomb(u32, u32, u32, uptr);
    void OnGuideEntered(u32, u32, u32, uptr);
    void OnAppearWindowEnter(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    void OnGuideExited(u32, u32, u32, uptr);
    void OnDropOutPlayer(u32, u32, u32, uptr);

    f32 GetIdleTime(u32 slot) const { return slot < kSlots ? m_afIdleTime[slot] : 0.0f; }
    bool IsJoinPromptShown() const { return m_uJoinPrompt != 0; }
    f32 GetInactivityTime() const { return m_fInactivity; }

    CGuitarPlayerInputGameponentData m_guitarInput;
    CHUDToGameGameponentData m_fromHUD;
    CGameponentDataTrack m_track;
    CGameponentMicMicrophoneData m_microphone;
    CGameponentDataActiveGameplay m_activeGameplay;
    CGameponentRivalsArenaData m_rivalsArena;
    CGameponentDropInDropOutData m_output;
    f32 m_afIdleTime[kSlots] = {};
    u8 m_auDropOutRequest[kSlots] = {};
    u32 m_auDropOutDisable[kSlots] = {};
    u32 m_auDropInDisable[kSlots] = {};
    u8 m_uJoinPrompt = 0;
    f32 m_fInactivity = 0.0f;
    CCloudConfigValues m_cloud;
    bool m_bSetupFlag;  // the inactivity dialog is enabled
    CStopwatch m_stopwatch;

private:
    void RequestCustomGuitar(i32 slot);
    void JoinFurtherPlayer(CPlayer& player);
    bool m_bSubscribed = false;
    bool m_bInactivityPosted = false;
};
