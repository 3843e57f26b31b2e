/*
 * Hooks a frame pass into the render system and saves screen captures along the way. Install
 * registers OnHandOff, which runs between frames, and Draw, which runs on the render thread. A
 * capture path moves from m_capturePath to m_captureFrame in OnHandOff and is taken out by Draw,
 * both under m_captureLock, so a request stays with the frame it was handed over with. The two
 * requested-capture flags belong to the process and outlive the pass.
 */
#include "render/pass/frame_pass.h"

#include "core/log/log.h"
#include "platform/display_host.h"
#include "platform/frame_capture.h"
#include "render/asset/shader_asset.h"
#include "render/context/render_context_hardware.h"
#include "render/system/render_device.h"
#include "render/system/render_system.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {
std::atomic<CFramePass*> g_pass{nullptr};
// Once set it is never cleared, so one failed request is remembered through later successes.
std::atomic<bool> g_requestedCaptureFailed{false};
std::atomic<bool> g_requestedCaptureSaved{false};

// A frame count from the environment, digits only: strtoul takes -1 as a
// count never reached and the cast cuts 4294967298 to 2. False, with a log
// line, for anything else.
bool ReadFrameCount(const char* name, const char* text, u32& out) {
    char* end = nullptr;
    // strtoul reports overflow through errno but does not clear it on success, so a stale value
    // would refuse a good number.
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    // The first-character test also refuses leading spaces and an empty text; the end test refuses
    // "12a".
    if (std::isdigit(static_cast<unsigned char>(*text)) && *end == '\0' && errno == 0 && v <= 0xFFFFFFFFul) {
        out = u32(v);
        return true;
    }
    Log::Print(1, "Render", "%s \"%s\" is not a frame number\n", name, text);
    return false;
}
}  // namespace

CFramePass::CFramePass() = default;

CFramePass::~CFramePass() { Uninstall(); }

CFramePass* CFramePass::Get() { return g_pass.load(); }

bool CFramePass::HasRequestedCaptureFailed() { return g_requestedCaptureFailed.load(); }

bool CFramePass::HasRequestedCaptureBeenSaved() { return g_requestedCaptureSaved.load(); }

void CFramePass::Install(CRenderSystem& system) {
    m_pSystem = &system;
    if (const char* env = std::getenv("ENGINE_FRAME_PNG")) {
        CScopedLock guard(m_captureLock);
        m_capturePath = env;
        // Marks the path as the environment's, so its outcome does not reach the requested-capture
        // flags.
        m_bRequested = false;
        m_uCaptureAt = 1;
        // The first frame is saved when the count is refused; no repeats.
        u32 at = 0;
        const char* atText = std::getenv("ENGINE_FRAME_PNG_AT");
        // Hand-offs are counted from 1, so a 0 is raised to 1.
        if (atText && *atText && ReadFrameCount("ENGINE_FRAME_PNG_AT", atText, at)) m_uCaptureAt = at ? at : 1;
        m_uEvery = 0;
        const char* every = std::getenv("ENGINE_FRAME_PNG_EVERY");
        if (every && *every && ReadFrameCount("ENGINE_FRAME_PNG_EVERY", every, m_uEvery) && m_uEvery)
            m_repeatPath = env;
    }
    g_pass.store(this);
    system.AddFrameCallback(Delegate<void()>(this, &CFramePass::OnHandOff));
    system.SetFrameDraw(Delegate<void(CRenderContextHardware&)>(this, &CFramePass::Draw));
}

void CFramePass::Uninstall() {
    // The render thread stops using the pass first (the frame draw is
    // swapped under the system lock, after any running pass), then what it
    // used is freed.
    if (m_pSystem) {
        m_pSystem->SetFrameDraw(Delegate<void(CRenderContextHardware&)>());
        m_pSystem->RemoveFrameCallback(Delegate<void()>(this, &CFramePass::OnHandOff));
    }
    // The exchange clears g_pass only if it still names this pass, so a pass installed later stays
    // in place. It needs a local because a failed exchange overwrites the expected value.
    CFramePass* self = this;
    g_pass.compare_exchange_strong(self, nullptr);
    m_pSystem = nullptr;
}

CRenderLayerManager* CFramePass::GetLayerManager() const {
    return m_pSystem ? m_pSystem->GetLayerManager() : nullptr;
}

CCamera* CFramePass::GetDefaultCamera(u32 i) const { return m_pSystem ? m_pSystem->GetDefaultCamera(i) : nullptr; }

CTexture* CFramePass::GetDefaultTexture(u32 i) const {
    return m_pSystem ? m_pSystem->GetDefaultTexture(i) : nullptr;
}

bool CFramePass::HasScreenQuads() const { return m_pSystem && m_pSystem->HasScreenQuads(); }

void CFramePass::DrawScreenQuad(CRenderContext& context, CShaderInstance* vertex, CShaderInstance* pixel,
                                u32 flags) {
    if (!m_pSystem)
        return;
    // Each shader is replaced on its own, so a caller may give one and leave the other null.
    m_pSystem->DrawScreenQuad(context, vertex ? vertex : m_pSystem->GetScreenQuadShader(0),
                              pixel ? pixel : m_pSystem->GetScreenQuadShader(1), flags);
}

void CFramePass::OnHandOff() {
    // The render thread is idle here: the request goes with this frame.
    CScopedLock guard(m_captureLock);
    ++m_uHandOffs;
    // With m_uCaptureAt 3 and m_uEvery 5 this takes hand-offs 3, 8 and 13. The >= test comes
    // before the subtraction because the values are unsigned and an earlier frame would wrap round
    // to a huge difference.
    if (m_uEvery && m_uHandOffs >= m_uCaptureAt && (m_uHandOffs - m_uCaptureAt) % m_uEvery == 0) {
        std::string path = m_repeatPath;
        // At hand-off 8, "out/a.png" becomes "out/a_8.png" and "out/a" becomes "out/a_8".
        const size_t dot = path.rfind(".png");
        const std::string suffix = "_" + std::to_string(m_uHandOffs);
        if (dot == std::string::npos) path += suffix;
        else path.insert(dot, suffix);
        m_captureFrame = path;
        m_bFrameRequested = false;
        m_capturePath.clear();
        return;
    }
    if (!m_capturePath.empty() && m_uHandOffs >= m_uCaptureAt) {
        m_captureFrame.swap(m_capturePath);
        m_bFrameRequested = m_bRequested;
        // The swap can bring back a path that Draw has not taken yet; without the clear it would
        // be requested again.
        m_capturePath.clear();
        m_uCaptureAt = 0;
    }
}

u32 CFramePass::GetHandOffCount() const {
    CScopedLock guard(m_captureLock);
    return m_uHandOffs;
}

void CFramePass::RequestCapture(const char* path) {
    CScopedLock guard(m_captureLock);
    // A null or empty path cancels a capture still waiting for its hand-off, and a new path
    // replaces it.
    m_capturePath = path ? path : "";
    m_bRequested = true;
    m_uCaptureAt = 0;
}

void CFramePass::Draw(CRenderContextHardware& immediate) {
    CRenderLayerManager* manager = GetLayerManager();
    if (!manager)
        return;
    if (manager->IsEnabled()) {
        immediate.SetRecordingSide(2);
        for (u32 i = 0; i < 2; ++i)
            if (CCamera* c = m_pSystem->GetDefaultCamera(i)) {
                c->Update(immediate, 0);
                m_uCameraUpdates.fetch_add(1);
            }
        immediate.SetRecordingSide(0);
    }
    // Runs even while the manager is disabled; only the camera updates depend on IsEnabled.
    manager->Render(immediate);
    m_uPasses.fetch_add(1);
    std::string path;
    bool requested = false;
    {
        // The path is moved out and the lock released before the file is written, so a slow save
        // does not block callers of RequestCapture.
        CScopedLock guard(m_captureLock);
        path.swap(m_captureFrame);
        requested = m_bFrameRequested;
    }
    if (!path.empty()) {
        std::string error;
        const bool ok = FrameCapture::SaveScreen(DisplayHost::GetMainScreenIndex(), path.c_str(), &error);
        if (!ok) {
            Log::Print(1, "Render", "frame capture %s: %s", path.c_str(), error.c_str());
            if (requested) g_requestedCaptureFailed.store(true);
        } else if (requested) {
            g_requestedCaptureSaved.store(true);
        }
        immediate.InvalidateState();
        // Stored before the count goes up, so a reader who sees the new count does not read the
        // previous capture's result.
        m_bCaptureOk.store(ok);
        m_uCaptures.fetch_add(1);
    }
}
