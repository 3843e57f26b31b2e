/*
 * Runs the scoring rules one at a time, or in small chains, over frames filled by hand, and checks
 * what they leave behind. A test starts a song, binds a rule, puts hits or misses into the shared
 * context, calls Update and then reads the player's record, the score sheet's entry or the posted
 * events. The context keeps its contents until ClearFrame, so a hit or a missed flag left in it is
 * seen again by the next Update. The record adds up over updates, so tests that loop over rows
 * reset it for each row. Where rules run together, the streak increaser goes first, because the
 * others read the streak and the multiplier it leaves.
 */
#include "scoring_fixture.h"

#include <climits>
#include <type_traits>

namespace {

using ScoreRulesTest = ScoringTest;

// Records what the held-note rules write back to the judgement tables.
class CTables : public IJudgementTables {
public:
    // Chord indices in call order with repeats kept, so a chord marked once per gem shows up once
    // per gem.
    std::vector<i32> done;
    // Gem and bit share one number, gem * 100 + bit: gem 2 with bit 5 is stored as 205. The two
    // stay apart as long as the bit is below 100.
    std::vector<std::pair<i32, u32>> bits;
    // What FindChord answers from; a chord's place in this vector is its chord index.
    std::vector<SScoringChord> chords;
    void SetHeldChordDone(i32 chord) override { done.push_back(chord); }
    void SetGemStateBit(i32 chord, u32 gem, u32 bit) override { bits.push_back({chord, gem * 100 + bit}); }
    // The sign is tested before the cast, since -1 as a u32 would be a huge index. On failure out
    // is left as the caller had it. The two middle arguments play no part here.
    bool FindChord(i32 chord, u32, u32, SScoringChord& out) override {
        if (chord < 0 || u32(chord) >= chords.size()) return false;
        out = chords[u32(chord)];
        return true;
    }
};

// A gem is worth 50 and a near enough hit adds half as much again, giving 75. Without touch play a
// second-lane gem counts twice, so two gems with one of them in the second lane pay 3 * 50 = 150;
// with touch play they pay the plain 2 * 50 = 100.
TEST_F(ScoreRulesTest, ChordScoresWithAndWithoutThePerfectBonus) {
    BeginSong();
    auto rule = Bound<CNoteScoreCalculator>();
    const struct {
        f32 error;      // gem time minus judgement time
        u32 gems;
        bool secondLane;
        bool touch;
        i32 points;     // before the multiplier
    } cases[] = {
        {0.2f, 1, false, false, 50},   {0.01f, 1, false, false, 75}, {-0.01f, 1, false, false, 75},
        {0.05f, 1, false, false, 50},  // an error equal to the tolerance gets no bonus
        {0.2f, 3, false, false, 150},  {0.2f, 2, true, false, 150},  {0.2f, 2, true, true, 100},
    };
    for (const auto& c : cases) {
        // Without the reset a row would read its own points on top of those of the rows before it.
        stats->Reset();
        TouchPlay::SetActive(c.touch);
        // A multiplier other than 1 makes the test notice if it is left out or applied twice: one
        // plain gem must give 100, not 50 or 200.
        state->SetMultiplier(2);
        context.ClearFrame();
        context.judgementTime = 10.0f;
        SScoringChord chord = Chord(c.gems, 10.0f + c.error);
        chord.gems[0].secondLane = c.secondLane;
        Hit(chord);
        rule->Update(0.016f);
        EXPECT_EQ(state->Record().GetScore(), 2 * c.points) << c.error << " " << c.gems << " " << c.touch;
        // The rule has to write the sheet's entry in the same Update as the record, with the
        // multiplier already in it.
        EXPECT_EQ(Entry(CScoreData::kScore), u32(2 * c.points));
    }
}

// A damaged score file's note score or perfect-hit share: the chord's
// points stop at i32's top rather than wrapping negative.
TEST_F(ScoreRulesTest, ChordPointsPastI32StopAtItsTop) {
    BeginSong();
    auto rule = Bound<CNoteScoreCalculator>();
    // Each row passes 2147483647 in another way: two gems of 2000000000 make 4000000000, one gem
    // is too large for an i32 by itself, a huge perfect share blows up a score of 50, and
    // 1500000000 with half as much again makes 2250000000.
    const struct {
        u32 single;
        f32 perfect;
        u32 gems;
    } cases[] = {{2000000000u, 0.0f, 2}, {4000000000u, 0.0f, 1}, {50, 1e10f, 1}, {1500000000u, 0.5f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.single << " " << c.perfect << " " << c.gems);
        stats->Reset();
        // The configuration is changed after the rule was bound, so these rows also depend on the
        // rule reading it when it scores and not keeping a copy from its binding.
        ScoreConfig::Create()->SingleNoteScore = c.single;
        ScoreConfig::Create()->PerfectHitPercentage = c.perfect;
        context.ClearFrame();
        context.judgementTime = 10.0f;
        // The gem time equals the judgement time, so the perfect share applies; the last two rows
        // would stay in range without it.
        Hit(Chord(c.gems, 10.0f));
        rule->Update(0.016f);
        EXPECT_EQ(state->Record().GetScore(), INT32_MAX);
    }
}

// The two hits fail for different reasons: the first is given as not new, the second is new but
// has its valid mark taken away afterwards. Both are 4 seconds from their gem, so either would
// show as 50 points if it slipped through.
TEST_F(ScoreRulesTest, OnlyNewValidHitsScore) {
    BeginSong();
    auto rule = Bound<CNoteScoreCalculator>();
    context.judgementTime = 1.0f;
    Hit(Chord(1, 5.0f), 0, 0, false);
    Hit(Chord(1, 5.0f));
    context.hits[1].valid = 0;
    rule->Update(0.016f);
    EXPECT_EQ(state->Record().GetScore(), 0);
}

TEST_F(ScoreRulesTest, StreakIncreaseRunsBeforeTheNoteScore) {
    // The increaser stands before the calculator, so the tenth note already
    // scores at multiplier 2.
    BeginSong();
    auto increaser = Bound<CStreakIncreaser>();
    auto calculator = Bound<CNoteScoreCalculator>();
    // The gems lie a full second from the judgement time, which keeps the perfect bonus out of the
    // sum.
    context.judgementTime = 0.0f;
    for (u32 i = 0; i < 10; ++i) {
        context.ClearFrame();
        Hit(Chord(1, 1.0f), i32(i));
        // The order of these two calls is what is tested. The other way round, the tenth note
        // would still score at multiplier 1 and the total would be 500 instead of 550.
        increaser->Update(0.016f);
        calculator->Update(0.016f);
    }
    EXPECT_EQ(state->Record().GetScore(), 9 * 50 + 2 * 50);
}

TEST_F(ScoreRulesTest, HeldSegmentsAreRepaidForEveryHeldGemOfTheChord) {
    BeginSong();
    CTables tables;
    context.tables = &tables;
    // A due count of 0 makes the held rule empty its list on Update, so a test that follows a
    // sustain over frames has to keep it above 0.
    context.dueCount = 1;
    auto held = Bound<CHeldScoreCalculator>();
    const SScoringChord chord = Chord(3, 0.0f, true, 4.0f);
    // The third argument is the state of the sustain: 1 while it is held, 2 when it is released
    // early, 3 when it is completed. The last one marks the hit as new, which is what puts the
    // chord on the held list.
    Hit(chord, 7, 1, true);
    context.judgementTime = 0.0f;
    held->Update(0.016f);
    ASSERT_EQ(held->m_uHeldCount, 1u);
    // Only the steps to 1.0 and 2.0 complete a segment; the half steps must pay nothing while the
    // chord is held. Two segments of 10 points for each of three gems make 60.
    for (f32 t : {0.5f, 1.0f, 1.5f, 2.0f, 2.5f}) {
        context.ClearFrame();
        context.judgementTime = t;
        // The same chord is offered again but no longer as new, and the list stays at one entry.
        Hit(chord, 7, 1, false);
        held->Update(0.016f);
    }
    EXPECT_EQ(state->Record().GetScore(), 3 * 2 * 10);

    // Released early at 2.5 segments after two counted: half a segment,
    // and the running total pays it again for each later held gem.
    context.ClearFrame();
    context.judgementTime = 2.5f;
    // State 2 pays the part segment that was not counted yet, half of 10 points, and takes the
    // chord off the list.
    Hit(chord, 7, 2, false);
    held->Update(0.016f);
    EXPECT_EQ(state->Record().GetScore(), 60 + 5 + 5 + 5);
    EXPECT_EQ(held->m_uHeldCount, 0u);
}

// The sustain is three segments long, 30 points in all. At 1.2 one segment is whole and pays 10;
// completion at 3.0 pays the remaining 20, so nothing is paid twice.
TEST_F(ScoreRulesTest, ACompletedSustainPaysTheRestAndMarksTheChordDone) {
    BeginSong();
    CTables tables;
    context.tables = &tables;
    context.dueCount = 1;
    auto held = Bound<CHeldScoreCalculator>();
    const SScoringChord chord = Chord(1, 0.0f, true, 3.0f);
    Hit(chord, 2, 1, true);
    held->Update(0.016f);
    context.ClearFrame();
    context.judgementTime = 1.2f;
    Hit(chord, 2, 1, false);
    held->Update(0.016f);
    EXPECT_EQ(state->Record().GetScore(), 10);
    context.ClearFrame();
    context.judgementTime = 3.0f;
    Hit(chord, 2, 3, false);
    held->Update(0.016f);
    EXPECT_EQ(state->Record().GetScore(), 30);
    // The judgement tables hear of the chord once, because it has one gem.
    EXPECT_EQ(tables.done, std::vector<i32>{2});
}

// An endless sustain or a tiny segment length counts more segments than an
// i32 holds; the held points, and the score they add to, stop at i32's top
// instead of wrapping negative.
TEST_F(ScoreRulesTest, HeldPointsPastI32StopAtItsTop) {
    // At 10 points a segment, a length of 1e9 already makes 1e10 points, and 3.0 over 1e-30 makes
    // about 3e30 segments. The rows lead this excess through each way of paying: the whole sustain
    // at once, still held, released early and completed.
    const struct {
        f32 length, segment;
        u32 sustainMode;  // 0 for the whole sustain at its first hit
        f32 judged;       // when the held rule last looks
    } cases[] = {
        {1e9f, 1.0f, 0, 0.0f},   {3.0f, 1e-30f, 0, 0.0f}, {3.0f, 1e-30f, 1, 1.0f},
        {3.0f, 1e-30f, 2, 1.0f}, {3.0f, 1e-30f, 3, 3.0f}, {1e9f, 0.25f, 3, 1e9f},
    };
    BeginSong();
    CTables tables;
    context.tables = &tables;
    context.dueCount = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.segment << " " << c.sustainMode);
        stats->Reset();
        ScoreConfig::Create()->HeldNoteSegmentLength = c.segment;
        const SScoringChord chord = Chord(1, 0.0f, true, c.length);
        context.ClearFrame();
        context.judgementTime = 0.0f;
        // Mode 0 only picks the rule under test and is no sustain state, so the hit is then given
        // as held.
        Hit(chord, 0, c.sustainMode ? c.sustainMode : 1, true);
        if (c.sustainMode == 0) {
            Bound<CZeruzevuraHeldScoreCalculator>()->Update(0.016f);
        } else {
            // A fresh rule for each row, since the row that stays in state 1 ends with its chord
            // still on the list and would pay into the next row.
            auto held = Bound<CHeldScoreCalculator>();
            held->Update(0.016f);
            context.ClearFrame();
            context.judgementTime = c.judged;
            Hit(chord, 0, c.sustainMode, false);
            held->Update(0.016f);
        }
        EXPECT_EQ(state->Record().GetScore(), INT32_MAX);
        // The base score has to stop at the top as well, not only the score shown.
        EXPECT_EQ(state->Record().GetBaseScore(), INT32_MAX);
    }
}

// Sustains whose points each fit at the top multiplier, but not together:
// the score stops at i32's top and stays there.
TEST_F(ScoreRulesTest, ScoresThatEachFitSumToI32sTop) {
    BeginSong();
    state->SetMultiplier(4);
    auto whole = Bound<CZeruzevuraHeldScoreCalculator>();
    // Each sustain is 5e7 segments, so 5e7 * 10 * 4 = 2000000000, which fits. The second would
    // bring the sum to 4000000000, and the third is added to a score already at the top, where a
    // plain addition would wrap.
    const i32 after[] = {2000000000, INT32_MAX, INT32_MAX};
    for (u32 i = 0; i < 3; ++i) {
        context.ClearFrame();
        // The start times are 1e8 apart and the sustains 5e7 long, so they do not overlap.
        Hit(Chord(1, f32(i) * 1e8f, true, 5e7f), i32(i), 1, true);
        whole->Update(0.016f);
        EXPECT_EQ(state->Record().GetScore(), after[i]) << i;
    }
}

// Sixteen chords go into a list of fifteen. The newest one is kept and key 0 is dropped, with the
// others moved down, so the first place holds key 1 and the last holds key 15.
TEST_F(ScoreRulesTest, TheHeldListKeepsFifteenAndEmptiesWithTheDueList) {
    BeginSong();
    auto held = Bound<CHeldScoreCalculator>();
    // The chords are added directly, without hits, so only the limit of the list is at work here
    // and no points are involved.
    for (i32 k = 0; k < 16; ++k) held->AddHeldChord(k, Chord(1, 0.0f, true, 1.0f));
    ASSERT_EQ(held->m_uHeldCount, 15u);
    EXPECT_EQ(held->m_held[0].key, 1) << "the oldest left";
    EXPECT_EQ(held->m_held[14].key, 15);
    // With nothing due any more, one Update clears the whole list, whatever state its chords were
    // in.
    context.dueCount = 0;
    held->Update(0.016f);
    EXPECT_EQ(held->m_uHeldCount, 0u);
}

TEST_F(ScoreRulesTest, AnAsleepPlayerEarnsNoHeldPoints) {
    BeginSong();
    context.dueCount = 1;
    auto held = Bound<CHeldScoreCalculator>();
    auto whole = Bound<CZeruzevuraHeldScoreCalculator>();
    const SScoringChord chord = Chord(1, 0.0f, true, 3.0f);
    player->SendToSleep();
    // A new hit in state 1 would normally be listed by one rule and paid by the other; sleep has
    // to stop both.
    Hit(chord, 0, 1, true);
    held->Update(0.016f);
    whole->Update(0.016f);
    EXPECT_EQ(held->m_uHeldCount, 0u);
    EXPECT_EQ(state->Record().GetScore(), 0);
    player->WakeUp();
    // The frame was not cleared, so the same new hit is still there and being awake is the only
    // difference. The other held rule is not updated again, so the 30 points, three segments of
    // 10, come from this rule alone.
    whole->Update(0.016f);
    EXPECT_EQ(state->Record().GetScore(), 30) << "the whole sustain at once";
}

TEST_F(ScoreRulesTest, SmartBombCompletesEveryHeldChord) {
    BeginSong();
    CTables tables;
    // The bomb's handling looks the chords up by key, so the keys added below must match their
    // places in this vector.
    tables.chords = {Chord(1, 0.0f, true, 2.0f), Chord(2, 0.0f, true, 3.0f)};
    context.tables = &tables;
    context.dueCount = 1;
    // Half a segment in, nothing has been paid yet, so the bomb has to pay both sustains in full.
    context.judgementTime = 0.5f;
    auto held = Bound<CHeldScoreCalculator>();
    held->AddHeldChord(0, tables.chords[0]);
    held->AddHeldChord(1, tables.chords[1]);
    CEventDataSmartBomb bomb;
    bomb.m_iPlayerIndex = 0;
    Post("EVENT_SMART_BOMB_FIRED", &bomb);
    EXPECT_EQ(held->m_uHeldCount, 0u);
    // Completion goes gem by gem: one call for the first chord and two for the second, which is
    // also why three state bits are set.
    EXPECT_EQ(tables.done, (std::vector<i32>{0, 1, 1}));
    // 20 for the first chord; each completed gem of the second sets the
    // running total to its own 30.
    EXPECT_EQ(state->Record().GetScore(), 20 + 30 + 30);
    EXPECT_EQ(tables.bits.size(), 3u);
    held->Exit();
}

// The table gives milestones every 10 notes up to 100. Past it they come every 50, so 250 notes
// announce ten from the table and then 150, 200 and 250, thirteen in all.
TEST_F(ScoreRulesTest, MilestonesAnnounceTheirTitleAndPassTheTable) {
    BeginSong();
    CPostRecorder log({"EVENT_POPUP_MESSAGE_REQUESTED", "EVENT_GUITAR_STREAK_REACHED", "EVENT_GUITAR_STREAK_CHANGED"});
    auto increaser = Bound<CStreakIncreaser>();
    auto notifier = Bound<CStreakNotifier>();
    std::vector<std::string> texts;
    for (u32 i = 0; i < 250; ++i) {
        context.ClearFrame();
        Hit(Chord(1, 0.0f), i32(i));
        // A pending batch or a miss makes the notifier look at the streak. With neither, it only
        // writes the streak it has cached.
        context.hitBatchPending = 1;
        context.previousChord = i32(i) - 1;
        context.lastChord = i32(i);
        increaser->Update(0.016f);
        notifier->Update(0.016f);
    }
    for (const SPosted& p : log.Named("EVENT_POPUP_MESSAGE_REQUESTED")) {
        EXPECT_EQ(p.title, "STREAK");
        EXPECT_EQ(p.popupType, 3u);
        texts.push_back(p.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"10 NOTE", "20 NOTE", "30 NOTE", "40 NOTE", "50 NOTE", "60 NOTE",
                                               "70 NOTE", "80 NOTE", "90 NOTE", "100 NOTE", "150 NOTE", "200 NOTE",
                                               "250 NOTE"}));
    EXPECT_EQ(log.Named("EVENT_GUITAR_STREAK_REACHED").size(), 13u);
    EXPECT_EQ(log.Named("EVENT_GUITAR_STREAK_CHANGED").size(), 250u);
    EXPECT_EQ(Entry(CScoreData::kStreak), 250u);
    // The last chord is number 249 at a streak of 250, and the next milestone is 300, so it falls
    // 50 chords later, on chord 299, provided no note is missed.
    EXPECT_EQ(Entry(CScoreData::kStreakMilestone), 249u + 50u) << "the chord index where the next one falls";
    // The level counts milestones of the table only, so it stays at 10 although thirteen were
    // reached.
    EXPECT_EQ(state->m_uMilestoneLevel, 10u);
}

// The streak goes from 0 to 25 between two looks of the notifier, past both 10 and 20. One popup
// names the last milestone passed, and the next one is set beyond the streak, at 30.
TEST_F(ScoreRulesTest, AJumpOverTwoMilestonesAnnouncesOnlyTheHigher) {
    BeginSong();
    CPostRecorder log({"EVENT_POPUP_MESSAGE_REQUESTED"});
    auto notifier = Bound<CStreakNotifier>();
    for (u32 i = 0; i < 25; ++i) state->IncrementStreak();
    // The missed flag makes the notifier look but does not itself clear the streak, which is still
    // 25 when it is read.
    context.missed = 1;
    notifier->Update(0.016f);
    ASSERT_EQ(log.posts.size(), 1u);
    EXPECT_EQ(log.posts[0].text, "20 NOTE");
    EXPECT_EQ(notifier->m_iNextMilestone, 30);
}

TEST_F(ScoreRulesTest, AMilestonePopsUpOnlyWhileTheHUDDrawsTheGuitaristsHighway) {
    BeginSong();
    CPostRecorder log({"EVENT_POPUP_MESSAGE_REQUESTED", "EVENT_GUITAR_STREAK_REACHED"});
    auto notifier = Bound<CStreakNotifier>();
    for (u32 i = 0; i < 10; ++i) state->IncrementStreak();
    context.missed = 1;
    // The streak of 10 stands exactly on the first milestone. Each later part adds 10 more, so
    // each Update crosses one new milestone and one reached event is due each time.
    notifier->Update(0.016f);
    const auto shown = log.Named("EVENT_POPUP_MESSAGE_REQUESTED");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].player, player) << "the player of the guitar-role index";
    EXPECT_EQ(shown[0].popupSlot, 0);
    EXPECT_EQ(shown[0].text, "10 NOTE");

    // Highway no longer drawn: the milestone is still reached, but the
    // HUD refuses the pop-up.
    log.Clear();
    // Giving up the slot stands for a highway that is not drawn. The missed flag is still set from
    // above, so the notifier looks at the streak again.
    slots.Free();
    for (u32 i = 0; i < 10; ++i) state->IncrementStreak();
    notifier->Update(0.016f);
    EXPECT_TRUE(log.Named("EVENT_POPUP_MESSAGE_REQUESTED").empty());
    EXPECT_EQ(log.Named("EVENT_GUITAR_STREAK_REACHED").size(), 1u);

    // No HUD at all: the same.
    log.Clear();
    // The slot is given back first, so that the missing HUD is the only thing that can hold back
    // the popup.
    slots.m_aiSlots[0] = 0;
    CGameTransitions::SetPopups(nullptr);
    for (u32 i = 0; i < 10; ++i) state->IncrementStreak();
    notifier->Update(0.016f);
    EXPECT_TRUE(log.Named("EVENT_POPUP_MESSAGE_REQUESTED").empty());
    EXPECT_EQ(log.Named("EVENT_GUITAR_STREAK_REACHED").size(), 1u);
}

TEST_F(ScoreRulesTest, AQuietFrameRepublishesTheCachedStreakWithoutEvents) {
    BeginSong();
    auto notifier = Bound<CStreakNotifier>();
    for (u32 i = 0; i < 4; ++i) state->IncrementStreak();
    // This first look caches a streak of 4. The recorder is made after it, so the events of that
    // change are not in the log.
    context.missed = 1;
    notifier->Update(0.016f);
    CPostRecorder log({"EVENT_GUITAR_STREAK_CHANGED", "EVENT_POPUP_MESSAGE_REQUESTED"});
    state->IncrementStreak();
    context.ClearFrame();
    // With the entry set to 0, the 4 read below can only have been written by the Update that
    // follows. The true streak is 5 by then, which tells the cached value from the new one.
    scoring.scores[0].SetField(CScoreData::kStreak, 0);
    notifier->Update(0.016f);
    EXPECT_TRUE(log.posts.empty());
    EXPECT_EQ(Entry(CScoreData::kStreak), 4u) << "the cached streak, not the new one";
}

// Stands in for the game's tutorial lookup and knows one name, so the answer depends only on the
// track name given to BeginSong.
bool TutorialNamed(const char* name) { return std::string(name) == "TUT0001"; }

// The same tutorial track is played in two game types. In the concert type twelve hits leave the
// streak at 0; in the channel type they count as usual, so the track name alone does not decide.
TEST_F(ScoreRulesTest, ATutorialTrackInTheConcertTypeNeitherGrowsNorAnnounces) {
    ScoreRules::SetTutorialQuery(&TutorialNamed);
    auto increaser = Bound<CStreakIncreaser>();
    auto notifier = Bound<CStreakNotifier>();
    CGameType_ViredArozaz concert;
    concert.SetTypeIndex(0);
    CGameType_QBTV channel;
    channel.SetTypeIndex(1);
    for (CGameType_Base* type : {static_cast<CGameType_Base*>(&concert), static_cast<CGameType_Base*>(&channel)}) {
        // The game type is set before the song starts. The notifier gets no Update in this test,
        // so its tutorial flag cannot come from one.
        CurrentGameType = type;
        stats->Reset();
        BeginSong("TUT0001");
        for (u32 i = 0; i < 12; ++i) {
            context.ClearFrame();
            Hit(Chord(1, 0.0f), i32(i));
            increaser->Update(0.016f);
        }
        EXPECT_EQ(state->GetStreak(), type == &concert ? 0u : 12u);
        EXPECT_EQ(increaser->m_bTutorial, type == &concert ? 1 : 0);
        EXPECT_EQ(notifier->m_bTutorial, type == &concert ? 1 : 0);
        EndSong();
    }
    // Both settings are global, and this one points at an object local to the test, so it must not
    // outlive it.
    CurrentGameType = nullptr;
    ScoreRules::SetTutorialQuery(nullptr);
}

TEST_F(ScoreRulesTest, AZeroStreakIncrementPastTheTableIsHeldToOne) {
    // Set for all five difficulties, so the result does not depend on which one is played, and
    // before the song starts.
    for (u32 d = 0; d < 5; ++d) StreakConfig::Create()->StreakIncrement[d] = 0;
    BeginSong();
    auto notifier = Bound<CStreakNotifier>();
    for (u32 i = 0; i < 103; ++i) state->IncrementStreak();
    context.missed = 1;
    notifier->Update(0.016f);
    // A step of 0 could never carry the next milestone past a streak of 103. With the step held to
    // 1 it goes from 100 over 101, 102 and 103 to 104, the first value above the streak.
    EXPECT_EQ(notifier->m_iNextMilestone, 104);
}

TEST_F(ScoreRulesTest, BankersBankTheStreakByMode) {
    // The streaks banked are 30 and then 12. Mode 1 keeps the latest, 12, with 30 as the best;
    // mode 2 adds them up to 42. Mode 0 banks nothing and also leaves the streak alone, so it runs
    // on to 42.
    const struct {
        u32 mode;
        u32 banked, best;
    } cases[] = {{0, 0, 0}, {1, 12, 30}, {2, 42, 42}};
    for (const auto& c : cases) {
        stats->Reset();
        BeginSong();
        for (u32 i = 0; i < 30; ++i) state->IncrementStreak();
        BankStreak(*state, c.mode);
        for (u32 i = 0; i < 12; ++i) state->IncrementStreak();
        BankStreak(*state, c.mode);
        EXPECT_EQ(state->m_uBankedStreak, c.banked) << c.mode;
        EXPECT_EQ(state->m_uBestBankedStreak, c.best) << c.mode;
        EXPECT_EQ(state->GetStreak(), c.mode ? 0u : 42u);
        EndSong();
    }
}

// Four hits of different kinds go through the hit tracker in one frame, then three misses through
// the miss tracker. Each kind has its own counter, while the totals take in every chord, including
// the one of five gems that fits no kind.
TEST_F(ScoreRulesTest, TrackersCountByNoteKindAndChordSize) {
    BeginSong();
    auto hits = Bound<CStatTracker>();
    auto misses = Bound<CMissedStatTracker>();
    SScoringChord hopo = Chord(1, 0.0f);
    hopo.gems[0].hopo = true;
    SScoringChord hopoHeld = hopo;
    hopoHeld.gems[0].held = true;
    Hit(hopo);
    Hit(Chord(1, 0.0f, true, 1.0f));
    Hit(Chord(3, 0.0f));
    Hit(Chord(5, 0.0f));
    hits->Update(0.016f);
    INoteTypeStatsRecord& n = state->NoteRecord();
    EXPECT_EQ(state->Record().GetNotesHit(), 4u);
    EXPECT_EQ(state->m_uHitCount, 4u);
    EXPECT_EQ(n.GetHopoHits(), 1u);
    EXPECT_EQ(n.GetHeldNoteHits(), 1u);
    EXPECT_EQ(n.GetThreeNoteChordHits(), 1u);
    EXPECT_EQ(n.GetBarChordHits(), 0u) << "five gems are not classified";

    // Touch play changes how a missed HOPO is filed. One that is also a sustain becomes a
    // held-note miss, and the plain HOPO in the second miss does not count as a HOPO miss either.
    TouchPlay::SetActive(true);
    context.missCount = 3;
    // The last value of a miss says whether it counts towards the notes missed. The third one has
    // 0 there, yet it is still filed under its chord size and still raises the state's own miss
    // count to 3.
    context.misses[0] = {0, hopoHeld, 1, 1};
    context.misses[1] = {1, hopo, 1, 1};
    context.misses[2] = {2, Chord(2, 0.0f), 1, 0};
    misses->Update(0.016f);
    EXPECT_EQ(n.GetHeldNoteMisses(), 1u) << "a touch HOPO that is also a sustain";
    EXPECT_EQ(n.GetHopoMisses(), 0u);
    EXPECT_EQ(n.GetChordMisses(2), 1u);
    EXPECT_EQ(state->Record().GetNotesMissed(), 2u) << "the third does not count as a miss";
    EXPECT_EQ(state->m_uMissCount, 3u);
}

TEST_F(ScoreRulesTest, TrackHitPercentage) {
    // The percentage is cut off, not rounded: 3 of 7 is 42.86 and gives 42. A track of 0 notes
    // gives 0 instead of a division by zero, and so does a track without statistics.
    const struct {
        u32 notes, hits, percent;
        bool statistics;
    } cases[] = {{400, 100, 25, true}, {7, 3, 42, true}, {0, 5, 0, true}, {400, 100, 0, false}};
    for (const auto& c : cases) {
        // Place 4 of the per-difficulty arrays is the one the rules read in these tests, and it is
        // filled before the song starts.
        track.figures.noteCount[4] = c.notes;
        track.figures.hasStatistics = c.statistics;
        stats->Reset();
        BeginSong();
        auto rule = Bound<CTrackHitPercentageCalculator>();
        state->Record().SetNotesHit(c.hits);
        context.ClearFrame();
        Hit(Chord(1, 0.0f));
        rule->Update(0.016f);
        EXPECT_EQ(state->NoteRecord().GetTrackHitPercentage(), c.percent) << c.notes << " " << c.hits;
        EXPECT_EQ(Entry(CScoreData::kHitPercentage), c.percent);
        EndSong();
    }
}

// At 35 percent the third star is won and the fourth is not. The calculator gives at most one star
// an Update, so it takes three updates to get there, and the fourth shows that it then stops.
TEST_F(ScoreRulesTest, StarsRiseOnePerFrameFromTheTrackOrTheConfiguration) {
    track.figures.starThreshold[1] = 15;  // the track's own second star
    BeginSong();
    auto stars = Bound<CTraitStarCalculator>();
    state->Record().SetScore(3500);  // 35 percent of 10000
    const u32 expected[] = {1, 2, 3, 3};
    for (u32 e : expected) {
        stars->Update(0.016f);
        EXPECT_EQ(state->Record().GetStars(), e);
        EXPECT_EQ(Entry(CScoreData::kStars), e);
    }
}

TEST_F(ScoreRulesTest, StarMeterAtTheBoundaries) {
    BeginSong();
    // Between two stars the meter runs in a straight line. 15 percent lies halfway between the
    // first star at 10 and the second at 20, so the meter is halfway from 10 to 25, at 17.5. Past
    // the fifth star at 50 percent the last stretch goes from 90 to 100, so 75 percent gives 95.
    const struct {
        i32 score;  // of 10000: percent = score / 100
        f32 meter;
    } cases[] = {{0, 0.0f}, {500, 5.0f}, {1000, 10.0f}, {1500, 17.5f}, {2000, 25.0f},
                 {4000, 66.0f}, {5000, 90.0f}, {7500, 95.0f}, {10000, 100.0f}};
    for (const auto& c : cases) {
        state->Record().SetScore(c.score);
        EXPECT_FLOAT_EQ(state->GetStarMeter(4), c.meter) << c.score;
    }
    // Left to the end, because with a maximum of 0 the percentage is 0 for any score.
    track.figures.maxScore[4] = 0;
    EXPECT_EQ(state->GetScorePercent(), 0.0f) << "a maximum of 0";
}

TEST_F(ScoreRulesTest, AStarMeterWithoutStarPercentagesStartsEmpty) {
    // A score file that gives no star percentages: nothing scored is an
    // empty meter, anything scored is past the fifth star.
    CScoreConfig& c = *ScoreConfig::Create();
    c.OneStar = c.TwoStar = c.ThreeStar = c.FourStar = c.FiveStar = 0;
    BeginSong();
    // A score of 100 is 1 percent, and with all stars at 0 that already fills the meter, with no
    // partial stretch in between. The stretches between stars have no width here, so they must not
    // be divided by.
    const struct {
        i32 score;
        f32 meter;
    } cases[] = {{0, 0.0f}, {100, 100.0f}};
    for (const auto& k : cases) {
        state->Record().SetScore(k.score);
        EXPECT_FLOAT_EQ(state->GetStarMeter(4), k.meter) << k.score;
    }
}

TEST_F(ScoreRulesTest, CrowdRatingFollowsThePositiveVideo) {
    BeginSong();
    auto crowd = Bound<CTraitCrowdRatingCalculator>();
    CEventDataGuitarHUDPresenceTimesCalculated times;
    // The presence window is 100 seconds long, and the positive time is measured against it.
    times.m_fAppearStart = 0.0f;
    times.m_fAppearEnd = 100.0f;
    Post("EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED", &times);
    track.transition.state = 1;
    track.transition.positiveTime = 29.0f;
    clock->SetTime(60.0f);
    crowd->Update(1.0f);
    // The 29 seconds already there plus this frame's 1 make 30, and 30 of the 100 seconds of the
    // window is 30 percent.
    EXPECT_EQ(state->Record().GetPositivePercentage(), 30.0f);
    EXPECT_EQ(state->Record().GetCrowdRating(), 1u);
    // A frame time of 0 adds no positive time but still lets the rating climb a step, so the
    // percentage stays at 30 while the rating catches up.
    crowd->Update(0.0f);
    crowd->Update(0.0f);
    EXPECT_EQ(state->Record().GetCrowdRating(), 3u) << "one step per frame";
    crowd->Update(0.0f);
    EXPECT_EQ(state->Record().GetCrowdRating(), 3u) << "30 stays below 40";
    EXPECT_EQ(Entry(CScoreData::kCrowdRating), 3u);
    // This figure is measured against the time played so far: 30 of 60 seconds is 50 percent,
    // although it is 30 percent of the whole window.
    EXPECT_EQ(state->NoteRecord().GetCrowdPositivePercentage(), 50.0f);
}

TEST_F(ScoreRulesTest, CrowdWithoutAPresenceWindowRatesZeroAndAFailedAssetRatesNothing) {
    BeginSong();
    auto crowd = Bound<CTraitCrowdRatingCalculator>();
    track.transition.state = 1;
    clock->SetTime(5.0f);
    crowd->Update(1.0f);
    EXPECT_EQ(state->Record().GetPositivePercentage(), 0.0f) << "no window yet: no x/0";
    EXPECT_EQ(state->Record().GetCrowdRating(), 0u);

    // From here the track's asset counts as failed. Each Update then posts the error again and
    // adds no positive time.
    track.entry.assetState = 2;
    track.entry.assetName = "crowd.mkv";
    CPostRecorder log({"EVENT_TRACK_ASSET_ERROR"});
    crowd->Update(1.0f);
    crowd->Update(1.0f);
    ASSERT_EQ(log.posts.size(), 2u) << "every frame";
    EXPECT_EQ(log.posts[0].path, "crowd.mkv");
    EXPECT_EQ(log.posts[0].errorKind, 2);
    // The second comes from the Update before the failure; the two after it added nothing.
    EXPECT_EQ(track.transition.positiveTime, 1.0f);
}

TEST_F(ScoreRulesTest, TrackBestsAndTheLeadOutStars) {
    track.figures.trackingEnabled = true;
    BeginSong();
    for (u32 i = 0; i < 12; ++i) state->IncrementStreak();
    state->Record().SetScore(4200);
    state->Record().SetStars(3);
    // The score of 4200 out of 10000 is where the 42 percent comes from. The four bests are
    // checked only after both this call and the lead-out event, so the test does not tell which of
    // the two writes which best.
    state->UpdateTrackBests();
    Post("EVENT_STATE_LEADOUT_ENTER");
    EXPECT_EQ(track.figures.bestScorePercentage[4], 42u);
    EXPECT_EQ(track.figures.bestHighestStreak[4], 12u);
    EXPECT_EQ(track.figures.bestScore[4], 4200);
    EXPECT_EQ(track.figures.bestStars[4], 3u);
    state->Record().SetScore(100);
    state->UpdateTrackBests();
    EXPECT_EQ(track.figures.bestScore[4], 4200) << "a best only rises";
}

TEST_F(ScoreRulesTest, AStreakBrokenInPlayOnlyCountsOnceTheFirstNoteIsNear) {
    track.figures.firstGemTime = 10.0f;
    BeginSong();
    CPostRecorder log({"EVENT_GUITAR_STREAK_DROPPED"});
    // The first gem is at 10 seconds. A break at 5 is too early to count and one at 9.95 counts,
    // so the limit lies somewhere between them.
    clock->SetTime(5.0f);
    state->OnStreakBrokenInPlay();
    EXPECT_EQ(state->m_uBrokenInPlay, 0u);
    clock->SetTime(9.95f);
    state->OnStreakBrokenInPlay();
    EXPECT_EQ(state->m_uBrokenInPlay, 1u);
    EXPECT_TRUE(log.posts.empty()) << "the bad strum's break posts no dropped event";
}

TEST_F(ScoreRulesTest, RulesBoundToAnotherClassBindNothing) {
    auto rule = std::make_unique<CNoteScoreCalculator>();
    CScoringGameponentData other;
    // The rule refuses an object of a class it was not made for and keeps none of the pointers,
    // the context included, even though that one was good.
    rule->BindScoring(&other, &context);
    EXPECT_EQ(rule->m_bind.m_pContext, nullptr);
    EXPECT_EQ(rule->m_bind.m_pScoring, nullptr);
    EXPECT_EQ(rule->m_bind.m_pState, nullptr);
    Hit(Chord(1, 0.0f));
    // An unbound rule can still be updated: with a hit waiting in the context it returns 0 and
    // does no scoring.
    EXPECT_EQ(rule->Update(0.016f), 0u);
    std::unique_ptr<IObject> made(TypeRegistry::Create("CStatTracker"));
    EXPECT_NE(dynamic_cast<CStatTracker*>(made.get()), nullptr) << "created by class name";
}

// Both a hit at exactly the tolerance and one just inside it, with times
// whose difference a float holds exactly.
TEST_F(ScoreRulesTest, ThePerfectBonusEndsAtTheToleranceItself) {
    BeginSong();
    auto rule = Bound<CNoteScoreCalculator>();
    // 0.0625 is a power of two, so 10.0625 - 10 and 10 - 9.9375 give exactly the tolerance. A
    // decimal value such as 0.05 would be rounded and land on one side of it.
    for (u32 d = 0; d < 5; ++d) GuitarConfig::Create()->PerfectHitTolerance[d] = 0.0625f;
    // Late and early hits at the tolerance itself both get the plain 50. The third gem is
    // 0.001953125 inside it and gets 75.
    const struct {
        f32 gemTime;
        i32 points;
    } cases[] = {{10.0625f, 50}, {9.9375f, 50}, {10.0f + 0.0625f - 0.001953125f, 75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gemTime);
        stats->Reset();
        context.ClearFrame();
        context.judgementTime = 10.0f;
        Hit(Chord(1, c.gemTime));
        rule->Update(0.016f);
        EXPECT_EQ(state->Record().GetScore(), c.points);
    }
}

// A reset is one player's: another player's reset leaves this player's
// sustains held and paying.
TEST_F(ScoreRulesTest, AResetOfAnotherPlayerKeepsTheHeldSustains) {
    BeginSong();
    context.dueCount = 1;
    auto held = Bound<CHeldScoreCalculator>();
    held->AddHeldChord(3, Chord(1, 0.0f, true, 4.0f));
    for (const char* name : {"EVENT_PLAYER_RESET", "EVENT_PLAYER_INGAME_RESET", "EVENT_PLAYER_DIFFICULTY_CHANGE_RESET"}) {
        SCOPED_TRACE(name);
        CEventDataPlayer other;
        // The held rule belongs to player 0, so an event carrying index 1 must pass it by,
        // whichever of the three resets it is.
        other.m_iPlayerIndex = 1;
        Post(name, &other);
        EXPECT_EQ(held->m_uHeldCount, 1u);
    }
    CEventDataPlayer own;
    own.m_iPlayerIndex = 0;
    // The player's own reset does empty the list, which shows that the rule was listening and that
    // the checks above did not pass for want of a listener.
    Post("EVENT_PLAYER_RESET", &own);
    EXPECT_EQ(held->m_uHeldCount, 0u);
    held->Exit();
}

// The change event says the streak moved: two misses in a row, the second
// at a streak already 0, post one change between them.
TEST_F(ScoreRulesTest, TheStreakChangeIsPostedOnlyWhenTheStreakMoves) {
    BeginSong();
    auto notifier = Bound<CStreakNotifier>();
    for (u32 i = 0; i < 4; ++i) state->IncrementStreak();
    context.missed = 1;
    notifier->Update(0.016f);
    // Made after the first look, so the change from 0 to 4 is not counted.
    CPostRecorder log({"EVENT_GUITAR_STREAK_CHANGED"});
    // The notifier compares the streak with the one it last cached. The next Update sees 4 become
    // 0 and posts once; the one after it sees 0 again and stays silent, although the missed flag
    // is still set.
    state->OnStreakDropped();
    notifier->Update(0.016f);
    EXPECT_EQ(log.posts.size(), 1u);
    notifier->Update(0.016f);
    EXPECT_EQ(log.posts.size(), 1u) << "a second miss at 0 changes nothing";
    EXPECT_EQ(Entry(CScoreData::kStreak), 0u);
}

// A milestone is told on the note that reaches it, and a broken streak
// earns the same milestones again.
TEST_F(ScoreRulesTest, AMilestoneIsToldOnItsOwnNoteAndAgainAfterABreak) {
    BeginSong();
    CPostRecorder log({"EVENT_POPUP_MESSAGE_REQUESTED"});
    auto increaser = Bound<CStreakIncreaser>();
    auto notifier = Bound<CStreakNotifier>();
    std::vector<u32> toldAt;  // the streak on the frame of each popup
    i32 chord = 0;
    // The chord index runs on from one call to the next, as it would in a song, while the streak
    // starts over after the break.
    auto play = [&](u32 notes) {
        for (u32 i = 0; i < notes; ++i, ++chord) {
            context.ClearFrame();
            Hit(Chord(1, 0.0f), chord);
            context.hitBatchPending = 1;
            context.previousChord = chord - 1;
            context.lastChord = chord;
            // A popup is put down to a note by comparing the size of the log before and after the
            // two rules run, so one told a note late would record 11 instead of 10.
            const size_t before = log.posts.size();
            increaser->Update(0.016f);
            notifier->Update(0.016f);
            if (log.posts.size() != before) toldAt.push_back(state->GetStreak());
        }
    };
    play(25);
    context.ClearFrame();
    state->OnStreakDropped();
    context.missed = 1;
    // Lets the notifier see the streak at 0 before new notes raise it. The 12 notes that follow
    // then reach 10 again.
    notifier->Update(0.016f);
    play(12);
    EXPECT_EQ(toldAt, (std::vector<u32>{10, 20, 10}));
    ASSERT_EQ(log.posts.size(), 3u);
    EXPECT_EQ(log.posts[2].text, "10 NOTE");
}

// Each best of the track only rises: a weaker song leaves all of them.
TEST_F(ScoreRulesTest, AWeakerSongLeavesEveryTrackBest) {
    track.figures.trackingEnabled = true;
    BeginSong();
    for (u32 i = 0; i < 12; ++i) state->IncrementStreak();
    state->Record().SetScore(4200);
    state->Record().SetStars(3);
    state->UpdateTrackBests();
    Post("EVENT_STATE_LEADOUT_ENTER");
    EndSong();

    // The reset clears the player's record but not the bests, which are kept with the track. The
    // second song is lower in each figure: 1 percent, a streak of 5, 100 points and one star.
    stats->Reset();
    BeginSong();
    for (u32 i = 0; i < 5; ++i) state->IncrementStreak();
    state->Record().SetScore(100);
    state->Record().SetStars(1);
    state->UpdateTrackBests();
    Post("EVENT_STATE_LEADOUT_ENTER");
    EXPECT_EQ(track.figures.bestScorePercentage[4], 42u);
    EXPECT_EQ(track.figures.bestHighestStreak[4], 12u);
    EXPECT_EQ(track.figures.bestScore[4], 4200);
    EXPECT_EQ(track.figures.bestStars[4], 3u);
}

// A star is won at its percentage itself, not only past it.
TEST_F(ScoreRulesTest, AStarIsWonAtExactlyItsPercentage) {
    auto stars = Bound<CTraitStarCalculator>();
    // Just under the line, 999 is 9.99 percent and wins nothing, while 1000 is exactly 10 and wins
    // the first star.
    const struct {
        i32 score;  // of 10000
        u32 stars;
    } cases[] = {{999, 0}, {1000, 1}, {2000, 2}, {5000, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        stats->Reset();
        BeginSong();
        state->Record().SetScore(c.score);
        // Stars come one an Update, so five need five updates; the sixth shows that the count does
        // not go on.
        for (u32 i = 0; i < 6; ++i) stars->Update(0.016f);
        EXPECT_EQ(state->Record().GetStars(), c.stars);
        EndSong();
    }
}

// The crowd climbs to its top rating, and only the positive video adds to
// the positive time.
TEST_F(ScoreRulesTest, TheCrowdReachesItsTopRatingOnThePositiveVideoAlone) {
    BeginSong();
    auto crowd = Bound<CTraitCrowdRatingCalculator>();
    CEventDataGuitarHUDPresenceTimesCalculated times;
    times.m_fAppearStart = 0.0f;
    times.m_fAppearEnd = 100.0f;
    Post("EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED", &times);
    clock->SetTime(60.0f);
    // In state 0 a full second passes and the 49 stays as it is. In state 1 the next second makes
    // it 50, which is 50 percent of the 100-second window.
    track.transition.state = 0;
    track.transition.positiveTime = 49.0f;
    crowd->Update(1.0f);
    EXPECT_EQ(track.transition.positiveTime, 49.0f) << "not the positive video";
    track.transition.state = 1;
    crowd->Update(1.0f);
    EXPECT_EQ(state->Record().GetPositivePercentage(), 50.0f);
    // The rating climbs a step at a time, so there are more updates here than it needs to reach 5,
    // and it has to stay there.
    for (u32 i = 0; i < 6; ++i) crowd->Update(0.0f);
    EXPECT_EQ(state->Record().GetCrowdRating(), 5u);
    EXPECT_EQ(Entry(CScoreData::kCrowdRating), 5u);
}

// A HOPO missed without touch play is a HOPO miss, a sustain a held miss.
TEST_F(ScoreRulesTest, AMissedHopoCountsAsAHopoMiss) {
    BeginSong();
    auto misses = Bound<CMissedStatTracker>();
    SScoringChord hopo = Chord(1, 0.0f);
    hopo.gems[0].hopo = true;
    context.missCount = 2;
    context.misses[0] = {0, hopo, 1, 1};
    context.misses[1] = {1, Chord(1, 0.0f, true, 2.0f), 1, 1};
    misses->Update(0.016f);
    EXPECT_EQ(state->NoteRecord().GetHopoMisses(), 1u);
    EXPECT_EQ(state->NoteRecord().GetHeldNoteMisses(), 1u);
}

// A difficulty changed before the first note comes near is the player's
// choice, not a change in play; either way the milestones are counted
// again at the new difficulty, a streak standing on one included.
TEST_F(ScoreRulesTest, ADifficultyChangeCountsOnlyOnceTheFirstNoteIsNear) {
    track.figures.firstGemTime = 10.0f;
    track.figures.setlistFlag = true;
    BeginSong();
    for (u32 i = 0; i < 20; ++i) state->IncrementStreak();
    // Set to 0 by hand, so the level of 2 checked below can only come from the reset event
    // counting the streak of 20 against the table again.
    state->m_uMilestoneLevel = 0;
    CEventDataPlayer e(0, player);
    clock->SetTime(5.0f);
    Post("EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", &e);
    // At 5 seconds the change is not counted, but the milestones are counted again all the same;
    // the two do not depend on each other.
    EXPECT_EQ(state->m_uDifficultyChanged, 0u);
    EXPECT_EQ(state->m_uMilestoneLevel, 2u) << "10 and 20 reached";
    clock->SetTime(9.95f);
    Post("EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", &e);
    EXPECT_EQ(state->m_uDifficultyChanged, 1u);
}

// The average multiplier is of the streaks that raised it: a streak broken
// at multiplier 1 leaves it.
TEST_F(ScoreRulesTest, AStreakBrokenAtMultiplierOneLeavesTheAverageMultiplier) {
    BeginSong();
    for (u32 i = 0; i < 25; ++i) state->IncrementStreak();
    ASSERT_EQ(state->GetEffectiveMultiplier(), 3u);
    state->OnStreakDropped();
    EXPECT_FLOAT_EQ(state->Record().GetAverageMultiplier(), 3.0f);
    for (u32 i = 0; i < 5; ++i) state->IncrementStreak();
    state->OnStreakDropped();
    EXPECT_FLOAT_EQ(state->Record().GetAverageMultiplier(), 3.0f);
    // Twelve notes reach multiplier 2, so the average is (3 + 2) / 2 = 2.5. Had the break at
    // multiplier 1 been counted, it would be (3 + 1 + 2) / 3 = 2.
    for (u32 i = 0; i < 12; ++i) state->IncrementStreak();
    state->OnStreakDropped();
    EXPECT_FLOAT_EQ(state->Record().GetAverageMultiplier(), 2.5f);
}

}  // namespace

namespace {

// The query is a plain function and cannot see the test's locals, so the press is handed to it
// through this variable.
bool g_powerPressed = false;
bool PowerPressed(i32 player, u32 control) { return g_powerPressed && player == 0 && control == 20; }

TEST_F(ScoringTest, TheBankerBanksOnThePowerButtonAndTheAutoBankerAtTheLeadOut) {
    ScoreRules::SetControlPressedQuery(&PowerPressed);
    std::unique_ptr<IObject> madeBanker(TypeRegistry::Create("CStreakBanker"));
    std::unique_ptr<IObject> madeAuto(TypeRegistry::Create("CStreakAutoBanker"));
    auto* banker = dynamic_cast<CStreakBanker*>(madeBanker.get());
    auto* autoBanker = dynamic_cast<CStreakAutoBanker*>(madeAuto.get());
    ASSERT_NE(banker, nullptr);
    ASSERT_NE(autoBanker, nullptr);
    // The two rules bank into the same state in different modes: the banker replaces what is
    // banked, the accumulator adds to it.
    banker->m_eStreakMode = STREAKMODE_BANKER;
    autoBanker->m_eStreakMode = STREAKMODE_ACCUMULATOR;
    banker->Bind(&context, 0);
    autoBanker->Bind(&context, 0);
    // The auto banker is entered before the song and is never updated here; it acts on the
    // lead-out event alone.
    autoBanker->Enter();
    BeginSong();
    for (u32 i = 0; i < 30; ++i) state->IncrementStreak();
    banker->Update(0.016f);
    EXPECT_EQ(state->m_uBankedStreak, 0u) << "not pressed";
    g_powerPressed = true;
    banker->Update(0.016f);
    EXPECT_EQ(state->m_uBankedStreak, 30u);
    EXPECT_EQ(state->GetStreak(), 0u);
    // The button is let go before the next streak, so the 12 notes can only be banked by the
    // lead-out event: 30 + 12 = 42.
    g_powerPressed = false;
    for (u32 i = 0; i < 12; ++i) state->IncrementStreak();
    Post("EVENT_STATE_LEADOUT_ENTER");
    EXPECT_EQ(state->m_uBankedStreak, 42u) << "the accumulator adds";
    EXPECT_EQ(state->m_uBestBankedStreak, 42u);
    ScoreRules::SetControlPressedQuery(nullptr);
}

}  // namespace

// The rules that subscribe themselves: one assigned over a subscribed rule
// from a fresh one was destroyed without unsubscribing, and the next event
// called into the freed rule.
static_assert(!std::is_copy_assignable_v<CHeldScoreCalculator> && !std::is_copy_constructible_v<CHeldScoreCalculator>);
// Subscribed rules must stay at one address for as long as events can reach them. These checks
// turn a copy into a compile error; holding a rule through a pointer is still fine, as the rule
// itself does not move.
static_assert(!std::is_copy_assignable_v<CStreakIncreaser> && !std::is_copy_constructible_v<CStreakIncreaser>);
static_assert(!std::is_copy_assignable_v<CStreakNotifier> && !std::is_copy_constructible_v<CStreakNotifier>);
static_assert(!std::is_copy_assignable_v<CTraitCrowdRatingCalculator> &&
              !std::is_copy_constructible_v<CTraitCrowdRatingCalculator>);
