/*
 * Shares one installed telemetry pointer between threads and supplies wall-clock milliseconds.
 */
#include "game/rules/score/score_telemetry.h"

#include <chrono>

namespace {
std::atomic<IScoreTelemetry*> g_telemetry{nullptr};
}

// Acquire pairs with Install's release, making the object's earlier writes visible.
IScoreTelemetry* IScoreTelemetry::Get() { return g_telemetry.load(std::memory_order_acquire); }
void IScoreTelemetry::Install(IScoreTelemetry* telemetry) { g_telemetry.store(telemetry, std::memory_order_release); }

u64 ScoreTelemetryNowMs() {
    using namespace std::chrono;
    // System time can step backwards when adjusted.
    return u64(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}
