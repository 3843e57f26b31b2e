// The award statistics over the real telemetry directory and save storage:
// their items and first values, the runs of days, the distinct-id lists,
// the play timers, the current score and the set-list song flags.
#include "tests/progression/award_fixture.h"

namespace {

using namespace AwardStat;
using AwardStatistics = AwardTest;

TEST_F(AwardStatistics, TheFiftyOneItemsAreRegisteredInTheUsersSessionWithTheirFirstValues) {
    auto s = Open();
    // ItemList returns an empty list for a missing item too, so this loop is also what gives the
    // later check for an empty id list its meaning: the item exists and holds nothing.
    for (u32 i = 0; i < kCount; ++i) EXPECT_NE(Item(Info(EItem(i)).name), nullptr) << Info(EItem(i)).name;
    // Opening the statistics already counts as a play: the time is the fixture's clock and the
    // overall run starts at 1. The channel-mode time stays 0 until UpdateQbtvDay is called.
    EXPECT_EQ(ItemValue("TELEMETRY_LAST_TIME_PLAYED"), u64(kToday));
    EXPECT_EQ(ItemValue("TELEMETRY_NUM_CONSECUTIVE_DAYS_PLAYED"), 1u);
    EXPECT_EQ(ItemValue("TELEMETRY_LAST_TIME_PLAYED_QBTV"), 0u);
    EXPECT_EQ(ItemList("TELEMETRY_ACHIEVEMENTS_QBLIVE_ARRAY_BANDS_PLAYED_WITH"), std::vector<u32>(11, 0));
    EXPECT_EQ(ItemList("TELEMETRY_ACHIEVEMENTS_QBLIVE_ARRAY_BAND_VIDEOS_WATCHED"), std::vector<u32>(13, 0));
    // The id lists keep their logical length in their count items.
    EXPECT_TRUE(ItemList("TELEMETRY_QBTV_HIGHWAYS_EQUIPPED").empty());
    EXPECT_TRUE(s->IsActive());

    Close(s);
    // Closing the session takes the items out of the directory again, so a value can be read
    // through Item only while the statistics are open.
    for (u32 i = 0; i < kCount; ++i) EXPECT_EQ(Item(Info(EItem(i)).name), nullptr) << Info(EItem(i)).name;
}

TEST_F(AwardStatistics, ValuesAreStoredAtDeactivationAndComeBackForTheSameUser) {
    auto s = Open();
    s->Add(kCreditWatchCount, 3);
    s->AddEquippedHighway(7);
    s->AddEquippedHighway(9);
    s->SetAt(kTopNFinishesQbtvFree, 2, 4);
    s->SetCurrentScore(900);
    s->Add(kQbtvTwoPlayerStarMatch, 2);
    Close(s);

    // The engine is destroyed before its successor is made, so the two do not overlap and the
    // values read below must come from the save storage.
    engine.reset();
    engine = std::make_unique<SFestivalEngine>();
    s = Open();
    EXPECT_EQ(s->Get(kCreditWatchCount), 3u);
    EXPECT_EQ(ItemList("TELEMETRY_QBTV_HIGHWAYS_EQUIPPED"), (std::vector<u32>{7, 9}));
    EXPECT_EQ(s->Get(kQbtvHighwaysEquippedCount), 2u);
    EXPECT_EQ(s->GetAt(kTopNFinishesQbtvFree, 2), 4u);
    // The two telemetry-only items are not kept.
    EXPECT_EQ(s->Get(kQbtvCurrentScore), 0u);
    EXPECT_EQ(s->Get(kQbtvTwoPlayerStarMatch), 0u);
    Close(s);

    // Another user's session starts with its own first values. Close has to be given the same user
    // as Open, otherwise it ends the default user's session instead.
    s = Open(7);
    EXPECT_EQ(s->Get(kCreditWatchCount), 0u);
    Close(s, 7);
}

TEST_F(AwardStatistics, TheOverallRunCountsNextDaysAndRestartsAtZeroAfterAGap) {
    struct SStep {
        const char* what;
        i64 at;         // since the first play
        u64 days;       // the run then
        i64 lastPlayed; // the last-played time then
    };
    // The first step moves from midday to six hours later, so neither the run nor the last-played
    // time changes. The last step jumps from day 2 to day 4 and puts the run at 0, where the
    // channel-mode run restarts at 1.
    const SStep steps[] = {
        {"a few hours later, the same day", kDay / 4, 1, 0},
        {"the next day", kDay, 2, kDay},
        {"the next day again", 2 * kDay, 3, 2 * kDay},
        {"two days later", 4 * kDay, 0, 4 * kDay},
    };
    auto s = Open();
    for (const SStep& c : steps) {
        clock.ms = kToday + c.at;
        s->Update();
        EXPECT_EQ(s->Get(kNumConsecutiveDaysPlayed), c.days) << c.what;
        EXPECT_EQ(ItemValue("TELEMETRY_LAST_TIME_PLAYED"), u64(kToday + c.lastPlayed)) << c.what;
    }
    Close(s);
}

TEST_F(AwardStatistics, TheChannelModeRunCountsLoadsOnConsecutiveDaysAndRestartsAtOne) {
    auto s = Open();
    std::vector<u64> runs;
    // The first call finds no earlier channel-mode day and counts 1; the next two each fall one
    // day after the last and give 2 and 3.
    for (i64 d = 0; d < 3; ++d) {
        clock.ms = kToday + d * kDay;
        EXPECT_TRUE(s->UpdateQbtvDay());
        runs.push_back(s->Get(kNumConsecutiveDaysPlayedQbtv));
    }
    EXPECT_EQ(runs, (std::vector<u64>{1, 2, 3}));
    EXPECT_FALSE(s->UpdateQbtvDay()) << "the same day again counts nothing";
    EXPECT_EQ(s->Get(kNumConsecutiveDaysPlayedQbtv), 3u);

    // Two days missed: the gap check reads 0, the next load counts 1.
    clock.ms = kToday + 5 * kDay;
    s->ResetQbtvDayRunAfterGap();
    EXPECT_EQ(s->Get(kNumConsecutiveDaysPlayedQbtv), 0u);
    EXPECT_TRUE(s->UpdateQbtvDay());
    EXPECT_EQ(s->Get(kNumConsecutiveDaysPlayedQbtv), 1u);
    // The last-played time moves with the load that was counted, so the next day's comparison
    // starts from day 5.
    EXPECT_EQ(s->Get(kLastTimePlayedQbtv), u64(kToday + 5 * kDay));
    Close(s);
}

TEST_F(AwardStatistics, DayIndicesAreWholeDaysEvenAMinuteFromMidnight) {
    // A 32-bit float of these milliseconds is only good to about two
    // minutes: the last minute of a day would read as the next one.
    clock.ms = 20000 * kDay - 60000;
    auto s = Open();
    EXPECT_TRUE(s->UpdateQbtvDay());
    // This load is 59 seconds after the first and on the same day. The next one is 61 seconds
    // later, past midnight, and counts as the following day. The day index decides and not the
    // time elapsed.
    clock.ms = 20000 * kDay - 1000;
    EXPECT_FALSE(s->UpdateQbtvDay()) << "still the same day";
    clock.ms = 20000 * kDay + 60000;
    EXPECT_TRUE(s->UpdateQbtvDay());
    EXPECT_EQ(s->Get(kNumConsecutiveDaysPlayedQbtv), 2u);
    Close(s);
}

TEST_F(AwardStatistics, DistinctIdListsKeepFiveIdsAndTheirCounts) {
    auto s = Open();
    for (u32 id : {7u, 7u, 9u}) s->AddEquippedHighway(id);
    EXPECT_EQ(ItemList("TELEMETRY_QBTV_HIGHWAYS_EQUIPPED"), (std::vector<u32>{7, 9}));
    EXPECT_EQ(ItemValue("TELEMETRY_QBTV_HIGHWAYS_EQUIPPED_COUNT"), 2u);
    // The list already holds 7 and 9, so 1, 2 and 3 fill the remaining places. The 4 is dropped
    // without pushing out an older id, and the count stays at 5.
    for (u32 id : {1u, 2u, 3u, 4u}) s->AddEquippedHighway(id);
    EXPECT_EQ(ItemList("TELEMETRY_QBTV_HIGHWAYS_EQUIPPED"), (std::vector<u32>{7, 9, 1, 2, 3}));
    EXPECT_EQ(s->Get(kQbtvHighwaysEquippedCount), 5u);

    for (u32 id : {11u, 11u, 12u}) s->AddAcquiredPlayerCard(id);
    EXPECT_EQ(ItemList("TELEMETRY_QBTV_PLAYER_CARDS_ACQUIRED"), (std::vector<u32>{11, 12}));
    EXPECT_EQ(s->Get(kQbtvPlayerCardsAcquiredCount), 2u);

    // The same id three times raises the activations to 3, while the list of ids and its count
    // take it once.
    for (u32 i = 0; i < 3; ++i) s->AddVantaPowerActivation(31);
    EXPECT_EQ(s->Get(kQbtvVantaPowerActivations), 3u);
    EXPECT_EQ(s->Get(kQbtvUniqueVantaPowerActivations), 1u);
    EXPECT_EQ(ItemList("TELEMETRY_ACHIEVEMENTS_QBTV_VANTA_POWER_ACTIVATION_IDS"), (std::vector<u32>{31}));
    Close(s);
}

TEST_F(AwardStatistics, ATimerPublishesStepsOfAtMostTenSecondsAndDropsLargerJumps) {
    auto s = Open();
    s->ChannelTimerStart();
    // 25 seconds is more than the ten that one publish accepts, so nothing is published and the
    // timer goes back to 0. The 6 seconds that follow are then published as 6 and not as 31.
    ticks.AdvanceSeconds(25.0);
    EXPECT_FALSE(s->PublishTimeInChannel());
    EXPECT_EQ(s->Get(kTimePlayedInChannel), 0u);
    EXPECT_EQ(s->GetChannelTimer().GetSeconds(), 0.0) << "the jump is dropped from the timer";
    ticks.AdvanceSeconds(6.0);
    EXPECT_TRUE(s->PublishTimeInChannel());
    EXPECT_EQ(s->Get(kTimePlayedInChannel), 6u);
    EXPECT_FALSE(s->PublishTimeInChannel()) << "no new whole second";

    // A stopped timer adds nothing; a restart keeps the longest stretch.
    s->ChannelTimerStop();
    ticks.AdvanceSeconds(5.0);
    EXPECT_FALSE(s->PublishTimeInChannel());
    // The restart sets the timer back but not the published value. The new stretch of 4 seconds is
    // shorter than the 6 already stored, so nothing is published.
    s->ChannelTimerRestart();
    s->ChannelTimerStart();
    ticks.AdvanceSeconds(4.0);
    EXPECT_FALSE(s->PublishTimeInChannel());
    EXPECT_EQ(s->Get(kTimePlayedInChannel), 6u);
    Close(s);
}

TEST_F(AwardStatistics, TheTotalTimerContinuesFromTheStoredTotal) {
    auto s = Open();
    s->QbtvTimerStart();
    // Publishing after every 9 seconds keeps each step under the ten-second limit, and ten steps
    // give 90. One advance of 90 seconds would be dropped as a jump.
    for (u32 i = 0; i < 10; ++i) {
        ticks.AdvanceSeconds(9.0);
        s->PublishTotalQbtvTime();
    }
    EXPECT_EQ(s->Get(kTotalTimePlayedQbtv), 90u);
    Close(s);

    s = Open();
    // The timer has to be started again after reopening. It goes on from the stored 90, so 5 more
    // seconds give 95.
    s->QbtvTimerStart();
    ticks.AdvanceSeconds(5.0);
    EXPECT_TRUE(s->PublishTotalQbtvTime());
    EXPECT_EQ(s->Get(kTotalTimePlayedQbtv), 95u);
    Close(s);
}

TEST_F(AwardStatistics, TheCurrentScoreReportsChangesAndAnUnregisteredOneStoresNothing) {
    auto s = Open();
    // The score is already 0 after opening, so setting 0 is no change and returns false.
    EXPECT_FALSE(s->SetCurrentScore(0));
    EXPECT_TRUE(s->SetCurrentScore(1200));
    EXPECT_EQ(ItemValue("TELEMETRY_ACHIEVEMENTS_QBTV_CURRENT_SCORE"), 1200u);
    EXPECT_FALSE(s->SetCurrentScore(1200));
    Close(s);

    // Without RegisterValues there is no item to write to. SetCurrentScore still reports the
    // change from 0 to 500, but Get keeps reading 0, so its result does not mean that the value
    // was stored; Add returns false here.
    CAwardStatistics unregistered(&ticks);
    EXPECT_TRUE(unregistered.SetCurrentScore(500));
    EXPECT_EQ(unregistered.Get(kQbtvCurrentScore), 0u);
    EXPECT_FALSE(unregistered.Add(kCreditWatchCount, 1));
}

TEST_F(AwardStatistics, SetlistStartedClearsTheSetSongFlagsEvenWhileInactive) {
    CAwardStatistics s(&ticks);
    s.SetSetSongFlag(0);
    s.SetSetSongFlag(4);
    s.SetSetSongFlag(5);  // past the five: none
    EXPECT_EQ(s.GetSetSongFlagSum(), 2u);
    // The object was only constructed, neither registered nor activated, and the event still
    // reaches it. The count checked afterwards is the number of flags there are, 5, and not how
    // many are set.
    EventManager::Instance().Post(CEventName("EVENT_SETLIST_STARTED"), EventArgNone);
    Pump();
    EXPECT_EQ(s.GetSetSongFlagSum(), 0u);
    EXPECT_EQ(s.GetSetSongCount(), 5u);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(AwardStatistics, TheConditionMaskIsCompleteWithEverySevenBits) {
    CAwardStatistics s(&ticks);
    // Each loop runs one index past its range to show that the extra one sets no bit. Four bits
    // and two bits make six, which is the mask 63; the single condition supplies the seventh.
    for (u32 i = 0; i < 5; ++i) s.MarkConditionOfFour(i);  // 4 is ignored
    for (u32 i = 0; i < 3; ++i) s.MarkConditionOfTwo(i);   // 2 is ignored
    EXPECT_EQ(s.GetConditionMask(), 63u);
    s.MarkSingleCondition();
    EXPECT_EQ(s.GetConditionMask(), CAwardStatistics::FullConditionMask());
}

}  // namespace
