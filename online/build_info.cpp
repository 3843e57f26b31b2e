#include "online/time_provider.h"

// The date and time the compiler built this file with.
namespace BuildInfo {
const char* GetGameName() { return "QBLive"; }
const char* GetBuildDate() { return __DATE__; }
const char* GetBuildTime() { return __TIME__; }
}  // namespace BuildInfo
