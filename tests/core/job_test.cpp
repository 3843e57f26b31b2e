#include "core/job/job_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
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
