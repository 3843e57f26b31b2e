#include "channel/session/welcome_state.h"

#include "channel/session/guide_state.h"

void CQBTVPromoMenu::AddPathName(const char* name) {
    if (m_uPath < kMaxPath) m_aszPath[m_uPath++].Assign(name ? name : "");
}

CQBTVWelcomeState::CQBTVWelcomeState(CQBTVGuideState* guide) : m_pGuide(guide) {}
CQBTVWelcomeState::~CQBTVWelcomeState() {}
void CQBTVWelcomeState::Load(CGameUI* ui) { m_pGameUI = ui; }
void CQBTVWelcomeState::Unload() {}
void CQBTVWelcomeState::Show() {}
void CQBTVWelcomeState::Update(f32) {}
void CQBTVWelcomeState::Render() {}
void CQBTVWelcomeState::OnCustomisationResetToDefault(u32, u32, u32, uptr) {}
void CQBTVWelcomeState::OnGameplayHasPaused(u32, u32, u32, uptr) {}
void CQBTVWelcomeState::ShowCustomisationResetDialog(u32) {}
void CQBTVWelcomeState::ResetShownOnce() {}
bool CQBTVWelcomeState::WasShown() { return false; }
