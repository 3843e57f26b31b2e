#include "audio/game_audio.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_clock.h"
#include "game/session/hud_gameponents.h"
#include "game/stage/song_session_hosts.h"
#include "game/track/song_video.h"
#include "game/track/track.h"
#include "platform/sound/sound_engine.h"
#include "song_session_fixture.h"

namespace {

class CTestMedia final : public IGameClockMedia {
public:
    bool track = true;
    SVideo video;
    SMusic music;
    std::vector<f32> videoTimes;
    bool HasCurrentTrack() override { return track; }
    void ReadVideo(SVideo& out) override { out = video; }
    void ReadMusic(SMusic& out) override { out = music; }
    void OnVideoTime(f32 s) override { videoTimes.push_back(s); }
};

class CTestCalibration final : public IGameTimeCalibration {
public:
    f32 record[kValues] = {};
    f32 settings[kValues] = {};
    f32 stored[kValues] = {-1.0f, -1.0f, -1.0f};
    bool touch = false;
    void GetRecord(f32 (&v)[kValues]) override {
        for (u32 i = 0; i < kValues; ++i) v[i] = record[i];
    }
    void SetRecord(const f32 (&v)[kValues]) override {
        for (u32 i = 0; i < kValues; ++i) record[i] = v[i];
    }
    f32 GetSetting(u32 which) override { return settings[which]; }
    bool IsTouchGuitar() override { return touch; }
    void StoreSetting(u32 which, f32 ms) override { stored[which] = ms; }
};

}  // namespace

class GameClockRecord : public SongSession {
public:
    void SetUp() override {
        SongSession::SetUp();
        IGameClockMedia::Install(&media);
        IGameTimeCalibration::Install(&calibration);
        clock = CGameTimeRecord::Get();
        media.music.assetState = IGameClockMedia::kAssetReady;
        media.music.loaded = true;
        media.music.positionValid = true;
    }
    void TearDown() override {
        IGameTimeCalibration::Install(nullptr);
        IGameClockMedia::Install(nullptr);
        SongSession::TearDown();
    }
    // A concert session moved to the state of the index.
    void Enter(i32 index) {
        if (!machine) {
            Make(kConcert);
            Frames(2);
        }
        machine->RequestState(index);
        machine->Update(0.0f);
        machine->GetStates()->DropRequests();
        ASSERT_EQ(machine->GetCurrentIndex(), index);
    }
    // A new concert session with a cleared clock, in its lead-in.
    void FreshLeadIn() {
        machine = nullptr;
        Make(kConcert);
        Frames(2);
        clock->Reset();
        Enter(SongStates::kLeadIn);
    }
    void Tick(u32 frames = 1, f32 dt = kFrame) {
        for (u32 i = 0; i < frames; ++i) UpdateGameTimeRecord(clock, dt);
    }

    CTestMedia media;
    CTestCalibration calibration;
    CGameTimeRecord* clock = nullptr;
};

TEST_F(GameClockRecord, TheClockStandsWithoutAMachineOutsideTheSongsStatesAndWithoutATrack) {
    clock->SetTime(1.5f);
    Tick();
    EXPECT_EQ(clock->GetTime(), 1.5f);  // no machine
    Make(kConcert);
    for (i32 index : {SongStates::kLoadTrack, SongStates::kWaitForLoad, SongStates::kWaitForPlay,
                      SongStates::kResults, SongStates::kIdle, SongStates::kChangingChannel,
                      SongStates::kChannelUnavailable}) {
        machine->GetStates()->DropRequests();
        Enter(index);
        Tick();
        EXPECT_EQ(clock->GetTime(), 1.5f) << index;
        EXPECT_EQ(clock->GetFrameStep(), 0.0f) << index;
    }
    Enter(SongStates::kLeadIn);
    media.track = false;
    Tick();
    EXPECT_EQ(clock->GetTime(), 1.5f);
    media.track = true;
    Tick();
    EXPECT_EQ(clock->GetTime(), 1.5f + kFrame);
    EXPECT_EQ(clock->GetPreviousTime(), 1.5f);
    EXPECT_EQ(clock->GetFrameStep(), kFrame);
}

TEST_F(GameClockRecord, LeadInRunsFreeAndPlayTakesUpTheMusicPayingTheDriftOff) {
    Enter(SongStates::kLeadIn);
    media.music.playing = true;  // ignored during the lead-in
    media.music.position = 9.0f;
    Tick(160);
    EXPECT_EQ(clock->GetTime(), 2.5f);
    EXPECT_TRUE(clock->IsResyncPending());

    Enter(SongStates::kPlaying);
    media.music.position = 2.375f;
    Tick();
    // The gap (0.125) plus the frame: the clock goes on from where it was.
    EXPECT_EQ(clock->GetTime(), 2.5f + kFrame);
    EXPECT_FALSE(clock->IsResyncPending());
    EXPECT_FLOAT_EQ(clock->GetDrift(), 0.140625f - 0.001f);
    // Each frame one millisecond less.
    for (u32 n = 1; n <= 3; ++n) {
        media.music.position = 2.375f + n * kFrame;
        const f32 drift = clock->GetDrift();
        Tick();
        EXPECT_FLOAT_EQ(clock->GetTime(), media.music.position + drift);
        EXPECT_FLOAT_EQ(clock->GetDrift(), drift - 0.001f);
    }
}

TEST_F(GameClockRecord, DriftCases) {
    struct {
        const char* name;
        f32 freeTime;  // where the free run ended
        f32 music;     // the first music time
        f32 dt;
        f32 time;      // what the clock reads
        f32 drift;     // left to pay off
    } cases[] = {
        {"late music", 2.300f, 2.290f, 0.016f, 2.316f, 0.025f},
        {"early music", 2.0f, 2.25f, kFrame, 2.0f + kFrame, -0.234375f + 0.001f},
        {"a second away", 3.0f, 2.0f, kFrame, 3.0f + kFrame, 0.999f + kFrame},
        {"more than a second: snaps", 2.5f, 4.0f, kFrame, 4.0f, 0.0f},
        {"behind by more than a second", 6.0f, 4.5f, kFrame, 4.5f, 0.0f},
    };
    for (const auto& c : cases) {
        FreshLeadIn();
        clock->SetTime(c.freeTime - c.dt);
        Tick(1, c.dt);
        ASSERT_TRUE(clock->IsResyncPending()) << c.name;
        Enter(SongStates::kPlaying);
        media.music.playing = true;
        media.music.position = c.music;
        Tick(1, c.dt);
        EXPECT_NEAR(clock->GetTime(), c.time, 1e-6) << c.name;
        EXPECT_NEAR(clock->GetDrift(), c.drift, 1e-6) << c.name;
        machine->Destroy();
        machine = nullptr;
    }
}

// 0.140625 s is no whole number of 1 ms steps: the last step must end the
// drift rather than pass 0 and swing the clock a millisecond either way.
TEST_F(GameClockRecord, ThePaidOffDriftEndsAtZeroAndTheClockThenFollowsTheMusic) {
    Enter(SongStates::kLeadIn);
    Tick(160);
    Enter(SongStates::kPlaying);
    media.music.playing = true;
    media.music.position = 2.375f;
    Tick();
    ASSERT_FLOAT_EQ(clock->GetDrift(), 0.140625f - 0.001f);
    f32 previous = clock->GetTime();
    for (u32 n = 1; n <= 200; ++n) {
        media.music.position = 2.375f + n * kFrame;
        Tick();
        // Never back, and never more than a frame and a step ahead.
        EXPECT_GT(clock->GetTime(), previous) << n;
        EXPECT_LE(clock->GetTime() - previous, kFrame + 0.0011f) << n;
        previous = clock->GetTime();
    }
    EXPECT_EQ(clock->GetDrift(), 0.0f);
    for (u32 n = 201; n <= 204; ++n) {
        media.music.position = 2.375f + n * kFrame;
        Tick();
        EXPECT_EQ(clock->GetDrift(), 0.0f) << n;
        EXPECT_EQ(clock->GetTime(), media.music.position) << n;
    }
}

TEST_F(GameClockRecord, TheVideoStreamComesBeforeTheMusic) {
    Enter(SongStates::kPlaying);
    media.music.playing = true;
    media.music.position = 3.0f;
    media.video = {true, true, true, 10.0f, 0.5f};
    Tick();
    EXPECT_EQ(clock->GetTime(), 9.5f);
    EXPECT_EQ(media.videoTimes, std::vector<f32>{10.0f});
    media.video.playing = false;  // a stopped stream gives no time
    Tick();
    EXPECT_EQ(clock->GetTime(), 3.0f);
}

// The game's own media reader hands the video's time, which the clock takes
// up, to the sound engine's media-time parameter and to the game audio's
// track-analysis cursor.
TEST_F(GameClockRecord, TheGamesMediaGivesTheVideoTimeToTheSoundEngine) {
    ASSERT_EQ(Snd::Init(Snd::SInitSettings{}, nullptr), Snd::RESULT_SUCCESS);
    TrackAnalysisCursor& cursor = CGameAudio::Get()->GetAnalysisCursor();
    cursor.Load(100.0f, 2000);  // 100 frames a second, 20 s of analysis
    CTrackRingClockMedia ring;
    const struct {
        f32 seconds;
        u32 frame;
    } cases[] = {{12.5f, 1250}, {0.25f, 25}, {31.0f, 1999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        ring.OnVideoTime(c.seconds);
        f32 value = -1.0f;
        Snd::GetRTPCValue(CGameTimeRecord::kMediaTimeParameter, Snd::kNoGameObject, value);
        EXPECT_EQ(value, c.seconds);
        EXPECT_EQ(cursor.GetFrame(), c.frame);
    }
    cursor.Unload();
    CGameAudio::Destroy();
    Snd::Term();
}

// At a song's end the set list moves on and the next song's crowd video
// starts from 0 while this song is still in its lead-out: the clock runs on
// from the song's end rather than going back with that video.
TEST_F(GameClockRecord, TheLeadOutRunsFreeFromTheSongsEndWhateverVideoPlays) {
    Enter(SongStates::kPlaying);
    media.video = {true, true, true, 18.0f, 0.0f};
    Tick();
    ASSERT_EQ(clock->GetTime(), 18.0f);
    Enter(SongStates::kLeadOut);
    media.video = {true, true, true, 0.0f, 0.0f};
    media.music.playing = true;
    media.music.position = 0.0f;
    Tick(16);
    EXPECT_FLOAT_EQ(clock->GetTime(), 18.0f + 16 * kFrame);
    EXPECT_EQ(media.videoTimes, std::vector<f32>{18.0f});
    // The next song's lead-in follows its video again.
    Enter(SongStates::kLeadIn);
    media.video.position = 0.25f;
    Tick();
    EXPECT_EQ(clock->GetTime(), 0.25f);
}

// The ring moves on to the next song at a song's end, a frame or two before
// the session leaves play: until the next lead-in, the ring's new current
// track is not the playing song's clock.
TEST_F(GameClockRecord, TheRingsClockIsTheTrackOfTheSessionsLeadInUntilTheNextLeadIn) {
    CTrackRingClockMedia ring;
    IGameClockMedia::Install(&ring);
    Enter(SongStates::kLeadIn);
    EXPECT_FALSE(ring.HasCurrentTrack()) << "no ring";
    CTrackManager* tracks = CTrackManager::Create();
    tracks->Init(nullptr, Pointer<CVideoStreamSource>(), kTrackModeConcert, nullptr, nullptr);
    ASSERT_EQ(tracks->QueueTrack("no_such_song", 0, 0, -1, nullptr, false), 0);
    struct {
        i32 state;
        bool advance;
        bool current;
    } steps[] = {
        {SongStates::kLeadIn, false, true},   {SongStates::kPlaying, false, true},
        {SongStates::kPlaying, true, false},  {SongStates::kPaused, false, false},
        {SongStates::kLeadOut, false, true},  {SongStates::kLeadIn, false, true},
        {SongStates::kPlaying, false, true},
    };
    for (const auto& step : steps) {
        Enter(step.state);
        if (step.advance) tracks->Advance();
        EXPECT_EQ(ring.HasCurrentTrack(), step.current) << "state " << step.state << " slot " << tracks->GetCurrentSlot();
    }
    EXPECT_EQ(tracks->GetCurrentSlot(), 1);
    CTrackManager::Destroy();
    EXPECT_FALSE(ring.HasCurrentTrack());
    IGameClockMedia::Install(&media);
}

TEST_F(GameClockRecord, AMusicPlayerThatCannotGiveATimeKeepsOrRunsTheClock) {
    Enter(SongStates::kPlaying);
    clock->SetTime(5.0f);
    struct {
        const char* name;
        bool playing, loaded, held;
        f32 time;
    } cases[] = {
        {"not playing: runs free", false, true, false, 5.0f + kFrame},
        {"not loaded: stands", true, false, false, 5.0f},
        {"held: stands", true, true, true, 5.0f},
        {"playing: follows", true, true, false, 7.0f},
    };
    for (const auto& c : cases) {
        clock->SetTime(5.0f);
        media.music.playing = c.playing;
        media.music.loaded = c.loaded;
        media.music.held = c.held;
        media.music.position = 7.0f;
        Tick();
        EXPECT_EQ(clock->GetTime(), c.time) << c.name;
    }
}

// A music player that gives no time for a while after the lead-in: the
// clock stands with it, keeps the gap still to pay off, and measures a gap
// only against a time the music gives.
TEST_F(GameClockRecord, WhileTheMusicGivesNoTimeTheClockAndItsDriftStand) {
    struct {
        const char* name;
        bool loaded, held;
        bool gapMeasuredFirst;  // the music gave a time before it stopped giving one
    } cases[] = {
        {"not loaded from the first frame of play", false, false, false},
        {"held from the first frame of play", true, true, false},
        {"not loaded while the gap is paid off", false, false, true},
        {"held while the gap is paid off", true, true, true},
    };
    for (const auto& c : cases) {
        FreshLeadIn();
        Tick(160);
        ASSERT_EQ(clock->GetTime(), 2.5f) << c.name;
        Enter(SongStates::kPlaying);
        media.music.playing = true;
        media.music.loaded = true;
        media.music.held = false;
        const f32 music = 2.375f;
        if (c.gapMeasuredFirst) {
            media.music.position = music;
            Tick();
            ASSERT_FLOAT_EQ(clock->GetDrift(), 0.140625f - 0.001f) << c.name;
        }
        const f32 standing = clock->GetTime();
        const f32 drift = clock->GetDrift();
        media.music.loaded = c.loaded;
        media.music.held = c.held;
        media.music.position = 40.0f;  // not a time to follow
        for (u32 n = 0; n < 5; ++n) {
            Tick();
            EXPECT_EQ(clock->GetTime(), standing) << c.name << ", frame " << n;
        }
        EXPECT_EQ(clock->GetDrift(), drift) << c.name;
        EXPECT_EQ(clock->IsResyncPending(), !c.gapMeasuredFirst) << c.name;
        // The music gives its time again, a frame on from where it stood (or
        // its first time): the clock goes on from where it stood, no jump
        // either way.
        media.music.loaded = true;
        media.music.held = false;
        media.music.position = c.gapMeasuredFirst ? music + kFrame : music;
        Tick();
        EXPECT_NEAR(clock->GetTime(), standing + kFrame, 0.0011f) << c.name;
        EXPECT_FALSE(clock->IsResyncPending()) << c.name;
        machine->Destroy();
        machine = nullptr;
    }
}

TEST_F(GameClockRecord, AFailedMusicAssetIsReportedEveryFrameAndTheClockRunsFree) {
    CEventRecorder events({PlayerEvents::kTrackAssetError});
    Enter(SongStates::kPlaying);
    media.music.assetState = IGameClockMedia::kAssetFailed;
    media.music.path = "Songs/Broken/Music.ogg";
    Tick(3);
    EXPECT_EQ(clock->GetTime(), 3 * kFrame);
    ASSERT_EQ(events.names.size(), 3u);
    EXPECT_EQ(events.texts[2], "Songs/Broken/Music.ogg 0");
}

TEST_F(GameClockRecord, APauseStopsTheClockOnStageButNotInALiveChannel) {
    media.music.playing = true;
    media.music.position = 4.0f;
    Enter(SongStates::kPlaying);
    Tick();
    Pause();
    Frames(1);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    media.music.position = 5.0f;
    Tick();
    EXPECT_EQ(clock->GetTime(), 4.0f);
    machine->Destroy();
    machine = nullptr;

    typeHost.hasSetlist = false;
    Make(kChannel);
    Frames(2);
    machine->RequestState(SongStates::kPaused);
    machine->Update(kFrame);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    Tick();
    EXPECT_EQ(clock->GetTime(), 5.0f);
}

// The music moves by whole audio buffers: a frame may read the time of the
// one before, or two buffers on. Each frame the clock runs is still counted, so
// what happened in which frame can be told by more than the time; a frame in
// which the clock does not run is not one of them.
TEST_F(GameClockRecord, EveryFrameTheClockRunsIsCountedEvenWhenTheMusicStandsStill) {
    media.music.playing = true;
    media.music.position = 4.0f;
    Enter(SongStates::kPlaying);
    EXPECT_EQ(clock->GetFrames(), 0u);
    constexpr f32 kBuffer = 1024.0f / 48000.0f;
    const f32 positions[] = {4.0f, 4.0f + kBuffer, 4.0f + kBuffer, 4.0f + 3 * kBuffer};
    u32 frames = 0;
    for (f32 p : positions) {
        media.music.position = p;
        Tick();
        EXPECT_EQ(clock->GetTime(), p);
        EXPECT_EQ(clock->GetFrames(), ++frames) << "at " << p;
    }
    // Without a track, or paused on stage, the clock does not run.
    media.track = false;
    Tick();
    EXPECT_EQ(clock->GetFrames(), frames);
    media.track = true;
    Pause();
    Frames(1);
    ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
    Tick();
    EXPECT_EQ(clock->GetFrames(), frames);
    // The next song counts from its own start.
    ResetGameTimeRecord(clock);
    EXPECT_EQ(clock->GetFrames(), 0u);
}

TEST_F(GameClockRecord, OffsetsApplyOnlyWithAnExternalDisplay) {
    struct {
        const char* name;
        bool external;
        f32 hit, av;  // the record, ms
        u32 switchWord;
        f32 offset0, offset1;
    } cases[] = {
        {"no external display", false, 20.0f, 30.0f, 1, 0.0f, 0.0f},
        {"external display", true, 20.0f, 30.0f, 1, 0.030f, -0.020f},
        {"switch 0 subtracts the hit window", true, 20.0f, 30.0f, 0, 0.010f, -0.020f},
        {"0.005 ms is unset: the settings", true, 0.005f, -0.01f, 1, 0.0625f, -0.125f},
    };
    calibration.settings[IGameTimeCalibration::kHitWindow] = 125.0f;
    calibration.settings[IGameTimeCalibration::kAudioVideo] = 62.5f;
    for (const auto& c : cases) {
        display.external = c.external;
        calibration.record[0] = c.hit;
        calibration.record[1] = c.av;
        clock->SetCalibrationSwitch(c.switchWord);
        ApplyGameTimeCalibration(clock);
        EXPECT_NEAR(GetGameTimeOffset(clock, 0), c.offset0, 1e-6) << c.name;
        EXPECT_NEAR(GetGameTimeOffset(clock, 1), c.offset1, 1e-6) << c.name;
        EXPECT_EQ(GetGameTimeOffset(clock, 2), 0.0f) << c.name;
        EXPECT_EQ(GetGameTimeOffset(clock, 0xFFFFFFFFu), 0.0f) << c.name;
        clock->SetTime(2.0f);
        EXPECT_NEAR(GetGameTimeWithOffset(clock, 1), 2.0f + c.offset1, 1e-6) << c.name;
        EXPECT_EQ(GetGameTimeWithOffset(clock, 7), 2.0f) << c.name;
    }
    // The chosen values went back into the record and the settings.
    EXPECT_EQ(calibration.record[0], 125.0f);
    EXPECT_EQ(calibration.record[1], 62.5f);
    EXPECT_EQ(calibration.stored[IGameTimeCalibration::kHitWindow], 125.0f);
    EXPECT_EQ(calibration.stored[IGameTimeCalibration::kAudioVideo], 62.5f);
    EXPECT_EQ(GetGameTimeWithOffset(nullptr, 0), 0.0f);
}

TEST_F(GameClockRecord, TouchPlayLeavesTheRecordAndTheLauncherValuesOverrideTheSettings) {
    display.external = true;
    calibration.touch = true;
    config->OverrideSavedValuesWithGameLauncherValues = 1;
    config->HitWindowOffset_IOS = 8.0f;
    config->AudioVideoOffset = 16.0f;
    ApplyGameTimeCalibration(clock);
    EXPECT_EQ(calibration.record[0], 0.0f);
    EXPECT_NEAR(GetGameTimeOffset(clock, 0), 0.016f, 1e-6);
    EXPECT_NEAR(GetGameTimeOffset(clock, 1), -0.008f, 1e-6);
    EXPECT_NEAR(clock->GetVideoOffset(), 0.016f, 1e-6);
    EXPECT_NEAR(clock->GetHitWindowOffset(), 0.008f, 1e-6);
}

TEST_F(GameClockRecord, ResetKeepsTheOffsetsAndTheGameponentDrivesTheRecord) {
    display.external = true;
    calibration.record[0] = 62.5f;
    Enter(SongStates::kLeadIn);
    auto* gameTime = new CGameponentGameTime();
    ASSERT_EQ(gameTime->Initialise(nullptr), 0u);
    for (u32 i = 0; i < 64; ++i) gameTime->Update(kFrame);
    EXPECT_EQ(clock->GetTime(), 1.0f);
    EXPECT_NEAR(GetGameTimeOffset(clock, 1), -0.0625f, 1e-6);
    gameTime->ResetDataStreams();
    EXPECT_EQ(clock->GetTime(), 0.0f);
    EXPECT_EQ(clock->GetRawTime(), 0.0f);
    EXPECT_EQ(clock->GetDrift(), 0.0f);
    EXPECT_NEAR(GetGameTimeOffset(clock, 1), -0.0625f, 1e-6);
    gameTime->Shutdown();
    delete gameTime;
    EXPECT_EQ(CGameTimeRecord::Get(), nullptr);
}

// The HUD's visibility windows take the song time without the drift the
// clock is still paying off: right after the lead-in the clock runs ahead of
// the music, and a window opening between the two waits for the music.
TEST_F(GameClockRecord, TheHUDWindowsFollowTheMusicNotTheDriftStillToBePaidOff) {
    Make(kConcert);
    Frames(2);
    CHUDVisibilityGameponent hud(clock);
    hud.GetTuning().GuitarHighwayLeadIn = 1.0f;
    hud.GetTuning().GuitarHighwayLeadOut = 1.0f;
    SGemRangeInfo range;
    range.firstGem = 3.45f;  // the window opens at 2.45
    range.lastGem = 100.0f;
    CEventDataSongBegin begin;
    begin.m_bStageSong = true;
    begin.m_pGemRange = &range;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    Enter(SongStates::kLeadIn);
    ASSERT_FALSE(hud.IsSuspended());
    media.music.playing = true;
    Tick(160);
    Enter(SongStates::kPlaying);
    media.music.position = 2.375f;
    Tick();
    ASSERT_GT(clock->GetTime(), 2.45f);
    ASSERT_GT(clock->GetDrift(), 0.1f);
    hud.Update(kFrame);
    EXPECT_FALSE(hud.IsGuitarInWindow()) << "the clock is past the window's start, the music is not";
    // The music reaches 2.45 in the fifth frame.
    for (u32 n = 1; n <= 5; ++n) {
        media.music.position = 2.375f + n * kFrame;
        Tick();
        hud.Update(kFrame);
        EXPECT_EQ(hud.IsGuitarInWindow(), n == 5) << n;
    }
}
