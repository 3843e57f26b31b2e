// The song clock against the music in a real concert run: the shipped demo
// set list with its crowd video on, autoplay, the sound engine's stepped null
// sink. The game clock follows the crowd video, the video its own sound;
// whatever that sound's start, the clock the judgement reads stays within
// one audio buffer of the music's played position (the frames the sound
// engine has output for it) through both songs.
#include "audio/game_audio.h"
#include "audio/track_audio.h"
#include "core/event/event_manager.h"
#include "core/thread/lock.h"
#include "game/config/game_config.h"
#include "game/config/setlists.h"
#include "game/config/track_listing.h"
#include "game/session/game_time.h"
#include "game/session/hud_gameponents.h"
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
#include "video/video_manager.h"
#include "video/video_settings.h"
#include "tests/stage/concert_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The concert's world on the null sink or on an SDL2 device (SDL's dummy
// driver, set before the device opens), once per process.
SConcertWorld& World(bool sdl = false) { return SharedConcertWorld(sdl); }

struct SClockRun {
    bool results = false;
    u32 songs = 0;           // songs whose music played
    u32 clockFrames = 0;     // frames of play with the music playing
    u32 videoFrames = 0;     // of those, frames with the crowd video playing
    u32 heldBack = 0;        // songs whose video's sound was held back
    f64 worstMs = 0.0;       // the clock against the music's position
    f64 worstVideoMs = 0.0;  // the video's sound against the music's position
    // Each song, from its begin to the next song's, sampled once a frame:
    // the largest step back of the clock, the frames of a lead-out that
    // another song follows, and how often the guitar highway's window opened.
    f64 worstStepBackMs = 0.0;
    u32 longestLeadOut = 0;
    std::vector<u32> highwayOpenings;
};

// What the run hears as it happens: a song beginning, and the guitar
// highway's window opening.
struct SRunListener {
    static constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
    static constexpr const char* kHighwayOpens = "EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER";
    SRunListener() {
        EventManager::Instance().Subscribe(kSongBegin, EventDelegate(this, &SRunListener::OnSongBegin));
        EventManager::Instance().Subscribe(kHighwayOpens, EventDelegate(this, &SRunListener::OnHighwayOpens));
    }
    ~SRunListener() {
        EventManager::Instance().Unsubscribe(kSongBegin, EventDelegate(this, &SRunListener::OnSongBegin));
        EventManager::Instance().Unsubscribe(kHighwayOpens, EventDelegate(this, &SRunListener::OnHighwayOpens));
    }
    void OnSongBegin(u32, u32, u32, uptr) {
        began = true;
        openings.push_back(0);
    }
    void OnHighwayOpens(u32, u32, u32, uptr) {
        if (!openings.empty()) ++openings.back();
    }
    bool began = false;
    std::vector<u32> openings;
};

// The current song's music: its playing id, and its position in seconds.
Snd::PlayingId PlayingMusic() {
    CTrackManager* ring = CTrackManager::Get();
    CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    return track && track->GetTrackAudio().IsStarted() ? track->GetTrackAudio().GetPlayingId() : 0;
}
f64 MusicPosition() {
    CTrackManager* ring = CTrackManager::Get();
    CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    return track ? track->GetTrackAudio().GetPositionSeconds() : 0.0;
}

// Plays the set list to its results: on the null sink one frame's sound per
// game frame, as fast as the loop runs; on a device in real time at 60
// frames a second while the device plays on its own thread. At each song's
// first frame of music the video's sound is held back for `lateFrames`
// frames, as a loaded machine's late start of its output does.
SClockRun PlaySetList(u32 lateFrames) {
    const bool device = World().device;
    using Clock = std::chrono::steady_clock;
    constexpr auto kFrame = std::chrono::nanoseconds(16666667);
    Clock::time_point next = Clock::now();
    SClockRun run;
    CSongSessionHosts hosts;
    SRunListener heard;
    CGameModeViredArozaz* mode = StartDemoConcert();
    // The highway's lead-in and lead-out the shipped cloud configuration
    // gives (none is read in this process).
    if (auto* visibility = static_cast<CHUDVisibilityGameponent*>(
            mode->GetGameponentSet()->FindByType(CHUDVisibilityGameponent::s_TypeInfo))) {
        visibility->GetTuning().GuitarHighwayLeadIn = 3.0f;
        visibility->GetTuning().GuitarHighwayLeadOut = 2.0f;
    }
    f32 lastClock = 0.0f;
    u32 leadOut = 0;
    Snd::PlayingId heldMusic = 0, heldSound = 0;
    u32 heldFor = 0;
    for (u32 guard = 0; guard < 60 * 600; ++guard) {
        CSongStateMachine* machine = mode->GetSongStateMachine();
        if (machine && machine->GetCurrentIndex() == SongStates::kResults) {
            run.results = true;
            break;
        }
        // The frame's wait comes before its update, so that nothing but the
        // update stands between the clock and the look at the music.
        if (device) {
            next += kFrame;
            if (Clock::now() - next > 4 * kFrame) next = Clock::now();
            std::this_thread::sleep_until(next);
        } else if (guard) {
            // The loading threads and the sound engine's reads run beside the loop.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        Snd::PumpStreams(0);
        if (device) Snd::MarkGameFrame();
        else Snd::Step(Snd::GetSampleRate() / 60);
        if (heldSound && ++heldFor == lateFrames) {
            Snd::ResumePlayingId(heldSound);
            heldSound = 0;
        }
        // The music's position just before the update that reads the clock:
        // on a device a loaded machine can stall the loop for several blocks
        // between the clock's update and the look after it, so the clock is
        // measured against where the music stood over that span.
        // (Only in play: before it the track's loading thread starts its music.)
        const bool playing = machine && machine->GetCurrentIndex() == SongStates::kPlaying;
        const Snd::PlayingId preId = playing ? PlayingMusic() : 0;
        const f64 prePosition = preId ? MusicPosition() : 0.0;
        mode->Update(1.0f / 60.0f);
        {
            CScopedLock g(TrackVideo::SessionLock());
            if (Pointer<CVideoManager> shared = CVideoManager::GetShared()) shared->Update(1.0f / 60.0f);
        }
        mode->SubmitRenderLayers();
        EventManager::Instance().Dispatch();

        IGameClockMedia* media = IGameClockMedia::Get();
        const CGameTimeRecord* clock = CGameTimeRecord::Get();
        machine = mode->GetSongStateMachine();
        if (clock && machine) {
            const f32 now = clock->GetTime();
            if (heard.began) {
                heard.began = false;
                if (run.songs) run.longestLeadOut = std::max(run.longestLeadOut, leadOut);
                leadOut = 0;
            } else {
                run.worstStepBackMs = std::max(run.worstStepBackMs, f64(lastClock - now) * 1e3);
            }
            lastClock = now;
            if (machine->GetCurrentIndex() == SongStates::kLeadOut) ++leadOut;
        }
        if (!media || !clock || !machine || machine->GetCurrentIndex() != SongStates::kPlaying) continue;
        IGameClockMedia::SMusic music;
        media->ReadMusic(music);
        if (!music.positionValid || !music.playing) continue;
        CTrackManager* ring = CTrackManager::Get();
        CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
        const Snd::PlayingId musicId = track ? track->GetTrackAudio().GetPlayingId() : 0;
        Pointer<CVideoManager> shared = CVideoManager::GetShared();
        const CTrackAudio* sound = shared ? &shared->GetSound() : nullptr;
        if (musicId && musicId != heldMusic) {
            heldMusic = musicId;
            ++run.songs;
            if (lateFrames && sound && sound->IsStarted() && Snd::PausePlayingId(sound->GetPlayingId()) == Snd::RESULT_SUCCESS) {
                heldSound = sound->GetPlayingId();
                heldFor = 0;
                ++run.heldBack;
            }
        }
        IGameClockMedia::SVideo shown;
        media->ReadVideo(shown);
        ++run.clockFrames;
        const f64 at = f64(clock->GetTime());
        f64 lo = f64(music.position), hi = lo;
        if (preId == musicId) lo = std::min(lo, prePosition), hi = std::max(hi, prePosition);
        run.worstMs = std::max(run.worstMs, (at < lo ? lo - at : at > hi ? at - hi : 0.0) * 1e3);
        // The music's position comes after the clock's update: on a device a
        // block may fall between the two, and the clock is sampled as a float.
        if (shown.present && shown.playing) {
            ++run.videoFrames;
            if (sound && sound->IsStarted())
                run.worstVideoMs =
                    std::max(run.worstVideoMs, std::fabs(sound->GetPositionSeconds() - f64(music.position)) * 1e3);
        }
    }
    EndConcert(mode);
    run.highwayOpenings = heard.openings;
    return run;
}

TEST(ConcertSongClock, WithTheCrowdVideoOnTheClockStaysWithinABufferOfTheMusicHoweverLateTheVideosSoundStarts) {
    World();
    VideoSettings::SetDisableVideos(false);
    const u32 rate = Snd::GetSampleRate();
    ASSERT_GT(rate, 0u);
    const f64 bufferMs = 1e3 * f64(World().bufferFrames) / f64(rate);
    // Frames of 800 sound frames: 4 hold the video's sound back about three
    // buffers, 12 about nine.
    for (u32 late : {0u, 4u, 12u}) {
        SCOPED_TRACE(testing::Message() << "the video's sound held back " << late << " frames");
        const SClockRun run = PlaySetList(late);
        ASSERT_TRUE(run.results);
        EXPECT_EQ(run.songs, 2u);
        if (late) {
            EXPECT_EQ(run.heldBack, run.songs);
        }
        // Both songs' music, and the crowd video through it.
        EXPECT_GT(run.clockFrames, 20u * 60u);
        EXPECT_GT(run.videoFrames, run.clockFrames * 9 / 10);
        EXPECT_LE(run.worstMs, bufferMs);
        EXPECT_LE(run.worstVideoMs, bufferMs);
        std::fprintf(stderr, "held back %u frames: clock against the music worst %.2f ms, video's sound %.2f ms\n", late,
                     run.worstMs, run.worstVideoMs);
    }
}

// A song's end: the music stops, the lead-out plays out until the clock
// reaches the track's end, and the next song begins from its own start.
// Through a song and its lead-out the clock never goes back, whatever the
// crowd video does when its sound has played through: the lead-out ends
// within a frame of the music, and the highway comes on once a song.
TEST(ConcertSongClock, TheClockRunsOnThroughASongsEndAndItsLeadOutUntilTheNextSongBegins) {
    World();
    const f64 bufferMs = 1e3 * f64(World().bufferFrames) / f64(Snd::GetSampleRate());
    for (bool video : {true, false}) {
        SCOPED_TRACE(video ? "the crowd video on" : "the crowd video off");
        VideoSettings::SetDisableVideos(!video);
        const SClockRun run = PlaySetList(0);
        VideoSettings::SetDisableVideos(false);
        ASSERT_TRUE(run.results);
        ASSERT_EQ(run.songs, 2u);
        if (video) {
            EXPECT_GT(run.videoFrames, run.clockFrames * 9 / 10);
        } else {
            EXPECT_EQ(run.videoFrames, 0u);
        }
        // The video's picture may step back to its sound, by less than a buffer.
        EXPECT_LE(run.worstStepBackMs, bufferMs);
        EXPECT_GE(run.longestLeadOut, 1u);
        EXPECT_LE(run.longestLeadOut, 2u);
        EXPECT_EQ(run.highwayOpenings, std::vector<u32>(2, 1u));
        std::fprintf(stderr, "video %s: the clock's worst step back %.2f ms, the longest lead-out %u frames\n",
                     video ? "on" : "off", run.worstStepBackMs, run.longestLeadOut);
    }
}

// Through a device the music plays on the device's thread, in blocks, while
// the game samples the clock once a frame: it stays within a buffer of
// where the music stood over that frame's update there too, with the video's
// sound held back at each song's start.
TEST(ConcertSongClock, ThroughAnSdlDeviceTheClockStaysWithinABufferOfTheMusic) {
    if (!World(true).device) GTEST_SKIP() << "no SDL2 audio device opened";
    VideoSettings::SetDisableVideos(false);
    const f64 bufferMs = 1e3 * f64(World().bufferFrames) / f64(Snd::GetSampleRate());
    const SClockRun run = PlaySetList(4);
    ASSERT_TRUE(run.results);
    EXPECT_EQ(run.songs, 2u);
    EXPECT_EQ(run.heldBack, run.songs);
    EXPECT_GT(run.clockFrames, 20u * 60u);
    EXPECT_GT(run.videoFrames, run.clockFrames * 9 / 10);
    // The clock is a float of seconds: a microsecond for its rounding.
    EXPECT_LE(run.worstMs, bufferMs + 1e-3);
    std::fprintf(stderr, "device: clock against the music worst %.3f ms, video's sound %.3f ms\n", run.worstMs,
                 run.worstVideoMs);
}

}  // namespace
