// Microphone captures: the registry's slots, the engine's audio-input
// callbacks, the WAV feeder and the latency analysis over a loopback.
#include "audio/capture.h"
#include "tests/audio/audio_fixture.h"
#include "tests/core/no_new_threads.h"

#include <chrono>
#include <thread>

namespace {

// Drives microphone captures from the slot registry up to a measured latency. The registry tests
// build registries of their own; the fixture tests start the audio layer with this bank and use
// the shared registry behind the engine's callbacks. Samples enter a capture by a direct Push or
// from a WAV file, and the engine draws them out as it mixes. The engine advances only when a test
// renders, so the latency tests must keep stepping it while the analysis runs. LatencyIn plays at
// -96 dB, about 1/63000 of full level, which keeps it practically silent in the mix.
const char* const kCaptureBank = R"(
bank Capture
tone click freq=1000 ms=20 amp=0.9
sound MicIn input
sound LatencyIn input gain=-96
sound Click media=click
event Play_MicCapture play=MicIn
event Play_LatencyCapture play=LatencyIn
event Play_LatencyClick play=Click
)";

TEST(CaptureRegistry, SlotsAreHandedOutInOrderAndTheLastFreedComesBackFirst) {
    CMicrophoneCaptureRegistry reg;
    EXPECT_EQ(reg.GetUsed(), 0u);
    EXPECT_EQ(reg.GetHead(), nullptr);
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(reg.GetIdAt(i), i);
        EXPECT_EQ(reg.GetSlot(i).uId, i);
        EXPECT_EQ(reg.GetSlot(i).uInUse, 0u);
    }
    std::vector<std::unique_ptr<CMicrophoneCapture>> caps;
    for (int i = 0; i < 9; ++i) caps.push_back(std::make_unique<CMicrophoneCapture>(2000, 1));
    // 99 is no valid slot, so a Register that failed to write its result would show at once.
    u32 slot = 99;
    for (u32 i = 0; i < 5; ++i) {
        ASSERT_TRUE(reg.Register(caps[i].get(), slot));
        EXPECT_EQ(slot, i);
    }
    EXPECT_FALSE(reg.Register(caps[2].get(), slot));  // already in
    ASSERT_TRUE(reg.Unregister(caps[3].get()));
    EXPECT_FALSE(reg.Unregister(caps[3].get()));
    EXPECT_EQ(reg.GetSlot(3).uInUse, 0u);
    ASSERT_TRUE(reg.Register(caps[5].get(), slot));
    // Slots 5 to 7 are still unused here, so getting 3 shows that a freed slot is taken before a
    // fresh one.
    EXPECT_EQ(slot, 3u);
    // Registration order from head: 0 1 2 4 then 5 (in slot 3).
    std::vector<CMicrophoneCapture*> order;
    for (const auto* e = reg.GetHead(); e; e = e->pNext) order.push_back(e->pOwner);
    EXPECT_EQ(order, (std::vector<CMicrophoneCapture*>{caps[0].get(), caps[1].get(), caps[2].get(), caps[4].get(), caps[5].get()}));
}

TEST(CaptureRegistry, ANinthCaptureIsRefusedWithALogLine) {
    CLogCapture log;
    CMicrophoneCaptureRegistry reg;
    std::vector<std::unique_ptr<CMicrophoneCapture>> caps;
    u32 slot;
    for (int i = 0; i < 9; ++i) caps.push_back(std::make_unique<CMicrophoneCapture>(2000, 1));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(reg.Register(caps[i].get(), slot));
    EXPECT_FALSE(reg.Register(caps[8].get(), slot));
    EXPECT_TRUE(log.Contains("all 8 capture slots are in use"));
    EXPECT_EQ(reg.GetUsed(), 8u);
    ASSERT_TRUE(reg.Unregister(caps[0].get()));
    EXPECT_TRUE(reg.Register(caps[8].get(), slot));
    // Slot 0 is the only free one, and the capture refused before is accepted without being
    // rebuilt.
    EXPECT_EQ(slot, 0u);
}

class Capture : public AudioFixture {};

TEST_F(Capture, CallbacksFeedTheMatchingCaptureAndSilenceTheRest) {
    StartAudio({{"capture.bnk", kCaptureBank}});
    CMicrophoneCapture a(2000, 1), b(2000, 1);
    u32 slot;
    CMicrophoneCaptureRegistry* reg = CMicrophoneCaptureRegistry::Get();
    ASSERT_NE(reg, nullptr);
    ASSERT_TRUE(reg->Register(&a, slot));
    ASSERT_TRUE(reg->Register(&b, slot));
    // The playing ids are set by hand, so the callbacks can be tried without posting an event.
    a.SetPlayingId(501);
    b.SetPlayingId(502);
    const f32 fromA[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const f32 fromB[3] = {-0.5f, -0.6f, -0.7f};
    a.Push(fromA, 4, 0);
    b.Push(fromB, 3, 0);
    struct Case {
        Snd::PlayingId id;
        std::vector<f32> expected;
    };
    // 502 is asked for first although its capture was registered second, so a callback that simply
    // took the head of the list would fail. Requests are for six frames; b holds three, so the
    // other three must be zeros.
    const Case cases[] = {{502, {-0.5f, -0.6f, -0.7f, 0, 0, 0}},
                          {501, {0.1f, 0.2f, 0.3f, 0.4f, 0, 0}},
                          {501, {0, 0, 0, 0, 0, 0}},  // drained
                          {999, {0, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        f32 buf[6];
        // The 9s mark the buffer: a frame the callback leaves untouched shows up, also for the
        // unknown id 999, which must get silence.
        std::fill(buf, buf + 6, 9.0f);
        Snd::SAudioBuffer sb;
        sb.pData = buf;
        sb.uMaxFrames = 6;
        CMicrophoneCaptureRegistry::SampleCallback(c.id, sb);
        EXPECT_EQ(std::vector<f32>(buf, buf + 6), c.expected) << c.id;
    }
    Snd::SAudioFormat f;
    // Starts at two channels so that the callback has to change it to one.
    f.uChannels = 2;
    CMicrophoneCaptureRegistry::FormatCallback(501, f);
    EXPECT_EQ(f.uChannels, 1u);
    // Registry entries point at their owners, so both captures must leave the shared registry
    // before they go out of scope.
    reg->Unregister(&a);
    reg->Unregister(&b);
}

TEST_F(Capture, TheWavFeederReachesTheCaptureAndTheMix) {
    std::vector<f32> mic(48000);
    for (size_t i = 0; i < mic.size(); ++i) mic[i] = 0.3f * f32(std::sin(2 * M_PI * 300.0 * f64(i) / 48000));
    WriteMonoWav(File("mic.wav"), 48000, mic);
    // The settings take a bare pointer into this string, so it needs a name and a life beyond
    // StartAudio; a temporary's text would be gone by then.
    const std::string path = File("mic.wav");
    Snd::SInitSettings s;
    s.pCaptureWav = path.c_str();
    StartAudio({{"capture.bnk", kCaptureBank}}, s);
    EXPECT_TRUE(Snd::HasCaptureSource());
    CMicrophoneCapture cap(AudioObjects::kCapture, Snd::HashName("Play_MicCapture"));
    ASSERT_TRUE(cap.Start());
    EXPECT_NE(cap.GetPlayingId(), 0u);
    const std::vector<f32> out = Render(1024);
    // 300 Hz at 48000 has a period of 160 frames, which shares no factor with the step of 97, so
    // the checks fall on different phases. The mono input must reach both channels at full level.
    for (u32 i = 0; i < 1024; i += 97) {
        EXPECT_NEAR(out[2 * i], mic[i], 1e-6f) << i;
        EXPECT_NEAR(out[2 * i + 1], mic[i], 1e-6f) << i;
    }
    // The clock counts frames: one render of 1024 moves it by 1024.
    EXPECT_EQ(cap.GetClock(), 1024u);
    cap.Stop();
    EXPECT_EQ(CMicrophoneCaptureRegistry::Get()->GetUsed(), 0u);
    // This block is thrown away, so a tail of the stopped voice does not count against the silence
    // check.
    Render(1024);
    EXPECT_EQ(Peak(Render(1024)), 0.0f);
    // A start whose event the engine refuses leaves the registry as it was.
    CMicrophoneCapture bad(AudioObjects::kCapture, Snd::HashName("No_Such_Event"));
    EXPECT_FALSE(bad.Start());
    EXPECT_EQ(CMicrophoneCaptureRegistry::Get()->GetUsed(), 0u);
}

// A damaged float file on the microphone: its NaN, infinities and huge
// values reach neither the capture nor the mix; the rest comes through.
TEST_F(Capture, TheWavFeederGivesNoNanOrHugeSamples) {
    std::vector<f32> mic(4800);
    for (size_t i = 0; i < mic.size(); ++i) mic[i] = 0.3f * f32(std::sin(2 * M_PI * 300.0 * f64(i) / 48000));
    const size_t nan = 100, posInf = 200, negInf = 300, huge = 400;
    mic[nan] = std::nanf("");
    mic[posInf] = INFINITY;
    mic[negInf] = -INFINITY;
    mic[huge] = 1e30f;
    WriteMonoWav(File("bad_mic.wav"), 48000, mic);
    const std::string path = File("bad_mic.wav");
    Snd::SInitSettings s;
    s.pCaptureWav = path.c_str();
    StartAudio({{"capture.bnk", kCaptureBank}}, s);
    CMicrophoneCapture cap(AudioObjects::kCapture, Snd::HashName("Play_MicCapture"));
    ASSERT_TRUE(cap.Start());
    const std::vector<f32> out = Render(1024);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(std::isfinite(out[i])) << "frame " << i / 2;
    EXPECT_EQ(out[2 * nan], 0.0f);
    EXPECT_EQ(out[2 * posInf], 0.0f);
    EXPECT_EQ(out[2 * negInf], 0.0f);
    // The huge value is limited rather than dropped: it stays positive and ends at 8 or below,
    // while NaN and the infinities become 0.
    EXPECT_GT(out[2 * huge], 0.0f);
    EXPECT_LE(out[2 * huge], 8.0f);
    // The direct neighbours of damaged frames must come through exactly, so the cleaning works
    // sample by sample and does not silence a whole block.
    for (size_t i : {size_t(50), nan + 1, posInf - 1, huge + 1, size_t(1000)}) EXPECT_NEAR(out[2 * i], mic[i], 1e-6f) << i;
    cap.Stop();
}

// An onset needs a tenth of a second of quiet before it, at whatever rate
// the engine mixes (the capture's frames are the engine's): a loud burst,
// a gap, then a loud sample that starts an onset only after a long enough gap.
TEST_F(Capture, AnOnsetNeedsATenthOfASecondOfQuietAtTheEnginesRate) {
    struct Case {
        u32 rate;
        f64 gapSeconds;
        bool onset;
    };
    // No threshold fixed in frames could pass all cases: 0.06 s at 48000 Hz is 2880 frames and
    // must not count as quiet enough, while 0.15 s at 16000 Hz is only 2400 and must.
    const Case cases[] = {{48000, 0.15, true}, {48000, 0.06, false}, {16000, 0.15, true},
                          {16000, 0.06, false}, {96000, 0.15, true}, {96000, 0.06, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, gap " << c.gapSeconds << " s");
        Snd::SInitSettings s;
        s.uSampleRate = c.rate;
        StartAudio({{"capture.bnk", kCaptureBank}}, s);
        ASSERT_EQ(Snd::GetSampleRate(), c.rate);
        CLatencyCapture cap(AudioObjects::kLatency, Snd::HashName("Play_LatencyCapture"));
        // At 48000 Hz with a gap of 0.15 s the burst is 2400 frames and the gap 7200, so the
        // second burst starts at frame 9600.
        const u32 burst = c.rate / 20, gap = u32(c.gapSeconds * c.rate);
        std::vector<f32> block(size_t(burst) + gap + burst, 0.0f);
        std::fill(block.begin(), block.begin() + burst, 0.5f);
        std::fill(block.begin() + burst + gap, block.end(), 0.5f);
        cap.Push(block.data(), u32(block.size()), 0);
        EXPECT_EQ(cap.FirstOnsetFrom(0), 0u);  // the first burst follows the quiet before any sound
        // Searching from frame 1 skips the onset at 0, and the rest of that burst has no quiet
        // before it. All bits set means that no onset was found.
        EXPECT_EQ(cap.FirstOnsetFrom(1), c.onset ? u64(burst) + gap : ~u64(0));
        // Ends this round's engine so that the next StartAudio can start one at another rate.
        CGameAudio::Destroy();
    }
}

// Steps the engine while the analysis thread works.
f32 MeasureLatency() {
    AudioManager* m = AudioManager::Get();
    m->StartLatencyAnalysis();
    // A limit in real time makes a stuck analysis fail the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<f32> buf(512);
    while (!m->IsLatencyAnalysisFinished() && std::chrono::steady_clock::now() < deadline) {
        // 256 stereo frames fill the 512 floats. At 48000 Hz that is 5.3 ms of audio per 0.2 ms
        // pause, so the measurement can run well ahead of real time.
        Snd::RenderFrames(buf.data(), 256);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(m->IsLatencyAnalysisFinished());
    return m->GetMeasuredLatency();
}

TEST_F(Capture, LatencyAnalysisMeasuresALoopbackDelay) {
    for (i32 delay : {480, 2000}) {
        SCOPED_TRACE(delay);
        Snd::SInitSettings s;
        s.iLoopbackDelay = delay;
        StartAudio({{"capture.bnk", kCaptureBank}}, s);
        const f32 ms = MeasureLatency();
        // 480 frames are 10 ms and 2000 are about 41.67 ms; the result may be off by four frames,
        // about 0.083 ms.
        EXPECT_NEAR(ms, f32(delay) * 1000.0f / 48000.0f, 4 * 1000.0f / 48000.0f);
        CGameAudio::Destroy();
    }
}

// An audio manager whose analysis thread the system could not make: the
// analysis, which could have measured this loopback, finishes at once with
// no result instead of never.
TEST_F(Capture, LatencyWithoutItsAnalysisThreadFinishesWithNoResult) {
    Snd::SInitSettings s;
    s.iLoopbackDelay = 480;
    StartAudio({{"capture.bnk", kCaptureBank}}, s);
    // StartAudio has already made a manager, so it must go first; only then does Get build a new
    // one inside the scope where no thread can start.
    AudioManager::Destroy();
    {
        const CNoNewThreads noThreads;
        AudioManager::Get();
    }
    // Thread creation is allowed again here, so the negative result comes from how the manager was
    // built, not from a block still in force.
    EXPECT_LT(MeasureLatency(), 0.0f);
    // Drops the manager that has no analysis thread, so it cannot serve a later test.
    AudioManager::Destroy();
}

TEST_F(Capture, LatencyIsNegativeWithoutAMicrophone) {
    StartAudio({{"capture.bnk", kCaptureBank}});
    EXPECT_FALSE(Snd::HasCaptureSource());
    EXPECT_LT(MeasureLatency(), 0.0f);
}

}  // namespace
