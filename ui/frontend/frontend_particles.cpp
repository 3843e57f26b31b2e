/*
 * Gives the front end's Flash menus their particle systems and lets the movie drive them.
 * Initialise reads the camera configuration, makes the fog block, finds or adds the three layers
 * and builds the camera last, because its aspect comes from one of those layers. A menu entry's
 * Create asks the current scene for a system, and its attach methods pass the movie an object
 * whose functions come back through the handlers to OnSetPosition and OnStart. CreateSystem yields
 * nothing before Initialise or after Release, as the scene holds a particle manager only between
 * the two.
 */
#include "ui/frontend/frontend_particles.h"

#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_memory_parse.h"
#include "game/rules/hud_access.h"
#include "render/camera/camera.h"
#include "render/layer/render_layer.h"
#include "render/particle/particle_desc.h"
#include "render/scene/scene_layer.h"
#include "render/shaders/data_provider.h"
#include "render/system/render_system.h"
#include "storage/asset/asset_manager.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"

#include <cstring>
#include <vector>

ENGINE_REGISTER_TYPE(CConfigDataFEParticleCamera, nullptr, 0, &MakeInstance<CConfigDataFEParticleCamera>,
                     &CConfigDataFEParticleCamera::DeclareFields);
ENGINE_REGISTER_TYPE(CUIParticleSystemInstance, &IUIParticleSystemInstance::s_TypeInfo, 0,
                     &MakeInstance<CUIParticleSystemInstance>, &CUIParticleSystemInstance::DeclareFields);

void CConfigDataFEParticleCamera::DeclareFields(FieldList& f) {
    using C = CConfigDataFEParticleCamera;
    // Each array is bound together with its count, which CopyFrom uses to tell a given component
    // from an absent one.
    Fields::FixedArray(f, "Position", &C::position, &C::positionCount);
    Fields::FixedArray(f, "Rotation", &C::rotation, &C::rotationCount);
    Fields::Value(f, "FoV", &C::fieldOfView);
    Fields::Value(f, "NearPlane", &C::nearPlane);
    Fields::Value(f, "FarPlane", &C::farPlane);
}

// Counts are cut to 3, the size of the arrays, and absent components become 0. A position read as
// 5, 6 with a count of 2 gives position 5, 6, 0 and positionVector 5, 6, 0, 1.
void CConfigDataFEParticleCamera::CopyFrom(const CConfigDataFEParticleCamera& read) {
    positionCount = read.positionCount < 3 ? read.positionCount : 3;
    rotationCount = read.rotationCount < 3 ? read.rotationCount : 3;
    for (u32 i = 0; i < 3; ++i) {
        position[i] = i < positionCount ? read.position[i] : 0.0f;
        rotation[i] = i < rotationCount ? read.rotation[i] : 0.0f;
    }
    fieldOfView = read.fieldOfView;
    nearPlane = read.nearPlane;
    farPlane = read.farPlane;
    // Runs after the loop above so that the vectors take the cleaned values, not the raw ones from
    // the file.
    for (u32 i = 0; i < 3; ++i) {
        positionVector[i] = position[i];
        rotationVector[i] = rotation[i];
    }
    positionVector[3] = 1.0f;
    rotationVector[3] = 0.0f;
}

// ---------------------------------------------------------------- scene

namespace {
SFEParticleTargets g_targets;
// Kept apart from the targets because an installed set may have null members: once a set is
// installed, a null manager or texture in it is not replaced by the renderer's.
bool g_bTargets = false;
// Not owned. The first scene constructed holds this place until it is destroyed.
CFEParticleScene* g_pCurrent = nullptr;

// The installed targets, else the running renderer's.
SFEParticleTargets ResolveTargets(Pointer<CTexture>& colour, Pointer<CTexture>& depth) {
    // The result carries raw texture pointers. Textures looked up by name are held by the caller's
    // two references, which must live as long as the result is used.
    SFEParticleTargets t = g_bTargets ? g_targets : SFEParticleTargets{};
    if (!g_bTargets) {
        if (CRenderSystem* rs = CRenderSystem::Get()) {
            t.manager = rs->GetLayerManager();
            colour = rs->FindRenderTarget("Scene");
            depth = rs->FindRenderTarget("SceneDepth");
            // Both are replaced even if only one is missing, so a colour target is not paired with
            // the depth of the other set.
            if (!colour || !depth) {
                colour = rs->FindRenderTarget("Main");
                depth = rs->FindRenderTarget("MainDepth");
            }
            t.colour = colour.Get();
            t.depth = depth.Get();
        }
    }
    // Applies to an installed set too, so a caller may install textures and a manager and leave
    // the particle manager null.
    if (!t.particles) t.particles = HUDAccess::GetParticleManager();
    return t;
}

// A 1280 by 720 texture gives about 1.78. A null texture or a zero dimension gives 1, which also
// keeps the division from meeting a zero height.
f32 AspectOf(const CTexture* t) {
    return t && t->GetWidth() && t->GetHeight() ? f32(t->GetWidth()) / f32(t->GetHeight()) : 1.0f;
}

// Unrotated and 100 units from the plane z = 0, a distance between the near plane of 0.1 and the
// far plane of 200 that BuildCamera sets.
void Place(CCamera* camera) {
    const f32 angles[3] = {0.0f, 0.0f, 0.0f};
    const f32 position[4] = {0.0f, 0.0f, -100.0f, 1.0f};
    camera->SetRotationAndPosition(angles, position);
}
}  // namespace

// The struct is copied but its pointers are not counted, so what they point to must stay alive
// while installed. Null goes back to the renderer's targets. Layers already held by a scene are
// unaffected until its next Initialise.
void CFEParticleScene::SetTargets(const SFEParticleTargets* targets) {
    g_targets = targets ? *targets : SFEParticleTargets{};
    g_bTargets = targets != nullptr;
}

CFEParticleScene* CFEParticleScene::Current() { return g_pCurrent; }

// The three values are defaults: they stand unless ReadConfig gets an object from the file. A
// scene made while another is current does not displace it.
CFEParticleScene::CFEParticleScene(f32 fieldOfView, f32 nearPlane, f32 farPlane) {
    m_config.fieldOfView = fieldOfView;
    m_config.nearPlane = nearPlane;
    m_config.farPlane = farPlane;
    if (!g_pCurrent) g_pCurrent = this;
}

CFEParticleScene::~CFEParticleScene() {
    Release();
    if (g_pCurrent == this) g_pCurrent = nullptr;
}

// The configuration, the stored fog values and the start count survive. Afterwards CreateSystem
// returns empty and SetFog only stores its values.
void CFEParticleScene::Release() {
    m_pCamera.Reset();
    for (auto& l : m_apLayers) l.Reset();
    m_pFog.Reset();
    m_pParticles.Reset();
}

// Each early return leaves m_config as it was, so a missing, empty or malformed file keeps the
// constructor's values or those of the last good read.
void CFEParticleScene::ReadConfig() {
    CAssetManager* assets = CAssetManager::Get();
    if (!assets) return;
    Pointer<CGenericFileContainer> file = assets->GetGenericFile(CConfigDataFEParticleCamera::kFile);
    if (!file || !file->GetBuffer() || !file->GetSize()) return;
    // The parser works in place: on a copy, the cached file stays as read.
    std::vector<char> text(file->GetBuffer(), file->GetBuffer() + file->GetSize());
    // The parser needs a terminating zero. It is not part of the text, hence the size less one
    // below.
    text.push_back('\0');
    file.Reset();
    // Parsed nodes point into the text buffer, so the buffer is declared first and outlives the
    // document.
    XmlDocument doc;
    if (!ParseXmlFromMemory(doc, text.data(), u32(text.size() - 1))) {
        Log::Print(1, "FrontEnd", "%s: not well-formed XML\n", CConfigDataFEParticleCamera::kFile);
        return;
    }
    const XmlElement* root = nullptr;
    // Takes the first node that is an element and passes over other kinds of node ahead of it.
    for (const XmlElement* c = doc.first_node(); c && !root; c = c->next_sibling())
        if (c->type() == rapidxml::node_element) root = c;
    if (!root) return;
    ObjectList created;
    PropertySerialiser::ReadObject(created, root, PropertySerialiser::kModeTopLevel, SerialErrorFn());
    IObject* first = created.IsEmpty() ? nullptr : created[0];
    // The type is checked before the static_cast, since the file decides which type of object is
    // made. Only the first object counts.
    if (first && first->GetTypeInfo()->IsKindOf(CConfigDataFEParticleCamera::s_TypeInfo.NameHash()))
        m_config.CopyFrom(*static_cast<CConfigDataFEParticleCamera*>(first));
    // The objects belong to this function and are all deleted, used or not; CopyFrom has taken the
    // values by then.
    for (u32 i = 0; i < created.Count(); ++i) delete created[i];
    created.Release();
}

// May run again on a later start: the configuration is read afresh and layers that still exist are
// reused. With no layer manager the layers stay empty and the device is null, but the fog block
// and camera are still made.
void CFEParticleScene::Initialise() {
    ++m_uInitialised;
    ReadConfig();
    // These keep the textures found by name alive until the AddView calls below are done.
    Pointer<CTexture> colourRef, depthRef;
    const SFEParticleTargets t = ResolveTargets(colourRef, depthRef);
    CRenderDevice* device = t.manager ? t.manager->GetDevice() : nullptr;

    m_pFog = RenderResource::Create<CDataProviderConstantBuffer32>();
    m_pFog->Init(device, "Fog", nullptr);
    std::memset(m_afFog, 0, sizeof m_afFog);

    m_pParticles = t.particles;
    for (u32 i = 0; i < kLayerCount; ++i) {
        // A later start (or the HUD's scene) finds them by name; the layer
        // table keeps no reference, so what this scene holds is kept while
        // it looks.
        Pointer<CRenderLayer> found =
            t.manager ? t.manager->FindLayer(HashName(kLayerNames[i]).Value()) : Pointer<CRenderLayer>();
        // Stored before the test, so a slot for which nothing is found or added ends up empty
        // instead of keeping an earlier layer.
        m_apLayers[i] = found;
        if (found || !t.manager) continue;
        // The tables run in parallel by layer index: index 0 adds "PreOSD_Particles" with 1 view,
        // 300 items and 0x3000 of storage, and its view gets mask 0x2000.
        Pointer<CSceneLayer> layer = t.manager->AddScene(kLayerNames[i], kLayerViews[i], kLayerItems[i], kLayerStorage[i]);
        if (!layer) continue;
        CTexture* colour = t.colour;
        // The colour count is 0 when there is no colour target, so the null pointer in the local
        // is not counted as one.
        layer->AddView(kLayerMasks[i], colour ? 1 : 0, &colour, t.depth, 0, 0, nullptr);
        m_apLayers[i] = layer;
    }
    BuildCamera();
}

void CFEParticleScene::BuildCamera() {
    CRenderDevice* device = nullptr;
    if (g_bTargets && g_targets.manager) device = g_targets.manager->GetDevice();
    else if (CRenderSystem* rs = CRenderSystem::Get(); rs && rs->GetLayerManager())
        device = rs->GetLayerManager()->GetDevice();
    m_pCamera = RenderResource::Create<CCamera>();
    // Starting values only: the aspect of 1 and the 60 degrees are replaced below, while the
    // planes at 0.1 and 200 remain.
    m_pCamera->InitPerspective(device, 60.0f, 0.1f, 200.0f, 1.0f);
    Place(m_pCamera.Get());
    m_pCamera->SetProjectionType(CAMERA_PERSPECTIVE);
    // Only the field of view is taken from the configuration.
    CRenderLayer* pre = m_apLayers[kPreOSD].Get();
    // The count is asked first because view 0 may have no colour target. Without a layer or a
    // target, AspectOf gives 1.
    const CTexture* target = pre && pre->GetColourTargetCount(0) ? pre->GetColourTarget(0, 0).Get() : nullptr;
    m_pCamera->SetAspect(AspectOf(target));
    m_pCamera->SetFieldOfView(m_config.fieldOfView);
    m_pCamera->SetPostProjection(SMatrix44::Identity());
    Place(m_pCamera.Get());
}

// The values are stored first, so GetFog returns them even when there is no block. The block is 32
// bytes: the four floats fill the first 16 and the rest is written as zero.
void CFEParticleScene::SetFog(const f32 (&fog)[4]) {
    std::memcpy(m_afFog, fog, sizeof m_afFog);
    if (!m_pFog) return;
    u8 block[kFogBytes] = {};
    std::memcpy(block, fog, sizeof fog);
    std::memcpy(m_pFog->BeginWrite(true), block, kFogBytes);
}

// The instance is first made against the PreOSD layer, because the layer it wants is known only
// from its settings once it exists. A system set to PARTICLE_LAYER_POST_UI_MENU then moves to
// layer 2, whose view mask is 0x400 if this scene added it.
Pointer<CParticleSystemInstance> CFEParticleScene::CreateSystem(const char* file, const SParticleVec4& position,
                                                                bool update30Hz) {
    Pointer<CParticleSystemInstance> instance;
    if (!m_pParticles || !file) return instance;
    m_pParticles->LoadSystem(file);
    // The slots hold the base layer type and may have been filled by name, so a layer of another
    // kind becomes null here.
    auto* pre = dynamic_cast<CSceneLayer*>(m_apLayers[kPreOSD].Get());
    m_pParticles->CreateInstance(instance, file, pre, position, update30Hz ? 1u : 0u);
    if (!instance) return instance;
    instance->SetPosition(position);
    instance->SetCamera(m_pCamera.Get());
    const CParticleSystem* system = instance->GetSystem();
    const CParticleSystemSettings* settings = system ? system->GetSettings() : nullptr;
    // Systems without settings, or with any other layer value, stay in the PreOSD layer.
    u32 layer = kPreOSD;
    if (settings && settings->m_eRenderLayer == PARTICLE_LAYER_POST_OSD) layer = kPostOSD;
    else if (settings && settings->m_eRenderLayer == PARTICLE_LAYER_POST_UI_MENU) layer = kPostUIMenus;
    auto* scene = dynamic_cast<CSceneLayer*>(m_apLayers[layer].Get());
    // The layer's first view: its mask is what the emitters must share to
    // be drawn there.
    instance->SetRenderMask(scene && scene->GetViewCount() ? scene->GetView(0).uViewMask : 1u);
    instance->SetSceneLayer(scene);
    return instance;
}

// ---------------------------------------------------------------- menu entries

void CUIParticleSystemInstance::DeclareFields(FieldList& f) {
    using C = CUIParticleSystemInstance;
    Fields::Text(f, "Name", &C::name);
    Fields::Text(f, "Filename", &C::fileName);
    Fields::FixedArray(f, "Offset", &C::offset, &C::offsetCount);
    Fields::Value(f, "UpdateFrameRate", &C::updateFrameRate);
}

CUIParticleSystemInstance::CUIParticleSystemInstance() : m_link(std::make_shared<SUIParticleLink>()) {
    m_link->owner = this;
}

CUIParticleSystemInstance::~CUIParticleSystemInstance() {
    // The movie may call the functions later still: they find no owner.
    m_link->owner = nullptr;
    m_pInstance.Reset();
}

// An offset of 10, 20 with a count of 2 gives the position 10, 20, 0, 1. The old instance is
// dropped first, so without a current scene none remains and OnStart does nothing. Only a rate of
// exactly 30 selects the 30 Hz update.
void CUIParticleSystemInstance::Create() {
    const u32 n = offsetCount < 3 ? offsetCount : 3;
    m_vPosition = {n > 0 ? offset[0] : 0.0f, n > 1 ? offset[1] : 0.0f, n > 2 ? offset[2] : 0.0f, 1.0f};
    m_pInstance.Reset();
    if (CFEParticleScene* scene = CFEParticleScene::Current())
        m_pInstance = scene->CreateSystem(fileName.c_str(), m_vPosition, updateFrameRate == 30);
}

FlashKit::Value CUIParticleSystemInstance::MakeObject(u32 movieId) {
    FlashKit::Value object;
    if (!CScaleformManager::CreateObject(&movieId, &object, kClass)) return FlashKit::Value();
    object.SetMember("m_name", FlashKit::Value(name.c_str()));
    // Each function gets its own handler, as each is installed and released separately; all three
    // share the one link.
    FlashKit::FunctionHandler* handlers[3] = {new CParticleSetPositionHandler(m_link), new CParticleStartHandler(m_link),
                                              new CParticleStartHandler(m_link)};
    static const char* const kNames[3] = {"setPosition", "start", "stop"};
    for (u32 i = 0; i < 3; ++i) {
        if (!handlers[i]) continue;  // the player's block is full
        CScaleformManager::InstallFunction(&movieId, object, kNames[i], handlers[i]);
        handlers[i]->Release();  // the movie's function holds it now
    }
    return object;
}

// Render data of another kind is ignored. Otherwise the data's member object must exist in the
// movie, since its "addParticle" function receives the new object.
void CUIParticleSystemInstance::AttachToRenderData(IMenuRenderData* renderData) {
    auto* data = dynamic_cast<CMenuScaleformData*>(renderData);
    if (!data) return;
    const FlashKit::Value member = data->GetMemberObject();
    const FlashKit::Value object = MakeObject(data->GetMovieId());
    if (!object.IsObject() || member.IsUndefined() || member.IsNull()) return;
    member.Invoke("addParticle", nullptr, &object, 1);
}

// Does the same for a member found by its path in the movie; a null or unknown path attaches
// nothing.
void CUIParticleSystemInstance::AttachToMember(u32 movieId, const char* memberPath) {
    const FlashKit::Value object = MakeObject(movieId);
    if (!object.IsObject()) return;
    FlashKit::Value member;
    if (!memberPath || !CScaleformManager::GetVariable(&movieId, &member, memberPath)) return;
    member.Invoke("addParticle", nullptr, &object, 1);
}

// The position is kept even without an instance. OnStart applies it again, while a later Create
// replaces it with the configured offset.
void CUIParticleSystemInstance::OnSetPosition(f32 x, f32 y, f32 z) {
    m_vPosition = {x, y, z, 1.0f};
    if (m_pInstance) m_pInstance->SetPosition(m_vPosition);
}

// A system that is still playing is left alone, so repeated calls do not cut the effect short.
void CUIParticleSystemInstance::OnStart() {
    if (!m_pInstance || m_pInstance->IsPlaying()) return;
    m_pInstance->SetPosition(m_vPosition);
    m_pInstance->Restart();
}

// The result is set before any return, so the movie gets undefined in all cases. The arguments are
// checked in full before anything moves: 1, 2, 3, 4 moves to 1, 2, 3, but one non-numeric value
// among the first three rejects the call.
void CParticleSetPositionHandler::Call(const FlashKit::CallParams& params) {
    if (params.pResult) params.pResult->SetUndefined();
    CUIParticleSystemInstance* owner = m_link ? m_link->owner : nullptr;
    if (!owner || params.uArgCount < 3 || !params.pArgs) return;
    f32 v[3];
    for (u32 i = 0; i < 3; ++i) {
        const FlashKit::Value& a = params.pArgs[i];
        const u32 type = a.GetType();
        if (type != FlashKit::VT_Number && type != FlashKit::VT_Int && type != FlashKit::VT_UInt) return;
        v[i] = f32(a.GetNumeric());
    }
    owner->OnSetPosition(v[0], v[1], v[2]);
}

void CParticleStartHandler::Call(const FlashKit::CallParams& params) {
    if (params.pResult) params.pResult->SetUndefined();
    if (CUIParticleSystemInstance* owner = m_link ? m_link->owner : nullptr) owner->OnStart();
}
