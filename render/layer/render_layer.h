#pragma once
// Render layers: the unit in which the program draws. A layer names its
// targets with their clear settings, carries an optional draw callback and
// sprite pool, and is drawn on the render thread in every frame in which it
// was submitted. The layer manager makes layers and scene layers, finds
// them by name and holds the per-frame submission lists.
#include "core/commit/context_table.h"
#include "render/asset/asset_lookup.h"
#include "core/thread/lock.h"
#include "render/context/render_context.h"
#include "render/system/render_device.h"

#include <atomic>

class CRenderDevice;
class CRenderLayerManager;
class CSpritePool;
class CSceneLayer;
struct SpriteDesc;

// The two side indices every submission list shares, toggled at each frame
// flip. Before the first flip the game side is 1 and the render side 0.
class CFrameParity {
public:
    static u32 GameSide();
    static u32 RenderSide();
    // Empties the render side of every manager's lists (it becomes the game
    // side), then toggles; the frame-flip registry runs it while managers exist.
    static void Flip();
    static void AddUser(CRenderLayerManager* manager);
    static void RemoveUser(CRenderLayerManager* manager);
};

enum ELayerClearFlags : u32 {
    LAYERCLEAR_COLOUR = 1,
    LAYERCLEAR_DEPTH = 2,
    LAYERCLEAR_STENCIL = 4,
    LAYERCLEAR_COLOUR_ON_USE = 8,
};

// Builds a target set from the clear flags: colour entries get clear-now,
// clear-on-use or keep; the depth target clear-now or keep.
void BuildLayerTargets(RenderLayerDesc& out, CTexture* const* colour, u32 colourCount, CTexture* depth, u32 flags);
// Replaces dst by copies of src's entries (references taken).
void AssignTargets(RenderLayerDesc& dst, const SRenderTargetSet& src);
// Replaces dst's colour entries by src's; the depth part is kept.
void AssignColourTargets(RenderLayerDesc& dst, const RenderLayerDesc& src);

// Work done on the render thread just before a layer is drawn.
class IRenderUploader : public IRenderResource {
public:
    virtual void Upload(CRenderContext& context, uptr word0, uptr word1) = 0;
};

struct SUploadRecord {
    Pointer<IRenderUploader> pUpdater;
    uptr auWords[2] = {0, 0};
    Pointer<CTexture> pTexture;
    u32 uLevels = 0;
    const void* pPixels = nullptr;
};

// Two sides of at most 20 upload records; flipped at the frame hand-off.
class CRenderLayerUploadQueue : public ICommitManager {
public:
    static constexpr u32 kMaxRecords = 20;
    CRenderLayerUploadQueue();
    ~CRenderLayerUploadQueue() override;
    void Commit(ContextTable&) override { Flip(); }
    void Flip();
    // Game side; false (dropped) beyond 20 records.
    bool Add(const SUploadRecord& record);
    u32 RenderCount() const { return m_auCount[m_uRenderSide]; }
    const SUploadRecord& RenderRecord(u32 i) const { return m_aRecords[m_uRenderSide][i]; }
    u32 GameCount() const { return m_auCount[m_uRenderSide ^ 1]; }
    const SUploadRecord& GameRecord(u32 i) const { return m_aRecords[m_uRenderSide ^ 1][i < kMaxRecords ? i : 0]; }

private:
    SUploadRecord m_aRecords[2][kMaxRecords];
    u32 m_auCount[2] = {0, 0};
    u32 m_uRenderSide = 0;
    CFlipRegistration m_flip;
};

class CRenderLayer : public IRenderResource {
    ENGINE_TYPE(CRenderLayer)
public:
    using DrawCallback = Delegate<void(CRenderContext& context, u32 argument)>;

    CRenderLayer();
    ~CRenderLayer() override;
    // The last reference: out of the manager's table, then destroyed.
    void Destroy() override;
    u32 ReleaseGpuObjects() override;

    void Init(const char* name, CRenderDevice* device, CRenderLayerManager* manager, const RenderLayerDesc& targets,
              u32 spriteCount, u32 drawArgument, const DrawCallback& callback);

    // The layer's operations; a scene layer acts on the view given.
    virtual void AddSprite(SpriteDesc& sprite, u32 view = 0);
    virtual void ClearViewport(u32 view = 0);
    virtual void SetViewport(f32 x, f32 y, f32 w, f32 h, u32 view = 0);
    virtual void SetClearColour(const f32 colour[4], u32 view = 0);
    virtual void SetDepthStencilClear(f32 depth, u8 stencil, u32 view = 0);
    virtual const Pointer<CTexture>& GetColourTarget(u32 index, u32 view = 0);
    // Drops the calling thread's answer of GetColourTarget/GetDepthTarget
    // (and the scene layers'): a thread ending calls it while the resources
    // are still there, not from its exit after it was joined.
    static void ReleaseThreadAnswers();
    virtual u32 GetColourTargetCount(u32 view = 0);
    virtual const Pointer<CTexture>& GetDepthTarget(u32 view = 0);
    virtual void OnSwapChainResized();
    // Render thread, through the layer's render context.
    virtual void Render(CRenderContext& context, u32 argument);

    // Game side: draw the layer this frame (main list, or before all
    // others); ignored beyond 100 (5 early) submissions a frame.
    void Submit();
    void SubmitEarly();
    // Game side: an upload done before the layer is drawn; false beyond 20.
    bool AddUpload(const SUploadRecord& record) { return m_uploads.Add(record); }

    // Render thread: a layer whose context records (submit mode other than
    // external) writes its frame into the render side of its stream here.
    void RecordFrame();
    // The same step as a job body (the layer as the job's object).
    static void ExecuteJob(CRenderLayer* layer) {
        if (layer)
            layer->RecordFrame();
    }
    // Render thread: uploads, then the layer's frame into the target.
    void Execute(CRenderContext& immediate, u32 recordingSide);

    u32 GetNameHash() const { return m_uNameHash; }
    const RenderLayerDesc& GetTargets() const { return m_targets; }
    CRenderContext* GetContext() const { return m_pContext.Get(); }
    CSpritePool* GetSpritePool() const { return m_pSprites.Get(); }
    CRenderLayerManager* GetManager() const { return m_pManager.Get(); }
    u32 GetDefaultGroup() const { return m_uDefaultGroup; }
    // The group of sprites added without one: their place in the pool's
    // sort (lower groups are drawn first).
    void SetDefaultGroup(u32 group) { m_uDefaultGroup = group; }
    // Replaces the draw callback; returns once a draw running on the
    // render thread has finished with the old one.
    void SetDrawCallback(const DrawCallback& callback);
    bool HasViewport() const { return m_bViewport; }
    const SRect& GetViewport() const { return m_viewport; }
    const CRenderLayerUploadQueue& Uploads() const { return m_uploads; }

protected:
    void InitContext(CRenderContext* context);
    void EventResized(u32, u32, u32, uptr);

    u32 m_uNameHash = 0;
    Pointer<CRenderDevice> m_pDevice;
    Pointer<CRenderLayerManager> m_pManager;
    Pointer<CRenderContext> m_pContext;
    CMutex m_callbackLock;
    DrawCallback m_callback;
    u32 m_uDrawArgument = 0;
    RenderLayerDesc m_targets;
    u32 m_uDefaultGroup = 7;
    bool m_bViewport = false;
    SRect m_viewport{0, 0, 1, 1};
    CRenderLayerUploadQueue m_uploads;
    Pointer<CSpritePool> m_pSprites;
    bool m_bSubscribed = false;
};

class CRenderLayerManager : public IRenderResource {
    ENGINE_TYPE(CRenderLayerManager)
public:
    static constexpr u32 kMaxLayers = 100;
    static constexpr u32 kMaxMain = 100;
    static constexpr u32 kMaxEarly = 5;

    CRenderLayerManager();
    ~CRenderLayerManager() override;

    void SetDevice(CRenderDevice* device) { m_pDevice = device; }
    CRenderDevice* GetDevice() const { return m_pDevice.Get(); }

    Pointer<CRenderLayer> AddLayer(const char* name, CTexture* colour, CTexture* depth, u32 clearFlags,
                                   u32 spriteCount, const CRenderLayer::DrawCallback& callback, u32 drawArgument);
    Pointer<CSceneLayer> AddScene(const char* name, u32 viewCapacity, u32 itemCapacity, u32 storageSize);

    // A counted reference to the first layer of that name hash, or empty:
    // the table may change on the render thread, so callers hold a
    // reference rather than a bare address into it.
    Pointer<CRenderLayer> FindLayer(u32 nameHash);
    Pointer<CRenderLayer> FindLayer(const char* name);
    u32 GetLayerCount();
    Pointer<CRenderLayer> GetLayer(u32 index);

    void SetEnabled(bool on) { m_bEnabled.store(on); }
    bool IsEnabled() const { return m_bEnabled.load(); }
    // With a runner the main list's layers record their frames on its
    // workers (null: on the render thread). A pass reads it once at its
    // start: a runner taken away must live until the next hand-off returns.
    void SetJobRunner(class CRenderJobRunner* runner) { m_pJobRunner.store(runner); }
    class CRenderJobRunner* GetJobRunner() const { return m_pJobRunner.load(); }

    // Submission (game side, under the lock).
    void SubmitLayer(CRenderLayer* layer, bool early);
    // Render side of the lists (render thread).
    u32 RenderSideCount(bool early) const;
    CRenderLayer* RenderSideLayer(bool early, u32 i) const;
    u32 GameSideCount(bool early);
    void ReleaseRenderSide();

    // The frame's layer walk (render thread): early list, then the main
    // list, into the immediate context; then the render side is released.
    void Render(CRenderContext& immediate);

private:
    friend class CRenderLayer;
    friend class CFrameParity;
    void Enter(CRenderLayer* layer);
    void Remove(CRenderLayer* layer);

    // Releases one side of both lists.
    void ReleaseSide(u32 side);
    void RecordLayerJob(void* layer) { CRenderLayer::ExecuteJob(static_cast<CRenderLayer*>(layer)); }

    std::atomic<bool> m_bEnabled{true};
    CMutex m_lock;
    Pointer<CRenderLayer> m_main[2][kMaxMain];
    u32 m_auMainCount[2] = {0, 0};
    Pointer<CRenderLayer> m_early[2][kMaxEarly];
    u32 m_auEarlyCount[2] = {0, 0};
    CMutex m_tableLock;
    CRenderLayer* m_apTable[kMaxLayers] = {};
    u32 m_uTableCount = 0;
    Pointer<CRenderDevice> m_pDevice;
    std::atomic<class CRenderJobRunner*> m_pJobRunner{nullptr};
};
