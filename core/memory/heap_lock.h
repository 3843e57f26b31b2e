#pragma once
// The lock inside each heap kind. Every allocation takes it, so its cheap
// paths matter more than anything else in a heap.
//
// A heap is usually worked by one thread at a time for long stretches (a
// loader with its pushed heap, a frame's scratch heap). The first thread to
// take the lock owns it: it takes and gives it back with plain stores and
// no atomic read-modify-write. The first other thread that wants it revokes
// that ownership for good: it forces a memory barrier on the owner's CPU
// (membarrier), waits until the owner is out, and from then on everyone
// uses an exchange spin lock that spins briefly, then yields, then sleeps,
// so that a holder of lower priority always gets to run. Where the kernel
// lacks the barrier call the lock starts out shared.
#include "core/base/types.h"

#include <atomic>

class CHeapLock {
public:
    CHeapLock();
    CHeapLock(const CHeapLock&) = delete;
    CHeapLock& operator=(const CHeapLock&) = delete;

    void Lock() {
        if (m_mode.load(std::memory_order_relaxed) == kOwned &&
            m_owner.load(std::memory_order_relaxed) == Self()) {
            m_ownerInside.store(true, std::memory_order_relaxed);
            // Only the compiler is held back here: the revoking thread's
            // barrier orders this store before the load on the CPU.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (m_mode.load(std::memory_order_acquire) == kOwned) return;
            m_ownerInside.store(false, std::memory_order_release);
        }
        LockSlow();
    }
    void Unlock() {
        // Only the owner ever sets the flag, and nobody else gets in while
        // it is set.
        if (m_ownerInside.load(std::memory_order_relaxed)) {
            m_ownerInside.store(false, std::memory_order_release);
            return;
        }
        m_held.store(false, std::memory_order_release);
    }
    // False once a second thread has taken the lock.
    bool IsOwned() const { return m_mode.load(std::memory_order_acquire) == kOwned; }

private:
    enum : u32 { kOwned = 0, kRevoking = 1, kShared = 2 };
    static const void* Self() {
        static thread_local char s_self;
        return &s_self;
    }
    void LockSlow();
    void Revoke();

    std::atomic<u32> m_mode{kShared};
    std::atomic<const void*> m_owner{nullptr};
    std::atomic<bool> m_ownerInside{false};
    std::atomic<bool> m_held{false};
};

class CHeapLockGuard {
public:
    explicit CHeapLockGuard(CHeapLock& l) : m_lock(l) { m_lock.Lock(); }
    ~CHeapLockGuard() { m_lock.Unlock(); }
    CHeapLockGuard(const CHeapLockGuard&) = delete;
    CHeapLockGuard& operator=(const CHeapLockGuard&) = delete;

private:
    CHeapLock& m_lock;
};

// A heap's locked flag (LockPool and friends), read and changed under the
// heap's lock. Nothing in the heap's allocation depends on it.
class CPoolLockFlag {
public:
    // True when the flag was clear.
    bool Set(CHeapLock& l) {
        CHeapLockGuard guard(l);
        const bool was = m_bSet;
        m_bSet = true;
        return !was;
    }
    // True when the flag was set.
    bool Clear(CHeapLock& l) {
        CHeapLockGuard guard(l);
        const bool was = m_bSet;
        m_bSet = false;
        return was;
    }
    bool Get(CHeapLock& l) const {
        CHeapLockGuard guard(l);
        return m_bSet;
    }
    // For code that holds the lock already.
    bool GetLocked() const { return m_bSet; }

private:
    bool m_bSet = false;
};
