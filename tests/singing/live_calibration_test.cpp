#include "app/play_session_hooks.h"
#include "core/service/service_registry.h"
#include "game/config/game_config.h"
#include "game/payload/track_payloads.h"
#include "game/rules/live_calibration.h"
#include "game/services/game_data.h"
#include "progression/sessions/telemetry_sessions.h"
#include "singing_fixture.h"
#include "telemetry/features/telemetry_features.h"
#include "telemetry/sessions/award_telemetry_bridge.h"
#include "telemetry/sessions/game_value_bridge.h"
#include "telemetry/sessions/session_context.h"

using namespace Singing;

namespace {

// A calibration source as the game data gives it: the player record and
// the touch-play flag.
class CCalibrationSource final : public IGameTimeCalibration {
public:
    void GetRecord(f32 (&v)[kValues]) override { std::copy(record, record + kValues, v); }
    void SetRecord(const f32 (&v)[kValues]) override { std::copy(v, v + kValues, record); }
    f32 GetSetting(u32 which) override { return which < kValues ? record[which] : 0.0f; }
    bool IsTouchGuitar() override { return touch; }
    void StoreSetting(u32 which, f32 ms) override {
        if (which < kValues) record[which] = ms;
    }
    f32 record[kValues] = {};
    bool touch = false;
};

std::vector<std::string> g_dispatched;
void Dispatch(const char* record) { g_dispatched.push_back(record); }

// The gameponents write the game data's calibration values, whose session
// the test opens (without a telemetry layer the values only keep
// themselves).
class LiveCalibration : public SingingTest {
protected:
    void SetUp() override {
        SingingTest::SetUp();
        GameConfig::Create();
        IGameTimeCalibration::Install(&source);
        CGameponentLiveCalibration::SetEventLogSink(&Dispatch);
        g_dispatched.clear();
        data = std::make_unique<CGameData>();
        session = std::make_unique<CCalibrationSessions>(&data->GetCalibrationTelemetry());
        session->Open(0);
        ASSERT_TRUE(data->GetCalibrationTelemetry().IsActive());
    }
    void TearDown() override {
        session.reset();
        data.reset();
        CGameponentLiveCalibration::SetEventLogSink(nullptr);
        IGameTimeCalibration::Install(nullptr);
        GameConfig::Destroy();
        SingingTest::TearDown();
    }
    void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : SEventArg());
    }
    void BeginSong() {
        CEventDataSongBegin e;
        e.m_bStageSong = true;
        Post("EVENT_SONG_BEGIN", &e);
    }
    // A strum whose hit landed this many milliseconds late, on a chord of
    // other lanes than the one before.
    void Strum(CGameponentLiveCalibration& c, f32 lateMs) {
        CGuitaristData& g = c.GetGuitarInput().guitarists[0];
        if (m_uStrums == 0) g.SongReset();
        g.m_uHitBatchPending = 1;
        g.m_aiHitLanes[0] = i32(++m_uStrums % 5);
        g.m_fLastHitTimeOffset = lateMs / 1000.0f;
        c.Update(1.0f / 60.0f);
    }
    CCalibrationSource source;
    u32 m_uStrums = 0;
    std::unique_ptr<CGameData> data;
    std::unique_ptr<CCalibrationSessions> session;
};

// The program's event log: a telemetry directory and the event-log
// dispatcher in a registry, the dispatcher given a "CalibrationInfo" data
// set over the calibration session's values, and the session opened again
// so that its values register in the directory.
class ComposedEventLog {
public:
    // The game data is made again with the values as directory providers.
    ComposedEventLog(std::unique_ptr<CGameData>& data, std::unique_ptr<CCalibrationSessions>& session)
        : m_data(data), m_session(session) {
        TelemetryStart::CreateDirectory(registry, config, listener);
        log = new CEventLogDispatcher();
        IRegistered* registered = log;
        EXPECT_EQ(registry.RegisterService(CEventLogDispatcher::kKey, &registered), 1u);
        m_text =
            "<EventLogDispatcher><TelemetryItem Name=\"CalibrationInfo\" CorventId=\"12\">"
            "<Session Name=\"SESSION_CALIBRATION\">"
            "<Element Name=\"TELEMETRY_CALIBRATION_NUM_STRUMS\" DispatchName=\"strums\"/>"
            "</Session></TelemetryItem></EventLogDispatcher>";
        m_doc.parse<0>(m_text.data());
        log->LoadSettings(m_doc.first_node());
        m_session.reset();
        m_data.reset();
        IGameTelemetryValues::Install(&m_bridge);
        // The session's values go in the primary user's "SESSION_CALIBRATION".
        IAwardTelemetry::Install(&m_sessions);
        TelemetrySession::SetPrimaryUser(0);
        m_data = std::make_unique<CGameData>();
        m_session = std::make_unique<CCalibrationSessions>(&m_data->GetCalibrationTelemetry());
        m_session->Open(0);
    }
    ~ComposedEventLog() {
        m_session.reset();
        m_data.reset();
        IAwardTelemetry::Install(nullptr);
        TelemetrySession::SetPrimaryUser(m_uPrimary);
        IGameTelemetryValues::Install(nullptr);
        config.RemoveListener(&listener, "Telemetry");
        registry.Shutdown();
    }
    ServiceRegistry registry;
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
    CEventLogDispatcher* log = nullptr;

private:
    std::unique_ptr<CGameData>& m_data;
    std::unique_ptr<CCalibrationSessions>& m_session;
    CGameTelemetryValueBridge m_bridge;
    CAwardTelemetryBridge m_sessions;
    u32 m_uPrimary = TelemetrySession::GetPrimaryUser();
    std::string m_text;
    XmlDocument m_doc;
};

// As the program composes it, a song end reaches the event-log dispatcher,
// which queues the record unless the telemetry service is killed.
TEST_F(LiveCalibration, TheComposedEventLogQueuesTheCalibrationRecord) {
    ComposedEventLog composed(data, session);
    CEventLogDispatcher* log = composed.log;
    AppPlaySessionHooks::Install();
    CGameponentLiveCalibration c(true);
    c.Initialise(nullptr);
    BeginSong();
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    Post("EVENT_SONG_END");
    EXPECT_EQ(log->GetQueueCount(), 1u);
    EXPECT_TRUE(g_dispatched.empty()) << "the program's sink replaced the test's";
    // Suspended, the next update drops the record and later ones with it.
    log->SetDisabled(true);
    log->Update(0.0f);
    BeginSong();
    Post("EVENT_SONG_END");
    log->Update(0.0f);
    EXPECT_EQ(log->GetQueueCount(), 0u);
    c.Shutdown();
    AppPlaySessionHooks::Uninstall();
}

// Offline nothing leaves the queue before the countdown runs out, so a run
// of calibrated songs fills it: it stops at its limit and drops the rest,
// and the dispatch that follows empties it.
TEST_F(LiveCalibration, HundredsOfCalibratedSongsQueueNoMoreRecordsThanTheLimit) {
    ComposedEventLog composed(data, session);
    CEventLogDispatcher* log = composed.log;
    AppPlaySessionHooks::Install();
    CGameponentLiveCalibration c(true);
    c.Initialise(nullptr);
    for (u32 song = 0; song < 3 * CEventLogDispatcher::kMaxRecords; ++song) {
        BeginSong();
        Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
        Post("EVENT_SONG_END");
        ASSERT_EQ(log->GetQueueCount(), std::min<u32>(song + 1, CEventLogDispatcher::kMaxRecords)) << song;
    }
    EXPECT_TRUE(log->PostSession("CalibrationInfo")) << "a full queue still answers true";
    EXPECT_EQ(log->GetQueueCount(), CEventLogDispatcher::kMaxRecords);
    log->Update(CEventLogDispatcher::kStartCountdown);
    EXPECT_EQ(log->GetQueueCount(), 0u);
    c.Shutdown();
    AppPlaySessionHooks::Uninstall();
}

// Before any song the values hold the session's defaults, whatever the
// player's calibration record holds.
TEST_F(LiveCalibration, TheItemsOpenWithTheCalibrationSessionsDefaults) {
    source.record[IGameTimeCalibration::kHitWindow] = 7.0f;
    source.record[IGameTimeCalibration::kAudioVideo] = -3.0f;
    CGameponentLiveCalibration c;
    ASSERT_EQ(c.Initialise(nullptr), 0u);
    ASSERT_EQ(c.Telemetry(), &data->GetCalibrationTelemetry());
    const CCalibrationTelemetryGroup& t = *c.Telemetry();
    ASSERT_TRUE(t.IsActive());
    const struct {
        const char* name;
        f32 value, expected;
    } floats[] = {
        {"TELEMETRY_AUDIO_CALIBRATION", t.audio.Get(), 0.0f},
        {"TELEMETRY_VIDEO_CALIBRATION", t.video.Get(), 0.0f},
        {"TELEMETRY_MIC_CALIBRATION", t.mic.Get(), -20.0f},
        {"TELEMETRY_CALIBRATION_MIN_AUDIO_OFFSET", t.minOffset.Get(), FLT_MAX},
        {"TELEMETRY_CALIBRATION_MAX_AUDIO_OFFSET", t.maxOffset.Get(), -FLT_MAX},
    };
    for (const auto& f : floats) EXPECT_FLOAT_EQ(f.value, f.expected) << f.name;
    EXPECT_FALSE(t.playedOpeningSet.Get());
    EXPECT_FALSE(t.active.Get());
    EXPECT_EQ(t.strums.Get(), 0u);
    EXPECT_STREQ(t.stage.Get().c_str(), "");
}

// The session closed, the gameponent neither measures nor reports, and the
// values take no writes; opened again, it goes on.
TEST_F(LiveCalibration, NothingRunsWhileTheCalibrationSessionIsClosed) {
    CGameponentLiveCalibration c;
    c.Initialise(nullptr);
    BeginSong();
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    ASSERT_TRUE(c.IsRunning());
    session->Close(0);
    EXPECT_FALSE(c.IsSessionOpen());
    Strum(c, 40.0f);
    EXPECT_EQ(c.GetSampleCount(), 0u);
    Post("EVENT_SONG_END");
    EXPECT_TRUE(g_dispatched.empty());
    EXPECT_FALSE(c.Telemetry()->strums.Set(3u)) << "a value out of its session takes no write";
    session->Open(0);
    BeginSong();
    Strum(c, 40.0f);
    EXPECT_EQ(c.GetSampleCount(), 1u);
    EXPECT_EQ(c.Telemetry()->strums.Get(), 1u);
}

// Without game data (or a group of its own) there is nothing to write and
// nothing runs.
TEST_F(LiveCalibration, WithoutTheGameDataNothingRuns) {
    session.reset();
    data.reset();
    CGameponentLiveCalibration c;
    c.Initialise(nullptr);
    EXPECT_EQ(c.Telemetry(), nullptr);
    BeginSong();
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    Strum(c, 40.0f);
    EXPECT_EQ(c.GetSampleCount(), 0u);
    Post("EVENT_SONG_END");
    EXPECT_TRUE(g_dispatched.empty());
}

TEST_F(LiveCalibration, TheRingKeepsTheLastBufferSizeSamples) {
    CGameponentLiveCalibration c;
    ASSERT_EQ(c.Initialise(nullptr), 0u);
    for (u32 i = 1; i <= 24; ++i) c.AddSample(f32(i));
    EXPECT_EQ(c.GetSampleCount(), 24u);
    EXPECT_FLOAT_EQ(c.GetSum(), 300.0f);
    c.AddSample(100.0f);  // replaces 1
    EXPECT_EQ(c.GetSampleCount(), 24u);
    EXPECT_FLOAT_EQ(c.GetSum(), 399.0f);
    c.AddSample(100.0f);  // replaces 2
    EXPECT_FLOAT_EQ(c.GetSum(), 497.0f);
    EXPECT_EQ(c.Telemetry()->strums.Get(), 26u);
    // A smaller buffer from the configuration.
    GameConfig::Get()->BufferSize = 2;
    CGameponentLiveCalibration small;
    small.Initialise(nullptr);
    for (f32 v : {1.0f, 2.0f, 3.0f}) small.AddSample(v);
    EXPECT_FLOAT_EQ(small.GetSum(), 5.0f);
}

TEST_F(LiveCalibration, TheOffsetMovesAQuarterOfALargeEnoughDifference) {
    const struct {
        f32 average, offset, expected;
    } cases[] = {
        {20.0f, 0.0f, 5.0f},      // 20 ms away: a quarter of it
        {16.0f, 0.0f, 0.0f},      // below 16.7 ms: no move
        {-40.0f, 0.0f, -10.0f},
        {2000.0f, 490.0f, 500.0f},  // held at the limit
        {-2000.0f, -480.0f, -500.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.average);
        CGameponentLiveCalibration cal;
        cal.Initialise(nullptr);
        source.record[IGameTimeCalibration::kHitWindow] = c.offset;
        for (u32 i = 0; i < 4; ++i) cal.AddSample(0.0f);
        cal.AdjustOffset(c.average);
        EXPECT_FLOAT_EQ(source.record[IGameTimeCalibration::kHitWindow], c.expected == 0.0f ? c.offset : c.expected);
    }
    // Too few samples, or the last one not valid: nothing moves.
    CGameponentLiveCalibration few;
    few.Initialise(nullptr);
    source.record[IGameTimeCalibration::kHitWindow] = 0.0f;
    for (u32 i = 0; i < 3; ++i) few.AddSample(0.0f);
    few.AdjustOffset(100.0f);
    EXPECT_FLOAT_EQ(source.record[IGameTimeCalibration::kHitWindow], 0.0f);
    few.AddSample(0.0f);
    few.SetLastSampleValid(false);
    few.AdjustOffset(100.0f);
    EXPECT_FLOAT_EQ(source.record[IGameTimeCalibration::kHitWindow], 0.0f);
}

TEST_F(LiveCalibration, TheFirstMoveAfterAResetSetsOnlyTheMinimum) {
    CGameponentLiveCalibration c;
    c.Initialise(nullptr);
    source.record[IGameTimeCalibration::kAudioVideo] = 0.0f;
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_RESET");
    for (u32 i = 0; i < 4; ++i) c.AddSample(0.0f);
    c.AdjustOffset(40.0f);  // to 10
    EXPECT_FLOAT_EQ(c.Telemetry()->minOffset.Get(), 10.0f);
    EXPECT_FLOAT_EQ(c.Telemetry()->maxOffset.Get(), -FLT_MAX);
    c.AdjustOffset(90.0f);  // to 30: not below 10, above -max
    EXPECT_FLOAT_EQ(c.Telemetry()->minOffset.Get(), 10.0f);
    EXPECT_FLOAT_EQ(c.Telemetry()->maxOffset.Get(), 30.0f);
}

TEST_F(LiveCalibration, LateStrumsMoveTheHitWindowUntilTheStrumCountEndsIt) {
    GameConfig::Get()->NumStrumsToEndLiveCalibration = 10;
    source.record[IGameTimeCalibration::kAudioVideo] = 12.0f;
    CGameponentLiveCalibration c(true);
    c.Initialise(nullptr);
    BeginSong();
    Strum(c, 40.0f);
    EXPECT_EQ(c.GetSampleCount(), 0u) << "not running before a request";
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    ASSERT_TRUE(c.IsRunning());
    EXPECT_TRUE(c.Telemetry()->active.Get());
    EXPECT_FLOAT_EQ(source.record[IGameTimeCalibration::kHitWindow], -12.0f) << "the reset's offset";
    for (u32 i = 0; i < 9; ++i) Strum(c, 40.0f);
    EXPECT_FALSE(c.IsRunning());
    EXPECT_FALSE(c.Telemetry()->active.Get());
    EXPECT_EQ(c.Telemetry()->strums.Get(), 9u);
    const f32 moved = source.record[IGameTimeCalibration::kHitWindow];
    EXPECT_GT(moved, -12.0f);
    EXPECT_LT(moved, 40.0f);
    ASSERT_EQ(g_dispatched, std::vector<std::string>{"CalibrationInfo"});
    EXPECT_STREQ(c.Telemetry()->stage.Get().c_str(), "Tutorial") << "the opening set's first song";
    EXPECT_TRUE(c.Telemetry()->playedOpeningSet.Get());
    EXPECT_FLOAT_EQ(c.Telemetry()->audio.Get(), moved);
    EXPECT_FLOAT_EQ(c.Telemetry()->video.Get(), 12.0f);
    Post("EVENT_SONG_END");
    EXPECT_EQ(g_dispatched.size(), 2u);
    EXPECT_EQ(c.GetSongCounter(), 2u);
    BeginSong();
    Post("EVENT_QUIT_SONG");
    EXPECT_STREQ(c.Telemetry()->stage.Get().c_str(), "Song2");
}

TEST_F(LiveCalibration, TheSameChordJudgedAgainRightAwayIsNoNewSample) {
    CGameponentLiveCalibration c;
    c.Initialise(nullptr);
    BeginSong();
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    CGuitaristData& g = c.GetGuitarInput().guitarists[0];
    g.m_uHitBatchPending = 1;
    g.m_aiHitLanes[0] = 3;
    c.Update(1.0f / 60.0f);
    c.Update(1.0f / 60.0f);
    EXPECT_EQ(c.GetSampleCount(), 1u);
    g.m_aiHitLanes[0] = 4;
    c.Update(1.0f / 60.0f);
    EXPECT_EQ(c.GetSampleCount(), 2u);
}

// A hit on the lanes of the chord the context reports missed is that chord
// judged again, not a new measure.
TEST_F(LiveCalibration, AHitOnTheLanesJustMissedIsNoNewSample) {
    CGameponentLiveCalibration c;
    c.Initialise(nullptr);
    BeginSong();
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    CGuitaristData& g = c.GetGuitarInput().guitarists[0];
    g.SongReset();
    g.m_aiMissedLanes[0] = 1;
    g.m_aiMissedLanes[1] = 2;
    g.m_uHitBatchPending = 1;
    g.m_aiHitLanes[0] = 2;
    g.m_aiHitLanes[1] = 1;
    c.Update(1.0f / 60.0f);
    EXPECT_EQ(c.GetSampleCount(), 0u) << "the missed chord's lanes, in another order";
    g.m_aiHitLanes[1] = -1;
    c.Update(1.0f / 60.0f);
    EXPECT_EQ(c.GetSampleCount(), 1u) << "another chord";
}

// The opening set's songs are the tutorial while the profile's onboarding is
// not complete; a record not read yet counts as not complete.
TEST_F(LiveCalibration, AnOpeningSetSongIsTheTutorialUntilOnboardingIsComplete) {
    CGameponentLiveCalibration c(true);
    c.Initialise(nullptr);
    BeginSong();
    EXPECT_TRUE(c.IsTutorial()) << "no record";
    SOnboardingProgress progress;
    c.SetOnboardingRecord(&progress);
    BeginSong();
    EXPECT_TRUE(c.IsTutorial()) << "a record not ready";
    progress.tDone.SetReady(true);
    BeginSong();
    EXPECT_TRUE(c.IsTutorial()) << "onboarding under way";
    COnboardingProgress::MarkTouchComplete(progress);  // no guitar: touch play's
    BeginSong();
    EXPECT_FALSE(c.IsTutorial()) << "onboarding complete";
    CGameponentLiveCalibration other(false);
    other.SetOnboardingRecord(nullptr);
    BeginSong();
    EXPECT_FALSE(other.IsTutorial()) << "not the opening set";
}

TEST_F(LiveCalibration, TouchPlayNeverCalibratesAndAChannelChangePausesIt) {
    source.touch = true;
    CGameponentLiveCalibration c;
    c.Initialise(nullptr);
    BeginSong();
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    EXPECT_FALSE(c.IsRunning());
    Strum(c, 40.0f);
    EXPECT_EQ(c.GetSampleCount(), 0u);
    source.touch = false;
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    ASSERT_TRUE(c.IsRunning());
    Post("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED");
    EXPECT_FALSE(c.IsRunning());
    Strum(c, 40.0f);
    EXPECT_EQ(c.GetSampleCount(), 0u);
    Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED");
    EXPECT_TRUE(c.IsRunning());
    Strum(c, 40.0f);
    EXPECT_EQ(c.GetSampleCount(), 1u);
    // Touch play switched on mid-song stops it, the update answering 1 once.
    source.touch = true;
    EXPECT_EQ(c.Update(1.0f / 60.0f), 1u);
    EXPECT_EQ(c.Update(1.0f / 60.0f), 0u);
    EXPECT_FALSE(c.IsRunning());
}

// A second request before the first change completes: the calibration
// comes back as it was before the first one.
TEST_F(LiveCalibration, AChannelChangeAskedForTwiceRestoresTheCalibrationAsBefore) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running);
        CGameponentLiveCalibration c;
        c.Initialise(nullptr);
        BeginSong();
        if (running) Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
        Post("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED");
        Post("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED");
        EXPECT_FALSE(c.IsRunning());
        Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED");
        EXPECT_EQ(c.IsRunning(), running);
        // The next change saves afresh.
        Post("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED");
        Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED");
        EXPECT_EQ(c.IsRunning(), running);
        c.Shutdown();
    }
}

// A request while the channel changes waits for the change: it neither
// measures the change itself nor is dropped when the change completes,
// which would leave the calibration reported active with nothing running.
TEST_F(LiveCalibration, ARequestDuringAChannelChangeStartsOnceTheChangeCompletes) {
    CGameponentLiveCalibration c;
    c.Initialise(nullptr);
    BeginSong();
    Post("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED");
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    EXPECT_TRUE(c.Telemetry()->active.Get());
    EXPECT_FALSE(c.IsRunning());
    Strum(c, 40.0f);
    EXPECT_EQ(c.GetSampleCount(), 0u);
    Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED");
    ASSERT_TRUE(c.IsRunning());
    Strum(c, 40.0f);
    EXPECT_EQ(c.GetSampleCount(), 1u);
    c.Shutdown();
}

// A quit sends the record; the song end that follows it counts the song
// without sending it again.
TEST_F(LiveCalibration, AQuitSongIsSentOnceAndStillCounted) {
    CGameponentLiveCalibration c;
    c.Initialise(nullptr);
    BeginSong();
    Post("EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED");
    Post("EVENT_QUIT_SONG");
    EXPECT_EQ(g_dispatched.size(), 1u);
    EXPECT_STREQ(c.Telemetry()->stage.Get().c_str(), "Song1");
    Post("EVENT_SONG_END");
    EXPECT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(c.GetSongCounter(), 2u);
    BeginSong();
    Post("EVENT_SONG_END");
    EXPECT_EQ(g_dispatched.size(), 2u) << "the next song's end sends its own";
    EXPECT_STREQ(c.Telemetry()->stage.Get().c_str(), "Song2");
    c.Shutdown();
}

}  // namespace

#include "game/rules/guitar_style_detector.h"
#include "game/track/track_events.h"

namespace {

std::vector<std::pair<u32, u32>> g_switches;
bool RecordSwitch(u32 object, u32, u32 state) {
    g_switches.push_back({object, state});
    return true;
}

class StyleDetector : public SingingTest {
protected:
    void SetUp() override {
        SingingTest::SetUp();
        g_switches.clear();
        CGuitarStyleDetectorComponent::SetSwitchTarget(&RecordSwitch);
    }
    void TearDown() override {
        CGuitarStyleDetectorComponent::SetSwitchTarget(nullptr);
        SingingTest::TearDown();
    }
};

TEST_F(StyleDetector, OneStyleEventIsAppliedPerUpdateOnBothObjects) {
    CGuitarStyleDetectorComponent d;
    ASSERT_EQ(g_switches.size(), 2u);
    EXPECT_EQ(g_switches[0], (std::pair<u32, u32>{1000, 0x3170A58Du}));
    EXPECT_EQ(g_switches[1], (std::pair<u32, u32>{1001, 0x3170A58Du}));
    g_switches.clear();
    std::vector<STrackEvent> events = {{652 + 3, 1.0f}, {652 + 8, 1.0f}, {700, 2.0f}, {652 + 1, 3.0f}};
    d.SetEvents(&events);
    clock->SetTime(0.5f);
    d.Update(1.0f / 60.0f);
    EXPECT_TRUE(g_switches.empty()) << "not reached yet";
    clock->SetTime(1.0f);
    d.Update(1.0f / 60.0f);
    d.Update(1.0f / 60.0f);  // the second event of the same time, one update later
    ASSERT_EQ(g_switches.size(), 4u);
    EXPECT_EQ(g_switches[0].second, 0xF524CA44u);
    EXPECT_EQ(g_switches[2].second, 0x23BB755Au);
    clock->SetTime(3.0f);
    d.Update(1.0f / 60.0f);  // code 700: consumed, no change
    EXPECT_EQ(g_switches.size(), 4u);
    EXPECT_EQ(d.GetLastIndex(), 2);
    d.Update(1.0f / 60.0f);
    EXPECT_EQ(g_switches.back().second, 0x3B05837Eu);
    d.Update(1.0f / 60.0f);
    EXPECT_EQ(d.GetLastIndex(), 3) << "nothing after the last";
    EventManager::Instance().Post(CEventName("EVENT_SONG_END"), SEventArg());
    EXPECT_EQ(d.GetLastIndex(), -1);
}

// The style the last song's chart left does not carry into the next song,
// which starts in the default style as the first one did.
TEST_F(StyleDetector, EachSongStartsInTheDefaultStyle) {
    CGuitarStyleDetectorComponent d;
    std::vector<STrackEvent> events = {{652 + 5, 1.0f}};
    d.SetEvents(&events);
    clock->SetTime(1.0f);
    d.Update(1.0f / 60.0f);
    ASSERT_EQ(g_switches.back().second, 0xCC5BCF55u);
    EventManager::Instance().Post(CEventName("EVENT_SONG_END"), SEventArg());
    g_switches.clear();
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg());
    EXPECT_EQ(g_switches, (std::vector<std::pair<u32, u32>>{{1000, 0x3170A58Du}, {1001, 0x3170A58Du}}));
}

}  // namespace
