#include "channel/session/guide_state.h"

namespace {
IGuideHost* g_host = nullptr;
}

IGuideHost& IGuideHost::Current() {
    static IGuideHost quiet;
    return g_host ? *g_host : quiet;
}
void IGuideHost::Install(IGuideHost* host) { g_host = host; }

CQBTVGuideState::CQBTVGuideState() = default;
CQBTVGuideState::~CQBTVGuideState() = default;
void CQBTVGuideState::Load(CGameUI*) {}
void CQBTVGuideState::Unload() {}
void CQBTVGuideState::Update(f32) {}
void CQBTVGuideState::RenderBackground() {}
void CQBTVGuideState::SetGuideVisible(bool, i32, bool, const char* const*) {}
void CQBTVGuideState::LeaveGuide(bool) {}
void CQBTVGuideState::Reset() {}
bool CQBTVGuideState::IsIdle(bool which) const { return which ? true : m_eState == kClosed; }
bool CQBTVGuideState::IsGuideControlPressed(i32, bool) const { return false; }
void CQBTVGuideState::OnGuideButtonPressed(u32, u32, u32, uptr) { m_bGuideButtonPressed = 1; }
void CQBTVGuideState::OnUserSigningOut(u32, u32, u32, uptr) {}
void CQBTVGuideState::OnPremiumShowExpired(u32, u32, u32, uptr) {}
