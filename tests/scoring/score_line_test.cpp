// What the score rules write into the player's line of the score sheet, as
// the line's readers see it: its getters and the vanta powers' thresholds.
#include "core/type/type_info.h"
#include "game/types/gameplay_registration.h"
#include "scoring_fixture.h"

namespace {

class ScoreLineTest : public ScoringTest {
protected:
    void SetUp() override {
        ScoringTest::SetUp();
        // The sheet's lines as the scoring gameponent lays them out once the
        // players exist: slot 0 is the first guitarist.
        ASSERT_TRUE(scoring.InitPlayerScores());
        m_params.m_pPlayers = players;
        ASSERT_EQ(line().GetPlayerSlot(), 0);
        ASSERT_EQ(line().GetRoleIndex(), 0);
    }
    const CScoreData& line() const { return scoring.GetScoreData(0); }

    // n single-note chords hit in a row, one a frame, through the rules given.
    void HitRun(u32 n, std::initializer_list<IGamehaviour_Update*> rules) {
        for (u32 i = 0; i < n; ++i) {
            const i32 chord = i32(m_uChords++);
            context.ClearFrame();
            context.judgementTime = 0.0f;
            Hit(Chord(1, 0.2f), chord);
            context.hitBatchPending = 1;
            context.previousChord = chord - 1;
            context.lastChord = chord;
            for (IGamehaviour_Update* r : rules) r->Update(0.016f);
        }
    }

    template <typename T>
    std::unique_ptr<T> Requirement(const char* name) {
        GameplayRegistration::EnsureRegistered();
        IObject* o = TypeRegistry::Create(name);
        T* t = dynamic_cast<T*>(o);
        EXPECT_NE(t, nullptr) << name;
        if (!t) {
            delete o;
            return nullptr;
        }
        t->Bind(&m_args, SVantaBindArgs::kTag);
        return std::unique_ptr<T>(t);
    }
    void Publish() { Post("EVENT_GAMEPONENT_DATA_PUBLISH_SCORING", &scoring); }

    CEquipableItemInitParams m_params;
    CVantaPowerData m_record;
    SVantaBindArgs m_args;
    u32 m_uChords = 0;

public:
    ScoreLineTest() {
        m_params.m_iPlayerIndex = 0;
        m_record.slot.m_iPlayerIndex = 0;
        m_record.slot.m_iGuitarRoleIndex = 0;
        m_args.m_pParams = &m_params;
        m_args.m_pOwner = &m_record;
    }
};

}  // namespace

// Each rule fills its own field of the line and leaves the slot and the role
// index, which belong to the scoring gameponent, as they were.
TEST_F(ScoreLineTest, EachRuleWritesTheFieldTheLineIsReadBy) {
    track.figures.noteCount[4] = 40;
    track.figures.maxScore[4] = 5000;
    BeginSong();
    auto score = Bound<CNoteScoreCalculator>();
    auto increaser = Bound<CStreakIncreaser>();
    auto notifier = Bound<CStreakNotifier>();
    auto hits = Bound<CStatTracker>();
    auto hitPercent = Bound<CTrackHitPercentageCalculator>();
    auto stars = Bound<CTraitStarCalculator>();
    HitRun(12, {score.get(), increaser.get(), notifier.get(), hits.get(), hitPercent.get(), stars.get()});

    auto crowd = Bound<CTraitCrowdRatingCalculator>();
    CEventDataGuitarHUDPresenceTimesCalculated times;
    times.m_fAppearStart = 0.0f;
    times.m_fAppearEnd = 100.0f;
    Post("EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED", &times);
    track.transition.state = 1;
    track.transition.positiveTime = 29.0f;
    clock->SetTime(60.0f);
    for (u32 i = 0; i < 3; ++i) crowd->Update(i == 0 ? 1.0f : 0.0f);

    // Distinct figures, so a value in a neighbour's field shows.
    ASSERT_EQ(state->GetStreak(), 12u);
    ASSERT_GT(state->Record().GetScore(), 12 * 50 - 1);
    ASSERT_EQ(state->NoteRecord().GetTrackHitPercentage(), 30u);
    ASSERT_EQ(state->Record().GetStars(), 1u);
    ASSERT_EQ(state->Record().GetCrowdRating(), 3u);

    EXPECT_EQ(line().GetPlayerSlot(), 0);
    EXPECT_EQ(line().GetRoleIndex(), 0);
    EXPECT_EQ(line().GetStreak(), 12u);
    EXPECT_EQ(line().GetStreakMilestone(), 11 + (20 - 12)) << "the chord where the streak reaches 20";
    EXPECT_EQ(line().GetScore(), u32(state->Record().GetScore()));
    EXPECT_EQ(line().GetStars(), 1u);
    EXPECT_EQ(line().GetCrowdRating(), 3u);
    EXPECT_EQ(line().GetHitPercentage(), 30u);
    EXPECT_EQ(line().GetMultiplier(), 0u) << "the gameponent's at publication, no rule's";
}

// A power asking for a note streak is met by the streak, not by the points:
// 25 notes score far more than 30, but they are a streak of 25.
TEST_F(ScoreLineTest, ANoteStreakRequirementCountsTheStreakTheRulesPublish) {
    BeginSong();
    auto score = Bound<CNoteScoreCalculator>();
    auto increaser = Bound<CStreakIncreaser>();
    auto notifier = Bound<CStreakNotifier>();
    auto streak = Requirement<CRequirement_NoteStreak>("CRequirement_NoteStreak");
    ASSERT_NE(streak, nullptr);
    streak->m_required.SetCount(5);
    for (u32 d = 0; d < 5; ++d) streak->m_required[d] = 30;

    HitRun(25, {score.get(), increaser.get(), notifier.get()});
    Publish();
    EXPECT_FALSE(streak->IsMet(0.0f)) << "a streak of 25 with " << state->Record().GetScore() << " points";
    HitRun(5, {score.get(), increaser.get(), notifier.get()});
    Publish();
    EXPECT_TRUE(streak->IsMet(0.0f)) << "a streak of 30";
}

// A power asking for a score is met once the points reach it, whatever the
// other figures of the line are.
TEST_F(ScoreLineTest, AScoreRequirementCountsThePointsTheRulesPublish) {
    BeginSong();
    auto score = Bound<CNoteScoreCalculator>();
    auto increaser = Bound<CStreakIncreaser>();
    auto notifier = Bound<CStreakNotifier>();
    auto required = Requirement<CRequirement_Score>("CRequirement_Score");
    ASSERT_NE(required, nullptr);
    required->m_score.SetCount(5);
    for (u32 d = 0; d < 5; ++d) required->m_score[d] = 1000;

    const struct {
        u32 notes;  // more hits in a row
        bool met;
    } steps[] = {{1, false}, {9, false}, {10, true}};
    for (const auto& s : steps) {
        HitRun(s.notes, {score.get(), increaser.get(), notifier.get()});
        Publish();
        EXPECT_EQ(required->IsMet(0.0f), s.met) << state->Record().GetScore() << " points";
    }
}
