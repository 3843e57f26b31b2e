#include "game/game.h"

#include "core/log/log.h"
#include "core/resource/resource_registry.h"
#include "render/asset/shader_asset.h"
#include "render/model/model_instance.h"
#include "render/asset/model_asset.h"
#include "render/model/msb_model.h"
#include "render/particle/particle_manager.h"
#include "render/pass/frame_pass.h"
#include "render/scene/scene_layer.h"
#include "render/system/render_system.h"
#include "storage/asset/asset.h"
#include "storage/asset/asset_manager.h"

#include <GLES3/gl3.h>

#include <string>
#include <vector>

namespace {
std::atomic<u32> g_uFrameLimit{0};

const char* const kSceneShaders[] = {"shaders/model_colour.vsl",      "shaders/model_colour.psl",
                                     "shaders/particlebillboard.vsl", "shaders/particlebillboard.psl",
                                     "shaders/particlequad.vsl",      "shaders/particlequad.psl"};
}  // namespace

struct CGame::SScene {
    std::vector<Pointer<CAsset>> shaders;
    std::vector<Pointer<CAsset>> textures;
    Pointer<CSceneLayer> layer;
    Pointer<CAsset> modelAsset;
    Pointer<CMSBModelInstance> instance;
    Pointer<CParticleManager> particles;
    Pointer<CParticleSystemInstance> sparks;
};

ENGINE_REGISTER_TYPE(CGame, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

CGame::CGame() = default;

CGame::~CGame() {
    if (m_pScene && m_pScene->particles && m_pScene->sparks) m_pScene->particles->RemoveInstance(m_pScene->sparks.Get());
    delete m_pScene;
}

void CGame::Initialise(void* records) {
    (void)records;
    m_activeUser.Update();
    CFramePass* pass = CFramePass::Get();
    CRenderLayerManager* layers = pass ? pass->GetLayerManager() : nullptr;
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    if (!layers || !assets || !layers->GetDevice()) return;
    CRenderDevice* device = layers->GetDevice();
    SScene* scene = new SScene();
    m_pScene = scene;
    // Loaded here, on this thread's GL context shared with the render thread's.
    for (const char* path : kSceneShaders) {
        Pointer<CAsset> record;
        if (assets->FindAsset(path, true, &record) && record && record->HasData())
            scene->shaders.push_back(record);
        else
            NoteProblem(path, "missing from the bundle or not a shader");
    }
    Pointer<CTexture> main = CRenderSystem::Get() ? CRenderSystem::Get()->FindRenderTarget("Main") : Pointer<CTexture>();
    Pointer<CTexture> depth =
        CRenderSystem::Get() ? CRenderSystem::Get()->FindRenderTarget("MainDepth") : Pointer<CTexture>();
    if (!main) return;
    scene->layer = layers->AddScene("GameScene", 1, 64, 4096);
    CTexture* colour = main.Get();
    scene->layer->AddView(1, 1, &colour, depth.Get(), LAYERCLEAR_COLOUR | LAYERCLEAR_DEPTH, 0, nullptr);
    // The frame pass's first default camera: identity view and projection.
    scene->layer->GetView(0).pCamera = pass->GetDefaultCamera(0);
    const f32 background[4] = {0.0f, 0.0f, 0.25f, 1.0f};
    scene->layer->SetClearColour(background);

    // The model handler makes each lookup a new instance of the loaded model.
    {
        Pointer<CAsset> record;
        Pointer<IResource> found = assets->FindAsset("models/triangle.msb", true, &record);
        if (found && found->GetTypeInfo()->IsKindOf(CMSBModelInstance::s_TypeInfo.NameHash())) {
            scene->modelAsset = record;
            scene->instance = Pointer<CMSBModelInstance>(static_cast<CMSBModelInstance*>(found.Get()));
        } else {
            NoteProblem("models/triangle.msb", "missing from the bundle or not a model this engine reads");
        }
    }
    scene->particles = CParticleManager::Create(nullptr, device, layers);
    // Templates find only loaded textures, so the sparks' comes first.
    {
        Pointer<CAsset> record;
        if (assets->FindAsset("art/textures/spark.img", true, &record)) scene->textures.push_back(record);
    }
    if (Pointer<CGenericFileContainer> file = CGenericFileHandler::ReadWholeFile("particles/sparks.xml")) {
        if (scene->particles->LoadSystemFromMemory("sparks", file->GetBuffer(), file->GetSize()))
            // Above the triangle's left edge, clear of its centre.
            scene->sparks =
                scene->particles->CreateInstance("sparks", {-0.6f, 0.5f, 0, 1}, 0, nullptr, scene->layer.Get());
        if (scene->sparks)
            scene->sparks->Restart();
        else
            NoteProblem("particles/sparks.xml", "not a particle system with \"sparks\"");
    } else {
        NoteProblem("particles/sparks.xml", "missing from the bundle");
    }
    // The render thread's context uses what was made here.
    glFinish();
}

u32 CGame::UpdateActive(f32 step) {
    ++m_uActiveFrames;
    if (SScene* scene = m_pScene; scene && scene->layer) {
        if (scene->instance) {
            scene->instance->Update(step);
            scene->layer->RecordBatch(*scene->instance, 0, ConditionCallback(), 0);
        }
        if (scene->particles) scene->particles->Submit(step);
        scene->layer->Submit();
    }
    const u32 limit = GetFrameLimit();
    return (limit != 0 && m_uActiveFrames > limit) ? 0u : 1u;
}

u32 CGame::UpdateInactive(f32) { return 0; }

void CGame::NoteProblem(const char* file, const char* problem) {
    Log::Print(1, "Game", "%s: %s\n", file, problem);
    if (m_pszProblemFile) return;  // the first one is the one reported
    m_pszProblemFile = file;
    m_pszProblem = problem;
}

bool CGame::GetStartupProblem(const char*& file, const char*& problem) const {
    if (!m_pszProblemFile) return false;
    file = m_pszProblemFile;
    problem = m_pszProblem;
    return true;
}

void CGame::SetFrameLimit(u32 frames) { g_uFrameLimit.store(frames, std::memory_order_relaxed); }
u32 CGame::GetFrameLimit() { return g_uFrameLimit.load(std::memory_order_relaxed); }

Pointer<CGame> CGame::Create() { return ResourceRegistry::Instance().Create<CGame>(nullptr); }

