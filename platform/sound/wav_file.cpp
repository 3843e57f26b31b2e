#include "platform/sound/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>

namespace Snd {

SNDFILE* OpenSoundFile(const char* path, int mode, SF_INFO* info, std::string* error) {
    if (!path || (mode != SFM_READ && mode != SFM_WRITE)) {
        if (error) *error = "no file";
        return nullptr;
    }
    // The flags and permissions sf_open itself uses.
    const int flags = mode == SFM_READ ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    // The library owns the descriptor from here: it closes it on a failed
    // open too, so it is not closed again here.
    SNDFILE* f = sf_open_fd(fd, mode, info, SF_TRUE);
    if (!f && error) *error = sf_strerror(nullptr);
    return f;
}

bool CWavWriter::Open(const char* path, u32 rate, u32 channels) {
    Close();
    m_bFailed = false;
    m_iErrno = 0;
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = int(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    m_pFile = OpenSoundFile(path, SFM_WRITE, &info);
    // A mix past full scale is clipped: the library's plain conversion wraps
    // it round to the other sign.
    if (m_pFile) sf_command(m_pFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return m_pFile != nullptr;
}

bool CWavWriter::Write(const f32* interleaved, u32 frames) {
    if (!m_pFile || m_bFailed) return false;
    errno = 0;
    if (sf_writef_float(m_pFile, interleaved, frames) == sf_count_t(frames)) return true;
    m_iErrno = errno;
    m_bFailed = true;
    return false;
}

bool CWavWriter::Close() {
    if (!m_pFile) return !m_bFailed;
    errno = 0;
    // Closing writes the header's final sizes.
    if (sf_close(m_pFile) != 0 && !m_bFailed) {
        m_iErrno = errno;
        m_bFailed = true;
    }
    m_pFile = nullptr;
    return !m_bFailed;
}

const char* CWavWriter::GetErrorText() const { return m_iErrno ? std::strerror(m_iErrno) : "the write was cut short"; }

bool CWavLoopReader::Open(const char* path, u32 rate) {
    m_samples.clear();
    m_uAt = 0;
    SF_INFO info{};
    SNDFILE* f = OpenSoundFile(path, SFM_READ, &info);
    if (!f) return false;
    std::vector<f32> raw(size_t(info.frames) * size_t(info.channels));
    const sf_count_t got = sf_readf_float(f, raw.data(), info.frames);
    sf_close(f);
    if (got <= 0 || info.channels < 1) return false;
    std::vector<f32> mono(static_cast<size_t>(got));
    // A damaged float file must not reach the capture or the mix with NaN
    // or huge values: the same bounds as a stream's samples.
    auto clean = [](f32 v) { return std::isfinite(v) ? std::clamp(v, -8.0f, 8.0f) : 0.0f; };
    for (sf_count_t i = 0; i < got; ++i) {
        f32 sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += clean(raw[size_t(i) * info.channels + c]);
        mono[size_t(i)] = sum / f32(info.channels);
    }
    if (u32(info.samplerate) == rate) {
        m_samples = std::move(mono);
        return true;
    }
    // The converter takes ratios within 1/256..256 only; checked before the
    // output is sized, so a file that claims 1 Hz cannot make the reader
    // reserve gigabytes for a conversion that would be refused.
    const f64 ratio = f64(rate) / info.samplerate;
    if (info.samplerate <= 0 || !src_is_valid_ratio(ratio)) return false;
    m_samples.resize(size_t(f64(mono.size()) * ratio) + 16);
    SRC_DATA d{};
    d.data_in = mono.data();
    d.input_frames = long(mono.size());
    d.data_out = m_samples.data();
    d.output_frames = long(m_samples.size());
    d.src_ratio = ratio;
    if (src_simple(&d, SRC_SINC_MEDIUM_QUALITY, 1) != 0 || d.output_frames_gen <= 0) {
        m_samples.clear();
        return false;
    }
    m_samples.resize(size_t(d.output_frames_gen));
    return true;
}

void CWavLoopReader::Read(f32* mono, u32 frames) {
    for (u32 i = 0; i < frames; ++i) {
        if (m_samples.empty()) {
            mono[i] = 0;
            continue;
        }
        mono[i] = m_samples[m_uAt];
        m_uAt = (m_uAt + 1) % m_samples.size();
    }
}

}  // namespace Snd
