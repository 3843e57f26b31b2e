#include "online/sdk/foundation/lk_thread.h"

#include <cstring>

lkMutex::lkMutex() { lkPlatform::mutexInit(m_mutex); }
lkMutex::~lkMutex() { lkPlatform::mutexDestroy(m_mutex); }
bool lkMutex::lock() { return lkPlatform::mutexLock(m_mutex); }
bool lkMutex::unlock() { return lkPlatform::mutexUnlock(m_mutex); }

lkSemaphore::lkSemaphore(uint32_t initialCount, uint32_t /*maximumCount*/) : m_semaphore(lkPlatform::semaphoreCreate(initialCount)) {}
lkSemaphore::~lkSemaphore() {
    if (m_semaphore) lkPlatform::semaphoreDestroy(m_semaphore);
}
bool lkSemaphore::wait() { return lkPlatform::semaphoreWait(m_semaphore); }
bool lkSemaphore::release() { return m_semaphore && lkPlatform::semaphoreRelease(m_semaphore) == 0; }

lkThread::lkThread(lkRunnable* runnable, uint32_t priority, uint32_t stackSize, uint32_t extra)
    : m_runnable(runnable), m_priority(priority), m_stackSize(stackSize), m_extra(extra) {}

lkThread::~lkThread() {
    // The thread reads this object and its argument copy until it ends.
    if (m_started) join();
    lkDeallocate(m_argument);
    lkPlatform::threadRelease(m_thread);
}

void* lkThread::entry(void* self) {
    auto* thread = static_cast<lkThread*>(self);
    // Cleared also when the thread is cancelled inside run (the unwinding
    // runs this guard's destructor).
    struct RunningMark {
        std::atomic<bool>& running;
        ~RunningMark() { running.store(false, std::memory_order_release); }
    } mark{thread->m_running};
    thread->m_runnable->run(thread->m_argument);
    return nullptr;
}

bool lkThread::start(const void* argument, uint32_t length) {
    if (m_started || !m_runnable) return false;
    lkDeallocate(m_argument);
    m_argument = nullptr;
    if (argument && length) {
        m_argument = lkAllocate(length);
        if (!m_argument) return false;
        std::memcpy(m_argument, argument, length);
    }
    m_runnable->resetStop();
    m_running.store(true, std::memory_order_release);
    if (!lkPlatform::threadCreate(&lkThread::entry, this, m_thread)) {
        m_running.store(false, std::memory_order_release);
        return false;
    }
    m_started = true;
    lkPlatform::threadSetUp(m_thread, m_extra, m_priority);
    return true;
}

bool lkThread::join() {
    bool joined = false;
    if (m_started) {
        joined = lkPlatform::threadJoin(m_thread) == 0;
        m_started = false;
    }
    // Freed only once the thread has ended: until then it may still read it.
    lkDeallocate(m_argument);
    m_argument = nullptr;
    return joined;
}

bool lkThread::cancel() {
    if (!m_started || !isRunning()) return false;
    return lkPlatform::threadCancel(m_thread) == 0;
}

void lkThread::destroy() {
    // A thread still started is waited for: it reads this object.
    if (m_started) join();
    lkDeallocate(m_argument);
    m_argument = nullptr;
    m_runnable = nullptr;
    delete this;
}
