#pragma once
// The front end's "Enter", "FrontEnd" and "Exit" states: the entry waits a
// moment and fades the screen in; the running front end chooses the menu
// the player lands on and keeps the player set-up's peripheral state; the
// exit closes every menu, waits for the outros and the fade, unloads the
// front end and starts the next game mode. Game thread only, but for the
// peripheral state, made and freed under its lock.
#include "core/base/types.h"
#include "platform/flash/flash_kit.h"
#include "ui/frontend/ui_state_stack.h"

#include <mutex>

class CMenuSystem;
class CGame;
class CGameTypeRequirements;
struct SViredArozazLaunchData;

class CFrontEndStateEnter : public CFrontEndState {
public:
    static constexpr f32 kWait = 0.3f;
    static constexpr f32 kFadeIn = 1.0f;
    void OnEnter(const char* previousStateName) override;
    void Update(f32 deltaSeconds) override;
    f32 GetElapsed() const { return m_fElapsed; }

private:
    f32 m_fElapsed = 0.0f;
};

class CFrontEndStateFrontEnd : public CFrontEndState {
public:
    void OnEnter(const char* previousStateName) override;
    void OnExit(const char* nextStateName) override;
};

class CFrontEndStateExit : public CFrontEndState {
public:
    void OnEnter(const char* previousStateName) override;
    void Update(f32 deltaSeconds) override;
};

// What the player set-up menus keep of the players' peripherals while the
// front end runs; at most one, reached through Get.
struct CPlayerSetupPeripheralState {
    u32 word = 0;
    i32 values[2] = {-1, -1};
    FlashKit::Value value;
    u8 connected[2] = {};
    u8 third = 0;

    static CPlayerSetupPeripheralState* Get();
    // Held around the making and the freeing.
    static std::recursive_mutex& Lock();
    // Made when there is none.
    static void Create();
    static void Destroy();
};

// EVENT_FE_PLAYER_SETUP_PERIPHERAL_CONNECTED or _DISCONNECTED, by the
// state's connected flag of that player, with the player in that slot.
void PostPlayerSetupPeripheralEvent(CPlayerSetupPeripheralState* state, int playerIndex);

// The leaderboard menu's filters.
struct SLeaderboardFilterList {
    u32 current = 0;
    const char* names[3] = {"STR_LEADERBOARD_FILTER_ALL", "STR_LEADERBOARD_FILTER_PLAYER",
                            "STR_LEADERBOARD_FILTER_FRIENDS"};
};

namespace FrontEndStates {
// The first landing after program start shows the splash.
bool IsFirstEntry();
void SetFirstEntry(bool first);
// Whether the Flash drawing holds the Flash lock: from "Enter" to "Exit".
bool IsLockWhileDrawing();
void SetLockWhileDrawing(bool lock);
// The two bytes the channel-mode switch flow leaves for the channel start.
void SetChannelStartFlags(bool onboardingTokenMissing, bool cameFromSwitchFlow);

// Player 0 to "SearchForGuitars", or "Splash" while an external display is
// in use.
void ShowFrontEndSplash(CMenuSystem* system);
// The landing for the game's reason; null game: no landing.
void Land(CMenuSystem* system, CGame* game);
// The concert start from the controller's selection and the game's song
// list and onboarding flag.
SViredArozazLaunchData MakeConcertLaunch(CGame* game);
// Starts the channel mode for the local players (the game object's call).
// The channel start: the pending game type's local players, then the
// channel mode.
void StartChannelGameMode();
// Fills the player slots for local play from the game type's entry of the
// game-type requirements (nothing for a type out of range).
void AddLocalPlayersFor(const CGameTypeRequirements* requirements, i32 type);
// The current mode goes and the pending type's mode comes; the game moves
// to its game-mode state in every case.
void StartNextGameMode();
// The state of row i of the front end's table.
CFrontEndState* CreateState(i32 index);
}  // namespace FrontEndStates
