#pragma once
// The processor's tick counter. On this platform the ticks are nanoseconds of
// the monotonic clock, so suspended time never jumps the count backwards.
#include "core/base/types.h"

namespace Time {
u64 GetTicks();
// Computed once per process from the clock's timebase and shared by every
// timer that needs it.
u64 GetTicksPerSecond();
}  // namespace Time

// Where a timer reads its ticks. The frame timer takes one so that its
// arithmetic can be driven by a counter the caller controls.
class ITickSource {
public:
    virtual ~ITickSource() = default;
    virtual u64 GetTicks() = 0;
    virtual u64 GetTicksPerSecond() = 0;
};

// The monotonic clock, shared by every timer that is given no source.
ITickSource& SystemTickSource();
