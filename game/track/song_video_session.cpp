#include "game/track/song_video_session.h"

#include "game/session/game_time.h"
#include "game/session/song_state_machine.h"
#include "game/track/song_video.h"
#include "game/track/track.h"

#include <atomic>

namespace {

bool StateMachinePlaying(bool& have) {
    const CSongStateMachine* sm = CSongStateMachine::Get();
    have = sm != nullptr;
    return sm && sm->GetCurrentIndex() == CSongStateMachine::FindStateIndex("Gameplay_Playing");
}

std::atomic<SongVideoSession::SongPlayingQuery> g_playing{nullptr};

// The concert switch handler of one ring slot. The ring's video and meter
// are looked up each frame: the video is made with the first song, and the
// meter arrives when the set list sets up its tracks.
class CConcertSwitchTransition final : public ITrackVideoTransitionHandler {
public:
    explicit CConcertSwitchTransition(u32 track) : m_uTrack(track), m_handler(nullptr, SVideoSwitchThresholds()) {}

    void Update(f32 timeStep) override {
        CTrackManager* ring = CTrackManager::Get();
        const CTrack* t = ring ? ring->GetTrack(i32(m_uTrack)) : nullptr;
        // Without the set list's meter there is nothing to follow (a missing
        // meter must not read as an empty one and cut to the negative).
        if (!t || !t->GetVideo() || !ring->GetRockMeter()) return;
        // The track's records and gem range are its loading thread's until
        // the load is over.
        if (t->IsLoading()) return;
        m_handler.SetVideo(t->GetVideo());
        m_handler.SetRockMeter(ring->GetRockMeter());
        // The guitar configuration may load after the ring is made.
        m_handler.SetThresholds(SVideoSwitchThresholds::FromGuitarConfig());
        SConcertSwitchInputs in;
        const SongVideoSession::SongPlayingQuery q = g_playing.load();
        in.songPlaying = (q ? q : &StateMachinePlaying)(in.haveStateMachine);
        const STrackAssetRecord& video = t->GetRecord(kAssetVideo);
        in.videoRecord = video.status;
        in.videoPath = video.path.c_str();
        in.markupRecord = t->GetRecord(kAssetMarkup).status;
        if (const SGemRangeInfo* g = t->GetGemRange()) in.lastGem = g->lastGem;
        if (const CGameTimeRecord* clock = CGameTimeRecord::Get()) in.songTime = clock->GetTime();
        m_handler.Update(timeStep, in);
    }
    void Start() override { m_handler.Start(); }
    bool IsPositive() const override {
        const CTrackManager* ring = CTrackManager::Get();
        const CTrack* t = ring ? ring->GetTrack(i32(m_uTrack)) : nullptr;
        return t && t->GetVideo() && t->GetVideo()->IsPositive();
    }

private:
    u32 m_uTrack;
    CConcertSwitchHandler m_handler;
};

// The concert video is opened by the track's loader through its
// CTrackVideo, so no source is made; channel sessions get no handler yet.
class CSongVideoFactory final : public ITrackVideoSessionFactory {
public:
    ITrackVideoSource* CreateSource(ETrackVideoKind, CTrackVideoSession&, u32) override { return nullptr; }
    ITrackVideoTransitionHandler* CreateHandler(ETrackVideoKind kind, CTrackVideoSession&, u32 track) override {
        return kind == ETrackVideoKind::kConcert ? new CConcertSwitchTransition(track) : nullptr;
    }
};

CSongVideoFactory g_factory;

}  // namespace

ITrackVideoSessionFactory& SongVideoSession::Factory() { return g_factory; }

void SongVideoSession::SetSongPlayingQuery(SongPlayingQuery query) { g_playing.store(query); }

void SongVideoSession::InstallFactory() { CTrackVideoSession::SetFactory(&g_factory); }
