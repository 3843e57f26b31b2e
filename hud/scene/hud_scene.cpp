/*
 * Owns the layers, cameras, fog and light data with which the highways are drawn, with one view
 * per render slot. SetTargets has to come before Initialise, which reads the targets to build the
 * layers and views and then subscribes the events. Each frame Update moves the cameras of the held
 * slots and SubmitLayers hands the layers on in order; song and slot events fill the slots' light
 * records through SetupSlot. With no manager set, the layers are missing but the cameras are still
 * made, and the lights go to arrays of the scene's own.
 */
#include "hud/scene/hud_scene.h"

#include "core/hash/hash_name.h"
#include "game/config/hud_common_config.h"
#include "game/payload/payload_cast.h"
#include "game/rules/hud_access.h"
#include "game/payload/player_payloads.h"
#include "game/util/event_table.h"
#include "hud/hud_system.h"
#include "hud/views/hud_game_link.h"
#include "render/material/mesh_material.h"
#include "render/model/model_instance.h"
#include "render/particle/particle_manager.h"
#include "render/shaders/shader.h"
#include "render/sprite/sprite_desc.h"
#include "render/sprite/sprite_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Shared by all scenes and kept through Shutdown, so a later Initialise uses the same targets
// until SetTargets replaces them.
SHUDSceneTargets g_targets;


Pointer<CCamera> MakeCamera(CRenderDevice* device, f32 fov, f32 nearPlane, f32 farPlane, f32 aspect) {
    Pointer<CCamera> c = RenderResource::Create<CCamera>();
    c->InitPerspective(device, fov, nearPlane, farPlane, aspect);
    return c;
}

void PlaceAt(CCamera* camera, f32 x, f32 y, f32 z) {
    if (!camera) return;
    const f32 angles[3] = {0, 0, 0};
    const f32 position[4] = {x, y, z, 1.0f};
    camera->SetRotationAndPosition(angles, position);
}

// A view's aspect as its targets have it now: a rotated screen resizes them
// after the scene was made.
f32 TargetAspect(const CSceneView& v, f32 fallback) {
    const SRenderTargetSet& t = v.targets.Plain();
    // The first colour target decides, or the depth target when there is no colour. A null target
    // or a zero width or height gives the fallback, which also avoids a division by zero; 1920 by
    // 1080 gives about 1.78.
    const CTexture* target = t.uColourCount ? t.aColour[0].pTarget : t.pDepth;
    return target && target->GetWidth() && target->GetHeight() ? f32(target->GetWidth()) / f32(target->GetHeight())
                                                               : fallback;
}

void OffsetProjection(CCamera* camera, f32 y) {
    SMatrix44 m = SMatrix44::Identity();
    m.m[3][1] = y;
    camera->SetPostProjection(m);
}
}  // namespace

void CHUDScene::SetTargets(const SHUDSceneTargets* targets) { g_targets = targets ? *targets : SHUDSceneTargets{}; }
const SHUDSceneTargets& CHUDScene::GetTargets() { return g_targets; }

CHUDScene::~CHUDScene() { Shutdown(); }

CParticleManager* CHUDScene::GetParticleManager() {
    if (!m_pParticles) m_pParticles = g_targets.particles ? g_targets.particles : HUDAccess::GetParticleManager();
    return m_pParticles.Get();
}

CCamera* CHUDScene::GetEffectTarget(u32 pair, u32 s) const {
    if (s >= kSlots) return nullptr;
    return pair == 0 ? m_apCameraA[s].Get() : pair == 1 ? m_apCameraC[s].Get() : nullptr;
}

CCamera* CHUDScene::GetContextCamera(u32 s) const {
    return m_pScene && s < m_pScene->GetViewCount() ? m_pScene->GetView(s).pCamera.Get() : nullptr;
}

void CHUDScene::Initialise(CHUDSystem* system) {
    m_pSystem = system;
    static constexpr i32 kKinds[6] = {HUD_VIEW_GUITAR_DATA, HUD_VIEW_CAMERA,       HUD_VIEW_HIGHWAY_WINDOW,
                                      HUD_VIEW_VANTA_POWER, HUD_VIEW_CUSTOM_GUITAR, HUD_VIEW_RENDER_SLOT};
    for (u32 i = 0; i < 6; ++i) m_apViews[i] = system ? system->GetView(kKinds[i]) : nullptr;

    const SHUDSceneTargets& t = g_targets;
    CRenderDevice* device = t.manager ? t.manager->GetDevice() : nullptr;
    m_pFog = RenderResource::Create<CDataProviderConstantBuffer32>();
    m_pFog->Init(device, "Fog", nullptr);
    if (t.manager) {
        m_pDarkening = t.manager->AddLayer(HUDSceneNames::kDarkening, t.colour, t.depth, 0, 128,
                                           CRenderLayer::DrawCallback(), 1);
        UseLayer(m_pDarkening.Get());
        m_pRenderLayer = t.manager->AddLayer(HUDSceneNames::kRender, t.colour, t.depth, 0, 128,
                                             CRenderLayer::DrawCallback(), 384);
        m_pShared = t.shared;
        static constexpr u32 kParticleItems[3] = {300, 150, 500};
        static constexpr u32 kParticleStorage[3] = {0x3000, 0x2000, 0x2000};
        static constexpr u32 kParticleMask[3] = {0x2000, 0xFFFFFFFFu, 0x400};
        for (u32 i = 0; i < 3; ++i) {
            // A layer an earlier HUD session made is used again.
            m_apParticles[i] = t.manager->FindLayer(HashName(HUDSceneNames::kParticles[i]).Value());
            if (m_apParticles[i]) continue;
            Pointer<CSceneLayer> layer =
                t.manager->AddScene(HUDSceneNames::kParticles[i], 1, kParticleItems[i], kParticleStorage[i]);
            if (!layer) continue;
            CTexture* colour = t.colour;
            layer->AddView(kParticleMask[i], colour ? 1 : 0, &colour, t.depth, 0, 0, nullptr);
            m_apParticles[i] = layer;
        }
        m_pScene = t.manager->AddScene(HUDSceneNames::kScene, 4, 800, 0x40000);
        m_apEffectMaterials[0] = m_pScene;
        // Entry 0 is the scene layer, entries 1 to 3 the particle layers. A layer found by name
        // may not be a CSceneLayer, and the cast then leaves a null entry.
        for (u32 i = 0; i < 3; ++i) m_apEffectMaterials[i + 1] = dynamic_cast<CSceneLayer*>(m_apParticles[i].Get());
    }
    m_pParticles = t.particles ? t.particles : HUDAccess::GetParticleManager();
    for (u32 i = 0; i < kSlots; ++i) {
        if (m_pScene) {
            CTexture* colour = t.colour;
            // Bit i belongs to slot i's view, so slot 0 has mask 1 and slot 1 has mask 2.
            m_pScene->AddView(1u << i, colour ? 1 : 0, &colour, t.depth, i == 0 ? 6u : 0u, 0, nullptr);
            CSceneView& v = m_pScene->GetView(i);
            // The view's own fog is taken out while v.pFog still names it; then the scene's fog
            // takes its place, so one buffer serves all slots. Assigning v.pFog first would make
            // the removal look for the wrong provider.
            v.pProviders->RemoveProvider(v.pFog.Get());
            v.pProviders->AddProvider(m_pFog.Get());
            v.pFog = m_pFog;
            m_afAspect[i] = v.pCamera ? v.pCamera->Params(1).fAspect : 1.0f;
        }
        m_afSlotTime[i] = 0.0f;
        m_apCameraA[i] = MakeCamera(device, 60.0f, 0.1f, 100.0f, 1.0f);
        m_apCameraB[i] = MakeCamera(device, 60.0f, 0.1f, 200.0f, 1.0f);
        m_apCameraC[i] = MakeCamera(device, 60.0f, 0.1f, 200.0f, 1.0f);
        PlaceAt(m_apCameraC[i].Get(), 0, 0, -100.0f);
        m_apCameraC[i]->Compute(1);
    }
    Subscribe(true);
}

void CHUDScene::Shutdown() {
    // Unsubscribed first, so that events no longer reach the scene once its layers are released.
    Subscribe(false);
    SetLayerCallback(nullptr, nullptr);
    m_pFog.Reset();
    m_pShared.Reset();
    m_pParticles.Reset();
    for (auto& m : m_apEffectMaterials) m.Reset();
    for (u32 i = 0; i < kSlots; ++i) {
        m_apCameraA[i].Reset();
        m_apCameraB[i].Reset();
        m_apCameraC[i].Reset();
    }
    UseLayer(nullptr);
    m_pDarkening.Reset();
    m_pRenderLayer.Reset();
    m_pScene.Reset();
    for (auto& p : m_apParticles) p.Reset();
    for (auto& v : m_apViews) v = nullptr;
    m_pSystem = nullptr;
}

void CHUDScene::Subscribe(bool on) {
    static const SEventHandler<CHUDScene> kEvents[] = {{HUDSceneNames::kSongBegin, &CHUDScene::OnSongBegin},
                                                       {HUDSystemEvents::kSlotAssigned, &CHUDScene::OnSlotAssigned},
                                                       {HUDSystemEvents::kGameplayPaused, &CHUDScene::OnPaused},
                                                       {HUDSystemEvents::kGameplayUnpaused, &CHUDScene::OnUnpaused}};
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
}

i32 CHUDScene::SlotEntry(u32 s) const {
    if (!m_pSystem) return -1;
    const CHUDRenderSlots& slots = m_pSystem->GetRenderSlots();
    // -1 stands for an empty slot, an index out of range or no system; Update and OnSongBegin
    // treat them alike.
    return s < slots.m_uSlotCount && s < CHUDRenderSlots::kSlots ? slots.m_aiSlots[s] : -1;
}

f32 CHUDScene::ContextAspect(u32 s) const {
    const f32 made = m_afAspect[s < kSlots ? s : 0];
    return m_pScene && s < m_pScene->GetViewCount() ? TargetAspect(m_pScene->GetView(s), made) : made;
}

u32 CHUDScene::AssignedCount() const { return m_pSystem ? m_pSystem->GetRenderSlots().CountHeld() : 0; }

void CHUDScene::Update(f32 dt) {
    const u32 n = AssignedCount();
    const auto* cameraView = static_cast<const CHUDCameraView*>(m_apViews[1]);
    // m_pCameraEntry wins over the camera view's entry. With neither, the slot times still run but
    // no camera is moved.
    const SHUDCamera* e = m_pCameraEntry ? m_pCameraEntry : cameraView ? cameraView->GetCamera() : nullptr;
    // Role i holds slot i, so slot 1 may be held alone: a slot's time and
    // place go by its own entry, its place among the held slots.
    u32 place = 0;
    for (u32 s = 0; s < kSlots; ++s) {
        if (SlotEntry(s) == -1) {
            // Back to 0 so that the arrival blend starts over when the slot is next held.
            m_afSlotTime[s] = 0.0f;
            continue;
        }
        m_afSlotTime[s] += dt;
        // With slot 1 held alone, n is 1 and its place is 0, so it gets the whole width; with
        // slots 0 and 1 held, slot 1 has place 1 of 2 and starts at x 0.5.
        const u32 at = place++;
        if (!e) continue;
        if (CCamera* c = GetContextCamera(s)) ApplySlotCamera(c, s, at, n, *e);
        ApplySlotCamera(m_apCameraA[s].Get(), s, at, n, *e);
        ApplySlotCamera(m_apCameraB[s].Get(), s, at, n, *e);
        // Has to follow ApplySlotCamera, which sets the far plane from the entry.
        m_apCameraB[s]->SetFar(280.0f);
        ApplySinglePlayer(m_apCameraC[s].Get(), *e);
        PlaceAt(m_apCameraC[s].Get(), 0, 0, -100.0f);
    }
}

void CHUDScene::ApplySlotCamera(CCamera* camera, u32 s, u32 at, u32 n, const SHUDCamera& e) {
    // n divides the viewport and the aspect below, so 0 must return here.
    if (!camera || n == 0) return;
    // Runs from 0 to 1 over the arrival time: 0.5 into an arrival of 2 gives 0.25. An arrival time
    // of 0 or less gives 1 at once, without dividing by it.
    const f32 blend = e.arrivalTime <= 0.0f || m_afSlotTime[s] >= e.arrivalTime ? 1.0f : m_afSlotTime[s] / e.arrivalTime;
    if (m_pScene && s < m_pScene->GetViewCount()) m_pScene->SetViewport(f32(at) / f32(n), 0.0f, 1.0f / f32(n), 1.0f, s);
    f32 position[4], rotation[3];
    for (u32 i = 0; i < 3; ++i) {
        position[i] = e.startPosition[i] + blend * (e.position[i] - e.startPosition[i]);
        rotation[i] = e.startRotation[i] + blend * (e.rotation[i] - e.startRotation[i]);
    }
    position[3] = 1.0f;
    camera->SetRotationAndPosition(rotation, position);
    camera->SetFar(e.farPlane);
    camera->SetNear(e.nearPlane);
    // A slot's viewport is 1/n of the target's width at full height, so the aspect is divided by
    // n: 1.78 becomes 0.89 for two highways.
    camera->SetAspect(ContextAspect(s) / f32(n));
    const u32 k = n >= 2 ? 1 : 0;
    camera->SetFieldOfView(e.fieldOfView - e.fieldOfViewAdjustment[k]);
    OffsetProjection(camera, e.viewportYOffset[k]);
}

void CHUDScene::ApplySinglePlayer(CCamera* camera, const SHUDCamera& e) {
    if (!camera) return;
    camera->SetAspect(ContextAspect(0));
    camera->SetFieldOfView(e.fieldOfView - e.fieldOfViewAdjustment[0]);
    OffsetProjection(camera, e.viewportYOffset[0]);
}

// The lights are read from where SetupSlot writes them: the view's light record if the slot has a
// view, else the scene's own array.
const u8* CHUDScene::GetSlotLights(u32 s) const {
    if (s >= kSlots) return m_aauLights[0];
    if (m_pScene && s < m_pScene->GetViewCount()) return m_pScene->GetView(s).pLightInfo->GetRecord(1);
    return m_aauLights[s];
}

void CHUDScene::SetupSlot(u32 s) {
    if (!m_pSystem) return;
    const CHUDRenderSlots& slots = m_pSystem->GetRenderSlots();
    if (s >= slots.m_uSlotCount || s >= kSlots) return;
    const i32 r = slots.m_aiSlots[s];
    if (r != 0 && r != 1) return;
    const auto* data = static_cast<const CHUDGuitarDataView*>(m_apViews[1]);
    const SGuitarHUDType* rec = m_apRecords[r] ? m_apRecords[r] : data ? data->GetRoleBinding(u32(r)) : nullptr;
    if (!rec) return;
    const CHUDCommonConfig* config = HUDCommonConfig::Get();
    const f32 offset[3] = {config ? config->settings.HighwayOffsetX : 0.0f, config ? config->settings.HighwayOffsetY : 0.0f,
                           config ? config->settings.HighwayOffsetZ : 0.0f};
    const bool touch = IHUDGameLink::Get().IsTouchPlay();
    const HudTypes::SVec4* positions[3] = {&rec->lightPositionsX, &rec->lightPositionsY, &rec->lightPositionsZ};
    const HudTypes::SVec4* touchOffsets[3] = {&rec->touchLightOffsetsX, &rec->touchLightOffsetsY, &rec->touchLightOffsetsZ};
    // Forty floats: 0 to 11 hold the X, Y and Z rows of four lights, 12 to 23 a small constant, 24
    // to 39 four colours of four floats. For light 2, Y is at 1 * 4 + 2 = 6.
    f32 block[40];
    for (u32 axis = 0; axis < 3; ++axis) {
        const f32* p = positions[axis]->v;
        const f32* o = touchOffsets[axis]->v;
        for (u32 c = 0; c < 4; ++c) block[axis * 4 + c] = p[c] + offset[axis] + (touch ? o[c] : 0.0f);
    }
    for (u32 i = 12; i < 24; ++i) block[i] = 1e-5f;
    for (u32 u = 0; u < 4; ++u) std::memcpy(&block[24 + u * 4], rec->lightColour[u].v, 16);
    std::memcpy(m_aafLightColours[s], &block[24], 64);
    u8* out = m_pScene && s < m_pScene->GetViewCount() ? m_pScene->GetView(s).pLightInfo->GetWriteRecord(1) : m_aauLights[s];
    std::memcpy(out, block, kLightBytes);
}

// OnSongBegin and OnSlotAssigned do nothing until the custom guitar view has a usable chart.
bool CHUDScene::CanSetUpSlots() const {
    auto* custom = static_cast<CHUDCustomGuitarView*>(m_apViews[4]);
    return custom && custom->HasUsableChart();
}

void CHUDScene::OnSongBegin(u32, u32, u32, uptr) {
    if (!CanSetUpSlots()) return;
    // Every held slot: slot 1 may be held alone (role i holds slot i).
    for (u32 s = 0; s < kSlots; ++s)
        if (SlotEntry(s) != -1) SetupSlot(s);
}

void CHUDScene::OnSlotAssigned(u32, u32 kind, u32, uptr value) {
    if (!CanSetUpSlots()) return;
    const auto* p = PayloadAs<CEventDataGuitarRoleRenderSlotMap>(kind, value);
    // A negative index names no role and could match a slot entry holding the same value, so it is
    // turned away before the loop.
    if (!p || p->m_iGuitarIndex < 0) return;
    // The payload names the role whose slot changed; set up the slot it holds.
    for (u32 s = 0; s < kSlots; ++s)
        if (i32(p->m_auRenderSlots[s]) == p->m_iGuitarIndex) SetupSlot(s);
}

void CHUDScene::OnPaused(u32, u32, u32, uptr) {
    if (IHUDGameLink::Get().IsGameplayActive()) m_bPaused = true;
}

void CHUDScene::OnUnpaused(u32, u32, u32, uptr) {
    if (IHUDGameLink::Get().IsGameplayActive()) m_bPaused = false;
}

void CHUDScene::SubmitLayers() {
    if (m_pDarkening && GetAlpha() > 0.0f) Submit();
    // A scene without its GPU layer (no targets) still runs its callback:
    // what the highways test while they record does not depend on it.
    if (m_pLayerCallback) m_pLayerCallback(m_pLayerUser);
    if (m_pScene) m_pScene->Submit();
    // Adds sprites to the render layer, so it has to come before that layer is submitted.
    DrawDebugRegions();
    if (m_pRenderLayer) m_pRenderLayer->Submit();
}

bool CHUDScene::QueueDebugRegion(const f32* region) {
    if (!region) return false;
    // Regions past the limit are refused until DrawDebugRegions or DropDebugRegions empties the
    // queue. The caller must supply a full row of floats, as a whole row is copied.
    CScopedLock g(m_regionLock);
    if (m_uRegions >= kDebugRegions) return false;
    std::memcpy(m_aafRegions[m_uRegions++], region, sizeof(m_aafRegions[0]));
    return true;
}

void CHUDScene::DropDebugRegions() {
    CScopedLock g(m_regionLock);
    m_uRegions = 0;
}

u32 CHUDScene::GetQueuedDebugRegions() const {
    CScopedLock g(m_regionLock);
    return m_uRegions;
}

void CHUDScene::DrawDebugRegions() {
    f32 regions[kDebugRegions][8];
    u32 n = 0;
    {
        // The regions are copied out and the queue emptied under the lock, and the drawing then
        // runs without it, so queueing threads are not held up. The queue is emptied even when
        // nothing can be drawn, so old regions do not pile up.
        CScopedLock g(m_regionLock);
        n = m_uRegions;
        std::memcpy(regions, m_aafRegions, n * sizeof(regions[0]));
        m_uRegions = 0;
    }
    if (n == 0 || !m_pRenderLayer) return;
    const CSpritePool* pool = m_pRenderLayer->GetSpritePool();
    const Pointer<CTexture> target = m_pRenderLayer->GetColourTarget(0);
    if (!pool || !target || target->GetWidth() == 0 || target->GetHeight() == 0) return;
    const f32 targetW = f32(target->GetWidth()), targetH = f32(target->GetHeight());
    // Touches arrive in the touch screen's units; without a screen the
    // layer's own pixels are the only surface there is.
    f32 screenW = 0.0f, screenH = 0.0f;
    if (!IHUDGameLink::Get().GetTouchScreenSize(screenW, screenH) || !(screenW > 0.0f) || !(screenH > 0.0f)) {
        screenW = targetW;
        screenH = targetH;
    }
    // Sprite space: y 0 to 1 down the target, x in target heights about 0.5.
    const f32 aspect = pool->GetAspect();
    const f32 line = kDebugLinePixels / targetH;
    for (u32 i = 0; i < n; ++i) {
        const f32* r = regions[i];
        if (!std::isfinite(r[0]) || !std::isfinite(r[1]) || !std::isfinite(r[4]) || !std::isfinite(r[5])) continue;
        // A touch at the middle of the screen stays at 0.5; with an aspect of 1.78, x 0 becomes
        // 0.5 - 0.5 * 1.78 = -0.39 and the far edge 1.39. min and max accept the two corners in
        // either order.
        const f32 left = 0.5f + (std::min(r[0], r[4]) / screenW - 0.5f) * aspect;
        const f32 right = 0.5f + (std::max(r[0], r[4]) / screenW - 0.5f) * aspect;
        const f32 top = std::min(r[1], r[5]) / screenH, bottom = std::max(r[1], r[5]) / screenH;
        const f32 w = right - left, h = bottom - top;
        if (!(w > 0.0f) || !(h > 0.0f)) continue;
        // Four thin bars, with the bottom and right ones shifted in by the line width so that they
        // end on the region's edge.
        const f32 edges[4][4] = {{left, top, w, line},
                                 {left, bottom - line, w, line},
                                 {left, top, line, h},
                                 {right - line, top, line, h}};
        for (const auto& e : edges) {
            SpriteDesc s;
            s.SetRect(ANCHOR_TOP_LEFT, e[0], e[1], e[2], e[3]);
            s.SetColour(kDebugColour);
            m_pRenderLayer->AddSprite(s);
        }
    }
}

// ---------------------------------------------------------------------------

bool SetMaterialVectorComponent(CMeshMaterialInstance* material, u32 nameHash, u32 c, f32 value) {
    if (!material || !material->m_pMaterialBuffer || !material->m_pMaterial || c > 3) return false;
    static const u32 kMaterial = HashName("Material").Value();
    for (CShader* shader : {material->m_pMaterial->m_pPixelShader.Get(), material->m_pMaterial->m_pVertexShader.Get()}) {
        if (!shader) continue;
        for (const SShaderConstant& k : shader->m_aConstants) {
            if (k.m_uNameHash != nameHash || k.m_uParentHash != kMaterial) continue;
            CMaterialConstants* buffer = material->m_pMaterialBuffer.Get();
            // All 16 bytes must lie inside the record: an offset of 48 needs a record of at least
            // 64 bytes.
            if (k.m_uOffset + 16 > buffer->GetRecordSize()) return false;
            // The whole vector is read, changed and written back, so the other three components
            // keep their values.
            f32 v[4];
            std::memcpy(v, buffer->GetRecord(1) + k.m_uOffset, 16);
            v[c] = value;
            std::memcpy(buffer->GetWriteRecord(1) + k.m_uOffset, v, 16);
            return true;
        }
    }
    return false;
}

void SetMaterialScalars2Y(CMSBModelInstance* holder, f32 value) {
    static const u32 kScalars2 = HashName("m_fScalars2").Value();
    if (!holder) return;
    // Component 1 is y. Materials without the constant are passed over, as the result is ignored.
    for (Pointer<CMeshMaterialInstance>& m : holder->m_materials) SetMaterialVectorComponent(m.Get(), kScalars2, 1, value);
}
