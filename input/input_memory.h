#pragma once
// Memory of the input system. Objects and control arrays come from the
// input manager's heap (the current allocator when there is no manager);
// each block remembers the heap it came from, so that it is freed there even
// when the manager has changed in between.
#include "core/base/types.h"

#include <cstddef>

class IAllocPool;

namespace InputMemory {
// The input manager's heap, or null (the current allocator).
IAllocPool* Heap();
void* Alloc(size_t size);
void* AllocFrom(size_t size, IAllocPool* heap);
void Free(void* p);
}  // namespace InputMemory

// Base of the input classes that are created with new.
class CInputObject {
public:
    static void* operator new(size_t size) { return InputMemory::Alloc(size); }
    static void operator delete(void* p) { InputMemory::Free(p); }
    static void* operator new(size_t, void* place) { return place; }
    static void operator delete(void*, void*) {}
};

// A list node {previous, item, next}; every list of the input system uses
// them, and they all come from one pool of 256-node chunks.
struct SInputListNode {
    SInputListNode* m_pPrev;
    void* m_pItem;
    SInputListNode* m_pNext;
};

class CInputListNodePool {
public:
    static constexpr u32 kNodesPerChunk = 256;

    // The pool lists use; built by the input manager, freed by its Destroy.
    static CInputListNodePool* Get();
    static void Create(IAllocPool* heap);
    static void Destroy();

    SInputListNode* Alloc();
    void Free(SInputListNode* node);

    u32 ChunkCount() const;
    u32 UsedCount() const;

private:
    struct SChunk {
        SChunk* m_pNext;
        IAllocPool* m_pHeap;
        u8* m_pMemory;
        SInputListNode* m_pFree;
        u32 m_uNodeSize;
        u32 m_uNodesPerChunk;
        u32 m_uUsed;
        u32 m_uHighestUsed;
        bool m_bOwnsMemory;
    };
    explicit CInputListNodePool(IAllocPool* heap) : m_pHeap(heap) {}
    SChunk* NewChunk();
    void FreeChunk(SChunk* chunk);

    IAllocPool* m_pHeap;
    SChunk* m_pChunks = nullptr;
    // One emptied chunk is kept back, so that lists that grow and shrink
    // every frame across a chunk boundary do not allocate every frame.
    SChunk* m_pSpare = nullptr;
};

// A doubly linked list of items it does not own.
class CInputListBase {
public:
    CInputListBase() = default;
    ~CInputListBase() { Clear(); }
    CInputListBase(const CInputListBase&) = delete;
    CInputListBase& operator=(const CInputListBase&) = delete;

    u32 Count() const { return m_uCount; }
    bool IsEmpty() const { return m_uCount == 0; }
    SInputListNode* Head() const { return m_pHead; }
    SInputListNode* Tail() const { return m_pTail; }

    bool PushBackItem(void* item);
    // Removes the first node holding the item; false when there is none.
    bool RemoveItem(const void* item);
    bool ContainsItem(const void* item) const;
    void* PopFrontItem();
    // Returns every node to the pool; the items are left alone.
    void Clear();

private:
    void Unlink(SInputListNode* node);

    SInputListNode* m_pHead = nullptr;
    SInputListNode* m_pTail = nullptr;
    u32 m_uCount = 0;
};

template <class T>
class CInputList : public CInputListBase {
public:
    class Iterator {
    public:
        explicit Iterator(SInputListNode* n) : m_pNode(n) {}
        T* operator*() const { return static_cast<T*>(m_pNode->m_pItem); }
        Iterator& operator++() {
            m_pNode = m_pNode->m_pNext;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return m_pNode != o.m_pNode; }

    private:
        SInputListNode* m_pNode;
    };

    bool PushBack(T* item) { return PushBackItem(item); }
    bool Remove(const T* item) { return RemoveItem(item); }
    bool Contains(const T* item) const { return ContainsItem(item); }
    T* PopFront() { return static_cast<T*>(PopFrontItem()); }
    T* First() const { return Head() ? static_cast<T*>(Head()->m_pItem) : nullptr; }
    T* At(u32 index) const {
        SInputListNode* n = Head();
        while (n && index--) n = n->m_pNext;
        return n ? static_cast<T*>(n->m_pItem) : nullptr;
    }
    Iterator begin() const { return Iterator(Head()); }
    Iterator end() const { return Iterator(nullptr); }
};
