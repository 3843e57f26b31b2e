/*
 * Cuts one zeroed allocation into equal blocks and chains the free ones through the blocks
 * themselves, so Alloc and Free work at the head of the chain without searching. Init must succeed
 * before Alloc can return a block. The heap node allocator at the end passes its requests straight
 * to ContainerStorage.
 */
#include "core/containers/fixed_block_pool.h"

#include "core/containers/storage.h"

#include <cstring>

namespace {
constexpr u32 kWord = sizeof(void*);

void*& Word(void* block, u32 index) { return static_cast<void**>(block)[index]; }
}  // namespace

bool CFixedBlockPool::Init(u32 count, u32 size) {
    Release();
    if (count < 1) count = 1;
    // Word 2 holds the free link, so a block needs three words. With 8-byte words, 20 bytes become
    // 24 and 30 become 32.
    if (size < 3 * kWord) size = 3 * kWord;
    size = (size + kWord - 1) / kWord * kWord;
    const size_t bytes = size_t(count) * size;
    m_pStorage = static_cast<u8*>(ContainerStorage::Alloc(m_pHeap, bytes));
    if (!m_pStorage) return false;
    std::memset(m_pStorage, 0, bytes);
    m_uBlockSize = size;
    m_uCapacity = count;
    for (u32 i = 0; i < count; ++i)
        Word(m_pStorage + size_t(i) * size, 2) = i + 1 < count ? m_pStorage + size_t(i + 1) * size : nullptr;
    m_pFreeHead = m_pStorage;
    return true;
}

void* CFixedBlockPool::Alloc() {
    void* block = m_pFreeHead;
    if (!block) return nullptr;
    m_pFreeHead = Word(block, 2);
    Word(block, 2) = nullptr;
    if (++m_uInUse > m_uHighWater) m_uHighWater = m_uInUse;
    return block;
}

bool CFixedBlockPool::Owns(const void* block) const {
    const u8* p = static_cast<const u8*>(block);
    if (!m_pStorage || p < m_pStorage || p >= m_pStorage + size_t(m_uCapacity) * m_uBlockSize) return false;
    // A pointer into the middle of a block is refused: with 32-byte blocks, offset 64 passes and
    // 72 does not.
    return size_t(p - m_pStorage) % m_uBlockSize == 0;
}

void CFixedBlockPool::Free(void* block) {
    // A block from elsewhere would corrupt the chain: ignore it.
    if (!block || !Owns(block) || m_uInUse == 0) return;
    Word(block, 1) = nullptr;
    if (m_uBlockSize >= 4 * kWord) Word(block, 3) = nullptr;
    // The freed block becomes the head, so it is the next one handed out.
    Word(block, 2) = m_pFreeHead;
    m_pFreeHead = block;
    --m_uInUse;
}

void CFixedBlockPool::Release() {
    ContainerStorage::Free(m_pHeap, m_pStorage);
    m_pStorage = nullptr;
    m_pFreeHead = nullptr;
    m_uBlockSize = m_uCapacity = m_uInUse = m_uHighWater = 0;
}

void* CHeapNodeAllocator::Alloc() { return ContainerStorage::Alloc(m_pHeap, m_uSize); }
void CHeapNodeAllocator::Free(void* block) { ContainerStorage::Free(m_pHeap, block); }
