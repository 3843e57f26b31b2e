#include "core/memory/thread_records.h"

#include <mutex>

namespace {
// Guards the list of live owners, the claims and the exit calls. Never held
// on an allocation's fast path.
std::mutex& Registry() {
    static std::mutex s_lock;
    return s_lock;
}
CThreadRecordOwner* g_pOwners = nullptr;
std::atomic<u64> g_serial{0};
}  // namespace

// A thread's hook: its destructor runs at thread exit and releases the
// thread's slots. Touched only when a slot is first claimed.
struct SThreadRecordExit {
    bool armed = false;
    ~SThreadRecordExit() {
        if (armed) CThreadRecordOwner::OnThreadEnd();
    }
};

namespace {
thread_local SThreadRecordExit t_exit;
}

CThreadRecordOwner::CThreadRecordOwner() : m_serial(g_serial.fetch_add(1, std::memory_order_relaxed) + 1) {
    std::lock_guard<std::mutex> guard(Registry());
    m_pNext = g_pOwners;
    g_pOwners = this;
    m_bLive = true;
}

CThreadRecordOwner::~CThreadRecordOwner() { RetireRecords(); }

void CThreadRecordOwner::RetireRecords() {
    std::lock_guard<std::mutex> guard(Registry());
    if (!m_bLive) return;
    m_bLive = false;
    for (CThreadRecordOwner** p = &g_pOwners; *p; p = &(*p)->m_pNext) {
        if (*p == this) {
            *p = m_pNext;
            break;
        }
    }
}

i32 CThreadRecordOwner::ThreadSlotSlow() {
    STable& t = Table();
    if (t.ending) return kNoSlot;
    for (u32 i = 1; i < t.count; ++i) {
        if (t.entries[i].serial != m_serial) continue;
        // To the front: the pool in use now is likely the next one asked.
        const STableEntry e = t.entries[i];
        t.entries[i] = t.entries[0];
        t.entries[0] = e;
        return e.slot;
    }
    // The exit hook's first touch registers its destructor with the C
    // library, which takes the dynamic loader's lock: never under ours, as a
    // library being loaded allocates while it holds the loader's lock.
    SThreadRecordExit& exitHook = t_exit;
    std::lock_guard<std::mutex> guard(Registry());
    if (!m_bLive) return kNoSlot;
    // Drop the entries of pools that are gone.
    u32 out = 0;
    for (u32 i = 0; i < t.count; ++i) {
        bool live = false;
        for (CThreadRecordOwner* o = g_pOwners; o && !live; o = o->m_pNext) live = o->m_serial == t.entries[i].serial;
        if (live) t.entries[out++] = t.entries[i];
    }
    t.count = out;
    if (t.count >= kTableSize) return kNoSlot;
    i32 slot = kNoSlot;
    for (u32 i = 0; i < kSlots; ++i) {
        if (m_aClaimed[i].load(std::memory_order_relaxed)) continue;
        m_aClaimed[i].store(1, std::memory_order_relaxed);
        slot = i32(i);
        if (i + 1 > m_slotsInUse.load(std::memory_order_relaxed)) m_slotsInUse.store(i + 1, std::memory_order_release);
        break;
    }
    if (slot == kNoSlot) return kNoSlot;
    exitHook.armed = true;
    t.entries[t.count++] = t.entries[0];
    t.entries[0] = STableEntry{m_serial, slot};
    if (t.count == 1) t.entries[0] = STableEntry{m_serial, slot};
    return slot;
}

void CThreadRecordOwner::OnThreadEnd() {
    STable& t = Table();
    std::lock_guard<std::mutex> guard(Registry());
    t.ending = true;
    for (u32 i = 0; i < t.count; ++i) {
        for (CThreadRecordOwner* o = g_pOwners; o; o = o->m_pNext) {
            if (o->m_serial != t.entries[i].serial) continue;
            o->OnThreadExit(u32(t.entries[i].slot));
            o->m_aClaimed[t.entries[i].slot].store(0, std::memory_order_relaxed);
            break;
        }
    }
    t.count = 0;
    t.entries[0] = STableEntry{0, kNoSlot};
}
