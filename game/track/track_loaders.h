#pragma once
// The loaders a track's thread runs: the concert loader (the song's charts,
// enciphered stems and crowd video, the video handed over at the previous
// song's lead-out) and the channel loader (a programme item's media, timed
// by the download rate).
#include "core/thread/lock.h"
#include "game/track/track.h"

#include <pthread.h>

// The loader's wake-up event: waiting takes the mutex, waits while not
// signalled and, auto-reset, clears the flag when no other waiter remains.
class CLoaderEvent {
public:
    explicit CLoaderEvent(bool autoReset = true);
    ~CLoaderEvent();
    void Signal();
    // Returns when signalled, or after ms (true: signalled).
    bool Wait(u32 ms);

private:
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    bool m_bSignalled = false;
    u32 m_uWaiters = 0;
    bool m_bAutoReset;
};

// Download-rate tiers: {limit, restart lead, delay at the lower bound, at the upper}.
struct SBandwidthTier {
    f32 limit, restartLead, delayLow, delayHigh;
};
namespace TrackLoading {
extern const SBandwidthTier kTiers[4];
// The tier of a measured rate: the first whose limit exceeds it, else the last.
u32 TierOf(f32 rate);
// The start-up delay of a rate, interpolated within its tier; the fraction
// is clamped to 0..1, so a rate above the table keeps the upper delay.
f32 StartDelay(f32 rate);
// A programme item's media position (seconds) for the schedule's now:
// elapsed since its lead-in, plus the delay, never within the item's last
// second. playOffset: the record's offset into the media.
f32 ScheduleStartPosition(f32 elapsed, f32 rate, bool withStartDelay, f32 extraOffset, f32 playOffset,
                          f32 playableLength);
// The sound of one concert track's stems: the song and both guitars, or the
// song alone when either guitar file is missing. False for a name that
// builds no path.
bool ConcertStemPaths(const char* track, CFixedString<260>& song, CFixedString<260>& left, CFixedString<260>& right);
// Where a concert track's charts and configuration are.
constexpr const char* kConcertFolder = "Tracks/ViredArozaz/%s/";
// Where a concert track's chart archive is (the track name filled in).
constexpr const char* kConcertArchive = "FAR/Tracks/ViredArozaz/%s.FAR";
// A programme item's local chart archive (the track id text filled in).
constexpr const char* kChannelArchive = "FAR/Tracks/QBTV/%s.FAR";
// How long a programme item's chart archive may take.
constexpr f32 kMarkupWaitSeconds = 15.0f;
// Asset-manager priorities of the two loaders' archive requests.
constexpr u32 kConcertPriority = 5;
constexpr u32 kChannelPriority = 0;
// "/streamed_data/" + the template ({branch} "live", {platform} "iOS",
// {id}, {version}, {revision} as unsigned decimals) + "?keyname=" + the key
// name. False (empty) when it does not fit 259 characters.
bool BuildStreamedAssetPath(CFixedString<260>& out, const char* pathTemplate, u32 id, u32 version, u32 revision,
                            const char* keyName);
// The streamed media of a programme item, keyed by its content key name.
enum EMedia : u32 { kMediaAudio = 0, kMediaMarkup = 1, kMediaVideo = 2 };
extern const char* const kMediaTemplates[3];
bool StreamedMediaPath(const SScheduledTrack& record, u32 media, CFixedString<260>& out);
// The same read through the fast enciphered mount, which deciphers it with
// the item's content key (registered while its content handle lives).
constexpr const char* kEncipheredMount = "/encrypted_fast";
bool EncipheredMediaPath(const SScheduledTrack& record, u32 media, CFixedString<260>& out);
// Requests an archive from the asset manager as a batch and polls every
// 8 ms until it is done, the limit passes (kPending) or the load is
// cancelled (kCancelled; a pending request is given up). Loaded: out holds
// the archive's asset paths and its batch.
i32 RequestArchive(const char* path, u32 priority, const char* prefix, f32 limitSeconds,
                   const std::atomic<u32>& cancelled, class CLoaderEvent& wake, Pointer<CTrackAssetBatch>& out);
// The chart handler that reads ".xmk" assets out of archives, made once
// when none is registered.
void EnsureChartHandler();
// How long a load waits for its audio to buffer.
constexpr f32 kAudioWaitSeconds = 30.0f;
// Polling loops sleep this long between checks.
constexpr u32 kPollMs = 8;
}  // namespace TrackLoading

class CTrackAssetLoaderConcert final : public CTrackAssetLoader {
public:
    static constexpr const char* kVocalAvailable = "EVENT_VOCAL_MARKUP_AVAILABLE";
    static constexpr const char* kVocalUnavailable = "EVENT_VOCAL_MARKUP_UNAVAILABLE";

    CTrackAssetLoaderConcert() = default;
    bool Load(const STrackLoadRequest& request, STrackLoadOutput& out) override;
    void ResetFlags() override {
        m_bCancelled.store(0);
        m_bLeadOutReached.store(0);
    }
    void Cancel() override {
        m_bCancelled.store(1);
        m_event.Signal();
    }
    void OnLeadOut(CTrackVideo* video, i32 transitionState) override;
    bool IsLeadOutReached() const { return m_bLeadOutReached.load() != 0; }

private:
    // A cancellation point: true (and the load aborted) when cancelled.
    bool Cancelled(STrackLoadOutput& out);
    bool WaitForAudio(const STrackLoadRequest& request, STrackLoadOutput& out);
    std::atomic<u32> m_bLeadOutReached{0};
    CLoaderEvent m_event;
};

class CGameponentDateTimeData;

class CTrackAssetLoaderChannel final : public CTrackAssetLoader {
public:
    static constexpr const char* kTrackConfig = "Trackconfig.xml";
    static constexpr u32 kAudioWaitMs = 8;

    // layoutTable: the track's controller-layout rows (null: the default table).
    explicit CTrackAssetLoaderChannel(i32 mode, const i32 (*layoutTable)[3] = nullptr)
        : m_iMode(mode), m_pLayout(layoutTable ? layoutTable : TrackLayout::kLayoutTable) {}
    bool Load(const STrackLoadRequest& request, STrackLoadOutput& out) override;
    void ResetFlags() override {
        m_bCancelled.store(0);
        m_bVideoWait.store(0);
    }
    void Cancel() override {
        m_bCancelled.store(1);
        m_event.Signal();
    }
    // The set list's date-time data: its current date-time is the loader's now.
    void SetDateTime(const CGameponentDateTimeData* dateTime) { m_pDateTime.store(dateTime); }
    // Whether the channel session's two compared fields differ (the layout
    // row then goes back to 0); none: they never do.
    void SetLayoutResetQuery(bool (*query)(void*), void* context) {
        m_pLayoutReset = query;
        m_pLayoutContext = context;
    }
    // The stream cache's measured download rate, or 0 without a cache.
    static f32 MeasuredDownloadRate();
    bool IsVideoWait() const { return m_bVideoWait.load() != 0; }

private:
    bool Cancelled(STrackLoadOutput& out);
    bool LoadMarkup(const STrackLoadRequest& request, STrackLoadOutput& out);
    i64 NowMs() const;

    i32 m_iMode;
    const i32 (*m_pLayout)[3];
    std::atomic<const CGameponentDateTimeData*> m_pDateTime{nullptr};
    bool (*m_pLayoutReset)(void*) = nullptr;
    void* m_pLayoutContext = nullptr;
    std::atomic<u32> m_bVideoWait{0};
    CLoaderEvent m_event;
};
