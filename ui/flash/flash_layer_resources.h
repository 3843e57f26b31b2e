#pragma once
// The Flash manager tied into the engine through two counted resources: the
// frame-update resource owns the manager and the running Flash player (both
// go when it is unloaded), and one layer resource per Flash render layer
// carries the layer, pumps the manager's background loads every frame and
// draws the layer's movies from the render thread.
#include "core/resource/resource.h"
#include "core/thread/lock.h"
#include "render/layer/render_layer.h"
#include "ui/flash/flash_engine.h"
#include "ui/flash/flash_file_opener.h"

#include <atomic>
#include <memory>

class CTexture;

// The manager's render side: one drawer per Flash layer over the manager's
// render lists, made on the render thread when a layer first draws.
class CScaleformRenderSide {
public:
    static constexpr u32 kLayers = CFlashRenderLists::kLayers;
    CScaleformRenderSide(CFlashRenderLists* lists, CTexture* target, CTexture* colour, CTexture* depth);
    ~CScaleformRenderSide();
    CScaleformRenderSide(const CScaleformRenderSide&) = delete;
    CScaleformRenderSide& operator=(const CScaleformRenderSide&) = delete;

    bool IsInitialised() const { return m_bInitialised; }
    // Set when the drawing state must be made again (the GL context was
    // lost or replaced); the next render callback resets it.
    void RequestHalReset() { m_bHalResetRequested.store(true); }
    bool IsHalResetRequested() const { return m_bHalResetRequested.load(); }
    bool IsHalReady() const { return m_bHalReady.load(); }
    // Drops every layer's drawer; each is made again when it next draws.
    void ResetHal();
    void SetHalReady(bool ready) { m_bHalReady.store(ready); }
    void ClearHalResetRequest() { m_bHalResetRequested.store(false); }

    // Render thread: the movies queued for the layer index, on that layer.
    void ScaleformRender(u32 layerIndex, CRenderContext& context, CRenderLayer* layer);
    u32 GetMoviesDrawn(u32 layerIndex) const;
    u32 GetHalResets() const { return m_uResets.load(); }
    CTexture* GetTarget() const { return m_pTarget.Get(); }

private:
    CFlashRenderLists* m_pLists;
    Pointer<CTexture> m_pTarget, m_pColour, m_pDepth;
    std::unique_ptr<CFlashLayerDrawer> m_drawers[kLayers];
    std::atomic<u32> m_auDrawn[kLayers] = {};
    std::atomic<u32> m_uResets{0};
    std::atomic<bool> m_bHalResetRequested{false};
    std::atomic<bool> m_bHalReady{true};
    bool m_bInitialised = true;
};

class CScaleformZoruvUpdateResource : public IResource {
    ENGINE_TYPE(CScaleformZoruvUpdateResource)
public:
    CScaleformZoruvUpdateResource() = default;
    // Unload: the manager and the player go (ShutdownFlash).
    ~CScaleformZoruvUpdateResource() override;
};

class CScaleformLayerResource : public IResource {
public:
    CScaleformLayerResource() = default;
    // Unload: UnbindLayer.
    ~CScaleformLayerResource() override;

    CRenderLayer* GetRenderLayer() const { return m_pLayer.Get(); }
    CTexture* GetRenderTarget() const { return m_pTarget.Get(); }
    CScaleformZoruvUpdateResource* GetUpdateResource() const { return m_pUpdate.Get(); }
    bool IsPumpRegistered() const { return m_bPumpRegistered; }

    // The per-frame pump of the manager's background loads.
    void PumpBackgroundLoads();
    // The render device's draw callback of the layer (render thread).
    void Render(CRenderContext& context, u32 layerIndex);
    CRenderLayer::DrawCallback RenderCallback() {
        return CRenderLayer::DrawCallback(this, &CScaleformLayerResource::Render);
    }

private:
    friend void BindLayer(CScaleformLayerResource*, CTexture*, CRenderLayer*, CScaleformZoruvUpdateResource*);
    friend void UnbindLayer(CScaleformLayerResource*);
    Pointer<CRenderLayer> m_pLayer;
    Pointer<CTexture> m_pTarget;
    Pointer<CScaleformZoruvUpdateResource> m_pUpdate;
    bool m_bPumpRegistered = false;
};

// Starts the player once on the heap, then makes the manager when there is
// none. False when the player could not be started.
bool StartFlash(IAllocPool* heap, u32 value);
// Destroys the manager (when there is one), then stops the player when
// StartFlash started it; a later StartFlash starts it again.
void ShutdownFlash();
// The engine's default render target: the render system's "Main".
Pointer<CTexture> DefaultFlashRenderTarget();
// Keeps the three (a null target is the default one) and registers the
// layer's pump in the render system's per-frame callbacks.
void BindLayer(CScaleformLayerResource* resource, CTexture* target, CRenderLayer* layer,
               CScaleformZoruvUpdateResource* update);
// Stops the layer's drawing and pump, shuts the manager's render side down
// and lets the three go.
void UnbindLayer(CScaleformLayerResource* resource);
// The layer's render layer is drawn this frame.
void SubmitLayer(CScaleformLayerResource* resource);

// What the game keeps of its Flash layers.
struct SScaleformLayers {
    static constexpr u32 kCount = 3;
    Pointer<CScaleformZoruvUpdateResource> update;
    Pointer<CScaleformLayerResource> layers[kCount];
};
// The layers' names, indices and render orders, in creation order.
struct SScaleformLayerName {
    const char* name;
    u32 index;
    u32 order;
};
extern const SScaleformLayerName kScaleformLayers[SScaleformLayers::kCount];
// Start-up: the frame-update resource, the player on the heap, then each
// layer added to the manager and bound. False (nothing kept) when the player
// does not start.
bool CreateScaleformLayers(SScaleformLayers& out, IAllocPool* heap, CRenderLayerManager* layers, CTexture* colour,
                           CTexture* depth);
// Teardown in order: background loads dropped, the layers, then the
// frame-update resource.
void ReleaseScaleformLayers(SScaleformLayers& set);
