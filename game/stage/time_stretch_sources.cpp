/*
 * Connects the time stretch gameponent to the current track's sound and video and to the players'
 * debug buttons. Each call looks its target up afresh, so a change of track or control map is
 * followed without relinking. Where a target is missing, the stretch setters do nothing and the
 * button query returns false.
 */
#include "game/stage/time_stretch_sources.h"

#include "audio/game_audio.h"
#include "audio/track_audio.h"
#include "game/front/player_setup.h"
#include "game/track/song_video.h"
#include "game/track/track.h"
#include "game/track/track_access.h"
#include "input/feature_set.h"
#include "video/video_manager.h"

namespace {

CTrack* CurrentTrack() {
    CTrackManager* ring = CTrackManager::Get();
    return ring ? ring->GetCurrentTrack() : nullptr;
}

// The accessors hand out only a ready asset and report a failed one, so the
// record checks of the interface are left to them.
class CCurrentTrackPlayback final : public ITimeStretchPlayback {
public:
    bool HasCurrentTrack() override { return CurrentTrack() != nullptr; }
    void SetAudioStretched(bool on) override {
        if (CTrackAudio* music = GetTrackMusicPlayer(CurrentTrack())) music->SetStretched(on ? 1u : 0u);
    }
    // The video follows its own sound's tempo.
    void SetVideoStretched(bool on) override {
        if (CTrackVideo* video = GetTrackMediaPlayer(CurrentTrack()))
            if (CVideoManager* manager = video->GetManager()) manager->SetSoundStretched(on);
    }
    void SetGlobalParameter(u32 id, f32 value) override { SetGlobalAudioParameter(id, value); }
};

class CPlayerDebugControls final : public IDebugControls {
public:
    // False means the slot has no control map, and the buttons are left untouched. True fills
    // every entry, with 0 for a button the map lacks.
    bool GetButtons(u32 slot, u8 (&buttons)[kButtons]) override {
        const CPlayerSetupState* setup = CPlayerSetupState::Get();
        const CFeatureSet* map = setup ? setup->GetDebugControlMap(slot) : nullptr;
        if (!map) return false;
        for (u32 i = 0; i < kButtons; ++i) {
            const SButton* b = map->m_aButtons.Get(i);
            buttons[i] = b ? b->m_uFlags : 0;
        }
        return true;
    }
};

}  // namespace

namespace TimeStretchSources {
ITimeStretchPlayback& Playback() {
    // Made on the first call and shared by later ones, so the set-up can hand out its address and
    // keep it for the concert.
    static CCurrentTrackPlayback s_playback;
    return s_playback;
}
IDebugControls& Controls() {
    static CPlayerDebugControls s_controls;
    return s_controls;
}
}  // namespace TimeStretchSources
