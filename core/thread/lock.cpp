#include "core/thread/lock.h"

#include "core/thread/thread.h"

#include <cerrno>
#include <ctime>

CMutex::CMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CMutex::~CMutex() { pthread_mutex_destroy(&m_mutex); }

void CMutex::Lock() { pthread_mutex_lock(&m_mutex); }

bool CMutex::TryLock() { return pthread_mutex_trylock(&m_mutex) != 0; }

void CMutex::Unlock() { pthread_mutex_unlock(&m_mutex); }

namespace Lock {
void Acquire(CMutex& m) { pthread_mutex_lock(m.Native()); }
void Release(CMutex& m) { pthread_mutex_unlock(m.Native()); }
bool TryAcquire(CMutex& m) { return pthread_mutex_trylock(m.Native()) == 0; }
}  // namespace Lock

// The owner word is written only by the thread that brought the count from 0
// to 1, and cleared by that same thread before its last entry drops the
// count. So a thread that reads its own id there really holds the lock.
void CSpinLock::Lock() {
#if defined(ENGINE_TSAN_LOCKS)
    // Marked as one blocking take, not a run of tries, so the order checks
    // see it.
    TSAN_LOCK_PRE_LOCK(this, 0);
    while (Take())
        Thread::SleepUs(100);
    TSAN_LOCK_POST_LOCK(this, 0);
#else
    while (TryLock())
        Thread::SleepUs(100);
#endif
}

bool CSpinLock::TryLock() {
    TSAN_LOCK_PRE_LOCK(this, TSAN_LOCK_FLAG(try_lock));
    const bool busy = Take();
    TSAN_LOCK_POST_LOCK(this, busy ? TSAN_LOCK_FLAG(try_lock) | TSAN_LOCK_FLAG(try_lock_failed) : TSAN_LOCK_FLAG(try_lock));
    return busy;
}

inline bool CSpinLock::Take() {
    const u64 self = Thread::GetCurrentId();
    if (m_iCount.fetch_add(1) + 1 == 1) {
        m_uOwner.store(self);
        m_iDepth = 1;
        return false;
    }
    if (m_uOwner.load() == self) {
        ++m_iDepth;
        return false;
    }
    m_iCount.fetch_sub(1);
    return true;
}

void CSpinLock::Unlock() {
    TSAN_LOCK_PRE_UNLOCK(this, 0);
    if (--m_iDepth == 0)
        m_uOwner.store(0);
    m_iCount.fetch_sub(1);
    TSAN_LOCK_POST_UNLOCK(this, 0);
}

CSemaphore::CSemaphore(u32 initialCount, u32 /*maximumCount: not enforced*/) {
    sem_init(&m_sem, 0, 0);
    m_bValid = true;
    Signal(initialCount);
}

CSemaphore::~CSemaphore() {
    if (m_bValid)
        sem_destroy(&m_sem);
    m_bValid = false;
}

void CSemaphore::Wait() {
    while (sem_wait(&m_sem) != 0 && errno == EINTR) {
    }
}

bool CSemaphore::TimedWait(i32 milliseconds) {
    if (milliseconds <= 0) {
        while (sem_trywait(&m_sem) != 0) {
            if (errno != EINTR)
                return true;
        }
        return false;
    }
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const i64 ns = i64(deadline.tv_nsec) + i64(milliseconds % 1000) * 1000000;
    deadline.tv_sec += milliseconds / 1000 + ns / 1000000000;
    deadline.tv_nsec = long(ns % 1000000000);
    while (sem_clockwait(&m_sem, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR)
            return true;
    }
    return false;
}

void CSemaphore::Signal(u32 count) {
    for (u32 i = 0; i < count; ++i)
        sem_post(&m_sem);
}
