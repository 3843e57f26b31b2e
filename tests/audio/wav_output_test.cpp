// The program's WAV files: the layer's sink becomes a WAV file rendered on
// the monotonic clock, holding sample for sample what the stepped mixer
// makes of the same event; the microphone can hear a WAV file instead of a
// capture device.
#include "audio/capture.h"
#include "tests/audio/audio_fixture.h"

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace {

const char* const kBank = R"(
bank WavOut
tone beep freq=700 ms=150 amp=0.5
sound Beep media=beep gain=-3
event Play_Beep play=Beep
sound MicIn input
event Play_MicCapture play=MicIn
)";

std::vector<short> ReadShorts(const std::string& path, SF_INFO& info) {
    info = SF_INFO{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path;
    if (!f) return {};
    std::vector<short> s(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(f, s.data(), info.frames);
    sf_close(f);
    return s;
}

size_t FirstSound(const std::vector<short>& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0) return i;
    return s.size();
}

class WavOutput : public AudioFixture {
protected:
    void TearDown() override {
        CGameAudio::SetOutputWav(nullptr);
        CGameAudio::SetMicrophoneWav(nullptr);
        AudioFixture::TearDown();
    }
};

TEST_F(WavOutput, ThePacedFileHoldsWhatTheSteppedMixerMakes) {
    // The reference: the WAV sink stepped by the test.
    Snd::SInitSettings stepped;
    stepped.eSink = Snd::SINK_WAV;
    const std::string reference = File("stepped.wav");
    stepped.pWavPath = reference.c_str();
    StartAudio({{"wav.bnk", kBank}}, stepped);
    ASSERT_TRUE(AudioManager::Get()->PostEventByName(10, "Play_Beep"));
    Snd::Step(48000 / 2);
    CGameAudio::Destroy();

    // The program's option: whatever the settings ask, a paced WAV file.
    const std::string paced = File("paced.wav");
    CGameAudio::SetOutputWav(paced.c_str());
    EXPECT_STREQ(CGameAudio::GetOutputWav(), paced.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    StartAudio({{"wav.bnk", kBank}});
    EXPECT_EQ(Snd::GetSink(), Snd::SINK_WAV);
    ASSERT_TRUE(AudioManager::Get()->PostEventByName(10, "Play_Beep"));
    const u64 posted = Snd::GetRenderedFrames();
    for (int i = 0; i < 500 && Snd::GetRenderedFrames() < posted + 48000 / 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const u64 rendered = Snd::GetRenderedFrames();
    Snd::Step(48000);  // the sink's own thread renders: a step adds nothing
    EXPECT_LT(Snd::GetRenderedFrames(), rendered + 48000);
    CGameAudio::Destroy();
    const f64 seconds = std::chrono::duration<f64>(std::chrono::steady_clock::now() - t0).count();

    SF_INFO a{}, b{};
    const std::vector<short> ref = ReadShorts(reference, a);
    const std::vector<short> out = ReadShorts(paced, b);
    ASSERT_EQ(b.samplerate, 48000);
    ASSERT_EQ(b.channels, 2);
    // On the clock: never ahead of the time that passed (one block of slack).
    EXPECT_GE(u64(b.frames), posted + 48000 / 2);
    EXPECT_LE(f64(b.frames), seconds * 48000 + 1024);
    // The beep starts at a block boundary of the paced run; from its first
    // sample on, both files agree exactly.
    const size_t r0 = FirstSound(ref), o0 = FirstSound(out);
    ASSERT_LT(r0, ref.size());
    ASSERT_LT(o0, out.size());
    EXPECT_EQ((o0 - r0) % (2 * 1024), 0u);
    const size_t n = 2 * 48000 / 4;  // the whole 150 ms beep and its silence after
    ASSERT_GE(ref.size() - r0, n);
    ASSERT_GE(out.size() - o0, n);
    size_t differing = 0;
    for (size_t i = 0; i < n; ++i) differing += ref[r0 + i] != out[o0 + i];
    EXPECT_EQ(differing, 0u);

    // Without the option the settings' sink comes back.
    CGameAudio::SetOutputWav("");
    StartAudio({{"wav.bnk", kBank}});
    EXPECT_EQ(Snd::GetSink(), Snd::SINK_NULL);
}

TEST_F(WavOutput, AFileThatCannotBeWrittenLeavesTheLayerStoppedWithItsName) {
    const std::string path = File("no/such/dir/out.wav");
    CGameAudio::SetOutputWav(path.c_str());
    CLogCapture log;
    SAudioSettings s;
    s.banks.clear();
    CGameAudio::SetSettings(s);
    CGameAudio::Get()->Initialise();
    EXPECT_FALSE(CGameAudio::Get()->IsInitialised());
    EXPECT_FALSE(Snd::IsInitialized());
    EXPECT_TRUE(log.Contains(path));
}

// A disk that fills during the run: in a child whose files may not grow past
// 64 KiB (SIGXFSZ ignored, so the write fails with EFBIG), a second of mix
// cannot all be written. The sink must say so once, by the file's name.
TEST_F(WavOutput, AWriteThatFailsDuringTheRunIsReportedOnceByName) {
    const std::string path = File("full.wav");
    enum : int { kNotStarted = 1, kNotFailed = 2, kNotNamedOnce = 4, kForgotten = 8, kGrewPastLimit = 16 };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        int result = 0;
        CLogCapture log;
        Snd::SInitSettings sink;
        sink.eSink = Snd::SINK_WAV;
        sink.pWavPath = path.c_str();
        // No banks: the file layer's thread stayed in the parent. Silence
        // is written as any mix is.
        StartAudio({}, sink);
        if (!CGameAudio::Get()->IsInitialised()) _exit(kNotStarted);
        for (int i = 0; i < 4; ++i) Snd::Step(48000 / 4);
        CGameAudio::Destroy();
        if (!Snd::HasWavFailed()) result |= kNotFailed;
        int named = 0;
        for (const std::string& line : log.Lines())
            named += line.find(path) != std::string::npos && line.find("could not be written") != std::string::npos;
        if (named != 1) result |= kNotNamedOnce;
        // A new file starts whole.
        StartAudio({}, sink);
        if (Snd::HasWavFailed()) result |= kForgotten;
        CGameAudio::Destroy();
        std::error_code ec;
        if (std::filesystem::file_size(path, ec) > 64 * 1024) result |= kGrewPastLimit;
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int result = WEXITSTATUS(status);
    EXPECT_EQ(result & kNotStarted, 0) << "the sink did not start";
    EXPECT_EQ(result & kNotFailed, 0) << "the lost writes were not noticed";
    EXPECT_EQ(result & kNotNamedOnce, 0) << "the failure was not logged once with the file's name";
    EXPECT_EQ(result & kForgotten, 0) << "a new file was taken for a failed one";
    EXPECT_EQ(result & kGrewPastLimit, 0);
}

TEST_F(WavOutput, TheMicrophoneFileFeedsTheCaptureSampleForSample) {
    std::vector<f32> mic(4800);
    for (size_t i = 0; i < mic.size(); ++i) mic[i] = 0.25f * f32(std::sin(2 * M_PI * 250.0 * f64(i) / 48000));
    WriteMonoWav(File("mic.wav"), 48000, mic);
    CGameAudio::SetMicrophoneWav(File("mic.wav").c_str());
    StartAudio({{"wav.bnk", kBank}});  // the settings ask for no capture
    EXPECT_TRUE(Snd::HasCaptureSource());
    CMicrophoneCapture cap(AudioObjects::kCapture, Snd::HashName("Play_MicCapture"));
    ASSERT_TRUE(cap.Start());
    const std::vector<f32> out = Render(6000);  // past the file's end: it loops
    size_t differing = 0;
    for (size_t i = 0; i < 6000; ++i) differing += out[2 * i] != mic[i % mic.size()];
    EXPECT_EQ(differing, 0u);
    cap.Stop();
    CGameAudio::Destroy();

    // A file that cannot be read is named; the layer stays stopped.
    const std::string missing = File("no_such_mic.wav");
    CGameAudio::SetMicrophoneWav(missing.c_str());
    CLogCapture log;
    SAudioSettings s;
    s.banks.clear();
    CGameAudio::SetSettings(s);
    CGameAudio::Get()->Initialise();
    EXPECT_FALSE(CGameAudio::Get()->IsInitialised());
    EXPECT_TRUE(log.Contains("The microphone file " + missing + " could not be read"));
}

}  // namespace
