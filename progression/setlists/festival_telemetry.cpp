/*
 * Holds one process-wide telemetry pointer; the release store pairs with the acquire load, so
 * readers see a fully built object.
 */
#include "progression/setlists/festival_telemetry.h"

#include <atomic>

namespace {
std::atomic<IFestivalTelemetry*> g_pTelemetry{nullptr};
}

IFestivalTelemetry* IFestivalTelemetry::Get() { return g_pTelemetry.load(std::memory_order_acquire); }

void IFestivalTelemetry::Install(IFestivalTelemetry* telemetry) {
    g_pTelemetry.store(telemetry, std::memory_order_release);
}
