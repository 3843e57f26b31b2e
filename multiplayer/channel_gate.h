#pragma once
// The channel mode's multiplayer gate: decides whether and when the channel
// mode plays in a multiplayer session. It runs the two permission checks of
// the local user, switches the data streams and the multiplayer controller
// on and off, asks for a session whenever the running one no longer matches
// the request, and tells the rivals whether challenges are open to the local
// player. Its fields are the channel mode's matchmaking starter; the app's
// channel-mode host hands the starter here.
#include "core/base/types.h"

class CQBTVMatchmakingStarter;

namespace ChannelMultiplayerGate {
constexpr const char* kPassedPermissionCheck = "EVENT_MULTIPLAYER_PASSED_PERMISSION_CHECK";
constexpr const char* kFailedPermissionCheck = "EVENT_MULTIPLAYER_FAILED_PERMISSION_CHECK";
constexpr const char* kRivalsEnabled = "EVENT_RIVALS_ENABLED";
// The session size the channel mode asks for.
constexpr u32 kSessionSize[3] = {10, 0, 1};

// Advances the state machine: idle (0), checking permissions (1), enabled (2).
void Step(CQBTVMatchmakingStarter& starter);
// Whether the running session no longer matches the last request (true
// without a query generator).
bool IsRequestStale();
// The starter's rivals check exists and granted the permission.
bool IsRivalsPermissionGranted(CQBTVMatchmakingStarter& starter);
// Posts "EVENT_RIVALS_ENABLED" for the game's local user.
void PostRivalsEnabled(bool pairing);
// The game's current local user (the players' primary user without a game).
u32 CurrentLocalUser();
}  // namespace ChannelMultiplayerGate
