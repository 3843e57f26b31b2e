#pragma once
// One random generator per engine thread, looked up by the calling
// thread's id, so threads draw numbers without a lock.
//
// Filled on the start-up thread before the threads that read it run, and
// only read afterwards; no lock.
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

    // A 33rd record is dropped.
    void Add(ThreadId thread, u32 seed);
    // The generator of the first record for thread, or null.
    MersenneTwister* Find(ThreadId thread);
    // The generator of the calling thread, or null.
    MersenneTwister* FindCurrent() { return Find(Thread::GetCurrentId()); }
    u32 GetCount() const { return m_uCount; }
    // Engine shutdown: the threads the records named have ended.
    void Clear() { m_uCount = 0; }

private:
    u32 m_uCount = 0;
    SThreadRandom m_aRecords[kMaxRecords];
};
