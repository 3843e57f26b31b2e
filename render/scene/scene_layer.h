#pragma once
// Scene layers: render layers with views. The game side records each
// renderable into the layer's recording context, once per view whose mask
// matches, as items with 64-bit sort keys; the render thread binds each
// view's targets and constants and replays its items in key order.
#include "core/commit/context_table.h"
#include "core/thread/lock.h"
#include "render/asset/asset_lookup.h"
#include "render/camera/camera.h"
#include "render/context/render_context_software.h"
#include "render/layer/render_layer.h"
#include "render/scene/renderable.h"
#include "render/shaders/data_provider.h"
#include "render/sort/radix_sort.h"

#include <memory>
#include <vector>

class CSpritePool;

struct SceneItem {
    u32 uOffset = 0xFFFFFFFFu;  // of the first command in its chunk; all ones: nothing recorded
    u64 uSortKey = 0;
    u32 uLayerValue = 16;
    u32 uChunk = 0xFFFFFFFFu;
};

// A view's recorded items, double-buffered: flipped at the frame hand-off.
class CSceneViewItemList : public ICommitManager {
public:
    CSceneViewItemList();
    ~CSceneViewItemList() override;
    void Commit(ContextTable&) override { Flip(); }
    void Flip();
    std::vector<SceneItem>& GameSide() { return m_aSides[m_uRenderSide ^ 1]; }
    std::vector<SceneItem>& RenderSide() { return m_aSides[m_uRenderSide]; }
    void Reserve(size_t n) {
        m_aSides[0].reserve(n);
        m_aSides[1].reserve(n);
    }

private:
    std::vector<SceneItem> m_aSides[2];
    u32 m_uRenderSide = 0;
    CFlipRegistration m_flip;
};

// One view. Views live at fixed addresses for their whole life (the layer
// keeps them by pointer), because the frame-flip registry holds the
// address of each view's item list.
// Members go in reverse order: sprite pool, targets, fog, light, camera,
// provider list, and last the item list's flip registration.
struct CSceneView {
    CSceneViewItemList items;
    // The camera, "LightInfo" and "Fog", in that order.
    Pointer<CDataProviderProxy> pProviders;
    Pointer<CCamera> pCamera;
    Pointer<CDataProviderConstantBuffer352> pLightInfo;  // "LightInfo"
    Pointer<CDataProviderConstantBuffer32> pFog;         // "Fog"
    RenderLayerDesc targets;
    Pointer<CSpritePool> pSprites;
    SRect viewport{0, 0, 1, 1};
    bool bViewport = false;
    u32 uViewMask = 0xFFFFFFFFu;
};

class CSceneLayer : public CRenderLayer {
    ENGINE_TYPE(CSceneLayer)
public:
    using Condition = ConditionCallback;

    CSceneLayer();
    ~CSceneLayer() override;
    u32 ReleaseGpuObjects() override;

    using CRenderLayer::Init;
    void Init(const char* name, CRenderDevice* device, CRenderLayerManager* manager, u32 viewCapacity,
              u32 itemCapacity, u32 storageSize);

    // Appends a view; viewport null for the whole target. Answers its index.
    u32 AddView(u32 viewMask, u32 colourCount, CTexture* const* colour, CTexture* depth, u32 clearFlags,
                u32 spriteCount, const SRect* viewport);

    void AddSprite(SpriteDesc& sprite, u32 view = 0) override;
    void ClearViewport(u32 view = 0) override;
    void SetViewport(f32 x, f32 y, f32 w, f32 h, u32 view = 0) override;
    void SetClearColour(const f32 colour[4], u32 view = 0) override;
    void SetDepthStencilClear(f32 depth, u8 stencil, u32 view = 0) override;
    const Pointer<CTexture>& GetColourTarget(u32 index, u32 view = 0) override;
    u32 GetColourTargetCount(u32 view = 0) override;
    const Pointer<CTexture>& GetDepthTarget(u32 view = 0) override;
    void OnSwapChainResized() override;
    void Render(CRenderContext& context, u32 argument) override;

    // Game side: records the renderable into every view whose mask shares
    // a bit with its own; a view's constant set-up is item 0. Items beyond
    // the layer's item capacity in one frame are refused.
    CRenderContextSoftware& RecordBatch(ISceneRenderable& renderable, u32 layerValue, const Condition& condition,
                                        u32 conditionValue);
    // Render thread: sorts the current view's items and replays them.
    void DrawView(CRenderContext& context, u32 argument);

    u32 GetViewCount() const { return u32(m_views.size()); }
    CSceneView& GetView(u32 i) { return *m_views[i]; }
    CRenderContextSoftware* GetRecordingContext() const { return m_pSoftware.Get(); }
    u32 GetItemCapacity() const { return m_uItemCapacity; }
    // Item indices in the order the last DrawView replayed them.
    const std::vector<u32>& LastReplayOrder() const { return m_lastOrder; }
    // The replay order of items with these keys (item 0 first): the order
    // DrawView replays a view's list in.
    static void ReplayOrder(const std::vector<SceneItem>& items, RadixSortBuffer& sort, std::vector<u32>& order);

private:
    void RecordSetup(CSceneView& view);
    bool AppendItem(CSceneView& view, u64 key, u32 layerValue);

    std::vector<std::unique_ptr<CSceneView>> m_views;
    // The game thread sets a view's viewport while the render thread draws.
    CMutex m_viewportLock;
    RenderQueue m_drawList;
    RadixSortBuffer m_sort;
    Pointer<CRenderContextSoftware> m_pSoftware;
    u32 m_uItemCapacity = 0;
    u32 m_uCurrentView = 0;
    u32 m_uCurrentMask = 0;
    std::vector<u32> m_lastOrder;
};
