#pragma once
// A pool of worker threads that run short jobs from a fixed ring of 512
// slots. One job thread starts for every thread-map record whose name
// begins with "JobThread"; each owns a 32 KB scratch buffer its jobs use.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/thread/thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

struct SJobSlot;

// What a job does. Run is called on a job thread with the slot (its job
// data and words) and that thread's scratch buffer.
class IJobKind {
public:
    virtual ~IJobKind() = default;
    virtual void Run(SJobSlot& slot, void* scratch) const = 0;
};

struct SJobSlot {
    static constexpr u32 kDataBytes = 192;
    static constexpr u32 kPendingBit = 0x80000000u;

    alignas(16) u8 m_aData[kDataBytes] = {};
    u32 m_auWords[4] = {32768, 0, 16384, 0};
    const IJobKind* m_pKind = nullptr;
    // Bit 31 while pending; bits 0-30 count the threads waiting for it.
    std::atomic<u32> m_uState{0};
    // 0 when free; the slot index is the ticket modulo 512.
    std::atomic<u32> m_uTicket{0};
};

class JobThreads;

// The thread's own copy of its thread-map name; a base so that it exists
// before the CThread part that points at it.
struct SJobThreadName {
    explicit SJobThreadName(const char* name) : m_name(name) {}
    CFixedString<32> m_name;
};

class CJobThread final : private SJobThreadName, public CThread {
public:
    CJobThread(const char* name, JobThreads* pool);
    ~CJobThread() override { Stop(); }
    void Run() override;

private:
    JobThreads* m_pPool;
};

class JobThreads {
public:
    static constexpr u32 kSlots = 512;
    static constexpr u32 kScratchBytes = 32768;

    // The process's pool.
    static JobThreads& Get();

    // Starts one job thread per "JobThread..." record of the thread table.
    void Create();
    // Lets every queued job finish, then stops and frees the job threads.
    void Shutdown();

    // Queues a job with up to 192 bytes of data copied into its slot and
    // returns its ticket; 0 when the pool has no running job thread or is
    // shutting down (the job is not queued). Waits while the next slot
    // still holds a job.
    u32 Submit(const IJobKind& kind, const void* data, u32 size);
    // Returns when the job with ticket is no longer pending; with mode 1
    // also as soon as the slot holds another ticket.
    void WaitForJob(u32 ticket, u32 mode);
    void WaitForTicket(u32 ticket) { WaitForJob(ticket, 1); }

    bool IsRunning() const { return m_bRunning.load() != 0; }
    u32 GetThreadCount() const { return m_uThreadCount; }
    const CJobThread* GetThread(u32 i) const { return m_threads[i]; }

private:
    friend class CJobThread;
    JobThreads() = default;

    // One pass of a job thread: take a slot in ring order and run it.
    void RunNext(void* scratch);

    std::atomic<u8> m_bRunning{0};
    std::atomic<u8> m_bAccepting{0};  // Submit places jobs (cleared as the shutdown begins)
    u32 m_uThreadCount = 0;
    PodArray<CJobThread*> m_threads;

    SJobSlot m_aSlots[kSlots];
    CSemaphore m_jobs{0};
    // Waiters of every job share one wake: a job that ends with waiters
    // wakes them all, and each re-tests its own slot. A broadcast under the
    // mutex cannot be taken by a waiter that arrives late, as a counted
    // semaphore signal could.
    std::mutex m_doneMutex;
    std::condition_variable m_done;
    std::atomic<u32> m_uWaiters{0};
    std::atomic<u32> m_uTaken{0};
    // Producers place jobs one at a time, in ring order, so that the slot
    // a job thread takes is always one already filled.
    CMutex m_produce;
    u32 m_uPlaced = 0;
};
