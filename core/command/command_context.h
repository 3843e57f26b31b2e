#pragma once
// Mailbox through which one thread hands small commands to a worker thread
// and later waits until the worker has carried all of them out.
//
// Submitter side: Submit, Wake, WaitIdle. Worker side: Take the held
// records, run them, then Complete them (advances the completed count and
// signals the completion semaphore).
#include "core/base/types.h"
#include "core/thread/lock.h"

#include <condition_variable>
#include <mutex>

// The worker's wake object: set the flag and broadcast under the mutex.
struct SCommandWake {
    std::mutex mutex;
    std::condition_variable cond;
    u32 flag = 0;
    u32 broadcasts = 0;  // broadcasts made, for the worker's bookkeeping
};

struct SCommandRecord {
    u32 command = 0;
    u32 arg0 = 0;
    u32 arg1 = 0;
};

class CommandContext {
public:
    static constexpr u32 kMaxRecords = 100;

    explicit CommandContext(SCommandWake* wake = nullptr) : m_wake(wake) {}
    CommandContext(const CommandContext&) = delete;
    CommandContext& operator=(const CommandContext&) = delete;

    // Stores the command and returns the new submitted count (a ticket, 1 or
    // above). A context already holding 100 records refuses the command and
    // returns 0: the refused command is not counted, so WaitIdle never waits
    // for a command that no worker will see.
    static u64 Submit(CommandContext& context, const SCommandRecord& command);
    static void Wake(CommandContext& context);

    struct SSet {
        u32 count = 0;
        CommandContext* const* contexts = nullptr;
        CommandContext* further = nullptr;
    };
    // Blocks until every context of the set (and the further one) has
    // completed what was submitted to it. Not for a worker of the set.
    static void WaitIdle(const SSet& set);

    // Worker side. Moves up to max held records into out, oldest first;
    // returns how many were taken.
    u32 Take(SCommandRecord* out, u32 max);
    // Counts n commands as carried out and signals the completion semaphore.
    void Complete(u32 n);

    u32 HeldCount();
    u64 SubmittedCount();
    u64 CompletedCount();

private:
    SCommandWake* m_wake;
    CMutex m_commandLock;
    SCommandRecord m_records[kMaxRecords];
    u32 m_recordCount = 0;
    CMutex m_completedLock;
    u64 m_completed = 0;
    CMutex m_submittedLock;
    u64 m_submitted = 0;
    CSemaphore m_completion{0};
};
