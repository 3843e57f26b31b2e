/*
 * Runs two kinds of screen shown ahead of the main menu, both of which leave by setting a pending
 * transition for the player. The best-experience screen restarts a stopwatch on entry and moves on
 * when its time is up, when an option is selected or when the config skips such screens. The
 * pairing page resets and reconnects guitars on entry, listens for newly found ones until it is
 * left, and picks its next menu from the attached guitar, the onboarding record and the display.
 */
#include "ui/frontend/landing_menus.h"

#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "input/ble_discovery.h"
#include "input/guitar_status.h"
#include "platform/display_host.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui_background.h"
#include "ui/menus/menu_system.h"

namespace {

void DeclareBestExperienceFields(FieldList& f) { Fields::Value(f, "WaitTime", &CBestExperienceMenu::waitTime); }

ITickSource* g_pTickSource = nullptr;

constexpr const char* kGuitarFound = "EVENT_IOS_GUITAR_FOUND";

bool SkipSellScreens() {
    const CGameConfig* config = GameConfig::Get();
    return config && config->SkipSellScreens != 0;
}

// Without a discovery the pairing stays restricted: no button is offered.
bool RestrictedToPaired() {
    // A missing discovery object is treated like a set restriction, which both callers negate
    // before showing the button.
    const CBleDiscovery* discovery = CBleDiscovery::SharedInstance();
    return !discovery || discovery->GetRestrictToPairedDevices() != 0;
}


}  // namespace

ENGINE_REGISTER_TYPE(CBestExperienceMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CBestExperienceMenu>,
                     &DeclareBestExperienceFields);
ENGINE_REGISTER_TYPE(CGuitarPairingMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CGuitarPairingMenu>, &DeclareNoFields);

// ---- the stopwatch ----

void CMonotonicStopwatch::SetTickSource(ITickSource* source) { g_pTickSource = source; }

ITickSource& CMonotonicStopwatch::Source() { return g_pTickSource ? *g_pTickSource : SystemTickSource(); }

void CMonotonicStopwatch::Restart() {
    m_uLast = Source().GetTicks();
    m_fElapsed = 0.0;
    m_bStopped = false;
}

f64 CMonotonicStopwatch::Read() {
    if (m_bStopped) return m_fElapsed;
    ITickSource& source = Source();
    const u64 now = source.GetTicks();
    // With 1000 ticks a second, going from 5000 to 6500 adds 1.5 seconds. A rate of zero adds
    // nothing, which also avoids the division.
    const u64 rate = source.GetTicksPerSecond();
    // A clock that steps back adds nothing.
    if (rate && now > m_uLast) m_fElapsed += f64(now - m_uLast) / f64(rate);
    // Moved even when the clock stepped back, so that the next reading counts from the new
    // position.
    m_uLast = now;
    return m_fElapsed;
}

void CMonotonicStopwatch::Stop() {
    // The last reading has to come before the flag, because Read returns early once the watch is
    // stopped.
    Read();
    m_bStopped = true;
}

bool MoveAlongFirstTransition(CMenu& menu, i32 player) {
    if (!IsMenuPlayer(player)) return false;
    SMenuReference* first = menu.GetTransition(0);
    if (!first) return false;
    menu.SetPendingTransition(player, first->name);
    // This writes to the menu's own transition record, so the cleared push stays with it after
    // this move.
    first->push = 0;
    return true;
}

// ---- the best-experience screens ----

void CBestExperienceMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    m_stopwatch.Restart();
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(CGameUIBackgroundController::kContextEvent), EventArgNone);
}

void CBestExperienceMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    const f64 elapsed = m_stopwatch.Read();
    // An elapsed time equal to waitTime still waits. After the time is up the stopped watch keeps
    // its value, so further updates ask for the same move again; after an early selection it stays
    // below the limit and this returns.
    if (elapsed <= f64(waitTime) && !SkipSellScreens()) return;
    m_stopwatch.Stop();
    MoveAlongFirstTransition(*this, player);
}

void CBestExperienceMenu::OnOptionSelected(i32, i32 player) {
    m_stopwatch.Stop();
    MoveAlongFirstTransition(*this, player);
}

// ---- the guitar pairing page ----

CGuitarPairingMenu::~CGuitarPairingMenu() { Listen(false); }

void CGuitarPairingMenu::Listen(bool on) {
    EventManager& events = EventManager::Instance();
    if (on == m_bListening || !events.IsInitialised()) return;
    const EventDelegate delegate(this, &CGuitarPairingMenu::OnGuitarFound);
    if (on)
        events.SubscribeEx(kGuitarFound, delegate, Thread::GetCurrentId());
    else
        events.Unsubscribe(kGuitarFound, delegate);
    m_bListening = on;
}

void CGuitarPairingMenu::ShowPairingButton() {
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (flash && flash->IsMemberValid()) flash->GetMemberObject().Invoke("showGuitarPairingButton");
}

void CGuitarPairingMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    if (CGame* game = CGame::GetInstance()) game->SetFrontEndTarget(0);
    m_iPlayer = player;
    BleResetGuitarAssignments();
    BleReconnectGuitars();
    // Guitars detected before the page opened are handled here, later ones by the event that
    // Listen subscribes to.
    if (BleIsAnyUnpairedGuitarDetected() && !RestrictedToPaired()) ShowPairingButton();
    Listen(true);
}

void CGuitarPairingMenu::OnGuitarFound(u32, u32, u32, uptr value) {
    if (value == 0 && !RestrictedToPaired()) ShowPairingButton();
}

void CGuitarPairingMenu::OnExit(CMenu* toMenu, i32 player) {
    // Stopped first, so that a guitar found from here on does not call into a page being left.
    Listen(false);
    // The landing page cannot be gone back to.
    if (owner && IsMenuPlayer(player)) owner->GetStack(player).depth = 0;
    BleDisconnectPendingGuitars();
    CMenu::OnExit(toMenu, player);
}

void CGuitarPairingMenu::SetupLegend(i32 player) {
    // The short legend needs exactly one option, which also makes GetOption(0) valid to read.
    if (GetOptionCount() == 1 && GetOption(0)->id == HashName("Continue")) {
        AddLegendItem("1", "STR_CONTINUE");
        return;
    }
    CMenu::SetupLegend(player);
}

const char* CGuitarPairingMenu::ChooseNextMenu() {
    CGameData* data = CGameData::Get();
    // Without a guitar only the touch part of onboarding counts; with one, the whole record does.
    // Missing game data is taken as finished in both cases, so a guitar and an active external
    // display then lead to "MainMenu".
    if (!GuitarStatus::IsAnyAttached()) {
        const bool touchDone = !data || COnboardingProgress::IsTouchComplete(data->OnboardingRecord());
        return touchDone ? "BestWithGuitarMenu" : "OnboardingGuitarPairingMenu";
    }
    if (!data || COnboardingProgress::IsComplete(data->OnboardingRecord()))
        return DisplayHost::IsExternalDisplayActive() ? "MainMenu" : "BestWithTVMenu";
    return "OnboardingHandednessMenu";
}

void CGuitarPairingMenu::OnOptionSelected(i32, i32 player) {
    if (!IsMenuPlayer(player)) return;
    SMenuReference* record = FindTransition(HashName(ChooseNextMenu()));
    // A menu that does not define the chosen transition keeps the player on the page.
    if (!record) return;
    SetPendingTransition(player, record->name);
    record->push = 0;
}
