#pragma once
// The movie player's memory: every allocation of the player, the script
// interpreter's included, comes from the one block it was started on.
#include "core/base/types.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace FlashKit {

struct SMemoryCounts {
    u64 uAllocations = 0;  // successful allocations since start
    u64 uFrees = 0;
    u64 uFailed = 0;       // requests the block could not serve
    u64 uBytesInUse = 0;   // payload bytes handed out and not freed
    u64 uPeakBytes = 0;
    u64 uBlockSize = 0;
};

// Starts the player's allocator on [block, block + size); false when it is
// already started, or the block is too small (under 4 KiB) or misaligned.
bool StartMemory(void* block, size_t size);
// Stops it; later allocations fail. The block is the caller's again.
void StopMemory();
bool IsMemoryStarted();

// 16-byte aligned; nullptr when the block has no room (counted as failed).
void* Alloc(size_t size);
void* Realloc(void* p, size_t size);
void Free(void* p);
SMemoryCounts GetMemoryCounts();
// The largest single allocation that would succeed now.
size_t LargestFree();

// Base of the player's reference-counted objects: counts are atomic and
// the objects live in the player's block.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    void AddRef() const { m_iRefs.fetch_add(1, std::memory_order_relaxed); }
    void Release() const {
        if (m_iRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    i32 GetRefCount() const { return m_iRefs.load(std::memory_order_acquire); }

    // nullptr when the block is full: callers test the result.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p);

private:
    mutable std::atomic<i32> m_iRefs{1};
};

// A counted reference; adopting a new object takes over its first count.
template <class T>
class Ptr {
public:
    Ptr() = default;
    Ptr(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    Ptr(const Ptr& o) : m_p(o.m_p) { if (m_p) m_p->AddRef(); }
    Ptr(Ptr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~Ptr() { if (m_p) m_p->Release(); }
    Ptr& operator=(const Ptr& o) {
        if (o.m_p) o.m_p->AddRef();
        if (m_p) m_p->Release();
        m_p = o.m_p;
        return *this;
    }
    Ptr& operator=(Ptr&& o) noexcept {
        if (this != &o) {
            if (m_p) m_p->Release();
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }
    static Ptr Adopt(T* p) {
        Ptr r;
        r.m_p = p;
        return r;
    }
    void Reset() {
        if (m_p) m_p->Release();
        m_p = nullptr;
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace FlashKit
