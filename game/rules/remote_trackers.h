#pragma once
// A rival's play mirrored on its remote player: three update elements of the
// remote player's logic, each bound to that player's guitarist data, that
// apply the updates the rival's game sends (EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE)
// to its statistics, its gems and its vanta power. Updates of another user,
// and payloads of another class, are ignored.
#include "game/rules/guitar/guitar_traits.h"

class CGuitarTrackScoreState;
class CEventDataRemotePlayerUpdateData;

namespace RemoteTrackerEvents {
constexpr const char* kPlayerUpdate = "EVENT_RIVALS_GAMEPLAY_PLAYER_UPDATE";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kPlayerDeactivated = "EVENT_PLAYER_DEACTIVATED";
constexpr const char* kRemotelyActivated = "EVENT_VANTA_POWER_REMOTELY_ACTIVATED";
constexpr const char* kRemotelyDeactivated = "EVENT_VANTA_POWER_REMOTELY_DEACTIVATED";
}  // namespace RemoteTrackerEvents

// Keeps the remote player's score, streak and miss count in step with what
// its rival reports.
class CTraitRemoteStatsTracker : public CGuitarTraitBase {
    ENGINE_TYPE(CTraitRemoteStatsTracker)
public:
    // The report kind of a missed batch.
    static constexpr i32 kMissedBatch = 2;

    ~CTraitRemoteStatsTracker() override;
    // Song begin, the rival's updates and the player's deactivation.
    u32 Enter() override {
        Subscribe(true);
        return 0;
    }
    u32 Exit() override {
        Subscribe(false);
        return 0;
    }
    // Takes the data's guitar-role index, the player of that role position
    // and the player's guitar statistics.
    u32 Bind(void* data, u32 value) override;
    // The reported score, then the streak (broken when the record is ahead
    // of the report, then rebuilt note by note) and a new missed batch.
    u32 Update(f32) override;

    i32 m_iPlayerIndex = -1;
    i32 m_iGuitarIndex = -1;
    CGuitarTrackScoreState* m_pStats = nullptr;
    i32 m_iReportedScore = 0;
    i32 m_iReportedStreak = 0;
    i32 m_iLastMissIndex = 0;
    i32 m_iReportedGem = 0;
    i32 m_iReportedKind = 0;

private:
    void Subscribe(bool on);
    void OnSongBegin(u32, u32, u32, uptr);
    void OnPlayerUpdate(u32, u32, u32, uptr);
    void OnPlayerDeactivated(u32, u32, u32, uptr);
    void ClearReports();
    CPlayer* BoundPlayer() const;
    // The bound player's statistics as they are now (the player may have
    // been replaced since the bind).
    CGuitarTrackScoreState* Statistics();
    bool m_bSubscribed = false;
};

// Marks the remote player's chords hit from its rival's reports, and keeps
// the guitarist data's follow-on list (the chords at the latest time a gem is
// down) so the rival's hammer-ons need no strum.
class CTraitRemoteGemHitTracker : public CGuitarTraitBase {
    ENGINE_TYPE(CTraitRemoteGemHitTracker)
public:
    static constexpr i32 kReportHit = 1;
    static constexpr u32 kChordHit = 5;
    static constexpr f32 kSameTime = 0.00001f;

    ~CTraitRemoteGemHitTracker() override;
    u32 Enter() override {
        Subscribe(true);
        return 0;
    }
    u32 Exit() override {
        Subscribe(false);
        return 0;
    }
    // The guitar-role index, the note window, the chord states and the
    // gem states of the data, and the data.
    u32 Bind(void* data, u32 value) override;
    // The chords at the latest time a gem is down, each with the one after
    // it, become the follow-on list; with none down the list stays.
    u32 Update(f32) override;
    // From chord u0 on, every chord that has begun by the data's time: hit,
    // its gems down.
    void MarkHitsFrom(i32 u0);

    i32 m_iGuitarIndex = -1;
    const CNoteWindow* m_pChart = nullptr;
    CChordStateTable* m_pChordStates = nullptr;
    CGemStateTable* m_pGemStates = nullptr;
    i32 m_iLastReportedKind = kReportHit;

private:
    void Subscribe(bool on);
    void OnPlayerUpdate(u32, u32, u32, uptr);
    const GemRecord* FirstGem(u32 chord) const;
    bool m_bSubscribed = false;
};

// Turns the rival's vanta-power flag into the remotely activated and
// deactivated events of its player, once per change.
class CTraitRemoteVantaPowerHandler : public CGuitarTraitBase {
    ENGINE_TYPE(CTraitRemoteVantaPowerHandler)
public:
    ~CTraitRemoteVantaPowerHandler() override;
    u32 Enter() override {
        Subscribe(true);
        return 0;
    }
    u32 Exit() override {
        Subscribe(false);
        return 0;
    }
    u32 Bind(void* data, u32 value) override;
    u32 Update(f32) override { return 0; }

    i32 m_iGuitarIndex = -1;
    bool m_bRemoteVantaActive = false;

private:
    void Subscribe(bool on);
    void OnPlayerUpdate(u32, u32, u32, uptr);
    bool m_bSubscribed = false;
};
