/*
 * Feeds audio to a singing analyser from two kinds of source, and writes mono samples out as a WAV
 * file. The file source is pulled: the caller opens it and asks for blocks until a call returns 0,
 * and the samples are delivered on the caller's own thread. The capture source is pushed: once
 * opened, SDL calls back on its audio thread until the device is closed. Both paths end in the
 * analyser's AddSamples, with mono floats and the sample rate they were taken at.
 */
#include "input/singing/microphone.h"

#include "input/singing/singing_analyser.h"

#include "platform/sound/wav_file.h"

#include <SDL.h>
#include <sndfile.h>

CWavFeeder::~CWavFeeder() { Close(); }

bool CWavFeeder::Open(const char* path, std::string* error) {
    Close();
    SF_INFO info{};
    std::string why;
    SNDFILE* f = Snd::OpenSoundFile(path, SFM_READ, &info, &why);
    if (!f) {
        if (error) *error = std::string("cannot read sound file ") + (path ? path : "") + ": " + why;
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        if (error) *error = "sound file has no channels or no sample rate";
        sf_close(f);
        return false;
    }
    m_pFile = f;
    m_uSampleRate = u32(info.samplerate);
    m_uChannels = u32(info.channels);
    m_uFrames = u64(info.frames);
    return true;
}

void CWavFeeder::Close() {
    if (m_pFile) sf_close(static_cast<SNDFILE*>(m_pFile));
    m_pFile = nullptr;
}

u32 CWavFeeder::Feed(CSingingAnalyser& analyser, u32 blockFrames) {
    if (!m_pFile || blockFrames == 0) return 0;
    m_interleaved.resize(size_t(blockFrames) * m_uChannels);
    m_mono.resize(blockFrames);
    const sf_count_t got = sf_readf_float(static_cast<SNDFILE*>(m_pFile), m_interleaved.data(), blockFrames);
    if (got <= 0) return 0;
    for (sf_count_t i = 0; i < got; ++i) {
        f32 sum = 0.0f;
        for (u32 c = 0; c < m_uChannels; ++c) sum += m_interleaved[size_t(i) * m_uChannels + c];
        // Averaging instead of summing keeps the mix within the range of the input: stereo values
        // 0.8 and 0.6 give 0.7, not 1.4.
        m_mono[size_t(i)] = sum / f32(m_uChannels);
    }
    analyser.AddSamples(m_mono.data(), u32(got), m_uSampleRate);
    return u32(got);
}

bool WriteWavFile(const char* path, const f32* samples, u64 count, u32 sampleRate) {
    SF_INFO info{};
    info.samplerate = int(sampleRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path, SFM_WRITE, &info);
    if (!f) return false;
    const bool ok = sf_writef_float(f, samples, sf_count_t(count)) == sf_count_t(count);
    // sf_close runs even after a short write, so the handle is released either way, and a failure
    // while closing also makes the result false.
    return sf_close(f) == 0 && ok;
}

CSdlMicrophone::~CSdlMicrophone() { Close(); }

bool CSdlMicrophone::DeviceExists() {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    return SDL_GetNumAudioDevices(1) > 0;
}

bool CSdlMicrophone::Open(CSingingAnalyser& analyser, std::string* error) {
    Close();
    if (!DeviceExists()) {
        if (error) *error = "no audio capture device";
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &CSdlMicrophone::Callback;
    want.userdata = this;
    // Held as a plain pointer, so the analyser must outlive the open device.
    m_pAnalyser = &analyser;
    // With 0 as the allowed changes, SDL converts to the requested format, which is why Callback
    // can read its bytes as mono floats.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (id == 0) {
        if (error) *error = std::string("cannot open the capture device: ") + SDL_GetError();
        m_pAnalyser = nullptr;
        return false;
    }
    m_uDevice = id;
    m_uSampleRate = u32(have.freq);
    // The device opens paused. Callbacks start here, once the analyser and the sample rate they
    // read are in place.
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void CSdlMicrophone::Close() {
    if (m_uDevice) SDL_CloseAudioDevice(m_uDevice);
    m_uDevice = 0;
    m_pAnalyser = nullptr;
}

void CSdlMicrophone::Callback(void* user, u8* stream, int bytes) {
    auto* self = static_cast<CSdlMicrophone*>(user);
    if (self->m_pAnalyser && bytes > 0)
        self->m_pAnalyser->AddSamples(reinterpret_cast<const f32*>(stream), u32(bytes) / sizeof(f32), self->m_uSampleRate);
}
