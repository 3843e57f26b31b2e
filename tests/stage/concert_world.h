#pragma once
// What a concert run in this process needs below the game mode: the built
// bundle with its enciphered mount and key, the game audio on the stepped
// null sink or on an SDL2 device, the game configuration with autoplay, the
// track listing and the set lists. Made once per process; shared by the run
// tests and the benchmarks, with the start and end of the demo concert.
#include "audio/audio_asset_handlers.h"
#include "audio/game_audio.h"
#include "audio/track_audio.h"
#include "core/event/event_manager.h"
#include "core/thread/lock.h"
#include "game/config/game_config.h"
#include "game/config/setlists.h"
#include "game/config/track_listing.h"
#include "game/session/players.h"
#include "game/setlist/setlist_populator.h"
#include "game/stage/stage_game_mode.h"
#include "game/track/song_video.h"
#include "platform/sound/sound_engine.h"
#include "storage/crypt/encrypted_filesystem.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "video/video_manager.h"

#include <chrono>
#include <cstdlib>
#include <thread>

struct SConcertWorld {
    FileSystemManager* fsm = nullptr;
    EncryptionKeyStore keys;
    CSetlistTable setlists;
    SAudioSettings audio;
    u32 bufferFrames = 0;
    bool device = false;  // the sound really goes to an SDL2 device
    // deviceOutput: to the device SDL_AUDIODRIVER names rather than the null
    // sink; without a device the sound falls back to the null sink.
    explicit SConcertWorld(bool deviceOutput) {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        fsm = new FileSystemManager(nullptr);
        SNativeFilesystemDesc d;
        d.tBasePath.Assign(ENGINE_BINARY_DIR "/bundle");
        CNativeFilesystem::Create(fsm, "/", d, 99, nullptr);
        keys.SetHeap(nullptr);
        SEncryptedFilesystemDesc e;
        e.pManager = fsm;
        e.pKeyStore = &keys;
        fsm->MountEncrypted("/encrypted", e, 0, nullptr);
        audio.engine.uStreamWaitMs = 5000;
        if (deviceOutput) audio.engine.eSink = Snd::SINK_DEVICE;
        bufferFrames = audio.engine.uBufferFrames;
        Renew();
        setlists.LoadSetlists();
    }
    // Destroyed at the process's exit: the audio's asset handlers unregister while
    // the asset manager's handler table, made before this world, still stands.
    ~SConcertWorld() { AudioAssets::ReleaseHandlers(); }

    // The process's singletons this world stands on, made again where an
    // engine run in this process has taken them down since (its shutdown
    // ends the events, the game audio, the configuration and the listing,
    // and takes its set lists back).
    void Renew() {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        if (!CGameAudio::Get()->IsInitialised()) {
            CGameAudio::SetSettings(audio);
            CGameAudio::Get()->Initialise();
            Snd::WaitForDevices();
            device = Snd::GetSink() == Snd::SINK_DEVICE;
            RegisterTrackAudioKey(&keys);
        }
        if (!GameConfig::Get()) {
            CGameConfig* config = GameConfig::Create();
            config->DefaultP1Guitar = 2;
            config->AutoplayGuitar = 1;
        }
        if (!TrackListing::Get())
            if (CTrackListing* t = TrackListing::Create()) t->LoadListing();
        if (!CConcertSetlistPopulator::GetSetlistTable()) CConcertSetlistPopulator::SetSetlistTable(&setlists);
    }
};

// The one world of the process, on the null sink or on an SDL2 device (SDL's
// dummy driver, set before the device opens), as the first caller asks.
inline SConcertWorld& SharedConcertWorld(bool deviceOutput = false) {
    static SConcertWorld w = [deviceOutput] {
        if (deviceOutput) setenv("SDL_AUDIODRIVER", "dummy", 1);
        return SConcertWorld(deviceOutput);
    }();
    w.Renew();
    return w;
}

// A guitarist in the first slot, activated before the concert as the boot
// leaves the first player; the players go with it.
struct SConcertGuitarist {
    SConcertGuitarist() { CGamePlayers::Create()->AddPlayer(0, 1u << kRoleGuitar, 1)->Activate(); }
    ~SConcertGuitarist() { CGamePlayers::Destroy(); }
    SConcertGuitarist(const SConcertGuitarist&) = delete;
    SConcertGuitarist& operator=(const SConcertGuitarist&) = delete;
};

// The concert mode on the shipped demo set list, loaded and started as the
// game's mode list does it. The caller owns it until EndConcert.
inline CGameModeViredArozaz* StartDemoConcert() {
    SViredArozazLaunchData launch;
    launch.m_szSetlistName.Assign("Warm-up Set");
    auto* mode = new CGameModeViredArozaz(launch);
    mode->BeginLoad();
    mode->IsLoaded();
    mode->OnLoadComplete();
    mode->Start();
    return mode;
}

// One game frame, with one frame's sound on the stepped null sink.
inline void StepConcertFrame(CGameModeViredArozaz* mode) {
    // The loading threads and the sound engine's reads run beside the loop.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    Snd::PumpStreams(0);
    Snd::Step(Snd::GetSampleRate() / 60);
    mode->Update(1.0f / 60.0f);
    {
        CScopedLock g(TrackVideo::SessionLock());
        if (Pointer<CVideoManager> shared = CVideoManager::GetShared()) shared->Update(1.0f / 60.0f);
    }
    mode->SubmitRenderLayers();
    EventManager::Instance().Dispatch();
}

// Stops, unloads and frees a mode StartDemoConcert made.
inline void EndConcert(CGameModeViredArozaz* mode) {
    mode->Stop();
    mode->BeginUnload();
    mode->OnUnloadComplete();
    delete mode;
}
