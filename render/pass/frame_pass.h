#pragma once
// The frame pass of the layers: walks the render system's layer manager on
// the render thread in every frame pass of the render system, before the
// primary swap chain presents: the render system's two default cameras are
// updated, the early and then the main submitted layers are drawn, and the
// render side of the submission lists is released.
#include "render/camera/camera.h"
#include "render/layer/render_layer.h"
#include "render/sprite/screen_quad.h"

#include "core/thread/lock.h"

#include <atomic>
#include <string>

class CRenderSystem;
class CRenderContextHardware;

class CFramePass {
public:
    CFramePass();
    ~CFramePass();
    CFramePass(const CFramePass&) = delete;
    CFramePass& operator=(const CFramePass&) = delete;

    // The installed pass, or null.
    static CFramePass* Get();

    // After the render system has started its thread (and before the next
    // hand-off): installs the layer walk as the system's frame draw.
    void Install(CRenderSystem& system);
    // Before the render system stops.
    void Uninstall();

    // The installed system's layer manager, or null.
    CRenderLayerManager* GetLayerManager() const;
    // The render system's default resources (CRenderSystem::CreateDefaultResources).
    CCamera* GetDefaultCamera(u32 i) const;
    CTexture* GetDefaultTexture(u32 i) const;
    // Render thread: the render system's full-screen quad (EScreenQuadFlags)
    // with the given shaders, or the textured sprite pair when they are null.
    void DrawScreenQuad(CRenderContext& context, CShaderInstance* vertex, CShaderInstance* pixel, u32 flags);
    bool HasScreenQuads() const;

    u32 GetPassCount() const { return m_uPasses.load(); }
    // Saves the main screen as a PNG after the layers of the next frame
    // handed over (before it is presented). The environment can ask for one too:
    // ENGINE_FRAME_PNG=path saves frame number ENGINE_FRAME_PNG_AT (default 1);
    // with ENGINE_FRAME_PNG_EVERY=n as well, every n-th frame from there on is
    // saved, each under the path with "_<frame>.png" in place of ".png".
    void RequestCapture(const char* path);
    u32 GetCaptureCount() const { return m_uCaptures.load(); }
    // Frames handed over since the pass was installed: the number a repeated
    // capture's name carries.
    u32 GetHandOffCount() const;
    bool LastCaptureSucceeded() const { return m_bCaptureOk.load(); }
    // Whether a capture asked for with RequestCapture, by any pass of the
    // process, could not be saved (the log has named the file): the run's
    // end asks about it.
    static bool HasRequestedCaptureFailed();
    // Whether one such capture was saved.
    static bool HasRequestedCaptureBeenSaved();
    u32 GetCameraUpdateCount() const { return m_uCameraUpdates.load(); }

private:
    void Draw(CRenderContextHardware& immediate);
    void OnHandOff();

    CRenderSystem* m_pSystem = nullptr;
    std::atomic<u32> m_uPasses{0};
    std::atomic<u32> m_uCameraUpdates{0};
    mutable CMutex m_captureLock;
    std::string m_capturePath;   // requested, game side
    std::string m_captureFrame;  // taken over at the hand-off, render side
    bool m_bRequested = false;        // m_capturePath came from RequestCapture
    bool m_bFrameRequested = false;   // m_captureFrame did
    u32 m_uCaptureAt = 0;
    u32 m_uHandOffs = 0;
    std::string m_repeatPath;  // the environment's path when it repeats
    u32 m_uEvery = 0;
    std::atomic<u32> m_uCaptures{0};
    std::atomic<bool> m_bCaptureOk{false};
};
