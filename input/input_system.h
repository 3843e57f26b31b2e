#pragma once
// The input system as engine start-up builds it: the input manager with 8
// hardware ports and 32 event records, then the guitar, keyboard and
// touch-screen plug-ins in that order, then their peripherals.
#include "input/input_manager.h"

namespace InputSystem {
// heap: the peripheral system's heap, or null for the current allocator.
InputManager* Startup(IAllocPool* heap);
void Shutdown();
}  // namespace InputSystem
