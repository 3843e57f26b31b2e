/*
 * Answers the questions of the two online entry flows by asking the live services on each call,
 * and carries out the switch to the channel mode. Two link objects with file-scope life implement
 * the flows' interfaces; both go through SOnlineState for the online answers and share one
 * permission check, while each keeps its own message record. The channel link also runs one
 * inventory query at a time, whose callbacks collect a yes or no for the caller. Install hands the
 * links out before the channel flow is installed, and Uninstall takes them back and drops a query
 * still in flight.
 */
#include "app/channel_entry_links.h"

#include "app/results_menu_hooks.h"
#include "channel/data/availability.h"
#include "channel/session/session_state.h"
#include "core/event/post_event.h"
#include "core/service/service_registry.h"
#include "core/time/ticks.h"
#include "core/user/user_profile_registry.h"
#include "game/game.h"
#include "game/rules/inventory.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "game/session/game_types.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "online/corvent_processor.h"
#include "online/features/platform_processor.h"
#include "shop/marketplace_manager.h"
#include "storage/sql/sql_statement.h"
#include "ui/dialogs/go_to_channel_flow.h"
#include "ui/dialogs/online_entry_flow.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/main_menu.h"
#include "ui/menus/menu_system.h"

#include <atomic>

namespace {

constexpr i32 kChannelGameType = 2;
constexpr u32 kMarketplaceReady = 2;
// The permission verdict that asks for a sign-in (the flows' step 4 and 5).
constexpr u32 kVerdictSignIn = 5;
// The switch from the front end fades to black and then leaves.
constexpr f32 kFrontEndFadeSeconds = 0.3f;
constexpr f32 kFrontEndFadeDelay = 0.5f;

// Null when there is no front-end controller or it has no menu system; the links read either case
// as the front end not running.
CMenuSystem* FrontEndMenus() {
    CFrontEndController* controller = CFrontEndController::Find();
    return controller ? controller->GetMenuSystem() : nullptr;
}

const SUserProfileEntry* PrimaryProfile() {
    CGame* game = CGame::GetInstance();
    // The negative index means no primary user, so it is ruled out before the handle is used for
    // the lookup.
    if (!game || game->GetPrimaryUser() < 0) return nullptr;
    return UserProfileRegistry::Get().FindById(game->GetPrimaryUserHandle());
}

// The platform answers no permission question of its own: a primary user
// the registry knows as signed in passes, any other is asked to sign in.
// One check for the program, shared by both flows as their step is.
class CPermissionCheck {
public:
    bool Has() const { return m_bHeld; }
    // The answer is worked out inside Poll, so a check counts as running from Start to the first
    // Poll. After that it is still held, but no longer running, until Release.
    bool IsRunning() const { return m_bHeld && !m_bPolled; }
    void Start() {
        m_bHeld = true;
        m_bPolled = false;
    }
    IGoToChannelLink::SPermission Poll() {
        IGoToChannelLink::SPermission answer;
        // Polling without a started check gives the default answer and changes no state.
        if (!m_bHeld) return answer;
        m_bPolled = true;
        // The profile is looked up again on each poll, so a later poll can pass once the user has
        // signed in.
        const SUserProfileEntry* profile = PrimaryProfile();
        if (profile && profile->m_bSignedIn) {
            answer.result = 2;
        } else {
            answer.result = 1;
            answer.second = kVerdictSignIn;
        }
        return answer;
    }
    void Release() { m_bHeld = m_bPolled = false; }

private:
    bool m_bHeld = false;
    bool m_bPolled = false;
};

CPermissionCheck g_permission;

// What both flows read of the online service, the platform and the channel
// service.
struct SOnlineState {
    static bool IsOnline() { return AppResultsMenuHooks::IsOnline(); }
    // Nothing on this platform reports a ban.
    static bool IsBanned() { return false; }
    static bool IsPlatformSignedIn() { return PlatformProcessor::IsSignedIn(); }
    // Busy is read from the processor's IsOffline; without a processor the service counts as not
    // busy.
    static bool IsBusyConnecting() {
        const CorventProcessor* processor = CorventProcessor::Find();
        return processor && processor->IsOffline();
    }
    static void RequestConnection() {
        if (ServiceRegistry* registry = ServiceRegistry::Instance()) registry->ReconnectOnline();
    }
    // The verdict's texts live in the message record until the next check.
    static IGoToChannelLink::SVerdict Verdict(SQBTVAvailabilityMessage& message) {
        u32 reason = CServiceQBTVCheck::kAvailable;
        IGoToChannelLink::SVerdict verdict;
        verdict.available = CheckQBTVAvailability(CServiceQBTVCheck::Find(), &reason);
        verdict.code = reason;
        // The record must be updated before the c_str calls below, because the verdict carries
        // bare pointers into its strings.
        message.SetReason(reason);
        verdict.title = message.m_szTitle.c_str();
        verdict.message = message.m_szText.c_str();
        return verdict;
    }
};

class COnlineEntryLink final : public IOnlineEntryLink {
public:
    bool IsOnline() override { return SOnlineState::IsOnline(); }
    bool IsBanned() override { return SOnlineState::IsBanned(); }
    bool IsPlatformSignedIn() override { return SOnlineState::IsPlatformSignedIn(); }
    bool IsServiceBusyConnecting() override { return SOnlineState::IsBusyConnecting(); }
    void RequestConnection() override { SOnlineState::RequestConnection(); }
    void StartConnecting() override {
        CorventProcessor* processor = CorventProcessor::Find();
        // Skipped when already online and also in the state that IsBusyConnecting reports as busy,
        // so repeated calls do not pile up requests during an attempt.
        if (processor && !processor->IsOnline() && !processor->IsOffline()) processor->RequestReconnect();
    }
    // The leading :: picks the global function; without it the method would call itself without
    // end.
    bool IsGameCenterSignInAllowed() override { return ::IsGameCenterSignInAllowed(); }
    bool IsPrimaryProfileAuthenticated() override {
        const SUserProfileEntry* profile = PrimaryProfile();
        return profile && profile->m_bSignedIn;
    }
    IGoToChannelLink::SVerdict CheckAvailability() override { return SOnlineState::Verdict(m_verdict); }
    bool HasPermissionCheck() override { return g_permission.Has(); }
    bool IsPermissionCheckRunning() override { return g_permission.IsRunning(); }
    void StartPermissionCheck() override { g_permission.Start(); }
    IGoToChannelLink::SPermission PollPermissionCheck() override { return g_permission.Poll(); }
    void ReleasePermissionCheck() override { g_permission.Release(); }
    bool IsMainMenuCurrent() override {
        CMenuSystem* system = FrontEndMenus();
        const CMenu* current = system ? system->GetStack(0).current : nullptr;
        // Compares type-info addresses, so only a menu reporting exactly CMainMenu's own record
        // matches. Only stack 0 is looked at.
        return current && current->GetTypeInfo() == &CMainMenu::s_TypeInfo;
    }
    void BackOneMenu(i32 player) override {
        if (CMenuSystem* system = FrontEndMenus()) system->Back(player);
    }

private:
    // One record per link, so a check made by one flow does not replace the texts the other is
    // still showing.
    SQBTVAvailabilityMessage m_verdict{CServiceQBTVCheck::kAvailable};
};

class CGoToChannelLink final : public IGoToChannelLink {
public:
    // Both counts become f64 before the division to keep the fraction: 1500 ticks at 1000 per
    // second give 1.5, not 1.
    f64 Now() override { return f64(Time::GetTicks()) / f64(Time::GetTicksPerSecond()); }
    // No control map of this platform names a channel control: the switch
    // comes from the on-screen button and the menu option.
    bool PollChannelButton(i32*, u32*) override { return false; }

    bool IsOnline() override { return SOnlineState::IsOnline(); }
    bool IsBanned() override { return SOnlineState::IsBanned(); }
    bool IsPlatformSignedIn() override { return SOnlineState::IsPlatformSignedIn(); }
    bool IsServiceBusyConnecting() override { return SOnlineState::IsBusyConnecting(); }
    bool HasPlatformProcessorStarted() override { return PlatformProcessor::Find() != nullptr; }
    // Gives 0 both without a processor and without a recorded failure; the detail value is
    // dropped.
    u32 GetLastServiceError() override {
        const CorventProcessor* processor = CorventProcessor::Find();
        u32 code = 0, detail = 0;
        return processor && processor->GetLastConnectFailure(code, detail) ? code : 0;
    }
    void RequestConnection() override { SOnlineState::RequestConnection(); }
    SVerdict CheckAvailability() override { return SOnlineState::Verdict(m_verdict); }
    bool HasPermissionCheck() override { return g_permission.Has(); }
    bool IsPermissionCheckRunning() override { return g_permission.IsRunning(); }
    void StartPermissionCheck() override { g_permission.Start(); }
    SPermission PollPermissionCheck() override { return g_permission.Poll(); }
    void ReleasePermissionCheck() override { g_permission.Release(); }

    // The song's pause stands for the guide's hold: a paused player is one
    // whose overlays are up.
    bool IsChannelSessionRunning() override { return CQBTVSessionState::Instance() != nullptr; }
    // One player with a nonzero pause state is enough; without a pause controller nothing counts
    // as paused.
    bool IsGuidePaused() override {
        const CGamePauseController* pause = CGamePauseController::GetCurrent();
        if (!pause) return false;
        for (u32 player = 0; player < CGamePauseController::kPlayers; ++player)
            if (pause->GetPlayerPauseState(player) != 0) return true;
        return false;
    }
    // A negative slot asks about any user: -1 is true whenever the guide is open, while 1 is true
    // only if the guide's user is 1.
    bool IsGuideSlotActive(i32 slot) override {
        CQBTVSessionState* session = CQBTVSessionState::Instance();
        if (!session || !session->GetGuide().IsInGuide()) return false;
        return slot < 0 || session->GetGuide().GetUser() == slot;
    }
    // Without a session this gives 0, which a caller can tell from a real state of 0 only through
    // IsChannelSessionRunning.
    u32 GetSessionState() override {
        CQBTVSessionState* session = CQBTVSessionState::Instance();
        return session ? u32(session->GetSessionState()) : 0u;
    }
    bool IsSongPlaying() override { return CGamePauseController::IsGameplayActive(); }
    // Here a negative slot means player 0, unlike in IsGuideSlotActive, where it matches any user.
    // CloseGuideOverlays maps it the same way.
    bool PauseGuide(i32 slot) override {
        CGamePauseController* pause = CGamePauseController::GetCurrent();
        return pause && pause->RequestPause(slot < 0 ? 0 : slot, false);
    }
    void CloseGuideOverlays(i32 slot) override {
        if (CGamePauseController* pause = CGamePauseController::GetCurrent()) pause->CloseOverlays(slot < 0 ? 0 : slot);
    }

    bool IsInventoryReady() override {
        const CQbtvMarketplace* marketplace = CQbtvMarketplace::Get();
        CGameData* data = CGameData::Get();
        return InventoryCache::IsInventoryReady() && marketplace && u32(marketplace->GetState()) == kMarketplaceReady &&
               data && data->GetParameters().HasParameters();
    }
    // Gives -1 when the game data or the parameter is absent, or when its value is not an integer
    // or is negative: 42 comes back as 42, -7 as -1.
    i32 GetOnboardingTokenItem() override {
        CGameData* data = CGameData::Get();
        if (!data) return -1;
        const std::shared_ptr<const CGameParameter> token = data->GetParameters().Find("OnboardingTokenID");
        return token && token->IsInteger() && token->GetInt() >= 0 ? token->GetInt() : -1;
    }
    bool SubmitOwnershipQuery(const char* sql, i32 itemId, const Delegate<void(bool)>& done) override {
        // Only one query is kept at a time. The earlier one is dropped even if this call then
        // returns false, and its done callback is not called.
        ReleaseOwnershipQuery();
        IInventory* inventory = InventoryCache::GetInventory();
        if (!inventory) return false;
        Pointer<SqlRequest> request(new SqlRequest());
        if (!request->SetText(sql)) return false;
        // The item, the found flag and the callback are set before the request is submitted,
        // because the request's callbacks read them.
        m_iItem = itemId;
        m_bFound.store(false);
        m_done = done;
        // The callbacks are bound to this object by plain pointer, so it has to outlive the
        // request; Uninstall withdraws a pending one.
        request->SetCallbacks(SqlRequest::Bind(this, &CGoToChannelLink::BindItem),
                              SqlRequest::Row(this, &CGoToChannelLink::OnRow),
                              SqlRequest::Done(this, &CGoToChannelLink::OnDone));
        inventory->SubmitRequest(m_query, request);
        return bool(m_query);
    }
    // Does nothing once OnDone has run, since that clears m_query. Otherwise the request is
    // cancelled if the inventory still exists, and the caller's callback is forgotten without
    // being called.
    void ReleaseOwnershipQuery() override {
        if (!m_query) return;
        if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequest(m_query);
        // This resets the request itself; the next line drops the link's reference to it.
        m_query->Reset();
        m_query.Reset();
        m_done = {};
    }

    bool IsFrontEndMenuSystemRunning() override { return FrontEndMenus() != nullptr; }
    bool IsFrontEndMenuCurrent(u32 player, const char* menu) override {
        CMenuSystem* system = FrontEndMenus();
        // The range check comes before the cast and the stack lookup, so a player number of
        // kMenuPlayers or more is answered with false.
        if (!system || !menu || player >= kMenuPlayers) return false;
        const CMenu* current = system->GetStack(i32(player)).current;
        return current && current->idHash == HashName(menu);
    }

    void SwitchFromSong(bool cameFromFlow, bool tokenMissing) override {
        // The callee takes the two flags in the opposite order to this method. Both are bool, so a
        // swap would compile unnoticed. They are stored before the song is told to quit.
        FrontEndStates::SetChannelStartFlags(tokenMissing, cameFromFlow);
        if (CQBTVSessionState* session = CQBTVSessionState::Instance()) session->LeaveGuide();
        PostEvent("EVENT_QUIT_SONG");
        if (CGame* game = CGame::GetInstance()) game->StartFadeToBlack();
    }
    void SwitchFromFrontEnd(bool cameFromFlow, bool tokenMissing) override {
        FrontEndStates::SetChannelStartFlags(tokenMissing, cameFromFlow);
        CPlayerSetupPeripheralState::Create();
        if (CGamePlayers* players = CGamePlayers::Get())
            for (i32 slot = 0; slot < 3; ++slot) players->ResetPlayer(slot);
        // The channel mode follows the front end's exit as the pending type.
        TakePendingGameType();
        if (CGame* game = CGame::GetInstance()) game->ReleaseInactiveUserControllers();
        // Set before the fade starts, so the channel type is already pending when the front end
        // exits.
        SetPendingGameType(kChannelGameType);
        CFrontEndController::FadeOutAndExit(kFrontEndFadeSeconds, kFrontEndFadeDelay, -1);
    }

private:
    // The index is looked up by name, so the caller's SQL must call its parameter @itemId.
    void BindItem(SqlStatement* statement) { statement->BindInt(statement->GetParameterIndex("@itemId"), m_iItem); }
    // Any row counts as ownership; its columns are not read.
    u32 OnRow(SqlStatement*) {
        m_bFound.store(true);
        return 1;
    }
    // On the game thread, from the inventory's update.
    void OnDone() {
        // The callback is copied and the members cleared before the call, so that it may submit a
        // new query at once. Clearing them afterwards would wipe out that new query's request and
        // callback.
        const Delegate<void(bool)> done = m_done;
        m_done = {};
        m_query.Reset();
        if (done) done(m_bFound.load());
    }

    SQBTVAvailabilityMessage m_verdict{CServiceQBTVCheck::kAvailable};
    // Set while a query is pending and null otherwise; ReleaseOwnershipQuery relies on this.
    Pointer<SqlRequest> m_query;
    Delegate<void(bool)> m_done;
    i32 m_iItem = -1;
    // Set by the row callback and read by OnDone; being atomic, it holds up even if the two run on
    // different threads.
    std::atomic<bool> m_bFound{false};
};

COnlineEntryLink g_entryLink;
CGoToChannelLink g_channelLink;

}  // namespace

namespace AppChannelEntryLinks {
// The front end runs no live entry flow: it holds the concerts behind the
// online service, and with none to reach the concert option would always
// lead back to the main menu. The onboarding's connection flow uses the
// link.
void Install() {
    // The links go in before the channel flow is installed, so the flow has one to ask from the
    // start.
    OnlineEntry::InstallLink(&g_entryLink);
    CGoToChannelFlow::InstallLink(&g_channelLink);
    CGoToChannelFlow::Install();
}
void Uninstall() {
    CGoToChannelFlow::Uninstall();
    // A link is cleared only if it is still this one, so a link installed by someone else in the
    // meantime stays.
    if (CGoToChannelFlow::GetLink() == &g_channelLink) CGoToChannelFlow::InstallLink(nullptr);
    // Comes after the flow has been uninstalled and its link withdrawn, so the flow has no route
    // left to submit another query.
    g_channelLink.ReleaseOwnershipQuery();
    if (OnlineEntry::GetLink() == &g_entryLink) OnlineEntry::InstallLink(nullptr);
    g_permission.Release();
}
}  // namespace AppChannelEntryLinks
