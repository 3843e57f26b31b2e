#include "core/memory/heap_lock.h"

#include <sched.h>
#include <time.h>

namespace {
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

void CHeapLock::LockSlow() {
    for (u32 round = 0;; ++round) {
        // Wait for the lock to look free before trying again, so that
        // waiters do not fight over the cache line.
        while (m_held.load(std::memory_order_relaxed)) {
            if (round < 64) {
                CpuRelax();
            } else if (round < 96) {
                sched_yield();
            } else {
                // A sleep lets a holder of lower priority on this core finish.
                timespec ts{0, 2000};
                nanosleep(&ts, nullptr);
            }
            ++round;
        }
        if (!m_held.exchange(true, std::memory_order_acquire)) return;
    }
}
