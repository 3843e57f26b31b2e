#pragma once
// Array blocks from a named heap, or from the current allocator when no
// heap is given, and their release to the same place.
#include "core/memory/mem.h"

namespace HeapBlock {

inline void* Alloc(size_t size, IAllocPool* heap) { return Mem::AllocArray(size ? size : 1, heap); }

inline void Free(void* p, IAllocPool* heap) {
    if (p == nullptr)
        return;
    if (heap != nullptr)
        heap->Free(p, ALLOC_ARRAY, 0, nullptr);
    else
        Mem::FreeArray(p);
}

}  // namespace HeapBlock
