#pragma once
// A fixed pool of the text nodes the keyed configuration containers hand
// out: one array made at once, its free nodes chained through the nodes
// themselves, so taking and returning a node never allocates.
#include "core/base/types.h"
#include "core/string/string.h"

class IAllocPool;

struct SConfigTextNode {
    CFixedString<128> m_aTexts[3];
    CFixedString<128> m_aMore[2];
    CFixedString<128> m_last;
    SConfigTextNode* m_pNext = nullptr;

    // Every text back to empty.
    void Clear();
};

class CConfigNodePool {
public:
    CConfigNodePool() = default;
    ~CConfigNodePool();
    CConfigNodePool(const CConfigNodePool&) = delete;
    CConfigNodePool& operator=(const CConfigNodePool&) = delete;

    // Frees the previous pool (its nodes must be back), then makes count
    // empty nodes from the heap (null: the current allocator), all free.
    // False when count is 0 or the memory is not there.
    bool Init(u32 count, IAllocPool* heap);
    // The head of the free list; null when every node is in use.
    SConfigTextNode* Take();
    // Empties the node's texts and puts it at the head of the free list;
    // false for a node of another pool or one already free.
    bool Return(SConfigTextNode* node);

    u32 GetCapacity() const { return m_uCapacity; }
    u32 GetInUse() const { return m_uInUse; }

private:
    void Release();
    bool IsFree(const SConfigTextNode* node) const;

    SConfigTextNode* m_pNodes = nullptr;
    SConfigTextNode* m_pFree = nullptr;
    u32 m_uCapacity = 0;
    u32 m_uInUse = 0;
};
