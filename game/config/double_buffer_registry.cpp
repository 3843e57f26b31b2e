#include "game/config/double_buffer_registry.h"

#include <cstring>
#include <memory>

CDoubleBufferRegistry::~CDoubleBufferRegistry() {
    CScopedLock guard(m_lock);
    while (CIntrusiveLink* l = m_pending.First()) {
        auto* entry = static_cast<CDoubleBufferedEntry*>(l);
        entry->m_bPending = 0;
        entry->m_pRegistry.store(nullptr, std::memory_order_release);
        m_pending.Remove(l);
    }
}

void CDoubleBufferedEntry::Leave() {
    // Written only under the registry's lock, which Forget takes to look again.
    if (CDoubleBufferRegistry* registry = m_pRegistry.load(std::memory_order_acquire)) registry->Forget(*this);
}

void CDoubleBufferRegistry::Forget(CDoubleBufferedEntry& entry) {
    CScopedLock guard(m_lock);
    if (entry.m_pRegistry.load(std::memory_order_relaxed) != this) return;
    entry.m_bPending = 0;
    entry.m_pRegistry.store(nullptr, std::memory_order_release);
    m_pending.Remove(&entry);
}

void CDoubleBufferRegistry::MarkWritten(CDoubleBufferedEntry& entry, u32 tag) {
    CScopedLock guard(m_lock);
    entry.m_uTag = tag;
    if (!entry.m_bPending) {
        entry.m_bPending = 1;
        entry.m_pRegistry.store(this, std::memory_order_release);
        m_pending.PushBack(&entry);
    }
}

u32 CDoubleBufferRegistry::PendingCount() {
    CScopedLock guard(m_lock);
    return m_pending.Count();
}

void CDoubleBufferRegistry::Publish(CDoubleBufferedEntry& entry) {
    entry.m_uFront ^= 1;
    entry.m_uBack ^= 1;
    entry.CopyFrontToBack();
    entry.m_uTag = 0;
    entry.m_bPending = 0;
    entry.m_pRegistry.store(nullptr, std::memory_order_release);
    m_pending.Remove(&entry);
}

namespace {
// The ended ids of one scan in an open-addressed set (ids are 2 or more, so
// 0 marks a free slot): built once from the table's copy, then asked once
// per pending value.
class CEndedIds {
public:
    static constexpr u32 kSlots = 16384;  // a power of two above twice the table's 6,400
    static_assert(kSlots >= 2 * ContextTable::kMaxTransactions, "room for every recorded id");
    void Build(ContextTable& table) {
        if (!m_pSlots) {
            m_pSlots.reset(new u32[kSlots]);
            m_pCopy.reset(new u32[ContextTable::kMaxTransactions]);
        }
        std::memset(m_pSlots.get(), 0, kSlots * sizeof(u32));
        m_uCount = table.CopyReleased(m_pCopy.get(), ContextTable::kMaxTransactions);
        for (u32 i = 0; i < m_uCount; ++i) {
            const u32 id = m_pCopy[i];
            if (id < 2) continue;
            u32 at = Mix(id);
            while (m_pSlots[at] && m_pSlots[at] != id) at = (at + 1) & (kSlots - 1);
            m_pSlots[at] = id;
        }
    }
    bool Contains(u32 id) const {
        if (!m_uCount) return false;
        for (u32 at = Mix(id); m_pSlots[at]; at = (at + 1) & (kSlots - 1))
            if (m_pSlots[at] == id) return true;
        return false;
    }

private:
    static u32 Mix(u32 id) { return (id * 2654435761u) >> 18; }
    std::unique_ptr<u32[]> m_pSlots;
    std::unique_ptr<u32[]> m_pCopy;
    u32 m_uCount = 0;
};
}  // namespace

void CDoubleBufferRegistry::Flush(ContextTable* table) {
    // The ended ids are copied before any lock of ours is taken: a flush of
    // the table holds its lock while it asks the registries to publish, and
    // a publish of our own must take the locks in the same order. The set is
    // the calling thread's own: flushes may run on several.
    thread_local CEndedIds t_ended;
    bool any = false;
    {
        CScopedLock guard(m_lock);
        for (CIntrusiveLink* l = m_pending.First(); l && !any; l = m_pending.Next(l))
            any = static_cast<CDoubleBufferedEntry*>(l)->m_uTag > 1;
    }
    const bool ended = table && any;
    if (ended) t_ended.Build(*table);
    CMutex& typeLock = m_pTypeLock ? *m_pTypeLock : m_lock;
    CScopedLock type(typeLock);
    CScopedLock guard(m_lock);
    CIntrusiveLink* l = m_pending.First();
    while (l) {
        CIntrusiveLink* next = m_pending.Next(l);
        auto* entry = static_cast<CDoubleBufferedEntry*>(l);
        const u32 tag = entry->m_uTag;
        const bool publish = tag == ContextTable::kOwnerId || (tag > 1 && ended && t_ended.Contains(tag));
        if (publish) Publish(*entry);
        l = next;
    }
}
