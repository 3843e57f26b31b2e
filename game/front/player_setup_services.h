#pragma once
// The players' bindings of slots to users kept by the player set-up: a
// player added to a slot, or a user bound to a player, gets the set-up's
// control maps; a removed player gives them back. The saved lefty flip is
// the game data's, and it reaches the guitar template of the slot's user
// port. Installed once by the composition root; every call goes to the
// set-up (created on first use through its creator) or the game data of
// the moment and falls back to the built-in keeper without one.
#include "game/session/player_services.h"

class CPlayerSetupBindings : public CPlayerServices {
public:
    void AssignUserToPlayer(u32 slot, u32 user) override;
    void ReleasePlayerUser(u32 slot) override;
    u32 GetBoundUser(u32 slot) override;
    u32 GetPlayerUser(u32 slot) override;
    u32 FindMicrophoneUser(u32 slot) override;
    void AttachMicrophone(u32 slot) override;
    // A guest guitarist of player 1 takes the set-up's pending controller.
    bool AssignPendingController() override;
    // The game data's lefty-flip record: loaded once the profile is ready.
    bool ArePlayerSettingsLoaded() override;
    i32 IsLeftyFlip(u32 slot) override;
    i32 IsLeftyFlipActive(u32 slot) override;
    void SetGuitarTemplateLefty(u32 slot, bool lefty) override;
    // The layout a guitar player's type asks for is the indicator of the
    // guitar template in the slot's user port.
    void SetGuitarTemplateLayout(u32 slot, i32 layout) override;

    // Installs the process's one instance as the players' services.
    static void Install();
};
