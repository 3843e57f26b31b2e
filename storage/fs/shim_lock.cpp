// TEMPORARY: lock bodies until the shared core lands; removed at merge.
#include "core/thread/lock.h"

#include <cerrno>
#include <ctime>

CMutex::CMutex() {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    // Recursive, so a thread that holds the mutex may lock it again; it must unlock it as many
    // times.
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &a);
    pthread_mutexattr_destroy(&a);
}
CMutex::~CMutex() { pthread_mutex_destroy(&m_mutex); }
void CMutex::Lock() { pthread_mutex_lock(&m_mutex); }
// True means the mutex was not taken; TryAcquire below turns this round.
bool CMutex::TryLock() { return pthread_mutex_trylock(&m_mutex) != 0; }
void CMutex::Unlock() { pthread_mutex_unlock(&m_mutex); }
CSemaphore::CSemaphore(u32 initialCount, u32) { m_bValid = sem_init(&m_sem, 0, initialCount) == 0; }
CSemaphore::~CSemaphore() { if (m_bValid) sem_destroy(&m_sem); }
void CSemaphore::Wait() { while (sem_wait(&m_sem) != 0 && errno == EINTR) {} }
bool CSemaphore::TimedWait(i32 ms) {
    if (ms == 0) return sem_trywait(&m_sem) != 0;
    // An absolute deadline, so a wait restarted after a signal does not grow longer. 1500 ms from
    // 10.7 s gives 11 s and 1200000000 ns, carried to 12.2 s. As with TryLock, true means nothing
    // was obtained.
    timespec ts; clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += ms / 1000; ts.tv_nsec += (ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) { ts.tv_sec++; ts.tv_nsec -= 1000000000L; }
    while (sem_timedwait(&m_sem, &ts) != 0) { if (errno != EINTR) return true; }
    return false;
}
void CSemaphore::Signal(u32 count) { while (count--) sem_post(&m_sem); }
namespace Lock {
void Acquire(CMutex& m) { m.Lock(); }
void Release(CMutex& m) { m.Unlock(); }
bool TryAcquire(CMutex& m) { return !m.TryLock(); }
}
