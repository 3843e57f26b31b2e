// The HUD system's scene steps: made on first initialisation, updated each
// frame unless paused, its fade and layers submitted first in the render
// pass while the HUD is uncovered, destroyed at shutdown.
#include "hud/hud_system.h"
#include "hud/scene/hud_scene.h"

void CHUDSystem::InitialiseScene() {
    if (!m_pScene) m_pScene = new CHUDScene();
    if (!m_pScene->IsInitialised()) m_pScene->Initialise(this);
}

void CHUDSystem::ShutdownScene() {
    if (!m_pScene) return;
    m_pScene->Shutdown();
    delete m_pScene;
    m_pScene = nullptr;
}

void CHUDSystem::ResetScene() {
    if (m_pScene) m_pScene->ClearPaused();
}

void CHUDSystem::UpdateScene(f32 dt) {
    if (m_pScene && !m_pScene->IsPaused()) m_pScene->Update(dt);
}

void CHUDSystem::RenderScene() {
    if (m_pScene && m_bUncovered) m_pScene->SubmitLayers();
}

void CHUDSystem::InstallFretCallback() {
    if (m_pScene) m_pScene->SetLayerCallback(&CHUDSystem::WriteFretStates, this);
}
