/*
 * Turns the player's choice in the root menu into route state, a pending game type and an event or
 * menu transition that other parts of the front end act on. OnEnter clears what an earlier route
 * left behind, Update runs the first-visit gate and the input timer, and HandleInput and
 * OnOptionSelected obey both. The route and game type are written before the event is posted, so a
 * receiver finds them in place. Game data, players, hooks, Flash and the event manager may each be
 * absent; the code tests for them at every use.
 */
#include "ui/frontend/main_menu.h"

#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "core/user/user_profile_registry.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "input/guitar_status.h"
#include "render/fade/screen_fade.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/game_ui_background.h"
#include "ui/menus/menu_system.h"

using FlashKit::Value;

ENGINE_REGISTER_TYPE(CMainMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CMainMenu>, &DeclareNoFields);

namespace {

constexpr const char* kMicrophoneInfo = "EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO";
// The concert mode's service in the kill switch.
constexpr u32 kConcertService = 7;

// An event posted while the event manager is not initialised is dropped, not queued for later.
void Post(const char* name, const SEventArg& arg = EventArgNone) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), arg);
}

bool GuitarAttached() { return GuitarStatus::IsAnyAttached(); }

// Missing game data counts as complete, so the menu then acts on choices normally and does not
// send the player to onboarding.
bool OnboardingComplete() {
    CGameData* data = CGameData::Get();
    return !data || COnboardingProgress::IsComplete(data->OnboardingRecord());
}

bool ConcertServiceAvailable() {
    // Without the kill switch nothing is switched off.
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    return !hooks || hooks->IsServiceAvailable(kConcertService);
}

bool PrimaryUserSignedIn() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    if (user == CPlayerServices::kNoUser) return false;
    const SUserProfileEntry* entry = UserProfileRegistry::Get().FindById(user);
    return entry && entry->m_bSignedIn;
}

void SetCanBackout(bool can) {
    if (IGameSessionHooks* hooks = GameHost::GetSessionHooks()) hooks->SetCanBackout(can);
}

// The complement is computed as an int, hence the cast back to u8; the other flag bits keep their
// values.
void SetAvailable(CMenuOption* option, bool available) {
    if (available)
        option->flags |= CMenuOption::kAvailable;
    else
        option->flags &= u8(~CMenuOption::kAvailable);
}

// OnOptionSelected has just cleared m_uDirectSetlist, so the 1 set here holds for this choice and
// must be written after that reset. The payload is a local whose address goes into the event, so
// it is valid only until this function returns.
void SelectSetlist(const char* name) {
    SetPendingGameType(0);
    if (CGameData* data = CGameData::Get()) {
        data->m_uRouteWord = 0;
        data->GetFrontEndRoute().m_uDirectSetlist = 1;
    }
    CEventDataSetlistSelected payload;
    payload.m_pszSetlistName.Assign(name);
    Post("EVENT_FE_SETLIST_SELECTED", SEventArg::Payload(&payload));
}

}  // namespace

bool CMainMenu::IsFirstVisitDone() {
    CGameData* data = CGameData::Get();
    return !data || COnboardingProgress::IsStepComplete(data->GetMainMenuOnboardingStep());
}

// The destructor unsubscribes with the same event name and delegate; change the two together, or
// the event manager keeps a delegate to a destroyed menu.
CMainMenu::CMainMenu() {
    m_microphone.SetPublishName(kMicrophoneInfo);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Subscribe(kMicrophoneInfo, EventDelegate(this, &CMainMenu::OnMicrophone));
}

CMainMenu::~CMainMenu() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Unsubscribe(kMicrophoneInfo, EventDelegate(this, &CMainMenu::OnMicrophone));
    m_firstTime = Value();
}

void CMainMenu::OnMicrophone(u32 context, u32 kind, u32 reserved, uptr value) {
    m_microphone.Receive(context, kind, reserved, value);
}

// Null when there is no render data, when it is of another type, or when its Flash member is not
// valid. Callers ask again at each use and do not keep the pointer.
CMenuScaleformData* CMainMenu::LiveFlash() const {
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    return flash && flash->IsMemberValid() ? flash : nullptr;
}

// A player index outside the menu's range or an unknown transition name leaves everything
// unchanged. Without normal the record keeps the type it already has.
void CMainMenu::StartTransition(const char* name, i32 player, bool normal) {
    if (player < 0 || u32(player) >= kMenuPlayers) return;
    SMenuReference* record = FindTransition(HashName(name));
    if (!record) return;
    SetPendingTransition(player, record->name);
    record->push = 1;
    if (normal) record->type = SMenuReference::kNormal;
}

void CMainMenu::UpdateOptions(i32 player) {
    const CGameConfig* config = GameConfig::Get();
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* option = GetOption(i);
        if (option->id == HashName("QBTV")) {
            // A missing config makes this option unavailable, the opposite of the concert option,
            // which stays available without hooks. The scan stops here, so the concert option gets
            // its flag only if it stands earlier in the list.
            SetAvailable(option, config && config->EnableQBTV == 1);
            break;
        }
        if (option->id == HashName("ViredArozaz")) SetAvailable(option, ConcertServiceAvailable());
    }
    CMenu::UpdateOptions(player);
}

void CMainMenu::SetupLegend(i32) {
    // During the first visit the legend stays empty; Update calls this again once the visit is
    // over.
    if (!IsFirstVisitOver()) return;
    AddLegendItem("Header_Guitar", "");
    AddLegendItem("Header_Connect", "");
    AddLegendItem("Header_Options", "");
    AddLegendItem("1", "STR_SELECT");
    AddLegendItem("3", "STR_OPTIONS");
}

void CMainMenu::CreateRenderMember() {
    CMenu::CreateRenderMember();
    if (CMenuScaleformData* flash = LiveFlash()) flash->SetMember("isFirstTime", Value(!IsFirstVisitOver()));
}

void CMainMenu::OnEnter(CMenu* fromMenu, i32 player) {
    SetMainMenuActive(true);
    SetCanBackout(true);
    // A negative timer means no block, so one left from the last selection does not carry over
    // into this visit.
    m_fInputBlock = -1.0f;
    CMenu::OnEnter(fromMenu, player);

    CGame* game = CGame::GetInstance();
    CGameData* data = CGameData::Get();
    if (game) game->m_pCurrentFestival = nullptr;
    if (data) {
        data->m_pCurrentAct = nullptr;
        data->m_bOnboardingSetlist = false;
    }

    if (!IsFirstVisitOver()) {
        CMenuEnteredEventData payload(owner, this, player, id.c_str());
        Post("EVENT_FE_MENU_MAINMENU_FIRSTBOOT", SEventArg::Payload(&payload));
    }
    if (CGamePlayers* players = CGamePlayers::Get()) players->ResetPlayer(1);

    if (owner) {
        // Back from the main menu leads nowhere.
        CMenuStack& stack = owner->GetStack(0);
        stack.depth = 0;
        stack.port = -1;
    }
    if (data) data->GetFrontEndRoute().m_uDynamicMusic = 0;
    if (game) game->SetFrontEndTarget(0);

    UpdateOptions(0);
    Post(CGameUIBackgroundController::kContextEvent);
    if (CMenuScaleformData* flash = LiveFlash()) {
        const Value off(false);
        flash->GetMemberObject().Invoke("showSystemNoticeMessage", nullptr, &off, 1);
    }
    // The fade-in starts only if a fade is running or has finished; otherwise the screen is left
    // as it is.
    if (CScreenFade* fade = CScreenFade::GetInstance(); fade && (fade->IsFading() || fade->IsFinished())) {
        const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        fade->FadeIn(0.3f, black, 0.0f, false);
    }
    if (game && IsGameCenterSignInAllowed()) game->EnableOnlineAutoConnect();
}

void CMainMenu::OnExit(CMenu* toMenu, i32 player) {
    CGame* game = CGame::GetInstance();
    // With a display switch pending the main menu stays marked active through the exit.
    if (!game || !game->m_bDisplaySwitchPending) SetMainMenuActive(false);
    SetCanBackout(false);
    CMenu::OnExit(toMenu, player);
}

void CMainMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    if (!IsFirstVisitOver()) {
        if (CMenuScaleformData* flash = LiveFlash()) {
            Value v;
            if (flash->GetMember("m_firstTimeAnimComplete", &v)) m_firstTime = v;
        }
        // The stored value starts as null, so without a live movie, or when the member cannot be
        // read, the first visit ends at once and input is not locked for good. A boolean false
        // keeps waiting, true ends the wait, and a value of another type waits too.
        const bool done = m_firstTime.IsUndefined() || m_firstTime.IsNull() ||
                          (m_firstTime.GetType() == FlashKit::VT_Boolean && m_firstTime.GetBool());
        if (done) {
            Post("EVENT_LIVE_MAIN_MENU_ONBOARDING_COMPLETE");
            // Once only, even when the record cannot keep it yet.
            m_bFirstVisitEnded = true;
            if (CGameData* data = CGameData::Get()) COnboardingProgress::MarkStepComplete(data->GetMainMenuOnboardingStep());
            // SetupLegend adds nothing while the first visit is open, so the flag set above has to
            // come first.
            ClearLegend();
            SetupLegend(player);
            ActivateHeaderAndLegend(player);
        }
    }
    // With a block of 1.0 and a dt of 0.25 the timer goes 0.75, 0.5, 0.25, 0; input passes again
    // at 0, since HandleInput tests for more than zero.
    if (m_fInputBlock > 0.0f) m_fInputBlock -= dt;
}

void CMainMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input) return;
    // The code is blanked instead of returning early, so the base handler still runs. The change
    // is made in the caller's own struct, and the options test below reads the code after the base
    // has had it.
    if (!IsFirstVisitOver() || m_fInputBlock > 0.0f) input->code = SMenuInput::kNone;
    CMenu::HandleInput(input, player, touch);
    if (input->code == kOptionsCode) StartTransition("Options", player, true);
}

void CMainMenu::OnOptionSelected(i32 index, i32 player) {
    // This path returns before the base handler and the resets below, so an unfinished onboarding
    // leaves players, route and pending game type untouched.
    if (!OnboardingComplete()) {
        m_fInputBlock = m_fInputBlockDuration;
        CFrontEndController* controller = CFrontEndController::Find();
        // The controller's menu system is preferred, and the menu's owner serves when there is
        // none.
        CMenuSystem* system = controller && controller->GetMenuSystem() ? controller->GetMenuSystem() : owner;
        if (system)
            system->GoToMenu(GuitarAttached() ? "OnboardingHandednessMenu" : "OnboardingGuitarPairingMenu", 0);
        return;
    }
    CMenu::OnOptionSelected(index, player);
    if (CGamePlayers* players = CGamePlayers::Get()) players->ResetAllPlayers();
    CGameData* data = CGameData::Get();
    if (data) {
        // These resets must precede the branches below, because SelectSetlist sets the direct flag
        // again for its own choice.
        data->GetFrontEndRoute().m_uRouteSub = 0;
        data->GetFrontEndRoute().m_uDirectSetlist = 0;
    }
    TakePendingGameType();

    // A negative index, or one without an option, gives the invalid name; the input block at the
    // end still starts.
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    const HashName chosen = option ? option->id : MenuNames::kInvalid;
    if (chosen == HashName("ViredArozaz")) {
        SetPendingGameType(0);
        if (data) data->m_uRouteWord = 0;
        Post("EVENT_UI_QBLIVE_MENU_OPTION_SELECTED");
    } else if (chosen == HashName("PilotShoot")) {
        SelectSetlist("Festival1_SupportAct1");
    } else if (chosen == HashName("Handheld")) {
        SelectSetlist("Handheld_Video_Test");
    } else if (chosen == HashName("QBTV")) {
        if (PrimaryUserSignedIn()) {
            // Touch play starts the channel mode at Easy at least.
            if (data && data->IsTouchGuitar() && CPlayerServices::Get().GetSavedDifficulty(0) == 0)
                CPlayerServices::Get().SetSavedDifficulty(0, 1);
            Post("EVENT_UI_QBTV_MENU_OPTION_SELECTED");
        } else {
            // Passing false leaves the transition's own type alone, unlike the Options transition,
            // which is forced to normal.
            StartTransition("GameCenterInformationMenu", player, false);
        }
    }
    m_fInputBlock = m_fInputBlockDuration;
}

void CMainMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenu::OnOptionHighlighted(index, player, touch);
    if (!postEvents) return;
    // These tests go by position, not by option name, so reordering the menu's options changes
    // which rollover event is posted.
    if (index == 1) Post("EVENT_FE_MENU_MAINMENU_ROLLOVER_TV");
    if (index == 0) Post("EVENT_FE_MENU_MAINMENU_ROLLOVER_LIVE");
}
