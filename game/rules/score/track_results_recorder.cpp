/*
 * Holds one process-wide factory pointer, which InstallFactory replaces and Create calls to make a
 * player's recorder.
 */
#include "game/rules/score/track_results_recorder.h"

#include <atomic>

namespace {
std::atomic<ITrackResultsRecorder::Factory> g_factory{nullptr};
}

void ITrackResultsRecorder::InstallFactory(Factory factory) { g_factory.store(factory, std::memory_order_release); }

ITrackResultsRecorder* ITrackResultsRecorder::Create(CPlayer* player) {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // installs a factory in between.
    const Factory f = g_factory.load(std::memory_order_acquire);
    return f ? f(player) : nullptr;
}
