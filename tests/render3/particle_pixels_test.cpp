// Particles simulated, written into the instance's vertex buffer and drawn
// on real OpenGL ES.
#include "gl_scene.h"

#include "render/particle/particle_manager.h"

namespace {

class ParticlePixels : public GLSceneFixture {
protected:
    void TearDown() override {
        m_instance.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
        m_manager.Reset();
        GLSceneFixture::TearDown();
    }
    Pointer<CParticleManager> m_manager;
    Pointer<CParticleSystemInstance> m_instance;
};

TEST_F(ParticlePixels, OneGreenParticleCoversTheCentre) {
    LoadShaders("particlequad", "Shaders/ParticleQuad");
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
    m_instance->SetCamera(m_cameraConstants.Get());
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

    BeginTarget();
    queue.Item(0).pRenderable->Render(*m_hw, 0);
    const std::vector<u32> px = ReadTarget();
    EXPECT_EQ(px[16 * kSize + 16], kGreen);
    EXPECT_EQ(px[1 * kSize + 1], kClear);  // outside the quad
}

}  // namespace
