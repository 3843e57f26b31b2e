#pragma once
// Figures kept over a whole set list ("SESSION_SETLIST") and per track
// ("SESSION_TRACK"), added at each song's lead-out from the player's guitar
// and vocal score states. The set-list session follows the begin and end
// events of the current game mode.
#include "core/event/event_manager.h"
#include "game/rules/score/score_telemetry.h"

class CPlayer;
class CPlayerStatistics;
class CGuitarScoreState;

// Binds a set-list session to the events that start and end a set list.
class CSetlistSessionListener {
public:
    virtual void Subscribe(const EventDelegate& begin, const EventDelegate& end) = 0;
    virtual void Unsubscribe(const EventDelegate& begin, const EventDelegate& end) = 0;
    virtual ~CSetlistSessionListener() = default;
    // The channel-mode or the concert variant.
    static CSetlistSessionListener* Create(bool channelMode);
};

class CSetlistStats {
public:
    static constexpr u32 kItems = 29;
    static constexpr const char* kSession = "SESSION_SETLIST";

    explicit CSetlistStats(CPlayerStatistics* owner);
    virtual ~CSetlistStats();
    CSetlistStats(const CSetlistStats&) = delete;
    CSetlistStats& operator=(const CSetlistStats&) = delete;

    virtual void Start(CPlayer* player, bool channelMode);
    virtual void Stop();
    virtual bool IsOpen() const { return m_bSessionOpen; }
    virtual u32 GetGuitarHitPercentage() const { return ItemU(7); }
    virtual u32 GetAverageGuitarStars() const;
    void RecordTrack() { OnLeadOut(); }
    virtual void OnLeadOut();

    void BeginSession();
    void EndSession();

    u32 GetGuitarScore() const { return ItemU(1); }
    u32 GetGuitarHighestStreak() const { return ItemU(3); }
    u32 GetGuitarStars() const { return ItemU(2); }
    u32 GetLastTrackGuitarScore() const { return ItemU(9); }
    u32 GetLastTrackGuitarHitPercentage() const { return ItemU(15); }
    u32 GetLastTrackGuitarHighestStreak() const { return ItemU(11); }
    u32 GetLastTrackGuitarStars() const { return ItemU(10); }
    u32 GetVocalScore() const { return ItemU(17); }
    u32 GetVocalHitPercentage() const { return ItemU(22); }
    u32 GetVocalStars() const { return ItemU(18); }
    u32 GetVocalHighestStreak() const { return ItemU(19); }
    // Kind 2 the last vocal score, kind 1 the last guitar score, else 0.
    u32 GetLastScore(u32 kind) const;

    // Item i of the table (its value and whether it is registered).
    i32 GetItem(u32 i) const { return i < kItems ? m_items[i].Get() : 0; }
    bool IsItemRegistered(u32 i) const { return i < kItems && m_items[i].IsRegistered(); }
    bool IsTrackRecorded() const { return m_bTrackRecorded; }
    CPlayer* GetPlayer() const { return m_pPlayer; }

protected:
    u32 ItemU(u32 i) const { return u32(GetItem(i)); }
    u32 User() const;
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    void OnLeadOutEvent(u32, u32, u32, uptr) { OnLeadOut(); }
    void OnBeginEvent(u32, u32, u32, uptr) { BeginSession(); }
    void OnEndEvent(u32, u32, u32, uptr) { EndSession(); }
    void AddScoreState(const CGuitarScoreState& state, u32 firstTotal, u32 firstLast, bool guitar);

    CPlayer* m_pPlayer = nullptr;
    bool m_bSessionOpen = false;
    CPlayerStatistics* m_pOwner;
    CSetlistSessionListener* m_pListener = nullptr;
    bool m_bTrackRecorded = false;
    TScoreTelemetryItem<i32> m_items[kItems];
    bool m_bSubscribed = false;
};

// One "SESSION_TRACK" session per song and the results of up to five tracks.
class CTrackSessionStats : public CSetlistStats {
public:
    static constexpr u32 kResults = 5;
    static constexpr const char* kTrackSession = "SESSION_TRACK";
    struct SResult {
        u32 recorded = 0;
        u32 hitPercentage = 0;
        u32 highestStreak = 0;
        u32 score = 0;
        u32 stars = 0;
        u32 crowdRating = 0;
        f32 positivePercentage = 0.0f;
    };

    explicit CTrackSessionStats(CPlayerStatistics* owner);
    ~CTrackSessionStats() override;

    void Start(CPlayer* player, bool channelMode) override;
    void Stop() override { EndTrack(); }
    bool IsOpen() const override { return m_bResultsReady; }
    u32 GetGuitarHitPercentage() const override;
    u32 GetAverageGuitarStars() const override;
    void OnLeadOut() override;
    void BeginTrack();
    void EndTrack();

    // 0 to 5 from the average positive percentage of the recorded tracks.
    u32 GetSetlistCrowdRating() const;
    bool IsTrackSessionOpen() const { return m_bTrackOpen; }
    u32 GetResultIndex() const { return m_uResultIndex; }
    const SResult& GetResult(u32 i) const { return m_aResults[i < kResults ? i : 0]; }

private:
    void OnBeginTrack(u32, u32, u32, uptr) { BeginTrack(); }
    void OnEndTrack(u32, u32, u32, uptr) { EndTrack(); }
    u32 RecordedCount() const;

    bool m_bTrackOpen = false;
    bool m_bResultsReady = false;
    SResult m_aResults[kResults];
    u32 m_uCapacity = kResults;
    u32 m_uResultIndex = 0;
    bool m_bTrackSubscribed = false;
};

// A ratio of hits in percent, truncated; 0 with neither.
u32 ScoreHitPercentage(u32 hits, u32 misses);
