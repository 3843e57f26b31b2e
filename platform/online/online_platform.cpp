/*
 * Chooses the back end that answers the online layer and translates radio technology names into
 * codes. One atomic pointer holds the installed back end; while it is null, Get falls back to a
 * Linux one built on first use.
 */
#include "platform/online/online_platform.h"

#include "platform/online/linux_online_platform.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<IOnlinePlatform*> g_pInstalled{nullptr};

struct SRadioName {
    const char* name;
    i32 code;
};
// Compared in this order.
const SRadioName kRadioNames[] = {
    {"GPRS", Platform::kRadioGPRS},       {"Edge", Platform::kRadioEdge},
    {"WCDMA", Platform::kRadioWCDMA},     {"HSDPA", Platform::kRadioHSDPA},
    {"HSUPA", Platform::kRadioHSUPA},     {"CDMA1x", Platform::kRadioCDMA1x},
    {"CDMAEVDORev0", Platform::kRadioCDMAEVDORev0}, {"CDMAEVDORevA", Platform::kRadioCDMAEVDORevA},
    {"CDMAEVDORevB", Platform::kRadioCDMAEVDORevB}, {"eHRPD", Platform::kRadioEHRPD},
    {"LTE", Platform::kRadioLTE},
};
}  // namespace

namespace Platform {
// The match is exact, case included: "LTE" gives kRadioLTE, "lte" gives kRadioOther.
i32 RadioTechnologyFromName(const char* name) {
    if (!name || !*name) return kRadioNone;
    for (const SRadioName& r : kRadioNames)
        if (std::strcmp(r.name, name) == 0) return r.code;
    return kRadioOther;
}
}  // namespace Platform

namespace OnlinePlatform {
// Stores the bare pointer without taking ownership.
void Install(IOnlinePlatform* platform) { g_pInstalled.store(platform); }
// Compares and clears in one atomic step, so a back end installed in the meantime is not thrown
// out by an earlier one's removal.
void Remove(IOnlinePlatform* platform) { g_pInstalled.compare_exchange_strong(platform, nullptr); }

IOnlinePlatform& Get() {
    static CLinuxOnlinePlatform s_linux;
    IOnlinePlatform* p = g_pInstalled.load();
    return p ? *p : s_linux;
}
}  // namespace OnlinePlatform
