#pragma once
// Fixed-size block pools of the sound engine. The block calls take no lock:
// a caller that shares a pool between threads serialises them itself.
#include "core/base/types.h"

namespace Snd::Memory {

using PoolId = i32;
constexpr PoolId kInvalidPool = -1;
constexpr u32 kMaxPools = 8;

PoolId CreatePool(u32 blockSize, u32 blockCount);
void DestroyPool(PoolId pool);
// A free block, or null when the pool is exhausted or unknown.
void* TakeBlock(PoolId pool);
void ReleaseBlock(PoolId pool, void* block);
u32 FreeBlocks(PoolId pool);

}  // namespace Snd::Memory
