/*
 * Creates, steps and deletes the model and the arena that holds a pointer to it, so the model is
 * made first. Before Create and after Destroy the other calls do nothing, and the intro query
 * answers false.
 */
#include "ui/frontend/channel_panels.h"

#include "ui/frontend/channel_nonplaying_model.h"
#include "ui/frontend/rivals_arena_ui_state.h"

void CChannelPanels::Create() {
    if (!m_pModel) {
        m_pModel = new CQBTVNonPlayingModel();
        m_pModel->Initialise();
    }
    // Each object is made only if absent, so a second Create keeps both and just hands the model
    // over again.
    if (!m_pArena) m_pArena = new CRivalsArenaUIState();
    m_pArena->SetNonPlayingModel(m_pModel);
}

void CChannelPanels::Update(f32 step) {
    if (m_pModel) m_pModel->Update(step);
}

void CChannelPanels::Destroy() {
    // The arena state points at the model: it goes first.
    delete m_pArena;
    m_pArena = nullptr;
    delete m_pModel;
    m_pModel = nullptr;
}

void CChannelPanels::StartRivalsListening() {
    if (m_pArena) m_pArena->StartListening();
}

void CChannelPanels::StopRivalsListening() {
    if (m_pArena) m_pArena->StopListening();
}

bool CChannelPanels::IsRivalsIntroActive() const { return m_pArena && m_pArena->IsIntroActive(); }

CChannelPanels& ChannelFrontEndPanels::Get() {
    static CChannelPanels panels;
    return panels;
}

void ChannelFrontEndPanels::Install() { ChannelPanels::Install(&Get()); }

void ChannelFrontEndPanels::Uninstall() {
    // An owner that other code has installed since stays registered; the panels are destroyed
    // either way.
    if (ChannelPanels::Get() == &Get()) ChannelPanels::Install(nullptr);
    Get().Destroy();
}
