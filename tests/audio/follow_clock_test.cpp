// One playing sound kept on another's clock (a video's sound on the song's
// music): the follower's position moves with the leader's however late its
// own output starts, and what it plays is the frame its clock names.
#include "audio/track_audio.h"
#include "tests/audio/audio_fixture.h"

#include <cmath>

namespace {

const char* const kBank = R"(
bank Tracks
sound TrackSong external=song
event External_StereoTrack play=TrackSong
)";

constexpr u32 kRate = 48000;
constexpr u32 kBlock = 1024;
// The follower's samples rise by this much per frame, so a sample played
// tells which of its frames it is.
constexpr f32 kSlope = 1e-6f;

class FollowClock : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        WriteSineWav(File("music.wav"), kRate, 2, 4.0, 440.0, 0.0f);  // silent: the mix is the follower's alone
        WriteSineWav(File("short.wav"), kRate, 2, 0.5, 440.0, 0.0f);
        std::vector<f32> ramp(kRate * 4);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = f32(i) * kSlope;
        WriteMonoWav(File("crowd.wav"), kRate, ramp);
        StartAudio({{"tracks.bnk", kBank}});
    }
    static void Open(CTrackAudio& t, const char* path, bool holdAtEnd = false) {
        STrackAudioStream s;
        s.name.Assign("song");
        s.path.Assign(path);
        ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.0f, &s, 1, 0, holdAtEnd));
        for (int i = 0; i < 500 && !t.IsBuffered(); ++i) Snd::PumpStreams(10);
        ASSERT_TRUE(t.IsBuffered());
    }
    // One block; answers the first frame the follower played in it.
    f32 Block() { return Render(kBlock)[0]; }
};

// However many blocks the follower's output starts after the music's, its
// clock is the music's from the first block, and once it plays it plays the
// frames of that clock (the ones it missed are skipped).
TEST_F(FollowClock, AFollowerStartedLateIsOnTheLeadersClockAndPlaysItsFrames) {
    for (u32 late : {0u, 1u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << late << " blocks late");
        CTrackAudio music, crowd;
        Open(music, "/music.wav");
        Open(crowd, "/crowd.wav");
        ASSERT_TRUE(crowd.FollowClockOf(music.GetPlayingId()));
        music.SetPlayState(CTrackAudio::PLAY_START);
        for (u32 b = 0; b < late; ++b) {
            EXPECT_EQ(Block(), 0.0f);  // nothing of the follower yet
            EXPECT_EQ(crowd.GetPositionSamples(), music.GetPositionSamples());
        }
        EXPECT_EQ(music.GetPositionSamples(), u64(late) * kBlock);
        crowd.SetPlayState(CTrackAudio::PLAY_START);
        for (u32 b = 0; b < 20; ++b) {
            const u64 at = crowd.GetPositionSamples();
            const f32 played = Block();
            ASSERT_EQ(crowd.GetPositionSamples(), music.GetPositionSamples()) << "block " << b;
            EXPECT_NEAR(played, f32(at) * kSlope, 2.0f * kSlope) << "block " << b;
        }
    }
}

// What moves the follower when: a seek of its own, a leader not let go yet,
// a paused leader, a leader that ended.
TEST_F(FollowClock, SeeksPausesAndTheLeadersEndMoveTheFollowerAsTheyShould) {
    enum Kind {
        kFollowerSeeks,
        kFollowerSeeksWithAnEarlierPoint,
        kLeaderNotLetGo,
        kLeaderPaused,
        kLeaderSoughtWhilePaused,
        kLeaderEnds
    };
    struct Case {
        const char* what;
        Kind kind;
    };
    for (const Case& c : {Case{"the follower seeks", kFollowerSeeks},
                          Case{"the follower seeks with a point the leader has passed", kFollowerSeeksWithAnEarlierPoint},
                          Case{"the leader is not let go", kLeaderNotLetGo},
                          Case{"the leader pauses", kLeaderPaused},
                          Case{"the leader is sought while paused", kLeaderSoughtWhilePaused},
                          Case{"the leader ends", kLeaderEnds}}) {
        SCOPED_TRACE(c.what);
        CTrackAudio music, crowd;
        Open(music, c.kind == kLeaderEnds ? "/short.wav" : "/music.wav");
        Open(crowd, "/crowd.wav");
        ASSERT_TRUE(crowd.FollowClockOf(music.GetPlayingId()));
        crowd.SetPlayState(CTrackAudio::PLAY_START);
        if (c.kind != kLeaderNotLetGo) music.SetPlayState(CTrackAudio::PLAY_START);
        for (u32 b = 0; b < 10; ++b) Block();
        switch (c.kind) {
            case kFollowerSeeks: {
                // From the seek on: the sought second plus what the music plays.
                ASSERT_TRUE(crowd.Seek(1.0f));
                const u64 from = music.GetPositionSamples();
                for (u32 b = 0; b < 10; ++b) {
                    const f32 played = Block();
                    EXPECT_EQ(crowd.GetPositionSamples(), kRate + music.GetPositionSamples() - from);
                    EXPECT_NEAR(played, f32(kRate + u64(b) * kBlock) * kSlope, 2.0f * kSlope);
                }
                break;
            }
            case kFollowerSeeksWithAnEarlierPoint: {
                // Asked when the music stood at 10 blocks (a block rendered on
                // the device's thread since): the second goes with that point.
                const u64 asked = 10u * kBlock;
                Block();
                Block();
                ASSERT_TRUE(crowd.SeekWith(1.0f, f64(asked) / kRate));
                EXPECT_EQ(crowd.GetPositionSamples(), kRate + 2u * kBlock);
                for (u32 b = 0; b < 10; ++b) {
                    const u64 at = crowd.GetPositionSamples();
                    const f32 played = Block();
                    EXPECT_EQ(crowd.GetPositionSamples(), kRate + music.GetPositionSamples() - asked);
                    EXPECT_NEAR(played, f32(at) * kSlope, 2.0f * kSlope);
                }
                break;
            }
            case kLeaderNotLetGo: {
                // Nothing holds it back: it runs alone, and keeps its lead
                // once the music plays.
                EXPECT_EQ(music.GetPositionSamples(), 0u);
                EXPECT_EQ(crowd.GetPositionSamples(), 10u * kBlock);
                music.SetPlayState(CTrackAudio::PLAY_START);
                for (u32 b = 0; b < 10; ++b) {
                    Block();
                    EXPECT_EQ(crowd.GetPositionSamples(), music.GetPositionSamples() + 10u * kBlock);
                }
                EXPECT_EQ(music.GetPositionSamples(), 10u * kBlock);
                break;
            }
            case kLeaderPaused: {
                music.SetPlayState(CTrackAudio::PLAY_PAUSE);
                for (u32 b = 0; b < 5; ++b) EXPECT_EQ(Block(), 0.0f);
                EXPECT_EQ(crowd.GetPositionSamples(), 10u * kBlock);
                music.SetPlayState(CTrackAudio::PLAY_RESUME);
                Block();
                EXPECT_EQ(crowd.GetPositionSamples(), 11u * kBlock);
                EXPECT_EQ(music.GetPositionSamples(), 11u * kBlock);
                break;
            }
            case kLeaderSoughtWhilePaused: {
                // A rewind in the pause: the follower still waits for the
                // music, and goes on with it from the new point.
                music.SetPlayState(CTrackAudio::PLAY_PAUSE);
                ASSERT_TRUE(music.Seek(2.0f));
                for (u32 b = 0; b < 5; ++b) EXPECT_EQ(Block(), 0.0f);
                EXPECT_EQ(crowd.GetPositionSamples(), 10u * kBlock);
                music.SetPlayState(CTrackAudio::PLAY_RESUME);
                Block();
                EXPECT_EQ(music.GetPositionSamples(), 2u * kRate + kBlock);
                EXPECT_EQ(crowd.GetPositionSamples(), 11u * kBlock);
                break;
            }
            case kLeaderEnds: {
                // Half a second of music: once it ends the follower goes on.
                for (u32 b = 0; b < 30 && !music.IsEnded(); ++b) Block();
                ASSERT_TRUE(music.IsEnded());
                const u64 at = crowd.GetPositionSamples();
                EXPECT_GE(at, u64(kRate / 2));
                for (u32 b = 0; b < 5; ++b) Block();
                EXPECT_EQ(crowd.GetPositionSamples(), at + 5u * kBlock);
                break;
            }
        }
    }
}

// A follower that plays out before its leader (a looping video's sound on
// the music): held at its end it stays, standing there, until a seek takes
// it round on its own streams, from where the leader stands then; without
// the hold it is gone.
TEST_F(FollowClock, AFollowerHeldAtItsEndGoesRoundWhenSoughtOnTheLeadersClock) {
    std::vector<f32> ramp(kRate / 2);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = f32(i) * kSlope;
    WriteMonoWav(File("round.wav"), kRate, ramp);
    for (const bool hold : {true, false}) {
        SCOPED_TRACE(hold ? "held at its end" : "not held");
        CTrackAudio music, crowd;
        Open(music, "/music.wav");
        Open(crowd, "/round.wav", hold);
        ASSERT_TRUE(crowd.FollowClockOf(music.GetPlayingId()));
        music.SetPlayState(CTrackAudio::PLAY_START);
        crowd.SetPlayState(CTrackAudio::PLAY_START);
        const Snd::PlayingId id = crowd.GetPlayingId();
        for (u32 b = 0; b < 30 && !crowd.IsEnded(); ++b) Block();
        ASSERT_TRUE(crowd.IsEnded());
        Block();  // a block after its end
        Snd::SPlayingStatus status;
        Snd::GetPlayingStatus(id, status);
        EXPECT_TRUE(status.bEnded);
        EXPECT_EQ(status.bActive, hold);
        EXPECT_FALSE(music.IsEnded());
        if (!hold) {
            EXPECT_FALSE(crowd.Seek(0.0f)) << "nothing is left to seek";
            continue;
        }
        EXPECT_EQ(status.uPosition, kRate / 2u) << "it stands at its end";
        EXPECT_EQ(Block(), 0.0f);
        ASSERT_TRUE(crowd.Seek(0.0f));
        EXPECT_FALSE(crowd.IsEnded());
        EXPECT_EQ(crowd.GetPlayingId(), id);
        const u64 from = music.GetPositionSamples();
        for (u32 b = 0; b < 10; ++b) {
            const u64 at = crowd.GetPositionSamples();
            const f32 played = Block();
            EXPECT_EQ(crowd.GetPositionSamples(), music.GetPositionSamples() - from) << "block " << b;
            EXPECT_NEAR(played, f32(at) * kSlope, 2.0f * kSlope) << "block " << b;
        }
        crowd.Stop();
        Snd::GetPlayingStatus(id, status);
        EXPECT_FALSE(status.bActive) << "a stop ends it";
    }
}

// A seek asked before the follower's stems are open (its rate still
// unknown) lands where the leader's clock has taken the asked time by the
// time it can be carried out.
TEST_F(FollowClock, ASeekAskedBeforeTheStemsOpenLandsOnTheLeadersClock) {
    CTrackAudio music, crowd;
    Open(music, "/music.wav");
    music.SetPlayState(CTrackAudio::PLAY_START);
    for (u32 b = 0; b < 5; ++b) Block();
    STrackAudioStream s;
    s.name.Assign("song");
    s.path.Assign("/crowd.wav");
    ASSERT_TRUE(crowd.Start("External_StereoTrack", 100, 0.0f, &s, 1, 0));
    ASSERT_EQ(crowd.GetSampleRate(), 0u);  // nothing read yet
    ASSERT_TRUE(crowd.FollowClockOf(music.GetPlayingId()));
    ASSERT_TRUE(crowd.Seek(1.0f));
    crowd.SetPlayState(CTrackAudio::PLAY_START);
    for (u32 b = 0; b < 3; ++b) Block();
    crowd.Update();  // the rate is known now: the seek is carried out
    const u64 asked = 5u * kBlock;
    EXPECT_EQ(crowd.GetPositionSamples(), kRate + music.GetPositionSamples() - asked);
    for (u32 b = 0; b < 10; ++b) {
        const u64 at = crowd.GetPositionSamples();
        const f32 played = Block();
        EXPECT_EQ(crowd.GetPositionSamples(), kRate + music.GetPositionSamples() - asked) << "block " << b;
        EXPECT_NEAR(played, f32(at) * kSlope, 2.0f * kSlope) << "block " << b;
    }
}

// A sound posted paused renders nothing, and its clock stands, until it is
// let go: a block rendered on another thread between a post and a pause
// would start it early. Posted as it is, it plays at once.
TEST_F(FollowClock, AnEventPostedPausedRendersNothingUntilLetGo) {
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "posted paused" : "posted playing");
        Snd::SExternalSource ext;
        ext.uCookie = Snd::HashName("song");
        ext.pFileName = "/crowd.wav";
        const Snd::PlayingId id = Snd::PostEvent(Snd::HashName("External_StereoTrack"), 100,
                                                 paused ? Snd::kFlagStartPaused : 0u, nullptr, nullptr, 1, &ext);
        ASSERT_NE(id, 0u);
        Snd::SPlayingStatus s;
        for (int i = 0; i < 500 && (Snd::GetPlayingStatus(id, s), !s.bBuffered); ++i) Snd::PumpStreams(10);
        Block();
        Block();
        ASSERT_EQ(Snd::GetPlayingStatus(id, s), Snd::RESULT_SUCCESS);
        EXPECT_EQ(s.bPaused, paused);
        EXPECT_EQ(s.uPosition, paused ? 0u : 2u * kBlock);
        Snd::ResumePlayingId(id);
        const f32 played = Block();
        Snd::GetPlayingStatus(id, s);
        EXPECT_EQ(s.uPosition, paused ? u64(kBlock) : 3u * kBlock);
        EXPECT_NEAR(played, f32(paused ? 0 : 2 * kBlock) * kSlope, 2.0f * kSlope);
        Snd::StopPlayingId(id);
    }
}

// A leader whose stream never opened has no rate to turn its clock into the
// follower's: a paired seek of the follower is then a plain seek, even after
// the leader was itself sought ahead.
TEST_F(FollowClock, APairedSeekWithALeaderOfNoRateIsAPlainSeek) {
    WriteBytes(File("broken.wav"), std::vector<u8>(4096, 0x5A));
    Snd::SExternalSource ext;
    ext.uCookie = Snd::HashName("song");
    ext.pFileName = "/broken.wav";
    const Snd::PlayingId leader = Snd::PostEvent(Snd::HashName("External_StereoTrack"), 101, Snd::kFlagStartPaused,
                                                 nullptr, nullptr, 1, &ext);
    ASSERT_NE(leader, 0u);
    Snd::SPlayingStatus l;
    for (int i = 0; i < 500 && (Snd::GetPlayingStatus(leader, l), !l.bFailed); ++i) Snd::PumpStreams(10);
    ASSERT_TRUE(l.bFailed);
    ASSERT_EQ(l.uSourceRate, 0u);
    ASSERT_EQ(Snd::SeekPlayingId(leader, 5000), Snd::RESULT_SUCCESS);

    CTrackAudio crowd;
    Open(crowd, "/crowd.wav");
    const Snd::PlayingId id = crowd.GetPlayingId();
    ASSERT_EQ(Snd::FollowPlayingId(id, leader), Snd::RESULT_SUCCESS);
    EXPECT_EQ(Snd::SeekPlayingIdWith(id, kRate, 0), Snd::RESULT_SUCCESS);
    Snd::SPlayingStatus s;
    ASSERT_EQ(Snd::GetPlayingStatus(id, s), Snd::RESULT_SUCCESS);
    EXPECT_EQ(s.uPosition, u64(kRate));
    Snd::StopPlayingId(leader);
}

// Chains are refused: a leader follows nobody, a follower leads nobody, and
// nothing follows itself.
TEST_F(FollowClock, AChainOrALoopIsRefused) {
    CTrackAudio a, b, c;
    Open(a, "/music.wav");
    Open(b, "/crowd.wav");
    Open(c, "/crowd.wav");
    EXPECT_FALSE(a.FollowClockOf(a.GetPlayingId()));
    ASSERT_TRUE(b.FollowClockOf(a.GetPlayingId()));
    EXPECT_FALSE(c.FollowClockOf(b.GetPlayingId()));
    EXPECT_FALSE(a.FollowClockOf(c.GetPlayingId()));
    EXPECT_TRUE(b.FollowClockOf(0));  // off again
    EXPECT_TRUE(a.FollowClockOf(c.GetPlayingId()));
    EXPECT_FALSE(c.FollowClockOf(12345u));  // no such sound
}

}  // namespace
