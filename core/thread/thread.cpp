#include "core/thread/thread.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <cstring>
#include <ctime>
#include <new>
#include <sched.h>
#include <unistd.h>

namespace Thread {
ThreadId GetCurrentId() {
    static thread_local ThreadId t_id = 0;
    if (t_id == 0)
        t_id = ThreadId(u32(gettid()));
    return t_id;
}

void Yield() { sched_yield(); }

namespace {
void SleepNs(u64 ns) {
    timespec left{time_t(ns / 1000000000u), long(ns % 1000000000u)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
}  // namespace

// 64-bit so that long sleeps do not wrap.
void SleepMs(u32 milliseconds) { SleepNs(u64(milliseconds) * 1000000u); }

void SleepUs(u32 microseconds) { SleepNs(u64(microseconds) * 1000u); }
}  // namespace Thread

// ---------------------------------------------------------------- CThread

CThread::CThread(const char* name) : m_pName(name) {}

CThread::~CThread() {
    Join();
    ChangeState(STATE_CREATED, STATE_JOINED);
}

int CThread::PriorityForLevel(u32 level) {
    if (level > 100)
        level = 100;
    const int lo = sched_get_priority_min(SCHED_FIFO);
    const int hi = sched_get_priority_max(SCHED_FIFO);
    return int(f32(lo) + (f32(level) / 100.0f) * f32(hi - lo));
}

bool CThread::Start() {
    if (ChangeState(STATE_CREATED, STATE_STARTING)) {
        const CThreadMap* map = CThreadMap::GetIfCreated();
        const SThreadMapEntry* entry = map ? map->FindThread(m_pName) : nullptr;
        // A thread the table does not know keeps the default policy.
        m_uPriorityLevel = entry ? entry->m_uPriority : 50;
        CreateOsThread(entry != nullptr);
    }
    if (ChangeState(STATE_STARTING, STATE_RUNNING))
        m_start.Signal();
    return m_iStartError.load() == 0;
}

void CThread::CreateOsThread(bool fifo) {
    CSemaphore created(0);
    m_pCreated = &created;
    int rc = -1;
    pthread_t handle{};
    if (fifo) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
        sched_param param{};
        param.sched_priority = PriorityForLevel(m_uPriorityLevel);
        pthread_attr_setschedparam(&attr, &param);
        rc = pthread_create(&handle, &attr, &CThread::ThreadProc, this);
        pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        // Real-time scheduling needs privileges the process may not have; a
        // thread never fails to start because of its priority.
        rc = pthread_create(&handle, nullptr, &CThread::ThreadProc, this);
    }
    if (rc != 0) {
        // No OS thread: finish as if Run had been skipped, so that Stop and
        // the destructor do not wait for a thread that does not exist.
        m_pCreated = nullptr;
        m_iStartError.store(rc);
        ChangeState(STATE_STARTING, STATE_RUN_RETURNED);
        m_finish.Signal();
        return;
    }
    m_hThread = handle;
    m_bOsThread.store(true);
    created.Wait();  // the new thread has recorded its id
    m_pCreated = nullptr;
}

void* CThread::ThreadProc(void* arg) {
    CThread* self = static_cast<CThread*>(arg);
    self->m_uThreadId.store(Thread::GetCurrentId());
    if (self->m_pName) {
        // The OS keeps 15 characters; the full name stays ours for look-ups.
        char osName[16];
        std::strncpy(osName, self->m_pName, sizeof(osName) - 1);
        osName[sizeof(osName) - 1] = '\0';
        pthread_setname_np(pthread_self(), osName);
    }
    self->m_pCreated->Signal();
    self->m_start.Wait();
    if (self->m_iState.load() != STATE_STOPPED_BEFORE_RUN)
        self->Run();
    self->ChangeState(STATE_RUNNING, STATE_RUN_RETURNED);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Last touch of the object: after this the owner may destroy it.
    self->m_finish.Signal();
    return nullptr;
}

void CThread::Join() {
    if (ChangeState(STATE_STARTING, STATE_STOPPED_BEFORE_RUN))
        m_start.Signal();
    const i32 state = m_iState.load();
    if (state != STATE_CREATED && state != STATE_JOINED) {
        m_finish.Wait();
        // The thread signals once; leave the signal in place so that any
        // later or concurrent join passes too.
        m_finish.Signal();
        ChangeState(STATE_RUN_RETURNED, STATE_JOINED);
    }
    // The OS thread is joined, not detached: until it has run its
    // thread-exit destructors (the C library's and the GL driver's) it must
    // not overlap the process's own exit, which frees the same state.
    if (m_bOsThread.exchange(false)) {
        if (pthread_equal(pthread_self(), m_hThread))
            pthread_detach(m_hThread);
        else
            pthread_join(m_hThread, nullptr);
    }
}

void CThread::Stop() { Join(); }

bool CThread::IsFinished() const {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const i32 state = m_iState.load();
    return state == STATE_RUN_RETURNED || state == STATE_JOINED;
}

// --------------------------------------------------------- CThreadSignal

namespace {
void FutexWait(std::atomic<u32>* word, u32 expected) {
    syscall(SYS_futex, reinterpret_cast<u32*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
void FutexWakeAll(std::atomic<u32>* word) {
    syscall(SYS_futex, reinterpret_cast<u32*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
}  // namespace

CThreadSignal::CThreadSignal(bool signalled) : m_uWord(signalled ? 1u : 0u) {}

CThreadSignal::~CThreadSignal() = default;

void CThreadSignal::Signal() {
    const u32 old = m_uWord.fetch_or(1);
    // Only sleepers need the system call; a spinning waiter sees the bit.
    if (!(old & 1) && (old >> kSleeperShift)) FutexWakeAll(&m_uWord);
}

void CThreadSignal::Wait(const std::atomic<u32>* done) {
    u32 w = m_uWord.fetch_add(kWaiter) + kWaiter;
    // Hand-offs between two busy threads usually answer within a few
    // microseconds: look a little before going to sleep.
    for (u32 i = 0; i < 64 && !(w & 1); ++i) {
        if (i >= 16)
            sched_yield();
#if defined(__x86_64__) || defined(__i386__)
        else
            __builtin_ia32_pause();
#endif
        w = m_uWord.load(std::memory_order_relaxed);
    }
    // Counted as a sleeper before the last look, so a signal after that
    // look wakes us; a changed word ends the futex wait at once, so a
    // signal between the look and the wait is never lost.
    while (!(w & 1) && !(done && done->load())) {
        w = m_uWord.fetch_add(kSleeper) + kSleeper;
        if (!(w & 1) && !(done && done->load())) FutexWait(&m_uWord, w);
        w = m_uWord.fetch_sub(kSleeper) - kSleeper;
    }
    // The last waiter to leave takes the signal with it.
    w = m_uWord.load();
    for (;;) {
        u32 next = w - kWaiter;
        if ((next & kWaiterMask) == 0) next &= ~1u;
        if (m_uWord.compare_exchange_weak(w, next)) break;
    }
}

// ----------------------------------------------------------- CSignalThread

CSignalThread::CSignalThread(const char* name) : CThread(name) { Start(); }

CSignalThread::~CSignalThread() { Shutdown(); }

void CSignalThread::Wake() { m_wake.Signal(); }

void CSignalThread::Shutdown() {
    m_bQuit.store(1);
    Wake();
    Stop();
}

void CSignalThread::Run() {
    if (m_bQuit.load())
        return;
    for (;;) {
        m_wake.Wait();
        if (m_bQuit.load())
            return;
        if (m_callback.IsBound())
            m_callback();
        if (m_bQuit.load())
            return;
    }
}

// -------------------------------------------------------------- CThreadMap

namespace {
std::atomic<CThreadMap*> s_pThreadMap{nullptr};
}  // namespace

CMutex& CThreadMap::CreationLock() {
    static CMutex s_lock;
    return s_lock;
}

CThreadMap* CThreadMap::Get() {
    CThreadMap* map = s_pThreadMap.load();
    if (!map) {
        CScopedLock guard(CreationLock());
        map = s_pThreadMap.load();
        if (!map) {
            map = new CThreadMap();
            s_pThreadMap.store(map);
        }
    }
    return map;
}

CThreadMap* CThreadMap::GetIfCreated() {
    CThreadMap* map = s_pThreadMap.load();
    if (!map) {
        CreationLock().Lock();
        CreationLock().Unlock();
        map = s_pThreadMap.load();
    }
    return map;
}

void CThreadMap::Destroy() {
    CScopedLock guard(CreationLock());
    delete s_pThreadMap.exchange(nullptr);
}

void CThreadMap::Reserve(u32 count) { m_entries.Reserve(count); }

void CThreadMap::AddThread(const char* name, u32 coreMask, u32 priority, u32 stackSize) {
    SThreadMapEntry e;
    e.m_name = name ? name : "";
    e.m_uCoreMask = coreMask;
    e.m_uPriority = priority;
    e.m_uStackSize = stackSize;
    m_entries.PushBack(e);
}

const SThreadMapEntry* CThreadMap::FindThread(const char* name) const {
    if (!name)
        return nullptr;
    for (const SThreadMapEntry& e : m_entries) {
        if (std::strcmp(e.m_name.c_str(), name) == 0)
            return &e;
    }
    return nullptr;
}
