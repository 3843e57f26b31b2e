/*
 * Holds two separate off switches as atomics; videos count as enabled only while neither is set,
 * as at start.
 */
#include "video/video_settings.h"

#include <atomic>

namespace {
std::atomic<bool> g_disabled{false};
std::atomic<bool> g_off{false};
}  // namespace

namespace VideoSettings {
void SetDisableVideos(bool disabled) { g_disabled.store(disabled); }
void SetVideosOff(bool off) { g_off.store(off); }
bool AreVideosEnabled() { return !g_disabled.load() && !g_off.load(); }
}  // namespace VideoSettings
