/*
 * Turns a hardware model string into a numeric id and a performance tier, and reports platform and
 * system names. A tier query runs the whole chain: cached tier, cached id, then the string lookup
 * and the table search. Both results sit in atomics that setting the option resets to zero, so the
 * next query computes them again. The option text has its own lock, because it is a plain buffer
 * that is read and written as a whole.
 */
#include "core/device/device.h"

#include "core/thread/lock.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>

namespace {

struct SModelEntry {
    const char* model;
    u32 id;
};

// Searched in order; the first exact match wins.
constexpr SModelEntry kModelTable[] = {
    {"iPod1,1", 7},    {"iPod2,1", 7},    {"iPod3,1", 7},    {"iPod4,1", 7},    {"iPod5,1", 7},
    {"iPhone1,1", 7},  {"iPhone1,2", 7},  {"iPhone2,1", 7},  {"iPhone3,1", 7},  {"iPhone3,2", 7},
    {"iPhone3,3", 7},  {"iPhone4,1", 7},  {"iPad1,1", 7},    {"iPad2,1", 7},    {"iPad2,2", 7},
    {"iPad2,3", 7},    {"iPad2,4", 7},    {"iPad3,1", 7},    {"iPad3,2", 7},    {"iPad3,3", 7},
    {"iPod7,1", 8},
    {"iPhone5,1", 9},  {"iPhone5,2", 9},  {"iPhone5,3", 9},  {"iPhone5,4", 9},
    {"iPhone6,1", 10}, {"iPhone6,2", 10},
    {"iPhone7,2", 11},
    {"iPhone7,1", 12},
    {"iPhone8,1", 13},
    {"iPhone8,2", 14},
    {"iPad2,5", 15},   {"iPad2,6", 15},   {"iPad2,7", 15},
    {"iPad4,4", 16},   {"iPad4,5", 16},   {"iPad4,6", 16},
    {"iPad4,7", 17},   {"iPad4,8", 17},   {"iPad4,9", 17},
    {"iPad5,1", 18},   {"iPad5,2", 18},
    {"iPad3,4", 19},   {"iPad3,5", 19},   {"iPad3,6", 19},
    {"iPad4,1", 20},   {"iPad4,2", 20},
    {"iPad5,3", 21},   {"iPad5,4", 21},
    {"iPad6,7", 22},   {"iPad6,8", 22},
    {"AppleTV5,3", 24},
};
static_assert(sizeof(kModelTable) / sizeof(kModelTable[0]) == 52);

// Zero means not yet computed; no table id, kModelUnknown or tier value is zero, so a stored
// result can't be mistaken for it.
std::atomic<u32> g_modelId{0};
std::atomic<u32> g_tier{0};

// The program-entry option, kept in a buffer of our own.
CMutex& OptionLock() {
    static CMutex lock;
    return lock;
}
char g_option[64];
bool g_hasOption = false;

}  // namespace

namespace Device {

u32 ModelIdFromString(const char* model) {
    if (!model)
        return kModelUnknown;
    for (const SModelEntry& e : kModelTable)
        if (std::strcmp(e.model, model) == 0)
            return e.id;
    return kModelUnknown;
}

// Ids without a case, 7 and 23 included, get the high tier.
u32 TierFromModelId(u32 modelId) {
    switch (modelId) {
    case 9:
    case 15:
        return kTierLow;
    case 10:
    case 19:
        return kTierMid;
    default:
        return kTierHigh;
    }
}

const char* GetModelString(char* buf, size_t size) {
    if (!buf || size == 0)
        return buf;
    // If uname fails the result stays the empty string, which matches no table entry and maps to
    // 23.
    buf[0] = '\0';
    {
        CScopedLock guard(OptionLock());
        // The flag, not the text, decides: an empty option string still overrides the environment.
        if (g_hasOption) {
            std::strncpy(buf, g_option, size - 1);
            // strncpy writes no terminator when the source fills the space.
            buf[size - 1] = '\0';
            return buf;
        }
    }
    if (const char* env = std::getenv("ENGINE_DEVICE_MODEL")) {
        std::strncpy(buf, env, size - 1);
        buf[size - 1] = '\0';
        return buf;
    }
    struct utsname u;
    if (uname(&u) == 0) {
        std::strncpy(buf, u.machine, size - 1);
        buf[size - 1] = '\0';
    }
    return buf;
}

void SetModelString(const char* model) {
    {
        CScopedLock guard(OptionLock());
        g_hasOption = model != nullptr;
        if (model) {
            std::strncpy(g_option, model, sizeof(g_option) - 1);
            g_option[sizeof(g_option) - 1] = '\0';
        }
    }
    // Reset after the option is written; the other way round, a query in between could cache the
    // old model again.
    g_modelId.store(0);
    g_tier.store(0);
}

u32 GetModelId() {
    u32 id = g_modelId.load(std::memory_order_acquire);
    if (id != 0)
        return id;
    char model[256];
    id = ModelIdFromString(GetModelString(model, sizeof(model)));
    g_modelId.store(id, std::memory_order_release);
    return id;
}

u32 GetTier() {
    u32 tier = g_tier.load(std::memory_order_acquire);
    if (tier != 0)
        return tier;
    tier = TierFromModelId(GetModelId());
    g_tier.store(tier, std::memory_order_release);
    return tier;
}

bool IsSupported() { return GetModelId() != kModelTooOld; }

bool GetOSVersion(char* buf, size_t size) {
    if (!buf || !size) return false;
    buf[0] = 0;
    utsname u{};
    if (uname(&u) != 0) return false;
    // Text longer than the buffer is cut to size - 1 characters, and the result is still true.
    std::snprintf(buf, size, "%s %s", u.sysname, u.release);
    return true;
}

}  // namespace Device

namespace Platform {
// For example "iPad2,5" gives id 15, tier 1 and "ios.low"; "iPhone4,1" gives id 7, tier 4 and
// "ios".
const char* GetPlatformName() { return Device::GetTier() == Device::kTierLow ? "ios.low" : "ios"; }
}  // namespace Platform
