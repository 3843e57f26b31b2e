// Particles simulated, written into the instance's vertex buffer and drawn
// on real OpenGL ES.
#include "../render/gl_fixture.h"

#include "render/context/render_context_hardware.h"
#include "render/particle/particle_manager.h"

namespace {

class ParticlePixels : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        m_device = RenderResource::Create<CRenderDevice>();
        m_device->Initialise();
        m_vertex = RenderResource::Create<CShader>();
        m_pixel = RenderResource::Create<CShader>();
        m_vertex->m_uPairKey = m_pixel->m_uPairKey = HashName("Shaders/ParticleQuad").Value();
        const std::vector<u8> vsl = ReadBundleFile("shaders/particlequad.vsl");
        const std::vector<u8> psl = ReadBundleFile("shaders/particlequad.psl");
        ASSERT_TRUE(m_vertex->Load(0, vsl.data(), vsl.size())) << m_vertex->GetError();
        ASSERT_TRUE(m_pixel->Load(1, psl.data(), psl.size())) << m_pixel->GetError();
        m_target = RenderResource::Create<CRenderTexture>();
        m_target->Initialise(m_device.Get(), GL_RGBA8, 1, 32, 32, 1, RESOURCE_RENDER_TARGET, 1, 1, 0, 0, nullptr, 0, 0,
                             1.0f);
        m_hw = RenderResource::Create<CRenderContextHardware>();
        m_hw->Initialise(m_device.Get(), RenderCallback(), 0, 0, false);
        const f32 identity[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
        m_camera = RenderResource::Create<CDataProviderConstantBuffer>();
        m_camera->Init(m_device.Get(), "Camera", identity);
    }
    void TearDown() override {
        m_instance.Reset();
        m_hw.Reset();
        m_camera.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
        m_manager.Reset();
        m_vertex.Reset();
        m_pixel.Reset();
        m_device->Shutdown();
        m_device.Reset();
        GLFixture::TearDown();
    }

    Pointer<CRenderDevice> m_device;
    Pointer<CShader> m_vertex, m_pixel;
    Pointer<CRenderTexture> m_target;
    Pointer<CRenderContextHardware> m_hw;
    Pointer<CDataProviderConstantBuffer> m_camera;
    Pointer<CParticleManager> m_manager;
    Pointer<CParticleSystemInstance> m_instance;
};

TEST_F(ParticlePixels, OneGreenParticleCoversTheCentre) {
    m_manager = CParticleManager::Create(nullptr, m_device.Get());
    m_manager->GetShader(PARTICLE_ROTATABLE)->Build(m_device.Get(), m_vertex.Get(), m_pixel.Get());
    const std::string text =
        "<P><Class Type=\"CParticleEmitterTemplate\">"
        "<Property Name=\"Source Particle Type\">Non-Billboarded(rotateable particles)</Property>"
        "<Property Name=\"Emitter Burst Type\">Burst</Property>"
        "<Property Name=\"Emitter Burst_1 Num Particles to Burst\">1</Property>"
        "<Property Name=\"Random Velocity Shape Min Speed\">0</Property>"
        "<Property Name=\"Random Velocity Shape Max Speed\">0</Property>"
        "<Property Name=\"Max Age\">100</Property>"
        "<Property Name=\"Colour\">0 1 0 1</Property>"
        "<Property Name=\"End Alpha\">1</Property>"
        "<Property Name=\"Source Blend\">One</Property>"
        "<Property Name=\"Destination Blend\">Zero</Property>"
        "<Property Name=\"Start Min Size\">0.5 0.5 0 0</Property>"
        "<Property Name=\"Start Max Size\">0.5 0.5 0 0</Property>"
        "<Property Name=\"End Min Size\">0.5 0.5 0 0</Property>"
        "<Property Name=\"End Max Size\">0.5 0.5 0 0</Property>"
        "</Class></P>";
    ASSERT_TRUE(m_manager->LoadSystemFromMemory("green", text.data(), u32(text.size())));
    m_instance = m_manager->CreateInstance("green", {0, 0, 0, 1}, 0);
    ASSERT_TRUE(m_instance);
    m_instance->SetCamera(m_camera.Get());
    m_instance->Restart();
    m_manager->Submit(0.0f);
    m_manager->Flip();
    ContextTable::Get()->Flush();
    m_manager->Update(m_hw.Get());  // simulates and writes the vertices
    SParticleEmitterEntry* e = m_instance->GetEntry(0);
    ASSERT_EQ(e->pRenderer->GetWrittenCount(), 1u);

    RenderQueue queue;
    e->pRenderer->Submit(queue, e->pTemplate->m_uSortPriority, nullptr, 1, 1);
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.Item(0).uSortKey, (u64(8 * 32 | 0x200) << 32) | 0xFFFFE000u);
    RenderQueue none;
    e->pRenderer->Submit(none, 8, nullptr, 1, 2);  // a view mask the renderer does not share
    EXPECT_EQ(none.Count(), 0u);

    const f32 blue[4] = {0, 0, 1, 1};
    SRenderTargetSet t;
    t.AddTargetPointer(m_target.Get(), TARGET_CLEAR_NOW, blue, 0);
    m_hw->ResetState(0, 1);
    m_hw->SetRenderTargets(t, nullptr);
    queue.Item(0).pRenderable->Render(*m_hw, 0);
    std::vector<u32> px(32 * 32);
    glBindFramebuffer(GL_FRAMEBUFFER, m_hw->GetFramebuffer());
    glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(px[16 * 32 + 16], 0xFF00FF00u);  // green
    EXPECT_EQ(px[1 * 32 + 1], 0xFFFF0000u);    // the clear colour outside the quad
}

}  // namespace
