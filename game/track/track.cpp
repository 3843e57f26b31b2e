/*
 * Loads a song or programme item on each track's own thread, then drives its sound, video and
 * chart trackers from the per-frame update. A request marks the track loading and wakes the
 * thread, which runs the asset loader, publishes its records and timing, sorts the charts into
 * queues and leaves the track buffering. The update waits there until sound and picture can start,
 * marks the track ready and, after BeginPlay, steps the trackers each frame. The ring manager lets
 * a following track load while the current one plays and posts the song events. Locks nest in one
 * order: thread body, then state, then tracker or batch.
 */
#include "game/track/track.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "core/xml/xml_value.h"
#include "game/config/game_config.h"
#include "game/config/touch_play.h"
#include "game/config/track_listing.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/guitar/solo_section_rules.h"
#include "game/rules/markup_pool.h"
#include "game/rules/score/song_samples.h"
#include "game/session/game_clock.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "game/session/song_state_machine.h"
#include "game/track/song_video.h"
#include "game/track/track_access.h"
#include "game/track/track_loaders.h"
#include "storage/cloud/cloud_config.h"
#include "video/track_video_session.h"
#include "core/string/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <ctime>

// ---- layout -------------------------------------------------------------------

namespace {
// Atomic because the game sets it while a loading thread may be choosing a chart by it.
std::atomic<u32> g_extendedLayout{0};
// Starts at 1, so starving audio is reported until SetStarvationDialog turns the report off.
std::atomic<u32> g_starvationDialog{1};

// The monotonic clock is not moved by changes of the wall clock, so a later reading minus an
// earlier one never wraps below zero. For example 2 s and 5 ns gives 2000000005.
u64 MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

// Read once for the whole program.
struct STimebase {
    // A ratio of 1/1 leaves nanoseconds as they are when AdvanceLoadClock scales by it.
    u64 numer = 1, denom = 1;
};
// The static is built on the first call; the track constructor makes that call so it is done
// before any load is timed.
const STimebase& Timebase() {
    static const STimebase t;
    return t;
}

void Post(const char* name, const SEventArg& arg = EventArgNone) { EventManager::Instance().Post(CEventName(name), arg); }
}  // namespace

// The row is 0 for a load that starts a set and 1 for a continuation; Load reads the third column.
const i32 TrackLayout::kLayoutTable[2][3] = {{2, 0, 2}, {1, 0, 1}};

void TrackLayout::SetTouchScreenPlay(bool on) { TouchPlay::SetActive(on); }
bool TrackLayout::IsTouchScreenPlay() { return TouchPlay::IsActive(); }
void TrackLayout::SetExtendedLayout(bool on) { g_extendedLayout.store(on); }
bool TrackLayout::IsExtendedLayout() { return g_extendedLayout.load() != 0; }
void TrackLayout::SetStarvationDialog(bool on) { g_starvationDialog.store(on); }
bool TrackLayout::IsStarvationDialog() { return g_starvationDialog.load() != 0; }

// Touch play overrides the configured guitar with layout 8. Without a configuration the answer is
// 0, for which GuitarChartFor has no chart.
i32 TrackLayout::GetLayoutValue() {
    if (IsTouchScreenPlay()) return 8;
    CGameConfig* c = GameConfig::Get();
    return c ? c->GetPlayerGuitarType(0) : 0;
}

// Only layouts 4 and 5 look at the extended switch: layout 4 gives Guitar_3X2Plus2.xmk with it and
// Guitar_3X2.xmk without, while layout 8 gives Guitar_3X2.xmk either way. An unknown layout gives
// an empty name, never null, so callers may read its first character.
const char* TrackLayout::GuitarChartFor(i32 layout, bool extended) {
    switch (layout) {
        case 1: return "Guitar_Traditional.xmk";
        case 2: case 3: case 6: case 7: case 8: return "Guitar_3X2.xmk";
        case 4: case 5: return extended ? "Guitar_3X2Plus2.xmk" : "Guitar_3X2.xmk";
        default: return "";
    }
}

// Compares the part after the last slash of either kind, with case: "songs/a/Guitar_3X2.xmk"
// matches "Guitar_3X2.xmk" but not "guitar_3x2.xmk". A name that itself holds a slash can never
// match.
bool MatchAssetName(const char* path, const char* name) {
    if (!path || !name) return false;
    const char* last = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') last = p + 1;
    return std::strcmp(last, name) == 0;
}

// The first match in list order wins. The returned text belongs to the batch, so a caller must
// copy it before the batch is changed or released, as LoadChartFile does under the batch lock.
const char* CTrackAssetBatch::Find(const char* name) const {
    // An archive keeps its entry names lower-case: its names match so.
    for (const std::string& p : m_aPaths) {
        if (MatchAssetName(p.c_str(), name)) return p.c_str();
        // The looser comparison is only for archives; for loose files the case must agree.
        if (m_pArchive && name) {
            const char* last = p.c_str();
            for (const char* c = p.c_str(); *c; ++c)
                if (*c == '/' || *c == '\\') last = c + 1;
            if (strcasecmp(last, name) == 0) return p.c_str();
        }
    }
    return nullptr;
}

// Starts the song alone, or with both guitar stems as soon as either is given; the stem that is
// missing then goes in with an empty path. A negative start is raised to 0. False means the audio
// refused to start, and the global parameter is then left as it was.
bool PlayTrackAudioStems(CTrackAudio& audio, const char* song, const char* left, const char* right, f32 start) {
    STrackAudioStream s[3];
    s[0].name.Assign("song");
    s[0].path.Assign(song ? song : "", 259);
    u32 n = 1;
    const bool stems = (left && *left) || (right && *right);
    if (stems) {
        s[1].name.Assign("guitar_left");
        s[1].path.Assign(left ? left : "", 259);
        s[2].name.Assign("guitar_right");
        s[2].path.Assign(right ? right : "", 259);
        n = 3;
    }
    // The event has to agree with the stream count: three streams go with the stems event, one
    // with the stereo event.
    if (!audio.Start(stems ? "External_StemsTrack" : "External_StereoTrack", AudioObjects::kTrack, std::max(0.0f, start),
                     s, n, audio.GetModeValue()))
        return false;
    SetGlobalAudioParameter(0x958C81CDu, 1.0f);
    return true;
}

void SetTrackAudioValue(CTrackAudio& audio, i32 value) { audio.SetModeValue(value); }

// ---- adapters -----------------------------------------------------------------

class CTrackAudioAdapter final : public ITrackAudioObject {
public:
    // Keeps a bare pointer to the track's own audio member, so the adapter must not outlive the
    // track that owns both.
    explicit CTrackAudioAdapter(CTrackAudio* a) : m_pAudio(a) {}
    bool HasReachedEnd() const override { return m_pAudio->IsEnded(); }
    // Being started is not enough: the position must have moved past zero, so a stream that is
    // still waiting to sound does not count.
    bool IsLeadInComplete() const override { return m_pAudio->IsStarted() && m_pAudio->GetPositionSeconds() > 0.0; }

private:
    CTrackAudio* m_pAudio;
};

class CTrackMarkupAdapter final : public ITrackMarkup {
public:
    explicit CTrackMarkupAdapter(const CTrack* t) : m_pTrack(t) {}
    // Takes the last tempo entry at or before the time, converts its tick to quarter notes and
    // adds the time since then at that tempo. With one entry at tick 0, time 0 and 500000
    // microseconds per quarter, 2.25 s gives 0 + 2.25 * 1000000 / 500000 = 4.5 beats. Without a
    // loaded guitar chart or any tempo the answer is 0.
    f32 GetBeatAtTime(f32 seconds) const override {
        const CXMKFileResource* c = m_pTrack->GetStream(CTrack::kStreamGuitar);
        if (!c || !c->IsLoaded() || c->GetHeader().TempoCount() == 0) return 0.0f;
        const SXmkHeaderBlock& h = c->GetHeader();
        const SXmkTempo* t = &h.m_pTempos[0];
        // Stops at the first entry that lies later, so the tempos must be in rising time order. A
        // time before the first entry is reckoned back from that entry.
        for (u32 i = 1; i < h.TempoCount() && h.m_pTempos[i].m_fTime <= seconds; ++i) t = &h.m_pTempos[i];
        // The tempo is raised to at least 1 so that an entry of zero does not divide by zero.
        return f32(t->m_uTick) / f32(Xmk::kTicksPerQuarter) +
               (seconds - t->m_fTime) * 1.0e6f / f32(std::max<u32>(1, t->m_uMicrosecondsPerQuarter));
    }
    f32 GetCountInBeats() const override { return 4.0f; }

private:
    const CTrack* m_pTrack;
};

// ---- track --------------------------------------------------------------------


CTrack::CTrack(i32 slot, Pointer<CVideoStreamSource> source, i32 mode, const void* blockA, const void* blockB,
               std::unique_ptr<CTrackAssetLoader> loader)
    : m_iSlot(slot), m_iMode(mode), m_pSource(std::move(source)), m_pBlockA(blockA), m_pBlockB(blockB) {
    (void)Timebase();
    // The first step of the load clock counts from this stamp.
    m_uLastClock = MonotonicNs();
    // LoadChartFile refuses any slot that is not marked here, even when the file exists.
    for (u32 s : {1u, 2u, 6u, 7u, 8u}) m_abStreamSlot[s] = true;
    // Only a first setting: RequestLoad decides again for each load, by whether it is given a
    // shared video.
    m_bOwnsVideo = mode < kTrackModeConcert;
    // Both adapters keep pointers into this object, so a track must stay at one address; the ring
    // holds its tracks by pointer for that.
    m_pAudioObject = std::make_unique<CTrackAudioAdapter>(&m_audio);
    m_pMarkupObject = std::make_unique<CTrackMarkupAdapter>(this);
    // The pool's block is the one allocation reading a chart makes.
    m_pMarkupPool = std::make_unique<CMarkupPool>(this);
    // The markup pool stores pointers into this array, which is as long as the pool's room for the
    // kind. It must stay allocated for as long as the pool refers to it.
    m_pSoloElements = std::make_unique<GemRecord[]>(CMarkupPool::kCapacities[SoloSectionRules::kSoloMarkupKind]);
    m_pLoopingSections = std::make_unique<CTrackLoopingSections>();
    m_pVideoSelector = std::make_unique<CTrackVideoSelector>();
    m_pChartView = std::make_unique<CTrackChartView>();
    // The destructor unsubscribes with the same event and delegate; without that the event manager
    // would call into a deleted track.
    EventManager::Instance().Subscribe(TrackEvents::kVideoQualityChanged, EventDelegate(this, &CTrack::OnAutoVideoQualityChanged));
    // A loader handed in takes the place of the default one, whatever the mode.
    if (loader) {
        m_pLoader = std::move(loader);
    } else if (mode < kTrackModeConcert) {
        // Block A is the set list's date-time data: the loader's now.
        auto* channel = new CTrackAssetLoaderChannel(mode);
        // The cast is unchecked: in the channel modes block A has to point to this type or be
        // null.
        channel->SetDateTime(static_cast<const CGameponentDateTimeData*>(blockA));
        m_pLoader.reset(channel);
    } else {
        m_pLoader.reset(new CTrackAssetLoaderConcert());
    }
    // The configuration's force-local switch stays with the source.
    if (m_pSource) m_pSource->SetStreamed(true);
    ReadTolerances();
    // The signal thread starts waiting at once; its callback is bound
    // before the first wake.
    m_pThread = std::make_unique<CSignalThread>(kThreadName);
    m_pThread->SetCallback(Delegate<void()>(this, &CTrack::LoadingThreadBody));
}

// The thread is ended before anything else, since its body uses the loader, charts, audio and
// video released below. A shared video is not stopped here, because the ring owns it and other
// tracks may be using it.
CTrack::~CTrack() {
    ShutdownThread();
    EventManager::Instance().Unsubscribe(TrackEvents::kVideoQualityChanged, EventDelegate(this, &CTrack::OnAutoVideoQualityChanged));
    m_loaderOut.Reset();
    ReleaseAssetBatch();
    for (auto& s : m_apStreams) s.Reset();
    m_audio.Stop();
    if (m_bOwnsVideo && m_pOwnedVideo) m_pOwnedVideo->Stop();
    m_pOwnedVideo.reset();
    m_pLoader.reset();
}

// The loader is cancelled first so that a load under way is told to end before the thread is shut
// down. A second call does nothing, which matters because the ring calls this for its tracks and
// each destructor calls it again.
void CTrack::ShutdownThread() {
    if (!m_pThread) return;
    if (m_pLoader) m_pLoader->Cancel();
    m_pThread->Shutdown();
    m_pThread.reset();
}

// Both tolerances start at 1 second, and each is replaced on its own only when its element holds a
// finite number. One missing or unreadable element therefore does not disturb the other.
void CTrack::ReadTolerances() {
    m_fEndOfTrackTolerance = 1.0f;
    m_fEndOfMusicTolerance = 1.0f;
    CloudConfig* cc = CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo);
    const XmlElement* e = cc ? cc->GetElement("TrackEndTolerances") : nullptr;
    if (!e) return;
    auto read = [e](const char* name, f32& out) {
        const XmlElement* c = e->first_node(name);
        if (!c || !c->value()) return;
        char* end = nullptr;
        const f32 v = NumberText::ToFloat(c->value(), &end);
        // An end pointer that has not moved means no number was read; the finite test keeps out
        // infinity and NaN, which would spoil the end-of-song comparisons.
        if (end != c->value() && std::isfinite(v)) out = v;
    };
    read("EndOfTrackTolerance", m_fEndOfTrackTolerance);
    read("EndOfMusicTolerance", m_fEndOfMusicTolerance);
}

// The loading thread and the game thread both write the state, so outside readers go through the
// lock. The answer may be out of date as soon as it is returned.
i32 CTrack::GetLoadState() const {
    CScopedLock g(m_stateLock);
    return m_iLoadState;
}
i32 CTrack::GetPreviousLoadState() const {
    CScopedLock g(m_stateLock);
    return m_iPrevLoadState;
}
i32 CTrack::GetPlayState() const {
    CScopedLock g(m_stateLock);
    return m_iPlayState;
}
i32 CTrack::GetSyncSubstate() const {
    CScopedLock g(m_stateLock);
    return m_iSyncSubstate;
}

// Takes the state lock itself. Keeping the old state in the same step means the previous one is
// always the state just left.
void CTrack::SetLoadState(i32 s) {
    CScopedLock g(m_stateLock);
    m_iPrevLoadState = m_iLoadState;
    m_iLoadState = s;
}

// Returns null for a slot out of range, empty or not loaded, so one null test is enough. The
// pointer is borrowed and ends with the next reset of the slot.
const CXMKFileResource* CTrack::GetStream(u32 slot) const {
    return slot < kChartStreams && m_apStreams[slot] && m_apStreams[slot]->IsLoaded() ? m_apStreams[slot].Get() : nullptr;
}

ITrackAudioObject* CTrack::GetAudioObject() { return m_pAudioObject.get(); }
ITrackMarkup* CTrack::GetMarkupObject() { return m_pMarkupObject.get(); }

// The record's index doubles as the error kind, and the payload lives on this stack frame.
void CTrack::PostAssetError(u32 record) const {
    CEventDataTrackAssetError e;
    e.m_szPath.Assign(m_aRecords[record].path.c_str());
    e.m_iErrorKind = i32(record);
    Post(TrackEvents::kAssetError, SEventArg::Payload(&e));
}

// Copies the section while the lock is held, because a reset can clear the tracker from the other
// thread. There is no section before BeginPlay sets the tracker up; false leaves the output
// untouched.
bool CTrack::CopyCurrentSection(CSectionTracker::SSection& out) const {
    CScopedLock g(m_trackerLock);
    const CSectionTracker::SSection* s =
        m_bSectionsSet && m_sectionTracker.GetCurrent() >= 0 ? m_sectionTracker.GetSection(u32(m_sectionTracker.GetCurrent())) : nullptr;
    if (!s) return false;
    out = *s;
    return true;
}

// Reading a failed record posts the error event, on every call and with the state lock held. Code
// that polls each frame without acting on the failure should use PeekRecord instead.
i32 CTrack::ConsultRecord(u32 record) const {
    if (record >= kAssetRecords) return kAssetUnset;
    CScopedLock g(m_stateLock);
    const i32 s = m_aRecords[record].status;
    if (s == kAssetFailed) PostAssetError(record);
    return s;
}

// Gives a copy taken under the lock and posts nothing, so it can be polled freely. The channel
// fade handler works on such a copy and hands back only a changed status.
STrackAssetRecord CTrack::PeekRecord(u32 record) const {
    if (record >= kAssetRecords) return STrackAssetRecord();
    CScopedLock g(m_stateLock);
    return m_aRecords[record];
}

// Changes the status alone and keeps the path; an index out of range is ignored.
void CTrack::SetRecordStatus(u32 record, i32 status) {
    if (record >= kAssetRecords) return;
    CScopedLock g(m_stateLock);
    m_aRecords[record].status = status;
}

bool CTrack::HasLoadFailed() const {
    const i32 s = GetLoadState();
    return s == kLoadMissingAudio || s == kLoadMissingArchive || s == kLoadMissingVideo;
}

CFixedString<64> CTrack::GetLoadFailureDescription() const {
    switch (GetLoadState()) {
        case kLoadMissingAudio: return CFixedString<64>("STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL");
        case kLoadMissingArchive: return CFixedString<64>("STR_DIALOGDESCRIPTION_MARKUP_LOAD_FAIL");
        case kLoadMissingVideo: return CFixedString<64>("PLT_STR_DIALOGDESCRIPTION_VIDEO_LOAD_FAIL");
        default: return CFixedString<64>("");
    }
}

// Records the request and wakes the thread; the load itself happens later, in LoadingThreadBody.
// The caller blocks on the body lock until a load under way has ended, so the loader and the video
// can be replaced without the thread using them. The old charts stay until the thread's own reset
// clears them.
void CTrack::RequestLoad(const char* name, const void* session, i32 requestKind, const SScheduledTrack* scheduled,
                         i32 continuation, u32 loaderFlag, CTrackVideo* sharedVideo, i32 /*videoParameter*/,
                         i32 loaderParameter, bool videoWait) {
    // A request during a load waits for that load to end first.
    if (IsLoading() && m_pLoader) m_pLoader->Cancel();
    CScopedLock body(m_threadLock);
    if (m_pLoader) m_pLoader->ResetFlags();
    // The last load's charts are about to be cleared for this one: they are
    // no longer announced.
    m_bMarkupLoadedPending.store(0);
    m_iLoaderParameter = loaderParameter;
    // With a shared video the track only borrows, and the ownership flag keeps Reset and the
    // destructor from stopping it. Otherwise each load gets a new video, which destroys the one
    // before.
    if (sharedVideo) {
        m_pVideo = sharedVideo;
        m_bOwnsVideo = false;
    } else {
        m_bOwnsVideo = true;
        m_pOwnedVideo = std::make_unique<CTrackVideo>(m_pSource);
        m_pVideo = m_pOwnedVideo.get();
    }
    {
        // All request fields change under one lock, so Load copies one whole request and never a
        // mixture of two.
        CScopedLock g(m_stateLock);
        m_iPrevLoadState = m_iLoadState;
        m_iLoadState = kLoadLoading;
        m_iContinuation = continuation;
        m_iRequestKind = requestKind;
        m_szName.Assign(name ? name : "", 31);
        m_pSession = session;
        m_uLoaderFlag = loaderFlag;
        m_bVideoWait = videoWait;
        if (m_iMode != kTrackModeConcert && scheduled) {
            // The item is copied, so the caller's need not outlive the call. A request without one
            // keeps the item stored before.
            m_scheduled = *scheduled;
        }
        m_dLoadSeconds = 0.0;
        m_uLastClock = MonotonicNs();
    }
    // The count goes up before the wake, so the thread finds it when it starts, and the loading
    // flag is set here so that the track reads as loading before the thread has run.
    m_uWakes.fetch_add(1);
    m_bLoading.store(1);
    m_pThread->Wake();
}

// Polls each millisecond until the thread has taken off the wakes of every request. A caller that
// holds the thread-body lock would wait for ever, since the thread needs that lock to finish.
void CTrack::WaitForLoad() {
    while (m_uWakes.load() != 0) Thread::SleepMs(1);
}

// Serves every request counted so far with one load, that of the newest. After two quick requests
// the count is 2; the load takes off both, and a further wake finds the state no longer loading
// and leaves by the early return.
void CTrack::LoadingThreadBody() {
    // Held for the whole load. Reset takes it again on this same thread, so the lock has to be
    // re-entrant.
    CScopedLock body(m_threadLock);
    const u32 wakes = m_uWakes.load();
    // A request unloaded before its thread ran leaves nothing to load.
    if (GetLoadState() != kLoadLoading) {
        // The subtraction returns the count from before it: if that equals what was read at the
        // start, nothing is left and the loading flag falls to 0.
        m_bLoading.store(m_uWakes.fetch_sub(wakes) != wakes ? 1 : 0);
        return;
    }
    m_bLoading.store(1);
    Post(TrackEvents::kUnlockPools);
    m_bRetry.store(0);
    // The partial reset drops the last song's charts and trackers but keeps the name, the item and
    // the loading state of the request about to be served.
    Reset(false);
    Load();
    // Posted once per load, here only (a cancelled loader does not post it).
    Post(TrackEvents::kLockPools);
    m_bLoading.store(m_uWakes.fetch_sub(wakes) != wakes ? 1 : 0);
}

// Copies the request, runs the loader without holding the state lock, then publishes what it made.
// Success leaves the track buffering, unless the seek to its start is refused; failure empties it
// and puts back the state that names the missing asset.
void CTrack::Load() {
    STrackLoadRequest r;
    // The loader fills these private records, so the game thread never sees a half-finished set;
    // they are copied over under the lock once the loader returns.
    STrackAssetRecord staged[kAssetRecords];
    i32 continuation;
    {
        CScopedLock g(m_stateLock);
        r.name = m_szName;
        r.scheduled = &m_scheduled;
        // Passed to the loader by address, so the value may come back changed; the result is
        // stored again and picks the layout row below.
        continuation = m_iContinuation;
        r.startFlag = m_iRequestKind == 1;
        r.ownsVideo = m_bOwnsVideo;
        r.loaderFlag = m_uLoaderFlag;
        r.loaderParameter = m_iLoaderParameter;
    }
    r.slot = m_iSlot;
    r.continuation = &continuation;
    r.video = m_pVideo;
    r.audio = &m_audio;
    r.records = staged;
    r.batchLock = &m_batchLock;
    m_loaderOut.Reset();
    const bool ok = m_pLoader && m_pLoader->Load(r, m_loaderOut);
    {
        CScopedLock g(m_stateLock);
        for (u32 i = 0; i < kAssetRecords; ++i) m_aRecords[i] = staged[i];
        m_iContinuation = continuation;
    }
    if (ok) {
        {
            CScopedLock g(m_stateLock);
            m_timing = m_loaderOut.timing;
        }
        // Has to exist before the charts are handled, because DistributeChartEvents writes its
        // result through this pointer.
        m_pGemRange = std::make_unique<SGemRangeInfo>();
        {
            CScopedLock g(m_batchLock);
            m_pBatch = std::move(m_loaderOut.batch);
        }
        // Set only for loaded music; StartAudioWhenReady starts nothing until it is.
        if (m_aRecords[kAssetMusic].status == kAssetLoaded) m_bAudioReady.store(1);
        if (m_aRecords[kAssetMarkup].status == kAssetLoaded) {
            LoadCharts(TrackLayout::kLayoutTable[continuation ? 1 : 0][2]);
            PostMarkupLoaded();
        }
        // A concert track on the shared video only begins to buffer, leaving that video where it
        // is. A scheduled track also buffers, with substate 0 so that IsReady places it by the
        // programme first. The remaining cases seek to the track's start, or to 0 when none is
        // set, and that seek sets the buffering state.
        if (m_iMode == kTrackModeConcert && !m_bOwnsVideo) {
            SetLoadState(kLoadBuffering);
        } else if (m_iMode == kTrackModeScheduled) {
            CScopedLock g(m_stateLock);
            m_iSyncSubstate = 0;
            m_iPrevLoadState = m_iLoadState;
            m_iLoadState = kLoadBuffering;
            m_dLoadSecondsCopy = m_dLoadSeconds;
        } else {
            SeekTo(m_timing.trackStart > -FLT_MAX ? m_timing.trackStart : 0.0f, true);
        }
        return;
    }
    // Taken before the full reset, which clears the loader's output.
    m_bRetry.store(m_loaderOut.retry ? 1 : 0);
    // Statuses and paths are saved here because the full reset below wipes the records.
    const i32 music = m_aRecords[kAssetMusic].status;
    const i32 markup = m_aRecords[kAssetMarkup].status;
    const CFixedString<260> musicPath = m_aRecords[kAssetMusic].path;
    const CFixedString<260> markupPath = m_aRecords[kAssetMarkup].path;
    Reset(true);
    {
        CScopedLock g(m_stateLock);
        // The failing record stays readable for the failure report.
        if (music == kAssetFailed) {
            m_aRecords[kAssetMusic].status = kAssetFailed;
            m_aRecords[kAssetMusic].path = musicPath;
            m_iPrevLoadState = m_iLoadState;
            m_iLoadState = kLoadMissingAudio;
        } else if (markup == kAssetFailed) {
            m_aRecords[kAssetMarkup].status = kAssetFailed;
            m_aRecords[kAssetMarkup].path = markupPath;
            m_iPrevLoadState = m_iLoadState;
            m_iLoadState = kLoadMissingArchive;
        }
    }
    if (music == kAssetFailed)
        Log::Print(1, "Track", "track %d: music failed to load (%s)\n", m_iSlot, musicPath.c_str());
    else if (markup == kAssetFailed)
        Log::Print(1, "Track", "track %d: markup failed to load (%s)\n", m_iSlot, markupPath.c_str());
    m_loaderOut.Reset();
}

// Finds the file in the song's batch and fills one slot. A bad name or slot returns before
// anything is touched; every later refusal leaves the slot empty, so GetStream gives null for it.
bool CTrack::LoadChartFile(const char* name, u32 slot) {
    if (!name || !*name || slot >= kChartStreams || !m_abStreamSlot[slot]) return false;
    m_apStreams[slot].Reset();
    const char* path = nullptr;
    {
        CScopedLock g(m_batchLock);
        path = m_pBatch ? m_pBatch->Find(name) : nullptr;
        // Copied while the lock is held, so the path no longer depends on the batch; from here on
        // the local pointer is only tested for null.
        if (path) m_path.Assign(path, 259);
    }
    if (!path) {
        Log::Print(2, "Track", "track %d: no chart %s in the song's files\n", m_iSlot, name);
        return false;
    }
    HeapManager* hm = HeapManager::Instance();
    IAllocPool* heap = hm ? hm->FindHeap("Gem Markup") : nullptr;
    EXmkStatus status = EXmkStatus::OK;
    // A chart of an archive is the asset its load made.
    if (m_pBatch && m_pBatch->GetArchive() && CAssetManager::Exists()) {
        Pointer<IResource> data = CAssetManager::Get()->FindAsset(m_path.c_str(), false);
        // The type test is what makes the cast on the next line valid, since the lookup is by path
        // and may return an asset of another type.
        if (data && IsKindOf(data->GetTypeInfo(), HashName("CXMKFileResource"))) {
            m_apStreams[slot] = Pointer<CXMKFileResource>(static_cast<CXMKFileResource*>(data.Get()));
            return true;
        }
        Log::Print(1, "Track", "track %d: chart %s is no chart asset\n", m_iSlot, m_path.c_str());
        return false;
    }
    m_apStreams[slot] = CXMKFileResource::Load(m_path.c_str(), heap, &status);
    if (!m_apStreams[slot]) {
        Log::Print(1, "Track", "track %d: chart %s refused: %s\n", m_iSlot, m_path.c_str(), XmkStatusText(status));
        return false;
    }
    // A note chart larger than the gem and chord tables is refused whole
    // rather than written past them.
    CFixedString<128> tooLarge;
    if ((slot == kStreamGuitar || slot == kStreamTouch) &&
        !ChordTableLimits::CheckChartEvents(m_apStreams[slot]->GetHeader(), &tooLarge)) {
        Log::Print(1, "Track", "track %d: %s: %s\n", m_iSlot, m_path.c_str(), tooLarge.c_str());
        m_apStreams[slot].Reset();
        return false;
    }
    return true;
}

// The results are not checked: a missing chart is logged and leaves its slot empty without failing
// the load. Touch play loads its own chart and also the guitar chart of layout 8.
void CTrack::LoadCharts(i32 /*layoutWord*/) {
    const i32 layout = TrackLayout::GetLayoutValue();
    const bool touch = TrackLayout::IsTouchScreenPlay();
    if (touch) LoadChartFile(TrackLayout::kTouchChart, kStreamTouch);
    const char* guitar = TrackLayout::GuitarChartFor(layout, TrackLayout::IsExtendedLayout());
    if (*guitar) LoadChartFile(guitar, kStreamGuitar);
    else Log::Print(1, "Track", "track %d: no guitar chart for layout %d\n", m_iSlot, layout);
    LoadChartFile(TrackLayout::kVocalsChart, kStreamVocals);
    LoadChartFile(TrackLayout::kControlChart, kStreamControl);
    LoadChartFile(TrackLayout::kAudioControlChart, kStreamAudioControl);
    // The queues hold the events of earlier charts; DistributeChartEvents fills them from the new
    // ones.
    m_queues.Clear();
}

// Turns the loaded charts into what play uses. The order matters: the sort fills the queues first,
// and the gem range, vocal tracker, marker list and markup pool are all built from them. An empty
// slot goes in as a null header.
void CTrack::DistributeChartEvents() {
    auto header = [this](u32 s) { return GetStream(s) ? &GetStream(s)->GetHeader() : nullptr; };
    STrackCharts c;
    c.guitar = header(kStreamGuitar);
    c.touchGuitar = header(kStreamTouch);
    c.vocals = header(kStreamVocals);
    c.control = header(kStreamControl);
    c.audioControl = header(kStreamAudioControl);
    {
        const SXmkHeaderBlock* slots[6];
        for (u32 i = 0; i < 6; ++i) slots[i] = header(i);
        CScopedLock g(m_trackerLock);
        m_gemCursor.SetStream(ChooseGemStream(slots, 6, c.touchGuitar, TrackLayout::IsTouchScreenPlay()));
    }
    const SSortResult r = SortChartEvents(c, TrackLayout::IsTouchScreenPlay(), m_queues);
    // Kept until Update has announced the markup, when it is handed to the gem cursor.
    m_fLastControl682 = r.lastControl682;
    // A negative value means no end marker; UpdatePlaying also writes -1 once a marker has been
    // passed.
    if (r.guitarPushed) m_afEndMarkers[0] = m_afEndMarkers[1] = -1.0f;
    *m_pGemRange = ComputeGemRange(m_queues);
    {
        CScopedLock g(m_trackerLock);
        m_vocalTracker.Build(m_queues, c.vocals);
        // A song with its video follows the chart's control markers.
        if (m_aRecords[kAssetVideo].status == kAssetLoaded) m_markerList.Build(m_queues);
    }
    FillMarkupPool();
    // The window spans the whole song from 0, and the markup-loaded event reports it.
    m_fWindowStart = 0.0f;
    m_fWindowEnd = FLT_MAX;
}

// Copies solo sections into the track's own array and gives the pool pointers to them. If there is
// room for 8 and the chart has 10, the first 8 are kept and the log reports 10 against 8. If the
// pool cannot assign the kind, it stays empty.
void CTrack::FillMarkupPool() {
    constexpr i32 kSolo = SoloSectionRules::kSoloMarkupKind;
    CScopedLock g(m_trackerLock);
    m_pMarkupPool->Reset();
    if (!m_pMarkupPool->Assign(kSolo)) return;
    CMarkupPool::SSlot* slot = m_pMarkupPool->GetSlot(kSolo);
    BoundedArray<GemRecord> solos = m_pMarkupPool->GetArray<GemRecord>(kSolo);
    const u32 sections = m_queues.Count(CTrackEventQueues::kSolos);
    for (u32 i = 0; i < sections && i < solos.m_uCapacity; ++i) {
        const STrackEvent& e = *m_queues.Get(CTrackEventQueues::kSolos, i);
        GemRecord& element = m_pSoloElements[i];
        // Cleared first, because the array is reused between songs and the lines below set only
        // some of the fields.
        element = GemRecord();
        element.m_uFlags = e.id | e.flags;
        element.m_fTime = e.time;
        element.m_fEnd = e.end;
        solos.Push(&element);
    }
    if (sections > solos.m_uCount)
        Log::Print(1, "Track", "track %d: %u solo sections, room for %u; the rest are dropped\n", m_iSlot, sections,
                   solos.m_uCount);
    // The array above is a local view with its own count, so the count has to be written back for
    // the pool to show the new elements.
    slot->m_uCount = solos.m_uCount;
}

void CTrack::PostMarkupLoaded() {
    if (!m_pGemRange) m_pGemRange = std::make_unique<SGemRangeInfo>();
    DistributeChartEvents();
    // Game-thread subscribers get the event from the track's update.
    m_bMarkupLoadedPending.store(1);
}

void CTrack::ReleaseAssetBatch() {
    CScopedLock g(m_batchLock);
    // A batch still pending is marked cancelled before this track lets go of it, so another holder
    // can tell that it is no longer wanted.
    if (m_pBatch) m_pBatch->MoveState(CTrackAssetBatch::kPending, CTrackAssetBatch::kCancelled);
    m_pBatch.Reset();
}

// A partial reset clears what the last load made and keeps the request; a full one also forgets
// the name, the item and the video wait and makes the load state invalid. It must not be called
// with the state lock already held, since the body lock comes first in the order.
void CTrack::Reset(bool full) {
    // The loading thread's reset and the game thread's never overlap: both
    // hold the thread-body lock.
    CScopedLock body(m_threadLock);
    // A shared video is left running, as it may carry on under the next song.
    if (m_bOwnsVideo && m_pOwnedVideo) m_pOwnedVideo->Stop();
    if (m_audio.IsStarted()) m_audio.Stop();
    CScopedLock g(m_stateLock);
    if (full) {
        m_iPrevLoadState = m_iLoadState = kLoadInvalid;
        m_szName.Assign("Invalid");
        m_scheduled = SScheduledTrack();
        m_bVideoWait = false;
    }
    {
        CScopedLock t(m_trackerLock);
        m_vocalTracker.Reset();
        m_gemCursor.Reset();
        m_sectionTracker.Reset();
        m_bSectionsSet = false;
        m_markerTracker.Reset();
        m_markerList.Reset();
    }
    m_pMarkupPool->Reset();
    m_pLoopingSections->Clear();
    *m_pVideoSelector = CTrackVideoSelector();
    m_pChartView->Clear();
    // The widest window, so nothing is cut off while no chart is in.
    m_fWindowStart = -FLT_MAX;
    m_fWindowEnd = FLT_MAX;
    m_afEndMarkers[0] = m_afEndMarkers[1] = -1.0f;
    for (auto& s : m_apStreams) s.Reset();
    m_path.Assign("");
    m_iPlayState = m_iPrevPlayState = kPlayInvalid;
    m_timing.Reset();
    m_uRecordValue = 0;
    // The value -1 stands for not yet synced; IsReady treats it like 0 and asks the schedule
    // again.
    m_iSyncSubstate = -1;
    m_dLoadSecondsCopy = -1.0;
    m_bAudioReady.store(0);
    m_fLastControl682 = 0.0f;
    m_fWaitTime = 0.0f;
    m_bLoopRequest = false;
    m_bMarkupLoadedPending.store(0);
    for (auto& r : m_aRecords) r.Reset();
    m_queues.Clear();
    m_loaderOut.Reset();
    m_pGemRange.reset();
    ReleaseAssetBatch();
    m_lyricCursor.Reset();
}

// The cancel has to come before the lock: taken the other way round, the call would sit through
// the whole load before telling the loader to stop. An already empty track only loses its session
// and request kind.
void CTrack::Unload() {
    if (m_pLoader) m_pLoader->Cancel();
    CScopedLock body(m_threadLock);  // waits for a load in progress
    if (m_pLoader) m_pLoader->ResetFlags();
    if (GetLoadState() != kLoadInvalid) {
        {
            CScopedLock g(m_stateLock);
            m_iPrevPlayState = m_iPlayState;
            m_iPlayState = kPlayStopped;
        }
        Reset(true);
    }
    CScopedLock g(m_stateLock);
    m_pSession = nullptr;
    m_iRequestKind = 0;
}

// An unforced stop takes several frames: the first call marks the track unloading and stops the
// audio, and Update calls again each frame until playback has finished and the track can be reset.
// A forced stop resets at once, even during a load. An unforced stop of a track neither playing
// nor paused does nothing.
void CTrack::Stop(bool force) {
    const i32 load = GetLoadState();
    const i32 play = GetPlayState();
    if (load == kLoadInvalid || (!force && play != kPlayPlaying && play != kPlayPaused)) return;
    if (!force && !IsPlaybackFinished()) {
        // The repeated calls from Update end here while playback is still running out, so the
        // audio is told to stop only once.
        if (load == kLoadUnloading) return;
        SetLoadState(kLoadUnloading);
        if (m_bAudioReady.load() && m_audio.IsStarted() && m_audio.GetState() != CTrackAudio::STATE_STOPPED)
            m_audio.SetPlayState(CTrackAudio::PLAY_STOP);
        return;
    }
    // A forced stop during a load ends the load first.
    if (IsLoading() && m_pLoader) m_pLoader->Cancel();
    {
        CScopedLock g(m_stateLock);
        m_iPrevPlayState = m_iPlayState;
        m_iPlayState = kPlayStopped;
    }
    Reset(true);
    if (m_pLoader) m_pLoader->ResetFlags();
}

// Adds the time since the last call, so 16000000 ns adds 0.016 s. Callers hold the state lock.
void CTrack::AdvanceLoadClock() {
    const u64 now = MonotonicNs();
    if (!m_bLoadClockPaused) m_dLoadSeconds += f64(now - m_uLastClock) * f64(Timebase().numer) / f64(Timebase().denom) * 1e-9;
    // Moved on even while the clock is paused; otherwise the whole pause would be added at the
    // first step after it.
    m_uLastClock = now;
    m_dLoadSecondsCopy = m_dLoadSeconds;
}

// Moves the sound, and if asked the video, then puts the track back to buffering so that IsReady
// checks both before play goes on. An audio stream that is unused, not started or already ended is
// passed over and does not count as a refusal.
bool CTrack::SeekTo(f32 time, bool seekVideo) {
    bool ok = true;
    if (m_aRecords[kAssetMusic].status != kAssetNotUsed && !m_audio.IsEnded() && m_audio.IsStarted()) {
        u32 tries = 0;
        while (!m_audio.Seek(std::max(0.0f, time))) {
            // Allows kSeekRetries + 1 attempts with 21 ms between them, so the calling thread can
            // be held up for that long.
            if (++tries > kSeekRetries) {
                ok = false;
                break;
            }
            Thread::SleepMs(21);
        }
    }
    if (!ok) {
        Log::Print(1, "Track", "track %d: the audio refused a seek to %.3f s\n", m_iSlot, f64(time));
        CScopedLock g(m_stateLock);
        m_aRecords[kAssetMusic].status = kAssetFailed;
        m_bAudioReady.store(0);
        m_iPrevLoadState = m_iLoadState;
        m_iLoadState = kLoadMissingAudio;
        PostAssetError(kAssetMusic);
        return false;
    }
    if (seekVideo && m_pVideo) {
        const i32 v = ConsultRecord(kAssetVideo);
        const f32 off = m_timing.videoOffset;
        // Equals the offset plus the time, but never below 0. With an offset of 2, time 5 gives 7,
        // and time -3 gives 2 + max(-3, -2) = 0.
        const f32 pos = off + std::max(time, -off);
        if (v == kAssetLoaded && pos >= 0.0f) m_pVideo->Seek(pos);
    }
    CScopedLock g(m_stateLock);
    m_iPrevLoadState = m_iLoadState;
    m_iLoadState = kLoadBuffering;
    // Remembers whether the track was playing: OnLoaded restores this state, so a seek in the
    // middle of a song goes on by itself.
    m_iPrevPlayState = m_iPlayState;
    return true;
}

// Asks three things in turn: whether the audio is ready, whether the video is, by the rule of the
// mode, and for a scheduled track whether its moment has come. Update calls it with the state lock
// held.
bool CTrack::IsReady(f32 timeStep) {
    if (m_iLoadState == kLoadBuffering) {
        if (m_iMode != kTrackModeConcert && m_audio.IsLoadFailed()) {
            m_bAudioReady.store(0);
            m_aRecords[kAssetMusic].status = kAssetFailed;
            m_iPrevLoadState = m_iLoadState;
            m_iLoadState = kLoadMissingAudio;
            return false;
        }
    }
    const i32 music = m_aRecords[kAssetMusic].status;
    // An ended stream counts as ready, so a track sought while its audio is already over does not
    // wait for a buffer.
    const bool audioReady =
        music == kAssetNotUsed || (m_audio.IsStarted() && (m_audio.IsBuffered() || m_audio.IsEnded()));
    bool videoReady = true;
    const bool videoAbsent = ConsultRecord(kAssetVideo) == kAssetFailed || !m_pVideo;
    if (m_iMode == kTrackModeConcert) {
        // A shared video the song before opened may have failed since this
        // song's load counted it as loaded.
        videoReady = videoAbsent || !m_pVideo->IsOpen() || m_pVideo->IsStreamFailed() ||
                     (m_pVideo->IsStreamOpen() && (m_pVideo->IsFirstFrameAvailable() || !m_pVideo->HasPendingStart()));
        // A failed video has no transition to wait for.
        if (!videoAbsent && m_pVideo->HasPendingTransition() && !m_pVideo->IsTransitionPrepared()) return false;
    } else if (m_iMode == kTrackModeUnscheduled) {
        // The record carries no video byte: a programme item has video when
        // its loader opened one.
        videoReady = videoAbsent || !m_pVideo->IsOpen() || (m_pVideo->IsStreamOpen() && m_pVideo->IsFirstFrameAvailable());
    } else {
        // Waits only if the request asked for it, and then for more than 10 s buffered or for all
        // that is left. With 4 s ahead and 4 s remaining it is ready; with 4 s ahead and 30 s
        // remaining it waits on. After 15 s of waiting it starts anyway.
        if (m_bVideoWait && !videoAbsent && m_pVideo->IsOpen()) {
            m_fWaitTime += timeStep;
            const f64 ahead = m_pVideo->GetBufferedAhead();
            const f64 remaining = m_pVideo->GetRemaining();
            videoReady = m_fWaitTime > 15.0f || ahead > 10.0 ||
                         (ahead > 0.0 && ahead <= 10.0 && std::fabs(ahead - remaining) <= 1e-5);
        }
    }
    if (!audioReady || !videoReady) return false;
    AdvanceLoadClock();
    if (m_iMode == kTrackModeConcert) return true;
    // The programme schedule decides for a channel track.
    if (m_iMode == kTrackModeScheduled) {
        // Substates -1 and 0 still need a sync, 2 is synced, 3 waits for the start time and 4 may
        // play. A failed sync returns to -1 and is tried again.
        if (m_iSyncSubstate == -1 || m_iSyncSubstate == 0) {
            if (!SyncToSchedule(m_fProgrammePosition, m_fPlayableLength)) {
                m_iSyncSubstate = -1;
                return false;
            }
            m_iSyncSubstate = 2;
        }
        if (m_iSyncSubstate == 2 || m_iSyncSubstate == 3) {
            const f32 start = m_timing.trackStart > -FLT_MAX ? m_timing.trackStart : 0.0f;
            // With a start of 30 s and a lead of 3 s, position 28 passes because 31 is not below
            // 30, while position 20 goes on waiting.
            if (m_fProgrammePosition + m_fProgrammeLead >= start) {
                m_iSyncSubstate = 4;
            } else {
                m_iSyncSubstate = 3;
                // Changed only once, so that the previous state is not overwritten by the waiting
                // state itself on later frames.
                if (m_iLoadState != kLoadSyncedWaiting) {
                    m_iPrevLoadState = m_iLoadState;
                    m_iLoadState = kLoadSyncedWaiting;
                }
            }
        }
        return m_iSyncSubstate == 4;
    }
    return true;
}

void CTrack::SetProgramme(f32 position, f32 leadTime, f32 playableLength) {
    // IsReady uses the three values together under the state lock, so they are also set together.
    CScopedLock g(m_stateLock);
    m_fProgrammePosition = position;
    m_fProgrammeLead = leadTime;
    m_fPlayableLength = playableLength;
}

// Moves the track's start to the programme's position, but not before the loop point. Position 12
// with loop point 20 and audio offset 5 gives max(12, 15) = 15. True means the track stands at its
// target.
bool CTrack::SyncToSchedule(f32 position, f32 playableLength) {
    if (position > playableLength) {
        // The item has played out: it is loaded again from the schedule.
        m_bRetry.store(1);
        // Only noted here, because the caller holds the state lock; Update does the reset after
        // letting go of it.
        m_bResetPending = true;
        return false;
    }
    const f32 loop = m_timing.loopPoint > -FLT_MAX ? m_timing.loopPoint - m_timing.audioOffset : -FLT_MAX;
    const f32 target = std::max(position, loop);
    // The target was stored as the start by the last sync, so an unchanged one needs no new seek.
    if (std::fabs(target - m_timing.trackStart) <= 1e-5f) return true;
    m_timing.trackStart = target;
    // A refused seek has failed the music (load state 5): nothing to sync.
    if (!SeekTo(target, false)) return false;
    if (ConsultRecord(kAssetVideo) == kAssetLoaded && m_pVideo && m_bOwnsVideo) {
        // The audio seek above leaves the video alone, because here the video start also sets a
        // lower bound. An offset of 1.5 and a target of 15 give 16.5, or 18 if the video starts at
        // 18.
        f64 v = f64(m_timing.videoOffset) + f64(target);
        if (m_timing.videoStart > -FLT_MAX) v = std::max(v, f64(m_timing.videoStart));
        if (v > 0.0) m_pVideo->Seek(v);
    }
    return true;
}

void CTrack::OnLoaded() {
    Post(TrackEvents::kLoaded);
    CScopedLock g(m_stateLock);
    m_iPrevLoadState = m_iLoadState;
    m_iLoadState = kLoadReady;
    AdvanceLoadClock();
    // After a first load there is no earlier play state, so the track waits stopped for BeginPlay.
    // After a seek or a loop the saved state comes back.
    m_iPlayState = m_iPrevPlayState == kPlayInvalid ? kPlayStopped : m_iPrevPlayState;
    // UpdatePlaying runs the selector only if it has a track, so without a loaded video it stays
    // idle.
    if (m_aRecords[kAssetVideo].status == kAssetLoaded) m_pVideoSelector->Init(this);
}

// Announces new markup first, then takes one step for the current load state under the state lock,
// and only after releasing it does the resets. A track whose load failed does nothing more until a
// new request or an unload.
void CTrack::Update(f32 timeStep) {
    // The markup-loaded event, on the game thread.
    if (m_bMarkupLoadedPending.exchange(0)) {
        CEventDataPostMarkupLoaded e;
        {
            CScopedLock g(m_stateLock);
            e.m_fRangeAStart = m_fWindowStart;
            e.m_fRangeAEnd = m_fWindowEnd;
            e.m_fRangeBStart = m_timing.trackStart;
            e.m_fRangeBEnd = m_timing.trackEnd;
            e.m_iMarkupValue = m_iSlot;
            // These point at the track's own data, not at copies, so a subscriber may use them
            // only until the next reset.
            e.m_apMarkup[0] = &m_queues;
            e.m_apMarkup[1] = m_pGemRange.get();
            e.m_apMarkup[2] = &m_vocalTracker;
            e.m_apMarkup[3] = &m_lyricCursor;
            m_chordStatistics = STrackChordStatistics();
            e.m_pStatistics = &m_chordStatistics;
        }
        if (ConsultRecord(kAssetVideo) == kAssetLoaded && m_pVideo) m_pVideo->SetStartPosition(m_pVideo->GetStartPosition());
        Post(TrackEvents::kPostMarkupLoaded, SEventArg::Payload(&e));
        CScopedLock g(m_trackerLock);
        // A cursor without events or tempos has nothing to place the time in, so it is not given
        // one.
        if (m_gemCursor.GetEventCount() != 0 && m_gemCursor.GetTempoCount() != 0)
            m_gemCursor.SetLastControlTime(m_fLastControl682);
    }
    {
    CScopedLock g(m_stateLock);
    switch (m_iLoadState) {
        case kLoadMissingAudio:
        case kLoadMissingArchive:
        case kLoadMissingVideo: return;
        case kLoadInvalid:
        case kLoadLoading: AdvanceLoadClock(); return;
        case kLoadBuffering:
        case kLoadSyncedWaiting:
            if (m_iLoadState == kLoadBuffering) AdvanceLoadClock();
            if (IsReady(timeStep)) OnLoaded();
            // The video is also stepped while buffering, because its readiness, such as the first
            // frame, is what IsReady waits for. IsReady may just have failed the audio, which ends
            // the step.
            if (m_pVideo && m_iLoadState != kLoadMissingAudio) m_pVideo->Update(timeStep);
            break;
        case kLoadUnloading: break;
        case kLoadReady:
            // A paused or stopped track keeps its trackers, audio and video untouched here.
            if (m_iPlayState == kPlayPlaying) UpdatePlaying();
            break;
        default: return;
    }
    }
    // Stopping and resetting take the thread-body lock: never under the
    // state lock, whose order is after it.
    if (m_bResetPending) {
        m_bResetPending = false;
        Reset(true);
        return;
    }
    // This is the repeated call that completes an unforced stop.
    if (GetLoadState() == kLoadUnloading) Stop(false);
}

// Runs one frame of play with the state lock held. The trackers are moved to the song time first;
// audio start, markers and video follow, and the checks that can end or restart the song come
// last.
void CTrack::UpdatePlaying() {
    CGameTimeRecord* gt = CGameTimeRecord::Get();
    const f32 t = gt ? gt->GetTime() : 0.0f;
    {
        CScopedLock g(m_trackerLock);
        if (m_bSectionsSet) m_sectionTracker.Update(t);
    }
    if (m_iPlayState == kPlayPlaying) m_markerTracker.Update(m_queues, t, CMarkerTracker::LargestGemAfterTolerance());
    {
        CScopedLock g(m_trackerLock);
        m_vocalTracker.Update(t);
    }
    m_lyricCursor.Update(m_queues, t);
    m_pLoopingSections->Update(0.0f);  // the frame time is not read
    if (m_pVideoSelector->GetTrack()) m_pVideoSelector->Update();
    // The end markers go by the latency-corrected time, while the trackers above use the plain
    // song time.
    const f32 to = gt ? gt->GetGameTimeWithOffset(CGameTimeRecord::kLatencyCorrected) : t;
    for (f32& m : m_afEndMarkers)
        if (m >= 0.0f && to >= m) m = -1.0f;
    // Tried every frame, because at BeginPlay the audio may not be prepared or the song time may
    // still be negative.
    StartAudioWhenReady();
    if (m_markerList.Count()) {
        CScopedLock g(m_trackerLock);
        m_markerList.Update(t);
    }
    if (m_bSharedVideoUpdate && m_pVideo) m_pVideo->Update(0.0f);
    if (ConsultRecord(kAssetVideo) == kAssetFailed) {
        m_iPrevLoadState = m_iLoadState;
        // Leaving the ready state also stops these frame updates, so the failure is not reported
        // again from here on the next frame.
        m_iLoadState = kLoadMissingVideo;
        return;
    }
    if (m_iMode != kTrackModeConcert) LoopCheck();
    StarvationCheck();
}

// Starts the audio if nothing holds it back and returns true only on the call that does. Once
// started it is no longer in the prepared state, so further calls have no effect.
bool CTrack::StartAudioWhenReady() {
    // The session's hold keeps the audio back.
    if (CSongStateMachine* sm = CSongStateMachine::Get(); sm && sm->GetSessionRecord().m_uHold != 0) return false;
    if (ConsultRecord(kAssetMusic) == kAssetFailed) return false;
    if (!m_bAudioReady.load() || m_audio.GetState() != CTrackAudio::STATE_PREPARED) return false;
    CGameTimeRecord* gt = CGameTimeRecord::Get();
    const f32 t = gt ? gt->GetTime() : 0.0f;
    // Channel tracks wait only for song time 0. A concert track first waits for a pending video
    // transition to be prepared, and then for time 0 as well.
    if (m_iMode != kTrackModeConcert) {
        if (t < 0.0f) return false;
    } else if (ConsultRecord(kAssetVideo) == kAssetLoaded && m_pVideo && m_pVideo->HasPendingTransition() &&
               !m_pVideo->IsTransitionPrepared()) {
        return false;
    } else if (t < 0.0f) {
        // While the count-in runs, a video awaiting its transition is held at its starting offset.
        if (m_pVideo && m_pVideo->HasPendingTransition()) m_pVideo->Seek(std::max(0.0f, m_timing.videoOffset));
        return false;
    }
    m_audio.SetPlayState(CTrackAudio::PLAY_START);
    return true;
}

// Puts a ready track into play. The calls depend on each other: the song clock is set first
// because the audio start reads it, and the sections are set up last from the gem range of the
// loaded markup.
void CTrack::BeginPlay() {
    CScopedLock g(m_stateLock);
    m_aRecords[kAssetVideoStream].status = kAssetLoaded;
    SongPlayListeners::NotifyPlayStart();
    if (CGameTimeRecord* gt = CGameTimeRecord::Get())
        gt->SetTime(m_timing.trackStart > -FLT_MAX ? m_timing.trackStart : 0.0f);
    StartAudioWhenReady();
    if (m_iMode != kTrackModeConcert && m_pVideo) m_pVideo->PlayFrom(0.0);
    if (m_iMode == kTrackModeConcert && m_pVideo && m_pVideo->IsOpen()) {
        if (m_pVideo->HasPendingTransition()) m_pVideo->StartTransition();
        // The song clock follows the crowd video, and the video its sound:
        // that sound keeps to the music's clock, whenever its output starts,
        // with the video's start offset (as the clock takes it) between them.
        m_pVideo->FollowMusic(m_audio, m_timing.videoStart > 0.0f ? f64(m_timing.videoStart) : 0.0);
        m_pVideo->Start();
    }
    SetTrackAudioValue(m_audio, 2);
    m_iPrevPlayState = m_iPlayState;
    m_iPlayState = kPlayPlaying;
    if (m_aRecords[kAssetMarkup].status == kAssetLoaded && m_pGemRange) {
        CScopedLock t(m_trackerLock);
        // Needs the queues and the gem range, which exist only with the markup in; the flag after
        // it lets UpdatePlaying and CopyCurrentSection use the tracker.
        m_sectionTracker.Setup(m_queues, m_pGemRange->lastGemEnd, m_pGemRange->perPart);
        m_bSectionsSet = true;
    }
}

// Pausing and resuming act on video and audio together. Only active audio is paused, and only
// audio that has started and not ended is resumed.
void CTrack::SetPaused(bool paused) {
    CScopedLock g(m_stateLock);
    m_iPrevPlayState = m_iPlayState;
    if (paused) {
        m_iPlayState = kPlayPaused;
        if (m_pVideo) m_pVideo->Pause();
        if (m_audio.IsActive()) m_audio.SetPlayState(CTrackAudio::PLAY_PAUSE);
        return;
    }
    m_iPlayState = kPlayPlaying;
    if (m_pVideo) m_pVideo->Resume();
    CGameTimeRecord* gt = CGameTimeRecord::Get();
    // During the count-in there is no audio to resume: the video goes back to its offset, and
    // StartAudioWhenReady starts the sound when time 0 is reached.
    if (gt && gt->GetTime() < 0.0f) {
        if (m_pVideo) m_pVideo->Seek(std::max(0.0f, m_timing.videoOffset));
        return;
    }
    if (m_audio.IsStarted() && !m_audio.IsEnded()) m_audio.SetPlayState(CTrackAudio::PLAY_RESUME);
}

// Audio that never started counts as finished, and so does a failed video, or a track could wait
// for ever on media that will not play.
bool CTrack::IsPlaybackFinished() {
    CGameTimeRecord* gt = CGameTimeRecord::Get();
    const f32 t = gt ? gt->GetTime() : 0.0f;
    // A shared video may run on past the song, so its own end says nothing; the song time has to
    // reach the track's end instead.
    if (!m_bOwnsVideo && t < m_timing.trackEnd) return false;
    const bool audio = !m_audio.IsStarted() || m_audio.IsEnded() || !m_audio.IsActive();
    bool video = true;
    if (m_bOwnsVideo && m_pVideo) {
        // This read also posts the error event when the video has failed.
        if (ConsultRecord(kAssetVideo) == kAssetFailed) video = true;
        else video = !m_pVideo->IsPlaying() && m_pVideo->IsTransitionDone();
    }
    return audio && video;
}

// The request stays set, so the song loops at each end until a reset clears it. The looped event
// is posted only after the seek succeeded.
void CTrack::LoopCheck() {
    if (!m_bLoopRequest || !IsPlaybackFinished()) return;
    if (ConsultRecord(kAssetMusic) != kAssetLoaded) return;
    m_audio.SetPlayState(CTrackAudio::PLAY_START);
    // Set before the seek, which saves it as the previous play state; OnLoaded then restores
    // playing once the loop point is buffered.
    m_iPlayState = kPlayPlaying;
    // A refused seek has failed the music (load state 5): the song did not loop.
    if (!SeekTo(m_timing.loopPoint > -FLT_MAX ? m_timing.loopPoint : 0.0f, true)) return;
    Post(TrackEvents::kSongLooped);
}

// Applies to channel tracks only. Stopping the audio first keeps the next frame from reporting the
// same starvation again.
void CTrack::StarvationCheck() {
    if (m_aRecords[kAssetMusic].status != kAssetLoaded || m_iMode == kTrackModeConcert) return;
    if (!TrackLayout::IsStarvationDialog()) return;
    if (m_audio.GetState() == CTrackAudio::STATE_STOPPED || !m_audio.IsActive() || !m_audio.IsStarving()) return;
    m_audio.Stop();
    CEventDataOnlineError e;
    e.m_iSource = 2;
    e.m_iCode = 0;
    e.m_iValueC = 3;
    e.m_iValueD = 2;
    e.m_szOptionKey.Assign("STR_DIALOGOPTION_CONNECTION_ERROR");
    e.m_szDescriptionKey.Assign("STR_DIALOGDESCRIPTION_AUDIO_STARVATION");
    Post(TrackEvents::kOnlineError, SEventArg::Payload(&e, kEventArgPayload2));
}

// ---- ring ---------------------------------------------------------------------

namespace {
CTrackManager* g_pRing = nullptr;
}

// Returns the existing ring if there is one. Nothing guards the pointer, so creating and
// destroying belong on one thread.
CTrackManager* CTrackManager::Create() {
    if (!g_pRing) g_pRing = new CTrackManager();
    return g_pRing;
}
CTrackManager* CTrackManager::Get() { return g_pRing; }
void CTrackManager::Destroy() {
    if (!g_pRing) return;
    // Shut down while the global pointer is still set, so code that runs during the shutdown can
    // still reach the ring through Get.
    g_pRing->Shutdown();
    delete g_pRing;
    g_pRing = nullptr;
}

// Starts with a shutdown, so it may be called again to change the session or mode. Without a
// factory each track makes the default loader of its mode.
void CTrackManager::Init(const void* session, Pointer<CVideoStreamSource> source, i32 mode, const void* blockA,
                         const void* blockB, LoaderFactory factory, void* context) {
    Shutdown();
    m_pSession = session;
    m_pSource = std::move(source);
    m_iMode = mode;
    m_pBlockA = blockA;
    m_pBlockB = blockB;
    for (u32 i = 0; i < kSlots; ++i)
        m_apTracks[i] = std::make_unique<CTrack>(i32(i), m_pSource, mode, blockA, blockB,
                                                 factory ? factory(i32(i), mode, context) : nullptr);
    // The video session makes each track's handler with the tracks.
    m_pVideoSession = std::make_unique<CTrackVideoSession>(
        Pointer<CVideoManager>(m_pSource ? m_pSource->GetManager() : nullptr),
        mode == kTrackModeConcert ? ETrackVideoKind::kConcert : ETrackVideoKind::kChannel);
    // Reads the video session, so it is made after it and released before it.
    m_pTransition = RingTransition::Make(m_pVideoSession.get());
    EventManager& ev = EventManager::Instance();
    ev.Subscribe(TrackEvents::kLeadOutEnter, EventDelegate(this, &CTrackManager::OnLeadOutEnter));
    ev.Subscribe(TrackEvents::kAssetError, EventDelegate(this, &CTrackManager::OnTrackAssetError));
    ev.Subscribe(TrackEvents::kSyncRequested, EventDelegate(this, &CTrackManager::OnTrackSyncRequested));
    m_bSubscribed = true;
}

void CTrackManager::Shutdown() {
    // All threads are ended before any track is freed, since the loads may be using the shared
    // video or other ring state.
    for (auto& t : m_apTracks)
        if (t) t->ShutdownThread();
    // The flag keeps a shutdown without an earlier Init, such as the one Init itself begins with,
    // from removing delegates that were never added.
    if (m_bSubscribed) {
        EventManager& ev = EventManager::Instance();
        ev.Unsubscribe(TrackEvents::kLeadOutEnter, EventDelegate(this, &CTrackManager::OnLeadOutEnter));
        ev.Unsubscribe(TrackEvents::kAssetError, EventDelegate(this, &CTrackManager::OnTrackAssetError));
        ev.Unsubscribe(TrackEvents::kSyncRequested, EventDelegate(this, &CTrackManager::OnTrackSyncRequested));
        m_bSubscribed = false;
    }
    for (auto& t : m_apTracks) t.reset();
    if (m_pSharedVideo) m_pSharedVideo->Stop();
    // After the stop, which drops a cut the handlers scheduled; before the
    // video they read.
    m_pTransition.reset();
    m_pVideoSession.reset();
    m_pSharedVideo.reset();
    m_pRockMeter = nullptr;
    m_pDateTime = nullptr;
    m_pCurrent = nullptr;
    m_iCurrentSlot = -1;
}

// Picks the slot and passes the request to its track; returns the slot, or -1 if it is refused.
// With no current song, slot 0 becomes current and the load counts as the first of the set.
// Otherwise an unspecified slot means the one after the current, and the last wraps round to 0.
i32 CTrackManager::QueueTrack(const char* name, i32 requestKind, i32 loaderParameter, i32 slot,
                              const SScheduledTrack* scheduled, bool videoWait) {
    if (!m_apTracks[0]) return -1;
    if (m_iMode == kTrackModeConcert && !TrackVideo::IsSafeName(name)) {
        Log::Print(1, "Track", "refused track name \"%s\"\n", name ? name : "");
        return -1;
    }
    i32 continuation = 1;
    if (m_iCurrentSlot < 0) {
        m_iCurrentSlot = 0;
        m_pCurrent = m_apTracks[0].get();
        continuation = 0;
        if (slot < 0) slot = 0;
    } else if (slot < 0) {
        slot = (m_iCurrentSlot + 1) % i32(kSlots);
    }
    if (slot >= i32(kSlots)) return -1;
    CTrackVideo* shared = nullptr;
    u32 loaderFlag = continuation == 0 ? 1 : 0;
    if (m_iMode == kTrackModeConcert) {
        CTrackListing* listing = TrackListing::Get();
        STrackRecord* rec = listing ? listing->FindTrack(name) : nullptr;
        // A song that is not in the listing is treated as having a video. One listed without a
        // video gets no shared one, and its track then makes its own.
        if (!rec || rec->hasVideo) {
            if (!m_pSharedVideo) {
                m_pSharedVideo = std::make_unique<CTrackVideo>(m_pSource);
                // A newly made shared video raises the same loader flag as the first song of a
                // set.
                loaderFlag = 1;
            }
            shared = m_pSharedVideo.get();
        }
    }
    m_apTracks[slot]->RequestLoad(name, m_pSession, requestKind, scheduled, continuation, loaderFlag, shared,
                                  m_iVideoParameter, loaderParameter, videoWait);
    return slot;
}

// Forgets only which song is current; the tracks keep what they have loaded. The next queued song
// begins a set again.
void CTrackManager::Reset() {
    m_iCurrentSlot = -1;
    m_pCurrent = nullptr;
}

// Ends the old song before moving on, because the end event is filled from the current track. The
// stop is unforced, so the old track can run out in its slot while the next one is current.
void CTrackManager::Advance() {
    EndSong(false, m_iCurrentSlot);
    if (m_iCurrentSlot < 0) return;
    m_iCurrentSlot = (m_iCurrentSlot + 1) % i32(kSlots);
    m_pCurrent = m_apTracks[m_iCurrentSlot].get();
}

// Only loading and unloading count as busy; a track that is buffering, ready or failed does not.
bool CTrackManager::IsIdle() const {
    for (const auto& t : m_apTracks) {
        if (!t) continue;
        const i32 s = t->GetLoadState();
        if (s == kLoadLoading || s == kLoadUnloading) return false;
    }
    return true;
}

// Slot -1 means the current song. Returns null unless the music is loaded, and as it consults the
// record, asking about failed music posts the error event.
CTrackAudio* CTrackManager::GetTrackAudio(i32 slot) {
    if (slot == -1) slot = m_iCurrentSlot;
    CTrack* t = GetTrack(slot);
    if (!t || t->ConsultRecord(kAssetMusic) != kAssetLoaded) return nullptr;
    return &t->GetTrackAudio();
}

void CTrackManager::Update(f32 timeStep) {
    // The current track is updated first and the others follow round the ring: from slot 1 the
    // order is 1, 2 and so on, wrapping to 0.
    const i32 first = m_iCurrentSlot < 0 ? 0 : m_iCurrentSlot;
    for (u32 i = 0; i < kSlots; ++i)
        if (CTrack* t = m_apTracks[(first + i32(i)) % i32(kSlots)].get()) t->Update(timeStep);
    // The playing song's transition handler, once a frame.
    if (m_pVideoSession && m_iCurrentSlot >= 0) {
        // Runs after the tracks, so the handler sees the state and song time effects of this
        // frame.
        m_pVideoSession->SetCurrentTrack(u32(m_iCurrentSlot));
        m_pVideoSession->Update(timeStep);
    }
}

// Puts the current track into play, starts its video handler and announces the song. The track
// goes first, so subscribers find it already playing with its sections set up.
void CTrackManager::BeginSong() {
    CTrack* t = m_pCurrent;
    if (!t) return;
    t->BeginPlay();
    if (m_pVideoSession) {
        m_pVideoSession->SetCurrentTrack(u32(m_iCurrentSlot));
        m_pVideoSession->Start(u32(m_iCurrentSlot));
    }
    // Kept for the end of the song, where it decides whether the playable-song event is posted
    // too.
    m_bSongCounts = IsViredArozazGameType() || (m_iMode != kTrackModeConcert && t->GetScheduledTrack().m_ePlayable == SScheduledTrack::PLAYABLE_YES);
    CEventDataSongBegin e;
    e.m_iSessionValue = m_iCurrentSlot;
    e.m_iTrackValueA = m_pSetlist ? m_pSetlist->GetSongBeginValueA() : -1;
    e.m_iTrackValueB = m_pSetlist ? m_pSetlist->GetSongBeginValueB() : -1;
    e.m_szTrackName.Assign(t->GetName());
    e.m_pScheduledTrack = m_iMode == kTrackModeConcert ? nullptr : &t->GetScheduledTrack();
    e.m_bStageSong = m_bSongCounts;
    e.m_pGemRange = t->GetGemRange();
    const STrackTiming& tm = t->GetTiming();
    // Start 5 and end 185 give 180; if either bound is unset the length is 0 instead of an
    // enormous number.
    e.m_fLength = (tm.trackEnd < FLT_MAX && tm.trackStart > -FLT_MAX) ? tm.trackEnd - tm.trackStart : 0.0f;
    Post(TrackEvents::kSongBegin, SEventArg::Payload(&e));
    if (CurrentGameType && CurrentGameType->HasNoSetlist() && t->GetScheduledTrack().m_ePlayable == SScheduledTrack::PLAYABLE_YES) {
        CEventDataMultiplayerRoundReset r;
        r.m_tTrack = t->GetScheduledTrack();
        r.m_pSectionResults = t->GetSectionTracker();
        // Every device of the session plays the same scheduled slot: its
        // id text names the round the real-time samples belong to.
        r.m_uRoundId = r.m_tTrack.m_uTrackId;
        r.m_szRoundName.Assign(r.m_tTrack.m_szTrackId.c_str());
        r.m_sampleSource = CSongSampleSource::Delegate();
        Post(TrackEvents::kRoundReset, SEventArg::Payload(&r));
    }
}

// Describes the current song as it stands, so it has to run before anything stops or unloads the
// track. Without a current song the event is left as it was.
void CTrackManager::FillSongEnd(CEventDataSongEnd& e) const {
    CTrack* t = m_pCurrent;
    if (!t) return;
    u32 videoValue = 0;
    if (t->ConsultRecord(kAssetVideo) == kAssetLoaded && t->GetVideo()) videoValue = u32(t->GetVideo()->GetTransitionState());
    // The flag word of the song's listing record, read only with the markup in.
    const bool markup = t->ConsultRecord(kAssetMarkup) == kAssetLoaded;
    // The listing is the loading thread's until its load is over.
    const STrackRecord* listing = markup && !t->IsLoading() ? t->GetLoaderListing() : nullptr;
    const bool recordFlag = markup && listing && listing->word == 1;
    CGameTimeRecord* gt = CGameTimeRecord::Get();
    const f32 now = gt ? gt->GetTime() : 0.0f;
    const bool concert = m_iMode == kTrackModeConcert;
    const STrackTiming& tm = t->GetTiming();
    // Concert songs have to reach their ends exactly, while channel tracks may fall short by their
    // tolerance: with music ending at 200 s and a tolerance of 1, 199.2 s already counts.
    const f32 musicTol = concert ? 0.0f : t->GetEndOfMusicTolerance();
    const f32 trackTol = concert ? 0.0f : t->GetEndOfTrackTolerance();
    e.m_bStageSong = m_bSongCounts;
    // A track that started later than 0, such as an item joined midway, never sets this.
    e.m_bTimeout = tm.trackStart <= 0.0f && now >= tm.musicEnd - musicTol;
    e.m_bNotKind2 = !concert;
    e.m_bMediaFinished = videoValue != 0;
    e.m_bScheduledFlag = recordFlag;
    e.m_bReachedEnd = now >= tm.trackEnd - trackTol;
}

// Slot -1 means the current one. The slot chooses only which track is stopped; the event describes
// the current song.
void CTrackManager::EndSong(bool stopAudio, i32 slot) {
    if (slot == -1) slot = m_iCurrentSlot;
    CEventDataSongEnd e;
    // Filled before the stop, since a forced stop resets the timing and records it reads.
    FillSongEnd(e);
    Post(TrackEvents::kSongEnd, SEventArg::Payload(&e, kEventArgPayload2));
    if (m_bSongCounts) Post(TrackEvents::kPlayableSongEnded);
    if (CTrack* s = GetTrack(slot)) {
        s->Stop(stopAudio);
        // The shared video is stopped only when the audio is cut as well; otherwise it goes on
        // under the next song.
        if (stopAudio && m_pSharedVideo) m_pSharedVideo->Stop();
    }
}

void CTrackManager::EndAndUnload() {
    CEventDataSongEnd e;
    if (m_pCurrent) {
        FillSongEnd(e);
    } else {
        const CGameTimeRecord* gt = CGameTimeRecord::Get();
        e.m_bTimeout = gt && gt->GetTime() > 0.0f;
    }
    // Taken before the unload, which stops every track: read after it, no
    // song would ever have ended.
    const bool ended = m_iCurrentSlot >= 0 && m_pCurrent && !m_pCurrent->GetRetryFlag() &&
                       m_pCurrent->GetPlayState() >= kPlayPlaying;
    // Each unload waits for a load in progress, so this can take a while. After it no loader is
    // using the shared video stopped below.
    for (auto& t : m_apTracks)
        if (t) t->Unload();
    if (ended) {
        Post(TrackEvents::kSongEnd, SEventArg::Payload(&e, kEventArgPayload2));
        if (m_bSongCounts) Post(TrackEvents::kPlayableSongEnded);
    }
    if (m_pSharedVideo) m_pSharedVideo->Stop();
    m_iCurrentSlot = -1;
    m_pCurrent = nullptr;
    m_bSongCounts = false;
}

// When the current song enters its lead-out, the next slot's loader is told the outgoing video's
// transition state, or 1 if no video is loaded. If there is no next track, the current one stands
// in for it.
void CTrackManager::OnLeadOutEnter(u32, u32, u32, uptr) {
    if (!IsViredArozazGameType() || !m_pSetlist || !m_pSetlist->HasNextSong() || m_iCurrentSlot < 0) return;
    CTrack* out = m_apTracks[m_iCurrentSlot].get();
    CTrack* in = m_apTracks[(m_iCurrentSlot + 1) % i32(kSlots)].get();
    if (!in) in = out;
    i32 state = 1;
    if (out && out->GetVideo() && out->ConsultRecord(kAssetVideo) == kAssetLoaded) state = out->GetVideo()->GetTransitionState();
    if (in && in->GetLoader()) in->GetLoader()->OnLeadOut(in->GetVideo(), state);
}

void CTrackManager::OnTrackAssetError(u32, u32 kind, u32, uptr value) {
    if (kind != kEventArgPayload || !value) return;
    const IObject* o = reinterpret_cast<const IObject*>(value);
    (void)(o->GetTypeInfo() && o->GetTypeInfo()->IsKindOf(CEventDataTrackAssetError::s_TypeInfo.NameHash()));
}

// The value is a pointer to a payload object, whose type is tested before the cast because the
// event carries no other proof of it.
void CTrackManager::OnTrackSyncRequested(u32, u32 kind, u32, uptr value) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value || !m_pCurrent) return;
    IObject* o = reinterpret_cast<IObject*>(value);
    if (!o->GetTypeInfo() || !o->GetTypeInfo()->IsKindOf(CEventDataTrackSync::s_TypeInfo.NameHash())) return;
    // Only a song that is in can be sought: the seek's load state 1 would
    // pass a track still loading, failed, stopping or empty for loaded.
    const i32 state = m_pCurrent->GetLoadState();
    if (m_pCurrent->IsLoading() || state < kLoadBuffering || state > kLoadReady) return;
    const CEventDataTrackSync* s = static_cast<const CEventDataTrackSync*>(o);
    // The value is the target time in seconds, and the flag decides whether the video is moved
    // along with the audio.
    m_pCurrent->SeekTo(f32(s->m_uValue), s->m_bSync);
}
