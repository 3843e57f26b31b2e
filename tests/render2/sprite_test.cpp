/*
 * Checks sprite descriptors on their own, then the pool through a render layer. The descriptor and
 * sort key tests need no fixture; the pool tests build a layer on RenderFixture and push sprites
 * through AddSprite, where capacity, transparency and the layer's group take effect. The batch
 * count is read after Submit and then Frame, in that order.
 */
#include "render/sprite/sprite_pool.h"
#include "tests/render2/render_fixture.h"

#include <cmath>

TEST(SpriteDesc, SetRectPlacesTheAnchor) {
    struct {
        u32 anchor;
        f32 x, y;
    } cases[] = {{ANCHOR_CENTRE, 0.4f, 0.3f},  {ANCHOR_TOP_LEFT, 0.5f, 0.5f},    {ANCHOR_TOP_RIGHT, 0.3f, 0.5f},
                 {ANCHOR_RIGHT_MIDDLE, 0.3f, 0.3f}, {ANCHOR_BOTTOM_RIGHT, 0.3f, 0.1f}, {ANCHOR_BOTTOM_CENTRE, 0.4f, 0.1f}};
    for (const auto& c : cases) {
        SpriteDesc s;
        // The point (0.5, 0.5) is where the anchor lands; fX and fY are the top-left corner that
        // follows from it. For the centre that is 0.5 - 0.2 / 2 = 0.4 and 0.5 - 0.4 / 2 = 0.3.
        s.SetRect(c.anchor, 0.5f, 0.5f, 0.2f, 0.4f);
        EXPECT_NEAR(s.fX, c.x, 1e-6f) << "anchor " << c.anchor;
        EXPECT_NEAR(s.fY, c.y, 1e-6f) << "anchor " << c.anchor;
        EXPECT_FLOAT_EQ(s.fWidth, 0.2f);
        EXPECT_FLOAT_EQ(s.fHeight, 0.4f);
    }
}

TEST(SpriteDesc, CornersInClipSpaceAndRotation) {
    SpriteDesc s;
    s.SetRect(ANCHOR_TOP_LEFT, 0.25f, 0.25f, 0.5f, 0.5f);
    SSpriteCorner c[4];
    SpriteCorners(s, 0.0f, 1.0f, c);
    // Sprite y runs down from 0 to 1, clip space y runs up from -1 to 1: x is 2 * 0.25 - 1 = -0.5
    // and y is 1 - 2 * 0.25 = 0.5. Corner 0 is the top left, corner 3 the bottom right.
    EXPECT_FLOAT_EQ(c[0].x, -0.5f);
    EXPECT_FLOAT_EQ(c[0].y, 0.5f);
    EXPECT_FLOAT_EQ(c[3].x, 0.5f);
    EXPECT_FLOAT_EQ(c[3].y, -0.5f);
    // A quarter turn about the top-left corner turns the rectangle
    // clockwise on screen: the top-right corner goes below the pivot.
    s.fRotation = f32(M_PI / 2);
    SpriteCorners(s, 0.0f, 1.0f, c);
    EXPECT_NEAR(c[0].x, -0.5f, 1e-5f);
    EXPECT_NEAR(c[1].x, -0.5f, 1e-5f);
    EXPECT_NEAR(c[1].y, -0.5f, 1e-5f);
}

TEST(SpriteDesc, TransparentSpritesAreInvisibleAndTexturesFlip) {
    SpriteDesc s;
    s.SetColour(0x00FFFFFFu);
    EXPECT_TRUE(s.IsInvisible());
    // Alpha is the top byte, and one corner with an alpha of 1 is enough to make the sprite
    // visible.
    s.auColour[2] = 0x01000000u;
    EXPECT_FALSE(s.IsInvisible());
    s.SetTexture(nullptr, true);
    EXPECT_FLOAT_EQ(s.fBottomV, 1.0f);
    EXPECT_FLOAT_EQ(s.fTopV, 0.0f);
    EXPECT_EQ(s.uTotalStatePreset, 2u);
}

TEST(SpritePoolKey, TextureIdsKeepAllTheirBits) {
    // Ids 64 apart used to share a key once the texture bits were cut.
    const u64 a = CSpritePool::SortKey(7, 1, 2, 3, 4, 1);
    const u64 b = CSpritePool::SortKey(7, 1, 2, 3, 4, 65);
    const u64 c = CSpritePool::SortKey(7, 1, 2, 3, 4, 129);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    // The key still fits beside the 25 index bits, group highest.
    EXPECT_LT(CSpritePool::SortKey(31, 31, 31, 255, 255, 255), 1ull << 39);
    // The lower fields of group 7 are at their largest here, so the group alone must decide. Those
    // largest values take 5 + 5 + 5 + 8 + 8 + 8 = 39 bits.
    EXPECT_GT(CSpritePool::SortKey(8, 0, 0, 0, 0, 0), CSpritePool::SortKey(7, 31, 31, 255, 255, 255));
}

class SpritePool : public RenderFixture {};

TEST_F(SpritePool, SpritesBeyondTheCapacityAreNotKept) {
    Pointer<CRenderLayer> l = Layers().AddLayer("Small", Target("Main"), nullptr, 0, 2, CRenderLayer::DrawCallback(), 0);
    CSpritePool* pool = l->GetSpritePool();
    ASSERT_NE(pool, nullptr);
    for (int i = 0; i < 5; ++i) {
        SpriteDesc s;
        s.SetRect(ANCHOR_TOP_LEFT, 0.1f * f32(i), 0, 0.1f, 0.1f);
        l->AddSprite(s);
    }
    EXPECT_EQ(pool->GameCount(), 2u);
    l->Submit();
    Frame();
    EXPECT_EQ(pool->GetLastBatchCount(), 1u);
}

TEST_F(SpritePool, TransparentSpritesAreDroppedAndLayersGroupSprites) {
    Pointer<CRenderLayer> l = Layers().AddLayer("Drop", Target("Main"), nullptr, 0, 4, CRenderLayer::DrawCallback(), 0);
    SpriteDesc clear;
    clear.SetColour(0x00FFFFFFu);
    // The texture is set so that the zero alpha is what gets the sprite dropped.
    clear.SetTexture(Target("Main"), false);
    l->AddSprite(clear);
    EXPECT_EQ(l->GetSpritePool()->GameCount(), 0u);
    SpriteDesc s;
    s.uGroup = 3;
    l->AddSprite(s);
    // AddSprite writes into the caller's descriptor: the 3 set above is replaced.
    EXPECT_EQ(s.uGroup, 7u);  // the layer's default group
    EXPECT_EQ(s.bGrouped, 1);
    EXPECT_FLOAT_EQ(l->GetSpritePool()->GetAspect(), 1.0f);  // 256 x 256
}
