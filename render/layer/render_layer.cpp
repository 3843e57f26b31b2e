/*
 * Turns the layers submitted by the game side into draws on the render thread. SubmitLayer puts a
 * counted reference into the current game side of a manager's lists, a frame flip swaps the two
 * sides, and Render walks the other side: early layers first, then the main list, recorded as a
 * batch before it is executed. All managers share one pair of side indices, while each layer's
 * upload queue flips its own. A layer's context is set up with Render as its callback, which binds
 * targets, runs the draw callback and then draws the sprites.
 */
#include "render/layer/render_layer.h"

#include "render/asset/asset_lookup.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "render/context/render_context_hardware.h"
#include <GLES3/gl3.h>
#include "render/layer/render_job_runner.h"
#include "render/render_names.h"
#include "render/sprite/sprite_pool.h"
#include "render/system/render_device.h"

#include <cstring>
#include <vector>

ENGINE_REGISTER_TYPE(CRenderLayer, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CRenderLayerManager, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

namespace {
const char* const kResizedEvent = "EVENT_RENDER_SWAPCHAIN_RESIZED";

// Clear-now wins when both colour flags are set: flags 9 (1 | 8) give TARGETCLEAR_NOW, flags 8
// alone give TARGETCLEAR_ON_USE, and flags 0 keep the contents.
u32 ColourMode(u32 flags) {
    if (flags & LAYERCLEAR_COLOUR)
        return TARGETCLEAR_NOW;
    if (flags & LAYERCLEAR_COLOUR_ON_USE)
        return TARGETCLEAR_ON_USE;
    return TARGETCLEAR_KEEP;
}
// Depth and stencil share one mode, so either flag alone marks the whole depth target clear-now:
// flags 4 (stencil only) give the same answer as flags 2 or 6.
u32 DepthMode(u32 flags) { return (flags & (LAYERCLEAR_DEPTH | LAYERCLEAR_STENCIL)) ? TARGETCLEAR_NOW : TARGETCLEAR_KEEP; }
}  // namespace

void BuildLayerTargets(RenderLayerDesc& out, CTexture* const* colour, u32 colourCount, CTexture* depth, u32 flags) {
    out.Reset();
    // Null colour entries are skipped and the later ones move down: {A, null, B} gives two
    // targets, with B at index 1 instead of 2.
    for (u32 i = 0; i < colourCount; ++i)
        if (colour[i])
            out.AddTarget(colour[i], ColourMode(flags), RenderNames::kBlack, 0);
    if (depth)
        out.SetDepthTarget(depth, DepthMode(flags), 1.0f, 0, 0);
}

void AssignTargets(RenderLayerDesc& dst, const SRenderTargetSet& src) {
    const SRenderTargetSet copy = src;  // src may be dst's own set
    dst.Reset();
    for (u32 i = 0; i < copy.uColourCount && i < SRenderTargetSet::kMaxColour; ++i) {
        const SColourTargetEntry& e = copy.aColour[i];
        dst.AddTarget(e.pTarget, e.uClearMode, e.aColour, e.uFlags);
    }
    if (copy.pDepth)
        dst.SetDepthTarget(copy.pDepth, copy.uDepthClearMode, copy.fDepthClear, copy.uStencilClear,
                           copy.uDepthFlags);
}

void AssignColourTargets(RenderLayerDesc& dst, const RenderLayerDesc& src) {
    // Starts from all of src's set and then overwrites the five depth fields with dst's own, so a
    // depth target in src is ignored, and a dst without one stays without one. The plain set is
    // edited as a copy because a RenderLayerDesc is changed by rebuilding it through
    // AssignTargets.
    SRenderTargetSet set = src.Plain();
    const SRenderTargetSet& own = dst.Plain();
    set.pDepth = own.pDepth;
    set.fDepthClear = own.fDepthClear;
    set.uStencilClear = own.uStencilClear;
    set.uDepthClearMode = own.uDepthClearMode;
    set.uDepthFlags = own.uDepthFlags;
    AssignTargets(dst, set);
}

// ------------------------------------------------------------ frame parity

namespace {
struct SParity {
    CMutex lock;
    // Registration with the flip registry, whose flush calls Flip (and so
    // takes `lock`) under its own list lock: never registered under `lock`.
    CMutex registration;
    // The render side is always this value ^ 1, so one toggle swaps both roles: 1 and 0 at the
    // start, 0 and 1 after the first flip.
    u32 gameSide = 1;
    std::vector<CRenderLayerManager*> users;
    // The table the flip was queued on, kept so that RemoveUser takes it off the same one; null
    // while nothing is registered.
    ContextTable* table = nullptr;
};
SParity& Parity() {
    static SParity p;
    return p;
}
class CParityFlip : public ICommitManager {
public:
    void Commit(ContextTable&) override { CFrameParity::Flip(); }
};
CParityFlip g_parityFlip;
}  // namespace

u32 CFrameParity::GameSide() { return Parity().gameSide; }
u32 CFrameParity::RenderSide() { return Parity().gameSide ^ 1; }

void CFrameParity::Flip() {
    SParity& p = Parity();
    // Held over the whole walk, so no manager can join or leave the list, and RemoveUser cannot
    // return, while ReleaseSide runs on it.
    CScopedLock guard(p.lock);
    // What the render thread did not release (a suspended frame) goes now:
    // the side that becomes the game side starts empty.
    for (CRenderLayerManager* m : p.users)
        m->ReleaseSide(p.gameSide ^ 1);
    // Must come after the release loop. Toggled first, gameSide ^ 1 would name the side the game
    // has just filled, and the frame's submissions would be dropped before being drawn.
    p.gameSide ^= 1;
}

void CFrameParity::AddUser(CRenderLayerManager* manager) {
    SParity& p = Parity();
    // Keeps the decision "first user" and the QueueAdd that follows it in one piece with respect
    // to RemoveUser; otherwise a removal could slip in between and the registration would no
    // longer match the user list.
    CScopedLock registration(p.registration);
    bool first = false;
    {
        CScopedLock guard(p.lock);
        p.users.push_back(manager);
        first = p.users.size() == 1;
    }
    if (first && (p.table = ContextTable::Get()))
        p.table->QueueAdd(&g_parityFlip);
}

void CFrameParity::RemoveUser(CRenderLayerManager* manager) {
    SParity& p = Parity();
    CScopedLock registration(p.registration);
    bool last = false;
    {
        CScopedLock guard(p.lock);
        for (size_t i = 0; i < p.users.size(); ++i)
            if (p.users[i] == manager) {
                p.users.erase(p.users.begin() + i);
                break;
            }
        last = p.users.empty();
    }
    if (last && p.table) {
        p.table->QueueRemove(&g_parityFlip);
        p.table = nullptr;
    }
}

// ------------------------------------------------------------ upload queue

CRenderLayerUploadQueue::CRenderLayerUploadQueue() : m_flip(this) {}

CRenderLayerUploadQueue::~CRenderLayerUploadQueue() = default;

bool CRenderLayerUploadQueue::Add(const SUploadRecord& record) {
    // The game writes to the side the render thread is not reading. The record keeps only the
    // address of the pixels, so they must stay valid until Execute has uploaded them.
    const u32 side = m_uRenderSide ^ 1;
    if (m_auCount[side] >= kMaxRecords)
        return false;
    m_aRecords[side][m_auCount[side]++] = record;
    return true;
}

void CRenderLayerUploadQueue::Flip() {
    // Here the toggle comes first: the side the render thread had been reading becomes the game
    // side and is then emptied. A record is therefore readable on the render side from one flip to
    // the next, whether or not the layer was executed in between.
    m_uRenderSide ^= 1;
    const u32 game = m_uRenderSide ^ 1;
    // Overwriting the used records drops their references to updaters and textures now, not when
    // the slot is next filled.
    for (u32 i = 0; i < m_auCount[game]; ++i)
        m_aRecords[game][i] = SUploadRecord();
    m_auCount[game] = 0;
}

// ------------------------------------------------------------------- layer

CRenderLayer::CRenderLayer() {
    EventManager& events = EventManager::Instance();
    // The result is remembered so that the destructor unsubscribes only what was really
    // subscribed; a layer made before the event manager is initialised does not follow resizes
    // through the event.
    if (events.IsInitialised())
        m_bSubscribed = events.Subscribe(kResizedEvent, EventDelegate(this, &CRenderLayer::EventResized));
}

CRenderLayer::~CRenderLayer() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kResizedEvent, EventDelegate(this, &CRenderLayer::EventResized));
    m_pSprites.Reset();
    m_targets.Reset();
    m_pManager.Reset();
    m_pDevice.Reset();
    m_pContext.Reset();
}

void CRenderLayer::Destroy() {
    // The manager's table holds plain addresses, so the layer has to take itself out before it
    // dies. The table lock is the one FindLayer and GetLayer hold while taking a reference, which
    // makes the removal and the count check one step for them.
    if (CRenderLayerManager* m = m_pManager.Get()) {
        CScopedLock guard(m->m_tableLock);
        m->Remove(this);
        // A lookup took a reference between the last release and the lock:
        // the layer lives on, and the final release of that reference ends it.
        if (GetRefCount() > 0)
            return;
    }
    // Reached with the table lock already released. Destroying the layer drops its reference to
    // the manager, which may be the last one and would end the manager that owns the lock.
    IRenderResource::Destroy();
}

u32 CRenderLayer::ReleaseGpuObjects() {
    // Done first: it waits for a draw callback that is still running, so the context and device
    // are not dropped under it. With the context gone, RecordFrame and Execute return at once.
    SetDrawCallback(DrawCallback());
    m_pContext.Reset();
    m_pDevice.Reset();
    m_pSprites.Reset();
    return 0;
}

// Reads m_pDevice and m_uDrawArgument, so Init sets both before calling it.
void CRenderLayer::InitContext(CRenderContext* context) {
    m_pContext = context;
    if (context)
        context->Initialise(m_pDevice.Get(), RenderCallback(this, &CRenderLayer::Render), m_uDrawArgument, 0, true);
}

void CRenderLayer::Init(const char* name, CRenderDevice* device, CRenderLayerManager* manager,
                        const RenderLayerDesc& targets, u32 spriteCount, u32 drawArgument,
                        const DrawCallback& callback) {
    // A null or empty name gives hash 0, and FindLayer maps such names to 0 as well, so looking
    // one up finds the first unnamed layer.
    m_uNameHash = (name && *name) ? HashName(name).Value() : 0;
    m_pDevice = device;
    m_pManager = manager;
    m_callback = callback;
    AssignTargets(m_targets, targets.Plain());
    m_uDrawArgument = drawArgument;
    // Plain layers draw straight into the immediate context at execution.
    InitContext(RenderResource::Create<CRenderContextHardware>().Get());
    if (spriteCount != 0) {
        m_pSprites = RenderResource::Create<CSpritePool>();
        m_pSprites->Init(device, spriteCount, m_targets);
    }
}

void CRenderLayer::AddSprite(SpriteDesc& sprite, u32) {
    // The group is written back into the caller's descriptor. One that is added again, even to
    // another layer, keeps the group it got the first time.
    if (!sprite.bGrouped) {
        sprite.uGroup = m_uDefaultGroup;
        sprite.bGrouped = 1;
    }
    if (m_pSprites)
        m_pSprites->AddSprite(sprite);
}

void CRenderLayer::ClearViewport(u32) { m_bViewport = false; }

void CRenderLayer::SetViewport(f32 x, f32 y, f32 w, f32 h, u32) {
    m_viewport = SRect{x, y, w, h};
    m_bViewport = true;
}

void CRenderLayer::SetClearColour(const f32 colour[4], u32) {
    // Only the first colour target takes the new colour. The set is copied, changed and assigned
    // back whole, so the other entries and the depth part stay as they were.
    SRenderTargetSet set = m_targets.Plain();
    if (set.uColourCount == 0)
        return;
    std::memcpy(set.aColour[0].aColour, colour, sizeof(f32) * 4);
    AssignTargets(m_targets, set);
}

void CRenderLayer::SetDepthStencilClear(f32 depth, u8 stencil, u32) {
    SRenderTargetSet set = m_targets.Plain();
    set.fDepthClear = depth;
    set.uStencilClear = stencil;
    if (set.pDepth)
        AssignTargets(m_targets, set);
    else {
        // No depth target: the values are kept for one set later.
        AssignTargets(m_targets, set);
    }
}

namespace {
// The one empty reference every layer without colour targets answers.
const Pointer<CTexture>& EmptyTexture() {
    static const Pointer<CTexture> empty;
    return empty;
}
// References to a layer's targets, refreshed on each call.
thread_local Pointer<CTexture> t_answer;
}  // namespace

void ReleaseSceneLayerThreadAnswer();  // scene_layer.cpp

void CRenderLayer::ReleaseThreadAnswers() {
    t_answer.Reset();
    ReleaseSceneLayerThreadAnswer();
}

// Both arguments are ignored: a plain layer answers with its first colour target. The result
// refers to a slot per thread that GetDepthTarget shares, so the next such call on this thread, on
// any plain layer, changes it. Copy the Pointer to keep it.
const Pointer<CTexture>& CRenderLayer::GetColourTarget(u32, u32) {
    const SRenderTargetSet& set = m_targets.Plain();
    if (set.uColourCount == 0)
        return EmptyTexture();
    t_answer = set.aColour[0].pTarget;
    return t_answer;
}

u32 CRenderLayer::GetColourTargetCount(u32) { return m_targets.Plain().uColourCount; }

const Pointer<CTexture>& CRenderLayer::GetDepthTarget(u32) {
    t_answer = m_targets.Plain().pDepth;
    return t_answer;
}

void CRenderLayer::EventResized(u32, u32, u32, uptr) { OnSwapChainResized(); }

void CRenderLayer::OnSwapChainResized() {
    const SRenderTargetSet& set = m_targets.Plain();
    if (!m_pSprites || set.uColourCount == 0 || !set.aColour[0].pTarget)
        return;
    const CTexture* t = set.aColour[0].pTarget;
    // A 1920 x 1080 target gives about 1.78; a height of zero gives 1.0 instead of a division by
    // zero.
    m_pSprites->SetAspect(t->GetHeight() ? f32(t->GetWidth()) / f32(t->GetHeight()) : 1.0f);
}

void CRenderLayer::Render(CRenderContext& context, u32 argument) {
    const SRenderTargetSet& set = m_targets.Plain();
    // A layer without any target still runs its callback, which may bind its own, but its sprites
    // are not drawn.
    const bool bound = set.uColourCount != 0 || set.pDepth != nullptr;
    if (bound) {
        context.SetRenderTargets(set, m_bViewport ? &m_viewport : nullptr);
        // A clear-now target is cleared even when nothing is drawn.
        context.ApplyPendingState();
    }
    {
        // Held during the call itself; this is what makes SetDrawCallback wait until a running
        // draw has finished with the old callback.
        CScopedLock guard(m_callbackLock);
        if (m_callback.IsBound())
            m_callback(context, argument);
    }
    if (bound && m_pSprites)
        m_pSprites->Draw(context);
}

void CRenderLayer::SetDrawCallback(const DrawCallback& callback) {
    CScopedLock guard(m_callbackLock);
    m_callback = callback;
}

void CRenderLayer::Submit() {
    Pointer<CRenderLayer> self(this);
    if (m_pManager)
        m_pManager->SubmitLayer(this, false);
}

void CRenderLayer::SubmitEarly() {
    Pointer<CRenderLayer> self(this);
    if (m_pManager)
        m_pManager->SubmitLayer(this, true);
}

// May run on a job worker, at the same time as other layers of the main list, so callbacks that
// record must guard whatever state they share.
void CRenderLayer::RecordFrame() {
    CRenderContext* c = m_pContext.Get();
    if (!c || c->GetSubmitMode() == SUBMIT_EXTERNAL)
        return;
    c->SetRecordingSide(2);
    c->Render(*c, true);
    c->SetRecordingSide(0);
}

void CRenderLayer::Execute(CRenderContext& immediate, u32 recordingSide) {
    if (!m_pContext)
        return;
    Pointer<CRenderLayer> self(this);
    CRenderContext& context = *m_pContext;
    context.SetRecordingSide(recordingSide);
    for (u32 i = 0; i < m_uploads.RenderCount(); ++i) {
        const SUploadRecord& r = m_uploads.RenderRecord(i);
        // An updater takes precedence: when a record has both, its texture and pixels are not used
        // here.
        if (r.pUpdater) {
            r.pUpdater->Upload(immediate, r.auWords[0], r.auWords[1]);
        } else if (r.pTexture && r.pPixels) {
            // On the first unit: the last draw may have left another active,
            // whose binding the context still counts on.
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, r.pTexture->GetGLName());
            // One level descriptor per record: the later levels have none.
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, i32(r.pTexture->GetWidth()), i32(r.pTexture->GetHeight()),
                            r.pTexture->GetUploadFormat(), GL_UNSIGNED_BYTE, r.pPixels);
            // The texture was bound by direct GL calls the context did not see, so its view of the
            // state has to be discarded before it draws again.
            immediate.InvalidateState();
        }
    }
    context.BeginEvent(0, "layer");
    context.PushMarker(0xFF, "GPU");
    context.Replay(immediate);
    context.PopMarker();
    context.EndEvent();
    context.SetRecordingSide(0);
}

// ----------------------------------------------------------------- manager

CRenderLayerManager::CRenderLayerManager() { CFrameParity::AddUser(this); }

CRenderLayerManager::~CRenderLayerManager() {
    // Comes first: once it returns, no flip can call ReleaseSide on a manager that is being taken
    // apart.
    CFrameParity::RemoveUser(this);
    m_pDevice.Reset();
    {
        CScopedLock guard(m_tableLock);
        m_uTableCount = 0;
    }
    ReleaseSide(0);
    ReleaseSide(1);
}

void CRenderLayerManager::Enter(CRenderLayer* layer) {
    CScopedLock guard(m_tableLock);
    // With 100 layers in the table a further one is left out. It can still be submitted, since it
    // has its own manager pointer, but FindLayer and GetLayer do not see it.
    if (m_uTableCount < kMaxLayers)
        m_apTable[m_uTableCount++] = layer;
}

// The caller holds m_tableLock. Later entries move down by one, which keeps the order, so among
// layers of equal name the one added earliest is still found first. A layer that is not in the
// table changes nothing.
void CRenderLayerManager::Remove(CRenderLayer* layer) {
    for (u32 i = 0; i < m_uTableCount; ++i)
        if (m_apTable[i] == layer) {
            for (u32 j = i + 1; j < m_uTableCount; ++j)
                m_apTable[j - 1] = m_apTable[j];
            --m_uTableCount;
            return;
        }
}

Pointer<CRenderLayer> CRenderLayerManager::AddLayer(const char* name, CTexture* colour, CTexture* depth,
                                                    u32 clearFlags, u32 spriteCount,
                                                    const CRenderLayer::DrawCallback& callback, u32 drawArgument) {
    RenderLayerDesc desc;
    BuildLayerTargets(desc, &colour, colour ? 1 : 0, depth, clearFlags);
    Pointer<CRenderLayer> layer = RenderResource::Create<CRenderLayer>();
    if (!layer)
        return layer;
    layer->Init(name, m_pDevice.Get(), this, desc, spriteCount, drawArgument, callback);
    // The table entry does not keep the layer alive; the returned reference does, so the caller
    // must hold on to it.
    Enter(layer.Get());
    return layer;
}

Pointer<CRenderLayer> CRenderLayerManager::FindLayer(u32 nameHash) {
    CScopedLock guard(m_tableLock);
    for (u32 i = 0; i < m_uTableCount; ++i) {
        CRenderLayer* l = m_apTable[i];
        // A layer whose last reference is going is being taken out.
        if (l->GetNameHash() == nameHash && l->GetRefCount() > 0)
            return Pointer<CRenderLayer>(l);
    }
    return Pointer<CRenderLayer>();
}

Pointer<CRenderLayer> CRenderLayerManager::FindLayer(const char* name) {
    return FindLayer(name && *name ? HashName(name).Value() : 0u);
}

u32 CRenderLayerManager::GetLayerCount() {
    CScopedLock guard(m_tableLock);
    return m_uTableCount;
}

Pointer<CRenderLayer> CRenderLayerManager::GetLayer(u32 index) {
    CScopedLock guard(m_tableLock);
    // The lock is not held between GetLayerCount and this call, so a loop over the indices must
    // accept an empty answer, and a removal shifts the layers after it down.
    if (index >= m_uTableCount || m_apTable[index]->GetRefCount() <= 0)
        return Pointer<CRenderLayer>();
    return Pointer<CRenderLayer>(m_apTable[index]);
}

void CRenderLayerManager::SubmitLayer(CRenderLayer* layer, bool early) {
    CScopedLock guard(m_lock);
    // Submissions are not checked for duplicates: a layer submitted twice in a frame takes two
    // slots. When a list is full, the layer is dropped without a report.
    const u32 side = CFrameParity::GameSide();
    if (early) {
        if (m_auEarlyCount[side] < kMaxEarly)
            m_early[side][m_auEarlyCount[side]++] = layer;
    } else if (m_auMainCount[side] < kMaxMain) {
        m_main[side][m_auMainCount[side]++] = layer;
    }
}

u32 CRenderLayerManager::RenderSideCount(bool early) const {
    const u32 side = CFrameParity::RenderSide();
    return early ? m_auEarlyCount[side] : m_auMainCount[side];
}

// The index must be below RenderSideCount. The bare pointer stays good only while the list holds
// its reference, that is until the side is released.
CRenderLayer* CRenderLayerManager::RenderSideLayer(bool early, u32 i) const {
    const u32 side = CFrameParity::RenderSide();
    return early ? m_early[side][i].Get() : m_main[side][i].Get();
}

u32 CRenderLayerManager::GameSideCount(bool early) {
    CScopedLock guard(m_lock);
    const u32 side = CFrameParity::GameSide();
    return early ? m_auEarlyCount[side] : m_auMainCount[side];
}

void CRenderLayerManager::ReleaseSide(u32 side) {
    // Taken out first, released after: a last release may re-enter the
    // manager (its table).
    Pointer<CRenderLayer> main[kMaxMain];
    Pointer<CRenderLayer> early[kMaxEarly];
    u32 nMain, nEarly;
    {
        CScopedLock guard(m_lock);
        nMain = m_auMainCount[side];
        nEarly = m_auEarlyCount[side];
        for (u32 i = 0; i < nMain; ++i)
            main[i] = std::move(m_main[side][i]);
        for (u32 i = 0; i < nEarly; ++i)
            early[i] = std::move(m_early[side][i]);
        // With the counts at zero a second release of the same side finds nothing, as when Flip
        // follows a pass that has already released it.
        m_auMainCount[side] = m_auEarlyCount[side] = 0;
    }
}

void CRenderLayerManager::ReleaseRenderSide() { ReleaseSide(CFrameParity::RenderSide()); }

void CRenderLayerManager::Render(CRenderContext& immediate) {
    // When disabled, the pass draws nothing but still releases the render side below, so submitted
    // layers do not stay referenced.
    if (IsEnabled()) {
        const u32 side = CFrameParity::RenderSide();
        immediate.SetRecordingSide(2);
        // Each early layer is recorded and executed before the next one starts, unlike the main
        // list, so its results are there for all that follow.
        for (u32 i = 0; i < m_auEarlyCount[side]; ++i) {
            CRenderLayer* l = m_early[side][i].Get();
            l->RecordFrame();
            l->Execute(immediate, 2);
        }
        // Recording layers record their whole frame before any layer runs.
        if (CRenderJobRunner* runner = m_pJobRunner.load()) {
            const CRenderJobRunner::Job job(this, &CRenderLayerManager::RecordLayerJob);
            for (u32 i = 0; i < m_auMainCount[side]; ++i) {
                // The job gets a bare pointer; the reference in the render side keeps the layer
                // alive until ReleaseRenderSide, which runs after the wait.
                runner->Queue(job, m_main[side][i].Get());
                runner->WakeWorkers();
            }
            // Execute replays what the jobs have recorded, so none may still be writing when the
            // loop below starts. That loop runs in submission order, whatever order the workers
            // finished in.
            runner->WaitForAll();
        } else {
            for (u32 i = 0; i < m_auMainCount[side]; ++i)
                CRenderLayer::ExecuteJob(m_main[side][i].Get());
        }
        for (u32 i = 0; i < m_auMainCount[side]; ++i)
            m_main[side][i]->Execute(immediate, 2);
        immediate.SetRecordingSide(0);
    }
    ReleaseRenderSide();
}
