#pragma once
// The rule objects of a guitar player's scoring gamehaviour: the score
// calculators, the streak increaser and notifier, the statistics trackers
// and the star and crowd calculators. Each binds to the player's scoring
// context and the scoring data and works on the player's score state.
#include "game/component/gamehaviour.h"
#include "game/rules/score/scoring_context.h"

class CGuitarTrackScoreState;
class CScoringGameponentData;

namespace ScoreRules {
// The guitar score state of the context's player, or null.
CGuitarTrackScoreState* ScoreStateOf(const CGuitarScoringContext* context);
// Whether a track of the listing is a tutorial; the front end installs the
// query, without one no track is.
using TutorialQuery = bool (*)(const char* trackName);
void SetTutorialQuery(TutorialQuery query);
bool IsTutorialTrack(const char* trackName);
// The base score of a chord: "SingleNoteScore" per gem, once more for a
// double-value gem outside touch play.
i32 GetChordBaseScore(const SScoringChord& chord);
// Whether a control of a player's game control map was pressed this frame;
// the input side installs the query. Control 20 is the power button.
constexpr u32 kBankControl = 20;
using ControlPressedQuery = bool (*)(i32 playerIndex, u32 control);
void SetControlPressedQuery(ControlPressedQuery query);
bool WasControlPressed(i32 playerIndex, u32 control);
// A gamehaviour bound to a player's scoring binding reaches the binding's
// context and score sheet; any other object is handed on as it is.
void ResolveBinding(IObject*& context, IObject*& scoring);
}  // namespace ScoreRules

// What every scoring rule object binds: the context (type-checked), the
// scoring data (type-checked), the player index and the score state.
class CScoreRuleBinding {
public:
    void BindTo(IObject* first, IObject* second);
    i32 m_iPlayerIndex = -1;
    CGuitarTrackScoreState* m_pState = nullptr;
    CGuitarScoringContext* m_pContext = nullptr;
    CScoringGameponentData* m_pScoring = nullptr;
    // The player's score entry of the scoring data, or null.
    u32* Entry(u32 field) const;
};

#define SCORE_RULE(Name)                                                         \
    class Name : public IGamehaviour_Update {                                   \
        ENGINE_TYPE(Name)                                                       \
    public:                                                                     \
        u32 Bind(void* first, u32) override {                                   \
            IObject* context = static_cast<IObject*>(first);                    \
            IObject* scoring = nullptr;                                         \
            ScoreRules::ResolveBinding(context, scoring);                        \
            BindScoring(context, scoring);                                      \
            return 0;                                                           \
        }                                                                       \
        void BindScoring(IObject* first, IObject* second);                      \
        CScoreRuleBinding m_bind;

SCORE_RULE(CNoteScoreCalculator)
    u32 Update(f32) override;
    void ScoreChord(const SScoringHit& hit);
};

struct SHeldChordRecord {
    i32 countedSegments = 0;
    i32 key = -1;
    u32 laneHeld[6] = {};
    u32 laneCount = 6;
};

SCORE_RULE(CHeldScoreCalculator)
    // Subscribed as this object: a copy would not be, and an assignment
    // could drop the unsubscribing its destruction owes.
    CHeldScoreCalculator() = default;
    CHeldScoreCalculator(const CHeldScoreCalculator&) = delete;
    CHeldScoreCalculator& operator=(const CHeldScoreCalculator&) = delete;
    static constexpr u32 kMaxHeld = 15;
    ~CHeldScoreCalculator() override;
    u32 Enter() override;
    u32 Exit() override;
    u32 Update(f32) override;
    void AddHeldChord(i32 key, const SScoringChord& chord);
    void ReleaseLane(i32 key, u32 lane);
    void ScoreHeld(const SScoringHit& hit);
    SHeldChordRecord* FindRecord(i32 key);
    SHeldChordRecord m_held[kMaxHeld];
    u32 m_uHeldCount = 0;

private:
    void Subscribe(bool on);
    void OnSmartBombFired(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPlayerReset(u32 context, u32 kind, u32 reserved, uptr value);
    bool m_bSubscribed = false;
};

SCORE_RULE(CZeruzevuraHeldScoreCalculator)
    u32 Update(f32) override;
    void ScoreWholeSustain(const SScoringHit& hit);
};

SCORE_RULE(CStreakIncreaser)
    // Subscribed as this object: a copy would not be, and an assignment
    // could drop the unsubscribing its destruction owes.
    CStreakIncreaser() = default;
    CStreakIncreaser(const CStreakIncreaser&) = delete;
    CStreakIncreaser& operator=(const CStreakIncreaser&) = delete;
    ~CStreakIncreaser() override;
    u32 Enter() override;
    u32 Exit() override;
    u32 Update(f32) override;
    u8 m_bTutorial = 0;

private:
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    bool m_bSubscribed = false;
};

SCORE_RULE(CStreakNotifier)
    // Subscribed as this object: a copy would not be, and an assignment
    // could drop the unsubscribing its destruction owes.
    CStreakNotifier() = default;
    CStreakNotifier(const CStreakNotifier&) = delete;
    CStreakNotifier& operator=(const CStreakNotifier&) = delete;
    ~CStreakNotifier() override;
    u32 Enter() override;
    u32 Exit() override;
    u32 Update(f32) override;
    void Refresh(bool force);
    void CheckMilestones(u32 streak, u32 level, i32 difficulty);
    void Notify(u32 value);
    u32 m_uLastStreak = 0;
    u32 m_uLastMilestoneNote = 0;
    u8 m_bTutorial = 0;
    i32 m_iDifficulty = -1;
    u8 m_bChannelMode = 0;
    i32 m_iNextMilestone = -1;

private:
    i32 GuitarIndex() const;
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    void OnBadStrum(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSmartBombFired(u32 context, u32 kind, u32 reserved, uptr value);
    bool m_bSubscribed = false;
};

SCORE_RULE(CStatTracker)
    u32 Update(f32) override;
};

SCORE_RULE(CMissedStatTracker)
    u32 Update(f32) override;
};

SCORE_RULE(CTrackHitPercentageCalculator)
    u32 Update(f32) override;
};

SCORE_RULE(CTraitStarCalculator)
    u32 Update(f32) override;
};

SCORE_RULE(CTraitCrowdRatingCalculator)
    // Subscribed as this object: a copy would not be, and an assignment
    // could drop the unsubscribing its destruction owes.
    CTraitCrowdRatingCalculator() = default;
    CTraitCrowdRatingCalculator(const CTraitCrowdRatingCalculator&) = delete;
    CTraitCrowdRatingCalculator& operator=(const CTraitCrowdRatingCalculator&) = delete;
    ~CTraitCrowdRatingCalculator() override;
    u32 Enter() override;
    u32 Exit() override;
    u32 Update(f32 step) override;
    f32 m_fPresenceStart = 0.0f;
    f32 m_fPresenceEnd = 0.0f;

private:
    void OnPresenceTimes(u32 context, u32 kind, u32 reserved, uptr value);
    bool m_bSubscribed = false;
};
#undef SCORE_RULE

// The banking of a streak: the bankers' rule on the score state. Mode 0
// never banks, 2 adds to the banked streak, any other replaces it.
void BankStreak(CGuitarTrackScoreState& state, u32 streakMode);
