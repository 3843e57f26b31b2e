#pragma once
// Stand-in settings for what Linux has no system service for (the device
// model, alert answers, the accelerometer, the radio technology, languages).
// A value set here wins; otherwise the environment variable of the same name
// is read. Settings are read when asked, so a test may change them at any time.
#include <string>

namespace Platform {
// True and the value when the setting has one.
bool GetSetting(const char* name, std::string& out);
// The value, or fallback when the setting has none.
std::string GetSettingOr(const char* name, const char* fallback);
// Null removes the override (the environment is then read again).
void SetSetting(const char* name, const char* value);
void ClearSettings();
}  // namespace Platform
