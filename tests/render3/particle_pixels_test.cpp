// Particles simulated, written into the instance's vertex buffer and drawn
// on real OpenGL ES.
#include "gl_scene.h"

#include "render/particle/particle_manager.h"
#include "tests/support/one_particle.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Adds a particle manager and one instance to the GL scene fixture. Each test fills both handles
// itself, and teardown gives them up in a fixed order.
class ParticlePixels : public GLSceneFixture {
protected:
    void TearDown() override {
        // The instance goes before the manager that created it, with the registry's lane 1 run in
        // between. The base teardown comes last because the device handed to Create belongs to it.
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
    const std::string text = testing_support::OneGreenParticleSystem();
    ASSERT_TRUE(m_manager->LoadSystemFromMemory("green", text.data(), u32(text.size())));
    m_instance = m_manager->CreateInstance("green", {0, 0, 0, 1}, 0);
    ASSERT_TRUE(m_instance);
    m_instance->SetCamera(m_cameraConstants.Get());
    m_instance->Restart();
    // Restart has to come first, as a new instance is disabled. Submit then passes a time step of
    // zero, Flip hands the instance to the update side, and only after that can Update find it.
    m_manager->Submit(0.0f);
    m_manager->Flip();
    ContextTable::Get()->Flush();
    m_manager->Update(m_hw.Get());  // simulates and writes the vertices
    SParticleEmitterEntry* e = m_instance->GetEntry(0);
    ASSERT_EQ(e->pRenderer->GetWrittenCount(), 1u);

    RenderQueue queue;
    e->pRenderer->Submit(queue, e->pTemplate->m_uSortPriority, nullptr, 1, 1);
    ASSERT_EQ(queue.Count(), 1u);
    // Priority 8 gives 8 * 32 = 0x100, and with 0x200 that makes 0x300 in the upper half of the
    // key; the lower half is the constant 0xFFFFE000.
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

namespace {

// Runs the build's shader compiler on a source the test writes.
std::vector<u8> CompileShader(const std::string& name, const std::string& source) {
    const std::string dir = ::testing::TempDir();
    const std::string src = dir + "/" + name + ".glsl", out = dir + "/" + name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the compiler opens it.
    std::ofstream(src, std::ios::binary) << source;
    // The rounds below reuse one name, so output left from an earlier round must not be read as
    // the result of this one.
    std::remove(out.c_str());
    const std::string command =
        "'" ENGINE_BINARY_DIR "/tools/shaderc/shaderc' '" + src + "' '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    // Stream buffer iterators copy raw bytes without skipping whitespace. An output that cannot be
    // opened gives an empty vector, the same as a failed command, and the caller checks for that.
    std::ifstream in(out, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// The quad vertex shader with `pads` constant buffers listed before Frame
// and Camera. The pads are never bound, so they read as zero.
std::string PaddedQuadVertexSource(u32 pads) {
    std::string s = "#version 100\n"
                    "attribute vec3 a_Position; // POSITION 0\n"
                    "attribute vec4 a_Color; // COLOR 0\n"
                    "attribute vec4 a_Rotation; // TEXCOORD 0\n"
                    "attribute vec4 a_Corner; // TEXCOORD 1\n";
    std::string sum;
    // Each pad is also added to the position so that the shader uses it; a compiler may drop an
    // unused uniform, and the buffer count would shrink. Two pads give " + u_Pad0 + u_Pad1".
    for (u32 i = 0; i < pads; ++i) {
        s += "uniform vec4 u_Pad" + std::to_string(i) + "; // cbuffer Pad" + std::to_string(i) + "\n";
        sum += " + u_Pad" + std::to_string(i);
    }
    s += "uniform mat4 u_World; // cbuffer Frame\n"
         "uniform mat4 u_ViewProjection; // cbuffer Camera\n"
         "varying lowp vec4 v_Color;\n"
         "varying mediump vec2 v_TexCoord;\n"
         "varying mediump float v_Life;\n"
         "void main() {\n"
         "    v_Color = a_Color;\n"
         "    v_TexCoord = a_Corner.zw;\n"
         "    v_Life = a_Rotation.w;\n"
         "    gl_Position = (vec4(a_Position, 1.0)" + sum + ") * u_World * u_ViewProjection;\n"
         "}\n";
    return s;
}

}  // namespace

// A shader may list as many constant buffers as the context binds (14):
// the renderer's Frame and Camera after the eighth are still bound, not
// written past an array of eight.
TEST_F(ParticlePixels, FrameAndCameraBuffersPastTheEighthAreBound) {
    // Counting from 0, Frame and Camera land at 0 and 1, then at 6 and 7, the last two of eight,
    // then at 9 and 10, and finally at 12 and 13, the last two of fourteen.
    for (const u32 pads : {0u, 6u, 9u, 12u}) {
        SCOPED_TRACE(pads);
        // The vertex shader first: the pixel shader links with its pair's.
        const std::vector<u8> vsl = CompileShader("padded.vsl", PaddedQuadVertexSource(pads));
        ASSERT_FALSE(vsl.empty());
        const std::vector<u8> psl = ReadBundleFile("shaders/particlequad.psl");
        m_vertex = RenderResource::Create<CShader>();
        m_pixel = RenderResource::Create<CShader>();
        // Both shaders share one key, set before either Load, since the pixel shader needs its
        // pair when it links.
        m_vertex->m_uPairKey = m_pixel->m_uPairKey = HashName("Shaders/ParticleQuad").Value();
        ASSERT_TRUE(m_vertex->Load(0, vsl.data(), vsl.size())) << m_vertex->GetError();
        ASSERT_TRUE(m_pixel->Load(1, psl.data(), psl.size())) << m_pixel->GetError();
        ASSERT_GE(m_vertex->m_aConstantBuffers.size(), size_t(pads) + 2) << "the pads were kept";
        m_manager = CParticleManager::Create(nullptr, m_device.Get());
        m_manager->GetShader(PARTICLE_ROTATABLE)->Build(m_device.Get(), m_vertex.Get(), m_pixel.Get());
        const std::string text = testing_support::OneGreenParticleSystem();
        ASSERT_TRUE(m_manager->LoadSystemFromMemory("green", text.data(), u32(text.size())));
        m_instance = m_manager->CreateInstance("green", {0, 0, 0, 1}, 0);
        ASSERT_TRUE(m_instance);
        m_instance->SetCamera(m_cameraConstants.Get());
        m_instance->Restart();
        m_manager->Submit(0.0f);
        m_manager->Flip();
        ContextTable::Get()->Flush();
        m_manager->Update(m_hw.Get());
        SParticleEmitterEntry* e = m_instance->GetEntry(0);
        ASSERT_EQ(e->pRenderer->GetWrittenCount(), 1u);
        RenderQueue queue;
        e->pRenderer->Submit(queue, e->pTemplate->m_uSortPriority, nullptr, 1, 1);
        ASSERT_EQ(queue.Count(), 1u);
        BeginTarget();
        queue.Item(0).pRenderable->Render(*m_hw, 0);
        const std::vector<u32> px = ReadTarget();
        // An unbound buffer would read as zero, and a zero matrix would collapse the quad, so a
        // green centre shows that both matrices arrived.
        EXPECT_EQ(px[16 * kSize + 16], kGreen);
        EXPECT_EQ(px[1 * kSize + 1], kClear);
        // Same order as TearDown, repeated here so that the next round does not replace the
        // manager while an old instance is still held.
        m_instance.Reset();
        ResourceRegistry::Instance().UpdateLane(1);
        m_manager.Reset();
    }
}
