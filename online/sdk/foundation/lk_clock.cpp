#include "online/sdk/foundation/lk_clock.h"

#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace lkPlatform {

namespace {
std::atomic<int64_t> g_clockOffset{0};
}

int64_t getMicroseconds() {
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000 + now.tv_usec + g_clockOffset.load(std::memory_order_relaxed);
}

void advanceClock(int64_t microseconds) { g_clockOffset.fetch_add(microseconds, std::memory_order_relaxed); }

void resetClock() { g_clockOffset.store(0, std::memory_order_relaxed); }

float getElapsedSeconds(int64_t start, int64_t end) {
    if (end < start) return 0.0f;
    return float(end - start) / 1000000.0f;
}

uint32_t getMilliseconds() { return uint32_t(uint64_t(getMicroseconds()) / 1000u); }

uint32_t getElapsedWholeSeconds(uint32_t start, uint32_t end) {
    if (end < start) return 0;
    return (end - start) / 1000u;
}

void sleepMilliseconds(uint32_t milliseconds) {
    timespec left{time_t(milliseconds / 1000u), long(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace lkPlatform

void lkStopwatch::start() { m_start = uint64_t(lkPlatform::getMicroseconds()); }

float lkStopwatch::getElapsedTimeInSeconds() const {
    if (m_start == 0) return 0.0f;
    return lkPlatform::getElapsedSeconds(int64_t(m_start), lkPlatform::getMicroseconds());
}
