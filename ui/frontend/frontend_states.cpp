/*
 * Takes the front end from its opening wait to the start of the next game mode. The enter state
 * waits and then has the controller switch to the front-end state, which makes the peripheral
 * state and calls Land to choose the first menu. The exit state closes the menus and, once they
 * and the fade are done, unloads the front end and starts the next mode. The game's results exit
 * and request flags decide the landing, and the pending game type decides the mode. The
 * first-entry and channel-start flags are file-level, so they last from one visit to the next.
 */
#include "ui/frontend/frontend_states.h"

#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/game.h"
#include "game/config/game_type_requirements.h"
#include "game/game_host.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/setlist/stage_launch.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/stage/stage_game_mode.h"
#include "render/fade/screen_fade.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/menus/menu_system.h"

#include <atomic>
#include <cstring>

namespace {
// Cleared by the first Land that has both a menu system and a game; SetFirstEntry can set it
// again.
bool g_bFirstEntry = true;
// Stored with release and loaded with acquire, so a thread that sees the new value also sees what
// was written before it was set.
std::atomic<bool> g_bLockWhileDrawing{false};
// This flag and the next are read when a channel mode is made and are not cleared by that; they
// hold until SetChannelStartFlags is called again.
bool g_bOnboardingTokenMissing = false;
bool g_bCameFromSwitchFlow = false;
CPlayerSetupPeripheralState* g_pPeripheralState = nullptr;

// The shell hook is optional: when it is not set, there is no external display.
bool ExternalDisplay() {
    const SPlatformShell& shell = Platform::GetShell();
    return shell.isExternalDisplayActive && shell.isExternalDisplayActive();
}

bool AnyGuitarAttached() { return GameHost::IsAnyBLEGuitarAttached(); }

CMenuSystem* FrontEndMenus() {
    CFrontEndController* c = CFrontEndController::Find();
    return c ? c->GetMenuSystem() : nullptr;
}

// The array goes out without a count, so at most seven names are copied and the last entry stays
// null. Two names give two entries followed by six nulls. The system must not be null.
void Path(CMenuSystem* system, std::initializer_list<const char*> names) {
    const char* path[8] = {};
    u32 n = 0;
    for (const char* name : names)
        if (n < 7) path[n++] = name;
    system->GoToMenuPath(path, 0);
}
}  // namespace

// ---- the states ----

void CFrontEndStateEnter::OnEnter(const char*) {
    // The lock stays on through the front-end state and is taken off when the exit state is
    // entered.
    FrontEndStates::SetLockWhileDrawing(true);
    m_fElapsed = 0.0f;
}

void CFrontEndStateEnter::Update(f32 deltaSeconds) {
    m_fElapsed += deltaSeconds;
    if (m_fElapsed < kWait) return;
    // A fade still in progress is not restarted. The state change below does not depend on it and
    // happens either way.
    if (CScreenFade* fade = CScreenFade::GetInstance(); fade && fade->IsFinished()) {
        const f32 black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        fade->FadeIn(kFadeIn, black, 0.0f, false);
    }
    if (CFrontEndController* c = CFrontEndController::Find()) c->SetState(CFrontEndController::kFrontEnd);
}

void CFrontEndStateFrontEnd::OnEnter(const char*) {
    // Made before Land, so that it exists by the time the first menu is opened.
    CPlayerSetupPeripheralState::Create();
    FrontEndStates::Land(FrontEndMenus(), CFrontEndController::CurrentGame());
}

void CFrontEndStateFrontEnd::OnExit(const char*) { CPlayerSetupPeripheralState::Destroy(); }

void CFrontEndStateExit::OnEnter(const char*) {
    FrontEndStates::SetLockWhileDrawing(false);
    // Update watches for stack 0 to become empty before it goes on.
    if (CMenuSystem* system = FrontEndMenus()) system->CloseAll();
}

// Called repeatedly until both conditions hold: the fade has finished and stack 0 has no current
// menu. Unloading earlier would take the front end away while a menu is still up.
void CFrontEndStateExit::Update(f32) {
    CScreenFade* fade = CScreenFade::GetInstance();
    CFrontEndController* c = CFrontEndController::Find();
    CMenuSystem* system = c ? c->GetMenuSystem() : nullptr;
    if (!fade || !fade->IsFinished() || !system || system->GetStack(0).current) return;
    c->UnloadFrontEnd();
    // While a song state machine exists, the front end is unloaded but no mode is started from
    // here.
    if (CSongStateMachine::Get()) return;
    FrontEndStates::StartNextGameMode();
}

// ---- the player set-up's peripheral state ----

CPlayerSetupPeripheralState* CPlayerSetupPeripheralState::Get() { return g_pPeripheralState; }

// Built on first use. Being recursive, it can be taken again by a thread that already holds it,
// for example around a call to Create or Destroy.
std::recursive_mutex& CPlayerSetupPeripheralState::Lock() {
    static std::recursive_mutex lock;
    return lock;
}

// Calling it again keeps the existing object. The test is repeated under the lock so that a second
// caller that had to wait does not make another.
void CPlayerSetupPeripheralState::Create() {
    if (g_pPeripheralState) return;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!g_pPeripheralState) g_pPeripheralState = new CPlayerSetupPeripheralState();
}

// Waits for whoever holds the lock, so the state is not deleted under them. Without a state it
// does nothing.
void CPlayerSetupPeripheralState::Destroy() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (!g_pPeripheralState) return;
    // The movie's object is let go before the state that holds it.
    g_pPeripheralState->value = FlashKit::Value();
    delete g_pPeripheralState;
    g_pPeripheralState = nullptr;
}

void PostPlayerSetupPeripheralEvent(CPlayerSetupPeripheralState* state, int playerIndex) {
    // The flags are kept for players 0 and 1 only.
    if (!state || playerIndex < 0 || playerIndex > 1) return;
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    CGamePlayers* players = CGamePlayers::Get();
    // The payload's player is null when there is no players object; the index is still given.
    CEventDataPlayer payload(playerIndex, players ? players->GetPlayerChecked(playerIndex) : nullptr);
    const char* name = state->connected[playerIndex] ? "EVENT_FE_PLAYER_SETUP_PERIPHERAL_CONNECTED"
                                                     : "EVENT_FE_PLAYER_SETUP_PERIPHERAL_DISCONNECTED";
    events.Post(CEventName(name), SEventArg::Payload(&payload));
}

// ---- landing and leaving ----

namespace FrontEndStates {
bool IsFirstEntry() { return g_bFirstEntry; }
void SetFirstEntry(bool first) { g_bFirstEntry = first; }
bool IsLockWhileDrawing() { return g_bLockWhileDrawing.load(std::memory_order_acquire); }
void SetLockWhileDrawing(bool lock) { g_bLockWhileDrawing.store(lock, std::memory_order_release); }
void SetChannelStartFlags(bool onboardingTokenMissing, bool cameFromSwitchFlow) {
    g_bOnboardingTokenMissing = onboardingTokenMissing;
    g_bCameFromSwitchFlow = cameFromSwitchFlow;
}

void ShowFrontEndSplash(CMenuSystem* system) {
    if (system) system->GoToMenu(ExternalDisplay() ? "Splash" : "SearchForGuitars", 0);
}

// Chooses the menu from the reason the last game left. On a first entry with results exit 3, the
// splash is shown now and the reason 3 is acted on at the next landing.
void Land(CMenuSystem* system, CGame* game) {
    if (!system || !game) return;
    if (g_bFirstEntry) {
        // The reason stays for the next landing.
        g_bFirstEntry = false;
        ShowFrontEndSplash(system);
        game->m_auFrontEndRequests[2] = 0;
        return;
    }
    // If a menu is already open it stays, but the reason is still used up below.
    if (!system->GetStack(0).current) {
        const u32* requests = game->m_auFrontEndRequests;
        switch (game->m_uResultsExit) {
            case 0:
                // Going one menu deeper needs a previous game type of 0 and all three requests
                // clear; a single request set gives the main menu alone.
                if (GetPreviousGameType() == 0 && !requests[0] && !requests[1] && !requests[2])
                    Path(system, {"MainMenu", "ViredArozaz"});
                else
                    system->GoToMenu("MainMenu", 0);
                break;
            case 1:
                Path(system, {"MainMenu", "Options", "CalibrationMenu"});
                break;
            case 2:
                Path(system, {"MainMenu", "Options", "CalibrationMenu", "GameplayCalibrationMenu"});
                break;
            case 3: {
                const char* event = game->m_pszCurrentEventName;
                // Null is tested first because strcmp must not be given it.
                if (!event)
                    Path(system, {"MainMenu", "ViredArozaz", "PlayerSetupMenuP1", "QuickPick"});
                else if (!std::strcmp(event, "STR_DEZUDEDOVUZU"))
                    Path(system, {"MainMenu", "ViredArozaz", "DezuDedOvuzuBandSelect"});
                else if (!std::strcmp(event, "STR_VAZARUDE_FESTIVAL"))
                    Path(system, {"MainMenu", "ViredArozaz", "VazarudeBandSelect"});
                break;
            }
            case 4:
                Path(system, {"MainMenu", "ViredArozaz", "PlayerSetupMenuP1", "QuickPick"});
                break;
            case 5:
                Path(system, {"MainMenu"});
                break;
            case 6:
                ShowFrontEndSplash(system);
                break;
            case 9:
                // With a guitar already attached the pairing menu is passed over.
                system->GoToMenu(AnyGuitarAttached() ? "OnboardingHandednessMenu" : "OnboardingGuitarPairingMenu", 0);
                break;
            default:
                break;
        }
    }
    // Cleared so that a reason counts for one landing only. Requests 0 and 1 are left as they are.
    game->m_uResultsExit = 0;
    game->m_auFrontEndRequests[2] = 0;
}

// A selected setlist takes precedence over picked tracks. With no setlist name and the tracks 12
// and 40 selected, the count is 2 and the play kind 1; with a name, no tracks are copied and the
// kind is 0. Tracks beyond kMaxTrackIds are dropped.
SViredArozazLaunchData MakeConcertLaunch(CGame* game) {
    SViredArozazLaunchData launch;
    CFrontEndController* c = CFrontEndController::Find();
    // Falls back to an empty string instead of null, since the name is assigned and its first
    // character read below.
    const char* setlist = c ? c->GetSelectedSetlistName() : "";
    launch.m_szSetlistName.Assign(setlist);
    if (game && game->m_aSelectedTrackIds.Count() && !*setlist) {
        for (u32 i = 0; i < game->m_aSelectedTrackIds.Count() && i < SViredArozazLaunchData::kMaxTrackIds; ++i)
            launch.m_auTrackIds[launch.m_uTrackIdCount++] = u32(game->m_aSelectedTrackIds[i]);
    }
    launch.m_uPlayKind = launch.m_uTrackIdCount ? 1 : 0;
    return launch;
}

namespace {
CGameModeQBTV* MakeChannelMode() {
    SQBTVModeOptions options;
    options.m_bOnboarding = g_bOnboardingTokenMissing ? 1 : 0;
    options.m_bStartedFromFrontEnd = 1;
    options.m_bOpenGuideOnFirstChannelChange = g_bCameFromSwitchFlow ? 1 : 0;
    return new CGameModeQBTV(options);
}

void StartChannel(CGame* game) {
    // The players are added first, so they are in place when the mode is added.
    AddLocalPlayersFor(game->GetGameTypeRequirements(), GetPendingGameType());
    game->AddGameMode(MakeChannelMode());
}
}  // namespace

// The slots of the game type's entry in the game-type requirements file;
// a type the file does not list fills none.
void AddLocalPlayersFor(const CGameTypeRequirements* requirements, i32 type) {
    CGamePlayers* players = CGamePlayers::Get();
    // The type is checked while still signed: -1 cast to u32 would be a huge index.
    if (!players || !requirements || type < 0 || type >= i32(CGameTypeRequirements::kGameTypeCount)) return;
    CGamePlayers::SPlayerSetupRecord records[CGamePlayers::kSlots];
    for (u32 slot = 0; slot < CGamePlayers::kSlots; ++slot) {
        const SPlayerSlotRequirement& r = requirements->Get(u32(type)).slots[slot];
        // Filled by position, so the order here must match the record's member order.
        records[slot] = {r.requiredRoles, r.required, r.present, r.optionalRoles};
    }
    players->AddLocalPlayers(0, records);
}

// Only adds players and the mode: unlike StartNextGameMode, it flags no running modes and leaves
// the boot target alone.
void StartChannelGameMode() {
    CGame* game = CFrontEndController::CurrentGame();
    if (!game) return;
    StartChannel(game);
}

void StartNextGameMode() {
    CGame* game = CFrontEndController::CurrentGame();
    if (!game) return;
    // Existing modes are flagged before the new one is added, so it is not among them. With three
    // modes the argument is 2; the test for zero keeps the subtraction from wrapping.
    if (u32 count = game->GetGameModeCount()) game->FlagGameModesForDestroy(count - 1);
    // Type 0 starts a concert. Another type starts a channel only if the table lists it and its
    // flag is set; otherwise no mode is added, though the boot target is still set.
    const i32 pending = GetPendingGameType();
    if (pending == 0)
        game->AddGameMode(new CGameModeViredArozaz(MakeConcertLaunch(game)));
    else if (CGameTypeTable::Find(pending) && GetGameTypeFlag(pending))
        StartChannel(game);
    game->SetBootTarget(CGame::STATE_PLAY, 0);
}

// The caller receives a new object each time. An unknown index gives the base state, so the result
// is not null.
CFrontEndState* CreateState(i32 index) {
    switch (index) {
        case CFrontEndController::kEnter:
            return new CFrontEndStateEnter();
        case CFrontEndController::kFrontEnd:
            return new CFrontEndStateFrontEnd();
        case CFrontEndController::kExit:
            return new CFrontEndStateExit();
        default:
            return new CFrontEndState();
    }
}
}  // namespace FrontEndStates
