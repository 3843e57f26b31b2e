/*
 * Holds the installed statement table behind an atomic pointer that is never null, so a query can
 * be built before a table exists, and copies tracks and content records into fixed-size
 * containers.
 */
#include "game/rules/premium_show_queries.h"

#include <atomic>

namespace {
const StoredStatements::STable kEmpty{nullptr, 0};
std::atomic<const StoredStatements::STable*> g_table{&kEmpty};
}  // namespace

const StoredStatements::STable& PremiumShowStatements::Table() { return *g_table.load(std::memory_order_acquire); }

void PremiumShowStatements::Install(const StoredStatements::STable* table) {
    g_table.store(table ? table : &kEmpty, std::memory_order_release);
}

void SScheduledTrackList::Assign(const SScheduledTrack* source, u32 count) {
    // A null source empties the list whatever the count, and 25 tracks are cut to 20 so the copy
    // stays inside the array.
    const u32 n = source ? (count < kCapacity ? count : kCapacity) : 0;
    // Old tracks go first, handles and all, before the copies take slots.
    for (u32 i = 0; i < m_uCount; ++i) m_aTracks[i] = SScheduledTrack();
    for (u32 i = 0; i < n; ++i) m_aTracks[i] = source[i];
    m_uCount = n;
}

u32 AppendContentRecord(SContentRecordBatch& batch, const CScheduledContentRecord& record) {
    if (batch.m_uCount >= SContentRecordBatch::kCapacity) return 0;
    batch.m_aRecords[batch.m_uCount++] = record;
    return 1;
}
