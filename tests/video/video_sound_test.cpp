// A video's sound and stems on the sound layer's null sink, stepped by the
// test: the video follows its sound's position through play, pause, resume
// and seek; a looping video takes its sound round; a cut between versions
// that share their stems keeps the sound going; missing or unsafe stems
// leave the video playing without sound.
#include "bench/alloc_counter.h"
#include "tests/audio/audio_fixture.h"
#include "tests/video/video_fixture.h"

namespace {
using namespace VideoTest;

const char* const kBank = R"(
bank VideoSound
sound Crowd_Positive external=positive
sound Crowd_Negative external=negative
event External_VideoStream play=Crowd_Positive play=Crowd_Negative
sound Video_Sound external=sound
event External_VideoSound play=Video_Sound
)";
constexpr u32 kRate = 48000;

class VideoSoundTest : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        ASSERT_TRUE(gl.Ok()) << "no surfaceless EGL context";
        WriteBytes(dir + "/audio/videosound.bnk", CompileBank(kBank));
        SAudioSettings s;
        s.engine.uStreamWaitMs = 5000;
        s.banks.clear();
        s.banks.push_back("videosound.bnk");
        CGameAudio::SetSettings(s);
        CGameAudio::Get()->Initialise();
        ASSERT_TRUE(CGameAudio::Get()->IsInitialised());
        manager = Pointer<CVideoManager>(new CVideoManager());  // on the sound engine's clock
    }
    void TearDown() override {
        manager->ReleaseGpuObjects();
        manager.Reset();
        ResourceRegistry::Instance().Update();
        ResourceRegistry::Instance().UpdateLane(1);
        CGameAudio::Destroy();
        Fixture::TearDown();
    }
    i32 Ready(const SVideoRequest& r) {
        const i32 slot = manager->QueueRequest(r);
        EXPECT_GE(slot, 0) << r.path;
        if (slot < 0) return slot;
        EXPECT_TRUE(manager->Prepare(slot));
        Settle(*manager);
        EXPECT_EQ(manager->GetSlotState(slot), CVideoManager::kSlotReady) << r.path;
        return slot;
    }
    // Until the sound's streams are open and full (the test stands in for time).
    void WaitBuffered() {
        for (int i = 0; i < 500 && !manager->GetSound().IsBuffered(); ++i) Snd::PumpStreams(10);
        ASSERT_TRUE(manager->GetSound().IsBuffered());
        manager->Update(0.0f);  // a game frame: the start position reaches the open stems
    }
    // Renders the sound for the seconds given, then updates and draws the
    // video; with a counter, what every thread allocates meanwhile counts.
    std::vector<f32> Play(f64 seconds, CCountingEntry* counter = nullptr) {
        std::vector<f32> out(size_t(seconds * kRate) * 2);
        const bool counting = counter && counter->Push();
        if (counter && !counting) ADD_FAILURE() << "the allocator stack is full";
        Snd::RenderFrames(out.data(), u32(out.size() / 2));
        manager->Update(0.0f);
        manager->Render();
        ResourceRegistry::Instance().Update();
        ResourceRegistry::Instance().UpdateLane(1);
        if (counting) counter->Pop();
        return out;
    }
    GLContext gl;
    Pointer<CVideoManager> manager;
};

TEST_F(VideoSoundTest, TheVideoFollowsItsSoundThroughPlayPauseResumeAndSeek) {
    // Red, green, blue, white: 0.5 s each; the descriptor's sound starts it at 0.5 s.
    MakeVideo("Video/a/video.webm", Runs({kRed, kGreen, kBlue, kWhite}));
    WriteSineWav(dir + "/video/a/sound.wav", kRate, 2, 3.0, 440.0, 0.5f);
    WriteFile("Video/a/video.xml", "<video media=\"video.webm\" audio=\"sound.wav\" start=\"0.5\"/>");
    SVideoRequest r;
    r.path = "Video/a/video.xml";
    const i32 slot = Ready(r);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(manager->StartNow(slot));
    EXPECT_EQ(manager->GetSoundSlot(), slot);
    EXPECT_STREQ(manager->GetSlotStem(slot, 0), "Video/a/sound.wav");
    WaitBuffered();

    enum Action { NONE, PAUSE, RESUME, SEEK, STRETCH, UNSTRETCH };
    struct Step {
        const char* what;
        Action action;
        f64 arg;
        f64 seconds;    // sound rendered after the action
        f64 position;   // the sound's and the video's time after it
        u32 colour;
        bool audible;
    };
    const Step steps[] = {
        {"from the start position", NONE, 0, 0.2, 0.7, kGreen, true},
        {"on into the third colour", NONE, 0, 0.4, 1.1, kBlue, true},
        {"paused: sound and video stand", PAUSE, 0, 0.6, 1.1, kBlue, false},
        {"resumed where they stood", RESUME, 0, 0.5, 1.6, kWhite, true},
        {"sought back", SEEK, 0.25, 0.1, 0.35, kRed, true},
        {"stretched to half speed", STRETCH, 50.0, 0.4, 0.55, kGreen, true},
        {"at speed again", UNSTRETCH, 0, 0.2, 0.75, kGreen, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        switch (s.action) {
            case PAUSE: ASSERT_TRUE(manager->Pause(slot)); break;
            case RESUME: ASSERT_TRUE(manager->Resume(slot)); break;
            case SEEK: ASSERT_TRUE(manager->Seek(slot, s.arg)); break;
            case STRETCH:
                ASSERT_TRUE(SetGlobalAudioParameter(CTrackAudio::kStretchParameter, f32(s.arg)));
                manager->SetSoundStretched(true);
                break;
            case UNSTRETCH: manager->SetSoundStretched(false); break;
            default: break;
        }
        const std::vector<f32> out = Play(s.seconds);
        EXPECT_NEAR(manager->GetSound().GetPositionSeconds(), s.position, 1e-3);
        EXPECT_NEAR(manager->GetCurrentVideoTime(), s.position, 1e-3);
        EXPECT_TRUE(PixelIs(Shown(*manager), s.colour));
        EXPECT_EQ(Peak(out, out.size() / 2) > 0.2f, s.audible);
    }
    manager->Stop(slot, 0);
    EXPECT_EQ(manager->GetSoundSlot(), -1);
    EXPECT_FALSE(manager->GetSound().IsStarted()) << "the sound goes with its video";
}

// The video and its sound go round together on the sound's own streams:
// the stems are sought back, not opened again, so once the first round has
// warmed everything up a round allocates nothing, on any thread. The time
// played (what a song's clock follows) counts on through the rounds.
TEST_F(VideoSoundTest, ALoopingVideoTakesItsSoundRoundAllocatingNothingAfterTheFirstRound) {
    MakeVideo("Video/l/video.webm", Runs({kRed, kGreen}));  // 1 s
    WriteSineWav(dir + "/video/l/sound.wav", kRate, 2, 1.0, 440.0, 0.5f);
    WriteFile("Video/l/video.xml", "<video media=\"video.webm\" audio=\"sound.wav\" loop=\"true\"/>");
    SVideoRequest r;
    r.path = "Video/l/video.xml";
    const i32 slot = Ready(r);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(manager->StartNow(slot));
    WaitBuffered();
    const Snd::PlayingId sound = manager->GetSound().GetPlayingId();
    ASSERT_NE(sound, 0u);
    CCountingEntry counter;
    for (u32 round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Counted once the first round's loop is behind.
        CCountingEntry* counted = round > 0 ? &counter : nullptr;
        for (u32 tenth = 1; tenth <= 9; ++tenth) {
            SCOPED_TRACE(testing::Message() << "at " << tenth * 0.1 << " s");
            const std::vector<f32> out = Play(0.1, counted);
            EXPECT_NEAR(manager->GetSound().GetPositionSeconds(), tenth * 0.1, 1e-3);
            EXPECT_NEAR(manager->GetCurrentVideoTime(), tenth * 0.1, 1e-3);
            EXPECT_NEAR(manager->GetPlayedTime(slot), round + tenth * 0.1, 1e-3);
            EXPECT_TRUE(PixelIs(Shown(*manager), tenth < 5 ? kRed : kGreen));
            EXPECT_GT(Peak(out, out.size() / 2), 0.2f);
        }
        Play(0.15, counted);  // past the end of the sound: both go round
        EXPECT_EQ(manager->GetSound().GetPlayingId(), sound) << "the same sound goes round";
        EXPECT_EQ(manager->GetSoundSlot(), slot);
        EXPECT_NEAR(manager->GetCurrentVideoTime(), 0.0, 1e-3);
        EXPECT_NEAR(manager->GetPlayedTime(slot), round + 1.0, 1e-3);
        EXPECT_TRUE(manager->IsVideoPlaying(slot));
    }
    EXPECT_EQ(counter.Count(), 0u) << "allocations in the three rounds after the first";
}

TEST_F(VideoSoundTest, ACutKeepsSharedStemsPlayingAndRestartsOthers) {
    MakeVideo("Video/s/positive/video.webm", Runs({kGreen}, 30));
    MakeVideo("Video/s/negative/video.webm", Runs({kBlue}, 30));
    MakeVideo("Video/other.webm", Runs({kRed}, 30));
    WriteSineWav(dir + "/video/s/positive.wav", kRate, 2, 4.0, 440.0, 0.5f);
    WriteSineWav(dir + "/video/s/negative.wav", kRate, 2, 4.0, 220.0, 0.5f);
    WriteSineWav(dir + "/video/other.wav", kRate, 2, 4.0, 330.0, 0.5f);
    auto request = [](const char* path, const char* positive, const char* negative) {
        SVideoRequest r;
        r.path = path;
        r.stems[0] = positive;
        r.stemNames[0] = "positive";
        r.stems[1] = negative;
        r.stemNames[1] = "negative";
        return r;
    };
    const i32 pos = Ready(request("Video/s/positive/video.webm", "Video/s/positive.wav", "Video/s/negative.wav"));
    const i32 neg = Ready(request("Video/s/negative/video.webm", "Video/s/positive.wav", "Video/s/negative.wav"));
    SVideoRequest lone;
    lone.path = "Video/other.webm";
    lone.stems[0] = "/Video/other.wav";  // rooted bundle paths are taken as they are
    const i32 other = Ready(lone);
    ASSERT_TRUE(manager->LinkPair(pos, neg));
    ASSERT_TRUE(manager->StartNow(pos));
    WaitBuffered();
    Play(0.5);
    const Snd::PlayingId first = manager->GetSound().GetPlayingId();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(PixelIs(Shown(*manager), kGreen));

    ASSERT_TRUE(manager->ScheduleCut(neg, manager->GetClockTime(), CVideoManager::CutCallback()));
    Play(0.2);
    EXPECT_EQ(manager->GetCurrentSlot(), neg);
    EXPECT_TRUE(PixelIs(Shown(*manager), kBlue));
    EXPECT_EQ(manager->GetSoundSlot(), neg);
    EXPECT_EQ(manager->GetSound().GetPlayingId(), first) << "the shared stems were not started again";
    EXPECT_NEAR(manager->GetSound().GetPositionSeconds(), 0.7, 1e-3);
    EXPECT_NEAR(manager->GetCurrentVideoTime(), 0.7, 1e-3);

    ASSERT_TRUE(manager->ScheduleCut(other, manager->GetClockTime(), CVideoManager::CutCallback()));
    Play(0.01);
    EXPECT_EQ(manager->GetCurrentSlot(), other);
    EXPECT_EQ(manager->GetSoundSlot(), other);
    EXPECT_NE(manager->GetSound().GetPlayingId(), first) << "other stems start their own sound";
    WaitBuffered();
    const std::vector<f32> out = Play(0.5);
    EXPECT_GT(Peak(out), 0.2f);
    EXPECT_NEAR(Frequency(out, kRate), 330.0, 6.0);
    EXPECT_TRUE(PixelIs(Shown(*manager), kRed));
}

TEST_F(VideoSoundTest, MissingOrUnsafeStemsLeaveTheVideoPlayingWithoutSound) {
    MakeVideo("Video/a/video.webm", Runs({kRed, kGreen}));
    WriteSineWav(dir + "/secret.wav", kRate, 2, 1.0, 440.0, 0.5f);
    struct Case {
        const char* stem;
        const char* logged;
    };
    const Case cases[] = {
        {"Video/a/gone.wav", "Video/a/gone.wav"},
        {"Video/../secret.wav", "refused sound stem \"Video/../secret.wav\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        CLogCapture log;
        SVideoRequest r;
        r.path = "Video/a/video.webm";
        r.stems[0] = c.stem;
        const i32 slot = Ready(r);
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(manager->StartNow(slot));
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_EQ(manager->GetSoundSlot(), -1);
        // On the sound engine's clock, as any video without sound.
        const f64 start = manager->GetClockTime();
        const std::vector<f32> out = Play(0.6);
        EXPECT_NEAR(manager->GetCurrentVideoTime(), manager->GetClockTime() - start, 1e-6);
        EXPECT_TRUE(PixelIs(Shown(*manager), kGreen));
        EXPECT_EQ(Peak(out), 0.0f);
        manager->Stop(slot, 0);
    }
}
}  // namespace
