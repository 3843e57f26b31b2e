// Layers drawn by the render thread into the "Main" target, read back from
// the saved PNG of the frame.
#include "platform/frame_capture.h"
#include "render/sprite/sprite_pool.h"
#include "tests/render2/render_fixture.h"

#include <unistd.h>

#include <cstdio>

namespace {
// The process id keeps test processes running side by side from writing or deleting each other's
// picture.
std::string TempPng(const char* name) {
    return std::string(::testing::TempDir()) + "/" + name + "_" + std::to_string(getpid()) + ".png";
}

struct SPixel {
    int r, g, b, a;
};
// Rows follow each other without padding, four bytes to a pixel: with a width of 256, pixel (10,
// 10) starts at byte (10 * 256 + 10) * 4 = 10280. Neither coordinate is checked against the
// picture's size.
SPixel At(const std::vector<u8>& rgba, u32 width, u32 x, u32 y) {
    const u8* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}
void ExpectPixel(const SPixel& p, int r, int g, int b, int a, const char* what) {
    const int tol = 2;
    EXPECT_NEAR(p.r, r, tol) << what;
    EXPECT_NEAR(p.g, g, tol) << what;
    EXPECT_NEAR(p.b, b, tol) << what;
    EXPECT_NEAR(p.a, a, tol) << what;
}
}  // namespace

class LayerPixels : public RenderFixture {};

TEST_F(LayerPixels, ClearLayerAndOneRedSprite) {
    CTexture* main = Target("Main");
    ASSERT_NE(main, nullptr);
    // Only this layer gets the depth target; the two mode checks below make sure it came out set
    // to clear both colour and depth before anything is drawn.
    Pointer<CRenderLayer> clear =
        Layers().AddLayer("BackgroundClear", main, Target("MainDepth"), 7, 0, CRenderLayer::DrawCallback(), 0);
    Pointer<CRenderLayer> sprites = Layers().AddLayer("Sprites", main, nullptr, 0, 16, CRenderLayer::DrawCallback(), 0);
    ASSERT_EQ(clear->GetTargets().Plain().aColour[0].uClearMode, u32(TARGETCLEAR_NOW));
    ASSERT_EQ(clear->GetTargets().Plain().uDepthClearMode, u32(TARGETCLEAR_NOW));

    // Something left in the target from before must be cleared away.
    const std::string path = TempPng("sprite");
    // The first frame leaves the target used, and only the second is captured. Sprites and submits
    // are repeated in each frame, because a hand-over takes along just what was submitted for it.
    for (int frame = 0; frame < 2; ++frame) {
        clear->Submit();
        SpriteDesc red;
        // On the 256 pixel target this covers pixels 64 to 191 both ways, so 70 and 128 lie inside
        // while 10, 60 and 200 lie outside.
        red.SetRect(ANCHOR_TOP_LEFT, 0.25f, 0.25f, 0.5f, 0.5f);
        red.SetColour(0xFF0000FFu);
        sprites->AddSprite(red);
        sprites->Submit();
        // The request has to come before Frame(), so that the pass about to be handed over is the
        // one saved.
        if (frame == 1)
            m_pass.RequestCapture(path.c_str());
        Frame();
    }
    ASSERT_EQ(m_pass.GetCaptureCount(), 1u);
    ASSERT_TRUE(m_pass.LastCaptureSucceeded());
    u32 w = 0, h = 0;
    std::vector<u8> rgba;
    std::string error;
    ASSERT_TRUE(FrameCapture::ReadPNG(path.c_str(), w, h, rgba, &error)) << error;
    ASSERT_EQ(w, 256u);
    ASSERT_EQ(h, 256u);
    ExpectPixel(At(rgba, w, 128, 128), 255, 0, 0, 255, "inside the sprite");
    ExpectPixel(At(rgba, w, 10, 10), 0, 0, 0, 255, "cleared background");
    ExpectPixel(At(rgba, w, 70, 70), 255, 0, 0, 255, "near the sprite's top-left corner");
    ExpectPixel(At(rgba, w, 60, 128), 0, 0, 0, 255, "left of the sprite");
    ExpectPixel(At(rgba, w, 200, 200), 0, 0, 0, 255, "below right of the sprite");
    EXPECT_EQ(sprites->GetSpritePool()->GetLastBatchCount(), 1u);
    std::remove(path.c_str());
}

TEST_F(LayerPixels, FrameWithNothingSubmittedUpdatesCamerasPresentsAndCounts) {
    // Sampled at each hand-off, while the render thread is idle.
    struct SSample {
        u32 cameras;
        u64 presents;
        u32 frames;
    };
    struct SSampler {
        CFramePass* pass;
        CRenderSystem* system;
        std::vector<SSample> samples;
        void Take() {
            samples.push_back({pass->GetCameraUpdateCount(), system->GetPrimarySwapChain()->GetPresentCount(),
                               system->GetDevice()->GetFrameCounter()});
        }
    } sampler{&m_pass, m_system.get(), {}};
    // Take() uses the swap chain without a check at every hand-off, so a null one must stop the
    // test here.
    ASSERT_NE(m_system->GetPrimarySwapChain(), nullptr);
    // The delegate is bound to the address of a local, so it has to be removed again before the
    // test returns.
    const Delegate<void()> take(&sampler, &SSampler::Take);
    m_system->AddFrameCallback(take);
    // Four hand-offs give four samples, and so three differences to check.
    for (int i = 0; i < 4; ++i)
        m_system->WaitForRenderThread();
    m_system->RemoveFrameCallback(take);
    ASSERT_EQ(sampler.samples.size(), 4u);
    // Neighbouring samples are compared, not totals, because the counters may already have moved
    // during the fixture's set-up.
    for (size_t i = 1; i < sampler.samples.size(); ++i) {
        EXPECT_EQ(sampler.samples[i].cameras - sampler.samples[i - 1].cameras, 2u);
        EXPECT_EQ(sampler.samples[i].presents - sampler.samples[i - 1].presents, 1u);
        EXPECT_EQ(sampler.samples[i].frames - sampler.samples[i - 1].frames, 1u);
    }
}

TEST_F(LayerPixels, SpritesOfTwoTexturesBatchByTexture) {
    CTexture* main = Target("Main");
    Pointer<CRenderLayer> layer = Layers().AddLayer("Batch", main, nullptr, 1, 16, CRenderLayer::DrawCallback(), 0);
    const u8 white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // Four texels of four bytes each. Both textures are filled from this one level, so they differ
    // only as objects, which is enough to keep their sprites in separate batches.
    STextureLevel level{white, sizeof(white)};
    Pointer<CTexture> tex[2];
    for (auto& t : tex) {
        t = RenderResource::Create<CTexture>();
        t->Initialise(nullptr, GL_RGBA8, 1, 2, 2, 1, RESOURCE_READ_ONLY, 1, 1, 1, 0, &level, 0, 0, 1.0f);
    }
    // The textures were made on this thread's context and must be complete before the render
    // thread's context draws with them.
    glFinish();
    // Batched strictly in the order added, these would take three batches; gathering the sprites
    // of the same texture leaves two.
    const int order[3] = {0, 1, 0};  // A(tex1), B(tex2), C(tex1)
    for (int i : order) {
        SpriteDesc s;
        s.SetTexture(tex[i].Get(), false);
        // The position follows the texture's number, so the first and third sprites share one
        // place and the second sits beside them.
        s.SetRect(ANCHOR_TOP_LEFT, 0.1f * f32(i), 0.1f, 0.1f, 0.1f);
        layer->AddSprite(s);
    }
    layer->Submit();
    Frame();
    EXPECT_EQ(layer->GetSpritePool()->GetLastBatchCount(), 2u);
}

