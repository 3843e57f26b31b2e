#pragma once
// The game audio layer on a real file system over a temporary folder, with
// the engine's null sink stepped by the test.
#include "audio/game_audio.h"
#include "platform/sound/bank_format.h"
#include "platform/sound/sound_engine.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/log_capture.h"
#include "tests/storage/temp_dir.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <string>
#include <vector>

// The track bank of the stem tests: a stereo song, and a song with its two
// guitar stems.
inline constexpr const char* kTrackBank = R"(
bank Tracks
sound TrackSong external=song
sound TrackLeft external=guitar_left
sound TrackRight external=guitar_right
event External_StereoTrack play=TrackSong
event External_StemsTrack play=TrackSong play=TrackLeft play=TrackRight
)";

inline std::vector<u8> CompileBank(const std::string& source) {
    Snd::SBankData b;
    std::string error;
    EXPECT_TRUE(Snd::CompileBankSource(source, b, error)) << error;
    return Snd::WriteBank(b);
}

inline void WriteBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A sine in every channel; float samples, so levels survive exactly.
inline void WriteSineWav(const std::string& path, u32 rate, u32 channels, f64 seconds, f64 freq, f32 amp) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = int(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const u64 frames = u64(seconds * rate);
    std::vector<f32> buf(size_t(frames) * channels);
    for (u64 i = 0; i < frames; ++i)
        for (u32 c = 0; c < channels; ++c)
            buf[i * channels + c] = amp * f32(std::sin(2.0 * M_PI * freq * f64(i) / rate));
    sf_writef_float(f, buf.data(), sf_count_t(frames));
    sf_close(f);
}

inline void WriteMonoWav(const std::string& path, u32 rate, const std::vector<f32>& samples) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
}

// Zero crossings upwards per second over a stereo buffer's left channel.
inline f64 Frequency(const std::vector<f32>& stereo, u32 rate) {
    u32 ups = 0;
    const size_t frames = stereo.size() / 2;
    for (size_t i = 1; i < frames; ++i)
        if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) ++ups;
    return f64(ups) * rate / f64(frames);
}

inline f32 Peak(const std::vector<f32>& stereo, size_t from = 0, size_t to = ~size_t(0)) {
    f32 p = 0;
    to = std::min(to, stereo.size());
    for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(stereo[i]));
    return p;
}

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_fsm = new FileSystemManager(nullptr);
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(m_dir.Path().string().c_str());
        d.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(m_fsm, "/", d, 99, nullptr);
    }
    void TearDown() override {
        CGameAudio::Destroy();
        // The settings outlive the test: they must not keep the names of
        // this fixture's banks, which go with it.
        CGameAudio::SetSettings(SAudioSettings{});
        delete m_fsm;
    }

    // Writes the banks, then starts the layer with them on the null sink.
    void StartAudio(const std::vector<std::pair<std::string, std::string>>& banks, Snd::SInitSettings engine = {}) {
        SAudioSettings s;
        s.engine = engine;
        if (!s.engine.uStreamWaitMs) s.engine.uStreamWaitMs = 5000;
        s.banks.clear();
        m_bankNames.clear();
        for (auto& [name, source] : banks) {
            WriteBytes(File("audio/" + name), CompileBank(source));
            m_bankNames.push_back(name);
        }
        for (const std::string& n : m_bankNames) s.banks.push_back(n.c_str());
        CGameAudio::SetSettings(s);
        CGameAudio::Get()->Initialise();
        ASSERT_TRUE(CGameAudio::Get()->IsInitialised());
    }

    std::vector<f32> Render(u32 frames) {
        std::vector<f32> out(size_t(frames) * 2);
        Snd::RenderFrames(out.data(), frames);
        return out;
    }

    std::string File(const std::string& rel) const { return m_dir.File(rel); }

    TempDir m_dir;
    FileSystemManager* m_fsm = nullptr;
    std::vector<std::string> m_bankNames;
};
