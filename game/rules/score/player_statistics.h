#pragma once
// Every player's statistics: the guitar, vocal and touch score states, which
// it starts and stops with each song by the player's roles, resets with the
// player, and updates once per frame. The rule objects reach a player's
// score states only through it.
#include "core/string/string.h"
#include "game/rules/score/score_state.h"
#include "game/rules/score/player_telemetry.h"
#include "game/rules/score/vocal_statistics.h"

class CPlayer;
class CSetlistStats;
class CTrackSessionStats;
class CSuperstarStats;
class CRivalsResultsStats;
class CRivalsArenaStats;

class CPlayerStatistics {
public:
    // The three local players, nine simulated zeruzevuras and room beside.
    static constexpr u32 kMaxContainers = 16;
    explicit CPlayerStatistics(CPlayer* player);
    ~CPlayerStatistics();
    CPlayerStatistics(const CPlayerStatistics&) = delete;
    CPlayerStatistics& operator=(const CPlayerStatistics&) = delete;

    // The container of a player, or null.
    static CPlayerStatistics* Of(const CPlayer* player);

    void Begin(bool channelMode);
    void End();
    void Reset();
    void InGameReset();
    void Update(f32 frameTime);
    // The channel's results step for the primary user's player: only with
    // the channel-mode flag of Begin and that user; it runs once.
    void ProcessResults(u32 primaryUser);
    bool AreResultsProcessed() const { return m_bResultsProcessed; }

    // 1 guitar, 2 vocals, 4 and 5 touch; null for any other role.
    CGuitarScoreState* GetScoreState(u32 role) const;
    CGuitarTrackScoreState* GetGuitarStatistics() const { return m_pGuitar; }
    CVocalStatistics* GetVocalStatistics() const { return m_pVocal; }
    CGuitarScoreState* GetTouchStatistics() const { return m_pTouch; }
    CPlayer* GetPlayer() const { return m_pPlayer; }
    i32 GetCurrentTrack() const { return m_iCurrentTrack; }
    i32 GetPreviousTrack() const { return m_iPreviousTrack; }
    const char* GetSetlistName() const { return m_setlistName.c_str(); }
    u32 GetSetlistCount() const { return m_uSetlistCount; }
    bool IsTouchActive() const { return m_bTouchActive; }
    CSetlistStats* GetSetlistStats() const { return m_pSetlist; }
    CSuperstarStats* GetSuperstarStats() const { return m_pSuperstar; }
    CRivalsResultsStats* GetRivalsResults() const { return m_pRivalsResults; }
    CRivalsArenaStats* GetRivalsArena() const { return m_pRivalsArena; }
    // The container owns what it is handed (a real player's are made with it).
    void SetRivalsResults(CRivalsResultsStats* stats);
    void SetRivalsArena(CRivalsArenaStats* stats);
    CTrackSessionStats* GetTrackStats() const { return m_pTrackStats; }
    // The player's per-song recorders; null without a telemetry layer.
    ITrackStatsRecorder* GetTrackStatsRecorder() const { return m_pTrackStatsRecorder; }
    IVantaPowerRecorder* GetVantaPowerRecorder() const { return m_pVantaPowerRecorder; }
    ITrackResultsRecorder* GetTrackResults() const { return m_pTrackResults; }

    // The touch score percentage (0 to 100) of the current track.
    f32 GetTouchScorePercent() const;

private:
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSetlistAssigned(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSetlistTrackAdded(u32 context, u32 kind, u32 reserved, uptr value);
    void UpdateTouchStars();
    // Per-track statistics rather than the set list's (outside the channel).
    bool UsesTrackStats() const;
    void StopFigures();
    bool IsRealPlayer() const;

    CPlayer* m_pPlayer;
    CGuitarTrackScoreState* m_pGuitar = nullptr;
    CVocalStatistics* m_pVocal = nullptr;
    CGuitarScoreState* m_pTouch = nullptr;
    bool m_bTouchActive = false;
    CSetlistStats* m_pSetlist = nullptr;
    CTrackSessionStats* m_pTrackStats = nullptr;
    CSuperstarStats* m_pSuperstar = nullptr;
    CRivalsResultsStats* m_pRivalsResults = nullptr;
    CRivalsArenaStats* m_pRivalsArena = nullptr;
    u32 m_auFlags[2] = {1, 1};
    i32 m_iCurrentTrack = -1;
    i32 m_iPreviousTrack = -1;
    CFixedString<32> m_setlistName;
    u32 m_uSetlistCount = 0;
    ITrackStatsRecorder* m_pTrackStatsRecorder = nullptr;
    IVantaPowerRecorder* m_pVantaPowerRecorder = nullptr;
    ITrackResultsRecorder* m_pTrackResults = nullptr;
    bool m_bChannelMode = false;
    bool m_bResultsProcessed = false;
    bool m_bSubscribed = false;
};

// The touch track's kind-1 asset as the touch stars read it: its load state
// (0 ready, 2 failed), its description, and the star boundaries and the
// per-difficulty maximum scores when present. The track side installs it.
struct STouchTrackAsset {
    i32 loadState = 0;
    const char* description = "";
    bool hasStarBoundaries = false;
    i32 starBoundary[5] = {-1, -1, -1, -1, -1};
    bool hasScoreTable = false;
    bool hasScoreFor[5] = {};
    i32 maxScore[5] = {};
};
class ITouchTrackSource {
public:
    virtual ~ITouchTrackSource() = default;
    virtual bool GetCurrentAsset(STouchTrackAsset& out) = 0;
    static ITouchTrackSource* Get();
    static void Install(ITouchTrackSource* source);
};
