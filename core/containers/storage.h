#pragma once
// Raw element storage for the containers: from the allocator a container
// holds, or from the top of the allocator stack when it holds none.
#include "core/memory/alloc_pool.h"

namespace ContainerStorage {
void* Alloc(IAllocPool* heap, size_t size);
void Free(IAllocPool* heap, void* p);
}  // namespace ContainerStorage
