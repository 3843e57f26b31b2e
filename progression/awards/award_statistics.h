#pragma once
// The per-user statistics the award definitions test: 51 items of the
// telemetry session "SESSION_AWARDS" (counts, scores, stars, runs of days,
// play time, distinct highways, player cards and vanta powers), the two
// play timers of the channel mode, and the in-song state the award checks
// use. The items are made by the telemetry layer (IAwardTelemetry); without
// it the statistics hold nothing and every update changes nothing visible.
// Game-loop thread; the telemetry dispatchers read the items under their
// own locks.
#include "core/base/types.h"
#include "core/time/ticks.h"
#include "progression/awards/award_telemetry.h"

#include <memory>

namespace AwardStat {
// The items, in the object's order.
enum EItem : u32 {
    kLastTimePlayed,
    kNumConsecutiveDaysPlayed,
    kLastTimePlayedQbtv,
    kNumConsecutiveDaysPlayedQbtv,
    kNumQbtvSongsCompleted,
    kTotalTimesQbtvSong5Starred,
    kNumSongsOver90Percent,
    kNumSongsOver200Streak,
    k100PercentSongsQbtvMostPlayed,
    kNumTracksQuickplayed,
    kQuickplayAccumulatedScore,
    kQuickplayNumSongsSang,
    kQbtvNumSongsSung,
    kLiveNumSongsFiveStarred,
    kLiveNumSongs100PercentExpert,
    kQuickplayNumSongs100PercentRegular,
    kTutorialComplete,
    kOneActIsComplete,
    kQbliveSwitchedNegiToPosiLast10s,
    kQbliveBandsPlayedWith,
    kQbliveBandVideosWatched,
    kQbtvNumSongsFiveStarred,
    kCreditWatchCount,
    kQbtvTotalPlaytokenUses,
    kQbtvTotalSilverSongs,
    kQbtvTotalStars,
    kQbtvExpertStars,
    kQbtvLastSongStars,
    kQbtvFreeLastSongStars,
    kQbtvConsecutiveStarsRun,
    kQbtvTotalScore,
    kQbtvLastSongScore,
    kQbtvCurrentScore,
    kQbtvLastSongStreak,
    kQbtvVantaPowerActivations,
    kQbtvUniqueVantaPowerActivations,
    kQbtvVantaPowerActivationIds,
    kQbliveNumSetsAwesomeRegOrAbove,
    kQbliveNumSetsAwesomeAny,
    kTopNFinishesQbtvFree,
    kConsecutiveTopNOnDemandFinishesQbtv,
    kQbtvStrumCount,
    kQbtvOnDemandStarsLefty,
    kQbtvMaxGuitarModifierLevel,
    kQbtvTwoPlayerStarMatch,
    kQbtvHighwaysEquipped,
    kQbtvHighwaysEquippedCount,
    kQbtvPlayerCardsAcquired,
    kQbtvPlayerCardsAcquiredCount,
    kTimePlayedInChannel,
    kTotalTimePlayedQbtv,
    kCount
};

enum class EKind : u8 { U32, U64, Array };

struct SItemInfo {
    const char* name;
    EKind kind;
    u32 length;  // arrays only
};

const SItemInfo& Info(EItem item);
// The item of that key, or kCount.
EItem Find(const char* name);
}  // namespace AwardStat

// A stopwatch over the monotonic ticks.
class CPlayTimer {
public:
    explicit CPlayTimer(ITickSource& ticks);
    void Start();
    void Stop();
    // Start is now and nothing is accumulated; stopped stays as it was.
    void Restart();
    // Folds the running stretch in, when running.
    void Fold();
    bool IsStopped() const { return m_bStopped; }
    f64 GetSeconds() const { return m_dSeconds; }
    void SetSeconds(f64 seconds) { m_dSeconds = seconds; }

private:
    ITickSource& m_rTicks;
    f64 m_dSeconds = 0.0;
    bool m_bStopped = true;
    f64 m_dTicksPerSecond;
    u64 m_uStart = 0;
};

class CAwardStatistics {
public:
    static constexpr const char* kSession = "SESSION_AWARDS";
    static constexpr u32 kSetSongs = 5;
    static constexpr u32 kFullConditionMask = 127;
    static constexpr u32 kNoUser = 0xFFFFFFFFu;

    // Items unregistered, timers stopped, inactive; subscribes
    // EVENT_SETLIST_STARTED for the calling thread. Ticks from the monotonic
    // clock unless given.
    explicit CAwardStatistics(ITickSource* ticks = nullptr);
    ~CAwardStatistics();
    CAwardStatistics(const CAwardStatistics&) = delete;
    CAwardStatistics& operator=(const CAwardStatistics&) = delete;

    // Every item in the user's "SESSION_AWARDS" context with its first value.
    void RegisterValues(u32 user);
    // After the session's stored values were asked back.
    void Activate();
    // Hands the values over for storage and takes them out of the session.
    void Deactivate();
    bool IsActive() const { return m_bActive; }

    // The per-frame update: the overall run of days.
    void Update() { UpdateDayRun(); }
    void UpdateDayRun();
    // True when a new channel-mode day was counted.
    bool UpdateQbtvDay();
    void ResetQbtvDayRunAfterGap();

    void AddEquippedHighway(u32 id);
    void AddAcquiredPlayerCard(u32 id);
    void AddVantaPowerActivation(u32 id);

    // The in-song condition (note-type) mask.
    void MarkConditionOfFour(u32 index);
    void MarkConditionOfTwo(u32 index);
    void MarkSingleCondition();
    static u32 FullConditionMask() { return kFullConditionMask; }
    u32 GetConditionMask() const { return m_uConditionMask; }
    void ClearConditionMask() { m_uConditionMask = 0; }

    void ChannelTimerStart() { m_channelTimer.Start(); }
    void ChannelTimerStop() { m_channelTimer.Stop(); }
    void ChannelTimerRestart() { m_channelTimer.Restart(); }
    void QbtvTimerStart() { m_totalTimer.Start(); }
    void QbtvTimerStop() { m_totalTimer.Stop(); }
    const CPlayTimer& GetChannelTimer() const { return m_channelTimer; }
    const CPlayTimer& GetTotalTimer() const { return m_totalTimer; }
    // True when the item's stored seconds changed.
    bool PublishTotalQbtvTime();
    bool PublishTimeInChannel();

    // True on a change (an unregistered item stores nothing).
    bool SetCurrentScore(u32 score);
    bool SetLastInSongValue(u32 value);
    u32 GetLastInSongValue() const { return m_uLastInSongValue; }
    // The value seen by the last award evaluation (the streak kind's).
    u32 GetLastEvaluatedValue() const { return m_uLastEvaluatedValue; }
    void SetLastEvaluatedValue(u32 value) { m_uLastEvaluatedValue = value; }

    u32 GetSongStartActivations() const { return m_uSongStartActivations; }
    void SetSongStartActivations(u32 count) { m_uSongStartActivations = count; }
    bool IsHandednessChanged() const { return m_bHandednessChanged; }
    void SetHandednessChanged(bool changed) { m_bHandednessChanged = changed; }

    // The set-list song flags; a position past the five sets none.
    void OnSetlistStarted(u32 context, u32 kind, u32 reserved, uptr value);
    void SetSetSongFlag(u32 position);
    u32 GetSetSongFlagSum() const;
    u32 GetSetSongCount() const { return m_uSetSongCount; }
    bool GetSetSongFlag(u32 position) const { return position < kSetSongs && m_abSetSongs[position] != 0; }

    // An item's value (0 for an array, an unknown item or no telemetry).
    u64 Get(AwardStat::EItem item) const;
    // Skipped while the item is not registered; false then.
    bool Set(AwardStat::EItem item, u64 value);
    bool Add(AwardStat::EItem item, u64 value);
    bool IsRegistered(AwardStat::EItem item) const;
    // An array item's element (0 at or past the count).
    u32 GetAt(AwardStat::EItem item, u32 index) const;
    bool SetAt(AwardStat::EItem item, u32 index, u32 value);
    u32 GetCount(AwardStat::EItem item) const;

private:
    // Now by the time provider; false when it has no time.
    static bool Now(u64& ms);
    void AddDistinct(AwardStat::EItem list, AwardStat::EItem count, u32 id);
    bool PublishTimer(CPlayTimer& timer, AwardStat::EItem item);
    IAwardScalarItem* Scalar(AwardStat::EItem item) const;
    IAwardArrayItem* Array(AwardStat::EItem item) const;

    std::unique_ptr<IAwardScalarItem> m_apScalars[AwardStat::kCount];
    std::unique_ptr<IAwardArrayItem> m_apArrays[AwardStat::kCount];
    bool m_bActive = false;
    u8 m_abSetSongs[kSetSongs] = {};
    u32 m_uSetSongCount = 0;
    u32 m_uSongStartActivations = 0;
    bool m_bHandednessChanged = false;
    u32 m_uConditionMask = 0;
    u32 m_uLastInSongValue = 0;
    u32 m_uLastEvaluatedValue = 0;
    u32 m_uUser = kNoUser;
    CPlayTimer m_channelTimer;
    CPlayTimer m_totalTimer;
    // The stored total is still to be added to the total timer.
    bool m_bTotalPending = false;
    bool m_bSubscribed = false;
};
