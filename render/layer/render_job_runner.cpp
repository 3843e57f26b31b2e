/*
 * Runs queued jobs on worker threads that share one queue, one lock and a count of unfinished
 * jobs. Queue raises the count without waking a worker; WakeWorkers or WaitForAll does that, and
 * WaitForAll blocks until the count is zero. Jobs run outside the lock, so they can overlap and
 * finish out of order.
 */
#include "render/layer/render_job_runner.h"

#include "core/log/log.h"

#include <cstring>

class CRenderJobRunner::CWorker final : public CThread {
public:
    explicit CWorker(CRenderJobRunner* runner) : CThread("RenderJob"), m_pRunner(runner) {}
    // Stops here, while the derived part that Run uses still exists; the base destructor would be
    // too late.
    ~CWorker() override { Stop(); }
    void Run() override {
        while (m_pRunner->RunOne()) {
        }
    }

private:
    CRenderJobRunner* m_pRunner;
};

CRenderJobRunner::CRenderJobRunner(u32 workers) {
    if (workers == 0) workers = 1;
    for (u32 i = 0; i < workers; ++i) {
        m_workers.push_back(std::make_unique<CWorker>(this));
        if (!m_workers.back()->Start()) {
            // Not kept: the wait runs the jobs itself when no worker is left.
            Log::Print(1, "Render", "thread \"RenderJob\" could not be created: %s\n",
                       std::strerror(m_workers.back()->GetStartError()));
            m_workers.pop_back();
        }
    }
}

CRenderJobRunner::~CRenderJobRunner() {
    WaitForAll();
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_workers.clear();  // each joins its thread
}

void CRenderJobRunner::Queue(const Job& job, void* object) {
    std::lock_guard<std::mutex> g(m_lock);
    m_queue.push_back(SJob{job, object});
    // Counted when queued, so a job taken but not finished still holds the waiter.
    ++m_uPending;
}

void CRenderJobRunner::WakeWorkers() { m_wake.notify_all(); }

void CRenderJobRunner::WaitForAll() {
    if (m_workers.empty()) {
        // No worker could be made: the waiter runs what is queued.
        for (;;) {
            SJob job;
            {
                std::lock_guard<std::mutex> g(m_lock);
                if (m_queue.empty()) break;
                job = m_queue.front();
                m_queue.pop_front();
            }
            if (job.job.IsBound()) job.job(job.object);
            m_uRun.fetch_add(1);
            std::lock_guard<std::mutex> g(m_lock);
            --m_uPending;
        }
        return;
    }
    std::unique_lock<std::mutex> g(m_lock);
    // Jobs queued without a wake would never run: the wait wakes them.
    if (!m_queue.empty()) m_wake.notify_all();
    m_done.wait(g, [this] { return m_uPending == 0; });
}

bool CRenderJobRunner::RunOne() {
    SJob job;
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_wake.wait(g, [&] { return m_bStop || !m_queue.empty(); });
        // The wait ends for a stop or a job, so an empty queue here means stop, and false ends the
        // thread. Jobs still queued at a stop are run first.
        if (m_queue.empty()) return !m_bStop;
        job = m_queue.front();
        m_queue.pop_front();
    }
    if (job.job.IsBound()) job.job(job.object);
    m_uRun.fetch_add(1);
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Lowered after the job and under the lock, so the waiter cannot miss the last one.
        if (--m_uPending == 0) m_done.notify_all();
    }
    return true;
}

bool CRenderJobRunner::IsWorker(ThreadId id) const {
    for (const auto& w : m_workers)
        if (w->GetThreadId() == id) return true;
    return false;
}
