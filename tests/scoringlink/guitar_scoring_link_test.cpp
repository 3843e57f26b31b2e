// The judgement's records reach the score state: the context filled from a
// guitarist, scoring through the score sheet's binding, the streak hook and
// the players' statistics containers.
#include "game/rules/guitar/guitar_traits.h"
#include "game/rules/guitar_scoring_link.h"
#include "game/rules/scoring_gameponent.h"
#include "game/track/section_markers.h"
#include "tests/scoring/scoring_fixture.h"

namespace {

constexpr u32 kExpert = 4;

// An Expert gem on button (lane) 0-5: the block's ids pair up per column,
// the first row's first.
GemRecord Gem(u32 id, u32 lane, f32 time, f32 end = 0.0f, bool sustain = false) {
    GemRecord g;
    g.m_uId = id;
    const u32 type = GemTypes::kGuitarBase[kExpert] + lane % 3 * 2 + lane / 3;
    g.m_uFlags = type | (kExpert << 11) | (sustain ? GemRecord::kSustainBit : 0u);
    g.m_fTime = time;
    g.m_fEnd = end;
    return g;
}

// Three gems: a two-gem chord (lanes 0 and 2, the second held) and a single.
struct SJudgedFrame {
    GemRecord gems[3] = {Gem(0, 0, 1.0f), Gem(1, 2, 1.0f, 2.5f, true), Gem(2, 4, 3.0f)};
    const GemRecord* pointers[3] = {&gems[0], &gems[1], &gems[2]};
    SGemArray array{pointers, 3};
    SChordRecord pair;
    SChordRecord single;
    CGuitaristData guitarist;

    explicit SJudgedFrame(CPlayer* player) {
        pair.m_uFirst = 0;
        pair.m_auOffsets[0] = 1;
        single.m_uFirst = 2;
        guitarist.m_pGems = &array;
        guitarist.m_pPlayer = player;
        guitarist.m_iPlayerIndex = 0;
        guitarist.m_fJudgementTime = 1.02f;
        // The judgement's lists are full-size with only some entries valid.
        guitarist.hitCount = CGuitaristData::kListSize;
        guitarist.missCount = CGuitaristData::kListSize;
    }
    void HitPair() {
        CGuitarHitData& h = guitarist.hits[1];
        h.m_iChordIndex = 7;
        h.m_pChord = &pair;
        h.m_uNewHit = 1;
        h.m_uValid = 1;
        h.m_uSustainMode = CGuitarHitData::kSustainHolding;
    }
    void MissSingle() {
        CGuitarMissData& m = guitarist.misses[3];
        m.m_iChordIndex = 8;
        m.m_pChord = &single;
        m.m_uValid = 1;
        m.m_uCountsAsMiss = 1;
    }
};

class GuitarScoringLinkTest : public ScoringTest {
protected:
    void TearDown() override {
        GuitarScoringLink::Uninstall();
        ScoringTest::TearDown();
    }
};

TEST_F(GuitarScoringLinkTest, TheContextTakesTheValidHitsAndMissesWithTheirGems) {
    SJudgedFrame frame(player);
    frame.HitPair();
    frame.MissSingle();
    frame.guitarist.m_uMissed = 1;
    frame.guitarist.m_iLastChord = 7;
    CGuitarScoringContext out;
    CGuitaristJudgementTables tables;
    GuitarScoringLink::Fill(frame.guitarist, out, &tables);

    EXPECT_EQ(out.player, player);
    EXPECT_FLOAT_EQ(out.judgementTime, 1.02f);
    ASSERT_EQ(out.hitCount, 1u);
    const SScoringHit& hit = out.hits[0];
    EXPECT_EQ(hit.chordIndex, 7);
    EXPECT_EQ(hit.newHit, 1);
    EXPECT_EQ(hit.sustainMode, u32(CGuitarHitData::kSustainHolding));
    ASSERT_EQ(hit.chord.count, 2u);
    EXPECT_EQ(hit.chord.gems[0].lane, 0u);
    EXPECT_FALSE(hit.chord.gems[0].held);
    EXPECT_EQ(hit.chord.gems[1].lane, 2u);
    EXPECT_EQ(hit.chord.gems[1].id, 1);
    EXPECT_TRUE(hit.chord.gems[1].held);
    EXPECT_FLOAT_EQ(hit.chord.gems[1].endTime, 2.5f);
    ASSERT_EQ(out.missCount, 1u);
    EXPECT_EQ(out.misses[0].chordIndex, 8);
    EXPECT_EQ(out.misses[0].countsAsMiss, 1);
    ASSERT_EQ(out.misses[0].chord.count, 1u);
    EXPECT_EQ(out.misses[0].chord.gems[0].lane, 4u);
    EXPECT_EQ(out.missed, 1);
    EXPECT_EQ(out.lastChord, 7);
    EXPECT_EQ(out.gemCount, 3u);
    EXPECT_FLOAT_EQ(out.lastGemTime, 3.0f);
    EXPECT_EQ(out.lastGemDifficulty, kExpert);
    EXPECT_EQ(out.tables, &tables);

    // The next frame takes only what that frame judged.
    frame.guitarist.hits[1].m_uValid = 0;
    frame.guitarist.misses[3].m_uValid = 0;
    frame.guitarist.m_uMissed = 0;
    GuitarScoringLink::Fill(frame.guitarist, out, &tables);
    EXPECT_EQ(out.hitCount, 0u);
    EXPECT_EQ(out.missCount, 0u);
    EXPECT_EQ(out.missed, 0);
}

// A rule bound the way the score sheet binds it (to the player's binding)
// scores the guitarist's hit as one bound to a hand-made context does.
TEST_F(GuitarScoringLinkTest, ARuleBoundToTheSheetsBindingScoresTheGuitaristsHits) {
    SJudgedFrame frame(player);
    frame.HitPair();
    frame.guitarist.hits[1].m_uSustainMode = CGuitarHitData::kSustainNone;
    frame.gems[1].m_uFlags &= ~GemRecord::kSustainBit;

    CScoringGameponentData sheet;
    CScoringBinding binding;
    binding.m_pGuitarist = &frame.guitarist;
    binding.m_pSheet = &sheet;
    binding.m_iPlayerSlot = 0;
    binding.m_iRoleIndex = 0;
    binding.m_context.player = player;
    binding.m_context.roleIndex = 0;
    CNoteScoreCalculator viaBinding;
    viaBinding.Bind(&binding, 0);
    ASSERT_EQ(viaBinding.m_bind.m_pContext, &binding.m_context);
    ASSERT_EQ(viaBinding.m_bind.m_pScoring, &sheet);
    ASSERT_EQ(viaBinding.m_bind.m_pState, state);

    BeginSong();
    binding.RefreshContext();
    viaBinding.Update(0.016f);
    const i32 scored = state->Record().GetScore();
    EXPECT_GT(scored, 0);

    // The same chord through a hand-made context adds the same points.
    Hit(Chord(2, 1.0f), 7);
    context.judgementTime = 1.02f;
    auto direct = Bound<CNoteScoreCalculator>();
    direct->Update(0.016f);
    EXPECT_EQ(state->Record().GetScore(), 2 * scored);
}

TEST_F(GuitarScoringLinkTest, TheStreakHookReachesThePlayersScoreState) {
    EXPECT_EQ(IGuitarScoreStateHook::Get(), nullptr);
    GuitarScoringLink::Install();
    IGuitarScoreStateHook* hook = IGuitarScoreStateHook::Get();
    ASSERT_NE(hook, nullptr);
    BeginSong();
    for (int i = 0; i < 5; ++i) state->IncrementStreak();
    ASSERT_EQ(state->GetStreak(), 5u);
    hook->OnStreakDropped(player);
    EXPECT_EQ(state->GetStreak(), 0u);
    const u32 broken = state->m_uBrokenInPlay;
    hook->OnStreakBrokenInPlay(player);
    EXPECT_EQ(state->m_uBrokenInPlay, broken + 1);
    // A player without statistics is left alone.
    CPlayer stranger(false);
    hook->OnStreakDropped(&stranger);
    GuitarScoringLink::Uninstall();
    EXPECT_EQ(IGuitarScoreStateHook::Get(), nullptr);
}

TEST_F(GuitarScoringLinkTest, EveryNewPlayerCarriesOneStatisticsContainerWhileInstalled) {
    GuitarScoringLink::Install();
    {
        CPlayer p(false);
        CPlayerStatistics* stats = CPlayerStatistics::Of(&p);
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(stats->GetPlayer(), &p);
        EXPECT_NE(stats->GetGuitarStatistics(), nullptr);
        // The player's session calls reach the container.
        p.Update(0.016f);
        EXPECT_EQ(p.GetPerformance()->m_uUpdates, 1u);
    }
    GuitarScoringLink::Uninstall();
    CPlayer plain(false);
    EXPECT_EQ(CPlayerStatistics::Of(&plain), nullptr);
    EXPECT_NE(plain.GetPerformance(), nullptr);
}

TEST_F(GuitarScoringLinkTest, TheStatisticsAnswersComeFromTheContainer) {
    CPlayer stranger(false);  // made before the containers: it has none
    GuitarScoringLink::Install();
    ASSERT_NE(IRoleStatistics::Get(), nullptr);
    ASSERT_NE(IScoringSources::Get(), nullptr);
    BeginSong();
    state->AddScore(1234);
    for (int i = 0; i < 3; ++i) state->IncrementStreak();

    SRoleStatistics role;
    ASSERT_TRUE(IRoleStatistics::Get()->Get(*player, kRoleGuitar, role));
    EXPECT_EQ(role.score, state->Record().GetScore());
    EXPECT_EQ(role.streak, 3);
    SRoleStatistics none;
    EXPECT_FALSE(IRoleStatistics::Get()->Get(*player, 99, none));
    EXPECT_FALSE(IRoleStatistics::Get()->Get(stranger, kRoleGuitar, none));

    SGuitarStatisticsView view;
    ASSERT_TRUE(IScoringSources::Get()->GetGuitarStatistics(*player, view));
    EXPECT_EQ(i32(view.m_uScore), state->Record().GetScore());
    EXPECT_EQ(view.m_uMultiplier, state->GetMultiplier());
    EXPECT_EQ(view.m_bLive, state->IsActive());

    // No last gem is known until a judged frame showed the song's gems.
    CGameponentDataTrack track;
    f32 end = 0.0f;
    EXPECT_FALSE(IScoringSources::Get()->GetLastPlayableGemEnd(track, end));
    SJudgedFrame frame(player);
    CGuitarScoringContext out;
    GuitarScoringLink::Fill(frame.guitarist, out, nullptr);
    ASSERT_TRUE(IScoringSources::Get()->GetLastPlayableGemEnd(track, end));
    EXPECT_FLOAT_EQ(end, 3.0f);
}

}  // namespace
