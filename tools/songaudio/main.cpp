// songaudio: a demo song's audio, made from its chart source.
//
//   songaudio CHART.xmks OUTDIR NAME
//
// Writes, at 48 kHz, 16-bit WAV in files named as the track loader expects:
//   NAME_song.wem          stereo: a click on every beat of the tempo map
//                          (accented on the bar) over a soft pad
//   NAME_guitar_left.wem   mono: a tone per gem lane for each gem
//   NAME_guitar_right.wem  mono: the same an octave lower
//   NAME_positive.wem      stereo: a bright crowd swell
//   NAME_negative.wem      stereo: a low, dull crowd
// The output is the same bytes on every run.
#include "game/chart/xmk_source.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Frames per second in every output file; times in seconds turn into frame indices through it.
constexpr u32 kRate = 48000;
constexpr f64 kPi = 3.14159265358979323846;
// Indexed by gem lane, 0 to 4, rising in pitch.
const f64 kLaneHz[5] = {330.0, 392.0, 440.0, 494.0, 587.0};

// Samples are interleaved, so a stereo vector holds two per frame. The data goes to a temporary
// name and is renamed after a full write, so a failed write leaves an existing file at path as it
// was.
bool WriteWav(const std::string& path, u32 channels, const std::vector<f32>& samples) {
    SF_INFO info{};
    info.samplerate = int(kRate);
    info.channels = int(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const std::string tmp = path + ".tmp";
    SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    // Tones and clicks are summed without a limit; samples beyond full scale are clamped here
    // instead of wrapping round in the 16-bit conversion.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t frames = sf_count_t(samples.size() / channels);
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    // Closing completes the WAV header, so it has to come before the rename.
    sf_close(f);
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Adds to what is there, so overlapping tones mix; a tone running past the buffer is cut at its
// end.
void AddTone(std::vector<f32>& mono, f64 start, f64 length, f64 hz, f32 amp) {
    const size_t a = size_t(start * kRate), n = size_t(length * kRate);
    for (size_t i = 0; i < n && a + i < mono.size(); ++i) {
        const f64 t = f64(i) / kRate;
        // Three factors: a 5 ms rise (t * 200 reaches 1 at 0.005), an exponential decay, and a
        // fall to zero over the last 20 ms. Without the two ramps the tone would start and stop
        // with a click.
        const f64 env = std::min(1.0, t * 200.0) * std::exp(-t * 3.0) * std::min(1.0, (length - t) * 50.0);
        mono[a + i] += amp * f32(env * (std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t)));
    }
}

// A 30 ms burst, the same in both channels. The decay has brought it to about 1% (e^-4.5) at the
// end, so the cut is not heard as a second click.
void AddClick(std::vector<f32>& stereo, f64 at, f32 amp, f64 hz) {
    const size_t a = size_t(at * kRate);
    for (size_t i = 0; i < size_t(0.03 * kRate) && a + i < stereo.size() / 2; ++i) {
        const f64 t = f64(i) / kRate;
        const f32 v = amp * f32(std::exp(-t * 150.0) * std::sin(2 * kPi * hz * t));
        stereo[2 * (a + i)] += v;
        stereo[2 * (a + i) + 1] += v;
    }
}

// Filtered noise from a fixed seed. The generator wraps modulo 2^32 and depends on no outside
// state, which keeps the output repeatable.
std::vector<f32> Crowd(size_t frames, bool positive) {
    std::vector<f32> out(frames * 2);
    u32 seed = positive ? 0x1234567u : 0x7654321u;
    f32 lowL = 0, lowR = 0;
    const f32 k = positive ? 0.25f : 0.03f;  // one-pole low-pass: brighter when positive
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Read as signed, the 32-bit state maps to -1 up to 1. Left and right take successive
        // draws, so the channels differ.
        const f32 nl = f32(i32(seed)) / 2147483648.0f;
        seed = seed * 1664525u + 1013904223u;
        const f32 nr = f32(i32(seed)) / 2147483648.0f;
        // Moves the output a fraction k towards the new sample: with 0.25, a step from 0 to 1
        // gives 0.25, then 0.4375. A smaller k follows fast changes less.
        lowL += k * (nl - lowL);
        lowR += k * (nr - lowR);
        const f64 t = f64(i) / kRate;
        // Loudness moves between 0.2 and 1.0, once in 3 or 5 seconds.
        const f32 swell = f32(0.6 + 0.4 * std::sin(2 * kPi * t / (positive ? 3.0 : 5.0)));
        f32 hum = positive ? 0.0f : 0.05f * f32(std::sin(2 * kPi * 110.0 * t));
        out[2 * i] = (positive ? 0.15f : 0.3f) * swell * lowL + hum;
        out[2 * i + 1] = (positive ? 0.15f : 0.3f) * swell * lowR + hum;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: songaudio CHART.xmks OUTDIR NAME\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return std::cerr << "songaudio: cannot read " << argv[1] << "\n", 1;
    SXmkSource chart;
    std::string error;
    if (!ParseXmkSource(text, chart, error)) return std::cerr << argv[1] << ": " << error << "\n", 1;
    if (chart.m_tempos.empty()) return std::cerr << argv[1] << ": no tempo\n", 1;
    const std::string name = argv[3];
    // The name begins each file name inside OUTDIR, so it must not be able to name another
    // directory.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
        return std::cerr << "songaudio: bad song name\n", 1;

    // The latest start or end of any event, plus two seconds, rounded up: 61.3 gives 64. All five
    // files get this length; a chart without events gets 2 seconds.
    f64 end = 0;
    for (const SXmkSourceEvent& e : chart.m_events) end = std::max<f64>(end, std::max(e.m_fStart, e.m_fEnd));
    end = std::ceil(end + 2.0);
    const size_t frames = size_t(end * kRate);
    // The first time signature holds for the whole song, with 4 beats when there is none. The
    // minimum of 1 keeps the modulo below from dividing by zero.
    const u32 beatsPerBar = chart.m_timeSignatures.empty() ? 4 : std::max<u32>(1, chart.m_timeSignatures[0].m_uNumerator);

    // Clicks on the tempo map, then the pad.
    std::vector<f32> song(frames * 2, 0.0f);
    // Counts on across tempo changes, so the bar accent keeps its place.
    u32 beat = 0;
    for (size_t i = 0; i < chart.m_tempos.size(); ++i) {
        const f64 from = chart.m_tempos[i].m_fTime;
        const f64 to = i + 1 < chart.m_tempos.size() ? chart.m_tempos[i + 1].m_fTime : end;
        const f64 period = chart.m_tempos[i].m_uMicrosecondsPerQuarter / 1e6;
        // A zero period would never advance t, and the loop would not end.
        if (period <= 0) continue;
        // The small margin stops rounding in the summed periods from placing a click just before
        // the next tempo's own first click.
        for (f64 t = from; t < to - 1e-9; t += period, ++beat) {
            const bool bar = beat % beatsPerBar == 0;
            AddClick(song, t, bar ? 0.5f : 0.3f, bar ? 1760.0 : 1320.0);
        }
    }
    const f64 chord[3] = {220.0, 261.63, 329.63};
    for (size_t i = 0; i < frames; ++i) {
        const f64 t = f64(i) / kRate;
        // Two seconds of fade at each end. In the shortest file, 2 seconds long, the two meet at a
        // peak of 0.5.
        const f64 fade = std::min({1.0, t / 2.0, (end - t) / 2.0});
        f64 v = 0;
        for (f64 hz : chord) v += std::sin(2 * kPi * hz * t);
        song[2 * i] += f32(0.04 * fade * v);
        song[2 * i + 1] += f32(0.04 * fade * v);
    }

    // A tone per gem lane (notes 5, 7, 9, 11, 13), once per start and lane.
    std::vector<f32> left(frames, 0.0f), right(frames, 0.0f);
    // Keyed by start in whole milliseconds and lane; repeated events would otherwise add up to a
    // louder tone.
    std::set<std::pair<i64, u32>> seen;
    for (const SXmkSourceEvent& e : chart.m_events) {
        const u32 type = Xmk::DescriptorType(e.m_uDescriptor);
        // Odd types 5 to 13 pass: type 9 is lane 2, 440 Hz.
        if (type < 5 || type > 13 || (type & 1) == 0) continue;
        const u32 lane = (type - 5) / 2;
        if (!seen.insert({std::llround(e.m_fStart * 1000.0), lane}).second) continue;
        // The floor of 0.2 s keeps short gems audible and also covers an end that is not after the
        // start, where the length would be zero or negative.
        const f64 length = std::max<f64>(0.2, e.m_fEnd - e.m_fStart);
        AddTone(left, e.m_fStart, length, kLaneHz[lane], 0.35f);
        AddTone(right, e.m_fStart, length, kLaneHz[lane] / 2, 0.3f);
    }

    const std::string base = std::string(argv[2]) + "/" + name;
    // After the first failure the remaining files are skipped; those already renamed stay.
    bool ok = WriteWav(base + "_song.wem", 2, song);
    ok = ok && WriteWav(base + "_guitar_left.wem", 1, left);
    ok = ok && WriteWav(base + "_guitar_right.wem", 1, right);
    ok = ok && WriteWav(base + "_positive.wem", 2, Crowd(frames, true));
    ok = ok && WriteWav(base + "_negative.wem", 2, Crowd(frames, false));
    if (!ok) return std::cerr << "songaudio: cannot write " << base << "_*.wem\n", 1;
    return 0;
}
