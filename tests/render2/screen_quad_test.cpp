/*
 * Checks the screen quad first as plain calculation, with the grid's vertices and the choice of
 * placement, and then as drawn pixels in a saved frame. The calculations need no GL context. The
 * drawn test uses the fixture, whose frame pass makes its quads during the first pass it runs, so
 * one frame has to go by before the one that is captured.
 */
#include "platform/frame_capture.h"
#include "render/sprite/screen_quad.h"
#include "tests/render2/render_fixture.h"

#include <unistd.h>

#include <cstdio>

TEST(ScreenGrid, PlacementsOfTheGrid) {
    SSpriteVertex full[kScreenGridVertices], band[kScreenGridVertices];
    // The sizes are the screen's short and long sides, so the same pair can describe a landscape
    // or a portrait screen.
    BuildScreenGrid(SCREEN_GRID_FULL, 9, 16, full);
    // The first cell is the top-left one; its first vertex the unit quad's
    // (1, 1) corner.
    EXPECT_FLOAT_EQ(full[0].x, 2.0f * (1.0f / 6.0f) - 1.0f);
    EXPECT_FLOAT_EQ(full[0].y, 1.0f);
    EXPECT_FLOAT_EQ(full[0].u, 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(full[0].v, 1.0f);
    EXPECT_EQ(full[0].uColour, 0xFFFFFFFFu);
    // On a 16:9 screen the letterbox is the whole screen.
    BuildScreenGrid(SCREEN_GRID_LETTERBOX, 9, 16, band);
    for (u32 i = 0; i < kScreenGridVertices; ++i)
        ASSERT_NEAR(band[i].y, full[i].y, 1e-5f) << i;
    // On 4:3 the band is narrower than the screen.
    BuildScreenGrid(SCREEN_GRID_LETTERBOX, 3, 4, band);
    EXPECT_LT(band[0].y, 1.0f);
    // The portrait top band starts at the top edge, upright.
    BuildScreenGrid(SCREEN_GRID_PORTRAIT_TOP, 3, 4, band);
    // Both start outside the range of clip space, so the first vertex replaces them.
    f32 top = -2, bottom = 2;
    for (const auto& v : band)
        top = v.y > top ? v.y : top, bottom = v.y < bottom ? v.y : bottom;
    EXPECT_FLOAT_EQ(top, 1.0f);
    // The band is 3 * 9 / 16 = 1.6875 high on a screen 4 high, so it ends at 1 - 0.84375 =
    // 0.15625.
    EXPECT_NEAR(bottom, 1.0f - 2.0f * (3.0f * 9.0f / 16.0f) / 4.0f, 1e-5f);
}

TEST(ScreenGrid, FlagsChooseThePlacement) {
    EXPECT_EQ(ChooseScreenGrid(0, false, true), u32(SCREEN_GRID_FULL));
    EXPECT_EQ(ChooseScreenGrid(SCREENQUAD_BAND, false, true), u32(SCREEN_GRID_LETTERBOX));
    EXPECT_EQ(ChooseScreenGrid(SCREENQUAD_BAND, false, false), u32(SCREEN_GRID_PORTRAIT_TOP));
    EXPECT_EQ(ChooseScreenGrid(SCREENQUAD_CENTRED_BAND, false, false), u32(SCREEN_GRID_PORTRAIT_CENTRE));
    // The second argument overrides the band flags, even with both set.
    EXPECT_EQ(ChooseScreenGrid(SCREENQUAD_BAND | SCREENQUAD_CENTRED_BAND, true, false), u32(SCREEN_GRID_FULL));
}

class ScreenQuad : public RenderFixture {};

TEST_F(ScreenQuad, CoversTheScreen) {
    struct SDraw {
        CFramePass* pass;
        void Draw(CRenderContext& context, u32) {
            IShaderResourceView* white = pass->GetDefaultTexture(0);
            context.SetShaderResources(&white, 1, 1);
            pass->DrawScreenQuad(context, nullptr, nullptr, 0);
        }
    } draw{&m_pass};
    Pointer<CRenderLayer> clear = Layers().AddLayer("BackgroundClear", Target("Main"), Target("MainDepth"), 7, 0,
                                                    CRenderLayer::DrawCallback(&draw, &SDraw::Draw), 0);
    clear->Submit();
    Frame();  // the first pass makes the quads
    ASSERT_TRUE(m_pass.HasScreenQuads());
    // A submit lasts for one frame, so the captured frame needs its own.
    clear->Submit();
    const std::string path = std::string(::testing::TempDir()) + "/render2_quad_" + std::to_string(getpid()) + ".png";
    m_pass.RequestCapture(path.c_str());
    Frame();
    u32 w = 0, h = 0;
    std::vector<u8> rgba;
    ASSERT_TRUE(FrameCapture::ReadPNG(path.c_str(), w, h, rgba, nullptr));
    // These are pixel numbers, y * 256 + x. The first and last are opposite corners, which shows
    // that the quad reaches the edges.
    for (u32 p : {0u, 10u * 256 + 10, 128u * 256 + 200, 255u * 256 + 255}) {
        EXPECT_GE(rgba[p * 4 + 0], 250) << p;
        EXPECT_GE(rgba[p * 4 + 2], 250) << p;
    }
    std::remove(path.c_str());
}
