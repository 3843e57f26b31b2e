#include "game/config/double_buffer_registry.h"

CDoubleBufferRegistry::~CDoubleBufferRegistry() {
    CScopedLock guard(m_lock);
    while (CIntrusiveLink* l = m_pending.First()) {
        static_cast<CDoubleBufferedEntry*>(l)->m_bPending = 0;
        l->Unlink();
    }
}

void CDoubleBufferRegistry::MarkWritten(CDoubleBufferedEntry& entry, u32 tag) {
    CScopedLock guard(m_lock);
    entry.m_uTag = tag;
    if (!entry.m_bPending) {
        entry.m_bPending = 1;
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
    entry.Unlink();
}

void CDoubleBufferRegistry::Flush(ContextTable* table) {
    CScopedLock guard(m_lock);
    CIntrusiveLink* l = m_pending.First();
    while (l) {
        CIntrusiveLink* next = m_pending.Next(l);
        auto* entry = static_cast<CDoubleBufferedEntry*>(l);
        const u32 tag = entry->m_uTag;
        const bool publish = tag == 1 || (tag > 1 && table && table->IsReleased(tag));
        if (publish) Publish(*entry);
        l = next;
    }
}
