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

    // The owner's path alone: true when taken. Callers whose work under the
    // lock is short use it to keep the slow path out of line.
    bool TryLockOwned() {
        if (m_owner.load(std::memory_order_relaxed) != Self()) return false;
        m_ownerInside.store(true, std::memory_order_relaxed);
        // Only the compiler is held back here: the revoking thread's barrier
        // orders this store before the load on the CPU.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (m_mode.load(std::memory_order_acquire) == kOwned) return true;
        m_ownerInside.store(false, std::memory_order_release);
        return false;
    }
    void UnlockOwned() { m_ownerInside.store(false, std::memory_order_release); }
    // True when taken on the owner's path; Unlock needs to know which.
    bool Lock() { return TryLockOwned() || LockSlow(); }
    void Unlock(bool owned) {
        if (owned)
            m_ownerInside.store(false, std::memory_order_release);
        else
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
    bool LockSlow();
    void Revoke();

    std::atomic<u32> m_mode{kShared};
    std::atomic<const void*> m_owner{nullptr};
    std::atomic<bool> m_ownerInside{false};
    std::atomic<bool> m_held{false};
};

class CHeapLockGuard {
public:
    explicit CHeapLockGuard(CHeapLock& l) : m_lock(l), m_bOwned(l.Lock()) {}
    ~CHeapLockGuard() { m_lock.Unlock(m_bOwned); }
    CHeapLockGuard(const CHeapLockGuard&) = delete;
    CHeapLockGuard& operator=(const CHeapLockGuard&) = delete;

private:
    CHeapLock& m_lock;
    bool m_bOwned;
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
