#include "app/game_session_hooks.h"

#include "app/channel_entry_links.h"
#include "app/game_marketing.h"
#include "app/game_mode_services.h"
#include "app/game_service_links.h"
#include "app/leaderboard_menu_services.h"
#include "app/online_connection_link.h"
#include "app/qbtv_availability_host.h"
#include "app/qbtv_schedule_hosts.h"
#include "app/search_for_guitars_services.h"
#include "app/channel_session_views.h"
#include "app/results_menu_hooks.h"

#include "channel/session/channel_binder_functions.h"
#include "channel/session/session_state.h"
#include "channel/session/store.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/services/game_data.h"
#include "game/session/pause_controller.h"
#include "online/clients/config_listeners.h"
#include "online/clients/service_kill_switch.h"
#include "input/ble_discovery.h"
#include "online/corvent_processor.h"
#include "online/features/platform_processor.h"
#include "online/features/online_features.h"
#include "online/achievements/achievement_definitions.h"
#include "online/achievements/achievement_manager.h"
#include "progression/awards/platform_achievements.h"
#include "shop/commerce/commerce.h"
#include "shop/marketplace_manager.h"
#include "shell/app_delegate.h"
#include "shell/platform_info.h"
#include "shell/platform_queries.h"
#include "telemetry/features/telemetry_features.h"
#include "game/session/game_mode_qb.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/pause_menu_host.h"
#include "ui/frontend/results_menu_host.h"
#include "ui/game/game_dialog_queue.h"
#include "ui/menus/header_status.h"

namespace {
// The awards' view of the achievement manager.
class CAppPlatformAchievements final : public IPlatformAchievements {
public:
    i32 GetStatus(u32 user) override { return AchievementManager::Get().GetUserState(user); }
    i32 Lookup(u32 user, u32 achievement, SPlatformAchievement& out) override {
        AchievementInfo info;
        const i32 code = AchievementManager::Get().GetAchievement(user, achievement, info);
        if (code == 0) out.bCompleted = info.completed != 0;
        return code;
    }
    IPlatformAchievementTask* Report(u32 achievement, u32 user) override {
        return new CReport(AchievementManager::Get().UnlockAchievement(user, achievement));
    }

private:
    // The report's future, let go with the task.
    class CReport final : public IPlatformAchievementTask {
    public:
        explicit CReport(const AchievementFuture& future) : m_future(future) {}
        void Release() override { delete this; }

    private:
        AchievementFuture m_future;
    };
};
CAppPlatformAchievements g_platformAchievements;

class CAppGameSessionHooks final : public IGameSessionHooks {
public:
    bool IsServiceAvailable(u32 service) override {
        CServiceKillSwitch* kill = CServiceKillSwitch::Find();
        return !kill || kill->IsServiceAvailable(service);
    }
    // The cap "MaximumLod" gives the killed high-quality video (-1: none).
    i32 GetKilledVideoLevel() override {
        CServiceKillSwitch* kill = CServiceKillSwitch::Find();
        return kill ? kill->GetMaximumLod() : CServiceKillSwitch::kLodNone;
    }
    void DeriveUserBucket() override {
        if (CServiceKillSwitch* kill = CServiceKillSwitch::Find()) kill->DeriveUserBucket();
    }
    void SetEventLogDisabled(bool disabled) override {
        if (CEventLogDispatcher* log = CEventLogDispatcher::Find()) log->SetDisabled(disabled);
    }
    void AdvanceFriendsRefresh(f32 elapsedSeconds) override { FriendsRefreshTimer::Get().Advance(elapsedSeconds); }
    void CreateMarketplace() override { CQbtvMarketplace::Create(); }
    void UpdateMarketplace(f32 step) override {
        if (CQbtvMarketplace* marketplace = CQbtvMarketplace::Get()) marketplace->Update(step);
    }
    void DestroyMarketplace() override { CQbtvMarketplace::Destroy(); }
    void StartAchievements() override {
        AchievementManager::Get().Initialise(nullptr, AchievementDefinitions::Get());
        if (!IPlatformAchievements::Get()) IPlatformAchievements::Install(&g_platformAchievements);
    }
    void UpdateAchievements() override { AchievementManager::Get().Update(); }
    std::unique_ptr<IGameMarketingMessages> CreateMarketingMessagesIfOnline() override {
        return GameMarketing::CreateIfOnline();
    }
    void StopAchievements() override {
        if (IPlatformAchievements::Get() == &g_platformAchievements) IPlatformAchievements::Install(nullptr);
        AchievementManager::Get().Shutdown();
    }
    void SetCommerceUserId(u32 userId) override {
        if (CCommerce* commerce = CCommerce::Find()) commerce->SetUserId(userId);
    }
    void CreateHeaderStatus() override { CHeaderStatus::Create(); }
    void DestroyHeaderStatus() override { CHeaderStatus::Destroy(); }
    // The store front is the channel's shop controller: the boot touches
    // it, each frame steps it once, a regained focus is told to it, and the
    // teardown deletes it before the marketplace it cancels its queries on.
    void CreateStoreFront() override { CQBTVStore::Get(); }
    void UpdateStoreFront(f32 step) override {
        if (CQBTVStore::Exists()) CQBTVStore::Get().Update(step);
    }
    void OnStoreFrontFocusRegained() override {
        if (CQBTVStore::Exists()) CQBTVStore::Get().OnFocusGained();
    }
    void DestroyStoreFront() override { CQBTVStore::Destroy(); }
    // The processor signs in through the platform only: source 0.
    i32 GetSignInSource() override { return CorventProcessor::Find() ? 0 : -1; }
    void SetUserDefaultInt(const char* key, i32 value) override { Platform::SetUserDefaultInt(key, value); }
    i32 GetUserDefaultInt(const char* key) override { return Platform::GetUserDefaultInt(key); }
    bool IsEnterpriseBuild() override { return Platform::IsEnterpriseBuild(); }
    bool IsAnyBLEGuitarAttached() override { return AppDelegate::IsAnyBLEGuitarAttached(); }
    void SetCanChangeScreen(bool can) override { AppDelegate::SetCanChangeScreen(can ? 1u : 0u); }
    void SetCanBackout(bool can) override { AppDelegate::SetCanBackout(can); }
    void SetCanPause(bool can) override { AppDelegate::SetCanPause(can); }
    void SetAllowSetCanPause(bool allow) override { AppDelegate::SetAllowSetCanPause(allow); }
    bool AreAchievementsReady(u32 user) override {
        IPlatformAchievements* achievements = IPlatformAchievements::Get();
        return achievements && achievements->GetStatus(user) == 0;
    }
    // The current song session's pause controller.
    bool HasPauseController() override { return CGamePauseController::GetCurrent() != nullptr; }
    // A player paused on its own (not a pause of several together, not a
    // lost controller) already has the pause a rotation would ask for.
    bool IsRotationPauseHeld() override {
        const CGamePauseController* c = CGamePauseController::GetCurrent();
        if (!c || c->IsMultiPause()) return false;
        for (u32 p = 0; p < CGamePauseController::kPlayers; ++p) {
            const i32 state = c->GetPlayerPauseState(p);
            if (state != CGamePauseController::kPlaying && state != CGamePauseController::kControllerLost) return true;
        }
        return false;
    }
    // Only the pending-pause flag: the controller's next update pauses, and
    // a menu show already deferred keeps the flag as it is.
    void RequestPause() override {
        if (CGamePauseController* c = CGamePauseController::GetCurrent()) c->SetPendingPause(1);
    }
};

// The "GamePause" menus, and the shell's facts and the guitars as the pause
// controller asks for them.
class CAppPauseHost final : public CPauseMenuHost {
public:
    bool IsExternalDisplayActive() override { return AppDelegate::IsExternalDisplayActive(); }
    i32 GetUserInterfaceIdiom() override { return Platform::GetUserInterfaceIdiom(); }
    // A pause on a sideways phone waits for the screen to turn upright; a
    // screen that cannot turn would keep its menu from ever opening.
    bool IsLandscape() override { return AppDelegate::IsLandscape() == 1 && AppDelegate::CanShowPortrait(); }
    void SetCanPause(bool can) override { AppDelegate::SetCanPause(can); }
    bool IsGuitarAttached(u32 guitar) override { return AppDelegate::IsBLEGuitarAttached(guitar); }
    // The Bluetooth layer's guitars.
    void ReconnectGuitars() override { BleReconnectGuitars(); }
    void ResetGuitarAssignments() override { BleResetGuitarAssignments(); }
    void DisconnectPendingGuitars() override { BleDisconnectPendingGuitars(); }
    void DisconnectAllGuitars() override { BleDisconnectAllGuitars(); }
    bool IsAnyUnpairedGuitarDetected() override { return BleIsAnyUnpairedGuitarDetected(); }
    bool GetRestrictToPairedDevices() override {
        const CBleDiscovery* discovery = CBleDiscovery::SharedInstance();
        return discovery && discovery->GetRestrictToPairedDevices() != 0;
    }
    // The channel guide selects its current entry again.
    void SelectGuideEntry() override { CQBTVSessionState::Get().GetGuide().SelectEntry(0); }
    // The channel guide's menus show a menu or are about to enter one: play
    // stays paused beneath them.
    bool IsGuideMenuBusy() override { return !CQBTVSessionState::Get().GetGuide().IsIdle(true); }
    // The online service, the platform and the primary user's profile.
    bool IsOnlineProcessorReady() override {
        const CorventProcessor* processor = CorventProcessor::Find();
        return processor && processor->IsReady() != 0;
    }
    bool IsPlatformSignedIn() override { return PlatformProcessor::IsSignedIn(); }
    bool IsGameCenterSignInAllowed() override { return ::IsGameCenterSignInAllowed(); }
    bool IsPrimaryProfileSignedIn() override { return IGameModeServices::Current().IsPrimaryProfileSignedIn(); }
    // The game data's onboarding record; complete while no game data exists.
    bool IsOnboardingComplete() override {
        CGameData* data = CGameData::Get();
        return !data || COnboardingProgress::IsComplete(data->OnboardingRecord());
    }
    bool IsTouchOnboardingComplete() override {
        CGameData* data = CGameData::Get();
        return !data || COnboardingProgress::IsTouchComplete(data->OnboardingRecord());
    }
};

// The front end's controller over the shell's display facts.
class CAppFrontEndController final : public CFrontEndController {
protected:
    bool IsExternalDisplayActive() override { return AppDelegate::IsExternalDisplayActive(); }
    i32 GetUserInterfaceIdiom() override { return Platform::GetUserInterfaceIdiom(); }
};

// The controller as the game object drives it.
class CAppFrontEndHost final : public IFrontEndHost {
public:
    void Initialise() override { Controller().Initialise(); }
    void Shutdown() override {
        if (CFrontEndController* c = CFrontEndController::Find()) c->Shutdown();
    }
    void LoadFrontEnd() override { Controller().LoadFrontEnd(); }
    void Update(f32 deltaSeconds) override {
        if (CFrontEndController* c = CFrontEndController::Find()) c->Update(deltaSeconds);
    }
    void Render() override {
        if (CFrontEndController* c = CFrontEndController::Find()) c->Render();
    }
    void Destroy() {
        delete m_pOwned;
        m_pOwned = nullptr;
    }

private:
    CFrontEndController& Controller() {
        if (CFrontEndController* c = CFrontEndController::Find()) return *c;
        m_pOwned = new CAppFrontEndController();
        return *m_pOwned;
    }
    CAppFrontEndController* m_pOwned = nullptr;
};

CAppGameSessionHooks g_hooks;
CAppFrontEndHost g_frontEnd;
CAppPauseHost g_pauseHost;
// The "Live Results" menus, which the running game's session host hands
// its results on to.
CResultsMenuHost g_resultsHost;
CGameDialogQueue g_dialogQueue;
}  // namespace

namespace AppGameSessionHooks {
void Install() {
    if (!GameHost::GetSessionHooks()) GameHost::SetSessionHooks(&g_hooks);
    if (!IGameDialogQueue::Get()) IGameDialogQueue::Install(&g_dialogQueue);
    IPauseHost::Install(&g_pauseHost);
    ISongResultsHost::Install(&g_resultsHost);
    AppResultsMenuHooks::Install();
    AppLeaderboardMenuServices::Install();
    if (!AchievementsMenus::Get()) AchievementsMenus::Install(&AchievementManager::Get());
    AppOnlineConnectionLink::Install();
    AppChannelEntryLinks::Install();
    AppSearchForGuitarsServices::Install();
    AppQBTVAvailabilityHost::Install();
    AppQBTVScheduleHosts::Install();
    AppChannelSessionViews::Install();
    ChannelBinderFunctions::Install();
    if (!GameHost::GetFrontEnd()) GameHost::SetFrontEnd(&g_frontEnd);
    AppGameModeServices::Install();
    AppGameServiceLinks::Install();
}
void Uninstall() {
    ChannelBinderFunctions::Remove();
    if (GameHost::GetSessionHooks() == &g_hooks) GameHost::SetSessionHooks(nullptr);
    if (IGameDialogQueue::Get() == &g_dialogQueue) IGameDialogQueue::Install(nullptr);
    if (&IPauseHost::Current() == &g_pauseHost) IPauseHost::Install(nullptr);
    if (ISongResultsHost::Get() == &g_resultsHost) {
        g_resultsHost.DeleteResultsMenuSystem();
        ISongResultsHost::Install(nullptr);
    }
    AppResultsMenuHooks::Uninstall();
    AppLeaderboardMenuServices::Uninstall();
    if (AchievementsMenus::Get() == &AchievementManager::Get()) AchievementsMenus::Install(nullptr);
    AppOnlineConnectionLink::Uninstall();
    AppChannelEntryLinks::Uninstall();
    AppSearchForGuitarsServices::Uninstall();
    AppQBTVAvailabilityHost::Uninstall();
    AppQBTVScheduleHosts::Uninstall();
    AppChannelSessionViews::Uninstall();
    if (GameHost::GetFrontEnd() == &g_frontEnd) {
        g_frontEnd.Shutdown();
        g_frontEnd.Destroy();
        GameHost::SetFrontEnd(nullptr);
    }
    AppGameModeServices::Uninstall();
    AppGameServiceLinks::Uninstall();
}
}  // namespace AppGameSessionHooks
