#pragma once
// Allocation entry points. Every allocation of the program, operator new and
// delete included, goes through the top entry of the allocator stack.
// The engine's nominal alignment is 4, but on this platform no block is
// aligned below 16 (the C library refuses smaller alignments).
#include "core/memory/alloc_pool.h"

namespace Mem {
constexpr size_t kMinAlignment = 16;

IAllocPool* DefaultHeap();  // the system pool, built on first use

void* Alloc(size_t size, u32 flags = 0);
void* AllocArray(size_t size, IAllocPool* heap = nullptr);
void Free(void* p);
void FreeArray(void* p);
void* AllocDefault(size_t size);
void* AllocArrayDefault(size_t size);
void* AllocAligned(size_t size, size_t alignment, u32 flags = 0);
void* AllocArrayEx(size_t size, u32 flags);
void* AllocEx(size_t size, u32 site, const char* siteText);
void FreeEx(void* p, u32 site, const char* siteText);
void* AllocTopEx(size_t size, IAllocPool* heap, u32 site, const char* siteText);
void FreeTopEx(void* p, u32 site, const char* siteText);
void* AllocHiEx(size_t size, bool fromTop, u32 site, const char* siteText);
void FreeHiEx(void* p, u32 site, const char* siteText);
void* AllocFromHeap(size_t size, IAllocPool* heap);
void* AllocAlignedFromHeap(size_t size, size_t alignment, IAllocPool* heap);
void* AllocFromPool(size_t size, IAllocPool* heap);
void* AllocArrayFromPool(size_t size, IAllocPool* heap);
void FreeFromHeap(void* p, IAllocPool* heap);
void* ReallocArrayFromHeap(size_t size, void* p, IAllocPool* heap, size_t alignment, u32 site, const char* siteText);
// The stack's Realloc binding, as growable text buffers call it.
void* Realloc(void* p, size_t size, size_t alignment = 4, u32 flags = 1);
}  // namespace Mem
