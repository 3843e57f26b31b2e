/*
 * Forwards the frame and render steps of a record to one process-wide pair of hooks, so a record
 * does nothing in either step until hooks are installed.
 */
#include "game/session/solo_sections.h"

#include <atomic>

namespace {
std::atomic<CSoloSections::UpdateHook> g_update{nullptr};
std::atomic<CSoloSections::RenderHook> g_render{nullptr};
}  // namespace

CSoloSections::CSoloSections(CGuitarPlayerState* const players[kGuitarPositions],
                             CGemStream* const streams[kGuitarPositions])
    : m_apPlayers{players ? players[0] : nullptr, players ? players[1] : nullptr},
      m_apStreams{streams ? streams[0] : nullptr, streams ? streams[1] : nullptr} {}

void CSoloSections::Reset() {
    for (SSoloSectionState& s : m_aStates) s = SSoloSectionState();
    m_bFlag = false;
}

void CSoloSections::Update(f32 step) {
    // Loaded once into a local, so a hook removed by another thread cannot become null between the
    // test and the call.
    if (UpdateHook hook = g_update.load()) hook(*this, step);
}

void CSoloSections::Render() {
    if (RenderHook hook = g_render.load()) hook(*this);
}

void CSoloSections::InstallHooks(UpdateHook update, RenderHook render) {
    g_update.store(update);
    g_render.store(render);
}
