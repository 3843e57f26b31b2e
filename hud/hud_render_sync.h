#pragma once
// What the HUD waits for on the render thread before it lets GPU resources
// go: the end of the frame being drawn and the releases queued for it. With
// no frame in flight (no render thread, or one waiting for work) both return
// at once instead of polling a counter that will never move.
#include "core/base/types.h"

namespace HUDRenderSync {
// True when no render thread runs or it has drawn every frame handed over.
bool IsRenderIdle();
// The render side as the session's readiness and the unload wait ask: no
// release waiting in the resource registry's queue or lanes. A frame being
// drawn does not count: there always is one while the Game Loop runs.
bool IsFrameClockIdle();
// Returns once the frame in flight has been drawn (at once when idle); a
// frame that takes longer than the time-out is given up with a log line.
void WaitForFrameEnd();
// Runs the releases queued for the render thread, waiting a frame between
// passes only while a frame is in flight.
void FlushReleases();
constexpr u32 kWaitTimeoutMs = 1000;
constexpr u32 kMaxFlushPasses = 64;
}  // namespace HUDRenderSync
