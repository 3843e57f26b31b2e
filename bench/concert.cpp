// A whole concert song of the shipped demo set list, headless, with
// autoplay: the concert mode activated, then one game-loop update per frame
// (the mode's gameponents, its song state machine and the track ring) until
// the results. Reported per frame: the game loop's CPU time (mean and
// worst), the heap allocations of the steady frames (those of the
// playing state, after its first second), and how far the judgement's clock
// (the game clock) strays from the song's music position while it plays,
// against one audio buffer.
#include "audio/game_audio.h"
#include "audio/track_audio.h"
#include "bench/alloc_counter.h"
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/config/setlists.h"
#include "game/config/track_listing.h"
#include "game/session/game_time.h"
#include "game/session/song_state_machine.h"
#include "game/setlist/setlist_populator.h"
#include "game/stage/song_session_hosts.h"
#include "game/stage/stage_game_mode.h"
#include "game/track/song_video.h"
#include "game/track/track.h"
#include "platform/sound/sound_engine.h"
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "video/video_settings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

f64 ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return f64(t.tv_sec) * 1e3 + f64(t.tv_nsec) * 1e-6;
}

struct SWorld {
    FileSystemManager* fsm = nullptr;
    EncryptionKeyStore keys;
    CSetlistTable setlists;
    u32 bufferFrames = 0;
    SWorld() {
        EventManager::Instance().Init(nullptr);
        fsm = new FileSystemManager(nullptr);
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(ENGINE_BINARY_DIR "/bundle");
        CNativeFilesystem::Create(fsm, "/", d, 99, nullptr);
        keys.SetHeap(nullptr);
        SEncryptedFilesystemDesc e;
        e.pManager = fsm;
        e.pKeyStore = &keys;
        fsm->MountEncrypted("/encrypted", e, 0, nullptr);
        SAudioSettings s;
        s.engine.uStreamWaitMs = 5000;
        bufferFrames = s.engine.uBufferFrames;
        CGameAudio::SetSettings(s);
        CGameAudio::Get()->Initialise();
        RegisterTrackAudioKey(&keys);
        CGameConfig* config = GameConfig::Create();
        config->DefaultP1Guitar = 2;
        config->AutoplayGuitar = 1;
        if (CTrackListing* t = TrackListing::Create()) t->LoadListing();
        setlists.LoadSetlists();
        CConcertSetlistPopulator::SetSetlistTable(&setlists);
        VideoSettings::SetDisableVideos(true);
    }
};

SWorld& World() {
    static SWorld w;
    return w;
}

void BM_ConcertSong(benchmark::State& state) {
    World();
    f64 cpuSum = 0.0, cpuWorst = 0.0;
    u64 frames = 0, steadyFrames = 0, steadyAllocs = 0, clockFrames = 0;
    f64 clockWorst = 0.0, clockSum = 0.0;
    bool reached = true;
    for (auto _ : state) {
        CSongSessionHosts hosts;
        SViredArozazLaunchData launch;
        launch.m_szSetlistName.Assign("Warm-up Set");
        auto* mode = new CGameModeViredArozaz(launch);
        mode->BeginLoad();
        mode->IsLoaded();
        mode->OnLoadComplete();
        mode->Start();
        CCountingEntry counter;
        f32 playing = 0.0f;
        u32 guard = 0;
        while (guard++ < 60 * 600) {
            CSongStateMachine* machine = mode->GetSongStateMachine();
            if (machine && machine->GetCurrentIndex() == SongStates::kResults) break;
            const bool steady = machine && machine->GetCurrentIndex() == SongStates::kPlaying && playing >= 1.0f;
            if (machine && machine->GetCurrentIndex() == SongStates::kPlaying) playing += 1.0f / 60.0f;
            Snd::PumpStreams(0);
            // The null sink plays one frame's sound per frame.
            Snd::Step(Snd::GetSampleRate() / 60);
            if (steady) counter.Push();
            const u64 before = counter.Count();
            const f64 t0 = ThreadCpuMs();
            mode->Update(1.0f / 60.0f);
            mode->SubmitRenderLayers();
            EventManager::Instance().Dispatch();
            const f64 dt = ThreadCpuMs() - t0;
            if (steady) {
                counter.Pop();
                steadyAllocs += counter.Count() - before;
                ++steadyFrames;
            }
            cpuSum += dt;
            cpuWorst = std::max(cpuWorst, dt);
            // The music's position against the clock the judgement reads.
            IGameClockMedia* media = IGameClockMedia::Get();
            const CGameTimeRecord* clock = CGameTimeRecord::Get();
            if (media && clock && machine && machine->GetCurrentIndex() == SongStates::kPlaying) {
                IGameClockMedia::SMusic music;
                media->ReadMusic(music);
                if (music.positionValid && music.playing) {
                    const f64 gap = std::fabs(f64(clock->GetTime()) - f64(music.position)) * 1e3;
                    clockWorst = std::max(clockWorst, gap);
                    clockSum += gap;
                    ++clockFrames;
                }
            }
            ++frames;
            // The loading threads and the sound engine run beside the loop.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        CSongStateMachine* machine = mode->GetSongStateMachine();
        reached = reached && machine && machine->GetCurrentIndex() == SongStates::kResults;
        mode->Stop();
        mode->BeginUnload();
        mode->OnUnloadComplete();
        delete mode;
    }
    if (!reached) state.SkipWithError("the song did not reach the results");
    state.counters["frames"] = benchmark::Counter(f64(frames) / f64(state.iterations()));
    state.counters["cpu_ms_per_frame"] = benchmark::Counter(frames ? cpuSum / f64(frames) : 0.0);
    state.counters["cpu_ms_worst_frame"] = benchmark::Counter(cpuWorst);
    state.counters["steady_frames"] = benchmark::Counter(f64(steadyFrames) / f64(state.iterations()));
    state.counters["clock_frames"] = benchmark::Counter(f64(clockFrames) / f64(state.iterations()));
    state.counters["clock_gap_ms_mean"] = benchmark::Counter(clockFrames ? clockSum / f64(clockFrames) : 0.0);
    state.counters["clock_gap_ms_worst"] = benchmark::Counter(clockWorst);
    const u32 rate = Snd::GetSampleRate();
    state.counters["audio_buffer_ms"] = benchmark::Counter(rate ? 1e3 * f64(World().bufferFrames) / f64(rate) : 0.0);
    state.counters["allocs_per_steady_frame"] =
        benchmark::Counter(steadyFrames ? f64(steadyAllocs) / f64(steadyFrames) : 0.0);
}
BENCHMARK(BM_ConcertSong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
