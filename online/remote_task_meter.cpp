#include "online/remote_task_meter.h"

#include <mutex>

namespace {
// Handles are assigned wherever their owners run; the frame lowers it on
// the game loop.
std::mutex g_lock;
f32 g_fValue = 0.0f;
}  // namespace

bool RemoteTaskMeter::CanStartTask() { return GetValue() < kLimit * 0.5f; }

void RemoteTaskMeter::CountTask() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_fValue += 1.0f;
}

void RemoteTaskMeter::Lower(f32 timeStep) {
    std::lock_guard<std::mutex> hold(g_lock);
    f32 value = g_fValue - timeStep * (kLimit / 60.0f);
    if (value < 0.0f) value = 0.0f;
    if (value > kLimit * 2.0f) value = 0.0f;
    g_fValue = value;
}

f32 RemoteTaskMeter::GetValue() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_fValue;
}

void RemoteTaskMeter::Reset() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_fValue = 0.0f;
}
