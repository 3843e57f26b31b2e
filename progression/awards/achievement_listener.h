#pragma once
// The awards manager's watcher of the game: it keeps the award statistics,
// remembers a few facts of the current song, asks the manager to evaluate
// the award groups whose conditions may have changed, and is the object the
// award kinds run their progress functions on. Game-loop thread.
#include "core/base/types.h"
#include "core/string/string.h"
#include "progression/awards/award_statistics.h"

#include <memory>

class CAwardsManager;
class CAwardData;
class CAwardEvaluator;
class CAwardEventEvaluator;
class CAct;
class CFestival;
class CPlayer;
class CGameponent_Data;

// What the listener reads of the game where the game layer keeps no answer
// of its own; each query answers "absent" until something installs one.
class IAwardGameState {
public:
    virtual ~IAwardGameState() = default;
    // The concert mode's current act; null when none.
    virtual const CAct* GetCurrentAct() { return nullptr; }
    // The schedule's current entry is a free programme (type 1).
    virtual bool IsFreeProgramme() { return false; }
    // The play-token item id consumed items are compared with; false when
    // the inventory gives none.
    virtual bool GetPlayTokenItemId(u64& id) { (void)id; return false; }
    // The track's largest per-difficulty best star count.
    virtual u32 GetTrackBestStars(const char* track) { (void)track; return 0; }

    static IAwardGameState& Current();
    // Null removes it.
    static void Install(IAwardGameState* state);
};

class CAchievementListener {
public:
    static constexpr u32 kNoUser = 0xFFFFFFFFu;

    // Subscribes the nineteen events of the game for the calling thread.
    explicit CAchievementListener(CAwardsManager& manager);
    ~CAchievementListener();
    CAchievementListener(const CAchievementListener&) = delete;
    CAchievementListener& operator=(const CAchievementListener&) = delete;

    // From the manager's Initialise and Shutdown: the five save-time events
    // and the statistics (made and registered / unregistered and destroyed).
    void Initialise();
    void Shutdown();
    // Once per frame.
    void Update();

    // The award statistics exist / exist and are ready.
    bool HasStatistics() const { return m_pStatistics != nullptr; }
    bool AreStatisticsReady() const { return m_pStatistics && m_pStatistics->IsActive(); }
    // The statistics' start-of-session update; nothing without statistics.
    void StartStatisticsSession();
    CAwardStatistics* GetStatistics() const { return m_pStatistics.get(); }

    // Slot i's evaluator for the award's kind, owned by the caller; null for
    // a kind without a rule. Applies the kinds' start-up targets to the
    // award. The manager subscribes an event-driven one.
    CAwardEvaluator* MakeEvaluator(u32 slot, CAwardData& award);

    CAwardsManager& GetManager() const { return m_rManager; }

    // What the listener remembers of the set list and the song.
    const char* GetSetlistName() const { return m_szSetlistName.c_str(); }
    u32 GetSetlistTrackCount() const { return m_uSetlistTrackCount; }
    u32 GetSetlistType() const { return m_uSetlistType; }
    u32 GetSongInSet() const { return m_uSongInSet; }
    i32 GetLocalFinishPosition() const { return m_iLocalFinishPosition; }
    bool IsDifficultyChanged() const { return m_bDifficultyChanged; }
    bool IsInSong() const { return m_bInSong; }
    bool HasGuitarDataCache() const { return m_pGuitarDataCache != nullptr; }

    // The progress functions of the award kinds, called with (0, slot).
    u32 ProgressCompleteAct(u32 argument, u32 slot);
    u32 ProgressCompleteAllFestivals(u32 argument, u32 slot);
    u32 ProgressStarsInFestival(u32 argument, u32 slot);
    u32 ProgressCompleteTheseActs(u32 argument, u32 slot);
    u32 ProgressCompleteXActs(u32 argument, u32 slot);
    u32 ProgressStarsInEachSongOfAct(u32 argument, u32 slot);
    u32 ProgressPerformanceRating(u32 argument, u32 slot);
    u32 ProgressCompletedActs(u32 argument, u32 slot);
    u32 ProgressFiveStarLiveSongs(u32 argument, u32 slot);
    u32 ProgressScoreQbtv(u32 argument, u32 slot);
    u32 ProgressScoreQbtvNoVantaPower(u32 argument, u32 slot);
    u32 ProgressStreakQbtv(u32 argument, u32 slot);
    u32 ProgressNoteStreakQbtv(u32 argument, u32 slot);
    u32 ProgressVantaPowersInOneSong(u32 argument, u32 slot);
    u32 ProgressFreeStarStreak(u32 argument, u32 slot);
    u32 ProgressAllNoteTypes(u32 argument, u32 slot);
    u32 ProgressReadTelemetry(u32 argument, u32 slot);
    u32 ProgressConsecutiveDaysQbtv(u32 argument, u32 slot);
    u32 ProgressPlayerCards(u32 argument, u32 slot);
    u32 ProgressSetAllSongsPositive(u32 argument, u32 slot);
    u32 ProgressSwitchToPositive(u32 argument, u32 slot);
    u32 ProgressBandsPlayedWith(u32 argument, u32 slot);
    u32 ProgressBandVideosWatched(u32 argument, u32 slot);
    u32 ProgressAwesomeRegularAllSets(u32 argument, u32 slot);
    u32 ProgressAwesomeAnySets(u32 argument, u32 slot);

    // The event-driven kinds' handlers.
    void OnSetSongEnded(CAwardEventEvaluator& evaluator, u32 kind, uptr value);
    void OnBandSongEnded(CAwardEventEvaluator& evaluator, u32 kind, uptr value);
    void OnBandVideoWatched(CAwardEventEvaluator& evaluator, u32 kind, uptr value);

    // Event handlers.
    void OnSetlistAssigned(u32 context, u32 kind, u32 reserved, uptr value);
    void OnQbtvLoaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnConcertLoaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnQbtvUnloadStarted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnModeUnloadStarted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    void OnRuleset(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarStrum(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCreditsFinished(u32 context, u32 kind, u32 reserved, uptr value);
    void OnHandednessUpdated(u32 context, u32 kind, u32 reserved, uptr value);
    void OnMultiplayerOptionChanged(u32 context, u32 kind, u32 reserved, uptr value);
    void OnInventoryItemAcquired(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarModifierChanged(u32 context, u32 kind, u32 reserved, uptr value);
    void OnChannelChangeCompleted(u32 context, u32 kind, u32 reserved, uptr value);
    void OnActiveGameplay(u32 context, u32 kind, u32 reserved, uptr value);
    void OnLeadOutEnter(u32 context, u32 kind, u32 reserved, uptr value);
    void OnDifficultyChangeReset(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongEndAchievementData(u32 context, u32 kind, u32 reserved, uptr value);
    void OnTutorialRestartDialogShown(u32 context, u32 kind, u32 reserved, uptr value);
    void OnMarketplaceConsumeResponse(u32 context, u32 kind, u32 reserved, uptr value);
    void OnLastTenSecondsPositiveSwitch(u32 context, u32 kind, u32 reserved, uptr value);
    void OnVantaPowerActivated(u32 context, u32 kind, u32 reserved, uptr value);

private:
    void Subscribe(bool on);
    void SubscribeSession(bool on);
    void Evaluate(const char* group);
    const CAwardData* Award(u32 slot) const;
    u32 Previous(u32 slot) const;
    // The local player: its user id is the game's local user id.
    CPlayer* LocalPlayer() const;
    bool LeftyCheck(CPlayer* player);
    void MakeGuitarDataCache();
    void DestroyGuitarDataCache();

    CAwardsManager& m_rManager;
    CGameponent_Data* m_pGuitarDataCache = nullptr;
    std::unique_ptr<CAwardStatistics> m_pStatistics;
    CFixedString<32> m_szLastScoredTrack;
    CFixedString<32> m_szSetlistName;
    u32 m_uSetlistTrackCount = 0;
    u32 m_uSongInSet = 0;
    i32 m_iLocalFinishPosition = -1;
    u32 m_uGripAtSongStart = 2;
    bool m_bDifficultyChanged = false;
    u32 m_uSetlistType = 2;
    bool m_bInSong = false;
    bool m_bSubscribed = false;
    bool m_bSessionSubscribed = false;
};
