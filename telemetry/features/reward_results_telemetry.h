#pragma once
// Posts the results screens' empty reward reads through the telemetry item
// they name.
#include "ui/frontend/reward_results_caches.h"

class CRewardResultsTelemetry final : public IRewardResultsTelemetry {
public:
    void Post(const char* eventClass, const char* item, IObject* record) override;
    // Installs the one poster with the readers (false removes it).
    static void Install(bool install);
};
