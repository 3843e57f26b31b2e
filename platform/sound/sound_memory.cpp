/*
 * Carves each pool out of one 16-aligned allocation and keeps its free blocks on a pointer stack,
 * so taking and releasing are a pop and a push. A pool's id is its slot in a static table; a slot
 * with pBlocks set is in use, and a destroyed pool's id can be given out again.
 */
#include "platform/sound/sound_memory.h"

#include <cstdlib>
#include <cstring>

namespace Snd::Memory {
namespace {

struct SPool {
    u8* pBlocks = nullptr;
    void** ppFree = nullptr;  // stack of free blocks
    u32 uBlockSize = 0;
    u32 uCount = 0;
    u32 uFree = 0;
};
SPool s_pools[kMaxPools];

SPool* Find(PoolId id) {
    if (id < 0 || u32(id) >= kMaxPools || !s_pools[id].pBlocks) return nullptr;
    return &s_pools[id];
}

}  // namespace

PoolId CreatePool(u32 blockSize, u32 blockCount) {
    if (!blockSize || !blockCount) return kInvalidPool;
    for (u32 i = 0; i < kMaxPools; ++i) {
        SPool& p = s_pools[i];
        if (p.pBlocks) continue;
        // Rounds up to a multiple of 16 so that every block stays aligned: 20 becomes 32, 32
        // stays.
        const u32 stride = (blockSize + 15u) & ~15u;
        p.pBlocks = static_cast<u8*>(std::aligned_alloc(16, size_t(stride) * blockCount));
        p.ppFree = static_cast<void**>(std::malloc(sizeof(void*) * blockCount));
        if (!p.pBlocks || !p.ppFree) {
            std::free(p.pBlocks);
            std::free(p.ppFree);
            p = SPool();
            return kInvalidPool;
        }
        p.uBlockSize = stride;
        p.uCount = blockCount;
        p.uFree = blockCount;
        // Filled backwards, so a new pool hands out its lowest block first.
        for (u32 b = 0; b < blockCount; ++b) p.ppFree[b] = p.pBlocks + size_t(blockCount - 1 - b) * stride;
        return PoolId(i);
    }
    return kInvalidPool;
}

void DestroyPool(PoolId id) {
    SPool* p = Find(id);
    if (!p) return;
    std::free(p->pBlocks);
    std::free(p->ppFree);
    *p = SPool();
}

void* TakeBlock(PoolId id) {
    SPool* p = Find(id);
    if (!p || !p->uFree) return nullptr;
    return p->ppFree[--p->uFree];
}

void ReleaseBlock(PoolId id, void* block) {
    SPool* p = Find(id);
    if (!p || !block) return;
    const u8* b = static_cast<const u8*>(block);
    if (b < p->pBlocks || b >= p->pBlocks + size_t(p->uBlockSize) * p->uCount) return;
    // Refuses pointers into the middle of a block, and a push past the end of ppFree.
    if ((size_t(b - p->pBlocks) % p->uBlockSize) != 0 || p->uFree >= p->uCount) return;
    p->ppFree[p->uFree++] = block;
}

u32 FreeBlocks(PoolId id) {
    SPool* p = Find(id);
    return p ? p->uFree : 0;
}

}  // namespace Snd::Memory
