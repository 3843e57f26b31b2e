#pragma once
// What the engine asks of rendering: layers that submit themselves to the
// frame being built, and a device that takes each finished frame from the
// Game Loop at the render thread's pace. CRenderSystemDevice
// (render/system/render_system.h) is the real device; CHeadlessRenderDevice
// below, which start-up makes when there is no shell, is the least one: a
// render thread that draws nothing but consumes every frame (the render lane
// of the resource registry, the commit registry's flush, the post-batch
// callbacks).
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/thread.h"
#include "render/render_thread.h"

#include <atomic>
#include <mutex>
#include <pthread.h>

class IAllocPool;
class SRenderConfig;

class IRenderable {
public:
    virtual ~IRenderable() = default;
    // Adds this layer to the frame being built.
    virtual void Submit() = 0;
};

// A render target the device made from the render configuration.
class CRenderTarget : public CRefCounted {
public:
    CRenderTarget(const char* name, u32 width, u32 height, u32 format)
        : m_name(name), m_uHash(HashOf(name)), m_uWidth(width), m_uHeight(height), m_uFormat(format) {}
    const char* GetName() const { return m_name.c_str(); }
    u32 GetHash() const { return m_uHash; }
    u32 GetWidth() const { return m_uWidth; }
    u32 GetHeight() const { return m_uHeight; }
    u32 GetFormat() const { return m_uFormat; }
    static u32 HashOf(const char* name);

private:
    CFixedString<32> m_name;
    u32 m_uHash, m_uWidth, m_uHeight, m_uFormat;
};

class IRenderDevice;

// A named layer drawn into its targets by its delegate on the render thread.
class CDeviceLayer final : public IRenderable, public CRefCounted {
public:
    CDeviceLayer(IRenderDevice* device, const char* name, const Pointer<CRenderTarget>& colour,
                 const Pointer<CRenderTarget>& depth, const Delegate<void()>& draw)
        : m_pDevice(device), m_name(name), m_colour(colour), m_depth(depth), m_draw(draw) {}
    void Submit() override;
    void Draw() {
        m_draw();
        m_uDrawn.fetch_add(1);
    }
    const char* GetName() const { return m_name.c_str(); }
    CRenderTarget* GetColourTarget() const { return m_colour.Get(); }
    CRenderTarget* GetDepthTarget() const { return m_depth.Get(); }
    u64 TimesDrawn() const { return m_uDrawn.load(); }

private:
    IRenderDevice* m_pDevice;
    CFixedString<32> m_name;
    Pointer<CRenderTarget> m_colour, m_depth;
    Delegate<void()> m_draw;
    std::atomic<u64> m_uDrawn{0};
};

class IRenderDevice {
public:
    virtual ~IRenderDevice() = default;
    // Blocks until the render thread can take a new frame, then hands the
    // frame over.
    virtual void WaitForRenderThread() = 0;
    // Counts one more frame and hands it over; shutdown calls it once.
    virtual void FinalHandOff() = 0;
    // Whether the device asks the loop to stop.
    virtual bool IsStopRequested() const = 0;

    // Start-up's calls; a device without a thread of its own ignores them.
    // Starts the render thread and returns once it runs; the calling thread
    // becomes the owner of the resource registry's lane 0.
    virtual void StartRenderThread(const SRenderConfig& /*config*/, IAllocPool* /*gpuHeap*/) {}
    virtual void StopRenderThread() {}
    // The system's error when the render thread could not be made (the
    // start then returned at once), 0 otherwise.
    virtual int GetRenderThreadStartError() const { return 0; }
    virtual ThreadId GetRenderThreadId() const { return 0; }
    // The callback record; start-up binds it, shutdown clears it.
    virtual void SetCallback(const Delegate<void()>& callback) { (void)callback; }
    // Set-up once the engine archive has loaded.
    virtual void OnEngineArchiveLoaded() {}
    virtual Pointer<CRenderTarget> FindRenderTargetByHash(u32 /*hash*/) { return Pointer<CRenderTarget>(); }
    virtual Pointer<CDeviceLayer> AddLayer(const char* name, const Pointer<CRenderTarget>& colour,
                                           const Pointer<CRenderTarget>& depth, const Delegate<void()>& draw) {
        return Pointer<CDeviceLayer>(new CDeviceLayer(this, name, colour, depth, draw));
    }
    // Called by a layer's Submit.
    virtual void SubmitLayer(CDeviceLayer* /*layer*/) {}
    // Writes a setting of the first render context under a transaction; it
    // publishes at the render side's next flush.
    virtual void WriteContextSetting(u32 /*value*/, u32 /*transaction*/) {}

    // The screen gamma: written into the current slot, marked changed and
    // queued for the render thread once until the render side takes it.
    void SetScreenGamma(f32 gamma);
    f32 GetScreenGamma() const;
    bool IsScreenGammaChanged() const;
    // How many times the parameter was queued since the device was made.
    u32 GetScreenGammaQueueCount() const;
    // The render side: the queued gamma into out; false when none is queued.
    bool TakeScreenGamma(f32* out);

private:
    mutable std::mutex m_gammaLock;
    f32 m_afScreenGamma[2] = {1.0f, 1.0f};
    u32 m_uGammaSlot = 0;
    bool m_bGammaChanged = false;
    bool m_bGammaQueued = false;
    u32 m_uGammaQueueCount = 0;
};

namespace RenderDevice {
// The global render-device pointer; null when there is no device.
IRenderDevice* Get();
void Set(IRenderDevice* device);
}  // namespace RenderDevice

class CHeadlessRenderDevice final : public IRenderDevice, public IRenderThreadControl {
public:
    static constexpr u32 kMaxTargets = 16;
    static constexpr u32 kMaxLayersPerFrame = 8;
    // Without display-link ticks the render thread paces itself at 60 Hz.
    static constexpr u32 kSelfTickMicroseconds = 16667;

    CHeadlessRenderDevice();
    ~CHeadlessRenderDevice() override;

    void WaitForRenderThread() override;
    void FinalHandOff() override;
    bool IsStopRequested() const override { return false; }

    void StartRenderThread(const SRenderConfig& config, IAllocPool* gpuHeap) override;
    void StopRenderThread() override;
    int GetRenderThreadStartError() const override { return m_thread.GetStartError(); }
    ThreadId GetRenderThreadId() const override { return m_thread.GetThreadId(); }
    void SetCallback(const Delegate<void()>& callback) override { m_callback = callback; }
    void OnEngineArchiveLoaded() override { m_bArchiveSetUp = true; }
    Pointer<CRenderTarget> FindRenderTargetByHash(u32 hash) override;
    void SubmitLayer(CDeviceLayer* layer) override;
    void WriteContextSetting(u32 value, u32 transaction) override;

    // The shell's display refresh (installed while the render thread runs):
    // every second one wakes the render thread while at most one frame is
    // pending.
    void OnDisplayLinkTick() override;
    void SetPaused(bool paused) override;

    bool IsRenderThreadRunning() const { return m_bRunning.load(); }
    bool IsArchiveSetUp() const { return m_bArchiveSetUp; }
    u64 FramesHandedOver() const { return m_uHanded.load(); }
    u64 FramesRendered() const { return m_uRendered.load(); }
    u32 GetTargetCount() const { return m_uTargetCount; }
    u32 GetContextSettingFront() const;
    u32 GetContextSettingChanges() const;
    const Delegate<void()>& GetCallback() const { return m_callback; }

private:
    class RenderThread final : public CThread {
    public:
        explicit RenderThread(CHeadlessRenderDevice* device) : CThread("RenderThread"), m_pDevice(device) {}
        ~RenderThread() override { Stop(); }
        void Run() override { m_pDevice->RenderLoop(); }

    private:
        CHeadlessRenderDevice* m_pDevice;
    };
    // The first render context: one double-buffered setting, published by
    // the commit registry's flush.
    class CFirstContext;

    void RenderLoop();
    void RenderOneFrame();
    void Wake();
    void AddTarget(const char* name, u32 width, u32 height, u32 format);

    RenderThread m_thread{this};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bQuit{false};
    Delegate<void()> m_callback;
    bool m_bArchiveSetUp = false;
    IAllocPool* m_pGpuHeap = nullptr;

    Pointer<CRenderTarget> m_aTargets[kMaxTargets];
    u32 m_uTargetCount = 0;

    // Wake of the render thread.
    pthread_mutex_t m_wakeMutex;
    pthread_cond_t m_wakeCond;
    bool m_bWake = false;
    std::atomic<bool> m_bPaused{false};
    std::atomic<bool> m_bDisplayDriven{false};
    std::atomic<i32> m_iPendingFrames{0};
    bool m_bTickToggle = false;

    // Frames: the Game Loop hands one over once the previous one rendered.
    pthread_mutex_t m_frameMutex;
    pthread_cond_t m_frameCond;
    std::atomic<u64> m_uHanded{0};
    std::atomic<u64> m_uRendered{0};
    CDeviceLayer* m_apBuilding[kMaxLayersPerFrame] = {};
    u32 m_uBuilding = 0;
    Pointer<CDeviceLayer> m_apHanded[kMaxLayersPerFrame];
    u32 m_uHandedLayers = 0;

    CFirstContext* m_pContext;
    CSemaphore* m_pStarted = nullptr;  // set while StartRenderThread waits
};
