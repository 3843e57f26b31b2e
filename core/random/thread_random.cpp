/*
 * Keeps a fixed table of per-thread generators, which Add fills and Find searches by thread id.
 */
#include "core/random/thread_random.h"

CThreadRandomTable& CThreadRandomTable::Get() {
    static CThreadRandomTable s_table;
    return s_table;
}

void CThreadRandomTable::Add(ThreadId thread, u32 seed) {
    // Relaxed is enough, as only the adding thread moves the count up.
    const u32 count = m_uCount.load(std::memory_order_relaxed);
    if (count >= kMaxRecords) return;
    SThreadRandom& record = m_aRecords[count];
    // A slot reused after Clear still holds its old generator.
    record.m_generator = MersenneTwister();
    record.m_generator.Seed(seed);
    record.m_uThread = thread;
    m_uCount.store(count + 1, std::memory_order_release);
}

MersenneTwister* CThreadRandomTable::Find(ThreadId thread) {
    const u32 count = m_uCount.load(std::memory_order_acquire);
    for (u32 i = 0; i < count; ++i)
        if (m_aRecords[i].m_uThread == thread) return &m_aRecords[i].m_generator;
    return nullptr;
}
