#pragma once
// The ring of four tracks a song session plays through. Each track loads its
// song (charts for the controller layout, audio stems, video) on a thread of
// its own, "TrackLoadingThread"; the game thread writes a request, wakes the
// thread and watches the load state once a frame.
#include "audio/track_audio.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/thread/thread.h"
#include "game/chart/xmk_file.h"
#include "game/payload/payload_records.h"
#include "game/payload/track_payloads.h"
#include "game/session/song_data.h"
#include "game/track/ring_transition.h"
#include "game/track/track_events.h"
#include "storage/asset/asset_manager.h"

#include <atomic>
#include <cfloat>
#include <memory>
#include <vector>

class CTrackVideo;
class CTrackVideoSession;
class CGameponentRockMeterData;
class CGameponentDateTimeData;
class CTrackAssetLoader;
class CMarkupPool;
struct GemRecord;
class CTrackLoopingSections;
class CTrackVideoSelector;
class CTrackChartView;
class CVideoStreamSource;
struct STrackRecord;

// Track modes: the ring's and every track's, from the set-list kind.
enum ETrackMode : i32 {
    kTrackModeScheduled = 0,    // the channel's programme schedule
    kTrackModeUnscheduled = 1,  // on-demand online play
    kTrackModeConcert = 2,      // a concert set list
};

// Asset record statuses.
enum ETrackAssetStatus : i32 { kAssetUnset = -1, kAssetLoaded = 0, kAssetNotUsed = 1, kAssetFailed = 2 };
// Asset records, also the kinds of EVENT_TRACK_ASSET_ERROR.
enum ETrackAsset : u32 { kAssetMusic = 0, kAssetMarkup = 1, kAssetVideo = 2, kAssetVideoStream = 3, kAssetRecords = 4 };

struct STrackAssetRecord {
    i32 status = kAssetUnset;
    CFixedString<260> path;
    void Reset() {
        status = kAssetUnset;
        path.Assign("");
    }
};

// What the set list the ring plays answers (the set-list manager).
class ITrackSetlist {
public:
    virtual ~ITrackSetlist() = default;
    // The two values EVENT_SONG_BEGIN carries.
    virtual i32 GetSongBeginValueA() const = 0;
    virtual i32 GetSongBeginValueB() const = 0;
    // The set list holds a song after the current one.
    virtual bool HasNextSong() const = 0;
    // The set list's next track is ready to follow (the channel fade
    // handler then schedules its video).
    virtual bool IsNextTrackReady() const { return false; }
};

// Chart layout settings of the persistent game data, set by its owner.
namespace TrackLayout {
// The touch play flag itself (game/config/touch_play.h), not a copy of it.
void SetTouchScreenPlay(bool on);
bool IsTouchScreenPlay();
void SetExtendedLayout(bool on);
bool IsExtendedLayout();
// The game configuration's starvation-dialog option (on unless set off).
void SetStarvationDialog(bool on);
bool IsStarvationDialog();
// Player 0's layout value (8 when touch-screen play is on).
i32 GetLayoutValue();
// The guitar chart of a layout value ("" for none) and the touch chart.
const char* GuitarChartFor(i32 layout, bool extended);
constexpr const char* kTouchChart = "TouchGuitar.xmk";
constexpr const char* kVocalsChart = "Vocals.xmk";
constexpr const char* kControlChart = "Control.xmk";
constexpr const char* kAudioControlChart = "AudioControl.xmk";
// Three words per row, indexed by the continuation flag.
extern const i32 kLayoutTable[2][3];
}  // namespace TrackLayout

// The song's files as the loader found them: full paths, and a state the
// loader and the track's reset share (0 created, 1 pending, 2 loaded,
// 3 cancelled, 4 failed).
class CTrackAssetBatch : public CRefCounted {
public:
    enum EState : i32 { kCreated = 0, kPending = 1, kLoaded = 2, kCancelled = 3, kFailed = 4 };
    void Add(const char* path) { m_aPaths.emplace_back(path ? path : ""); }
    u32 Count() const { return u32(m_aPaths.size()); }
    const char* GetPath(u32 i) const { return i < m_aPaths.size() ? m_aPaths[i].c_str() : nullptr; }
    // The first path whose last element is exactly the name; null for none.
    const char* Find(const char* name) const;
    i32 GetState() const { return m_iState.load(); }
    void SetState(i32 s) { m_iState.store(s); }
    bool MoveState(i32 from, i32 to) { return m_iState.compare_exchange_strong(from, to); }
    // The asset manager's batch of the archive the paths came from: its
    // assets live while it is held. Null for loose files.
    void SetArchive(const Pointer<CAssetManager::CBatch>& archive) { m_pArchive = archive; }
    const Pointer<CAssetManager::CBatch>& GetArchive() const { return m_pArchive; }

private:
    Pointer<CAssetManager::CBatch> m_pArchive;
    std::vector<std::string> m_aPaths;
    std::atomic<i32> m_iState{kCreated};
};

// Whether an asset path's last element (after "/" or "\") equals the name,
// case-sensitively and at full length.
bool MatchAssetName(const char* assetPath, const char* name);

// The song's timing a loader finds.
struct STrackTiming {
    f32 audioOffset = -1.0f;
    f32 videoOffset = -1.0f;
    f32 loopPoint = -FLT_MAX;
    f32 videoStart = -FLT_MAX;
    f32 trackStart = -FLT_MAX;
    f32 trackEnd = FLT_MAX;
    f32 musicEnd = 0.0f;
    void Reset() { *this = STrackTiming(); }
};

// What CTrack::Load hands its loader.
struct STrackLoadRequest {
    CFixedString<32> name;
    const SScheduledTrack* scheduled = nullptr;
    i32 slot = 0;
    bool startFlag = false;  // request kind 1: start at the song's music start
    bool ownsVideo = false;
    u32 loaderFlag = 0;
    i32 loaderParameter = 2;
    i32* continuation = nullptr;  // in and out
    CTrackVideo* video = nullptr;
    CTrackAudio* audio = nullptr;
    STrackAssetRecord* records = nullptr;  // kAssetRecords of them
    CMutex* batchLock = nullptr;
};

// A track-listing record the loader made for a programme item.
struct STrackRecordDelete {
    void operator()(STrackRecord* r) const;
};

struct STrackLoadOutput {
    Pointer<CTrackAssetBatch> batch;
    STrackRecord* listing = nullptr;
    std::unique_ptr<STrackRecord, STrackRecordDelete> ownedListing;  // listing, when the loader made it
    bool retry = false;
    bool aborted = false;
    bool setlistVideo = false;
    bool hasVideo = false;
    STrackTiming timing;
    f32 audioReadyPosition = 0.0f;
    // Channel items: seconds into the media where the audio starts, and
    // that less the start position (-FLT_MAX until known).
    f32 mediaStart = 0.0f;
    f32 musicOffset = -FLT_MAX;
    void Reset() { *this = STrackLoadOutput(); }
};

class CTrack;

// A track's song finder: concert or channel (track_loaders.h).
class CTrackAssetLoader {
public:
    virtual ~CTrackAssetLoader() = default;
    // True when the song can be played; fills the records and the output.
    virtual bool Load(const STrackLoadRequest& request, STrackLoadOutput& out) = 0;
    virtual void ResetFlags() = 0;
    // Ends a running load's waits; called from the game thread.
    virtual void Cancel() = 0;
    // The ring's lead-out hand-over (concert loader only).
    virtual void OnLeadOut(CTrackVideo* /*video*/, i32 /*transitionState*/) {}
    bool IsCancelled() const { return m_bCancelled.load() != 0; }

protected:
    std::atomic<u32> m_bCancelled{0};
};

// Starts the track audio with the song and, when either guitar path is set,
// both guitar stems ("External_StemsTrack"; else "External_StereoTrack").
bool PlayTrackAudioStems(CTrackAudio& audio, const char* songPath, const char* guitarLeft, const char* guitarRight,
                         f32 startPosition);
// The audio's mode value, handed on to running audio.
void SetTrackAudioValue(CTrackAudio& audio, i32 value);

// How many 21 ms retries a refused audio seek gets before it fails.
constexpr u32 kSeekRetries = 48;

class CTrack {
public:
    static constexpr u32 kChartStreams = 9;
    enum EStream : u32 { kStreamGuitar = 1, kStreamVocals = 2, kStreamControl = 6, kStreamAudioControl = 7, kStreamTouch = 8 };
    static constexpr const char* kThreadName = "TrackLoadingThread";
    static constexpr u32 kAudioTrackId = 38975;

    // loader: null picks by mode (channel loader below 2, concert loader).
    CTrack(i32 slot, Pointer<CVideoStreamSource> source, i32 mode, const void* blockA, const void* blockB,
           std::unique_ptr<CTrackAssetLoader> loader = nullptr);
    ~CTrack();
    CTrack(const CTrack&) = delete;
    CTrack& operator=(const CTrack&) = delete;

    // Game thread.
    void RequestLoad(const char* name, const void* session, i32 requestKind, const SScheduledTrack* scheduled,
                     i32 continuation, u32 loaderFlag, CTrackVideo* sharedVideo, i32 videoParameter,
                     i32 loaderParameter, bool videoWait);
    void Unload();
    void Stop(bool force);
    void Reset(bool full);
    void Update(f32 timeStep);
    // False when the audio kept refusing the seek (the music record then 2).
    bool SeekTo(f32 time, bool seekVideo);
    void BeginPlay();
    // Mode 0: aligns the track with the programme at its position; false
    // (the track fully reset, its retry flag set) once the item has played
    // past its playable length.
    bool SyncToSchedule(f32 programmePosition, f32 playableLength);
    // The channel session's programme each frame: the position of the item,
    // its lead time and playable length (mode 0).
    void SetProgramme(f32 position, f32 leadTime, f32 playableLength);
    static void SetAudioValue(CTrackAudio& audio, i32 value) { SetTrackAudioValue(audio, value); }
    static u32 GetAudioTrackId() { return kAudioTrackId; }
    void SetPaused(bool paused);
    bool IsPlaybackFinished();
    bool StartAudioWhenReady();

    bool HasLoadFailed() const;
    CFixedString<64> GetLoadFailureDescription() const;

    i32 GetLoadState() const;
    i32 GetPreviousLoadState() const;
    i32 GetPlayState() const;
    i32 GetSyncSubstate() const;
    i32 GetSlot() const { return m_iSlot; }
    i32 GetMode() const { return m_iMode; }
    const char* GetName() const { return m_szName.c_str(); }
    bool OwnsVideo() const { return m_bOwnsVideo; }
    bool GetRetryFlag() const { return m_bRetry.load() != 0; }
    i32 GetContinuation() const {
        CScopedLock g(m_stateLock);
        return m_iContinuation;
    }
    // Each call with a record at 2 posts EVENT_TRACK_ASSET_ERROR first.
    i32 ConsultRecord(u32 record) const;
    const STrackAssetRecord& GetRecord(u32 record) const { return m_aRecords[record < kAssetRecords ? record : 0]; }
    // A copy of the record taken under the state lock, posting nothing.
    STrackAssetRecord PeekRecord(u32 record) const;
    // Sets a record's status under the state lock (the game thread's video
    // handler marks the video record).
    void SetRecordStatus(u32 record, i32 status);
    const STrackTiming& GetTiming() const { return m_timing; }
    f32 GetEndOfTrackTolerance() const { return m_fEndOfTrackTolerance; }
    f32 GetEndOfMusicTolerance() const { return m_fEndOfMusicTolerance; }
    // Reads "TrackEndTolerances" of the cloud configuration (1.0 each when missing).
    void ReadTolerances();
    const CTrackEventQueues& GetQueues() const { return m_queues; }
    const SGemRangeInfo* GetGemRange() const { return m_pGemRange.get(); }
    const STrackChordStatistics& GetChordStatistics() const { return m_chordStatistics; }
    const CVocalPhraseTracker& GetVocalPhrases() const { return m_vocalTracker; }
    const CLyricCursor& GetLyricCursor() const { return m_lyricCursor; }
    const CGemStreamCursor& GetGemCursor() const { return m_gemCursor; }
    const CMarkerTracker& GetMarkerTracker() const { return m_markerTracker; }
    const CMarkerList& GetMarkerList() const { return m_markerList; }
    // The chart's element pool, made with the track and cleared by a reset.
    CMarkupPool& GetMarkupPool() const { return *m_pMarkupPool; }
    // Updated with the playing frames; emptied by a reset.
    CTrackLoopingSections& GetLoopingSections() const { return *m_pLoopingSections; }
    // Initialised when the track turns loaded with its media player ready;
    // updated with the playing frames from then on.
    CTrackVideoSelector& GetVideoSelector() const { return *m_pVideoSelector; }
    CTrackChartView& GetChartView() const { return *m_pChartView; }
    // Null until play begins with the markup loaded.
    const CSectionTracker* GetSectionTracker() const { return m_bSectionsSet ? &m_sectionTracker : nullptr; }
    // A copy of the section that holds the game time, taken under the
    // trackers' lock; false when there is none (or play has not begun).
    bool CopyCurrentSection(CSectionTracker::SSection& out) const;
    // The chart of a stream slot, or null when empty.
    const CXMKFileResource* GetStream(u32 slot) const;
    CTrackAudio& GetTrackAudio() { return m_audio; }
    CTrackVideo* GetVideo() const { return m_pVideo; }
    ITrackAudioObject* GetAudioObject();
    ITrackMarkup* GetMarkupObject();
    const SScheduledTrack& GetScheduledTrack() const { return m_scheduled; }
    CTrackAssetLoader* GetLoader() const { return m_pLoader.get(); }
    // The loader's track-listing record of the loaded song, or null.
    const STrackRecord* GetLoaderListing() const { return m_loaderOut.listing; }
    f64 GetLoadClockSeconds() const { return m_dLoadSeconds; }
    f32 GetLastControlEventTime() const { return m_fLastControl682; }
    bool IsAudioReady() const { return m_bAudioReady.load() != 0; }
    // The ring's shared video player is updated for this track.
    bool IsSharedVideoUpdate() const { return m_bSharedVideoUpdate; }
    void SetLoopRequest(bool on) { m_bLoopRequest = on; }
    // The switch data of the markup asset (kind 1): read it only while that
    // asset is ready.
    struct SSwitchData {
        u8 flag = 0;
        f32 time = 0.0f;  // seconds
    };
    const SSwitchData& GetSwitchData() const { return m_switch; }
    void SetSwitchData(const SSwitchData& data) { m_switch = data; }
    const Pointer<CTrackAssetBatch>& GetAssetBatch() const { return m_pBatch; }
    // A load is running on the thread.
    bool IsLoading() const { return m_bLoading.load() != 0; }
    // Waits (tests, shutdown) until the thread has no load to do.
    void WaitForLoad();
    void ShutdownThread();

private:
    void LoadingThreadBody();
    void Load();
    void LoadCharts(i32 layoutWord);
    bool LoadChartFile(const char* name, u32 slot);
    void PostMarkupLoaded();
    void DistributeChartEvents();
    void FillMarkupPool();
    bool IsReady(f32 timeStep);
    void OnLoaded();
    void SetLoadState(i32 state);
    void ReleaseAssetBatch();
    void PostAssetError(u32 record) const;
    void UpdatePlaying();
    void LoopCheck();
    void StarvationCheck();
    void AdvanceLoadClock();
    void OnAutoVideoQualityChanged(u32, u32, u32, uptr) {}

    friend class CTrackManager;

    i32 m_iSlot;
    i32 m_iMode;
    Pointer<CVideoStreamSource> m_pSource;
    const void* m_pBlockA;
    const void* m_pBlockB;

    Pointer<CTrackAssetBatch> m_pBatch;
    CTrackEventQueues m_queues;
    f32 m_fWindowStart = -FLT_MAX;
    f32 m_fWindowEnd = FLT_MAX;
    f32 m_afEndMarkers[2] = {-1.0f, -1.0f};
    Pointer<CXMKFileResource> m_apStreams[kChartStreams];
    bool m_abStreamSlot[kChartStreams] = {};
    CTrackAudio m_audio;
    CTrackVideo* m_pVideo = nullptr;
    std::unique_ptr<CTrackVideo> m_pOwnedVideo;
    i32 m_iLoaderParameter = 2;
    bool m_bOwnsVideo = false;
    CFixedString<260> m_path;
    i32 m_iLoadState = -1;
    i32 m_iPrevLoadState = -1;
    i32 m_iPlayState = -1;
    i32 m_iPrevPlayState = -1;
    std::atomic<u32> m_bRetry{0};
    CFixedString<32> m_szName{"Invalid"};
    const void* m_pSession = nullptr;
    i32 m_iRequestKind = 0;
    STrackTiming m_timing;
    u32 m_uRecordValue = 0;
    SScheduledTrack m_scheduled;
    i32 m_iSyncSubstate = -1;
    i32 m_iContinuation = 0;
    f64 m_dLoadSeconds = 0.0;
    bool m_bLoadClockPaused = false;
    u64 m_uLastClock = 0;
    f64 m_dLoadSecondsCopy = -1.0;
    std::atomic<u32> m_bAudioReady{0};
    f32 m_fLastControl682 = 0.0f;
    std::unique_ptr<SGemRangeInfo> m_pGemRange;
    STrackChordStatistics m_chordStatistics;  // filled on the markup-loaded event
    CMutex m_threadLock;
    CMutex m_batchLock;
    mutable CMutex m_stateLock;
    mutable CMutex m_trackerLock;
    CVocalPhraseTracker m_vocalTracker;
    CLyricCursor m_lyricCursor;
    CGemStreamCursor m_gemCursor;
    CSectionTracker m_sectionTracker;
    CMarkerTracker m_markerTracker;
    CMarkerList m_markerList;
    bool m_bSectionsSet = false;
    STrackAssetRecord m_aRecords[kAssetRecords];
    u32 m_uLoaderFlag = 0;
    std::unique_ptr<CTrackAssetLoader> m_pLoader;
    STrackLoadOutput m_loaderOut;
    bool m_bSharedVideoUpdate = false;
    bool m_bVideoWait = false;
    bool m_bLoopRequest = false;
    SSwitchData m_switch;
    bool m_bResetPending = false;
    f32 m_fWaitTime = 0.0f;
    f32 m_fProgrammePosition = 0.0f;
    f32 m_fProgrammeLead = 0.0f;
    f32 m_fPlayableLength = FLT_MAX;
    f32 m_fEndOfTrackTolerance = 1.0f;
    f32 m_fEndOfMusicTolerance = 1.0f;
    // The markup-loaded event waits for the game thread's update.
    std::atomic<u32> m_bMarkupLoadedPending{0};
    std::atomic<u32> m_bLoading{0};
    std::atomic<u32> m_uWakes{0};
    CMutex m_idleLock;
    std::unique_ptr<class CTrackAudioAdapter> m_pAudioObject;
    std::unique_ptr<class CTrackMarkupAdapter> m_pMarkupObject;
    std::unique_ptr<CMarkupPool> m_pMarkupPool;
    std::unique_ptr<CTrackLoopingSections> m_pLoopingSections;
    std::unique_ptr<CTrackVideoSelector> m_pVideoSelector;
    std::unique_ptr<CTrackChartView> m_pChartView;
    // The solo-section elements the pool points at, as many as their kind's share.
    std::unique_ptr<GemRecord[]> m_pSoloElements;
    std::unique_ptr<CSignalThread> m_pThread;
};

class CTrackManager {
public:
    static constexpr u32 kSlots = 4;

    static CTrackManager* Create();
    static CTrackManager* Get();
    static void Destroy();

    // Builds the four tracks (slots 0 to 3) and subscribes the ring's
    // handlers. loaderFactory (tests) makes each track's loader.
    using LoaderFactory = std::unique_ptr<CTrackAssetLoader> (*)(i32 slot, i32 mode, void* context);
    void Init(const void* session, Pointer<CVideoStreamSource> source, i32 mode, const void* blockA,
              const void* blockB, LoaderFactory factory = nullptr, void* factoryContext = nullptr);
    void Shutdown();
    // slot -1: the one after the current. Returns the slot queued, -1 when refused.
    i32 QueueTrack(const char* name, i32 requestKind, i32 loaderParameter, i32 slot,
                   const SScheduledTrack* scheduled, bool videoWait);
    void Reset();
    void Advance();
    bool IsIdle() const;
    CTrackAudio* GetTrackAudio(i32 slot);
    void Update(f32 timeStep);
    void BeginSong();
    void EndSong(bool stopAudio, i32 slot = -1);
    // Ends the current song and unloads the four tracks: EVENT_SONG_END only
    // for a song that played and is not being retried; no current track
    // after it.
    void EndAndUnload();

    void SetSetlist(ITrackSetlist* setlist) { m_pSetlist = setlist; }
    ITrackSetlist* GetSetlist() const { return m_pSetlist; }
    i32 GetCurrentSlot() const { return m_iCurrentSlot; }
    CTrack* GetCurrentTrack() const { return m_pCurrent; }
    CTrack* GetTrack(i32 slot) const { return slot >= 0 && slot < i32(kSlots) ? m_apTracks[slot].get() : nullptr; }
    i32 GetMode() const { return m_iMode; }
    bool GetSongCounts() const { return m_bSongCounts; }
    CTrackVideo* GetSharedVideo() const { return m_pSharedVideo.get(); }
    // The set list's rock meter, which the concert video follows (null: none).
    void SetRockMeter(const CGameponentRockMeterData* meter) { m_pRockMeter = meter; }
    const CGameponentRockMeterData* GetRockMeter() const { return m_pRockMeter; }
    // The set list's date-time, the channel's "now" (null: none).
    void SetDateTime(const CGameponentDateTimeData* dateTime) { m_pDateTime = dateTime; }
    const CGameponentDateTimeData* GetDateTime() const { return m_pDateTime; }
    // The set list's transition data, carried for the concert switch (null: none).
    void SetTransitionData(const CGameponentDataTransition* data) { m_pTransitionData = data; }
    const CGameponentDataTransition* GetTransitionData() const { return m_pTransitionData; }
    // Made with the tracks by the installed factory; null before Init.
    CTrackVideoSession* GetVideoSession() const { return m_pVideoSession.get(); }
    // Reports the session's transition state; made with it, null before Init.
    CVideoTransitionManager* GetTransitionManager() const { return m_pTransition.get(); }
    // Its transition state: 1 while the playing song's positive version shows.
    i32 GetTransitionState() const { return RingTransition::State(m_pTransition.get()); }

    // Ring handlers (public for the tests' direct calls).
    void OnLeadOutEnter(u32, u32, u32, uptr);
    void OnTrackAssetError(u32, u32, u32, uptr);
    void OnTrackSyncRequested(u32, u32, u32, uptr);

private:
    CTrackManager() = default;
    // The song-end flags of the current track (the payload's defaults without one).
    void FillSongEnd(CEventDataSongEnd& e) const;
    i32 m_iCurrentSlot = -1;
    std::unique_ptr<CTrack> m_apTracks[kSlots];
    CTrack* m_pCurrent = nullptr;
    const void* m_pSession = nullptr;
    Pointer<CVideoStreamSource> m_pSource;
    ITrackSetlist* m_pSetlist = nullptr;
    std::unique_ptr<CTrackVideo> m_pSharedVideo;
    std::unique_ptr<CTrackVideoSession> m_pVideoSession;
    RingTransition::Pointer m_pTransition;
    const CGameponentRockMeterData* m_pRockMeter = nullptr;
    const CGameponentDateTimeData* m_pDateTime = nullptr;
    const CGameponentDataTransition* m_pTransitionData = nullptr;
    i32 m_iMode = kTrackModeConcert;
    i32 m_iVideoParameter = 0;
    const void* m_pBlockA = nullptr;
    const void* m_pBlockB = nullptr;
    bool m_bSongCounts = false;
    bool m_bSubscribed = false;
};

// The events the tracks post.
namespace TrackEvents {
constexpr const char* kAssetError = "EVENT_TRACK_ASSET_ERROR";
constexpr const char* kLoaded = "EVENT_TRACK_LOADED";
constexpr const char* kPostMarkupLoaded = "EVENT_TRACK_POST_MARKUP_LOADED";
constexpr const char* kSongLooped = "EVENT_SONG_LOOPED";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kSongEnd = "EVENT_SONG_END";
constexpr const char* kPlayableSongEnded = "EVENT_PLAYABLE_SONG_ENDED";
constexpr const char* kRoundReset = "EVENT_MULTIPLAYER_ROUND_RESET";
constexpr const char* kLeadOutEnter = "EVENT_STATE_LEADOUT_ENTER";
constexpr const char* kSyncRequested = "EVENT_TRACK_SYNC_REQUESTED";
constexpr const char* kUnlockPools = "EVENT_GAME_UNLOCK_ALL_POOLS";
constexpr const char* kLockPools = "EVENT_GAME_LOCK_ALL_POOLS";
constexpr const char* kOnlineError = "ERROR_ONLINE";
constexpr const char* kVideoQualityChanged = "EVENT_QBTV_AUTO_VIDEO_QUALITY_CHANGED";
}  // namespace TrackEvents
