#pragma once
// One player's track statistics: for each song the values of the user's
// "SESSION_TRACK_STATS" session (the track, its timings, end reason,
// streak milestones, channel, rivals and favourite data), and at the end of
// a counted song the data set of the play mode posted to the event log. The
// player's statistics hold one per player and drive it; a recorder of a
// remote or avatar player does nothing at all.
//
// Game-loop thread, except the favourite lookup's row callback (the
// favourite store's database worker).
#include "core/ref/ref_counted.h"
#include "core/time/ticks.h"
#include "game/rules/score/player_telemetry.h"
#include "telemetry/builders/telemetry_stopwatch.h"
#include "telemetry/directory/telemetry_values.h"

#include <atomic>

class CPlayer;
class CEventDataSongBegin;

class TrackStatsTelemetry final : public ITrackStatsRecorder {
public:
    static constexpr const char* kSession = "SESSION_TRACK_STATS";
    static constexpr u32 kStreaks = 5;
    static constexpr u32 kStreakThresholds[kStreaks] = {25, 50, 100, 250, 500};
    static constexpr u32 kPlaceholders = 6;
    enum EEndReason : i32 { kNotSet = 0, kComplete = 1, kQuit = 2, kChannelChanged = 3, kOnlineError = 4 };

    explicit TrackStatsTelemetry(CPlayer* player, ITickSource& ticks = SystemTickSource());
    ~TrackStatsTelemetry() override;
    TrackStatsTelemetry(const TrackStatsTelemetry&) = delete;
    TrackStatsTelemetry& operator=(const TrackStatsTelemetry&) = delete;

    void Start(const CEventDataSongBegin* song) override;
    void Update() override;
    void PostDataSets() override;
    void End() override;
    void Reset() override {}

    void SetPlaying(bool playing);
    // The first reason of a track wins; the error type names reason 4.
    void SetEndReason(i32 reason, i32 errorType);
    void RefreshChannelAndShow();

    // The data set of the play mode: outside the channel mode, then by the
    // channel play kind (0 on demand, 1 and 2 premium shows, others the
    // channel's own).
    static const char* DataSetName(bool channelMode, i32 playKind);
    // The name tables: the first entry with the number, the empty text when
    // none has it or a later one has it too.
    static const char* PlayerIndexName(i32 index);
    static const char* RoleName(i32 role);
    static const char* EndReasonName(i32 reason);
    static const char* OnlineErrorName(i32 type);
    // Whether a player of that superstar tier qualifies for a show asking
    // those tiers (the smallest of 2 and the asked ones).
    static bool IsQualified(i32 tier, const i32* requirements, u32 count);

    bool IsEnabled() const { return m_bEnabled; }
    bool IsActive() const { return m_bActive; }
    bool IsQualified() const { return m_bQualified; }
    i32 GetGameMode() const { return m_iGameMode; }
    i32 GetEndReason() const { return m_iEndReason; }
    i32 GetChannelId() const { return m_iChannelId; }
    i32 GetShowId() const { return m_iShowId; }
    u64 GetConnectTime() const { return m_uConnectTime; }
    u64 GetDisconnectTime() const { return m_uDisconnectTime; }
    bool IsInChannelMode() const { return m_bInChannelMode; }
    bool IsInMultiplayerSession() const { return m_bInMultiplayerSession; }
    u64 GetMatchmakingSessionId() const { return m_uMatchmakingSessionId; }
    bool IsRivalEligible() const { return m_bRivalEligible; }
    const TelemetryStopwatch& Listened() const { return m_listened; }
    const TelemetryStopwatch& Played() const { return m_played; }
    // The last data set handed to the event log, or empty.
    const char* GetLastDataSet() const { return m_szLastDataSet; }

    // A favourite lookup's answer, shared with its request so that a row
    // that comes late writes into nothing of a later track.
    struct SFavourite : public CRefCounted {
        u32 m_uSongId = 0;
        std::atomic<bool> m_bFound{false};
    };

private:
    using Handler = void (TrackStatsTelemetry::*)(u32, u32, u32, uptr);
    struct SHandler {
        const char* name;
        Handler handler;
    };
    static const SHandler kHandlers[];
    void Subscribe();
    void Unsubscribe();
    bool IsThisPlayer(u32 kind, uptr value) const;
    bool PlayerPlays() const;
    void QueryFavourite(u32 songId);
    void PostTrackDataSet();
    void UnregisterAll();

    void OnActivated(u32, u32, u32, uptr);
    void OnDeactivated(u32, u32, u32, uptr);
    void OnPauseChanged(u32, u32, u32, uptr);
    void OnGuideEntered(u32, u32, u32, uptr);
    void OnGuideExited(u32, u32, u32, uptr);
    void OnWokenUp(u32, u32, u32, uptr);
    void OnChannelChangeRequested(u32, u32, u32, uptr);
    void OnOnlineError(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    void OnSkipUnlock(u32, u32, u32, uptr);
    void OnPremiumUnlock(u32, u32, u32, uptr);
    void OnRuleset(u32, u32, u32, uptr);
    void OnHotStart(u32, u32, u32, uptr);
    void OnStrongFinish(u32, u32, u32, uptr);
    void OnFullCombo(u32, u32, u32, uptr);
    void OnDifficultyChanged(u32, u32, u32, uptr);
    void OnHandedness(u32, u32, u32, uptr);
    void OnStreakChanged(u32, u32, u32, uptr);
    void OnMultiplayerConnected(u32, u32, u32, uptr);
    void OnMultiplayerDisconnected(u32, u32, u32, uptr);
    void OnFrontEndEntered(u32, u32, u32, uptr);
    void OnChannelModeStarted(u32, u32, u32, uptr);
    void OnHitSongStart(u32, u32, u32, uptr);
    void OnMissedSongStart(u32, u32, u32, uptr);
    void OnPremiumLastTrack(u32, u32, u32, uptr);
    void OnAuditLogFailure(u32, u32, u32, uptr);
    void OnGameModeStarted(u32, u32, u32, uptr);
    void OnSuperstarStatsReady(u32, u32, u32, uptr);
    void OnRewardSessionId(u32, u32, u32, uptr);
    void OnRivalsEligible(u32, u32, u32, uptr);
    void OnRivalsPaired(u32, u32, u32, uptr);
    void OnRivalsResults(u32, u32, u32, uptr);
    void OnArenaStarted(u32, u32, u32, uptr);
    void OnArenaStopped(u32, u32, u32, uptr);
    void OnSeasonData(u32, u32, u32, uptr);
    void OnScheduleForecast(u32, u32, u32, uptr);
    void OnSessionModel(u32, u32, u32, uptr);

    CPlayer* m_pPlayer;
    i32 m_iGameMode = -1;
    bool m_bEnabled;
    bool m_bActive = false;
    u32 m_uUser = 0;

    TelemetryString<32> m_trackStats;                         // 1
    TelemetryString<32> m_playerIndex;                        // 2
    TelemetryValue<bool> m_leftGrip;                          // 3
    TelemetryValue<bool> m_difficultyChanged;                 // 4
    TelemetryCleverEnum m_difficulty;                         // 5
    TelemetryString<32> m_role;                               // 6
    TelemetryString<32> m_trackId;                            // 7
    TelemetryValue<u64> m_trackStartTime;                     // 8
    TelemetryString<32> m_nextTrackId;                        // 9
    TelemetryValue<u64> m_nextTrackStartTime;                 // 10
    TelemetryValue<bool> m_favourite;                         // 11
    TelemetryCleverEnum m_auditLogFailure;                    // 12
    i32 m_iEndReason = kNotSet;
    TelemetryString<32> m_endReason;                          // 13
    TelemetryValue<bool> m_qualifiedValue;                    // 14
    bool m_bQualified = false;
    TelemetryValue<f32> m_timeListened;                       // 15
    TelemetryStopwatch m_listened;
    TelemetryValue<f32> m_timePlayed;                         // 16
    TelemetryStopwatch m_played;
    i32 m_iChannelId = -1;
    TelemetryValue<i32> m_channelIdValue;                     // 17
    i32 m_iShowId = -1;
    TelemetryValue<i32> m_showIdValue;                        // 18
    TelemetryValue<i32> m_finishPosition;                     // 19
    TelemetryValue<i32> m_startDifficulty;                    // 20
    TelemetryValue<bool> m_hotStart;                          // 21
    TelemetryValue<bool> m_strongFinish;                      // 22
    TelemetryValue<bool> m_fullCombo;                         // 23
    TelemetryValue<u32> m_startLevel;                         // 24
    TelemetryValue<u32> m_startXp;                            // 25
    TelemetryValue<u32> m_streakValues[kStreaks];             // 26-30
    TelemetryValue<u32>* m_apStreaks[kStreaks] = {};
    TelemetryValue<u64> m_matchmakingIdValue;                 // 31
    bool m_bInMultiplayerSession = false;
    u64 m_uMatchmakingSessionId = 0;
    TelemetryValue<u64> m_connectTimeValue;                   // 32
    TelemetryValue<u64> m_disconnectTimeValue;                // 33
    bool m_bInChannelMode = false;
    u64 m_uConnectTime = 0;
    u64 m_uDisconnectTime = 0;
    TelemetryValue<bool> m_midSongPickup;                     // 34
    TelemetryValue<i32> m_premiumLastTrackValue;              // 35
    i32 m_iPremiumLastTrackIndex = 0;
    TelemetryValue<u32> m_rewardSessionId;                    // 36
    TelemetryCleverEnum m_setlistType;                        // 37
    TelemetryValue<u32> m_realPlayers;                        // 38
    TelemetryValue<u64> m_rivalId;                            // 39
    TelemetryValue<bool> m_rivalMatch;                        // 40
    TelemetryValue<bool> m_rivalTrack;                        // 41
    TelemetryValue<f32> m_rivalSkillDifference;               // 42
    TelemetryValue<bool> m_rivalEligibleValue;                // 43
    bool m_bRivalEligible = false;
    TelemetryCleverEnum m_rivalResult;                        // 44
    TelemetryValue<bool> m_arenaActiveValue;                  // 45
    bool m_bArenaActive = false;
    TelemetryValue<i32> m_seasonIdValue;                      // 46
    TelemetryValue<i32> m_leaderboardIdValue;                 // 47
    // What the recorder keeps of the last season record: its two numbers.
    i32 m_iSeasonId = -1;
    i32 m_iSeasonLeaderboardId = -1;
    TelemetryValue<i32> m_placeholders[kPlaceholders];        // 48-53
    u32 m_uSongId = 0;
    Pointer<SFavourite> m_pFavourite;

    const char* m_szLastDataSet = "";
};
