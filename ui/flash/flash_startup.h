#pragma once
// Starting the movie player at boot on its engine heap.
#include "core/memory/alloc_pool.h"

namespace FlashStartup {
// Takes the largest block the heap can give (a heap cannot hand out its
// whole size: its own records take part of it) and starts the player on
// it; false when the heap is missing, the player already runs or the block
// is refused. Once per process until Stop.
bool Start(IAllocPool* heap);
// Starts on the heap "Scaleform" of the heap manager.
bool StartOnFlashHeap();
// Stops the player and gives the block back to its heap.
void Stop();
bool IsStarted();
}  // namespace FlashStartup
