// Autoplay over the real guitar judgement: the brain plays the chords the
// judgement's note window has due, its input reaches the guitar gameponent
// through the autoplay publication as a player's would, and every chord of
// the player's difficulty is judged hit.
#include "core/event/event_manager.h"
#include "game/chart/xmk_file.h"
#include "game/component/gamehaviour.h"
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "game/payload/track_payloads.h"
#include "game/rules/autoplay.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/track/track_events.h"
#include "game/types/gameplay_registration.h"
#include "tests/config/config_fixture.h"
#include "tests/support/event_count.h"
#include "tests/support/judgement_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr f32 kStep = 1.0f / 60.0f;
constexpr u32 kExpert = 4, kEasy = 1;
// Expert's first row (buttons 0-2), and an Easy gem.
constexpr u32 kGreen = 59, kRed = 61, kYellow = 63, kEasyGreen = 5;

GemRecord Gem(u32 type, f32 time, u32 difficulty = kExpert, f32 end = -1.0f) {
    GemRecord g;
    g.m_uFlags = type | (difficulty << 11);
    g.m_fTime = time;
    g.m_fEnd = end < 0.0f ? time : end;
    if (end >= 0.0f) g.m_uFlags |= GemRecord::kSustainBit;
    return g;
}

bool TakesPart(const CPlayer& p) { return p.IsActivated() && p.HasRole(kRoleGuitar); }

struct SPlayResult {
    u32 newHits = 0;
    u32 misses = 0;
    u32 badStrums = 0;
    u32 strums = 0;
    u32 badTouches = 0;
    u32 goodTouches = 0;
    // The hits' offsets from their chords' times (negative: early).
    f32 earliest = 0.0f;
    f32 latest = 0.0f;
    // Every frame's last new hit's offset, in order.
    std::vector<f32> offsets;
};

class AutoplayJudgement : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        // The touch twins are the same: touch play reads those.
        const std::string body = "<HOPOsAsTaps>1</HOPOsAsTaps>" + GuitarWindows() + GuitarWindows("Touch");
        Write(CGuitarConfig::kPath, ConfigDoc(body));
        players = CGamePlayers::Create();
        clock = CreateGameTimeRecord();
        config = GameConfig::Create();
        CGuitarGameponent::SetPlayTest(&TakesPart);
    }
    void TearDown() override {
        CGuitarGameponent::SetPlayTest(nullptr);
        GameConfig::Destroy();
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        GuitarConfig::Destroy();
        ConfigFiles::TearDown();
    }

    // Autoplay and the guitar in a set, as the concert makes them, playing
    // the chart for a guitarist in slot 1 from 0 s to the end time.
    SPlayResult Play(const std::vector<GemRecord>& chart, i32 difficulty, bool autoplay, f32 end) {
        return Play([&](CGuitarGameponent& g) { g.LoadChartGems(chart, 0.0f, 100.0f, 0); }, difficulty, autoplay, end,
                    [](u32) { return SFrame{kStep, kStep}; });
    }

    // One frame: the frame's step and how far the song clock moves in it.
    struct SFrame {
        f32 step;
        f32 clock;
    };
    SPlayResult Play(const std::function<void(CGuitarGameponent&)>& load, i32 difficulty, bool autoplay, f32 end,
                     const std::function<SFrame(u32)>& frames) {
        SPlayResult result;
        players->AddPlayer(0, 1u << kRoleVocals, 10)->Activate();
        CPlayer* guitarist = players->AddPlayer(1, 1u << kRoleGuitar, 11);
        guitarist->SetDifficulty(difficulty, true);
        guitarist->Activate();
        config->AutoplayGuitar = autoplay ? 1 : 0;
        CGameponentSet set;
        EXPECT_EQ(set.Initialise(8, nullptr), 0u);
        auto a = std::make_unique<CAutoPlayGuitarGameponent>(touch);
        auto g = std::make_unique<CGuitarGameponent>();
        EXPECT_EQ(set.Add(a.get()), 0u);
        EXPECT_EQ(set.Add(g.get()), 0u);
        CEventListenerGroup& group = set.GetListenerGroup();
        CGuitarGameponent::LinkInputData(*g, CAutoPlayGuitarGameponent::kPublishName, group);
        EXPECT_EQ(group.SubscribeAll(), 0u);
        a->UseJudgement(&g->GetStream());
        a->Wire(0, guitarist, kStep);
        Pointer<CRuleset> ruleset(new CRuleset());
        ruleset->m_pLogic = MakeJudgementLogic(touch);
        g->GetRulesetData().SetSlot(1, ruleset);
        load(*g);
        g->PreparePlayers();
        CEventCount bad("EVENT_GUITAR_BAD_STRUM"), strums("EVENT_GUITAR_STRUM"), badTouches("EVENT_GUITAR_BAD_TOUCH"),
            goodTouches("EVENT_GUITAR_GOOD_TOUCH");
        CEventDataSongBegin begin;
        begin.m_iSessionValue = 0;  // the track's slot
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        f32 t = 0.0f;
        for (u32 frame = 0; t < end; ++frame) {
            const SFrame f = frames(frame);
            t += f.clock;
            clock->SetTime(t);
            set.Update(f.step);
            const CGuitaristData& d = g->GetGuitarData().guitarists[0];
            for (u32 i = 0; i < d.hitCount && i < CGuitaristData::kListSize; ++i)
                result.newHits += d.hits[i].m_uValid && d.hits[i].m_uNewHit ? 1 : 0;
            for (u32 i = 0; i < d.missCount && i < CGuitaristData::kListSize; ++i)
                result.misses += d.misses[i].m_uValid && d.misses[i].m_uCountsAsMiss ? 1 : 0;
            if (d.m_uHitBatchPending) {
                result.earliest = std::min(result.earliest, d.m_fLastHitTimeOffset);
                result.latest = std::max(result.latest, d.m_fLastHitTimeOffset);
                result.offsets.push_back(d.m_fLastHitTimeOffset);
            }
        }
        result.badStrums = bad.count;
        result.strums = strums.count;
        result.badTouches = badTouches.count;
        result.goodTouches = goodTouches.count;
        EventManager::Instance().Post(CEventName("EVENT_SONG_END"), EventArgNone);
        group.UnsubscribeAll();
        set.Shutdown();
        return result;
    }

    CGamePlayers* players = nullptr;
    CGameTimeRecord* clock = nullptr;
    CGameConfig* config = nullptr;
    // Touch play: the touch brain, the touch traits and the touch lanes.
    bool touch = false;
};

// A single note, a two-gem chord, a sustain and a note on the same lane
// after it, with an Easy gem in between that Expert does not play.
std::vector<GemRecord> Chart() {
    return {Gem(kGreen, 1.0f),          Gem(kEasyGreen, 1.25f, kEasy), Gem(kGreen, 1.5f),
            Gem(kYellow, 1.5f),         Gem(kRed, 2.0f, kExpert, 2.6f), Gem(kRed, 3.0f),
            Gem(kEasyGreen, 3.0f, kEasy)};
}

TEST_F(AutoplayJudgement, EveryChordOfThePlayersDifficultyIsHitWithNoMissAndNoBadStrum) {
    const SPlayResult r = Play(Chart(), kExpert, true, 4.0f);
    EXPECT_EQ(r.newHits, 4u) << "the four Expert chords";
    EXPECT_EQ(r.misses, 0u);
    EXPECT_EQ(r.badStrums, 0u);
    EXPECT_EQ(r.strums, 4u) << "one strum per chord; the sustain is held, not strummed again";
}

TEST_F(AutoplayJudgement, AtEasyOnlyTheEasyChordsArePlayed) {
    const SPlayResult r = Play(Chart(), i32(kEasy), true, 4.0f);
    EXPECT_EQ(r.newHits, 2u);
    EXPECT_EQ(r.misses, 0u);
    EXPECT_EQ(r.badStrums, 0u);
}

// The same song without autoplay: nothing is pressed, so every chord passes
// unplayed and is judged a miss.
TEST_F(AutoplayJudgement, WithoutAutoplayEveryChordIsMissed) {
    const SPlayResult r = Play(Chart(), kExpert, false, 4.0f);
    EXPECT_EQ(r.newHits, 0u);
    EXPECT_EQ(r.misses, 4u);
    EXPECT_EQ(r.strums, 0u);
}

// A shipped chart of the demo song, as the track hands it to the judgement:
// the touch chart under touch-screen play, else the guitar chart.
void LoadShippedChart(bool touch) {
    const std::string path = std::string(ENGINE_BINARY_DIR) + "/bundle/tracks/viredarozaz/warmup/" +
                             (touch ? "touchguitar.xmk" : "guitar_3x2.xmk");
    std::ifstream in(path, std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << path;
    SXmkHeaderBlock header;
    ASSERT_EQ(XmkFixup(bytes.data(), bytes.size(), header).m_eStatus, EXmkStatus::OK);
    STrackCharts charts;
    (touch ? charts.touchGuitar : charts.guitar) = &header;
    CTrackEventQueues queues;
    SortChartEvents(charts, touch, queues);
    CEventDataPostMarkupLoaded markup;
    markup.m_iMarkupValue = 0;
    markup.m_apMarkup[0] = &queues;
    EventManager::Instance().Post(CEventName("EVENT_TRACK_POST_MARKUP_LOADED"), SEventArg::Payload(&markup));
}

// The chords of a difficulty in the gems the judgement was handed.
u32 ChordsAt(CGuitarGameponent& g, u32 difficulty) {
    return g.GetStream().GetNoteWindow(0)->GetChordCount(0, difficulty);
}

// How the frames and the song clock run. The clock follows the music, whose
// position moves in whole mixing buffers: it stands still for some frames
// and then jumps, by more than a frame when a long frame comes too.
struct SClockCase {
    const char* name;
    f32 bufferSeconds;  // 0: the clock moves by each frame's step
    u32 longFrameEvery;  // 0: none
};

// Each clock runs for both ways of playing: the guitar brain with the
// controller's traits on the guitar chart, and the touch brain with the touch
// screen's traits on the touch chart under touch play.
class AutoplayClock : public AutoplayJudgement,
                      public ::testing::WithParamInterface<std::tuple<SClockCase, bool>> {
protected:
    void TearDown() override {
        TouchPlay::SetActive(false);
        AutoplayJudgement::TearDown();
    }
};

TEST_P(AutoplayClock, EveryExpertChordOfTheDemoSongIsHitAsTheClockRuns) {
    const SClockCase c = std::get<0>(GetParam());
    touch = std::get<1>(GetParam());
    TouchPlay::SetActive(touch);
    u32 frame = 0;
    f32 wall = 0.0f, music = 0.0f, shown = 0.0f, largestStep = 0.0f;
    u32 chords = 0;
    const SPlayResult r = Play(
        [&](CGuitarGameponent& g) {
            LoadShippedChart(touch);
            chords = ChordsAt(g, kExpert);
        },
        kExpert, true, 17.0f, [&](u32) {
            ++frame;
            const f32 step = c.longFrameEvery && frame % c.longFrameEvery == 0 ? 0.1f : kStep;
            wall += step;
            if (c.bufferSeconds <= 0.0f) music = wall;
            while (c.bufferSeconds > 0.0f && music + c.bufferSeconds <= wall) music += c.bufferSeconds;
            const SFrame f{step, music - shown};
            largestStep = std::max(largestStep, f.clock);
            shown = music;
            return f;
        });
    ASSERT_GT(chords, 0u) << "the demo song has Expert chords";
    EXPECT_EQ(r.newHits, chords);
    EXPECT_EQ(r.misses, 0u);
    EXPECT_EQ(r.badStrums, 0u);
    if (touch) {
        EXPECT_EQ(r.goodTouches, chords) << "one good tap per chord";
        EXPECT_EQ(r.badTouches, 0u);
        EXPECT_EQ(r.strums, 0u) << "a tap is no strum";
    } else {
        EXPECT_EQ(r.strums, chords) << "one strum per chord";
        EXPECT_EQ(r.goodTouches, 0u);
    }
    // Struck no earlier than the clock's largest step demands (a frame on
    // an even clock), and never outside the judgement's 0.1 s window.
    EXPECT_GE(r.earliest, -largestStep - 0.001f);
    EXPECT_GE(r.earliest, -0.1f);
    EXPECT_LE(r.latest, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AutoplayClock,
    ::testing::Combine(::testing::Values(SClockCase{"EvenFrames", 0.0f, 0}, SClockCase{"LongFrames", 0.0f, 12},
                                         SClockCase{"Music1024SampleBuffers", 1024.0f / 44100.0f, 12},
                                         SClockCase{"Music4096SampleBuffers", 4096.0f / 44100.0f, 12},
                                         SClockCase{"Music4096SampleBuffersEvenFrames", 4096.0f / 44100.0f, 0}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<SClockCase, bool>>& i) {
        return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) ? "OnTheTouchScreen" : "OnTheGuitar");
    });

// Where within a frame a note falls: single notes on three lanes in turn,
// each a little later after its beat than the one before, so that over the
// chart they fall at every place between two clock values. Guitar notes on
// Expert's first row, or touch notes on Expert's first three touch lanes.
std::vector<GemRecord> SweptNotes(u32 count, bool touch) {
    const u32 guitar[3] = {kGreen, kRed, kYellow}, touchLanes[3] = {562, 563, 564};
    std::vector<GemRecord> chart;
    for (u32 k = 0; k < count; ++k)
        chart.push_back(Gem((touch ? touchLanes : guitar)[k % 3], 1.0f + f32(k) * 0.25f + f32(k) * 0.0037f));
    return chart;
}

// The clock the judgement stamps strums with moves in whole frames or, when
// it follows the music's position, in whole mixing buffers longer than a
// frame; either way its values lie `spacing` apart.
struct STimingCase {
    const char* name;
    f32 frame;
    f32 buffer;  // 0: the clock moves by each frame
    bool touch;
};
void PrintTo(const STimingCase& c, std::ostream* os) { *os << c.name; }

class AutoplayTiming : public AutoplayJudgement, public ::testing::WithParamInterface<STimingCase> {
protected:
    void TearDown() override {
        TouchPlay::SetActive(false);
        AutoplayJudgement::TearDown();
    }
};

// Autoplay strikes each note on the clock value nearest its time, so its hits
// land on both sides of the notes, never more than half a clock step away,
// and on average on them: the live calibration, which averages these
// offsets, must not be pulled off by a player that plays in time.
TEST_P(AutoplayTiming, EachNoteIsStruckOnTheClockValueNearestItsTime) {
    const STimingCase c = GetParam();
    touch = c.touch;
    TouchPlay::SetActive(touch);
    const std::vector<GemRecord> chart = SweptNotes(48, touch);
    const f32 spacing = std::max(c.frame, c.buffer);
    u32 frame = 0;
    f32 shown = 0.0f;
    const SPlayResult r = Play([&](CGuitarGameponent& g) { g.LoadChartGems(chart, 0.0f, 100.0f, 0); }, kExpert, true,
                               chart.back().m_fTime + 0.5f, [&](u32) {
                                   const f64 wall = f64(++frame) * c.frame;
                                   const f32 music =
                                       c.buffer > 0.0f ? f32(std::floor(wall / c.buffer) * c.buffer) : f32(wall);
                                   const SFrame f{c.frame, music - shown};
                                   shown = music;
                                   return f;
                               });
    EXPECT_EQ(r.newHits, chart.size());
    EXPECT_EQ(r.misses, 0u);
    ASSERT_EQ(r.offsets.size(), chart.size()) << "one new hit per frame it is struck in";
    f32 sum = 0.0f, worst = 0.0f;
    u32 early = 0, late = 0;
    for (f32 o : r.offsets) {
        worst = std::fabs(o) > std::fabs(worst) ? o : worst;
        sum += o;
        early += o < 0.0f ? 1 : 0;
        late += o > 0.0f ? 1 : 0;
    }
    EXPECT_LE(std::fabs(worst), spacing / 2.0f + 0.001f) << "a hit " << worst * 1000.0f << " ms off its note";
    const f32 mean = sum / f32(r.offsets.size());
    EXPECT_LE(std::fabs(mean), spacing / 8.0f) << "the hits' mean offset is " << mean * 1000.0f << " ms";
    EXPECT_GT(early, 0u);
    EXPECT_GT(late, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, AutoplayTiming,
    ::testing::Values(STimingCase{"Frames60HzOnTheGuitar", 1.0f / 60.0f, 0.0f, false},
                      STimingCase{"Frames56msOnTheGuitar", 0.056f, 0.0f, false},
                      STimingCase{"Music1024SampleBuffersOnTheGuitar", 1.0f / 60.0f, 1024.0f / 44100.0f, false},
                      STimingCase{"Music4096SampleBuffersOnTheGuitar", 1.0f / 60.0f, 4096.0f / 44100.0f, false},
                      STimingCase{"Frames56msOnTheTouchScreen", 0.056f, 0.0f, true},
                      STimingCase{"Music1024SampleBuffersOnTheTouchScreen", 1.0f / 60.0f, 1024.0f / 44100.0f, true}),
    [](const ::testing::TestParamInfo<STimingCase>& i) { return std::string(i.param.name); });

// Every gem of the shipped touch charts lies on one of the touch screen's
// four lanes at every difficulty: a gem off them could never be tapped. A
// difficulty's lanes are the first four ids of its block of 12 (Beginner
// and Easy share the first).
TEST(ShippedTouchCharts, EveryGemLiesOnATouchLane) {
    const u32 firstLane[5] = {526, 526, 538, 550, 562};
    for (const char* song : {"warmup", "encore"}) {
        const std::string path = std::string(ENGINE_BINARY_DIR) + "/bundle/tracks/viredarozaz/" + song + "/touchguitar.xmk";
        std::ifstream in(path, std::ios::binary);
        std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SXmkHeaderBlock header;
        ASSERT_EQ(XmkFixup(bytes.data(), bytes.size(), header).m_eStatus, EXmkStatus::OK) << path;
        u32 gems = 0;
        for (u32 i = 0; i < header.EventCount(); ++i) {
            const SXmkEvent& e = header.m_pEvents[i];
            if (GuitarQueueOf(e.m_uDescriptor & 0x7FFu) != i32(CTrackEventQueues::kGems)) continue;
            GemRecord g;
            g.m_uFlags = e.m_uDescriptor;
            const u32 type = GemTypes::TypeOf(g), first = firstLane[GemTypes::DifficultyOf(g) % 5];
            EXPECT_TRUE(type >= first && type < first + 4) << song << " gem " << type << " at " << e.m_fStart;
            const i32 lane = GemTypes::LaneOf(g, 0, true);
            EXPECT_EQ(lane, i32(type - first)) << song << " gem " << type << " at " << e.m_fStart;
            ++gems;
        }
        EXPECT_GT(gems, 0u) << song;
    }
}

}  // namespace

