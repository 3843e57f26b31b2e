// The set list's view of the real ring of four tracks.
#include "game/setlist/setlist_manager.h"
#include "game/setlist/setlist_track_ring.h"

#include "game/session/song_data.h"
#include "game/component/rock_meter_data.h"
#include "game/track/song_video.h"
#include "game/track/song_video_session.h"
#include "game/track/track.h"
#include "game/track/track_access.h"
#include "video/track_video.h"

namespace {

// What the tracks ask of the set list: the song-begin values and whether a
// song follows.
class CCurrentSetlistAnswers final : public ITrackSetlist {
public:
    i32 GetSongBeginValueA() const override {
        const CSetlistManager* m = CSetlistManager::GetCurrent();
        return m ? m->GetSetlist().m_aiSongValues[0] : -1;
    }
    i32 GetSongBeginValueB() const override {
        const CSetlistManager* m = CSetlistManager::GetCurrent();
        return m ? m->GetSetlist().m_aiSongValues[1] : -1;
    }
    bool HasNextSong() const override {
        const CSetlistManager* m = CSetlistManager::GetCurrent();
        return m && m->HasNextTrack(m->GetCurrentIndex());
    }
};

CCurrentSetlistAnswers g_answers;

class CTrackManagerRing final : public ISetlistTrackRing {
public:
    CTrackManagerRing() : m_pManager(CTrackManager::Create()) { m_pManager->SetSetlist(&g_answers); }
    ~CTrackManagerRing() override { CTrackManager::Destroy(); }

    i32 GetLoadState(u32 slot) const override {
        const CTrack* t = m_pManager->GetTrack(i32(slot));
        return t ? t->GetLoadState() : -1;
    }
    const char* GetTrackName(u32 slot) const override {
        const CTrack* t = m_pManager->GetTrack(i32(slot));
        return t ? t->GetName() : "";
    }
    const SScheduledTrack* GetScheduledTrack(u32 slot) const override {
        const CTrack* t = m_pManager->GetTrack(i32(slot));
        return t && t->GetMode() != kTrackModeConcert ? &t->GetScheduledTrack() : nullptr;
    }
    i32 GetTrackMode(u32 slot) const override {
        const CTrack* t = m_pManager->GetTrack(i32(slot));
        return t ? t->GetMode() : m_pManager->GetMode();
    }
    f32 GetEndTime(u32 slot) const override {
        const CTrack* t = m_pManager->GetTrack(i32(slot));
        return t ? t->GetTiming().trackEnd : 0.0f;
    }
    f32 GetEndTolerance(u32 slot) const override {
        const CTrack* t = m_pManager->GetTrack(i32(slot));
        return t ? t->GetEndOfTrackTolerance() : 0.0f;
    }
    i32 GetCurrentSlot() const override { return m_pManager->GetCurrentSlot(); }
    void RequestLoad(const SSetlistLoadRequest& r) override {
        // The game type's value is the request kind (1: start at the song's
        // music start), the set-list type the loader's parameter (1: quick
        // play), and the first track of a list waits for its video.
        m_pManager->QueueTrack(r.m_pszName, r.m_iGameTypeValue, i32(r.m_uSetlistType), i32(r.m_uSlot), r.m_pRecord,
                               r.m_bFirst);
    }
    void StartCurrentSong() override { m_pManager->BeginSong(); }
    void ReleaseCurrentAndAdvance() override { m_pManager->Advance(); }
    void StopCurrentSong() override {
        if (m_pManager->GetCurrentTrack()) m_pManager->EndSong(true);
    }
    void EndAndUnload() override { m_pManager->EndAndUnload(); }
    void Update(f32 step) override { m_pManager->Update(step); }
    void FillTrackData(u32 slot, CGameponentDataTrack& data) override {
        CTrack* t = m_pManager->GetTrack(i32(slot));
        if (!t) return;
        data.m_iPlayState = t->GetPlayState();
        data.m_iStartSyncSubstate = t->GetSyncSubstate();
        // The offset the loader found for the song, as it stood at load.
        data.m_fOriginalTimeOffset = GetTrackTimeOffset(t);
        data.m_fStartGameTime = t->GetTiming().trackStart;
        // Reading a failed record reports it (once: the section below reads
        // the same answer).
        const i32 music = t->ConsultRecord(kAssetMusic);
        data.m_pAudio = music == kAssetLoaded ? t->GetAudioObject() : nullptr;
        // The section that holds the game time, for the gameplay rules. A
        // copy of our own: the track may drop its sections on its loading
        // thread while a reader still holds this frame's data.
        data.m_pSectionTiming =
            music != kAssetFailed && t->CopyCurrentSection(m_currentSection) ? &m_currentSection : nullptr;
        data.m_pMarkup = t->ConsultRecord(kAssetMarkup) == kAssetLoaded ? t->GetMarkupObject() : nullptr;
        // The game type renders the song's video (its frame upload) while shown.
        data.m_pVideo = t->ConsultRecord(kAssetVideo) == kAssetLoaded ? t->GetVideo() : nullptr;
    }
    void SetUpTracks(i32 kind, const CGameponentDateTimeData* dateTime, const CGameponent_Data* rockMeter) override {
        // The concert videos come from the game's shared video manager, the
        // one its media player draws; the game's handlers cut them with the
        // set list's meter.
        SongVideoSession::InstallFactory();
        m_pManager->Init(nullptr, Pointer<CVideoStreamSource>(new CVideoStreamSource(CVideoManager::GetShared())),
                         kind, dateTime, rockMeter);
        m_pManager->SetSetlist(&g_answers);
        m_pManager->SetRockMeter(dynamic_cast<const CGameponentRockMeterData*>(rockMeter));
        m_pManager->SetDateTime(dateTime);
    }
    void SetTransitionData(const CGameponentDataTransition* data) override { m_pManager->SetTransitionData(data); }
    void Shutdown() override { m_pManager->Shutdown(); }

private:
    CTrackManager* m_pManager;
    CSectionTracker::SSection m_currentSection;
};

}  // namespace

ISetlistTrackRing* CreateDefaultSetlistTrackRing() { return new CTrackManagerRing(); }
