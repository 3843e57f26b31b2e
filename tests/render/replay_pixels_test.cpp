// A stream recorded on the game side and replayed onto a hardware context
// draws real pixels into a render target.
#include "gl_fixture.h"

#include <cstring>

#include "core/log/log.h"
#include "render/context/render_context_hardware.h"
#include "render/context/render_context_software.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

namespace {

// Holds what the tests draw with: a device, an untextured shader pair, a 64 by 32 target, a
// lower-left triangle, its input layout, an identity transform and a hardware context. SetUp
// builds these anew for each test, Record issues one fixed clear and draw to whichever context it
// is given, and ReadBack fetches what the hardware context's framebuffer holds. A test can thus
// send the same calls by two routes and compare pixels.
class ReplayTest : public GLFixture {
protected:
    // A failed ASSERT leaves SetUp at once. googletest then skips the test body but still runs
    // TearDown, so the members further down may be unset by then.
    void SetUp() override {
        GLFixture::SetUp();
        m_device = RenderResource::Create<CRenderDevice>();
        m_device->Initialise();
        m_vertex = RenderResource::Create<CShader>();
        m_pixel = RenderResource::Create<CShader>();
        // Both halves get the same key, and get it before either is loaded. The program is checked
        // on the pixel shader once both loads are done.
        m_vertex->m_uPairKey = m_pixel->m_uPairKey = HashName("Shaders/Sprite_Untextured").Value();
        const std::vector<u8> vsl = ReadBundleFile("shaders/sprite_untextured.vsl");
        const std::vector<u8> psl = ReadBundleFile("shaders/sprite_untextured.psl");
        ASSERT_TRUE(m_vertex->Load(0, vsl.data(), vsl.size())) << m_vertex->GetError();
        ASSERT_TRUE(m_pixel->Load(1, psl.data(), psl.size())) << m_pixel->GetError();
        ASSERT_NE(m_pixel->m_uProgram, 0u);

        m_target = RenderResource::Create<CRenderTexture>();
        m_target->Initialise(m_device.Get(), GL_RGBA8, 1, 64, 32, 1, RESOURCE_RENDER_TARGET, 1, 1, 0, 0, nullptr, 0,
                             0, 1.0f);
        // x, y, z, then RGBA8: one triangle over the lower-left half.
        struct SVertex {
            f32 x, y, z;
            u8 r, g, b, a;
        };
        // The coordinates are already clip coordinates because the transform below is the
        // identity. The slanted edge runs along x + y = 0, so the pixels whose clip x and y sum to
        // less than zero turn green.
        const SVertex tri[3] = {{-1, -1, 0, 0, 255, 0, 255}, {1, -1, 0, 0, 255, 0, 255}, {-1, 1, 0, 0, 255, 0, 255}};
        m_vb = RenderResource::Create<CVertexBuffer>();
        m_vb->Initialise(m_device.Get(), sizeof(SVertex), 3, false, tri, 0);
        m_layout = RenderResource::Create<CInputLayout>();
        // Each entry pairs with a run of SVertex: x, y, z first, then the four colour bytes. Three
        // entries give two elements, as the assertion checks, so the last one does not count as an
        // element.
        const SVertexDeclEntry decl[] = {{2, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {11, 0, 0, 0, {}}};
        m_layout->Initialise(m_vertex.Get(), decl);
        ASSERT_EQ(m_layout->GetElementCount(), 2u);
        // The identity is its own transpose, so the result does not depend on whether the shader
        // reads the matrix by rows or by columns.
        const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_transform = RenderResource::Create<CConstantBuffer>();
        m_transform->Allocate(m_device.Get(), sizeof(identity), HashName("Sprite").Value(), identity);
        m_hw = RenderResource::Create<CRenderContextHardware>();
        m_hw->Initialise(m_device.Get(), RenderCallback(), 0, 0, false);
    }
    // The context and the shaders are let go while the device is still up. The device is then shut
    // down and released, and the base fixture is torn down last.
    void TearDown() override {
        m_hw.Reset();
        m_vertex.Reset();
        m_pixel.Reset();
        m_device->Shutdown();
        m_device.Reset();
        GLFixture::TearDown();
    }

    // Takes the base class so that the same sequence can be recorded by a software context or
    // issued straight to the hardware one. The colour, the target set and the buffer array are
    // locals, gone by the time a recording is replayed, so a recording must not depend on their
    // addresses.
    void Record(CRenderContext& c) {
        const f32 red[4] = {1, 0, 0, 1};
        SRenderTargetSet t;
        t.AddTargetPointer(m_target.Get(), TARGETCLEAR_NOW, red, 0);
        c.SetRenderTargets(t, nullptr);
        c.SetShaders(m_vertex.Get(), m_pixel.Get(), nullptr, nullptr, nullptr);
        IBuffer* buffers[1] = {m_transform.Get()};
        c.SetConstantBuffers(buffers, 1, 0);
        c.SetTotalState(m_device->m_aTotalPresets[1].Get());  // no culling, depth tested
        // The last four numbers are start index, primitive count, base vertex and vertex count:
        // one triangle from vertices 0 to 2, with no index buffer.
        c.Draw(GL_TRIANGLES, m_layout.Get(), nullptr, m_vb.Get(), 0, 1, 0, 3);
    }

    // Reads the framebuffer that m_hw draws to, so it shows the target that context was last
    // given. Rows come bottom first, which puts pixel (x, y) at y * 64 + x. A row is 256 bytes, so
    // GL's row alignment adds no padding. The framebuffer is left bound, and the replay comparison
    // below relies on that for its own clear.
    std::vector<u32> ReadBack() {
        std::vector<u32> pixels(64 * 32);
        glBindFramebuffer(GL_FRAMEBUFFER, m_hw->GetFramebuffer());
        glReadPixels(0, 0, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    Pointer<CRenderDevice> m_device;
    Pointer<CShader> m_vertex, m_pixel;
    Pointer<CRenderTexture> m_target;
    Pointer<CVertexBuffer> m_vb;
    Pointer<CInputLayout> m_layout;
    Pointer<CConstantBuffer> m_transform;
    Pointer<CRenderContextHardware> m_hw;
};

constexpr u32 kRed = 0xFF0000FFu;    // bytes R, G, B, A read as a little-endian word
constexpr u32 kGreen = 0xFF00FF00u;

TEST_F(ReplayTest, RecordedClearAndTriangleReachThePixels) {
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 1024, false);
    // The mark goes down before anything is recorded, so that ReplayFromMark covers the whole of
    // Record. WriteEnd closes the stream before it is read.
    sw->SetMark();
    Record(*sw);
    sw->WriteEnd();
    ContextTable::Get()->Flush();  // hand-off: the recorded chunk is read now
    // Side 2 is selected just for the replay, and side 1 is selected again as soon as it is over.
    sw->SetRecordingSide(2);
    m_hw->ResetState(0, 1);
    sw->ReplayFromMark(*m_hw);
    sw->SetRecordingSide(1);
    const std::vector<u32> px = ReadBack();
    // Pixel (2, 2) has its centre at about (-0.92, -0.84) in clip space. The sum is below zero,
    // hence inside. Pixel (61, 29) mirrors it at (0.92, 0.84), outside.
    EXPECT_EQ(px[2 * 64 + 2], kGreen);          // lower left: inside the triangle
    EXPECT_EQ(px[29 * 64 + 61], kRed);         // upper right: the clear colour
    size_t green = 0;
    for (u32 p : px)
        green += p == kGreen;
    // The triangle covers half of the 2048 pixels, about 1024. The bounds work out in integers as
    // 819 and 1228, which leaves room for how the slanted edge is rasterised but fails an empty,
    // full or badly misplaced triangle.
    EXPECT_GT(green, 64u * 32u * 4u / 10u);
    EXPECT_LT(green, 64u * 32u * 6u / 10u);
}

TEST_F(ReplayTest, ReplayDrawsWhatDirectCallsDraw) {
    m_hw->ResetState(0, 1);
    Record(*m_hw);
    const std::vector<u32> direct = ReadBack();
    // Wipes the target through the framebuffer that ReadBack left bound. Without this, a replay
    // that drew nothing would leave the direct call's pixels in place and the comparison would
    // still pass.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    Pointer<CRenderContextSoftware> sw = RenderResource::Create<CRenderContextSoftware>();
    sw->Initialise(m_device.Get(), RenderCallback(), 0, 64, false);
    sw->SetMark();
    Record(*sw);
    sw->WriteEnd();
    m_hw->ResetState(0, 1);
    sw->ReplayFromMark(*m_hw);
    EXPECT_EQ(ReadBack(), direct);
}

// A sampler asking for 16x anisotropy on the real GL: set (within the
// GL's limit) where the filtering extension is offered; where it is not,
// nothing outside the core GL is issued. Either way the texture is drawn.
TEST_F(ReplayTest, AnisotropicSamplersDrawOnTheGLWithOrWithoutTheExtension) {
    Pointer<CShader> vertex = RenderResource::Create<CShader>();
    Pointer<CShader> pixel = RenderResource::Create<CShader>();
    vertex->m_uPairKey = pixel->m_uPairKey = HashName("Shaders/Sprite_Textured").Value();
    const std::vector<u8> vsl = ReadBundleFile("shaders/sprite_textured.vsl");
    const std::vector<u8> psl = ReadBundleFile("shaders/sprite_textured.psl");
    ASSERT_TRUE(vertex->Load(0, vsl.data(), vsl.size())) << vertex->GetError();
    ASSERT_TRUE(pixel->Load(1, psl.data(), psl.size())) << pixel->GetError();
    // Opaque blue in every texel, so the expected colour does not depend on texture coordinates or
    // on the filter chosen.
    u8 blue[16 * 16 * 4];
    for (u32 i = 0; i < 16 * 16; ++i) {
        blue[i * 4 + 0] = 0;
        blue[i * 4 + 1] = 0;
        blue[i * 4 + 2] = 255;
        blue[i * 4 + 3] = 255;
    }
    STextureLevel level{blue, sizeof(blue)};
    Pointer<CTexture> tex = RenderResource::Create<CTexture>();
    tex->Initialise(m_device.Get(), GL_RGBA8, 1, 16, 16, 1, RESOURCE_SHADER_RESOURCE, 1, 1, 1, 0, &level, 0, 0, 1.0f);
    Pointer<CSamplerState> sampler = RenderResource::Create<CSamplerState>();
    SSamplerDesc desc;
    desc.uFilter = 3;  // no mipmaps here: linear magnification, nearest-mip minification off the base
    desc.uMaxAnisotropy = 16;
    sampler->Set(m_device.Get(), desc);
    struct SVertex {
        f32 x, y;
        u32 colour;
        f32 u, v;
    };
    // Two triangles that together fill the clip square. The colour ~0u is 255 in all four bytes,
    // so multiplying a texel by it would leave the texel as it was.
    const SVertex quad[6] = {{-1, -1, ~0u, 0, 0}, {1, -1, ~0u, 1, 0}, {-1, 1, ~0u, 0, 1},
                             {1, -1, ~0u, 1, 0},  {1, 1, ~0u, 1, 1},  {-1, 1, ~0u, 0, 1}};
    Pointer<CVertexBuffer> vb = RenderResource::Create<CVertexBuffer>();
    vb->Initialise(m_device.Get(), sizeof(SVertex), 6, false, quad, 0);
    Pointer<CInputLayout> layout = RenderResource::Create<CInputLayout>();
    const SVertexDeclEntry decl[] = {{1, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {1, 2, 0, 0, {}}, {11, 0, 0, 0, {}}};
    layout->Initialise(vertex.Get(), decl);
    // glGetError hands back one recorded error per call, so it is called until none is left. The
    // check after the draw then reports only errors raised from here on, not those from creating
    // the resources.
    while (glGetError() != GL_NO_ERROR) {
    }
    m_hw->ResetState(0, 1);
    const f32 red[4] = {1, 0, 0, 1};
    SRenderTargetSet t;
    t.AddTargetPointer(m_target.Get(), TARGETCLEAR_NOW, red, 0);
    m_hw->SetRenderTargets(t, nullptr);
    m_hw->SetShaders(vertex.Get(), pixel.Get(), nullptr, nullptr, nullptr);
    IBuffer* buffers[1] = {m_transform.Get()};
    m_hw->SetConstantBuffers(buffers, 1, 0);
    IShaderResourceView* views[1] = {tex.Get()};
    CSamplerState* samplers[1] = {sampler.Get()};
    m_hw->SetShaderResources(views, 1, 1);
    m_hw->SetSamplers(samplers, 1, 1);
    m_hw->SetTotalState(m_device->m_aTotalPresets[1].Get());
    m_hw->Draw(GL_TRIANGLES, layout.Get(), nullptr, vb.Get(), 0, 2, 0, 6);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // A limit below 1 is taken to mean that the extension is not offered. Otherwise the smaller of
    // the limit and the 16 asked for is expected: a limit of 8 gives 8, a limit of 32 gives 16.
    const GLfloat most = GL::MaxAnisotropy();
    glBindTexture(GL_TEXTURE_2D, tex->GetGLName());
    if (most >= 1.0f) {
        GLfloat set = 0.0f;
        // The setting is read from the texture object itself, and only after the draw that used
        // the sampler with it.
        glGetTexParameterfv(GL_TEXTURE_2D, kGLTextureMaxAnisotropy, &set);
        EXPECT_FLOAT_EQ(set, most < 16.0f ? most : 16.0f);
    } else {
        std::printf("no anisotropic filtering on this GL: plain filtering\n");
    }
    const std::vector<u32> px = ReadBack();
    // The middle pixel. The target was cleared to red, so blue here can only have come from the
    // texture.
    EXPECT_EQ(px[16 * 64 + 32], 0xFFFF0000u) << "the blue texture covers the target";
    vertex.Reset();
    pixel.Reset();
}

// A dynamic vertex buffer rewritten between draws, as every frame does: each
// mapping gives the buffer up (the GL reports the invalidating access while
// it is mapped), and each draw shows the vertices written just before it.
TEST_F(ReplayTest, RemappedVertexBuffersAreInvalidatedAndDrawTheirNewVertices) {
    struct SVertex {
        f32 x, y, z;
        u8 r, g, b, a;
    };
    // The two triangles are the opposite halves of the target, so each frame's picture is the
    // reverse of the one before it.
    const SVertex lowerLeft[3] = {{-1, -1, 0, 0, 255, 0, 255}, {1, -1, 0, 0, 255, 0, 255}, {-1, 1, 0, 0, 255, 0, 255}};
    const SVertex upperRight[3] = {{1, 1, 0, 0, 255, 0, 255}, {-1, 1, 0, 0, 255, 0, 255}, {1, -1, 0, 0, 255, 0, 255}};
    Pointer<CVertexBuffer> vb = RenderResource::Create<CVertexBuffer>();
    // Created without contents; the first vertices arrive through the first mapping.
    vb->Initialise(m_device.Get(), sizeof(SVertex), 3, true, nullptr, RESOURCE_DYNAMIC);
    const f32 red[4] = {1, 0, 0, 1};
    for (int frame = 0; frame < 4; ++frame) {
        const SVertex* tri = frame % 2 == 0 ? lowerLeft : upperRight;
        SBufferMapping m;
        // Map returns the number of bytes mapped: three vertices of 16 bytes, 48 in all.
        ASSERT_EQ(m_hw->Map(m, vb.Get(), 4, 0), u32(sizeof(lowerLeft)));
        ASSERT_NE(m.pData, nullptr);
        GLint access = 0;
        glBindBuffer(GL_ARRAY_BUFFER, vb->GetGLName());
        // Must be asked between Map and Unmap, since GL reports no access flags for an unmapped
        // buffer. Invalidation makes the old contents undefined, which is why the memcpy rewrites
        // the whole buffer.
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_ACCESS_FLAGS, &access);
        EXPECT_NE(access & GL_MAP_INVALIDATE_BUFFER_BIT, 0) << frame;
        EXPECT_NE(access & GL_MAP_WRITE_BIT, 0) << frame;
        EXPECT_EQ(access & GL_MAP_READ_BIT, 0) << frame;
        std::memcpy(m.pData, tri, sizeof(lowerLeft));
        // Comes before the draw because GL rejects drawing from a buffer that is still mapped in
        // the ordinary way.
        m_hw->Unmap(m, 0, sizeof(lowerLeft));
        m_hw->ResetState(0, 1);
        SRenderTargetSet t;
        t.AddTargetPointer(m_target.Get(), TARGETCLEAR_NOW, red, 0);
        m_hw->SetRenderTargets(t, nullptr);
        m_hw->SetShaders(m_vertex.Get(), m_pixel.Get(), nullptr, nullptr, nullptr);
        IBuffer* buffers[1] = {m_transform.Get()};
        m_hw->SetConstantBuffers(buffers, 1, 0);
        m_hw->SetTotalState(m_device->m_aTotalPresets[1].Get());
        m_hw->Draw(GL_TRIANGLES, m_layout.Get(), nullptr, vb.Get(), 0, 1, 0, 3);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << frame;
        const std::vector<u32> px = ReadBack();
        // Even frames are green at the lower left and odd frames at the upper right. A draw that
        // still used the previous frame's vertices would fail both checks.
        EXPECT_EQ(px[2 * 64 + 2], frame % 2 == 0 ? kGreen : kRed) << frame;  // lower left
        EXPECT_EQ(px[29 * 64 + 61], frame % 2 == 0 ? kRed : kGreen) << frame;  // upper right
    }
}

// The real GL, except that a deleted texture's name is handed out again by
// the next creation, as many drivers do (Mesa here does not by default).
struct SNameReusingGL {
    // Copies the real table once and swaps two entries, so all other calls go straight to the GL.
    // The table is static, so the pointer given to SetThreadApi stays valid after the test ends.
    static SGLApi& Table() {
        static SGLApi table = [] {
            SGLApi t = GL::RealApi();
            t.GenTextures = &Gen;
            t.DeleteTextures = &Delete;
            return t;
        }();
        return table;
    }
    // The names deleted so far, used as a stack: the last one deleted is the first one handed out.
    // It outlives a single test, so a test has to empty it before relying on it.
    static std::vector<GLuint>& Freed() {
        static std::vector<GLuint> freed;
        return freed;
    }
    static void Gen(GLsizei n, GLuint* names) {
        for (GLsizei i = 0; i < n; ++i) {
            if (!Freed().empty()) {
                names[i] = Freed().back();  // made again at its first bind
                Freed().pop_back();
            } else {
                GL::RealApi().GenTextures(1, &names[i]);
            }
        }
    }
    // The texture is really deleted, and only its name is kept. After deleting name 5, the next
    // Gen for one texture returns 5 without asking the GL.
    static void Delete(GLsizei n, const GLuint* names) {
        GL::RealApi().DeleteTextures(n, names);
        for (GLsizei i = 0; i < n; ++i) Freed().push_back(names[i]);
    }
};

// A bound target whose texture is made again (a display change) is drawn
// into itself, not into the texture that went: the same name is no proof
// that the framebuffer still holds it.
TEST_F(ReplayTest, ATargetMadeAgainUnderItsOldNameIsAttachedAgain) {
    GL::SetThreadApi(&SNameReusingGL::Table());
    // Puts the thread's table back on every way out, including the early return of a failed
    // ASSERT.
    struct SRestore {
        ~SRestore() { GL::SetThreadApi(nullptr); }
    } restore;
    SNameReusingGL::Freed().clear();
    const f32 red[4] = {1, 0, 0, 1};
    const f32 blue[4] = {0, 0, 1, 1};
    constexpr u32 kBlue = 0xFFFF0000u;
    // Only clears and never draws, so the pending state is applied explicitly at the end.
    auto clearTo = [&](CTexture* target, const f32* colour) {
        SRenderTargetSet t;
        t.AddTargetPointer(target, TARGETCLEAR_NOW, colour, 0);
        m_hw->ResetState(0, 1);
        m_hw->SetRenderTargets(t, nullptr);
        m_hw->ApplyPendingState();
    };
    // The texture's own pixels, through a framebuffer of the test's.
    auto texel = [](u32 name) {
        // The context's framebuffer is the thing being tested, so it is not used for reading: it
        // could still hold the old texture and show the expected colour from there. The binding is
        // saved and put back so that the context finds it as it left it.
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        u32 p = 0;
        // One texel is enough, since a clear gives the whole texture one colour.
        glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
        glDeleteFramebuffers(1, &fb);
        return p;
    };

    clearTo(m_target.Get(), red);
    ASSERT_EQ(texel(m_target->GetGLName()), kRed);
    const u32 name = m_target->GetGLName();
    m_target->Recreate(m_device.Get());
    // Without the same name again, the rest would pass without testing anything: a changed name
    // alone would tell the context to attach the texture anew.
    ASSERT_EQ(m_target->GetGLName(), name);
    clearTo(m_target.Get(), blue);
    // If the context went by name alone, it would keep the old attachment, and the blue would not
    // arrive in the new texture.
    EXPECT_EQ(texel(m_target->GetGLName()), kBlue);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A draw whose first vertex or index and count run past its buffers (counts
// from a model file or a sprite batch) would read what the buffers do not
// hold: it is refused before it reaches the GL, and said once for each
// buffer. Four vertices: the lower-left triangle and the upper-right corner.
TEST_F(ReplayTest, ADrawPastTheEndOfItsBuffersIsRefused) {
    struct SVertex {
        f32 x, y, z;
        u8 r, g, b, a;
    };
    const SVertex four[4] = {
        {-1, -1, 0, 0, 255, 0, 255}, {1, -1, 0, 0, 255, 0, 255}, {-1, 1, 0, 0, 255, 0, 255}, {1, 1, 0, 0, 255, 0, 255}};
    const u16 three[3] = {0, 1, 2};
    // Collects the text of each message sent to the log channel, so that the cases can count and
    // search them.
    struct SLog {
        std::vector<std::string> lines;
        void On(const char*, const char* text) { lines.emplace_back(text); }
    } log;
    Log::SetChannelSink(1, LogSink(&log, &SLog::On));
    // Declared after the log, so it is destroyed first: the sink is unbound before the object it
    // points to goes away, even on an early exit.
    struct SUnbind {
        ~SUnbind() { Log::ClearChannelSink(1); }
    } unbind;
    // The four numbers are passed to Draw in this order. The last field is text that the one
    // logged message must contain when the draw is refused.
    struct SCase {
        const char* name;
        bool indexed;
        u32 startIndex, primitives, baseVertex, vertexCount;
        bool drawn;
        const char* said;
    };
    // Valid vertices are 0 to 3 and valid indices 0 to 2. Base vertex 2 with a count of 3 reaches
    // vertex 4; start index 1 with one triangle reaches index 3; two triangles need indices 0 to
    // 5. The last two cases end exactly on the final vertex, 1 + 3 - 1 = 3, and must be drawn.
    const SCase cases[] = {
        {"vertices past the end", false, 0, 1, 2, 3, false, "vertices 2 to 4 of a vertex buffer of 4"},
        {"indices past the end", true, 1, 1, 0, 3, false, "indices 1 to 3 of an index buffer of 3"},
        {"more triangles than indices", true, 0, 2, 0, 3, false, "indices 0 to 5 of an index buffer of 3"},
        {"indexed vertices past the end", true, 0, 1, 2, 3, false, "vertices 2 to 4 of a vertex buffer of 4"},
        {"the last three vertices", false, 0, 1, 1, 3, true, ""},
        {"every index", true, 0, 1, 1, 3, true, ""},
    };
    const f32 red[4] = {1, 0, 0, 1};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New buffers for each case, because a refusal is logged once per buffer: reused ones
        // could stay silent on account of an earlier case.
        Pointer<CVertexBuffer> vb = RenderResource::Create<CVertexBuffer>();
        vb->Initialise(m_device.Get(), sizeof(SVertex), 4, false, four, 0);
        Pointer<CIndexBuffer> ib = RenderResource::Create<CIndexBuffer>();
        // Three indices of two bytes each. Here the count comes before the element size, the
        // reverse of the vertex buffer's call.
        ib->Initialise(m_device.Get(), 3, 2, false, three, 0);
        log.lines.clear();
        // The second pass repeats the same draw on the same buffers. It must be refused again but
        // add no second message, so one line is expected after both passes.
        for (int twice = 0; twice < 2; ++twice) {
            m_hw->ResetState(0, 1);
            SRenderTargetSet t;
            t.AddTargetPointer(m_target.Get(), TARGETCLEAR_NOW, red, 0);
            m_hw->SetRenderTargets(t, nullptr);
            m_hw->SetShaders(m_vertex.Get(), m_pixel.Get(), nullptr, nullptr, nullptr);
            IBuffer* buffers[1] = {m_transform.Get()};
            m_hw->SetConstantBuffers(buffers, 1, 0);
            m_hw->SetTotalState(m_device->m_aTotalPresets[1].Get());
            m_hw->Draw(GL_TRIANGLES, m_layout.Get(), c.indexed ? ib.Get() : nullptr, vb.Get(), c.startIndex,
                       c.primitives, c.baseVertex, c.vertexCount);
            const std::vector<u32> px = ReadBack();
            size_t notRed = 0;
            for (u32 p : px) notRed += p != kRed;
            // The accepted cases use vertices 1 to 3, the upper-right half, about 1024 pixels
            // against a threshold of 512. For a refused draw every pixel must be red, so the clear
            // has to take effect even though nothing is drawn.
            if (c.drawn) {
                EXPECT_GT(notRed, 64u * 32u / 4u) << twice;
            } else {
                EXPECT_EQ(notRed, 0u) << twice;
            }
        }
        if (c.drawn) {
            EXPECT_TRUE(log.lines.empty()) << log.lines.front();
        } else {
            EXPECT_EQ(log.lines.size(), 1u);
            // EXPECT_EQ does not stop the test on failure, so the list may be empty here and is
            // checked before its first line is read.
            if (!log.lines.empty()) EXPECT_NE(log.lines[0].find(c.said), std::string::npos) << log.lines[0];
        }
    }
}

}  // namespace
