#pragma once
// Locks and semaphores shared by every subsystem.
//
// Result senses matter to callers: ILock::TryLock answers true when the lock
// is BUSY (held elsewhere, not taken); Lock::TryAcquire answers true when it
// TOOK the lock. Timed waits answer true on time-out.
#include "core/base/types.h"
#include "core/thread/tsan_lock.h"

#include <atomic>
#include <pthread.h>
#include <semaphore.h>

class ILock {
public:
    virtual ~ILock() = default;
    virtual void Lock() = 0;
    virtual bool TryLock() = 0;  // true: busy, not taken
    virtual void Unlock() = 0;
};

// Recursive mutex.
class CMutex : public ILock {
public:
    CMutex();
    ~CMutex() override;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;
    void Lock() override;
    bool TryLock() override;
    void Unlock() override;
    pthread_mutex_t* Native() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

// Recursive lock that polls every 100 microseconds instead of blocking.
class CSpinLock : public ILock {
public:
#if defined(ENGINE_TSAN_LOCKS)
    CSpinLock() { TSAN_LOCK_CREATE(this, TSAN_LOCK_FLAG(write_reentrant)); }
    ~CSpinLock() override { TSAN_LOCK_DESTROY(this); }
#else
    CSpinLock() = default;
#endif
    void Lock() override;
    bool TryLock() override;
    void Unlock() override;

private:
    bool Take();  // true: busy, not taken

    std::atomic<i32> m_iCount{0};   // entries of the holder plus passing contenders
    std::atomic<u64> m_uOwner{0};   // holder's thread id; 0 once fully released
    i32 m_iDepth = 0;               // holder's entries; touched only by the holder
};

// Counting semaphore.
class CSemaphore {
public:
    CSemaphore(u32 initialCount = 0, u32 maximumCount = 0x40000000);
    ~CSemaphore();
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;
    void Wait();
    bool TimedWait(i32 milliseconds);  // true: timed out
    void Signal(u32 count = 1);

private:
    sem_t m_sem;
    bool m_bValid = false;
};

// Direct operations on a CMutex, bypassing the interface.
namespace Lock {
void Acquire(CMutex& m);
void Release(CMutex& m);
bool TryAcquire(CMutex& m);  // true: taken
}  // namespace Lock

// Scope guard over any ILock.
class CScopedLock {
public:
    explicit CScopedLock(ILock& l) : m_lock(l) { m_lock.Lock(); }
    ~CScopedLock() { m_lock.Unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    ILock& m_lock;
};
