#pragma once
// One on-screen surface: the drawable of a platform view with a colour and
// an optional depth target standing for it. The primary chain presents at
// the end of every frame pass, paced by the display link when its VSync is
// "30Hz".
#include "core/commit/context_table.h"
#include "render/resources/texture.h"
#include "core/thread/thread.h"
#include "platform/display_host.h"

#include <atomic>

class CRenderDevice;

struct SSwapChainParams {
    u32 uOrientationSerial = 0;
    u32 uOrientationA = 4;
    u32 uOrientationB = 4;
    f32 fBrightness = 1.0f;
};

class CRenderSwapChain;

// The payload of EVENT_RENDER_ORIENTATION_CHANGED: the interface orientation
// class (1 landscape, 2 portrait) and a counted reference to the swap chain
// whose drawable changed size. A queued delivery gets a whole copy, which
// keeps the chain alive until it is delivered or dropped.
class CRenderOrientationPayload final : public IObject {
    ENGINE_TYPE(CRenderOrientationPayload)
public:
    CRenderOrientationPayload();
    CRenderOrientationPayload(const CRenderOrientationPayload& other);
    ~CRenderOrientationPayload() override;

    u32 m_uOrientationClass = 0;
    Pointer<CRenderSwapChain> m_pSwapChain;
};

// The drawable formats a swap chain's GL formats ask of its view: RGBA8 colour,
// 24-bit depth with 8-bit stencil, 16-bit depth alone or none, 4x or no
// multisampling; anything else leaves that field as it is.
SDrawableFormat DrawableFormatFor(u32 format, u32 depthFormat, u32 msaaCount);
// Asks the display host to give the view's drawable those formats (render
// context current). False when the host refuses any of them.
bool ConfigureDrawable(i32 view, u32 format, u32 depthFormat, u32 msaaCount);

class CRenderSwapChain : public IRenderResource, public ICommitManager {
    ENGINE_TYPE(CRenderSwapChain)
public:
    CRenderSwapChain();
    ~CRenderSwapChain() override;
    u32 ReleaseGpuObjects() override;

    void Initialise(CRenderDevice* device, u32 flags, u32 width, u32 height, u32 format, u32 depthFormat, u32 vsync,
                    u32 msaaCount, u32 msaaQuality, u32 pixelWidth, u32 pixelHeight);
    // Per hand-off on the game thread (a frame callback of the render system).
    void Update();
    void OnFrame() { Update(); }
    // Render thread, end of the frame pass.
    void Present();

    // Game-side writers: take effect at the next hand-off.
    void RequestOrientation(u32 a, u32 b);
    void SetBrightness(f32 brightness);
    void Commit(ContextTable&) override;

    CRenderTexture* GetColourTarget() const { return m_pColour.Get(); }
    CDepthTexture* GetDepthTarget() const { return m_pDepth.Get(); }
    i32 GetView() const { return m_iView; }
    u32 GetVSync() const { return m_uVSync; }
    bool IsPrimary() const { return m_bPrimary != 0; }
    f32 GetPresentedBrightness() const { return m_fPresentedBrightness; }
    f32 GetRenderFrameTime() const { return m_fRenderFrameTime; }
    const SSwapChainParams& RenderSide() const { return m_aParams[m_uRenderSide]; }
    const SSwapChainParams& GameSide() const { return m_aParams[m_uRenderSide ^ 1]; }
    u64 GetPresentCount() const { return m_uPresents.load(); }

    // Display-link pacing of the main present state.
    static void DisplayLinkTick();
    static void SetPresentPaused(bool paused);
    u32 GetPendingGrants() const { return m_uPendingGrants.load(); }

    // A chain swapping with the primary one trades screens with every
    // primary chain while an external screen is in use.
    void PickViews();

private:
    // The view, the colour and depth targets standing for its drawable, the
    // first update, the pacing of the first chain, and the device's list.
    void CreateTargets(u32 flags, u32 width, u32 height, u32 format, u32 depthFormat, u32 pixelWidth,
                       u32 pixelHeight);
    void OnResized();
    void MarkChanged();

    i32 m_iView = 0;
    u32 m_uWidth = 0, m_uHeight = 0;
    u32 m_uSerialSeen = 0;
    u8 m_bPrimary = 0, m_bSwapWithPrimary = 0, m_bSwapped = 0, m_bExternal = 0;
    // Read by the display link's and the shell's threads as well.
    std::atomic<u8> m_bPaced{0}, m_bTickToggle{0}, m_bPaused{0};
    CThreadSignal m_presentSignal;
    std::atomic<u32> m_uPendingGrants{0};
    u32 m_uVSync = 3;
    Pointer<CRenderDevice> m_pDevice;
    Pointer<CRenderTexture> m_pColour;
    Pointer<CDepthTexture> m_pDepth;
    u32 m_uMSAACount = 0, m_uMSAAQuality = 0;
    f32 m_fPresentedBrightness = 1.0f;
    f32 m_fRenderFrameTime = 0.0f;
    u64 m_uLastPresentTicks = 0;
    SSwapChainParams m_aParams[2];
    u32 m_uRenderSide = 0;
    std::atomic<u32> m_bChanged{0};
    bool m_bRegistered = false;
    bool m_bCallbackAdded = false;
    std::atomic<u64> m_uPresents{0};
};
