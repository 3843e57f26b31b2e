/*
 * Holds one process-wide telemetry pointer, swapped and read atomically; the installed object
 * stays its installer's.
 */
#include "progression/awards/award_telemetry.h"

#include <atomic>

namespace {
std::atomic<IAwardTelemetry*> g_pAwardTelemetry{nullptr};
}

IAwardTelemetry* IAwardTelemetry::Get() { return g_pAwardTelemetry.load(); }
void IAwardTelemetry::Install(IAwardTelemetry* telemetry) { g_pAwardTelemetry.store(telemetry); }
