/*
 * Hands a reward record to the telemetry item found for its event class and name, through one
 * static poster lent to the reward readers.
 */
#include "telemetry/features/reward_results_telemetry.h"

#include "telemetry/directory/telemetry_provider.h"

namespace {
CRewardResultsTelemetry g_poster;
}  // namespace

void CRewardResultsTelemetry::Post(const char* eventClass, const char* item, IObject* record) {
    TelemetryItem route;
    TelemetryItem::Find(route, eventClass, item);
    TelemetryItem::PostObject(route, record);
    TelemetryItem::Reset(route);
}

void CRewardResultsTelemetry::Install(bool install) { RewardResultsCaches::SetTelemetry(install ? &g_poster : nullptr); }
