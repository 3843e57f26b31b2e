#pragma once
// The render system: owns the render thread and hands it one frame after
// another from the Game Loop. Each hand-off waits for the previous frame
// pass, flips every double-buffered object while the render thread is idle
// and wakes it for the frame just handed over. CRenderSystemDevice is the
// render device the Application drives over it.
#include "core/base/delegate.h"
#include "core/memory/alloc_pool.h"
#include "core/ref/ref_counted.h"
#include "render/config/render_config.h"
#include "render/layer/render_layer.h"
#include "core/thread/thread.h"
#include "render/render_device.h"
#include "render/render_thread.h"
#include "render/sprite/screen_quad.h"

#include <atomic>
#include <vector>

class CRenderDevice;
class CRenderSwapChain;
class CRenderTarget;
class CRenderContextHardware;
class CTexture;
class CRenderSystem;
class CFramePass;
class CRenderLayer;
class CRenderContext;
class CCamera;
class CShaderInstance;

class CRenderSystem final : public IRenderThreadControl {
public:
    CRenderSystem();
    ~CRenderSystem() override;

    // The process's render system (null when none).
    static CRenderSystem* Get();

    // Copies the configuration (may be null), starts "RenderThread" and
    // returns once it has made the device, the swap chains and the
    // configured targets. The heap is not used.
    void StartRenderThread(const SRenderConfig* config, IAllocPool* heap);
    // The system's error when "RenderThread" could not be made (the start
    // then returned at once, nothing started), 0 otherwise.
    int GetStartError() const { return m_thread.GetStartError(); }
    // The frame hand-off.
    void WaitForRenderThread();
    u32 GetStatus() const { return 0; }
    // Once the engine archive is loaded (its sprite shaders with it), on a
    // thread with a GL context shared with the render thread's: the two
    // default cameras, the screen-quad grids and their input layout, the
    // two 4 x 4 default textures and the screen-quad shader instances.
    void CreateDefaultResources();
    // Render thread: a full-screen quad (EScreenQuadFlags) with the given
    // shader instances; nothing before the default resources exist.
    void DrawScreenQuad(CRenderContext& context, CShaderInstance* vertex, CShaderInstance* pixel, u32 flags);
    // The default cameras (0, 1), textures (0 opaque white, 1 transparent
    // black) and screen-quad shader instances (0 vertex, 1 pixel), or null.
    CCamera* GetDefaultCamera(u32 i) const { return i < 2 ? m_apCameras[i].Get() : nullptr; }
    CTexture* GetDefaultTexture(u32 i) const { return i < 2 ? m_apDefaultTextures[i].Get() : nullptr; }
    CShaderInstance* GetScreenQuadShader(u32 i) const { return i < 2 ? m_apQuadShaders[i].Get() : nullptr; }
    bool HasScreenQuads() const { return m_quads.IsCreated(); }
    // The grids' vertex and triangle counts.
    static constexpr u32 kScreenQuadVertexCount = kScreenGridVertices;
    static constexpr u32 kScreenQuadTriangleCount = 48;
    void RequestStop();
    void StopRenderThread();

    // The shell's display link and pause switch.
    void OnDisplayLinkTick() override;
    void SetPaused(bool paused) override;

    Pointer<CTexture> FindRenderTarget(const char* name);
    Pointer<CTexture> FindRenderTargetByHash(u32 hash);
    void AddFrameCallback(const Delegate<void()>& callback);
    void RemoveFrameCallback(const Delegate<void()>& callback);
    u32 GetFrameCallbackCount();

    // Suspend and resume requests of the shell.
    void OnGameSuspended(u32* counter);
    void OnGameResuming(u32* record);
    void OnDisplayChanged();

    // The layer pass of each frame: runs on the render thread with the
    // device's immediate context, before the primary swap chain presents.
    // Taken under the system lock, which the render thread holds for the
    // whole frame pass: once this returns, the old delegate is not running
    // and is not called again.
    void SetFrameDraw(const Delegate<void(CRenderContextHardware&)>& draw) {
        CScopedLock guard(m_systemLock);
        m_frameDraw = draw;
    }

    CRenderDevice* GetDevice() const;
    // Made by the render thread at its start (null before and after the
    // thread ran); released there at its exit.
    CRenderLayerManager* GetLayerManager() const;
    CRenderSwapChain* GetPrimarySwapChain();
    u32 GetHandOffCount() const { return m_uHandOffs.load(); }
    u32 GetFramePassCount() const { return m_uFramePasses.load(); }
    f32 GetGameFrameTime() const { return m_fGameFrameTime; }
    ThreadId GetRenderThreadId() const { return m_thread.GetThreadId(); }
    bool IsLayerManagerEnabled() const { return m_bLayersEnabled; }
    // How often a suspend waited for the GPU (on the render thread).
    u32 GetSuspendGpuWaitCount() const { return m_uGpuWaits.load(); }
    // Held by the render thread through each frame pass: a holder keeps the
    // next pass from starting (recursive).
    CMutex& GetSystemLock() { return m_systemLock; }
    // The configured name whose hash this is, or null.
    const char* FindTargetName(u32 hash);

    // A label for the frame being built (game side); the render thread
    // takes it over at the start of the frame's pass.
    void SetFrameLabel(const char* label);
    CFixedString<260> GetRenderFrameLabel();
    // A tiled-frame request for the cameras (0: an ordinary frame); the
    // next frame pass takes it over as its active tile count.
    void SetTileRequest(u32 tiles) { m_uTileRequest.store(tiles); }
    u32 GetTileRequest() const { return m_uTileRequest.load(); }
    u32 GetActiveTileCount() const { return m_uActiveTiles.load(); }
    u32 GetTileColumn() const { return m_uTileColumn.load(); }
    u32 GetTileRow() const { return m_uTileRow.load(); }
    // Set by every frame pass for the code it runs: inside a pass, and
    // whether the layer lists are released at its end.
    bool IsInFrame() const { return m_bInFrame.load() != 0; }
    bool IsReleasingLists() const { return m_bReleaseLists.load() != 0; }
    // A word for the code a pass runs; every frame pass clears it.
    void SetPassWord(u32 word) { m_uPassWord.store(word); }
    u32 GetPassWord() const { return m_uPassWord.load(); }

private:
    void OnRenderThreadStart();
    void OnRenderThreadFrame();
    void OnRenderThreadLoopEnd();
    void OnRenderThreadExit();
    void AccountGameFrame();
    void ServeResume();
    void ServeSuspend();
    void FinishGpu();
    void EventSuspended(u32, u32, u32, uptr value);
    void EventResuming(u32, u32, u32, uptr value);
    void EventDisplayChanged(u32, u32, u32, uptr);
    void Subscribe(bool on);
    void AddTarget(CTexture* target, const char* name);

    CMutex m_systemLock;
    CMutex m_callbackLock;
    std::vector<Delegate<void()>> m_callbacks;
    // The callback the hand-off is calling; -1 outside the hand-off.
    i64 m_iCallbackAt = -1;
    CMutex m_targetLock;
    std::vector<Pointer<CTexture>> m_targets;
    std::vector<CFixedString<40>> m_targetNames;
    std::vector<Pointer<CRenderSwapChain>> m_swapChains;
    Pointer<CCamera> m_apCameras[2];
    CScreenQuads m_quads;
    Pointer<CTexture> m_apDefaultTextures[2];
    Pointer<CShaderInstance> m_apQuadShaders[2];
    Pointer<CRenderDevice> m_pDevice;
    Pointer<CRenderLayerManager> m_pLayerManager;
    RenderThread m_thread;
    CThreadSignal m_started{false};
    std::vector<STextureDesc> m_textureDescs;
    std::vector<SSwapChainDesc> m_swapChainDescs;
    std::atomic<u32> m_uHandOffs{0};
    std::atomic<u32> m_uFramePasses{0};
    std::atomic<u32> m_uGpuWaits{0};
    u32 m_bResumeRequest = 0;
    u32* m_pResumeRecord = nullptr;
    u32 m_bSuspendRequest = 0;
    u32* m_pSuspendCounter = nullptr;
    bool m_bLayersEnabled = true;
    u64 m_uFrameStart = 0;
    f32 m_fGameFrameTime = 0.0f;
    Delegate<void(CRenderContextHardware&)> m_frameDraw;
    CMutex m_labelLock;
    CFixedString<260> m_gameLabel;
    CFixedString<260> m_renderLabel;
    std::atomic<u32> m_uTileRequest{0};
    std::atomic<u32> m_uActiveTiles{0};
    std::atomic<u32> m_uTileColumn{0};
    std::atomic<u32> m_uTileRow{0};
    std::atomic<u32> m_uPassWord{0};
    std::atomic<u8> m_bInFrame{0};
    std::atomic<u8> m_bReleaseLists{0};
    bool m_bStarted = false;
    bool m_bStopRequested = false;
    bool m_bLastHandedOver = false;
    bool m_bStopped = false;
    bool m_bSubscribed = false;
};

// The Application's render device over the render system: frames, start and
// stop, the configured targets by name, and the frame pass of the layers,
// installed once the render thread runs. The device's named layers are
// layers of the frame pass's layer manager.
class CRenderSystemDevice final : public IRenderDevice {
public:
    static constexpr u32 kMaxDeviceLayers = 8;

    CRenderSystemDevice();
    ~CRenderSystemDevice() override;
    CRenderSystem& System() { return m_system; }
    CFramePass& FramePass() { return *m_pPass; }

    void WaitForRenderThread() override { m_system.WaitForRenderThread(); }
    // One more hand-off that takes the layer walk off the render thread, so
    // the pass can go once the last frame is drawn, then the last one.
    void FinalHandOff() override;
    bool IsStopRequested() const override { return false; }
    void StartRenderThread(const SRenderConfig& config, IAllocPool* gpuHeap) override;
    void StopRenderThread() override;
    int GetRenderThreadStartError() const override { return m_system.GetStartError(); }
    ThreadId GetRenderThreadId() const override { return m_system.GetRenderThreadId(); }
    // Kept for the engine; the render system never calls it.
    void SetCallback(const Delegate<void()>& callback) override { m_engineDelegate = callback; }
    // The render system's default resources, from the loaded sprite shaders.
    void OnEngineArchiveLoaded() override { m_system.CreateDefaultResources(); }
    Pointer<CRenderTarget> FindRenderTargetByHash(u32 hash) override;
    // A layer of the layer manager drawing into the targets; without a
    // running frame pass, or beyond kMaxDeviceLayers, a layer never drawn.
    Pointer<CDeviceLayer> AddLayer(const char* name, const Pointer<CRenderTarget>& colour,
                                   const Pointer<CRenderTarget>& depth, const Delegate<void()>& draw) override;
    // Submits the layer's render layer for this frame.
    void SubmitLayer(CDeviceLayer* layer) override;

private:
    struct SLayerSlot {
        Pointer<CDeviceLayer> device;
        Pointer<CRenderLayer> layer;
        SLayerSlot();
        ~SLayerSlot();
    };
    void DrawDeviceLayer(CRenderContext& context, u32 slot);
    void OnHandOff();
    void ReleaseDeviceLayers();

    CRenderSystem m_system;
    CFramePass* m_pPass;
    Delegate<void()> m_engineDelegate;
    CMutex m_slotLock;
    SLayerSlot m_aSlots[kMaxDeviceLayers];
    u32 m_uSlotCount = 0;
    bool m_bDetachDraw = false;
};

namespace RenderSystem {
// The device start-up makes: the render system over the shell's GL contexts,
// or the headless device when there is no shell.
IRenderDevice* CreateDevice();
}  // namespace RenderSystem
