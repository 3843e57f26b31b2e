#include "core/memory/heap_lock.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
void FutexWait(std::atomic<u32>* addr, u32 expected) {
    syscall(SYS_futex, reinterpret_cast<u32*>(addr), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
void FutexWake(std::atomic<u32>* addr) {
    syscall(SYS_futex, reinterpret_cast<u32*>(addr), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
}  // namespace

void CHeapLock::LockSlow() {
    // A short spin covers the common case of a holder about to finish.
    for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        u32 c = 0;
        if (m_state.load(std::memory_order_relaxed) == 0 &&
            m_state.compare_exchange_weak(c, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // Mark the lock as having sleepers and sleep until it is free; the
    // sleeper that takes it keeps the mark, so the next unlock wakes the rest.
    while (m_state.exchange(2, std::memory_order_acquire) != 0) FutexWait(&m_state, 2);
}

void CHeapLock::UnlockSlow() {
    m_state.store(0, std::memory_order_release);
    FutexWake(&m_state);
}
