#pragma once
// WAV files of the sound engine: the WAV sink's writer (16-bit PCM) and the
// capture feeder, which loops a file as mono float at the mix rate.
#include "core/base/types.h"

#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;
struct SF_INFO;

namespace Snd {

// sf_open for SFM_READ or SFM_WRITE, with the descriptor close-on-exec: the
// library's own open leaves it to every program started while the file is
// open. Null, with nothing left open and why in error, when the file or its
// format fails.
SNDFILE* OpenSoundFile(const char* path, int mode, SF_INFO* info, std::string* error = nullptr);

class CWavWriter {
public:
    ~CWavWriter() { Close(); }
    bool Open(const char* path, u32 rate, u32 channels);
    // False once a write has failed (a full disk): the file is cut short
    // there and nothing more goes to it.
    bool Write(const f32* interleaved, u32 frames);
    // False when closing the file failed too.
    bool Close();
    bool IsOpen() const { return m_pFile != nullptr; }
    bool HasFailed() const { return m_bFailed; }
    // Why the first failed write or close failed.
    const char* GetErrorText() const;

private:
    SNDFILE* m_pFile = nullptr;
    bool m_bFailed = false;
    int m_iErrno = 0;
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
