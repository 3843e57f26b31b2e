/*
 * Counts the driver starts under way and lets waiting threads sleep until the count is back at
 * zero, so overlapping starts must all end before Wait returns.
 */
#include "platform/driver_load.h"

#include <condition_variable>
#include <mutex>

namespace {
std::mutex g_lock;
std::condition_variable g_ended;
unsigned g_uStarts = 0;
}  // namespace

namespace DriverLoad {
void Begin() {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_uStarts;
}

void End() {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_uStarts) --g_uStarts;
    }
    g_ended.notify_all();
}

void Wait() {
    std::unique_lock<std::mutex> guard(g_lock);
    g_ended.wait(guard, [] { return g_uStarts == 0; });
}
}  // namespace DriverLoad
