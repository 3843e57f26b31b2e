/*
 * Turns buttons, touches and an event into one pending input code for a menu or dialog. The button
 * source reads the control map of the player on the given port whenever it is polled; the
 * onboarding source ignores polling and takes its code from a subscribed event. Both leave the
 * result in pending.
 */
#include "ui/frontend/frontend_menu_input.h"

#include "core/event/event_manager.h"
#include "game/front/player_setup.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "input/feature_set.h"

#include <atomic>

namespace {
std::atomic<CFrontEndMenuInput::TouchPassFn> g_touchPass{nullptr};

constexpr const char* kOnboardingInputEvent = "EVENT_ONBOARDING_UI_INPUT_REQUESTED";

bool PressedThisFrame(const CFeatureSet& map, u32 entry) {
    const SButton* b = map.m_aButtons.Get(entry);
    return b && b->IsPressed();
}
}  // namespace

// Row order is priority: Poll stops at the first pressed entry, so select wins over back when both
// are pressed in one frame.
const CFrontEndMenuInput::SEntry CFrontEndMenuInput::kEntryCodes[kEntries] = {
    {0, 0, SMenuInput::kPrevious},
    {1, 1, SMenuInput::kNext},
    {2, 2, SMenuInput::kSecondaryPrevious},
    {3, 3, SMenuInput::kSecondaryNext},
    {4, 7, SMenuInput::kSelect},
    {5, 8, SMenuInput::kBack},
    {6, 9, 15},
    {10, 10, 16},
};

void CFrontEndMenuInput::SetTouchPass(TouchPassFn pass) { g_touchPass.store(pass); }

void CFrontEndMenuInput::Poll(i32 port, IMenuRenderData* renderData) {
    const CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* player = players ? players->FindPlayerByInputPort(port) : nullptr;
    const i32 found = player ? player->GetPlayerIndex() : -1;
    // A port without a player falls back to the control map and handedness of index 0.
    const u32 index = found >= 0 ? u32(found) : 0u;

    const CPlayerSetupState* setup = CPlayerSetupState::Get();
    const CFeatureSet* map = setup ? setup->GetUIControlMap(index) : nullptr;
    const bool lefty = CPlayerServices::Get().IsLeftyFlipActive(index) != 0;

    // No platform processor blocks input in this system.
    const CGame* game = CGame::GetInstance();
    // Returning here skips the touch pass as well, and pending keeps its value. Having no game at
    // all does not stop the poll; only a game without focus does.
    if (!map || (game && !game->HasFocus())) return;

    if (const TouchPassFn pass = g_touchPass.load()) pass(pending, renderData, port);

    // Runs after the touch pass, so a pressed button replaces any code that touch left.
    for (const SEntry& e : kEntryCodes) {
        if (!PressedThisFrame(*map, lefty ? e.lefty : e.right)) continue;
        pending.code = e.code;
        return;
    }
    // The platform's own back button would give code 8 here; this system
    // has none, so the touch pass's code stands.
}

void CFrontEndMenuInput::InstallAsDialogInputSource() {
    IDialogInputSource::SetMaker([]() -> IDialogInputSource* { return new CFrontEndMenuInput(); });
}

// ---------------------------------------------------------------- onboarding

COnboardingMenuInput::COnboardingMenuInput() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bSubscribed =
            events.Subscribe(kOnboardingInputEvent, EventDelegate(this, &COnboardingMenuInput::OnInputRequested));
}

COnboardingMenuInput::~COnboardingMenuInput() {
    // Undoes only a subscription the constructor obtained, and names the same object and method so
    // that the delegate matches.
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kOnboardingInputEvent,
                                             EventDelegate(this, &COnboardingMenuInput::OnInputRequested));
}

// Empty because OnInputRequested sets the code when the event arrives.
void COnboardingMenuInput::Poll(i32, IMenuRenderData*) {}

void COnboardingMenuInput::OnInputRequested(u32, u32 kind, u32, uptr payload) {
    // A payload of another class requests nothing.
    if (const auto* request = PayloadAs<CEventUIOnboardingInputRequested>(kind, payload))
        pending.code = request->m_uInput;
}
