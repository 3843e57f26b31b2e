#include "game/game.h"

namespace {
std::atomic<u32> g_uFrameLimit{0};
}

u32 CGame::UpdateActive(f32) {
    ++m_uActiveFrames;
    const u32 limit = GetFrameLimit();
    return (limit != 0 && m_uActiveFrames > limit) ? 0u : 1u;
}

u32 CGame::UpdateInactive(f32) { return 0; }

void CGame::SetFrameLimit(u32 frames) { g_uFrameLimit.store(frames, std::memory_order_relaxed); }
u32 CGame::GetFrameLimit() { return g_uFrameLimit.load(std::memory_order_relaxed); }

CGame* CGame::Create() { return new CGame(); }
