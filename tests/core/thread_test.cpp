/*
 * Exercises thread start, stop and priority, the thread table, the signal thread, delegates and
 * the auto-reset event. Worker threads record what they saw and signal a semaphore on entry; the
 * test reads the record after waiting on that semaphore or after a join, and a second semaphore
 * can hold a worker in place meanwhile. The thread table is one shared object, so tests that need
 * known contents destroy it first. TimedWait returns true on a timeout, so an expected signal is
 * checked with a FALSE macro and expected blocking with a TRUE one.
 */
#include "core/thread/thread.h"
#include "tests/core/no_new_threads.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits until pred holds; a guard against hangs, not a delay.
template <class Pred>
bool WaitFor(Pred pred) {
    return WaitWallTime(pred);
}

// Records what Run sees from inside the new thread. The plain fields are written before m_entered
// is signalled, so they may be read after waiting on it or after Stop; with block set, Run then
// stays until m_release is signalled.
class CCountingThread : public CThread {
public:
    explicit CCountingThread(const char* name, bool block = false) : CThread(name), m_bBlock(block) {}
    ~CCountingThread() override {
        // The release comes first, or Stop would wait forever for a Run still blocked on it. Both
        // belong in this destructor because Run uses members of this class, which are gone by the
        // time the base destructor runs.
        m_release.Signal();
        Stop();
    }
    void Run() override {
        m_uRunId = Thread::GetCurrentId();
        char osName[32] = {};
        pthread_getname_np(pthread_self(), osName, sizeof(osName));
        m_osName = osName;
        // Asked of the system from within the thread, so the tests see the policy actually granted
        // and not the one requested.
        int policy = 0;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        m_iPolicy = policy;
        m_iPriority = param.sched_priority;
        ++m_iRuns;
        m_entered.Signal();
        if (m_bBlock)
            m_release.Wait();
    }

    bool m_bBlock;
    std::atomic<int> m_iRuns{0};
    std::atomic<ThreadId> m_uRunId{0};
    std::string m_osName;
    int m_iPolicy = -1;
    int m_iPriority = -1;
    CSemaphore m_entered{0};
    CSemaphore m_release{0};
};

TEST(Thread, CurrentIdIsTheOsThreadId) {
    const ThreadId mine = Thread::GetCurrentId();
    EXPECT_EQ(mine, ThreadId(u32(gettid())));
    ThreadId other = 0;
    std::thread t([&] { other = Thread::GetCurrentId(); });
    t.join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

TEST(Thread, RunsOnceOnItsOwnThreadAndStopWaitsForRun) {
    CCountingThread t("ThreadTestRunner", true);
    EXPECT_FALSE(t.IsFinished());
    EXPECT_EQ(t.GetState(), CThread::STATE_CREATED);
    t.Start();
    EXPECT_EQ(t.GetState(), CThread::STATE_RUNNING);
    // The id has to be known when Start returns, even if the new thread has not reached Run yet.
    EXPECT_NE(t.GetThreadId(), 0u);
    t.m_entered.Wait();
    EXPECT_FALSE(t.IsFinished());
    EXPECT_EQ(t.GetThreadId(), t.m_uRunId.load());
    EXPECT_NE(t.GetThreadId(), Thread::GetCurrentId());
    t.m_release.Signal();
    // Run returns some time after the release, so this polls. IsFinished turns true at that
    // return; only Stop moves the state on to joined.
    ASSERT_TRUE(WaitFor([&] { return t.IsFinished(); }));
    EXPECT_EQ(t.GetState(), CThread::STATE_RUN_RETURNED);
    t.Stop();
    EXPECT_EQ(t.GetState(), CThread::STATE_JOINED);
    EXPECT_TRUE(t.IsFinished());
    t.Start();  // a second start does nothing
    t.Stop();
    EXPECT_EQ(t.m_iRuns.load(), 1);
}

// A thread-exit destructor that takes its time, as the C library's and the
// GL driver's do: a stop returns only after it has run.
std::atomic<bool> g_bExitDestructorDone{false};
struct SSlowExit {
    bool armed = false;
    ~SSlowExit() {
        // Only a thread that set armed pays for the slow exit.
        if (!armed)
            return;
        // Long enough that a Stop which waited for Run alone would return while the flag is still
        // false.
        Thread::SleepMs(200);
        g_bExitDestructorDone.store(true);
    }
};
thread_local SSlowExit t_slowExit;

class CSlowExitThread : public CThread {
public:
    CSlowExitThread() : CThread("ThreadTestSlowExit") {}
    ~CSlowExitThread() override { Stop(); }
    void Run() override { t_slowExit.armed = true; }
};

// A thread the system cannot make says so, and is never waited for: it
// counts as finished, Stop and the destructor return, Run never runs.
TEST(Thread, AThreadTheSystemCannotMakeIsAReportedFailure) {
    for (const char* name : {"ThreadTestUnmapped", "Game Loop"}) {  // default policy, and FIFO from the table
        CThreadMap::Destroy();
        // The table holds just this entry, so the first name in the loop finds nothing and the
        // second finds level 90.
        CThreadMap::Get()->AddThread("Game Loop", 1, 90, 0);
        CCountingThread t(name, true);
        {
            // Thread creation fails only inside this scope; the later Start runs without the guard
            // and must still return false.
            const CNoNewThreads noThreads;
            EXPECT_FALSE(t.Start()) << name;
        }
        EXPECT_NE(t.GetStartError(), 0) << name;
        EXPECT_TRUE(t.IsFinished()) << name;
        EXPECT_FALSE(t.Start()) << name;  // a second start makes nothing either
        // Must return although no thread exists to signal an end.
        t.Stop();
        EXPECT_EQ(t.m_iRuns.load(), 0) << name;
        CThreadMap::Destroy();
    }
    CCountingThread made("ThreadTestMade");
    EXPECT_TRUE(made.Start());
    EXPECT_EQ(made.GetStartError(), 0);
    made.m_entered.Wait();
}

TEST(Thread, StopWaitsForTheThreadsExitDestructors) {
    // Cleared before the thread starts, so a true value below can only come from this thread's
    // exit.
    g_bExitDestructorDone.store(false);
    CSlowExitThread t;
    t.Start();
    t.Stop();
    EXPECT_TRUE(g_bExitDestructorDone.load());
    t.Stop();  // a second stop has nothing left to join
    EXPECT_EQ(t.GetState(), CThread::STATE_JOINED);
}

TEST(Thread, OsNameIsCutButFullNameKept) {
    static const char kName[] = "AssetManagerLoadingThread";
    CCountingThread t(kName);
    t.Start();
    t.Stop();
    // Linux thread names hold 15 characters and a terminator, so the system sees "AssetManagerLoa"
    // while the object keeps all 25 characters.
    EXPECT_EQ(t.m_osName, std::string(kName, 15));
    EXPECT_STREQ(t.GetName(), kName);
}

TEST(Thread, ConcurrentStartsMakeOneOsThread) {
    for (int round = 0; round < 20; ++round) {
        CCountingThread t("ThreadTestRace");
        std::atomic<int> ready{0};
        auto starter = [&] {
            ++ready;
            // Each starter spins until both have arrived, so the two Start calls overlap as
            // closely as possible; the 20 rounds give different interleavings a chance.
            while (ready.load() < 2) {
            }
            t.Start();
        };
        std::thread a(starter), b(starter);
        a.join();
        b.join();
        t.Stop();
        EXPECT_EQ(t.m_iRuns.load(), 1);
        EXPECT_TRUE(t.IsFinished());
    }
}

TEST(Thread, StopDuringStartSkipsRun) {
    CThreadMap::Destroy();  // Start then waits on the table's creation lock
    CCountingThread t("ThreadTestStopEarly");
    // Holding this lock keeps the starter inside Start, so the stop is certain to arrive before
    // the thread is made.
    CThreadMap::CreationLock().Lock();
    std::thread starter([&] { t.Start(); });
    ASSERT_TRUE(WaitFor([&] { return t.GetState() == CThread::STATE_STARTING; }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        t.Stop();
        stopped = true;
    });
    // Stop has now marked the state, though it cannot finish yet. Unlocking before this point
    // could let the thread reach Run.
    ASSERT_TRUE(WaitFor([&] { return t.GetState() == CThread::STATE_STOPPED_BEFORE_RUN; }));
    EXPECT_FALSE(stopped.load());  // waits for the finish signal of a thread not yet made
    CThreadMap::CreationLock().Unlock();
    starter.join();
    stopper.join();
    EXPECT_EQ(t.m_iRuns.load(), 0);
    EXPECT_EQ(t.GetState(), CThread::STATE_STOPPED_BEFORE_RUN);
    // A skipped Run does not count as finished, even though the thread has been joined.
    EXPECT_FALSE(t.IsFinished());
    t.Stop();  // already joined: returns at once
    EXPECT_EQ(t.GetState(), CThread::STATE_STOPPED_BEFORE_RUN);
}

TEST(Thread, NeverStartedThreadStopsAndDiesAtOnce) {
    auto* t = new CCountingThread("ThreadTestIdle");
    t->Stop();
    EXPECT_EQ(t->GetState(), CThread::STATE_CREATED);
    EXPECT_FALSE(t->IsFinished());
    delete t;
}

TEST(Thread, PriorityLevelsMapOntoTheFifoRange) {
    const int lo = sched_get_priority_min(SCHED_FIFO);
    const int hi = sched_get_priority_max(SCHED_FIFO);
    EXPECT_EQ(CThread::PriorityForLevel(0), lo);
    EXPECT_EQ(CThread::PriorityForLevel(100), hi);
    // With the Linux range of 1 to 99, level 80 gives 1 + 0.8 * 98 = 79.4, cut to 79, and level 50
    // gives 50.
    EXPECT_EQ(CThread::PriorityForLevel(80), int(f32(lo) + 0.8f * f32(hi - lo)));
    EXPECT_EQ(CThread::PriorityForLevel(50), lo + (hi - lo) / 2);
}

TEST(Thread, TakesItsLevelFromTheTableAndStartsWithoutPrivilege) {
    CThreadMap* map = CThreadMap::Get();
    map->AddThread("ThreadTestPrio", 0x3, 80, 65536);
    CCountingThread t("ThreadTestPrio");
    t.Start();
    t.Stop();
    ASSERT_EQ(t.m_iRuns.load(), 1);
    EXPECT_EQ(t.GetPriorityLevel(), 80u);
    // Real-time scheduling normally needs a privilege, so both outcomes pass: FIFO at the mapped
    // priority, or a thread that still runs under the default policy.
    if (t.m_iPolicy == SCHED_FIFO)
        EXPECT_EQ(t.m_iPriority, CThread::PriorityForLevel(80));
    else
        EXPECT_EQ(t.m_iPolicy, SCHED_OTHER);  // refused real-time: default policy

    CCountingThread unknown("ThreadTestNotInTable");
    unknown.Start();
    unknown.Stop();
    EXPECT_EQ(unknown.m_iRuns.load(), 1);
    EXPECT_EQ(unknown.m_iPolicy, SCHED_OTHER);
}

TEST(ThreadMap, FindsFirstExactMatchAndCutsLongNames) {
    CThreadMap* map = CThreadMap::Get();
    ASSERT_EQ(map, CThreadMap::Get());
    ASSERT_EQ(map, CThreadMap::GetIfCreated());
    map->Reserve(40);
    // Names are stored with at most 31 characters. The full 40-character name therefore matches
    // nothing, while its first 31 characters find the entry.
    const std::string longName(40, 'x');
    map->AddThread(longName.c_str(), 1, 10, 4096);
    map->AddThread("MapTestDup", 1, 20, 0);
    map->AddThread("MapTestDup", 2, 30, 0);

    EXPECT_EQ(map->FindThread(longName.c_str()), nullptr);
    const SThreadMapEntry* cut = map->FindThread(longName.substr(0, 31).c_str());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::strlen(cut->GetName()), 31u);
    EXPECT_EQ(cut->m_uStackSize, 4096u);

    // Both entries stay in the table and the earlier one wins, hence priority 20 and not 30.
    const SThreadMapEntry* dup = map->FindThread("MapTestDup");
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->m_uPriority, 20u);
    EXPECT_EQ(map->FindThread("maptestdup"), nullptr);
    EXPECT_EQ(map->FindThread(nullptr), nullptr);
}

TEST(ThreadMap, GrowsPastManyRecords) {
    // An empty table is needed for the exact count below. Any pointer from an earlier Get is stale
    // after this.
    CThreadMap::Destroy();
    EXPECT_EQ(CThreadMap::GetIfCreated(), nullptr);
    CThreadMap* map = CThreadMap::Get();
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.push_back("Worker" + std::to_string(i));
    for (int i = 0; i < 100; ++i)
        map->AddThread(names[i].c_str(), 0, u32(i), 0);
    EXPECT_EQ(map->GetCount(), 100u);
    // Looked up only after the last add, so an entry lost or damaged while the table grew would
    // show here.
    for (int i = 0; i < 100; ++i) {
        const SThreadMapEntry* e = map->FindThread(names[i].c_str());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_uPriority, u32(i));
    }
}

// ------------------------------------------------------------ CSignalThread

struct SWorker {
    std::atomic<int> runs{0};
    CSemaphore entered{0};
    CSemaphore release{0};
    bool blockFirst = false;
    void Work() {
        // Each run keeps its own number, so only the first can block; later runs pass even though
        // blockFirst stays set.
        const int n = ++runs;
        entered.Signal();
        if (blockFirst && n == 1)
            release.Wait();
    }
};

TEST(SignalThread, WakesMergeIntoOneFurtherRun) {
    SWorker w;
    w.blockFirst = true;
    CSignalThread t("SignalTestMerge");
    t.SetCallback(Delegate<void()>(&w, &SWorker::Work));
    t.Wake();
    // The first run is now held inside Work, so the next three wakes all arrive while the thread
    // is busy and leave a single run pending.
    ASSERT_FALSE(w.entered.TimedWait(10000));
    t.Wake();
    t.Wake();
    t.Wake();
    w.release.Signal();
    ASSERT_FALSE(w.entered.TimedWait(10000));  // the one further run
    // Shutdown waits for the thread, so the count read afterwards is final: one held run plus one
    // merged run.
    t.Shutdown();
    EXPECT_TRUE(t.IsFinished());
    EXPECT_EQ(w.runs.load(), 2);
}

TEST(SignalThread, ShutdownOfAWaitingThreadRunsNothingMore) {
    SWorker w;
    CSignalThread t("SignalTestIdle");
    t.SetCallback(Delegate<void()>(&w, &SWorker::Work));
    EXPECT_FALSE(t.IsFinished());
    t.Wake();
    // Without this wait, Shutdown could come before the callback had run and the count of 1 would
    // not be certain.
    ASSERT_FALSE(w.entered.TimedWait(10000));
    t.Shutdown();
    EXPECT_TRUE(t.IsFinished());
    EXPECT_EQ(w.runs.load(), 1);
    t.Shutdown();  // again: nothing to wait for
}

TEST(SignalThread, UnboundCallbackAndDestructorWithoutShutdown) {
    auto* t = new CSignalThread("SignalTestUnbound");
    // No callback is set, so these wakes have nothing to call and must be harmless.
    t->Wake();
    t->Wake();
    delete t;  // shuts down by itself
    SUCCEED();
}

}  // namespace

// ----------------------------------------------------------------- Delegate

namespace {

// Add and Sub change base while Peek leaves it alone, so base shows which member was called and on
// which object.
struct SAdder {
    int base = 0;
    int Add(int x) { return base += x; }
    int Peek(int x) const { return base + x; }
    int Sub(int x) { return base -= x; }
};

TEST(Delegate, CallsTheBoundMemberOfTheBoundObject) {
    SAdder a{10}, b{100};
    Delegate<int(int)> da(&a, &SAdder::Add);
    Delegate<int(int)> db(&b, &SAdder::Add);
    EXPECT_TRUE(da.IsBound());
    EXPECT_EQ(da(5), 15);
    EXPECT_EQ(db(1), 101);
    EXPECT_EQ(a.base, 15);
    Delegate<int(int)> peek(static_cast<const SAdder*>(&a), &SAdder::Peek);
    // The earlier da(5) left base at 15, so Peek returns 16 and base stays 15.
    EXPECT_EQ(peek(1), 16);
    EXPECT_EQ(a.base, 15);
    EXPECT_EQ(da.GetObject(), &a);
}

TEST(Delegate, EqualityNamesObjectAndMember) {
    SAdder a, b;
    const Delegate<int(int)> add(&a, &SAdder::Add);
    EXPECT_TRUE(add == Delegate<int(int)>(&a, &SAdder::Add));
    EXPECT_FALSE(add == Delegate<int(int)>(&b, &SAdder::Add));
    // Sub has the same signature as Add, so only the member pointer tells these two apart.
    EXPECT_FALSE(add == Delegate<int(int)>(&a, &SAdder::Sub));
    EXPECT_FALSE(add == Delegate<int(int)>());
    EXPECT_TRUE(Delegate<int(int)>() == Delegate<int(int)>());
}

TEST(Delegate, UnboundCallDoesNothing) {
    Delegate<int(int)> none;
    EXPECT_FALSE(none.IsBound());
    EXPECT_FALSE(bool(none));
    // An unbound delegate has no member to ask, so the caller gets a zero result.
    EXPECT_EQ(none(3), 0);
    Delegate<void()> nothing;
    nothing();
    SAdder a;
    Delegate<int(int)> d(&a, &SAdder::Add);
    d.Reset();
    EXPECT_FALSE(d.IsBound());
    // Had the binding survived Reset, this would return 4 and leave 4 in base.
    EXPECT_EQ(d(4), 0);
    EXPECT_EQ(a.base, 0);
}

// A virtual member bound through the base reaches the derived override.
struct SBase {
    virtual ~SBase() = default;
    virtual int Which() { return 1; }
};
struct SDerived : SBase {
    int Which() override { return 2; }
};

TEST(Delegate, VirtualMembersDispatch) {
    SDerived d;
    Delegate<int()> which(static_cast<SBase*>(&d), &SBase::Which);
    EXPECT_EQ(which(), 2);
}

}  // namespace

namespace {
TEST(Thread, SleepWaitsAtLeastTheGivenTime) {
    auto t0 = std::chrono::steady_clock::now();
    Thread::SleepMs(20);
    auto t1 = std::chrono::steady_clock::now();
    Thread::SleepUs(5000);
    auto t2 = std::chrono::steady_clock::now();
    // Only the lower bound is checked, since the scheduler may wake a thread late by any amount.
    EXPECT_GE(t1 - t0, std::chrono::milliseconds(20));
    EXPECT_GE(t2 - t1, std::chrono::microseconds(5000));
}
}  // namespace

TEST(AutoResetEvent, ASignalWakesOneRoundOfWaitersThenResets) {
    CThreadSignal event;
    event.Signal();
    event.Signal();  // a second signal while set adds nothing
    event.Wait();    // taken by the next waiter
    std::atomic<u32> done{0};
    CSemaphore returned;
    std::thread waiter([&] {
        event.Wait();
        returned.Signal();
    });
    // True means the 50 ms ran out with the waiter still blocked, so the two early signals counted
    // as one and the first Wait used it up.
    EXPECT_TRUE(returned.TimedWait(50));  // reset: the waiter blocks
    event.Signal();
    EXPECT_FALSE(returned.TimedWait(10000));
    waiter.join();
    done.store(1);
    // The waiter took the last signal, so the nonzero flag alone lets this return; otherwise the
    // test would hang.
    event.Wait(&done);  // a finished wait never blocks
}

TEST(AutoResetEvent, EveryWaiterPresentWakesAndTheLastTakesTheSignal) {
    for (int round = 0; round < 20; ++round) {
        CThreadSignal event;
        std::atomic<int> woken{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 4; ++i) waiters.emplace_back([&] {
            event.Wait();
            woken.fetch_add(1);
        });
        // Once all four wait, one signal must free them all.
        while (event.GetWaiterCount() < 4) std::this_thread::yield();
        if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // past the spin, asleep
        event.Signal();
        // All four must be gone before the late waiter starts, or it could pass on the signal
        // meant for them.
        for (auto& t : waiters) t.join();
        EXPECT_EQ(woken.load(), 4);
        // Reset once they have gone: a new waiter blocks until the next signal.
        CSemaphore returned;
        std::thread late([&] {
            event.Wait();
            returned.Signal();
        });
        EXPECT_TRUE(returned.TimedWait(20));
        event.Signal();
        EXPECT_FALSE(returned.TimedWait(10000));
        late.join();
    }
}
