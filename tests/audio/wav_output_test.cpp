// The program's WAV files: the layer's sink becomes a WAV file rendered on
// the monotonic clock, holding sample for sample what the stepped mixer
// makes of the same event; the microphone can hear a WAV file instead of a
// capture device.
#include "audio/capture.h"
#include "platform/sound/wav_file.h"
#include "tests/audio/audio_fixture.h"
#include "tests/storage/huge_allocation.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/resource.h>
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

// An 8-bit mono WAV file that claims the given rate, written by hand: the
// library's writer may refuse rates a damaged or hostile file carries.
void WriteByteWav(const std::string& path, u32 rate, size_t frames) {
    std::vector<u8> f;
    auto put32 = [&](u32 v) {
        for (int i = 0; i < 4; ++i) f.push_back(u8(v >> (8 * i)));
    };
    auto put16 = [&](u16 v) {
        f.push_back(u8(v));
        f.push_back(u8(v >> 8));
    };
    auto tag = [&](const char* t) { f.insert(f.end(), t, t + 4); };
    tag("RIFF");
    put32(u32(36 + frames));
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(rate);
    put32(rate);  // bytes per second
    put16(1);     // block
    put16(8);     // bits
    tag("data");
    put32(u32(frames));
    for (size_t i = 0; i < frames; ++i) f.push_back(i / 32 % 2 ? 200 : 56);  // a square, 64 frames long
    WriteBytes(path, f);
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

// Files of this process may not grow past a size (SIGXFSZ ignored, so a
// write past it fails with EFBIG), for as long as the object lives: only the
// soft limit is lowered, so the old one can be put back.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = std::min(bytes, m_old.rlim_max);
        m_bSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~CFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    bool IsSet() const { return m_bSet; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_bSet = false;
};

// A disk that fills during the run: once the sink has started, files may not
// grow past 64 KiB and a second of mix cannot all be written. The sink must
// say so once, by the file's name. Nothing else of the test binary writes a
// file meanwhile; the checks come after the limit is lifted.
TEST_F(WavOutput, AWriteThatFailsDuringTheRunIsReportedOnceByName) {
    const std::string path = File("full.wav");
    constexpr rlim_t kLimit = 64 * 1024;
    CLogCapture log;
    Snd::SInitSettings sink;
    sink.eSink = Snd::SINK_WAV;
    sink.pWavPath = path.c_str();
    // No banks: silence is written as any mix is.
    StartAudio({}, sink);
    bool limited = false;
    {
        CFileSizeLimit limit(kLimit);
        limited = limit.IsSet();
        for (int i = 0; i < 4; ++i) Snd::Step(48000 / 4);
        CGameAudio::Destroy();
    }
    ASSERT_TRUE(limited);
    EXPECT_TRUE(Snd::HasWavFailed()) << "the lost writes were not noticed";
    int named = 0;
    for (const std::string& line : log.Lines())
        named += line.find(path) != std::string::npos && line.find("could not be written") != std::string::npos;
    EXPECT_EQ(named, 1) << "the failure was not logged once with the file's name";
    // A new file starts whole.
    StartAudio({}, sink);
    EXPECT_FALSE(Snd::HasWavFailed()) << "a new file was taken for a failed one";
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

TEST(WavLoopReader, AFileIsResampledOnlyWithinTheConvertersRange) {
    TempDir dir;
    struct SCase {
        u32 fileRate;
        size_t frames;
        u32 rate;
        bool read;
        size_t samples;  // about, when read
    };
    const SCase cases[] = {
        {48000, 4800, 48000, true, 4800},
        {8000, 800, 48000, true, 4800},     // six times
        {48000, 4800, 8000, true, 800},     // a sixth
        {187, 100, 48000, false, 0},        // 256.7 times: more than the converter takes
        {48000 * 257, 25700, 48000, false, 0},  // less than 1/256
        // 1 Hz read at 48 kHz: 6 MB of file would be 1.1 TB of samples.
        {1, 6000000, 48000, false, 0},
    };
    for (const SCase& c : cases) {
        const std::string path = dir.File(std::to_string(c.fileRate) + "_" + std::to_string(c.frames) + ".wav");
        WriteByteWav(path, c.fileRate, c.frames);
#if !defined(HUGE_ALLOCATION_SANITIZED)
        // Where so much would be handed out, a reader without the check
        // would fill it: not tried here.
        const size_t asked = size_t(f64(c.frames) * c.rate / c.fileRate) * sizeof(f32);
        if (!c.read && asked > (size_t(1) << 34) && !HugeAllocationFails(asked)) continue;
#endif
        Snd::CWavLoopReader reader;
        bool opened = false;
        EXPECT_NO_THROW(opened = reader.Open(path.c_str(), c.rate)) << c.fileRate;
        EXPECT_EQ(opened, c.read) << c.fileRate;
        EXPECT_EQ(reader.IsOpen(), c.read) << c.fileRate;
        if (!c.read) continue;
        // What is read loops: twice the file's length comes out, nothing silent.
        std::vector<f32> out(2 * c.samples);
        reader.Read(out.data(), u32(out.size()));
        size_t loud = 0;
        for (f32 v : out) loud += std::fabs(v) > 0.1f;
        EXPECT_GT(loud, out.size() / 2) << c.fileRate;
    }
}

}  // namespace

// A mix louder than full scale: the file holds it clipped at full scale,
// never wrapped round to the other sign (which is heard as loud crackle).
TEST_F(WavOutput, AMixPastFullScaleIsClippedInTheFile) {
    const char* const loud = R"(
bank Loud
tone hum freq=500 ms=200 amp=1
sound HumA media=hum gain=3
sound HumB media=hum gain=3
event Play_Hums play=HumA play=HumB
)";
    Snd::SInitSettings sink;
    sink.eSink = Snd::SINK_WAV;
    const std::string path = File("loud.wav");
    sink.pWavPath = path.c_str();
    StartAudio({{"loud.bnk", loud}}, sink);
    ASSERT_TRUE(AudioManager::Get()->PostEventByName(10, "Play_Hums"));
    Snd::Step(48000 / 8);  // within the tones: their sum peaks near 2.8
    CGameAudio::Destroy();

    SF_INFO info{};
    const std::vector<short> s = ReadShorts(path, info);
    ASSERT_EQ(info.channels, 2);
    ASSERT_GE(s.size(), size_t(2 * 48000 / 8));
    short top = 0, bottom = 0;
    int jump = 0;
    for (size_t i = 2; i < s.size(); i += 2) {
        top = std::max(top, s[i]);
        bottom = std::min(bottom, s[i]);
        jump = std::max(jump, std::abs(int(s[i]) - int(s[i - 2])));
    }
    EXPECT_GE(top, 32766);
    EXPECT_LE(bottom, -32767);
    // A 500 Hz wave, however loud, moves far less than this between samples.
    EXPECT_LT(jump, 32768) << "samples wrapped round";
}
