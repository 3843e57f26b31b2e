// The performance meter over the real guitar judgement, as the concert wires
// them: the guitar publishes its guitarist records, the meter and the guitar
// tracker read them in the same frame. A long frame (the machine stalling)
// passes several chords' windows, or lets one strum take several chords, in
// one update: the judgement and the tracker count every chord, while the
// meter moves by the frame's result, one step per guitarist and frame.
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/rules/guitar_tracker.h"
#include "game/rules/rock_meter.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/types/gameplay_registration.h"
#include "tests/config/config_fixture.h"
#include "tests/support/event_count.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 kExpert = 4;
// Expert's first row (buttons 0, 1, 2).
constexpr u32 kExpertLanes[3] = {59, 61, 63};
constexpr f32 kFrame = 1.0f / 60.0f;
constexpr const char* kScriptedInput = "EVENT_GAMEPONENT_DATA_PUBLISH_SCRIPTED_FRETS";
// The configuration below: a 0.4 rise and a 0.2 fall on the Normal Expert
// row, a quarter of each per step.
constexpr f32 kRise = 0.1f, kFall = 0.05f;

// The i-th note of a chart: single notes on the first three lanes in turn.
// Each lets the higher of those frets be held with it (the chart's bits
// 18 + lane), so held together they do not count as extra frets and one
// strum can take notes on different lanes.
GemRecord Note(u32 i, f32 time) {
    GemRecord g;
    g.m_uFlags = kExpertLanes[i % 3] | (kExpert << 11);
    for (u32 lane = i % 3 + 1; lane < 3; ++lane) g.m_uFlags |= 1u << (18 + lane);
    g.m_fTime = g.m_fEnd = time;
    return g;
}

bool TakesPart(const CPlayer& p) { return p.IsActivated() && p.HasRole(kRoleGuitar); }

// The controller of the test: the first three frets held and strummed in
// the frames it is told to, nothing otherwise.
class CScriptedFrets final : public CGameModeGameponentBase {
public:
    u32 Initialise(IAllocPool* heap) override {
        if (const u32 r = CGameModeGameponentBase::Initialise(heap)) return r;
        m_out.SetPublishName(kScriptedInput);
        return m_pOutput->Add(&m_out);
    }
    u32 GetOutputStreamSize() const override { return 1; }
    u32 Update(f32) override {
        m_out.ClearRecords();
        SGuitarPlayerInput& in = m_out.entries[0];
        in.valid = 1;
        if (strum) {
            for (u32 lane = 0; lane < 3; ++lane) {
                in.Hold(lane);
                in.Press(lane);
            }
            in.strum = 1;
        }
        return 0;
    }
    bool strum = false;

private:
    CGuitarPlayerInputGameponentData m_out;
};

// One frame of the run: where the song clock stands after it, and whether
// the frets are strummed in it.
struct SFrame {
    f32 clock;
    bool strum = false;
};

// What one frame did.
struct SFrameResult {
    f32 meterBefore = 0.0f;
    f32 meterAfter = 0.0f;
    u32 newHits = 0;          // the judgement's valid new hit entries
    u32 countedMisses = 0;    // its valid miss entries that count as misses
    u32 hitEvents = 0;
    u32 missEvents = 0;
    u32 trackerHits = 0;      // the tracker's counts after the frame
    u32 trackerMisses = 0;
};

class RockMeterJudgement : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        TouchPlay::SetActive(false);
        std::string body = "<HOPOsAsTaps>1</HOPOsAsTaps>" + GuitarWindows();
        body += "<MeterIncrementNormalExpert>0.4</MeterIncrementNormalExpert>";
        body += "<MeterDecrementNormalExpert>0.2</MeterDecrementNormalExpert>";
        body += "<NeedleMovementDivision>4</NeedleMovementDivision>";
        // Starts midway between the video thresholds: 0.5.
        body += "<MeterStartPosition>0</MeterStartPosition>";
        body += "<GoodVideoSwitchThreshold>0.8</GoodVideoSwitchThreshold>";
        body += "<BadVideoSwitchThreshold>0.2</BadVideoSwitchThreshold>";
        GuitarConfig::Destroy();
        Write(CGuitarConfig::kPath, ConfigDoc(body));
        ASSERT_TRUE(GuitarJudgementConfig::Acquire());
        players = CGamePlayers::Create();
        clock = CreateGameTimeRecord();
        GameConfig::Create();
        CGuitarGameponent::SetPlayTest(&TakesPart);
    }
    void TearDown() override {
        CGuitarGameponent::SetPlayTest(nullptr);
        GameConfig::Destroy();
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        GuitarJudgementConfig::Release();
        GuitarConfig::Destroy();
        ConfigFiles::TearDown();
    }

    static CGamehaviour* ShippedLogic() {
        std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/rulesets/gamehaviours/guitar_logic.xml");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CGamehaviourFile reader;
        CGamehaviour* g = nullptr;
        if (text.empty() || reader.LoadFromText(text.data(), text.size(), g, nullptr, 0) != 0) return nullptr;
        return g;
    }

    // Plays the notes at the times for one Expert guitarist with the shipped
    // guitar logic, frame by frame.
    std::vector<SFrameResult> Play(const std::vector<f32>& notes, const std::vector<SFrame>& frames) {
        std::vector<SFrameResult> out;
        // Each run has its players anew, activated at the song's start (the
        // judgement leaves chords before a player's activation alone).
        clock->SetTime(0.0f);
        CGamePlayers::Destroy();
        players = CGamePlayers::Create();
        CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 11);
        guitarist->SetDifficulty(i32(kExpert), true);
        guitarist->Activate();

        CGameponentSet set;
        EXPECT_EQ(set.Initialise(8, nullptr), 0u);
        // The concert's order: the guitar before the meter and the tracker,
        // which read its records of the same frame.
        auto frets = std::make_unique<CScriptedFrets>();
        auto guitar = std::make_unique<CGuitarGameponent>();
        auto meter = std::make_unique<CGameponentRockMeter>();
        auto tracker = std::make_unique<CGameponentGuitarTracker>();
        EXPECT_EQ(set.Add(frets.get()), 0u);
        EXPECT_EQ(set.Add(guitar.get()), 0u);
        EXPECT_EQ(set.Add(meter.get()), 0u);
        EXPECT_EQ(set.Add(tracker.get()), 0u);
        CEventListenerGroup& group = set.GetListenerGroup();
        CGuitarGameponent::LinkInputData(*guitar, kScriptedInput, group);
        Gameponent::LinkData(CGuitarGameponent::kPublishName, &meter->GetGuitarInput(), group);
        Gameponent::LinkData(CGuitarGameponent::kPublishName, &tracker->GetGuitarInput(), group);
        EXPECT_EQ(group.SubscribeAll(), 0u);

        Pointer<CRuleset> ruleset(new CRuleset());
        ruleset->m_pLogic = ShippedLogic();
        EXPECT_NE(ruleset->m_pLogic, nullptr);
        guitar->GetRulesetData().SetSlot(0, ruleset);
        std::vector<GemRecord> chart;
        for (u32 i = 0; i < notes.size(); ++i) chart.push_back(Note(i, notes[i]));
        guitar->LoadChartGems(chart, 0.0f, 100.0f, 0);
        guitar->PreparePlayers();

        CEventCount hitEvents("EVENT_GUITAR_HIT_NOTE"), missEvents("EVENT_GUITAR_MISSED_NOTE");
        CEventDataSongBegin begin;
        begin.m_iSessionValue = 0;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        EXPECT_TRUE(meter->IsActive());

        f32 previous = 0.0f;
        for (const SFrame& f : frames) {
            SFrameResult r;
            r.meterBefore = meter->GetMeter();
            const u32 hitsBefore = hitEvents.count, missesBefore = missEvents.count;
            frets->strum = f.strum;
            clock->SetTime(f.clock);
            set.Update(f.clock - previous);
            previous = f.clock;
            r.meterAfter = meter->GetMeter();
            const CGuitaristData& d = guitar->GetGuitarData().guitarists[0];
            for (u32 i = 0; i < d.hitCount && i < CGuitaristData::kListSize; ++i)
                r.newHits += d.hits[i].m_uValid && d.hits[i].m_uNewHit ? 1 : 0;
            for (u32 i = 0; i < d.missCount && i < CGuitaristData::kListSize; ++i)
                r.countedMisses += d.misses[i].m_uValid && d.misses[i].m_uCountsAsMiss ? 1 : 0;
            r.hitEvents = hitEvents.count - hitsBefore;
            r.missEvents = missEvents.count - missesBefore;
            r.trackerHits = tracker->GetRecord(0).m_uNotesHit;
            r.trackerMisses = tracker->GetRecord(0).m_uNotesMissed;
            out.push_back(r);
        }
        EventManager::Instance().Post(CEventName("EVENT_SONG_END"), EventArgNone);
        group.UnsubscribeAll();
        set.Shutdown();
        return out;
    }

    // Even frames from just past `from` up to `to`; a strum in the frame that
    // first reaches each of the strum times.
    static void EvenFrames(std::vector<SFrame>& frames, f32 from, f32 to, const std::vector<f32>& strums = {}) {
        size_t next = 0;
        for (f32 t = from + kFrame; t <= to + 1e-6f; t += kFrame) {
            SFrame f{t, false};
            if (next < strums.size() && t >= strums[next]) {
                f.strum = true;
                ++next;
            }
            frames.push_back(f);
        }
    }

    CGamePlayers* players = nullptr;
    CGameTimeRecord* clock = nullptr;
};

// Chords 0.05 s apart, each window 0.1 s either side. A stall of 0.4 s
// passes the ends of all their windows in one update; even frames pass them
// one a frame.
TEST_F(RockMeterJudgement, EachChordMissedInOneLongFrameIsCountedAndTheMeterFallsOneStepForTheFrame) {
    const struct {
        std::vector<f32> notes;
        bool stall;
        u32 missFrames;  // frames whose judgement reports misses
        f32 fall;        // how far the meter falls over the run
    } cases[] = {
        {{1.0f, 1.05f}, true, 1, kFall},
        {{1.0f, 1.05f, 1.1f}, true, 1, kFall},
        {{1.0f, 1.05f}, false, 2, 2 * kFall},
        {{1.0f, 1.05f, 1.1f}, false, 3, 3 * kFall},
    };
    for (const auto& c : cases) {
        const u32 n = u32(c.notes.size());
        SCOPED_TRACE(testing::Message() << n << " chords, " << (c.stall ? "one long frame" : "even frames"));
        std::vector<SFrame> frames;
        EvenFrames(frames, 0.0f, 0.85f);
        if (c.stall) {
            frames.push_back({1.25f});
            EvenFrames(frames, 1.25f, 1.5f);
        } else {
            EvenFrames(frames, frames.back().clock, 1.5f);
        }
        const std::vector<SFrameResult> run = Play(c.notes, frames);
        ASSERT_FALSE(run.empty());
        EXPECT_FLOAT_EQ(run.front().meterBefore, 0.5f);
        u32 missFrames = 0, misses = 0, events = 0;
        for (const SFrameResult& r : run) {
            misses += r.countedMisses;
            events += r.missEvents;
            if (r.countedMisses == 0) {
                EXPECT_FLOAT_EQ(r.meterAfter, r.meterBefore) << "a frame without a miss leaves the meter";
                continue;
            }
            ++missFrames;
            // Whatever the frame passed, one fall per guitarist and frame.
            EXPECT_NEAR(r.meterBefore - r.meterAfter, kFall, 1e-5f);
            EXPECT_EQ(r.missEvents, 1u) << "the judgement reports the frame's misses as one batch";
            if (c.stall) {
                EXPECT_EQ(r.countedMisses, n) << "every chord of the long frame has its miss entry";
            }
        }
        EXPECT_EQ(misses, n);
        EXPECT_EQ(events, c.missFrames);
        EXPECT_EQ(missFrames, c.missFrames);
        EXPECT_EQ(run.back().trackerMisses, n) << "the tracker counts each missed chord";
        EXPECT_NEAR(run.front().meterBefore - run.back().meterAfter, c.fall, 1e-5f);
    }
}

// One strum with every chord inside its window and all their frets held
// takes them all in that update; chords far enough apart are strummed one a
// frame.
TEST_F(RockMeterJudgement, EachChordHitInOneFrameIsCountedAndTheMeterRisesOneStepForTheFrame) {
    const struct {
        std::vector<f32> notes;
        std::vector<f32> strums;
        u32 hitFrames;
        f32 rise;
    } cases[] = {
        {{1.0f, 1.05f}, {1.03f}, 1, kRise},
        {{1.0f, 1.04f, 1.08f}, {1.04f}, 1, kRise},
        {{1.0f, 1.3f}, {1.0f, 1.3f}, 2, 2 * kRise},
        {{1.0f, 1.3f, 1.6f}, {1.0f, 1.3f, 1.6f}, 3, 3 * kRise},
    };
    for (const auto& c : cases) {
        const u32 n = u32(c.notes.size());
        SCOPED_TRACE(testing::Message() << n << " chords, " << c.strums.size() << " strums");
        std::vector<SFrame> frames;
        EvenFrames(frames, 0.0f, 0.8f);
        if (c.strums.size() == 1) {
            // A stall lands the one strum where all the windows overlap.
            frames.push_back({c.strums[0], true});
            EvenFrames(frames, c.strums[0], 1.8f);
        } else {
            EvenFrames(frames, frames.back().clock, 1.8f, c.strums);
        }
        const std::vector<SFrameResult> run = Play(c.notes, frames);
        ASSERT_FALSE(run.empty());
        u32 hitFrames = 0, hits = 0, misses = 0;
        for (const SFrameResult& r : run) {
            hits += r.newHits;
            misses += r.countedMisses;
            if (r.newHits == 0) continue;
            ++hitFrames;
            EXPECT_NEAR(r.meterAfter - r.meterBefore, kRise, 1e-5f);
            EXPECT_EQ(r.hitEvents, 1u);
            if (c.strums.size() == 1) {
                EXPECT_EQ(r.newHits, n) << "the one strum took every chord";
            }
        }
        EXPECT_EQ(hits, n);
        EXPECT_EQ(misses, 0u);
        EXPECT_EQ(hitFrames, c.hitFrames);
        EXPECT_EQ(run.back().trackerHits, n) << "the tracker counts each hit chord";
        EXPECT_NEAR(run.back().meterAfter - run.front().meterBefore, c.rise, 1e-5f);
    }
}

}  // namespace
