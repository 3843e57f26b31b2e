#pragma once
// Per-thread records of a pool: each thread that uses a pool claims one of
// the pool's record slots on first use and keeps its index in a table of its
// own, so that the allocation path touches only memory of its own thread.
// The pool folds the records on read. When a thread ends, each live pool it
// used is told (OnThreadExit, under the registry's lock, so a pool being
// destroyed waits for it) and the slot goes back for another thread; its
// counters stay with the slot, so folded figures never lose a thread.
#include "core/base/types.h"

#include <atomic>

class CThreadRecordOwner {
public:
    static constexpr u32 kSlots = 64;
    static constexpr i32 kNoSlot = -1;

    CThreadRecordOwner();
    virtual ~CThreadRecordOwner();
    CThreadRecordOwner(const CThreadRecordOwner&) = delete;
    CThreadRecordOwner& operator=(const CThreadRecordOwner&) = delete;

    // The calling thread's slot, claimed on first use; kNoSlot when every
    // slot is taken or the thread is ending (the caller then takes its
    // shared, locked path).
    i32 ThreadSlot() {
        const STableEntry& e = s_table.entries[0];
        if (e.serial == m_serial) [[likely]]
            return e.slot;
        return ThreadSlotSlow();
    }
    // One more than the highest slot ever claimed: readers fold [0, this).
    u32 SlotsInUse() const { return m_slotsInUse.load(std::memory_order_acquire); }

protected:
    // Called on the ending thread for a slot it held. The slot's counters
    // must stay; anything only the thread could reach (cached blocks) goes
    // back to the pool.
    virtual void OnThreadExit(u32 slot) = 0;
    // Stops further calls of OnThreadExit; derived destructors call it first.
    void RetireRecords();

private:
    friend struct SThreadRecordExit;
    struct STableEntry {
        u64 serial;
        i32 slot;
    };
    static constexpr u32 kTableSize = 16;
    struct STable {
        STableEntry entries[kTableSize];
        u32 count;
        bool ending;
    };
    // Trivially destructible, so it is readable after the thread's other
    // thread-locals are gone.
    static inline constinit thread_local STable s_table{};
    static STable& Table() { return s_table; }
    i32 ThreadSlotSlow();
    static void OnThreadEnd();

    u64 m_serial;
    bool m_bLive = false;
    CThreadRecordOwner* m_pNext = nullptr;
    std::atomic<u32> m_slotsInUse{0};
    std::atomic<u8> m_aClaimed[kSlots] = {};
};
