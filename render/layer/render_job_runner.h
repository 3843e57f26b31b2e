#pragma once
// Worker threads for the frame pass: the main list's layers record their
// frames on them, each layer a job, and the pass waits for every job before
// any layer executes. A layer manager uses one only when it is given one.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/thread/thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CRenderJobRunner {
public:
    using Job = Delegate<void(void* object)>;

    // Starts that many workers (at least one), named "RenderJob". Those the
    // system cannot make are left out; with none, the wait runs the jobs.
    explicit CRenderJobRunner(u32 workers);
    // Lets the queued jobs finish, then stops the workers.
    ~CRenderJobRunner();
    CRenderJobRunner(const CRenderJobRunner&) = delete;
    CRenderJobRunner& operator=(const CRenderJobRunner&) = delete;

    // Queues a job with its object; it runs once a worker is woken.
    void Queue(const Job& job, void* object);
    void WakeWorkers();
    // Returns when every queued job has run.
    void WaitForAll();

    u32 GetWorkerCount() const { return u32(m_workers.size()); }
    u64 GetJobsRun() const { return m_uRun.load(); }
    bool IsWorker(ThreadId id) const;

private:
    class CWorker;
    struct SJob {
        Job job;
        void* object = nullptr;
    };
    // A worker's loop: false once stopped with nothing left.
    bool RunOne();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<SJob> m_queue;
    u32 m_uPending = 0;  // queued or running
    bool m_bStop = false;
    std::atomic<u64> m_uRun{0};
    std::vector<std::unique_ptr<CWorker>> m_workers;
};
