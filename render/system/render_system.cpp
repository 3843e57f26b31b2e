/*
 * Runs a render thread in step with the game thread. At each hand-off the game side waits for
 * frame-done, does its accounting and callbacks while the render thread is idle, and then signals
 * frame-ready for the next pass. The device, swap chains, targets and layer manager are made and
 * torn down on the render thread, which holds the GL context. Stopping takes two steps:
 * RequestStop hands over the last frame, then StopRenderThread permits the exit. Suspend and
 * resume are posted as requests under the system lock and served by the hand-off or the pass.
 * CRenderSystemDevice puts a frame pass and numbered layer slots on top.
 */
#include "render/system/render_system.h"

#include "core/commit/context_table.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/resource/resource_registry.h"
#include "core/time/ticks.h"
#include "platform/display_host.h"
#include "render/asset/asset_lookup.h"
#include "render/asset/shader_asset.h"
#include "render/camera/camera.h"
#include "render/context/render_context_hardware.h"
#include "render/gl/gl_api.h"
#include "render/layer/render_layer.h"
#include "render/pass/frame_pass.h"
#include "render/system/render_device.h"
#include "render/system/swap_chain.h"

#include <algorithm>
#include <atomic>

namespace {
// Set by a compare-exchange from null, so the first system to start keeps the place, and cleared
// only by the system it names.
std::atomic<CRenderSystem*> g_system{nullptr};

const char* FramebufferStatusText(u32 status) {
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "incomplete attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "missing attachment";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "unsupported";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "incomplete multisample";
    case GL_FRAMEBUFFER_UNDEFINED: return "undefined";
    default: return "not complete";
    }
}

// Draws into a target the driver refused draw nothing, and no draw says so:
// the target's name is logged each time it is made (or made again).
void ReportUnusableTarget(const CTexture& target, const char* name) {
    if (target.IsTargetUsable())
        return;
    Log::Print(1, "Render", "render target %s (%u x %u) cannot be drawn into: frame buffer status %s (0x%04X)", name,
               target.GetWidth(), target.GetHeight(), FramebufferStatusText(target.GetTargetStatus()),
               target.GetTargetStatus());
}
}  // namespace

// ------------------------------------------------------------ render thread

RenderThread::RenderThread() : CThread("RenderThread") {}

RenderThread::~RenderThread() { Stop(); }

// Frames alternate strictly: one frame-ready lets one pass run, and its end is answered by one
// frame-done. The stop flag is read only at the top of the loop, so a pass that has begun is
// finished first.
void RenderThread::Run() {
    if (m_start.IsBound())
        m_start();
    while (m_uStop.load() == 0) {
        m_frameReady.Wait();
        // Work between frames does not end the wait for the next frame.
        while (m_uBetween.exchange(0) != 0) {
            m_between();
            m_frameDone.Signal();
            m_frameReady.Wait();
        }
        m_frame();
        m_frameDone.Signal();
    }
    // The loop can end without drawing another frame, so frame-done is signalled once more for a
    // caller still waiting on it.
    m_frameDone.Signal();
    if (m_loopEnd.IsBound())
        m_loopEnd();
    // The GPU objects and the GL context live on until StopRenderThread gives this permit, after
    // its own last registry updates.
    m_exitPermitted.Wait();
    if (m_exit.IsBound())
        m_exit();
    CRenderLayer::ReleaseThreadAnswers();
    m_frameDone.Signal();
}

void RenderThread::RunBetweenFrames(const Delegate<void()>& work) {
    // Called by the hand-off only, after frame-done: the thread waits for
    // frame-ready, so the work runs before the next frame pass.
    m_between = work;
    // The flag goes up after the delegate is stored, because the woken thread takes the flag as
    // leave to call it.
    m_uBetween.store(1);
    m_frameReady.Signal();
    // Uses up the frame-done that belongs to the work itself. The two signals stay paired, and the
    // hand-off can still release the thread with its own frame-ready.
    m_frameDone.Wait();
}

// ------------------------------------------------------------ render system

CRenderSystem::CRenderSystem() { m_uFrameStart = Time::GetTicks(); }

// A system still running is taken through both stop steps, since the thread's delegates point at
// this object.
CRenderSystem::~CRenderSystem() {
    if (m_bStarted && !m_bStopped) {
        if (!m_bStopRequested)
            RequestStop();
        StopRenderThread();
    }
    CRenderSystem* self = this;
    g_system.compare_exchange_strong(self, nullptr);
}

CRenderSystem* CRenderSystem::Get() { return g_system.load(std::memory_order_acquire); }

CRenderDevice* CRenderSystem::GetDevice() const { return m_pDevice.Get(); }

CRenderLayerManager* CRenderSystem::GetLayerManager() const { return m_pLayerManager.Get(); }

// The first chain made is the primary one, so the order of the descriptions in the configuration
// decides it.
CRenderSwapChain* CRenderSystem::GetPrimarySwapChain() {
    return m_swapChains.empty() ? nullptr : m_swapChains.front().Get();
}

// Returns once the render thread has built its device, targets and layer manager, so those can be
// used straight after the call. After one successful start further calls do nothing. A null
// configuration leaves the description lists as they are.
void CRenderSystem::StartRenderThread(const SRenderConfig* config, IAllocPool*) {
    if (m_bStarted)
        return;
    if (config) {
        m_textureDescs.assign(config->m_textures.begin(), config->m_textures.end());
        m_swapChainDescs.assign(config->m_swapChains.begin(), config->m_swapChains.end());
    }
    CRenderSystem* none = nullptr;
    g_system.compare_exchange_strong(none, this);
    // Lane 0 belongs to the thread that makes this call; the render thread claims lane 1 for
    // itself when it starts.
    ResourceRegistry::Instance().SetLaneOwner(0, Thread::GetCurrentId());
    m_thread.m_start = Delegate<void()>(this, &CRenderSystem::OnRenderThreadStart);
    m_thread.m_frame = Delegate<void()>(this, &CRenderSystem::OnRenderThreadFrame);
    m_thread.m_loopEnd = Delegate<void()>(this, &CRenderSystem::OnRenderThreadLoopEnd);
    m_thread.m_exit = Delegate<void()>(this, &CRenderSystem::OnRenderThreadExit);
    m_bStarted = true;
    if (!m_thread.Start()) {
        // No thread to wait for: the system stays unstarted.
        m_bStarted = false;
        CRenderSystem* self = this;
        g_system.compare_exchange_strong(self, nullptr);
        return;
    }
    m_started.Wait();
    RenderThread::SetControl(this);
    Subscribe(true);
}

void CRenderSystem::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // The flag changes only when the event manager is ready, so a call that came too early can
    // simply be repeated.
    if (!events.IsInitialised() || m_bSubscribed == on)
        return;
    const EventDelegate suspended(this, &CRenderSystem::EventSuspended);
    const EventDelegate resuming(this, &CRenderSystem::EventResuming);
    const EventDelegate display(this, &CRenderSystem::EventDisplayChanged);
    if (on) {
        events.Subscribe("EVENT_GAME_RESUMING", resuming);
        events.Subscribe("EVENT_GAME_SUSPENDED", suspended);
        events.Subscribe("EVENT_KERNEL_SECOND_SCREEN_CONNECTED", display);
        events.Subscribe("EVENT_KERNEL_SECOND_SCREEN_DISCONNECTED", display);
        events.Subscribe("EVENT_RENDER_ORIENTATION_CHANGED", display);
    } else {
        events.Unsubscribe("EVENT_GAME_RESUMING", resuming);
        events.Unsubscribe("EVENT_GAME_SUSPENDED", suspended);
        events.Unsubscribe("EVENT_KERNEL_SECOND_SCREEN_CONNECTED", display);
        events.Unsubscribe("EVENT_KERNEL_SECOND_SCREEN_DISCONNECTED", display);
        events.Unsubscribe("EVENT_RENDER_ORIENTATION_CHANGED", display);
    }
    m_bSubscribed = on;
}

// The event's value is a pointer: to the counter itself for a suspend, to a record whose second
// word is the counter for a resume.
void CRenderSystem::EventSuspended(u32, u32, u32, uptr value) { OnGameSuspended(reinterpret_cast<u32*>(value)); }
void CRenderSystem::EventResuming(u32, u32, u32, uptr value) { OnGameResuming(reinterpret_cast<u32*>(value)); }
void CRenderSystem::EventDisplayChanged(u32, u32, u32, uptr) { OnDisplayChanged(); }

// The game side's half of the frame exchange. Between the frame-done wait and the frame-ready
// signal the render thread stands idle, so state used by both threads can be changed here without
// racing a pass.
void CRenderSystem::WaitForRenderThread() {
    // After the last frame was handed over the thread waits for its exit and
    // would never signal frame-done again.
    if (!m_bStarted || m_bStopped || m_bLastHandedOver)
        return;
    m_thread.m_frameDone.Wait();
    AccountGameFrame();
    m_uHandOffs.fetch_add(1);
    {
        CScopedLock guard(m_systemLock);
        // Once the stop is raised the thread may have left its loop: a
        // suspend still pending is served at its exit.
        if (m_bSuspendRequest && m_thread.m_uStop.load() == 0) {
            // The GL context is the idle render thread's: it waits for the
            // GPU while this thread holds the request.
            m_bLayersEnabled = false;
            // This thread keeps the system lock while it waits, so the work handed over must not
            // take that lock. FinishGpu takes none; anything added to it has to keep to this.
            m_thread.RunBetweenFrames(Delegate<void()>(this, &CRenderSystem::FinishGpu));
            // Lowered only after the GPU has finished. A counter raised from 0 to 1 by the request
            // returns to 0 here, which tells its owner that drawing has stopped.
            __atomic_fetch_sub(m_pSuspendCounter, 1u, __ATOMIC_SEQ_CST);
            m_bSuspendRequest = 0;
            m_pSuspendCounter = nullptr;
        }
    }
    m_thread.m_frameReady.Signal();
}

void CRenderSystem::AccountGameFrame() {
    CScopedLock guard(m_systemLock);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const u64 now = Time::GetTicks();
    // At 1,000,000 ticks per second, 16,667 ticks give 16.667 ms. The division is done in f64 and
    // narrowed at the end.
    m_fGameFrameTime = f32(f64(now - m_uFrameStart) * 1000.0 / f64(Time::GetTicksPerSecond()));
    m_uFrameStart = now;
    if (ContextTable* t = ContextTable::Get())
        t->Flush();
    {
        // The lock stays held while the callbacks run, and a callback may remove itself, which
        // takes it again on the same thread. It therefore has to be a lock that its holder can
        // re-enter.
        CScopedLock cb(m_callbackLock);
        // A callback may take itself or others off the list, which moves the
        // rest up: a removal at or before the one being called moves the
        // walk back with them (RemoveFrameCallback), so none is skipped.
        const i64 outer = m_iCallbackAt;
        for (m_iCallbackAt = 0; m_iCallbackAt < i64(m_callbacks.size()); ++m_iCallbackAt) {
            // Called through a copy, because a callback that adds to or removes from the list can
            // move or destroy the stored delegate while it runs.
            const Delegate<void()> callback = m_callbacks[size_t(m_iCallbackAt)];
            callback();
        }
        // Restores the position from before this walk, which also serves an outer walk when a
        // callback leads to a nested one.
        m_iCallbackAt = outer;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// The flag is raised before the hand-off, so the thread draws at most one more frame and then
// leaves its loop.
void CRenderSystem::RequestStop() {
    if (!m_bStarted || m_bStopRequested)
        return;
    m_bStopRequested = true;
    m_thread.m_uStop.fetch_add(1);
    WaitForRenderThread();
    // Set after the hand-off, not before: WaitForRenderThread returns at once when it is set, and
    // the render thread would be left waiting for frame-ready.
    m_bLastHandedOver = true;
}

// The order matters. Events are cut off first so that no request arrives for a thread on its way
// out, the game side's releases run next, and only then may the thread exit. The registry goes
// last, once the thread has ended.
void CRenderSystem::StopRenderThread() {
    if (!m_bStarted || m_bStopped)
        return;
    if (!m_bStopRequested)
        RequestStop();
    Subscribe(false);
    RenderThread::SetControl(nullptr);
    // The target a layer last answered on this thread goes with this render
    // system: kept past it, its final release would reach the next system's
    // registry and delete a GL name of the next context.
    CRenderLayer::ReleaseThreadAnswers();
    if (ResourceRegistry* r = ResourceRegistry::Get()) {
        // Run before the exit permit, while the render thread still has its GL context.
        r->Update();
        r->UpdateLane(0);
    }
    m_thread.m_exitPermitted.Signal();
    m_thread.Stop();
    m_bStopped = true;
    if (ResourceRegistry* r = ResourceRegistry::Get()) {
        // The thread has ended, so its id is taken off lane 1 before the last update of lane 0.
        r->SetLaneOwner(1, 0);
        r->UpdateLane(0);
    }
    // The lifetime manager goes with the render thread: what is still
    // queued is destroyed now, and the next start makes a new one.
    ResourceRegistry::DestroyInstance();
}

void CRenderSystem::OnDisplayLinkTick() { CRenderSwapChain::DisplayLinkTick(); }
void CRenderSystem::SetPaused(bool paused) { CRenderSwapChain::SetPresentPaused(paused); }

// --------------------------------------------------------------- requests

void CRenderSystem::OnGameSuspended(u32* counter) {
    if (!counter)
        return;
    CScopedLock guard(m_systemLock);
    if (m_bResumeRequest) {
        __atomic_fetch_sub(&m_pResumeRecord[1], 1u, __ATOMIC_SEQ_CST);
        m_bResumeRequest = 0;
        m_pResumeRecord = nullptr;
        return;
    }
    m_pSuspendCounter = counter;
    // The counter has to stay valid until the request is served or withdrawn, as it is lowered
    // through the stored pointer.
    __atomic_fetch_add(counter, 1u, __ATOMIC_SEQ_CST);
    m_bSuspendRequest = 1;
}

// The mirror of the suspend request. The record needs at least two words, and its second one is
// raised until the request is served. A suspend still pending is withdrawn instead, with its own
// counter lowered.
void CRenderSystem::OnGameResuming(u32* record) {
    if (!record)
        return;
    CScopedLock guard(m_systemLock);
    if (m_bSuspendRequest) {
        __atomic_fetch_sub(m_pSuspendCounter, 1u, __ATOMIC_SEQ_CST);
        m_bSuspendRequest = 0;
        m_pSuspendCounter = nullptr;
        return;
    }
    m_pResumeRecord = record;
    __atomic_fetch_add(&record[1], 1u, __ATOMIC_SEQ_CST);
    m_bResumeRequest = 1;
}

void CRenderSystem::ServeResume() {
    // Render thread, under the system lock.
    if (m_bResumeRequest) {
        // Served at the start of a pass, so the same pass already draws its layers.
        m_bLayersEnabled = true;
        __atomic_fetch_sub(&m_pResumeRecord[1], 1u, __ATOMIC_SEQ_CST);
        m_bResumeRequest = 0;
        m_pResumeRecord = nullptr;
    }
}

// Has to run on the thread that holds the GL context, as it blocks until the GPU has completed the
// commands given to that context.
void CRenderSystem::FinishGpu() {
    gl().Finish();
    m_uGpuWaits.fetch_add(1);
}

void CRenderSystem::ServeSuspend() {
    // Under the system lock, by the frame pass or the hand-off.
    if (m_bSuspendRequest) {
        // The layers go off before the counter is lowered, so that no later pass draws until a
        // resume is served.
        m_bLayersEnabled = false;
        FinishGpu();
        __atomic_fetch_sub(m_pSuspendCounter, 1u, __ATOMIC_SEQ_CST);
        m_bSuspendRequest = 0;
        m_pSuspendCounter = nullptr;
    }
}

void CRenderSystem::OnDisplayChanged() {
    // Names and targets are parallel lists: index i means the same target in both.
    for (size_t i = 0; i < m_targets.size(); ++i) {
        m_targets[i]->Recreate(m_pDevice.Get());
        ReportUnusableTarget(*m_targets[i], m_targetNames[i].c_str());
    }
}

// ---------------------------------------------------------------- targets

Pointer<CTexture> CRenderSystem::FindRenderTargetByHash(u32 hash) {
    CScopedLock guard(m_targetLock);
    // The reference is taken under the lock, so the target outlives its removal from the list. If
    // two share a hash, the one added first is found.
    for (auto& t : m_targets)
        if (t->GetNameHash() == hash)
            return t;
    return Pointer<CTexture>();
}

Pointer<CTexture> CRenderSystem::FindRenderTarget(const char* name) {
    return FindRenderTargetByHash(HashName(name).Value());
}

// A delegate added twice is called twice, and one removal takes off the first of them. One added
// from inside a callback is still reached by the walk in progress, which reads the list's size at
// each step.
void CRenderSystem::AddFrameCallback(const Delegate<void()>& callback) {
    CScopedLock guard(m_callbackLock);
    m_callbacks.push_back(callback);
}

void CRenderSystem::RemoveFrameCallback(const Delegate<void()>& callback) {
    CScopedLock guard(m_callbackLock);
    auto it = std::find(m_callbacks.begin(), m_callbacks.end(), callback);
    if (it == m_callbacks.end())
        return;
    // With A B C D and C running at index 2, removing B or C itself sets the index to 1. The walk
    // then steps to 2, where D now stands.
    if (it - m_callbacks.begin() <= m_iCallbackAt)
        --m_iCallbackAt;
    m_callbacks.erase(it);
}

u32 CRenderSystem::GetFrameCallbackCount() {
    CScopedLock guard(m_callbackLock);
    return u32(m_callbacks.size());
}

// ------------------------------------------------------ render-thread steps

void CRenderSystem::AddTarget(CTexture* target, const char* name) {
    // The hash is set before the target is listed, so a search cannot meet it without one. Both
    // lists then grow under one lock, which keeps their indices matched.
    target->SetNameHash(HashName(name).Value());
    CScopedLock guard(m_targetLock);
    m_targets.emplace_back(target);
    m_targetNames.emplace_back();
    m_targetNames.back() = name;
    ReportUnusableTarget(*target, name);
}

// The GL context comes first because the device's set-up already makes GL calls. Swap-chain
// targets are listed before the described textures, so a texture of the same name is skipped in
// their favour.
void CRenderSystem::OnRenderThreadStart() {
    DisplayHost::SetCurrentGLContext(0);
    ResourceRegistry::Instance().SetLaneOwner(1, Thread::GetCurrentId());
    m_pDevice = RenderResource::Create<CRenderDevice>();
    CRenderDevice::SetCurrent(m_pDevice.Get());
    m_pDevice->Initialise();
    for (const SSwapChainDesc& d : m_swapChainDescs) {
        if (d.m_uLastWord == 0)
            continue;
        Pointer<CRenderSwapChain> chain = RenderResource::Create<CRenderSwapChain>();
        const STextureDesc& s = d.m_surface;
        chain->Initialise(m_pDevice.Get(), d.m_uWindowFlags, s.m_uWidth, s.m_uHeight, s.m_uFormat, d.m_uDepthFormat,
                          d.m_uVSync, s.m_uMSAACount, s.m_uMSAAQuality, s.m_uPixelWidth, s.m_uPixelHeight);
        if (CRenderTexture* colour = chain->GetColourTarget())
            AddTarget(colour, s.m_name.c_str());
        if (CDepthTexture* depth = chain->GetDepthTarget()) {
            CFixedString<40> name;
            // A surface called "Main" has its depth target listed as "MainDepth", and that is the
            // name to search for.
            name.Format("%sDepth", s.m_name.c_str());
            AddTarget(depth, name.c_str());
        }
        m_swapChains.push_back(chain);
    }
    for (const STextureDesc& d : m_textureDescs) {
        const u32 hash = HashName(d.m_name.c_str()).Value();
        if (FindRenderTargetByHash(hash))
            continue;  // a swap chain's target of that name comes first
        Pointer<CTexture> t;
        // A description with both target flags becomes a colour target, since that flag is tested
        // first.
        const bool target = (d.m_uFlags & (RESOURCE_RENDER_TARGET | RESOURCE_DEPTH_TARGET)) != 0;
        if (d.m_uFlags & RESOURCE_RENDER_TARGET)
            t = RenderResource::Create<CRenderTexture>();
        else if (d.m_uFlags & RESOURCE_DEPTH_TARGET)
            t = RenderResource::Create<CDepthTexture>();
        else
            t = RenderResource::Create<CTexture>();
        // A plain texture takes neither pixel sizes nor a scale.
        t->Initialise(m_pDevice.Get(), d.m_uFormat, d.m_uDimension, d.m_uWidth, d.m_uHeight, d.m_uDepth,
                      d.m_uFlags | RESOURCE_NAMED, d.m_uArraySize, d.m_uMipCount, d.m_uMSAACount, d.m_uMSAAQuality,
                      nullptr, target ? d.m_uPixelWidth : 0, target ? d.m_uPixelHeight : 0,
                      target ? d.m_fScale : 1.0f);
        // The named target must already be listed, so it has to come from a swap chain or stand
        // earlier among the descriptions. A name that is not found is passed over.
        if (!d.m_settingsFrom.IsEmpty())
            if (Pointer<CTexture> kept = FindRenderTargetByHash(HashName(d.m_settingsFrom.c_str()).Value()))
                t->KeepAlive(kept.Get());
        AddTarget(t.Get(), d.m_name.c_str());
    }
    m_pLayerManager = RenderResource::Create<CRenderLayerManager>();
    m_pLayerManager->SetDevice(m_pDevice.Get());
    m_started.Signal();
    // From here on last references are released a few passes later, by the
    // Game Loop's and this thread's updates.
    ResourceRegistry::Instance().SetBudgetMode(true);
}

void CRenderSystem::OnRenderThreadFrame() {
    // The frame's tile request and label become the render side's.
    const u32 tiles = m_uTileRequest.load();
    m_uActiveTiles.store(tiles);
    {
        CScopedLock guard(m_labelLock);
        m_renderLabel = m_gameLabel;
    }
    // A tile request counts for one pass. With a request of 4 the active value is first 4; the
    // request is then cleared, and the active value becomes 1 with column and row at 0.
    if (tiles != 0) m_uTileRequest.store(0);
    // Held to the end of the pass, so a suspend or resume posted meanwhile waits for it, and the
    // default resources cannot be exchanged while a layer draws.
    CScopedLock guard(m_systemLock);
    ServeResume();
    m_bInFrame.store(1);
    m_bReleaseLists.store(1);
    if (tiles != 0) {
        m_uActiveTiles.store(1);
        m_uTileColumn.store(0);
        m_uTileRow.store(0);
    }
    CRenderContextHardware* immediate = m_pDevice ? m_pDevice->GetImmediateContext() : nullptr;
    if (immediate) {
        immediate->ResetState(0, 1);
        if (m_bLayersEnabled)
            m_frameDraw(*immediate);
    }
    if (m_bLayersEnabled) {
        if (CRenderSwapChain* primary = GetPrimarySwapChain())
            primary->Present();
        // A suspended pass draws nothing and is not counted.
        if (m_pDevice)
            m_pDevice->CountFrame();
    }
    m_bReleaseLists.store(0);
    if (tiles == 0) m_bInFrame.store(0);
    m_uPassWord.store(0);
    // The render lane's releases come after the frame has been drawn and presented. They run in
    // suspended passes too, so the queue does not build up.
    if (ResourceRegistry* r = ResourceRegistry::Get())
        r->UpdateLane(1);
    if (immediate && m_pDevice) {
        // The side is switched for the creation callbacks alone and put back before the next
        // frame.
        immediate->SetRecordingSide(2);
        m_pDevice->ProcessPendingCreations(*immediate);
        immediate->SetRecordingSide(0);
    }
    // Catches a suspend posted after the hand-off but before this pass took the lock. The frame is
    // presented by then, so finishing the GPU covers it as well.
    ServeSuspend();
    m_uFramePasses.fetch_add(1);
    // A second-screen change of the shell needs this thread off its context.
    DisplayHost::WaitForDisplayChange();
}

void CRenderSystem::OnRenderThreadLoopEnd() {
    if (CRenderContextHardware* immediate = m_pDevice ? m_pDevice->GetImmediateContext() : nullptr)
        immediate->ResetState(1, 1);
}

// --------------------------------------------------------- default resources

void CRenderSystem::CreateDefaultResources() {
    // Everything is built in local variables without the system lock, so frame passes go on
    // meanwhile. The finished set is moved into the members under the lock, and a pass sees either
    // the old set or the whole new one.
    CRenderDevice* device = m_pDevice.Get();
    // The screen-quad shaders, loaded now when the archive did not: the
    // records are held while the grids' input layout and the instances are
    // made from them.
    CFixedString<64> names[2];
    names[0].Format("Shaders/%s.vsl", "Sprite_Textured");
    names[1].Format("Shaders/%s.psl", "Sprite_Textured");
    Pointer<CAsset> records[2];
    for (u32 i = 0; i < 2; ++i)
        records[i] = AssetLookup::FindRecord(names[i].c_str(), true);
    Pointer<CCamera> cameras[2];
    for (u32 i = 0; i < 2; ++i) {
        cameras[i] = RenderResource::Create<CCamera>();
        cameras[i]->InitPerspective(device, 90.0f, 0.0f, 1.0f, 1.0f);
        // The second camera never takes part in tiled frames.
        if (i == 1)
            cameras[i]->SetTiledFrame(false);
        cameras[i]->SetProjectionType(CAMERA_IDENTITY);
    }
    CScreenQuads quads;
    u32 w = 0, h = 0;
    DisplayHost::GetFrameBufferDimensions(DisplayHost::GetMainScreenIndex(), w, h);
    // Sorted by size, so the quads do not depend on how the screen is turned: 1920 x 1080 and 1080
    // x 1920 both give 1080 and 1920.
    const f32 lo = f32(w < h ? w : h), hi = f32(w < h ? h : w);
    quads.Create(device, lo, hi);
    Pointer<CTexture> textures[2];
    for (u32 i = 0; i < 2; ++i) {
        // Texture 0 is opaque white and texture 1 transparent black, both 4 x 4 with four bytes a
        // texel.
        u8 pixels[64];
        for (u8& b : pixels)
            b = i == 0 ? 0xFF : 0x00;
        STextureLevel level{pixels, sizeof(pixels)};
        textures[i] = RenderResource::Create<CTexture>();
        textures[i]->Initialise(device, GL_RGBA8, 1, 4, 4, 1, RESOURCE_READ_ONLY | RESOURCE_SHADER_RESOURCE, 1, 1, 1,
                                0, &level, 0, 0, 1.0f);
    }
    Pointer<CShaderInstance> shaders[2];
    for (u32 i = 0; i < 2; ++i)
        CShaderInstance::Find(names[i].c_str(), shaders[i]);
    // The render thread's context uses what this one made.
    gl().Finish();
    // Frame passes read these under the system lock.
    CScopedLock guard(m_systemLock);
    for (u32 i = 0; i < 2; ++i) {
        m_apCameras[i] = cameras[i];
        m_apDefaultTextures[i] = textures[i];
        m_apQuadShaders[i] = shaders[i];
    }
    // A repeated call replaces the quads of the one before.
    m_quads.Release();
    m_quads = quads;
}

void CRenderSystem::DrawScreenQuad(CRenderContext& context, CShaderInstance* vertex, CShaderInstance* pixel,
                                   u32 flags) {
    // Before CreateDefaultResources has run the camera entries stay null, and they are passed on
    // like that.
    IBuffer* cameras[2] = {nullptr, nullptr};
    for (u32 i = 0; i < 2; ++i)
        if (m_apCameras[i])
            cameras[i] = m_apCameras[i]->GetConstantBuffer();
    // Read anew at each draw, so a turned screen is picked up through w > h without rebuilding the
    // quads.
    u32 w = 0, h = 0;
    DisplayHost::GetFrameBufferDimensions(DisplayHost::GetMainScreenIndex(), w, h);
    m_quads.Draw(context, vertex, pixel, flags, cameras, m_pDevice.Get(), DisplayHost::IsExternalDisplayActive(), w > h);
}

// The game side writes one label and the pass copies it to the other when it begins, so the render
// side keeps the label of the frame it is drawing. Null counts as empty text.
void CRenderSystem::SetFrameLabel(const char* label) {
    CScopedLock guard(m_labelLock);
    m_gameLabel = label ? label : "";
}

// Returns a copy, which stays whole when the next pass replaces the label.
CFixedString<260> CRenderSystem::GetRenderFrameLabel() {
    CScopedLock guard(m_labelLock);
    return m_renderLabel;
}

void CRenderSystem::OnRenderThreadExit() {
    {
        CScopedLock guard(m_systemLock);
        // No further pass will serve a pending suspend, so it is done here; otherwise its counter
        // would stay raised.
        ServeSuspend();
        m_quads.Release();
        m_apCameras[0].Reset();
        m_apCameras[1].Reset();
        m_apDefaultTextures[0].Reset();
        m_apDefaultTextures[1].Reset();
        m_apQuadShaders[0].Reset();
        m_apQuadShaders[1].Reset();
    }
    for (auto& c : m_swapChains)
        c->ReleaseGpuObjects();
    {
        CScopedLock guard(m_targetLock);
        m_targets.clear();
        m_targetNames.clear();
    }
    m_swapChains.clear();
    if (m_pLayerManager) {
        m_pLayerManager->ReleaseGpuObjects();
        m_pLayerManager.Reset();
    }
    if (m_pDevice)
        m_pDevice->Shutdown();
    CRenderDevice::SetCurrent(nullptr);
    m_pDevice.Reset();
    // The references dropped above can leave final releases in the render lane. They have to run
    // here, while the GL context is still current.
    if (ResourceRegistry* r = ResourceRegistry::Get())
        r->UpdateLane(1);
    gl().Finish();
    DisplayHost::ReleaseGLContext();
}

// The text belongs to the target list and the lock ends with the call, so use or copy it before
// targets are added or cleared.
const char* CRenderSystem::FindTargetName(u32 hash) {
    CScopedLock guard(m_targetLock);
    for (size_t i = 0; i < m_targets.size(); ++i)
        if (m_targets[i]->GetNameHash() == hash)
            return m_targetNames[i].c_str();
    return nullptr;
}

CRenderSystemDevice::SLayerSlot::SLayerSlot() = default;
CRenderSystemDevice::SLayerSlot::~SLayerSlot() = default;

// Registered before any start, so OnHandOff takes part from the first hand-off.
CRenderSystemDevice::CRenderSystemDevice() : m_pPass(new CFramePass()) {
    m_system.AddFrameCallback(Delegate<void()>(this, &CRenderSystemDevice::OnHandOff));
}

// The callback is removed last because the final hand-off depends on it to detach the draw. The
// pass is deleted once the render thread can no longer call into it.
CRenderSystemDevice::~CRenderSystemDevice() {
    FinalHandOff();
    StopRenderThread();
    m_system.RemoveFrameCallback(Delegate<void()>(this, &CRenderSystemDevice::OnHandOff));
    delete m_pPass;
}

void CRenderSystemDevice::OnHandOff() {
    // The render thread is idle here.
    if (m_bDetachDraw)
        m_system.SetFrameDraw(Delegate<void(CRenderContextHardware&)>());
}

// The first call makes two hand-offs: one whose callback clears the frame draw, then the one
// inside RequestStop. Later calls change nothing, and neither does a call on a system that was not
// started.
void CRenderSystemDevice::FinalHandOff() {
    if (!m_bDetachDraw) {
        m_bDetachDraw = true;
        m_system.WaitForRenderThread();
    }
    m_system.RequestStop();
}

void CRenderSystemDevice::StartRenderThread(const SRenderConfig& config, IAllocPool* gpuHeap) {
    // Left set, it would make the next hand-off clear the newly installed draw.
    m_bDetachDraw = false;
    m_system.StartRenderThread(&config, gpuHeap);
    // The pass takes the system's frame draw before the first hand-off.
    if (m_system.GetDevice() && !CFramePass::Get())
        m_pPass->Install(m_system);
}

// The draw is detached and the last frame handed over before the layers and the pass are let go.
// The render thread's exit comes after that, while the system still exists.
void CRenderSystemDevice::StopRenderThread() {
    FinalHandOff();
    ReleaseDeviceLayers();
    m_pPass->Uninstall();
    m_system.StopRenderThread();
}

// Gives back a layer object in every case. Without a layer manager, with the slots full, or when
// the manager refuses, that object has no slot, and submitting it does nothing.
Pointer<CDeviceLayer> CRenderSystemDevice::AddLayer(const char* name, const Pointer<CRenderTarget>& colour,
                                                    const Pointer<CRenderTarget>& depth,
                                                    const Delegate<void()>& draw) {
    Pointer<CDeviceLayer> layer(new CDeviceLayer(this, name, colour, depth, draw));
    CRenderLayerManager* manager = m_pPass->GetLayerManager();
    CScopedLock guard(m_slotLock);
    if (!manager || m_uSlotCount >= kMaxDeviceLayers)
        return layer;
    Pointer<CTexture> c = colour ? m_system.FindRenderTargetByHash(colour->GetHash()) : Pointer<CTexture>();
    Pointer<CTexture> d = depth ? m_system.FindRenderTargetByHash(depth->GetHash()) : Pointer<CTexture>();
    // The slot number goes to the layer's draw callback, so it must be the index stored below. The
    // count rises only on success, which leaves a refused slot for the next layer.
    const u32 slot = m_uSlotCount;
    Pointer<CRenderLayer> real = manager->AddLayer(
        name, c.Get(), d.Get(), 0, 0, CRenderLayer::DrawCallback(this, &CRenderSystemDevice::DrawDeviceLayer), slot);
    if (!real)
        return layer;
    m_aSlots[slot].device = layer;
    m_aSlots[slot].layer = real;
    ++m_uSlotCount;
    return layer;
}

// The reference is taken under the slot lock and Submit runs after it, so the lock is not held
// during the submission.
void CRenderSystemDevice::SubmitLayer(CDeviceLayer* layer) {
    Pointer<CRenderLayer> real;
    {
        CScopedLock guard(m_slotLock);
        for (u32 i = 0; i < m_uSlotCount; ++i)
            if (m_aSlots[i].device.Get() == layer)
                real = m_aSlots[i].layer;
    }
    if (real)
        real->Submit();
}

// A slot released in the meantime fails the range test and draws nothing. The draw itself runs
// outside the lock and may add or submit layers.
void CRenderSystemDevice::DrawDeviceLayer(CRenderContext&, u32 slot) {
    Pointer<CDeviceLayer> layer;
    {
        CScopedLock guard(m_slotLock);
        if (slot < m_uSlotCount)
            layer = m_aSlots[slot].device;
    }
    if (layer)
        layer->Draw();
}

void CRenderSystemDevice::ReleaseDeviceLayers() {
    CScopedLock guard(m_slotLock);
    for (u32 i = 0; i < m_uSlotCount; ++i) {
        m_aSlots[i].layer.Reset();
        m_aSlots[i].device.Reset();
    }
    m_uSlotCount = 0;
}

// Makes a new object at each call, with the size and format read at that moment. Target and name
// come from two separate locked searches, so both results are tested.
Pointer<CRenderTarget> CRenderSystemDevice::FindRenderTargetByHash(u32 hash) {
    Pointer<CTexture> t = m_system.FindRenderTargetByHash(hash);
    const char* name = m_system.FindTargetName(hash);
    if (!t || !name)
        return Pointer<CRenderTarget>();
    return Pointer<CRenderTarget>(new CRenderTarget(name, t->GetWidth(), t->GetHeight(), t->GetFormat()));
}

// The caller takes over the new object. Where there is no display host a headless device is made
// instead, so callers need no null case for that.
IRenderDevice* RenderSystem::CreateDevice() {
    if (DisplayHost::IsPresent())
        return new CRenderSystemDevice();
    return new CHeadlessRenderDevice();
}
