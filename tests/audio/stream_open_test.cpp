// A song's stems open while another plays: the thread that pumps and mixes
// them (the game's, on the stepped sink) must not allocate for their
// decoders, from the first pump through the first blocks of play.
#include "audio/track_audio.h"
#include "bench/alloc_counter.h"
#include "tests/audio/audio_fixture.h"

namespace {

// Starts three differently shaped songs in turn and counts the allocations made on the calling
// thread while it pumps, updates and mixes them. The sound files, the output buffer and Start all
// come before the counter is pushed, and the checks come after it is popped, so the count covers
// the streaming and mixing alone.
constexpr u32 kRate = 48000;
constexpr u32 kBlock = 1024;

class StreamOpen : public AudioFixture {
protected:
    STrackAudioStream Stem(const char* name, const std::string& path) {
        STrackAudioStream s;
        s.name.Assign(name);
        s.path.Assign(path.c_str());
        return s;
    }
};

TEST_F(StreamOpen, TheFirstPumpsAndBlocksOfANewSongAllocateNothingOnTheMixingThread) {
    struct Case {
        const char* what;
        u32 rate;
        u32 channels;
        u32 stems;
        f32 startSeconds;
    };
    const Case cases[] = {
        {"one stereo stem at the mix rate", kRate, 2, 1, 0.0f},
        {"three stems at 44.1 kHz, resampled", 44100, 2, 3, 0.0f},
        {"one mono stem started half a second in", 44100, 1, 1, 0.5f},
    };
    StartAudio({{"tracks.bnk", kTrackBank}});
    const char* const names[] = {"song", "guitar_left", "guitar_right"};
    u32 n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        STrackAudioStream stems[3];
        for (u32 s = 0; s < c.stems; ++s) {
            // Each case has its own folder, so no case reuses the files of an earlier one. File
            // takes the path without its leading slash.
            const std::string path = "/case" + std::to_string(n) + "/" + names[s] + ".wav";
            WriteSineWav(File(path.substr(1)), c.rate, c.channels, 3.0, 440.0, 0.25f);
            stems[s] = Stem(names[s], path);
        }
        ++n;
        std::vector<f32> out(size_t(kBlock) * 2);
        CTrackAudio t;
        ASSERT_TRUE(t.Start(c.stems == 1 ? "External_StereoTrack" : "External_StemsTrack", 100, c.startSeconds, stems,
                            c.stems, 0));
        CCountingEntry counter;
        ASSERT_TRUE(counter.Push());
        for (int i = 0; i < 500 && !t.IsBuffered(); ++i) Snd::PumpStreams(10);
        // The result is kept and asserted after Pop, because a failing ASSERT returns from the
        // test at once and would leave the counter pushed.
        const bool buffered = t.IsBuffered();
        t.Update();
        for (int i = 0; i < 500 && !t.IsBuffered(); ++i) Snd::PumpStreams(10);  // again after the start's seek
        t.SetPlayState(CTrackAudio::PLAY_START);
        f32 peak = 0.0f;
        for (u32 b = 0; b < 10; ++b) {
            Snd::PumpStreams(0);
            Snd::RenderFrames(out.data(), kBlock);
            t.Update();
            for (f32 v : out) peak = std::max(peak, std::fabs(v));
        }
        counter.Pop();
        ASSERT_TRUE(buffered);
        EXPECT_EQ(counter.OwnerCount(), 0u) << "allocations on the pumping and mixing thread";
        EXPECT_GT(peak, 0.2f) << "the stems are heard";
        const u64 start = u64(c.startSeconds * f32(c.rate));
        // The clock counts samples at the stems' rate, not the mix's. Ten blocks are 10240 mix
        // frames, which at 44.1 kHz make 9408 samples; the case started at 0.5 s adds 22050 and
        // ends at 31458.
        EXPECT_NEAR(f64(t.GetPositionSamples()), f64(start + u64(10) * kBlock * c.rate / kRate), 2.0);
    }
}

}  // namespace
