/*
 * Turns a stream of mono samples into a held pitch, its note, level measures, a voicing state and
 * a rap flag. AddSamples copies into a ring; when a full frame waits, PitchDetector runs on the
 * worker or inline, measures overlapping frames, picks a pitch by autocorrelation, checks it
 * against limits and recent history, and publishes a result under m_lock. Update copies that
 * result at its own pace and derives decibels, note and event ages from it. The two sides of the
 * ring meet in the atomic m_uFill, and the pitch histories make a hop depend on earlier ones.
 */
#include "input/singing/singing_analyser.h"

#include "core/signal/vector_ops.h"
#include "input/singing/singing_params.h"
#include "platform/system_log.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {
constexpr f32 kTwoPi = 6.28318530717958647f;

// The weighting curve: frequency (Hz) and gain (dB).
const f32 kWeightTable[34][2] = {
    {0, -75.8f},     {20, -70.1f},    {25, -60.8f},   {31.5f, -52.1f}, {40, -44.2f},    {50, -37.5f},  {63, -31.3f},
    {80, -25.6f},    {100, -20.9f},   {125, -16.5f},  {160, -12.6f},   {200, -9.6f},    {250, -7.0f},  {315, -4.7f},
    {400, -3.0f},    {500, -1.8f},    {630, -0.8f},   {800, -0.2f},    {1000, 0.0f},    {1250, 0.5f},  {1600, 1.6f},
    {2000, 3.2f},    {2500, 5.4f},    {3150, 7.8f},   {4000, 8.1f},    {5000, 5.3f},    {6300, -2.4f}, {8000, -11.1f},
    {9000, -12.8f},  {10000, -12.2f}, {12500, -7.4f}, {15000, -17.8f}, {20000, -17.8f}, {25100, -17.8f},
};

// The cut-off meets the formula exactly, as 0.00001 is -100 dB. It also keeps zero and the
// negative amplitudes left by baseline removal away from the logarithm.
f32 Db(f32 v) { return v < 0.00001f ? -100.0f : 20.0f * std::log10(v); }

// Parabolic interpolation around b; false when b is no local maximum.
bool Interpolate(f32 a, f32 b, f32 c, f32& delta, f32& amplitude) {
    // Fits a parabola through three neighbouring bins; delta is the offset of its top from the
    // middle one. For 1, 3, 2 the denominator is -3, delta is 0.167 and the amplitude 3.042. Three
    // points on a straight line give a denominator of 0, and then delta stays 0.
    const f32 denom = a - 2.0f * b + c;
    delta = denom != 0.0f ? 0.5f * (a - c) / denom : 0.0f;
    amplitude = b - 0.25f * (a - c) * delta;
    return true;
}
}  // namespace

// ---------------------------------------------------------------- notes

SPitchNote& FrequencyToNote(SPitchNote& note, f32 f) {
    note.frequency = f;
    // The natural logarithm of 440, so 440 Hz becomes note 69 and twelve steps make an octave. 450
    // Hz gives about 69.39: number 69, class 9, octave 5, deviation 0.39.
    note.referenceLog = 6.086775f;
    // A frequency of 0 or less becomes a hugely negative logarithm, which the clamp below turns
    // into note 0 with class 255, meaning no note.
    const f32 logF = f > 0.0f ? std::log(f) : -FLT_MAX;
    const f32 x = logF - note.referenceLog;
    const f32 value = 12.0f * x / 0.6931472f + 69.0f;
    note.noteValue = value > 0.0f ? value : 0.0f;
    note.noteNumber = u32(std::floor(note.noteValue + 0.5f));
    note.noteClass = note.noteNumber == 0 ? 255u : note.noteNumber % 12;
    note.octave = note.noteNumber / 12;
    note.deviation = note.noteValue - f32(note.noteNumber);
    return note;
}

void GenerateExponentialSweep(f32* output, u32 n, f32 f1, f32 f2, f32 rate, f32 amplitude) {
    if (n == 0 || !output) return;
    const f32 T = f32(n) / rate;
    const f32 ratio = f2 / f1;
    const f32 R = ratio > 0.0f ? std::log(ratio) : -FLT_MAX;
    // Scales the phase so that its derivative, the momentary frequency, is f1 * exp(R * t / T). A
    // sweep from 100 to 400 Hz therefore passes 200 Hz at half time, spending equal time on each
    // octave.
    const f32 K = kTwoPi * f1 * T / R;
    for (u32 i = 0; i < n; ++i) {
        const f32 t = T * f32(i) / f32(n);
        const f32 e = R * t / T;
        const f32 term = e == -FLT_MAX ? 0.0f : std::exp(e);
        output[i] = amplitude * std::sin(K * term);
    }
}

// ------------------------------------------------------------------ YIN

CYinPitchEstimator::CYinPitchEstimator(IAllocPool* allocator) {
    FFTCreate(&m_fft, allocator, 2048);
    std::memset(m_aPower, 0, sizeof(m_aPower));
    std::memset(m_aAutocorrelation, 0, sizeof(m_aAutocorrelation));
    for (f32& w : m_aWeights) w = 0.0f;
    for (f32& d : m_aDifference) d = 0.0f;
    m_aDifference[0] = 1.0f;
}

CYinPitchEstimator::~CYinPitchEstimator() {
    FFTDestroy(&m_fft);
    m_uCandidateFrequencyCount = m_uCandidateConfidenceCount = 0;
}

// Must run before Estimate for a given sample rate, since it sets both the bin weights and the
// rate that turns lags into frequencies. The table index only moves forward because the bin
// frequencies rise with k.
void CYinPitchEstimator::BuildWeights(f32 sampleRate) {
    m_fSampleRate = sampleRate;
    u32 point = 0;
    for (u32 k = 0; k < 1025; ++k) {
        const f32 f = f32(k) * sampleRate / 2048.0f;
        while (point < 33 && kWeightTable[point][0] < f) ++point;
        f32 gain;
        if (kWeightTable[point][0] < f) {
            gain = kWeightTable[33][1];  // beyond the table: its last value
        } else if (point == 0) {
            gain = kWeightTable[0][1];
        } else {
            const f32 f0 = kWeightTable[point - 1][0], f1 = kWeightTable[point][0];
            const f32 g0 = kWeightTable[point - 1][1], g1 = kWeightTable[point][1];
            // Linear in Hz between two table rows. At 48 kHz bin 1 lies at 23.44 Hz, between 20 Hz
            // (-70.1) and 25 Hz (-60.8), and gets about -63.7 dB.
            gain = (f1 - f0) < 0.00001f ? g0 : g0 + (g1 - g0) * (f - f0) / (f1 - f0);
        }
        m_aWeights[k] = std::pow(10.0f, gain * 0.05f);
    }
}

// Finds pitch candidates in the manner of YIN, but from the spectrum: the transform of a power
// spectrum is the autocorrelation, so no lag has to be summed sample by sample. The candidates end
// up sorted by falling confidence, and PitchDetector takes the first.
void CYinPitchEstimator::Estimate(const f32* spectrum) {
    const SSingingParams& p = SingingParams::Get();
    f32 energy = 0.0f;
    for (u32 k = 0; k <= 1024; ++k) {
        const f32 re = spectrum[2 * k], im = (k == 0 || k == 1024) ? 0.0f : spectrum[2 * k + 1];
        const f32 power = m_aWeights[k] * (re * re + im * im);
        m_aPower[k] = power;
        // Mirrors the bins into the upper half, so the 2,048 values are symmetric and their
        // transform is real. Bins 0 and 1024 have no mirror partner.
        if (k >= 1 && k <= 1023) m_aPower[2048 - k] = power;
    }
    VecSum(m_aPower, &energy, 2048);
    FFTForward(m_fft, m_aPower, m_aAutocorrelation);
    // Cleared before the silence test, so a silent frame reports no candidates instead of those of
    // the frame before.
    m_uCandidateFrequencyCount = m_uCandidateConfidenceCount = 0;
    if (!(std::fabs(energy) > 0.00001f)) return;

    m_aDifference[0] = 1.0f;
    f32 running = 0.0f;
    for (u32 tau = 1; tau <= 1024; ++tau) {
        // energy is the sum of the power values and so equals the autocorrelation at lag 0. The
        // difference approaches 0 where the signal repeats after tau samples.
        const f32 d = energy - m_aAutocorrelation[2 * tau];
        running += d;
        // Divides by the mean of the differences so far. Values near 1 mean no repetition and
        // values near 0 a strong one, whatever the loudness; without this, short lags would look
        // like good periods.
        m_aDifference[tau] = running != 0.0f ? d * f32(tau) / running : 1.0f;
    }
    const f32 rate = m_fSampleRate;
    const f32 top = p.maxFrequencyDetection * p.maxFrequencyMargin;
    // High frequencies have short lags, so the upper limit gives the first lag. At 48 kHz, limits
    // of 100 and 1000 Hz would search lags 48 to 479. The cap at 1024 keeps tau + 1 inside
    // m_aDifference.
    u32 first = p.maxFrequencyDetection > 0.0f ? u32(std::fmin(std::floor(rate / p.maxFrequencyDetection), 1024.0f)) : 1024;
    u32 end = p.minFrequencyDetection > 0.0f ? u32(std::fmin(std::ceil(rate / p.minFrequencyDetection), 1024.0f)) : 1024;
    if (first < 1) first = 1;
    for (u32 tau = first; tau < end && tau < 1024; ++tau) {
        const f32 a = m_aDifference[tau - 1], b = m_aDifference[tau], c = m_aDifference[tau + 1];
        // A strict minimum also makes the denominator below greater than 0.
        if (!(b < a && b < c)) continue;
        const f32 delta = 0.5f * (a - c) / (a - 2.0f * b + c);
        const f32 lag = f32(tau) + delta;
        const f32 minimum = b - 0.25f * (a - c) * delta;
        const f32 frequency = rate / lag;
        const f32 confidence = 1.0f - minimum;
        if (frequency >= p.minFrequencyDetection && frequency <= top && confidence > 0.15f &&
            m_uCandidateFrequencyCount < kMaxCandidates) {
            m_aCandidateFrequency[m_uCandidateFrequencyCount++] = frequency;
            m_aCandidateConfidence[m_uCandidateConfidenceCount++] = confidence;
        }
    }
    // Stable insertion sort, most confident first.
    for (u32 i = 1; i < m_uCandidateConfidenceCount; ++i) {
        // Both arrays move together so that each confidence keeps its frequency. The strict
        // comparison leaves equal confidences in order of lag, the higher frequency first.
        const f32 c = m_aCandidateConfidence[i], f = m_aCandidateFrequency[i];
        u32 j = i;
        while (j > 0 && m_aCandidateConfidence[j - 1] < c) {
            m_aCandidateConfidence[j] = m_aCandidateConfidence[j - 1];
            m_aCandidateFrequency[j] = m_aCandidateFrequency[j - 1];
            --j;
        }
        m_aCandidateConfidence[j] = c;
        m_aCandidateFrequency[j] = f;
    }
}

// ----------------------------------------------------------------- core

CSingingAnalysisCore::CSingingAnalysisCore(IAllocPool* allocator) : m_yin(allocator) {
    FFTCreate(&m_fft, allocator, kFrame);
    f32 sum = 0.0f;
    for (u32 i = 0; i < kFrame; ++i) {
        m_aWindow[i] = 0.5f * (1.0f - std::cos(kTwoPi * f32(i) / 2047.0f));
        sum += m_aWindow[i];
    }
    // Scales the Hann window to a sum of 1, so the window itself does not change the level of a
    // constant signal.
    for (f32& w : m_aWindow) w /= sum;
    std::memset(m_aWindowed, 0, sizeof(m_aWindowed));
    std::memset(m_aSquared, 0, sizeof(m_aSquared));
    std::memset(m_aSpectrum, 0, sizeof(m_aSpectrum));
    std::memset(m_aMagnitude, 0, sizeof(m_aMagnitude));
    std::memset(m_aRing, 0, sizeof(m_aRing));
    std::memset(m_aFrame, 0, sizeof(m_aFrame));
}

CSingingAnalysisCore::~CSingingAnalysisCore() {
    // The worker's callback uses the FFT handle, so the thread is shut down before the handle is
    // destroyed.
    Shutdown();
    FFTDestroy(&m_fft);
    m_uHarmonicCount = m_uFinderPeakCount = m_uNewestPeakCount = 0;
}

void CSingingAnalysisCore::Shutdown() {
    if (m_pThread) m_pThread->Shutdown();
    m_pThread = nullptr;
}

void CSingingAnalysisCore::Attach(CSignalThread* thread) {
    // Null is ignored and leaves a worker attached earlier in place.
    if (!thread) return;
    // Set before m_pThread, because AddSamples wakes the worker as soon as that pointer is there.
    thread->SetCallback(Delegate<void()>(this, &CSingingAnalysisCore::PitchDetector));
    m_pThread = thread;
}

void CSingingAnalysisCore::AddSamples(const f32* samples, u32 count, u32 sampleRate) {
    // The stored rate starts at 0, so the first call with a real rate builds the tables. This
    // comes before the test for empty input, so a call without samples can set the rate too.
    if (std::fabs(f32(sampleRate) - m_fSampleRate.load()) > 0.00001f) {
        m_fSampleRate.store(f32(sampleRate));
        m_fBinWidth = f32(sampleRate) / 2048.0f;
        m_yin.BuildWeights(f32(sampleRate));
    }
    if (!samples || count == 0) return;
    // A block larger than the room left keeps what fits; the rest is
    // counted and reported, so a stalled worker is seen.
    const u32 fill = m_uFill.load(std::memory_order_acquire);
    // With 3,000 samples waiting, 1,096 fit, and a block of 1,500 loses its last 404. Without a
    // worker at most 2,047 samples remain between calls, so blocks of up to 2,049 always fit.
    const u32 room = m_uRingCapacity - (fill < m_uRingCapacity ? fill : m_uRingCapacity);
    u32 take = count;
    if (count > room) {
        take = room;
        const u32 lost = count - room;
        const u64 total = m_uDroppedSamples.fetch_add(lost) + lost;
        Platform::SystemLog("CSingingAnalyser : ring full, %u of %u samples dropped (%llu in all)", lost, count,
                            (unsigned long long)total);
    }
    if (take) {
        const u32 at = u32(m_uWritePosition % m_uRingCapacity);
        // Splits the copy at the end of the ring: 512 samples at index 3900 put 196 at the end and
        // 316 at the start. The positions themselves keep counting up and are reduced only for
        // indexing.
        const u32 first = take < m_uRingCapacity - at ? take : m_uRingCapacity - at;
        std::memcpy(m_aRing + at, samples, first * sizeof(f32));
        if (take > first) std::memcpy(m_aRing, samples + first, (take - first) * sizeof(f32));
        std::atomic_thread_fence(std::memory_order_release);
        m_uWritePosition += take;
        // Raised after the copy, so the reader never counts samples that are not yet in the ring.
        m_uFill.fetch_add(take, std::memory_order_acq_rel);
    }
    if (m_uFill.load(std::memory_order_acquire) >= kFrame) {
        if (m_pThread)
            m_pThread->Wake();
        else
            PitchDetector();
    }
}

// Fills the level measures and the spectrum that the later steps of a hop read, so it has to come
// first. The levels use the plain frame; the window applies only to the spectrum.
void CSingingAnalysisCore::FrameMeasures() {
    f32* x = m_aFrame;
    f32 sum = 0.0f;
    VecSum(x, &sum, kFrame);
    m_fMean = sum / f32(kFrame);
    VecMinMax(x, &m_fMinimum, &m_fMaximum, kFrame);
    VecMultiply(x, x, m_aSquared, kFrame);
    for (u32 q = 0; q < 4; ++q) {
        f32 s = 0.0f;
        VecSum(m_aSquared + q * 512, &s, 512);
        m_aQuarterRms[q] = std::sqrt(s / 512.0f);
    }
    f32 all = 0.0f;
    VecSum(m_aSquared, &all, kFrame);
    m_fRms = std::sqrt(all / f32(kFrame));
    m_fPeak = std::fmax(std::fabs(m_fMinimum), std::fabs(m_fMaximum));
    u32 crossings = 0;
    for (u32 i = 0; i + 1 < kFrame; ++i) {
        // Counts crossings of the mean, so a constant offset does not hide them. A sample exactly
        // on the mean counts when it is reached and not again when it is left. A 440 Hz sine at 48
        // kHz gives about 37 crossings per frame, a rate near 0.018 per sample.
        if ((x[i] > m_fMean && x[i + 1] <= m_fMean) || (x[i] < m_fMean && x[i + 1] >= m_fMean)) ++crossings;
    }
    m_fZeroCrossingRate = f32(crossings) / f32(kFrame);
    VecMultiply(x, m_aWindow, m_aWindowed, kFrame);
    FFTForward(m_fft, m_aWindowed, m_aSpectrum);
    for (u32 k = 0; k < kBins; ++k) {
        const f32 re = m_aSpectrum[2 * k], im = m_aSpectrum[2 * k + 1];
        m_aMagnitude[k] = std::sqrt(re * re + im * im);
    }
}

// Passes a candidate through frequency, confidence, level and crossing limits; failing one leaves
// pitch and confidence at 0. The negated comparisons also reject a NaN.
void CSingingAnalysisCore::Validate(f32 f, f32 c, f32& pitch, f32& confidence) const {
    const SSingingParams& p = SingingParams::Get();
    pitch = confidence = 0.0f;
    if (!(f >= p.minFrequencyDetection && f <= p.maxFrequencyDetection * p.maxFrequencyMargin)) return;
    if (!(c > 1.0f - p.yinThreshold)) return;
    if (!(m_fRms >= p.noiseFloorRms)) return;
    u32 quiet = 0;
    for (f32 q : m_aQuarterRms)
        if (q < p.noiseFloorRms) ++quiet;
    // Each quiet quarter counts 0.25, so a frame that is half silent has a ratio of 0.5 even if
    // its overall level passes.
    if (f32(quiet) * 0.25f > p.silenceRatioThreshold) return;
    // Crossings per second against the limit (a count per frame could never
    // reach it).
    if (m_fZeroCrossingRate * m_fSampleRate.load() > p.maxZeroCrossingsPerSecond) return;
    pitch = f;
    confidence = c;
    // Corrects octave errors against the reference pitch of the previous hop. With a reference of
    // 220 Hz and a tolerance of 0.05, a candidate of 441 Hz is halved to 220.5. The condition
    // keeps the half at or above the minimum frequency. Without a reference P is 0, neither range
    // matches, and the candidate stays.
    if (f >= 2.0f * p.minFrequencyDetection) {
        const f32 P = m_referencePitch.Newest();
        const f32 half = pitch * 0.5f;
        if (P - P * p.doublingsFrequencyTolerance <= half && half <= P + P * p.doublingsFrequencyTolerance) pitch = half;
        const f32 twice = pitch * 2.0f;
        if (P - P * p.halvingsFrequencyTolerance <= twice && twice <= P + P * p.halvingsFrequencyTolerance) pitch = twice;
    }
}

void CSingingAnalysisCore::FindPeaks(f32 f0) {
    const SSingingParams& p = SingingParams::Get();
    m_fToleranceThreshold = p.toleranceThreshold;
    m_fPeakLevelThreshold = p.peakLevelThreshold;
    m_uFinderPeakCount = 0;
    // A tolerance of 1 or more switches the harmonic test off, as no ratio is further than 0.5
    // from a whole number. With the test on, a frame without a pitch has no peaks.
    const bool harmonicTest = m_fToleranceThreshold < 1.0f;
    if (harmonicTest && !(f0 > 0.0f)) return;
    const f32* m = m_aMagnitude;
    // Scans upwards and stops when the list is full, so the lowest peaks are kept, not the
    // loudest.
    for (u32 i = 1; i <= 1023 && m_uFinderPeakCount < kMaxPeaks; ++i) {
        const f32 a = m[i - 1], b = m[i], c = m[i + 1];
        if (!(b > a && b > c)) continue;
        f32 delta, amplitude;
        Interpolate(a, b, c, delta, amplitude);
        if (!(amplitude > m_fPeakLevelThreshold)) continue;
        const f32 frequency = (f32(i) + delta) * m_fBinWidth;
        if (harmonicTest) {
            // A peak at 610 Hz over a pitch of 200 Hz has the ratio 3.05 and lies 0.05 away from
            // the third harmonic.
            const f32 ratio = frequency / f0;
            if (!(std::fabs(ratio - std::floor(ratio + 0.5f)) < m_fToleranceThreshold)) continue;
        }
        m_aFinderPeaks[m_uFinderPeakCount++] = SSpectralPeak{i, frequency, amplitude};
    }
}

void CSingingAnalysisCore::FindHarmonics(f32 f0) {
    m_uHarmonicCount = 0;
    const f32 w = m_fBinWidth;
    // Also covers a pitch of 0: such a frame has no harmonics. From here j is at least 1.
    if (!(w > 0.0f) || f0 < w) return;
    const f32* m = m_aMagnitude;
    for (u32 h = 1; h <= kMaxHarmonics; ++h) {
        const f32 target = f32(h) * f0;
        const f32 jf = target / w;
        if (!(jf < f32(kBins))) break;
        const u32 j = u32(jf);
        if (j + 1 >= kBins) break;
        u32 pick;
        // Moves to a louder neighbour, as the harmonic seldom falls on the truncated bin. With a
        // pitch of 220 Hz and bins of 23.44 Hz, the second harmonic lies at 18.77, so j is 18 and
        // bin 19 can win.
        if (j > 1 && m[j - 1] > m[j])
            pick = j - 1;
        else
            pick = m[j + 1] > m[j] ? j + 1 : j;
        if (pick + 1 >= kBins || pick == 0) break;
        f32 delta, amplitude;
        Interpolate(m[pick - 1], m[pick], m[pick + 1], delta, amplitude);
        if (m_uHarmonicCount < kMaxHarmonics)
            m_aHarmonics[m_uHarmonicCount++] = SHarmonic{pick, (f32(pick) + delta) * w, amplitude};
    }
    // Baseline removal.
    u32 start = 1;
    f32 largest = -FLT_MAX;
    for (u32 i = 0; i < m_uHarmonicCount; ++i) {
        const u32 B = m_aHarmonics[i].bin;
        f32 baseline;
        // The baseline is the loudest bin between two harmonics, leaving out those next to the
        // peaks. For harmonics at bins 9 and 19 the second uses bins 11 to 16. If no bin remains,
        // the one just below the peak stands in.
        if (start + 2 < B) {
            baseline = 0.0f;
            for (u32 k = start; k + 3 <= B; ++k) baseline = std::fmax(baseline, m[k]);
        } else {
            baseline = m[B - 1];
        }
        m_aHarmonics[i].amplitude -= baseline;
        largest = std::fmax(largest, m_aHarmonics[i].amplitude);
        start = B + 2;
    }
    // Makes the amplitudes relative to the strongest harmonic, so the richness measure does not
    // depend on loudness.
    if (largest > 0.00001f && m_uHarmonicCount > 1)
        for (u32 i = 0; i < m_uHarmonicCount; ++i) m_aHarmonics[i].amplitude /= largest;
}

f32 CSingingAnalysisCore::HarmonicRichness() const {
    const SSingingParams& p = SingingParams::Get();
    if (m_uHarmonicCount < 3) return 0.0f;
    f32 sum = 0.0f;
    u32 summed = 0;
    for (u32 i = 0; i < m_uHarmonicCount; ++i) {
        const f32 f = m_aHarmonics[i].frequency;
        if (f < p.harmonicRichnessFreqStart) continue;
        // Harmonics are stored by rising number, so the search can end at the first one above the
        // range.
        if (f > p.harmonicRichnessFreqEnd) break;
        sum += Db(m_aHarmonics[i].amplitude);
        ++summed;
    }
    if (summed == 0 || p.harmonicRichnessIdealRange == 0.0f) return 0.0f;
    const f32 average = sum / f32(summed);
    // Maps the average linearly, from 0 at ideal level minus range to 1 at the ideal level. With a
    // level of -20 and a range of 20, an average of -30 dB gives 0.5.
    const f32 r = (average - (p.harmonicRichnessIdealLevel - p.harmonicRichnessIdealRange)) / p.harmonicRichnessIdealRange;
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

void CSingingAnalysisCore::Stability(f32& reference, f32& score) const {
    const SSingingParams& p = SingingParams::Get();
    // At most 9, because each step compares an entry with the one before it and the history holds
    // 10.
    const u32 k = p.stableTrendSize < 9 ? p.stableTrendSize : 9;
    reference = 0.0f;
    score = 0.0f;
    if (k == 0) return;
    const f32* C = m_validatedPitch.values;
    const f32* D = m_validatedConfidence.values;
    const f32 delta = p.allowedFrequencyDelta;
    for (u32 j = 10 - k; j <= 9; ++j) {
        const f32 prev = C[j - 1], cur = C[j];
        // A pair that does not match is skipped without clearing the reference, so a short dropout
        // lowers the score but keeps the held pitch.
        if (!(prev > 0.0f && prev - prev * delta <= cur && cur <= prev + prev * delta)) continue;
        const f32 m = (D[j - 1] + D[j]) * 0.5f / f32(k);
        // The score builds up only while the pitch stays near the reference; a stable pitch
        // elsewhere starts again from its own step.
        const f32 carry = (reference - reference * delta <= cur && cur <= reference + reference * delta) ? score : 0.0f;
        reference = cur;
        // A step is halfway between the pair's confidence share and a full share. With k = 4 and
        // confidences of 0.9, m is 0.225 and the step 0.2375, so four matching pairs reach 0.95.
        score = m + (1.0f / f32(k) - m) * 0.5f + carry;
    }
}

void CSingingAnalysisCore::PitchDetector() {
    // Advances by 512 while reading 2,048, so neighbouring frames share three quarters of their
    // samples. A full ring gives five frames and keeps 1,536 samples for the next.
    while (m_uFill.load(std::memory_order_acquire) >= kFrame) {
        const u32 at = u32(m_uReadPosition % m_uRingCapacity);
        const u32 first = kFrame < m_uRingCapacity - at ? kFrame : m_uRingCapacity - at;
        std::memcpy(m_aFrame, m_aRing + at, first * sizeof(f32));
        if (kFrame > first) std::memcpy(m_aFrame + first, m_aRing, (kFrame - first) * sizeof(f32));
        std::atomic_thread_fence(std::memory_order_acq_rel);
        m_uReadPosition += kHop;
        // Releases the hop right after the copy, so the capture side gets room before the slow
        // analysis starts.
        m_uFill.fetch_sub(kHop, std::memory_order_acq_rel);
        m_uHopCount.fetch_add(1, std::memory_order_acq_rel);

        FrameMeasures();
        m_yin.Estimate(m_aSpectrum);
        const f32 rawPitch = m_yin.m_uCandidateFrequencyCount ? m_yin.m_aCandidateFrequency[0] : 0.0f;
        const f32 rawConfidence = m_yin.m_uCandidateConfidenceCount ? m_yin.m_aCandidateConfidence[0] : 0.0f;
        f32 pitch, confidence;
        Validate(rawPitch, rawConfidence, pitch, confidence);
        FindPeaks(pitch);
        std::memcpy(m_aNewestPeaks, m_aFinderPeaks, sizeof(m_aNewestPeaks));
        m_uNewestPeakCount = m_uFinderPeakCount;
        FindHarmonics(pitch);
        m_fHarmonicRichness = HarmonicRichness();
        // Pushed even when 0, so the histories advance one entry per hop and a rejected frame
        // counts against stability.
        m_validatedPitch.Push(pitch);
        m_validatedConfidence.Push(confidence);
        f32 reference, score;
        Stability(reference, score);
        // Pushed after Validate has run, which therefore compares with the hop before.
        m_referencePitch.Push(reference);

        // Taken just for the copy into m_published, so Update does not wait for the analysis.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_published.pitch = reference;
        m_published.stability = score;
        m_published.rms = m_fRms;
        m_published.peak = m_fPeak;
        m_published.zeroCrossingRate = m_fZeroCrossingRate;
        m_published.harmonicRichness = m_fHarmonicRichness;
        std::memcpy(m_published.peaks, m_aNewestPeaks, sizeof(m_published.peaks));
        m_published.peakCount = m_uNewestPeakCount;
    }
}

// ------------------------------------------------------------- analyser

CSingingAnalyser::CSingingAnalyser(IAllocPool* allocator, CSignalThread* thread) : m_core(allocator) {
    FrequencyToNote(note, 0.0f);
    voicingState = 0xFFFFFFFFu;
    rapDetected = tooLoud = 0;
    const f32 release = SingingParams::Get().rapDetectedReleaseTime;
    // Starting the ages at the release time keeps rapDetected at 0 until a real event resets them.
    loudnessChangeAge = frequencyChangeAge = harmonicsAge = release;
    previousRmsDb = previousNotePitch = 0.0f;
    lastHopCount = 0;
    m_core.Attach(thread);
}

CSingingAnalyser::~CSingingAnalyser() { m_core.Shutdown(); }

void CSingingAnalyser::SetThread(CSignalThread* thread) { m_core.Attach(thread); }

void CSingingAnalyser::AddSamples(const f32* samples, u32 count, u32 sampleRate) {
    m_core.AddSamples(samples, count, sampleRate);
}

void CSingingAnalyser::Update() {
    const SSingingParams& p = SingingParams::Get();
    {
        // One lock around the whole copy keeps the fields from a single hop.
        std::lock_guard<std::recursive_mutex> lock(m_core.m_lock);
        const SAnalysisResult& r = m_core.m_published;
        pitch = r.pitch;
        stability = r.stability;
        rms = r.rms;
        peak = r.peak;
        zeroCrossingRate = r.zeroCrossingRate;
        harmonicRichness = r.harmonicRichness;
        std::memcpy(peaks, r.peaks, sizeof(peaks));
        peakCount = r.peakCount;
    }
    const f32 confident = stability > p.pitchConfidenceThreshold ? pitch : 0.0f;
    if (rms < p.harmonicRichnessHighestRmsLevel) {
        tooLoud = 0;
        richnessValue = harmonicRichness;
    } else {
        // Above the level limit the richness is replaced by 0, which also feeds the voicing choice
        // below.
        tooLoud = 1;
        richnessValue = 0.0f;
    }
    // 0 is below the noise floor, 2 has a confident pitch, 1 is noisy sound with low richness and
    // many crossings, and 3 is what remains.
    if (rms < p.noiseFloorRms)
        voicingState = 0;
    else if (rms > p.noiseFloorRms && confident > 0.0f)
        voicingState = 2;
    else if (richnessValue < p.harmonicRichnessUnpitchedThreshold && zeroCrossingRate > p.zeroCrossingUnpitchedThreshold)
        voicingState = 1;
    else
        voicingState = 3;
    rmsDb = Db(rms);
    peakDb = Db(peak);
    FrequencyToNote(note, confident);

    // One loud reading of the two is enough, so both a start out of silence and a sudden stop
    // count as changes.
    if ((rmsDb > p.rapDetectedMinDb || previousRmsDb > p.rapDetectedMinDb) &&
        std::fabs(rmsDb - previousRmsDb) > p.rapMinLoudnessChange)
        loudnessChangeAge = 0.0f;
    // confident is 0 without a trusted pitch, so a pitch that begins or ends also counts as a
    // change.
    if (std::fabs(confident - previousNotePitch) > p.rapMinFrequencyChange) frequencyChangeAge = 0.0f;
    if (peakCount > p.rapMinHarmonics) harmonicsAge = 0.0f;
    const u32 hops = m_core.m_uHopCount.load(std::memory_order_acquire);
    const f32 rate = m_core.m_fSampleRate.load();
    // Time is measured in analysed hops, not in calls: 3 hops at 48 kHz are 0.032 s. Without new
    // audio the ages stand still. The unsigned difference stays right when the counter wraps.
    const f32 elapsed = rate > 0.0f ? f32(hops - lastHopCount) * 512.0f / rate : 0.0f;
    loudnessChangeAge += elapsed;
    frequencyChangeAge += elapsed;
    harmonicsAge += elapsed;
    const f32 release = p.rapDetectedReleaseTime;
    // Needs recent harmonics together with a recent change in loudness or in pitch; neither is
    // enough alone.
    rapDetected = (harmonicsAge < release && (loudnessChangeAge < release || frequencyChangeAge < release)) ? 1 : 0;
    previousRmsDb = rmsDb;
    previousNotePitch = confident;
    lastHopCount = hops;
}
