/*
 * Turns calls from HUD and tutorial movies into engine actions, using two tables of function names
 * that InstallRows puts on a movie's target object. Each function first checks for its exact
 * argument count and does nothing on a mismatch. Some then fill a payload and post it as an event,
 * while others call the HUD system, the pause controller or the game data directly if that object
 * exists. None of them writes a result for the movie.
 */
#include "ui/flash/hud_binders.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/hud_access.h"
#include "game/services/game_data.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "ui/flash/menu_binder.h"

using FlashKit::CallParams;
using FlashKit::Value;

namespace {

constexpr u32 kGuitarRole = 1;
// The front end's bit among the drop-in/drop-out requesters.
constexpr u32 kFrontEndRequester = 4;
// The highest slot BlockVantaPowerActivation accepts, so 0, 1 and 2 pass and 3 does not.
constexpr i32 kLastPlayerSlot = 2;

// The event is dropped while the manager is not initialised, so callers post without checking
// first.
void Post(const char* event, IObject* payload) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(event), SEventArg::Payload(payload));
}

// Null when there is no player container; callers must allow for that.
CPlayer* PlayerAt(i32 slot) {
    const CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerAtIndex(slot) : nullptr;
}

// Serves both tables, as ExtOnHUDFeatureEnter and ExtOnHUDFeatureEnterTut. The index stays at -1
// and the player goes by pointer, which is null when no primary user's player is found.
void PostFeatureEnter(const CallParams& p) {
    if (p.uArgCount != 2) return;
    CEventDataOnboardingHUDFeatureIntroEntered payload;
    payload.m_iPlayerIndex = -1;
    payload.m_pPlayer = MenuBinder::PrimaryUserPlayer();
    payload.m_uFeature = u32(MenuBinder::IntOf(p.pArgs[0]));
    payload.m_fValue = f32(p.pArgs[1].GetNumeric());
    Post("EVENT_ONBOARDING_HUD_FEATURE_INTRO_ENTERED", &payload);
}

// The shared body of the two functions below. They differ only in the tutorial flag, which travels
// as m_bImmediate.
void PostFeatureVisible(const CallParams& p, bool tutorial) {
    if (p.uArgCount != 2) return;
    CEventDataOnboardingHUDFeatureSetVisible payload;
    payload.m_iPlayerIndex = -1;
    payload.m_pPlayer = MenuBinder::PrimaryUserPlayer();
    payload.m_uFeature = u32(MenuBinder::IntOf(p.pArgs[0]));
    payload.m_bVisible = p.pArgs[1].GetBool();
    payload.m_bImmediate = tutorial;
    Post("EVENT_ONBOARDING_HUD_FEATURE_SET_VISIBLE", &payload);
}
void SetFeatureVisible(const CallParams& p) { PostFeatureVisible(p, false); }
void SetFeatureVisibleTut(const CallParams& p) { PostFeatureVisible(p, true); }

void ShowDarkBG(const CallParams& p) {
    if (p.uArgCount != 2) return;
    // Outside play there is no HUD to dim.
    CHUDSystemBase* hud = HUDAccess::GetHUDSystem();
    if (!hud) return;
    // The second argument is used only for showing, yet hiding needs it too, because the count
    // check above accepts nothing but two.
    if (p.pArgs[0].GetBool())
        hud->ShowDarkBackground(f32(p.pArgs[1].GetNumeric()));
    else
        hud->HideDarkBackground();
}

// The movie passes the feature, then the duration, then the target alpha.
void FeatureFade(const CallParams& p) {
    if (p.uArgCount != 3) return;
    CEventDataOnboardingHUDFeatureFade payload;
    payload.m_iPlayerIndex = -1;
    payload.m_pPlayer = MenuBinder::PrimaryUserPlayer();
    payload.m_uFeature = u32(MenuBinder::IntOf(p.pArgs[0]));
    payload.m_fDuration = f32(p.pArgs[1].GetNumeric());
    payload.m_fTargetAlpha = f32(p.pArgs[2].GetNumeric());
    Post("EVENT_ONBOARDING_HUD_FEATURE_FADE", &payload);
}

void ShowRetryTutorialPrompt(const CallParams& p) {
    if (p.uArgCount != 1) return;
    if (CGamePauseController* pause = CGamePauseController::GetCurrent()) pause->ShowRetryTutorialPrompt(p.pMovie);
}

void ActivateAutoplay(const CallParams& p) {
    if (p.uArgCount != 1) return;
    const CGamePlayers* players = CGamePlayers::Get();
    CEventDataGuitarPlayer payload;
    payload.m_iPlayerIndex = -1;
    // The first player in the guitar role, not the primary user as in the HUD feature events; null
    // when there is no player container.
    payload.m_pPlayer = players ? players->GetPlayerForRole(kGuitarRole, 0) : nullptr;
    payload.m_iGuitarIndex = -1;
    // On and off are two different events, and the payload carries no flag of its own.
    Post(p.pArgs[0].GetBool() ? "EVENT_GUITAR_SET_AUTOPLAY_ENABLED" : "EVENT_GUITAR_SET_AUTOPLAY_DISABLED", &payload);
}

// Here one event serves both directions and m_bEnabled tells them apart, unlike autoplay. The
// player is the one in slot 0.
void SetDropInDropOutEnabled(const CallParams& p) {
    if (p.uArgCount != 1) return;
    CEventDataSetDropInDropOutEnabled payload;
    payload.m_iPlayerIndex = -1;
    payload.m_pPlayer = PlayerAt(0);
    payload.m_bEnabled = p.pArgs[0].GetBool();
    // Says which requester is asking, so the front end's wish can be told from that of other
    // requesters.
    payload.m_uRequester = kFrontEndRequester;
    Post("EVENT_PLAYER_SET_DROP_OUT_ENABLED", &payload);
}

void SetDynamicDifficultyEnabled(const CallParams& p) {
    if (p.uArgCount != 1) return;
    if (CGameData* data = CGameData::Get()) data->SetDynamicDifficulty(p.pArgs[0].GetBool() ? 1 : 0, 0);
}

void RegisterTutorialMovieWithPause(const CallParams& p) {
    if (p.uArgCount != 1) return;
    if (CGamePauseController* pause = CGamePauseController::GetCurrent())
        pause->SetTutorialPauseMovie(p.pArgs[0].GetBool() ? p.pMovie : nullptr);
}

void ActivateVantaPower(const CallParams& p) {
    if (p.uArgCount != 1) return;
    if (CGameData* data = CGameData::Get()) data->SetVantaPowerActivation(p.pArgs[0].GetBool() ? 1 : 0);
}

// The only function here that picks its player from an argument. Slot 3 or -1 stops at the range
// check, and an empty slot or a player without the guitar role stops at the next one, so the event
// always names a guitar player.
void BlockVantaPowerActivation(const CallParams& p) {
    if (p.uArgCount != 2) return;
    const i32 index = MenuBinder::IntOf(p.pArgs[0]);
    if (index < 0 || index > kLastPlayerSlot) return;
    CPlayer* player = PlayerAt(index);
    if (!player || !player->HasRole(kGuitarRole)) return;
    CEventDataBlockVantaPowerActivation payload;
    payload.m_iPlayerIndex = -1;
    payload.m_pPlayer = player;
    payload.m_iGuitarIndex = -1;
    payload.m_bBlock = p.pArgs[1].GetBool();
    Post("EVENT_VANTA_POWER_BLOCK_ACTIVATION_REQUESTED", &payload);
}

// One table entry: the name the movie calls and the function that answers it.
struct SRow {
    const char* name;
    CScaleformPlainHandler::Fn fn;
};

// The row count comes from the array's type, so a new row needs no count changed elsewhere. Each
// row gets a new handler, and its name serves both the handler and the installation.
template <size_t N>
void InstallRows(const u32* movieId, const Value& target, const SRow (&rows)[N]) {
    for (const SRow& r : rows)
        CScaleformDataBinder::Install(movieId, target, r.name, new CScaleformPlainHandler(r.name, r.fn));
}

}  // namespace

void HUDBinders::BindHUD(const u32* movieId, const Value& target) {
    static const SRow kRows[] = {
        {"ExtOnHUDFeatureEnter", &PostFeatureEnter},
        {"ExtSetHUDFeatureVisible", &SetFeatureVisible},
        {"ExtHUDFeatureShowDarkBG", &ShowDarkBG},
        {"ExtHUDFeatureFade", &FeatureFade},
    };
    InstallRows(movieId, target, kRows);
}

// The two names ending in Tut are the tutorial forms of HUD functions: the enter one shares its
// function with the HUD table, while the visibility one sends the change as immediate.
void HUDBinders::BindOnboarding(const u32* movieId, const Value& target) {
    static const SRow kRows[] = {
        {"ExtShowRetryTutorialPrompt", &ShowRetryTutorialPrompt},
        {"ExtActivateAutoplay", &ActivateAutoplay},
        {"ExtSetDropInDropOutEnabled", &SetDropInDropOutEnabled},
        {"ExtSetDynamicDifficultyEnabled", &SetDynamicDifficultyEnabled},
        {"ExtRegisterTutorialFlashMovieWithPause", &RegisterTutorialMovieWithPause},
        {"ExtActivateVantaPower", &ActivateVantaPower},
        {"ExtOnHUDFeatureEnterTut", &PostFeatureEnter},
        {"ExtSetHUDFeatureVisibleTut", &SetFeatureVisibleTut},
        {"ExtBlockVantaPowerActivation", &BlockVantaPowerActivation},
    };
    InstallRows(movieId, target, kRows);
}
