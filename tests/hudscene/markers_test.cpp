// Bar and beat lines: where a song time lies on the highway, the beats of
// each time signature, the chart's own lines and the lines a chart removes,
// the fade by depth, and a highway speed of 0.
#include "bench/alloc_counter.h"
#include "tests/hudscene/hudscene_fixture.h"
#include "tests/storage/log_capture.h"

#include <algorithm>
#include <cmath>

namespace {

// 60 beats a minute: a quarter note takes 1 s.
const SXmkTempo kTempo[1] = {{0, 0.0f, 1000000}};

class MarkersTest : public HUDSceneTest {
protected:
    void SetUp() override {
        HUDSceneTest::SetUp();
        if (HasFatalFailure()) return;
        StartHighways(1);
        map.SetTempoTable(kTempo, 1);
        game.map = &map;
    }
    void TearDown() override {
        game.map = nullptr;
        HUDSceneTest::TearDown();
    }
    CHUDGuitarHighwayView& View() { return guitar->GetView(0); }
    void Signature(u32 n, u32 d) {
        sig[0] = SXmkTimeSignature{0, 0, n, d};
        map.SetTimeSignatureTable(sig, 1);
    }
    // The beat lines of measure 1 as fractions of the measure.
    std::vector<f32> BeatFractions() {
        View().DrawMarkers(View().GetBarModel(), View().GetBeatModel(), 8, 1.0f);
        const f32 start = map.MeasureToTime(1.0f), end = map.MeasureToTime(2.0f);
        std::vector<f32> out;
        for (f32 t : View().DrawnBeatTimes())
            if (t > start && t < end) out.push_back(std::round((t - start) / (end - start) * 1000.0f) / 1000.0f);
        return out;
    }
    CTempoMap map;
    SXmkTimeSignature sig[1];
};

}  // namespace

TEST_F(MarkersTest, ASongTimeLiesOnTheHighwayByTheLookAheadWindow) {
    link.songTime = 10.0f;
    link.gameTime = 9.0f;
    Frames(1);
    // Speed 1 and "HighwayViewFuture" 2.5: the window ends 2.5 s ahead.
    f32 p[4];
    View().GetPositionAtTime(p, 10.0f, false);
    EXPECT_NEAR(p[2], 0.0f, 1e-5f) << "the present at the origin";
    View().GetPositionAtTime(p, 12.5f, false);
    EXPECT_NEAR(p[2], 4.0f, 1e-4f) << "one look-ahead on: the lane length";
    View().GetPositionAtTime(p, 9.0f, false);
    EXPECT_LT(p[2], 0.0f) << "the past behind the origin";
    View().GetPositionAtTime(p, 9.0f, true);
    EXPECT_NEAR(p[2], 0.0f, 1e-5f) << "the second clock's own present";
}

TEST_F(MarkersTest, BeatLinesByTimeSignature) {
    // A long look-ahead so that measure 1 lies inside the window whole.
    GameConfig::Get()->HighwayViewFuture = 40.0f;
    link.songTime = 0.0f;
    Frames(1);
    struct SCase {
        u32 n, d;
        std::vector<f32> beats;
    };
    const SCase cases[] = {
        {4, 4, {0.25f, 0.5f, 0.75f}}, {6, 8, {0.5f}},           {12, 8, {0.25f, 0.5f, 0.75f}},
        {9, 8, {0.333f, 0.667f}},     {3, 8, {}},               {7, 8, {0.286f, 0.571f}},
        {5, 8, {0.4f}},               {4, 8, {0.5f}},           {3, 2, {}},
        {5, 16, {}},
    };
    for (const SCase& c : cases) {
        Signature(c.n, c.d);
        EXPECT_EQ(BeatFractions(), c.beats) << c.n << "/" << c.d;
        bool barAtOne = false;
        for (f32 t : View().DrawnBarTimes()) barAtOne |= std::fabs(t - map.MeasureToTime(1.0f)) < 1e-4f;
        EXPECT_TRUE(barAtOne) << c.n << "/" << c.d << ": every measure has its bar line";
    }
}

TEST_F(MarkersTest, ChartLinesAddAndType85RemovesOnlyItsLine) {
    Signature(4, 4);
    link.songTime = 0.5f;  // window 0.25 .. 3.0
    Frames(1);
    View().DrawMarkers(View().GetBarModel(), View().GetBeatModel(), 8, 1.0f);
    EXPECT_EQ(View().DrawnBeatTimes(), (std::vector<f32>{1.0f, 2.0f})) << "beats in [lo, hi): 3.0 is hi";
    EXPECT_TRUE(View().DrawnBarTimes().empty()) << "the bar at 0 lies before lo";
    game.markers = {{HighwayMarkers::kNoComputedLine, 2.0f}, {HighwayMarkers::kBarLine, 1.5f},
                    {HighwayMarkers::kBeatLine, 2.5f}, {HighwayMarkers::kBeatLine, 9.0f}};
    View().DrawMarkers(View().GetBarModel(), View().GetBeatModel(), 8, 1.0f);
    EXPECT_EQ(View().DrawnBeatTimes(), (std::vector<f32>{1.0f, 2.5f})) << "2.0 removed; the chart's 2.5 added";
    EXPECT_EQ(View().DrawnBarTimes(), (std::vector<f32>{1.5f}));
}

// In the lead-in the song time and the window lie before 0: the measure
// the window ends in is counted down, never toward 0, so the bar at 0 waits
// until the window reaches it.
TEST_F(MarkersTest, BeforeTheSongsStartOnlyTheLinesInTheWindowAreDrawn) {
    Signature(4, 4);
    struct SCase {
        f32 songTime;
        std::vector<f32> bars, beats;
    };
    // Window: 0.25 s behind to 2.5 s ahead; a measure of 4 s.
    const SCase cases[] = {
        {-3.0f, {}, {-3.0f, -2.0f, -1.0f}},
        {-4.5f, {-4.0f}, {-3.0f}},
        {-2.5f, {0.0f}, {-2.0f, -1.0f}},
        {-7.0f, {}, {-7.0f, -6.0f, -5.0f}},
    };
    for (const SCase& c : cases) {
        link.songTime = c.songTime;
        Frames(1);
        View().DrawMarkers(View().GetBarModel(), View().GetBeatModel(), 8, 1.0f);
        EXPECT_EQ(View().DrawnBarTimes(), c.bars) << c.songTime;
        EXPECT_EQ(View().DrawnBeatTimes(), c.beats) << c.songTime;
    }
}

TEST_F(MarkersTest, LinesFadeInByDepth) {
    Signature(4, 4);
    Settings().GemFadeDownZStart = 1.0f;
    Settings().GemFadeDownZRange = 2.0f;
    link.songTime = 0.0f;
    Frames(1);
    CMSBModelInstance* line = View().GetBeatModel();
    struct SCase {
        f32 time, red;
    };
    // Depth 1.6 per second: 0.5 s -> 0.8 (before the start), 1 s -> 1.6,
    // 2 s -> 3.2 (past start + range).
    const SCase cases[] = {{0.5f, 0.0f}, {1.0f, 0.3f * 0.5f}, {2.0f, 0.5f}};
    for (const SCase& c : cases) {
        View().DrawBeatMarker(c.time, line, 8, 0.5f);
        EXPECT_NEAR(line->Root()->m_afFrameVector[0], c.red, 1e-4f) << c.time;
        EXPECT_FLOAT_EQ(line->Root()->m_afFrameVector[1], 0.3f);
        EXPECT_NEAR(line->Root()->m_afPlacement[14], 1.6f * c.time, 1e-4f);
    }
}

TEST_F(MarkersTest, ASpeedOfZeroOrAFadeRangeOfZeroDividesByNothing) {
    Signature(4, 4);
    Settings().GemFadeDownZRange = 0.0f;  // the configuration's default
    Settings().GemFadeDownZStart = 0.0f;
    auto* custom = hud->GetViewAs<CHUDCustomGuitarView>(HUD_VIEW_CUSTOM_GUITAR);
    custom->StartSpeedTransition(0, 0.0f, 0.0f);
    link.songTime = 4.0f;
    Frames(2);
    ASSERT_EQ(custom->GetSpeed(0), 0.0f);
    game.markers = {{HighwayMarkers::kBeatLine, 4.0f}, {HighwayMarkers::kBeatLine, 4.5f}};
    View().DrawMarkers(View().GetBarModel(), View().GetBeatModel(), 8, 1.0f);
    // lo = hi = now: the bar at 4 is drawn (t >= lo), no beat (t < hi fails),
    // the chart's lines looked up in [4, 4].
    EXPECT_EQ(View().DrawnBarTimes(), (std::vector<f32>{4.0f}));
    EXPECT_EQ(View().DrawnBeatTimes(), (std::vector<f32>{4.0f}));
    f32 p[4];
    View().GetPositionAtTime(p, 5.0f, false);
    EXPECT_TRUE(std::isfinite(p[2])) << "no division by zero";
    const f32 red = View().GetBarModel()->Root()->m_afFrameVector[0];
    EXPECT_TRUE(std::isfinite(red));
    // The scroll step of the same frame stays finite too.
    View().ScrollSurface(1.0f / 60.0f);
    EXPECT_TRUE(std::isfinite(View().GetScrollOffset()));
}

TEST(HighwayDivisor, ADivisorOfZeroOrBelowIsTheSmallestOneAndLoggedOncePerName) {
    CLogCapture log;
    struct SCase {
        f32 value, used;
    };
    const SCase cases[] = {{0.0f, HighwayRules::kSmallestDivisor}, {-2.0f, HighwayRules::kSmallestDivisor},
                           {std::nanf(""), HighwayRules::kSmallestDivisor}, {0.5f, 0.5f}};
    for (const SCase& c : cases)
        for (u32 frame = 0; frame < 3; ++frame)
            EXPECT_EQ(HighwayRules::SafeDivisor(c.value, "DivisorTestRange"), c.used) << c.value;
    EXPECT_EQ(HighwayRules::SafeDivisor(0.0f, "DivisorTestWindow"), HighwayRules::kSmallestDivisor);
    u32 range = 0, window = 0;
    for (const std::string& line : log.Lines()) {
        range += line.find("DivisorTestRange") != std::string::npos;
        window += line.find("DivisorTestWindow") != std::string::npos;
    }
    // Once for the process: a repeated run of this test logs nothing more.
    static u32 runs = 0;
    const u32 once = runs++ == 0 ? 1u : 0u;
    EXPECT_EQ(range, once) << "one line for the name however often it divides";
    EXPECT_EQ(window, once) << "and one for each other name";
}

// A fade range of 0 is the configuration's default, so every line of every
// frame divides by the smallest divisor: once it has been logged, asking
// again allocates nothing.
TEST_F(MarkersTest, LinesOverAFadeRangeOfZeroAllocateNothingOnceLogged) {
    Signature(4, 4);
    Settings().GemFadeDownZRange = 0.0f;
    link.songTime = 0.5f;
    Frames(1);
    View().DrawMarkers(View().GetBarModel(), View().GetBeatModel(), 8, 1.0f);
    ASSERT_FALSE(View().DrawnBeatTimes().empty());
    const char* kLong = "A divisor whose name is longer than a short string's room";
    HighwayRules::SafeDivisor(0.0f, kLong);  // logged
    CCountingEntry counter;
    ASSERT_TRUE(counter.Push());
    for (u32 frame = 0; frame < 3; ++frame) View().DrawMarkers(View().GetBarModel(), View().GetBeatModel(), 8, 1.0f);
    const u64 lines = counter.Count();
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(HighwayRules::SafeDivisor(-1.0f, kLong), HighwayRules::kSmallestDivisor);
    const u64 divisions = counter.Count() - lines;
    counter.Pop();
    EXPECT_EQ(lines, 0u) << "three frames of lines";
    EXPECT_EQ(divisions, 0u) << "a long name logged before";
}

TEST_F(MarkersTest, AViewThatHasNotTakenItsRenderSlotDrawsNothing) {
    Signature(4, 4);
    link.songTime = 4.0f;
    Frames(2);
    guitar->Render();
    ASSERT_FALSE(View().DrawnBarTimes().empty()) << "a view on its slot draws its lines";
    // The slot is held, but the view has not taken it yet (no update runs
    // while the song is in state 5): the owner leaves the view undrawn.
    game.stateWord = 5;
    View().CHUDHighwayView::Deactivate();
    ASSERT_NE(View().FindRenderSlot(), -1);
    ASSERT_EQ(View().GetRenderSlot(), -1);
    View().DrawMarkers(nullptr, nullptr, 8, 1.0f);
    ASSERT_TRUE(View().DrawnBarTimes().empty());
    guitar->Render();
    EXPECT_TRUE(View().DrawnBarTimes().empty());
    game.stateWord = 0;
}

TEST_F(MarkersTest, AFrameComputesNoMoreLinesThanItDrawsWhateverTheChartOrSpeed) {
    auto* custom = hud->GetViewAs<CHUDCustomGuitarView>(HUD_VIEW_CUSTOM_GUITAR);
    const u32 cap = CHUDGuitarHighwayView::kNotedLines;
    struct SCase {
        const char* what;
        u32 n;
        f32 speed;
        bool full;  // more lines lie in the window than a frame draws
        std::vector<f32> bars, beats;
    };
    // Cases that would run for minutes without the bound come last: a
    // failing case before them ends the test.
    const SCase cases[] = {
        {"4/4 at speed 1", 4, 1.0f, false, {1000.0f}, {1001.0f, 1002.0f}},
        {"four million beats a measure", 4000000, 1.0f, false, {}, {1000.0f, 1001.0f, 1002.0f}},
        {"a window of 27,500 s", 4, 1e-4f, true, {}, {}},
        {"a window of 275,000 s", 4, 1e-5f, true, {}, {}},
        {"a window of 2.75e9 s", 4, 1e-9f, true, {}, {}},
        // Its measure counted in 32 bits wrapped to a sliver, packing the window.
        {"four billion beats a measure", 4000000000u, 1.0f, false, {}, {1000.0f, 1001.0f, 1002.0f}},
    };
    link.songTime = 1000.0f;  // window 999.75 .. 1002.5 at speed 1
    for (const SCase& c : cases) {
        Signature(c.n, 4);
        custom->StartSpeedTransition(0, c.speed / custom->GetSpeed(0), 0.0f);
        Frames(2);
        ASSERT_FLOAT_EQ(custom->GetSpeed(0), c.speed) << c.what;
        View().DrawMarkers(View().GetBarModel(), View().GetBeatModel(), 8, 1.0f);
        ASSERT_LE(View().TempoLinesConsidered(), 8 * cap) << c.what << ": work bounded by the lines drawn";
        const auto& bars = View().DrawnBarTimes();
        const auto& beats = View().DrawnBeatTimes();
        if (c.full) {
            EXPECT_EQ(beats.size(), cap) << c.what;
            EXPECT_TRUE(std::is_sorted(beats.begin(), beats.end())) << c.what << ": from the window's start on";
            if (c.n == 4) {
                EXPECT_EQ(bars.size(), cap) << c.what;
            }
            continue;
        }
        ASSERT_EQ(bars.size(), c.bars.size()) << c.what;
        for (size_t i = 0; i < bars.size(); ++i) EXPECT_NEAR(bars[i], c.bars[i], 1e-2f) << c.what;
        ASSERT_EQ(beats.size(), c.beats.size()) << c.what;
        for (size_t i = 0; i < beats.size(); ++i) EXPECT_NEAR(beats[i], c.beats[i], 1e-2f) << c.what;
    }
}

// The surface scrolls by the frame step times the highway record's tiles
// over the look-ahead window (over the touch scale in touch play), and
// stands still while the song state is 8.
TEST_F(MarkersTest, TheSurfaceScrollsByTilesOverTheWindow) {
    auto* custom = hud->GetViewAs<CHUDCustomGuitarView>(HUD_VIEW_CUSTOM_GUITAR);
    custom->StartSpeedTransition(0, 1.0f, 0.0f);
    GameConfig::Get()->HighwayViewFuture = 2.0f;
    Settings().TouchHighwayScale = 2.0f;
    Frames(2);
    ASSERT_EQ(custom->GetSpeed(0), 1.0f);
    struct SCase {
        const char* what;
        f32 tiles, step;
        u32 stateId;
        bool touch;
        f32 delta;  // tiles / (future / speed) x step, negated
    };
    const SCase cases[] = {{"four tiles over a 2 s window", 4.0f, 0.02f, 0, false, -0.04f},
                           {"one tile", 1.0f, 0.02f, 0, false, -0.01f},
                           {"song state 8", 4.0f, 0.02f, 8, false, 0.0f},
                           {"touch play halves it", 4.0f, 0.02f, 0, true, -0.02f}};
    for (const SCase& c : cases) {
        record.floorTextureNumTiles = c.tiles;
        game.frameStep = c.step;
        game.stateId = c.stateId;
        link.touch = c.touch;
        const f32 before = View().GetScrollOffset();
        View().ScrollSurface(1.0f / 60.0f);
        f32 expected = before + c.delta;
        expected -= std::floor(expected);
        EXPECT_NEAR(View().GetScrollOffset(), expected, 1e-5f) << c.what;
    }
    game.stateId = 0;
    link.touch = false;
}

// A frame takes at most six chart lines of each kind, in the order the
// marker track gives them.
TEST_F(MarkersTest, AtMostSixChartLinesOfEachKind) {
    Signature(3, 2);  // bar lines only: the computed ones lie outside
    link.songTime = 0.5f;  // window 0.25 .. 3.0
    Frames(1);
    game.markers.clear();
    for (u32 i = 0; i < 8; ++i) {
        game.markers.push_back({HighwayMarkers::kBarLine, 0.5f + 0.25f * f32(i)});
        game.markers.push_back({HighwayMarkers::kBeatLine, 0.6f + 0.25f * f32(i)});
    }
    View().DrawMarkers(View().GetBarModel(), View().GetBeatModel(), 8, 1.0f);
    EXPECT_EQ(View().DrawnBarTimes(), (std::vector<f32>{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f}));
    ASSERT_EQ(View().DrawnBeatTimes().size(), 6u);
    EXPECT_FLOAT_EQ(View().DrawnBeatTimes().back(), 0.6f + 0.25f * 5.0f);
}
