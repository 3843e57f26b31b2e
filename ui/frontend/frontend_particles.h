#pragma once
// Particle effects around the front end's Flash menus. The scene owns the
// three particle layers the front end draws into, one camera for all of its
// systems and the "Fog" block; a menu's particle entries make their system
// through it and give the movie a "tdg.common.Particle" object whose
// "setPosition", "start" and "stop" drive the system. Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "platform/flash/flash_kit.h"
#include "render/particle/particle_manager.h"
#include "ui/menus/menu.h"

#include <memory>
#include <vector>

class CCamera;
class CDataProviderConstantBuffer32;
class CRenderLayer;
class CRenderLayerManager;
class CTexture;

// The camera configuration file's object.
class CConfigDataFEParticleCamera : public IObject {
    ENGINE_TYPE(CConfigDataFEParticleCamera)
public:
    static constexpr const char* kFile = "Configs/FE/ConfigParticleCamera.xml";
    static void DeclareFields(FieldList& fields);

    f32 position[3] = {};
    u32 positionCount = 0;
    f32 rotation[3] = {};
    u32 rotationCount = 0;
    f32 fieldOfView = 1.0f;  // degrees
    f32 nearPlane = 0.1f;
    f32 farPlane = 500.0f;
    // (Position, 1) and (Rotation, 0); components not given are 0.
    f32 positionVector[4] = {0, 0, 0, 1};
    f32 rotationVector[4] = {0, 0, 0, 0};

    // The copy the scene keeps of what a file gave; the vectors follow.
    void CopyFrom(const CConfigDataFEParticleCamera& read);
};

// Where the scene draws. Installed by whoever owns the renderer; without
// it the render system's layer manager, its "Scene" and "SceneDepth"
// targets (else "Main" and "MainDepth") and the game's particle manager.
struct SFEParticleTargets {
    CRenderLayerManager* manager = nullptr;
    CTexture* colour = nullptr;
    CTexture* depth = nullptr;
    CParticleManager* particles = nullptr;
};

class CFEParticleScene {
public:
    enum ELayer : u32 { kPreOSD = 0, kPostOSD = 1, kPostUIMenus = 2, kLayerCount = 3 };
    static constexpr const char* kLayerNames[kLayerCount] = {"PreOSD_Particles", "PostOSD_Particles",
                                                              "PostUIMenus_Particles"};
    // Scene layer creation: views, items, command storage, and the view mask.
    static constexpr u32 kLayerViews[kLayerCount] = {1, 1, 1};
    static constexpr u32 kLayerItems[kLayerCount] = {300, 150, 500};
    static constexpr u32 kLayerStorage[kLayerCount] = {0x3000, 0x2000, 0x2000};
    static constexpr u32 kLayerMasks[kLayerCount] = {0x2000, 0xFFFFFFFFu, 0x400};
    static constexpr u32 kFogBytes = 32;

    static void SetTargets(const SFEParticleTargets* targets);

    CFEParticleScene(f32 fieldOfView, f32 nearPlane, f32 farPlane);
    ~CFEParticleScene();
    CFEParticleScene(const CFEParticleScene&) = delete;
    CFEParticleScene& operator=(const CFEParticleScene&) = delete;

    // Every front-end start: configuration, "Fog" block, layers, camera.
    void Initialise();
    // Empty when the manager has no such system (or there is no manager).
    Pointer<CParticleSystemInstance> CreateSystem(const char* file, const SParticleVec4& position, bool update30Hz);
    void Release();

    // The front end's per-frame values, written into the "Fog" block.
    void SetFog(const f32 (&fog)[4]);
    const f32* GetFog() const { return m_afFog; }

    const CConfigDataFEParticleCamera& GetConfig() const { return m_config; }
    f32 GetFieldOfView() const { return m_config.fieldOfView; }
    f32 GetNearPlane() const { return m_config.nearPlane; }
    f32 GetFarPlane() const { return m_config.farPlane; }
    u32 GetInitialiseCount() const { return m_uInitialised; }
    CRenderLayer* GetLayer(u32 i) const { return i < kLayerCount ? m_apLayers[i].Get() : nullptr; }
    CCamera* GetCamera() const { return m_pCamera.Get(); }
    CDataProviderConstantBuffer32* GetFogBlock() const { return m_pFog.Get(); }
    CParticleManager* GetParticleManager() const { return m_pParticles.Get(); }

    // The scene of the running front end (null when it has none).
    static CFEParticleScene* Current();

private:
    void ReadConfig();
    void BuildCamera();

    Pointer<CRenderLayer> m_apLayers[kLayerCount];
    CConfigDataFEParticleCamera m_config;
    Pointer<CCamera> m_pCamera;
    Pointer<CParticleManager> m_pParticles;
    Pointer<CDataProviderConstantBuffer32> m_pFog;
    f32 m_afFog[4] = {};
    u32 m_uInitialised = 0;
};

class CUIParticleSystemInstance;

// The movie's functions of one particle object. Each handler reaches its
// instance through a link the instance cuts when it goes, so a movie that
// keeps the object longer calls into nothing.
struct SUIParticleLink {
    CUIParticleSystemInstance* owner = nullptr;
};

class CParticleSetPositionHandler final : public FlashKit::FunctionHandler {
public:
    explicit CParticleSetPositionHandler(std::shared_ptr<SUIParticleLink> link) : m_link(std::move(link)) {}
    void Call(const FlashKit::CallParams& params) override;

private:
    std::shared_ptr<SUIParticleLink> m_link;
};

// "start" and "stop" alike: a system that is not playing starts again.
class CParticleStartHandler final : public FlashKit::FunctionHandler {
public:
    explicit CParticleStartHandler(std::shared_ptr<SUIParticleLink> link) : m_link(std::move(link)) {}
    void Call(const FlashKit::CallParams& params) override;

private:
    std::shared_ptr<SUIParticleLink> m_link;
};

class CUIParticleSystemInstance : public IUIParticleSystemInstance {
    ENGINE_TYPE(CUIParticleSystemInstance)
public:
    static constexpr const char* kClass = "tdg.common.Particle";
    static void DeclareFields(FieldList& fields);

    CUIParticleSystemInstance();
    ~CUIParticleSystemInstance() override;
    CUIParticleSystemInstance(const CUIParticleSystemInstance&) = delete;
    CUIParticleSystemInstance& operator=(const CUIParticleSystemInstance&) = delete;

    void AttachToRenderData(IMenuRenderData* renderData) override;
    void AttachToMember(u32 movieId, const char* memberPath) override;
    void Create() override;

    // What the movie's functions do.
    void OnSetPosition(f32 x, f32 y, f32 z);
    void OnStart();

    CParticleSystemInstance* GetInstance() const { return m_pInstance.Get(); }
    const SParticleVec4& GetPosition() const { return m_vPosition; }

    CFixedString<32> name;
    CFixedString<128> fileName;
    f32 offset[3] = {};
    u32 offsetCount = 0;
    u32 updateFrameRate = 60;

private:
    // The particle object with its three functions, made in the movie;
    // undefined when the movie or the class is missing.
    FlashKit::Value MakeObject(u32 movieId);

    SParticleVec4 m_vPosition{0, 0, 0, 1};
    Pointer<CParticleSystemInstance> m_pInstance;
    std::shared_ptr<SUIParticleLink> m_link;
};
