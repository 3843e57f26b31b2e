/*
 * Allocates the input system's memory and implements its lists. Each block carries its heap in a
 * header, which is how Free knows where to return it. List nodes come from a single global pool
 * that grows in chunks, and adding or removing a list item takes or returns one node. Nothing here
 * locks, so callers must keep threads apart, as the input manager does with its lock.
 */
#include "input/input_memory.h"

#include "core/memory/mem.h"

#include <new>

namespace {
// The header in front of every block: the heap it came from.
constexpr size_t kHeader = Mem::kMinAlignment;

CInputListNodePool* g_pNodePool = nullptr;
}  // namespace

void* InputMemory::Alloc(size_t size) { return AllocFrom(size, Heap()); }

void* InputMemory::AllocFrom(size_t size, IAllocPool* heap) {
    u8* block = static_cast<u8*>(Mem::AllocFromHeap(size + kHeader, heap));
    // Failure throws, so callers never see null and need no check.
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<IAllocPool**>(block) = heap;
    // The header is kMinAlignment bytes long, so stepping over it keeps the block's alignment to
    // that size.
    return block + kHeader;
}

void InputMemory::Free(void* p) {
    if (!p) return;
    u8* block = static_cast<u8*>(p) - kHeader;
    // The block must come from AllocFrom, and its heap must still exist.
    Mem::FreeFromHeap(block, *reinterpret_cast<IAllocPool**>(block));
}

CInputListNodePool* CInputListNodePool::Get() { return g_pNodePool; }

void CInputListNodePool::Create(IAllocPool* heap) {
    if (g_pNodePool) return;
    void* p = InputMemory::AllocFrom(sizeof(CInputListNodePool), heap);
    g_pNodePool = new (p) CInputListNodePool(heap);
}

// Lists must have given their nodes back by now, because the chunks are freed whether or not nodes
// are in use.
void CInputListNodePool::Destroy() {
    CInputListNodePool* pool = g_pNodePool;
    if (!pool) return;
    while (pool->m_pChunks) {
        SChunk* c = pool->m_pChunks;
        pool->m_pChunks = c->m_pNext;
        pool->FreeChunk(c);
    }
    if (pool->m_pSpare) pool->FreeChunk(pool->m_pSpare);
    g_pNodePool = nullptr;
    pool->~CInputListNodePool();
    InputMemory::Free(pool);
}

CInputListNodePool::SChunk* CInputListNodePool::NewChunk() {
    // Rounds up to a multiple of 4: three 8-byte pointers give (24 + 3) & ~3 = 24.
    const u32 nodeSize = u32((sizeof(SInputListNode) + 3) & ~size_t(3));
    void* head = InputMemory::AllocFrom(sizeof(SChunk), m_pHeap);
    u8* memory = nullptr;
    try {
        memory = static_cast<u8*>(InputMemory::AllocFrom(size_t(nodeSize) * kNodesPerChunk, m_pHeap));
    } catch (...) {
        InputMemory::Free(head);
        throw;
    }
    SChunk* c = new (head) SChunk{nullptr, m_pHeap, memory, nullptr, nodeSize, kNodesPerChunk, 0, 0, true};
    // Thread the nodes so that the lowest address is taken first.
    for (u32 i = kNodesPerChunk; i-- > 0;) {
        SInputListNode* n = reinterpret_cast<SInputListNode*>(memory + size_t(i) * nodeSize);
        n->m_pNext = c->m_pFree;
        c->m_pFree = n;
    }
    return c;
}

void CInputListNodePool::FreeChunk(SChunk* chunk) {
    if (chunk->m_bOwnsMemory) InputMemory::Free(chunk->m_pMemory);
    InputMemory::Free(chunk);
}

SInputListNode* CInputListNodePool::Alloc() {
    SChunk* c = m_pChunks;
    while (c && !c->m_pFree) c = c->m_pNext;
    if (!c) {
        // The spare has all its nodes free, so it can serve at once without a heap call.
        if (m_pSpare) {
            c = m_pSpare;
            m_pSpare = nullptr;
        } else {
            c = NewChunk();
        }
        c->m_pNext = m_pChunks;
        m_pChunks = c;
    }
    SInputListNode* n = c->m_pFree;
    c->m_pFree = n->m_pNext;
    if (++c->m_uUsed > c->m_uHighestUsed) c->m_uHighestUsed = c->m_uUsed;
    return n;
}

void CInputListNodePool::Free(SInputListNode* node) {
    const u8* p = reinterpret_cast<const u8*>(node);
    SChunk* prev = nullptr;
    for (SChunk* c = m_pChunks; c; prev = c, c = c->m_pNext) {
        const u8* lo = c->m_pMemory;
        // The address alone tells which chunk owns the node: with 24-byte nodes a chunk spans 24 *
        // 256 = 6144 bytes, end excluded.
        if (p < lo || p >= lo + size_t(c->m_uNodeSize) * c->m_uNodesPerChunk) continue;
        node->m_pNext = c->m_pFree;
        c->m_pFree = node;
        if (--c->m_uUsed == 0) {
            (prev ? prev->m_pNext : m_pChunks) = c->m_pNext;
            // At most one spare is held; the older one is freed in favour of the chunk just
            // emptied.
            if (m_pSpare) FreeChunk(m_pSpare);
            c->m_pNext = nullptr;
            m_pSpare = c;
        }
        return;
    }
}

// Leaves out the spare, so the count can be 0 while one chunk is still allocated.
u32 CInputListNodePool::ChunkCount() const {
    u32 n = 0;
    for (SChunk* c = m_pChunks; c; c = c->m_pNext) ++n;
    return n;
}

u32 CInputListNodePool::UsedCount() const {
    u32 n = 0;
    for (SChunk* c = m_pChunks; c; c = c->m_pNext) n += c->m_uUsed;
    return n;
}

bool CInputListBase::PushBackItem(void* item) {
    CInputListNodePool* pool = CInputListNodePool::Get();
    if (!pool) return false;
    // May throw when a new chunk is needed; the list is still unchanged at this point.
    SInputListNode* n = pool->Alloc();
    n->m_pItem = item;
    n->m_pNext = nullptr;
    n->m_pPrev = m_pTail;
    (m_pTail ? m_pTail->m_pNext : m_pHead) = n;
    m_pTail = n;
    ++m_uCount;
    return true;
}

void CInputListBase::Unlink(SInputListNode* n) {
    (n->m_pPrev ? n->m_pPrev->m_pNext : m_pHead) = n->m_pNext;
    (n->m_pNext ? n->m_pNext->m_pPrev : m_pTail) = n->m_pPrev;
    --m_uCount;
    if (CInputListNodePool* pool = CInputListNodePool::Get()) pool->Free(n);
}

bool CInputListBase::RemoveItem(const void* item) {
    for (SInputListNode* n = m_pHead; n; n = n->m_pNext) {
        if (n->m_pItem == item) {
            // The walk has to end here: the freed node's m_pNext now belongs to the pool's free
            // list.
            Unlink(n);
            return true;
        }
    }
    return false;
}

bool CInputListBase::ContainsItem(const void* item) const {
    for (SInputListNode* n = m_pHead; n; n = n->m_pNext)
        if (n->m_pItem == item) return true;
    return false;
}

void* CInputListBase::PopFrontItem() {
    // A stored null item gives the same result as an empty list, so loops that pop until null
    // would stop at it.
    if (!m_pHead) return nullptr;
    void* item = m_pHead->m_pItem;
    Unlink(m_pHead);
    return item;
}

void CInputListBase::Clear() {
    while (m_pHead) Unlink(m_pHead);
}
