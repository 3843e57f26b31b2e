/*
 * Carries the timed screen, the handedness choice and the last screen of the set-up, which all
 * move on by making one of their own transitions pending for the player. The timed screen counts
 * clock ticks on each update and, once past its wait, calls OnTimerElapsed again and again; each
 * call takes one step of the agreement fetch until a transition can start. The handedness screen
 * stores the grip before it rebuilds the players. The last screen starts an online check when an
 * option is selected, polls it from Update, and picks the route in the handler that the check
 * calls on success.
 */
#include "ui/frontend/onboarding_flow_menus.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/payload/track_payloads.h"
#include "game/services/festival_access.h"
#include "game/services/game_data.h"
#include "game/services/game_features.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/menu_system.h"

namespace {
void DeclareTimedMenuFields(FieldList& f) { Fields::Value(f, "WaitTime", &COnboardingTimedMenu::waitTime); }
}  // namespace

// "Onboarding Step" comes with the base.
ENGINE_REGISTER_TYPE(COnboardingTimedMenu, &COnboardingMenu::s_TypeInfo, 0, &MakeInstance<COnboardingTimedMenu>,
                     &DeclareTimedMenuFields);
ENGINE_REGISTER_TYPE(COnboardingHandednessMenu, &COnboardingMenu::s_TypeInfo, 0,
                     &MakeInstance<COnboardingHandednessMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(COnboardingSetupCompleteMenu, &COnboardingMenu::s_TypeInfo, 0,
                     &MakeInstance<COnboardingSetupCompleteMenu>, &DeclareNoFields);

namespace {

}  // namespace

namespace OnboardingFlow {

// Looks in the menu system that owns the given menu first, and asks the front end's own system
// only when that has no such menu or there is no owner. The result can be null, so callers test
// it.
CMenu* FindFrontEndMenu(const CMenu& from, const char* name) {
    if (from.owner)
        if (CMenu* menu = from.owner->FindMenu(HashName(name))) return menu;
    CFrontEndController* frontEnd = CFrontEndController::Find();
    CMenuSystem* system = frontEnd ? frontEnd->GetMenuSystem() : nullptr;
    return system ? system->FindMenu(HashName(name)) : nullptr;
}

// The player is tested before the menu is touched, and the record before anything is made pending,
// so a false result leaves the menu as it was. The triggered mark is written on the menu's own
// record, where it stays until it is next written.
bool StartTransition(CMenu& menu, HashName target, i32 player, bool triggered) {
    if (!IsMenuPlayer(player)) return false;
    SMenuReference* record = menu.FindTransition(target);
    if (!record) return false;
    menu.SetPendingTransition(player, target);
    record->push = triggered ? 1 : 0;
    return true;
}

}  // namespace OnboardingFlow

// ---------------------------------------------------------------------------
// The timed screen.

i32 COnboardingTimedMenu::s_iRegion = 1;

// Adds the ticks since the last call as seconds: 500 ticks at a rate of 1000 per second add 0.5. A
// rate of zero adds nothing but still moves the last time on, so that stretch is not counted
// later.
void COnboardingTimedMenu::Count() {
    const u64 now = m_pTicks->GetTicks();
    const u64 rate = m_pTicks->GetTicksPerSecond();
    if (rate) m_fElapsed += f64(now - m_uLastTime) / f64(rate);
    m_uLastTime = now;
}

// Takes in the time up to now before freezing the clock. A second call returns at once, so the
// total stays put however often the elapsed branch of Update runs.
void COnboardingTimedMenu::Stop() {
    if (m_bStopped) return;
    Count();
    m_bStopped = true;
}

// The tick source is read here so that the first Count measures from entry and not from an earlier
// visit. The fetch state and the document are not reset: a screen entered again goes on from the
// state it had reached.
void COnboardingTimedMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // The plain menu entry: a timed screen shows no step counter.
    CMenu::OnEnter(fromMenu, player);
    m_uLastTime = m_pTicks->GetTicks();
    m_fElapsed = 0.0;
    m_bStopped = false;
    PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
}

void COnboardingTimedMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    if (!m_bStopped) Count();
    // Past the wait this runs on every update until the menu is left.
    if (m_fElapsed > f64(waitTime)) {
        Stop();
        OnTimerElapsed(player);
    }
}

// Selecting any option acts as if the wait were over; the index plays no part, because the way on
// is taken from option 0.
void COnboardingTimedMenu::OnOptionSelected(i32, i32 player) {
    Stop();
    OnTimerElapsed(player);
}

void COnboardingTimedMenu::StartFirstTransition(i32 player) {
    const CMenuOption* first = GetOption(0);
    if (first) OnboardingFlow::StartTransition(*this, first->transition.name, player, true);
}

// One call makes at most one state change. Signed in, for example, the first call starts the
// fetch, later calls poll it, the call that sees it parsed only moves to kFetchDownloaded, and the
// next one hands over the text and starts the transition.
void COnboardingTimedMenu::OnTimerElapsed(i32 player) {
    const CMenuOption* first = GetOption(0);
    const HashName target = first ? first->transition.name : MenuNames::kInvalid;
    const bool toEula = target == HashName(OnboardingFlow::kEulaMenu);
    CGameData* data = CGameData::Get();

    // Already agreed: straight on to where the agreement's "Accept" leads.
    if (toEula && data && IsEulaAccepted(data->EulaRecord())) {
        // The agreement menu is only read here. The pending transition is set on this menu, so
        // this menu must itself list the target of "Accept"; its record then takes over that
        // option's transition type. If the menu, the option or the record is not found, nothing is
        // made pending, and the fetch is skipped all the same.
        CMenu* eula = OnboardingFlow::FindFrontEndMenu(*this, OnboardingFlow::kEulaMenu);
        const CMenuOption* accept = eula ? eula->FindOption("Accept") : nullptr;
        if (accept) {
            if (SMenuReference* record = FindTransition(accept->transition.name)) {
                SetPendingTransition(player, accept->transition.name);
                record->push = 1;
                record->type = accept->transition.type;
            }
        }
        return;
    }

    const bool signedIn = CGameFeatures::GetLinks().IsPlatformSignedIn();
    CMenu* eulaMenu = OnboardingFlow::FindFrontEndMenu(*this, OnboardingFlow::kEulaMenu);
    // A null menu gives a null holder, and so does a menu that takes no agreement text; the steps
    // below then start the transition without handing anything over.
    auto* holder = dynamic_cast<IEulaTextHolder*>(eulaMenu);
    switch (m_uFetchState) {
        case kFetchIdle: {
            if (!signedIn) {
                m_uFetchState = kFetchFallback;
                break;
            }
            // Nothing would complete a refused fetch: go on with the
            // configured version.
            m_uFetchState = m_tDocument.StartFetch() ? kFetchDownloading : kFetchFallback;
            break;
        }
        case kFetchFallback: {
            if (holder) {
                const CGameConfig* config = GameConfig::Get();
                // The version is set before the transition starts, so the agreement screen has it
                // on entry. Without a configuration the version is 2.
                holder->SetEulaVersion(u32(config ? config->EULAVersion : 2));
            }
            StartFirstTransition(player);
            PostEvent("EVENT_SPINNER_HIDE_REQUESTED");
            break;
        }
        case kFetchDownloading: {
            const u32 state = m_tDocument.GetState();
            // Any other state leaves the fetch state alone, and the next call polls again. A
            // failure leads to the same fallback as being signed out.
            if (state == CEulaDocument::kFailed)
                m_uFetchState = kFetchFallback;
            else if (state == CEulaDocument::kParsed)
                m_uFetchState = kFetchDownloaded;
            break;
        }
        case kFetchDownloaded: {
            PostEvent("EVENT_SPINNER_HIDE_REQUESTED");
            if (holder) m_tDocument.ApplyTo(*holder, GameUtils::GetGameLanguage(), s_iRegion);
            StartFirstTransition(player);
            break;
        }
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Handedness.

void COnboardingHandednessMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    CGameData* data = CGameData::Get();
    // The option index doubles as the flip value, 0 or 1, so the order of the options matters.
    // Other indices leave the stored grip alone, yet the players are still rebuilt below.
    if (data && (index == 0 || index == 1)) data->SetLeftyFlip(0, index);
    if (CGamePlayers* players = CGamePlayers::Get()) {
        players->ResetAllPlayers();
        const u32 user = CPlayerServices::Get().GetPrimaryUser();
        players->AddPlayer(0, 1u << 1, user);
    }
}

// ---------------------------------------------------------------------------
// The set-up's end.

COnboardingSetupCompleteMenu::COnboardingSetupCompleteMenu() {
    // Bound once for the life of the menu. The check is a member, so it does not outlive the
    // object its delegate points to.
    m_tCheck.SetPassedDelegate(
        COnlineConnectionCheck::PassedFn(this, &COnboardingSetupCompleteMenu::OnOnlineCheckPassed));
}

void COnboardingSetupCompleteMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    // The passed handler takes no arguments, so the player is kept for it here, before the check
    // starts.
    m_uSelectingPlayer = u32(player);
    m_uDialogUpdates = 0;
    m_tCheck.Start(player);
}

void COnboardingSetupCompleteMenu::Update(f32 dt, i32 player) {
    COnboardingMenu::Update(dt, player);
    if (m_tCheck.HasWaitingDialog()) {
        // Counts only updates on which a dialog is waiting: five of them raise the count from 0 to
        // 5, and the sixth shows the dialog and starts again from 0. A check that has no dialog
        // waiting by then never shows one.
        if (m_uDialogUpdates >= kDialogDelayUpdates) {
            m_tCheck.ShowWaitingDialog();
            m_uDialogUpdates = 0;
        } else {
            ++m_uDialogUpdates;
        }
    }
    if (m_tCheck.IsConnecting()) m_tCheck.Poll(dt);
}

// Runs when the online check has passed, and chooses by guitar first and by the touch tutorial
// second. Only the guitar route leaves the front end; the other two make a transition pending.
void COnboardingSetupCompleteMenu::OnOnlineCheckPassed() {
    const i32 player = i32(m_uSelectingPlayer);
    CGame* game = CGame::GetInstance();
    CGameData* data = CGameData::Get();

    if (!CGameData::IsAnyBLEGuitarAttached()) {
        // Missing game data counts as a tutorial not yet done. The tutorial menu is told to go on
        // to the main menu before the transition to it starts.
        if (!data || data->m_uTouchTutorialDone == 0) {
            CMenu* tutorial = OnboardingFlow::FindFrontEndMenu(*this, OnboardingFlow::kTouchTutorialMenu);
            if (auto* next = dynamic_cast<INextMenuHolder*>(tutorial)) next->SetNextMenuName(OnboardingFlow::kMainMenu);
            OnboardingFlow::StartTransition(*this, HashName(OnboardingFlow::kTouchTutorialMenu), player, false);
        } else {
            // The set-up is marked complete only on this branch of the handler; the way through
            // the tutorial does not mark it here.
            if (data) COnboardingProgress::MarkComplete(data->OnboardingRecord());
            PostEvent("EVENT_LIVE_ONBOARDING_COMPLETE");
            OnboardingFlow::StartTransition(*this, HashName(OnboardingFlow::kMainMenu), player, false);
        }
        return;
    }

    // A guitar: the first concert set list at once.
    TakePendingGameType();
    SetPendingGameType(0);
    if (data) data->m_uRouteWord = 0;
    // The difficulty goes to the player at index 0, whichever player made the selection.
    if (CGamePlayers* players = CGamePlayers::Get())
        if (CPlayer* first = players->GetPlayerAtIndex(0)) first->SetMenuDifficulty(1);

    CEventDataSetlistSelected selected;
    selected.m_pszSetlistName.Assign(OnboardingFlow::kFirstSetlist);
    selected.m_uValue = 0;
    EventManager::Instance().Post(CEventName("EVENT_FE_SETLIST_SELECTED"), SEventArg::Payload(&selected));

    CFrontEndController::FadeOutAndExit(kFadeDuration, kFadeDelay, i32(OnboardingFlow::kExitKindSetlist));
    IFestivalManager* festivals = FestivalAccess::Get();
    // Without a festival manager both the festival and the act are set to null, so no earlier
    // choice stays behind.
    if (game) game->m_pCurrentFestival = festivals ? festivals->FindFestivalByName(OnboardingFlow::kFirstFestival) : nullptr;
    if (data) {
        data->m_pCurrentAct = festivals ? festivals->FindActByName(OnboardingFlow::kFirstSetlist) : nullptr;
        data->m_bOnboardingSetlist = true;
    }
}
