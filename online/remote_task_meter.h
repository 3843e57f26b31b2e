#pragma once
// How busy the game keeps the online service: one counter for the whole
// program, raised by 1 for every remote task handed over (each handle
// assignment and each server-time request) and lowered by one unit per
// second of play. The front end starts more requests only below half the
// limit; the channel mode's loading waits until then.
#include "core/base/types.h"

class RemoteTaskMeter {
public:
    static constexpr f32 kLimit = 60.0f;

    // True while the counter is below half the limit.
    static bool CanStartTask();
    static void CountTask();
    // Once per frame: lowers the counter by the step times kLimit / 60,
    // never below 0; a counter gone past twice the limit starts over at 0.
    static void Lower(f32 timeStep);
    static f32 GetValue();
    static void Reset();
};
