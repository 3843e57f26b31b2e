#pragma once
// WAV files of the sound engine: the WAV sink's writer (16-bit PCM) and the
// capture feeder, which loops a file as mono float at the mix rate.
#include "core/base/types.h"

#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace Snd {

class CWavWriter {
public:
    ~CWavWriter() { Close(); }
    bool Open(const char* path, u32 rate, u32 channels);
    void Write(const f32* interleaved, u32 frames);
    void Close();
    bool IsOpen() const { return m_pFile != nullptr; }

private:
    SNDFILE* m_pFile = nullptr;
};

class CWavLoopReader {
public:
    // Reads the whole file; channels are averaged; another rate is resampled.
    bool Open(const char* path, u32 rate);
    void Read(f32* mono, u32 frames);
    void Close() { m_samples.clear(); }
    bool IsOpen() const { return !m_samples.empty(); }

private:
    std::vector<f32> m_samples;
    size_t m_uAt = 0;
};

}  // namespace Snd
