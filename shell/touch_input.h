#pragma once
// Touches cross from the main thread to the Game Loop here: the main view
// controller queues one event per touch change, and the first step of every
// Game Loop frame latches the queue into ten slots that hold each touch's
// current, previous and start position and its phase for that frame.
#include "core/base/types.h"

namespace TouchPhase {
enum : u32 { kBegan = 0, kMoved = 1, kStationary = 2, kEnded = 3, kCancelled = 4, kNone = 5 };
}

struct STouchEvent {
    f32 x = -1.0f;
    f32 y = -1.0f;
    u32 phase = TouchPhase::kNone;
    u32 slot = u32(-1);
};

struct STouchSlot {
    f32 x = -1.0f, y = -1.0f;
    f32 previousX = -1.0f, previousY = -1.0f;
    f32 startX = -1.0f, startY = -1.0f;
    u32 phase = TouchPhase::kNone;
    i32 id = -1;
};

namespace TouchInput {
constexpr u32 kQueueSize = 20;
constexpr u32 kSlotCount = 10;

// Main thread: one touch change; touches is the view controller's count of
// touches after it.
void QueueEvent(f32 x, f32 y, u32 phase, i32 touches, u32 slot);
// Game Loop, first in each frame.
void Update();
// The slots and their count (0 until Reset), read after Update.
const STouchSlot* GetTouches(u32& count);
bool IsSlotInUse(u32 slot);
// Start-up: empties the queue and frees every slot.
void Reset();

// Counts for tests and diagnostics.
u32 GetQueuedCount();
u32 GetActiveCount();
}  // namespace TouchInput
