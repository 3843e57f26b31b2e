#pragma once
// The pause controller of a song session: one pause state per local player,
// the "GamePause" menus and which pause menu a player gets, the per-frame
// watch for pause requests (pause button, the HUD's touch pause, pending or
// automatic pauses), the unpause countdown and the dimming, the answers of
// the pause menus' confirmations, and the handling of a guitar that goes
// away or turns up during a song (reconnect dialogs, control-mode switch,
// drop-out).
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/payload/payload_records.h"
#include "game/session/event_callback.h"
#include "game/session/game_dialogs.h"
#include "game/session/song_session_host.h"

class CEventListenerGroup;
class CGameponentDateTimeData;
class CGameponentDropInDropOutData;
class CHUDToGameGameponentData;
class CPlayer;
class CRenderLayer;
class CSetlistDataListener;
class CTrackDataListener;

// What the controller needs of the menu layer, the shell, the Bluetooth
// guitars, the online services and the persistent game data. Installed by
// the composition root; without one every query answers the quiet value
// (no menus, no guitars, phone idiom, not landscape) and every call does
// nothing, except the game's own facts and ways: the current game type, the
// touch play flag, the game data's block masks, the fade to black and the
// guide.
class IPauseHost {
public:
    // Menu kinds the controller tells apart.
    enum EMenuKind : u32 { kMenuOther = 0, kMenuPopup = 1, kMenuPause = 2 };
    // The pause menus are popups too.
    static constexpr bool IsPopupKind(u32 kind) { return kind == kMenuPopup || kind == kMenuPause; }
    static constexpr u32 kStacks = 4;

    virtual ~IPauseHost() = default;
    static IPauseHost& Current();
    static void Install(IPauseHost* host);

    // The "GamePause" menu system: loaded from the file, added as an input
    // source, registered with the game UI and popped for players 0 and 1.
    virtual bool LoadMenuSystem(const char* /*file*/) { return false; }
    virtual void UnloadMenuSystem() {}
    // Stack s: its current menu's name (empty when none) and kind.
    virtual const char* GetCurrentMenu(u32 /*stack*/) { return ""; }
    virtual u32 GetCurrentMenuKind(u32 /*stack*/) { return kMenuOther; }
    virtual bool IsStackIdle(u32 /*stack*/) { return true; }
    virtual i32 GetStackOwnerPort(u32 /*stack*/) { return -1; }
    virtual void SetStackOwnerPort(u32 /*stack*/, i32 /*port*/) {}
    // Closes the stack whose owner port is port.
    virtual void CloseStack(i32 /*port*/) {}
    virtual void CloseAllMenus() {}
    virtual void UpdateMenus(f32 /*step*/) {}
    virtual void PushMenuSystem(u32 /*stack*/) {}
    virtual void GoToMenu(u32 /*stack*/, const char* /*menu*/) {}
    // The current menu continues with the named menu for the port.
    virtual void SetNextMenuByName(u32 /*stack*/, const char* /*menu*/, i32 /*port*/, u32 /*value*/) {}
    // A pause menu of that name is given the set list's current data: its
    // track count, which decides whether "Skip" is offered.
    virtual void GivePauseMenuSetlistData(const char* /*menu*/, u32 /*trackCount*/) {}
    virtual void SetLeaveRequested(u32 /*stack*/) {}
    virtual void ShowDifficultyConfirm(u32 /*stack*/) {}
    // Any of the stacks shows a menu.
    bool IsAnyMenuOpen() {
        for (u32 s = 0; s < kStacks; ++s)
            if (const char* m = GetCurrentMenu(s); m && *m) return true;
        return false;
    }
    // The channel guide's menu stack: exists, and has or is entering a menu.
    virtual bool IsGuideMenuBusy() { return false; }

    // Input: the pause button (pressed this frame) and the first button (in
    // the player's handed form, down) of the player's UI control map; false
    // without a map. By default the player set-up's real map.
    virtual bool IsPauseButtonDown(i32 player);
    virtual bool IsFirstButtonDown(i32 player);

    // Shell and display.
    virtual bool IsExternalDisplayActive() { return false; }
    virtual i32 GetUserInterfaceIdiom() { return 0; }
    virtual bool IsLandscape() { return false; }
    virtual void SetCanPause(bool /*can*/) {}
    // By default the game object's menu orientation.
    virtual void RequestMenuOrientation();
    virtual void ReleaseMenuOrientation();

    // Game object. The block masks are the game data's, none without it.
    virtual u32 GetBlockMask(i32 player);
    virtual void SetBlockBits(i32 player, u32 bits, bool on);
    // By default the game object's: its transitions' fade to black (play
    // restarts behind it) and its way from play to the channel guide.
    virtual void StartFadeToBlack();
    virtual void OpenGuide(u32 withFade);
    // The game's guide-request byte: the guide waits for the pause menu.
    virtual bool IsGuideRequested();
    virtual void ClearGuideRequest();
    virtual void RestartChannelGameMode() {}
    virtual void SelectGuideEntry() {}

    // Persistent game data.
    // Whether the players play on the touch screen.
    virtual bool IsTouchPlay();
    virtual bool IsCareerPlay() { return false; }
    virtual u32 GetCareerSetlistId() { return 0; }
    // By default the game object's: the second guitarist no longer stays
    // joined for the next set-up.
    virtual void ClearSecondGuitarPlayer();
    virtual void SetExitDestination(u32 /*destination*/) {}
    virtual void ClearMenuReturnList() {}
    virtual void SetHUDMovieFlag(bool /*on*/) {}

    // Flash movies (the HUD's and the dialogs').
    virtual bool IsMovieKnown(void* /*movie*/) { return false; }
    virtual void SetMoviePaused(void* /*movie*/, bool /*paused*/) {}
    virtual void InvokeMovie(void* /*movie*/, const char* /*path*/, i32 /*argCount*/, bool /*arg*/) {}

    // Bluetooth guitars.
    virtual bool IsGuitarAttached(u32 /*guitar*/) { return false; }
    virtual void ReconnectGuitars() {}
    virtual void ResetGuitarAssignments() {}
    virtual void DisconnectPendingGuitars() {}
    virtual void DisconnectAllGuitars() {}
    virtual bool IsAnyUnpairedGuitarDetected() { return false; }
    virtual bool GetRestrictToPairedDevices() { return false; }

    // Online and onboarding.
    virtual bool IsOnlineProcessorReady() { return false; }
    virtual bool IsPlatformSignedIn() { return true; }
    virtual bool IsGameCenterSignInAllowed() { return false; }
    virtual bool IsPrimaryProfileSignedIn() { return true; }
    virtual bool IsOnboardingComplete() { return true; }
    // The song in play is a tutorial.
    virtual bool IsTutorialSong() { return false; }
    virtual bool IsTouchOnboardingComplete() { return true; }

    // The current game type (none: neither kind, with a set list) and the
    // channel session.
    virtual bool IsChannelType();
    virtual bool IsConcertType();
    virtual bool HasNoSetlist();
    // By default the game type's answer.
    virtual bool IsChannelIdleOutsideGuide();
    virtual i32 GetOnAirState() { return 0; }
};

// A player's difficulty as the pause menus keep it: the one played and the
// one picked in the pause, applied or dropped when the pause ends. The menu
// system (opaque here: it lives in the menu layer) and the pause popup's
// dialog are what the confirmation's answer needs to find the player and to
// close the popup. Owns nothing.
struct CDifficultyChange {
    void* menuSystem = nullptr;
    u32 popupDialog = 0;
    i32 current = -1;
    i32 requested = -1;

    void Reset() { *this = CDifficultyChange(); }
    void SetContext(void* system, u32 dialog) {
        menuSystem = system;
        popupDialog = dialog;
    }
    i32 GetCurrentValue() const { return current; }
    void SetCurrentValue(i32 value) { current = value; }
    i32 GetNewValue() const { return requested; }
    void SetNewValue(i32 value) { requested = value; }
    bool HasChanged() const { return requested != current; }
};

class CGamePauseController final : public ISongPauseController {
public:
    static constexpr u32 kStacks = 4;
    static constexpr f32 kCountdownStart = 4.0f;
    enum EState : i32 {
        kPlaying = 0,
        kPaused = 1,
        kClosing = 2,
        kCountdown = 3,
        kResumeNext = 4,
        kMenuClosed = 5,
        kControllerLost = 6,
    };
    // Dialog option ids.
    static constexpr u32 kOptionConfirm = 1;
    static constexpr u32 kOptionRetry = 0x80;
    static constexpr u32 kOptionBack = 0x100;
    static constexpr u32 kOptionNoRetry = 0x400;
    static constexpr u32 kOptionSwitch = 0x10000;

    CGamePauseController();
    ~CGamePauseController() override;

    // ISongPauseController.
    bool IsMultiPause() const override { return m_uMultiPause != 0; }
    i32 GetPlayerPauseState(u32 player) const override { return player < kPlayers ? m_aiState[player] : 0; }
    void Pause(i32 player) override { RequestPause(player, false); }
    void CloseOverlays(i32 player) override { CloseOverlays(player, false, false); }
    void EndCountdown(i32 player) override;
    void Update(f32 step) override;
    void Render() override;
    void RestartReset() override { ResetStates(); }
    void LoadSessionMenus() override { Load(); }

    // The menu file by display and game type.
    static const char* ChooseMenuFile(bool externalScreen, i32 idiom, bool channelType, bool noSetlist);
    void Load();
    void ResetStates();
    bool RequestPause(i32 player, bool noMenu);
    void RequestResume(i32 player);
    void SetPendingPause(u8 value);
    static void SetAutoPause(u8 value);
    static u8 GetGlobalAutoPause();
    static bool IsGameplayActive();
    bool IsAnyCountdownRunning() const;
    bool IsShowDeferred() const { return m_uDeferredShow != 0; }
    bool HasDialog(i32 player) const;
    bool IsPauseMenuOpen(i32 player) const;
    bool CanPause(i32 player) const;
    bool CanUnpause(i32 player) const;
    bool IsPausePressed(i32 player) const;
    void OpenPauseMenuFor(CPlayer* player, i32 index);
    bool ShowPauseMenu(CPlayer* player, i32 index, i32 stack, i32 port);
    void ClosePauseMenu(CPlayer* player, i32 index);
    void StartUnpauseCountdown(i32 player);
    void CheckTouchPause(i32 player, bool hasTrack);
    void SetHUDMovie(void* movie);
    void SetHUDMoviePaused(bool paused);
    void ShowRetryTutorialDialog(void* movie, i32 stack);
    // A tutorial movie's requests: the retry prompt for player 0's stack,
    // and the movie paused with the game (null: none).
    void ShowRetryTutorialPrompt(void* movie) { ShowRetryTutorialDialog(movie, 0); }
    void SetTutorialPauseMovie(void* movie) { SetHUDMovie(movie); }
    void* GetTutorialPauseMovie() const { return m_pHUDMovie; }
    void SendDialogCustomEvent(u32 handle, i32 value);

    // Pause control of play: pause a player (global pauses the track and
    // the movies too), resume a player, close a player's pause menu. Each
    // change is announced with EVENT_GAMEPLAY_HAS_PAUSED or _UNPAUSED.
    bool Pause(i32 player, bool global, bool immediate, u32 resumeMode, u32 origin, bool force);
    void ClosePauseMenu(i32 player, bool closingRequested);
    // Takes no arguments and does nothing; the front end calls it.
    void RefreshPause() {}
    bool IsGlobalPause() const { return m_uMultiPause != 0; }
    // The track tests of closing a pause menu: the track plays (or no track
    // data is published), and the track is loaded.
    bool IsTrackPlayingOrAbsent() const;
    bool IsTrackLoaded() const;
    u32 GetResumeMode() const { return m_uMoviePause; }
    u32 GetPauseOrigin() const { return m_uPauseKind; }
    bool IsTouchPause() const { return m_bTouchPause != 0; }
    void SetTouchPause(bool on) { m_bTouchPause = on ? 1 : 0; }
    bool IsForcePause() const { return m_bForcePause != 0; }
    bool IsForcePauseP0() const { return m_bForcePauseP0 != 0; }
    void SetOpenMenuOnPause(u32 on) { m_bOpenMenuOnPause = on; }
    // The state of a slot, set directly (6: the player takes no part).
    void SetPlayerPauseState(u32 player, i32 state) {
        if (player < kPlayers) m_aiState[player] = state;
    }

    // The channel guide's pause, resume and unpause operations on this
    // controller's fields.
    bool PausePlayer(i32 player, bool multi, bool noMenu, u32 moviePause, u32 kind, bool force);
    void ResumePlayer(i32 player, bool closeDialogs);
    void CloseOverlays(i32 player, bool a, bool b);
    // Ends the player's own pause at once, without the countdown: its
    // "GamePause" stack closes and it plays on. Nothing for a player that
    // is not paused.
    void Unpause(i32 player, bool closeDialogs);

    // Dialog answers of the pause menus.
    void OnSkipConfirmed(const SSessionDialog& request, u32 option);
    void OnQuitConfirmed(const SSessionDialog& request, u32 option);
    void OnLeaveConfirmed(const SSessionDialog& request, u32 option);
    void OnRetryTutorialChosen(const SSessionDialog& request, u32 option);

    // Controller loss.
    void OnGuitarDisconnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarConnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarInactive(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPairedGuitarLost(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarFound(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPairingButtonPressed(u32 context, u32 kind, u32 reserved, uptr value);
    void ShowGuitarDisconnected(u32 guitar);
    void ShowFoundGuitar();
    bool ShowGuitarDialog(const char* title, const char* optionKey, i32 player);
    bool ShowReconnectDialog(const char* title, const char* optionKey, i32 port);
    bool IsReconnectDialogShown(i32 player) const;
    void OnReconnectContinue(const SSessionDialog& request, u32 option);
    void OnSwitchModeContinue(const SSessionDialog& request, u32 option);
    void ShowSwitchConfirmDialog(const SSessionDialog& answered, i32 player);
    void OnQuitOrSwitchConfirmed(const SSessionDialog& request, u32 option);
    void OnDropOutConfirmed(const SSessionDialog& request, u32 option);
    void OnTouchSwitchConfirmed(const SSessionDialog& request, u32 option);
    static void DropOutPlayer(i32 stack);

    // Read-outs.
    f32 GetFade() const { return m_fFade; }
    f32 GetCountdown() const { return m_fCountdown; }
    i32 GetSavedState(u32 player) const { return player < kPlayers ? m_aiSaved[player] : 0; }
    u32 GetMoviePauseValue() const { return m_uMoviePause; }
    void SetMoviePauseValue(u32 value) { m_uMoviePause = value; }
    i32 GetGameModeId() const { return m_iGameModeId; }
    bool IsTouchPausePending(u32 player) const { return player < kPlayers && m_aTouchPending[player] != 0; }
    bool IsMenuShown() const { return m_bMenuShown; }
    bool IsOpenWithoutPress() const { return m_bOpenWithoutPress; }
    bool IsPendingPause() const { return m_bPendingPause; }
    bool IsAutoPause() const { return m_bAutoPause; }
    bool HasMenus() const { return m_bMenus; }
    const char* GetMenuFile() const { return m_szMenuFile.c_str(); }
    u32 GetPairedLostMask() const { return m_uPairedLostMask; }
    bool IsGuitarFoundPending() const { return m_uGuitarFound != 0; }
    u32 GetReconnectDialog(u32 player) const { return player < kPlayers ? m_auReconnect[player] : 0; }
    // The record of a player index.
    CDifficultyChange& GetDifficultyChange(u32 player) { return m_aDifficulty[player % kStacks]; }
    u8 GetDarkeningAlpha() const { return static_cast<u8>(static_cast<u32>(m_fFade * 0.5f * 255.0f)); }
    // The HUD's touch-pause flag as the from-HUD data last carried it.
    bool IsTouchPauseRequested() const;
    // The "GamePauseRenderLayer" (null without a render layer manager).
    CRenderLayer* GetRenderLayer() const;
    // The data listeners Load made (null before Load or without a gameponent
    // set).
    const CTrackDataListener* GetTrackData() const { return m_pTrackData; }
    const CSetlistDataListener* GetSetlistData() const { return m_pSetlistData; }
    const CGameponentDateTimeData* GetDateTimeData() const { return m_pDateTimeData; }
    const CGameponentDropInDropOutData* GetDropInDropOutData() const { return m_pDropData; }
    const CVantaPowerSlotInfo& GetVantaSlot(u32 i) const { return m_aVantaSlots[i & 1]; }

    // The controller of the current song session, when it is this class.
    static CGamePauseController* GetCurrent();

private:
    void Subscribe(bool on);
    void OnVantaPowerEnabled(u32, u32, u32, uptr);
    void OnGameModeStarted(u32, u32, u32, uptr);
    void OnStorageDeviceMissing(u32, u32, u32, uptr);
    void OnScreenRotating(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    void DropTouchPauseRequests();
    void CreateDataListeners();
    void DestroyDataListeners();
    void CreateRenderLayer();
    // A flag of the drop-in/drop-out data's first (0) or second (1) array.
    bool DropInFlag(u32 array, i32 player) const;
    bool InLiveChannel() const;
    bool Defer(CPlayer* player, i32 index, i32 stack, i32 port);
    // The pending change of the player whose port owns the stack.
    void ApplyDifficultyChange(i32 stack);
    i32 StackOfPort(i32 port) const;
    i32 PlayerIndexOfPort(i32 port) const;
    bool IsCurrent() const { return GetCurrent() == this; }
    static bool HoldsSongPaused(i32 state);
    void PostPauseEvent(const char* name, i32 player, bool paused);
    void PostPauseEvent(const char* name, i32 player, bool paused, u32 resumeMode);
    void ResumePlayer(i32 player, bool closeDialogs, u32 resumeMode);
    void ShowConfirmAgain(const SSessionDialog& request);
    bool PlayerExists(i32 player) const;
    bool PlayerActive(i32 player) const;
    u32 GuitarPlayers() const;

    bool m_bMenus = false;
    CFixedString<64> m_szMenuFile;
    i32 m_aiState[kPlayers] = {};
    i32 m_aiSaved[kPlayers] = {};
    u32 m_uMultiPause = 0;
    f32 m_fFade = 0.0f;
    f32 m_fCountdown = 0.0f;
    u8 m_aTouchPending[kPlayers] = {};
    u32 m_uMoviePause = 0;
    u32 m_uPauseKind = 0;  // the pause's origin: 1 the programme guide
    u8 m_bTouchPause = 0;
    u8 m_bForcePause = 0;
    u8 m_bForcePauseP0 = 0;
    u8 m_bResumeFlag = 0;
    u32 m_bOpenMenuOnPause = 0;
    // The slots a pause paused along with its player; its resume resumes
    // them too.
    u32 m_uPausedAlongMask = 0;
    void* m_pHUDMovie = nullptr;
    Pointer<CRenderLayer> m_pRenderLayer;
    // The five data listeners, linked by name into the group of the
    // gameponent set current at Load.
    CHUDToGameGameponentData* m_pFromHUD = nullptr;
    CTrackDataListener* m_pTrackData = nullptr;
    CGameponentDateTimeData* m_pDateTimeData = nullptr;
    CSetlistDataListener* m_pSetlistData = nullptr;
    CGameponentDropInDropOutData* m_pDropData = nullptr;
    CEventListenerGroup* m_pDataGroup = nullptr;
    i32 m_iGameModeId = -1;
    bool m_bPendingPause = false;
    bool m_bMenuShown = false;
    bool m_bOpenWithoutPress = false;
    bool m_bAutoPause = false;
    CDifficultyChange m_aDifficulty[kStacks];
    u32 m_uDeferredShow = 0;
    CPlayer* m_pDeferredPlayer = nullptr;
    i32 m_iDeferredIndex = -1;
    i32 m_iDeferredStack = -1;
    i32 m_iDeferredPort = -1;
    u32 m_uPairedLostMask = 0;
    u32 m_uGuitarFound = 0;
    u32 m_auReconnect[kPlayers] = {};
    // Every dialog queued with this controller as its answer.
    CQueuedDialogs<16> m_ownDialogs;
    bool m_bSubscribed = false;
    CVantaPowerSlotInfo m_aVantaSlots[2];
    InventoryUpdatedCallback m_inventory;
};

// The play rules' name of the controller.
using CPauseController = CGamePauseController;

// The listener that ignores its event.
class CSimpleListener {
public:
    virtual ~CSimpleListener() = default;
    void OnEvent(u32, u32, u32, uptr) {}

private:
    u32 m_uWord = 0;
};
