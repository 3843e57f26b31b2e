// Track audio on the virtual clock: the song clock in samples through start,
// pause, resume, seek, stretch and end; stems that starve; bad names.
#include "audio/track_audio.h"
#include "tests/support/gate_filesystem.h"
#include "storage/fs/file_request.h"
#include "tests/audio/audio_fixture.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace {

// Drives a track through its life on a clock that the tests move by hand. Most tests write their
// own sound files, start the engine and follow one order: Start opens the stems, PumpStreams fills
// their buffers without moving the song, SetPlayState sets it going, and Render or Step advances
// the mix. The clock, the state and the rendered samples are then compared with values worked out
// from the frames rendered. Two groups at the end of the paths and analysis part need no engine
// and run as plain tests.
constexpr u32 kRate = 48000;

class TrackAudio : public AudioFixture {
protected:
    // The defaults suit most tests; one passes a WAV sink and another a shorter stream wait.
    void Start(Snd::SInitSettings s = {}) { StartAudio({{"tracks.bnk", kTrackBank}}, s); }
    // The path is the one the engine's file system sees, such as "/tracks/a/song.wav", whereas
    // File("tracks/a/song.wav") names the same file on disk.
    STrackAudioStream Stem(const char* name, const std::string& path) {
        STrackAudioStream st;
        st.name.Assign(name);
        st.path.Assign(path.c_str());
        return st;
    }
    // Steps until the track's buffers are full (the test stands in for time).
    void WaitBuffered(CTrackAudio& t) {
        for (int i = 0; i < 500 && !t.IsBuffered(); ++i) Snd::PumpStreams(10);
        // A failed ASSERT returns from this helper only, so the calling test is marked as failed
        // but carries on.
        ASSERT_TRUE(t.IsBuffered());
    }
};

TEST_F(TrackAudio, TheSongClockFollowsEveryPlayState) {
    WriteSineWav(File("tracks/a/song.wav"), kRate, 2, 2.0, 440.0, 0.25f);
    Start();
    CTrackAudio t;
    STrackAudioStream song = Stem("song", "/tracks/a/song.wav");
    ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.5f, &song, 1, 0));
    EXPECT_TRUE(t.IsStarted());
    WaitBuffered(t);
    // The start position is carried out by Update once the stems are open; the first step relies
    // on it to find the clock at 24000.
    t.Update();

    enum Action { NONE, PLAY, PAUSE, RESUME, SEEK, STRETCH_ON, STRETCH_OFF };
    // One step does the action, renders the frames, then checks the position, state and activity.
    // The steps share one track, so each position builds on the row before and the rows cannot be
    // reordered.
    struct Step {
        const char* what;
        Action action;
        f32 arg;
        u32 frames;
        u64 position;
        i32 state;
        bool active;
    };
    // Positions in samples: playing adds 4800 to 24000, the pause adds nothing, and the resume
    // adds 2400 to reach 31200. The seek sets 48000 and 1024 more are rendered. At 50% the 4800
    // frames move the clock by 2400, to 51424, and at speed again by the full 4800, to 56224.
    const Step steps[] = {
        {"prepared at 0.5 s", NONE, 0, 4800, 24000, CTrackAudio::STATE_PREPARED, false},
        {"playing", PLAY, 0, 4800, 28800, CTrackAudio::STATE_PLAYING, true},
        {"paused", PAUSE, 0, 4800, 28800, CTrackAudio::STATE_PAUSED, false},
        {"resumed", RESUME, 0, 2400, 31200, CTrackAudio::STATE_RESUMED, true},
        {"sought to 1 s", SEEK, 1.0f, 1024, 49024, CTrackAudio::STATE_RESUMED, true},
        {"stretched to 50%", STRETCH_ON, 50.0f, 4800, 51424, CTrackAudio::STATE_RESUMED, true},
        {"at speed again", STRETCH_OFF, 0, 4800, 56224, CTrackAudio::STATE_RESUMED, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        switch (s.action) {
            case PLAY: t.SetPlayState(CTrackAudio::PLAY_START); break;
            case PAUSE: t.SetPlayState(CTrackAudio::PLAY_PAUSE); break;
            case RESUME: t.SetPlayState(CTrackAudio::PLAY_RESUME); break;
            case SEEK: ASSERT_TRUE(t.Seek(s.arg)); break;
            case STRETCH_ON:
                ASSERT_TRUE(SetGlobalAudioParameter(CTrackAudio::kStretchParameter, s.arg));
                t.SetStretched(1);
                break;
            // The parameter still holds 50 here; turning the stretch off is enough to bring the
            // track back to speed.
            case STRETCH_OFF: t.SetStretched(0); break;
            default: break;
        }
        const std::vector<f32> out = Render(s.frames);
        EXPECT_EQ(t.GetPositionSamples(), s.position);
        EXPECT_EQ(t.GetState(), s.state);
        EXPECT_EQ(t.IsActive(), s.active);
        EXPECT_FALSE(t.IsStarving());
        EXPECT_FALSE(t.IsEnded());
        // Sound and activity must agree both ways: the 0.25 sine is heard in active steps, and the
        // prepared and paused ones stay below the threshold.
        EXPECT_EQ(Peak(out) > 0.2f, s.active);
    }
    EXPECT_EQ(t.GetSampleRate(), kRate);
    EXPECT_EQ(t.GetLengthSamples(), 96000u);
    EXPECT_FALSE(t.Seek(3.0f));   // past the end
    EXPECT_FALSE(t.Seek(-1.0f));
    // The end: the clock stands at the length, and the track reports it.
    for (int i = 0; i < 60 && !t.IsEnded(); ++i) Render(1024);
    EXPECT_TRUE(t.IsEnded());
    // The blocks do not divide the rest of the song evenly: 39 of them from 56224 would make
    // 96160, but the clock stops at the length.
    EXPECT_EQ(t.GetPositionSamples(), 96000u);
    EXPECT_NEAR(t.GetPositionSeconds(), 2.0, 1e-9);
    // The two refused seeks above do not count as a failed load.
    EXPECT_FALSE(t.IsLoadFailed());
}

TEST_F(TrackAudio, StretchMovesTheClockAtTheStretchedRateAndKeepsPitch) {
    WriteSineWav(File("tracks/a/song.wav"), kRate, 2, 3.0, 440.0, 0.5f);
    Start();
    for (f32 percent : {80.0f, 125.0f}) {
        SCOPED_TRACE(percent);
        CTrackAudio t;
        STrackAudioStream song = Stem("song", "/tracks/a/song.wav");
        ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.0f, &song, 1, 0));
        ASSERT_TRUE(SetGlobalAudioParameter(CTrackAudio::kStretchParameter, percent));
        t.SetStretched(1);
        // The tempo follows as soon as SetStretched returns, before anything is buffered or
        // rendered.
        EXPECT_FLOAT_EQ(t.GetTempo(), percent / 100.0f);
        WaitBuffered(t);
        t.SetPlayState(CTrackAudio::PLAY_START);
        Render(9600);  // past the stretcher's start-up
        const u64 before = t.GetPositionSamples();
        const std::vector<f32> out = Render(48000);
        // A second of output moves the song by 38400 samples at 80% and by 60000 at 125%.
        EXPECT_EQ(t.GetPositionSamples() - before, u64(48000 * percent / 100.0f));
        // Changing the speed by resampling would have moved the tone to 352 Hz or 550 Hz, far
        // outside the tolerance.
        EXPECT_NEAR(Frequency(out, kRate), 440.0, 4.0);
        t.Stop();
    }
}

// A track's audio plays song after song: the next song started while the
// stretch stays on plays stretched as well, its clock at the stretched rate.
TEST_F(TrackAudio, TheNextSongStartedWhileStretchedPlaysStretchedToo) {
    WriteSineWav(File("tracks/a/song.wav"), kRate, 2, 3.0, 440.0, 0.5f);
    WriteSineWav(File("tracks/b/song.wav"), kRate, 2, 3.0, 330.0, 0.5f);
    Start();
    ASSERT_TRUE(SetGlobalAudioParameter(CTrackAudio::kStretchParameter, 80.0f));
    // One track object serves both songs and is not stopped in between, so the second Start meets
    // a track that is still playing.
    CTrackAudio t;
    for (const char* path : {"/tracks/a/song.wav", "/tracks/b/song.wav"}) {
        SCOPED_TRACE(path);
        STrackAudioStream song = Stem("song", path);
        ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.0f, &song, 1, 0));
        t.SetStretched(1);
        EXPECT_FLOAT_EQ(t.GetTempo(), 0.8f);
        WaitBuffered(t);
        t.SetPlayState(CTrackAudio::PLAY_START);
        Render(9600);  // past the stretcher's start-up
        const u64 before = t.GetPositionSamples();
        Render(48000);
        // At 80%, 48000 frames of output are 38400 samples of the song.
        EXPECT_EQ(t.GetPositionSamples() - before, 38400u);
    }
}

TEST_F(TrackAudio, StemsPlayTogetherAndTwoRunsGiveTheSameBytes) {
    WriteSineWav(File("tracks/a/song.wav"), kRate, 2, 1.0, 220.0, 0.2f);
    WriteSineWav(File("tracks/a/left.wav"), 44100, 1, 1.0, 330.0, 0.2f);  // resampled to the mix rate
    WriteSineWav(File("tracks/a/right.wav"), kRate, 1, 1.0, 440.0, 0.2f);
    std::vector<std::vector<char>> runs;
    for (int run = 0; run < 2; ++run) {
        Snd::SInitSettings s;
        s.eSink = Snd::SINK_WAV;
        const std::string out = File("run" + std::to_string(run) + ".wav");
        // The setting points into the string out, which lives until the end of this run, past the
        // engine's Destroy.
        s.pWavPath = out.c_str();
        Start(s);
        {
            // The inner scope ends the track before the engine is destroyed.
            CTrackAudio t;
            const STrackAudioStream stems[3] = {Stem("song", "/tracks/a/song.wav"), Stem("guitar_left", "/tracks/a/left.wav"),
                                                Stem("guitar_right", "/tracks/a/right.wav")};
            ASSERT_TRUE(t.Start("External_StemsTrack", 100, 0.0f, stems, 3, 0));
            WaitBuffered(t);
            t.SetPlayState(CTrackAudio::PLAY_START);
            Snd::Step(24000);
            EXPECT_EQ(t.GetPositionSamples(), 24000u);
        }
        CGameAudio::Destroy();  // closes the WAV file
        std::ifstream f(out, std::ios::binary);
        runs.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // A floor against two equal but empty files: 24000 stereo frames take at least 4 bytes each,
    // even at 16 bits a sample.
    ASSERT_GT(runs[0].size(), 24000u * 4);
    EXPECT_EQ(runs[0], runs[1]);
    // Three sines summed: louder than any one of them.
    SF_INFO info{};
    SNDFILE* f = sf_open(File("run0.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    // Room for two samples a frame, as sf_readf_float counts in frames and the sink writes stereo.
    std::vector<f32> samples(size_t(info.frames) * 2);
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    // Each sine was written with a peak of 0.2, so at that level two of them reach 0.4 at most and
    // passing takes all three.
    EXPECT_GT(Peak(samples), 0.4f);
}

// Guitar stems at another rate than the song's: the clock, the length and
// a seek are all in the song's seconds. The song is silent and runs 2 s;
// the stems sound for 1.5 s, so after a seek to 1.25 s they are heard for
// a quarter of a second more.
TEST_F(TrackAudio, StemsAtAnotherRateThanTheSongKeepTheSongsSeconds) {
    struct Case {
        u32 songRate, stemRate;
    };
    for (const Case& c : {Case{44100, 48000}, Case{48000, 44100}, Case{48000, 48000}}) {
        SCOPED_TRACE(testing::Message() << "song " << c.songRate << " Hz, stems " << c.stemRate << " Hz");
        // With an amplitude of zero the song gives the clock its length and rate but no sound, so
        // whatever is heard comes from the guitar stems.
        WriteSineWav(File("tracks/r/song.wav"), c.songRate, 2, 2.0, 220.0, 0.0f);
        WriteSineWav(File("tracks/r/left.wav"), c.stemRate, 1, 1.5, 330.0, 0.3f);
        WriteSineWav(File("tracks/r/right.wav"), c.stemRate, 1, 1.5, 440.0, 0.3f);
        Start();
        {
            CTrackAudio t;
            const STrackAudioStream stems[3] = {Stem("song", "/tracks/r/song.wav"), Stem("guitar_left", "/tracks/r/left.wav"),
                                                Stem("guitar_right", "/tracks/r/right.wav")};
            ASSERT_TRUE(t.Start("External_StemsTrack", 100, 0.0f, stems, 3, 0));
            WaitBuffered(t);
            t.SetPlayState(CTrackAudio::PLAY_START);
            Render(kRate);  // a second of the mix
            EXPECT_NEAR(t.GetPositionSeconds(), 1.0, 1e-3);
            // Guards the division in the next check.
            ASSERT_NE(t.GetSampleRate(), 0u);
            EXPECT_NEAR(f64(t.GetLengthSamples()) / t.GetSampleRate(), 2.0, 1e-3);
            // The seek has to be converted for each stem's own rate. Were 1.25 s turned into 55125
            // samples at 44.1 kHz and used as they are in a 48 kHz stem, the sound would go on for
            // 16875 frames instead of 12000.
            ASSERT_TRUE(t.Seek(1.25f));
            const std::vector<f32> out = Render(kRate / 2);
            EXPECT_NEAR(t.GetPositionSeconds(), 1.75, 1e-3);
            size_t lastHeard = 0;
            for (size_t i = 0; i < out.size() / 2; ++i)
                if (std::fabs(out[2 * i]) > 0.05f) lastHeard = i;
            // The stems end at 1.5 s, a quarter of a second after the seek: frame 12000 of the
            // output, give or take 240.
            EXPECT_NEAR(f64(lastHeard), 0.25 * kRate, 0.005 * kRate);
        }
        // The next case rewrites the same three files at other rates and starts a new engine over
        // them.
        CGameAudio::Destroy();
    }
}

TEST_F(TrackAudio, AStemWhoseReadsAreHeldBackStarvesThenRecovers) {
    WriteSineWav(File("gate/song.wav"), kRate, 2, 4.0, 440.0, 0.25f);
    // The gate lets the first 256 KiB through and holds later reads until Release, which makes the
    // starving repeatable instead of a matter of disk speed.
    Pointer<IFilesystem> gate(new CGateFilesystem(m_dir.Path().string() + "/gate", 256 * 1024));
    m_fsm->Mount("/gate", gate.Get(), 50, nullptr);
    Snd::SInitSettings s;
    // A short wait, so that the blocks rendered against the held read do not each take long.
    s.uStreamWaitMs = 20;
    Start(s);
    CTrackAudio t;
    STrackAudioStream song = Stem("song", "/gate/song.wav");
    ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.0f, &song, 1, 0));
    WaitBuffered(t);
    t.SetPlayState(CTrackAudio::PLAY_START);
    // 256 KiB hold about 0.68 s of stereo float.
    int blocks = 0;
    // The data let through lasts about 32 blocks of 1024 frames; the limit of 100 only keeps a
    // track that never starves from looping for good.
    while (!t.IsStarving() && blocks < 100) {
        Render(1024);
        ++blocks;
        // Reads behind but music still to play: the song is still buffered.
        if (!t.IsStarving()) {
            EXPECT_TRUE(t.IsBuffered()) << "block " << blocks;
        }
    }
    ASSERT_TRUE(t.IsStarving());
    EXPECT_FALSE(t.IsBuffered());
    const u64 stuck = t.GetPositionSamples();
    // The 256 KiB hold at most 32768 frames of 8 bytes, so a clock past 40000 would have counted
    // frames that were never read.
    EXPECT_LT(stuck, 40000u);
    EXPECT_EQ(Peak(Render(1024)), 0.0f);
    EXPECT_EQ(t.GetPositionSamples(), stuck);  // the clock waits with the music

    static_cast<CGateFilesystem*>(gate.Get())->Release();
    WaitBuffered(t);
    const std::vector<f32> out = Render(1024);
    EXPECT_FALSE(t.IsStarving());
    // The song goes on from the very sample where it stuck: the silent block is neither counted
    // nor skipped over afterwards.
    EXPECT_EQ(t.GetPositionSamples(), stuck + 1024);
    EXPECT_GT(Peak(out), 0.2f);
    // The track lets go of its stream before the file system under it is unmounted.
    t.Stop();
    m_fsm->Unmount(FileSystemManager::kUnmountAll);
}

TEST_F(TrackAudio, StartFailsForAMissingStemOrAnUnknownEvent) {
    WriteSineWav(File("tracks/a/song.wav"), kRate, 2, 0.5, 440.0, 0.25f);
    Start();
    struct Case {
        const char* what;
        const char* event;
        // Pairs of stem name and path, turned into streams for each case; an empty list makes the
        // case without stems.
        std::vector<std::pair<const char*, const char*>> stems;
        bool ok;
    };
    const Case cases[] = {
        {"present", "External_StereoTrack", {{"song", "/tracks/a/song.wav"}}, true},
        {"missing stem", "External_StemsTrack", {{"song", "/tracks/a/song.wav"}, {"guitar_left", "/tracks/a/nope.wav"}}, false},
        {"unknown event", "External_Nothing", {{"song", "/tracks/a/song.wav"}}, false},
        {"no stems", "External_StereoTrack", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<STrackAudioStream> stems;
        for (auto& [n, p] : c.stems) stems.push_back(Stem(n, p));
        CTrackAudio t;
        EXPECT_EQ(t.Start(c.event, 100, 0.0f, stems.data(), u32(stems.size()), 0), c.ok);
        EXPECT_EQ(t.IsStarted(), c.ok);
        // A missing stem and an unknown event both count as failed loads, but a start with no
        // stems is refused without being marked as one.
        EXPECT_EQ(t.IsLoadFailed(), !c.ok && !stems.empty());
    }
    // Every track has been destroyed by now. The count also covers the missing-stem case, where
    // the song's file exists and only the second stem's does not.
    EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
}

TEST_F(TrackAudio, AStemThatIsNotAudioFailsTheLoadAndFreesItsRecord) {
    // One repeated byte gives the decoder no header to recognise, though the file exists and has a
    // plausible size.
    WriteBytes(File("tracks/a/bad.wav"), std::vector<u8>(200000, 0x5A));
    Start();
    CTrackAudio t;
    STrackAudioStream song = Stem("song", "/tracks/a/bad.wav");
    // Start succeeds because the file is there; that it is not audio comes out only when pumping
    // has it opened.
    ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.0f, &song, 1, 0));
    for (int i = 0; i < 50 && !t.IsLoadFailed(); ++i) Snd::PumpStreams(10);
    EXPECT_TRUE(t.IsLoadFailed());
    EXPECT_FALSE(t.IsBuffered());
    t.Stop();
    EXPECT_EQ(AudioFiles::FreeRecords(), kAudioFileRecords);
}

// A start position is carried out once the stems' rate is known: one the
// stems cannot reach fails the load then, as a refused seek does at once,
// instead of the track playing from its start as if it stood there.
TEST_F(TrackAudio, AStartPositionPastTheStemsEndFailsTheLoadOnceTheyOpen) {
    WriteSineWav(File("tracks/a/song.wav"), kRate, 2, 2.0, 440.0, 0.25f);
    Start();
    // The end itself is a valid start: 2.0 s is sample 96000 and does not fail. At 5.0 s the load
    // fails and the clock stays at 0.
    const struct {
        f32 start;
        bool failed;
        u64 position;
    } cases[] = {{1.5f, false, 72000}, {2.0f, false, 96000}, {5.0f, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        CTrackAudio t;
        STrackAudioStream song = Stem("song", "/tracks/a/song.wav");
        ASSERT_TRUE(t.Start("External_StereoTrack", 100, c.start, &song, 1, 0));
        EXPECT_FALSE(t.IsLoadFailed());  // the stems are not open yet
        // A sample rate other than zero is the sign that the stems are open; until then the start
        // position cannot be turned into samples.
        for (int i = 0; i < 500 && !t.GetSampleRate(); ++i) Snd::PumpStreams(10);
        ASSERT_EQ(t.GetSampleRate(), kRate);
        t.Update();
        t.Update();
        EXPECT_EQ(t.IsLoadFailed(), c.failed);
        EXPECT_EQ(t.GetPositionSamples(), c.position);
        t.Stop();
    }
}

TEST(TrackAudioPaths, NamesThatWouldLeaveTheTrackFolderBuildNoPath) {
    struct Case {
        const char* name;
        bool ok;
    };
    // A name is refused when it is null or empty, or holds a slash, a backslash or "..", even
    // inside a word as in "x..y". The characters ? and & are refused too, since the built path
    // ends in a query that names the key and such a name could add to it.
    const Case cases[] = {{"warmup", true}, {"..", false},       {"a/../b", false}, {"a/b", false},
                          {"a\\b", false},  {"", false},         {nullptr, false},  {"x..y", false},
                          {"a?keyname=x", false}, {"a&b", false}};
    for (const Case& c : cases) {
        // The strings start out filled, so the check for empty ones shows that a refusal clears
        // them and leaves no earlier path behind.
        CFixedString<260> song("old"), left("old"), right("old");
        EXPECT_EQ(BuildEncryptedTrackAudioPath(c.name, song, left, right), c.ok) << (c.name ? c.name : "null");
        if (c.ok) {
            EXPECT_STREQ(song.c_str(), "/encrypted/tracks/viredarozaz/warmup/audio/warmup_song.wem?keyname=concert_audio");
            EXPECT_STREQ(left.c_str(),
                         "/encrypted/tracks/viredarozaz/warmup/audio/warmup_guitar_left.wem?keyname=concert_audio");
            EXPECT_STREQ(right.c_str(),
                         "/encrypted/tracks/viredarozaz/warmup/audio/warmup_guitar_right.wem?keyname=concert_audio");
            // The leading colons are needed: inside this unnamed namespace, plain TrackAudio is
            // the test fixture class.
            EXPECT_STREQ(::TrackAudio::KeyNameFor(c.name), "concert_audio");
        } else {
            EXPECT_TRUE(song.IsEmpty() && left.IsEmpty() && right.IsEmpty());
            EXPECT_EQ(::TrackAudio::KeyNameFor(c.name), nullptr);
        }
    }
}

TEST(TrackAnalysis, TheCursorRoundsToTheNearestFrameWithinTheAnalysis) {
    TrackAnalysisCursor c;
    // Before anything is loaded, an update must leave the cursor at frame 0.
    c.Update(3.0f);
    EXPECT_FALSE(c.IsLoaded());
    EXPECT_EQ(c.GetFrame(), 0u);
    // Ten frames a second and 50 frames in all, so the last frame is 49.
    c.Load(10.0f, 50);
    struct Case {
        f32 time;
        u32 frame;
    };
    // Time times ten, rounded: 0.04 s gives 0.4 and frame 0, 0.06 s gives 0.6 and frame 1, 4.94 s
    // gives 49.4 and frame 49. A time of 99 s is held at the last frame and a negative one at the
    // first.
    for (const Case& k : {Case{0.0f, 0}, Case{0.04f, 0}, Case{0.06f, 1}, Case{2.5f, 25}, Case{4.94f, 49}, Case{99.0f, 49},
                          Case{-1.0f, 0}}) {
        c.Update(k.time);
        EXPECT_EQ(c.GetFrame(), k.frame) << k.time;
    }
}

}  // namespace

namespace {

TEST_F(TrackAudio, DamagedFloatSamplesNeverReachTheMix) {
    std::vector<f32> bad(48000);
    // The samples take turns between not-a-number, a huge finite value and minus infinity, so a
    // check for finite values alone would let a third of them through.
    for (size_t i = 0; i < bad.size(); ++i)
        bad[i] = i % 3 == 0 ? std::numeric_limits<f32>::quiet_NaN() : i % 3 == 1 ? 1e30f : -std::numeric_limits<f32>::infinity();
    WriteMonoWav(File("tracks/a/nan.wav"), kRate, bad);
    Start();
    CTrackAudio t;
    STrackAudioStream song = Stem("song", "/tracks/a/nan.wav");
    ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.0f, &song, 1, 0));
    WaitBuffered(t);
    t.SetPlayState(CTrackAudio::PLAY_START);
    const std::vector<f32> out = Render(4800);
    for (f32 v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 8.0f);
    // The damaged samples still count as played, so the clock moves by every frame rendered.
    EXPECT_EQ(t.GetPositionSamples(), 4800u);
}

// A resume is for a paused track: one still prepared (or already playing)
// is left as it stands, so a resume before the song's start does not begin it.
TEST_F(TrackAudio, AResumeOnlyResumesAPausedTrack) {
    WriteSineWav(File("tracks/a/song.wav"), kRate, 2, 2.0, 440.0, 0.25f);
    Start();
    CTrackAudio t;
    STrackAudioStream song = Stem("song", "/tracks/a/song.wav");
    ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.0f, &song, 1, 0));
    WaitBuffered(t);
    // The track is prepared but was never started, so this resume must change neither its state,
    // its silence nor its clock.
    t.SetPlayState(CTrackAudio::PLAY_RESUME);
    EXPECT_EQ(Peak(Render(4800)), 0.0f);
    EXPECT_EQ(t.GetState(), CTrackAudio::STATE_PREPARED);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(t.GetPositionSamples(), 0u);
    t.SetPlayState(CTrackAudio::PLAY_START);
    t.SetPlayState(CTrackAudio::PLAY_RESUME);
    // The state stays PLAYING and does not turn to RESUMED, which shows that the second call was
    // ignored.
    EXPECT_EQ(t.GetState(), CTrackAudio::STATE_PLAYING);
    Render(4800);
    EXPECT_EQ(t.GetPositionSamples(), 4800u);
}

// A stretch value out of its range (a damaged or missing setting) plays at
// speed rather than at a tenth of it or ten times it, nor at the stretch
// it replaced.
TEST_F(TrackAudio, AStretchOutOfItsRangePlaysAtSpeed) {
    WriteSineWav(File("tracks/a/song.wav"), kRate, 2, 2.0, 440.0, 0.25f);
    Start();
    // One value below the range and one above it.
    for (f32 percent : {10.0f, 1000.0f}) {
        SCOPED_TRACE(percent);
        CTrackAudio t;
        STrackAudioStream song = Stem("song", "/tracks/a/song.wav");
        ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.0f, &song, 1, 0));
        WaitBuffered(t);
        // A valid stretch comes first, so that keeping the old tempo can be told apart from going
        // back to speed.
        ASSERT_TRUE(SetGlobalAudioParameter(CTrackAudio::kStretchParameter, 50.0f));
        t.SetStretched(1);
        t.SetPlayState(CTrackAudio::PLAY_START);
        Render(4800);
        ASSERT_EQ(t.GetPositionSamples(), 2400u);
        ASSERT_TRUE(SetGlobalAudioParameter(CTrackAudio::kStretchParameter, percent));
        // SetStretched is called again so that the track takes up the changed parameter.
        t.SetStretched(1);
        Render(4800);
        // At speed the second 4800 frames count in full and give 7200. Staying at 50% would give
        // 4800, a tenth of the speed 2880 and ten times the speed 50400.
        EXPECT_EQ(t.GetPositionSamples(), 2400u + 4800u);
        t.Stop();
    }
}

}  // namespace
