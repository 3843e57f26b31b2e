#include "core/job/job_threads.h"
#include "tests/core/no_new_threads.h"
#include "tests/core/watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// A job that waits at its gate, then counts itself.
struct SGateData {
    CSemaphore* gate;
    std::atomic<u32>* counter;
};
class CGateJob final : public IJobKind {
public:
    void Run(SJobSlot& slot, void* scratch) const override {
        SGateData d;
        std::memcpy(&d, slot.m_aData, sizeof d);
        if (d.gate) d.gate->Wait();
        std::memset(scratch, 0xAB, JobThreads::kScratchBytes);  // the whole buffer is ours
        d.counter->fetch_add(1);
    }
};
const CGateJob kGateJob;

class JobThreadsTest : public ::testing::Test {
protected:
    void UseThreadMap(const std::vector<const char*>& names) {
        CThreadMap::Destroy();
        CThreadMap* map = CThreadMap::Get();
        for (const char* n : names) map->AddThread(n, 0, 50, 0);
    }
    void TearDown() override {
        if (JobThreads::Get().IsRunning()) JobThreads::Get().Shutdown();
        CThreadMap::Destroy();
    }
    u32 Queue(CSemaphore* gate, std::atomic<u32>& counter) {
        SGateData d{gate, &counter};
        return JobThreads::Get().Submit(kGateJob, &d, sizeof d);
    }
};
}  // namespace

TEST_F(JobThreadsTest, OneThreadPerJobThreadRecord) {
    UseThreadMap({"JobThread0", "Render", "JobThreadB", "Job", "jobthread2"});
    JobThreads& pool = JobThreads::Get();
    pool.Create();
    ASSERT_EQ(pool.GetThreadCount(), 2u);
    EXPECT_STREQ(pool.GetThread(0)->GetName(), "JobThread0");
    EXPECT_STREQ(pool.GetThread(1)->GetName(), "JobThreadB");
    std::vector<const CJobThread*> threads{pool.GetThread(0), pool.GetThread(1)};
    std::atomic<u32> done{0};
    const u32 ticket = Queue(nullptr, done);
    EXPECT_NE(ticket, 0u);
    pool.WaitForJob(ticket, 0);
    EXPECT_EQ(done.load(), 1u);
    pool.Shutdown();
    EXPECT_FALSE(pool.IsRunning());
    EXPECT_EQ(pool.GetThreadCount(), 0u);
}

TEST_F(JobThreadsTest, NoRecordsNoThreads) {
    UseThreadMap({"Render", "Game Loop"});
    JobThreads& pool = JobThreads::Get();
    pool.Create();
    EXPECT_EQ(pool.GetThreadCount(), 0u);
    std::atomic<u32> done{0};
    EXPECT_EQ(Queue(nullptr, done), 0u);  // nobody would run it
    pool.Shutdown();
    EXPECT_EQ(done.load(), 0u);
}

// Job threads the system cannot make are not counted: a job given to one
// would never run, and its waiter would wait for ever. Without any, the pool
// refuses jobs as it does with no records.
TEST_F(JobThreadsTest, ThreadsThatCannotBeMadeAreNotCounted) {
    UseThreadMap({"JobThread0", "JobThread1"});
    JobThreads& pool = JobThreads::Get();
    {
        const CNoNewThreads noThreads;
        pool.Create();
    }
    EXPECT_EQ(pool.GetThreadCount(), 0u);
    std::atomic<u32> done{0};
    EXPECT_EQ(Queue(nullptr, done), 0u);
    pool.Shutdown();
    EXPECT_EQ(done.load(), 0u);
}

TEST_F(JobThreadsTest, ShutdownWithNothingQueued) {
    UseThreadMap({"JobThread0", "JobThread1", "JobThread2"});
    JobThreads::Get().Create();
    EXPECT_EQ(JobThreads::Get().GetThreadCount(), 3u);
    JobThreads::Get().Shutdown();
    // A second round works on the same ring.
    JobThreads::Get().Create();
    std::atomic<u32> done{0};
    JobThreads::Get().WaitForTicket(Queue(nullptr, done));
    EXPECT_EQ(done.load(), 1u);
    JobThreads::Get().Shutdown();
}

TEST_F(JobThreadsTest, WaitForTicketOfAnotherTicketReturnsAtOnce) {
    UseThreadMap({"JobThread0"});
    JobThreads& pool = JobThreads::Get();
    pool.Create();
    CSemaphore gate;
    std::atomic<u32> done{0};
    const u32 ticket = Queue(&gate, done);
    // Same slot, other ticket: the job there is not ours.
    pool.WaitForTicket(ticket + JobThreads::kSlots);
    EXPECT_EQ(done.load(), 0u);
    gate.Signal();
    pool.WaitForTicket(ticket);
    EXPECT_EQ(done.load(), 1u);
}

TEST_F(JobThreadsTest, TwoWaitersReturnWhenTheirJobEnds) {
    UseThreadMap({"JobThread0", "JobThread1"});
    JobThreads& pool = JobThreads::Get();
    pool.Create();
    CSemaphore gateA, gateB, returnedA, returnedB;
    std::atomic<u32> done{0};
    const u32 a = Queue(&gateA, done);
    const u32 b = Queue(&gateB, done);
    std::thread wa1([&] { pool.WaitForJob(a, 0); returnedA.Signal(); });
    std::thread wa2([&] { pool.WaitForJob(a, 1); returnedA.Signal(); });
    std::thread wb([&] { pool.WaitForJob(b, 0); returnedB.Signal(); });
    gateB.Signal();
    returnedB.Wait();
    // B's end woke everyone; A's waiters went back to waiting.
    EXPECT_TRUE(returnedA.TimedWait(50));
    gateA.Signal();
    EXPECT_FALSE(returnedA.TimedWait(10000));
    EXPECT_FALSE(returnedA.TimedWait(10000));
    wa1.join();
    wa2.join();
    wb.join();
    EXPECT_EQ(done.load(), 2u);
}

TEST_F(JobThreadsTest, ManyJobsWrapTheRing) {
    UseThreadMap({"JobThread0", "JobThread1", "JobThread2"});
    JobThreads& pool = JobThreads::Get();
    pool.Create();
    std::atomic<u32> done{0};
    const u32 total = JobThreads::kSlots * 3 + 17;
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p)
        producers.emplace_back([&] {
            for (u32 i = 0; i < total / 2; ++i) ASSERT_NE(Queue(nullptr, done), 0u);
        });
    for (auto& t : producers) t.join();
    // Shutdown lets every queued job finish.
    pool.Shutdown();
    EXPECT_EQ(done.load(), (total / 2) * 2);
}

TEST_F(JobThreadsTest, ShutdownRunsJobsStillQueued) {
    UseThreadMap({"JobThread0"});
    JobThreads& pool = JobThreads::Get();
    pool.Create();
    CSemaphore gate;
    std::atomic<u32> done{0};
    Queue(&gate, done);
    for (int i = 0; i < 5; ++i) Queue(nullptr, done);
    std::thread opener([&] { gate.Signal(); });
    pool.Shutdown();
    opener.join();
    EXPECT_EQ(done.load(), 6u);
}

namespace {
// A job that, once through its gate, queues a follow-up job, or does the
// follow-up itself when the pool refuses it.
struct SChainData {
    CSemaphore* gate;
    std::atomic<u32>* counter;
    std::atomic<u32>* refused;
};
class CChainJob final : public IJobKind {
public:
    void Run(SJobSlot& slot, void*) const override {
        SChainData d;
        std::memcpy(&d, slot.m_aData, sizeof d);
        d.gate->Wait();
        SGateData next{nullptr, d.counter};
        if (JobThreads::Get().Submit(kGateJob, &next, sizeof next) == 0) {
            d.refused->fetch_add(1);
            d.counter->fetch_add(1);
        }
        d.counter->fetch_add(1);
    }
};
const CChainJob kChainJob;

// True once the thread sleeps in the kernel (its wait has begun).
bool Sleeping(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const char* end = std::strrchr(text, ')');
    return n > 0 && end && end[1] == ' ' && end[2] == 'S';
}
}  // namespace

// The shutdown drains the jobs already queued; a job that queues another
// while it does is refused (and does the work itself) instead of waiting on
// the drain that is waiting on it.
TEST_F(JobThreadsTest, AJobThatQueuesAnotherDuringTheShutdownDoesNotHoldIt) {
    UseThreadMap({"JobThread0"});
    JobThreads& pool = JobThreads::Get();
    pool.Create();
    CSemaphore gate;
    std::atomic<u32> done{0}, refused{0};
    SChainData d{&gate, &done, &refused};
    ASSERT_NE(pool.Submit(kChainJob, &d, sizeof d), 0u);
    const CWatchdog guard("the shutdown beside a job that queues another", std::chrono::seconds(10));
    std::atomic<pid_t> stopper{0};
    std::thread shutdown([&] {
        stopper.store(pid_t(gettid()));
        pool.Shutdown();
    });
    // The shutdown is waiting for the queued job before the job goes on.
    while (stopper.load() == 0 || !Sleeping(stopper.load()))
        std::this_thread::yield();
    gate.Signal();
    shutdown.join();
    EXPECT_EQ(done.load(), 2u);
    EXPECT_EQ(refused.load(), 1u);
    EXPECT_FALSE(pool.IsRunning());
}

TEST_F(JobThreadsTest, LateWaitersNeverTakeAnotherWaitersWake) {
    UseThreadMap({"JobThread0", "JobThread1", "JobThread2", "JobThread3"});
    JobThreads& pool = JobThreads::Get();
    pool.Create();
    constexpr int kJobs = 6;
    for (int round = 0; round < 150; ++round) {
        CSemaphore gates[kJobs];
        std::atomic<u32> done{0};
        u32 tickets[kJobs];
        // Four run at once; the others wait for a free job thread.
        for (int j = 0; j < kJobs; ++j) tickets[j] = Queue(&gates[j], done);
        CSemaphore returned;
        std::vector<std::thread> waiters;
        for (int j = 0; j < kJobs; ++j)
            waiters.emplace_back([&, j] {
                pool.WaitForJob(tickets[j], u32(j & 1));
                returned.Signal();
            });
        for (int j = kJobs - 1; j >= 0; --j) gates[(j * 5 + round) % kJobs].Signal();
        for (int j = 0; j < kJobs; ++j) ASSERT_FALSE(returned.TimedWait(10000)) << "round " << round;
        for (auto& t : waiters) t.join();
        EXPECT_EQ(done.load(), u32(kJobs));
    }
}

namespace {
// A job that marks its own entry of a table once it has run.
struct SMarkData {
    std::atomic<u8>* mark;
};
class CMarkJob final : public IJobKind {
public:
    void Run(SJobSlot& slot, void*) const override {
        SMarkData d;
        std::memcpy(&d, slot.m_aData, sizeof d);
        d.mark->store(1);
    }
};
const CMarkJob kMarkJob;

// Jobs and waiters on them, the ring going round sixty times: exits 0 when
// every wait returned, none before its job ran; 1 when a waiter still
// sleeps after every job has run.
[[noreturn]] void WaitAcrossSlotReuses() {
    alarm(60);  // a waiter that spins for good ends the run too
    JobThreads& pool = JobThreads::Get();
    pool.Create();
    constexpr u32 kJobs = JobThreads::kSlots * 60;
    constexpr int kWaiters = 3;
    std::vector<std::atomic<u8>> marks(kJobs);
    std::vector<std::atomic<u32>> tickets(kJobs);
    std::atomic<u32> placed{0};
    std::atomic<u32> early{0};
    std::atomic<int> returned{0};
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        for (u32 i = 0; i < kJobs; ++i) {
            SMarkData d{&marks[i]};
            tickets[i].store(pool.Submit(kMarkJob, &d, sizeof d));
            placed.store(i + 1);
        }
        producing.store(false);
    });
    std::vector<std::thread> waiters;
    for (int w = 0; w < kWaiters; ++w)
        waiters.emplace_back([&, w] {
            while (producing.load()) {
                const u32 n = placed.load();
                if (n < JobThreads::kSlots) continue;
                // The newest job, or the oldest in the ring (its slot is the
                // next one reused).
                const u32 i = (w & 1) ? n - 1 : n - JobThreads::kSlots + 1;
                pool.WaitForJob(tickets[i].load(), 0);
                if (!marks[i].load()) early.fetch_add(1);
            }
            returned.fetch_add(1);
        });
    producer.join();
    auto allRan = [&] {
        for (auto& m : marks)
            if (!m.load()) return false;
        return true;
    };
    for (int i = 0; i < 1000 && !allRan(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 200 && returned.load() < kWaiters; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!allRan() || returned.load() < kWaiters) {
        std::fprintf(stderr, "%d of %d waiters still asleep after every job had run\n", kWaiters - returned.load(),
                     kWaiters);
        std::_Exit(1);
    }
    for (auto& t : waiters) t.join();
    pool.Shutdown();
    if (early.load()) std::fprintf(stderr, "%u waits returned before their job ran\n", early.load());
    std::_Exit(early.load() ? 2 : 0);
}
}  // namespace

// A waiter woken by its job's end can still be on its way out when the
// ring comes round and the slot takes its next job: that job's waiters must
// still be counted, so they are woken when it ends and not before it runs.
// Run in a process of its own: an uncounted waiter sleeps for good.
TEST_F(JobThreadsTest, WaitersOfAReusedSlotAreWokenByItsNextJob) {
    UseThreadMap({"JobThread0"});
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WaitAcrossSlotReuses(), ::testing::ExitedWithCode(0), "");
}
