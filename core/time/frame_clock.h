#pragma once
// Whether the game's frame work is at rest: code that is about to release
// something the frames may still touch (an archive being unloaded) waits
// until nothing holds the clock, neither lane has work pending and no frame
// work is outstanding. Counts, not flags: each hold or piece of work is
// released by whoever took it.
#include "core/base/types.h"

namespace CFrameClock {
constexpr u32 kLanes = 2;
void Hold();
void Release();
void AddLaneWork(u32 lane);
void FinishLaneWork(u32 lane);
void BeginWork();
void EndWork();
// Held, or a lane has work pending.
bool IsHeld();
// Frame work outstanding.
u32 GetBusyCount();
}  // namespace CFrameClock
