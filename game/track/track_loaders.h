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

class CTrackAssetLoaderChannel final : public CTrackAssetLoader {
public:
    explicit CTrackAssetLoaderChannel(i32 mode) : m_iMode(mode) {}
    bool Load(const STrackLoadRequest& request, STrackLoadOutput& out) override;
    void ResetFlags() override {
        m_bCancelled.store(0);
        m_bVideoWait.store(0);
    }
    void Cancel() override {
        m_bCancelled.store(1);
        m_event.Signal();
    }
    // The stream cache's measured download rate, as the caller reads it.
    void SetDownloadRate(f32 rate) { m_fRate = rate; }

private:
    i32 m_iMode;
    f32 m_fRate = 0.0f;
    std::atomic<u32> m_bVideoWait{0};
    CLoaderEvent m_event;
};
