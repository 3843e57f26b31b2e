#pragma once
// The application loop on Linux until the application delegate takes over:
// a 60 Hz tick that initialises the engine on its first tick, starts the
// Game Loop on the next, and returns once the finished test answers 1.
#include "core/base/types.h"

namespace Platform {
// Runs the loop with the callbacks of the table; returns the process's exit
// status (0 once the engine has finished, 1 when a callback is missing).
int RunApplicationLoop();
// The same with an explicit tick period, in nanoseconds.
int RunApplicationLoop(u64 tickNanoseconds);
}  // namespace Platform
