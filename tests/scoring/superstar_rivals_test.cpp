// The superstar standing and the rivals records over a leaderboard service
// that answers when the test says, and the rows they read.
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/rivals_stats.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/online_errors.h"
#include "multiplayer/options_model.h"
#include "tests/scoring/telemetry_stats_fixture.h"
#include "tests/support/session_hooks.h"

#include <cstring>

namespace {

// Every event these objects post, with the fields the tests look at.
class CStatsEvents {
public:
    // Each subscription carries the index of its name as context, and On() turns that index back
    // into the name. The delegates point at this object, so the destructor must withdraw the same
    // set before the memory goes.
    CStatsEvents() {
        for (u32 i = 0; i < kNames.size(); ++i)
            EventManager::Instance().Subscribe(kNames[i], EventDelegate(this, &CStatsEvents::On), i);
    }
    ~CStatsEvents() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CStatsEvents::On));
    }
    std::vector<std::string> names;
    // The three payloads are copies of the latest one of each class. The caller's payload need not
    // outlive the event, so keeping a pointer would not do.
    CEventDataOnlineError error;
    CEventDataRivalStatsChange rivals;
    CEventDataRivalArenaStatsChange arena;
    u32 Count(const std::string& n) const {
        u32 c = 0;
        for (const std::string& s : names) c += s == n;
        return c;
    }

private:
    static inline const std::vector<const char*> kNames = {
        "EVENT_PLAYER_SUPERSTAR_LEVEL_UP", "EVENT_QBTV_LEVELED_UP", "EVENT_PLAYER_SUPERSTAR_STATS_READY",
        "ERROR_ONLINE", "EVENT_MULTIPLAYER_OPTION_CHANGED"};
    // PayloadAs gives null when the kind does not match the class, so a post stores at most the
    // one payload it carries. An event without a payload still adds its name.
    void On(u32 context, u32 kind, u32, uptr value) {
        names.push_back(kNames[context]);
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) error = *e;
        if (const auto* e = PayloadAs<CEventDataRivalStatsChange>(kind, value)) rivals = *e;
        if (const auto* e = PayloadAs<CEventDataRivalArenaStatsChange>(kind, value)) arena = *e;
    }
};

// star points into the container held by the fixture and is valid as long as that container is.
// stats->Begin and End make and close the superstar session without replacing the object.
class SuperstarTest : public TelemetryStatsTest {
protected:
    void SetUp() override {
        TelemetryStatsTest::SetUp();
        ASSERT_NE(stats->GetSuperstarStats(), nullptr) << "a real player has one";
        star = stats->GetSuperstarStats();
    }
    // A negative last argument means that the payload carries no percentage at all. That is
    // different from a percentage of 0, which sets HavePercentAfterEvent.
    void Xp(u32 increment, u32 total, u32 level, u32 toNext, bool haveNext, f32 after = -1.0f) {
        CRewardsProcessEventData_XP e;
        e.XPIncrement = increment;
        e.XPTotal = total;
        e.Level = level;
        e.XPToNextLevel = toNext;
        e.HaveXPToNextLevel = haveNext;
        if (after >= 0.0f) {
            e.HavePercentAfterEvent = true;
            e.PercentAfterEvent = after;
        }
        Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &e);
    }
    CSuperstarStats* star = nullptr;
};

TEST_F(SuperstarTest, TheResultsStepOpensTheMetagameSessionAndQueriesTheSuperstarRow) {
    // The superstar row is asked for in the channel, for the primary user. Both calls are needed:
    // Begin(true) sets the mode, and ProcessResults compares its argument with the player's user.
    stats->Begin(true);
    stats->ProcessResults(1);
    EXPECT_TRUE(star->IsRegistered());
    EXPECT_EQ(telemetry.Count("open", "SESSION_QBTV_METAGAME"), 1u);
    EXPECT_EQ(telemetry.items["SESSION_QBTV_METAGAME"].count("TELEMETRY_SUPERSTAR_PLAYER_SKILL"), 1u);
    ASSERT_EQ(boards.CountOf(ILeaderboardAdapter::kSuperstar), 1u);
    const SLeaderboardQuery& q = boards.queued[0].query;
    const i32 fields[5] = {-1, 1, 2, -1, 100};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(q.m_aiFields[i], fields[i]) << i;
    EXPECT_EQ(q.m_uUser, 1u);
    EXPECT_EQ(q.m_uUserFollow, 1u);

    // Created after the query went out, so the list holds just the posts the answer causes and
    // their order can be compared whole.
    CStatsEvents events;
    // The row carries an XP total of 5000, a level of 0 and 40 percent. Levels count from 1, so
    // the 0 has to be raised before it reaches the items.
    CLeaderboardRowBuffer row = SuperstarRow(5000, 0, 40);
    ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row));
    EXPECT_EQ(star->GetStatus(), 1u) << "a level of 0 is stored as 1";
    EXPECT_EQ(star->GetStatusAtTrackStart(), 1u);
    EXPECT_EQ(star->GetXpTotal(), 5000u);
    EXPECT_EQ(star->GetPercentToLevel(), 40u);
    EXPECT_TRUE(star->IsLevelReceived());
    EXPECT_TRUE(star->IsStatsReadySeen()) << "its own ready event reaches it";
    EXPECT_EQ(star->GetPendingQuery(), -1);
    // The level events come before the ready event, so a listener to the ready event finds the
    // level already announced.
    const std::vector<std::string> order = {"EVENT_PLAYER_SUPERSTAR_LEVEL_UP", "EVENT_QBTV_LEVELED_UP",
                                            "EVENT_PLAYER_SUPERSTAR_STATS_READY"};
    EXPECT_EQ(events.names, order);

    // End also clears the received flag. Without that, the next mode would treat the old row as
    // its own.
    stats->End();
    EXPECT_FALSE(star->IsRegistered());
    EXPECT_FALSE(star->IsLevelReceived());
    EXPECT_EQ(telemetry.Count("close", "SESSION_QBTV_METAGAME"), 1u);
    EXPECT_TRUE(telemetry.items["SESSION_QBTV_METAGAME"].empty());
}

// Closing follows the registration and not the question of who is primary now. If End asked for
// the primary user, a change during the play would leave the session open and its items
// registered.
TEST_F(SuperstarTest, TheMetagameSessionClosesAtTheEndEvenWhenAnotherUserBecamePrimary) {
    stats->Begin(true);
    stats->ProcessResults(1);
    ASSERT_TRUE(star->IsRegistered());
    // Another user's controller made that user primary during the play.
    services.SetPrimaryUser(2);
    stats->End();
    EXPECT_FALSE(star->IsRegistered());
    EXPECT_EQ(telemetry.Count("close", "SESSION_QBTV_METAGAME"), 1u);
    EXPECT_TRUE(telemetry.items["SESSION_QBTV_METAGAME"].empty());
    // This player's next results as the primary user open a session again.
    services.SetPrimaryUser(1);
    stats->Begin(true);
    stats->ProcessResults(1);
    // The second open shows that the first End left the object ready for use, and the close below
    // has to match it.
    EXPECT_EQ(telemetry.Count("open", "SESSION_QBTV_METAGAME"), 2u);
    EXPECT_TRUE(star->IsRegistered());
    stats->End();
    EXPECT_EQ(telemetry.Count("close", "SESSION_QBTV_METAGAME"), 2u);
}

TEST_F(SuperstarTest, ResultsOutsideTheChannelOrForAnotherUserTouchNothing) {
    // Either condition alone is enough to stop the step: the right user outside the channel, or
    // the channel with another user as primary. The rivals objects of the container obey the same
    // rule.
    const struct {
        bool channel;
        u32 primary;
    } cases[] = {{false, 1}, {true, 2}};
    for (const auto& c : cases) {
        services.SetPrimaryUser(c.primary);
        stats->Begin(c.channel);
        stats->ProcessResults(c.primary);
        EXPECT_FALSE(star->IsRegistered());
        EXPECT_TRUE(boards.queued.empty());
        EXPECT_FALSE(stats->GetRivalsResults()->IsActive());
        EXPECT_FALSE(stats->GetRivalsArena()->IsActive());
        stats->End();
    }
}

TEST_F(SuperstarTest, ASecondAnswerRefreshesTheSnapshotOnly) {
    stats->Begin(true);
    stats->ProcessResults(1);
    CStatsEvents events;
    CLeaderboardRowBuffer first = SuperstarRow(100, 3, 10);
    boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &first);
    // The same query answered again (a retry of the service).
    star->OnLeaderboardAnswer(1, 1, 0, nullptr);
    CLeaderboardRowBuffer second = SuperstarRow(900, 4, 10);
    star->OnLeaderboardAnswer(1, 1, 0, &second);
    EXPECT_EQ(events.Count("EVENT_PLAYER_SUPERSTAR_STATS_READY"), 1u);
    EXPECT_EQ(events.Count("EVENT_PLAYER_SUPERSTAR_LEVEL_UP"), 1u) << "the delegate runs once";
    // The snapshot follows the second row to 900 and level 4, while GetStatus() stays at 3. The
    // items are moved later by XP updates, so a late repeat must not set them back.
    EXPECT_EQ(star->GetXpAtReady(), 900u);
    EXPECT_EQ(star->GetLevelAtReady(), 4u);
    EXPECT_EQ(star->GetStatus(), 3u) << "the items keep the first answer";
}

// The dialog the online error handling makes of an error.
struct CErrorDialog : COnlineErrorPolicyHandler {
    using COnlineErrorPolicyHandler::MakeDialog;
};

TEST_F(SuperstarTest, AFailedQueryShowsTheLeaderboardErrorByCode) {
    // Any of the codes 1, 13 and 40 gives the connection error with source 6. Code 0 means that no
    // error was named: if the service then reports a permission problem the source is 8, otherwise
    // nothing is posted.
    const struct {
        i32 code;
        bool permission;
        bool posted;
        i32 source;
        const char* title;
        const char* option;
    } cases[] = {
        {1, false, true, 6, "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR", "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_TRYAGAIN"},
        {13, false, true, 6, "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR", "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_TRYAGAIN"},
        {40, false, true, 6, "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR", "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_TRYAGAIN"},
        {0, true, true, 8, "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_ERROR", "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_TRYAGAIN"},
        {0, false, false, 0, "", ""},
    };
    for (const auto& c : cases) {
        boards.permission = c.permission;
        stats->Begin(true);
        stats->ProcessResults(1);
        CStatsEvents events;
        // The second argument is the outcome, 1 for a row and 2 for a failure. The pending query
        // has to be cleared here as well, or the object would go on waiting for an answer it
        // already had.
        ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 2, c.code, nullptr)) << c.code;
        EXPECT_EQ(events.Count("ERROR_ONLINE"), c.posted ? 1u : 0u) << c.code;
        EXPECT_EQ(events.Count("EVENT_PLAYER_SUPERSTAR_STATS_READY"), 0u) << "no ready event for a failure";
        EXPECT_FALSE(star->IsReady());
        EXPECT_EQ(star->GetPendingQuery(), -1);
        if (c.posted) {
            EXPECT_EQ(events.error.m_iSource, c.source);
            // The posted error carries 0 here whatever code the query failed with; the kind of
            // failure is told by the source.
            EXPECT_EQ(events.error.m_iCode, 0);
            EXPECT_EQ(events.error.m_iValueC, 3);
            EXPECT_EQ(events.error.m_iValueD, 2);
            // What the online error handling shows for it.
            const SSessionDialog dialog = CErrorDialog::MakeDialog(events.error, 0);
            EXPECT_STREQ(dialog.title.c_str(), c.title) << c.code;
            EXPECT_STREQ(dialog.message.c_str(), c.option) << c.code;
        }
        stats->End();
    }
}

// The XP within the level, notification after notification: the total past
// the current level's requirement, and 0 while the total is short of it.
TEST_F(SuperstarTest, TheXpWithinTheLevelIsTheTotalPastTheCurrentRequirementAndNeverWraps) {
    stats->Begin(true);
    stats->ProcessResults(1);
    // The current requirement takes toNext when the payload says it has one and otherwise stays.
    // In the third step it is still 1200, so 1250 - 1200 = 50. In the last, 1299 - 1300 would wrap
    // in unsigned arithmetic to 4294967295, and the result is held at 0.
    const struct SStep {
        u32 total, toNext;
        bool haveNext;
        u32 current, xp;
    } steps[] = {
        {1050, 1200, false, 0, 1050},  // no requirement yet: all of the total
        {1100, 1200, true, 1200, 0},   // short of the requirement
        {1250, 1300, false, 1200, 50},
        {1300, 1300, true, 1300, 0},   // exactly at it
        {1299, 1300, false, 1300, 0},  // a total that went down
    };
    for (const SStep& s : steps) {
        // Names the total in a failure message, since the steps build on one another and run in
        // the same loop.
        SCOPED_TRACE(s.total);
        Xp(10, s.total, 5, s.toNext, s.haveNext);
        EXPECT_EQ(star->GetXpRequiredForCurrentLevel(), s.current);
        EXPECT_EQ(star->GetXp(), s.xp);
    }
}

TEST_F(SuperstarTest, XpUpdatesMoveTheItemsAndOnlyAHigherLevelPostsTheLevelEvents) {
    stats->Begin(true);
    stats->ProcessResults(1);
    CLeaderboardRowBuffer row = SuperstarRow(1000, 5, 20);
    boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row);
    CStatsEvents events;
    // The level equals the one in the row, so the figures move without a level event. The fraction
    // 0.25 is stored as 25 percent.
    Xp(50, 1050, 5, 1200, true, 0.25f);
    EXPECT_TRUE(events.names.empty()) << "the same level";
    EXPECT_EQ(star->GetXpTotal(), 1050u);
    EXPECT_EQ(star->GetXpDelta(), 50);
    EXPECT_EQ(star->GetXpRequiredForNextLevel(), 1200u);
    EXPECT_EQ(star->GetXpRequiredForCurrentLevel(), 1200u);
    EXPECT_EQ(star->GetXp(), 0u) << "a total short of the current level's requirement counts no XP in it";
    EXPECT_EQ(star->GetPercentToLevel(), 25u);
    // The last argument is left out, so the payload has no percentage. The item must keep 25 and
    // not fall to 0.
    Xp(300, 1350, 6, 2000, true);
    const std::vector<std::string> order = {"EVENT_PLAYER_SUPERSTAR_LEVEL_UP", "EVENT_QBTV_LEVELED_UP"};
    EXPECT_EQ(events.names, order);
    EXPECT_EQ(star->GetStatus(), 6u);
    EXPECT_EQ(star->GetPercentToLevel(), 25u) << "no percent in the payload leaves the item";
    EXPECT_EQ(star->GetStatusBand(), 1u);
    // Every frame after the results, the next level's figure is what is left.
    stats->Update(0.016f);
    stats->Update(0.016f);
    EXPECT_EQ(star->GetXpRequiredForNextLevel(), 2000u - 1350u) << "the same after any number of frames";
    // A payload of another class is ignored.
    CEventDataSkillChange wrong;
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &wrong);
    EXPECT_EQ(star->GetXpTotal(), 1350u);
    // The skill item records the announced rating, a fraction that an
    // integer item would cut to 0.
    CEventDataSkillChange skill;
    skill.PlayerSkill = 0.375f;
    skill.PlayerSessionSkill = -0.3f;
    skill.SuperstarStatus = 6;
    Post("EVENT_PLAYER_SKILL_RATING_CHANGED", &skill);
    EXPECT_FLOAT_EQ(star->GetPlayerSkill(), 0.375f);
    // A total already past the target leaves nothing to earn, however many frames pass.
    Xp(900, 2250, 6, 2000, true);
    stats->Update(0.016f);
    stats->Update(0.016f);
    EXPECT_EQ(star->GetXpRequiredForNextLevel(), 0u);
}

TEST_F(SuperstarTest, APercentPast100ReadsAs100AndIsKeptSoAtTrackStart) {
    stats->Begin(true);
    stats->ProcessResults(1);
    CLeaderboardRowBuffer row = SuperstarRow(10, 2, 150);
    boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row);
    EXPECT_EQ(star->GetPercentToLevel(), 100u);
    // This update raises the level to 3 and carries no percentage, so the capped 100 is still in
    // the item when the song begins and is copied from there.
    Xp(10, 20, 3, 30, false);
    BeginStageSong();
    EXPECT_EQ(star->GetPercentToLevelAtTrackStart(), 100u);
    EXPECT_EQ(star->GetStatusAtTrackStart(), 3u);
    EndStageSong(true);
}

TEST_F(SuperstarTest, StatusBandsAndTiers) {
    // The band is the level divided by 4, cut to a whole number and held to 5: 3 / 4 = 0, 4 / 4 =
    // 1, 19 / 4 = 4, 20 / 4 = 5, and 90 would give 22. The pairs sit on both sides of each step.
    const std::pair<u32, u32> bands[] = {{0, 0},  {3, 0},  {4, 1},  {7, 1},  {8, 2},  {11, 2}, {12, 3},
                                         {15, 3}, {16, 4}, {19, 4}, {20, 5}, {90, 5}};
    stats->Begin(true);
    stats->ProcessResults(1);
    CTestSessionHooks hooks;
    // The hooks below are a local object, so the previous ones are kept and put back before this
    // test returns.
    IGameSessionHooks* saved = GameHost::GetSessionHooks();
    GameHost::SetSessionHooks(&hooks);
    for (const auto& [level, band] : bands) {
        // Each level comes with a fresh row.
        star->End();
        star->Begin();
        CLeaderboardRowBuffer row = SuperstarRow(0, level, 0);
        boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row);
        EXPECT_EQ(star->GetStatusBand(), band) << level;
        // Without tier boundaries every level is tier 0; killed, tier 0 too.
        hooks.available = true;
        EXPECT_EQ(star->GetTierState(), 0u) << level;
        hooks.available = false;
        EXPECT_EQ(star->GetTierState(), 0u) << level;
        EXPECT_EQ(hooks.lastService, CSuperstarStats::kTieredShowsService);
    }
    // -1 marks a boundary that has no parameter, which keeps it apart from a real boundary at
    // level 0.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(star->GetTierBoundary(i), -1) << "missing parameters";
    GameHost::SetSessionHooks(saved);
}

// ------------------------------------------------------------------ rivals

CLeaderboardRowBuffer RowC(u32 w, u32 l, u32 d, u32 t) {
    CLeaderboardRowC row;
    row.m_uWins = w;
    row.m_uLosses = l;
    row.m_uDraws = d;
    row.m_uTotal = t;
    CLeaderboardRowBuffer b;
    row.Write(b);
    return b;
}

// The two records are made here directly for the fixture's player, apart from the ones inside its
// container. A test therefore begins just the record it looks at, and the queue of the fake
// service holds no queries from the other.
class RivalsTest : public TelemetryStatsTest {
protected:
    void SetUp() override {
        TelemetryStatsTest::SetUp();
        // Published records are filed under this id, so it has to be set before anything is
        // posted.
        player->SetOnlineUserID(0x1234);
        results = std::make_unique<CRivalsResultsStats>(player);
        arena = std::make_unique<CRivalsArenaStats>(player);
    }
    void TearDown() override {
        // Both objects hold the player and listen to events, so they go before the base class
        // takes that world down.
        results.reset();
        arena.reset();
        TelemetryStatsTest::TearDown();
    }
    // The value is the outcome of a match as the event gives it. 1 counts as a win, 2 as a loss
    // and 3 as a draw; other values count nothing.
    void Result(u32 value) {
        CEventDataRivalsResultsReady e;
        e.m_uValue = value;
        Post("EVENT_RIVALS_RESULTS_READY", &e);
    }
    std::unique_ptr<CRivalsResultsStats> results;
    std::unique_ptr<CRivalsArenaStats> arena;
};

TEST_F(RivalsTest, WithoutALeaderboardIdTheResultsRowIsNotQueried) {
    // Begin still makes the record active and registers its items when there is no board to ask.
    // With an id of -1 just the query is left out, which is why the tests below hand the row to
    // the object themselves.
    results->Begin();
    EXPECT_TRUE(results->IsActive());
    EXPECT_EQ(results->GetLeaderboardId(), -1);
    EXPECT_EQ(boards.CountOf(ILeaderboardAdapter::kRivalsResults), 0u);
    EXPECT_EQ(telemetry.items["SESSION_QBTV_METAGAME"].count("TELEMETRY_RIVALS_TOTAL"), 1u);
    results->End();
    EXPECT_TRUE(telemetry.items["SESSION_QBTV_METAGAME"].empty());
}

TEST_F(RivalsTest, MatchResultsCountOnceTheRowIsInAndEachPublishesTheRecord) {
    results->Begin();
    CLeaderboardRowBuffer row = RowC(5, 3, 1, 9);
    results->OnLeaderboardAnswer(1, 1, 0, &row);
    ASSERT_TRUE(results->IsReady());
    // The counts carry over from case to case, starting at 5, 3, 1 and 9. Value 2 adds a loss, 0
    // and 4 add nothing, 1 adds a win and 3 a draw, and the total grows together with whichever is
    // counted.
    const struct {
        u32 value;
        u32 wins, losses, draws, total;
    } cases[] = {{2, 5, 4, 1, 10}, {0, 5, 4, 1, 10}, {4, 5, 4, 1, 10}, {1, 6, 4, 1, 11}, {3, 6, 4, 2, 12}};
    for (const auto& c : cases) {
        // A fresh listener per result, so that exactly one publication can be expected each time,
        // also for the two values that change no figure.
        CStatsEvents events;
        Result(c.value);
        EXPECT_EQ(results->GetWins(), c.wins) << c.value;
        EXPECT_EQ(results->GetLosses(), c.losses) << c.value;
        EXPECT_EQ(results->GetDraws(), c.draws) << c.value;
        EXPECT_EQ(results->GetTotal(), c.total) << c.value;
        ASSERT_EQ(events.Count("EVENT_MULTIPLAYER_OPTION_CHANGED"), 1u) << "published even when unchanged";
        EXPECT_EQ(events.rivals.m_uOnlinePlayerID, 0x1234u) << "names the primary user";
        EXPECT_EQ(events.rivals.Total, c.total);
    }
    CLeaderboardRowC filled;
    EXPECT_TRUE(results->FillRow(filled));
    EXPECT_EQ(filled.m_uWins, 6u);
    results->End();
    // After End the record no longer offers a row, so callers have to look at the return value
    // before using the one they passed in.
    EXPECT_FALSE(results->FillRow(filled));
}

TEST_F(RivalsTest, BeforeTheRowOrWithoutAPrimaryPlayerNothingCountsOrIsPublished) {
    results->Begin();
    {
        CStatsEvents events;
        // The figures are not known until the row arrives. Counting now would start from 0, and
        // the row would then replace the result.
        Result(1);
        EXPECT_EQ(results->GetWins(), 0u) << "not received yet";
        EXPECT_EQ(events.Count("EVENT_MULTIPLAYER_OPTION_CHANGED"), 0u);
    }
    CLeaderboardRowBuffer row = RowC(1, 0, 0, 1);
    results->OnLeaderboardAnswer(1, 1, 0, &row);
    // Counting and publishing are separate steps. Without a primary user the win is still added, 1
    // + 1 = 2, but the event has no online id to carry and is left out.
    services.SetPrimaryUser(CPlayerServices::kNoUser);
    CStatsEvents events;
    Result(1);
    EXPECT_EQ(results->GetWins(), 2u);
    EXPECT_EQ(events.Count("EVENT_MULTIPLAYER_OPTION_CHANGED"), 0u) << "no primary user to name";
}

// Both rivals records are options kept as state: the options model files
// each under the primary player's online id, the latest of each kind
// replacing the earlier, beside the other kind.
TEST_F(RivalsTest, ThePublishedRecordsAreKeptByTheOptionsModelUnderThePrimaryPlayer) {
    OptionsModel model;
    // The model has to listen before the first record is published, because it learns of them
    // through the events alone.
    model.Initialise(nullptr);
    results->Begin();
    CLeaderboardRowBuffer row = RowC(5, 3, 1, 9);
    results->OnLeaderboardAnswer(1, 1, 0, &row);
    arena->Begin();
    CLeaderboardRowB life;
    life.m_uWinTotal = 12;
    life.m_fWinPercentage = 60.0f;
    CLeaderboardRowBuffer b;
    life.Write(b);
    // This answer publishes the arena record once. It is not published again in the loop, so
    // finding it there shows that the results record does not push it out.
    ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kRivalsLifetime, 1, 0, &b));
    const struct {
        u32 value;
        u32 wins, losses, draws, total;
    } cases[] = {{1, 6, 3, 1, 10}, {2, 6, 4, 1, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Result(c.value);
        // The lookup goes by payload class and online id. The local name hides the fixture's stats
        // inside this loop.
        const auto* stats = model.FindUserOption<CEventDataRivalStatsChange>(0x1234);
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(stats->m_uOnlinePlayerID, 0x1234u);
        EXPECT_EQ(stats->Wins, c.wins);
        EXPECT_EQ(stats->Losses, c.losses);
        EXPECT_EQ(stats->Draws, c.draws);
        EXPECT_EQ(stats->Total, c.total);
        const auto* standing = model.FindUserOption<CEventDataRivalArenaStatsChange>(0x1234);
        ASSERT_NE(standing, nullptr) << "the other kind stays";
        EXPECT_EQ(standing->LifetimeTotalWins, 12u);
        EXPECT_FLOAT_EQ(standing->LifetimeWinPercentage, 60.0f);
    }
    char names[96];
    // The text lists the class name of each option kept for the user, each followed by the
    // separator.
    model.FindUser(0x1234)->Describe(names, sizeof names, ",", 95);
    EXPECT_NE(std::strstr(names, "CEventDataRivalStatsChange,"), nullptr) << names;
    EXPECT_NE(std::strstr(names, "CEventDataRivalArenaStatsChange,"), nullptr) << names;
    // The length is compared and not the text, so the order of the two kinds does not matter,
    // while a second entry of either kind would make the string longer.
    EXPECT_EQ(std::strlen(names), std::strlen("CEventDataRivalStatsChange,CEventDataRivalArenaStatsChange,"))
        << "one of each kind";
    // Ends the model's work before the local object is destroyed.
    model.Shutdown();
}

TEST_F(RivalsTest, WithoutASeasonOnlyTheLifetimeRowIsQueriedAndNeeded) {
    arena->Begin();
    // No season has been announced, so there is no board to ask for it. The readiness rule adapts:
    // the lifetime row alone is enough here, while a known season needs both rows.
    EXPECT_EQ(boards.CountOf(ILeaderboardAdapter::kRivalsSeason), 0u);
    ASSERT_EQ(boards.CountOf(ILeaderboardAdapter::kRivalsLifetime), 1u);
    EXPECT_STREQ(boards.queued[0].query.m_szRetryKey.c_str(),
                 "STR_DIALOGOPTION_LEADERBOARD_RIVAL_LIFETIME_CONNECTION_TRYAGAIN");
    EXPECT_FALSE(arena->IsReady());
    CLeaderboardRowB life;
    life.m_uWinTotal = 12;
    life.m_fWinPercentage = 60.0f;
    life.m_uBestWinStreak = 4;
    life.m_uMatchTotal = 20;
    CLeaderboardRowBuffer b;
    life.Write(b);
    CStatsEvents events;
    ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kRivalsLifetime, 1, 0, &b));
    EXPECT_TRUE(arena->IsReady());
    EXPECT_EQ(arena->GetLifetimeWinTotal(), 12u);
    EXPECT_FLOAT_EQ(arena->GetLifetimeWinPercentage(), 60.0f);
    EXPECT_EQ(arena->GetLifetimeMatchTotal(), 20u);
    ASSERT_EQ(events.Count("EVENT_MULTIPLAYER_OPTION_CHANGED"), 1u);
    EXPECT_EQ(events.arena.LifetimeTotalWins, 12u);
    SRivalsArenaRecord record;
    // The false result speaks of the record as a whole. The part that did arrive is filled in all
    // the same, as the lifetime streak of 4 shows.
    EXPECT_FALSE(arena->FillRecord(record)) << "the season row was not received";
    EXPECT_EQ(record.lifetime.m_uBestWinStreak, 4u);
}

TEST_F(RivalsTest, AMatchResultMovesTheCurrentFiguresIntoThePreviousOnes) {
    arena->Begin();
    // Two results are posted in turn. The second moves 7, 100 and 10 into the previous figures
    // before it stores 5, 140 and 40; storing first would make previous and current equal.
    const u32 ranks[] = {7, 5};
    const u32 tokens[] = {100, 140};
    const u32 awarded[] = {10, 40};
    for (u32 i = 0; i < 2; ++i) {
        CRewardsProcessEventData_RivalsArenaMatchResult e;
        e.RivalRank = ranks[i];
        e.PeakRivalRank = 4;
        e.TokenTotal = tokens[i];
        e.TokensAwarded = awarded[i];
        // 3000000000 is above the i32 top of 2147483647 and would turn negative in a signed 32-bit
        // field. The season rank is held in 64 bits instead.
        e.PlayerLBRank = 3000000000u;
        e.MatchesPlayed = 9;
        Post("EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT", &e);
    }
    EXPECT_EQ(arena->GetPreviousRivalRank(), 7u);
    EXPECT_EQ(arena->GetPreviousTokenTotal(), 100u);
    EXPECT_EQ(arena->GetPreviousTokensAwarded(), 10u);
    EXPECT_EQ(arena->GetRank(), 5u);
    EXPECT_EQ(arena->GetTokenTotal(), 140u);
    EXPECT_EQ(arena->GetTokensAwarded(), 40u);
    EXPECT_EQ(arena->GetSeasonRank(), 3000000000ll) << "widened, not wrapped";
    arena->End();
    // Posted after End with a rank of 1. The current rank has to stay at 5.
    CRewardsProcessEventData_RivalsArenaMatchResult late;
    late.RivalRank = 1;
    Post("EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT", &late);
    EXPECT_EQ(arena->GetRank(), 5u) << "an inactive object changes nothing";
}

TEST_F(RivalsTest, ASeasonChangeRequeriesBothRowsAndKeepsOneReferenceOnItsImage) {
    arena->Begin();
    CSeasonData season;
    season.m_iSeasonId = 321;
    season.m_tContent.Set(3, 77);
    ContentReferenceTable& refs = ContentReferenceTable::Instance();
    // Counted after the local season took its image, so any reference of its own is already in the
    // figure. The rise of one that follows belongs to the copy inside the arena object.
    const i32 before = refs.GetCount(3, 77);
    Post("EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED", &season);
    EXPECT_EQ(refs.GetCount(3, 77), before + 1) << "the copy takes one reference";
    // The same season arrives twice. Replacing a handle by itself must release as many references
    // as it takes, or the image would be kept for good or freed while in use.
    Post("EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED", &season);
    EXPECT_EQ(refs.GetCount(3, 77), before + 1) << "the same handle twice keeps one";
    EXPECT_EQ(arena->GetSeason().m_iSeasonId, 321);
    // Begin asked for the lifetime row and each update asks for both. One of each in the queue
    // means that an update withdraws its open queries first; otherwise an answer for an old season
    // could still come in.
    ASSERT_EQ(boards.CountOf(ILeaderboardAdapter::kRivalsSeason), 1u) << "the old query was replaced";
    EXPECT_EQ(boards.CountOf(ILeaderboardAdapter::kRivalsLifetime), 1u);
    for (const auto& q : boards.queued)
        if (q.kind == ILeaderboardAdapter::kRivalsSeason) {
            EXPECT_EQ(q.query.m_iLeaderboardId, 321);
        }

    CLeaderboardRowD d;
    d.m_uRivalRank = 9;
    d.m_uPeakRivalRank = 2;
    d.m_uTokenTotal = 55;
    d.m_iValue = 1234;
    CLeaderboardRowBuffer db;
    d.Write(db);
    CLeaderboardRowB b;
    CLeaderboardRowBuffer bb;
    b.Write(bb);
    // The season row is answered first. It alone must not make the record ready, or a reader would
    // see lifetime figures that had not arrived.
    boards.Answer(ILeaderboardAdapter::kRivalsSeason, 1, 0, &db);
    EXPECT_FALSE(arena->IsReady()) << "a season needs both rows";
    boards.Answer(ILeaderboardAdapter::kRivalsLifetime, 1, 0, &bb);
    EXPECT_TRUE(arena->IsReady());
    SRivalsArenaRecord record;
    EXPECT_TRUE(arena->FillRecord(record));
    EXPECT_EQ(record.season.m_uRivalRank, 9u);
    EXPECT_EQ(record.season.m_iValue, 1234);

    CSeasonData other;
    other.m_iSeasonId = 400;
    other.m_tContent.Set(3, 78);
    Post("EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED", &other);
    // Moving to image 78 gives back the reference on 77, which returns to the count taken at the
    // start.
    EXPECT_EQ(refs.GetCount(3, 77), before) << "the old image is released";
    // Without a payload the season empties and nothing is queried again.
    const size_t queued = boards.queued.size();
    // An event without a payload means that there is no season. The id falls back to -1 and the
    // queue keeps its size, since there is no board to ask.
    Post("EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED");
    EXPECT_EQ(arena->GetSeason().m_iSeasonId, -1);
    EXPECT_EQ(boards.queued.size(), queued);
    arena->End();
}

// -------------------------------------------------------------------- rows

TEST(LeaderboardRows, EachRowReadsBackWhatWasWrittenAndFailsWhenCut) {
    CLeaderboardRowD d;
    d.m_uLeaderboardId = 9;
    d.m_uEntityId = 0x0102030405060708ull;
    d.m_szName = "player";
    d.m_iValue = -5;
    d.m_uRivalRank = 200;
    d.m_uCompletionStreak = 6;
    CLeaderboardRowBuffer full;
    d.Write(full);
    // The number of bytes still to be read, taken before any reading. It is the one length at
    // which Read may succeed.
    const size_t size = full.Remaining();
    // Tries each prefix from empty to full, so that the end of the data falls inside every field
    // once. A cut row has to be refused, not accepted with its last fields at their defaults.
    for (size_t cut = 0; cut <= size; ++cut) {
        CLeaderboardRowBuffer b;
        // Reading uses up the buffer, so the row is written anew for each length and drained into
        // plain bytes, from which the prefix is then built.
        d.Write(b);
        std::vector<u8> bytes;
        u8 v = 0;
        while (b.ReadU8(v)) bytes.push_back(v);
        CLeaderboardRowBuffer part(bytes.data(), cut);
        CLeaderboardRowD out;
        EXPECT_EQ(out.Read(part), cut == size) << cut;
        if (cut == size) {
            EXPECT_EQ(out.m_uEntityId, d.m_uEntityId);
            EXPECT_STREQ(out.m_szName.c_str(), "player");
            EXPECT_EQ(out.m_iValue, -5);
            EXPECT_EQ(out.m_uRivalRank, 200u);
            EXPECT_EQ(out.m_uCompletionStreak, 6u);
        }
    }
}

TEST(LeaderboardRows, TheNumbersAreLittleEndianOnTheWire) {
    CLeaderboardRowBuffer b;
    b.WriteU32(0x11223344u);
    b.WriteU64(0x0102030405060708ull);
    // The lowest byte comes first, also for the 64-bit value. The bytes are checked one by one
    // because a round trip through the same class would succeed in either byte order.
    const u8 expected[] = {0x44, 0x33, 0x22, 0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    for (u8 e : expected) {
        u8 v = 0;
        ASSERT_TRUE(b.ReadU8(v));
        EXPECT_EQ(v, e);
    }
    EXPECT_EQ(b.Remaining(), 0u);
}

// Writes the row field by field, in the order the reader expects it, since the format carries no
// field names. With cutBeforeBlob the row stops two fields early, so the JSON and the label are
// absent.
CLeaderboardRowBuffer StatsRow(const std::string& json, bool cutBeforeBlob) {
    CLeaderboardRowBase base;
    CLeaderboardRowBuffer b;
    base.WriteBase(b);
    b.WriteU32(7);
    for (i32 i = 0; i < 4; ++i) b.WriteI32(i);
    for (u32 i = 0; i < 3; ++i) b.WriteU32(10 + i);
    // Gives -2, -3 and -4, so that the list entry at index 2 is expected to be -4.
    for (i32 i = 0; i < 3; ++i) b.WriteI32(-2 - i);
    b.WriteU32(20);
    if (cutBeforeBlob) return b;
    b.WriteU32(21);
    b.WriteBlob(json);
    b.WriteU32(30);
    b.WriteString("label");
    return b;
}

TEST(LeaderboardRows, TheSuperstarStatsRowTakesAtMostNineValuesFromItsJsonList) {
    // Values go in without gaps: from ["7",8] the text is dropped and 8 takes the first place with
    // a count of 1, and from the mixed list just the 3 remains. Eleven numbers stop at nine, the
    // room there is. An object or broken text gives none.
    const struct {
        std::string json;
        u32 count;
        u32 first;
    } cases[] = {{"[4,5,6]", 3, 4},
                 {"[1,2,3,4,5,6,7,8,9,10,11]", 9, 1},
                 {"{\"a\":1}", 0, 0},
                 {"not json", 0, 0},
                 // Elements that are no unsigned integer are refused, not read as 0.
                 {"[\"7\",8]", 1, 8},
                 {"[-1,2.5,true,null,3]", 1, 3}};
    for (const auto& c : cases) {
        CLeaderboardRowBuffer b = StatsRow(c.json, false);
        CSuperstarStatsRow row;
        // Read reports whether the row was complete, not whether its JSON made sense. A caller
        // learns about usable values from the count alone.
        EXPECT_TRUE(row.Read(b)) << "the JSON does not decide: " << c.json;
        EXPECT_EQ(row.m_uValueCount, c.count) << c.json;
        // With a count of 0 no entry of the array is expected to hold anything, so the first one
        // is looked at only when there is one.
        if (c.count) {
            EXPECT_EQ(row.m_auValues[0], c.first);
        }
        EXPECT_EQ(row.GetList()[2], -4);
        EXPECT_EQ(row.m_szColumn13, "label");
    }
    CLeaderboardRowBuffer cut = StatsRow("[1]", true);
    CSuperstarStatsRow row;
    // Here the bytes themselves run out, and that is a failure, unlike unusable JSON inside a
    // complete row.
    EXPECT_FALSE(row.Read(cut));
    CSuperstarStatsRow fresh;
    // An unread row starts with all bits set and -1 in its list, so it can be told from one that
    // was read and holds zeros.
    EXPECT_EQ(fresh.m_uColumn1, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.GetList()[0], -1);
}

}  // namespace
