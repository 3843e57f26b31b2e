// The frame pass's job runner: queued jobs run on its workers with their
// objects, the wait returns only when all of them have run, and jobs left
// queued at the end still run before the workers stop.
#include "render/layer/render_job_runner.h"
#include "tests/core/no_new_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>

namespace {

struct SJobLog {
    std::mutex lock;
    std::multiset<int> objects;
    std::set<ThreadId> threads;
    std::atomic<int> running{0}, most{0};
    void Run(void* object) {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        Thread::SleepMs(2);
        {
            std::lock_guard<std::mutex> g(lock);
            objects.insert(*static_cast<int*>(object));
            threads.insert(Thread::GetCurrentId());
        }
        --running;
    }
};

TEST(RenderJobRunner, QueuedJobsRunOnTheWorkersWithTheirObjectsBeforeTheWaitReturns) {
    struct Case {
        u32 workers, jobs;
    };
    for (const Case& c : {Case{1, 1}, Case{1, 5}, Case{3, 12}, Case{0, 3}}) {
        CRenderJobRunner runner(c.workers);
        EXPECT_EQ(runner.GetWorkerCount(), c.workers ? c.workers : 1u);
        SJobLog log;
        std::vector<int> objects(c.jobs);
        for (u32 i = 0; i < c.jobs; ++i) {
            objects[i] = int(i);
            runner.Queue(CRenderJobRunner::Job(&log, &SJobLog::Run), &objects[i]);
            runner.WakeWorkers();
        }
        runner.WaitForAll();
        std::lock_guard<std::mutex> g(log.lock);
        EXPECT_EQ(log.objects.size(), c.jobs) << c.workers << " workers";
        for (u32 i = 0; i < c.jobs; ++i) EXPECT_EQ(log.objects.count(int(i)), 1u);
        EXPECT_EQ(runner.GetJobsRun(), c.jobs);
        EXPECT_EQ(log.threads.count(Thread::GetCurrentId()), 0u) << "never on the caller";
        for (ThreadId t : log.threads) EXPECT_TRUE(runner.IsWorker(t));
        EXPECT_LE(log.most.load(), int(runner.GetWorkerCount()));
    }
}

TEST(RenderJobRunner, AWaitWithNothingQueuedReturnsAndUnwokenJobsStillRun) {
    SJobLog log;
    int one = 1, two = 2;
    {
        CRenderJobRunner runner(2);
        runner.WaitForAll();
        runner.Queue(CRenderJobRunner::Job(&log, &SJobLog::Run), &one);
        runner.WaitForAll();  // wakes the workers itself
        EXPECT_EQ(runner.GetJobsRun(), 1u);
        runner.Queue(CRenderJobRunner::Job(&log, &SJobLog::Run), &two);
    }  // the last job runs before the workers stop
    std::lock_guard<std::mutex> g(log.lock);
    EXPECT_EQ(log.objects, (std::multiset<int>{1, 2}));
}

// Workers the system cannot make are left out; with none, the wait runs the
// queued jobs on its own thread instead of waiting for ever, and the runner
// stops without a thread to join.
TEST(RenderJobRunner, WithoutWorkersTheWaitRunsTheJobs) {
    std::optional<CRenderJobRunner> runner;
    {
        const CNoNewThreads noThreads;
        runner.emplace(3);
    }
    EXPECT_EQ(runner->GetWorkerCount(), 0u);
    SJobLog log;
    std::vector<int> objects{4, 5, 6};
    for (int& o : objects) runner->Queue(CRenderJobRunner::Job(&log, &SJobLog::Run), &o);
    runner->WakeWorkers();
    runner->WaitForAll();
    EXPECT_EQ(log.objects, (std::multiset<int>{4, 5, 6}));
    EXPECT_EQ(log.threads, (std::set<ThreadId>{Thread::GetCurrentId()}));
    EXPECT_EQ(runner->GetJobsRun(), 3u);
    runner.reset();
}

}  // namespace
