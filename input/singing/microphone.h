#pragma once
// Where the singing analyser's samples come from: a sound file fed in
// blocks (tests, tools, a machine without a microphone), or SDL's audio
// capture when a capture device exists.
#include "core/base/types.h"

#include <string>
#include <vector>

class CSingingAnalyser;

class CWavFeeder {
public:
    CWavFeeder() = default;
    ~CWavFeeder();
    CWavFeeder(const CWavFeeder&) = delete;
    CWavFeeder& operator=(const CWavFeeder&) = delete;

    // Any file libsndfile reads; channels are mixed to one.
    bool Open(const char* path, std::string* error = nullptr);
    void Close();
    u32 SampleRate() const { return m_uSampleRate; }
    u64 Frames() const { return m_uFrames; }
    // Hands the next block of up to blockFrames samples to the analyser;
    // returns how many (0 at the end).
    u32 Feed(CSingingAnalyser& analyser, u32 blockFrames);

private:
    void* m_pFile = nullptr;  // SNDFILE
    u32 m_uSampleRate = 0;
    u32 m_uChannels = 0;
    u64 m_uFrames = 0;
    std::vector<f32> m_interleaved;
    std::vector<f32> m_mono;
};

// Writes mono float samples as a 32-bit float WAV file.
bool WriteWavFile(const char* path, const f32* samples, u64 count, u32 sampleRate);

class CSdlMicrophone {
public:
    ~CSdlMicrophone();
    // Whether SDL offers a capture device (initialises SDL's audio).
    static bool DeviceExists();
    // Opens the default capture device at 48 kHz mono float and feeds the
    // analyser from SDL's audio thread.
    bool Open(CSingingAnalyser& analyser, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return m_uDevice != 0; }

private:
    static void Callback(void* user, u8* stream, int bytes);
    CSingingAnalyser* m_pAnalyser = nullptr;
    u32 m_uDevice = 0;
    u32 m_uSampleRate = 0;
};
