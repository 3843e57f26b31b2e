#pragma once
// The lock inside each heap kind. Every allocation takes it, so the cheap
// path is one atomic exchange to take it and a plain store to give it back;
// a waiter spins briefly, then yields, then sleeps, so that a holder of
// lower priority always gets to run.
#include "core/base/types.h"

#include <atomic>

class CHeapLock {
public:
    CHeapLock() = default;
    CHeapLock(const CHeapLock&) = delete;
    CHeapLock& operator=(const CHeapLock&) = delete;

    void Lock() {
        if (!m_held.exchange(true, std::memory_order_acquire)) return;
        LockSlow();
    }
    void Unlock() { m_held.store(false, std::memory_order_release); }

private:
    void LockSlow();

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
