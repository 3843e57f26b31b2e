// Song goals: the goal rules on their own, the typed integer parameters,
// and the two features over the shop's inventory, the parameter store and
// the leaderboard service online against the tests' lobby server.
#include "core/hash/hash_name.h"
#include "game/rules/goals/qbtv_data_types.h"
#include "game/rules/goals/song_goals.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_parameters.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "tests/support/song_goals_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using S = SSongGoal;
// The string keys a goal's text is compared with. An achieved or open goal carries its own title.
// A locked goal carries a key chosen by its tier: kBronze for goals 2 and 3, kSilver for goals 4
// and 5, kLocked for goal 6.
constexpr const char* kT1 = "STR_SONG_GOAL_TITLE_1";
constexpr const char* kT2 = "STR_SONG_GOAL_TITLE_2";
constexpr const char* kT3 = "STR_SONG_GOAL_TITLE_3";
constexpr const char* kT4 = "STR_SONG_GOAL_TITLE_4";
constexpr const char* kT5 = "STR_SONG_GOAL_TITLE_5";
constexpr const char* kT6 = "STR_SONG_GOAL_TITLE_6";
constexpr const char* kLocked = "STR_SONG_GOAL_LOCKED";
constexpr const char* kSilver = "STR_COMPLETESILVER_SONGGOAL";
constexpr const char* kBronze = "STR_COMPLETEBRONZE_SONGGOAL";

// Builds a leaderboard row from a short list of columns. Copying stops at the shorter of the list
// and the row, so a list of six leaves the remaining columns as the row's constructor set them.
// The leaderboard id matters where a batch matches rows to songs; the rule tests leave it at 0.
CLeaderboardColumnsRow Row(const std::vector<u32>& columns, u32 leaderboardId = 0) {
    CLeaderboardColumnsRow row;
    for (u32 i = 0; i < columns.size() && i < CLeaderboardColumnsRow::kColumnCount; ++i) row.m_auValues[i] = columns[i];
    row.m_uLeaderboardId = leaderboardId;
    return row;
}

// One row of columns with what the rules must make of it. The states are written as numbers: 0 is
// achieved, 1 is open but not achieved, 2 is locked. The status is the superstar status given to
// Evaluate, which bears on goal 6.
struct SEvaluateCase {
    const char* name;
    std::vector<u32> columns;
    u32 status;
    std::vector<u32> states;
    std::vector<const char*> texts;
    u32 highestTier;
    u32 medal;
};

TEST(SongGoalRules, ColumnsBecomeGoalsLockedByTierAndSuperstarStatus) {
    // Locking runs down the tiers. In "first missing" goal 1 is open, so goals 2 and 3 are locked
    // although their columns are set; that locks goals 4 and 5, and those lock goal 6 even at
    // status 20. "all at status 8" and "all at status 9" differ in goal 6 alone, so the status has
    // to be above 8.
    const SEvaluateCase cases[] = {
        // Goal 4 is locked although its column is set: goal 3 of tier 2 is
        // not achieved. Goal 6 sees goals 4 and 5 locked in the same pass.
        {"mixed", {1, 1, 0, 1, 0, 0}, 0, {0, 0, 1, 2, 2, 2}, {kT1, kT2, kT3, kSilver, kSilver, kLocked}, 2, 1},
        {"all at status 8", {1, 1, 1, 1, 1, 1}, 8, {0, 0, 0, 0, 0, 2}, {kT1, kT2, kT3, kT4, kT5, kLocked}, 3, 3},
        {"all at status 9", {1, 1, 1, 1, 1, 1}, 9, {0, 0, 0, 0, 0, 0}, {kT1, kT2, kT3, kT4, kT5, kT6}, 4, 3},
        {"none", {0, 0, 0, 0, 0, 0}, 9, {1, 2, 2, 2, 2, 2}, {kT1, kBronze, kBronze, kSilver, kSilver, kLocked}, 0, 0},
        {"first missing", {0, 1, 1, 1, 1, 1}, 20, {1, 2, 2, 2, 2, 2}, {kT1, kBronze, kBronze, kSilver, kSilver, kLocked},
         0, 0},
        {"tier 2 done", {1, 1, 1, 0, 0, 0}, 9, {0, 0, 0, 1, 1, 2}, {kT1, kT2, kT3, kT4, kT5, kLocked}, 2, 2},
        {"one of tier 3", {1, 1, 1, 0, 1, 1}, 9, {0, 0, 0, 1, 0, 2}, {kT1, kT2, kT3, kT4, kT5, kLocked}, 3, 2},
        {"extra columns ignored", {1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, 9, {0, 1, 1, 2, 2, 2},
         {kT1, kT2, kT3, kSilver, kSilver, kLocked}, 1, 1},
        {"any non-zero value", {7, 0xFFFFFFFFu, 2, 0, 0, 0}, 9, {0, 0, 0, 1, 1, 2}, {kT1, kT2, kT3, kT4, kT5, kLocked},
         2, 2},
    };
    // The tier of each goal by position: one goal in tier 1, two in tier 2, two in tier 3 and one
    // in tier 4. It is the same for every case, because the columns do not affect it.
    const u32 tiers[] = {1, 2, 2, 3, 3, 4};
    for (const SEvaluateCase& c : cases) {
        SCOPED_TRACE(c.name);
        SSongGoal goals[SongGoalTable::kGoalCount];
        // ReadColumns has to come first: it puts achieved or not achieved into each goal, and
        // Evaluate then works on those states, turning some into locked and choosing the texts.
        SongGoalTable::ReadColumns(goals, Row(c.columns));
        SongGoalTable::Evaluate(goals, c.status);
        for (u32 i = 0; i < SongGoalTable::kGoalCount; ++i) {
            EXPECT_EQ(goals[i].m_eGoalState, c.states[i]) << "goal " << i + 1;
            EXPECT_STREQ(goals[i].m_szText.c_str(), c.texts[i]) << "goal " << i + 1;
            EXPECT_EQ(goals[i].m_uTier, tiers[i]) << "goal " << i + 1;
        }
        // The highest tier needs one achieved goal in a tier, the medal needs the whole tier. "one
        // of tier 3" has goal 5 but not goal 4, which gives highest tier 3 and medal 2. With all
        // six achieved the highest tier is 4, while the medal stays at 3.
        EXPECT_EQ(SongGoalTable::HighestTier(goals), c.highestTier);
        EXPECT_EQ(SongGoalTable::Medal(goals), c.medal);
    }
}

TEST(SongGoalRules, AResetGoalIsTierZeroNotAchievedAndInvalid) {
    SSongGoal goal;
    // Every field checked below first gets a value that differs from its reset value, so a field
    // that Reset left alone would show.
    goal.m_uTier = 3;
    goal.m_eGoalState = S::kLocked;
    goal.m_szText.Assign(kSilver);
    goal.Reset();
    EXPECT_EQ(goal.m_uTier, 0u);
    EXPECT_EQ(goal.m_eGoalState, u32(S::kNotAchieved));
    EXPECT_STREQ(goal.m_szText.c_str(), "Invalid");
}

TEST(SongGoalRules, ASongWithoutDataHasEveryLaterGoalLocked) {
    SSongGoal goals[SongGoalTable::kGoalCount];
    // Only goal 1 is marked; the other five keep their constructed state. Evaluate counts a goal
    // without data as not achieved, so tier 2 locks and the lock runs on to goal 6. Status 9 would
    // open goal 6 by itself, so its lock here comes from the tiers below.
    goals[0].m_eGoalState = S::kNoData;
    SongGoalTable::Evaluate(goals, 9);
    EXPECT_EQ(goals[0].m_eGoalState, u32(S::kNoData)) << "goal 1 is never locked";
    for (u32 i = 1; i < SongGoalTable::kGoalCount; ++i) EXPECT_EQ(goals[i].m_eGoalState, u32(S::kLocked)) << i;
    EXPECT_EQ(SongGoalTable::Medal(goals), 0u);
}

// --- the typed integer parameters

TEST(IntegerParameterTypes, OnlyARecordOfTheirOwnTypeCodeIsReadAsTheirValue) {
    // The type code decides, not the text. Code 4 is read as signed and code 1 as unsigned; "7"
    // under code 0 gives neither, although it would parse as a number. No record is accepted by
    // both types.
    struct SCase {
        i32 type;
        const char* value;
        bool isInt;
        i32 intValue;
        bool isUInt;
        u32 uintValue;
    } cases[] = {
        {4, "-5", true, -5, false, 0},   {4, "2147483647", true, INT_MAX, false, 0},
        {1, "7", false, 0, true, 7},     {1, "0", false, 0, true, 0},
        {0, "7", false, 0, false, 0},    {2, "7.5", false, 0, false, 0},
        {3, "true", false, 0, false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.value);
        const auto record = CGameParameter::Create("Offset", c.type, c.value);
        ASSERT_TRUE(record);
        const auto asInt = CDefaultQBTVDataTypeInt::From(record.get());
        const auto asUInt = CDefaultQBTVDataTypeUInt::From(record.get());
        ASSERT_EQ(asInt.has_value(), c.isInt);
        ASSERT_EQ(asUInt.has_value(), c.isUInt);
        EXPECT_EQ(CDefaultQBTVDataTypeInt::IsKindOf(record.get()), c.isInt);
        EXPECT_EQ(CDefaultQBTVDataTypeUInt::IsKindOf(record.get()), c.isUInt);
        // The presence of both values was asserted above, so these branches run exactly for the
        // matching type. They also keep an empty optional from being dereferenced.
        if (asInt) {
            EXPECT_EQ(asInt->m_iValue, c.intValue);
        }
        if (asUInt) {
            EXPECT_EQ(asUInt->m_uValue, c.uintValue);
        }
    }
    // A null record and a null store both give an empty result, so a caller can pass on a failed
    // lookup without checking it first.
    EXPECT_FALSE(CDefaultQBTVDataTypeInt::From(nullptr));
    EXPECT_FALSE(CDefaultQBTVDataTypeUInt::Find(nullptr, "Offset"));
}

TEST(IntegerParameterTypes, TheValueKeepsTheRecordsNameCutAt31CharactersAndItsHash) {
    const std::string longName(40, 'n');
    // The record is a temporary that is gone at the end of this statement, and the name and hash
    // are read afterwards. The value therefore has to hold its own copy of the name rather than
    // point into the record.
    const auto value = CDefaultQBTVDataTypeInt::From(CGameParameter::Create(longName.c_str(), 4, "3").get());
    ASSERT_TRUE(value);
    EXPECT_EQ(std::string(value->GetName()), longName.substr(0, 31));
    // The hash covers the 31 characters that were kept, not the 40 given. Comparing it with the
    // hash of the full long name would not match.
    EXPECT_EQ(value->GetNameHash(), HashName(longName.substr(0, 31).c_str()).Value());
}

// --- one track at a time

class SongGoalsTest : public CSongGoalsFixture {};

// The whole path of one request: the catalogue turns track 42 into leaderboard 500, the loaded
// offset of 1000 makes that 1500, the lobby answers with the player's row, and the rules turn its
// first six columns into goals. The nines after them must have no effect.
TEST_F(SongGoalsTest, ATrackRequestReadsThePlayersRowOfTheTracksLeaderboardAndCallsBackWithItsGoals) {
    AddCatalogueTrack(42, 500);
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    ASSERT_EQ(goals->GetState(), u32(SongGoals::kReady));
    EXPECT_EQ(goals->GetLeaderboardOffset(), 1000);
    ASSERT_NO_FATAL_FAILURE(AnswerColumns({1, 1, 0, 1, 0, 0, 9, 9, 9, 9, 9, 9}));

    // The request is only taken here. The track's leaderboard id has to be looked up first, so
    // frames must run before a call is waiting at the lobby.
    ASSERT_TRUE(goals->RequestSongGoals(42, GoalsCallback()));
    ASSERT_TRUE(GoalFramesUntil([&] { return lobby().HasPending(); }));
    EXPECT_EQ(lobby().LastCall().bytes, lbtest::Request(3, lbtest::Wire().u32(1500).u64(kAccount)))
        << "the listed local user's row of the track's leaderboard plus the offset";
    EXPECT_TRUE(callbacks.empty());
    ASSERT_NO_FATAL_FAILURE(lobby().Complete(true));
    ASSERT_TRUE(GoalFramesUntil([&] { return !callbacks.empty(); }));

    ASSERT_EQ(callbacks.size(), 1u);
    // This is a copy made during the callback. The tracker resets its goals once the callback has
    // returned, as the checks further down show, so a receiver has to take what it needs while it
    // is being called.
    const SCallback& c = callbacks[0];
    EXPECT_EQ(c.trackId, 42u);
    EXPECT_EQ(c.goalCount, 6u);
    EXPECT_EQ(c.error, 0u);
    EXPECT_EQ(c.highestTier, 2u);
    const u32 states[] = {0, 0, 1, 2, 2, 2};
    const char* texts[] = {kT1, kT2, kT3, kSilver, kSilver, kLocked};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(c.goals[i].m_eGoalState, states[i]) << i;
        EXPECT_STREQ(c.goals[i].m_szText.c_str(), texts[i]) << i;
    }
    // The tracker is free again, its goals reset.
    const CSongGoalTracker& t = goals->GetTracker(0);
    EXPECT_EQ(t.m_eState, u32(CSongGoalTracker::kFree));
    EXPECT_EQ(t.GetGoalCount(), 0u);
    EXPECT_STREQ(t.GetGoal(0).m_szText.c_str(), "Invalid");
    GoalFrame();
    EXPECT_EQ(callbacks.size(), 1u) << "one callback per request";
}

// The columns are chosen so that goal 1 and goal 6 have different texts. Indices 6 and 100 must
// give goal 1's title; clamping to the last goal would give the locked text instead.
TEST_F(SongGoalsTest, AnIndexPastTheLastGoalGivesTheFirst) {
    AddCatalogueTrack(42, 500);
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    ASSERT_NO_FATAL_FAILURE(AnswerColumns({1, 0, 0, 0, 0, 0}));
    std::vector<std::string> seen;
    // The goals have to be read inside the callback, because by the time the test sees the result
    // the tracker has been reset. The reader therefore collects the texts through its own delegate
    // instead of the fixture's recorder.
    struct SReader {
        std::vector<std::string>* seen;
        void On(CSongGoalTracker* t) {
            for (u32 i : {0u, 5u, 6u, 100u}) seen->push_back(t->GetGoal(i).m_szText.c_str());
        }
    } reader{&seen};
    ASSERT_TRUE(goals->RequestSongGoals(42, CSongGoalTracker::Callback(&reader, &SReader::On)));
    ASSERT_TRUE(GoalFramesUntil([&] { return lobby().HasPending(); }));
    ASSERT_NO_FATAL_FAILURE(lobby().Complete(true));
    ASSERT_TRUE(GoalFramesUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string>{kT1, kLocked, kT1, kT1}));
}

TEST_F(SongGoalsTest, ATrackTheCatalogueDoesNotHoldCallsBackWithNoGoalsAndErrorOne) {
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    const u32 calls = lobby().CallCount();
    // The request is accepted although the track is unknown. The missing leaderboard id is found
    // out frames later, so the failure reaches the caller through the callback's error and not
    // through the return value.
    ASSERT_TRUE(goals->RequestSongGoals(77, GoalsCallback()));
    ASSERT_TRUE(GoalFramesUntil([&] { return !callbacks.empty(); }));
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].trackId, 77u);
    EXPECT_EQ(callbacks[0].goalCount, 0u);
    EXPECT_EQ(callbacks[0].error, u32(CSongGoalTracker::kNoLeaderboardId));
    EXPECT_EQ(lobby().CallCount(), calls) << "no leaderboard is read";
    EXPECT_EQ(goals->GetTracker(0).m_eState, u32(CSongGoalTracker::kFree));
}

TEST_F(SongGoalsTest, AFailedLeaderboardReadCallsBackWithNoGoalsAndErrorTwo) {
    AddCatalogueTrack(42, 500);
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    ASSERT_TRUE(goals->RequestSongGoals(42, GoalsCallback()));
    ASSERT_TRUE(GoalFramesUntil([&] { return lobby().HasPending(); }));
    // The lobby's own error number does not get through to the caller: whatever 5 stands for
    // there, the callback reports kReadFailed.
    ASSERT_NO_FATAL_FAILURE(lobby().Complete(false, 5));
    ASSERT_TRUE(GoalFramesUntil([&] { return !callbacks.empty(); }));
    EXPECT_EQ(callbacks[0].goalCount, 0u);
    EXPECT_EQ(callbacks[0].error, u32(CSongGoalTracker::kReadFailed));
    EXPECT_EQ(goals->GetTracker(0).m_eState, u32(CSongGoalTracker::kFree));
}

TEST_F(SongGoalsTest, NothingIsTakenBeforeTheGameParametersAreLoaded) {
    AddCatalogueTrack(42, 500);
    EXPECT_EQ(goals->GetState(), u32(SongGoals::kWaitingForParameters));
    for (int i = 0; i < 5; ++i) GoalFrame();
    EXPECT_EQ(goals->GetState(), u32(SongGoals::kWaitingForParameters));
    // The offset reads -1 until the parameters have been looked at. That is distinct from the
    // fallback for a missing parameter, which is the largest signed value.
    EXPECT_EQ(goals->GetLeaderboardOffset(), -1);
    EXPECT_FALSE(goals->RequestSongGoals(42, GoalsCallback()));
    for (int i = 0; i < 5; ++i) GoalFrame();
    EXPECT_TRUE(callbacks.empty()) << "a refused request has no callback";
    for (u32 i = 0; i < goals->GetTrackerCount(); ++i) EXPECT_EQ(goals->GetTracker(i).m_eState, 0u);
}

TEST_F(SongGoalsTest, WithTheInventoryNotReadyTheRequestIsRefusedAndStillCalledBackWithNoGoals) {
    AddCatalogueTrack(42, 500);
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    InventoryCache::SetInventory(nullptr);
    // This refusal differs from the one before the parameters are loaded: it returns false and
    // still calls back, on the next update, with the track's id and no goals. A caller must not
    // take false to mean that no callback will come.
    EXPECT_FALSE(goals->RequestSongGoals(42, GoalsCallback()));
    EXPECT_TRUE(callbacks.empty()) << "the callback waits for the next update";
    GoalFrame();
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].goalCount, 0u);
    EXPECT_EQ(callbacks[0].trackId, 42u);
    // The inventory is set through a static call and outlives this test's own steps, so the
    // fixture's inventory is put back.
    InventoryCache::SetInventory(inventory.get());
}

TEST_F(SongGoalsTest, EightRequestsRunAtOnceAndANinthIsRefused) {
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    EXPECT_EQ(goals->GetTrackerCount(), 8u);
    // None of these tracks is in the catalogue. Each request therefore ends by itself with an
    // error callback, and the trackers come free without any answer from the lobby.
    for (u32 i = 0; i < 8; ++i) EXPECT_TRUE(goals->RequestSongGoals(100 + i, GoalsCallback())) << i;
    EXPECT_FALSE(goals->RequestSongGoals(200, GoalsCallback()));
    ASSERT_TRUE(GoalFramesUntil([&] { return callbacks.size() == 8; }));
    // The extra frames give a wrongly kept ninth request time to call back before the count is
    // checked again.
    for (int i = 0; i < 5; ++i) GoalFrame();
    ASSERT_EQ(callbacks.size(), 8u);
    for (const SCallback& c : callbacks) EXPECT_NE(c.trackId, 200u);
    EXPECT_TRUE(goals->RequestSongGoals(200, GoalsCallback())) << "a freed tracker takes the next request";
}

TEST_F(SongGoalsTest, ReinitialisingKeepsEightTrackersAndAResetFeatureTakesNoRequests) {
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    // A second Initialise reuses the trackers, so the count stays at 8 rather than growing to 16.
    // The state goes back to waiting, and a single frame is enough to become ready because the
    // parameter store is already loaded.
    goals->Initialise(nullptr);
    EXPECT_EQ(goals->GetTrackerCount(), 8u);
    EXPECT_EQ(goals->GetState(), u32(SongGoals::kWaitingForParameters));
    GoalFrame();
    EXPECT_EQ(goals->GetState(), u32(SongGoals::kReady)) << "the loaded store is read again at once";
    goals->Shutdown();
    EXPECT_EQ(goals->GetState(), u32(SongGoals::kReset));
    EXPECT_FALSE(goals->RequestSongGoals(42, GoalsCallback()));
}

// A reset while the Track query is still with the database, with the
// inventory not ready to cancel it: the query's answer must not reach the
// tracker, which is destroyed here before the answer comes.
TEST_F(SongGoalsTest, AResetTrackerIsNotReachedByTheAnswerOfItsDroppedTrackQuery) {
    AddCatalogueTrack(42, 500);
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    ASSERT_TRUE(goals->RequestSongGoals(42, GoalsCallback()));
    InventoryCache::SetInventory(nullptr);
    goals.reset();
    // The inventory comes back after the tracker is gone and before the database is left to
    // finish. The answer can then arrive at a moment when its old receiver no longer exists.
    InventoryCache::SetInventory(inventory.get());
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 5; ++i) GoalFrame();
    EXPECT_TRUE(callbacks.empty());
}

TEST_F(SongGoalsTest, WithoutTheGameObjectWhenTheReadIsToStartTheRequestFailsWithErrorThree) {
    AddCatalogueTrack(42, 500);
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    const u32 calls = lobby().CallCount();
    ASSERT_TRUE(goals->RequestSongGoals(42, GoalsCallback()));
    // The game object goes away after the request was accepted and before the read begins. It is
    // looked for when the read starts, so the request still ends in one callback, and nothing is
    // sent to the lobby.
    data.reset();
    ASSERT_TRUE(GoalFramesUntil([&] { return !callbacks.empty(); }));
    EXPECT_EQ(callbacks[0].error, u32(CSongGoalTracker::kNoGame));
    EXPECT_EQ(callbacks[0].goalCount, 0u);
    EXPECT_EQ(lobby().CallCount(), calls);
}

// The offset parameter: only a signed integer counts; otherwise the largest
// signed value is added, wrapping around.
struct SOffsetCase {
    const char* name;
    // The parameter rows as SQL value tuples: name, type code, value. The type code is the one the
    // typed parameters check, where 4 means signed.
    const char* rows;
    i32 offset;
};

// Replaces the fixture's parameter rows with those of the case, so LoadParameters loads a store
// that differs from the default offset of 1000.
class SongGoalOffsetTest : public CSongGoalsFixture, public ::testing::WithParamInterface<SOffsetCase> {
protected:
    std::string ParameterRows() const override { return GetParam().rows; }
};

TEST_P(SongGoalOffsetTest, TheTracksLeaderboardIsReadAtItsIdPlusTheOffset) {
    AddCatalogueTrack(42, 500);
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    EXPECT_EQ(goals->GetLeaderboardOffset(), GetParam().offset);
    // The batch feature reads the same parameter on its own, so both features must arrive at the
    // same offset.
    EXPECT_EQ(batch->GetLeaderboardOffset(), GetParam().offset);
    ASSERT_TRUE(goals->RequestSongGoals(42, GoalsCallback()));
    ASSERT_TRUE(GoalFramesUntil([&] { return lobby().HasPending(); }));
    // The sum is taken unsigned. With -400 it wraps round to 100; with the fallback it is 500 +
    // 2147483647 = 2147484147, which still fits in 32 bits but would overflow a signed sum.
    EXPECT_EQ(lobby().LastCall().leaderboardId, 500u + u32(GetParam().offset));
}

// "Unsigned" and "Text" hold a usable number under the wrong type code and end at the same
// fallback as "Missing". The case names become part of the test names, where GoogleTest accepts
// letters and digits but no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SongGoalOffsetTest,
    ::testing::Values(SOffsetCase{"Signed", "('TrackSongGoalLeaderboardOffset', 4, '-400')", -400},
                      SOffsetCase{"Missing", "('Other', 4, '10')", INT_MAX},
                      SOffsetCase{"Unsigned", "('TrackSongGoalLeaderboardOffset', 1, '1000')", INT_MAX},
                      SOffsetCase{"Text", "('TrackSongGoalLeaderboardOffset', 0, '1000')", INT_MAX}),
    [](const ::testing::TestParamInfo<SOffsetCase>& info) { return std::string(info.param.name); });

// --- batches

class BatchSongGoalsTest : public CSongGoalsFixture {
protected:
    // What one delivery held, copied out during the callback. The batch object is reused, so its
    // medals and goals may belong to another batch by the time a test looks.
    struct SBatchCall {
        u32 count = 0;
        std::vector<u32> medals, results, firstStates;
    };
    // Takes the copy first and only then starts a follow-up batch, since BeginBatch empties the
    // very batch being read here.
    void OnBatch(CBatchSongGoalTracker* b) {
        SBatchCall c;
        c.count = b->GetLeaderboardCount();
        for (u32 i = 0; i < c.count; ++i) {
            c.medals.push_back(b->GetMedal(i));
            c.results.push_back(b->GetResultLeaderboardId(i));
            c.firstStates.push_back(b->GetGoal(i, 0).m_eGoalState);
        }
        batches.push_back(c);
        // The flag is cleared before the new batch starts, so that batch's own delivery does not
        // begin a third one.
        if (next) {
            next = false;
            b->BeginBatch(BatchCallback(), 0);
            b->AddLeaderboard(900);
            b->StartBatch();
        }
    }
    CBatchSongGoalTracker::Callback BatchCallback() {
        return CBatchSongGoalTracker::Callback(this, &BatchSongGoalsTest::OnBatch);
    }
    CBatchSongGoalTracker& Batch() { return batch->GetBatch(); }

    std::vector<SBatchCall> batches;
    bool next = false;
};

TEST_F(BatchSongGoalsTest, ABatchTakesThirtyLeaderboardsAndStartsOnlyWithOne) {
    CBatchSongGoalTracker& b = Batch();
    // Leaderboards are accepted only while the batch is collecting, which is the state BeginBatch
    // sets. The required order is BeginBatch, at least one AddLeaderboard, then StartBatch.
    EXPECT_FALSE(b.AddLeaderboard(1)) << "not collecting";
    EXPECT_FALSE(b.StartBatch());
    b.BeginBatch(BatchCallback(), 1000);
    EXPECT_EQ(b.m_eState, u32(CBatchSongGoalTracker::kCollecting));
    EXPECT_FALSE(b.StartBatch()) << "no leaderboard yet";
    // The offset of 1000 is added as each id is taken, so the last one, 29, is stored as 1029.
    // Results later report these sums and not the ids passed in.
    for (u32 i = 0; i < 30; ++i) EXPECT_TRUE(b.AddLeaderboard(i32(i))) << i;
    EXPECT_FALSE(b.AddLeaderboard(30));
    EXPECT_EQ(b.GetLeaderboardCount(), 30u);
    EXPECT_EQ(b.m_aLeaderboardIds[29], 1029u) << "kept with the offset added";
    b.BeginBatch(BatchCallback(), 0);
    EXPECT_EQ(b.GetLeaderboardCount(), 0u) << "a new batch starts empty";
}

TEST_F(BatchSongGoalsTest, TheBatchReadsOneUsersRowsInItsLeaderboardsAndSongsWithoutARowHaveNoData) {
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    CBatchSongGoalTracker& b = Batch();
    b.BeginBatch(BatchCallback(), batch->GetLeaderboardOffset());
    ASSERT_TRUE(b.AddLeaderboard(500));
    ASSERT_TRUE(b.AddLeaderboard(600));
    // The tag is the caller's own number for a song. It plays no part in the request below and can
    // still be read after the delivery.
    b.SetSongTag(1, 77);
    ASSERT_TRUE(b.StartBatch());
    ASSERT_TRUE(GoalFramesUntil([&] { return lobby().HasPending(); }));
    EXPECT_EQ(lobby().LastCall().bytes,
              lbtest::Request(11, lbtest::Wire().u32(1).u64(kAccount).u32(2).u32(1500).u32(1600)))
        << "one user's rows in a list of leaderboards";
    // The first song's board holds the user's row, the second none.
    ASSERT_NO_FATAL_FAILURE(AnswerColumns({1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Leaderboard 1600 answers without a row. That is not a failed read: its song is delivered
    // with no data and medal 0, and the row count is 1 for two leaderboards.
    lobby().SetBoardsWithoutRows({1600});
    ASSERT_NO_FATAL_FAILURE(lobby().Complete(true));
    ASSERT_TRUE(GoalFramesUntil([&] { return !batches.empty(); }));
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].results, (std::vector<u32>{1500, 1600}));
    EXPECT_EQ(batches[0].firstStates, (std::vector<u32>{S::kAchieved, S::kNoData}));
    EXPECT_EQ(batches[0].medals, (std::vector<u32>{2, 0}));
    // Unlike a single track's tracker, a delivered batch keeps its contents. Only the callback is
    // unbound, which is why later frames do not deliver it again.
    EXPECT_EQ(b.m_eState, u32(CBatchSongGoalTracker::kDelivered));
    EXPECT_FALSE(b.m_Callback.IsBound());
    EXPECT_EQ(b.m_uRowCount, 1u);
    EXPECT_EQ(b.GetSongTag(1), 77u);
    for (int i = 0; i < 5; ++i) GoalFrame();
    EXPECT_EQ(batches.size(), 1u) << "delivered once";
}

TEST_F(BatchSongGoalsTest, EachSongTakesTheRowOfItsOwnLeaderboard) {
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    CBatchSongGoalTracker& b = Batch();
    b.BeginBatch(BatchCallback(), 0);
    for (i32 id : {10, 20, 30}) ASSERT_TRUE(b.AddLeaderboard(id));
    // Setting the state by hand stands in for StartBatch, so the rows can be handed over directly
    // without the lobby. OnBatchRead then moves the batch on to kRead, and the next frame delivers
    // it.
    b.m_eState = CBatchSongGoalTracker::kReading;
    CBatchSongGoalTracker::Rows rows;
    // The rows come in another order than the songs, with one for a leaderboard that was not asked
    // for. Matching goes by leaderboard id: song 10 takes the second row and gets medal 2, song 20
    // finds none and gets 0, song 30 takes the first row and gets 3. The row for 99 is counted but
    // used by no song.
    rows.Append(Row({1, 1, 1, 1, 1, 0}, 30));
    rows.Append(Row({1, 1, 1, 0, 0, 0}, 10));
    rows.Append(Row({1, 0, 0, 0, 0, 0}, 99));
    b.OnBatchRead(1, rows);
    EXPECT_EQ(b.m_uRowCount, 3u);
    EXPECT_EQ(b.m_eState, u32(CBatchSongGoalTracker::kRead));
    GoalFrame();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].medals, (std::vector<u32>{2, 0, 3}));
    EXPECT_EQ(batches[0].firstStates, (std::vector<u32>{S::kAchieved, S::kNoData, S::kAchieved}));
    EXPECT_EQ(b.GetGoal(2, 5).m_eGoalState, u32(S::kLocked)) << "the top goal needs a superstar status above 8";
    EXPECT_STREQ(b.GetGoal(0, 3).m_szText.c_str(), kT4);
    // Index 30 lies past the thirty songs a batch can hold and gives medal 0 instead of reading
    // beyond them.
    EXPECT_EQ(b.GetMedal(30), 0u);
}

TEST_F(BatchSongGoalsTest, AFailedReadIsNotDeliveredAndTheNextBatchStillRuns) {
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    CBatchSongGoalTracker& b = Batch();
    b.BeginBatch(BatchCallback(), 0);
    ASSERT_TRUE(b.AddLeaderboard(500));
    ASSERT_TRUE(b.StartBatch());
    ASSERT_TRUE(GoalFramesUntil([&] { return lobby().HasPending(); }));
    ASSERT_NO_FATAL_FAILURE(lobby().Complete(false, 4));
    // A failed batch makes no callback, in contrast to a single track's request. Whoever waits for
    // it has to look at the state and the error.
    ASSERT_TRUE(GoalFramesUntil([&] { return b.m_eState == CBatchSongGoalTracker::kFailed; }));
    EXPECT_EQ(b.m_eError, u32(CBatchSongGoalTracker::kReadFailed));
    for (int i = 0; i < 5; ++i) GoalFrame();
    EXPECT_TRUE(batches.empty());

    // BeginBatch works straight from the failed state; nothing has to be cleared in between.
    b.BeginBatch(BatchCallback(), 0);
    ASSERT_TRUE(b.AddLeaderboard(600));
    ASSERT_TRUE(b.StartBatch());
    ASSERT_TRUE(GoalFramesUntil([&] { return lobby().HasPending(); }));
    ASSERT_NO_FATAL_FAILURE(lobby().Complete(true));
    ASSERT_TRUE(GoalFramesUntil([&] { return !batches.empty(); }));
    EXPECT_EQ(batches[0].results, (std::vector<u32>{600}));
}

TEST_F(BatchSongGoalsTest, ABatchBegunFromTheCallbackIsKeptAndDelivered) {
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    CBatchSongGoalTracker& b = Batch();
    next = true;
    b.BeginBatch(BatchCallback(), 0);
    ASSERT_TRUE(b.AddLeaderboard(500));
    ASSERT_TRUE(b.StartBatch());
    ASSERT_TRUE(GoalFramesUntil([&] { return lobby().HasPending(); }));
    ASSERT_NO_FATAL_FAILURE(lobby().Complete(true));
    ASSERT_TRUE(GoalFramesUntil([&] { return !batches.empty(); }));
    // The callback has already begun and started a new batch on the same object. The delivery must
    // therefore not set kDelivered after the callback returns, or the new batch would be lost.
    EXPECT_EQ(b.m_eState, u32(CBatchSongGoalTracker::kReading)) << "the callback's batch is reading";
    ASSERT_TRUE(GoalFramesUntil([&] { return lobby().HasPending(); }));
    EXPECT_EQ(lobby().LastCall().boards, std::vector<u32>{900});
    ASSERT_NO_FATAL_FAILURE(lobby().Complete(true));
    ASSERT_TRUE(GoalFramesUntil([&] { return batches.size() == 2; }));
    EXPECT_EQ(batches[1].results, (std::vector<u32>{900}));
}

TEST_F(BatchSongGoalsTest, NoBatchIsDeliveredUntilTheParametersAreLoadedOrAfterAReset) {
    CBatchSongGoalTracker& b = Batch();
    b.BeginBatch(BatchCallback(), 0);
    ASSERT_TRUE(b.AddLeaderboard(500));
    b.m_eState = CBatchSongGoalTracker::kReading;
    // The rows are in before the feature is ready. The batch is held in that state and not
    // dropped, and it is delivered during the frames in which the parameters load.
    b.OnBatchRead(1, CBatchSongGoalTracker::Rows());
    for (int i = 0; i < 5; ++i) GoalFrame();
    EXPECT_TRUE(batches.empty()) << "waiting for the parameters";
    ASSERT_NO_FATAL_FAILURE(LoadParameters());
    EXPECT_EQ(batches.size(), 1u);

    batch->Shutdown();
    EXPECT_EQ(batch->GetState(), u32(BatchSongGoals::kReset));
    // After the shutdown the batch object still takes calls and rows, but the feature no longer
    // works on it, so the count stays at 1.
    b.BeginBatch(BatchCallback(), 0);
    ASSERT_TRUE(b.AddLeaderboard(500));
    b.m_eState = CBatchSongGoalTracker::kReading;
    b.OnBatchRead(1, CBatchSongGoalTracker::Rows());
    for (int i = 0; i < 5; ++i) GoalFrame();
    EXPECT_EQ(batches.size(), 1u);
}

// The top goal reads the superstar status of the active player's own
// statistics.
TEST_F(BatchSongGoalsTest, TheTopGoalOpensAboveSuperstarStatusEightOfTheActivePlayer) {
    CGamePlayers* players = CGamePlayers::Create();
    ASSERT_NE(players, nullptr);
    CPlayer* player = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
    ASSERT_NE(player, nullptr);
    auto stats = std::make_unique<CPlayerStatistics>(player);
    CSuperstarStats* star = stats->GetSuperstarStats();
    ASSERT_NE(star, nullptr);
    // The statistics must be begun before the events below are posted, and the status is asserted
    // after each post, so a batch is judged only once the new level has arrived.
    star->Begin();
    CBatchSongGoalTracker& b = Batch();
    struct SCase {
        // Both cases use a row with all six columns set, so the level alone decides goal 6. The
        // medal is 3 either way, since tier 4 adds none.
        u32 level, topState, medal;
    } cases[] = {{8, S::kLocked, 3}, {9, S::kAchieved, 3}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.level);
        CRewardsProcessEventData_XP xp;
        xp.Level = c.level;
        Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
        ASSERT_EQ(star->GetStatus(), c.level);
        b.BeginBatch(BatchCallback(), 0);
        ASSERT_TRUE(b.AddLeaderboard(10));
        b.m_eState = CBatchSongGoalTracker::kReading;
        CBatchSongGoalTracker::Rows rows;
        rows.Append(Row({1, 1, 1, 1, 1, 1}, 10));
        b.OnBatchRead(1, rows);
        // Evaluates directly instead of through a frame. This test does not load the parameters,
        // so the feature itself would not get to the batch.
        b.EvaluateBatch();
        EXPECT_EQ(b.GetGoal(0, 5).m_eGoalState, c.topState);
        EXPECT_STREQ(b.GetGoal(0, 5).m_szText.c_str(), c.topState == S::kLocked ? kLocked : kT6);
        EXPECT_EQ(b.GetMedal(0), c.medal);
    }
    // Taken down in reverse order: the statistics were built on the player, so they end and go
    // before the players are destroyed.
    star->End();
    stats.reset();
    CGamePlayers::Destroy();
}

}  // namespace
