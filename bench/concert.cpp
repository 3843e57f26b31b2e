// A whole concert song of the shipped demo set list, headless, with
// autoplay: the concert mode activated, then one game-loop update per frame
// (the mode's gameponents, its song state machine, the track ring and the
// shared video manager) until the results. Reported per frame: the game
// loop's CPU time (mean and worst), the heap allocations of the steady frames
// (those of the playing state, after each song's first second, while no
// other song loads) made on any thread while they run, and how far the
// judgement's clock (the game clock) strays from the song's music position
// while it plays, against one audio buffer. Run with the crowd video off and on (the demo ships with it on).
// The next song loads while one plays, on the loading threads, whenever the
// machine runs them: the frames of play while it does are reported apart
// (loading_frames, with every thread's allocations in them), and the game
// thread's allocations are counted over all frames of play after the first
// second, those too.
//
// The sound goes to the stepped null sink, one frame's sound per frame, as
// fast as the loop runs; with --output=sdl it goes to an SDL2 device (the
// driver SDL_AUDIODRIVER names, "dummy" when unset), which plays on its own
// thread in real time while the loop keeps to 60 frames a second.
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
#include "game/session/song_data.h"
#include "platform/sound/sound_engine.h"
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "video/video_manager.h"
#include "video/video_settings.h"
#include "tests/stage/concert_world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// The sound output of this run (the command line's --output).
bool g_sdlOutput = false;

// Whether a track other than the one in play is loading: on its loading
// thread, or buffering its sound.
bool AnotherSongLoads() {
    const CTrackManager* ring = CTrackManager::Get();
    if (!ring) return false;
    for (i32 i = 0; i < i32(CTrackManager::kSlots); ++i) {
        const CTrack* t = ring->GetTrack(i);
        if (!t || t == ring->GetCurrentTrack()) continue;
        const i32 state = t->GetLoadState();
        if (t->IsLoading() || state == kLoadLoading || state == kLoadBuffering) return true;
    }
    return false;
}

f64 ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return f64(t.tv_sec) * 1e3 + f64(t.tv_nsec) * 1e-6;
}


SConcertWorld& World() {
    static SConcertWorld w(g_sdlOutput);
    return w;
}

void BM_ConcertSong(benchmark::State& state) {
    const bool video = state.range(0) != 0;
    World();
    if (g_sdlOutput && !World().device) {
        state.SkipWithError("no SDL2 audio device opened (SDL_AUDIODRIVER?)");
        return;
    }
    VideoSettings::SetDisableVideos(!video);
    f64 cpuSum = 0.0, cpuWorst = 0.0, cpuWorstInSong = 0.0;
    u64 frames = 0, overBudget = 0, steadyFrames = 0, steadyAllocs = 0, clockFrames = 0, videoFrames = 0;
    u64 loadingFrames = 0, loadingAllocs = 0, gameThreadAllocs = 0;
    f64 clockWorst = 0.0, clockSum = 0.0;
    bool reached = true, pushRefused = false;
    using Clock = std::chrono::steady_clock;
    constexpr auto kFrame = std::chrono::nanoseconds(16666667);
    for (auto _ : state) {
        CSongSessionHosts hosts;
        CGameModeViredArozaz* mode = StartDemoConcert();
        // Pushed for the steady frames only: it counts what every thread
        // allocates meanwhile, the loading, sound and video threads too.
        CCountingEntry counter;
        bool counting = false;
        // Every allocation while the entry is pushed goes to the frame it
        // falls in (from one frame's start to the next one's), the wait
        // between frames included.
        bool lastLoading = false;
        u64 mark = 0;
        auto attribute = [&] {
            const u64 now = counter.Count();
            (lastLoading ? loadingAllocs : steadyAllocs) += now - mark;
            mark = now;
        };
        f32 playing = 0.0f;
        u32 guard = 0;
        Clock::time_point next = Clock::now();
        while (guard++ < 60 * 600) {
            CSongStateMachine* machine = mode->GetSongStateMachine();
            if (machine && machine->GetCurrentIndex() == SongStates::kResults) break;
            const bool inPlay = machine && machine->GetCurrentIndex() == SongStates::kPlaying;
            const bool inSong = machine && SongStates::IsSongRunning(machine->GetCurrentIndex());
            // Each song's first second of play is not steady yet.
            playing = inPlay ? playing + 1.0f / 60.0f : 0.0f;
            const bool steady = inPlay && playing > 1.0f;
            if (steady && !counting) {
                counting = counter.Push();
                if (!counting) pushRefused = true;
            } else if (!steady && counting) {
                counter.Pop();
                counting = false;
                attribute();
            } else if (counting) {
                attribute();
            }
            if (g_sdlOutput) {
                // The device plays on its own thread; the loop reads ahead.
                Snd::PumpStreams(0);
                Snd::MarkGameFrame();
            } else {
                Snd::PumpStreams(0);
                // The null sink plays one frame's sound per frame.
                Snd::Step(Snd::GetSampleRate() / 60);
            }
            const bool loadingBefore = AnotherSongLoads();
            const f64 t0 = ThreadCpuMs();
            mode->Update(1.0f / 60.0f);
            if (video) {
                // As the game's services update: under the loading threads' lock.
                CScopedLock g(TrackVideo::SessionLock());
                if (Pointer<CVideoManager> shared = CVideoManager::GetShared()) shared->Update(1.0f / 60.0f);
            }
            mode->SubmitRenderLayers();
            EventManager::Instance().Dispatch();
            const f64 dt = ThreadCpuMs() - t0;
            if (steady) {
                // A frame in which another song loads, at its start or end.
                if (loadingBefore || AnotherSongLoads()) {
                    ++loadingFrames;
                    lastLoading = true;
                } else {
                    ++steadyFrames;
                    lastLoading = false;
                }
            }
            if (dt > 2.0) ++overBudget;
            cpuSum += dt;
            cpuWorst = std::max(cpuWorst, dt);
            if (inSong) cpuWorstInSong = std::max(cpuWorstInSong, dt);
            // The music's position against the clock the judgement reads.
            IGameClockMedia* media = IGameClockMedia::Get();
            const CGameTimeRecord* clock = CGameTimeRecord::Get();
            if (media && clock && inPlay) {
                IGameClockMedia::SMusic music;
                media->ReadMusic(music);
                IGameClockMedia::SVideo shown;
                media->ReadVideo(shown);
                if (shown.present && shown.playing) ++videoFrames;
                if (music.positionValid && music.playing) {
                    const f64 gap = std::fabs(f64(clock->GetTime()) - f64(music.position)) * 1e3;
                    clockWorst = std::max(clockWorst, gap);
                    clockSum += gap;
                    ++clockFrames;
                }
            }
            ++frames;
            if (g_sdlOutput) {
                next += kFrame;
                if (Clock::now() - next > 4 * kFrame) next = Clock::now();
                std::this_thread::sleep_until(next);
            } else {
                // The loading threads and the sound engine run beside the loop.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
        if (counting) {
            counter.Pop();
            attribute();
        }
        gameThreadAllocs += counter.OwnerCount();
        CSongStateMachine* machine = mode->GetSongStateMachine();
        reached = reached && machine && machine->GetCurrentIndex() == SongStates::kResults;
        EndConcert(mode);
    }
    VideoSettings::SetDisableVideos(false);
    if (!reached) state.SkipWithError("the song did not reach the results");
    if (pushRefused) state.SkipWithError("the allocator stack was full: allocations not counted");
    if (video && videoFrames == 0) state.SkipWithError("no crowd video played");
    state.counters["frames"] = benchmark::Counter(f64(frames) / f64(state.iterations()));
    state.counters["cpu_ms_per_frame"] = benchmark::Counter(frames ? cpuSum / f64(frames) : 0.0);
    state.counters["cpu_ms_worst_frame"] = benchmark::Counter(cpuWorst);
    state.counters["cpu_ms_worst_song_frame"] = benchmark::Counter(cpuWorstInSong);
    state.counters["frames_over_2ms"] = benchmark::Counter(f64(overBudget) / f64(state.iterations()));
    state.counters["steady_frames"] = benchmark::Counter(f64(steadyFrames) / f64(state.iterations()));
    state.counters["loading_frames"] = benchmark::Counter(f64(loadingFrames) / f64(state.iterations()));
    state.counters["loading_allocs"] = benchmark::Counter(f64(loadingAllocs) / f64(state.iterations()));
    state.counters["game_thread_allocs_in_play"] = benchmark::Counter(f64(gameThreadAllocs) / f64(state.iterations()));
    state.counters["video_frames"] = benchmark::Counter(f64(videoFrames) / f64(state.iterations()));
    state.counters["clock_frames"] = benchmark::Counter(f64(clockFrames) / f64(state.iterations()));
    state.counters["clock_gap_ms_mean"] = benchmark::Counter(clockFrames ? clockSum / f64(clockFrames) : 0.0);
    state.counters["clock_gap_ms_worst"] = benchmark::Counter(clockWorst);
    const u32 rate = Snd::GetSampleRate();
    state.counters["audio_buffer_ms"] = benchmark::Counter(rate ? 1e3 * f64(World().bufferFrames) / f64(rate) : 0.0);
    state.counters["sdl_output"] = benchmark::Counter(g_sdlOutput ? 1.0 : 0.0);
    state.counters["allocs_per_steady_frame"] =
        benchmark::Counter(steadyFrames ? f64(steadyAllocs) / f64(steadyFrames) : 0.0);
}
BENCHMARK(BM_ConcertSong)->ArgName("video")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Our own switch goes before the library sees the command line.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--output=sdl") == 0) g_sdlOutput = true;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    if (g_sdlOutput) setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
