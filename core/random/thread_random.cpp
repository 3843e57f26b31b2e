#include "core/random/thread_random.h"

CThreadRandomTable& CThreadRandomTable::Get() {
    static CThreadRandomTable s_table;
    return s_table;
}

void CThreadRandomTable::Add(ThreadId thread, u32 seed) {
    if (m_uCount >= kMaxRecords) return;
    SThreadRandom& record = m_aRecords[m_uCount];
    record.m_generator = MersenneTwister();
    record.m_generator.Seed(seed);
    record.m_uThread = thread;
    ++m_uCount;
}

MersenneTwister* CThreadRandomTable::Find(ThreadId thread) {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aRecords[i].m_uThread == thread) return &m_aRecords[i].m_generator;
    return nullptr;
}
