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
#include <cstdlib>

namespace {
std::atomic<CFramePass*> g_pass{nullptr};
}

CFramePass::CFramePass() = default;

CFramePass::~CFramePass() { Uninstall(); }

CFramePass* CFramePass::Get() { return g_pass.load(); }

void CFramePass::Install(CRenderSystem& system) {
    m_pSystem = &system;
    CRenderDevice* device = system.GetDevice();
    m_pManager = RenderResource::Create<CRenderLayerManager>();
    m_pManager->SetDevice(device);
    for (u32 i = 0; i < 2; ++i) {
        m_apCameras[i] = RenderResource::Create<CCamera>();
        m_apCameras[i]->InitPerspective(device, 90.0f, 0.0f, 1.0f, 1.0f);
        // The second camera never takes part in tiled frames.
        if (i == 1)
            m_apCameras[i]->SetTiledFrame(false);
        m_apCameras[i]->SetProjectionType(CAMERA_IDENTITY);
    }
    if (const char* env = std::getenv("ENGINE_FRAME_PNG")) {
        const char* at = std::getenv("ENGINE_FRAME_PNG_AT");
        CScopedLock guard(m_captureLock);
        m_capturePath = env;
        m_uCaptureAt = at ? u32(std::strtoul(at, nullptr, 10)) : 1;
        if (m_uCaptureAt == 0)
            m_uCaptureAt = 1;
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
    CFramePass* self = this;
    g_pass.compare_exchange_strong(self, nullptr);
    m_pSystem = nullptr;
    m_apCameras[0].Reset();
    m_apCameras[1].Reset();
    m_apTextures[0].Reset();
    m_apTextures[1].Reset();
    m_quads.Release();
    m_apQuadShaders[0].Reset();
    m_apQuadShaders[1].Reset();
    m_pManager.Reset();
}

void CFramePass::DrawScreenQuad(CRenderContext& context, CShaderInstance* vertex, CShaderInstance* pixel,
                                u32 flags) {
    IBuffer* cameras[2] = {nullptr, nullptr};
    for (u32 i = 0; i < 2; ++i)
        if (m_apCameras[i])
            cameras[i] = m_apCameras[i]->GetConstantBuffer();
    u32 w = 0, h = 0;
    DisplayHost::GetFrameBufferDimensions(DisplayHost::GetMainScreenIndex(), w, h);
    m_quads.Draw(context, vertex ? vertex : m_apQuadShaders[0].Get(), pixel ? pixel : m_apQuadShaders[1].Get(), flags,
                 cameras, m_pSystem ? m_pSystem->GetDevice() : nullptr, DisplayHost::IsExternalDisplayActive(),
                 w > h);
}

void CFramePass::OnHandOff() {
    // The render thread is idle here: the request goes with this frame.
    CScopedLock guard(m_captureLock);
    ++m_uHandOffs;
    if (!m_capturePath.empty() && m_uHandOffs >= m_uCaptureAt) {
        m_captureFrame.swap(m_capturePath);
        m_capturePath.clear();
        m_uCaptureAt = 0;
    }
}

void CFramePass::RequestCapture(const char* path) {
    CScopedLock guard(m_captureLock);
    m_capturePath = path ? path : "";
    m_uCaptureAt = 0;
}

void CFramePass::CreateDefaultTextures() {
    for (u32 i = 0; i < 2; ++i) {
        u8 pixels[64];
        for (u8& b : pixels)
            b = i == 0 ? 0xFF : 0x00;
        STextureLevel level{pixels, sizeof(pixels)};
        m_apTextures[i] = RenderResource::Create<CTexture>();
        m_apTextures[i]->Initialise(nullptr, GL_RGBA8, 1, 4, 4, 1, RESOURCE_READ_ONLY | RESOURCE_SHADER_RESOURCE, 1,
                                    1, 1, 0, &level, 0, 0, 1.0f);
    }
}

void CFramePass::Draw(CRenderContextHardware& immediate) {
    if (!m_pManager)
        return;
    if (!m_apTextures[0])
        CreateDefaultTextures();
    if (!m_quads.IsCreated()) {
        u32 w = 0, h = 0;
        DisplayHost::GetFrameBufferDimensions(DisplayHost::GetMainScreenIndex(), w, h);
        const f32 lo = f32(w < h ? w : h), hi = f32(w < h ? h : w);
        if (lo > 0 && m_quads.Create(m_pSystem ? m_pSystem->GetDevice() : nullptr, lo, hi)) {
            CShaderInstance::Find("Shaders/Sprite_Textured.vsl", m_apQuadShaders[0]);
            CShaderInstance::Find("Shaders/Sprite_Textured.psl", m_apQuadShaders[1]);
        }
    }
    if (m_pManager->IsEnabled()) {
        immediate.SetRecordingSide(2);
        for (auto& c : m_apCameras)
            if (c) {
                c->Update(immediate, 0);
                m_uCameraUpdates.fetch_add(1);
            }
        immediate.SetRecordingSide(0);
    }
    m_pManager->Render(immediate);
    m_uPasses.fetch_add(1);
    std::string path;
    {
        CScopedLock guard(m_captureLock);
        path.swap(m_captureFrame);
    }
    if (!path.empty()) {
        std::string error;
        const bool ok = FrameCapture::SaveScreen(DisplayHost::GetMainScreenIndex(), path.c_str(), &error);
        if (!ok)
            Log::Print(1, "Render", "frame capture %s: %s", path.c_str(), error.c_str());
        immediate.InvalidateState();
        m_bCaptureOk.store(ok);
        m_uCaptures.fetch_add(1);
    }
}
