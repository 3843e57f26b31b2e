// Sound engine costs: the mixer per 1024-frame buffer (32 voices with ramps
// and stretched stems) against a plain gain-and-sum loop; stream decode and
// resample against libsndfile and libsamplerate alone; heap allocations of
// the audio callback and the frame update after warm-up.
#include "audio/game_audio.h"
#include "audio/track_audio.h"
#include "bench/alloc_counter.h"
#include "platform/sound/bank_format.h"
#include "platform/sound/sound_engine.h"
#include "platform/sound/sound_stream.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times the mixer, the stream decoder and the audio callback on generated sounds, the first two
// beside a bare loop and bare library calls. SMixScene is shared by the mixer and allocation
// benchmarks: it writes a bank and stem files to a per-process temp folder, mounts that folder,
// starts the audio layer and leaves the voices and the track playing. The decode benchmarks bypass
// that layer and read one WAV held in memory. The audio layer is reached through static calls, so
// one scene has to be torn down before the next is built.
constexpr u32 kFrames = 1024;
constexpr u32 kVoices = 32;
constexpr u32 kStems = 4;

std::string TempRoot() {
    // Built on the first call and kept, so the scenes of one run share a folder and the exit
    // handler is registered once. The process id in the name keeps parallel runs apart.
    static std::string root = [] {
        std::string r = (std::filesystem::temp_directory_path() / ("engine_bench_audio_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(r + "/audio");
        std::filesystem::create_directories(r + "/stems");
        // The WAV files are some 80 MB: leave nothing behind in the temp folder.
        // The handler runs after this static is destroyed, so it keeps its own copy.
        static const std::string* s_remove = new std::string(r);
        std::atexit([] {
            // With an error_code, a file that cannot be removed is reported in ec instead of
            // thrown out of an exit handler, which would end in std::terminate.
            std::error_code ec;
            std::filesystem::remove_all(*s_remove, ec);
        });
        return r;
    }();
    return root;
}

// Writes the same sine to each channel as interleaved 16-bit PCM. The whole signal is built in
// memory first: 120 s at 44100 Hz in stereo is 5,292,000 frames, about 42 MB of floats and 21 MB
// on disk.
void WriteWav(const std::string& path, u32 rate, u32 channels, f64 seconds, f64 hz) {
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = int(channels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    const u64 frames = u64(seconds * rate);
    std::vector<f32> buf(size_t(frames) * channels);
    for (u64 i = 0; i < frames; ++i)
        for (u32 c = 0; c < channels; ++c) buf[i * channels + c] = 0.3f * f32(std::sin(2 * M_PI * hz * f64(i) / rate));
    sf_writef_float(f, buf.data(), sf_count_t(frames));
    sf_close(f);
}

// The layer on the null sink: 28 looping voices bound to a parameter and a
// track of four stretched stems.
struct SMixScene {
    FileSystemManager* fsm = nullptr;
    CTrackAudio track;

    SMixScene() {
        const std::string root = TempRoot();
        std::string src = "bank Bench\nparam Level default=100 min=0 max=100\n";
        // The 28 tones loop, so they outlast their 500 ms, and run from 200 Hz to 200 + 37 * 27 =
        // 1199 Hz. All are bound to Level, so one parameter change moves the gain of each of them.
        for (u32 i = 0; i < kVoices - kStems; ++i) {
            src += "tone t" + std::to_string(i) + " freq=" + std::to_string(200 + 37 * i) + " ms=500 amp=0.1\n";
            src += "sound S" + std::to_string(i) + " media=t" + std::to_string(i) + " loop bind=Level:0:-40,100:0\n";
            src += "event E" + std::to_string(i) + " play=S" + std::to_string(i) + "\n";
        }
        // The external= names are the slots that the stream list handed to track.Start fills, so
        // they have to match the entries of stems.
        src += "sound Song external=song\nsound L external=guitar_left\nsound R external=guitar_right\nsound X external=extra\n";
        src += "event Track play=Song play=L play=R play=X\n";
        Snd::SBankData b;
        std::string error;
        Snd::CompileBankSource(src, b, error);
        const std::vector<u8> bytes = Snd::WriteBank(b);
        std::ofstream(root + "/audio/bench.bnk", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const char* stems[kStems] = {"song", "guitar_left", "guitar_right", "extra"};
        // A scene is built each time the library calls a benchmark that uses one, also while it
        // searches for an iteration count; the large stems are written by the first and reused
        // after that.
        for (u32 i = 0; i < kStems; ++i)
            if (!std::filesystem::exists(root + "/stems/" + stems[i] + ".wav"))
                WriteWav(root + "/stems/" + stems[i] + ".wav", 44100, 2, 120.0, 300.0 + 100 * i);

        // Mounts the temp folder as "/", so "/stems/song.wav" below is root + "/stems/song.wav" on
        // disk. The mount is in place before the audio layer starts, and the destructor takes the
        // two down in reverse order.
        fsm = new FileSystemManager(nullptr);
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(root.c_str());
        CNativeFilesystem::Create(fsm, "/", d, 99, nullptr);
        SAudioSettings s;
        s.engine.uStreamWaitMs = 5000;
        s.banks = {"bench.bnk"};
        CGameAudio::SetSettings(s);
        CGameAudio::Get()->Initialise();
        for (u32 i = 0; i < kVoices - kStems; ++i)
            AudioManager::Get()->PostEventByName(i % 2 ? AudioObjects::kFrontEnd : AudioObjects::kVoiceOver,
                                                 ("E" + std::to_string(i)).c_str());
        STrackAudioStream st[kStems];
        for (u32 i = 0; i < kStems; ++i) {
            st[i].name.Assign(stems[i]);
            st[i].path.Assign(("/stems/" + std::string(stems[i]) + ".wav").c_str());
        }
        track.Start("Track", AudioObjects::kTrack, 0.0f, st, kStems, 0);
        SetGlobalAudioParameter(CTrackAudio::kStretchParameter, 90.0f);
        track.SetStretched(1);
        // Start leaves the track paused, so the stems can fill before the first rendered buffer
        // needs them. The limit of 500 rounds keeps a stem that never buffers from hanging the
        // benchmark.
        for (int i = 0; i < 500 && !track.IsBuffered(); ++i) Snd::PumpStreams(10);
        track.SetPlayState(CTrackAudio::PLAY_START);
    }
    ~SMixScene() {
        // The track is stopped while the audio layer still exists. Its own destructor calls Stop
        // too, but members are destroyed after this body, when the layer and the file system are
        // already gone.
        track.Stop();
        CGameAudio::Destroy();
        delete fsm;
    }
};

void BM_MixerThirtyTwoVoices(benchmark::State& state) {
    SMixScene scene;
    std::vector<f32> out(kFrames * 2);
    u32 n = 0;
    for (auto _ : state) {
        // Sets a new Level target each 16 buffers, so the timing includes gain ramps. At n = 0 the
        // value is 100, the bank's default; at n = 16 the increment makes n 17, bit 16 is set and
        // the target is 20; at n = 32 it is 100 again.
        if ((n++ & 15) == 0) Snd::SetRTPCValue(Snd::HashName("Level"), (n & 16) ? 20.0f : 100.0f, Snd::kNoGameObject, 50);
        Snd::RenderFrames(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    // Both counters are read once after the loop, so they describe how the run ended and are no
    // average over it.
    state.counters["voices"] = f64(Snd::GetActiveVoiceCount());
    state.counters["starving"] = scene.track.IsStarving() ? 1 : 0;
    // Items are stereo frames, so items per second divided by the output rate gives the speed
    // against real time: 4,800,000 at 48 kHz would be 100 times.
    state.SetItemsProcessed(i64(state.iterations()) * kFrames);
}
BENCHMARK(BM_MixerThirtyTwoVoices)->Unit(benchmark::kMicrosecond);

// Baseline: 32 mono buffers summed into stereo with a gain each.
void BM_PlainGainSum(benchmark::State& state) {
    std::vector<std::vector<f32>> src(kVoices, std::vector<f32>(kFrames));
    for (u32 v = 0; v < kVoices; ++v)
        for (u32 i = 0; i < kFrames; ++i) src[v][i] = f32(std::sin(0.01 * (v + 1) * i));
    std::vector<f32> out(kFrames * 2);
    for (auto _ : state) {
        // The voices are added to what out holds, so it has to be cleared for each buffer or the
        // sum would grow from one iteration to the next.
        std::fill(out.begin(), out.end(), 0.0f);
        for (u32 v = 0; v < kVoices; ++v) {
            const f32 g = 0.5f + 0.01f * v;
            for (u32 i = 0; i < kFrames; ++i) {
                out[2 * i] += src[v][i] * g;
                out[2 * i + 1] += src[v][i] * g;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(i64(state.iterations()) * kFrames);
}
BENCHMARK(BM_PlainGainSum)->Unit(benchmark::kMicrosecond);

// A file served from memory, for the decode benchmarks.
class CMemoryHook : public Snd::IIOHook {
public:
    explicit CMemoryHook(std::vector<u8> bytes) : m_bytes(std::move(bytes)) {}
    // The path is ignored: whatever name is opened, the stream gets the same bytes and their size.
    Snd::Result Open(const char*, Snd::OpenMode, Snd::SFileDesc& d, bool& sync) override {
        d.iFileSize = i64(m_bytes.size());
        sync = true;
        return Snd::RESULT_SUCCESS;
    }
    Snd::Result Open(u32, Snd::OpenMode m, Snd::SFileDesc& d, bool& s) override { return Open("", m, d, s); }
    Snd::Result Poll(Snd::SFileDesc&, u32) override { return Snd::RESULT_SUCCESS; }
    Snd::Result Read(Snd::SFileDesc&, Snd::SIOTransfer& t) override {
        // Copies exactly uSize bytes, so a request has to lie within the size Open reported. The
        // transfer is DONE before the call returns, which leaves Poll and Update nothing to do.
        std::memcpy(t.pBuffer, m_bytes.data() + t.uOffset, t.uSize);
        t.uTransferred = t.uSize;
        t.eState = Snd::SIOTransfer::DONE;
        return Snd::RESULT_SUCCESS;
    }
    void Update(Snd::SFileDesc&, Snd::SIOTransfer&, u32) override {}
    Snd::Result Close(Snd::SFileDesc&) override { return Snd::RESULT_SUCCESS; }
    const std::vector<u8>& Bytes() const { return m_bytes; }

private:
    std::vector<u8> m_bytes;
};

// Made once and returned by reference. The WAV passes through the disk a single time, and later
// calls cost no file access.
const std::vector<u8>& TenSeconds44k() {
    static std::vector<u8> bytes = [] {
        const std::string p = TempRoot() + "/decode.wav";
        WriteWav(p, 44100, 2, 10.0, 440.0);
        std::ifstream f(p, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void BM_StreamDecodeResample(benchmark::State& state) {
    CMemoryHook hook(TenSeconds44k());
    u64 frames = 0;
    std::vector<f32> out(kFrames * 2);
    for (auto _ : state) {
        Snd::CStream s(&hook, 48000);
        s.Open("decode.wav");
        // Each round feeds the next stage: file reads until none is left to service, then
        // decoding, then mixing. Testing IsFailed as well ends the loop for a stream that would
        // never drain.
        while (!s.IsDrained() && !s.IsFailed()) {
            while (s.ServiceIO(0)) {}
            s.Pump(1, kFrames);
            frames += s.MixInto(out.data(), kFrames, 1.0f, 1.0f);
        }
    }
    state.SetItemsProcessed(i64(frames));
}
BENCHMARK(BM_StreamDecodeResample)->Unit(benchmark::kMillisecond);

struct SMemFile {
    const std::vector<u8>* bytes;
    sf_count_t at = 0;
};
sf_count_t MemLen(void* u) { return sf_count_t(static_cast<SMemFile*>(u)->bytes->size()); }
// Returns the new position, as libsndfile expects. With 1000 bytes, an offset of -44 from SEEK_END
// gives 956.
sf_count_t MemSeek(sf_count_t o, int w, void* u) {
    SMemFile* m = static_cast<SMemFile*>(u);
    m->at = (w == SEEK_SET ? 0 : w == SEEK_CUR ? m->at : sf_count_t(m->bytes->size())) + o;
    return m->at;
}
sf_count_t MemRead(void* dst, sf_count_t n, void* u) {
    SMemFile* m = static_cast<SMemFile*>(u);
    // Cuts the request to what is left: at byte 900 of 1000, a request for 512 yields 100, and the
    // next one yields 0, which libsndfile takes as the end of the file.
    n = std::min<sf_count_t>(n, sf_count_t(m->bytes->size()) - m->at);
    std::memcpy(dst, m->bytes->data() + m->at, size_t(n));
    m->at += n;
    return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* u) { return static_cast<SMemFile*>(u)->at; }

// Baseline: the same decode and resample with the two libraries alone.
void BM_LibrariesAloneDecodeResample(benchmark::State& state) {
    // Filled by position, so the order has to stay that of SF_VIRTUAL_IO: length, seek, read,
    // write, tell. The write callback is there to fill its slot; the file is opened for reading.
    SF_VIRTUAL_IO vio = {MemLen, MemSeek, MemRead, MemWrite, MemTell};
    u64 frames = 0;
    // 512 input frames become about 557 at 48000 / 44100, so 4096 output frames leave ample room
    // and a block's input is not left over for lack of space.
    std::vector<f32> in(512 * 2), out(4096 * 2);
    for (auto _ : state) {
        SMemFile mem{&TenSeconds44k()};
        SF_INFO info{};
        SNDFILE* f = sf_open_virtual(&vio, SFM_READ, &info, &mem);
        int err = 0;
        SRC_STATE* src = src_new(SRC_SINC_FASTEST, 2, &err);
        for (;;) {
            const sf_count_t got = sf_readf_float(f, in.data(), 512);
            SRC_DATA d{};
            d.data_in = in.data();
            d.input_frames = long(got);
            d.data_out = out.data();
            d.output_frames = 4096;
            d.src_ratio = 48000.0 / 44100.0;
            d.end_of_input = got == 0;
            src_process(src, &d);
            frames += u64(d.output_frames_gen);
            // The resampler holds back some samples for its filter. After the last read it is
            // called with end_of_input and no new frames until it returns nothing. No output alone
            // is not the end, as early blocks may yield none yet.
            if (got == 0 && d.output_frames_gen == 0) break;
        }
        src_delete(src);
        sf_close(f);
    }
    state.SetItemsProcessed(i64(frames));
}
BENCHMARK(BM_LibrariesAloneDecodeResample)->Unit(benchmark::kMillisecond);

// Allocations of the audio callback and the frame update, after warm-up.
void BM_CallbackAllocations(benchmark::State& state) {
    SMixScene scene;
    std::vector<f32> out(kFrames * 2);
    for (int i = 0; i < 64; ++i) {  // warm-up: stretchers and maps reach their size
        Snd::RenderFrames(out.data(), kFrames);
        CGameAudio::Get()->PostUpdate(1.0f / 60);
    }
    // Pushed after the warm-up, so scene setup is not counted. The pushed entry points at this
    // local object, so Pop has to come before it goes out of scope.
    CCountingEntry counter;
    counter.Push();
    for (auto _ : state) {
        Snd::RenderFrames(out.data(), kFrames);
        CGameAudio::Get()->PreUpdate(1.0f / 60);
        CGameAudio::Get()->PostUpdate(1.0f / 60);
        scene.track.Update();
    }
    counter.Pop();
    // Count takes in requests from other threads during the loop too. The average can hide rare
    // ones, 5 in 1000 iterations showing as 0.005, so the total is reported beside it.
    state.counters["allocs_per_iter"] = f64(counter.Count()) / f64(std::max<u64>(1, state.iterations()));
    state.counters["allocs_total"] = f64(counter.Count());
}
BENCHMARK(BM_CallbackAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
