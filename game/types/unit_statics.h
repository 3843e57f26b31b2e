#pragma once
// What the gameplay units share at start-up beyond their registrations.
#include "core/base/types.h"

// True when the feature is switched off by the service kill switch. Only
// feature 1 (the companion app, kill-switch service 8) can be; every other
// feature answers false without asking.
bool IsFeatureKillSwitched(u32 feature);
