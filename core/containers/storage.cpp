/*
 * Serves from the given heap, or from Mem when it is null; a block must be freed with the heap
 * that allocated it.
 */
#include "core/containers/storage.h"

#include "core/memory/mem.h"

namespace ContainerStorage {
void* Alloc(IAllocPool* heap, size_t size) {
    if (heap) return heap->Alloc(size, 4, ALLOC_ARRAY, 0, nullptr);
    return Mem::AllocArray(size, nullptr);
}

void Free(IAllocPool* heap, void* p) {
    if (!p) return;
    if (heap)
        heap->Free(p, ALLOC_ARRAY, 0, nullptr);
    else
        Mem::FreeArray(p);
}
}  // namespace ContainerStorage
