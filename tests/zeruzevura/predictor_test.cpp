// The zeruzevura's reading of a profile: hit probabilities worked by hand
// from the predictor's rules, the decisions for a miss fraction, the gem
// window, the iterator, the tolerance updater and the turn list.
#include "multiplayer/zeruzevuras/zeruzevura.h"
#include "tests/zeruzevura/simulation_fixture.h"

#include <algorithm>
#include <random>

namespace {

using namespace ZeruzevuraTest;

SZeruzevuraGem Gem(f32 time, u8 mask, u8 notes = 1, f32 end = -1.0f) {
    SZeruzevuraGem g;
    g.m_fTime = time;
    g.m_fEnd = end < 0.0f ? time : end;
    g.m_uMask = mask;
    g.m_uNotes = notes;
    return g;
}

// A profile whose rates the hand-worked cases below use.
CZeruzevuraProfile HandProfile() {
    CZeruzevuraProfile p(0);
    p.m_afPatternRates[1] = 0.4f;
    p.m_afPatternRates[2] = 0.6f;
    p.m_afTransitionRates[64 * 2 + 1] = 0.2f;  // mask 2 after mask 1
    p.m_afTransitionRates[64 * 1 + 2] = 0.9f;  // mask 1 after mask 2
    p.m_fStreak = 4.0f;                        // streak period 4
    p.m_fVantaActivations = 0.0f;
    return p;
}

class PredictorTest : public ::testing::Test {
protected:
    std::unique_ptr<CZeruzevuraChart> chart = std::make_unique<CZeruzevuraChart>();
};

TEST_F(PredictorTest, ProbabilitiesFollowTheRulesWorkedByHand) {
    // dt < 0.1 (no gap term), dt = 1.0, dt = 4.0 (the gap term's top).
    chart->Append(Gem(1.0f, 1));
    chart->Append(Gem(1.05f, 2));
    chart->Append(Gem(2.05f, 1));
    chart->Append(Gem(6.05f, 2));
    chart->SetHasSections(true);
    const CZeruzevuraProfile profile = HandProfile();
    CZeruzevuraHitPredictor predictor;
    predictor.Begin(profile, *chart);
    f32 p[4] = {};
    for (u32 k = 0; k < 4; ++k) ASSERT_TRUE(predictor.Predict(k, p[k])) << k;
    // Gem 0 is its pattern rate; the previous probability starts at 0.
    EXPECT_FLOAT_EQ(p[0], 0.4f);
    // 0.35 x 0.6 + 0.30 x 0.2 + (1 - 1/4) x 0.05
    EXPECT_NEAR(p[1], 0.3075f, 1e-6f);
    // 0.25 x 0.9/2.9 + 0.35 x 0.4 + 0.30 x 0.9 + (1 - 2/4) x 0.05 + 0.05 x 0.3075
    EXPECT_NEAR(p[2], 0.5279612f, 1e-6f);
    // 0.25 x 1 + 0.35 x 0.6 + 0.30 x 0.2 + (1 - 3/4) x 0.05 + 0.05 x p2
    EXPECT_NEAR(p[3], 0.5588981f, 1e-6f);
}

TEST_F(PredictorTest, TheLowestRatedSectionsAreBoostedUpToTheExpectedActivations) {
    chart->Append(Gem(1.0f, 1));   // before both sections
    chart->Append(Gem(2.5f, 1));   // in section 0: not to be boosted
    chart->Append(Gem(4.2f, 1));   // in section 1: boosted
    chart->Append(Gem(4.6f, 1));   // still in it
    chart->Append(Gem(5.5f, 1));   // past it: counted, computed again
    chart->AppendSection({2.0f, 3.0f});
    chart->AppendSection({4.0f, 5.0f});
    CZeruzevuraProfile profile = HandProfile();
    profile.m_afSectionRates[0] = 0.8f;
    profile.m_afSectionRates[1] = 0.1f;
    profile.m_fVantaActivations = 0.6f;  // rounds to 1
    CZeruzevuraHitPredictor predictor;
    predictor.Begin(profile, *chart);
    ASSERT_EQ(predictor.GetBoostListCount(), 2u);
    EXPECT_EQ(predictor.GetBoostListEntry(0), 1u);
    EXPECT_EQ(predictor.GetBoostListEntry(1), 0u);
    f32 p[5] = {};
    for (u32 k = 0; k < 5; ++k) ASSERT_TRUE(predictor.Predict(k, p[k])) << k;
    EXPECT_LT(p[1], 1.0f);
    EXPECT_EQ(p[2], 1.0f);
    EXPECT_EQ(p[3], 1.0f);
    EXPECT_LT(p[4], 1.0f);
    EXPECT_EQ(predictor.GetBoostedCount(), 1u);
    // Boosted gems leave the previous probability where it was: gem 4
    // follows gem 1's value. dt = 0.9 after gem 3.
    const f32 q1 = p[1];
    const f32 expected = 0.25f * (0.8f / 2.9f) + 0.35f * 0.4f + 0.30f * 0.5f + (1.0f - 0.0f / 4.0f) * 0.05f + 0.05f * q1;
    EXPECT_NEAR(p[4], expected, 1e-6f);

    // With no activation expected nothing is boosted.
    profile.m_fVantaActivations = 0.4f;
    predictor.Begin(profile, *chart);
    for (u32 k = 0; k < 5; ++k) {
        ASSERT_TRUE(predictor.Predict(k, p[k]));
        EXPECT_LT(p[k], 1.0f) << k;
    }
}

TEST_F(PredictorTest, WithoutASectionListOnlyTheFirstGemIsPredicted) {
    for (u32 k = 0; k < 5; ++k) chart->Append(Gem(1.0f + k, 1));
    CZeruzevura z(0, SZeruzevuraShared());
    const CZeruzevuraProfile profile = HandProfile();
    z.BuildProbabilities(profile, *chart);
    ASSERT_EQ(z.GetProbabilityCount(), 5u);
    EXPECT_FLOAT_EQ(z.GetProbabilities()[0], 0.4f);
    for (u32 k = 1; k < 5; ++k) EXPECT_EQ(z.GetProbabilities()[k], 0.0f) << k;
}

TEST_F(PredictorTest, DecisionsMissTheLeastLikelyGems) {
    chart->Append(Gem(1.0f, 1));
    chart->Append(Gem(1.05f, 2));
    chart->Append(Gem(2.05f, 1));
    chart->Append(Gem(6.05f, 2));
    chart->SetHasSections(true);
    CZeruzevura z(0, SZeruzevuraShared());
    z.BuildProbabilities(HandProfile(), *chart);
    // Ascending: gem 1 (0.3075), gem 0 (0.4), gem 2, gem 3.
    ASSERT_EQ(z.GetSortedCount(), 4u);
    const u16 order[4] = {1, 0, 2, 3};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(z.GetSortedGems()[i], order[i]) << i;
    struct SCase {
        f32 miss;
        u8 hits[4];
    };
    const SCase cases[] = {
        {0.0f, {1, 1, 1, 1}}, {0.3f, {1, 0, 1, 1}}, {0.5f, {0, 0, 1, 1}},
        {0.99f, {0, 0, 0, 1}}, {1.0f, {0, 0, 0, 0}}, {1.5f, {0, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        z.SetDecisions(c.miss);
        EXPECT_EQ(z.GetDecisionCount(), 7500u) << c.miss;
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(z.GetDecisions()[k], c.hits[k]) << c.miss << " gem " << k;
        EXPECT_EQ(std::count(z.GetDecisions(), z.GetDecisions() + 7500, u8(1)),
                  std::count(c.hits, c.hits + 4, u8(1)))
            << c.miss;
    }
}

TEST_F(PredictorTest, HalfOfAThousandGemsAreMissedAtAHalf) {
    std::mt19937 masks(7);
    for (u32 k = 0; k < 1000; ++k) chart->Append(Gem(0.5f + 0.37f * f32(k), u8(masks() % 64)));
    chart->SetHasSections(true);
    CZeruzevuraProfile profile(11);
    CZeruzevura z(0, SZeruzevuraShared());
    z.BuildProbabilities(profile, *chart);
    ASSERT_EQ(z.GetProbabilityCount(), 1000u);
    const f32* p = z.GetProbabilities();
    // The sorted list is in ascending order and keeps ties in chart order.
    for (u32 i = 1; i < 1000; ++i) {
        const u16 a = z.GetSortedGems()[i - 1], b = z.GetSortedGems()[i];
        ASSERT_TRUE(p[a] < p[b] || (p[a] == p[b] && a < b)) << i;
    }
    z.SetDecisions(0.5f);
    const u8* d = z.GetDecisions();
    EXPECT_EQ(std::count(d, d + 1000, u8(1)), 500);
    f32 highestMissed = -1.0f, lowestHit = 2.0f;
    for (u32 k = 0; k < 1000; ++k) {
        if (d[k])
            lowestHit = std::min(lowestHit, p[k]);
        else
            highestMissed = std::max(highestMissed, p[k]);
    }
    EXPECT_LE(highestMissed, lowestHit);
    z.SetDecisions(0.0f);
    EXPECT_EQ(std::count(z.GetDecisions(), z.GetDecisions() + 1000, u8(1)), 1000);
    EXPECT_EQ(std::count(z.GetDecisions() + 1000, z.GetDecisions() + 7500, u8(1)), 0);
}

TEST_F(PredictorTest, TheHitDeciderAnswersFromItsBytes) {
    std::vector<u8> d(7500, 0);
    d[0] = 1;
    d[7499] = 1;
    d[17] = 2;  // only 1 means hit
    EXPECT_TRUE(CZeruzevuraHitDecider::Hits(d.data(), 0));
    EXPECT_TRUE(CZeruzevuraHitDecider::Hits(d.data(), 7499));
    EXPECT_FALSE(CZeruzevuraHitDecider::Hits(d.data(), 17));
    EXPECT_FALSE(CZeruzevuraHitDecider::Hits(d.data(), 1));
    EXPECT_FALSE(CZeruzevuraHitDecider::Hits(d.data(), 7500));
    EXPECT_FALSE(CZeruzevuraHitDecider::Hits(nullptr, 0));
}

TEST_F(PredictorTest, TheGemWindowKeepsFifteenUpcomingGemsAndSixtyNotes) {
    for (u32 k = 0; k < 20; ++k) chart->Append(Gem(1.0f + f32(k), 1, 1, k == 0 ? 1.5f : -1.0f));
    CZeruzevuraGemWindow w;
    EXPECT_EQ(w.GetFirst(), -1);
    EXPECT_EQ(w.GetLast(), -1);
    w.Fill(*chart, 0.0f);
    EXPECT_EQ(w.GetFirst(), 0);
    EXPECT_EQ(w.GetLast(), 14);
    EXPECT_EQ(w.GetNoteCount(), 15u);
    // Gem 0 ends at 1.5: kept until 2.0, gone after it.
    w.Advance(2.0f);
    EXPECT_EQ(w.GetFirst(), 0);
    w.Advance(2.01f);
    EXPECT_EQ(w.GetFirst(), 1);
    EXPECT_EQ(w.GetLast(), 15);
    // Past gem 3's end plus half a second: gems 1 to 3 go, 16 to 18 come.
    w.Advance(4.6f);
    EXPECT_EQ(w.GetFirst(), 4);
    EXPECT_EQ(w.GetLast(), 18);
    // Removal comes before filling: the chart's last gem is taken in once
    // more and goes at the next advance.
    w.Advance(100.0f);
    EXPECT_EQ(w.GetFirst(), 19);
    EXPECT_EQ(w.GetLast(), 19);
    w.Advance(100.0f);
    EXPECT_EQ(w.GetGemCount(), 0u);
    EXPECT_EQ(w.GetNoteCount(), 0u);

    // Chords of six notes: ten fill the sixty notes.
    chart->Clear();
    for (u32 k = 0; k < 20; ++k) chart->Append(Gem(1.0f + f32(k), 63, 6));
    w.Fill(*chart, 0.0f);
    EXPECT_EQ(w.GetGemCount(), 10u);
    EXPECT_EQ(w.GetNoteCount(), 60u);
    w.Advance(1.51f);
    EXPECT_EQ(w.GetFirst(), 1);
    EXPECT_EQ(w.GetLast(), 10);
}

TEST_F(PredictorTest, TheIteratorGivesEveryGemTimeOnce) {
    for (f32 t : {0.5f, 0.75f, 2.0f}) chart->Append(Gem(t, 1));
    CZeruzevuraGemIterator it;
    it.Begin(*chart);
    std::vector<f32> seen;
    f32 t = 0.0f;
    while (it.Next(t)) seen.push_back(t);
    EXPECT_EQ(seen, (std::vector<f32>{0.5f, 0.75f, 2.0f}));
    EXPECT_FALSE(it.Next(t));
    it.Rewind();
    ASSERT_TRUE(it.Next(t));
    EXPECT_EQ(t, 0.5f);
}

TEST(ZeruzevuraTurnList, TurnsMoveOnAndRemovalsKeepTheCursor) {
    CZeruzevuraTurnList turns;
    u32 at = 99;
    EXPECT_FALSE(turns.AtCursor(at));
    for (u32 s : {4u, 1u, 7u, 2u}) EXPECT_TRUE(turns.Append(s));
    EXPECT_FALSE(turns.Append(7));
    ASSERT_TRUE(turns.AtCursor(at));
    EXPECT_EQ(at, 4u);
    turns.Advance();
    turns.Advance();  // cursor on 7
    turns.Remove(1);  // before the cursor: the cursor stays on 7
    ASSERT_TRUE(turns.AtCursor(at));
    EXPECT_EQ(at, 7u);
    turns.Remove(2);  // after it
    ASSERT_TRUE(turns.AtCursor(at));
    EXPECT_EQ(at, 7u);
    turns.Remove(7);  // at it, the last place: the cursor wraps to 0
    ASSERT_TRUE(turns.AtCursor(at));
    EXPECT_EQ(at, 4u);
    EXPECT_EQ(turns.GetCount(), 1u);
    turns.Remove(4);
    EXPECT_FALSE(turns.AtCursor(at));
    turns.Advance();
    EXPECT_EQ(turns.GetCursor(), 0u);
}

class ToleranceTest : public RulesTest {};

TEST_F(ToleranceTest, TheWindowsAreTheDifficultysAndMoveTheNoteWindow) {
    SChart chart;
    const u32 lanes[5] = {kGreen, kRed, kYellow, kBlue, kGreen};
    for (u32 i = 0; i < 5; ++i) chart.Add(Note(lanes[i], 1.0f + 0.5f * f32(i)));  // 1.0 to 3.0
    CGemStateTable gems[2];
    CChordStateTable chords[2];
    CGemStream stream(&gems[0], &gems[1], &chords[0], &chords[1], 7500, false);
    SZeruzevuraSong song = chart.Song();
    ASSERT_TRUE(stream.BuildAllChords(song.m_gems, -FLT_MAX, FLT_MAX, 0));
    const i32 slots[2] = {3, -1};
    stream.BeginSong(song.m_gems, 1, slots, false);
    CGuitarConfig& guitar = *GuitarConfig::Create();
    guitar.GemBeforeTolerance[kExpert] = 0.3f;
    guitar.GemAfterTolerance[kExpert] = 0.6f;
    CZeruzevuraToleranceUpdater t;
    t.SetDifficulty(kExpert);
    t.SetTime(1.6f);
    t.Refresh(stream);
    EXPECT_EQ(t.GetBefore(), 0.3f);
    EXPECT_EQ(t.GetAfter(), 0.6f);
    // Due: chords whose time lies within [now - after, now + before].
    const SChordList& due = *stream.GetNoteWindow(0)->m_pDue;
    auto listed = [&] { return std::vector<i32>(due.m_aiItems, due.m_aiItems + due.m_uCount); };
    EXPECT_EQ(listed(), (std::vector<i32>{0, 1}));
    t.SetTime(1.75f);
    t.Refresh(stream);
    EXPECT_EQ(listed(), (std::vector<i32>{1, 2}));
    TouchPlay::SetActive(true);
    t.Refresh(stream);
    EXPECT_EQ(t.GetBefore(), 0.2f);
    EXPECT_EQ(t.GetAfter(), 0.25f);
    TouchPlay::SetActive(false);
    // Another difficulty, its own windows.
    guitar.GemBeforeTolerance[1] = 0.05f;
    t.SetDifficulty(1);
    t.Refresh(stream);
    EXPECT_EQ(t.GetBefore(), 0.05f);
}

}  // namespace
