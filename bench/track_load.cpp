// Request to loaded (state 3) for the shipped demo song, headless, on the
// sound engine's null sink stepped by the frame loop: the whole load with
// and without its crowd video, and its parts: the charts read and sorted,
// the enciphered stems started and buffered.
#include "audio/game_audio.h"
#include "audio/track_audio.h"
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/session/game_time.h"
#include "game/track/song_video.h"
#include "game/track/track.h"
#include "platform/sound/sound_engine.h"
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "video/video_settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

// The engine parts a load needs, set up in order: events, file systems, sound, configuration, then
// video. The encrypted mount and the video manager are given addresses of members, so the object
// has to stay where it was built.
struct SWorld {
    FileSystemManager* fsm = nullptr;
    EncryptionKeyStore keys;
    Pointer<CVideoManager> manager;
    Pointer<CVideoStreamSource> source;
    CSteppedVideoClock clock;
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
        // The settings go in before Initialise starts the sound.
        CGameAudio::SetSettings(s);
        CGameAudio::Get()->Initialise();
        RegisterTrackAudioKey(&keys);
        GameConfig::Create()->DefaultP1Guitar = 2;
        CGameTimeRecord::Create();
        manager = Pointer<CVideoManager>(new CVideoManager());
        // Video time moves only when Frame advances this clock, not with the wall clock.
        manager->SetClock(&clock);
        source = Pointer<CVideoStreamSource>(new CVideoStreamSource(manager));
    }
    // One pass of the stand-alone game loop. The clock advances before the video manager updates,
    // so that update sees the new time. Each pass adds 1/60 s of game time but sleeps only 0.2 ms,
    // so game time can run up to about 83 times faster than real time.
    void Frame() {
        Snd::PumpStreams(0);
        CTrackManager::Get()->Update(1.0f / 60.0f);
        clock.Advance(1.0 / 60.0);
        TrackVideo::UpdateManager(manager.Get(), 1.0f / 60.0f);
        EventManager::Instance().Dispatch();
        // Gives other threads room to work between polls. It also sets the resolution of the load
        // times, since a finished load is noticed only after the pass in progress.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

// Each benchmark calls this before its timed loop, so the set-up cost falls outside the figures
// whichever one runs first.
SWorld& World() {
    static SWorld w;
    return w;
}

void RequestToLoaded(benchmark::State& state, bool video) {
    SWorld& w = World();
    // A global switch, so each run sets it both ways rather than relying on what the previous run
    // left.
    VideoSettings::SetDisableVideos(!video);
    CTrackManager* ring = CTrackManager::Create();
    ring->Init(nullptr, w.source, kTrackModeConcert, nullptr, nullptr);
    for (auto _ : state) {
        ring->Reset();
        ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
        // The wait below ends on failure as well as on ready, so a failed load cannot keep it
        // spinning.
        CTrack* t = ring->GetCurrentTrack();
        while (t->GetLoadState() != kLoadReady && !t->HasLoadFailed()) w.Frame();
        if (t->HasLoadFailed()) state.SkipWithError("the load failed");
        // Ending the song is kept off the clock; the Reset and QueueTrack of the next iteration
        // are timed.
        state.PauseTiming();
        ring->EndSong(true, -1);
        state.ResumeTiming();
    }
    CTrackManager::Destroy();
}
void BM_RequestToLoaded(benchmark::State& state) { RequestToLoaded(state, false); }
void BM_RequestToLoadedWithVideo(benchmark::State& state) { RequestToLoaded(state, true); }
// Wall time is used because the wait mostly sleeps, which this thread's CPU time would not show.
BENCHMARK(BM_RequestToLoaded)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RequestToLoadedWithVideo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChartsReadAndSorted(benchmark::State& state) {
    World();
    // Kept across iterations, so constructing the queues is not timed.
    CTrackEventQueues q;
    for (auto _ : state) {
        Pointer<CXMKFileResource> g = CXMKFileResource::Load("Tracks/ViredArozaz/warmup/Guitar_3X2.xmk", nullptr);
        Pointer<CXMKFileResource> c = CXMKFileResource::Load("Tracks/ViredArozaz/warmup/Control.xmk", nullptr);
        // Holds bare pointers to headers inside g and c, which must stay alive until the sort is
        // done. A resource that comes back null leaves its chart null.
        STrackCharts charts;
        charts.guitar = g ? &g->GetHeader() : nullptr;
        charts.control = c ? &c->GetHeader() : nullptr;
        SortChartEvents(charts, false, q);
        benchmark::DoNotOptimize(ComputeGemRange(q));
    }
}
BENCHMARK(BM_ChartsReadAndSorted)->Unit(benchmark::kMicrosecond);

void BM_StemsStartedAndBuffered(benchmark::State& state) {
    World();
    CFixedString<260> song, left, right;
    // The paths are built once, so the loop times only starting and buffering.
    BuildEncryptedTrackAudioPath("warmup", song, left, right);
    for (auto _ : state) {
        // A new object for each iteration, so no stem is already buffered when the next start is
        // timed.
        CTrackAudio audio;
        if (!PlayTrackAudioStems(audio, song.c_str(), left.c_str(), right.c_str(), 0.0f)) state.SkipWithError("no stems");
        while (!audio.IsBuffered() && !audio.IsLoadFailed()) Snd::PumpStreams(0);
        // Stopping, and the pump that follows it, stay off the clock so that they are not charged
        // to the next start.
        state.PauseTiming();
        audio.Stop();
        Snd::PumpStreams(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StemsStartedAndBuffered)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
