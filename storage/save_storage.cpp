#include "storage/save_storage.h"

#include "core/memory/alloc_pool.h"
#include "core/memory/mem.h"

#include <new>

namespace {
CSaveStorage* g_pStorage = nullptr;
}

CSaveStorage* CSaveStorage::Create(IAllocPool* heap) {
    if (g_pStorage) return g_pStorage;
    void* block = heap ? heap->Alloc(sizeof(CSaveStorage), Mem::kMinAlignment, 0, 0, "save storage")
                       : Mem::Alloc(sizeof(CSaveStorage));
    if (block) g_pStorage = new (block) CSaveStorage(heap);
    return g_pStorage;
}

CSaveStorage* CSaveStorage::Get() { return g_pStorage; }

void CSaveStorage::Destroy() {
    CSaveStorage* storage = g_pStorage;
    if (!storage) return;
    g_pStorage = nullptr;
    IAllocPool* heap = storage->m_pHeap;
    storage->~CSaveStorage();
    if (heap)
        heap->Free(storage, 0, 0, "save storage");
    else
        Mem::Free(storage);
}
