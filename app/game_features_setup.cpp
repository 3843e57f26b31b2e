#include "app/game_features_setup.h"

#include "game/front/player_setup.h"

#include "core/type/kept_types.h"
#include "app/external_logger_services.h"
#include "app/hud_component_hooks.h"
#include "app/hud_game_link.h"
#include "app/premium_shows_owner.h"
#include "app/qbtv_store_install.h"
#include "app/movie_callbacks.h"
#include "app/rivals_framework_host.h"
#include "app/session_model_providers.h"
#include "app/vanta_hooks.h"
#include "core/log/log.h"

#include "channel/channel_features.h"
#include "channel/epg_display.h"
#include "game/services/game_feature_objects.h"
#include "game/services/game_features.h"
#include "multiplayer/multiplayer_features.h"
#include "online/clients/friends.h"
#include "online/clients/push_notifications.h"
#include "online/clients/reward_requests.h"
#include "online/clients/user_storage_log.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "online/remote_task_meter.h"
#include "online/time_provider.h"
#include "progression/progression_features.h"
#include "progression/setlists/festival_manager.h"
#include "multiplayer/player_skill.h"
#include "multiplayer/real_time_standings.h"
#include "shop/equipped_items.h"
#include "shop/guitar_modifier_settings.h"
#include "shop/items/vanta_power_archives.h"
#include "shop/shop_features.h"
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_provider.h"
#include "telemetry/features/send_delay_accessors.h"
#include "telemetry/features/telemetry_features.h"
#include "telemetry/records/guitar_modifier_change.h"
#include "game/rules/guitar_scoring_link.h"
#include "game/track/track_score_sources.h"
#include "game/rules/hud_access.h"
#include "game/rules/rulesets.h"
#include "game/services/game_data.h"
#include "hud/hud_movie.h"
#include "hud/hud_system.h"
#include "game/services/game_transitions.h"
#include "telemetry/directory/telemetry_values.h"
#include "telemetry/builders/player_telemetry_maker.h"
#include "telemetry/sessions/award_telemetry_bridge.h"
#include "telemetry/sessions/festival_telemetry_bridge.h"
#include "telemetry/sessions/game_value_bridge.h"
#include "telemetry/sessions/score_telemetry_bridge.h"
#include "telemetry/sessions/track_entry_bridge.h"
#include "telemetry/sessions/session_context.h"
#include "telemetry/sessions/shop_telemetry_bridge.h"
#include "app/overview_menu_services.h"
#include "shell/app_delegate.h"
#include "shell/platform_info.h"
#include "ui/cached_cloud_config.h"
#include "ui/frontend/frontend_menu_input.h"
#include "ui/dialogs/dialog_audio_data.h"
#include "ui/dialogs/purchase_confirm_dialog.h"
#include "ui/dialogs/song_dialog_data.h"
#include "ui/menus/dialog_manager.h"
#include "ui/frontend/player_menus.h"
#include "game/front/player_setup_services.h"

#include <map>
#include <algorithm>
#include <mutex>

namespace {
class CAppGameFeatureLinks final : public IGameFeatureLinks {
public:
    // The user handle is 32 bits wide; all ones (no user) stays none.
    void ConfigureFriends(ServiceRegistry&, u64 primaryUser) override {
        if (Friends* friends = Friends::Find()) {
            friends->SetLocalUser(u32(primaryUser));
            friends->RequestRefresh(0);
        }
    }
    void AnnounceDatabase(ServiceRegistry&) override {
        if (CDatabaseDownloadManager* db = CDatabaseDownloadManager::Find()) db->AnnounceInitialised();
    }
    void SetEventLogTempHeap(ServiceRegistry&, IAllocPool* heap) override {
        if (CEventLogDispatcher* d = CEventLogDispatcher::Find()) d->SetTempHeap(heap);
    }
    void AddNetworkInitProviders(ServiceRegistry&) override {
        if (NetworkInitArgs* args = NetworkInitArgs::Find()) OnlineFeatures::AddNetworkInitProviders(*args);
    }
    void LoadCorventFacade(ServiceRegistry&) override {
        if (CorventFacadeFramework* f = CorventFacadeFramework::Find()) f->LoadResponders();
    }
    // The platform knows whether the application identifier marks an
    // enterprise build; the game's own answer counts as well. An enterprise
    // build enables online use at once; nothing ever disables it.
    void SetProcessorReady(ServiceRegistry&, bool ready) override {
        if (!ready && !Platform::IsEnterpriseBuild()) return;
        if (CorventProcessor* p = CorventProcessor::Find()) p->SetOnlineEnabled(true);
    }
    // Enabling online use: an offline flag left set is let go through a
    // disconnect first.
    void OnOnlineProcessorReady(ServiceRegistry&) override {
        CorventProcessor* p = CorventProcessor::Find();
        if (!p) return;
        p->FinishPendingShutdown();
        p->SetOnlineEnabled(true);
    }
    bool IsPlatformSignedIn() override { return PlatformProcessor::IsSignedIn(); }
    void MountRemoteFileSystems(ServiceRegistry&) override {
        if (RemoteFileSystemService* r = RemoteFileSystemService::Find()) {
            r->MountContent("/cvncontent");
            r->MountUserStorage("/UserStorage");
        }
    }
    void SetUserStorageLogPath(ServiceRegistry&, const char* path) override {
        if (CUserStorageLog* log = CUserStorageLog::Find()) log->SetLogDirectory(path);
    }
    void AddRemoteTimeProvider(ServiceRegistry&) override {
        RemoteTimeProvider* remote = RemoteTimeProvider::Find();
        if (!remote) return;
        Clock::Create().AddProvider(remote, 10);
        m_pTimeSource = remote;
    }
    void StartPushForwarder(ServiceRegistry&, IAllocPool* heap) override { m_tPushListener.Start(heap); }
    void StopPushForwarder() override {
        m_tPushListener.Stop();
        // The remote provider goes with the registry.
        if (m_pTimeSource)
            if (Clock* clock = Clock::Get()) clock->RemoveProvider(m_pTimeSource);
        m_pTimeSource = nullptr;
    }
    void CacheCloudConfig(CloudConfig* config) override {
        if (config) CachedCloudConfig::SetIfEmpty(config);
    }
    void SetTelemetryHeap(ServiceRegistry&, IAllocPool* heap) override {
        if (TelemetryDirectory* d = TelemetryDirectory::Find()) d->SetHeap(heap);
    }

private:
    PushTokenListener m_tPushListener;
    ITimeProvider* m_pTimeSource = nullptr;
};

CAppGameFeatureLinks g_links;

// The game's dialogs through the menus' dialog manager. Ids are the
// manager's tickets; the answers wait here until their dialog closes.
class CAppGameDialogs final : public IGameDialogs {
public:
    u32 Show(const SGameDialog& dialog) override {
        CDialogRequest request;
        request.panel = dialog.tPanel.c_str();
        request.title = dialog.tTitle.c_str();
        request.message = dialog.tMessage.c_str();
        for (u32 i = 0; i < dialog.uOptionCount; ++i) request.AddOptionById(dialog.aOptions[i]);
        request.defaultOption = dialog.uDefaultOption;
        request.priority = u32(std::max(dialog.iPriority, 0));
        request.resultCallback = DialogResultFn(this, &CAppGameDialogs::OnResult);
        CDialogManager& manager = CDialogManager::Get();
        CDialogRequest* stored = manager.ShowDialog(request);
        if (!stored) {
            request.ReleaseOptions();
            return 0;
        }
        const u32 id = manager.GetTicket(stored);
        stored->userWords[0] = id;
        if (dialog.tAnswer) m_aAnswers[id] = dialog.tAnswer;
        return id;
    }
    // The front end's menu input source (a menu input source of the dialogs).
    bool AddInputSource(IDialogInputSource* source) override {
        // The manager is made on first use: the game adds its source before
        // any dialog has been asked for, and asks only once.
        auto* menuSource = dynamic_cast<CMenuInputSource*>(source);
        if (!menuSource) return false;
        CDialogManager::Get().AddInputSource(menuSource);
        return true;
    }
    void RemoveInputSource(IDialogInputSource* source) override {
        if (auto* menuSource = dynamic_cast<CMenuInputSource*>(source); menuSource && CDialogManager::Exists())
            CDialogManager::Get().RemoveInputSource(menuSource);
    }
    // The templates of the dialog list, for each player.
    bool LoadDefinitions(const char* path) override {
        // The libraries are static: the classes dialog files name must be
        // named here to be in the program.
        static const CTypeInfo* const kDialogFileClasses[] = {
            &CSongDialogData::s_TypeInfo, &CTrackDetailDialogData::s_TypeInfo, &CExtendedDialogData::s_TypeInfo,
            &CEShopFinalConfirmDialog::s_TypeInfo, &CDialogEventAudioData::s_TypeInfo};
        KeptTypes::Check(kDialogFileClasses, "Dialogs", path);
        return CDialogManager::Get().LoadDialogList(path);
    }
    bool ReadsDefinitions() const override { return true; }
    bool IsQueued(u32 id) override {
        return id != 0 && CDialogManager::Exists() && CDialogManager::Get().FindByTicket(id) != nullptr;
    }
    bool GetShownToPlayer(u32 player, u32& id, i32& priority, bool& locked) override {
        if (!CDialogManager::Exists() || player >= CDialogManager::kPlayers) return false;
        CDialogManager& manager = CDialogManager::Get();
        const CDialogRequest* head = manager.GetQueued(i32(player), 0);
        if (!head) return false;
        id = manager.GetTicket(head);
        priority = i32(head->priority);
        locked = false;
        return true;
    }
    void Close(u32 id) override {
        // A closed dialog is never answered: its answer goes with it.
        m_aAnswers.erase(id);
        if (!CDialogManager::Exists()) return;
        if (CDialogRequest* stored = CDialogManager::Get().FindByTicket(id)) {
            stored->resultCallback.Reset();
            CDialogManager::Get().CloseDialog(stored);
        }
    }

private:
    void OnResult(CDialogRequest* request, u32 option) {
        auto it = m_aAnswers.find(request->userWords[0]);
        if (it == m_aAnswers.end()) return;
        std::function<void(u32)> answer = std::move(it->second);
        m_aAnswers.erase(it);
        answer(option);
    }
    std::map<u32, std::function<void(u32)>> m_aAnswers;  // dialog id -> answer
};

class CAppGameScreens final : public IGameScreens {
public:
    void RequestExternalScreen(bool use) override { AppDelegate::RequestExternalScreenChange(use); }
    void SetExternalScreenAllowed(bool allowed) override { AppDelegate::SetExternalScreenAllowed(allowed); }
    void SetCanChangeScreen(bool can) override { AppDelegate::SetCanChangeScreen(can ? 1 : 0); }
};

// The game data's sessions and items through the telemetry layer.
class CAppGameDataTelemetry final : public IGameDataTelemetry {
public:
    void PostSessionSet(i32 action, u32 user, const char* session) override {
        TelemetrySession::PostForUser(action, user, CFixedString<64>(session), CFixedString<64>(""), true);
    }
    void* CreateContext(u32 user, const char* session) override {
        TelemetrySessionContext* context = nullptr;
        TelemetrySessionContext::CreateWithId(context, user, CFixedString<64>(session), CFixedString<64>(""));
        return context;
    }
    const char* GetContextId(void* context) override {
        return context ? TelemetrySessionContext::GetId(static_cast<TelemetrySessionContext*>(context)) : "";
    }
    void ReleaseContext(void* context) override {
        auto* c = static_cast<TelemetrySessionContext*>(context);
        TelemetrySessionContext::Release(c);
    }
    void PostSessionData(i32 action, u32 user, const char* session) override {
        TelemetrySession::PostDataForUser(action, user, CFixedString<64>(session), CFixedString<64>(""), true);
    }
    void SetOnboardingItems(i32 channel, const char* contextId) override {
        Make();
        m_pChannel->Publish("TELEMETRY_QBTV_ONBOARDING_CHANNEL", kOnboarding, channel);
        m_pOffset->Publish("TELEMETRY_QBTV_ONBOARDING_CHANNEL_OFFSET", kOnboarding,
                           CFixedString<85>(contextId ? contextId : ""));
    }
    void UnregisterOnboardingItems() override {
        if (m_pChannel) m_pChannel->Unregister();
        if (m_pOffset) m_pOffset->Unregister();
    }
    // The items go before the program's statics do (the telemetry
    // registration lock among them), so they are never static themselves.
    void Reset() {
        delete m_pChannel;
        delete m_pOffset;
        m_pChannel = nullptr;
        m_pOffset = nullptr;
    }

private:
    void Make() {
        if (!m_pChannel) m_pChannel = new TelemetryValue<i32>();
        if (!m_pOffset) m_pOffset = new TelemetryString<85>();
    }
    static constexpr const char* kOnboarding = "SESSION_QBTV_ONBOARDING";
    TelemetryValue<i32>* m_pChannel = nullptr;
    TelemetryString<85>* m_pOffset = nullptr;
};

// The rulesets' standings sessions through the telemetry layer.
class CAppRulesetTelemetry final : public IRulesetTelemetry {
public:
    void OpenSession(u32 user, const char* session) override {
        TelemetrySession::PostForUser(0, user, CFixedString<64>(session), CFixedString<64>(""), true);
    }
    void CloseSession(u32 user, const char* session) override {
        TelemetrySession::PostForUser(1, user, CFixedString<64>(session), CFixedString<64>(""), true);
    }
    CFixedString<85> GetContextId(u32 user, const char* session) override {
        TelemetrySessionContext* context = nullptr;
        TelemetrySessionContext::CreateWithId(context, user, CFixedString<64>(session), CFixedString<64>(""));
        CFixedString<85> id(context ? TelemetrySessionContext::GetId(context) : "");
        TelemetrySessionContext::Release(context);
        return id;
    }
};

CAppGameDialogs g_dialogs;
CAppGameDataTelemetry g_gameDataTelemetry;
CAppRulesetTelemetry g_rulesetTelemetry;
CAppGameScreens g_screens;
// The HUD movie plays on a movie layer of its own, made with the features
// and gone with them, before the movie player's memory goes.
CHUDFlashMovieLayer* g_pHUDMovies = nullptr;
// The score statistics' sessions and items. Made once and kept: a player's
// items give their mirrors back to it whenever the player goes.
CScoreTelemetryBridge* g_pScoreTelemetry = nullptr;
// The festival progress's values and sessions; it holds no state.
CFestivalTelemetryBridge g_festivalTelemetry;
// The awards' items and sessions; it holds no state.
CAwardTelemetryBridge g_awardTelemetry;
// The game data's and the track records' values; it holds no state.
CGameTelemetryValueBridge g_gameValues;
PlayerTelemetryMaker g_playerTelemetry;
// The game's permission check, which the pause menus' rivals toggle passes.
CPermissionCheck g_permissionCheck;

// Reward requests go to the sinks of their item in the "Rewards" session.
class CAppRewardTelemetry final : public IRewardTelemetry {
public:
    void Post(const char* item, const char* session, IObject* record) override {
        TelemetryItem route;
        TelemetryItem::Find(route, item, session);
        TelemetryItem::PostObject(route, record);
        TelemetryItem::Reset(route);
    }
};
CAppRewardTelemetry g_rewardTelemetry;

void InstallPermissionCheck(IPlayerPermissionCheck* check) {
    SPlayerMenuHooks hooks = PlayerMenus::GetHooks();
    hooks.pPermissionCheck = check;
    PlayerMenus::SetHooks(hooks);
}
}  // namespace

// The player set-up keeps the local users' slots; the game data falls back
// to the primary user for player 0 itself.
i32 AppGameFeatures::UserOfPlayer(u32 player) {
    const CPlayerSetupState* setup = CPlayerSetupState::Find();
    const u32 user = setup ? setup->GetStoredPlayerUser(player) : CPlayerSetupState::kNoUser;
    return user == CPlayerSetupState::kNoUser ? -1 : i32(user);
}

void AppGameFeatures::Install() {
    // Before the game data and the track listing make their values.
    IGameTelemetryValues::Install(&g_gameValues);
    TelemetryFeatures::Install();
    OnlineFeatures::Install();
    ChannelFeatures::Install();
    MultiplayerFeatures::Install();
    ProgressionFeatures::Install();
    ShopFeatures::Install();
    QBTVStoreInstall::Install();
    OverviewMenuServices::Install();
    AppPremiumShows::Install();
    OnlineFeatures::InstallCoreServices();
    // The remote task diagnostics feature lowers the remote task meter each frame.
    RemoteTaskDiagnostics::SetFrameHook(&RemoteTaskMeter::Lower);
    RewardRequests::SetTelemetry(&g_rewardTelemetry);
    CPlayerSetupBindings::Install();
    CGameFeatures::SetLinks(&g_links);
    CGameTransitions::SetDialogs(&g_dialogs);
    CFrontEndMenuInput::InstallAsDialogInputSource();
    CGameTransitions::SetScreens(&g_screens);
    CGameData::SetTelemetry(&g_gameDataTelemetry);
    // The game data asks the shell whether a Bluetooth guitar is attached
    // (lefty flip, onboarding progress); the player-0 user falls back to
    // the game's primary user.
    SGameDataHooks dataHooks;
    dataHooks.pIsAnyBLEGuitarAttached = [] { return AppDelegate::IsAnyBLEGuitarAttached(); };
    dataHooks.pUserOfPlayer = &AppGameFeatures::UserOfPlayer;
    CGameData::SetHooks(dataHooks);
    IRulesetTelemetry::Install(&g_rulesetTelemetry);
    HUDAccess::SetFactory(&CHUDSystem::Make);
    delete g_pHUDMovies;
    g_pHUDMovies = new CHUDFlashMovieLayer();
    CHUDSystem::SetMovieLayer(g_pHUDMovies);
    AppHUDGameLink::Install();
    AppMovieCallbacks::Install();
    AppHUDComponentHooks::Install();
    AppVantaHooks::Install();
    AppRivalsFramework::Install();
    AppSessionModelProviders::Install();
    GuitarModifierChange::Install(true);
    GuitarScoringLink::Install();
    TrackScoreSources::Install(true);
    if (!g_pScoreTelemetry) g_pScoreTelemetry = new CScoreTelemetryBridge();
    IScoreTelemetry::Install(g_pScoreTelemetry);
    CTrackTelemetryEntryBridge::Install(true);
    IPlayerTelemetryMaker::Install(&g_playerTelemetry);
    IFestivalTelemetry::Install(&g_festivalTelemetry);
    IAwardTelemetry::Install(&g_awardTelemetry);
    CShopTelemetryBridge::Install(true);
    TelemetryBuilderHost::Install(true);
    // The game reads its festivals into it at start-up.
    CFestivalManager::Instance();
    CEPGDisplay::Install();
    OnlineSendServices::Install(true);
    InstallPermissionCheck(&g_permissionCheck);
    AppExternalLoggerServices::Install();
}

IRewardTelemetry& AppGameFeatures::RewardTelemetry() { return g_rewardTelemetry; }

void AppGameFeatures::Uninstall() {
    AppExternalLoggerServices::Uninstall();
    // The guide flags are saved while the telemetry directory stands.
    OverviewMenuServices::Uninstall();
    InstallPermissionCheck(nullptr);
    g_permissionCheck.Reset();
    CGameFeatures::ResetFactories();
    EquippedItems::Install(false);
    VantaPowerArchives::Install(false);
    GuitarModifierSettings::Install(false);
    PlayerSkill::Install(false);
    RealTimeStandings::Install(false);
    ServiceRegistry::SetCoreServicesRegistrar(nullptr);
    RemoteTaskDiagnostics::SetFrameHook(nullptr);
    CGameTransitions::SetDialogs(nullptr);
    IDialogInputSource::SetMaker(nullptr);
    CGameTransitions::SetScreens(nullptr);
    CGameData::SetTelemetry(nullptr);
    RewardRequests::SetTelemetry(nullptr);
    CGameData::SetHooks(SGameDataHooks());
    IRulesetTelemetry::Install(nullptr);
    HUDAccess::DestroyHUDSystem();
    HUDAccess::SetFactory(nullptr);
    GuitarModifierChange::Install(false);
    GuitarScoringLink::Uninstall();
    TrackScoreSources::Install(false);
    IScoreTelemetry::Install(nullptr);
    CTrackTelemetryEntryBridge::Install(false);
    IPlayerTelemetryMaker::Install(nullptr);
    // The festivals' values go while the telemetry directory still stands.
    CFestivalManager::Destroy();
    IFestivalTelemetry::Install(nullptr);
    ProgressionFeatures::Uninstall();
    IAwardTelemetry::Install(nullptr);
    IGameTelemetryValues::Install(nullptr);
    CShopTelemetryBridge::Install(false);
    TelemetryBuilderHost::Install(false);
    OnlineSendServices::Install(false);
    CHUDSystem::SetMovieLayer(nullptr);
    AppHUDGameLink::Uninstall();
    AppMovieCallbacks::Uninstall();
    AppHUDComponentHooks::Uninstall();
    AppVantaHooks::Uninstall();
    AppRivalsFramework::Uninstall();
    AppSessionModelProviders::Uninstall();
    delete g_pHUDMovies;
    g_pHUDMovies = nullptr;
    g_gameDataTelemetry.Reset();
}
