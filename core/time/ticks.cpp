#include "core/time/ticks.h"

#include <atomic>
#include <time.h>

namespace {
// The monotonic clock counts whole nanoseconds: one tick is numerator /
// denominator nanoseconds.
constexpr u32 kTimebaseNumerator = 1;
constexpr u32 kTimebaseDenominator = 1;

std::atomic<u64> g_ticksPerSecond{0};

class CMonotonicTickSource final : public ITickSource {
public:
    u64 GetTicks() override { return Time::GetTicks(); }
    u64 GetTicksPerSecond() override { return Time::GetTicksPerSecond(); }
};
}  // namespace

namespace Time {
u64 GetTicks() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

u64 GetTicksPerSecond() {
    u64 rate = g_ticksPerSecond.load(std::memory_order_relaxed);
    if (rate == 0) {
        // Everyone who gets here computes the same value, so a race only
        // writes it twice.
        const double secondsPerTick = double(kTimebaseNumerator) * 1e-9 / double(kTimebaseDenominator);
        rate = u64(1.0 / secondsPerTick);
        g_ticksPerSecond.store(rate, std::memory_order_relaxed);
    }
    return rate;
}
}  // namespace Time

ITickSource& SystemTickSource() {
    static CMonotonicTickSource source;
    return source;
}
