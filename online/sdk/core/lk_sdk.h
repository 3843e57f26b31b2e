#pragma once
// Start-up and shutdown of the SDK. The host installs its memory hooks,
// then starts the SDK; shutdown destroys the once-per-process objects in
// reverse order of their creation before the hooks are taken away.
#include <cstdint>

// Mode 1 runs the SDK on its tracking allocators.
constexpr uint32_t LK_SDK_MODE_TRACK_MEMORY = 1;

// Logs and does nothing when already started.
void lkSdkStartup(uint32_t mode);
// Logs and does nothing when not started. Otherwise runs the singleton
// clean-ups, prints the leak report and clears the six hooks.
void lkSdkShutdown();
bool lkSdkIsStarted();
