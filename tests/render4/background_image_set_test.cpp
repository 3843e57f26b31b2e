// The front end's image-set background over real PNG textures in GL: the
// queue, the timing of the transitions, the wrap and the drift.
#include "game/chart/chart_asset_handlers.h"
#include "render/layer/render_layer.h"
#include "render/resources/texture.h"
#include "render/sprite/sprite_desc.h"
#include "tests/game/png_fixture.h"
#include "tests/render4/render4_fixture.h"
#include "tests/support/wall_wait.h"
#include "ui/frontend/game_ui_background.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

using png_test::SPngSpec;
using png_test::WritePng;

// Steps the background's image set by hand through its clock and checks which picture is coming
// in, which is shown and what is drawn. Begin puts the first image into queue slot 0, Update moves
// its transition on, and when that ends the image leaves the slot and becomes the current one.
// Once the current image has been shown for its delay, Update queues the next. Fill gives each set
// its images and times, and the drawing tests pass the set a layer that records sprites. The
// textures need a GL context on the test's thread, so the base fixture is set up first and torn
// down last.
class BackgroundImageSet : public Render4Fixture {
protected:
    void SetUp() override {
        Render4Fixture::SetUp();
        // The handler has to exist before the lookups below, since it is what turns the PNG files
        // into textures.
        CPngAssetHandler::Create(m_png, nullptr);
        AppDelegate::MakeGameLoopGLContextCurrent();
        SPngSpec s;
        s.width = 2;
        s.height = 2;
        // A row is 2 pixels of 3 bytes, hence 6 bytes, and there are 2 such rows.
        s.rows.assign(2, std::vector<u8>(6, 200));
        // Loaded beforehand: the set finds them at once, no loading thread.
        for (const char* name : {"art/a.png", "art/b.png", "art/c.png"}) {
            WriteScratch(name, WritePng(s));
            Pointer<CAsset> record;
            ASSERT_TRUE(CAssetManager::Get()->FindAsset(name, true, &record)) << name;
            m_assets.push_back(record);
        }
    }
    void TearDown() override {
        // Lets the GL finish its work before the handler and the fixture's objects go.
        glFinish();
        // Unregistering needs the handler's pointer, so it comes before the Reset that clears it.
        CAssetManager::UnregisterHandler(m_png.Get());
        m_png.Reset();
        Render4Fixture::TearDown();
    }
    // An image's place in names is the index the set reports for it. The transition is 0.5 s in
    // each test, so Update(0.25f) brings an image half way in and Update(0.6f) completes it.
    static void Fill(CGameUIBackgroundImageSet& set, std::initializer_list<const char*> names, f32 delay) {
        for (const char* n : names) set.images.PushBack(CFixedString<260>(n));
        set.imageDelay = delay;
        set.transitionLength = 0.5f;
    }
    Pointer<CPngAssetHandler> m_png;
};

TEST_F(BackgroundImageSet, WithADelayTheImagesComeInTurnAndWrap) {
    CGameUIBackgroundImageSet set;
    Fill(set, {"art/a.png", "art/b.png", "art/c.png"}, 1.0f);
    // With no outgoing set to take a picture from, nothing is current until the first transition
    // ends.
    set.Begin(nullptr);
    ASSERT_TRUE(set.GetSlot(0).texture) << "the first image is found at once";
    EXPECT_FALSE(set.GetCurrent().texture);
    set.Update(0.25f);
    EXPECT_FLOAT_EQ(set.GetSlot(0).progress, 0.5f);
    std::string seen;
    for (u32 frame = 0; frame < 200; ++frame) {
        // 99 stands for no current image. It matches none of the indices 0 to 2, so the first
        // arrival counts as a change too.
        const u32 before = set.GetCurrent().texture ? set.GetCurrent().index : 99;
        set.Update(0.1f);
        if (set.GetCurrent().texture && set.GetCurrent().index != before) seen += char('a' + set.GetCurrent().index);
        // The current image stays current while the next one comes in, yet its shown time does not
        // run past the delay of 1 s.
        if (set.GetCurrent().texture) EXPECT_LE(set.GetCurrent().elapsed, 1.0f);
    }
    // Each image: 0.5 s coming in, 1 s shown.
    ASSERT_GE(seen.size(), 5u);
    // 200 steps of 0.1 s make 20 s, and at about 1.5 s an image some thirteen come up. Five are
    // enough to see the step from c back to a.
    EXPECT_EQ(seen.substr(0, 5), "abcab");
    EXPECT_FLOAT_EQ(set.GetCurrent().duration, 1.0f);
}

TEST_F(BackgroundImageSet, WithNoDelayTheFirstImageStays) {
    CGameUIBackgroundImageSet set;
    Fill(set, {"art/a.png", "art/b.png"}, 0.0f);
    set.Begin(nullptr);
    // Ten seconds pass, twenty times the transition. A delay of 0 means the image is held without
    // end, not that it is replaced at once.
    for (u32 frame = 0; frame < 100; ++frame) set.Update(0.1f);
    EXPECT_EQ(set.GetCurrent().index, 0u);
    EXPECT_TRUE(set.GetCurrent().texture);
    EXPECT_FALSE(set.GetSlot(0).texture) << "nothing more is queued";
}

TEST_F(BackgroundImageSet, OneImageComesInAgainWithNewDrift) {
    CGameUIBackgroundImageSet set;
    Fill(set, {"art/a.png"}, 1.0f);
    set.Begin(nullptr);
    // 0.6 s is more than the 0.5 s transition, so the image is current after this one step.
    set.Update(0.6f);
    ASSERT_TRUE(set.GetCurrent().texture);
    const f32 dx = set.GetCurrent().dx, dy = set.GetCurrent().dy;
    EXPECT_NE(dx, dy);
    // Each axis has its own drift in the half-open range from -0.125 up to, but not including,
    // 0.125.
    for (f32 d : {dx, dy}) {
        EXPECT_GE(d, -0.125f);
        EXPECT_LT(d, 0.125f);
    }
    // These two steps bring the shown time to exactly 1.0 s, the delay. The next image is queued
    // only by the Update after that.
    set.Update(0.5f);
    set.Update(0.5f);
    EXPECT_FALSE(set.GetSlot(0).texture) << "shown for the whole delay";
    set.Update(0.2f);  // shown out: the same image is queued
    EXPECT_STREQ(set.GetSlot(0).path.c_str(), "art/a.png");
    set.Update(0.6f);
    EXPECT_EQ(set.GetCurrent().index, 0u);
    // The index is 0 again, so only the changed drift shows that the image came in anew.
    EXPECT_NE(set.GetCurrent().dx, dx);
}

// The outgoing set's picture stays on screen under the new set's first one.
TEST_F(BackgroundImageSet, ASwitchKeepsTheOldPictureAndEndKeepsTheQueue) {
    CGameUIBackgroundImageSet first, second;
    Fill(first, {"art/c.png"}, 2.0f);
    Fill(second, {"art/a.png", "art/b.png"}, 2.0f);
    first.Begin(nullptr);
    first.Update(0.6f);
    ASSERT_STREQ(first.GetCurrent().path.c_str(), "art/c.png");
    // Begin takes over the current picture of first, so it has to run before End clears that
    // picture.
    second.Begin(&first);
    first.End();
    EXPECT_STREQ(second.GetCurrent().path.c_str(), "art/c.png");
    EXPECT_TRUE(second.GetCurrent().texture);
    EXPECT_STREQ(second.GetSlot(0).path.c_str(), "art/a.png");
    EXPECT_FALSE(first.GetCurrent().texture) << "End clears the current image";
    // The picture taken over gives way as soon as the new set's first transition is complete.
    second.Update(0.6f);
    EXPECT_STREQ(second.GetCurrent().path.c_str(), "art/a.png");
}

TEST_F(BackgroundImageSet, AMissingFileLeavesTheCurrentImageAndQueuesNothingMore) {
    CGameUIBackgroundImageSet set;
    Fill(set, {"art/a.png", "art/missing.png"}, 0.5f);
    set.Begin(nullptr);
    set.Update(0.6f);
    set.Update(0.6f);  // shown out: the missing one is requested
    ASSERT_STREQ(set.GetSlot(0).path.c_str(), "art/missing.png");
    // The loading thread answers the request: await it, at most 10 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (set.IsLoading() && std::chrono::steady_clock::now() < deadline) {
        CAssetManager::Get()->OnPostBatchSync();
        // An Update of 0 s lets the set notice the answer without moving any of its times.
        set.Update(0.0f);
        std::this_thread::yield();
    }
    EXPECT_FALSE(set.IsLoading());
    // Two whole transitions' worth of time brings nothing in: a slot without a texture does not
    // replace the current image.
    set.Update(1.0f);
    EXPECT_FALSE(set.GetSlot(0).texture);
    EXPECT_STREQ(set.GetCurrent().path.c_str(), "art/a.png");
}

// A menu that picks the picture itself queues it: the first free slot takes
// it, the first slot loads its file (here one not loaded before, so the
// loading thread reads it), and a full queue takes no more.
TEST_F(BackgroundImageSet, QueuedImagesFillTheFreeSlotsAndTheFirstLoadsItsFile) {
    SPngSpec s;
    // The width of 4 tells this texture from the others, which are 2 wide, when it is checked
    // below.
    s.width = 4;
    s.height = 2;
    s.rows.assign(2, std::vector<u8>(12, 90));
    WriteScratch("art/late.png", WritePng(s));
    CGameUIBackgroundImageSet set;
    Fill(set, {"art/late.png", "art/a.png", "art/b.png"}, 1.0f);
    set.LoadNextImage();
    EXPECT_FALSE(set.IsLoading()) << "a free first slot loads nothing";
    // Three images have the indices 0 to 2, so 3 is the first one outside.
    set.QueueImage(3);
    EXPECT_STREQ(set.GetSlot(0).path.c_str(), "") << "an index outside the images queues nothing";

    set.QueueImage(0);
    EXPECT_STREQ(set.GetSlot(0).path.c_str(), "art/late.png");
    EXPECT_EQ(set.GetSlot(0).index, 0u);
    ASSERT_TRUE(set.IsLoading()) << "not loaded yet: it is requested";
    EXPECT_FALSE(set.GetSlot(0).texture);
    ASSERT_TRUE(WaitWallTime([&] { return !set.IsLoading(); },
                             [&] {
                                 CAssetManager::Get()->OnPostBatchSync();
                                 set.Update(0.0f);
                             }));
    ASSERT_TRUE(set.GetSlot(0).texture) << "the file's texture is in the first slot";
    EXPECT_EQ(set.GetSlot(0).texture->GetWidth(), 4u);

    // Behind it the slots fill in order, loading nothing until they move up.
    for (u32 i = 1; i < CGameUIBackgroundImageSet::kQueueSlots; ++i) set.QueueImage(i % 2 + 1);
    EXPECT_FALSE(set.IsLoading());
    EXPECT_STREQ(set.GetSlot(1).path.c_str(), "art/b.png");
    EXPECT_EQ(set.GetSlot(1).index, 2u);
    EXPECT_FALSE(set.GetSlot(1).texture);
    EXPECT_STREQ(set.GetSlot(2).path.c_str(), "art/a.png");
    EXPECT_STREQ(set.GetSlot(9).path.c_str(), "art/b.png");
    // Index 0 was given to none of the slots behind the first, so it would show up if this call
    // overwrote one.
    set.QueueImage(0);
    for (u32 i = 1; i < CGameUIBackgroundImageSet::kQueueSlots; ++i)
        EXPECT_EQ(set.GetSlot(i).index, i % 2 + 1) << "a full queue is left as it was, slot " << i;
    EXPECT_STREQ(set.GetSlot(0).path.c_str(), "art/late.png");
}

// The sprites the set hands its layer, as the layer gets them.
class CSpriteList final : public CRenderLayer {
public:
    // Keeps a copy of each sprite in the order of the calls and draws nothing, so a test can read
    // the sprites after Draw. The current image comes first and the incoming one second.
    void AddSprite(SpriteDesc& sprite, u32) override { sprites.push_back(sprite); }
    std::vector<SpriteDesc> sprites;
};

// Halfway into the second image (progress 0.5, e = 0.5) with the first
// shown 0.2 s of its 0 s delay.
TEST_F(BackgroundImageSet, TheTransitionTypeMovesOrFadesTheIncomingImage) {
    // Half way in, "move" has the two images one screen height apart, at 0.0 and 1.0. "zoom" and
    // "blend" leave both in the centre and fade the incoming one: 0.5 * 255 is 127.5, cut to 127.
    // Letter case does not matter, and an empty or unknown type neither moves nor fades.
    struct Case {
        const char* type;
        f32 currentY, incomingY;
        u32 incomingAlpha;
    } cases[] = {
        {"move", 0.0f, 1.0f, 255}, {"MOVE", 0.0f, 1.0f, 255}, {"zoom", 0.5f, 0.5f, 127},
        {"Blend", 0.5f, 0.5f, 127}, {"", 0.5f, 0.5f, 255},    {"slide", 0.5f, 0.5f, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CGameUIBackgroundImageSet set;
        Fill(set, {"art/a.png", "art/b.png"}, 0.0f);
        set.transitionType = c.type;
        set.Begin(nullptr);
        set.Update(0.6f);  // a is current
        // With a delay of 0 the set queues nothing by itself, so b has to be queued by hand.
        set.QueueImage(1);
        set.Update(0.25f);
        ASSERT_FLOAT_EQ(set.GetSlot(0).progress, 0.5f);
        Pointer<CSpriteList> layer(new CSpriteList());
        set.SetLayer(layer.Get());
        set.Draw();
        ASSERT_EQ(layer->sprites.size(), 2u);
        SpriteDesc current, incoming;
        // The expected positions go through SetRect as well, so the test does not depend on how a
        // sprite stores its rectangle. The width 1.7777778 is 16/9 of the height 1.
        current.SetRect(ANCHOR_CENTRE, 0.5f, c.currentY, 1.7777778f, 1.0f);
        incoming.SetRect(ANCHOR_CENTRE, 0.5f, c.incomingY, 1.7777778f, 1.0f);
        EXPECT_FLOAT_EQ(layer->sprites[0].fY, current.fY);
        EXPECT_FLOAT_EQ(layer->sprites[0].fHeight, 1.0f) << "no delay, no zoom";
        EXPECT_EQ(layer->sprites[0].auColour[0], 0xFFFFFFFFu);
        EXPECT_EQ(layer->sprites[0].pTexture.Get(), set.GetCurrent().texture.Get());
        EXPECT_FLOAT_EQ(layer->sprites[1].fY, incoming.fY);
        EXPECT_FLOAT_EQ(layer->sprites[1].fX, incoming.fX);
        // Alpha is the top byte of the colour.
        EXPECT_EQ(layer->sprites[1].auColour[0] >> 24, c.incomingAlpha);
        EXPECT_EQ(layer->sprites[1].pTexture.Get(), set.GetSlot(0).texture.Get());
    }
}

// Shown for half its delay the current image has drifted and grown.
TEST_F(BackgroundImageSet, TheShownImageDriftsAndZoomsWithItsTime) {
    CGameUIBackgroundImageSet set;
    Fill(set, {"art/a.png"}, 2.0f);
    set.Begin(nullptr);
    set.Update(0.6f);
    // The shown time starts at 0 when the transition ends, and what was left of the 0.6 s step is
    // not added. This step therefore makes it 1.0 s of 2.0 s, which is one half.
    set.Update(1.0f);
    Pointer<CSpriteList> layer(new CSpriteList());
    set.SetLayer(layer.Get());
    set.Draw();
    ASSERT_EQ(layer->sprites.size(), 1u);
    // Over its whole delay the image grows by a quarter. At half of it the height is 1 + 0.25 *
    // 0.5 = 1.125 and the width 16/9 * 1.125 = 2.
    const f32 h = 1.0f + 0.25f * 0.5f;
    SpriteDesc expected;
    // The centre moves against the drift in proportion to the time: a dx of 0.1 would put it at
    // 0.5 - 0.05 = 0.45.
    expected.SetRect(ANCHOR_CENTRE, 0.5f - 0.5f * set.GetCurrent().dx, 0.5f - 0.5f * set.GetCurrent().dy,
                     1.7777778f * h, h);
    EXPECT_FLOAT_EQ(layer->sprites[0].fX, expected.fX);
    EXPECT_FLOAT_EQ(layer->sprites[0].fY, expected.fY);
    EXPECT_FLOAT_EQ(layer->sprites[0].fHeight, h);
    EXPECT_FLOAT_EQ(layer->sprites[0].fWidth, 1.7777778f * h);
}

}  // namespace
