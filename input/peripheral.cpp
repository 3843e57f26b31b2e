#include "input/peripheral.h"

#include <ctime>

bool CHWPeripheral::Disconnect() {
    if (!OnDisconnect()) {
        m_uConnected = 1;
        return false;
    }
    CInputLock lock;
    MarkDisconnected();
    return true;
}

namespace {
// Ticks per second of the monotonic clock, read once per process.
u64 ClockFrequency() {
    static const u64 s_frequency = [] {
        timespec res{};
        if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return u64(0);
        return u64(1e9);  // the clock counts nanoseconds whatever its resolution
    }();
    return s_frequency;
}
u64 MonotonicTicks() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}
}  // namespace

CGuitarTemplate::CGuitarTemplate(u32 slot) : CHWPeripheral(InputType::kGuitar, slot) {
    m_uClockFrequency = ClockFrequency();
    m_uCreationTime = MonotonicTicks();
}
