#include "game/services/game_telemetry_builders.h"

#include <atomic>

namespace {
std::atomic<IGameTelemetryBuilders::Maker> g_maker{nullptr};
}  // namespace

void IGameTelemetryBuilders::SetMaker(Maker maker) { g_maker.store(maker); }
IGameTelemetryBuilders::Maker IGameTelemetryBuilders::GetMaker() { return g_maker.load(); }

IGameTelemetryBuilders* IGameTelemetryBuilders::Make(CGame& game) {
    const Maker maker = g_maker.load();
    return maker ? maker(game) : nullptr;
}
