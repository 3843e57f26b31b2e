// The HUD system's scene steps: made on first initialisation, updated each
// frame unless paused, its fade and layers submitted first in the render
// pass while the HUD is uncovered, destroyed at shutdown.
#include "game/rules/vanta/vanta_power.h"
#include "hud/hud_system.h"
#include "hud/scene/hud_scene.h"

void CHUDSystem::InitialiseScene() {
    if (!m_pScene) m_pScene = new CHUDScene();
    if (!m_pScene->IsInitialised()) m_pScene->Initialise(this);
    VantaPowerHooks::SetTouchRegionDrawer(&CHUDSystem::QueueTouchRegion);
    if (auto* camera = GetViewAs<CHUDCameraView>(HUD_VIEW_CAMERA)) camera->SetRotationLayout(&CHUDSystem::LayoutScene, this);
}

void CHUDSystem::LayoutScene(void* system) {
    CHUDScene* scene = static_cast<CHUDSystem*>(system)->m_pScene;
    if (scene) scene->Update(0.0f);
}

void CHUDSystem::ShutdownScene() {
    if (VantaPowerHooks::GetTouchRegionDrawer() == &CHUDSystem::QueueTouchRegion) VantaPowerHooks::SetTouchRegionDrawer(nullptr);
    if (auto* camera = GetViewAs<CHUDCameraView>(HUD_VIEW_CAMERA)) camera->SetRotationLayout(nullptr, nullptr);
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
    if (!m_pScene) return;
    if (m_bUncovered) m_pScene->SubmitLayers();
    else m_pScene->DropDebugRegions();  // a covered HUD shows none, now or later
}

void CHUDSystem::DropSceneRegions() {
    if (m_pScene) m_pScene->DropDebugRegions();
}

void CHUDSystem::QueueTouchRegion(const f32* region) {
    CHUDSystem* system = Get();
    if (system && system->IsRunning() && system->m_pScene) system->m_pScene->QueueDebugRegion(region);
}

void CHUDSystem::InstallFretCallback() {
    if (m_pScene) m_pScene->SetLayerCallback(&CHUDSystem::WriteFretStates, this);
}
