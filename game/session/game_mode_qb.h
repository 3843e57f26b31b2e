#pragma once
// The common base of the game's own modes: the order the game object drives
// them in, the common activation (mode-started event and restart
// subscription), the restart by a fresh copy, the custom HUD guitar
// requests, the mode identifiers, and what the channel modes share (their
// loading while the platform is offline, the suspend and resume handling
// with its dialog, and the reward-event sequencer).
#include "core/thread/lock.h"
#include "game/session/game_mode_base.h"

class CGameponent_Base;

// What the modes need of the layers above the game: the HUD system, the
// online platform, the shell's spinner, the purchase flow and the channel's
// movie. Installed by the composition root; without one the game object's
// own services answer (guide, save indicator, sign-in rule, loaded movies)
// and every other query answers the quiet value and every call does nothing.
class IGameModeServices {
public:
    virtual ~IGameModeServices() = default;
    static IGameModeServices& Current();
    static void Install(IGameModeServices* services);

    virtual bool IsHUDIdle() { return true; }
    virtual bool IsPlatformSignedIn() { return true; }
    // By default the user-profile registry's answer.
    virtual bool IsValidHandle(u32 handle);
    // By default the game object's: its save indicator with the reason
    // bits, and its way from play to the channel guide.
    virtual void ShowSaveSpinner(u32 reason);
    virtual void OpenGuide(u32 withFade);
    // The purchase flow's finish: a pending item goes to a ready inventory.
    virtual void FinishPurchaseFlow() {}
    // By default the game object's cache device, taken counted and dropped
    // at once.
    virtual void TouchCacheDevice();
    // By default a full collection of the "QBTV" movie's garbage when the
    // game UI knows that movie.
    virtual void ApplyChannelMovieOperation();

    // The front end's needs: its movies, menus and onboarding telemetry,
    // the sign-in state and player 0's front-end menu.
    // By default the game UI's answer: false without a game or its UI.
    virtual bool IsMovieLoaded(const char* movie);
    virtual void OpenFrontEndMenus() {}
    virtual void StartOnboardingTelemetry(i32 /*user*/) {}
    // By default the game's own rule.
    virtual bool IsGameCenterSignInAllowed();
    virtual bool IsPrimaryProfileSignedIn() { return true; }
    // An enterprise build of the application.
    virtual bool IsEnterpriseBuild() { return false; }
    // The guide's overlays closed, which resumes the player's play.
    virtual void CloseGuideOverlays(u32 /*player*/) {}
    // By default the game object's return to the front end.
    virtual void ReturnToFrontEnd();
    virtual bool IsMainMenuCurrent() { return false; }
    virtual void GoToMainMenu() {}
};

namespace GameModeIds {
enum : i32 { kDefault = -1, kFrontEnd = 0, kStage = 1, kChannel = 2, kOnDemandChannel = 4 };
}

class CGameModeQB : public CGameModeBase {
    ENGINE_TYPE(CGameModeQB)
public:
    // The kill-switch service of the reward-event ordering.
    static constexpr u32 kRewardPrioritisationService = 25;
    static constexpr u32 kGuitarNameCapacity = 128;

    CGameModeQB();
    ~CGameModeQB() override;

    virtual i32 GetGameModeId() const { return GameModeIds::kDefault; }
    // A fresh mode of the same class; nothing is copied.
    virtual CGameModeQB* Clone() const { return new CGameModeQB(); }
    // Default restart: a clone replaces every mode of the game's stack.
    virtual void OnRebootRequested(u32 context, u32 kind, u32 reserved, uptr payload);
    void RequestCustomGuitars(bool flag);

    // The game object's order.
    virtual void PrepareLoad();
    void BeginLoad() override {
        PrepareLoad();
        Initialise();
    }
    void Start() override { CommonActivate(); }
    void Stop() override;
    void Pause() override;
    void Resume() override;
    // Unloading shuts the mode down first and then waits for it to be idle:
    // what the shutdown starts to unload is waited for.
    void BeginUnload() override { Shutdown(); }
    u32 IsUnloaded() override;
    void OnUnloadComplete() override {}

    bool IsRestartSubscribed() const { return m_bRestartSubscribed; }

    // Channel modes' shared steps.
    struct SChannelState {
        u32* suspendRecord = nullptr;
        u32 primaryUser = 0;
        u8 resuming = 0;
        u8 resumed = 0;
        u8 suspended = 0;
        u32 resumePending = 0;
    };
    void ChannelUpdateLoading();
    void ChannelDeactivate();
    void ChannelUpdate(f32 step);
    void ChannelSubscribe();
    void ChannelUnsubscribe();
    void CreateRewardEventSequencer();
    SChannelState& GetChannelState() { return m_channel; }
    void OnGameSuspended(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGameResuming(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGameResumed(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCacheDeviceRemoved(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPlayableSongEnded(u32 context, u32 kind, u32 reserved, uptr value);

protected:
    void CommonActivate();
    void SubscribeRestart(bool on);
    // Releases a suspension still held, so that the shell's wait ends.
    void ReleaseSuspendRecord();

    SChannelState m_channel;
    // The shell's thread runs the suspend and resume handlers at once (the
    // hold on its record must be taken inside its post); they and the
    // channel update change the record and the flags under this lock.
    CMutex m_channelLock;
    bool m_bRestartSubscribed = false;
    bool m_bChannelSubscribed = false;
};

// The boot's placeholder mode, destroyed when the first real one starts: no
// gameponents; its shutdown unloads the front end's movies.
class CGameModeToBeDeleted : public CGameModeQB {
    ENGINE_TYPE(CGameModeToBeDeleted)
public:
    CGameModeToBeDeleted();
    // "FrontEnd", then "Onboarding", each unloaded when loaded or loading;
    // then the base shutdown.
    void Shutdown() override;
    CGameModeQB* Clone() const override { return new CGameModeToBeDeleted(); }
};

// The state that does nothing; the stage mode pushes it.
class CGameModeStateIdle : public CGameModeStateBase {
    ENGINE_TYPE(CGameModeStateIdle)
public:
    explicit CGameModeStateIdle(CGameModeBase* mode = nullptr) : m_pMode(mode) {}
    CGameModeBase* GetMode() const { return m_pMode; }
    // A new idle state kept by the mode and mapped once in its machine
    // under its class name's text; null without a mode.
    static CGameModeStateIdle* Create(CGameModeBase* mode);

private:
    CGameModeBase* m_pMode;
};
