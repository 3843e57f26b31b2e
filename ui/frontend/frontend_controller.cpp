/*
 * Runs the front end through calls that load, unload and change state, through Update and Render
 * each frame, and through four subscribed events. Initialise comes before LoadFrontEnd, because it
 * fills the state stack from which the load requests "Enter"; Update and Render do nothing until
 * it has run. A state change is noted in m_iCurrentState and requested of the stack, which Update
 * advances. LoadFrontEnd and UnloadFrontEnd pair up around the menu system, its click input and
 * its registration with the game UI.
 */
#include "ui/frontend/frontend_controller.h"

#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/type/field_descriptor.h"
#include "core/type/kept_types.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "render/fade/screen_fade.h"
#include "storage/localisation.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/achievements_menus.h"
#include "ui/frontend/calibration_menus.h"
#include "ui/frontend/concert_select_menus.h"
#include "ui/frontend/difficulty_menus.h"
#include "ui/frontend/eula_menus.h"
#include "ui/frontend/festival_guide_menu.h"
#include "ui/frontend/festival_menus.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/game_center_menu.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/landing_menus.h"
#include "ui/frontend/main_menu.h"
#include "ui/frontend/onboarding_flow_menus.h"
#include "ui/frontend/onboarding_menu.h"
#include "ui/frontend/onboarding_settings_menus.h"
#include "ui/frontend/options_menu.h"
#include "ui/frontend/player_setup_menus.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/frontend/qblive_popup_menu.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/frontend/quick_pick_menus.h"
#include "ui/frontend/search_for_guitars_menu.h"
#include "ui/frontend/song_preview_timer.h"
#include "ui/frontend/splash_menu.h"
#include "ui/frontend/touch_tutorial_menu.h"
#include "ui/game/game_host_standin.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <cstring>

ENGINE_REGISTER_TYPE(CEventDataNetworkQualityChanged, nullptr, 0, &MakeInstance<CEventDataNetworkQualityChanged>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CEventDataPrimaryGuitarNotification, nullptr, 0,
                     &MakeInstance<CEventDataPrimaryGuitarNotification>, &DeclareNoFields);

namespace {
CFrontEndController* g_pController = nullptr;

void PostText(const char* event, const char* text) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    // The extra byte carries the terminating zero, so the block reads as a C string: the 25
    // characters of "STR_CONNECTED_TO_WIFI_MSG" go out as 26 bytes. The text must not be null.
    events.Post(CEventName(event), SEventArg::Copied(kEventArgBlock, text, u32(std::strlen(text) + 1)));
}
}  // namespace

CFrontEndController& CFrontEndController::Get() {
    if (!g_pController) g_pController = new CFrontEndController();
    return *g_pController;
}
CFrontEndController* CFrontEndController::Find() { return g_pController; }
void CFrontEndController::Destroy() {
    delete g_pController;
    g_pController = nullptr;
}

CFrontEndController::CFrontEndController() {
    // A controller made directly (a test's) is the one the states reach.
    if (!g_pController) g_pController = this;
}

CFrontEndController::~CFrontEndController() {
    Shutdown();
    // Held records outlive Shutdown, and so a restart through Initialise; they are deleted only
    // here.
    for (u32 i = 0; i < m_uProgrammeRecords; ++i) delete m_apProgrammeRecords[i];
    m_uProgrammeRecords = 0;
    if (g_pController == this) g_pController = nullptr;
}

CGameUI* CFrontEndController::GameUI() { return FindGameUIContainer(); }
CGame* CFrontEndController::Game() { return CGame::GetInstance(); }

CGame* CFrontEndController::CurrentGame() {
    CFrontEndController* controller = Find();
    CGame* game = controller ? controller->Game() : nullptr;
    return game ? game : CGame::GetInstance();
}

// Falls back to the key itself, so a menu shows the key rather than nothing. The string tables are
// asked only when there is no game; a game that returns null leads straight to the key, and the
// result is then the caller's own pointer.
const char* CFrontEndController::Translate(const char* key) {
    CGame* game = CurrentGame();
    const char* text = game ? game->Translate(key)
                            : CLocalisation::Exists() ? CPlayerServices::Get().Translate(key) : nullptr;
    return text ? text : key;
}

bool CFrontEndController::IsExternalDisplayActive() {
    const SPlatformShell& shell = Platform::GetShell();
    return shell.isExternalDisplayActive && shell.isExternalDisplayActive();
}

i32 CFrontEndController::GetUserInterfaceIdiom() {
    const SPlatformShell& shell = Platform::GetShell();
    return shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0;
}

void CFrontEndController::Initialise() {
    // A restart sets up again what the last run left.
    if (m_bInitialised) Shutdown();
    // Shutdown deletes the states without clearing the stack, so old entries go before new states
    // are inserted under the same names.
    m_stack.Clear();
    for (i32 i = 0; i < kStateCount; ++i) {
        m_apStates[i] = FrontEndStates::CreateState(i);
        m_stack.Insert(kStateNames[i], m_apStates[i]);
    }
    m_bInitialised = true;
    if (!m_pParticles) m_pParticles = new CFEParticleScene(kParticleFieldOfView, kParticleNear, kParticleFar);
    m_pParticles->Initialise();
    Subscribe(true);
}

void CFrontEndController::DestroyStates() {
    for (CFrontEndState*& s : m_apStates) {
        delete s;
        s = nullptr;
    }
}

// The order matters. The menu system goes first, while m_bInitialised still lets "Inactive" be
// requested; the stack then exits its states while they exist, and only afterwards are they
// deleted. State code run by ExitAll therefore finds GetMenuSystem() null.
void CFrontEndController::Shutdown() {
    UnloadFrontEnd();
    if (m_bInitialised) m_stack.ExitAll();
    m_bInitialised = false;
    DestroyStates();
    delete m_pParticles;
    m_pParticles = nullptr;
    Subscribe(false);
}

// An external display outranks the idiom: (true, 1) gives the console file, (false, 1) the tablet
// file, and an idiom other than 0 or 1 the general one.
const char* CFrontEndController::ChooseDefinitionFile(bool externalDisplay, i32 idiom) {
    if (externalDisplay) return "UI_Console/FrontEnd/Frontend.xml";
    if (idiom == 0) return "UI_Phone/FrontEnd/Frontend.xml";
    if (idiom == 1) return "UI_Tablet/FrontEnd/Frontend.xml";
    return "UI/FrontEnd/Frontend.xml";
}

namespace {
// The classes the front end's menu files make by name. The engine's
// libraries are static, so a class no code names would be left out of the
// program.
const CTypeInfo* const kMenuFileClasses[] = {
    &CQBLiveSerialisableMenu::s_TypeInfo,       &CQBLiveSerialisableMenuOption::s_TypeInfo,
    &CQBLivePopupMenuOption::s_TypeInfo,        &CQBLiveMenuOption::s_TypeInfo,
    &CScaleformStandardDialogOption::s_TypeInfo, &CToggleDialogOption::s_TypeInfo,
    &CDropDownDialogOption::s_TypeInfo,         &CSplashMenu::s_TypeInfo,
    &CSearchForGuitarsMenu::s_TypeInfo,         &CGuitarPairingMenu::s_TypeInfo,
    &CBestExperienceMenu::s_TypeInfo,           &CMainMenu::s_TypeInfo,
    &COnboardingMenu::s_TypeInfo,               &COnboardingTimedMenu::s_TypeInfo,
    &COnboardingHandednessMenu::s_TypeInfo,     &COnboardingSetupCompleteMenu::s_TypeInfo,
    &COnboardingEULAMenu::s_TypeInfo,           &CStandaloneEULAMenu::s_TypeInfo,
    &COnboardingAudioCalibrationMenu::s_TypeInfo, &COnboardingScreenBrightnessMenu::s_TypeInfo,
    &COnboardingScreenDimensionsMenu::s_TypeInfo, &COnboardingSoundSettingsMenu::s_TypeInfo,
    &CCalibrationMenu::s_TypeInfo,              &CAudioOptionsMenu::s_TypeInfo,
    &COptionsMenu::s_TypeInfo,                  &CTouchTutorialMenu::s_TypeInfo,
    &CTouchTutorialStep::s_TypeInfo,            &CViredArozazMenu::s_TypeInfo,
    &CFestivalIntroMenu::s_TypeInfo,            &CFestivalMenu::s_TypeInfo,
    &CShowcaseMenu::s_TypeInfo,                 &CTrackSelectMenu::s_TypeInfo,
    &CSoloSelectMenu::s_TypeInfo,               &CDifficultyMenu::s_TypeInfo,
    &CGalleryMenu::s_TypeInfo,                  &CGalleryImageMenu::s_TypeInfo,
    &CPlayerSetupMenu::s_TypeInfo,              &CPlayerSetupDifficultyMenu::s_TypeInfo,
    &CQuickPlayPlaylistMenu::s_TypeInfo,        &CSongPreviewTimer::s_TypeInfo,
    &CAchievementsMenu::s_TypeInfo,             &CCreditsMenu::s_TypeInfo,
    &CFestivalBandSelectMenu::s_TypeInfo,       &CFestivalSetlistMenu::s_TypeInfo,
    &CFestivalBandOption::s_TypeInfo,
    &CFestivalGuideMenu::s_TypeInfo,            &CExtrasMenu::s_TypeInfo,
    &CTutorialHandednessMenu::s_TypeInfo,       &CQLSetlistsMenu::s_TypeInfo,
    &CGLSetlistsMenu::s_TypeInfo,               &CAboutToLeaveMenu::s_TypeInfo,
    &CGameCenterInformationMenu::s_TypeInfo,    &CQuickPickMenu::s_TypeInfo,
    &CQuickPickGameModeMenu::s_TypeInfo,       &CUIParticleSystemInstance::s_TypeInfo,
};
}  // namespace

void CFrontEndController::LoadFrontEnd() {
    // Loaded again (the mode started twice): the old system goes first.
    if (m_pMenuSystem) UnloadFrontEnd();
    const char* file = ChooseDefinitionFile(IsExternalDisplayActive(), GetUserInterfaceIdiom());
    // A class the files need that is not in the type map makes no menu.
    KeptTypes::Check(kMenuFileClasses, kMenuSystemName, file);
    m_pMenuSystem = CMenuSystem::LoadFromFile(file);
    // Without a menu system the load stops here: nothing is registered, the state and selected
    // names keep their values, and GetMenuSystem() stays null, which callers have to allow for.
    if (!m_pMenuSystem) return;
    m_pMenuSystem->AddInputSource(&m_menuInput);
    m_pMenuSystem->GetStack(0).port = CMenuStack::kPortAll;
    m_pOptionClick = new CFlashOptionClickInput();
    m_pMenuSystem->AddInputSource(m_pOptionClick);
    if (CGameUI* ui = GameUI()) {
        ui->RegisterMenuSystem(kMenuSystemName, m_pMenuSystem);
        // Looks the name up again instead of assuming success. If another system holds the name,
        // the flag is false and UnloadFrontEnd leaves that entry alone.
        m_bRegistered = ui->GetMenuSystem(kMenuSystemName) == m_pMenuSystem;
    }
    if (CGame* game = Game()) game->SetFrontEndTarget(0);
    m_iCurrentState = kEnter;
    QueueChange(kStateNames[kEnter]);
    m_szSetlistName.Assign("");
    m_szTrackName.Assign("");
}

// Also runs with nothing loaded, for one from Shutdown; the deletes then act on null. "Inactive"
// is requested only after Initialise, when the stack has states to change to.
void CFrontEndController::UnloadFrontEnd() {
    m_iCurrentState = kInactive;
    if (m_bInitialised) QueueChange(kStateNames[kInactive]);
    // Only its own registration goes: another system may hold the name.
    if (CGameUI* ui = m_bRegistered ? GameUI() : nullptr; ui && ui->GetMenuSystem(kMenuSystemName) == m_pMenuSystem)
        ui->UnregisterMenuSystem(kMenuSystemName);
    m_bRegistered = false;
    // The menu system was given the click input by pointer, so it is deleted before that input.
    delete m_pMenuSystem;
    m_pMenuSystem = nullptr;
    delete m_pOptionClick;
    m_pOptionClick = nullptr;
}

// The exit is requested as the fade starts, not when it ends. Find is used so that no controller
// is created just to leave; without one the screen still fades but no state changes. The exit kind
// is stored before the request, so it is in place when "Exit" is entered.
void CFrontEndController::FadeOutAndExit(f32 fadeSeconds, f32 fadeDelay, i32 exitKind) {
    if (CScreenFade* fade = CScreenFade::GetInstance()) {
        const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        fade->FadeOut(fadeSeconds, black, fadeDelay, false);
    }
    CFrontEndController* controller = Find();
    if (!controller) return;
    if (exitKind >= 0) controller->SetExitKind(u32(exitKind));
    controller->SetState(kExit);
}

void CFrontEndController::SetState(i32 stateIndex) {
    // Indices outside 0 to 3 are ignored, so -1 and 4 both leave the current state and the stack
    // untouched.
    if (stateIndex < 0 || stateIndex >= kStateCount) return;
    m_iCurrentState = stateIndex;
    QueueChange(kStateNames[stateIndex]);
}

void CFrontEndController::QueueChange(const char* name) { m_stack.Request(CUIStateStack::kChange, name); }

void CFrontEndController::Update(f32 deltaSeconds) {
    if (!m_bInitialised) return;
    m_stack.Update(deltaSeconds);
    // Runs after the stack's own update, so it works on the stack as this frame leaves it. Indices
    // go from high to low: a depth of 2 gives 1, then 0. The test compares before it decrements,
    // so a depth of 0 never enters the loop with a wrapped index.
    for (u32 i = m_stack.GetDepth(); i-- > 0;)
        if (CFrontEndState* s = m_stack.GetState(i)) s->Update(deltaSeconds);
    if (m_pParticles) {
        const CGameConfig* config = GameConfig::Get();
        const f32 multiplier = config ? config->TimeMultiplier : 1.0f;
        // Only the last value varies between frames: the frame time scaled by the configuration,
        // so 0.02 seconds with a multiplier of 0.5 gives 0.01. Without a configuration the frame
        // time passes unscaled.
        const f32 fog[4] = {1.0f, 220.0f, 1.0f / 60.0f, multiplier * deltaSeconds};
        m_pParticles->SetFog(fog);
    }
}

void CFrontEndController::Render() {
    if (m_bInitialised)
        for (u32 i = m_stack.GetDepth(); i-- > 0;)
            if (CFrontEndState* s = m_stack.GetState(i)) s->Render();
}

bool CFrontEndController::ShouldShowWallet() {
    CGameUI* ui = GameUI();
    return ui && ui->ShouldShowWallet();
}

// Ownership passes whatever the result: with four held, a fifth record is deleted at once, so the
// caller must not touch its pointer after false. Null is refused and takes no slot.
bool CFrontEndController::AddProgrammeRecord(CFrontEndProgrammeRecord* record) {
    if (!record) return false;
    if (m_uProgrammeRecords >= kMaxProgrammeRecords) {
        delete record;
        return false;
    }
    m_apProgrammeRecords[m_uProgrammeRecords++] = record;
    return true;
}

// ---- events ----

void CFrontEndController::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // Repeating a call adds no handler twice. While the event manager is not initialised the flag
    // stays unchanged, so a later call can still do the work.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    static const TEventHandlerRow<CFrontEndController> kHandlers[] = {
        {"EVENT_FE_SETLIST_SELECTED", &CFrontEndController::OnSetlistSelected},
        {"EVENT_FE_TRACK_SELECTED", &CFrontEndController::OnTrackSelected},
        {"EVENT_NETWORK_QUALITY_CHANGED", &CFrontEndController::OnNetworkQualityChanged},
        {"EVENT_PRIMARY_GUITAR_NOTIFICATION_REQUIRED", &CFrontEndController::OnPrimaryGuitarNotification},
    };
    SubscribeRows(events, this, kHandlers, on);
    m_bSubscribed = on;
}

// A set list and a track exclude each other: this handler and OnTrackSelected each store their own
// name and empty the other's, so the latest event decides.
void CFrontEndController::OnSetlistSelected(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataSetlistSelected>(kind, value);
    if (!e) return;
    m_szSetlistName.Assign(e->m_pszSetlistName.c_str());
    m_uSetlistId = e->m_uSetlistID;
    m_szTrackName.Assign("");
}

void CFrontEndController::OnTrackSelected(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataTrackSelected>(kind, value);
    if (!e) return;
    m_szTrackName.Assign(e->m_pszTrackName.c_str());
    m_szSetlistName.Assign("");
    m_uSetlistId = 0;
}

void CFrontEndController::OnNetworkQualityChanged(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataNetworkQualityChanged>(kind, value);
    // Messages are posted only while the state is "Inactive". Quality counts for types 3, 4 and 6
    // alone: type 4 with quality 3 posts the good message, with quality 2 the bad one. Types 2 and
    // 5 post the same message at any quality.
    if (!e || m_iCurrentState != kInactive) return;
    switch (e->m_iConnectionType) {
        case 3:
        case 4:
        case 6:
            PostText("EVENT_NETWORK_QUALITY",
                     e->m_iSignalQuality > 2 ? "STR_CONNECTED_TO_WWAN_MSG" : "STR_CONNECTED_TO_WWAN_BAD_MSG");
            break;
        case 2:
        case 5:
            PostText("EVENT_NETWORK_QUALITY", "STR_CONNECTED_TO_WIFI_MSG");
            break;
        default:
            break;
    }
}

// Zero lets the next notification through; until then OnPrimaryGuitarNotification drops new ones.
void CFrontEndController::SWarning::OnClosed(CDialogRequest*, u32) { dialog = 0; }

void CFrontEndController::OnPrimaryGuitarNotification(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataPrimaryGuitarNotification>(kind, value);
    if (!e || m_warning.dialog != 0) return;
    CDialogRequest request;
    request.title.Assign("STR_WARNING");
    if (e->m_iReason == 1)
        request.message.Assign("STR_GUITAR_CONTROLLER_REGISTERED_WITH_PRIMARY_USER_HAS_BEEN_DISCONNECTED");
    else if (e->m_iReason == 2)
        request.message.Assign("STR_GUITAR_CONTROLLER_REGISTERED_WITH_PRIMARY_USER_IS_INACTIVE");
    else
        request.message.Assign("");
    request.panel.Assign("GenericDialog");
    request.player = 0;
    // Port 0 stands unless the primary user's player is found, which needs a game, the player list
    // and a primary user.
    request.port = 0;
    CGame* game = Game();
    CGamePlayers* players = CGamePlayers::Get();
    if (game && players && game->HasPrimaryUser())
        if (CPlayer* local = players->FindPlayerByUserID(game->GetPrimaryUserHandle())) request.port = local->GetInputPort();
    request.AddOptionById(1);
    request.defaultOption = 1;
    request.priority = kWarningPriority;
    request.resultCallback = DialogResultFn(&m_warning, &SWarning::OnClosed);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* shown = dialogs.ShowDialog(request);
    // The ticket doubles as the "already showing" flag. If no dialog was made it stays 0, so the
    // next notification tries again.
    m_warning.dialog = shown ? dialogs.GetTicket(shown) : 0;
}
