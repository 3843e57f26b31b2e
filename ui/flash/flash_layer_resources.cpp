/*
 * Connects the Flash player to the render layers, from starting the player to drawing its movies
 * and taking it all down. CreateScaleformLayers starts Flash with one shared manager, then makes
 * and binds a resource per layer. Each layer's draw callback ends in Render, which creates the
 * shared render side when there is none and lets that layer's drawer work. Teardown runs the other
 * way: unbinding a layer stops its callbacks and drops the render side, and the update resource's
 * destructor shuts Flash down. The creation lock covers making and destroying the manager, the
 * render-side lock covers drawing.
 */
#include "ui/flash/flash_layer_resources.h"

#include "render/system/render_system.h"
#include "render/resources/texture.h"
#include "render/sprite/sprite_pool.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/flash_startup.h"
#include "ui/flash_asset_handler.h"

#include <mutex>

ENGINE_REGISTER_TYPE(CScaleformZoruvUpdateResource, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

// CreateScaleformLayers uses row i for out.layers[i], so reordering the rows changes which
// resource gets which layer.
const SScaleformLayerName kScaleformLayers[SScaleformLayers::kCount] = {
    {"ScaleformLayerMenus", 0, 1000},
    {"ScaleformLayerOSD", 1, 1000},
    {"ScaleformLayerSpinner", 2, 100},
};

namespace {

// The manager's engine side.
struct SManager {
    CScaleformBackgroundLoads loads;
    CFlashRenderLists lists;
    Pointer<CScaleformSwfFileHandler> handler;
    bool madeHandler = false;
    // Declared after the lists because it holds a plain pointer to them: members are destroyed in
    // reverse order, so it goes first.
    std::unique_ptr<CScaleformRenderSide> renderSide;
};

SManager* g_pManager = nullptr;

CMutex& CreationLock() {
    static CMutex* lock = new CMutex();  // lives for the whole program
    return *lock;
}

// Render holds this lock while calling InitRenderer, which takes it again on the same thread, so
// the mutex has to allow that. DestroyInstance takes the creation lock first and this one second;
// keep that order.
CMutex& RenderSideLock() {
    static CMutex* lock = new CMutex();
    return *lock;
}

// Whether StartFlash (not some other owner of the player) started it.
bool g_bKitStarted = false;

}  // namespace

// ---------------------------------------------------------------- manager

bool CScaleformManager::InitFlashKit(IAllocPool* heap, u32 /*value*/) {
    // A player that some other owner started is used as it is. g_bKitStarted stays false, so
    // ShutdownFlash will not stop it.
    if (FlashKit::IsSystemStarted()) return true;
    if (!FlashStartup::Start(heap)) return false;
    g_bKitStarted = true;
    return true;
}

CMutex& CScaleformManager::GetCreationLock() { return CreationLock(); }
CMutex& CScaleformManager::GetRenderSideLock() { return RenderSideLock(); }

bool CScaleformManager::CreateInstance() {
    if (g_pManager) return true;
    CScopedLock hold(CreationLock());
    if (g_pManager) return true;  // made while this thread waited
    auto* m = new SManager();
    if (!CScaleformSwfFileHandler::GetHandler()) {
        CScaleformSwfFileHandler::CreateHandler();
        m->madeHandler = true;
    }
    m->handler = Pointer<CScaleformSwfFileHandler>(CScaleformSwfFileHandler::GetHandler());
    SetRenderLists(&m->lists);
    g_pManager = m;
    return true;
}

void CScaleformManager::DestroyInstance() {
    CScopedLock hold(CreationLock());
    SManager* m = g_pManager;
    if (!m) return;
    // The render side goes first because it points into the manager's lists, and g_pManager must
    // still be set, since ShutdownRenderer finds the render side through it.
    ShutdownRenderer();
    SetRenderLists(nullptr);
    m->lists.Clear();
    m->loads.Clear();
    m->handler.Reset();
    if (m->madeHandler) CScaleformSwfFileHandler::ReleaseHandler();
    g_pManager = nullptr;
    delete m;
}

bool CScaleformManager::HasInstance() { return g_pManager != nullptr; }

CScaleformBackgroundLoads* CScaleformManager::GetBackgroundLoads() {
    return g_pManager ? &g_pManager->loads : nullptr;
}

CScaleformRenderSide* CScaleformManager::GetRenderSide() {
    return g_pManager ? g_pManager->renderSide.get() : nullptr;
}

bool CScaleformManager::InitRenderer(CTexture* target, CTexture* colour, CTexture* depth) {
    CScopedLock hold(RenderSideLock());
    if (!g_pManager) return false;
    // The textures count only for the call that creates the render side; later calls leave the
    // existing one alone until ShutdownRenderer.
    if (!g_pManager->renderSide)
        g_pManager->renderSide = std::make_unique<CScaleformRenderSide>(&g_pManager->lists, target, colour, depth);
    return true;
}

void CScaleformManager::ShutdownRenderer() {
    // Declared before the lock so that it is destroyed after the unlock: the render side's
    // destructor runs outside the render-side lock.
    std::unique_ptr<CScaleformRenderSide> gone;
    CScopedLock hold(RenderSideLock());
    if (g_pManager) gone = std::move(g_pManager->renderSide);
}

// ---------------------------------------------------------------- render side

CScaleformRenderSide::CScaleformRenderSide(CFlashRenderLists* lists, CTexture* target, CTexture* colour,
                                           CTexture* depth)
    : m_pLists(lists), m_pTarget(target), m_pColour(colour), m_pDepth(depth) {}

CScaleformRenderSide::~CScaleformRenderSide() = default;

void CScaleformRenderSide::ResetHal() {
    for (auto& d : m_drawers) d.reset();
    m_uResets.fetch_add(1);
}

void CScaleformRenderSide::ScaleformRender(u32 layerIndex, CRenderContext& context, CRenderLayer* layer) {
    if (layerIndex >= kLayers || !layer || !m_pLists) return;
    std::unique_ptr<CFlashLayerDrawer>& drawer = m_drawers[layerIndex];
    if (!drawer) drawer = std::make_unique<CFlashLayerDrawer>(m_pLists, layerIndex, layer);
    const u32 before = drawer->GetMoviesDrawn();
    drawer->Draw(context, layerIndex);
    // The drawer keeps a running total, so only the difference is added: 7 before and 9 after adds
    // 2. The sum here survives ResetHal, which throws the drawers away.
    m_auDrawn[layerIndex].fetch_add(drawer->GetMoviesDrawn() - before);
}

u32 CScaleformRenderSide::GetMoviesDrawn(u32 layerIndex) const {
    return layerIndex < kLayers ? m_auDrawn[layerIndex].load() : 0;
}

// ---------------------------------------------------------------- resources

CScaleformZoruvUpdateResource::~CScaleformZoruvUpdateResource() { ShutdownFlash(); }

CScaleformLayerResource::~CScaleformLayerResource() { UnbindLayer(this); }

void CScaleformLayerResource::PumpBackgroundLoads() {
    if (!CScaleformManager::HasInstance()) return;
    if (CScaleformBackgroundLoads* loads = CScaleformManager::GetBackgroundLoads()) loads->Pump();
}

void CScaleformLayerResource::Render(CRenderContext& context, u32 layerIndex) {
    // The layer's targets and state are applied before the movies are
    // turned into sprites; nothing is reset after: the layer draws those
    // sprites into the same targets next, each with the state it sets.
    context.ApplyPendingState();
    {
        // Held for the whole draw, so ShutdownRenderer on another thread waits and cannot take the
        // render side away in the middle.
        CScopedLock hold(RenderSideLock());
        CScaleformRenderSide* side = CScaleformManager::GetRenderSide();
        if (side && side->IsHalResetRequested()) {
            side->ResetHal();
            side->SetHalReady(true);
            side->ClearHalResetRequest();
        }
        if (!side || !side->IsInitialised()) {
            CRenderLayer* layer = m_pLayer.Get();
            CTexture* colour = layer ? layer->GetColourTarget(0).Get() : nullptr;
            CTexture* depth = layer ? layer->GetDepthTarget().Get() : nullptr;
            if (CScaleformManager::InitRenderer(m_pTarget.Get(), colour, depth))
                side = CScaleformManager::GetRenderSide();
        }
        if (side) side->ScaleformRender(layerIndex, context, m_pLayer.Get());
    }
}

bool StartFlash(IAllocPool* heap, u32 value) {
    if (!CScaleformManager::InitFlashKit(heap, value)) return false;
    return CScaleformManager::CreateInstance();
}

void ShutdownFlash() {
    CScaleformManager::DestroyInstance();
    if (g_bKitStarted) {
        // Stops the player and gives its block back to its heap.
        FlashStartup::Stop();
        g_bKitStarted = false;
    }
}

Pointer<CTexture> DefaultFlashRenderTarget() {
    CRenderSystem* system = CRenderSystem::Get();
    return system ? system->FindRenderTarget("Main") : Pointer<CTexture>();
}

namespace {
// Adding and removing both build the delegate here, so the two always name the same object and
// method.
Delegate<void()> PumpOf(CScaleformLayerResource* resource) {
    return Delegate<void()>(resource, &CScaleformLayerResource::PumpBackgroundLoads);
}
}  // namespace

void BindLayer(CScaleformLayerResource* resource, CTexture* target, CRenderLayer* layer,
               CScaleformZoruvUpdateResource* update) {
    if (!resource) return;
    resource->m_pTarget = target ? Pointer<CTexture>(target) : DefaultFlashRenderTarget();
    resource->m_pLayer = Pointer<CRenderLayer>(layer);
    // This reference keeps the update resource, whose destructor shuts Flash down, alive for as
    // long as a layer is bound.
    resource->m_pUpdate = Pointer<CScaleformZoruvUpdateResource>(update);
    // The movies' sprites are made on the render thread alone.
    if (layer)
        if (CSpritePool* pool = layer->GetSpritePool()) pool->SetRenderThreadOnly(true);
    CRenderSystem* system = CRenderSystem::Get();
    // The flag stops a second binding from registering the pump twice.
    if (system && !resource->m_bPumpRegistered) {
        system->AddFrameCallback(PumpOf(resource));
        resource->m_bPumpRegistered = true;
    }
}

void UnbindLayer(CScaleformLayerResource* resource) {
    if (!resource) return;
    if (resource->m_bPumpRegistered) {
        if (CRenderSystem* system = CRenderSystem::Get()) system->RemoveFrameCallback(PumpOf(resource));
        resource->m_bPumpRegistered = false;
    }
    // The render thread must not call into a layer resource that is going:
    // this returns once a draw in progress has finished.
    if (resource->m_pLayer) resource->m_pLayer->SetDrawCallback(CRenderLayer::DrawCallback());
    // The render side is shared, so the other layers lose their drawers too; their next Render
    // makes a new one.
    CScaleformManager::ShutdownRenderer();
    resource->m_pLayer.Reset();
    resource->m_pTarget.Reset();
    // Released last: if this was the final reference, Flash shuts down right here, when the layer
    // can no longer draw.
    resource->m_pUpdate.Reset();
}

void SubmitLayer(CScaleformLayerResource* resource) {
    if (resource && resource->GetRenderLayer()) resource->GetRenderLayer()->Submit();
}

bool CreateScaleformLayers(SScaleformLayers& out, IAllocPool* heap, CRenderLayerManager* layers, CTexture* colour,
                           CTexture* depth) {
    out.update = ResourceRegistry::Instance().Create<CScaleformZoruvUpdateResource>(nullptr);
    if (!out.update) return false;
    if (!StartFlash(heap, 0)) {
        // Dropping the last reference runs ShutdownFlash, which also stops a player that had
        // started before the failure.
        out.update.Reset();
        return false;
    }
    for (u32 i = 0; i < SScaleformLayers::kCount; ++i) {
        const SScaleformLayerName& n = kScaleformLayers[i];
        out.layers[i] = ResourceRegistry::Instance().Create<CScaleformLayerResource>(nullptr);
        if (!out.layers[i]) continue;
        Pointer<CRenderLayer> layer;
        if (layers)
            layer = layers->AddLayer(n.name, colour, depth, 0, n.order, out.layers[i]->RenderCallback(), n.index);
        BindLayer(out.layers[i].Get(), nullptr, layer.Get(), out.update.Get());
    }
    return true;
}

void ReleaseScaleformLayers(SScaleformLayers& set) {
    if (CScaleformBackgroundLoads* loads = CScaleformManager::GetBackgroundLoads()) loads->Clear();
    // The layers let go of the update resource one by one, so Flash is still up while each of them
    // unbinds.
    for (Pointer<CScaleformLayerResource>& l : set.layers) l.Reset();
    set.update.Reset();
}
