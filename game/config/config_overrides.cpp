#include "game/config/config_overrides.h"

#include "game/config/game_config.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {
std::mutex g_lock;
std::vector<std::pair<std::string, std::string>> g_values;
}  // namespace

namespace ConfigOverrides {
bool Check(const std::string& assignment, std::string& error) {
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "--set needs KEY=VALUE, not '" + assignment + "'";
        return false;
    }
    const std::string key = assignment.substr(0, eq);
    CGameConfig probe;
    if (!probe.FindKey(key.c_str())) {
        error = "--set: the game configuration has no key '" + key + "'";
        return false;
    }
    return true;
}

bool Add(const std::string& assignment, std::string& error) {
    if (!Check(assignment, error)) return false;
    const size_t eq = assignment.find('=');
    std::lock_guard<std::mutex> lock(g_lock);
    g_values.emplace_back(assignment.substr(0, eq), assignment.substr(eq + 1));
    return true;
}

void Clear() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_values.clear();
}

u32 Count() {
    std::lock_guard<std::mutex> lock(g_lock);
    return u32(g_values.size());
}

void ApplyTo(CGameConfig& config) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (const auto& [key, value] : g_values)
        if (const CConfigFile::SKey* entry = config.FindKey(key.c_str())) CConfigFile::StoreValue(*entry, value.c_str());
}
}  // namespace ConfigOverrides
