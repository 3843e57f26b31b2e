#include "game/track/track_loaders.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/config/game_config.h"
#include "game/config/track_listing.h"
#include "game/track/song_video.h"
#include "storage/fs/file_system_manager.h"
#include "video/video_settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace {
bool Exists(const char* path) {
    FileSystemManager* fs = FileSystemManager::Get();
    return fs && path && *path && fs->Exists(path);
}

f64 NowSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return f64(ts.tv_sec) + f64(ts.tv_nsec) * 1e-9;
}
}  // namespace

// ---- event --------------------------------------------------------------------

CLoaderEvent::CLoaderEvent(bool autoReset) : m_bAutoReset(autoReset) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &a);
    pthread_mutexattr_destroy(&a);
    pthread_condattr_t c;
    pthread_condattr_init(&c);
    pthread_condattr_setclock(&c, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &c);
    pthread_condattr_destroy(&c);
}

CLoaderEvent::~CLoaderEvent() {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void CLoaderEvent::Signal() {
    pthread_mutex_lock(&m_mutex);
    m_bSignalled = true;
    pthread_cond_broadcast(&m_cond);
    pthread_mutex_unlock(&m_mutex);
}

bool CLoaderEvent::Wait(u32 ms) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += long(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    pthread_mutex_lock(&m_mutex);
    ++m_uWaiters;
    int rc = 0;
    while (!m_bSignalled && rc != ETIMEDOUT) rc = pthread_cond_timedwait(&m_cond, &m_mutex, &until);
    const bool got = m_bSignalled;
    --m_uWaiters;
    if (got && m_bAutoReset && m_uWaiters == 0) m_bSignalled = false;
    pthread_mutex_unlock(&m_mutex);
    return got;
}

// ---- timing helpers -----------------------------------------------------------

const SBandwidthTier TrackLoading::kTiers[4] = {
    {2.5f, 2.0f, 4.0f, 3.0f}, {5.0f, 2.0f, 4.0f, 3.0f}, {10.0f, 2.0f, 4.0f, 3.0f}, {100.0f, 2.0f, 4.0f, 2.5f}};

u32 TrackLoading::TierOf(f32 rate) {
    for (u32 i = 0; i < 4; ++i)
        if (kTiers[i].limit > rate) return i;
    return 3;
}

f32 TrackLoading::StartDelay(f32 rate) {
    const u32 i = TierOf(rate);
    const f32 prev = i ? kTiers[i - 1].limit : 0.0f;
    const SBandwidthTier& t = kTiers[i];
    f32 frac = (rate - prev) / (t.limit - prev);
    if (!std::isfinite(frac)) frac = 1.0f;
    frac = std::clamp(frac, 0.0f, 1.0f);
    return t.delayLow + frac * (t.delayHigh - t.delayLow);
}

f32 TrackLoading::ScheduleStartPosition(f32 elapsed, f32 rate, bool withStartDelay, f32 extra, f32 play,
                                        f32 playableLength) {
    f32 delay = StartDelay(rate);
    if (!withStartDelay) delay -= kTiers[TierOf(rate)].restartLead;
    const f32 position = elapsed > -delay ? elapsed + delay : 0.0f;
    return std::min(position + extra + play, play + playableLength - 1.0f);
}

bool TrackLoading::ConcertStemPaths(const char* track, CFixedString<260>& song, CFixedString<260>& left,
                                    CFixedString<260>& right) {
    if (!BuildEncryptedTrackAudioPath(track, song, left, right)) return false;
    // Missing guitar stems drop both: the song file carries the whole mix.
    if (!Exists(left.c_str()) || !Exists(right.c_str())) {
        left.Assign("");
        right.Assign("");
    }
    return true;
}

// ---- concert loader -------------------------------------------------------------

bool CTrackAssetLoaderConcert::Cancelled(STrackLoadOutput& out) {
    if (!m_bCancelled.load()) return false;
    // The thread body posts the pools' lock once for the whole load.
    out.aborted = true;
    return true;
}

void CTrackAssetLoaderConcert::OnLeadOut(CTrackVideo* video, i32 transitionState) {
    if (video) video->SetTransitionState(transitionState);
    m_bLeadOutReached.store(1);
    m_event.Signal();
}

bool CTrackAssetLoaderConcert::WaitForAudio(const STrackLoadRequest& r, STrackLoadOutput& out) {
    const f64 until = NowSeconds() + TrackLoading::kAudioWaitSeconds;
    while (!Cancelled(out)) {
        if (r.audio->IsLoadFailed() || NowSeconds() > until) {
            Log::Print(1, "Track", "%s: the song's audio %s\n", r.name.c_str(),
                       r.audio->IsLoadFailed() ? "failed" : "did not buffer in time");
            r.records[kAssetMusic].status = kAssetFailed;
            out.aborted = true;
            return false;
        }
        if (r.audio->IsBuffered() || r.audio->IsEnded()) {
            out.audioReadyPosition = f32(r.audio->GetPositionSeconds());
            return true;
        }
        m_event.Wait(TrackLoading::kPollMs);
    }
    return false;
}

bool CTrackAssetLoaderConcert::Load(const STrackLoadRequest& r, STrackLoadOutput& out) {
    out.Reset();
    STrackAssetRecord* rec = r.records;
    const char* name = r.name.c_str();
    if (!TrackVideo::IsSafeName(name)) {
        Log::Print(1, "Track", "refused track name \"%s\"\n", name);
        rec[kAssetMarkup].status = kAssetFailed;
        out.aborted = true;
        return false;
    }
    CGameConfig* cfg = GameConfig::Get();
    // Markup: the song's chart files.
    if (cfg && cfg->DisableMarkupLoading) {
        rec[kAssetMarkup].status = kAssetNotUsed;
    } else {
        CScopedLock g(*r.batchLock);
        CFixedString<260> folder;
        folder.Format(TrackLoading::kConcertFolder, name);
        rec[kAssetMarkup].path = folder;
        Pointer<CTrackAssetBatch> batch(new CTrackAssetBatch());
        batch->SetState(CTrackAssetBatch::kPending);
        const char* files[] = {"Guitar_Traditional.xmk", "Guitar_3X2.xmk", "Guitar_3X2Plus2.xmk", "TouchGuitar.xmk",
                               "Vocals.xmk", "Control.xmk", "AudioControl.xmk", "Trackconfig.xml"};
        u32 charts = 0;
        for (const char* f : files) {
            CFixedString<260> p;
            p.Format("%s%s", folder.c_str(), f);
            if (!Exists(p.c_str())) continue;
            batch->Add(p.c_str());
            if (std::strstr(f, ".xmk")) ++charts;
        }
        if (!charts) {
            batch->SetState(CTrackAssetBatch::kFailed);
            Log::Print(1, "Track", "%s: no charts in %s\n", name, folder.c_str());
            rec[kAssetMarkup].status = kAssetFailed;
            out.aborted = true;
        } else {
            batch->MoveState(CTrackAssetBatch::kPending, CTrackAssetBatch::kLoaded);
            out.batch = batch;
            rec[kAssetMarkup].status = kAssetLoaded;
        }
    }
    CTrackListing* listing = TrackListing::Get();
    out.listing = listing ? listing->FindTrack(name) : nullptr;
    const STrackRecord* entry = out.listing;

    // Audio: the enciphered song and guitar stems.
    CFixedString<260> song, left, right;
    TrackLoading::ConcertStemPaths(name, song, left, right);
    rec[kAssetMusic].path = song;
    if (!PlayTrackAudioStems(*r.audio, song.c_str(), left.c_str(), right.c_str(), 0.0f)) {
        Log::Print(1, "Track", "%s: the song's audio did not start (%s)\n", name, song.c_str());
        rec[kAssetMusic].status = kAssetFailed;
        out.aborted = true;
        return false;
    }
    rec[kAssetMusic].status = kAssetLoaded;
    // The music is tried even without charts, so both failures are known.
    if (rec[kAssetMarkup].status == kAssetFailed) return false;

    out.hasVideo = VideoSettings::AreVideosEnabled() && (!entry || entry->hasVideo);
    f32 start = 0.0f;
    if (r.startFlag) start = entry ? entry->musicStartTime : 0.0f;
    out.timing.audioOffset = out.timing.videoOffset = start;
    const bool handleVideo = out.hasVideo && (r.ownsVideo || r.loaderFlag) && r.video;
    CFixedString<64> videoName(name);
    if (handleVideo && cfg && cfg->EnableSetlistVideos && entry && !entry->parentSetlist.IsEmpty() &&
        TrackVideo::IsSafeName(entry->parentSetlist.c_str())) {
        videoName.Assign(entry->parentSetlist.c_str());
        out.setlistVideo = true;
    }
    if (!WaitForAudio(r, out)) return false;

    if (entry && entry->useQuickStart) out.audioReadyPosition = -(entry->musicStartTime - entry->quickplayStartTime);
    if (Cancelled(out)) return false;
    EventManager::Instance().Post(CEventName(rec[kAssetMarkup].status == kAssetLoaded ? kVocalAvailable : kVocalUnavailable),
                                  EventArgNone);

    // Video: slot 0 starts at once; the others wait for the song before them
    // to reach its lead-out.
    if (handleVideo) {
        if (r.slot == 0) {
            r.video->SetTransitionState(1);
            m_bLeadOutReached.store(1);
        }
        while (!m_bLeadOutReached.load()) {
            if (Cancelled(out)) return false;
            m_event.Wait(TrackLoading::kPollMs * 4);
        }
        if (Cancelled(out)) return false;
        const f64 at = std::max(0.0, f64(start));
        const i32 ok = r.video->OpenConcert(videoName.c_str(), out.setlistVideo, at, &m_bCancelled, rec);
        if (Cancelled(out)) return false;
        rec[kAssetVideo].status = ok == 1 ? kAssetLoaded : kAssetFailed;
        m_bLeadOutReached.store(0);
    } else {
        rec[kAssetVideo].status = r.ownsVideo ? kAssetNotUsed
                                  : (out.hasVideo ? kAssetLoaded : kAssetNotUsed);
    }
    rec[kAssetVideoStream].status = kAssetNotUsed;
    // Track end: from the entry, else the media's length.
    const f64 videoDuration = handleVideo && rec[kAssetVideo].status == kAssetLoaded ? r.video->GetDuration() : 0.0;
    const f32 audioLength =
        r.audio->GetSampleRate() ? f32(f64(r.audio->GetLengthSamples()) / r.audio->GetSampleRate()) : 0.0f;
    f32 end;
    if (r.startFlag && !out.setlistVideo) {
        end = std::max(f32(std::max(0.0, videoDuration - start)), audioLength);
    } else {
        const f32 e = entry ? (r.loaderParameter == 1 ? entry->quickplayEndTime : entry->trackEndTime) : -1.0f;
        end = std::fabs(e - -1.0f) < 1e-7f || e <= 0.0f ? std::max(f32(videoDuration) - (entry ? entry->musicStartTime : 0.0f), audioLength)
                                                       : e - entry->musicStartTime;
    }
    out.timing.trackEnd = end > 0.0f ? end : FLT_MAX;
    out.timing.trackStart = 0.0f;
    out.timing.musicEnd = audioLength;
    return true;
}

// ---- channel loader --------------------------------------------------------------

bool CTrackAssetLoaderChannel::Load(const STrackLoadRequest& r, STrackLoadOutput& out) {
    out.Reset();
    STrackAssetRecord* rec = r.records;
    const SScheduledTrack* s = r.scheduled;
    // A programme item without a track plays nothing and succeeds.
    if (!s || s->m_uTrackId == 0) {
        for (u32 i = 0; i < kAssetRecords; ++i) rec[i].status = kAssetNotUsed;
        return true;
    }
    // The programme's streamed media paths come from the channel service,
    // which this loader does not reach yet: the item fails as music.
    Log::Print(1, "Track", "programme item %u: no streamed media source\n", s->m_uTrackId);
    rec[kAssetMusic].status = kAssetFailed;
    out.aborted = true;
    return false;
}
