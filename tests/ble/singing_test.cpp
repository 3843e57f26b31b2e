// The singing analyser on synthesised signals fed through WAV files, and
// its shared parameters through their declared properties.
#include "core/signal/fft.h"
#include "core/thread/thread.h"
#include "core/type/type_info.h"
#include "input/singing/microphone.h"
#include "input/singing/singing_analyser.h"
#include "input/singing/singing_params.h"
#include "tests/ble/ble_fixture.h"
#include "tests/support/decimal_comma_locale.h"

#include <cmath>
#include <memory>
#include <random>

namespace {
constexpr u32 kRate = 48000;
constexpr f32 kPi = 3.14159265358979f;

// The sample count is cut down to a whole number: 0.5 s at 48,000 Hz gives 24,000 samples. The RMS
// of the result is the amplitude divided by the square root of two, which the level checks rely
// on.
std::vector<f32> Sine(f32 hz, f32 seconds, f32 amplitude = 0.3f, u32 rate = kRate) {
    std::vector<f32> s(size_t(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = amplitude * std::sin(2 * kPi * hz * f32(i) / f32(rate));
    return s;
}

// A voice-like tone: a fundamental with many harmonics.
std::vector<f32> Rich(f32 hz, f32 seconds, f32 amplitude) {
    // Harmonic h has 1/h of the given amplitude, so the sum can peak well above that amplitude.
    // The twelfth harmonic of 220 Hz lies at 2,640 Hz, which matters to tests that move the
    // richness band.
    std::vector<f32> s(size_t(seconds * kRate), 0.0f);
    for (u32 h = 1; h <= 12; ++h)
        for (size_t i = 0; i < s.size(); ++i) s[i] += amplitude / f32(h) * std::sin(2 * kPi * hz * h * f32(i) / kRate);
    return s;
}

// The singing parameters are shared by the whole process, so they are reset both before and after
// each test; a value set in one test would otherwise change the analysis in the next.
class SingingTest : public ::testing::Test {
protected:
    void SetUp() override {
        SingingParams::Reset();
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/engine_sing_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        Platform::SetSystemLogMuted(true);
        Platform::SetSystemLogObserver(&BleTest::CLines::Observe, &m_lines);
    }
    void TearDown() override {
        // The observer holds a pointer to m_lines, so it must be removed before the fixture is
        // destroyed.
        Platform::SetSystemLogObserver(nullptr, nullptr);
        Platform::SetSystemLogMuted(false);
        SingingParams::Reset();
        std::string cmd = "rm -rf '" + m_dir + "'";
        (void)std::system(cmd.c_str());
    }
    // Writes the samples as a WAV file and feeds it in blocks of 512,
    // updating after every block as the game would once per frame.
    void Feed(CSingingAnalyser& a, const std::vector<f32>& samples, u32 rate = kRate,
              const std::function<void()>& afterUpdate = nullptr) {
        // Every call overwrites the same file, which is fine because it is read to the end before
        // Feed returns. A failed assertion in here leaves only Feed, not the test that called it.
        const std::string path = m_dir + "/in.wav";
        ASSERT_TRUE(WriteWavFile(path.c_str(), samples.data(), samples.size(), rate));
        CWavFeeder feeder;
        std::string error;
        ASSERT_TRUE(feeder.Open(path.c_str(), &error)) << error;
        EXPECT_EQ(feeder.SampleRate(), rate);
        // The callback runs after each update, so a test can catch a state that lasts for a single
        // block and is gone by the end of the signal.
        while (feeder.Feed(a, 512) > 0) {
            a.Update();
            if (afterUpdate) afterUpdate();
        }
    }
    // Reads a parameter the way an editor would, in the unit the property shows, which may differ
    // from the stored one. It returns a value, and gtest's ASSERT macros need a void function, so
    // a missing field is reported with EXPECT and -1 is returned.
    f32 Param(const char* name) {
        const CFieldDescriptor* f = FindField(name);
        EXPECT_NE(f, nullptr) << name;
        if (!f) return -1;
        CSingingAnalyser::CParamsTarget t;
        // GetValue fills whatever it is pointed at, so the variable must match the field's kind.
        // Reading an integer field into a float would give its bit pattern instead of its number.
        if (f->GetKind() == kFieldUInt32) {
            u32 v = 0;
            static_cast<const CValueField*>(f)->GetValue(&t, &v);
            return f32(v);
        }
        f32 v = 0;
        static_cast<const CValueField*>(f)->GetValue(&t, &v);
        return v;
    }
    // Writes in the property's shown unit. The change reaches every analyser, since the values are
    // shared, and lasts until the next Reset. Integer fields drop any fraction.
    void SetParam(const char* name, f32 value) {
        const CFieldDescriptor* f = FindField(name);
        ASSERT_NE(f, nullptr) << name;
        CSingingAnalyser::CParamsTarget t;
        if (f->GetKind() == kFieldUInt32) {
            const u32 v = u32(value);
            static_cast<const CValueField*>(f)->SetValue(&t, &v);
        } else {
            static_cast<const CValueField*>(f)->SetValue(&t, &value);
        }
    }
    // Looks the field up by its exact display name, including case and spaces. Null means that
    // either the type is not registered or it has no such field.
    static const CFieldDescriptor* FindField(const char* name) {
        const CTypeInfo* type = TypeRegistry::Find(HashName("CSingingAnalyser"));
        if (!type) return nullptr;
        const FieldList& fields = type->Fields();
        for (u32 i = 0; i < fields.Count(); ++i)
            if (std::strcmp(fields[i]->Name(), name) == 0) return fields[i];
        return nullptr;
    }

    std::string m_dir;
    BleTest::CLines m_lines;
};
}  // namespace

TEST(SingingNotes, FrequencyToNoteByTable) {
    // The note number is 69 + 12 * log2(hz / 440), rounded, and the deviation is what rounding
    // removed: 452 Hz gives 69.466, so note 69 and 0.466. Octave and class are the number divided
    // by 12 and the remainder, so 89 gives 7 and 5. 8 Hz works out at about -0.38, below note 0,
    // and is reported like 0 Hz: class 255, no note.
    struct {
        f32 hz;
        u32 number, cls, octave;
        f32 deviation;
    } cases[] = {
        {440.0f, 69, 9, 5, 0.0f},       {0.0f, 0, 255, 0, 0.0f},      {261.6256f, 60, 0, 5, 0.0f},
        {110.0f, 45, 9, 3, 0.0f},       {452.0f, 69, 9, 5, 0.466f},  {428.0f, 69, 9, 5, -0.479f},
        {8.0f, 0, 255, 0, 0.0f},        {16.3516f, 12, 0, 1, 0.0f},   {1396.913f, 89, 5, 7, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        SPitchNote n;
        FrequencyToNote(n, c.hz);
        EXPECT_EQ(n.frequency, c.hz);
        EXPECT_EQ(n.noteNumber, c.number);
        EXPECT_EQ(n.noteClass, c.cls);
        EXPECT_EQ(n.octave, c.octave);
        EXPECT_NEAR(n.deviation, c.deviation, 0.01f);
        // This is the natural logarithm of 440, and it is filled in even when the frequency has no
        // note.
        EXPECT_FLOAT_EQ(n.referenceLog, 6.086775f);
        // The note value is not allowed to go negative, which the 8 Hz case would otherwise cause.
        EXPECT_GE(n.noteValue, 0.0f);
    }
    SPitchNote n;
    EXPECT_NEAR(FrequencyToNote(n, 440.0f).noteValue, 69.0f, 0.0001f);
}

TEST(SingingNotes, ExponentialSweepRisesFromStartToEnd) {
    // Filled with 7, a value outside the sweep's range, so that any write by the zero-length call
    // shows.
    std::vector<f32> out(48000, 7.0f);
    GenerateExponentialSweep(out.data(), 0, 100, 1000, 48000, 0.5f);
    EXPECT_EQ(out[0], 7.0f);  // nothing written for no samples
    GenerateExponentialSweep(out.data(), u32(out.size()), 100, 1000, 48000, 0.5f);
    // Counts sign changes between neighbours; starting at from + 1 keeps the comparison inside the
    // range.
    auto crossings = [&](size_t from, size_t to) {
        u32 n = 0;
        for (size_t i = from + 1; i < to; ++i) n += (out[i - 1] < 0) != (out[i] < 0);
        return n;
    };
    // Crossings over 0.1 s near each end: twice the frequency there.
    EXPECT_NEAR(crossings(0, 4800) / 0.2, 112, 15);
    // The sweep follows 100 * 10^t over its one second. Its mean over the last 0.1 s is about 893
    // Hz and over the first about 112 Hz, not the end values themselves, which is why the expected
    // figures sit inside the range.
    EXPECT_NEAR(crossings(43200, 48000) / 0.2, 900, 60);
    for (f32 v : out) EXPECT_LE(std::fabs(v), 0.5f + 1e-6f);
}

TEST(SingingFft, SizeIsExactAndTheTransformIsThePlainDft) {
    // Covers each power of two from 2 to 65,536. A handle is created and destroyed per size, so
    // none is reused.
    for (u32 log2 = 1; log2 <= 16; ++log2) {
        FFTHandle h = nullptr;
        FFTCreate(&h, nullptr, 1u << log2);
        EXPECT_EQ(FFTLog2Size(h), log2);
        EXPECT_EQ(FFTHalfSize(h), 1u << (log2 - 1));
        FFTDestroy(&h);
    }
    const u32 n = 2048;
    // A real input of n samples gives n/2 + 1 complex bins, stored as pairs: 1,025 pairs, or n + 2
    // floats, for 2,048 samples.
    std::vector<f32> x(n), out(n + 2);
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> d(-1, 1);
    for (f32& v : x) v = d(rng);
    FFTHandle h = nullptr;
    FFTCreate(&h, nullptr, n);
    FFTForward(h, x.data(), out.data());
    FFTDestroy(&h);
    // The bins include both ends. For real input, bins 0 and 1,024 have no imaginary part, so zero
    // is expected there and not the rounding residue of the slow sum.
    for (u32 k : {0u, 1u, 37u, 512u, 1023u, 1024u}) {
        double re = 0, im = 0;
        for (u32 i = 0; i < n; ++i) {
            // The product starts with a double, so k * i is never formed as a 32-bit integer.
            re += x[i] * std::cos(2 * M_PI * k * i / n);
            // Subtracting fixes the sign convention: the forward transform uses the negative
            // exponent.
            im -= x[i] * std::sin(2 * M_PI * k * i / n);
        }
        EXPECT_NEAR(out[2 * k], re, 1e-2) << k;
        EXPECT_NEAR(out[2 * k + 1], (k == 0 || k == 1024) ? 0.0 : im, 1e-2) << k;
    }
}

TEST_F(SingingTest, SineGivesItsNote) {
    struct {
        f32 hz;
        u32 number, cls, octave;
    } cases[] = {
        {196.0f, 55, 7, 4}, {261.6256f, 60, 0, 5},
        {440.0f, 69, 9, 5}, {659.2551f, 76, 4, 6}, {1046.502f, 84, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        auto a = std::make_unique<CSingingAnalyser>();
        Feed(*a, Sine(c.hz, 0.5f));
        // State 2 means a pitched voice; the silence and noise test shows 0 for silence and 1 for
        // sound without a pitch.
        EXPECT_EQ(a->voicingState, 2u);
        // Two per cent is about a third of a semitone, which fits the 0.3 allowed for the
        // deviation below.
        EXPECT_NEAR(a->pitch, c.hz, c.hz * 0.02f);
        EXPECT_GT(a->stability, 0.5f);
        EXPECT_EQ(a->note.noteNumber, c.number);
        EXPECT_EQ(a->note.noteClass, c.cls);
        EXPECT_EQ(a->note.octave, c.octave);
        EXPECT_NEAR(a->note.deviation, 0.0f, 0.3f);
        EXPECT_NEAR(a->rms, 0.3f / std::sqrt(2.0f), 0.01f);
        EXPECT_NEAR(a->peak, 0.3f, 0.01f);
        // An amplitude of 0.3 has an RMS of about 0.212, or roughly -13.5 dB.
        EXPECT_NEAR(a->rmsDb, 20 * std::log10(0.3f / std::sqrt(2.0f)), 0.2f);
        EXPECT_FALSE(a->tooLoud);
    }
}

TEST_F(SingingTest, SilenceAndNoiseAreNotVoiced) {
    auto a = std::make_unique<CSingingAnalyser>();
    EXPECT_EQ(a->voicingState, 0xFFFFFFFFu);  // nothing known before the first update
    EXPECT_EQ(a->note.noteClass, 255u);
    EXPECT_FLOAT_EQ(a->harmonicsAge, 0.333f);
    EXPECT_FLOAT_EQ(a->loudnessChangeAge, 0.333f);
    a->Update();  // before any sample: silence
    EXPECT_EQ(a->voicingState, 0u);
    EXPECT_EQ(a->note.noteClass, 255u);
    // Silence has no finite level in decibels, so -100 stands in for it.
    EXPECT_EQ(a->rmsDb, -100.0f);

    Feed(*a, std::vector<f32>(24000, 0.0f));
    EXPECT_EQ(a->voicingState, 0u);
    EXPECT_EQ(a->pitch, 0.0f);
    EXPECT_EQ(a->rmsDb, -100.0f);
    EXPECT_EQ(a->peakDb, -100.0f);

    std::mt19937 rng(3);
    std::uniform_real_distribution<f32> d(-0.5f, 0.5f);
    std::vector<f32> noise(24000);
    for (f32& v : noise) v = d(rng);
    // A new analyser, so that the silence fed to the first one cannot influence the result.
    auto b = std::make_unique<CSingingAnalyser>();
    std::vector<u32> states;
    // Each state is kept because a single block wrongly taken for a voice would not show in the
    // final one.
    Feed(*b, noise, kRate, [&] { states.push_back(b->voicingState); });
    EXPECT_EQ(b->voicingState, 1u);  // loud, unpitched, many crossings
    EXPECT_EQ(std::count(states.begin(), states.end(), 2u), 0);
    EXPECT_EQ(b->pitch, 0.0f);
    EXPECT_GT(b->zeroCrossingRate, 0.3f);
}

TEST_F(SingingTest, ZeroCrossingLimitIsPerSecond) {
    // A 1,400 Hz tone crosses 2,800 times a second: allowed by 12,000 and
    // refused by 2,000.
    auto a = std::make_unique<CSingingAnalyser>();
    Feed(*a, Sine(1300.0f, 0.3f));
    EXPECT_EQ(a->voicingState, 2u);
    // The limit is compared with crossings per second: 1,300 Hz crosses about 2,600 times, which
    // is over 2,000. The new value must be set before the second signal is fed.
    SetParam("Max Zero Crossings Per Second", 2000.0f);
    auto b = std::make_unique<CSingingAnalyser>();
    Feed(*b, Sine(1300.0f, 0.3f));
    EXPECT_NE(b->voicingState, 2u);
    // The pitch is already refused inside the core, before anything is published.
    EXPECT_EQ(b->Core().m_validatedPitch.Newest(), 0.0f);
}

TEST_F(SingingTest, RhythmicSpeechTriggersRapAndPitchJumpsAloneDoNot) {
    // Syllables: a rich voice switching between loud and soft every 80 ms.
    std::vector<f32> speech;
    for (int i = 0; i < 10; ++i) {
        // Each syllable is 3,840 samples long, and the level changes eightfold between neighbours,
        // about 18 dB. Both pitch and loudness therefore move at every boundary.
        auto syl = Rich(i % 2 ? 180.0f : 240.0f, 0.08f, i % 2 ? 0.05f : 0.4f);
        speech.insert(speech.end(), syl.begin(), syl.end());
    }
    auto a = std::make_unique<CSingingAnalyser>();
    EXPECT_FALSE(a->rapDetected);
    bool rap = false;
    // The flag may come and go with the rhythm, so it is collected over all updates.
    Feed(*a, speech, kRate, [&] { rap = rap || a->rapDetected; });
    EXPECT_TRUE(rap);

    // Pure tones jumping by a fifth: few spectral peaks, never rap.
    std::vector<f32> jumps;
    for (int i = 0; i < 10; ++i) {
        auto t = Sine(i % 2 ? 220.0f : 330.0f, 0.1f);
        jumps.insert(jumps.end(), t.begin(), t.end());
    }
    auto b = std::make_unique<CSingingAnalyser>();
    bool jumped = false, bRap = false;
    f32 last = 0;
    Feed(*b, jumps, kRate, [&] {
        // The jump is 110 Hz, just over the limit of 100. Blocks without a note leave the last
        // frequency in place, so a gap between two tones does not hide the jump.
        if (last > 0 && b->note.frequency > 0 && std::fabs(b->note.frequency - last) > 100) jumped = true;
        if (b->note.frequency > 0) last = b->note.frequency;
        bRap = bRap || b->rapDetected;
    });
    // Without this check the next one would prove little: it shows that the analyser did follow
    // the jumps and still saw no rap.
    EXPECT_TRUE(jumped);
    EXPECT_FALSE(bRap);
}

TEST_F(SingingTest, RingTakesWhatFitsAndCountsTheRest) {
    auto a = std::make_unique<CSingingAnalyser>();
    // No worker and a stalled reader: fill the ring without completing a
    // frame by keeping the analysis from running (a block below a frame).
    std::vector<f32> block(5000, 0.1f);
    // Adding through the core only stores the samples, while the analyser's own AddSamples also
    // runs the analysis when there is no worker.
    CSingingAnalysisCore& core = a->Core();
    core.AddSamples(block.data(), 2000, kRate);
    EXPECT_EQ(core.m_uFill.load(), 2000u);
    EXPECT_EQ(a->GetHopCount(), 0u);
    // 5,000 more: 2,096 fit; the analysis then runs the hops it can.
    a->AddSamples(block.data(), 5000, kRate);
    EXPECT_EQ(a->GetDroppedSamples(), 2904u);
    EXPECT_TRUE(m_lines.Has("CSingingAnalyser : ring full, 2904 of 5000 samples dropped (2904 in all)"));
    // The ring holds 4,096 samples: 2,000 were there, 2,096 fit and 2,904 are lost. The position
    // reads 4,096 and not 0, so it is not wrapped at the ring's size.
    EXPECT_EQ(core.m_uWritePosition, 4096u);
    EXPECT_EQ(a->GetHopCount(), 5u);  // (4096 - 2048) / 512 + 1
    // Five hops use up 5 * 512 samples and leave 1,536. The overlap of the next frame stays in the
    // ring, so the fill does not return to zero.
    EXPECT_LT(core.m_uFill.load(), 2048u);

    // Blocks of 512: the first hop at 2,048 samples, then one per block.
    auto b = std::make_unique<CSingingAnalyser>();
    std::vector<u32> hops;
    for (int i = 0; i < 8; ++i) {
        b->AddSamples(block.data(), 512, kRate);
        hops.push_back(b->GetHopCount());
    }
    // The fourth block brings the total to 2,048, the first full frame; from then on each block
    // completes one hop.
    EXPECT_EQ(hops, (std::vector<u32>{0, 0, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(b->GetDroppedSamples(), 0u);
    // Null or empty blocks add nothing but still set the rate.
    b->AddSamples(nullptr, 512, 44100);
    EXPECT_EQ(b->Core().m_fSampleRate.load(), 44100.0f);
    // The null block claims 512 samples, enough for another hop, so an unchanged count shows that
    // nothing was added.
    EXPECT_EQ(b->GetHopCount(), 5u);
}

TEST_F(SingingTest, ValidationRejectsASilentQuarter) {
    for (bool silentQuarter : {false, true}) {
        SCOPED_TRACE(silentQuarter);
        auto a = std::make_unique<CSingingAnalyser>();
        // Exactly one frame, so a single pitch decision is examined. Sine truncates its length,
        // and the assertion on the hop count would reveal a frame that came out one sample short.
        auto tone = Sine(300.0f, 2048.0f / kRate);
        // Samples 1,536 to 2,047 are the last of four quarters of 512. The other three still carry
        // the tone, so the pitch could be measured but must not be accepted.
        if (silentQuarter) std::fill(tone.begin() + 1536, tone.end(), 0.0f);
        a->AddSamples(tone.data(), u32(tone.size()), kRate);
        ASSERT_EQ(a->GetHopCount(), 1u);
        if (silentQuarter)
            EXPECT_EQ(a->Core().m_validatedPitch.Newest(), 0.0f);
        else
            EXPECT_NEAR(a->Core().m_validatedPitch.Newest(), 300.0f, 3.0f);
    }
}

TEST_F(SingingTest, OctaveErrorsAreCorrectedAgainstTheReference) {
    struct {
        f32 reference, tone, expected;
    } cases[] = {
        {200.0f, 410.0f, 205.0f},  // twice the reference, within 10 %: halved
        {400.0f, 205.0f, 410.0f},  // half of it, within 5 %: doubled
        {400.0f, 300.0f, 300.0f},  // neither: kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tone);
        auto a = std::make_unique<CSingingAnalyser>();
        // The reference has to be pushed before the samples, because the only hop runs inside
        // AddSamples. For a tone of 410 Hz against 200 Hz, twice the reference is 400, so 205 is
        // stored; 300 Hz is near neither double nor half of 400 and stays.
        a->Core().m_referencePitch.Push(c.reference);
        auto tone = Sine(c.tone, 2048.0f / kRate);
        a->AddSamples(tone.data(), u32(tone.size()), kRate);
        EXPECT_NEAR(a->Core().m_validatedPitch.Newest(), c.expected, c.expected * 0.025f);
    }
}

TEST_F(SingingTest, ParametersReadAndWriteThroughTheirProperties) {
    const CTypeInfo* type = TypeRegistry::Find(HashName("CSingingAnalyser"));
    ASSERT_NE(type, nullptr);
    // The count and the first and last names pin down the field list, so adding, removing or
    // moving a field at either end has to be reflected here.
    ASSERT_EQ(type->Fields().Count(), 27u);
    EXPECT_STREQ(type->Fields()[0]->Name(), "Max Harmonic Richness Frequency Range");
    EXPECT_STREQ(type->Fields()[26]->Name(), "Silence Ratio Threshold");
    struct {
        const char* name;
        f32 shown;
        u32 kind;
    } cases[] = {
        {"Max Frequency Margin", 90.0f, kFieldFloat},     {"Tolerance Threshold", 10.0f, kFieldFloat},
        {"Allowed Frequency Delta", 30.0f, kFieldFloat},  {"Halvings Frequency Tolerance", 5.0f, kFieldFloat},
        {"Harmonic Richness Freq Start", 0.0f, kFieldFloat}, {"Rap Min Harmonics", 5.0f, kFieldUInt32},
        {"Stable Trend Size", 5.0f, kFieldUInt32},        {"Noise Floor RMS", 0.0316228f, kFieldFloat},
        {"Harmonic Richness Highest RMS level", 0.7943282f, kFieldFloat},
        {"Peak Level Threshold", 0.00316228f, kFieldFloat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance scales with the value, so a shown value of 0 must match exactly.
        EXPECT_NEAR(Param(c.name), c.shown, c.shown * 1e-5f);
        EXPECT_EQ(FindField(c.name)->GetKind(), c.kind);
    }
    SetParam("Max Frequency Margin", 80.0f);
    // This property shows a percentage while the stored value is a fraction: 80 becomes 0.8, and
    // reading it back gives 80 again.
    EXPECT_FLOAT_EQ(SingingParams::Get().maxFrequencyMargin, 0.8f);
    EXPECT_FLOAT_EQ(Param("Max Frequency Margin"), 80.0f);
    // Created by name through the registry: analyses on the feeding thread.
    std::unique_ptr<IObject> made(TypeRegistry::Create("CSingingAnalyser"));
    ASSERT_NE(made, nullptr);
    auto* a = dynamic_cast<CSingingAnalyser*>(made.get());
    ASSERT_NE(a, nullptr);
    auto tone = Sine(440.0f, 0.1f);
    a->AddSamples(tone.data(), u32(tone.size()), kRate);
    // No worker thread was given, so the hops are complete as soon as AddSamples returns.
    EXPECT_GT(a->GetHopCount(), 0u);
}

TEST_F(SingingTest, StableTrendSizeZeroPublishesNothing) {
    // With a trend of no length, no pitch can count as stable, so pitch and stability must stay at
    // zero in every update, even for a clean tone.
    SetParam("Stable Trend Size", 0);
    auto a = std::make_unique<CSingingAnalyser>();
    bool any = false;
    Feed(*a, Sine(440.0f, 0.3f), kRate, [&] { any = any || a->pitch != 0 || a->stability != 0; });
    EXPECT_FALSE(any);
    EXPECT_NE(a->voicingState, 2u);
}

TEST_F(SingingTest, ToleranceOfOneHundredSearchesPeaksWithoutAPitch) {
    // Noise has no pitch: peaks appear only when the harmonic test is off.
    std::mt19937 rng(5);
    std::uniform_real_distribution<f32> d(-0.5f, 0.5f);
    std::vector<f32> noise(4096);
    for (f32& v : noise) v = d(rng);
    // The same noise is used for both values, so only the tolerance can explain the difference in
    // the peak count.
    for (f32 tolerance : {10.0f, 100.0f}) {
        SCOPED_TRACE(tolerance);
        SetParam("Tolerance Threshold", tolerance);
        auto a = std::make_unique<CSingingAnalyser>();
        a->AddSamples(noise.data(), 4096, kRate);
        a->Update();
        if (tolerance == 100.0f)
            EXPECT_GT(a->peakCount, 5u);
        else
            EXPECT_EQ(a->peakCount, 0u);
    }
}

TEST_F(SingingTest, ParameterFileSetsValuesAndReportsWhatItSkips) {
    const std::string text =
        "<Params><Class Type=\"CSingingAnalyser\">"
        "<Property Name=\"Max Frequency Margin\">80</Property>"
        "<Property Name=\"Stable Trend Size\">3</Property>"
        "<Property Name=\"Rap Min dB\">-10</Property>"
        "<Property Name=\"Noise Floor RMS\">loud</Property>"
        "</Class><Class Type=\"Other\"/></Params>";
    std::string error;
    // The result is not the number of values set: two are set here and one in the locale test
    // below, yet both return 1. Problems do not stop the load; each is added to the error text and
    // the remaining properties are still applied.
    EXPECT_EQ(SingingParams::LoadText(text.data(), text.size(), &error), 1);
    EXPECT_FLOAT_EQ(SingingParams::Get().maxFrequencyMargin, 0.8f);
    EXPECT_EQ(SingingParams::Get().stableTrendSize, 3u);
    EXPECT_NEAR(SingingParams::Get().noiseFloorRms, 0.0316228f, 1e-6f);  // untouched
    EXPECT_NE(error.find("unknown singing parameter \"Rap Min dB\""), std::string::npos) << error;
    EXPECT_NE(error.find("class \"Other\" is not the singing analyser"), std::string::npos) << error;
    EXPECT_NE(error.find("bad value \"loud\" for singing parameter \"Noise Floor RMS\""), std::string::npos) << error;

    error.clear();
    // Text that is not XML is the one case here that gives -1.
    EXPECT_EQ(SingingParams::LoadText("<a><b", 5, &error), -1);
    EXPECT_NE(error.find("not XML"), std::string::npos);
    EXPECT_FALSE(SingingParams::LoadFile((m_dir + "/missing.xml").c_str(), &error));
}

// The parameter file writes a full stop whatever the user's locale says.
TEST_F(SingingTest, ParameterFileReadsAFullStopUnderADecimalCommaLocale) {
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    // The value needs a fraction to be telling: a parser that followed the locale would stop at
    // the full stop and read 12, giving 0.12 and not 0.125.
    const std::string text =
        "<Params><Class Type=\"CSingingAnalyser\">"
        "<Property Name=\"Max Frequency Margin\">12.5</Property>"
        "</Class></Params>";
    std::string error;
    EXPECT_EQ(SingingParams::LoadText(text.data(), text.size(), &error), 1) << error;
    EXPECT_FLOAT_EQ(SingingParams::Get().maxFrequencyMargin, 0.125f);
    EXPECT_TRUE(error.empty()) << error;
}

TEST_F(SingingTest, WorkerThreadAnalysesWhatTheCaptureAdds) {
    // Declared before the analyser, so it outlives it; the analyser uses the thread until it is
    // destroyed.
    CSignalThread thread("VocalAnalyserThread");
    thread.Start();
    auto a = std::make_unique<CSingingAnalyser>(nullptr, &thread);
    auto tone = Sine(330.0f, 0.5f);
    // Only whole blocks are added, so the last 448 of the 24,000 samples are left out.
    for (size_t i = 0; i + 512 <= tone.size(); i += 512) {
        a->AddSamples(tone.data() + i, 512, kRate);
        // The capture thread never waits for the worker; give it the time a
        // real capture period would.
        for (int spin = 0; spin < 1000 && a->Core().m_uFill.load() >= 2048; ++spin) Thread::SleepUs(100);
    }
    // A fill below 2,048 means that no full frame is left to analyse. The number of spins is
    // bounded, so a stuck worker makes the checks fail instead of hanging the test.
    for (int spin = 0; spin < 1000 && a->Core().m_uFill.load() >= 2048; ++spin) Thread::SleepUs(100);
    a->Update();
    EXPECT_EQ(a->voicingState, 2u);
    EXPECT_EQ(a->note.noteNumber, 64u);
    // The waiting above keeps the ring from filling up, so a drop would mean that the worker fell
    // behind.
    EXPECT_EQ(a->GetDroppedSamples(), 0u);
    a.reset();  // shuts the worker down first
    // The thread may have returned from its run function without being marked finished yet, so
    // either state is accepted.
    EXPECT_TRUE(thread.IsFinished() || thread.GetState() >= CThread::STATE_RUN_RETURNED);
}

TEST_F(SingingTest, HarmonicRichnessOnlyCountsHarmonicsInItsBand) {
    for (f32 start : {0.0f, 20000.0f}) {
        SCOPED_TRACE(start);
        // The highest harmonic of this voice is at 2,640 Hz. A band starting at 20,000 Hz holds
        // none of them, so richness must be exactly zero although the voice itself is still
        // recognised.
        SetParam("Harmonic Richness Freq Start", start);
        auto a = std::make_unique<CSingingAnalyser>();
        Feed(*a, Rich(220.0f, 0.3f, 0.2f));
        EXPECT_EQ(a->voicingState, 2u);
        if (start == 0.0f)
            EXPECT_GT(a->harmonicRichness, 0.0f);
        else
            EXPECT_EQ(a->harmonicRichness, 0.0f);
        EXPECT_EQ(a->richnessValue, a->harmonicRichness);
    }
    // Too loud: the flag is set and the richness value dropped.
    auto c = std::make_unique<CSingingAnalyser>();
    // Set after the analyser was created, which works because the values are shared and not fixed
    // at construction. A full-scale sine has an RMS of about 0.71, above the 0.5 set here.
    SetParam("Harmonic Richness Highest RMS level", 0.5f);
    Feed(*c, Sine(220.0f, 0.3f, 1.0f));
    EXPECT_TRUE(c->tooLoud);
    EXPECT_EQ(c->richnessValue, 0.0f);
}

TEST_F(SingingTest, SdlCaptureFeedsTheAnalyserWhenADeviceExists) {
    // SDL's dummy driver offers one capture device that records silence in
    // real time: enough to see blocks arrive on SDL's own thread.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(CSdlMicrophone::DeviceExists());
    // Declared before the microphone, so that the microphone, which feeds it from another thread,
    // is destroyed first.
    auto a = std::make_unique<CSingingAnalyser>();
    CSdlMicrophone mic;
    std::string error;
    ASSERT_TRUE(mic.Open(*a, &error)) << error;
    // Waits up to about three seconds for two hops, which take 2,048 + 512 samples; the blocks
    // arrive in real time, so there is no fixed moment to check.
    for (int i = 0; i < 300 && a->GetHopCount() < 2; ++i) Thread::SleepMs(10);
    // Closed before the results are read, so that the capture thread is no longer adding blocks
    // during the update.
    mic.Close();
    EXPECT_GE(a->GetHopCount(), 2u);
    a->Update();
    EXPECT_EQ(a->voicingState, 0u);
    EXPECT_FALSE(mic.IsOpen());
}
