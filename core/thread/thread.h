#pragma once
// Named engine threads, the signalled worker built on them, and the thread
// table that gives each thread its scheduling priority.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/thread/lock.h"

#include <atomic>
#include <pthread.h>

// The operating system's id of a thread (gettid), zero-extended.
using ThreadId = u64;

namespace Thread {
ThreadId GetCurrentId();
void Yield();
void SleepMs(u32 milliseconds);
void SleepUs(u32 microseconds);
}  // namespace Thread

// A thread whose body is Run. Started once; stopped with a handshake.
// A derived class whose Run may still be running or about to run must make
// it return and call Stop in its own destructor: by the time ~CThread runs,
// the derived part is gone.
class CThread {
public:
    enum EState : i32 {
        STATE_CREATED = 0,
        STATE_STARTING = 1,
        STATE_STOPPED_BEFORE_RUN = 2,
        STATE_RUNNING = 3,
        STATE_RUN_RETURNED = 4,
        STATE_JOINED = 5,
    };

    // The name is not copied: it must outlive the thread.
    explicit CThread(const char* name);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    virtual void Run() = 0;

    // False when the OS could not make the thread (Run never runs; the
    // thread counts as finished). Starting again changes nothing.
    bool Start();
    void Stop();
    bool IsFinished() const;
    ThreadId GetThreadId() const { return m_uThreadId.load(); }
    const char* GetName() const { return m_pName; }
    u32 GetPriorityLevel() const { return m_uPriorityLevel; }
    i32 GetState() const { return m_iState.load(); }
    // The error of the OS thread that could not be made, 0 when it was.
    int GetStartError() const { return m_iStartError.load(); }

    // FIFO priority for a thread-table level of 0..100.
    static int PriorityForLevel(u32 level);

private:
    void CreateOsThread(bool fifo);
    static void* ThreadProc(void* self);
    bool ChangeState(i32 from, i32 to) { return m_iState.compare_exchange_strong(from, to); }
    void Join();

    pthread_t m_hThread{};
    std::atomic<bool> m_bOsThread{false};  // an OS thread not yet joined
    std::atomic<ThreadId> m_uThreadId{0};
    CSemaphore m_finish{0};
    std::atomic<i32> m_iState{STATE_CREATED};
    u32 m_uPriorityLevel = 0;
    CSemaphore m_start{0};
    const char* m_pName;
    CSemaphore* m_pCreated = nullptr;  // set while the OS thread is being made
    std::atomic<int> m_iStartError{0};
};

// A flag that wakes its waiters once: the waiters present when it is set,
// or the next one to come.
class CThreadSignal {
public:
    explicit CThreadSignal(bool signalled = false);
    ~CThreadSignal();
    CThreadSignal(const CThreadSignal&) = delete;
    CThreadSignal& operator=(const CThreadSignal&) = delete;

    void Signal();
    // Returns when signalled, or at once when `done` reads true (a finished
    // batch never blocks a late waiter; whoever sets it signals after).
    void Wait(const std::atomic<u32>* done = nullptr);
    u32 GetWaiterCount() const { return (m_uWord.load() & kWaiterMask) >> 1; }

private:
    // Bit 0 the signal, bits 1-15 the waiters present, bits 16-31 those of
    // them asleep in the futex. One word, so waits and wakes are single
    // futex calls with no mutex around them.
    static constexpr u32 kWaiter = 2;
    static constexpr u32 kWaiterMask = 0xfffeu;
    static constexpr u32 kSleeperShift = 16;
    static constexpr u32 kSleeper = 1u << kSleeperShift;
    std::atomic<u32> m_uWord{0};
};

// A thread that sleeps until woken and then runs its callback once.
// Wakes that arrive while the callback runs give one further run.
class CSignalThread : public CThread {
public:
    explicit CSignalThread(const char* name);
    ~CSignalThread() override;

    // Bind before the first wake.
    void SetCallback(const Delegate<void()>& callback) { m_callback = callback; }
    void Wake();
    void Shutdown();

    void Run() override;

private:
    Delegate<void()> m_callback;
    CThreadSignal m_wake;
    std::atomic<u32> m_bQuit{0};
};

struct SThreadMapEntry {
    CFixedString<32> m_name;  // at most 31 characters kept
    u32 m_uCoreMask = 0;
    u32 m_uStackSize = 0;
    u32 m_uPriority = 50;

    const char* GetName() const { return m_name.c_str(); }
};

// The thread table, filled from the thread map file at start-up and read
// by every thread when it starts.
class CThreadMap {
public:
    // Creates the table on first use.
    static CThreadMap* Get();
    // The table, or null when it was never created; waits for a creation in
    // progress on another thread.
    static CThreadMap* GetIfCreated();
    // Engine shutdown.
    static void Destroy();
    // The table's creation lock.
    static CMutex& CreationLock();

    void Reserve(u32 count);
    void AddThread(const char* name, u32 coreMask, u32 priority, u32 stackSize);
    const SThreadMapEntry* FindThread(const char* name) const;
    u32 GetCount() const { return m_entries.Count(); }
    const SThreadMapEntry& GetEntry(u32 i) const { return m_entries[i]; }

private:
    CThreadMap() = default;

    PodArray<SThreadMapEntry> m_entries;
};
