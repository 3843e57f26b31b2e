#pragma once
// What the concert's time stretch drives and reads in the running game: the
// current track's music and media player with the sound engine's speed
// parameter, and each player's "DebugControlMap".
#include "game/session/game_clock.h"

namespace TimeStretchSources {
// Both live for the program; neither holds state of its own.
ITimeStretchPlayback& Playback();
IDebugControls& Controls();
}  // namespace TimeStretchSources
