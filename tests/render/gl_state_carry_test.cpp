// What one draw or upload leaves set on the GL must not change what the
// next one draws: the same draw after different predecessors gives the same
// pixels.
#include "gl_fixture.h"

#include "render/context/render_context_hardware.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

namespace {

constexpr u32 kRed = 0xFF0000FFu;  // bytes R, G, B, A read as a little-endian word
constexpr u32 kGreen = 0xFF00FF00u;
constexpr u32 kBlue = 0xFFFF0000u;
constexpr u32 kBlack = 0xFF000000u;

struct SVertex {
    f32 x, y;
    u32 colour;
    f32 u, v;
};

class GLStateCarryTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        m_device = RenderResource::Create<CRenderDevice>();
        m_device->Initialise();
        m_vertex = RenderResource::Create<CShader>();
        m_pixel = RenderResource::Create<CShader>();
        m_vertex->m_uPairKey = m_pixel->m_uPairKey = HashName("Shaders/Sprite_Textured").Value();
        const std::vector<u8> vsl = ReadBundleFile("shaders/sprite_textured.vsl");
        const std::vector<u8> psl = ReadBundleFile("shaders/sprite_textured.psl");
        ASSERT_TRUE(m_vertex->Load(0, vsl.data(), vsl.size())) << m_vertex->GetError();
        ASSERT_TRUE(m_pixel->Load(1, psl.data(), psl.size())) << m_pixel->GetError();
        const SVertex quad[6] = {{-1, -1, ~0u, 0, 0}, {1, -1, ~0u, 1, 0}, {-1, 1, ~0u, 0, 1},
                                 {1, -1, ~0u, 1, 0},  {1, 1, ~0u, 1, 1},  {-1, 1, ~0u, 0, 1}};
        m_quad = RenderResource::Create<CVertexBuffer>();
        m_quad->Initialise(m_device.Get(), sizeof(SVertex), 6, false, quad, 0);
        m_layout = RenderResource::Create<CInputLayout>();
        const SVertexDeclEntry decl[] = {{1, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {1, 2, 0, 0, {}}, {11, 0, 0, 0, {}}};
        m_layout->Initialise(m_vertex.Get(), decl);
        const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_transform = RenderResource::Create<CConstantBuffer>();
        m_transform->Allocate(m_device.Get(), sizeof(identity), HashName("Sprite").Value(), identity);
        m_sampler = RenderResource::Create<CSamplerState>();
        m_sampler->Set(m_device.Get(), SSamplerDesc());
        m_hw = RenderResource::Create<CRenderContextHardware>();
        m_hw->Initialise(m_device.Get(), RenderCallback(), 0, 0, false);
        m_hw->ResetState(0, 1);
    }
    void TearDown() override {
        m_hw.Reset();
        m_vertex.Reset();
        m_pixel.Reset();
        m_device->Shutdown();
        m_device.Reset();
        GLFixture::TearDown();
    }

    Pointer<CTexture> Solid(u32 colour, u32 w = 4, u32 h = 4) {
        std::vector<u32> texels(size_t(w) * h, colour);
        STextureLevel level{texels.data(), u32(texels.size() * 4)};
        Pointer<CTexture> t = RenderResource::Create<CTexture>();
        t->Initialise(m_device.Get(), GL_RGBA8, 1, w, h, 1, RESOURCE_SHADER_RESOURCE, 1, 1, 1, 0, &level, 0, 0, 1.0f);
        return t;
    }
    Pointer<CRenderTexture> Target(u32 w, u32 h) {
        Pointer<CRenderTexture> t = RenderResource::Create<CRenderTexture>();
        t->Initialise(m_device.Get(), GL_RGBA8, 1, w, h, 1, RESOURCE_RENDER_TARGET, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
        return t;
    }
    void Aim(CTexture* target, u32 clearMode, const f32* clear) {
        SRenderTargetSet t;
        t.AddTargetPointer(target, clearMode, clear, 0);
        m_hw->SetRenderTargets(t, nullptr);
    }
    // The whole target covered by the texture, in the given state preset.
    void DrawQuad(CTexture* texture, u32 preset) {
        m_hw->SetShaders(m_vertex.Get(), m_pixel.Get(), nullptr, nullptr, nullptr);
        IBuffer* buffers[1] = {m_transform.Get()};
        m_hw->SetConstantBuffers(buffers, 1, 0);
        IShaderResourceView* views[1] = {texture};
        CSamplerState* samplers[1] = {m_sampler.Get()};
        m_hw->SetShaderResources(views, 1, 1);
        m_hw->SetSamplers(samplers, 1, 1);
        m_hw->SetTotalState(m_device->m_aTotalPresets[preset].Get());
        m_hw->Draw(GL_TRIANGLES, m_layout.Get(), nullptr, m_quad.Get(), 0, 2, 0, 6);
    }
    std::vector<u32> ReadBack(u32 w, u32 h) {
        std::vector<u32> pixels(size_t(w) * h);
        glBindFramebuffer(GL_FRAMEBUFFER, m_hw->GetFramebuffer());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    Pointer<CRenderDevice> m_device;
    Pointer<CShader> m_vertex, m_pixel;
    Pointer<CVertexBuffer> m_quad;
    Pointer<CInputLayout> m_layout;
    Pointer<CConstantBuffer> m_transform;
    Pointer<CSamplerState> m_sampler;
    Pointer<CRenderContextHardware> m_hw;
};

// A texture or a target made between two draws (a loading screen's, a
// streamed one) binds its new name on the GL; the context still believes its
// own texture is bound there and skips the bind.
TEST_F(GLStateCarryTest, ATextureMadeBetweenDrawsDoesNotReplaceTheBoundOne) {
    struct SCase {
        const char* what;
        bool target;
    };
    const SCase cases[] = {{"a texture", false}, {"a render target", true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_hw->ResetState(0, 1);
        Pointer<CRenderTexture> target = Target(8, 8);
        Pointer<CTexture> blue = Solid(kBlue);
        const f32 black[4] = {0, 0, 0, 1};
        Aim(target.Get(), TARGETCLEAR_NOW, black);
        DrawQuad(blue.Get(), 1);
        ASSERT_EQ(ReadBack(8, 8)[27], kBlue);
        Pointer<CRenderTexture> madeTarget;
        Pointer<CTexture> madeTexture;
        if (c.target)
            madeTarget = Target(4, 4);
        else
            madeTexture = Solid(kGreen);
        Aim(target.Get(), TARGETCLEAR_NOW, black);
        DrawQuad(blue.Get(), 1);
        EXPECT_EQ(ReadBack(8, 8)[27], kBlue);
    }
}

// A pass that writes no colour (the stencil presets) leaves the colour mask
// off: the next target's clear must still reach its pixels, and the masked
// pass drawn again afterwards must still write none.
TEST_F(GLStateCarryTest, AClearAfterAPassThatWritesNoColourStillClears) {
    Pointer<CRenderTexture> first = Target(8, 8), second = Target(8, 8);
    Pointer<CTexture> blue = Solid(kBlue);
    const f32 red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    Aim(first.Get(), TARGETCLEAR_NOW, red);
    DrawQuad(blue.Get(), 9);
    ASSERT_EQ(ReadBack(8, 8)[27], kRed) << "the preset writes no colour";
    Aim(second.Get(), TARGETCLEAR_NOW, green);
    DrawQuad(blue.Get(), 9);
    const std::vector<u32> px = ReadBack(8, 8);
    EXPECT_EQ(px[0], kGreen);
    EXPECT_EQ(px[27], kGreen);
    DrawQuad(blue.Get(), 1);
    EXPECT_EQ(ReadBack(8, 8)[27], kBlue);
}

// Rows of one byte texels three wide are packed as they come: whatever
// alignment an earlier upload (a video frame's) left on the GL, the texture
// holds the same texels.
TEST_F(GLStateCarryTest, AnOddWidthSingleChannelTextureIsTheSameAfterAnyEarlierAlignment) {
    // Room past the six texels: a GL reading padded rows stays inside.
    const u8 texels[16] = {10, 20, 30, 40, 50, 60};
    Pointer<CRenderTexture> target = Target(3, 2);
    const f32 black[4] = {0, 0, 0, 1};
    std::vector<Pointer<CTexture>> kept;  // each its own name
    for (const GLint left : {1, 2, 4, 8}) {
        SCOPED_TRACE(left);
        glPixelStorei(GL_UNPACK_ALIGNMENT, left);
        STextureLevel level{texels, 6};
        Pointer<CTexture> t = RenderResource::Create<CTexture>();
        kept.push_back(t);
        t->Initialise(m_device.Get(), GL_R8, 1, 3, 2, 1, RESOURCE_SHADER_RESOURCE, 1, 1, 1, 0, &level, 0, 0, 1.0f);
        Aim(target.Get(), TARGETCLEAR_NOW, black);
        DrawQuad(t.Get(), 1);
        const std::vector<u32> px = ReadBack(3, 2);
        for (u32 i = 0; i < 6; ++i) {
            const int got = int(px[i] & 0xFF);
            EXPECT_NEAR(got, texels[i], 1) << "texel " << i;
        }
    }
}

// A state that tests depth but writes none, kept across a change of target
// with a depth buffer: binding the target must not leave depth writes on, or
// the far quad drawn after the near one fails against the near one's depth.
TEST_F(GLStateCarryTest, DepthWritesStayOffAcrossATargetChangeWhenTheStateDoesNotChange) {
    struct SVertex3 {
        f32 x, y, z;
        u32 colour;
        f32 u, v;
    };
    // Wound the way the back-culling presets keep.
    auto quad = [&](f32 z) {
        const SVertex3 v[6] = {{-1, -1, z, ~0u, 0, 0}, {-1, 1, z, ~0u, 0, 1}, {1, -1, z, ~0u, 1, 0},
                               {1, -1, z, ~0u, 1, 0},  {-1, 1, z, ~0u, 0, 1}, {1, 1, z, ~0u, 1, 1}};
        Pointer<CVertexBuffer> b = RenderResource::Create<CVertexBuffer>();
        b->Initialise(m_device.Get(), sizeof(SVertex3), 6, false, v, 0);
        return b;
    };
    Pointer<CVertexBuffer> nearQuad = quad(0.0f), farQuad = quad(0.5f);
    Pointer<CInputLayout> layout = RenderResource::Create<CInputLayout>();
    const SVertexDeclEntry decl[] = {{2, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {1, 2, 0, 0, {}}, {11, 0, 0, 0, {}}};
    layout->Initialise(m_vertex.Get(), decl);
    Pointer<CTexture> blue = Solid(kBlue), green = Solid(kGreen);
    auto draw = [&](CVertexBuffer* vb, CTexture* texture) {
        m_hw->SetShaders(m_vertex.Get(), m_pixel.Get(), nullptr, nullptr, nullptr);
        IBuffer* buffers[1] = {m_transform.Get()};
        m_hw->SetConstantBuffers(buffers, 1, 0);
        IShaderResourceView* views[1] = {texture};
        CSamplerState* samplers[1] = {m_sampler.Get()};
        m_hw->SetShaderResources(views, 1, 1);
        m_hw->SetSamplers(samplers, 1, 1);
        m_hw->SetTotalState(m_device->m_aTotalPresets[8].Get());  // depth tested, not written
        m_hw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb, 0, 2, 0, 6);
    };
    const f32 black[4] = {0, 0, 0, 1};
    for (u32 pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Pointer<CRenderTexture> colour = Target(8, 8);
        Pointer<CDepthTexture> depth = RenderResource::Create<CDepthTexture>();
        depth->Initialise(m_device.Get(), 0x81A5, 1, 8, 8, 1, RESOURCE_DEPTH_TARGET, 1, 1, 0, 0, nullptr, 0, 0, 1.0f);
        SRenderTargetSet t;
        t.AddTargetPointer(colour.Get(), TARGETCLEAR_NOW, black, 0);
        t.SetDepthTargetPointer(depth.Get(), TARGETCLEAR_NOW, 1.0f, 0, 0);
        m_hw->SetRenderTargets(t, nullptr);
        draw(nearQuad.Get(), blue.Get());
        ASSERT_EQ(ReadBack(8, 8)[27], kBlue);
        draw(farQuad.Get(), green.Get());
        EXPECT_EQ(ReadBack(8, 8)[27], kGreen);
    }
}

// Something outside the context (the frame capture binding the screen)
// rebinds the frame buffer and tells the context to forget what it applied:
// the next pass into the same target must land in the target.
TEST_F(GLStateCarryTest, APassAfterTheStateWasForgottenBindsItsTargetAgain) {
    Pointer<CRenderTexture> target = Target(8, 8);
    Pointer<CTexture> blue = Solid(kBlue);
    const f32 black[4] = {0, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    Aim(target.Get(), TARGETCLEAR_NOW, black);
    DrawQuad(blue.Get(), 1);
    ASSERT_EQ(ReadBack(8, 8)[27], kBlue);
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    m_hw->InvalidateState();
    Aim(target.Get(), TARGETCLEAR_NOW, green);
    m_hw->ApplyPendingState();
    EXPECT_EQ(ReadBack(8, 8)[27], kGreen);
    glDeleteFramebuffers(1, &other);
}

// A texture whose sides are not powers of two is clamped even under a
// repeating sampler, whatever texture that sampler was last used with: at its
// left edge a red column must not pick up its blue right one.
TEST_F(GLStateCarryTest, ANonPowerOfTwoTextureIsClampedAfterARepeatedOneWithTheSameSampler) {
    const u32 texels[6] = {kRed, kRed, kBlue, kRed, kRed, kBlue};
    STextureLevel level{texels, sizeof(texels)};
    Pointer<CTexture> odd = RenderResource::Create<CTexture>();
    odd->Initialise(m_device.Get(), GL_RGBA8, 1, 3, 2, 1, RESOURCE_SHADER_RESOURCE, 1, 1, 1, 0, &level, 0, 0, 1.0f);
    Pointer<CTexture> square = Solid(kGreen);
    m_sampler = m_device->m_aSamplerPresets[0];  // repeating
    Pointer<CRenderTexture> target = Target(8, 8);
    const f32 black[4] = {0, 0, 0, 1};
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "after a square texture" : "alone");
        m_hw->ResetState(0, 1);
        Aim(target.Get(), TARGETCLEAR_NOW, black);
        if (after)
            DrawQuad(square.Get(), 1);
        DrawQuad(odd.Get(), 1);
        EXPECT_EQ(ReadBack(8, 8)[8 * 4], kRed);
    }
}

// A pass cut to a quarter by its scissor, then a pass aimed at a target
// (another, or the same again): its clear and its draw cover the whole target.
TEST_F(GLStateCarryTest, APassAfterAScissoredOneCoversItsWholeTarget) {
    Pointer<CTexture> blue = Solid(kBlue);
    const f32 black[4] = {0, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    for (const bool same : {false, true}) {
        SCOPED_TRACE(same ? "the same target" : "another target");
        Pointer<CRenderTexture> first = Target(8, 8), second = same ? first : Target(8, 8);
        Aim(first.Get(), TARGETCLEAR_NOW, black);
        const SRect quarter{0, 0, 0.5f, 0.5f};
        m_hw->SetScissorRect(&quarter);
        DrawQuad(blue.Get(), 1);
        const std::vector<u32> cut = ReadBack(8, 8);
        ASSERT_EQ(cut[7 * 8 + 0], kBlue);  // top left, the scissor's
        ASSERT_EQ(cut[0 * 8 + 7], kBlack);
        Aim(second.Get(), TARGETCLEAR_NOW, green);
        m_hw->ApplyPendingState();
        const std::vector<u32> cleared = ReadBack(8, 8);
        EXPECT_EQ(cleared[7 * 8 + 0], kGreen);
        EXPECT_EQ(cleared[0 * 8 + 7], kGreen);
        DrawQuad(blue.Get(), 1);
        const std::vector<u32> drawn = ReadBack(8, 8);
        EXPECT_EQ(drawn[0 * 8 + 7], kBlue);
        EXPECT_EQ(drawn[0], kBlue);
    }
}

// A GL texture name is 32 bits: one past 65535 binds itself, not the texture
// whose name shares its low 16 bits (here the one drawn just before, which
// the context then took as still bound).
TEST_F(GLStateCarryTest, ATextureNamePast16BitsBindsItselfNotItsLowBits) {
    Pointer<CRenderTexture> target = Target(8, 8);
    Pointer<CTexture> red = Solid(kRed);
    const u32 low = red->GetGLName();
    // Names held until the next one made is 65536 past the red texture's.
    std::vector<GLuint> held;
    for (GLuint name = 0; held.size() < 70000;) {
        glGenTextures(1, &name);
        held.push_back(name);
        if (name + 1 == low + 0x10000u) break;
    }
    Pointer<CTexture> green = Solid(kGreen);
    const u32 high = green->GetGLName();
    if (!held.empty()) glDeleteTextures(GLsizei(held.size()), held.data());
    ASSERT_EQ(high, low + 0x10000u) << "the GL handed out names out of order";
    const f32 black[4] = {0, 0, 0, 1};
    Aim(target.Get(), TARGETCLEAR_NOW, black);
    DrawQuad(red.Get(), 1);
    ASSERT_EQ(ReadBack(8, 8)[27], kRed);
    DrawQuad(green.Get(), 1);
    EXPECT_EQ(ReadBack(8, 8)[27], kGreen);
    DrawQuad(red.Get(), 1);
    EXPECT_EQ(ReadBack(8, 8)[27], kRed);
}

}  // namespace
