/*
 * Holds one process-wide flag, false until set; relaxed ordering publishes no other data.
 */
#include "game/config/touch_play.h"

#include <atomic>

namespace {
std::atomic<bool> g_touchPlay{false};
}

bool TouchPlay::IsActive() { return g_touchPlay.load(std::memory_order_relaxed); }
void TouchPlay::SetActive(bool active) { g_touchPlay.store(active, std::memory_order_relaxed); }
