#include "core/time/frame_clock.h"

#include <atomic>

namespace {

std::atomic<u32> s_holds{0};
std::atomic<u32> s_lanes[CFrameClock::kLanes] = {};
std::atomic<u32> s_busy{0};

// A release without its take leaves the count at 0 rather than wrapping to
// a count that would hold the clock for good.
void Decrement(std::atomic<u32>& count) {
    u32 now = count.load();
    while (now != 0 && !count.compare_exchange_weak(now, now - 1)) {
    }
}

}  // namespace

void CFrameClock::Hold() { s_holds.fetch_add(1); }
void CFrameClock::Release() { Decrement(s_holds); }

void CFrameClock::AddLaneWork(u32 lane) {
    if (lane < kLanes) s_lanes[lane].fetch_add(1);
}

void CFrameClock::FinishLaneWork(u32 lane) {
    if (lane < kLanes) Decrement(s_lanes[lane]);
}

void CFrameClock::BeginWork() { s_busy.fetch_add(1); }
void CFrameClock::EndWork() { Decrement(s_busy); }

bool CFrameClock::IsHeld() {
    if (s_holds.load() != 0) return true;
    for (const std::atomic<u32>& lane : s_lanes)
        if (lane.load() != 0) return true;
    return false;
}

u32 CFrameClock::GetBusyCount() { return s_busy.load(); }
