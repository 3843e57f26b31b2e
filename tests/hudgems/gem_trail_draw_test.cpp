// Trails on screen: real pixels on Mesa show a sustain's trail in its lane
// and as long as the note is held, a tie from a gem to the gem it leads to,
// and the history texture (used in turn with its twin) brightening a trail
// as the play's input rises.
#include "tests/hudgems/hudgems_fixture.h"

#include <cstdlib>

namespace {

// The pixels near a grey level, or the yellow of the debug gems.
struct SArea {
    u32 count = 0;
    f32 x = 0.0f, y = 0.0f;
    u32 top = 256, bottom = 0, left = 256, right = 0;
    f32 Middle() const { return 0.5f * f32(left + right); }
};

class GemTrailDrawTest : public GemHighwayTest {
protected:
    void SetUp() override {
        GemHighwayTest::SetUp();
        if (HasFatalFailure()) return;
        CGuitarConfig* g = GuitarConfig::Get();
        ASSERT_NE(g, nullptr);
        // Open trails opaque at 0.4 of the white texture: grey 102 until
        // the history brightens them.
        g->GemTrailOpenAlpha = 1.0f, g->GemTrailOpenColourMulti = 0.4f;
        g->GemTrailLerpSpeed = 1000.0f;
        g->GemTrailCapTexVStart = 0.5f, g->GemTrailCapTexVEnd = 1.0f, g->GemTrailTexVStart = 0.0f;
        g->GemTrailEndCapLengthMulti = 1.0f;
        Settings().GemTrailWidth = 0.1f;
        Settings().GemTrailYOffset = 0.0f;
        gems.haveTrail = true;
    }
    // A frame at the time whose trails have taken their state's look: a
    // record is bound at its first draw and animated by the next update.
    void Show(f32 songTime) {
        At(songTime);
        hud->Render();
        At(songTime);
    }
    bool Capture(std::vector<u8>& rgba) {
        SubmitBackground();
        hud->Render();
        u32 w = 0, h = 0;
        const bool ok = CaptureFrame("hudtrails", w, h, rgba) && w == 256 && h == 256;
        return ok;
    }
    // Where pixels of one grey (r = g = b within 4 of level) lie, in the
    // columns [x0, x1) and rows [y0, y1).
    static SArea Grey(const std::vector<u8>& rgba, u8 level, u32 x0 = 0, u32 x1 = 256, u32 y0 = 0, u32 y1 = 256) {
        return Where(rgba, x0, x1, y0, y1, [level](const u8* p) {
            return std::abs(p[0] - level) <= 4 && std::abs(p[1] - level) <= 4 && std::abs(p[2] - level) <= 4;
        });
    }
    static SArea Yellow(const std::vector<u8>& rgba, u32 x0 = 0, u32 x1 = 256, u32 y0 = 0, u32 y1 = 256) {
        return Where(rgba, x0, x1, y0, y1, [](const u8* p) { return p[0] > 240 && p[1] > 240 && p[2] < 16; });
    }
    template <class Fn>
    static SArea Where(const std::vector<u8>& rgba, u32 x0, u32 x1, u32 y0, u32 y1, Fn&& match) {
        SArea a;
        for (u32 y = y0; y < y1 && y < 256; ++y)
            for (u32 x = x0; x < x1 && x < 256; ++x)
                if (match(&rgba[(size_t(y) * 256 + x) * 4])) {
                    ++a.count;
                    a.x += f32(x), a.y += f32(y);
                    a.top = std::min(a.top, y), a.bottom = std::max(a.bottom, y);
                    a.left = std::min(a.left, x), a.right = std::max(a.right, x);
                }
        if (a.count) a.x /= f32(a.count), a.y /= f32(a.count);
        return a;
    }
};

}  // namespace

TEST_F(GemTrailDrawTest, ASustainDrawsItsTrailInItsLaneForAsLongAsItIsHeld) {
    gems.AddLane(0, 10.2f, 10.5f);  // 0: a short hold on the left
    gems.AddLane(2, 10.2f, 11.2f);  // 1: a long one on the right
    gems.AddLane(1, 11.2f);         // 2: a plain gem where the long hold ends
    Start();
    if (HasFatalFailure()) return;
    Show(10.0f);
    const u32 before = View().Sustains().GetSubmittedSlots();
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    EXPECT_EQ(View().Sustains().GetSubmittedSlots() - before, 2u) << "one slot per held gem";
    // The two held gems lie at one row, the plain one further up.
    const SArea leftGem = Yellow(rgba, 0, 110), rightGem = Yellow(rgba, 146, 256);
    const SArea plain = Yellow(rgba, 110, 146);
    ASSERT_GT(leftGem.count, 0u);
    ASSERT_GT(rightGem.count, 0u);
    ASSERT_GT(plain.count, 0u);
    ASSERT_LT(plain.y + 20.0f, leftGem.y);
    // Just above the held gems the trails are centred on them, and nothing
    // lies in the middle lane.
    const u32 y0 = leftGem.top - 2, y1 = leftGem.top;
    const SArea leftNear = Grey(rgba, 102, 0, 128, y0, y1), rightNear = Grey(rgba, 102, 128, 256, y0, y1);
    ASSERT_GT(leftNear.count, 0u) << "the short trail is drawn";
    ASSERT_GT(rightNear.count, 0u) << "the long trail is drawn";
    // (A fifth of the lane spacing: the gems' raised tops lie a little
    // further out than the flat trails.)
    const f32 lane = 0.2f * 0.5f * (rightGem.Middle() - leftGem.Middle());
    EXPECT_NEAR(leftNear.Middle(), leftGem.Middle(), lane) << "lane 0's trail up from lane 0's gem";
    EXPECT_NEAR(rightNear.Middle(), rightGem.Middle(), lane) << "lane 2's trail up from lane 2's gem";
    EXPECT_EQ(Grey(rgba, 102, u32(plain.x) - 10, u32(plain.x) + 10, plain.bottom, 256).count, 0u)
        << "no trail in lane 1";
    // Their lengths: the long hold ends at the plain gem's row, the short
    // one well below it.
    const SArea left = Grey(rgba, 102, 0, 128), right = Grey(rgba, 102, 128, 256);
    EXPECT_NEAR(f32(right.top), plain.y, 4.0f) << "the long trail reaches its end's time";
    EXPECT_GT(left.top, plain.bottom + 10) << "the short trail stops short of it";
    EXPECT_GT(right.bottom - right.top, 2 * (left.bottom - left.top)) << "a longer hold, a longer trail";

    // Once both holds have passed the song time their instances go, and
    // with them the trails.
    Show(11.5f);
    ASSERT_TRUE(Capture(rgba));
    EXPECT_EQ(Grey(rgba, 102).count, 0u);
}

TEST_F(GemTrailDrawTest, ALinkTrailRunsFromAGemToTheGemItLeadsTo) {
    gems.AddLane(0, 10.3f);  // 0
    gems.AddLane(2, 11.0f);  // 1
    gems.links[0] = 1;
    Start();
    if (HasFatalFailure()) return;
    Show(10.0f);
    const u32 before = View().Links().GetSubmittedSlots();
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    EXPECT_EQ(View().Links().GetSubmittedSlots() - before, 1u);
    const SArea first = Yellow(rgba, 0, 128), second = Yellow(rgba, 128, 256);
    ASSERT_GT(first.count, 0u);
    ASSERT_GT(second.count, 0u);
    ASSERT_GT(second.x, first.x + 10.0f);
    const SArea tie = Grey(rgba, 102);
    ASSERT_GT(tie.count, 0u) << "the tie is drawn";
    EXPECT_GT(tie.x, first.x + 5.0f) << "between the two lanes";
    EXPECT_LT(tie.x, second.x - 5.0f);
    EXPECT_GT(tie.y, second.y) << "and between the two times";
    EXPECT_LT(tie.y, first.y);
    // Across the middle lane: grey on the first gem's side low down and on
    // the second's high up.
    const SArea low = Grey(rgba, 102, 0, u32(tie.x)), high = Grey(rgba, 102, u32(tie.x), 256);
    EXPECT_GT(low.y, high.y) << "a diagonal from the near gem to the far one";
}

TEST_F(GemTrailDrawTest, ATieWithoutItsTextureIsNotDrawnASustainIs) {
    record.gemTrailTexture.Assign("");
    gems.AddLane(0, 10.3f);         // 0, tied to 1
    gems.AddLane(2, 11.0f);         // 1
    gems.AddLane(1, 10.2f, 10.8f);  // 2, held
    gems.links[0] = 1;
    Start();
    if (HasFatalFailure()) return;
    Show(10.0f);
    const u32 links = View().Links().GetSubmittedSlots(), sustains = View().Sustains().GetSubmittedSlots();
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    EXPECT_EQ(View().Sustains().GetTrailTexture(), nullptr);
    EXPECT_EQ(View().Links().GetSubmittedSlots() - links, 0u) << "no tie";
    EXPECT_EQ(View().Sustains().GetSubmittedSlots() - sustains, 1u) << "the sustain still draws";
    // Without a texture the sustain samples nothing: a dark strip up the
    // middle lane, and nothing between the tied gems.
    const SArea dark = Where(rgba, 0, 256, 0, 256, [](const u8* p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; });
    ASSERT_GT(dark.count, 0u);
    const SArea held = Yellow(rgba, 110, 146);
    EXPECT_NEAR(dark.x, held.x, 4.0f);
}

TEST_F(GemTrailDrawTest, TheHistoryTexturesAlternateAndBrightenTheTrailAsTheInputRises) {
    gems.AddLane(1, 10.1f, 11.5f);
    Start();
    if (HasFatalFailure()) return;
    CGemTrailSet& set = View().Sustains();
    ASSERT_NE(set.GetHistoryTexture(0), nullptr);
    ASSERT_NE(set.GetHistoryTexture(1), nullptr);
    ASSERT_NE(set.GetHistoryTexture(0), set.GetHistoryTexture(1));
    EXPECT_EQ(set.GetHistoryTexture(0)->GetFormat(), 0x8229u);
    EXPECT_EQ(set.GetHistoryTexture(0)->GetWidth(), 48u);
    EXPECT_EQ(set.GetHistoryTexture(0)->GetHeight(), 1u);
    gems.trailValue = 0.0f;
    Show(10.0f);
    std::vector<u8> rgba;
    ASSERT_TRUE(Capture(rgba));
    const SArea dark = Grey(rgba, 102);
    EXPECT_GT(dark.count, 0u) << "input 0: the trail's own colour";

    // Each history step flips the texture, queues its upload and binds the
    // new one for the next draw.
    for (u32 step = 0; step < 4; ++step) {
        const u32 before = set.GetCurrentTexture(), uploads = set.GetUploadsQueued(), queued = set.GetQueuedCount();
        // A step needs the time of one to have gathered.
        for (u32 i = 0; i < 3 && set.GetQueuedCount() == queued; ++i) {
            link.songTime = link.gameTime = 10.0f;
            hud->Update(0.02f);
        }
        ASSERT_EQ(set.GetQueuedCount(), queued + 1) << step;
        ASSERT_NE(set.GetCurrentTexture(), before) << step;
        EXPECT_EQ(set.GetUploadsQueued(), uploads + 1) << step;
        hud->Render();
        EXPECT_EQ(set.GetSlotResource(0, "diffuseMap2"), set.GetHistoryTexture(set.GetCurrentTexture())) << step;
        EXPECT_EQ(set.GetSlotResource(0, "diffuseMap1"), set.GetTrailTexture());
    }

    // A full input for longer than the 48 steps take to climb: texel 255
    // everywhere, and the trail twice as bright.
    gems.trailValue = 1.0f;
    for (u32 i = 0; i < 2 * 60; ++i) {
        link.songTime = link.gameTime = 10.0f;
        hud->Update(0.02f);
    }
    for (u32 i = 0; i < CGemTrailSet::kTexels; ++i) ASSERT_EQ(set.GetTexel(i), 255) << i;
    ASSERT_TRUE(Capture(rgba));
    const SArea bright = Grey(rgba, 204);
    EXPECT_GT(bright.count, dark.count / 2) << "the history brightens the trail";
    EXPECT_EQ(Grey(rgba, 102).count, 0u);
}

// A view reset makes both sets' next history step run in the very next
// update, however little time it brings.
TEST_F(GemTrailDrawTest, AViewResetStepsTheHistoryInTheNextUpdate) {
    gems.haveTrail = true;
    gems.trailValue = 0.5f;
    gems.AddLane(0, 10.2f, 11.0f);
    Start();
    if (HasFatalFailure()) return;
    CGemTrailSet& sustain = View().Sustains();
    CGemTrailSet& link = View().Links();
    View().ResetGems();
    u32 s = sustain.GetQueuedCount(), l = link.GetQueuedCount();
    At(10.0f);
    ASSERT_EQ(sustain.GetQueuedCount(), s + 1);
    ASSERT_EQ(link.GetQueuedCount(), l + 1);
    s = sustain.GetQueuedCount(), l = link.GetQueuedCount();
    Frames(1, 0.001f);
    EXPECT_EQ(sustain.GetQueuedCount(), s) << "a step waits for its interval";
    EXPECT_EQ(link.GetQueuedCount(), l);
    View().ResetGems();
    Frames(1, 0.001f);
    EXPECT_EQ(sustain.GetQueuedCount(), s + 1) << "after the reset it runs at once";
    EXPECT_EQ(link.GetQueuedCount(), l + 1);
}
