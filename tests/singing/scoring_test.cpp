#include "game/config/score_config.h"
#include "singing_fixture.h"

#include <climits>

using namespace Singing;

namespace {

// The scoring trait over segments the test marks, as the logic would.
class SingingScoring : public SingingTest {
protected:
    void SetUp() override {
        SingingTest::SetUp();
        AddVocalist();
        // The score state as a song sets it up: points at face value, and
        // room for long streaks.
        StreakConfig::Create()->MaxStreakValue = 1000;
        Vocal()->ScoreState().Attach("song");
        Vocal()->ScoreState().SetMultiplierParams(1000, 4, 1.0f, 0);
        analysis = std::make_unique<SVocalTrackAnalysis>();
        logic.count = 1;
        logic.analysis = analysis.get();
        output.count = 1;
        data.m_pParameters = &parameters;
        data.m_pLogic = &logic;
        data.m_pOutput = &output;
        // Richness always reaches the bonus unless a test raises it.
        logic.singers[0].harmonicRichness = 1.0f;
    }
    void TearDown() override {
        behaviour.reset();
        if (Vocal()) Vocal()->ScoreState().Detach();
        StreakConfig::Destroy();
        SingingTest::TearDown();
    }
    // Phrases of the given segment counts, one 0.05 s note per segment,
    // the notes of phrase p starting at 10 p seconds.
    void Build(const std::vector<u32>& segments, bool rap = false) {
        for (u32 p = 0; p < segments.size(); ++p) {
            const f32 t0 = 10.0f * f32(p);
            chart.Phrase(t0, t0 + 5.0f);
            for (u32 s = 0; s < segments[p]; ++s)
                chart.Note(t0 + 0.1f * f32(s), t0 + 0.1f * f32(s) + 0.04f, rap ? VocalPitch::kRap : 60);
        }
        Finish();
    }
    // The chart as it stands analysed, a segment cut for each note, and the
    // scoring gamehaviour started over it.
    void Finish() {
        analysis->markup = &chart.queues;
        VocalAnalysis::AnalyseTrack(*analysis, &parameters);
        for (u32 i = 0; i < analysis->noteCount; ++i) {
            const SVocalNote& n = analysis->notes[i];
            SVocalSegment seg;
            seg.chartIndex = n.chartIndex;
            seg.start = n.start;
            seg.end = n.end;
            seg.rap = n.IsRap() ? 1 : 0;
            analysis->AddSegment(seg);
        }
        behaviour.reset(LoadGamehaviour({"CTraitSingingScoringCalculateScore"}, &data));
        ASSERT_NE(behaviour, nullptr);
        ASSERT_EQ(behaviour->Start(), 0u);
    }
    // Segment i hit (judged) with a value, as the logic marks it.
    void Hit(u32 i, f32 value = 0.0f) {
        analysis->segments[i].hit = analysis->segments[i].judged = 1;
        analysis->segments[i].value = value;
    }
    // Segment i judged missed.
    void Miss(u32 i) { analysis->segments[i].judged = 1; }
    // Scores phrase p's marks during the phrase, then ends it.
    void EndPhrase(u32 p) {
        Frame(10.0f * f32(p) + 1.0f);
        Frame(10.0f * f32(p) + 5.0f, true);
    }
    void Frame(f32 t, bool phraseComplete = false) {
        clock->SetTime(t);
        logic.singers[0].phraseComplete = phraseComplete ? 1 : 0;
        if (phraseComplete) ++analysis->currentPhrase;  // as the phrase trait does
        behaviour->Update(1.0f / 60.0f);
    }
    const CGameponentSinging_ScoringPlayerData& Player() const { return output.singers[0]; }

    SChart chart;
    CGameponentSinging_ScoringParameterAdapter parameters;
    std::unique_ptr<SVocalTrackAnalysis> analysis;
    CGameponentSinging_LogicData logic;
    CGameponentSinging_ScoringData output;
    CSingingScoringGamehaviourData data;
    std::unique_ptr<CGamehaviour> behaviour;
};

TEST_F(SingingScoring, SegmentsScoreBySectionAndMultiplierWithTheRichnessBonus) {
    const struct {
        bool rap;
        f32 richness;
        u32 score;
    } cases[] = {{false, 1.0f, 20}, {true, 1.0f, 50}, {false, -1.0f, 10}, {true, -1.0f, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rap " << c.rap << " richness " << c.richness);
        output.singers[0].BeginSong();
        chart = SChart();
        *analysis = SVocalTrackAnalysis();
        logic.singers[0].harmonicRichness = c.richness;
        Build({1}, c.rap);
        Hit(0);
        Frame(0.5f);
        EXPECT_EQ(Player().score, c.score);
        EXPECT_EQ(analysis->segments[0].scored, 1u);
        Frame(0.6f);
        EXPECT_EQ(Player().score, c.score) << "scored once";
    }
}

// A delivered section score large enough that its points, or their sum,
// pass i32: the singer's score and its record stop at i32's top, the
// record's own type, rather than wrapping or turning negative.
TEST_F(SingingScoring, SectionPointsPastI32StopAtItsTop) {
    const struct {
        u32 section;
        u32 multiplier;
        u32 segments;
        u32 bonus;  // 0: richness below the bonus
    } cases[] = {{3000000000u, 1, 1, 0}, {1500000000u, 4, 1, 0}, {2000000000u, 1, 2, 0}, {10, 1, 1, 3000000000u}};
    for (const auto& c : cases) {
        logic.singers[0].harmonicRichness = c.bonus ? 1.0f : -1.0f;
        parameters.m_uHarmonicRichnessBonusScore = c.bonus;
        SCOPED_TRACE(testing::Message() << c.section << " x" << c.multiplier << " " << c.segments << " " << c.bonus);
        output.singers[0].BeginSong();
        Vocal()->ScoreState().Record().SetScore(0);
        Vocal()->ScoreState().Record().SetBaseScore(0);
        chart = SChart();
        *analysis = SVocalTrackAnalysis();
        parameters.m_uSectionScore = c.section;
        Build({c.segments});
        output.singers[0].multiplier = c.multiplier;
        for (u32 i = 0; i < c.segments; ++i) Hit(i);
        Frame(0.5f);
        EXPECT_EQ(Player().score, u32(INT32_MAX));
        EXPECT_EQ(Vocal()->ScoreState().Record().GetScore(), INT32_MAX);
    }
}

TEST_F(SingingScoring, TheMultiplierRisesAtThePhrasePercentageCapsAndResets) {
    // Two segments a phrase: one hit is exactly 50 %.
    Build({2, 2, 2, 2, 2, 2, 2});
    const struct {
        u32 hits;
        u32 multiplier;
    } phrases[] = {{1, 2}, {2, 3}, {1, 4}, {2, 4}, {0, 1}, {2, 2}};
    u32 p = 0;
    for (const auto& c : phrases) {
        SCOPED_TRACE(p);
        for (u32 k = 0; k < 2; ++k) k < c.hits ? Hit(2 * p + k) : Miss(2 * p + k);
        EndPhrase(p);
        EXPECT_EQ(Player().multiplier, c.multiplier);
        EXPECT_EQ(Player().phraseResult, 1u);
        EXPECT_FLOAT_EQ(Player().phrasePercentage, 0.0f) << "back to 0 after the result";
        ++p;
    }
    // Just below the percentage resets: with 50.1 % asked, one of two does not do.
    parameters.m_fPhraseHitToIncreaseMultiplier = 50.1f;
    Hit(2 * p);
    Miss(2 * p + 1);
    Frame(10.0f * f32(p) + 0.5f);
    EXPECT_EQ(Player().phraseResult, 0u);
    EndPhrase(p);
    EXPECT_EQ(Player().multiplier, 1u);
    EXPECT_EQ(Player().streak, 0u);
}

// Back-to-back phrases: the update in which the first one ends may already
// score a hit of the next one. The phrase that ended is rated on its own
// hits, and that hit counts for the next phrase.
TEST_F(SingingScoring, APhraseEndingAsTheNextOneIsHitIsRatedOnItsOwnHits) {
    chart.Phrase(0.0f, 1.0f);
    chart.Note(0.2f, 0.24f, 60);
    chart.Note(0.3f, 0.34f, 60);
    chart.Phrase(1.0f, 2.0f);
    for (u32 k = 0; k < 10; ++k) chart.Note(1.0f + 0.05f * f32(k), 1.04f + 0.05f * f32(k), 60);
    Finish();
    ASSERT_EQ(analysis->segmentCount, 12u);
    Hit(0), Hit(1);
    Frame(0.5f);
    ASSERT_FLOAT_EQ(Player().phrasePercentage, 100.0f);
    Hit(2);
    Frame(1.02f, true);
    EXPECT_EQ(Player().phraseResult, 1u);
    EXPECT_EQ(Player().multiplier, 2u) << "the first phrase was sung in full";
    EXPECT_EQ(Player().streak, 2u);
    EXPECT_FLOAT_EQ(Player().phrasePercentage, 10.0f) << "one of the next phrase's ten segments";
}

// A phrase with nothing to sing, empty or holding only a note of a code
// that scores nothing, misses nothing: it keeps the multiplier rising as
// the maximum score assumes, and the streak going.
TEST_F(SingingScoring, APhraseWithNothingToSingMissesNothing) {
    const struct {
        const char* name;
        bool otherCode;
        u32 streak;
    } cases[] = {{"no notes", false, 2}, {"a note of another code", true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        output.singers[0].BeginSong();
        chart = SChart();
        *analysis = SVocalTrackAnalysis();
        chart.Phrase(0.0f, 5.0f);
        chart.Note(0.1f, 0.14f, 60);
        chart.Note(0.2f, 0.24f, 60);
        chart.Phrase(10.0f, 15.0f);
        if (c.otherCode) chart.Code(10.1f, 10.14f, 200);
        chart.Phrase(20.0f, 25.0f);
        chart.Note(20.1f, 20.14f, 60);
        chart.Note(20.2f, 20.24f, 60);
        Finish();
        ASSERT_EQ(analysis->phrases[1].segmentCount, 0u);
        const u32 last = analysis->segmentCount - 2;
        Hit(0), Hit(1);
        if (c.otherCode) Miss(2);
        EndPhrase(0);
        ASSERT_EQ(Player().multiplier, 2u);
        EndPhrase(1);
        EXPECT_EQ(Player().phraseResult, 1u);
        EXPECT_EQ(Player().multiplier, 3u);
        EXPECT_EQ(Player().streak, c.streak);
        Hit(last), Hit(last + 1);
        EndPhrase(2);
        EXPECT_EQ(Player().multiplier, 4u);
    }
}

TEST_F(SingingScoring, StreakAndBestStreakCountThePhrasesNotes) {
    Build({2, 3, 1});
    Hit(0), Hit(1);
    EndPhrase(0);
    EXPECT_EQ(Player().streak, 2u);
    Hit(2), Hit(3), Hit(4);
    EndPhrase(1);
    EXPECT_EQ(Player().streak, 5u);
    EXPECT_EQ(Vocal()->ScoreState().Record().GetStreak(), 5u);
    Miss(5);
    EndPhrase(2);
    EXPECT_EQ(Player().streak, 0u);
    EXPECT_EQ(Player().bestStreak, 5u);
    // A new song keeps the best streak only.
    output.singers[0].BeginSong();
    EXPECT_EQ(Player().bestStreak, 5u);
    EXPECT_EQ(Player().multiplier, 1u);
}

TEST_F(SingingScoring, PhraseRatingsAndStarsFollowTheirThresholds) {
    Build({4, 4});
    // With every threshold 0 the first update rates 5 stars.
    Frame(0.01f);
    EXPECT_EQ(Player().stars, 5u);
    const f32 phrase[6] = {0.0f, 10.0f, 30.0f, 50.0f, 70.0f, 90.0f};
    std::copy(phrase, phrase + 6, parameters.m_afPhraseThresholds);
    Hit(0), Hit(1), Hit(2);  // 75 %
    Miss(3);
    EndPhrase(0);
    EXPECT_EQ(Player().phraseRating, 4u);
    for (u32 i = 4; i < 8; ++i) Miss(i);
    EndPhrase(1);  // 0 %: below rating 1
    EXPECT_EQ(Player().phraseRating, 0u);
    // Stars: the first count from 5 down whose share of the maximum is reached.
    const f32 stars[6] = {0.0f, 10.0f, 20.0f, 40.0f, 80.0f, 100.0f};
    std::copy(stars, stars + 6, parameters.m_afStarThresholds);
    const i32 score = Vocal()->ScoreState().Record().GetScore();
    ASSERT_GT(analysis->maxScore, 0u);
    const f32 share = f32(score) / f32(analysis->maxScore) * 100.0f;
    Frame(15.1f);
    const u32 expected = share >= 100.0f ? 5 : share >= 80.0f ? 4 : share >= 40.0f ? 3 : share >= 20.0f ? 2 : 1;
    EXPECT_EQ(Player().stars, expected) << share;
    EXPECT_EQ(Vocal()->ScoreState().Record().GetStars(), expected);
}

TEST_F(SingingScoring, AnUnjudgedSegmentAfterAHitOneCountsAsHit) {
    Build({3});
    Hit(0, 0.25f);
    // Segment 1 passed without a judgement; segment 2 is still ahead.
    Frame(0.15f);
    EXPECT_EQ(analysis->segments[1].hit, 1u);
    EXPECT_FLOAT_EQ(analysis->segments[1].value, 0.25f);
    EXPECT_EQ(analysis->segments[2].judged, 0u);
    EXPECT_EQ(Player().score, 40u);
    Frame(0.3f);
    EXPECT_EQ(analysis->segments[2].hit, 1u) << "follows segment 1, which became hit";
    EXPECT_EQ(Player().score, 60u);
}

TEST_F(SingingScoring, AnUnpluggedMicrophoneResetsTheMultiplier) {
    Build({1, 1, 1});
    Hit(0);
    EndPhrase(0);
    Hit(1);
    EndPhrase(1);
    ASSERT_EQ(Player().multiplier, 3u);
    EventManager::Instance().Post(CEventName("EVENT_MIC_DISCONNECTED"), SEventArg());
    EXPECT_EQ(Player().multiplier, 1u);
    EXPECT_EQ(Player().streak, 0u);
    EXPECT_EQ(Vocal()->ScoreState().GetMultiplier(), 1u);
    // Stopped, the trait no longer listens.
    behaviour->Stop();
    output.singers[0].multiplier = 3;
    EventManager::Instance().Post(CEventName("EVENT_MIC_DISCONNECTED"), SEventArg());
    EXPECT_EQ(Player().multiplier, 3u);
}

}  // namespace
