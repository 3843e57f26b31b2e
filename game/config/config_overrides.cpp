#include "game/config/config_overrides.h"

#include "game/config/game_config.h"
#include "core/string/number_text.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace {
std::mutex g_lock;
std::vector<std::pair<std::string, std::string>> g_values;
}  // namespace

namespace {
// A whole decimal number, signed or not, that the key's field can hold: the
// file reader would read "true", "0x10" or "1.5" as something else without
// a word.
bool IsWholeNumber(const std::string& text, i64 lowest, i64 highest) {
    size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size() || text.size() > 12) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    const i64 value = std::strtoll(text.c_str(), nullptr, 10);
    return value >= lowest && value <= highest;
}

bool IsNumber(const std::string& text) {
    char* end = nullptr;
    const f64 value = NumberText::ToDouble(text.c_str(), &end);
    // Within the field's float too: 1e39 is a double but no float.
    return !text.empty() && end == text.c_str() + text.size() && NumberText::FitsFloat(value) &&
           !std::isspace(u8(text[0]));
}

// Empty when the value suits the key's field, else what it should be.
std::string ValueProblem(const CConfigFile::SKey& key, const std::string& value) {
    switch (key.type) {
        case CConfigFile::kKeyInt:
        case CConfigFile::kKeyBool:
        case CConfigFile::kKeyBool8:
            return !value.empty() && IsWholeNumber(value, INT32_MIN, INT32_MAX) ? "" : "a whole number";
        case CConfigFile::kKeyUInt:
            // Negative values are kept bit for bit, as the file reader keeps them.
            return !value.empty() && IsWholeNumber(value, INT32_MIN, UINT32_MAX) ? "" : "a whole number";
        case CConfigFile::kKeyFloat:
            return IsNumber(value) ? "" : "a number";
        case CConfigFile::kKeyText:
            return value.size() < CConfigFile::kTextSize ? "" : "a text of at most 127 characters";
        default:
            return "";
    }
}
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
    const CConfigFile::SKey* entry = probe.FindKey(key.c_str());
    if (!entry) {
        error = "--set: the game configuration has no key '" + key + "'";
        return false;
    }
    const std::string value = assignment.substr(eq + 1);
    const std::string wanted = ValueProblem(*entry, value);
    if (!wanted.empty()) {
        error = "--set: '" + key + "' takes " + wanted + ", not '" + value + "'";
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
    for (const auto& [key, value] : g_values) {
        const CConfigFile::SKey* entry = config.FindKey(key.c_str());
        if (!entry) continue;
        // Check took the whole 32-bit range: the file reader's signed
        // conversion would store 2147483647 for anything above it.
        if (entry->type == CConfigFile::kKeyUInt && entry->field)
            *static_cast<u32*>(entry->field) = u32(std::strtoll(value.c_str(), nullptr, 10));
        else
            CConfigFile::StoreValue(*entry, value.c_str());
    }
}
}  // namespace ConfigOverrides
