#include "game/track/song_video_session.h"

#include "game/session/game_clock.h"
#include "game/session/game_time.h"
#include "game/session/song_state_machine.h"
#include "game/track/song_video.h"
#include "game/track/track.h"
#include "render/fade/screen_fade.h"

#include <atomic>
#include <cfloat>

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

// The fade handler of one channel ring slot. Each load of the slot makes
// the track a new video, so the video, the screen fade and the video record
// are handed to the handler each frame.
class CChannelFadeTransition final : public ITrackVideoTransitionHandler {
public:
    explicit CChannelFadeTransition(u32 track)
        : m_uTrack(track), m_handler(nullptr, CScreenFade::GetInstance(), nullptr) {}

    void Update(f32 timeStep) override {
        CTrackManager* ring = CTrackManager::Get();
        CTrack* t = ring ? ring->GetTrack(i32(m_uTrack)) : nullptr;
        // The records are the loading thread's until the load is over.
        if (!t || t->IsLoading()) return;
        CTrackVideo* video = t->GetVideo();
        m_handler.SetVideo(video);
        m_handler.SetFade(CScreenFade::GetInstance());
        STrackAssetRecord records[kAssetRecords];
        records[kAssetVideo] = t->PeekRecord(kAssetVideo);
        const i32 status = records[kAssetVideo].status;
        m_handler.SetRecords(records);
        const CGameTimeRecord* clock = CGameTimeRecord::Get();
        const f32 songTime = clock ? clock->GetTime() : 0.0f;
        // Without the date-time or the item the end is never reached by the
        // clock; the video's own end still fades out.
        f64 now = 0.0, itemEnd = DBL_MAX;
        const CGameponentDateTimeData* date = ring->GetDateTime();
        if (date && video && video->HasScheduledRecord()) {
            now = f64(date->m_iCurrent) / 1000.0;
            itemEnd = f64(video->GetScheduledRecord().m_tEnd.GetMs()) / 1000.0;
        }
        m_handler.Update(timeStep, songTime, now, itemEnd);
        m_handler.SetRecords(nullptr);
        if (records[kAssetVideo].status != status) t->SetRecordStatus(kAssetVideo, records[kAssetVideo].status);
    }
    // A song begins: fresh flags, the fade-in and the pre-start step armed.
    // The screen is not covered: a song without video would stay black.
    void Start() override {
        m_handler.Reset();
        m_handler.ArmFadeIn();
        m_handler.ArmPrestart();
    }
    void PreStart() override {
        CTrackManager* ring = CTrackManager::Get();
        const CTrack* t = ring ? ring->GetTrack(i32(m_uTrack)) : nullptr;
        bool playable = false;
        f32 offset = 0.0f;
        if (!t || t->IsLoading() || !t->GetVideo() || !t->GetVideo()->GetScheduledPlay(playable, offset)) return;
        m_handler.SetVideo(t->GetVideo());
        m_handler.PreStart(playable, offset);
    }
    void Reset() override { m_handler.Reset(); }

private:
    u32 m_uTrack;
    CChannelFadeHandler m_handler;
};

// The videos are opened by the tracks' loaders through their CTrackVideo,
// so no source is made.
class CSongVideoFactory final : public ITrackVideoSessionFactory {
public:
    ITrackVideoSource* CreateSource(ETrackVideoKind, CTrackVideoSession&, u32) override { return nullptr; }
    ITrackVideoTransitionHandler* CreateHandler(ETrackVideoKind kind, CTrackVideoSession&, u32 track) override {
        if (kind == ETrackVideoKind::kConcert) return new CConcertSwitchTransition(track);
        return new CChannelFadeTransition(track);
    }
};

CSongVideoFactory g_factory;

}  // namespace

ITrackVideoSessionFactory& SongVideoSession::Factory() { return g_factory; }

void SongVideoSession::SetSongPlayingQuery(SongPlayingQuery query) { g_playing.store(query); }

void SongVideoSession::InstallFactory() { CTrackVideoSession::SetFactory(&g_factory); }
