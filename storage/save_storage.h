#pragma once
// Save storage as start-up makes it: one object on the "Save" heap, reached
// through its global pointer. This least form stores nothing; the storage
// subsystem's save data manager works through it.
#include "core/base/types.h"

class IAllocPool;

class CSaveStorage {
public:
    // Makes the storage on the heap (the allocator stack when null) unless it
    // exists.
    static CSaveStorage* Create(IAllocPool* heap);
    static CSaveStorage* Get();
    // Destroys it and clears the pointer.
    static void Destroy();

    virtual ~CSaveStorage() = default;
    IAllocPool* GetHeap() const { return m_pHeap; }

private:
    explicit CSaveStorage(IAllocPool* heap) : m_pHeap(heap) {}
    IAllocPool* m_pHeap;
};
