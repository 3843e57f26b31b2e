#pragma once
// The HUD's place in the renderer: its 2D layers (with the darkening fade
// below them), the 3D scene the highways draw into with one view per guitar
// render slot, the particle layers, the "Fog" block and the cameras of each
// slot, whose pose eases in from the start pose whenever a slot comes on.
#include "core/event/event_manager.h"
#include "core/thread/lock.h"
#include "render/camera/camera.h"
#include "render/fade/screen_fade.h"
#include "render/particle/particle_desc.h"
#include "render/particle/particle_manager.h"
#include "render/scene/scene_layer.h"

class CHUDSystem;
class CHUDView;
class CMSBModelInstance;
struct SHUDCamera;

// Where the HUD draws: installed by whoever owns the renderer (none: the
// scene makes no layers and only keeps its slot times and light rows).
struct SHUDSceneTargets {
    CRenderLayerManager* manager = nullptr;
    CTexture* colour = nullptr;
    CTexture* depth = nullptr;
    CTexture* shared = nullptr;  // the game's shared render target
    // Where the highways' effects come from (none: the game's, once it has
    // made its particle manager).
    CParticleManager* particles = nullptr;
};

class CHUDScene : public CScreenFade {
public:
    static constexpr u32 kSlots = 2;
    static constexpr u32 kLightBytes = 160;

    static void SetTargets(const SHUDSceneTargets* targets);
    static const SHUDSceneTargets& GetTargets();

    CHUDScene() = default;
    ~CHUDScene();
    CHUDScene(const CHUDScene&) = delete;
    CHUDScene& operator=(const CHUDScene&) = delete;

    void Initialise(CHUDSystem* system);
    void Shutdown();
    void Update(f32 dt);
    void SetupSlot(u32 slot);
    // A camera entry given directly (previews, tools), used instead of the
    // camera view's; null goes back to the view's.
    void SetCameraEntry(const SHUDCamera* entry) { m_pCameraEntry = entry; }
    // Likewise a role's highway record for the slot's lights.
    void SetRoleRecord(u32 role, const struct SGuitarHUDType* record) {
        if (role < 2) m_apRecords[role] = record;
    }
    bool IsPaused() const { return m_bPaused; }
    void ClearPaused() { m_bPaused = false; }
    bool IsInitialised() const { return m_pSystem != nullptr; }

    // The HUD system's render step: fade, darkening layer, 3D scene, HUD layer.
    void SubmitLayers();
    // Called on the game side each time the 3D scene is submitted, before
    // the highways record into it (the HUD system writes the frame's fret
    // states there); null clears it.
    using LayerCallback = void (*)(void* user);
    void SetLayerCallback(LayerCallback callback, void* user) {
        m_pLayerCallback = callback;
        m_pLayerUser = callback ? user : nullptr;
    }
    bool HasLayerCallback() const { return m_pLayerCallback != nullptr; }

    // Touch regions to show this frame (two corners of x, y, 0, 1 in
    // touch-screen units): outlined over the HUD by the next SubmitLayers,
    // then forgotten, so a region nobody asks for again is gone a frame
    // later. Beyond kDebugRegions a frame the rest are dropped (false).
    static constexpr u32 kDebugRegions = 16;
    static constexpr f32 kDebugLinePixels = 2.0f;
    static constexpr u32 kDebugColour = 0xFF00FF00u;  // opaque green
    bool QueueDebugRegion(const f32* region);
    void DropDebugRegions();
    u32 GetQueuedDebugRegions() const;

    CRenderLayer* GetDarkeningLayer() const { return m_pDarkening.Get(); }
    CRenderLayer* GetRenderLayer() const { return m_pRenderLayer.Get(); }
    CSceneLayer* GetSceneLayer() const { return m_pScene.Get(); }
    CRenderLayer* GetParticleLayer(u32 i) const { return i < 3 ? m_apParticles[i].Get() : nullptr; }
    CCamera* GetCameraA(u32 s) const { return s < kSlots ? m_apCameraA[s].Get() : nullptr; }
    CCamera* GetCameraB(u32 s) const { return s < kSlots ? m_apCameraB[s].Get() : nullptr; }
    CCamera* GetCameraC(u32 s) const { return s < kSlots ? m_apCameraC[s].Get() : nullptr; }
    CCamera* GetContextCamera(u32 s) const;
    f32 GetSlotTime(u32 s) const { return s < kSlots ? m_afSlotTime[s] : 0.0f; }
    const f32* GetSlotLightColours(u32 s) const { return m_aafLightColours[s < kSlots ? s : 0]; }
    // The first 160 bytes of a slot's "LightInfo" block as last written
    // (the game side of the view's block when the scene has one).
    const u8* GetSlotLights(u32 s) const;
    CDataProviderConstantBuffer32* GetFog() const { return m_pFog.Get(); }

    // The highways' effects. The particle manager they are made by: the
    // installed one, else the game's (taken when first asked once the game
    // has one).
    CParticleManager* GetParticleManager();
    // The two effect target pairs, one camera per render slot each: pair 0
    // the slot's perspective (camera A), pair 1 the fixed interface
    // perspective (camera C).
    enum { kEffectTargetPairs = 2, kEffectMaterials = 4 };
    CCamera* GetEffectTarget(u32 pair, u32 s) const;
    // The four effect materials: the layer an effect is recorded into. 0 the
    // 3D scene (one view per slot), 1 "PreOSD_Particles", 2
    // "PostOSD_Particles", 3 "PostUIMenus_Particles".
    CSceneLayer* GetEffectMaterial(u32 i) const { return i < kEffectMaterials ? m_apEffectMaterials[i].Get() : nullptr; }

private:
    void OnSongBegin(u32, u32, u32, uptr);
    void OnSlotAssigned(u32, u32, u32, uptr);
    void OnPaused(u32, u32, u32, uptr);
    void OnUnpaused(u32, u32, u32, uptr);
    void Subscribe(bool on);
    bool CanSetUpSlots() const;
    i32 SlotEntry(u32 s) const;
    u32 AssignedCount() const;
    // The slot's view aspect now (as made when the view has no targets).
    f32 ContextAspect(u32 s) const;
    // place: the slot's position among the held slots (its viewport's).
    void ApplySlotCamera(CCamera* camera, u32 slot, u32 place, u32 count, const SHUDCamera& e);
    void ApplySinglePlayer(CCamera* camera, const SHUDCamera& e);
    void DrawDebugRegions();

    CHUDSystem* m_pSystem = nullptr;
    Pointer<CRenderLayer> m_pDarkening;
    Pointer<CRenderLayer> m_pRenderLayer;
    Pointer<CSceneLayer> m_pScene;
    Pointer<CRenderLayer> m_apParticles[3];
    Pointer<CCamera> m_apCameraA[kSlots];
    Pointer<CCamera> m_apCameraC[kSlots];
    Pointer<CCamera> m_apCameraB[kSlots];
    Pointer<CTexture> m_pShared;
    Pointer<CDataProviderConstantBuffer32> m_pFog;
    Pointer<CParticleManager> m_pParticles;
    Pointer<CSceneLayer> m_apEffectMaterials[kEffectMaterials];
    f32 m_afSlotTime[kSlots] = {};
    f32 m_aafLightColours[kSlots][16] = {};
    u8 m_aauLights[kSlots][kLightBytes] = {};  // without a scene layer
    f32 m_afAspect[kSlots] = {1.0f, 1.0f};
    CHUDView* m_apViews[6] = {};
    const SHUDCamera* m_pCameraEntry = nullptr;
    const struct SGuitarHUDType* m_apRecords[2] = {};
    LayerCallback m_pLayerCallback = nullptr;
    void* m_pLayerUser = nullptr;
    bool m_bPaused = false;
    bool m_bSubscribed = false;
    // The rules may ask from another thread than the one that renders.
    mutable CMutex m_regionLock;
    f32 m_aafRegions[kDebugRegions][8] = {};
    u32 m_uRegions = 0;
};

// A material walk's callback: the second component of the material's
// "m_fScalars2" vector becomes the value (materials without it are left).
void SetMaterialScalars2Y(CMSBModelInstance* holder, f32 value);
// The same for any 4-float material constant: component c becomes value.
bool SetMaterialVectorComponent(class CMeshMaterialInstance* material, u32 nameHash, u32 c, f32 value);

namespace HUDSceneNames {
constexpr const char* kDarkening = "HUD_2D_DarkeningLayer";
constexpr const char* kRender = "HUD_2D_RenderLayer";
constexpr const char* kScene = "HUD_3D_Scene";
constexpr const char* kParticles[3] = {"PreOSD_Particles", "PostOSD_Particles", "PostUIMenus_Particles"};
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
}  // namespace HUDSceneNames
