// Temporary C-library stand-ins for the allocation entry points the containers
// and strings use, so they link before the allocator stack exists. Weak, so the
// real entry points win; delete this file once they are in the tree.
#include "core/memory/mem.h"

#include <cstdlib>

namespace Mem {
__attribute__((weak)) void* AllocArray(size_t size, IAllocPool*) {
    void* p = nullptr;
    if (posix_memalign(&p, kMinAlignment, size ? size : 1) != 0) return nullptr;
    return p;
}
__attribute__((weak)) void FreeArray(void* p) { std::free(p); }
__attribute__((weak)) void* Realloc(void* p, size_t size, size_t, u32) { return std::realloc(p, size); }
}  // namespace Mem
