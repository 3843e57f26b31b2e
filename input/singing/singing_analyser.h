#pragma once
// The singing analyser: microphone samples in, the held pitch, its note and
// stability, the level, the voicing state and rap detection out.
//
// The capture thread adds samples to a lock-free ring; frames of 2,048
// samples are analysed every 512 samples on the attached worker thread (or
// on the caller's thread when none is attached); the game thread's Update
// copies the newest result under a lock once per frame. Nothing allocates
// after construction.
#include "core/base/types.h"
#include "core/signal/fft.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "core/type/type_info.h"

#include <atomic>
#include <mutex>

class IAllocPool;

struct SPitchNote {
    f32 frequency = 0.0f;
    f32 noteValue = 0.0f;
    u32 noteNumber = 0;
    u32 noteClass = 255;
    u32 octave = 0;
    f32 deviation = 0.0f;
    f32 referenceLog = 6.086775f;
};

struct SSpectralPeak {
    u32 bin = 0;
    f32 frequency = 0.0f;
    f32 amplitude = 0.0f;
};

// Fills note from a frequency in Hz and returns it.
SPitchNote& FrequencyToNote(SPitchNote& note, f32 frequency);
// count samples of an exponential sine sweep from startHz to endHz.
void GenerateExponentialSweep(f32* output, u32 count, f32 startHz, f32 endHz, f32 sampleRate, f32 amplitude);

class CYinPitchEstimator {
public:
    static constexpr u32 kMaxCandidates = 32;

    explicit CYinPitchEstimator(IAllocPool* allocator = nullptr);
    virtual ~CYinPitchEstimator();
    CYinPitchEstimator(const CYinPitchEstimator&) = delete;
    CYinPitchEstimator& operator=(const CYinPitchEstimator&) = delete;

    void BuildWeights(f32 sampleRate);
    // spectrum: 1,025 interleaved bins of the frame.
    void Estimate(const f32* spectrum);

    FFTHandle m_fft = nullptr;
    f32 m_aPower[2048];
    f32 m_aAutocorrelation[2 * 1025];
    f32 m_aWeights[1025];
    f32 m_aDifference[1025];
    f32 m_fSampleRate = 0.0f;
    f32 m_aCandidateFrequency[kMaxCandidates];
    u32 m_uCandidateFrequencyCount = 0;
    f32 m_aCandidateConfidence[kMaxCandidates];
    u32 m_uCandidateConfidenceCount = 0;
};

struct SHistory {
    f32 values[10] = {};
    u32 count = 10;
    void Push(f32 v) {
        for (u32 i = 0; i + 1 < 10; ++i) values[i] = values[i + 1];
        values[9] = v;
    }
    f32 Newest() const { return values[9]; }
};

struct SAnalysisResult {
    f32 pitch = 0.0f;
    f32 stability = 0.0f;
    f32 rms = 0.0f;
    f32 peak = 0.0f;
    f32 zeroCrossingRate = 0.0f;
    f32 harmonicRichness = 0.0f;
    SSpectralPeak peaks[30];
    u32 peakCount = 0;
};

class CSingingAnalysisCore {
public:
    static constexpr u32 kFrame = 2048;
    static constexpr u32 kHop = 512;
    static constexpr u32 kBins = 1025;
    static constexpr u32 kRing = 4096;
    static constexpr u32 kMaxPeaks = 30;
    static constexpr u32 kMaxHarmonics = 64;

    explicit CSingingAnalysisCore(IAllocPool* allocator = nullptr);
    ~CSingingAnalysisCore();
    CSingingAnalysisCore(const CSingingAnalysisCore&) = delete;
    CSingingAnalysisCore& operator=(const CSingingAnalysisCore&) = delete;

    void Attach(CSignalThread* thread);
    void AddSamples(const f32* samples, u32 count, u32 sampleRate);
    // Every complete hop waiting in the ring.
    void PitchDetector();
    void Shutdown();

    // --- worker state
    FFTHandle m_fft = nullptr;
    f32 m_aWindow[kFrame];
    f32 m_aWindowed[kFrame];
    f32 m_aSquared[kFrame];
    f32 m_aSpectrum[2 * kBins];
    f32 m_aMagnitude[kBins];
    f32 m_fPeak = 0, m_fRms = 0, m_aQuarterRms[4] = {}, m_fMean = 0, m_fZeroCrossingRate = 0;
    f32 m_fMinimum = 1000.0f, m_fMaximum = -1000.0f;
    CYinPitchEstimator m_yin;
    struct SHarmonic {
        u32 bin;
        f32 frequency;
        f32 amplitude;
    } m_aHarmonics[kMaxHarmonics];
    u32 m_uHarmonicCount = 0;
    f32 m_fToleranceThreshold = 1.0f;
    f32 m_fPeakLevelThreshold = 0.0f;
    SSpectralPeak m_aFinderPeaks[kMaxPeaks];
    u32 m_uFinderPeakCount = 0;
    CSignalThread* m_pThread = nullptr;
    SSpectralPeak m_aNewestPeaks[kMaxPeaks];
    u32 m_uNewestPeakCount = 0;
    f32 m_fHarmonicRichness = 0.0f;

    // --- the ring: the capture thread writes, the worker reads
    u32 m_uRingCapacity = kRing;
    u64 m_uReadPosition = 0;
    u64 m_uWritePosition = 0;
    std::atomic<u32> m_uFill{0};
    f32 m_aRing[kRing];
    f32 m_aFrame[kFrame];
    std::atomic<u32> m_uHopCount{0};
    std::atomic<f32> m_fSampleRate{0.0f};
    f32 m_fBinWidth = 0.0f;
    // Samples that did not fit into the ring, since construction.
    std::atomic<u64> m_uDroppedSamples{0};

    SHistory m_validatedPitch, m_validatedConfidence, m_referencePitch;
    std::recursive_mutex m_lock;
    SAnalysisResult m_published;

private:
    void FrameMeasures();
    void Validate(f32 rawPitch, f32 rawConfidence, f32& pitch, f32& confidence) const;
    void FindPeaks(f32 f0);
    void FindHarmonics(f32 f0);
    f32 HarmonicRichness() const;
    void Stability(f32& reference, f32& score) const;
};

class CSingingAnalyser : public IObject {
    ENGINE_TYPE(CSingingAnalyser)
public:
    // A target for property writes that stands for the class (the
    // parameters are shared; accessors ignore the object).
    class CParamsTarget final : public IObject {
    public:
        const CTypeInfo* GetTypeInfo() const override { return &CSingingAnalyser::s_TypeInfo; }
    };

    explicit CSingingAnalyser(IAllocPool* allocator = nullptr, CSignalThread* thread = nullptr);
    ~CSingingAnalyser() override;
    CSingingAnalyser(const CSingingAnalyser&) = delete;
    CSingingAnalyser& operator=(const CSingingAnalyser&) = delete;

    void SetThread(CSignalThread* thread);
    void AddSamples(const f32* samples, u32 count, u32 sampleRate);
    void Update();

    u32 GetHopCount() const { return m_core.m_uHopCount.load(); }
    u64 GetDroppedSamples() const { return m_core.m_uDroppedSamples.load(); }
    CSingingAnalysisCore& Core() { return m_core; }

    f32 pitch = 0.0f;
    f32 stability = 0.0f;
    f32 rms = 0.0f;
    f32 peak = 0.0f;
    f32 zeroCrossingRate = 0.0f;
    f32 harmonicRichness = 0.0f;
    SSpectralPeak peaks[30];
    u32 peakCount = 0;
    f32 rmsDb = 0.0f;
    f32 peakDb = 0.0f;
    f32 richnessValue = 0.0f;
    u32 voicingState = 0xFFFFFFFFu;
    SPitchNote note;
    u8 rapDetected = 0;
    u8 tooLoud = 0;

private:
    CSingingAnalysisCore m_core;

public:
    f32 loudnessChangeAge = 0.0f;
    f32 frequencyChangeAge = 0.0f;
    f32 harmonicsAge = 0.0f;
    f32 previousRmsDb = 0.0f;
    f32 previousNotePitch = 0.0f;
    u32 lastHopCount = 0;
};
