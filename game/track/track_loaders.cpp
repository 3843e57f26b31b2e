/*
 * Loads a track's audio, charts and video and works out the timing that play uses. The concert
 * loader takes a song by name and can hold its video until the song before reaches its lead-out;
 * the channel loader takes a scheduled item and starts its media where the programme's clock puts
 * it. Both use the TrackLoading helpers for paths, start positions and archive requests, and write
 * each asset's status into the request's records as they go. A Load that returns false has set
 * out.aborted. Waits on the loader's event are cut into short slices so that cancelling is noticed
 * between them.
 */
#include "game/track/track_loaders.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/config/game_config.h"
#include "game/config/config_document.h"
#include "game/config/track_listing.h"
#include "game/chart/chart_asset_handlers.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/session/game_clock.h"
#include "game/session/start_offset.h"
#include "game/track/song_video.h"
#include "storage/stream/streamed_content.h"
#include "storage/fs/file_system_manager.h"
#include "video/video_settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace {
// A null or empty path and an absent file system all answer false, so callers can pass a path they
// failed to build.
bool Exists(const char* path) {
    FileSystemManager* fs = FileSystemManager::Get();
    return fs && path && *path && fs->Exists(path);
}

// The monotonic clock doesn't jump when the wall clock is set, which keeps the deadlines made from
// it correct.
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
    // Wait builds its deadline from the monotonic clock, so the condition has to measure by the
    // same one. The default is the realtime clock, against which that deadline would be
    // meaningless.
    pthread_condattr_setclock(&c, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &c);
    pthread_condattr_destroy(&c);
}

CLoaderEvent::~CLoaderEvent() {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

// The flag is set under the mutex, so a waiter can't miss it between its test and its sleep. A
// signal sent before anyone waits is kept for the next Wait.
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
    // Carries whole seconds. With 700,000,000 ns on the clock, a wait of 2500 ms gives
    // 1,200,000,000 ns, which becomes one more second and 200,000,000 ns. An uncarried value would
    // be refused as invalid, and the loop below, which gives up only on a time-out, would spin.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    pthread_mutex_lock(&m_mutex);
    ++m_uWaiters;
    int rc = 0;
    while (!m_bSignalled && rc != ETIMEDOUT) rc = pthread_cond_timedwait(&m_cond, &m_mutex, &until);
    // The answer comes from the flag and not from rc, so a signal that arrives together with the
    // time-out still counts.
    const bool got = m_bSignalled;
    --m_uWaiters;
    // Only the last waiter to leave clears the flag, so one Signal releases everyone who was
    // waiting. This needs the count to be lowered first.
    if (got && m_bAutoReset && m_uWaiters == 0) m_bSignalled = false;
    pthread_mutex_unlock(&m_mutex);
    return got;
}

// ---- timing helpers -----------------------------------------------------------

const SBandwidthTier TrackLoading::kTiers[4] = {
    {2.5f, 2.0f, 4.0f, 3.0f}, {5.0f, 2.0f, 4.0f, 3.0f}, {10.0f, 2.0f, 4.0f, 3.0f}, {100.0f, 2.0f, 4.0f, 2.5f}};

// A rate equal to a limit falls into the next tier: 2.5 gives tier 1. Rates of 100 or more, and a
// rate that isn't a number, end in tier 3.
u32 TrackLoading::TierOf(f32 rate) {
    for (u32 i = 0; i < 4; ++i)
        if (kTiers[i].limit > rate) return i;
    return 3;
}

f32 TrackLoading::StartDelay(f32 rate) {
    const u32 i = TierOf(rate);
    const f32 prev = i ? kTiers[i - 1].limit : 0.0f;
    const SBandwidthTier& t = kTiers[i];
    // Places the rate between the limits of its tier: 3.75 between 2.5 and 5 gives 0.5, a delay
    // half way from delayLow to delayHigh.
    f32 frac = (rate - prev) / (t.limit - prev);
    // An infinite or undefined rate can't be placed, so it takes the tier's delayHigh.
    if (!std::isfinite(frac)) frac = 1.0f;
    frac = std::clamp(frac, 0.0f, 1.0f);
    return t.delayLow + frac * (t.delayHigh - t.delayLow);
}

f32 TrackLoading::ScheduleStartPosition(f32 elapsed, f32 rate, bool withStartDelay, f32 extra, f32 play,
                                        f32 playableLength) {
    f32 delay = StartDelay(rate);
    if (!withStartDelay) delay -= kTiers[TierOf(rate)].restartLead;
    // With a delay of 3 s, an item 10 s into its time starts at 13 s plus extra and play. One that
    // begins in more than 3 s starts at 0 plus those two.
    const f32 position = elapsed > -delay ? elapsed + delay : 0.0f;
    // Caps the start one second before the playable part ends: with play 5 and a length of 200 s,
    // no later than 204 s.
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
    // Marks the output as aborted as well as answering, so a caller that gets true only has to
    // return.
    if (!m_bCancelled.load()) return false;
    // The thread body posts the pools' lock once for the whole load.
    out.aborted = true;
    return true;
}

// The transition state is set before the flag, so it is in place when the loader passes its video
// wait. Signalling cuts the loader's current sleep short.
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
        // Audio that has already ended counts as ready too; otherwise a very short file could keep
        // the loop going until the deadline.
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
    // The name becomes part of file paths, so it is checked before the first of them is built.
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
    } else if (CAssetManager::Exists()) {
        // The song's archive through the asset manager.
        CScopedLock g(*r.batchLock);
        // The batch lock stays held through the whole archive wait, up to kAudioWaitSeconds, and
        // anyone else who needs that lock waits as long.
        CFixedString<260> path, prefix;
        path.Format(TrackLoading::kConcertArchive, name);
        prefix.Format(TrackLoading::kConcertFolder, name);
        rec[kAssetMarkup].path = path;
        Pointer<CTrackAssetBatch> batch;
        const i32 state = TrackLoading::RequestArchive(path.c_str(), TrackLoading::kConcertPriority, prefix.c_str(),
                                                       TrackLoading::kAudioWaitSeconds, m_bCancelled, m_event, batch);
        // A cancelled request is not a failure: nothing is logged and the markup record isn't
        // marked as failed.
        if (state == CTrackAssetBatch::kCancelled) {
            out.aborted = true;
            return false;
        }
        if (state == CTrackAssetBatch::kLoaded) {
            out.batch = batch;
            rec[kAssetMarkup].status = kAssetLoaded;
        } else {
            Log::Print(1, "Track", "%s: chart archive %s %s\n", name, path.c_str(),
                       state == CTrackAssetBatch::kPending ? "did not load in time" : "failed");
            rec[kAssetMarkup].status = kAssetFailed;
            out.aborted = true;
        }
    } else {
        // Without an asset manager: the song's loose chart files.
        CScopedLock g(*r.batchLock);
        CFixedString<260> folder;
        folder.Format(TrackLoading::kConcertFolder, name);
        rec[kAssetMarkup].path = folder;
        // No archive stands behind this batch, so its state is moved by hand and its entries are
        // the paths of files that exist.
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
            // Only charts are counted, so a folder holding nothing but Trackconfig.xml still
            // fails.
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
    // A song missing from the listing leaves entry null. That isn't an error, and the code below
    // uses a fallback value wherever it reads the entry.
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

    // A song without a listing entry is assumed to have a video.
    out.hasVideo = VideoSettings::AreVideosEnabled() && (!entry || entry->hasVideo);
    f32 start = 0.0f;
    if (r.startFlag) start = entry ? entry->musicStartTime : 0.0f;
    out.timing.audioOffset = out.timing.videoOffset = start;
    // Whether the song has a video and whether this loader opens it are separate questions. The
    // second also needs a video player and either ownership or the loader flag.
    const bool handleVideo = out.hasVideo && (r.ownsVideo || r.loaderFlag) && r.video;
    CFixedString<64> videoName(name);
    if (handleVideo && cfg && cfg->EnableSetlistVideos && entry && !entry->parentSetlist.IsEmpty() &&
        TrackVideo::IsSafeName(entry->parentSetlist.c_str())) {
        // Plays the parent setlist's video in place of the song's own. The parent's name goes into
        // a path too and has to pass the same check.
        videoName.Assign(entry->parentSetlist.c_str());
        out.setlistVideo = true;
    }
    if (!WaitForAudio(r, out)) return false;

    // A quick-start song asks the game to begin play at its quick-play start.
    const f32 musicStart = entry ? entry->musicStartTime : 0.0f;
    // With the music starting at 5 s and the quick-play start at 35 s, the request is -(5 - 35) =
    // 30 s.
    if (entry && entry->useQuickStart) CStartOffsetRequest::RequestCurrent(-(musicStart - entry->quickplayStartTime));
    if (Cancelled(out)) return false;
    CStartOffsetRequest* offset = CStartOffsetRequest::Current();
    if (offset && offset->IsPending()) {
        // A pending offset takes precedence over the cases below, but the result is held at least
        // four seconds before the audio's current position: an offset of 30 with the audio at 0
        // gives -4.
        out.audioReadyPosition = std::min(offset->GetOffset(), out.audioReadyPosition - 4.0f);
    } else if (r.startFlag && r.loaderParameter == 0) {
        out.audioReadyPosition = -start;
    } else {
        const bool markup = rec[kAssetMarkup].status == kAssetLoaded;
        // With charts the distance is measured to the quick-play start, without them to the track
        // start. For music at 5 s and a quick-play start at 35 s the result is 30.
        out.audioReadyPosition = markup ? -(musicStart - (entry ? entry->quickplayStartTime : 0.0f))
                                        : -(musicStart - (entry ? entry->trackStartTime : 0.0f));
        EventManager::Instance().Post(CEventName(markup ? kVocalAvailable : kVocalUnavailable), EventArgNone);
    }

    // Video: slot 0 starts at once; the others wait for the song before them
    // to reach its lead-out.
    if (handleVideo) {
        if (r.slot == 0) {
            r.video->SetTransitionState(1);
            // Sets the flag the loop below waits for, so the first song passes straight through.
            m_bLeadOutReached.store(1);
        }
        while (!m_bLeadOutReached.load()) {
            if (Cancelled(out)) return false;
            // The loop tests the flag and not the result of Wait, because the event may have been
            // signalled for something else. OnLeadOut ends the sleep early.
            m_event.Wait(TrackLoading::kPollMs * 4);
        }
        if (Cancelled(out)) return false;
        const f64 at = std::max(0.0, f64(start));
        const i32 ok = r.video->OpenConcert(videoName.c_str(), out.setlistVideo, at, &m_bCancelled, rec);
        // Checked before the status is written, so a video that failed to open because of a cancel
        // isn't recorded as a failure here.
        if (Cancelled(out)) return false;
        rec[kAssetVideo].status = ok == 1 ? kAssetLoaded : kAssetFailed;
        // Lowered again so that the next load through this loader waits for a new lead-out.
        m_bLeadOutReached.store(0);
    } else {
        // Nothing was opened here. A request that doesn't own the video still reports it as loaded
        // when the song has one.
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
        // The video's length counts from the start of its file, so the skipped part is taken off:
        // a 245 s video started at 5 s leaves 240 s, which wins over 238 s of audio.
        end = std::max(f32(std::max(0.0, videoDuration - start)), audioLength);
    } else {
        // A loaderParameter of 1 selects the quick-play end. Without an entry, -1 stands for an
        // unknown end.
        const f32 e = entry ? (r.loaderParameter == 1 ? entry->quickplayEndTime : entry->trackEndTime) : -1.0f;
        // An end of zero or less counts as not given, and the longer of video and audio is used. A
        // given end is moved to the music's clock: 200 s with the music starting at 5 s becomes
        // 195 s.
        end = std::fabs(e - -1.0f) < 1e-7f || e <= 0.0f ? std::max(f32(videoDuration) - (entry ? entry->musicStartTime : 0.0f), audioLength)
                                                       : e - entry->musicStartTime;
    }
    // When no length is known, the end becomes FLT_MAX, so play time doesn't reach it.
    out.timing.trackEnd = end > 0.0f ? end : FLT_MAX;
    out.timing.trackStart = 0.0f;
    out.timing.musicEnd = audioLength;
    return true;
}

// ---- streamed media and archives ----------------------------------------------

void STrackRecordDelete::operator()(STrackRecord* r) const { CTrackListing::DeleteTrackRecord(r); }

namespace {
void ReplaceAll(std::string& s, const char* token, const std::string& value) {
    // The search resumes behind the inserted text, so a value that contains its own token can't
    // loop forever.
    for (size_t at = s.find(token); at != std::string::npos; at = s.find(token, at + value.size()))
        s.replace(at, std::strlen(token), value);
}
}  // namespace

// The position in this table is the media number, and the revisions array in StreamedMediaPath has
// to keep the same order.
const char* const TrackLoading::kMediaTemplates[3] = {
    "tracks/{branch}/{id}/r{revision}/{platform}/audio.wem",
    "tracks/{branch}/{id}/r{revision}/{platform}/markup.far",
    "tracks/{branch}/{id}/r{revision}/{platform}/video/video.xml",
};

bool TrackLoading::BuildStreamedAssetPath(CFixedString<260>& out, const char* pathTemplate, u32 id, u32 version,
                                          u32 revision, const char* keyName) {
    std::string t = pathTemplate ? pathTemplate : "";
    ReplaceAll(t, "{branch}", "live");
    ReplaceAll(t, "{platform}", "iOS");
    ReplaceAll(t, "{id}", std::to_string(id));
    ReplaceAll(t, "{version}", std::to_string(version));
    ReplaceAll(t, "{revision}", std::to_string(revision));
    // For audio, id 42 and revision 3 this gives
    // "/streamed_data/tracks/live/42/r3/iOS/audio.wem?keyname=" followed by the key name.
    const std::string full = "/streamed_data/" + t + "?keyname=" + (keyName ? keyName : "");
    // A path that is too long is refused and not cut, since a shortened one would name something
    // else or lose part of its key name.
    if (full.size() > 259) {
        out.Assign("");
        return false;
    }
    out.Assign(full.c_str());
    return true;
}

bool TrackLoading::StreamedMediaPath(const SScheduledTrack& record, u32 media, CFixedString<260>& out) {
    // Emptied first, so that an early return never leaves an earlier path in the caller's buffer.
    out.Assign("");
    // The media test also keeps the two table lookups below in range. A track id of 0 means the
    // item has no track.
    if (media > kMediaVideo || record.m_uTrackId == 0) return false;
    CFixedString<32> key;
    if (!ContentKeyName::Make(key, SScheduledTrack::kTrackKind, i32(record.m_uTrackId))) return false;
    const u32 revisions[3] = {record.m_uAudioRevision, record.m_uMarkupRevision, record.m_uVideoRevision};
    return BuildStreamedAssetPath(out, kMediaTemplates[media], record.m_uTrackId, 0, revisions[media], key.c_str());
}

// Both loaders' helpers may ignore the result, because a failure leaves the path empty and
// RequestArchive treats an empty path as failed.
bool TrackLoading::EncipheredMediaPath(const SScheduledTrack& record, u32 media, CFixedString<260>& out) {
    CFixedString<260> streamed;
    if (!StreamedMediaPath(record, media, streamed) || !ContentLocation::OpenedPath(out, streamed.c_str(), kEncipheredMount)) {
        out.Assign("");
        return false;
    }
    return true;
}

void TrackLoading::EnsureChartHandler() {
    static CMutex lock;
    // Kept for the program's life: the handler list holds it by pointer.
    static Pointer<CXMKAssetHandler>* handler = new Pointer<CXMKAssetHandler>();
    // Makes the test and the creation one step, so two loading threads can't both add a handler.
    CScopedLock g(lock);
    if (!CAssetManager::ChooseHandler("chart.xmk")) CXMKAssetHandler::Create(*handler, nullptr);
}

i32 TrackLoading::RequestArchive(const char* path, u32 priority, const char* prefix, f32 limitSeconds,
                                 const std::atomic<u32>& cancelled, CLoaderEvent& wake, Pointer<CTrackAssetBatch>& out) {
    // The caller gets a new batch on every path, failures included, so its state can be read
    // afterwards.
    out = Pointer<CTrackAssetBatch>(new CTrackAssetBatch());
    CAssetManager* am = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    if (!am || !path || !*path) {
        out->SetState(CTrackAssetBatch::kFailed);
        return CTrackAssetBatch::kFailed;
    }
    // The chart handler has to be in place before the archive is requested, since the archive's
    // chart files need it when they are loaded.
    EnsureChartHandler();
    out->SetState(CTrackAssetBatch::kPending);
    Pointer<CAssetManager::CArchiveBatch> archive = am->LoadBatch(path, priority, prefix, false);
    if (!archive) {
        out->SetState(CTrackAssetBatch::kFailed);
        return CTrackAssetBatch::kFailed;
    }
    out->SetArchive(Pointer<CAssetManager::CBatch>(archive.Get()));
    const f64 until = NowSeconds() + limitSeconds;
    i32 status = archive->GetStatus();
    // Any status up to STATE_SUBMITTED means the request is still on its way.
    while (status <= CAssetManager::STATE_SUBMITTED) {
        if (cancelled.load() || NowSeconds() > until) {
            // Given up: the loading thread skips a request still pending.
            archive->Cancel();
            // Cancelling is tested again here, so it takes precedence when the time runs out at
            // the same moment.
            if (cancelled.load()) {
                out->SetState(CTrackAssetBatch::kCancelled);
                return CTrackAssetBatch::kCancelled;
            }
            // A time-out is reported as kPending, with the batch left in that state. Callers rely
            // on this to tell a late archive from a broken one.
            return CTrackAssetBatch::kPending;
        }
        wake.Wait(kPollMs);
        status = archive->GetStatus();
    }
    if (status != CAssetManager::STATE_LOADED) {
        out->SetState(CTrackAssetBatch::kFailed);
        return CTrackAssetBatch::kFailed;
    }
    // Adds the path of each asset in the archive to the batch, which is what lets LoadMarkup look
    // up the track's configuration there.
    struct SCollect {
        CTrackAssetBatch* batch;
        void On(const Pointer<CAssetArchive>& a, u32) {
            for (u32 i = 0; i < a->GetChildCount(); ++i)
                if (Pointer<CAsset> c = a->GetChild(i)) batch->Add(c->GetPath());
        }
    } collect{out.Get()};
    archive->ForEachArchive(Delegate<void(const Pointer<CAssetArchive>&, u32)>(&collect, &SCollect::On), 0);
    // The state moves to loaded only after all the paths are in, so a reader who sees it finds the
    // full list.
    out->MoveState(CTrackAssetBatch::kPending, CTrackAssetBatch::kLoaded);
    return CTrackAssetBatch::kLoaded;
}

// ---- channel loader --------------------------------------------------------------

f32 CTrackAssetLoaderChannel::MeasuredDownloadRate() {
    CStreamCache* cache = SS::GetStreamCache();
    if (!cache) return 0.0f;
    // The rate is copied before the cache is released, because the pointer must not be used after
    // that.
    const f32 rate = cache->averageDownload;
    SS::ReleaseStreamCache(cache);
    // An unusable measurement counts as 0, which puts it in the slowest tier.
    return std::isfinite(rate) ? rate : 0.0f;
}

bool CTrackAssetLoaderChannel::Cancelled(STrackLoadOutput& out) {
    if (!m_bCancelled.load()) return false;
    // The thread body posts the pools' lock once for the whole load.
    out.aborted = true;
    return true;
}

i64 CTrackAssetLoaderChannel::NowMs() const {
    // Without time data the clock reads 0. A scheduled item then seems not to have begun, and Load
    // clamps the negative elapsed time to a start at the play offset.
    const CGameponentDateTimeData* d = m_pDateTime.load();
    return d ? __atomic_load_n(&d->m_iCurrent, __ATOMIC_RELAXED) : 0;
}

bool CTrackAssetLoaderChannel::LoadMarkup(const STrackLoadRequest& r, STrackLoadOutput& out) {
    CScopedLock g(*r.batchLock);
    STrackAssetRecord& rec = r.records[kAssetMarkup];
    const SScheduledTrack& s = *r.scheduled;
    // An item that isn't playable needs no charts, so this succeeds without requesting an archive.
    if (s.m_ePlayable != SScheduledTrack::PLAYABLE_YES) {
        rec.status = kAssetNotUsed;
        return true;
    }
    CGameConfig* cfg = GameConfig::Get();
    CFixedString<260> path;
    // Without a game configuration the markup is streamed. The result isn't checked because a
    // failure leaves the path empty, and the request below then fails.
    if (!cfg || cfg->StreamMarkup) TrackLoading::EncipheredMediaPath(s, TrackLoading::kMediaMarkup, path);
    else path.Format(TrackLoading::kChannelArchive, s.m_szTrackId.c_str());
    rec.path = path;
    CFixedString<64> prefix;
    prefix.Format("Tracks/QBTV/%u/", s.m_uTrackId);
    Pointer<CTrackAssetBatch> batch;
    const i32 state = TrackLoading::RequestArchive(path.c_str(), TrackLoading::kChannelPriority, prefix.c_str(),
                                                   TrackLoading::kMarkupWaitSeconds, m_bCancelled, m_event, batch);
    // Handed out whatever the state, unlike in the concert loader, which passes on only a loaded
    // batch.
    out.batch = batch;
    if (state == CTrackAssetBatch::kLoaded) {
        CFixedString<64> name;
        name.Format("/QBTV/%s", s.m_szTrackId.c_str());
        // The item gets a record of its own, not one looked up in the track listing. out owns it,
        // and out.listing is a plain pointer to it that is valid only as long as ownedListing
        // holds it.
        out.ownedListing.reset(CTrackListing::CreateTrackRecord(name.c_str()));
        out.listing = out.ownedListing.get();
        // The item's configuration, when its archive has one.
        if (const char* config = batch->Find(kTrackConfig)) {
            Pointer<CGenericFileContainer> file = CAssetManager::Get()->FindGenericFileDirect(config);
            CConfigDocument doc;
            // An unreadable configuration is only logged. The load goes on with the values the
            // record was created with.
            if (file && doc.Parse(file->GetBuffer(), file->GetSize(), config) == CONFIG_OK)
                out.listing->ReadConfig(doc.FindRoot("Track"));
            else
                Log::Print(1, "Track", "programme item %u: %s unreadable\n", s.m_uTrackId, config);
        }
        rec.status = kAssetLoaded;
        return true;
    }
    // Set for a cancel as well as for a failure, but only a failure is logged and marks the
    // record.
    out.aborted = true;
    if (state == CTrackAssetBatch::kCancelled) return false;
    Log::Print(1, "Track", "programme item %u: chart archive %s %s\n", s.m_uTrackId, path.c_str(),
               state == CTrackAssetBatch::kPending ? "still loading after 15 s" : "failed");
    rec.status = kAssetFailed;
    return false;
}

bool CTrackAssetLoaderChannel::Load(const STrackLoadRequest& r, STrackLoadOutput& out) {
    out.Reset();
    STrackAssetRecord* rec = r.records;
    const SScheduledTrack* s = r.scheduled;
    if (s && r.video) r.video->SetScheduledRecord(*s);
    const f64 leadIn = s ? f64(s->m_tLeadIn.GetMs()) / 1000.0 : 0.0;
    const f32 startPosition = r.startFlag ? f32(leadIn) : 0.0f;
    // Seconds since the item's content began, after its lead-in: one that starts at 12:00:00 with
    // a 5 s lead-in is at 60 s when the clock shows 12:01:05. Negative while the item is still
    // ahead.
    const f64 elapsed = s ? f64(NowMs() - (s->m_tStart.GetMs() + s->m_tLeadIn.GetMs())) / 1000.0 : 0.0;
    // The callback is asked only when there is a continuation flag to clear. Clearing it selects
    // row 0 of the layout, and a flag that stays set selects row 1.
    if (m_pLayoutReset && r.continuation && m_pLayoutReset(m_pLayoutContext)) *r.continuation = 0;
    const i32* row = m_pLayout[r.continuation && *r.continuation ? 1 : 0];
    const f32 rate = MeasuredDownloadRate();
    const SBandwidthTier& tier = TrackLoading::kTiers[TrackLoading::TierOf(rate)];
    const f32 play = s ? s->GetPlayOffsetSeconds() : 0.0f;
    // A scheduled item joins where the programme will be once the restart lead has passed: 60 s
    // elapsed, a lead of 3 s and a play offset of 10 s give 73 s. In other modes it starts at its
    // play offset.
    out.mediaStart = m_iMode == kTrackModeScheduled ? f32(std::max(0.0, elapsed + tier.restartLead)) + play : play;
    // A programme item without a track plays nothing and succeeds.
    if (!s || s->m_uTrackId == 0) {
        for (u32 i = 0; i < kAssetRecords; ++i) rec[i].status = kAssetNotUsed;
        return true;
    }
    if (!s->m_bHasAudio) {
        Log::Print(1, "Track", "programme item %u has no audio\n", s->m_uTrackId);
        out.aborted = true;
        return false;
    }
    CGameConfig* cfg = GameConfig::Get();
    const bool wantMarkup = !(cfg && cfg->DisableMarkupLoading) && s->m_bHasMarkup;
    out.hasVideo = VideoSettings::AreVideosEnabled() && s->m_bHasVideo && r.video;

    // Audio: the item's streamed audio alone.
    CFixedString<260> audioPath;
    TrackLoading::EncipheredMediaPath(*s, TrackLoading::kMediaAudio, audioPath);
    rec[kAssetMusic].path = audioPath;
    // Applied before the stems start, so the value already holds when playback begins.
    SetTrackAudioValue(*r.audio, row[0]);
    if (!PlayTrackAudioStems(*r.audio, audioPath.c_str(), "", "", out.mediaStart)) {
        Log::Print(1, "Track", "programme item %u: the audio did not start (%s)\n", s->m_uTrackId, audioPath.c_str());
        rec[kAssetMusic].status = kAssetFailed;
        out.aborted = true;
        return false;
    }
    rec[kAssetMusic].status = kAssetLoaded;

    // The audio has been started by now, so it can go on buffering while the charts load.
    if (wantMarkup) {
        if (!LoadMarkup(r, out)) return false;
    } else {
        rec[kAssetMarkup].status = kAssetNotUsed;
    }

    // Video: prepared at its position on the programme (scheduled) or at the media start.
    f64 videoStart = 0.0;
    if (out.hasVideo) {
        // The length of the item's slot without its lead-in. ScheduleStartPosition uses it to keep
        // the video from starting past the end.
        const f32 playable = f32(f64(s->m_tEnd.GetMs() - (s->m_tStart.GetMs() + s->m_tLeadIn.GetMs())) / 1000.0);
        videoStart = m_iMode == kTrackModeScheduled
                         ? f64(TrackLoading::ScheduleStartPosition(f32(elapsed), rate, true, 0.0f, play, playable))
                         : f64(out.mediaStart);
        m_bVideoWait.store(1);
        if (Cancelled(out)) return false;
        r.video->OpenChannel(*s, videoStart, rec, row);
        m_bVideoWait.store(0);
        // OpenChannel receives the records and may write a status itself, so only one still unset
        // becomes loaded.
        if (rec[kAssetVideo].status == kAssetUnset) rec[kAssetVideo].status = kAssetLoaded;
    } else {
        rec[kAssetVideo].status = kAssetNotUsed;
    }
    rec[kAssetVideoStream].status = kAssetNotUsed;

    // Wait for the audio to buffer.
    const f64 until = NowSeconds() + TrackLoading::kAudioWaitSeconds;
    for (;;) {
        if (Cancelled(out)) return false;
        // Failure and time-out are tested before readiness. The deadline counts from the start of
        // this wait, so time spent on charts and video isn't charged to the audio.
        if (r.audio->IsLoadFailed() || NowSeconds() > until) {
            Log::Print(1, "Track", "programme item %u: the audio %s\n", s->m_uTrackId,
                       r.audio->IsLoadFailed() ? "failed" : "did not buffer in time");
            rec[kAssetMusic].status = kAssetFailed;
            out.aborted = true;
            return false;
        }
        if (r.audio->IsBuffered() || r.audio->IsEnded()) break;
        m_event.Wait(kAudioWaitMs);
    }
    const f32 audioLength =
        r.audio->GetSampleRate() ? f32(f64(r.audio->GetLengthSamples()) / r.audio->GetSampleRate()) : 0.0f;
    // Holds the whole length of the audio here, where the concert loader stores a start position.
    out.audioReadyPosition = audioLength;
    // A quick-start item asks the game to begin play at its quick-play start.
    if (out.listing && out.listing->useQuickStart)
        CStartOffsetRequest::RequestCurrent(-(out.listing->musicStartTime - out.listing->quickplayStartTime));
    if (Cancelled(out)) return false;
    // With the start flag set, the lead-in is taken off: media starting at 73 s with a 5 s lead-in
    // gives 68. Without the flag it equals the media start.
    out.musicOffset = out.mediaStart - startPosition;
    EventManager::Instance().Post(CEventName(CTrackAssetLoaderConcert::kVocalAvailable), EventArgNone);
    const f64 videoDuration = out.hasVideo && rec[kAssetVideo].status == kAssetLoaded ? r.video->GetDuration() : 0.0;
    // Positions are media seconds: the song clock is the audio's position.
    out.timing.trackStart = out.mediaStart;
    out.timing.audioOffset = 0.0f;
    out.timing.videoOffset = 0.0f;
    out.timing.loopPoint = play;
    out.timing.videoStart = f32(videoStart);
    // The longer of the two media decides the end. A video that wasn't opened counts as 0.
    out.timing.trackEnd = std::max(f32(std::max(0.0, videoDuration)), audioLength);
    out.timing.musicEnd = audioLength;
    return true;
}
