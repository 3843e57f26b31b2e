/*
 * Answers questions about the machine and its user from settings, system calls, the online
 * platform and the stored user defaults. It keeps no state of its own: the language list, for one,
 * is rebuilt at each call, so an index is only meaningful while the settings stay the same. Both
 * language getters share that list but treat an index past its end differently. URLs are reduced
 * to scheme and host before they are logged.
 */
#include "shell/platform_queries.h"

#include "platform/device_id.h"
#include "platform/settings.h"
#include "platform/system_log.h"
#include "platform/user_defaults.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {
// Trims spaces around each part and drops empty parts: "en, fr,,de" gives "en", "fr" and "de", and
// an empty text gives an empty list.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The last part ends at text.size(), so start becomes size() + 1 and the loop stops. With a
    // trailing separator, start equals size() for one more round, which yields an empty part.
    while (start <= text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        if (!part.empty()) part.swap(parts.emplace_back());
        start = end + 1;
    }
    return parts;
}

// "en_GB.UTF-8@euro" -> "en-GB"; "C" and "POSIX" name no language.
std::string FromLocale(const std::string& locale) {
    std::string l = locale.substr(0, locale.find_first_of(".@"));
    if (l.empty() || l == "C" || l == "POSIX") return std::string();
    for (char& c : l)
        if (c == '_') c = '-';
    return l;
}

// The sources are tried in order of precedence. ENGINE_LANGUAGES wins whenever it is set, even if
// it lists nothing, and its entries are not converted from locale form. LANGUAGE is used if at
// least one entry names a language.
std::vector<std::string> Languages() {
    std::string v;
    if (Platform::GetSetting("ENGINE_LANGUAGES", v)) return Split(v, ',');
    std::vector<std::string> out;
    if (Platform::GetSetting("LANGUAGE", v))
        for (const std::string& part : Split(v, ':'))
            if (std::string l = FromLocale(part); !l.empty()) out.push_back(l);
    if (!out.empty()) return out;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first variable with a value ends the search, even when it names no language: LC_ALL
        // "C" with LANG "fr_FR.UTF-8" gives an empty list, not French.
        if (Platform::GetSetting(name, v) && !v.empty()) {
            if (std::string l = FromLocale(v); !l.empty()) out.push_back(l);
            break;
        }
    }
    return out;
}

}  // namespace

namespace Platform {
void GetVendorId(CString& out) {
    // The machine's id stands for the vendor's device identifier.
    uint8_t id[16];
    GetDeviceIdentifier(id);
    // 32 hexadecimal digits, four hyphens and the terminating zero make 37.
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", id[0], id[1],
                  id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13], id[14], id[15]);
    out.Assign(text);
}

// The setting takes precedence over the host name even when it is empty, in which case the result
// is false.
bool GetDeviceName(CString& out) {
    std::string name;
    if (!GetSetting("ENGINE_DEVICE_NAME", name)) {
        char host[256] = {};
        // The buffer is zeroed and its last byte withheld from gethostname, so a cut-off name is
        // still terminated.
        if (gethostname(host, sizeof(host) - 1) == 0) name = host;
    }
    out.Assign(name.c_str());
    return out.Length() != 0;
}

bool GetLocalPlayerAlias(CString&) { return false; }

bool GetLocalPlayerId(CString& out) {
    std::string id;
    if (!OnlinePlatform::Get().GetLocalPlayerId(id)) return false;
    out.Assign(id.c_str());
    return true;
}

// A player counts as authenticated when the online platform can supply an id; the id itself is
// discarded.
bool IsLocalPlayerAuthenticated() {
    std::string id;
    return OnlinePlatform::Get().GetLocalPlayerId(id);
}

bool GetPreferredLanguageAt(u32 index, std::string& out) {
    const std::vector<std::string> list = Languages();
    if (index >= list.size()) return false;
    out = list[index];
    return true;
}

// An index past the end gives the last language: index 5 in a list of two gives the second. With
// an empty list out is left as it was.
void GetPreferredLanguage(CString& out, u32 index) {
    const std::vector<std::string> list = Languages();
    if (list.empty()) return;
    out.Assign(list[index < list.size() ? index : list.size() - 1].c_str());
}

i32 GetRegion() { return 2; }

i32 GetRadioAccessTechnology() { return OnlinePlatform::Get().GetRadioAccessTechnology(); }

bool HasInfoPlistKey(const char* key) {
    if (!key || !*key) return false;
    std::string v;
    if (!GetSetting("ENGINE_INFO_KEYS", v)) return false;
    for (const std::string& k : Split(v, ','))
        if (k == key) return true;
    return false;
}

CTimeValue UnixTimeMsFromSeconds(f64 seconds) {
    // The fraction is dropped, so 1.9 gives 1000 ms. Zero, negative values and NaN fail the
    // comparison and give 0, which avoids converting a negative number to unsigned.
    const u64 whole = seconds > 0.0 ? u64(seconds) : 0;
    return CTimeValue::FromMs(i64(whole * 1000ull));
}

void GetUnixTimeMs(CTimeValue& out) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Only whole seconds are passed on, so the time moves in steps of 1000 ms.
    out = UnixTimeMsFromSeconds(f64(ts.tv_sec));
}

// Reports true even when uname fails; the caller then gets an empty text.
bool GetOsVersionString(CString& out) {
    utsname u{};
    if (uname(&u) == 0) {
        char text[160];
        std::snprintf(text, sizeof(text), "%s %s", u.sysname, u.release);
        out.Assign(text);
    } else {
        out.Assign("");
    }
    return true;
}

std::string UrlSchemeAndHost(const char* url) {
    if (!url) return std::string();
    const std::string u(url);
    const size_t colon = u.find(':');
    // No scheme: nothing of it is safe to show.
    if (colon == std::string::npos || colon == 0 || u.find_first_of("/?#@") < colon) return std::string();
    std::string out = u.substr(0, colon + 1);
    // Without "//" only the scheme is returned, so a "mailto:" URL shows no address. A colon at
    // the very end is allowed, since compare accepts a position equal to the length.
    if (u.compare(colon + 1, 2, "//") != 0) return out;
    size_t start = colon + 3;
    // The search does not stop at "@", so user name and password are still part of the authority
    // here and are cut off below.
    const size_t end = u.find_first_of("/?#", start);
    std::string authority = u.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // User name and password never reach the log. A browser also ends the
    // host at a backslash, so what follows one is path; with an "@" after
    // it, either reading could make a path or a password the host: none is
    // shown.
    const size_t at = authority.rfind('@');
    const size_t slash = authority.find('\\');
    if (at != std::string::npos && slash != std::string::npos && at > slash) return out + "//";
    // Any "@" left at this point comes before the backslash, so its position still holds after
    // this cut.
    if (slash != std::string::npos) authority.erase(slash);
    if (at != std::string::npos) authority.erase(0, at + 1);
    return out + "//" + authority;
}

void OpenURL(const char* url) {
    // No browser is started on the engine's behalf. Only the scheme and the
    // host are logged: a path or query may carry a token.
    SystemLog("OpenURL %s", UrlSchemeAndHost(url).c_str());
}

i32 GetUserDefaultInt(const char* key) { return UserDefaults().GetInt(key); }

// A value too long is cut to size - 1 bytes and still reported as true: "guitar" with size 4 gives
// "gui". On false, out is not written.
bool GetUserDefaultString(const char* key, char* out, u32 size) {
    std::string v;
    if (!out || size == 0 || !UserDefaults().GetString(key, v)) return false;
    const size_t n = v.size() < size - 1 ? v.size() : size - 1;
    std::memcpy(out, v.data(), n);
    out[n] = 0;
    return true;
}

void SetUserDefaultInt(const char* key, i32 value) { UserDefaults().SetInt(key, value); }
void SetUserDefaultString(const char* key, const char* value) { UserDefaults().SetString(key, value); }
i32 GetExtraButtonKind(u32) { return 0; }
}  // namespace Platform
