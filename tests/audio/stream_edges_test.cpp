// The stretched song against its clock: what is heard stands where the
// clock says after a tempo change, and a stretched song plays out whole,
// its clock at the length when it ends.
#include "audio/track_audio.h"
#include "audio/audio_file.h"
#include "tests/audio/audio_fixture.h"
#include "tests/support/gate_filesystem.h"

#include <future>
#include <thread>

namespace {

constexpr u32 kRate = 48000;

// A stereo float WAV: 300 Hz for its first second, 600 Hz afterwards.
void WriteTwoToneWav(const std::string& path, f64 seconds) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SF_INFO info{};
    info.samplerate = int(kRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const u64 frames = u64(seconds * kRate);
    std::vector<f32> buf(size_t(frames) * 2);
    f64 phase = 0;
    for (u64 i = 0; i < frames; ++i) {
        buf[2 * i] = buf[2 * i + 1] = 0.5f * f32(std::sin(phase));
        phase += 2.0 * M_PI * (i < kRate ? 300.0 : 600.0) / kRate;
    }
    sf_writef_float(f, buf.data(), sf_count_t(frames));
    sf_close(f);
}

class StreamEdges : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        StartAudio({{"tracks.bnk", kTrackBank}});
    }
    void Play(CTrackAudio& t, const char* path, f32 percent) {
        STrackAudioStream st;
        st.name.Assign("song");
        st.path.Assign(path);
        ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.0f, &st, 1, 0, true));
        SetTempo(t, percent);
        for (int i = 0; i < 500 && !t.IsBuffered(); ++i) Snd::PumpStreams(10);
        ASSERT_TRUE(t.IsBuffered());
        t.SetPlayState(CTrackAudio::PLAY_START);
    }
    static void SetTempo(CTrackAudio& t, f32 percent) {
        ASSERT_TRUE(SetGlobalAudioParameter(CTrackAudio::kStretchParameter, percent));
        t.SetStretched(percent != 100.0f);
        t.Update();
        ASSERT_FLOAT_EQ(t.GetTempo(), percent / 100.0f);
    }
};

// The tempo changes half a second in, with the buffers full of what was
// made at the old one. The song turns to 600 Hz at 1 s of its own time:
// the block where that is heard has the clock at 1 s, give or take the
// stretcher's own delay.
TEST_F(StreamEdges, WhatIsHeardAfterATempoChangeStandsWhereTheClockSays) {
    WriteTwoToneWav(File("tracks/a/song.wav"), 2.0);
    struct Case {
        f32 from, to;
    };
    for (const Case c : {Case{100, 50}, Case{50, 100}, Case{100, 200}, Case{80, 125}}) {
        SCOPED_TRACE(testing::Message() << c.from << "% to " << c.to << "%");
        CTrackAudio t;
        Play(t, "/tracks/a/song.wav", c.from);
        while (t.GetPositionSamples() < kRate / 2) Render(240);
        SetTempo(t, c.to);
        constexpr u32 kBlock = 960;
        u64 heardAt = 0;
        for (int i = 0; i < 400 && !heardAt && !t.IsEnded(); ++i) {
            const std::vector<f32> out = Render(kBlock);
            if (Frequency(out, kRate) > 450.0) heardAt = t.GetPositionSamples();
        }
        ASSERT_NE(heardAt, 0u);
        // 50 ms of output: two blocks and the stretcher's delay.
        EXPECT_NEAR(f64(heardAt), f64(kRate), 0.05 * kRate * c.to / 100.0);
        t.Stop();
    }
}

// A stretched song gives out its whole length at its tempo: the last of it
// is heard about length / tempo frames in, and once it has played out the
// clock stands at the length.
TEST_F(StreamEdges, AStretchedSongPlaysOutWholeAndItsClockEndsAtTheLength) {
    WriteSineWav(File("tracks/a/song.wav"), kRate, 2, 1.0, 440.0, 0.5f);
    for (f32 percent : {25.0f, 50.0f, 80.0f, 200.0f}) {
        SCOPED_TRACE(percent);
        CTrackAudio t;
        Play(t, "/tracks/a/song.wav", percent);
        u64 frames = 0, last = 0;
        for (int i = 0; i < 2000 && !t.IsEnded(); ++i) {
            const std::vector<f32> out = Render(256);
            for (size_t f = 0; f < 256; ++f)
                if (std::fabs(out[2 * f]) > 1e-3f) last = frames + f;
            frames += 256;
        }
        ASSERT_TRUE(t.IsEnded());
        EXPECT_EQ(t.GetPositionSamples(), u64(kRate));
        const f64 expected = kRate * 100.0 / percent;
        EXPECT_NEAR(f64(last), expected, 0.025 * expected);
        t.Stop();
    }
}

// Sources at a low rate come out at the mix's rate many times longer: all
// of every chunk reaches the mix, so the song plays its whole length,
// without a jump in its tone, and ends with its clock at the length.
TEST_F(StreamEdges, ALowRateSourcePlaysWholeAtTheMixRate) {
    for (u32 rate : {4000u, 8000u, 11025u, 22050u}) {
        SCOPED_TRACE(rate);
        const std::string path = "tracks/r" + std::to_string(rate) + "/song.wav";
        WriteSineWav(File(path), rate, 2, 2.0, 300.0, 0.5f);
        CTrackAudio t;
        Play(t, ("/" + path).c_str(), 100.0f);
        std::vector<f32> all;
        for (int i = 0; i < 2000 && !t.IsEnded(); ++i) {
            const std::vector<f32> out = Render(480);
            all.insert(all.end(), out.begin(), out.end());
        }
        ASSERT_TRUE(t.IsEnded());
        EXPECT_EQ(t.GetPositionSamples(), u64(2 * rate));
        size_t last = 0;
        for (size_t f = 0; f < all.size() / 2; ++f)
            if (std::fabs(all[2 * f]) > 1e-3f) last = f;
        EXPECT_NEAR(f64(last), 2.0 * kRate, 0.01 * kRate);
        // 300 Hz all through: a dropped piece would shorten some period.
        u32 shortest = ~0u, prev = 0;
        for (size_t f = 1; f + 1 < last; ++f)
            if (all[2 * (f - 1)] < 0 && all[2 * f] >= 0) {
                if (prev) shortest = std::min<u32>(shortest, u32(f - prev));
                prev = u32(f);
            }
        EXPECT_NEAR(f64(shortest), kRate / 300.0, 2.0);
        t.Stop();
    }
}

}  // namespace

namespace {

// A stem stopped while its read is held up by a slow disk: the stop, and
// the mixer behind it, go on without waiting for the read; the stream's
// file record comes back once the read has ended.
TEST_F(StreamEdges, StoppingAStemWhoseReadIsHeldWaitsForNeitherTheReadNorTheMixer) {
    WriteSineWav(File("gate/song.wav"), kRate, 2, 4.0, 440.0, 0.25f);
    Pointer<IFilesystem> gate(new CGateFilesystem(m_dir.Path().string() + "/gate", 256 * 1024));
    m_fsm->Mount("/gate", gate.Get(), 50, nullptr);
    const u32 freeBefore = AudioFiles::FreeRecords();
    CTrackAudio t;
    STrackAudioStream st;
    st.name.Assign("song");
    st.path.Assign("/gate/song.wav");
    ASSERT_TRUE(t.Start("External_StereoTrack", 100, 0.0f, &st, 1, 0));
    // The read past the gate's limit is in flight once the first 256 KiB
    // are cached: the buffers are full by then.
    for (int i = 0; i < 500 && !t.IsBuffered(); ++i) Snd::PumpStreams(10);
    ASSERT_TRUE(t.IsBuffered());
    EXPECT_EQ(AudioFiles::FreeRecords(), freeBefore - 1);

    std::promise<void> stopped, rendered;
    std::thread stopper([&] {
        t.Stop();
        stopped.set_value();
    });
    const bool stopReturned = stopped.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    std::thread mixer([&] {
        std::vector<f32> out(2048);
        Snd::RenderFrames(out.data(), 1024);
        rendered.set_value();
    });
    const bool mixed = rendered.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    static_cast<CGateFilesystem*>(gate.Get())->Release();
    stopper.join();
    mixer.join();
    EXPECT_TRUE(stopReturned);
    EXPECT_TRUE(mixed);
    for (int i = 0; i < 500 && AudioFiles::FreeRecords() != freeBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(AudioFiles::FreeRecords(), freeBefore);
    m_fsm->Unmount(FileSystemManager::kUnmountAll);
}

}  // namespace

namespace {

// The song's clock over a long stretch of play: it stands where the frames
// rendered put it, whatever the source's rate and the tempo, without a
// rounded step drifting it off what is heard.
TEST_F(StreamEdges, TheClockKeepsToTheFramesRenderedAtAnyRate) {
    struct Case {
        u32 rate;
        f32 percent;
    };
    for (const Case c : {Case{44100, 100}, Case{32000, 100}, Case{11025, 100}, Case{22050, 80}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz at " << c.percent << "%");
        const std::string path = "tracks/d" + std::to_string(c.rate) + "/song.wav";
        WriteSineWav(File(path), c.rate, 2, 16.0, 300.0, 0.5f);
        CTrackAudio t;
        Play(t, ("/" + path).c_str(), c.percent);
        constexpr u64 kRendered = 15 * kRate;
        for (u64 n = 0; n < kRendered; n += 4800) Render(4800);
        const f64 exact = f64(kRendered) * c.rate * (c.percent / 100.0) / kRate;
        EXPECT_NEAR(f64(t.GetPositionSamples()), exact, 1.0);
        t.Stop();
    }
}

}  // namespace
