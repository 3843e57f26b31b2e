#pragma once
// The score sheet's gameponent: it scores nothing itself. Each guitar
// player's ruleset names a scoring gamehaviour; the gameponent binds it to
// the player's guitarist record and the shared score sheet, runs it every
// frame, publishes the sheet as EVENT_GAMEPONENT_DATA_PUBLISH_SCORING and
// decides the song's winner once the last gem has passed.
#include "core/ref/ref_counted.h"
#include "game/rules/guitar_scoring_link.h"
#include "game/rules/rulesets.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_to_hud.h"
#include "game/session/song_data.h"

class CEventListenerGroup;
class CGamehaviour;
class CPlayer;

namespace ScoringEvents {
constexpr const char* kPublish = "EVENT_GAMEPONENT_DATA_PUBLISH_SCORING";
constexpr const char* kGuitar = "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR";
constexpr const char* kRuleset = "EVENT_GAMEPONENT_DATA_PUBLISH_RULESET";
constexpr const char* kTrack = "EVENT_GAMEPONENT_DATA_PUBLISH_TRACK";
constexpr const char* kWinner = "EVENT_GUITARIST_HAS_WON";
constexpr const char* kPaused = "EVENT_GAMEPLAY_HAS_PAUSED";
constexpr const char* kUnpaused = "EVENT_GAMEPLAY_HAS_UNPAUSED";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kSongEnd = "EVENT_SONG_END";
}  // namespace ScoringEvents

// What a player's scoring gamehaviour is bound to (the owner every element's
// Bind receives; the value is the role index): the guitarist record of the
// player's role index (null when the index has none) and the score sheet.
class CScoringBinding : public IObject {
    ENGINE_TYPE(CScoringBinding)
public:
    CGuitaristData* m_pGuitarist = nullptr;
    CScoringGameponentData* m_pSheet = nullptr;
    i32 m_iPlayerSlot = -1;
    i32 m_iRoleIndex = -1;
    // What the scoring rules read of the guitarist, filled from it before
    // each frame's scoring, and the judgement tables they write back to.
    CGuitarScoringContext m_context;
    CGuitaristJudgementTables m_tables;
    // The context refreshed from the guitarist record (cleared without one).
    void RefreshContext() {
        if (m_pGuitarist)
            GuitarScoringLink::Fill(*m_pGuitarist, m_context, &m_tables);
        else
            m_context.ClearFrame();
    }
    // The sheet's line of the player, or null.
    CScoreData* GetLine() const {
        return m_pSheet && m_iPlayerSlot >= 0 && u32(m_iPlayerSlot) < m_pSheet->count
                   ? &m_pSheet->GetScoreData(u32(m_iPlayerSlot))
                   : nullptr;
    }
};

// A player's guitar statistics as the winner rule and the published
// multiplier read them.
struct SGuitarStatisticsView {
    bool m_bLive = false;
    u32 m_uScore = 0;
    u32 m_uMultiplier = 0;
    f32 m_fMultiplierFactor = 1.0f;
    // The integer multiplier times its factor, truncated.
    u32 EffectiveMultiplier() const {
        const f32 m = f32(m_uMultiplier) * m_fMultiplierFactor;
        return m > 0.0f ? u32(m) : 0u;
    }
};

// What the score sheet reads of the play rules and the track: the players'
// guitar statistics and the end of the track's last playable gem. The
// rules install one; without it nobody has statistics and no track has a
// last gem, so no winner is decided.
class IScoringSources {
public:
    virtual ~IScoringSources() = default;
    // False when the player has no guitar statistics record.
    virtual bool GetGuitarStatistics(const CPlayer& player, SGuitarStatisticsView& out) = 0;
    // False when the track data refers to no track record.
    virtual bool GetLastPlayableGemEnd(const CGameponentDataTrack& track, f32& end) = 0;

    static IScoringSources* Get();
    static void Install(IScoringSources* sources);
};

class CScoringGameponent : public CGameModeGameponentBase {
    ENGINE_TYPE(CScoringGameponent)
public:
    static constexpr u32 kSlots = 3;
    // How long after the last gem's end the winner is decided, seconds.
    static constexpr f32 kWinnerMargin = 0.2f;

    CScoringGameponent();
    ~CScoringGameponent() override;
    CScoringGameponent(const CScoringGameponent&) = delete;
    CScoringGameponent& operator=(const CScoringGameponent&) = delete;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    // Lines unassigned; 0.
    u32 Reset(f32 frameTime) override;
    // 1 when a scoring gamehaviour answered 1 this frame.
    u32 Update(f32 frameTime) override;
    u32 PublishOutputData() override;
    u32 GetInputStreamSize() const override { return 2; }
    u32 GetOutputStreamSize() const override { return 1; }

    // Song begin and end are followed while the game mode runs.
    void OnGameModeStarted();
    void OnGameModeStopped();
    void OnActivate() override { OnGameModeStarted(); }
    void OnDeactivate() override { OnGameModeStopped(); }

    // Each adds one data link to the group; Gameponent::LinkData's result.
    u32 LinkGuitarData(CEventListenerGroup& group);
    u32 LinkRulesetData(CEventListenerGroup& group);
    u32 LinkTrackData(CEventListenerGroup& group);
    // Guitar, ruleset, track; the first failure, else 0.
    u32 LinkInputs(CEventListenerGroup& group);

    void ReloadPlayerScoring(u32 slot);
    void CheckForWinner();

    void OnGameplayPauseChanged(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr payload);

    CScoringGameponentData& GetScoreSheet() { return m_sheet; }
    CGuitarGameponentData& GetGuitarInput() { return m_guitar; }
    CRulesetGameponentData& GetRulesetInput() { return m_ruleset; }
    CGameponentDataTrack& GetTrackInput() { return m_track; }
    CGamehaviour* GetScoringGamehaviour(u32 slot) const { return slot < kSlots ? m_apScoring[slot] : nullptr; }
    i32 GetWinner() const { return m_iWinner; }

private:
    void StopScoring(u32 slot);
    void Subscribe(const char* name, void (CScoringGameponent::*handler)(u32, u32, u32, uptr), bool on);

    CGuitarGameponentData m_guitar;
    CRulesetGameponentData m_ruleset;
    CScoringGameponentData m_sheet;
    CGameponentDataTrack m_track;
    CGamehaviour* m_apScoring[kSlots] = {};
    u32 m_uScoringCount = 0;
    i32 m_iWinner = -1;
    // The ruleset each running gamehaviour belongs to, held so that the
    // gamehaviour outlives a ruleset change until it has been stopped.
    Pointer<CRuleset> m_apScoringRulesets[kSlots];
    CScoringBinding m_aBindings[kSlots];
    bool m_bPauseSubscribed = false;
    bool m_bSongSubscribed = false;
};
