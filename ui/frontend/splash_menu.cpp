/*
 * Runs the start screen from the first button press to the choice of the next menu. Each Update
 * reads the online status once, then either scans the guitars for a press or, when the save game
 * is loaded, lets ChooseNextMenu work towards a target. A claim that needs a sign-in sets
 * m_uSignInRequested, and Update then follows the prompt until the service is online and the save
 * game load can begin. m_uIntentShown remembers that a press was seen; OnEnter clears both flags.
 */
#include "ui/frontend/splash_menu.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/services/game_language.h"
#include "game/session/players.h"
#include "input/ble_discovery.h"
#include "input/input_manager.h"
#include "input/touchscreen_template.h"
#include "input/type_ids.h"
#include "input/user_ports.h"
#include "render/fade/screen_fade.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/online_connection_check.h"

#include <cstring>

namespace {


bool IsPlatformSignedIn() {
    IOnlineConnectionLink* link = OnlineConnection::GetLink();
    return link && link->IsPlatformSignedIn();
}

bool ExternalDisplayActive() {
    const SPlatformShell& shell = Platform::GetShell();
    return shell.isExternalDisplayActive && shell.isExternalDisplayActive();
}

bool OnboardingComplete() {
    CGameData* data = CGameData::Get();
    return data && COnboardingProgress::IsComplete(data->OnboardingRecord());
}

bool IsGuitar(const CHWPeripheral* controller) { return controller && controller->GetTypeId() == InputType::kGuitar; }

// The first pressed button that counts, or -1.
i32 FirstPressedButton(const CHWPeripheral& controller) {
    // The lowest index wins. Button 0 is a valid answer that callers treat differently from the
    // rest, hence -1 for none.
    for (u32 i = 0; i < controller.m_aButtons.Count(); ++i)
        if (controller.m_aButtons[i].IsPressed() && !CSplashMenu::IsIgnoredButton(i)) return i32(i);
    return -1;
}

}  // namespace

void CSplashMenu::SetupLegend(i32 /*player*/) { AddLegendItem("1", "STR_SELECT"); }

// With Game Center both flags can be false, which means a connection is still under way. On the
// other path unavailable is simply the opposite of online, so that middle state does not occur.
CSplashMenu::SOnlineStatus CSplashMenu::ReadOnlineStatus() {
    SOnlineStatus s;
    if (IsGameCenterSignInAllowed()) {
        const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
        s.online = online && online->IsOnline();
        s.unavailable = !online || online->IsOffline();
    } else {
        s.online = IsPlatformSignedIn();
        s.unavailable = !s.online;
    }
    return s;
}

void CSplashMenu::OnEnter(CMenu* fromMenu, i32 player) {
    BleReconnectGuitars();
    CGame* game = CGame::GetInstance();
    if (IsGameCenterSignInAllowed()) {
        EnableOnlineService();
        const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
        if (online && online->IsOnline() && game) {
            const SUserProfileEntry* entry = UserProfileRegistry::Get().FindById(game->GetPrimaryUserHandle());
            // The service is online but the primary user's profile is not signed in, so the
            // service is shut down and the splash starts without it.
            if (entry && !entry->m_bSignedIn) ServiceRegistry::ShutDownOnlineService();
        }
    }
    m_uSignInRequested = 0;
    m_uIntentShown = 0;
    if (CGameData* data = CGameData::Get()) {
        data->SetJoinFlag(1, 0);
        data->SetJoinFlag(2, 0);
    }
    if (game) game->ReleaseInactiveUserControllers();
    CCalibrationValues::Get().Reset();
    if (game) game->SetFrontEndTarget(15);
    if (CGamePlayers* players = CGamePlayers::Get()) players->ResetAllPlayers();
    CDialogManager::Get().CloseAllDialogsForAllPlayers();
    // A fade left running or finished by the previous screen is replaced by a fade in from black;
    // without one, nothing is faded.
    if (CScreenFade* fade = CScreenFade::GetInstance(); fade && (fade->IsFading() || fade->IsFinished())) {
        const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        fade->FadeIn(0.3f, black, 0.0f, false);
    }
    CMenu::OnEnter(fromMenu, player);
    PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
}

void CSplashMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    BleDisconnectPendingGuitars();
}

void CSplashMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    CGame* game = CGame::GetInstance();
    const bool loading = game && game->IsSaveGameLoading();
    const bool loaded = game && game->IsSaveGameLoaded();
    // Quiet means that no save game is loading or loaded and no dialog is up, so a press can only
    // be meant for this menu.
    const bool quiet = !loading && !loaded && !CDialogManager::Get().IsAnyDialogActive();
    const SOnlineStatus status = ReadOnlineStatus();

    // A typical run: a press sets the intent flag and brings up the prompt, so quiet turns false
    // and no branch applies while the user signs in. The block below then begins the load, and
    // once it is done the last branch asks for the next menu on each update. With a save game
    // already loaded on entry, the middle branch waits for the first press.
    if (quiet && !(status.online && m_uSignInRequested)) {
        ScanInput(status);
    } else if (!m_uIntentShown) {
        ScanInput(status);
    } else if (loaded) {
        ChooseNextMenu(player);
    }

    if (m_uSignInRequested) {
        if (!status.online) {
            m_tSignInPrompt.Poll(player);
            // A failure ends the request, so a new press can claim and sign in again once the
            // failure dialog is gone.
            if (m_tSignInPrompt.GetState() == CSignInPrompt::kFailureShown) m_uSignInRequested = 0;
        } else {
            m_tSignInPrompt.Close();
            if (game) game->BeginSaveGameLoad();
            // Cleared together with the start of the load, so one request begins one load.
            m_uSignInRequested = 0;
        }
    }
}

void CSplashMenu::ClaimController(CHWPeripheral* controller) {
    CGame* game = CGame::GetInstance();
    // Only a result of 1 asks for the sign-in; other results leave the prompt alone.
    if (game && game->ClaimControllerForPrimaryUser(controller) == 1) {
        m_uSignInRequested = 1;
        m_tSignInPrompt.Start();
    }
    if (IsGameCenterSignInAllowed()) {
        const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
        // Neither online nor offline is an attempt still under way, which is restarted for this
        // press.
        if (online && !online->IsOnline() && !online->IsOffline()) ServiceRegistry::RestartOnlineConnection();
    }
}

void CSplashMenu::ScanInput(const SOnlineStatus& status) {
    CGame* game = CGame::GetInstance();
    CUserPorts* ports = game ? game->GetUserPorts() : nullptr;
    if (!ports) return;
    bool intent = false, proceed = false;

    // The loop walks a copy, so a claim that changes the ports' own list does not disturb it.
    CInputList<CHWPeripheral> unassigned;
    ports->CopyUnassignedControllers(&unassigned);
    for (CHWPeripheral* controller : unassigned) {
        if (!IsGuitar(controller)) continue;
        const i32 button = FirstPressedButton(*controller);
        if (button >= 0) {
            ClaimController(controller);
            // The press is used up: a later scan must not claim with it again.
            SButton& record = controller->m_aButtons[u32(button)];
            record.m_uFlags &= u8(~BUTTON_EDGE_BITS);
            record.m_fValue = 0.0f;
            record.m_uAux = 0;
            intent = true;
            // Button 0 shows intent without the proceed event; button 3, say, gives both.
            proceed = button != 0;
        } else if (CTouchscreenIOSTemplate::IsAnyTouchActive(controller, 1)) {
            ClaimController(controller);
            // A touch shows intent but does not ask to proceed.
            intent = true;
        }
    }

    // Second pass, over guitars already on an active user's port. Here touches are not looked at
    // and the press is left in place.
    PodArray<u32> users;
    UserProfileRegistry::Get().GetActiveUsers(users);
    for (u32 u = 0; u < users.Count(); ++u) {
        CRootPort* port = ports->GetUserPort(users[u]);
        if (!port) continue;
        for (CPeripheral* p : port->GetPeripherals()) {
            // User ports hold hardware peripherals only.
            CHWPeripheral* controller = static_cast<CHWPeripheral*>(p);
            if (!IsGuitar(controller)) continue;
            const i32 button = FirstPressedButton(*controller);
            if (button < 0) continue;
            if (game->ClaimControllerForPrimaryUser(controller) == 1) {
                m_uSignInRequested = 1;
                m_tSignInPrompt.Start();
                // Uses the status read at the start of Update, and holds only while a connection
                // is under way.
                if (IsGameCenterSignInAllowed() && !status.online && !status.unavailable)
                    ServiceRegistry::RestartOnlineConnection();
            }
            intent = true;
            proceed = button != 0;
        }
    }

    if (intent) {
        m_uIntentShown = 1;
        PostEvent("EVENT_SPLASH_MENU_INTENT_SHOWN");
    }
    if (proceed) PostEvent("EVENT_FE_MENU_PROCEED");
}

void CSplashMenu::StartTransition(const char* target, i32 player) {
    // A player out of range, or a target this menu has no transition for, leaves the menu where it
    // is.
    if (player < 0 || player >= i32(kMenuPlayers)) return;
    const HashName name(target);
    SMenuReference* record = FindTransition(name);
    if (!record) return;
    record->push = 0;
    SetPendingTransition(player, name);
}

// False when there is no owner, no such menu, or a menu that cannot hold the text; the cast of a
// null menu stays null. Without a game the language falls back to English.
bool CSplashMenu::FillAgreementMenu(const char* menuName) {
    CMenu* menu = owner ? owner->FindMenu(HashName(menuName)) : nullptr;
    auto* holder = dynamic_cast<IEulaTextHolder*>(menu);
    if (!holder) return false;
    const CGame* game = CGame::GetInstance();
    const u32 language = Language::FromCode(game ? game->GetLanguageCode() : "en");
    m_tEula.ApplyTo(*holder, language, i32(CGameLanguage::GetPlatformKind()));
    return true;
}

// A state machine that takes at most one step per call. A finished player on an external display
// who has not accepted the agreement goes from idle to downloading, to downloaded once the text is
// parsed, and on the next call to StandaloneEULAMenu: three calls at the least.
void CSplashMenu::ChooseNextMenu(i32 player) {
    const CGame* game = CGame::GetInstance();
    const bool complete = OnboardingComplete();
    const char* target = nullptr;
    // No agreement is fetched when onboarding is complete and either the agreement is accepted or
    // no external display is active.
    if (complete && ((game && game->IsEulaAccepted()) || !ExternalDisplayActive())) {
        target = "MainMenu";
    } else {
        switch (m_uFetchState) {
            case kFetchIdle:
                if (IsPlatformSignedIn()) {
                    m_uFetchState = m_tEula.StartFetch() ? kFetchDownloading : kFetchFallback;
                } else {
                    m_uFetchState = kFetchFallback;
                }
                break;
            case kFetchFallback:
                // Reached when the platform is not signed in or the fetch did not start or failed;
                // the player moves on without the fetched text.
                target = complete ? "MainMenu" : "OnboardingHandednessMenu";
                PostEvent("EVENT_SPINNER_HIDE_REQUESTED");
                break;
            case kFetchDownloading: {
                const u32 state = m_tEula.GetState();
                if (state == CEulaDocument::kFailed) m_uFetchState = kFetchFallback;
                else if (state == CEulaDocument::kParsed) m_uFetchState = kFetchDownloaded;
                break;
            }
            case kFetchDownloaded:
                PostEvent("EVENT_SPINNER_HIDE_REQUESTED");
                if (!complete) {
                    // The text goes into the agreement menu while the transition leads to the
                    // handedness menu, so it is in place before the player leaves here. If it
                    // cannot be filled, the target stays null and the next call tries again.
                    if (FillAgreementMenu("OnboardingEULAMenu")) target = "OnboardingHandednessMenu";
                } else if (FillAgreementMenu("StandaloneEULAMenu")) {
                    target = "StandaloneEULAMenu";
                }
                break;
            default: break;
        }
    }
    if (target) StartTransition(target, player);
}

ENGINE_REGISTER_TYPE(CSplashMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CSplashMenu>, &DeclareNoFields);
