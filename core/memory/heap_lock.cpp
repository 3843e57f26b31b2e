#include "core/memory/heap_lock.h"

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

long Membarrier(int cmd) { return syscall(__NR_membarrier, cmd, 0u, 0); }

// Whether the process may force barriers on its own threads' CPUs.
bool BarrierAvailable() {
    static const bool s_available = [] {
        const long mask = Membarrier(MEMBARRIER_CMD_QUERY);
        if (mask < 0 || !(mask & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
        return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    }();
    return s_available;
}

// Spins briefly, then yields, then sleeps.
void Backoff(u32 round) {
    if (round < 64) {
        CpuRelax();
    } else if (round < 96) {
        sched_yield();
    } else {
        timespec ts{0, 2000};
        nanosleep(&ts, nullptr);
    }
}
}  // namespace

CHeapLock::CHeapLock() : m_mode(BarrierAvailable() ? kOwned : kShared) {}

void CHeapLock::Revoke() {
    u32 expected = kOwned;
    if (m_mode.compare_exchange_strong(expected, kRevoking, std::memory_order_seq_cst)) {
        // After the barrier the owner either sees the mode change on its next
        // entry or its flag shows that it is inside.
        if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) {
            // Registered but refused: fall back to the system-wide form.
            Membarrier(MEMBARRIER_CMD_GLOBAL);
        }
        for (u32 round = 0; m_ownerInside.load(std::memory_order_acquire); ++round) Backoff(round);
        m_mode.store(kShared, std::memory_order_release);
        return;
    }
    for (u32 round = 0; m_mode.load(std::memory_order_acquire) != kShared; ++round) Backoff(round);
}

bool CHeapLock::LockSlow() {
    if (m_mode.load(std::memory_order_acquire) != kShared) {
        const void* self = Self();
        const void* owner = m_owner.load(std::memory_order_acquire);
        if (!owner && m_mode.load(std::memory_order_acquire) == kOwned &&
            m_owner.compare_exchange_strong(owner, self, std::memory_order_acq_rel))
            return Lock();  // now the owner
        Revoke();
    }
    for (u32 round = 0;; ++round) {
        if (!m_held.exchange(true, std::memory_order_acquire)) return false;
        // Wait for the lock to look free before trying again, so that
        // waiters do not fight over the cache line.
        while (m_held.load(std::memory_order_relaxed)) Backoff(round++);
    }
}
