/*
 * Holds the process-wide device pointer, the screen gamma hand-over and a headless device with its
 * own render thread. The Game Loop collects layers with SubmitLayer; WaitForRenderThread then
 * waits for the previous frame, flips the double buffers and hands the new layers over by raising
 * m_uHanded. Display ticks or a timeout wake RenderLoop, whose RenderOneFrame draws the layers and
 * raises m_uRendered. m_frameMutex guards the handed frame and m_wakeMutex the wake flag.
 */
#include "render/render_device.h"

#include "core/commit/context_table.h"
#include "core/hash/hash_name.h"
#include "render/config/render_config.h"
#include "core/resource/resource_registry.h"

#include <cerrno>
#include <time.h>

namespace {
std::atomic<IRenderDevice*> g_pDevice{nullptr};

// Carries whole seconds out of the nanoseconds, since a timed wait refuses tv_nsec of 1000000000
// or more. Adding 5 us to 999999000 ns gives 1000004000, stored as one more second and 4000 ns.
void AddMicroseconds(timespec& t, u64 us) {
    const u64 ns = u64(t.tv_nsec) + us * 1000;
    t.tv_sec += time_t(ns / 1000000000ull);
    t.tv_nsec = long(ns % 1000000000ull);
}
}  // namespace

// The acquire load pairs with the release store in Set, so a thread that gets the pointer also
// sees the writes made to the device before it was published.
IRenderDevice* RenderDevice::Get() { return g_pDevice.load(std::memory_order_acquire); }
void RenderDevice::Set(IRenderDevice* device) { g_pDevice.store(device, std::memory_order_release); }

void IRenderDevice::SetScreenGamma(f32 gamma) {
    std::lock_guard<std::mutex> hold(m_gammaLock);
    m_afScreenGamma[m_uGammaSlot] = gamma;
    m_bGammaChanged = true;
    // Writes made before the next TakeScreenGamma share one queue entry: three calls in a row
    // raise the count by one, and only the last value is taken.
    if (!m_bGammaQueued) {
        m_bGammaQueued = true;
        ++m_uGammaQueueCount;
    }
}

f32 IRenderDevice::GetScreenGamma() const {
    std::lock_guard<std::mutex> hold(m_gammaLock);
    return m_afScreenGamma[m_uGammaSlot];
}

bool IRenderDevice::IsScreenGammaChanged() const {
    std::lock_guard<std::mutex> hold(m_gammaLock);
    return m_bGammaChanged;
}

u32 IRenderDevice::GetScreenGammaQueueCount() const {
    std::lock_guard<std::mutex> hold(m_gammaLock);
    return m_uGammaQueueCount;
}

bool IRenderDevice::TakeScreenGamma(f32* out) {
    std::lock_guard<std::mutex> hold(m_gammaLock);
    // With nothing queued, out is left as it was.
    if (!m_bGammaQueued) return false;
    // The render side reads the written slot; later writes go to the other.
    if (out) *out = m_afScreenGamma[m_uGammaSlot];
    // The value is copied across before the slots switch, so GetScreenGamma keeps answering the
    // current gamma until the next write.
    m_afScreenGamma[m_uGammaSlot ^ 1u] = m_afScreenGamma[m_uGammaSlot];
    m_uGammaSlot ^= 1u;
    m_bGammaQueued = false;
    m_bGammaChanged = false;
    return true;
}

u32 CRenderTarget::HashOf(const char* name) { return HashName(name).Value(); }

void CDeviceLayer::Submit() {
    if (m_pDevice) m_pDevice->SubmitLayer(this);
}

// Carries one double-buffered setting into the commit table. m_bQueued records that the table has
// been given this object, so it is added once and must be taken out before it is deleted.
class CHeadlessRenderDevice::CFirstContext final : public ICommitManager {
public:
    void Commit(ContextTable& table) override { m_value.Commit(table); }
    CommitValue<u32> m_value{0};
    u32 m_uChanges = 0;
    bool m_bQueued = false;
};

CHeadlessRenderDevice::CHeadlessRenderDevice() : m_pContext(new CFirstContext()) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // RenderLoop computes its deadline from CLOCK_MONOTONIC, so m_wakeCond must measure by the
    // same clock. m_frameCond is only waited on without a deadline and needs no such setting.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_mutex_init(&m_wakeMutex, nullptr);
    pthread_cond_init(&m_wakeCond, &attr);
    pthread_mutex_init(&m_frameMutex, nullptr);
    pthread_cond_init(&m_frameCond, nullptr);
    pthread_condattr_destroy(&attr);
}

CHeadlessRenderDevice::~CHeadlessRenderDevice() {
    // The thread goes first, because it uses the context, layers and locks released below.
    StopRenderThread();
    if (m_pContext->m_bQueued) {
        // The render thread never ran to take the context out again.
        if (ContextTable* table = ContextTable::Get()) {
            table->QueueRemove(m_pContext);
            // The queued removal has to be carried out before the delete, or the table would keep
            // a dangling pointer.
            table->Flush();
        }
    }
    delete m_pContext;
    for (Pointer<CDeviceLayer>& layer : m_apHanded) layer.Reset();
    for (Pointer<CRenderTarget>& target : m_aTargets) target.Reset();
    pthread_cond_destroy(&m_frameCond);
    pthread_mutex_destroy(&m_frameMutex);
    pthread_cond_destroy(&m_wakeCond);
    pthread_mutex_destroy(&m_wakeMutex);
}

u32 CHeadlessRenderDevice::GetContextSettingFront() const { return m_pContext->m_value.Front(); }
u32 CHeadlessRenderDevice::GetContextSettingChanges() const { return m_pContext->m_uChanges; }

void CHeadlessRenderDevice::AddTarget(const char* name, u32 width, u32 height, u32 format) {
    // Targets beyond kMaxTargets and those without a name are dropped silently.
    if (m_uTargetCount >= kMaxTargets || !name || !*name) return;
    m_aTargets[m_uTargetCount++] = Pointer<CRenderTarget>(new CRenderTarget(name, width, height, format));
}

void CHeadlessRenderDevice::StartRenderThread(const SRenderConfig& config, IAllocPool* gpuHeap) {
    if (m_bRunning.load()) return;
    m_pGpuHeap = gpuHeap;
    for (const SSwapChainDesc& s : config.m_swapChains)
        AddTarget(s.m_surface.m_name.c_str(), s.m_surface.m_uWidth, s.m_surface.m_uHeight, s.m_surface.m_uFormat);
    for (const STextureDesc& t : config.m_textures) AddTarget(t.m_name.c_str(), t.m_uWidth, t.m_uHeight, t.m_uFormat);
    // The starting thread owns lane 0; the render thread claims lane 1 for itself in RenderLoop.
    ResourceRegistry::Instance().SetLaneOwner(0, Thread::GetCurrentId());
    m_bQuit.store(false);
    // RenderLoop sets m_bRunning before it signals, so the device counts as running once Wait
    // returns. The semaphore lives on this stack, hence the pointer is cleared before returning.
    CSemaphore started(0);
    m_pStarted = &started;
    // A thread that could not be made never signals; frames count as done.
    if (m_thread.Start()) started.Wait();
    m_pStarted = nullptr;
    ::RenderThread::SetControl(this);
}

void CHeadlessRenderDevice::StopRenderThread() {
    if (m_thread.GetState() == CThread::STATE_CREATED) return;
    ::RenderThread::SetControl(nullptr);
    // Set before the wake: a loop driven by the display waits without a timeout, and once woken it
    // must find the flag.
    m_bQuit.store(true);
    Wake();
    m_thread.Stop();
}

Pointer<CRenderTarget> CHeadlessRenderDevice::FindRenderTargetByHash(u32 hash) {
    for (u32 i = 0; i < m_uTargetCount; ++i)
        if (m_aTargets[i]->GetHash() == hash) return m_aTargets[i];
    return Pointer<CRenderTarget>();
}

void CHeadlessRenderDevice::SubmitLayer(CDeviceLayer* layer) {
    // The frame being built belongs to the Game Loop alone.
    if (m_uBuilding < kMaxLayersPerFrame) m_apBuilding[m_uBuilding++] = layer;
}

// Keeps at most one frame in flight: with 5 handed and 4 drawn it waits for the fifth before
// handing the sixth.
void CHeadlessRenderDevice::WaitForRenderThread() {
    pthread_mutex_lock(&m_frameMutex);
    while (m_bRunning.load() && m_uRendered.load() < m_uHanded.load()) pthread_cond_wait(&m_frameCond, &m_frameMutex);
    const bool running = m_bRunning.load();
    pthread_mutex_unlock(&m_frameMutex);
    // The double buffers flip here, with the last frame drawn and the next
    // one built: flipping on the render thread would race the game thread's
    // recording. No frame is handed until the flip is done.
    if (running)
        if (ContextTable* table = ContextTable::Get()) table->Flush();
    pthread_mutex_lock(&m_frameMutex);
    // Slots past the new count are set to null, so layers of a longer earlier frame are not kept
    // there.
    for (u32 i = 0; i < kMaxLayersPerFrame; ++i) m_apHanded[i] = i < m_uBuilding ? m_apBuilding[i] : nullptr;
    m_uHandedLayers = m_uBuilding;
    // Raised under the same lock that guards the layer list, so RenderOneFrame sees the count and
    // its layers together.
    m_uHanded.fetch_add(1);
    // Without a render thread nobody takes the frame: it counts as done.
    if (!m_bRunning.load()) m_uRendered.store(m_uHanded.load());
    pthread_mutex_unlock(&m_frameMutex);
    m_uBuilding = 0;
}

// Waits for the frame before and hands over the last one, without waiting for that last one to be
// drawn.
void CHeadlessRenderDevice::FinalHandOff() { WaitForRenderThread(); }

void CHeadlessRenderDevice::WriteContextSetting(u32 value, u32 transaction) {
    m_pContext->m_value.Write(value, transaction);
    ++m_pContext->m_uChanges;
    // If there is no table yet the flag stays false, and the next write tries again.
    if (!m_pContext->m_bQueued) {
        if (ContextTable* table = ContextTable::Get()) {
            table->QueueAdd(m_pContext);
            m_pContext->m_bQueued = true;
        }
    }
}

void CHeadlessRenderDevice::Wake() {
    pthread_mutex_lock(&m_wakeMutex);
    // The flag keeps a wake that comes while the thread is drawing, as RenderLoop tests it before
    // waiting. Several wakes before that merge into one.
    if (!m_bWake) {
        m_bWake = true;
        pthread_cond_broadcast(&m_wakeCond);
    }
    pthread_mutex_unlock(&m_wakeMutex);
}

void CHeadlessRenderDevice::OnDisplayLinkTick() {
    if (!m_bRunning.load()) return;
    m_bDisplayDriven.store(true);
    // At most two frames can be pending; further ticks are ignored and leave the toggle alone.
    if (m_iPendingFrames.load() > 1) return;
    // Every second accepted tick asks for a frame: the first only sets the toggle, the second adds
    // a frame and clears it, so 60 ticks give 30 frames.
    if (!m_bTickToggle) {
        m_bTickToggle = true;
        return;
    }
    m_iPendingFrames.fetch_add(1);
    Wake();
    m_bTickToggle = false;
}

void CHeadlessRenderDevice::SetPaused(bool paused) {
    m_bPaused.store(paused);
    Wake();
}

void CHeadlessRenderDevice::RenderOneFrame() {
    ResourceRegistry* resources = ResourceRegistry::Get();
    if (resources) resources->UpdateLane(1);
    // These references keep the layers alive while they are drawn outside the lock.
    Pointer<CDeviceLayer> layers[kMaxLayersPerFrame];
    u32 count = 0;
    bool frame = false;
    pthread_mutex_lock(&m_frameMutex);
    if (m_uRendered.load() < m_uHanded.load()) {
        frame = true;
        for (u32 i = 0; i < m_uHandedLayers; ++i) layers[i] = m_apHanded[i];
        count = m_uHandedLayers;
    }
    pthread_mutex_unlock(&m_frameMutex);
    for (u32 i = 0; i < count; ++i) layers[i]->Draw();
    if (resources) resources->RunPostBatchCallbacks();
    // Counted only after the drawing and the callbacks, because the Game Loop may flip the buffers
    // as soon as it sees the count. A refresh without a handed frame counts nothing.
    if (frame) {
        pthread_mutex_lock(&m_frameMutex);
        m_uRendered.fetch_add(1);
        pthread_cond_broadcast(&m_frameCond);
        pthread_mutex_unlock(&m_frameMutex);
    }
}

void CHeadlessRenderDevice::RenderLoop() {
    ResourceRegistry::Instance().SetLaneOwner(1, Thread::GetCurrentId());
    m_bRunning.store(true);
    m_pStarted->Signal();
    for (;;) {
        pthread_mutex_lock(&m_wakeMutex);
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        // Set once per round, so a spurious wake-up does not push the deadline back.
        AddMicroseconds(deadline, kSelfTickMicroseconds);
        while (!m_bWake && !m_bQuit.load()) {
            if (m_bDisplayDriven.load()) {
                pthread_cond_wait(&m_wakeCond, &m_wakeMutex);
            } else if (pthread_cond_timedwait(&m_wakeCond, &m_wakeMutex, &deadline) == ETIMEDOUT) {
                break;  // no display drives us: this is our own refresh
            }
        }
        m_bWake = false;
        pthread_mutex_unlock(&m_wakeMutex);
        // Tested before the pause, so a paused device can still be stopped.
        if (m_bQuit.load()) break;
        // A frame handed over during a pause stays undrawn, and the Game Loop waits in
        // WaitForRenderThread until drawing resumes.
        if (m_bPaused.load()) continue;
        RenderOneFrame();
        // The count may already be 0, since rounds started by the timeout or by SetPaused add no
        // pending frame.
        if (m_iPendingFrames.load() > 0) m_iPendingFrames.fetch_sub(1);
    }
    // The last flush takes the context out of the commit registry; a Game
    // Loop waiting for a frame is let go.
    if (ContextTable* table = ContextTable::Get()) {
        if (m_pContext->m_bQueued) {
            table->QueueRemove(m_pContext);
            m_pContext->m_bQueued = false;
        }
        table->Flush();
    }
    if (ResourceRegistry* resources = ResourceRegistry::Get()) resources->UpdateLane(1);
    pthread_mutex_lock(&m_frameMutex);
    // Changed under the mutex the waiter holds while testing, so the broadcast cannot fall between
    // its test and its wait.
    m_bRunning.store(false);
    m_uRendered.store(m_uHanded.load());
    pthread_cond_broadcast(&m_frameCond);
    pthread_mutex_unlock(&m_frameMutex);
}
