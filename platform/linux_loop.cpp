/*
 * Paces the engine by absolute deadlines on the monotonic clock: each pass moves the deadline one
 * period on, sleeps until it, then makes one call to the registered callbacks.
 */
#include "platform/linux_loop.h"

#include "platform/app_callbacks.h"

#include <cerrno>
#include <cstdio>
#include <time.h>

namespace {
constexpr u64 kSixtyHertz = 1000000000ull / 60;

// Carries whole seconds over, since tv_nsec must stay below 1000000000: 990000000 plus 16666666
// becomes one second more and 6666666 ns.
void AddNanoseconds(timespec& t, u64 ns) {
    u64 total = u64(t.tv_nsec) + ns;
    t.tv_sec += time_t(total / 1000000000ull);
    t.tv_nsec = long(total % 1000000000ull);
}
}  // namespace

namespace Platform {
int RunApplicationLoop() { return RunApplicationLoop(kSixtyHertz); }

int RunApplicationLoop(u64 tickNanoseconds) {
    InitialiseCallback initialise = GetInitialiseCallback();
    StartCallback start = GetStartCallback();
    FinishedCallback finished = GetFinishedCallback();
    if (!initialise || !start || !finished) {
        std::fprintf(stderr, "engine: application callbacks are not registered\n");
        return 1;
    }
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    u64 tick = 0;
    for (;;) {
        // Counts from the last deadline, not from now, so time spent in callbacks adds no drift.
        AddNanoseconds(next, tickNanoseconds);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        ++tick;
        if (tick == 1) {
            initialise();
        } else if (tick == 2) {
            start();
        } else if (finished() != 0) {
            return 0;
        }
    }
}
}  // namespace Platform
