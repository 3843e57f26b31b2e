/*
 * Keeps two manager slots for one song, one per version, and lets m_iState choose through Shown()
 * which of them most calls refer to. Prepare queues both or neither, Start or PlayFrom begins the
 * shown one, and SetTransitionState flips the state and schedules a cut to the other. Update
 * advances the manager, applies a start position that had to wait for the video, and copies the
 * outcome into the track's asset records. Prepare has to succeed before Start can do anything.
 */
#include "video/track_video.h"

#include "video/video_settings.h"

#include <cstdio>

CTrackVideoPlayer::CTrackVideoPlayer(Pointer<CVideoStreamSource> source, const char* videoName)
    : m_pSource(std::move(source)) {
    m_name.Assign(videoName ? videoName : "");
}

CTrackVideoPlayer::CTrackVideoPlayer(Pointer<CVideoStreamSource> source, u32 videoParameter, const void* configA,
                                     const void* configB)
    : m_uVideoParameter(videoParameter), m_pConfigA(configA), m_pConfigB(configB), m_pSource(std::move(source)) {}

// Stop may still write to the stream record, so the array given to SetAssetRecords must outlive
// the player or be taken away first by passing null.
CTrackVideoPlayer::~CTrackVideoPlayer() { Stop(); }

void CTrackVideoPlayer::MarkRecords() {
    CVideoManager* m = Manager();
    if (!m_pRecords || !m || Shown() < 0) return;
    SVideoAssetRecord& video = m_pRecords[kVideoRecord];
    const i32 state = m->GetSlotState(Shown());
    // Loaded replaces only kNotSet, so a record already marked failed or not in the song keeps its
    // status; a failed slot overwrites whatever was there.
    if (state == CVideoManager::kSlotReady && video.status == SVideoAssetRecord::kNotSet)
        video.status = SVideoAssetRecord::kLoaded;
    else if (state == CVideoManager::kSlotFailed)
        video.status = SVideoAssetRecord::kFailed;
    SVideoAssetRecord& stream = m_pRecords[kVideoStreamRecord];
    if (!m_bStarted) return;
    if (state == CVideoManager::kSlotFailed) {
        stream.status = SVideoAssetRecord::kFailed;
        // A failed stream is reported with the descriptor path that Prepare stored in the video
        // record, while a playing one carries the path the manager gives for its slot.
        stream.path.Assign(video.path.c_str());
    } else if (m->GetCurrentSlot() == Shown() && m->IsVideoPlaying(Shown())) {
        stream.status = SVideoAssetRecord::kLoaded;
        stream.path.Assign(m->GetSlotPath(Shown()));
    }
}

bool CTrackVideoPlayer::Prepare(i32 which, f64 position, const SVideoLayout& layout) {
    CVideoManager* m = Manager();
    if (!m || m_name.IsEmpty() || !VideoSettings::AreVideosEnabled()) return false;
    // Gives back any earlier pair and sets both indices to -1, so the failure exits below leave
    // the player closed. It comes after the checks, so a refused call does not disturb a video
    // that is already open.
    Stop();
    m_layout = layout;
    m_fStart = position;
    m_iState = which == 1 ? 1 : 0;
    // The fixed part of either path is 25 characters and the name comes from a 64-character
    // string, so 160 is enough without truncation.
    char path[2][160];
    std::snprintf(path[0], sizeof path[0], kPositivePath, m_name.c_str());
    std::snprintf(path[1], sizeof path[1], kNegativePath, m_name.c_str());
    const u32 flags = SVideoRequest::kLoop | (m_pSource->IsStreamed() ? u32(SVideoRequest::kStreamed) : 0u);
    i32 slots[2];
    for (u32 i = 0; i < 2; ++i) {
        SVideoRequest r;
        r.path = path[i];
        r.flags = flags;
        slots[i] = m->QueueRequest(r);
        if (slots[i] < 0) {
            // Both versions or none: when the second request is refused the first slot is handed
            // back. Other methods rely on this and test just one index to know that both are
            // valid.
            if (i == 1) m->Stop(slots[0], 0);
            return false;
        }
    }
    m_iPositive = slots[0];
    m_iNegative = slots[1];
    if (m_pRecords) {
        // The version it starts on stands for the song's video.
        m_pRecords[kVideoRecord].status = SVideoAssetRecord::kNotSet;
        m_pRecords[kVideoRecord].path.Assign(path[m_iState == 1 ? 0 : 1]);
    }
    m->LinkPair(m_iPositive, m_iNegative);
    m->Prepare(m_iPositive);
    m->Prepare(m_iNegative);
    // True means queued, not playable; a slot that fails while preparing shows up later through
    // IsPreparedOrDone and the asset records.
    return true;
}

bool CTrackVideoPlayer::Start() { return PlayFrom(m_fStart); }

bool CTrackVideoPlayer::PlayFrom(f64 position) {
    CVideoManager* m = Manager();
    if (!m || Shown() < 0 || !VideoSettings::AreVideosEnabled()) return false;
    // A seek has to wait while the slot is preparing, so the position is parked in m_fStart. For
    // PlayFrom(12.5) the start is requested now, and Update seeks to 12.5 when the slot becomes
    // current.
    if (m->GetSlotState(Shown()) == CVideoManager::kSlotPreparing) {
        m_fStart = position;
        if (!m->StartNow(Shown())) return false;
        m_bStarted = true;
        return true;  // the position is applied once it is ready (Update)
    }
    if (!m->StartNow(Shown())) return false;
    m_bStarted = true;
    return m->Seek(Shown(), position);
}

void CTrackVideoPlayer::Stop() {
    CVideoManager* m = Manager();
    if (m) {
        if (m_iPositive >= 0) m->Stop(m_iPositive, 0);
        if (m_iNegative >= 0) m->Stop(m_iNegative, 0);
    }
    m_iPositive = m_iNegative = -1;
    m_bStarted = false;
    // The stream record says "loaded" only while it plays; a failure stays.
    if (m_pRecords && m_pRecords[kVideoStreamRecord].status == SVideoAssetRecord::kLoaded) {
        m_pRecords[kVideoStreamRecord].status = SVideoAssetRecord::kNotSet;
        m_pRecords[kVideoStreamRecord].path.Assign("");
    }
}

// Addresses the current slot rather than Shown(): SetTransitionState changes the state at once but
// the cut comes later, so until then Shown() names the version that is not yet playing.
bool CTrackVideoPlayer::Pause() { return Manager() && Manager()->Pause(CVideoManager::kCurrent); }
bool CTrackVideoPlayer::Resume() { return Manager() && Manager()->Resume(CVideoManager::kCurrent); }

bool CTrackVideoPlayer::Seek(f64 seconds) {
    CVideoManager* m = Manager();
    if (!m || Shown() < 0) return false;
    // Both versions keep the same time so a cut stays in step.
    const bool a = m->Seek(m_iPositive, seconds);
    const bool b = m->Seek(m_iNegative, seconds);
    return a && b;
}

void CTrackVideoPlayer::Update(f32 timeStep) {
    CVideoManager* m = Manager();
    if (!m) return;
    // Read before the manager's update, because the slot change that the test below looks for
    // happens inside that call.
    const i32 before = m->GetCurrentSlot();
    m->Update(timeStep);
    // A start asked for before the video was ready: its position now.
    if (m_bStarted && before != m->GetCurrentSlot() && m->GetCurrentSlot() == Shown() && m_fStart > 0.0) {
        m->Seek(Shown(), m_fStart);
        // Cleared so that the waiting position is applied once; a later cut also changes the
        // current slot and would otherwise jump back to it.
        m_fStart = 0.0;
    }
    // Runs after the manager's update, so the records reflect the slot states of this frame.
    MarkRecords();
}

void CTrackVideoPlayer::Render() {
    CVideoManager* m = Manager();
    if (m && Shown() >= 0 && m->GetCurrentSlot() == Shown()) m->Render();
}

void CTrackVideoPlayer::SetTransitionState(i32 state) {
    if (!VideoSettings::AreVideosEnabled()) return;
    state = state ? 1 : 0;
    if (state == m_iState) return;
    m_iState = state;
    CVideoManager* m = Manager();
    // Without a started, current video no cut is scheduled; the new state alone makes the next
    // Start play the other version.
    if (m && m_bStarted && Shown() >= 0 && m->GetCurrentSlot() >= 0)
        m->ScheduleCut(Shown(), m->GetClockTime(), CVideoManager::CutCallback());
}

void CTrackVideoPlayer::SetStretched(bool on) {
    m_bStretched = on;
    if (CVideoManager* m = Manager()) m->SetSoundStretched(on);
}

bool CTrackVideoPlayer::IsOpen() const { return Manager() && m_iPositive >= 0; }

bool CTrackVideoPlayer::IsPreparedOrDone() const {
    CVideoManager* m = Manager();
    if (!m || Shown() < 0) return false;
    const i32 s = m->GetSlotState(Shown());
    // Failure counts as done, so a caller waiting on this is released even when the video cannot
    // be shown.
    return s == CVideoManager::kSlotReady || s == CVideoManager::kSlotFailed;
}

// Looks at both versions, unlike IsPreparedOrDone, so the two can be true together while the
// hidden version is still loading.
bool CTrackVideoPlayer::IsPreparing() const {
    CVideoManager* m = Manager();
    if (!m || m_iPositive < 0) return false;
    return m->GetSlotState(m_iPositive) == CVideoManager::kSlotPreparing ||
           m->GetSlotState(m_iNegative) == CVideoManager::kSlotPreparing;
}

bool CTrackVideoPlayer::IsStreamOpen() const {
    CVideoManager* m = Manager();
    return m && Shown() >= 0 && m->GetSlotState(Shown()) == CVideoManager::kSlotReady;
}

bool CTrackVideoPlayer::IsFirstFrameAvailable() const {
    CVideoManager* m = Manager();
    // The test for a valid slot matters: with nothing open Shown() is -1, which could equal the
    // manager's answer for no current slot.
    return m && m->GetCurrentSlot() == Shown() && Shown() >= 0 && m->IsVideoShown();
}

f64 CTrackVideoPlayer::GetBufferedUntil() const {
    CVideoManager* m = Manager();
    if (!m || Shown() < 0 || m->GetSlotState(Shown()) != CVideoManager::kSlotReady) return 0.0;
    return m->GetSlotDuration(Shown());
}

f64 CTrackVideoPlayer::GetPosition() const {
    CVideoManager* m = Manager();
    return m && Shown() >= 0 ? m->GetVideoTime(Shown()) : 0.0;
}

f64 CTrackVideoPlayer::GetRemaining() const {
    const f64 d = GetDuration();
    // A duration of 120 at position 45 leaves 75. The test also catches the -1 for videos off and
    // the 0 for no slot, which would otherwise give a negative remainder.
    return d > 0.0 ? d - GetPosition() : 0.0;
}

f64 CTrackVideoPlayer::GetDuration() const {
    if (!VideoSettings::AreVideosEnabled()) return -1.0;
    CVideoManager* m = Manager();
    return m && Shown() >= 0 ? m->GetSlotDuration(Shown()) : 0.0;
}

bool CTrackVideoPlayer::HasPendingTransition() const { return Manager() && Manager()->HasPendingCut(); }
