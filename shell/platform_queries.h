#pragma once
// Plain queries of the system, callable from any engine thread. Linux
// stand-ins: the local player and the radio technology (the setting
// ENGINE_RADIO_TECHNOLOGY, a technology name such as "LTE") are the online
// platform's (platform/online); the
// user's languages are ENGINE_LANGUAGES ("en-GB,fr") or else the locale
// environment; Info.plist keys are ENGINE_INFO_KEYS (comma-separated).
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/time/time_value.h"
#include "platform/online/online_platform.h"

#include <string>

namespace Platform {
void GetVendorId(CString& out);
bool GetDeviceName(CString& out);
// No alias on this platform.
bool GetLocalPlayerAlias(CString& out);
// The online platform's authenticated local player.
bool GetLocalPlayerId(CString& out);
bool IsLocalPlayerAuthenticated();
// Index beyond the list: the last language; no list: out untouched.
void GetPreferredLanguage(CString& out, u32 index);
// The language at exactly that position; false past the end.
bool GetPreferredLanguageAt(u32 index, std::string& out);
i32 GetRegion();
i32 GetRadioAccessTechnology();
bool HasInfoPlistKey(const char* key);
void GetUnixTimeMs(CTimeValue& out);
// Whole seconds times 1000: the milliseconds are always 0.
CTimeValue UnixTimeMsFromSeconds(f64 seconds);
bool GetOsVersionString(CString& out);
// Logs the address's scheme and host only.
void OpenURL(const char* url);
// "https://host:8080" of "https://user:pw@host:8080/p?token=x"; empty
// without a scheme.
std::string UrlSchemeAndHost(const char* url);
i32 GetUserDefaultInt(const char* key);
bool GetUserDefaultString(const char* key, char* out, u32 size);
void SetUserDefaultInt(const char* key, i32 value);
void SetUserDefaultString(const char* key, const char* value);
i32 GetExtraButtonKind(u32 input);
}  // namespace Platform
