#pragma once
// The move to the channel mode from the front end or a concert song: the
// channel button or the channel menu option starts a run of checks (network,
// platform sign-in, the online service, the channel service's permission
// verdict, the inventory and the onboarding token), each step showing a
// wait or error dialog through the dialog manager, a drop-out confirmation
// when a song would be left, and finally the switch. Game thread only.
//
// What the flow reads of the services above the menus (online service,
// channel session, inventory, the game's mode changes) comes through a link
// installed by the layer that has them; without one the flow never starts.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/session/go_to_channel_dialog.h"
#include "ui/menus/dialog_manager.h"

#include <memory>

class IGoToChannelLink {
public:
    virtual ~IGoToChannelLink() = default;
    // Seconds of a monotonic clock.
    virtual f64 Now() = 0;
    // The channel control (or the second one when the configuration enables
    // it) pressed this frame by the first of up to two guitar players (player
    // 0's default controls when there are none): that player's index (0 or 1)
    // and input port.
    virtual bool PollChannelButton(i32* player, u32* inputPort) = 0;

    virtual bool IsOnline() = 0;
    virtual bool IsBanned() = 0;
    virtual bool IsPlatformSignedIn() = 0;
    virtual bool IsServiceBusyConnecting() = 0;
    virtual bool HasPlatformProcessorStarted() = 0;
    virtual u32 GetLastServiceError() = 0;
    // Asks the service registry to run the connection step again.
    virtual void RequestConnection() = 0;

    // The channel service's availability verdict.
    struct SVerdict {
        bool available = true;
        u32 code = 0;
        const char* title = "";
        const char* message = "";
    };
    virtual SVerdict CheckAvailability() = 0;

    // The permission check of the primary user. Poll: result 0 running,
    // 1 finished with a verdict (first, second, error text), 2 passed.
    struct SPermission {
        u32 result = 0;
        u32 first = 0;
        u32 second = 0;
        const char* error = "";
    };
    virtual bool HasPermissionCheck() = 0;
    virtual bool IsPermissionCheckRunning() = 0;
    virtual void StartPermissionCheck() = 0;
    virtual SPermission PollPermissionCheck() = 0;
    virtual void ReleasePermissionCheck() = 0;

    // The running channel session's guide.
    virtual bool IsChannelSessionRunning() = 0;
    virtual bool IsGuidePaused() = 0;
    // slot -1: any slot.
    virtual bool IsGuideSlotActive(i32 slot) = 0;
    virtual u32 GetSessionState() = 0;
    virtual bool IsSongPlaying() = 0;
    virtual bool PauseGuide(i32 slot) = 0;
    virtual void CloseGuideOverlays(i32 slot) = 0;

    // The inventory cache, the marketplace and the game parameters are ready.
    virtual bool IsInventoryReady() = 0;
    // "OnboardingTokenID" as an item id; -1 when missing or not an item.
    virtual i32 GetOnboardingTokenItem() = 0;
    // The query on the current inventory with "@itemId" bound; done(found)
    // once it completes. False when it could not be submitted.
    // Released, a query never calls back.
    virtual bool SubmitOwnershipQuery(const char* sql, i32 itemId, const Delegate<void(bool found)>& done) = 0;
    virtual void ReleaseOwnershipQuery() = 0;

    virtual bool IsFrontEndMenuSystemRunning() = 0;
    // The player's current front-end menu has that name.
    virtual bool IsFrontEndMenuCurrent(u32 player, const char* menu) = 0;

    // The switch itself, with the channel mode's start flags. Song: the
    // guide's menus closed, its hold cleared, the song left with a fade.
    // Front end: the player slots reset and the front end left for it.
    virtual void SwitchFromSong(bool cameFromFlow, bool tokenMissing) = 0;
    virtual void SwitchFromFrontEnd(bool cameFromFlow, bool tokenMissing) = 0;
};

class CGoToChannelFlow final : public CQBLIveGoToQBTVDialog::IFlow {
public:
    enum EState : u32 {
        kIdle = 1,
        kPermission = 2,
        kWaitingForService = 3,
        kErrorShown = 4,
        kWaitingForSignIn = 5,
        kInventory = 6,
        kOwnership = 7,
        kConfirmation = 8,
    };
    enum EKind : u32 { kNoDialog = 0, kBackDialog = 1, kOkDialog = 2 };
    enum EMode : u32 { kModeSong = 1, kModeFrontEnd = 2 };
    static constexpr u32 kBackOption = 0x10000;
    static constexpr u32 kPendingDelayFrames = 5;
    static constexpr f64 kInventoryTimeout = 60.0;
    static constexpr u32 kPriority = 10;
    static constexpr const char* kOwnershipSql =
        "SELECT Inventory.ItemId FROM Inventory WHERE Inventory.ItemId = @itemId AND Inventory.Quantity > 0; ";

    // Subscribes the song-quit and channel-button events, and the menu
    // option's when the channel is enabled.
    CGoToChannelFlow();
    ~CGoToChannelFlow() override;
    CGoToChannelFlow(const CGoToChannelFlow&) = delete;
    CGoToChannelFlow& operator=(const CGoToChannelFlow&) = delete;

    void Update(f32 step) override;
    void SetMode(u32 mode) override { m_uMode = mode; }
    void OnPendingDialogInput(CDialogRequest* request, u32 code) override;

    // The shared permission-check step of the front end's channel entries.
    static u32 GetPermissionStep();
    static void SetPermissionStep(u32 step);
    // The step a finished check's verdict leads to (4 to 9 refused, 3 passed).
    static u32 StepForAnswer(const IGoToChannelLink::SPermission& answer);

    u32 GetState() const { return m_uState; }
    u32 GetMode() const { return m_uMode; }
    i32 GetRequestingSlot() const { return m_iSlot; }
    bool HasPendingDialog() const { return !m_title.IsEmpty(); }
    const char* GetPendingTitle() const { return m_title.c_str(); }
    const char* GetPendingMessage() const { return m_message.c_str(); }
    u32 GetPendingKind() const { return m_uKind; }
    // The dialog manager's ticket of the flow's dialog; 0 for none.
    u32 GetDialogTicket() const { return m_uDialog; }
    bool IsConfirmShown() const { return m_bConfirmShown; }

    // The event handlers.
    void OnQuitSong(u32, u32, u32, uptr);
    void OnButtonPressed(u32, u32, u32, uptr);
    void OnMenuOptionSelected(u32, u32, u32, uptr);

    static void InstallLink(IGoToChannelLink* link);
    static IGoToChannelLink* GetLink();
    // Every go-to-channel dialog made from now on runs this flow.
    static void Install();
    static void Uninstall();

private:
    void ShowPendingDialog();
    void SetPending(const char* title, const char* message, u32 kind);
    void ClearPending();
    void CloseDialog();
    bool IsDialogUp() const;
    void Reset();
    void SetState(u32 state);
    bool TriggerPressed();
    void StepIdle();
    void RunChecks();
    void AdvancePermission();
    void ActOnPermission();
    void StepService();
    void StepErrorShown();
    void StepSignIn();
    void StepInventory();
    void StepOwnership();
    void ServiceDialog();
    void ShowConfirmation();
    void OnConfirmation(CDialogRequest* request, u32 result);
    void SwitchToChannel();
    void OnOwnership(bool found);
    u32 FrontPriority() const;
    bool GuideSlotActive() const;

    u32 m_uDialog = 0;
    i32 m_iFrames = 0;
    CFixedString<128> m_title;
    CFixedString<512> m_message;
    u32 m_uKind = kNoDialog;
    u32 m_uState = kIdle;
    u32 m_uMode = kModeSong;
    i32 m_iSlot = -1;
    u32 m_uPort = 0;
    u32 m_uDialogPlayer = 0;
    bool m_bMenuRequest = false;
    bool m_bConfirmShown = false;
    i32 m_iItem = -1;
    bool m_bQuerySubmitted = false;
    bool m_bItemFound = false;
    bool m_bQueryDone = false;
    bool m_bQuitSong = false;
    bool m_bButton = false;
    f64 m_fStateStart = 0.0;
    u32 m_uGuideResume = 0;
    u32 m_uOverlayClose = 0;
    bool m_bSubscribedMenu = false;
    // Set while the confirmation's answer is handled: closing the other
    // dialogs may report the same dialog again.
    bool m_bAnswering = false;
};
