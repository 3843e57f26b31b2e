#pragma once
// The session invitation controller: its subsystem is not built, so it
// exists under its key and is kept by the multiplayer controller.
#include "game/services/feature_stand_in.h"

GAME_FEATURE_STAND_IN(SessionInvitationController);
