#pragma once
// A time source and a tick source that stand still until the test moves
// them: day logic, send windows and play timers read exactly what it set.
#include "core/time/ticks.h"
#include "online/time_provider.h"

class CTestClock final : public ITimeProvider {
public:
    explicit CTestClock(i64 startMs = 0) : ms(startMs) {}
    bool IsAvailable() override { return true; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(ms); }
    i64 ms;
};

class CTestTicks final : public ITickSource {
public:
    u64 GetTicks() override { return ticks; }
    u64 GetTicksPerSecond() override { return 1000; }
    void AdvanceSeconds(f64 s) { ticks += u64(s * 1000.0); }
    u64 ticks = 1;
};
