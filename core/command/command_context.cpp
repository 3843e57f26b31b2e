/*
 * Carries commands from submitting threads to a worker through a fixed array of records and two
 * running counts. Submit stores a record, raises the submitted count and wakes the worker; the
 * worker calls Take, runs the records and reports them through Complete, and WaitIdle compares the
 * counts.
 */
#include "core/command/command_context.h"

#include <atomic>
#include <cstring>

u64 CommandContext::Submit(CommandContext& c, const SCommandRecord& command) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    {
        CScopedLock guard(c.m_commandLock);
        if (c.m_recordCount >= kMaxRecords)
            return 0;
        SCommandRecord& r = c.m_records[c.m_recordCount];
        r = SCommandRecord{};
        r.command = command.command;
        r.arg0 = command.arg0;
        r.arg1 = command.arg1;
        ++c.m_recordCount;
    }
    u64 ticket;
    {
        CScopedLock guard(c.m_submittedLock);
        ticket = ++c.m_submitted;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    Wake(c);
    return ticket;
}

void CommandContext::Wake(CommandContext& c) {
    SCommandWake* w = c.m_wake;
    if (!w)
        return;
    std::lock_guard<std::mutex> guard(w->mutex);
    // Only a change from 0 to 1 broadcasts; submits that find the flag set add no wake.
    if (w->flag == 0) {
        w->flag = 1;
        ++w->broadcasts;
        w->cond.notify_all();
    }
}

void CommandContext::WaitIdle(const SSet& set) {
    if (set.count == 0)
        return;
    auto waitOne = [](CommandContext* c) {
        if (!c)
            return;
        // The target is read once, so commands submitted later do not prolong the wait.
        u64 submitted = c->SubmittedCount();
        bool waited = false;
        // A signal may be left over from commands completed earlier, so the count is tested again
        // after each wake.
        while (c->CompletedCount() < submitted) {
            c->m_completion.Wait();
            waited = true;
        }
        // A completion posts once per command, not once per waiter: the
        // signal this wait took goes on to any other waiter of the context.
        if (waited)
            c->m_completion.Signal();
    };
    for (u32 i = 0; i < set.count; ++i)
        waitOne(set.contexts[i]);
    waitOne(set.further);
}

u32 CommandContext::Take(SCommandRecord* out, u32 max) {
    CScopedLock guard(m_commandLock);
    u32 n = m_recordCount < max ? m_recordCount : max;
    for (u32 i = 0; i < n; ++i)
        out[i] = m_records[i];
    // The rest moves to the front in age order: with 5 held and max 3, records 3 and 4 become 0
    // and 1. The ranges can overlap, hence memmove.
    std::memmove(m_records, m_records + n, (m_recordCount - n) * sizeof(SCommandRecord));
    m_recordCount -= n;
    return n;
}

void CommandContext::Complete(u32 n) {
    if (n == 0)
        return;
    {
        CScopedLock guard(m_completedLock);
        m_completed += n;
    }
    // Signalled after the count is raised, so a woken waiter reads the new value.
    m_completion.Signal(n);
}

u32 CommandContext::HeldCount() {
    CScopedLock guard(m_commandLock);
    return m_recordCount;
}

u64 CommandContext::SubmittedCount() {
    CScopedLock guard(m_submittedLock);
    return m_submitted;
}

u64 CommandContext::CompletedCount() {
    CScopedLock guard(m_completedLock);
    return m_completed;
}
