#pragma once
// The GL driver's loading at launch. The driver and the sound system load
// dozens of libraries each, and the dynamic loader takes one load at a time:
// a library load beside the driver's holds back the driver's start, which the
// first frame waits for. Such loads wait for the driver instead.
namespace DriverLoad {
// A driver start begins (its thread calls End when it is over).
void Begin();
// That start has ended, with the driver loaded or not.
void End();
// Returns once no driver start is under way: at once when none began.
void Wait();
}  // namespace DriverLoad
