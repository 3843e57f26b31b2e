/*
 * Runs a guitar player's score state through streaks, breaks, resets and modifiers, and checks
 * both the resulting numbers and the events posted on the way. Notes go in through
 * IncrementStreak, or through a posted event, and results are read back from the state and its
 * record. A CPostRecorder hears just what is posted during its lifetime, so where a test builds it
 * decides what the counts cover. SetUp rewrites the streak configuration for each test; other
 * globals changed here are put back by the test that changes them.
 */
#include "core/log/log.h"
#include "scoring_fixture.h"

namespace {

using ScoreState = ScoringTest;

const std::vector<std::string> kMultiplierEvents = {"EVENT_STATS_MULTIPLIER_INCREASED", "EVENT_STATS_MULTIPLIER_DECREASED",
                                                     "EVENT_STATS_MULTIPLIER_RESET",
                                                     "EVENT_GUITAR_STREAK_SIGNIFICANT_DROPPED",
                                                     "EVENT_GUITAR_STREAK_DROPPED"};

// The multiplier is 1 + streak / 10, held at 4: nine notes leave it at 1, the tenth makes it 2,
// and the fortieth changes nothing.
TEST_F(ScoreState, TheMultiplierStepsEveryTenNotesAndStopsAtTheMaximum) {
    CPostRecorder log(kMultiplierEvents);
    BeginSong();
    const struct {
        u32 notes;
        u32 multiplier;
    } steps[] = {{9, 1}, {10, 2}, {19, 2}, {20, 3}, {30, 4}, {40, 4}};
    u32 done = 0;
    for (const auto& s : steps) {
        for (; done < s.notes; ++done) state->IncrementStreak();
        EXPECT_EQ(state->GetMultiplier(), s.multiplier) << s.notes;
        EXPECT_EQ(state->GetStreak(), s.notes);
    }
    // One post for each step, 1 to 2, 2 to 3 and 3 to 4. The payload names the player by pointer
    // and leaves the index at -1.
    const auto increases = log.Named("EVENT_STATS_MULTIPLIER_INCREASED");
    ASSERT_EQ(increases.size(), 3u);
    EXPECT_EQ(increases[0].oldMultiplier, 1);
    EXPECT_EQ(increases[0].newMultiplier, 2);
    EXPECT_EQ(increases[2].newMultiplier, 4);
    EXPECT_EQ(increases[0].player, player);
    EXPECT_EQ(increases[0].index, -1);
    EXPECT_EQ(state->Record().GetHighestStreak(), 40u);
    EXPECT_EQ(state->GetBestStreakDifficulty(), 4);
}

// The bonus adds to the configured maximum, 4 + 2 = 6, so sixty notes stop at 6 and not at 1 + 60
// / 10 = 7. Clearing it posts a decrease at once but leaves the stored multiplier alone; the next
// note lowers that and posts the same decrease again.
TEST_F(ScoreState, ABonusRaisesTheCapAndItsRemovalBringsTheMultiplierBack) {
    CPostRecorder log(kMultiplierEvents);
    BeginSong();
    state->SetMaxMultiplierBonus(2);
    for (u32 i = 0; i < 60; ++i) state->IncrementStreak();
    EXPECT_EQ(state->GetMultiplier(), 6u);
    EXPECT_TRUE(log.Named("EVENT_STATS_MULTIPLIER_DECREASED").empty());

    state->ClearMaxMultiplierBonus();
    auto decreased = log.Named("EVENT_STATS_MULTIPLIER_DECREASED");
    ASSERT_EQ(decreased.size(), 1u);
    EXPECT_EQ(decreased[0].oldMultiplier, 6);
    EXPECT_EQ(decreased[0].newMultiplier, 4);
    EXPECT_EQ(state->GetMultiplier(), 6u) << "the cap takes hold at the next note";

    log.Clear();
    state->IncrementStreak();
    EXPECT_EQ(state->GetMultiplier(), 4u);
    decreased = log.Named("EVENT_STATS_MULTIPLIER_DECREASED");
    ASSERT_EQ(decreased.size(), 1u);
    EXPECT_EQ(decreased[0].oldMultiplier, 6);
    EXPECT_EQ(decreased[0].newMultiplier, 4);
}

// Posting depends on the current game type together with the set list kind last assigned: type
// index 0 posts for kind 1 and stays silent for 0 and 2.
TEST_F(ScoreState, MultiplierEventsInEachGameTypeAndSetListKind) {
    CGameType_ViredArozaz concert;
    concert.SetTypeIndex(0);
    CGameType_QBTV channel;
    channel.SetTypeIndex(1);
    const struct {
        CGameType_Base* type;
        u32 setlistKind;
        bool posted;
    } cases[] = {{nullptr, 2, true}, {&concert, 0, false}, {&concert, 2, false},
                 {&concert, 1, true}, {&channel, 0, true},  {&channel, 2, true}};
    for (const auto& c : cases) {
        CEventDataSetlistInfo info;
        info.m_uState = c.setlistKind;
        Post("EVENT_SETLIST_ASSIGNED", &info);
        CurrentGameType = c.type;
        // Built once the set list and game type are in place, so it hears just the three calls
        // below. The last of them returns the modifier to 1, which the next row relies on.
        CPostRecorder log(kMultiplierEvents);
        state->SetMultiplier(3);
        state->SetMultiplierMultiplier(2.0f);
        state->ResetMultiplierMultiplier();
        EXPECT_EQ(log.posts.size(), c.posted ? 3u : 0u) << (c.type ? c.type->GetTypeIndex() : -1) << " " << c.setlistKind;
        if (c.posted && log.posts.size() == 3) {
            EXPECT_EQ(log.posts[1].oldModifier, 1.0f);
            EXPECT_EQ(log.posts[1].newModifier, 2.0f);
            EXPECT_EQ(log.posts[2].name, "EVENT_STATS_MULTIPLIER_RESET");
            EXPECT_EQ(log.posts[2].oldModifier, 2.0f);
            EXPECT_EQ(log.posts[2].newModifier, 1.0f);
        }
    }
    // The pointer aims at locals of this test, so it is cleared before they go out of scope.
    CurrentGameType = nullptr;
}

// With 25 notes the multiplier is 1 + 25 / 10 = 3, and the significant drop is posted if the shake
// amount for that level is not zero. Five notes stay at multiplier 1 and report none, even with
// shake 1.
TEST_F(ScoreState, AStreakBreakClosesTheStreakAndReportsTheDropLevel) {
    CHUDCommonConfig& hud = *HUDCommonConfig::Create();
    const struct {
        u32 notes;       // streak before the break (multiplier = 1 + notes / 10)
        f32 shake3;      // "HighwayShakeAmountMul3"
        u32 dropLevel;   // 0: no significant-drop event
        f32 average;     // multiplier average after the break (a telemetry record starts at 1)
    } cases[] = {{5, 1.0f, 0, 1.0f}, {25, 0.0f, 0, 3.0f}, {25, 0.5f, 3, 3.0f}};
    for (const auto& c : cases) {
        hud.settings.HighwayShakeAmountMul3 = c.shake3;
        stats->Reset();
        BeginSong();
        for (u32 i = 0; i < c.notes; ++i) state->IncrementStreak();
        CPostRecorder log(kMultiplierEvents);
        state->OnStreakDropped();
        EXPECT_EQ(state->GetStreak(), 0u);
        EXPECT_EQ(state->GetMultiplier(), 1u);
        EXPECT_EQ(state->Record().GetAverageStreak(), f32(c.notes));
        EXPECT_EQ(state->Record().GetAverageMultiplier(), c.average) << c.notes;
        const auto drops = log.Named("EVENT_GUITAR_STREAK_SIGNIFICANT_DROPPED");
        ASSERT_EQ(drops.size(), c.dropLevel ? 1u : 0u) << c.notes << " " << c.shake3;
        if (c.dropLevel) {
            // In this event streak carries the drop level, not the 25 notes lost.
            EXPECT_EQ(drops[0].streak, c.dropLevel);
        }
        const auto reset = log.Named("EVENT_STATS_MULTIPLIER_RESET");
        ASSERT_EQ(reset.size(), 1u);
        EXPECT_EQ(reset[0].newMultiplier, 1);
        EXPECT_EQ(log.Named("EVENT_GUITAR_STREAK_DROPPED").size(), 1u) << "the song-level break posts its own";
        EndSong();
    }
    // SetUp does not touch the HUD configuration, so the value is put back here.
    hud.settings.HighwayShakeAmountMul3 = 0.0f;
}

// The bonus is set before the song and still counts in it: the cap is 4 + 4 = 8 and sixty notes
// reach 7. The two drop events fill streak differently, one with the level, the other with the
// multiplier.
TEST_F(ScoreState, AMissAtTheTopMultiplierReportsLevelFour) {
    state->SetMaxMultiplierBonus(4);
    BeginSong();
    for (u32 i = 0; i < 60; ++i) state->IncrementStreak();
    ASSERT_EQ(state->GetMultiplier(), 7u);
    CPostRecorder log(kMultiplierEvents);
    state->OnStreakDropped();
    const auto drops = log.Named("EVENT_GUITAR_STREAK_SIGNIFICANT_DROPPED");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].streak, 4u);
    const auto dropped = log.Named("EVENT_GUITAR_STREAK_DROPPED");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].streak, 7u) << "the effective multiplier before the break";
    EXPECT_EQ(dropped[0].guitarIndex, -1);
}

// A break while frozen adds the 25 notes to the streak average and stops there, without ending the
// streak or posting any of the recorded events.
TEST_F(ScoreState, AFrozenMultiplierOnlyUpdatesTheStreakAverage) {
    BeginSong();
    for (u32 i = 0; i < 25; ++i) state->IncrementStreak();
    state->SetMultiplierFrozen(true);
    CPostRecorder log(kMultiplierEvents);
    state->OnStreakDropped();
    EXPECT_TRUE(log.posts.empty());
    EXPECT_EQ(state->GetStreak(), 25u);
    EXPECT_EQ(state->GetMultiplier(), 3u);
    EXPECT_EQ(state->Record().GetAverageStreak(), 25.0f);
}

// The step is decided from the stored streak after the limit is applied. The eleventh note leaves
// it at 10, again divisible by ten, so the multiplier rises a second time.
TEST_F(ScoreState, TheStreakStopsAtItsMaximumWhileTheMultiplierStillSteps) {
    StreakConfig::Create()->MaxStreakValue = 10;
    BeginSong();
    for (u32 i = 0; i < 10; ++i) state->IncrementStreak();
    EXPECT_EQ(state->GetMultiplier(), 2u);
    state->IncrementStreak();
    EXPECT_EQ(state->GetStreak(), 10u);
    EXPECT_EQ(state->GetMultiplier(), 3u) << "the stored streak is still a multiple of ten";
}

// The effective multiplier drops its fraction: 3 * 1.5 = 4.5 gives 4. Fifty points make a base of
// 50 * 4 = 200 and a score of 200 * 1.25 = 250; minus ten points take off 10 * 4 * 1.25 = 50.
TEST_F(ScoreState, AddScoreAppliesTheEffectiveAndTheScoreMultiplier) {
    BeginSong();
    state->SetMultiplier(3);
    state->SetMultiplierMultiplier(1.5f);  // effective 4
    // The order is notes per level, maximum, score multiplier, fourth value; SGuitarModifierRecord
    // starts with the score multiplier instead.
    state->SetMultiplierParams(10, 4, 1.25f, 0);
    state->AddScore(50);
    EXPECT_EQ(state->GetEffectiveMultiplier(), 4u);
    EXPECT_EQ(state->Record().GetScore(), 250);
    EXPECT_EQ(state->Record().GetBaseScore(), 200);
    state->AddScore(-10);
    EXPECT_EQ(state->Record().GetScore(), 200);
}

TEST_F(ScoreState, NotesPerLevelOfZeroFromDataIsHeldToOne) {
    StreakConfig::Create()->StreakPerMultiplierLevel = 0;
    // Built after the configuration changes, because SetUp made the fixture's own state with 10
    // notes per level. It is outside the statistics container, so the test attaches and detaches
    // it by hand.
    CGuitarScoreState fresh(player);
    EXPECT_EQ(fresh.GetNotesPerLevel(), 1u);
    EXPECT_EQ(fresh.GetStreakProgress(), 0.0f);
    fresh.Attach("song");
    fresh.IncrementStreak();
    EXPECT_EQ(fresh.GetMultiplier(), 2u);
    fresh.SetMultiplierParams(0, 4, 1.0f, 0);
    EXPECT_EQ(fresh.GetNotesPerLevel(), 1u) << "modifiers that send 0";
    EXPECT_EQ(SStreakConfigPair().notesPerLevel, 1u);
    fresh.Detach();
}

u32 g_refusals = 0;
void CountRefusal(const char* tag, const char* text) {
    if (std::string(tag) == "Score" && std::string(text).find("notes per multiplier level") != std::string::npos)
        ++g_refusals;
}

TEST_F(ScoreState, RefusedNotesPerLevelAreLoggedOnce) {
    // Every source that sends 0 is held to 1, but only the first is logged
    // (a frame-rate log line per player would flood the channel).
    Log::CFunctionSink sink(&CountRefusal);
    ASSERT_TRUE(Log::SetChannelSink(1, sink.Sink()));
    g_refusals = 0;
    StreakConfig::Create()->StreakPerMultiplierLevel = 0;
    // The constructor, the three calls and SStreakConfigPair make five refusals, of which at most
    // one may reach the sink.
    CGuitarScoreState fresh(player);
    for (u32 i = 0; i < 3; ++i) fresh.SetMultiplierParams(0, 4, 1.0f, 0);
    EXPECT_EQ(SStreakConfigPair().notesPerLevel, 1u);
    // The sink is a local, so the channel must let go of it before the test ends.
    Log::ClearChannelSink(1);
    EXPECT_EQ(fresh.GetNotesPerLevel(), 1u);
    // Alone in its process (as the test runner runs it) this is the first
    // refusal; after another test's it is none.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1)
        EXPECT_EQ(g_refusals, 1u);
    else
        EXPECT_LE(g_refusals, 1u);
}

// Hands out one fixed record with 0 notes per level while active; otherwise it returns false and
// leaves the output untouched.
class CZeroModifiers : public IGuitarModifierSource {
public:
    bool active = true;
    bool GetCurrentRecord(const CPlayer*, SGuitarModifierRecord& out) override {
        if (!active) return false;
        out = {2.0f, 6, 0, 7};
        return true;
    }
};

// UpdateHighestMultiplier runs after each change of the source so that the state takes up the new
// rules. The record's maximum replaces the configured 4 and is not added to it.
TEST_F(ScoreState, ModifiersReplaceTheMultiplierRulesWhileActive) {
    CZeroModifiers modifiers;
    IGuitarModifierSource::Install(&modifiers);
    BeginSong();
    state->UpdateHighestMultiplier();
    const SGuitarModifierRecord r = state->GetMultiplierParams();
    EXPECT_EQ(r.scoreMultiplier, 2.0f);
    EXPECT_EQ(r.maxMultiplier, 6u);
    EXPECT_EQ(r.notesPerLevel, 1u) << "a 0 from the cloud is held to 1";
    EXPECT_EQ(r.fourth, 7u);
    EXPECT_EQ(state->GetEffectiveMaximum(), 6u);
    modifiers.active = false;
    state->UpdateHighestMultiplier();
    EXPECT_EQ(state->GetMultiplierParams().notesPerLevel, 10u);
    EXPECT_EQ(state->GetMultiplierParams().scoreMultiplier, 1.0f);
    // The source is a local and TearDown does not uninstall it, so it has to be taken out here.
    IGuitarModifierSource::Install(nullptr);
}

// The percentage is hit / (hit + missed) without its fraction, so 1 of 3 gives 33; an empty record
// gives 0 instead of dividing by zero.
TEST_F(ScoreState, HitPercentageOfNoNotesIsZero) {
    const struct {
        u32 hit, missed, percent;
    } cases[] = {{0, 0, 0}, {3, 1, 75}, {1, 2, 33}, {5, 0, 100}};
    for (const auto& c : cases) {
        state->Record().SetNotesHit(c.hit);
        state->Record().SetNotesMissed(c.missed);
        EXPECT_EQ(state->GetNotesHitPercentage(), c.percent) << c.hit << "/" << c.missed;
    }
}

// The bomb arrives as an event and is matched by player index, so index 1 leaves slot 0 unchanged.
// For index 0, 100 points at multiplier 1 give base 100, doubled by the score multiplier to 200.
TEST_F(ScoreState, SmartBombAddsScoreStreakAndNotesForThisPlayerOnly) {
    BeginSong();
    state->SetMultiplierParams(10, 4, 2.0f, 0);
    CEventDataSmartBomb other;
    other.m_iPlayerIndex = 1;
    other.m_uScore = 100;
    other.m_uGemsInRange = 3;
    Post("EVENT_SMART_BOMB_FIRED", &other);
    EXPECT_EQ(state->Record().GetScore(), 0);
    CEventDataSmartBomb bomb = other;
    bomb.m_iPlayerIndex = 0;
    Post("EVENT_SMART_BOMB_FIRED", &bomb);
    EXPECT_EQ(state->Record().GetScore(), 200);
    EXPECT_EQ(state->Record().GetBaseScore(), 100);
    EXPECT_EQ(state->GetStreak(), 3u);
    EXPECT_EQ(state->Record().GetNotesHit(), 3u);
}

TEST_F(ScoreState, ResetAndInGameReset) {
    BeginSong();
    for (u32 i = 0; i < 25; ++i) state->IncrementStreak();
    state->AddScore(100);
    state->m_uBankedStreak = 9;
    // Comes after AddScore, which therefore counts 100 * 3 = 300; set earlier, the modifier would
    // have made it 600.
    state->SetMultiplierMultiplier(2.0f);
    stats->InGameReset();
    EXPECT_EQ(state->GetStreak(), 0u);
    EXPECT_EQ(state->GetMultiplier(), 1u);
    EXPECT_EQ(state->GetMultiplierMultiplier(), 1.0f);
    EXPECT_EQ(state->m_uBankedStreak, 0u);
    EXPECT_EQ(state->Record().GetScore(), 300) << "the in-game reset keeps the score";
    stats->Reset();
    EXPECT_EQ(state->Record().GetScore(), 0);
    EXPECT_EQ(state->Record().GetHighestStreak(), 0u);
    EXPECT_EQ(state->GetBestStreakDifficulty(), -1);
}

}  // namespace

namespace {

// A command created by type name, with no data loaded, must add 0: the cap stays 4 + 0 = 4, where
// sixty notes would otherwise reach 7.
TEST_F(ScoringTest, AMaxMultiplierModifierLeftOutOfDataAddsNothing) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CTransitionCommand_SetMaxMultiplierLinearModifier"));
    auto* command = dynamic_cast<CTransitionCommand_SetMaxMultiplierLinearModifier*>(made.get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->m_uMaxMultiplierLinearModifier, 0u) << "the neutral addend";
    BeginSong();
    state->SetMaxMultiplierBonus(command->m_uMaxMultiplierLinearModifier);
    for (u32 i = 0; i < 60; ++i) state->IncrementStreak();
    EXPECT_EQ(state->GetMultiplier(), 4u) << "the configured maximum stands";
}

}  // namespace
