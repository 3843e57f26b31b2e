#pragma once
// The SDK's threads, mutexes and semaphores over the platform layer.
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/platform/lk_platform.h"

#include <atomic>
#include <cstdint>

// A recursive mutex: the thread that holds it may lock it again.
class lkMutex : public lkAllocated {
public:
    lkMutex();
    lkMutex(const lkMutex&) = delete;
    lkMutex& operator=(const lkMutex&) = delete;
    ~lkMutex();

    bool lock();
    bool unlock();

private:
    lkPlatformMutex m_mutex;
};

// A counting semaphore; release wakes one waiter.
class lkSemaphore : public lkAllocated {
public:
    // The maximum is not enforced.
    explicit lkSemaphore(uint32_t initialCount = 0, uint32_t maximumCount = 0x7FFFFFFF);
    lkSemaphore(const lkSemaphore&) = delete;
    lkSemaphore& operator=(const lkSemaphore&) = delete;
    virtual ~lkSemaphore();

    // False when the system semaphore could not be made.
    bool isValid() const { return m_semaphore != nullptr; }
    // Waits without time-out.
    bool wait();
    bool release();

private:
    lkPlatformSemaphore m_semaphore;
};

// The body of an SDK thread.
class lkRunnable : public lkAllocated {
public:
    lkRunnable() = default;
    virtual ~lkRunnable() = default;

    // Runs on the thread, given the thread's own copy of the argument bytes.
    virtual void run(void* argument) = 0;
    virtual void stop() { m_stop.store(true, std::memory_order_release); }

    bool isStopRequested() const { return m_stop.load(std::memory_order_acquire); }
    // Called by the thread before it starts the body.
    void resetStop() { m_stop.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_stop{false};
};

// A thread running one runnable, which it does not own. Priority, stack
// size and the extra parameter are handed to the platform's set-up hook,
// which ignores them.
class lkThread : public lkAllocated {
public:
    lkThread(lkRunnable* runnable, uint32_t priority, uint32_t stackSize, uint32_t extra);
    lkThread(const lkThread&) = delete;
    lkThread& operator=(const lkThread&) = delete;
    // Waits for a thread still running, then frees the argument copy.
    ~lkThread();

    // Copies length bytes of the argument (without bytes the body gets
    // null), clears the runnable's stop flag and starts the thread; false
    // without a runnable, when it is already started or the system refuses
    // the thread.
    bool start(const void* argument, uint32_t length);
    // Waits for the thread to end, then frees the argument copy.
    bool join();
    // Asks the system to cancel a thread still running; join still waits.
    bool cancel();
    // Frees the argument copy, forgets the runnable and deletes the object;
    // owners stop the runnable and join first.
    void destroy();
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    uint32_t getStackSize() const { return m_stackSize; }

private:
    static void* entry(void* self);

    lkRunnable* m_runnable;
    uint32_t m_priority;
    uint32_t m_stackSize;
    uint32_t m_extra;
    lkPlatformThread m_thread{};
    void* m_argument = nullptr;
    bool m_started = false;   // a system thread exists and is not yet joined
    std::atomic<bool> m_running{false};
};
