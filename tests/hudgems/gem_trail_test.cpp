// Trail sets: records animated towards their state's look, the history
// texels from the play's input (jumps spread, 0 / 0.5 / 1 giving 0 / 128 /
// 255), queued copies the next steps leave alone, hold counters, the record
// and slot limits, and the sustain and link meshes.
#include "tests/hudgems/hudgems_fixture.h"

namespace {

class CTrailSource : public IGemTrailSource {
public:
    bool present = true, touch = false;
    f32 value = 0.0f, song = 10.5f, speed = 1.0f;
    u32 flags[5] = {};
    bool GetTrailInput(i32, f32& v, u32 f[5]) override {
        if (!present) return false;
        v = value;
        for (u32 k = 0; k < 5; ++k) f[k] = flags[k];
        return true;
    }
    f32 GetSongTime() const override { return song; }
    bool IsTouchPlay() const override { return touch; }
    f32 GetHighwaySpeed(i32) const override { return speed; }
    const SGuitarHUDType* GetTrailRecord() const override { return record; }
    CSceneLayer* GetTrailTarget() const override { return target; }
    const SGuitarHUDType* record = nullptr;
    CSceneLayer* target = nullptr;
};

// Lane k at x = k, time t at z = t.
void Lanes(const void*, f32 out[4], i32 lane, f32 time, u32) {
    out[0] = f32(lane), out[1] = 0.0f, out[2] = time, out[3] = 1.0f;
}

class GemTrailTest : public GemHighwayTest {
protected:
    void SetUp() override {
        GemHighwayTest::SetUp();
        if (HasFatalFailure()) return;
        CGuitarConfig* g = GuitarConfig::Get();
        ASSERT_NE(g, nullptr);
        g->GemTrailHitAlpha = 1.0f, g->GemTrailHitWidth = 2.0f, g->GemTrailHitColourMulti = 1.0f;
        g->GemTrailMissedAlpha = 0.2f, g->GemTrailMissedColourMulti = 0.1f;
        g->GemTrailOpenAlpha = 0.8f, g->GemTrailOpenColourMulti = 0.6f;
        g->GemTrailLerpSpeed = 2.0f;
        g->GemTrailCapTexVStart = 0.5f, g->GemTrailCapTexVEnd = 1.0f, g->GemTrailTexVStart = 0.0f;
        g->GemTrailEndCapLengthMulti = 2.0f;
        g->TouchGemTrailRenderTimeOffset = 0.0f;
        Settings().GemTrailWidth = 0.5f;
        Settings().GemTrailYOffset = 0.01f;
        source.record = &record;
        sustain.Setup(&source, 0, nullptr, &Lanes, 0.5f);
        sustain.Load();
        link.Setup(&source, 0, nullptr, &Lanes, 0.5f);
        link.Load();
    }
    // One history step (the accumulator then needs a frame to fill).
    void HistoryStep(CGemTrailSet& set) {
        const u32 before = set.GetQueuedCount();
        for (u32 i = 0; i < 3 && set.GetQueuedCount() == before; ++i) set.UpdateHistory(0.02f);
    }
    // The texel the last step wrote.
    static u8 LastTexel(const CGemTrailSet& set) { return set.GetTexel(set.GetRing() + 1); }
    static f32 LastValue(const CGemTrailSet& set) { return set.GetHistory(set.GetRing() + 1); }
    static CHighwayGemInstance Gem(u32 index, f32 start, f32 end, u32 state, bool held) {
        CHighwayGemInstance g;
        g.flags = (index << CHighwayGemInstance::kIndexShift) | state | (held ? CHighwayGemInstance::kHeld : 0u);
        g.start = start, g.end = end;
        return g;
    }

    CTrailSource source;
    CGemTrailSet sustain{CGemTrailSet::kSustain};
    CGemTrailSet link{CGemTrailSet::kLink};
};

}  // namespace

TEST_F(GemTrailTest, SteadyInputsGiveTheirTexelsAndJumpsAreSpreadOverSteps) {
    struct SCase {
        f32 input;
        std::vector<f32> values;  // history values of the steps
        u8 texel;                 // of the last
    };
    const SCase cases[] = {
        {0.0f, {0.0f}, 0},
        {0.5f, {0.25f, 0.5f, 0.5f}, 128},
        {1.0f, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}, 255},
    };
    for (const SCase& c : cases) {
        CGemTrailSet set{CGemTrailSet::kSustain};
        set.Setup(&source, 0, nullptr, &Lanes, 0.5f);
        set.Load();
        source.value = c.input;
        // The first step after construction runs at once.
        set.UpdateHistory(0.001f);
        ASSERT_EQ(set.GetQueuedCount(), 1u) << c.input;
        EXPECT_NEAR(LastValue(set), c.values[0], 1e-6f) << c.input;
        for (size_t i = 1; i < c.values.size(); ++i) {
            HistoryStep(set);
            EXPECT_NEAR(LastValue(set), c.values[i], 1e-6f) << c.input << " step " << i;
        }
        EXPECT_EQ(LastTexel(set), c.texel) << c.input;
    }
}

TEST_F(GemTrailTest, HistoryStepsAreSpacedAndWaitForTheirInput) {
    source.value = 0.5f;
    sustain.UpdateHistory(0.001f);
    ASSERT_EQ(sustain.GetQueuedCount(), 1u);
    // Below 0.016183333 s gathered, no step.
    sustain.UpdateHistory(0.01f);
    sustain.UpdateHistory(0.005f);
    EXPECT_EQ(sustain.GetQueuedCount(), 1u);
    sustain.UpdateHistory(0.005f);
    sustain.UpdateHistory(0.0f);
    EXPECT_EQ(sustain.GetQueuedCount(), 2u) << "0.02 s gathered: the next call steps";
    source.present = false;
    for (u32 i = 0; i < 5; ++i) sustain.UpdateHistory(0.02f);
    EXPECT_EQ(sustain.GetQueuedCount(), 2u) << "no game-to-HUD record: the history waits";
    // The link set has no input: its texels stay 0 however long it runs.
    source.present = true;
    source.value = 1.0f;
    for (u32 i = 0; i < 20; ++i) link.UpdateHistory(0.02f);
    EXPECT_GT(link.GetQueuedCount(), 5u);
    for (u32 i = 0; i < CGemTrailSet::kTexels; ++i) EXPECT_EQ(link.GetTexel(i), 0) << i;
}

TEST_F(GemTrailTest, AQueuedUpdateIsACopyTheNextStepsDoNotChange) {
    source.value = 1.0f;
    for (u32 i = 0; i < 4; ++i) HistoryStep(sustain);
    const u32 texture = sustain.GetCurrentTexture();
    const CGemTrailSet::SQueuedUpdate queued = sustain.Queued(texture);
    ASSERT_EQ(queued.texture, texture);
    ASSERT_EQ(std::memcmp(queued.texels, &sustain.Queued(texture).texels, CGemTrailSet::kTexels), 0);
    // The render side may read this update a frame later: the next step
    // writes the set's texels and queues into the other texture's copy.
    source.value = 0.0f;
    HistoryStep(sustain);
    ASSERT_NE(sustain.GetCurrentTexture(), texture) << "the textures are used in turn";
    EXPECT_EQ(std::memcmp(queued.texels, sustain.Queued(texture).texels, CGemTrailSet::kTexels), 0)
        << "what was queued stays as it was when queued";
    u32 differing = 0;
    for (u32 i = 0; i < CGemTrailSet::kTexels; ++i) differing += sustain.GetTexel(i) != queued.texels[i];
    EXPECT_EQ(differing, 1u) << "while the set's own texels moved on";
}

TEST_F(GemTrailTest, TheUploadHandedToTheLayerReadsTheCopyNotTheTexelsTheGameRewrites) {
    // The layer reads a queued upload's bytes on the render thread, after
    // the game has gone on to its next step.
    Pointer<CSceneLayer> layer = Layers().AddScene("TrailUploads", 1, 8, 64);
    ASSERT_TRUE(layer);
    source.target = layer.Get();
    source.value = 1.0f;
    HistoryStep(sustain);
    const CRenderLayerUploadQueue& uploads = layer->Uploads();
    ASSERT_EQ(uploads.GameCount(), 1u);
    const SUploadRecord& first = uploads.GameRecord(0);
    EXPECT_EQ(first.pTexture.Get(), sustain.GetHistoryTexture(sustain.GetCurrentTexture()));
    ASSERT_NE(first.pPixels, nullptr);
    u8 handed[CGemTrailSet::kTexels];
    std::memcpy(handed, first.pPixels, sizeof handed);
    // A step before the render side has read it leaves its bytes alone.
    HistoryStep(sustain);
    ASSERT_EQ(uploads.GameCount(), 2u);
    EXPECT_NE(uploads.GameRecord(1).pPixels, first.pPixels) << "each texture's upload has its own bytes";
    EXPECT_EQ(std::memcmp(first.pPixels, handed, sizeof handed), 0) << "the first upload still holds its step";
    u8 now[CGemTrailSet::kTexels];
    for (u32 i = 0; i < CGemTrailSet::kTexels; ++i) now[i] = sustain.GetTexel(i);
    EXPECT_NE(std::memcmp(now, handed, sizeof handed), 0) << "while the set's own texels moved on";
    source.target = nullptr;
}

TEST_F(GemTrailTest, HoldCountersCountHeldLanesAndGiveTheHitTrailsHoldFraction) {
    source.flags[1] = 1;
    for (u32 i = 0; i < 60; ++i) HistoryStep(sustain);
    EXPECT_EQ(sustain.GetHoldCounter(1), 48u) << "at most 48";
    EXPECT_EQ(sustain.GetHoldCounter(0), 0u);
    sustain.BeginFrame();
    ASSERT_TRUE(sustain.DrawSustainTrail(Gem(3, 10.0f, 12.0f, 2, true), 1, 1.0f, 0));
    EXPECT_FLOAT_EQ(sustain.Slot(0).material[3], 1.0f) << "hit: the lane's hold fraction";
    EXPECT_FLOAT_EQ(sustain.Slot(0).material[0], f32(sustain.GetRing()) / 48.0f + 1.0f / 96.0f);
    EXPECT_FLOAT_EQ(sustain.Slot(0).material[1], 47.0f / 48.0f);
    EXPECT_FLOAT_EQ(sustain.Slot(0).material[2], 200.0f);
    ASSERT_TRUE(sustain.DrawSustainTrail(Gem(4, 10.0f, 12.0f, 1, true), 1, 1.0f, 0));
    EXPECT_FLOAT_EQ(sustain.Slot(1).material[3], 0.0f) << "not hit: no hold fraction";
    source.flags[1] = 0;
    HistoryStep(sustain);
    EXPECT_EQ(sustain.GetHoldCounter(1), 0u) << "a released lane starts again";
}

TEST_F(GemTrailTest, RecordsAnimateTowardsTheirStatesLook) {
    SGemTrailRecord& r = sustain.Record(0);
    r.MakeFresh(0.5f, 7);
    r.requested = 2;
    sustain.UpdateRecord(r, 0.25f);
    EXPECT_FLOAT_EQ(r.progress, 0.5f);
    EXPECT_FLOAT_EQ(r.alpha, 0.9f) << "halfway from 0.8 to the hit alpha 1.0";
    EXPECT_FLOAT_EQ(r.width, 0.75f) << "halfway from 0.5 to 0.5 x 2";
    EXPECT_FLOAT_EQ(r.colour, 0.8f);
    sustain.UpdateRecord(r, 10.0f);
    EXPECT_FLOAT_EQ(r.progress, 1.0f);
    EXPECT_FLOAT_EQ(r.alpha, 1.0f);
    // A new state starts from where the record is.
    r.requested = 3;
    sustain.UpdateRecord(r, 0.25f);
    EXPECT_FLOAT_EQ(r.startAlpha, 1.0f);
    EXPECT_FLOAT_EQ(r.alpha, 0.6f) << "halfway to the missed alpha 0.2";
    EXPECT_FLOAT_EQ(r.width, 0.75f) << "halfway back to the base width";
}

TEST_F(GemTrailTest, TwentyFourSustainsTakeEveryRecordAndEverySlotIsBounded) {
    sustain.BeginFrame();
    for (u32 i = 0; i < 24; ++i) EXPECT_TRUE(sustain.DrawSustainTrail(Gem(i, 10.0f, 12.0f, 1, true), 0, 1.0f, 0)) << i;
    EXPECT_FALSE(sustain.DrawSustainTrail(Gem(24, 10.0f, 12.0f, 1, true), 0, 1.0f, 0)) << "no record left";
    EXPECT_EQ(sustain.GetUsedSlots(), 24u);
    // A record freed and taken again in the same frame would want a 25th
    // slot: the draw is refused instead of writing past the slots.
    sustain.FreeRecord(5);
    EXPECT_FALSE(sustain.DrawSustainTrail(Gem(24, 10.0f, 12.0f, 1, true), 0, 1.0f, 0));
    EXPECT_EQ(sustain.GetUsedSlots(), 24u);
    ASSERT_NE(sustain.FindRecord(24), nullptr) << "the record is the gem's from now on";
    sustain.BeginFrame();
    EXPECT_TRUE(sustain.DrawSustainTrail(Gem(24, 10.0f, 12.0f, 1, true), 0, 1.0f, 0)) << "next frame it draws";
    EXPECT_TRUE(sustain.DrawSustainTrail(Gem(3, 10.0f, 12.0f, 1, true), 0, 1.0f, 0)) << "a gem keeps its record";

    // 40 linked gems for the link set.
    link.BeginFrame();
    for (u32 i = 0; i < 40; ++i) EXPECT_TRUE(link.DrawLinkTrail(Gem(i, 10.0f, 10.0f, 1, false), 11.0f, 0, 1, 1.0f, 0));
    EXPECT_FALSE(link.DrawLinkTrail(Gem(40, 10.0f, 10.0f, 1, false), 11.0f, 0, 1, 1.0f, 0));
}

TEST_F(GemTrailTest, SustainAndLinkMeshes) {
    // Cap length 2 x (1 - 0.5) x 0.5 = 0.5; now 10.5.
    sustain.BeginFrame();
    ASSERT_TRUE(sustain.DrawSustainTrail(Gem(1, 10.0f, 12.0f, 1, true), 2, 0.7f, 1));
    const CGemTrailSet::SSlot& s = sustain.Slot(0);
    const STrailVertex* v = s.vertices;
    EXPECT_FLOAT_EQ(v[4].z, 10.5f) << "the body starts at the strike line";
    EXPECT_FLOAT_EQ(v[6].z, 11.5f) << "the cap starts a cap's length before the end";
    EXPECT_FLOAT_EQ(v[2].z, 12.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f) << "a whole cap";
    EXPECT_FLOAT_EQ(v[4].x, 2.0f - 0.5f);
    EXPECT_FLOAT_EQ(v[5].x, 2.0f + 0.5f);
    EXPECT_FLOAT_EQ(v[4].y, 0.01f);
    EXPECT_FLOAT_EQ(v[4].a, 0.8f);
    EXPECT_FLOAT_EQ(v[4].r, 0.6f);
    EXPECT_FLOAT_EQ(s.frame[0], 0.7f) << "the view alpha";
    EXPECT_EQ(s.layerMask, 2u);

    // Shorter than the cap: only the cap's last part, no body.
    ASSERT_TRUE(sustain.DrawSustainTrail(Gem(2, 10.5f, 10.7f, 1, true), 0, 1.0f, 0));
    const STrailVertex* w = sustain.Slot(1).vertices;
    EXPECT_FLOAT_EQ(w[0].z, 10.5f);
    EXPECT_FLOAT_EQ(w[4].z, w[6].z) << "an empty body";
    EXPECT_NEAR(w[0].v, 0.8f, 1e-6f) << "f = 0.4 of the cap shows";

    // A tie from lane 0 at 10 to lane 2 at 11: half way at 10.5.
    link.BeginFrame();
    ASSERT_TRUE(link.DrawLinkTrail(Gem(3, 10.0f, 10.0f, 1, false), 11.0f, 0, 2, 1.0f, 0));
    const STrailVertex* l = link.Slot(0).vertices;
    EXPECT_FLOAT_EQ(l[4].x, 1.0f - 0.5f) << "the near end slid half way to the linked lane";
    EXPECT_FLOAT_EQ(l[4].z, 10.5f);
    EXPECT_FLOAT_EQ(l[6].x, 2.0f - 0.5f);
    EXPECT_FLOAT_EQ(l[6].z, 11.0f);
    for (u32 i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(l[i].a, 0.0f) << "no cap on a tie";
}

TEST(GemTrailShaderBase, TheConfiguredNameGivesTheShaderPairsBasePath) {
    const struct {
        const char* setting;
        const char* base;
    } cases[] = {
        {"HUD\\Shaders\\GemTrail.vsl", "HUD/Shaders/GemTrail"},  // backslashes, the extension cut
        {"HUD/Shaders/GemTrail", "HUD/Shaders/GemTrail"},
        {"GemTrail.fx", "GemTrail"},              // no directory
        {"a.b/c.d.e", "a.b/c.d"},                 // cut at the file part's last '.'
        {"Shaders/", "Shaders/"},                 // no file part
        {"HUD/Shaders/GemTrail \t\r\n", "HUD/Shaders/GemTrail"},  // trailing blanks
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GemTrailShaderBase(c.setting), c.base) << c.setting;
    EXPECT_EQ(GemTrailShaderBase(nullptr), "");
    // At most 259 characters of the setting are read.
    const std::string longer = std::string(300, 'x');
    EXPECT_EQ(GemTrailShaderBase(longer.c_str()).size(), 259u);
}
