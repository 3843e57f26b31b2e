/*
 * Runs the movie player on one block taken from an engine heap; the lock guards the heap and block
 * pointers, and a non-null block marks that the player was started here.
 */
#include "ui/flash/flash_startup.h"

#include "core/memory/heap_manager.h"
#include "platform/flash/flash_kit.h"

#include <mutex>

namespace {
std::mutex g_lock;
IAllocPool* g_pHeap = nullptr;
void* g_pBlock = nullptr;
}  // namespace

namespace FlashStartup {

bool Start(IAllocPool* heap) {
    std::lock_guard<std::mutex> g(g_lock);
    if (!heap || g_pBlock || FlashKit::IsSystemStarted()) return false;
    // Rounded down to a multiple of 16: 5000 free bytes give a block of 4992.
    const size_t size = heap->GetLargestFreeBlock(0) & ~size_t(15);
    if (size < 4096) return false;
    void* block = heap->Alloc(size, 16, 0, 0, "movie player");
    if (!block) return false;
    if (!FlashKit::InitSystem(block, size)) {
        heap->Free(block, 0, 0, "movie player");
        return false;
    }
    g_pHeap = heap;
    g_pBlock = block;
    return true;
}

bool StartOnFlashHeap() {
    HeapManager* heaps = HeapManager::Instance();
    return heaps && Start(heaps->FindHeap("Scaleform"));
}

void Stop() {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_pBlock) return;
    // The player must stop before the memory it runs on goes back to the heap.
    FlashKit::ShutdownSystem();
    g_pHeap->Free(g_pBlock, 0, 0, "movie player");
    g_pBlock = nullptr;
    g_pHeap = nullptr;
}

bool IsStarted() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_pBlock != nullptr;
}

}  // namespace FlashStartup
