#pragma once
// A fixed number of equal blocks; serves tree nodes. Free blocks are chained
// through their third word, the word a tree node uses as its right link.
#include "core/containers/rb_tree.h"
#include "core/memory/alloc_pool.h"

class CFixedBlockPool : public INodeAllocator {
public:
    explicit CFixedBlockPool(IAllocPool* heap = nullptr) : m_pHeap(heap) {}
    ~CFixedBlockPool() override { Release(); }
    CFixedBlockPool(const CFixedBlockPool&) = delete;
    CFixedBlockPool& operator=(const CFixedBlockPool&) = delete;

    // Releases any old storage, then makes count blocks of size bytes (at
    // least 1 block of three pointer-sized words; sizes are rounded up to a
    // whole word). False when the storage could not be allocated.
    bool Init(u32 count, u32 size);
    void* Alloc() override;  // null when exhausted
    void Free(void* block) override;
    void Release();

    u32 BlockSize() const { return m_uBlockSize; }
    u32 Capacity() const { return m_uCapacity; }
    u32 InUse() const { return m_uInUse; }
    u32 HighWater() const { return m_uHighWater; }

private:
    bool Owns(const void* block) const;

    u32 m_uBlockSize = 0;
    u8* m_pStorage = nullptr;
    void* m_pFreeHead = nullptr;
    u32 m_uCapacity = 0;
    u32 m_uInUse = 0;
    u32 m_uHighWater = 0;
    IAllocPool* m_pHeap;
};

// Nodes of one size straight from a heap (or the allocator stack), for maps
// whose size is not known in advance.
class CHeapNodeAllocator : public INodeAllocator {
public:
    explicit CHeapNodeAllocator(size_t nodeSize, IAllocPool* heap = nullptr) : m_uSize(nodeSize), m_pHeap(heap) {}
    void* Alloc() override;
    void Free(void* block) override;

private:
    size_t m_uSize;
    IAllocPool* m_pHeap;
};
