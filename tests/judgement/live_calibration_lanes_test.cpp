// The live calibration following the real judgement of a small chart: which
// strums it measures and from which chord's time.
#include "game/config/game_config.h"
#include "game/payload/track_payloads.h"
#include "game/rules/live_calibration.h"
#include "game/session/game_time.h"
#include "progression/sessions/telemetry_sessions.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

namespace Judgement {
namespace {

class CalibrationLanes : public JudgementTest {
protected:
    void SetUp() override {
        JudgementTest::SetUp();
        GameConfig::Create();
        clock = CGameTimeRecord::Create();
        // The calibration runs only while its values' session is open.
        session = std::make_unique<CCalibrationSessions>(&group);
        session->Open(0);
        calibration = std::make_unique<CGameponentLiveCalibration>();
        calibration->SetTelemetryGroup(&group);
        calibration->Initialise(nullptr);
    }
    void TearDown() override {
        calibration.reset();
        session.reset();
        CGameTimeRecord::Destroy();
        GameConfig::Destroy();
        JudgementTest::TearDown();
    }
    void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : SEventArg());
    }
    void BeginSong(SChart& c) {
        Load(c);
        CEventDataSongBegin e;
        e.m_bStageSong = true;
        Post("EVENT_SONG_BEGIN", &e);
    }
    // The judgement's frame, then the calibration reading the context the
    // guitar publishes.
    void Play(f32 t, SGuitarPlayerInput in = {}) {
        clock->SetTime(t);
        Frame(t, in);
        calibration->GetGuitarInput().guitarists[0] = ctx;
        calibration->Update(kStep);
    }
    // A green chord at 1 s, a yellow one at 3 s, and the calibration running.
    void CalibrateGreenThenYellow() {
        m_chart.Add(Gem(kGreen, 1.0f));
        m_chart.Add(Gem(kYellow, 3.0f));
        BeginSong(m_chart);
        Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    }
    void Idle(f32 from, f32 to) {
        for (f32 t = from; t < to; t += kStep) Play(t);
    }

    CGameTimeRecord* clock = nullptr;
    CCalibrationTelemetryGroup group;
    std::unique_ptr<CCalibrationSessions> session;
    std::unique_ptr<CGameponentLiveCalibration> calibration;
    SChart m_chart;
};

// A strum on exactly the passed chord's frets, too late for the judgement,
// is measured from that chord's time while within half a second of it.
TEST_F(CalibrationLanes, ALateStrumOnTheMissedChordsFretsIsMeasuredFromItsTime) {
    struct SCase {
        const char* what;
        std::initializer_list<u32> frets;
        f32 at;
        bool measured;
    };
    const SCase cases[] = {
        {"the chord's frets", {0, 1}, 1.3f, true},
        {"one fret of the two", {0}, 1.3f, false},
        {"a fret more", {0, 1, 2}, 1.3f, false},
        {"past half a second", {0, 1}, 1.55f, false},
    };
    for (const SCase& k : cases) {
        SChart chart;
        chart.Add(Gem(kGreen, 1.0f));
        chart.Add(Gem(kRed, 1.0f));
        chart.Add(Gem(kYellow, 3.0f));
        BeginSong(chart);
        Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
        ASSERT_TRUE(calibration->IsRunning());
        Idle(0.8f, k.at - 0.05f);
        ASSERT_EQ(calibration->GetSampleCount(), 0u) << k.what;
        ASSERT_FLOAT_EQ(calibration->GetUpcomingGemTime(), 1.0f) << k.what;
        Play(k.at, Hold(k.frets, true));
        ASSERT_EQ(ctx.m_uHitBatchPending, 0u) << k.what << ": the judgement took no hit";
        if (k.measured) {
            EXPECT_EQ(calibration->GetSampleCount(), 1u) << k.what;
            EXPECT_NEAR(calibration->GetSum(), (k.at - 1.0f) * 1000.0f, 0.5f) << k.what;
        } else {
            EXPECT_EQ(calibration->GetSampleCount(), 0u) << k.what;
        }
    }
}

// Without a strum, holding the chord's frets measures nothing.
TEST_F(CalibrationLanes, HoldingTheFretsWithoutAStrumIsNoMeasure) {
    CalibrateGreenThenYellow();
    Idle(0.8f, 1.25f);
    Play(1.3f, Hold({0}));
    EXPECT_EQ(calibration->GetSampleCount(), 0u);
}

// A hit in time is measured from its own offset, once.
TEST_F(CalibrationLanes, AHitInTimeIsMeasuredOnce) {
    CalibrateGreenThenYellow();
    Idle(0.8f, 1.0f);
    Play(1.04f, Hold({0}, true));
    ASSERT_EQ(ctx.m_uHitBatchPending, 1u);
    EXPECT_EQ(calibration->GetSampleCount(), 1u);
    EXPECT_NEAR(calibration->GetSum(), ctx.m_fLastHitTimeOffset * 1000.0f, 0.5f);
    Play(1.06f, Hold({0}));
    EXPECT_EQ(calibration->GetSampleCount(), 1u);
}

// The upcoming chord is looked for from the first chord of each song, not
// from where the song before left it.
TEST_F(CalibrationLanes, EachSongLooksForItsUpcomingChordFromItsFirst) {
    SChart first;
    for (u32 i = 0; i < 6; ++i) first.Add(Gem(kGreen, 1.0f + f32(i)));
    BeginSong(first);
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    Idle(5.5f, 5.95f);
    ASSERT_FLOAT_EQ(calibration->GetUpcomingGemTime(), 6.0f);
    Post("EVENT_SONG_END");
    SChart second;
    second.Add(Gem(kRed, 0.5f));
    second.Add(Gem(kYellow, 0.9f));
    BeginSong(second);
    EXPECT_FLOAT_EQ(calibration->GetUpcomingGemTime(), 0.0f);
    Play(0.45f);
    EXPECT_FLOAT_EQ(calibration->GetUpcomingGemTime(), 0.5f);
    Play(0.85f);
    EXPECT_FLOAT_EQ(calibration->GetUpcomingGemTime(), 0.9f);
}

// A song's first chord on the lanes the song before ended on is a chord of
// its own: the gem time it is compared with is the other song's.
TEST_F(CalibrationLanes, ANewSongsFirstChordOnTheLastSongsLanesIsMeasured) {
    SChart first;
    first.Add(Gem(kGreen, 6.0f));
    BeginSong(first);
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    Idle(5.8f, 6.0f);
    Play(6.04f, Hold({0}, true));
    ASSERT_EQ(ctx.m_uHitBatchPending, 1u);
    ASSERT_EQ(calibration->GetSampleCount(), 1u);
    Idle(6.1f, 6.5f);
    Post("EVENT_SONG_END");
    SChart second;
    second.Add(Gem(kGreen, 1.0f));
    BeginSong(second);
    Idle(0.8f, 1.0f);
    Play(1.03f, Hold({0}, true));
    ASSERT_EQ(ctx.m_uHitBatchPending, 1u);
    EXPECT_EQ(calibration->GetSampleCount(), 2u);
    EXPECT_NEAR(calibration->GetSum(), (0.04f + 0.03f) * 1000.0f, 1.0f);
}

}  // namespace
}  // namespace Judgement
