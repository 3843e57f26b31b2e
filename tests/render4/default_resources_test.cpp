// The render system's default resources: made once the engine archive is
// loaded (not by the frame pass), drawn with from the render thread, and
// released by the render thread at its exit.
#include "tests/render4/render4_fixture.h"

#include "render/camera/camera.h"
#include "render/context/render_context_hardware.h"
#include "shell/app_delegate.h"

namespace {

// Follows the default cameras, textures and screen quad shaders from their making to their
// release. The getters show them after start-up, a layer callback draws with them inside the frame
// pass, and stopping the render thread makes the getters answer null. A second fixture turns their
// making off, to show that frame passes run without them and pick them up once
// CreateDefaultResources has been called.
class DefaultResources : public Render4Fixture {};

TEST_F(DefaultResources, TheStartUpMakesCamerasGridsTexturesAndQuadShaders) {
    CRenderSystem& system = *m_system;
    for (u32 i = 0; i < 2; ++i) {
        CCamera* camera = system.GetDefaultCamera(i);
        ASSERT_NE(camera, nullptr) << i;
        EXPECT_EQ(camera->Params(1).uProjection, u32(CAMERA_IDENTITY)) << i;
        EXPECT_EQ(camera->Params(1).fFieldOfView, 90.0f) << i;
        EXPECT_EQ(camera->Params(1).bTiledFrame, i == 0 ? 1 : 0) << "only the first camera draws tiles";
        CTexture* texture = system.GetDefaultTexture(i);
        ASSERT_NE(texture, nullptr) << i;
        EXPECT_EQ(texture->GetWidth(), 4u);
        EXPECT_EQ(texture->GetHeight(), 4u);
        EXPECT_EQ(texture->GetFormat(), u32(GL_RGBA8));
        EXPECT_EQ(texture->GetFlags(), u32(RESOURCE_READ_ONLY | RESOURCE_SHADER_RESOURCE));
        EXPECT_NE(texture->GetGLName(), 0u);
        ASSERT_NE(system.GetScreenQuadShader(i), nullptr) << i;
        ASSERT_NE(system.GetScreenQuadShader(i)->GetShader(), nullptr) << i;
    }
    EXPECT_TRUE(system.HasScreenQuads());
    // 48 triangles of 3 vertices each are 144, so no vertex is shared between triangles.
    EXPECT_EQ(CRenderSystem::kScreenQuadVertexCount, 144u);
    EXPECT_EQ(CRenderSystem::kScreenQuadTriangleCount, 48u);
    // Every frame pass updates both cameras.
    const u32 before = m_pass.GetCameraUpdateCount();
    Frame();
    EXPECT_GE(m_pass.GetCameraUpdateCount(), before + 2);
}

TEST_F(DefaultResources, TheDefaultTexturesDrawWhiteAndTransparentBlackThroughTheScreenQuad) {
    struct SDraw {
        CRenderSystem* system;
        u32 texture;
        // Called from inside the frame pass, where the context is ready for drawing. The texture
        // is looked up at each draw, not kept.
        void Draw(CRenderContext& context, u32) {
            IShaderResourceView* view = system->GetDefaultTexture(texture);
            context.SetShaderResources(&view, 1, 1);
            system->DrawScreenQuad(context, system->GetScreenQuadShader(0), system->GetScreenQuadShader(1), 0);
        }
    };
    // Grey lies between the two expected values, so a quad that drew nothing would match neither
    // 255 nor 0.
    const f32 grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    struct Case {
        u32 texture;
        u8 expected;
    } cases[] = {{0, 255}, {1, 0}};  // opaque white; transparent black drawn opaque
    for (const Case& c : cases) {
        // The layer's callback holds the address of draw, so draw has to outlive the captured
        // frame. The layer is dropped at the end of each turn, before draw goes.
        SDraw draw{m_system.get(), c.texture};
        Pointer<CRenderLayer> layer = Layers().AddLayer("Compose", Target("Main"), Target("MainDepth"), 7, 0,
                                                        CRenderLayer::DrawCallback(&draw, &SDraw::Draw), 0);
        layer->SetClearColour(grey);
        layer->Submit();
        const SFrame f = Capture("default_texture");
        // Points near the left edge, in the middle and near the right edge show that the quad
        // covers the full width.
        for (u32 x : {2u, 128u, 250u})
            EXPECT_EQ(f.At(x, 128)[0], c.expected) << c.texture << " at " << x;
        layer.Reset();
    }
}

TEST_F(DefaultResources, TheRenderThreadReleasesThemAtItsExit) {
    const u32 cameras = RenderResource::Counts("CCamera").live;
    ASSERT_GE(cameras, 2u);
    // This extra reference keeps the camera alive past the release, so that its count can still be
    // read.
    Pointer<CCamera> kept(m_system->GetDefaultCamera(1));
    const i32 held = kept->GetRefCount();
    // The pass draws with the default resources, so it is taken out before the render thread
    // releases them.
    m_pass.Uninstall();
    m_system->RequestStop();
    m_system->StopRenderThread();
    EXPECT_EQ(m_system->GetDefaultCamera(0), nullptr);
    EXPECT_EQ(m_system->GetDefaultTexture(0), nullptr);
    EXPECT_EQ(m_system->GetScreenQuadShader(1), nullptr);
    EXPECT_FALSE(m_system->HasScreenQuads());
    // The count was read with both references in it, the system's and this test's. Exactly one has
    // to go.
    EXPECT_EQ(kept->GetRefCount(), held - 1) << "the system's reference went";
    kept.Reset();
}

}  // namespace

namespace {

// Without the start-up's call the frame pass makes none of them itself.
class NoDefaultResources : public Render4Fixture {
protected:
    // The start-up asks this hook whether to make the resources.
    bool MakesDefaultResources() const override { return false; }
};

TEST_F(NoDefaultResources, FramePassesMakeNoneOfThem) {
    Pointer<CRenderLayer> layer = Layers().AddLayer("Compose", Target("Main"), Target("MainDepth"), 7, 0,
                                                    CRenderLayer::DrawCallback(), 0);
    // Submitted frames make sure that passes really run. Without them the null answers below would
    // prove nothing.
    for (int i = 0; i < 3; ++i) {
        layer->Submit();
        Frame();
    }
    EXPECT_GE(m_pass.GetPassCount(), 3u);
    EXPECT_EQ(m_system->GetDefaultCamera(0), nullptr);
    EXPECT_EQ(m_system->GetDefaultTexture(0), nullptr);
    EXPECT_FALSE(m_system->HasScreenQuads());
    EXPECT_EQ(m_pass.GetCameraUpdateCount(), 0u);
    // Made later, they are drawn with from the next pass on.
    AppDelegate::MakeGameLoopGLContextCurrent();
    // Textures and shaders are GL objects, so the context is made current on this thread before
    // they are created.
    m_system->CreateDefaultResources();
    Frame();
    // The count was 0 until now, so one pass over the two cameras is enough to reach 2.
    EXPECT_GE(m_pass.GetCameraUpdateCount(), 2u);
    layer.Reset();
}

}  // namespace
