/*
 * Records drawing on the game side and replays it on the render thread, view by view. RecordBatch
 * writes a renderable's commands into one recording context shared by the layer's views, and
 * AppendItem notes in the view's game-side list where each recording starts and its sort key. A
 * flip hands that list to the render side. Render then binds each view's targets and providers and
 * runs the layer callback, which Init pointed at DrawView, to sort the items and execute their
 * commands. Init must come before AddView and RecordBatch, because it makes the context and sets
 * the item capacity they use.
 */
#include "render/scene/scene_layer.h"

#include "render/asset/asset_lookup.h"
#include "core/hash/hash_name.h"
#include "render/sprite/sprite_pool.h"

#include <cstring>

ENGINE_REGISTER_TYPE(CSceneLayer, &CRenderLayer::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
// Known to the render classes' type records as "IRenderable" (the
// application's own IRenderable is another interface).
CTypeInfo ISceneRenderable::s_TypeInfo;
static CTypeInfo* const s_register_ISceneRenderable =
    RegisterType(ISceneRenderable::s_TypeInfo, "IRenderable", &IRenderResource::s_TypeInfo, 1, MakeNothing,
                 DeclareNoFields);

namespace {
// The mask below is these 20 bits set, (1 << 20) - 1 = 1048575, so the two constants must change
// together.
constexpr u32 kSceneIndexBits = 20;
constexpr u64 kSceneIndexMask = 0xFFFFF;

// The first colour target decides, and the depth target counts only when there is no colour
// target. 1920 by 1080 gives about 1.78; a missing texture or a height of zero gives 1, which
// avoids the division.
f32 TargetAspect(const RenderLayerDesc& d) {
    const SRenderTargetSet& s = d.Plain();
    const CTexture* t = s.uColourCount ? s.aColour[0].pTarget : s.pDepth;
    return (t && t->GetHeight()) ? f32(t->GetWidth()) / f32(t->GetHeight()) : 1.0f;
}
}  // namespace

// -------------------------------------------------------------- item list

CSceneViewItemList::CSceneViewItemList() : m_flip(this) {}

// m_flip is declared after the two vectors, so it is destroyed before them, while the lists it may
// flip still exist.
CSceneViewItemList::~CSceneViewItemList() = default;

// With m_uRenderSide 0 the game records into side 1; after the flip side 1 is replayed, and side
// 0, already replayed, is emptied for the next frame. RecordBatch takes the empty list as the sign
// to record the view's set-up again.
void CSceneViewItemList::Flip() {
    // Read before the swap: it is the room the game side has grown to, which the other vector must
    // match to record as much without growing.
    const size_t capacity = m_aSides[m_uRenderSide ^ 1].capacity();
    m_uRenderSide ^= 1;
    std::vector<SceneItem>& game = m_aSides[m_uRenderSide ^ 1];
    if (game.capacity() < capacity)
        game.reserve(capacity);
    game.clear();
}

// ------------------------------------------------------------ scene layer

CSceneLayer::CSceneLayer() = default;

CSceneLayer::~CSceneLayer() {
    m_pSoftware.Reset();
    m_views.clear();
    m_drawList.Clear();
}

// Only the sort storage goes; the views, their targets and the recording context stay.
u32 CSceneLayer::ReleaseGpuObjects() {
    m_sort.Free();
    return 0;
}

void CSceneLayer::Init(const char* name, CRenderDevice* device, CRenderLayerManager* manager,
                       u32 viewCapacity, u32 itemCapacity, u32 storageSize) {
    // The base layer gets an empty target description, because each view brings its own targets
    // and Render binds them.
    RenderLayerDesc none;
    CRenderLayer::Init(name, device, manager, none, 0, 0, DrawCallback(this, &CSceneLayer::DrawView));
    m_uCurrentView = m_uCurrentMask = 0;
    // Only a reservation. More views make the vector grow, which moves the owning pointers but not
    // the views themselves.
    m_views.reserve(viewCapacity);
    m_drawList.Reserve(itemCapacity);
    m_uItemCapacity = itemCapacity;
    m_pSoftware = RenderResource::Create<CRenderContextSoftware>();
    m_pSoftware->Initialise(device, RenderCallback(), 0, storageSize, false);
    // Sized like the item lists, so everything AppendItem accepts fits into one sort.
    m_sort.Setup(itemCapacity, kSceneIndexBits, kSceneIndexMask);
}

u32 CSceneLayer::AddView(u32 viewMask, u32 colourCount, CTexture* const* colour, CTexture* depth, u32 clearFlags,
                         u32 spriteCount, const SRect* viewport) {
    RenderLayerDesc desc;
    // A count above 8 is passed on as 8, so a ninth colour target is ignored.
    BuildLayerTargets(desc, colour, colourCount > 8 ? 8 : colourCount, depth, clearFlags);
    m_views.push_back(std::make_unique<CSceneView>());
    CSceneView& v = *m_views.back();
    // Both sides get the full capacity now, and AppendItem refuses items beyond it, so recording
    // doesn't reallocate the lists.
    v.items.Reserve(m_uItemCapacity);
    v.bViewport = viewport != nullptr;
    AssignTargets(v.targets, desc.Plain());
    v.uViewMask = viewMask;
    if (viewport)
        v.viewport = *viewport;
    if (spriteCount != 0 && desc.Plain().uColourCount != 0) {
        v.pSprites = RenderResource::Create<CSpritePool>();
        v.pSprites->Init(m_pSoftware ? m_pSoftware->GetDevice() : nullptr, spriteCount, v.targets);
        // The layer keeps the first pool made, and Render draws that one after its views.
        if (!m_pSprites)
            m_pSprites = v.pSprites;
    }
    // The aspect ratio is taken from v.targets, so the targets must have been assigned by now.
    v.pCamera = RenderResource::Create<CCamera>();
    v.pCamera->InitPerspective(m_pSoftware ? m_pSoftware->GetDevice() : nullptr, 75.0f, 0.1f, 1000.0f,
                               TargetAspect(v.targets));
    CRenderDevice* device = m_pSoftware ? m_pSoftware->GetDevice() : nullptr;
    v.pLightInfo = RenderResource::Create<CDataProviderConstantBuffer352>();
    v.pLightInfo->Init(device, "LightInfo", nullptr);
    v.pFog = RenderResource::Create<CDataProviderConstantBuffer32>();
    v.pFog->Init(device, "Fog", nullptr);
    v.pProviders = RenderResource::Create<CDataProviderProxy>();
    v.pProviders->Reserve(6);
    // A lookup returns the first match, so this order is also the order of precedence.
    v.pProviders->AddProvider(v.pCamera.Get());
    v.pProviders->AddProvider(v.pLightInfo.Get());
    v.pProviders->AddProvider(v.pFog.Get());
    // Views are removed only when the whole layer is destroyed, so the index stays valid until
    // then.
    return u32(m_views.size() - 1);
}

void CSceneLayer::AddSprite(SpriteDesc& sprite, u32 view) {
    if (view >= m_views.size())
        return;
    // This writes to the caller's descriptor: once given the default group it counts as grouped,
    // and keeps that group if it is passed in again. The sprite is then dropped if the view has no
    // pool.
    if (!sprite.bGrouped) {
        sprite.uGroup = m_uDefaultGroup;
        sprite.bGrouped = 1;
    }
    if (CSpritePool* pool = m_views[view]->pSprites.Get())
        pool->AddSprite(sprite);
}

void CSceneLayer::ClearViewport(u32 view) {
    if (view >= m_views.size())
        return;
    CScopedLock hold(m_viewportLock);
    // The old rectangle stays in place, but Render passes null for it while the flag is off.
    m_views[view]->bViewport = false;
}

void CSceneLayer::SetViewport(f32 x, f32 y, f32 w, f32 h, u32 view) {
    if (view >= m_views.size())
        return;
    // Rectangle and flag change under one hold of the lock, so Render can't copy a half-written
    // rectangle.
    CScopedLock hold(m_viewportLock);
    m_views[view]->viewport = SRect{x, y, w, h};
    m_views[view]->bViewport = true;
}

void CSceneLayer::SetClearColour(const f32 colour[4], u32 view) {
    if (view >= m_views.size())
        return;
    // The change is made on a copy of the set and written back whole; the target textures stay the
    // same.
    SRenderTargetSet set = m_views[view]->targets.Plain();
    for (u32 i = 0; i < set.uColourCount; ++i)
        std::memcpy(set.aColour[i].aColour, colour, sizeof(f32) * 4);
    AssignTargets(m_views[view]->targets, set);
}

void CSceneLayer::SetDepthStencilClear(f32 depth, u8 stencil, u32 view) {
    if (view >= m_views.size())
        return;
    SRenderTargetSet set = m_views[view]->targets.Plain();
    set.fDepthClear = depth;
    set.uStencilClear = stencil;
    AssignTargets(m_views[view]->targets, set);
}

namespace {
// The target getters return a reference to this, one per thread. A caller who wants to keep the
// texture must copy the pointer, since the next getter call on the same thread, even on another
// scene layer, replaces it.
thread_local Pointer<CTexture> t_sceneAnswer;
}

// Works on the calling thread only. Without it the last texture answered there stays referenced
// until the next getter call or the thread's end.
void ReleaseSceneLayerThreadAnswer() { t_sceneAnswer.Reset(); }

const Pointer<CTexture>& CSceneLayer::GetColourTarget(u32 index, u32 view) {
    // Cleared first, so a view or index out of range answers null and not the texture of an
    // earlier call.
    t_sceneAnswer.Reset();
    if (view < m_views.size() && index < m_views[view]->targets.Plain().uColourCount)
        t_sceneAnswer = m_views[view]->targets.Plain().aColour[index].pTarget;
    return t_sceneAnswer;
}

u32 CSceneLayer::GetColourTargetCount(u32 view) {
    return view < m_views.size() ? m_views[view]->targets.Plain().uColourCount : 0;
}

const Pointer<CTexture>& CSceneLayer::GetDepthTarget(u32 view) {
    t_sceneAnswer.Reset();
    if (view < m_views.size())
        t_sceneAnswer = m_views[view]->targets.Plain().pDepth;
    return t_sceneAnswer;
}

// Reads the textures' sizes at the time of the call, so they must already have their new size.
void CSceneLayer::OnSwapChainResized() {
    for (auto& v : m_views)
        if (v->pCamera)
            v->pCamera->SetAspect(TargetAspect(v->targets));
}

void CSceneLayer::Render(CRenderContext& context, u32 argument) {
    for (u32 i = 0; i < m_views.size(); ++i) {
        CSceneView& v = *m_views[i];
        // DrawView isn't told which view to draw; it reads this member, so it must be set before
        // the callback runs.
        m_uCurrentView = i;
        m_uCurrentMask = v.uViewMask;
        context.SetViewIndex(u16(i));
        context.SetViewMask(v.uViewMask);
        // The render side's light and fog records, when they changed.
        for (IDataProvider* p : {static_cast<IDataProvider*>(v.pLightInfo.Get()),
                                 static_cast<IDataProvider*>(v.pFog.Get())})
            if (p && !p->IsCurrentFor(context, 0)) p->Upload(context, 0);
        SRect viewport{};
        bool hasViewport = false;
        {
            // Copied out so that the lock isn't held while the view is drawn.
            CScopedLock hold(m_viewportLock);
            hasViewport = v.bViewport;
            viewport = v.viewport;
        }
        context.SetRenderTargets(v.targets, hasViewport ? &viewport : nullptr);
        context.ApplyPendingState();
        context.SetDefaultDataProvider(v.pProviders.Get(), 0);
        m_callback(context, argument);
        context.SetDefaultDataProvider(nullptr, 0);
    }
    m_uCurrentView = m_uCurrentMask = 0;
    context.SetViewIndex(0);
    context.SetViewMask(0);
    if (m_pSprites)
        m_pSprites->Draw(context);
}

// --------------------------------------------------------------- recording

bool CSceneLayer::AppendItem(CSceneView& view, u64 key, u32 layerValue) {
    std::vector<SceneItem>& list = view.items.GameSide();
    // The sort buffer holds the item capacity: more are refused here.
    if (list.size() >= m_uItemCapacity)
        return false;
    SCommandChunk* chunk = m_pSoftware->CurrentChunk();
    const u8* mark = m_pSoftware->GetMarkPointer();
    SceneItem item;
    // The place is kept as a chunk number and a byte offset: a mark 576 bytes past the chunk's
    // start is stored as 576. Without a chunk or a mark both stay all ones, and DrawView skips the
    // item.
    if (chunk && mark) {
        item.uOffset = u32(mark - chunk->pData);
        item.uChunk = m_pSoftware->GetStorage()->GetWriteIndex();
    }
    item.uSortKey = key;
    item.uLayerValue = layerValue;
    list.push_back(item);
    return true;
}

void CSceneLayer::RecordSetup(CSceneView& view) {
    CRenderContextSoftware& sw = *m_pSoftware;
    sw.SetMark();
    if (view.pCamera)
        view.pCamera->Update(sw, 1);
    // Camera, light, fog, the same order as in DrawView. A missing one leaves a null in its place
    // so that the others keep their positions.
    IBuffer* buffers[3] = {view.pCamera ? view.pCamera->GetConstantBuffer() : nullptr,
                           view.pLightInfo ? view.pLightInfo->GetBuffer() : nullptr,
                           view.pFog ? view.pFog->GetBuffer() : nullptr};
    sw.SetConstantBuffers(buffers, 3, 0);
    sw.SetConstantBuffers(buffers, 3, 1);
    sw.WriteEnd();
    AppendItem(view, 0, 16);
}

CRenderContextSoftware& CSceneLayer::RecordBatch(ISceneRenderable& renderable, u32 layerValue,
                                                 const Condition& condition, u32 conditionValue) {
    CRenderContextSoftware& sw = *m_pSoftware;
    for (u32 i = 0; i < m_views.size(); ++i) {
        CSceneView& view = *m_views[i];
        // One shared bit is enough: view mask 6 and renderable mask 4 share bit 2 and match, while
        // 6 and 1 don't.
        if ((view.uViewMask & renderable.m_uViewMask) == 0)
            continue;
        sw.SetViewIndex(u16(i));
        sw.SetViewMask(view.uViewMask);
        // True for the first matching renderable after a flip. The set-up must go in before any
        // draw, because ReplayOrder treats item 0 as the set-up.
        if (view.items.GameSide().empty())
            RecordSetup(view);
        renderable.Submit(m_drawList, layerValue, view.pCamera.Get(), 1, view.uViewMask);
        sw.SetDefaultDataProvider(view.pProviders.Get(), 1);
        for (size_t k = 0; k < m_drawList.Count(); ++k) {
            SRenderItem& item = m_drawList.Item(k);
            // Checked before recording, so no commands are written that no item would point to.
            // The set-up counts too: a capacity of 1000 leaves 999 draws.
            if (view.items.GameSide().size() >= m_uItemCapacity)
                break;
            sw.SetMark();
            // Each item carries its own condition, since sorting may separate the items of one
            // batch.
            if (condition.IsBound())
                sw.BeginConditional(condition, conditionValue);
            if (item.pRenderable)
                item.pRenderable->Render(sw, 1);
            if (condition.IsBound())
                sw.EndConditional();
            sw.WriteEnd();
            AppendItem(view, item.uSortKey, layerValue);
            item.pRenderable.Reset();
        }
        // The list is shared by the views, so it must be empty before the next Submit. This also
        // drops the items left over when the capacity ended the loop.
        m_drawList.Clear();
        sw.SetDefaultDataProvider(nullptr, 1);
    }
    sw.SetViewIndex(0);
    sw.SetViewMask(0);
    return sw;
}

// ------------------------------------------------------------------ replay

void CSceneLayer::ReplayOrder(const std::vector<SceneItem>& items, RadixSortBuffer& sort, std::vector<u32>& order) {
    order.clear();
    sort.Reset();
    const u32 n = u32(items.size());
    // Item 0 is placed first whatever its key. With keys 0, 30, 10 and 20, only 30, 10 and 20 go
    // to the sort, paired with the indices 1, 2 and 3 that lead back to their items.
    if (n >= 1)
        order.push_back(0);
    if (n >= 2) {
        for (u32 i = 1; i < n && sort.Count() < sort.Capacity(); ++i)
            sort.Append(items[i].uSortKey, i);
        sort.Sort();
        for (u32 k = 0; k < sort.Count(); ++k)
            order.push_back(sort.Index(k));
    }
    sort.Reset();
}

void CSceneLayer::DrawView(CRenderContext& context, u32) {
    // Also covers a layer whose Init hasn't run and so has no recording context.
    if (m_uCurrentView >= m_views.size() || !m_pSoftware)
        return;
    CSceneView& view = *m_views[m_uCurrentView];
    std::vector<SceneItem>& items = view.items.RenderSide();
    IBuffer* buffers[3] = {view.pCamera ? view.pCamera->GetConstantBuffer() : nullptr,
                           view.pLightInfo ? view.pLightInfo->GetBuffer() : nullptr,
                           view.pFog ? view.pFog->GetBuffer() : nullptr};
    context.SetConstantBuffers(buffers, 3, 0);
    context.SetConstantBuffers(buffers, 3, 1);
    ReplayOrder(items, m_sort, m_lastOrder);
    CFrameAllocator* storage = m_pSoftware->GetStorage();
    if (!storage)
        return;
    for (u32 i : m_lastOrder) {
        const SceneItem& item = items[i];
        // Skips items with nothing recorded and chunk numbers the storage doesn't have.
        if (item.uOffset == 0xFFFFFFFFu || item.uChunk >= storage->GetChunkCount())
            continue;
        const SCommandChunk& chunk = storage->Chunk(item.uChunk);
        if (!chunk.pData || item.uOffset >= chunk.uCapacity)
            continue;
        // The item stores no length; each recording was closed with WriteEnd.
        m_pSoftware->ExecuteCommands(chunk.pData + item.uOffset, context, chunk.pData);
    }
}

Pointer<CSceneLayer> CRenderLayerManager::AddScene(const char* name, u32 viewCapacity, u32 itemCapacity,
                                                   u32 storageSize) {
    Pointer<CSceneLayer> scene = RenderResource::Create<CSceneLayer>();
    if (!scene)
        return scene;
    // Init runs before Enter, so the manager is given a layer that is already set up.
    scene->Init(name, m_pDevice.Get(), this, viewCapacity, itemCapacity, storageSize);
    Enter(scene.Get());
    return scene;
}
