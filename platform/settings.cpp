/*
 * Answers settings by name from a locked table of overrides first and from the environment second.
 * An override set to an empty string still counts as set and hides the environment.
 */
#include "platform/settings.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {
struct SOverrides {
    std::mutex lock;
    // Found by the C string itself: a key made for every look-up would
    // allocate at each of the once-a-second checks.
    std::map<std::string, std::string, std::less<>> values;
};
// Built at the first call, so a setting may be asked for even while other statics are being
// constructed.
SOverrides& Overrides() {
    static SOverrides o;
    return o;
}
}  // namespace

namespace Platform {
bool GetSetting(const char* name, std::string& out) {
    if (!name) return false;
    SOverrides& o = Overrides();
    {
        std::lock_guard<std::mutex> guard(o.lock);
        auto it = o.values.find(name);
        if (it != o.values.end()) {
            // Copied while the lock is held, because another thread may change or erase the entry
            // right after.
            out = it->second;
            return true;
        }
    }
    const char* env = std::getenv(name);
    if (!env) return false;
    out = env;
    return true;
}

std::string GetSettingOr(const char* name, const char* fallback) {
    std::string v;
    if (GetSetting(name, v)) return v;
    // A null fallback gives an empty string.
    return fallback ? fallback : "";
}

void SetSetting(const char* name, const char* value) {
    if (!name) return;
    SOverrides& o = Overrides();
    std::lock_guard<std::mutex> guard(o.lock);
    if (value)
        o.values[name] = value;
    else
        o.values.erase(name);
}

void ClearSettings() {
    SOverrides& o = Overrides();
    std::lock_guard<std::mutex> guard(o.lock);
    o.values.clear();
}
}  // namespace Platform
