/*
 * Sets up the smallest scene that can draw and be read back: a device, a render target, a context
 * and the camera constants. A derived test loads its shaders, calls BeginTarget, draws through
 * m_hw and compares the words from ReadTarget with the colour constants. Teardown runs against the
 * order of setup, with the GL context going last.
 */
#pragma once
// A render device on the test's GL context with a 32x32 target, a hardware
// context, an identity "Camera" provider and shader pairs from the bundle.
#include "../render/gl_fixture.h"

#include "render/context/render_context_hardware.h"
#include "render/shaders/data_provider.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

class GLSceneFixture : public GLFixture {
protected:
    static constexpr u32 kSize = 32;
    static constexpr u32 kClear = 0xFFFF0000u;  // blue, bytes R, G, B, A as a little-endian word
    static constexpr u32 kGreen = 0xFF00FF00u;

    void SetUp() override {
        // The base fixture goes first because the device and everything made from it work on its
        // GL context.
        GLFixture::SetUp();
        m_device = RenderResource::Create<CRenderDevice>();
        m_device->Initialise();
        m_target = RenderResource::Create<CRenderTexture>();
        m_target->Initialise(m_device.Get(), GL_RGBA8, 1, kSize, kSize, 1, RESOURCE_RENDER_TARGET, 1, 1, 0, 0, nullptr,
                             0, 0, 1.0f);
        m_hw = RenderResource::Create<CRenderContextHardware>();
        m_hw->Initialise(m_device.Get(), RenderCallback(), 0, 0, false);
        // Sixteen floats of identity matrix, then one more register holding (0, 0, 0, 1).
        const f32 identity[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
        m_cameraConstants = RenderResource::Create<CDataProviderConstantBuffer>();
        m_cameraConstants->Init(m_device.Get(), "Camera", identity);
    }
    void TearDown() override {
        // These handles are dropped before the registry's update so that their resources can be
        // released while the device and the GL context still exist.
        m_hw.Reset();
        m_cameraConstants.Reset();
        m_vertex.Reset();
        m_pixel.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
        m_device->Shutdown();
        m_device.Reset();
        GLFixture::TearDown();
    }

    // Compiles and links "shaders/<file>.vsl" and ".psl" of the bundle.
    void LoadShaders(const char* file, const char* pairName) {
        m_vertex = RenderResource::Create<CShader>();
        m_pixel = RenderResource::Create<CShader>();
        // Both stages carry the same key, made from the pair's name, before either is loaded.
        m_vertex->m_uPairKey = m_pixel->m_uPairKey = HashName(pairName).Value();
        const std::vector<u8> vsl = ReadBundleFile((std::string("shaders/") + file + ".vsl").c_str());
        const std::vector<u8> psl = ReadBundleFile((std::string("shaders/") + file + ".psl").c_str());
        // A failed ASSERT returns from this function alone; the calling SetUp carries on.
        ASSERT_TRUE(m_vertex->Load(0, vsl.data(), vsl.size())) << m_vertex->GetError();
        ASSERT_TRUE(m_pixel->Load(1, psl.data(), psl.size())) << m_pixel->GetError();
    }

    // Binds and clears the target (blue).
    void BeginTarget() {
        // The same blue as kClear, given as floats.
        const f32 blue[4] = {0, 0, 1, 1};
        SRenderTargetSet t;
        t.AddTargetPointer(m_target.Get(), TARGETCLEAR_NOW, blue, 0);
        m_hw->ResetState(0, 1);
        m_hw->SetRenderTargets(t, nullptr);
    }

    std::vector<u32> ReadTarget() {
        std::vector<u32> pixels(kSize * kSize);
        // Rows come bottom first: index 0 is the lower left pixel and 31 * kSize the upper left.
        // Each word holds bytes R, G, B, A, so comparing with the constants needs a little-endian
        // host.
        glBindFramebuffer(GL_FRAMEBUFFER, m_hw->GetFramebuffer());
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    Pointer<CRenderDevice> m_device;
    Pointer<CRenderTexture> m_target;
    Pointer<CRenderContextHardware> m_hw;
    Pointer<CDataProviderConstantBuffer> m_cameraConstants;
    Pointer<CShader> m_vertex, m_pixel;
};
