#pragma once
// Objects that put draw items into a scene layer, and the draw list they
// fill. A scene layer asks a renderable, once per matching view, to add its
// render items (Submit), then asks each item's renderable to record its
// drawing (Render) into the layer's recording context.
//
// (The name IRenderable is taken by the Game Loop's layer interface, so the
// scene's renderables are ISceneRenderable.)
#include "render/resources/render_resource.h"

#include <vector>

class CRenderContext;
class CCamera;
class RenderQueue;

class ISceneRenderable : public IRenderResource {
    ENGINE_TYPE(ISceneRenderable)
public:
    // Records the drawing into the context; side 1 is the game side.
    virtual void Render(CRenderContext& context, u32 side) = 0;
    virtual void SetFade(f32 /*value*/) {}
    // Appends zero or more items for the view being recorded.
    virtual void Submit(RenderQueue& list, u32 layerValue, CCamera* camera, u32 side, u32 viewMask) = 0;
    virtual u32 Reserved() { return 0; }

    u32 m_uViewMask = 0xFFFFFFFFu;
};

struct SRenderItem {
    Pointer<ISceneRenderable> pRenderable;
    u32 uWord = 0;
    u64 uSortKey = 0;
    u32 uLayerValue = 0;
};

class RenderQueue {
public:
    void AddItem(const SRenderItem& item) { m_items.push_back(item); }
    void Reserve(size_t n) { m_items.reserve(n); }
    void Clear() { m_items.clear(); }
    size_t Count() const { return m_items.size(); }
    const SRenderItem& Item(size_t i) const { return m_items[i]; }
    SRenderItem& Item(size_t i) { return m_items[i]; }

private:
    std::vector<SRenderItem> m_items;
};
