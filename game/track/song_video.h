#pragma once
// A track's video: the song's positive and negative crowd videos (concert)
// or its one programme video (channel), requested from the video manager by
// a video source on the loading thread, and the handler that cuts between
// the two versions with the performance meter on the game thread.
//
// The video manager is not thread-safe: every call that reaches it from a
// track (loading thread or game thread) holds the video session lock.
#include "core/ref/ref_counted.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "game/payload/payload_records.h"
#include "game/session/song_data.h"
#include "video/track_video.h"
#include "video/video_manager.h"

#include <atomic>
#include <mutex>

struct STrackAssetRecord;
struct SScheduledTrack;
class CScreenFade;
class CGameponentRockMeterData;

namespace TrackVideo {
// The lock every track's video-manager call holds.
CMutex& SessionLock();
// Updates the manager under the lock (the frame's video step).
void UpdateManager(CVideoManager* manager, f32 timeStep);
constexpr const char* kForceFailEvent = "EVENT_FORCE_FAIL_LOAD_QBLONLINETRACK";
// Set-list names and track names go into paths: refuse "..", "/", "\",
// "%", "?" and "&", and names over 64 characters.
bool IsSafeName(const char* name);
}  // namespace TrackVideo

class CTrackVideo;

// The video-quality feature ("VideoQualityRef_featureTypeInfo") as a
// channel video consults it when the "VideoQuality" setting is 0 (automatic).
class IVideoQualityFeature : public IRegistered {
public:
    static const RegistryTypeInfo kKey;
    virtual void ChooseAutomaticQuality() = 0;
    // The registered feature when it is one, else null.
    static IVideoQualityFeature* Find();
};

// The concert source: positive and negative requests with their crowd stems.
class CConcertVideoSource {
public:
    static constexpr const char* kTrackStem = "Tracks/Viredarozaz/%s/Audio/%s_%s.wem";
    static constexpr const char* kTrackDescriptor = "Video/%s/%s/video.xml";
    static constexpr const char* kSetlistStem = "Setlists/%s/Audio/%s_%s.wem";
    static constexpr const char* kSetlistDescriptor = "/%s/streamed_data/qblive/%s/Setlists/%s/Video/%s/video.xml?keyname=%s";
    static constexpr u32 kContentKind = 18;

    explicit CConcertVideoSource(Pointer<CVideoManager> manager);
    ~CConcertVideoSource();

    // Polls on the calling (loading) thread until the current slot is ready
    // (1) or failed, forced to fail or cancelled (0). records: the track's.
    i32 Open(const char* name, STrackAssetRecord* records, i32& positive, i32& negative, i32& current,
             const std::atomic<u32>* cancel = nullptr);
    bool m_bStartPositive = true;
    bool m_bSetlistVideo = false;
    std::atomic<u32> m_bForceFail{0};
    // The streamed set-list videos' key name (kind 18, number 0): a setting,
    // empty until the content service registers its key.
    static void SetSetlistKeyName(const char* name);
    // The streamed set-list videos' key: read from a key file ("key=" and
    // "counter=" lines of 32 hex digits) into the store under the key name,
    // which becomes the setting. False, nothing registered, for a missing or
    // malformed file or a refusing store.
    static constexpr const char* kSetlistKeyFile = "/video/setlist_video.keys";
    static constexpr const char* kSetlistKeyName = "setlist_video_18_0";
    static bool RegisterSetlistKey(class EncryptionKeyStore* store, const char* keyFile = kSetlistKeyFile);
    static CFixedString<64> GetSetlistKeyName();
    // The crowd stems attached to a request: both present, else none.
    static u32 CrowdStems(const char* name, bool setlist, CFixedString<260> (&stems)[2]);

private:
    void OnForceFail(u32, u32, u32, uptr) { m_bForceFail.store(1); }
    Pointer<CVideoManager> m_pManager;
};

// The track's video player: the slots of its song and the positive flag,
// which survives between songs so a set list keeps the version last shown.
class CTrackVideo final : public ITrackVideoObject {
public:
    explicit CTrackVideo(Pointer<CVideoStreamSource> source);
    ~CTrackVideo() override;

    // Loading thread: requests and waits for the song's video (1 ready);
    // the descriptor's path goes into the records' video record.
    i32 OpenConcert(const char* name, bool setlistVideo, f64 startPosition, const std::atomic<u32>* cancel,
                    STrackAssetRecord* records);
    // A programme item's video (the channel source): its streamed
    // descriptor when the item has video and videos are on, else an empty
    // request left unused; one slot, started at once when the manager is
    // idle with nothing current, else prepared behind the current one.
    // Clears the pending byte; always 0 (the source does not wait).
    // layoutValues: the controller-layout row's three words (null: none).
    i32 OpenChannel(const SScheduledTrack& record, f64 startPosition, STrackAssetRecord* records,
                    const i32* layoutValues = nullptr);
    // The programme item the channel loader loads this video for; the fade
    // handler reads its playable kind and play offset each frame.
    void SetScheduledRecord(const SScheduledTrack& record);
    bool HasScheduledRecord() const;
    SScheduledTrack GetScheduledRecord() const;
    // False while no item is stored.
    bool GetScheduledPlay(bool& playable, f32& playOffset) const;
    // The controller-layout row's words the last channel preparation was
    // handed (all 0 before any).
    void GetLayoutValues(i32 (&out)[3]) const;
    bool IsPending() const { return m_bPending.load(); }
    void SetPending(bool p) { m_bPending.store(p); }
    void SetStartPosition(f64 p) { m_fStart = p; }
    f64 GetStartPosition() const { return m_fStart; }

    // ITrackVideoObject.
    void Start() override;
    void Render() override;

    bool PlayFrom(f64 position);
    // The song's music, whose clock the video's sound keeps to; the video
    // at time v goes with the music at v - videoAhead.
    void FollowMusic(const CTrackAudio& music, f64 videoAhead);
    void Stop();
    void Pause();
    void Resume();
    bool Seek(f64 seconds);
    void Update(f32 timeStep);

    bool IsOpen() const;
    bool IsStreamOpen() const;
    // The version shown is one whose video failed: there is nothing to wait for.
    bool IsStreamFailed() const;
    bool IsFirstFrameAvailable() const;
    bool IsPlaying() const;
    bool HasPendingStart() const { return m_bPendingStart; }
    f64 GetDuration() const;
    f64 GetPosition() const;
    // The song's time in its video: rounds of a looping video counted.
    f64 GetPlayedTime() const;
    f64 GetRemaining() const;
    f64 GetBufferedAhead() const;

    // The hand-over between songs: the outgoing video's state, pending until
    // the incoming video starts it.
    void SetTransitionState(i32 state);
    i32 GetTransitionState() const { return m_bPositive ? 1 : 0; }
    bool HasPendingTransition() const { return m_iPendingTransition >= 0; }
    bool IsTransitionPrepared() const;
    bool IsTransitionDone() const { return m_iPendingTransition < 0; }
    void StartTransition();

    bool IsPositive() const { return m_bPositive; }
    void SetPositive(bool p) { m_bPositive = p; }
    i32 GetPositiveSlot() const { return m_iPositive; }
    i32 GetNegativeSlot() const { return m_iNegative; }
    i32 GetCurrentSlot() const { return m_iCurrent; }
    CVideoManager* GetManager() const;
    CConcertVideoSource& GetConcertSource() { return m_source; }

private:
    Pointer<CVideoStreamSource> m_pStream;
    CConcertVideoSource m_source;
    // Read by the game thread while a loading thread opens the next song.
    std::atomic<i32> m_iPositive{-1};
    std::atomic<i32> m_iNegative{-1};
    std::atomic<i32> m_iCurrent{-1};
    std::atomic<f64> m_fStart{0.0};
    std::atomic<bool> m_bPositive{true};
    std::atomic<bool> m_bPendingStart{false};
    std::atomic<bool> m_bStarted{false};
    std::atomic<i32> m_iPendingTransition{-1};
    std::atomic<bool> m_bPending{true};
    // Written by the loading thread, read by the game thread.
    mutable std::mutex m_recordLock;
    SScheduledTrack m_record;
    bool m_bHasRecord = false;
    i32 m_aiLayoutValues[3] = {};
};

// What the concert switch handler reads each frame.
struct SConcertSwitchInputs {
    f32 rockMeter = 0.0f;
    bool transitionInProgress = false;
    bool songPlaying = false;  // the song state is Gameplay_Playing
    bool haveStateMachine = true;
    f32 songTime = 0.0f;
    f32 transitionOffset = 0.0f;
    i32 videoRecord = 0;  // the current track's video record
    const char* videoPath = "";
    i32 markupRecord = 0;
    f32 lastGem = -FLT_MAX;
};

struct SVideoSwitchThresholds {
    f32 good = 0.0f;
    f32 bad = 0.0f;
    f32 warning = 0.0f;
    // From the guitar configuration.
    static SVideoSwitchThresholds FromGuitarConfig();
};

// Cuts between the positive and negative crowd video with the meter.
class CConcertSwitchHandler {
public:
    static constexpr const char* kCommandEvent = "EVENT_VIDEO_TRANSITION_COMMANDED";
    static constexpr const char* kOnNegative = "EVENT_VIDEO_TRANSITION_ON_NEGATIVE";
    static constexpr const char* kOnPositive = "EVENT_VIDEO_TRANSITION_ON_POSITIVE";
    static constexpr const char* kLastTen = "EVENT_LAST_TEN_SECONDS_POSITIVE_SWITCH";
    enum ECommand : u32 { kCmdFrameTick = 2, kCmdCutRequested = 7, kCmdCutScheduled = 8, kCmdWarning = 11, kCmdNoWarning = 12 };

    CConcertSwitchHandler(CTrackVideo* video, const SVideoSwitchThresholds& thresholds);
    // The set list's rock-meter input: while set, its value is the meter
    // the handler follows (the inputs' own value is ignored).
    void SetRockMeter(const CGameponentRockMeterData* meter) { m_pMeter = meter; }
    // The ring's concert video is made with its first song, after the handler.
    void SetVideo(CTrackVideo* video) { m_pVideo = video; }
    void SetThresholds(const SVideoSwitchThresholds& t) { m_thresholds = t; }
    void Start() { m_iMode = 1; m_fSwitchLimit = 0.0f; }
    bool IsActive() const { return m_iMode == 1; }
    bool IsPositive() const { return m_pVideo && m_pVideo->IsPositive(); }
    void Update(f32 timeStep, const SConcertSwitchInputs& in);
    // The cut's completion (the video manager's callback).
    void OnCutDone(i32 slot);
    // Warning level (m - bad) / (warning - bad), clamped to 0..1.
    static f32 WarningLevel(f32 m, const SVideoSwitchThresholds& t);
    // Command 2: a channel frame's tick with its time step.
    static void PostFrameTick(f32 timeStep);

private:
    bool CutTo(bool positive, const SConcertSwitchInputs& in);
    static void PostCommand(u32 command, f32 value);

    CTrackVideo* m_pVideo;
    SVideoSwitchThresholds m_thresholds;
    i32 m_iMode = -1;
    f32 m_fSwitchLimit = 0.0f;
    bool m_bCutToPositive = false;
    SConcertSwitchInputs m_last;
    const CGameponentRockMeterData* m_pMeter = nullptr;
};

// A channel programme's video: fades in once the video shows, out before
// the item's end, covers the screen when the song loops.
class CChannelFadeHandler {
public:
    static constexpr f32 kFadeSeconds = 0.5f;
    static constexpr f32 kEndMargin = 0.51668334f;
    // Frame length used for the end margin.
    static constexpr f32 kFrameSeconds = 1.0f / 30.0f;
    static constexpr f32 kStallSeconds = 1.0f;

    CChannelFadeHandler(CTrackVideo* video, CScreenFade* fade, STrackAssetRecord* records, f32 startDelay = 0.0f);
    ~CChannelFadeHandler();

    // now: the programme's clock and the item's end on it (seconds).
    void Update(f32 timeStep, f32 songTime, f64 now, f64 itemEnd);
    // The programme's next video, as the ring and the set list give it.
    struct SNextVideo {
        CTrackVideo* video = nullptr;  // the next track's, opened by its loader
        const SScheduledTrack* record = nullptr;
        bool ready = false;  // the set list reports it ready, its track waits in load state 2
    };
    // The next track of the current ring (after its current slot).
    static SNextVideo FindNextVideo();
    // Once armed, on a playable record and a free video session lock:
    // restarts a stalled video at the item's start offset; otherwise hands
    // a ready next video to the manager once: queued behind this one when
    // its record has no length, else cut to at this video's start offset
    // plus the next record's length.
    void PreStart(bool playable, f32 startOffset, const SNextVideo& next);
    void PreStart(bool playable, f32 startOffset) { PreStart(playable, startOffset, FindNextVideo()); }
    i32 GetScheduledNextSlot() const { return m_iNextSlot; }
    // The item this handler's video shows; each frame's pre-start step reads it.
    void SetRecord(const SScheduledTrack* record) { m_pRecord = record; }
    // A ring slot's handler is made before its songs: their video, the fade
    // and the records they mark are handed over each frame.
    void SetVideo(CTrackVideo* video) { m_pVideo = video; }
    void SetFade(CScreenFade* fade) { m_pFade = fade; }
    void SetRecords(STrackAssetRecord* records) { m_pRecords = records; }
    // Arms the fade-in without covering the screen (a song begins).
    void ArmFadeIn() { m_bFadeStarted = true; }
    void Reset();
    // Covers the screen at once and arms the fade-in.
    void CoverAndArm();
    void ArmPrestart() { m_bPrestartArmed = true; }

    bool IsStarted() const { return m_bStarted; }
    bool IsFadingOut() const { return m_bFadingOut; }
    bool IsFadeArmed() const { return m_bFadeStarted; }
    bool HasVideo() const { return m_bHasVideo; }
    f32 GetCountdown() const { return m_fCountdown; }

private:
    void OnSongLooped(u32, u32, u32, uptr);
    CTrackVideo* m_pVideo;
    CScreenFade* m_pFade;
    STrackAssetRecord* m_pRecords;
    f32 m_fStartDelay;
    bool m_bStarted = false;
    bool m_bFadeStarted = false;
    bool m_bFadingOut = false;
    bool m_bPrestartArmed = false;
    bool m_bHasVideo = false;
    f32 m_fCountdown = 0.0f;
    i32 m_iNextSlot = -1;  // the next video handed to the manager
    const SScheduledTrack* m_pRecord = nullptr;
};
