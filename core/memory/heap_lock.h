#pragma once
// The lock inside each heap kind: every allocation takes it, so it is a
// plain (non-recursive) futex lock: one atomic operation each way when
// uncontended, a short spin, then a sleep in the kernel.
#include "core/base/types.h"

#include <atomic>

class CHeapLock {
public:
    CHeapLock() = default;
    CHeapLock(const CHeapLock&) = delete;
    CHeapLock& operator=(const CHeapLock&) = delete;

    void Lock() {
        u32 c = 0;
        if (m_state.compare_exchange_strong(c, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
        LockSlow();
    }
    void Unlock() {
        if (m_state.fetch_sub(1, std::memory_order_release) != 1) UnlockSlow();
    }

private:
    void LockSlow();
    void UnlockSlow();

    // 0 free, 1 held, 2 held with sleepers.
    std::atomic<u32> m_state{0};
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
