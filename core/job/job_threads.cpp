#include "core/job/job_threads.h"

#include "core/log/log.h"
#include "core/memory/mem.h"

#include <cstring>

namespace {
constexpr char kPrefix[] = "JobThread";
}

CJobThread::CJobThread(const char* name, JobThreads* pool)
    : SJobThreadName(name), CThread(m_name.c_str()), m_pPool(pool) {}

void CJobThread::Run() {
    void* scratch = Mem::AllocArray(JobThreads::kScratchBytes);
    // Every pass takes one signal, the last one included: a thread that left
    // without taking its stop signal would leave it to the next pool, whose
    // threads would then take a slot before it is filled and skip a job.
    for (;;) {
        m_pPool->m_jobs.Wait();
        if (!m_pPool->m_bRunning.load()) break;
        m_pPool->RunNext(scratch);
    }
    Mem::FreeArray(scratch);
}

JobThreads& JobThreads::Get() {
    static JobThreads s_pool;
    return s_pool;
}

void JobThreads::Create() {
    m_bRunning.store(1);
    m_bAccepting.store(1);
    CThreadMap* map = CThreadMap::GetIfCreated();
    if (map) {
        for (u32 i = 0; i < map->GetCount(); ++i) {
            const char* name = map->GetEntry(i).GetName();
            if (std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) != 0) continue;
            CJobThread* thread = new CJobThread(name, this);
            if (!m_threads.PushBack(thread)) {
                delete thread;
                break;
            }
            // Started back to back: each takes its priority from its own
            // record, and jobs wait on the pool's semaphore, not on the order
            // the threads came up in.
            if (!thread->Start()) {
                // Not counted: a job given to it would never run. Without
                // any, Submit refuses jobs and callers run their work
                // themselves.
                Log::Print(1, "Jobs", "thread \"%s\" could not be created: %s\n", name,
                           std::strerror(thread->GetStartError()));
                m_threads.PopBack();
                delete thread;
            }
        }
    }
    m_uThreadCount = m_threads.Count();
}

void JobThreads::RunNext(void* scratch) {
    SJobSlot& slot = m_aSlots[m_uTaken.fetch_add(1) % kSlots];
    const u32 ticket = slot.m_uTicket.load();
    slot.m_pKind->Run(slot, scratch);
    slot.m_uState.fetch_and(~SJobSlot::kPendingBit);
    if ((slot.m_uState.load() & ~SJobSlot::kPendingBit) != 0) {
        std::lock_guard<std::mutex> guard(m_doneMutex);
        m_done.notify_all();
    }
    u32 expected = ticket;
    slot.m_uTicket.compare_exchange_strong(expected, 0);
}

u32 JobThreads::Submit(const IJobKind& kind, const void* data, u32 size) {
    if (!m_bRunning.load() || m_uThreadCount == 0) return 0;
    if (size > SJobSlot::kDataBytes) size = SJobSlot::kDataBytes;
    CScopedLock guard(m_produce);
    // Looked at again under the producers' lock: the shutdown closes the
    // pool under it before it drains.
    if (!m_bAccepting.load()) return 0;
    const u32 index = m_uPlaced % kSlots;
    SJobSlot& slot = m_aSlots[index];
    // A slot is reused only once its previous job has finished and freed it.
    while (const u32 old = slot.m_uTicket.load()) {
        WaitForJob(old, 1);
        if (slot.m_uTicket.load() == old) Thread::Yield();
    }
    u32 ticket = m_uPlaced + kSlots;
    if (ticket == 0) ticket = 0u - kSlots;  // 0 means free; keep the slot index
    ++m_uPlaced;
    std::memset(slot.m_aData, 0, sizeof slot.m_aData);
    if (data && size) std::memcpy(slot.m_aData, data, size);
    slot.m_auWords[0] = 32768;
    slot.m_auWords[1] = 0;
    slot.m_auWords[2] = 16384;
    slot.m_auWords[3] = 0;
    slot.m_pKind = &kind;
    slot.m_uTicket.store(ticket);
    // Waiters of the job before may still be counted in and on their way
    // out: their counts stay, or their leaving would unset the bit.
    slot.m_uState.fetch_or(SJobSlot::kPendingBit);
    m_jobs.Signal();
    return ticket;
}

void JobThreads::WaitForJob(u32 ticket, u32 mode) {
    SJobSlot& slot = m_aSlots[ticket % kSlots];
    if (mode == 1 && slot.m_uTicket.load() != ticket) return;
    m_uWaiters.fetch_add(1);
    for (;;) {
        u32 state = slot.m_uState.load();
        if (!(state & SJobSlot::kPendingBit)) break;
        if (mode == 1 && slot.m_uTicket.load() != ticket) break;
        // Count ourselves in only while the job is still pending, so that
        // the job thread sees us and signals.
        if (!slot.m_uState.compare_exchange_weak(state, state + 1)) continue;
        {
            std::unique_lock<std::mutex> lock(m_doneMutex);
            m_done.wait(lock, [&] {
                return !(slot.m_uState.load() & SJobSlot::kPendingBit) ||
                       (mode == 1 && slot.m_uTicket.load() != ticket);
            });
        }
        slot.m_uState.fetch_sub(1);
    }
    m_uWaiters.fetch_sub(1);
}

void JobThreads::Shutdown() {
    // Every job already queued runs to its end: no waiter is left hanging.
    // No job is placed from here on; the drain holds no producer's lock, so
    // a job that queues another meanwhile is refused (and does its work
    // itself) instead of waiting on the drain that waits on it.
    {
        CScopedLock guard(m_produce);
        m_bAccepting.store(0);
    }
    for (SJobSlot& slot : m_aSlots)
        if (const u32 ticket = slot.m_uTicket.load()) WaitForJob(ticket, 1);
    m_bRunning.store(0);
    m_jobs.Signal(m_uThreadCount);
    for (CJobThread* thread : m_threads) {
        thread->Stop();
        delete thread;
    }
    m_threads.Release();
    m_uThreadCount = 0;
    // A thread whose OS thread never started left its stop signal behind.
    while (!m_jobs.TimedWait(0)) {
    }
}
