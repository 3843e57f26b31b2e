#pragma once
// One random generator per engine thread, looked up by the calling
// thread's id, so threads draw numbers without a lock.
//
// Filled on the start-up thread only; the render thread's record comes
// after the job threads already run, so a record is published by the count
// (release) and lookups read the count first (acquire). No lock.
#include <atomic>

#include "core/signal/mersenne_twister.h"
#include "core/thread/thread.h"

struct SThreadRandom {
    ThreadId m_uThread = 0;
    MersenneTwister m_generator;
};

class CThreadRandomTable {
public:
    static constexpr u32 kMaxRecords = 32;

    // The process's table.
    static CThreadRandomTable& Get();

    // A 33rd record is dropped. One thread adds.
    void Add(ThreadId thread, u32 seed);
    // The generator of the first record for thread, or null.
    MersenneTwister* Find(ThreadId thread);
    // The generator of the calling thread, or null.
    MersenneTwister* FindCurrent() { return Find(Thread::GetCurrentId()); }
    u32 GetCount() const { return m_uCount.load(std::memory_order_acquire); }
    // Engine shutdown: the threads the records named have ended.
    void Clear() { m_uCount.store(0, std::memory_order_release); }

private:
    std::atomic<u32> m_uCount{0};
    SThreadRandom m_aRecords[kMaxRecords];
};
