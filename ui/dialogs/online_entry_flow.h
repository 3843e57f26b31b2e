#pragma once
// The two ways into the online features from the menus, each a short run
// of checks with a wait dialog and an error dialog through the dialog
// manager:
// - CQBLiveEntryDialog answers the main menu's live option: not banned,
//   platform sign-in, the channel service's verdict and permission check,
//   then the online service; an error or backing out of the wait takes the
//   player one menu back (unless the main menu is current).
// - COnboardingEntryDialog ends the first-run onboarding: the same sign-in
//   checks, then it calls its owner back once the online service is there.
// Both keep their dialog's ticket, never its address, and show a pending
// dialog on the sixth update after it was set. Game thread only.
//
// What they read of the online service and the platform comes through a
// link installed by the layer that has them; without one nothing starts.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/session/game_mode_front_end.h"
#include "ui/dialogs/go_to_channel_flow.h"
#include "ui/menus/dialog_manager.h"

class IOnlineEntryLink {
public:
    virtual ~IOnlineEntryLink() = default;
    virtual bool IsOnline() = 0;
    virtual bool IsBanned() = 0;
    virtual bool IsPlatformSignedIn() = 0;
    // The online service's attempt is under way.
    virtual bool IsServiceBusyConnecting() = 0;
    // Asks the service registry to run the connection step again.
    virtual void RequestConnection() = 0;
    // A new connection attempt when the last one ended and none is online.
    virtual void StartConnecting() = 0;
    virtual bool IsGameCenterSignInAllowed() = 0;
    virtual bool IsPrimaryProfileAuthenticated() = 0;

    virtual IGoToChannelLink::SVerdict CheckAvailability() = 0;
    // The program-wide permission check, as the channel switch uses it.
    virtual bool HasPermissionCheck() = 0;
    virtual bool IsPermissionCheckRunning() = 0;
    virtual void StartPermissionCheck() = 0;
    virtual IGoToChannelLink::SPermission PollPermissionCheck() = 0;
    virtual void ReleasePermissionCheck() = 0;

    // The front-end menu system's current menu is the main menu itself (not
    // a class derived from it).
    virtual bool IsMainMenuCurrent() = 0;
    // One menu back in the front-end menu system for the player.
    virtual void BackOneMenu(i32 player) = 0;
};

namespace OnlineEntry {
// Not owned; null removes.
void InstallLink(IOnlineEntryLink* link);
IOnlineEntryLink* GetLink();
// One more than the priority of player 0's front dialog unless it is
// closing; 0 when player 0 shows none.
u32 NextPriority();
// Closes the dialog of the ticket when it is at the front of a player's
// queue and not closing already.
void CloseIfInFront(u32 ticket);
// Every front-end game mode made from now on runs a live entry flow.
void InstallInFrontEnd();
void UninstallFromFrontEnd();
}  // namespace OnlineEntry

class CQBLiveEntryDialog final : public CGameModeFrontEnd::IEntryFlow {
public:
    enum EState : u32 { kIdle = 1, kPermission = 2, kWaitingForService = 3, kErrorShown = 4 };
    enum EKind : u32 { kNoDialog = 0, kWaitDialog = 1, kErrorDialog = 2 };
    static constexpr u32 kBackOption = DialogOptions::kCustom01;
    static constexpr u32 kShowOnUpdate = 6;
    static constexpr u32 kWaitLimit = 1800;

    CQBLiveEntryDialog();
    ~CQBLiveEntryDialog() override;
    CQBLiveEntryDialog(const CQBLiveEntryDialog&) = delete;
    CQBLiveEntryDialog& operator=(const CQBLiveEntryDialog&) = delete;

    void Update();
    // The front-end mode's per-frame call; the flow counts updates, not time.
    void Update(f32) override { Update(); }
    void OnMenuOptionSelected(u32, u32, u32, uptr);
    void OnWaitDialogInput(CDialogRequest* request, u32 code);
    void OnErrorDialogInput(CDialogRequest* request, u32 code);

    u32 GetState() const { return m_uState; }
    u32 GetPendingKind() const { return m_uKind; }
    const char* GetPendingTitle() const { return m_title.c_str(); }
    const char* GetPendingMessage() const { return m_message.c_str(); }
    u32 GetWaitCounter() const { return m_uWait; }
    bool IsRequested() const { return m_bRequest; }
    // The dialog manager's ticket of the flow's dialog; 0 for none.
    u32 GetDialogTicket() const { return m_uDialog; }

private:
    void Error(const char* title, const char* message);
    void Accept();
    void Cancel();
    void CloseDialog();
    void RunChecks();
    void AdvancePermission();
    void ActOnPermission();
    void StepService();
    void ShowWaitDialog();
    void ShowErrorDialog();
    void ClearPending();

    u32 m_uDialog = 0;
    i32 m_iFrames = 0;
    CFixedString<768> m_title;
    CFixedString<768> m_message;
    u32 m_uWait = 0;
    u32 m_uState = kIdle;
    u32 m_uKind = kNoDialog;
    bool m_bRequest = false;
    bool m_bSubscribed = false;
};

class COnboardingEntryDialog {
public:
    enum EState : u32 { kIdle = 0, kChecking = 1, kErrorShown = 2 };
    enum EKind : u32 { kNoDialog = 0, kWaitDialog = 1, kErrorDialog = 2 };
    static constexpr u32 kShowOnFrame = 6;
    static constexpr f32 kWaitSeconds = 30.0f;
    using CompletionFn = Delegate<void()>;

    COnboardingEntryDialog() = default;
    // A dialog still at the front of its queue is closed.
    ~COnboardingEntryDialog();
    COnboardingEntryDialog(const COnboardingEntryDialog&) = delete;
    COnboardingEntryDialog& operator=(const COnboardingEntryDialog&) = delete;

    void SetCompletionDelegate(const CompletionFn& done) { m_tDone = done; }
    void Start(i32 player);
    // While checking: frame time in seconds.
    void Update(f32 dt);
    // The owner's part of each frame: the pending dialog from the sixth
    // frame, then Update while checking.
    void OwnerUpdate(f32 dt);
    u32 ShowWaitDialog();
    u32 ShowErrorDialog();
    void CloseDialog();
    void OnWaitDialogInput(CDialogRequest* request, u32 code);
    void OnErrorDialogInput(CDialogRequest* request, u32 code);

    u32 GetState() const { return m_uState; }
    u32 GetPendingKind() const { return m_uKind; }
    const char* GetPendingTitle() const { return m_pszTitle; }
    const char* GetPendingMessage() const { return m_pszMessage; }
    f32 GetElapsed() const { return m_fElapsed; }
    i32 GetPlayer() const { return m_iPlayer; }
    u32 GetDialogTicket() const { return m_uDialog; }

private:
    void Error(const char* title, const char* message);
    void Complete();
    void Stop();
    void ClearPending();
    u32 Show(u32 option, bool back, const DialogInputFn& input);

    u32 m_uDialog = 0;
    i32 m_iFrames = 0;
    const char* m_pszTitle = nullptr;
    const char* m_pszMessage = nullptr;
    f32 m_fElapsed = 0.0f;
    u32 m_uState = kIdle;
    u32 m_uKind = kNoDialog;
    CompletionFn m_tDone;
    i32 m_iPlayer = 0;
};
