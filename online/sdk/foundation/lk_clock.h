#pragma once
// The SDK's clocks (the wall clock, as the protocol timers expect) and its
// stopwatch, which every protocol timer polls.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

namespace lkPlatform {

// Wall clock: seconds * 1,000,000 + microseconds.
int64_t getMicroseconds();
// (end - start) / 1,000,000; 0 when end is before start.
float getElapsedSeconds(int64_t start, int64_t end);
// Wall clock: seconds * 1,000 + microseconds / 1,000, wrapping at 32 bits.
uint32_t getMilliseconds();
// (end - start) / 1,000 rounded down; 0 when end is before start.
uint32_t getElapsedWholeSeconds(uint32_t start, uint32_t end);
void sleepMilliseconds(uint32_t milliseconds);
// Moves the SDK's clock forward (or back) by the given amount from now on:
// tests drive the protocol timers with it instead of waiting.
void advanceClock(int64_t microseconds);
// Back to the wall clock itself.
void resetClock();

}  // namespace lkPlatform

class lkStopwatch : public lkAllocated {
public:
    lkStopwatch() = default;

    void start();
    void reset() { m_start = 0; }
    bool isRunning() const { return m_start != 0; }
    // 0 when never started, or when the clock went back.
    float getElapsedTimeInSeconds() const;

private:
    uint64_t m_start = 0;  // microseconds of the wall clock; 0: not running
};
