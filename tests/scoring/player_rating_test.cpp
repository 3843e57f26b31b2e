// The skill rating over the real leaderboard service (its requests answered
// by the tests' lobby server when the test says), the real players and
// their superstar statistics, a real cloud configuration and the online
// processor in a real registry, connected by the online rig.
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/services/game_feature_objects.h"
#include "multiplayer/options_model.h"
#include "multiplayer/player_rating.h"
#include "multiplayer/player_skill.h"
#include "online/corvent_processor.h"
#include "storage/cloud/cloud_config.h"
#include "tests/scoring/telemetry_stats_fixture.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/support/online_rig.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Eight different bytes, so a wrong byte order or a lost half shows up when requests are compared
// byte by byte.
constexpr u64 kOnlineId = 0x0102030405060708ull;
// The whole part of the stored status plus rating: with a rating of 0.6 the column holds 3.6.
constexpr u32 kStatus = 3;

class COnlineIds final : public CPlayerServices {
public:
    // Only user 1 has an online id; any other user gets 0.
    u64 GetOnlineUserId(u32 user) override { return user == 1 ? kOnlineId : 0; }
};

class CSkillLog {
public:
    // One handler serves both events. The context given at subscription, 0 or 1, is what tells
    // them apart in On.
    CSkillLog() {
        EventManager& e = EventManager::Instance();
        e.Subscribe("EVENT_PLAYER_SKILL_RATING_CHANGED", EventDelegate(this, &CSkillLog::On), 0);
        e.Subscribe("EVENT_MULTIPLAYER_OPTION_CHANGED", EventDelegate(this, &CSkillLog::On), 1);
    }
    ~CSkillLog() {
        EventManager& e = EventManager::Instance();
        e.Unsubscribe("EVENT_PLAYER_SKILL_RATING_CHANGED", EventDelegate(this, &CSkillLog::On));
        e.Unsubscribe("EVENT_MULTIPLAYER_OPTION_CHANGED", EventDelegate(this, &CSkillLog::On));
    }
    std::vector<std::string> names;
    std::vector<CEventDataSkillChange> payloads;

private:
    void On(u32 context, u32 kind, u32, uptr value) {
        // The name is noted for every event, the payload only when it casts to a skill change, so
        // the order can be checked apart from the contents.
        names.push_back(context == 0 ? "rating" : "option");
        if (const auto* e = PayloadAs<CEventDataSkillChange>(kind, value)) payloads.push_back(*e);
    }
};

using lbtest::Request;
using lbtest::Wire;

// The rating row's own columns as the stats service carries them.
Wire Columns(f32 statusPlusRating, f32 rating, u32 songs) {
    // The layout is three floats, the song count and one more word. The third float and the last
    // word are zero in reads and in expected uploads alike.
    return Wire().append(lbtest::F32(statusPlusRating)).append(lbtest::F32(rating)).append(lbtest::F32(0.0f))
        .u32(songs).u32(0);
}
// The read of the stored rating row, on the guitar board.
std::vector<u8> OwnRowRead() { return Request(3, Wire().u32(300).u64(kOnlineId)); }
constexpr u8 kWriteTask = 1;
constexpr u8 kOwnRowTask = 3;
constexpr u8 kByScoreTask = 6;

// SuperstarReady, Online and LoadCloud each supply one condition that the rating waits for, and
// Loaded needs all three to have been called. The tests then advance time with Frames and answer
// the lobby's pending request between frames, so nothing completes on its own.
class PlayerRatingTest : public TelemetryStatsTest {
protected:
    void SetUp() override {
        TelemetryStatsTest::SetUp();
        CPlayerServices::Install(&ids);
        ids.SetPrimaryUser(1);
        IRegistered* r = new CCloudConfigFeature(cloud);
        ASSERT_EQ(registry.RegisterFeature(CCloudConfigFeature::kCloudKey, &r), 1u);
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        processor = rig.processor();
        // The lobby is started but not yet online; Online does that later, which lets a test watch
        // the rating wait.
        ASSERT_NO_FATAL_FAILURE(lobby.Start(&registry, 1, &rig, false));
    }
    void TearDown() override {
        // The rating goes first, while the service it uses still runs; then the lobby and the rig
        // stop in the reverse of their starting order.
        if (rating) rating->Shutdown();
        rating.reset();
        lobby.Stop();
        rig.Stop();
        // This flag is not part of the fixture, so it would otherwise carry over into the next
        // test.
        PlayerSkill::SetLocalRating(false);
        TelemetryStatsTest::TearDown();
    }
    void NewRating() {
        // The old rating is shut down before it is replaced, so two never listen or ask at the
        // same time. Tests call this repeatedly to begin each case from the stored row.
        if (rating) rating->Shutdown();
        rating = std::make_unique<PlayerRating>();
        rating->Initialise(nullptr);
    }
    void LoadCloud(const std::string& gameplay = "") {
        // The text goes inside the Gameplay element. An empty one still counts as a loaded
        // configuration and leaves the settings at their defaults, such as a rating of 0.02.
        const std::string doc = "<CloudConfig><Gameplay>" + gameplay + "</Gameplay></CloudConfig>";
        ASSERT_TRUE(cloud.LoadText(doc.c_str(), doc.size(), "cloud"));
    }
    void SuperstarReady() {
        stats->Begin(true);
        stats->ProcessResults(1);
        // This row is answered through the fixture's boards and not the lobby, so it does not add
        // to the lobby's call count.
        CLeaderboardRowBuffer row = SuperstarRow(5000, kStatus, 40);
        ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row));
    }
    void Online() {
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        ASSERT_NO_FATAL_FAILURE(lobby.GoOnline());
    }
    // The rating's update, then the service's.
    void Frames(u32 n, f32 dt = 1.0f / 30.0f) {
        for (u32 i = 0; i < n; ++i) {
            // The rating updates first, so a request it makes can reach the service in the same
            // pass; dispatching last delivers the events both steps raised.
            rating->Update(dt);
            lobby.ServiceStep(dt);
            EventManager::Instance().Dispatch();
        }
    }
    void AnswerOwnRow(const Wire& columns) {
        // The rows and columns must be set before Complete, which sends the answer made from them.
        lobby.SetAnswerRows(1, 1);
        lobby.SetAnswerColumns(columns);
        ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
    }
    // The song board's row of the score: ranked first of `total`.
    void AnswerLookUp(u32 rows, u32 total) {
        // Either number may be 0 to stand for an empty board. The columns stay empty because only
        // the rank and the total matter to the look-up.
        lobby.SetAnswerRows(rows, total);
        lobby.SetAnswerColumns(Wire());
        ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
    }
    // Everything in place and the stored row read with these columns.
    void Loaded(f32 storedRating, u32 storedSongs) {
        // A new rating each time, so nothing learned in an earlier case remains. The first frames
        // send the read and the one after the answer takes it in.
        NewRating();
        Frames(2);
        ASSERT_TRUE(lobby.HasPending());
        ASSERT_EQ(lobby.Pending().bytes, OwnRowRead());
        ASSERT_NO_FATAL_FAILURE(AnswerOwnRow(Columns(kStatus + storedRating, storedRating, storedSongs)));
        Frames(1);
        ASSERT_TRUE(rating->Block(PlayerRating::kGuitar).loaded);
    }

    // Members are destroyed in reverse order: the rating before the lobby, and the lobby before
    // the rig and the registry it was started with.
    COnlineIds ids;
    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    CorventProcessor* processor = nullptr;
    CloudConfig cloud{"CloudConfig"};
    lbtest::CLeaderboardLobby lobby;
    std::unique_ptr<PlayerRating> rating;
};

}  // namespace

TEST_F(PlayerRatingTest, TheStoredRatingIsReadOnlyOnceOnlineWithStatisticsAndConfigurationThenAnnounced) {
    NewRating();
    CSkillLog log;
    // The conditions are added one at a time, each followed by a few frames, so a read sent too
    // early is blamed on the condition still absent.
    Frames(3);
    EXPECT_EQ(lobby.CallCount(), 0u) << "no superstar statistics";
    SuperstarReady();
    Frames(3);
    EXPECT_EQ(lobby.CallCount(), 0u) << "not online";
    ASSERT_NO_FATAL_FAILURE(rig.SetConnecting());
    Frames(3);
    EXPECT_EQ(lobby.CallCount(), 0u) << "still connecting";
    ASSERT_NO_FATAL_FAILURE(Online());
    Frames(3);
    EXPECT_EQ(lobby.CallCount(), 0u) << "no cloud configuration";
    LoadCloud();
    // A lower ticket number is more urgent. Ticket 1 holds the rating's read back, while ticket 2
    // is equal to it and may stay in place.
    const i32 urgent = lobby.Checker().AddTicket(1);
    Frames(3);
    EXPECT_EQ(lobby.CallCount(), 0u) << "a more urgent read waits";
    lobby.Checker().Remove(urgent);
    lobby.Checker().AddTicket(2);
    Frames(3);
    ASSERT_EQ(lobby.CallCount(), 1u) << "a read of equal priority does not hold it back";
    EXPECT_EQ(lobby.LastCall().bytes, OwnRowRead()) << "the local user's row of board 300";
    EXPECT_FALSE(rating->IsRatingAvailable());
    EXPECT_FALSE(PlayerSkill::HasLocalRating());

    // 3.6 is the status 3 plus the rating 0.6; nine songs make the stored rating count.
    ASSERT_NO_FATAL_FAILURE(AnswerOwnRow(Columns(3.6f, 0.6f, 9)));
    Frames(3);
    EXPECT_EQ(lobby.CallCount(), 1u);
    EXPECT_TRUE(rating->IsRatingAvailable());
    EXPECT_TRUE(PlayerSkill::HasLocalRating());
    EXPECT_FLOAT_EQ(rating->GetRating(), 0.6f);
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songsCounted, 9u);
    // Each event is raised exactly once, the rating's change before the option's.
    const std::vector<std::string> order = {"rating", "option"};
    EXPECT_EQ(log.names, order);
    ASSERT_EQ(log.payloads.size(), 2u);
    for (const CEventDataSkillChange& e : log.payloads) {
        EXPECT_EQ(e.m_uOnlinePlayerID, kOnlineId);
        EXPECT_FLOAT_EQ(e.PlayerSkill, 0.6f);
        // The session skill is the normal score of the rating: the inverse normal of 0.6 is about
        // 0.2533.
        EXPECT_NEAR(e.PlayerSessionSkill, 0.2533f, 1e-3f);
        EXPECT_EQ(e.SuperstarStatus, kStatus);
    }
}

// The announced rating is an option kept as state: a real options model
// files it under the local user's online id, the latest replacing the
// earlier.
TEST_F(PlayerRatingTest, TheAnnouncedRatingIsKeptByTheOptionsModelUnderTheLocalUser) {
    OptionsModel model;
    // The model must be listening before the rating is loaded, because the announcement is made
    // only then.
    model.Initialise(nullptr);
    SuperstarReady();
    ASSERT_NO_FATAL_FAILURE(Online());
    LoadCloud();
    // The second pass loads a new rating of 0.3, which must replace the 0.6 already filed.
    for (const f32 stored : {0.6f, 0.3f}) {
        SCOPED_TRACE(stored);
        Loaded(stored, 9);
        const auto* kept = model.FindUserOption<CEventDataSkillChange>(kOnlineId);
        ASSERT_NE(kept, nullptr);
        EXPECT_FLOAT_EQ(kept->PlayerSkill, stored);
        EXPECT_EQ(kept->SuperstarStatus, kStatus);
        EXPECT_EQ(model.FindUserOption<CEventDataSkillChange>(1), nullptr) << "not under the local user number";
    }
    char names[64];
    model.FindUser(kOnlineId)->Describe(names, sizeof names, ",", 63);
    // A second record would repeat the name in this list, so the exact text proves that the
    // earlier one was replaced.
    EXPECT_STREQ(names, "CEventDataSkillChange,") << "one record of the kind";
    model.Shutdown();
}

TEST_F(PlayerRatingTest, AFailedReadIsRetriedAfterTwoSecondsAndARowWithoutSongsKeepsTheDefault) {
    // Loaded before the rating is created, because the default is expected straight after
    // Initialise, before any frame.
    LoadCloud("<PlayerDefaultSkillRating>0.05</PlayerDefaultSkillRating>");
    SuperstarReady();
    ASSERT_NO_FATAL_FAILURE(Online());
    NewRating();
    EXPECT_FLOAT_EQ(rating->GetRating(), 0.05f) << "the configured default";
    Frames(2);
    ASSERT_EQ(lobby.CallCount(), 1u);
    ASSERT_NO_FATAL_FAILURE(lobby.Complete(false, 13));
    // Four half-second frames make two seconds and must not yet bring a retry; three more reach
    // 3.5 seconds, well past the wait.
    Frames(4, 0.5f);
    EXPECT_EQ(lobby.CallCount(), 1u) << "not within two seconds";
    Frames(3, 0.5f);
    ASSERT_EQ(lobby.CallCount(), 2u);
    EXPECT_EQ(lobby.LastCall().bytes, OwnRowRead());

    // With a song count of 0 the stored 0.9 is ignored and the configured 0.05 stays, yet the read
    // counts as done and the rating as available.
    ASSERT_NO_FATAL_FAILURE(AnswerOwnRow(Columns(3.9f, 0.9f, 0)));
    Frames(1);
    EXPECT_TRUE(rating->IsRatingAvailable());
    EXPECT_FLOAT_EQ(rating->GetRating(), 0.05f);
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songsCounted, 0u);
}

TEST_F(PlayerRatingTest, ASongsRankMovesTheRatingAStepTowardsItsPercentileAndUploadsIt) {
    LoadCloud();
    SuperstarReady();
    ASSERT_NO_FATAL_FAILURE(Online());
    // The service ranks the player first of `total`.
    const struct {
        f32 stored;
        u32 storedSongs;
        u32 total;
        f32 rating;
        u32 songs;
        u64 rowScore;  // 0: not checked
    } cases[] = {
        {0.02f, 0, 4, 0.75f, 1, 37500},     // percentile 0.75, first song: the whole step
        {0.6f, 9, 2, 0.595f, 10, 0},        // falling: half the step over 10 songs
        {0.5f, 50, 10, 0.508f, 50, 0},      // at the cap the step is over 50 songs
        {0.5f, 0xFFFFFFFFu, 10, 0.508f, 50, 0},  // a stored count past any cap is the cap, not 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Loaded(c.stored, c.storedSongs);
        // Created after Loaded, so the announcement of the stored rating is not in it and the two
        // payloads below belong to the song.
        CSkillLog log;
        rating->OnSongScore(12345, 40);
        // Four seconds pass with the stored row's read still the last call; the fifth second sends
        // the look-up.
        Frames(4, 1.0f);
        EXPECT_EQ(lobby.LastCall().task, kOwnRowTask) << "looked up only after five seconds";
        Frames(1, 1.0f);
        ASSERT_EQ(lobby.LastCall().bytes, Request(kByScoreTask, Wire().u32(40).i64(12345).u32(1)))
            << "the song board's row of the score";
        ASSERT_NO_FATAL_FAILURE(AnswerLookUp(1, c.total));
        // A single frame takes in the rank, moves the rating, announces it and sends the upload,
        // as the service steps after the rating.
        Frames(1);
        EXPECT_NEAR(rating->GetRating(), c.rating, 1e-5f);
        EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songsCounted, c.songs);
        ASSERT_EQ(log.payloads.size(), 2u);
        EXPECT_NEAR(log.payloads[0].PlayerSkill, c.rating, 1e-5f);

        ASSERT_EQ(lobby.LastCall().task, kWriteTask) << "uploaded in the same frame";
        const CRatingLeaderboardRow& row = rating->Block(PlayerRating::kGuitar).ratingRow;
        EXPECT_NEAR(row.m_fStatusPlusRating, kStatus + c.rating, 1e-5f);
        EXPECT_NEAR(row.m_fRating, c.rating, 1e-5f);
        EXPECT_EQ(row.m_uSongsCounted, c.songs);
        // The expected bytes are built from the block's own row, so float rounding cannot upset
        // the exact comparison; the checks above tie that row to the expected values.
        EXPECT_EQ(lobby.LastCall().bytes,
                  Request(kWriteTask, lbtest::RowWritten(300, kOnlineId, 0, row.m_iScore)
                                          .append(Columns(row.m_fStatusPlusRating, row.m_fRating, c.songs))))
            << "board 300, mode 0, the row's score and columns";
        if (c.rowScore) {
            EXPECT_EQ(u64(row.m_iScore), c.rowScore);
        }
        EXPECT_FALSE(rating->Block(PlayerRating::kGuitar).uploadPending);
        // Finishing the upload frees the service for the next case's read.
        ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
    }
}

TEST_F(PlayerRatingTest, AStoredRatingThatIsNoNumberKeepsTheBlocksOwnRating) {
    LoadCloud();
    SuperstarReady();
    ASSERT_NO_FATAL_FAILURE(Online());
    for (const f32 stored : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(stored);
        NewRating();
        CSkillLog log;
        Frames(2);
        ASSERT_TRUE(lobby.HasPending());
        ASSERT_EQ(lobby.Pending().bytes, OwnRowRead());
        // The song count of 7 is not zero, so the row can be turned down only for its rating. The
        // count is dropped along with it and stays 0.
        ASSERT_NO_FATAL_FAILURE(AnswerOwnRow(Columns(stored, stored, 7)));
        Frames(1);
        // The block still counts as loaded, so an unusable row is not read again and the block's
        // own rating is announced.
        EXPECT_TRUE(rating->Block(PlayerRating::kGuitar).loaded);
        EXPECT_FLOAT_EQ(rating->GetRating(), 0.02f);
        EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songsCounted, 0u);
        ASSERT_FALSE(log.payloads.empty());
        // A rating that is no number would spread into the normal score, so the announced session
        // skill must come from the 0.02 that was kept.
        EXPECT_TRUE(std::isfinite(log.payloads[0].PlayerSessionSkill));
    }
}

TEST_F(PlayerRatingTest, ARowScoreBeyondItsRangeStopsAtTheRangesEnds) {
    LoadCloud();
    SuperstarReady();
    ASSERT_NO_FATAL_FAILURE(Online());
    // Ratings far outside 0 to 1, as a damaged stored row may give them.
    const struct {
        f32 stored;
        // These values are finite and so are accepted, and one step towards the percentile hardly
        // changes them. The score must be limited before it becomes an integer, since converting a
        // float outside the integer's range is undefined in C++.
        u64 rowScore;
    } cases[] = {{1e30f, 0xFFFFFFFFu}, {-1e30f, 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Loaded(c.stored, 5);
        rating->OnSongScore(10, 41);
        // Six seconds leave one to spare over the five-second wait for the look-up.
        Frames(6, 1.0f);
        ASSERT_EQ(lobby.LastCall().task, kByScoreTask);
        ASSERT_NO_FATAL_FAILURE(AnswerLookUp(1, 4));
        Frames(1);
        ASSERT_EQ(lobby.LastCall().task, kWriteTask);
        EXPECT_EQ(u64(rating->Block(PlayerRating::kGuitar).ratingRow.m_iScore), c.rowScore);
        ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
    }
}

TEST_F(PlayerRatingTest, ABusyServiceDelaysTheUploadAndAnEmptyBoardChangesNothing) {
    LoadCloud();
    SuperstarReady();
    ASSERT_NO_FATAL_FAILURE(Online());
    Loaded(0.4f, 5);
    rating->OnSongScore(10, 41);
    Frames(6, 1.0f);
    ASSERT_EQ(lobby.LastCall().task, kByScoreTask);
    ASSERT_NO_FATAL_FAILURE(AnswerLookUp(1, 5));
    // Someone else's read takes the service before the frame.
    CLeaderboardRowSet<LeaderboardQueryParams, 1> other;
    CRequestResult otherResult;
    lobby.Service().ReadByRank(otherResult, 7, 1, 1, other);
    // The rating takes in its rank but finds the service occupied. The busy code is left in ownRow
    // and uploadPending stays set, which is what makes a later frame try again.
    Frames(1);
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).ownRow.m_iErrorCode, ILeaderboardService::kFailureBusy);
    EXPECT_TRUE(rating->Block(PlayerRating::kGuitar).uploadPending);
    ASSERT_EQ(lobby.LastCall().task, 4u) << "the other read";
    // Answering the other read frees the service, and the next frame sends the delayed upload
    // without a new look-up.
    ASSERT_NO_FATAL_FAILURE(AnswerLookUp(1, 1));
    Frames(1);
    EXPECT_EQ(lobby.LastCall().task, kWriteTask);
    EXPECT_FALSE(rating->Block(PlayerRating::kGuitar).uploadPending);
    ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));

    const f32 before = rating->GetRating();
    const struct {
        // No row at all, or a row with a total of 0, by which the percentile would have to be
        // divided. Both must leave the rating alone.
        u32 rows, total;
    } empty[] = {{0, 10}, {1, 0}};
    for (const auto& e : empty) {
        rating->OnSongScore(10, 41);
        Frames(6, 1.0f);
        ASSERT_EQ(lobby.LastCall().task, kByScoreTask);
        ASSERT_NO_FATAL_FAILURE(AnswerLookUp(e.rows, e.total));
        // The second frame gives a wrongly queued upload the time to appear as the last call.
        Frames(2);
        EXPECT_FLOAT_EQ(rating->GetRating(), before) << e.rows << " rows of " << e.total;
        EXPECT_EQ(lobby.LastCall().task, kByScoreTask) << "nothing to upload";
    }
}

TEST_F(PlayerRatingTest, WithTheTouchFlagOnlyTheTouchRatingIsActive) {
    CGameData data;
    LoadCloud();
    SuperstarReady();
    ASSERT_NO_FATAL_FAILURE(Online());
    Loaded(0.4f, 5);
    TouchPlay::SetActive(true);
    // The change of block is seen after a frame, so one is run after each switch of the flag.
    Frames(1);
    EXPECT_FLOAT_EQ(rating->GetRating(), 0.02f) << "the touch rating";
    EXPECT_FALSE(rating->IsRatingAvailable()) << "the touch rating is not read";
    EXPECT_FALSE(PlayerSkill::HasLocalRating());
    rating->OnSongScore(99, 42);
    // The score goes to the active block only; -1 is the guitar block's sign that no song board
    // waits.
    EXPECT_EQ(rating->Block(PlayerRating::kTouch).songBoard, 42);
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songBoard, -1);
    const u32 calls = lobby.CallCount();
    // Eight seconds go past the five-second wait, so a look-up would have been sent by now.
    Frames(8, 1.0f);
    EXPECT_EQ(lobby.CallCount(), calls) << "a touch board without its offset is left alone";
    TouchPlay::SetActive(false);
    Frames(1);
    // The guitar block kept its loaded 0.4 while touch was active, so it is available again
    // without another read.
    EXPECT_FLOAT_EQ(rating->GetRating(), 0.4f);
    EXPECT_TRUE(rating->IsRatingAvailable());
    // It listens to this game data's parameters.
    rating->Shutdown();
    rating.reset();
}

TEST_F(PlayerRatingTest, ASwingSpeedOfZeroCountsOneSongRatherThanDividingByZero) {
    LoadCloud("<PlayerSkillSwingSpeedInTracks>0</PlayerSkillSwingSpeedInTracks>");
    SuperstarReady();
    ASSERT_NO_FATAL_FAILURE(Online());
    Loaded(0.5f, 3);
    rating->OnSongScore(10, 41);
    Frames(6, 1.0f);
    ASSERT_EQ(lobby.LastCall().task, kByScoreTask);
    ASSERT_NO_FATAL_FAILURE(AnswerLookUp(1, 4));
    Frames(1);
    // The count is held to at least 1, so the stored 3 songs become 1 and the whole step is taken:
    // 0.5 + (0.75 - 0.5) / 1 = 0.75.
    EXPECT_FLOAT_EQ(rating->GetRating(), 0.75f);
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).songsCounted, 1u);
}

TEST(PlayerRatingScore, TheNormalScoreIsTheInverseNormalWithTheRatingClampedAtTheEnds) {
    const struct {
        f32 rating, score;
    } cases[] = {{0.5f, 0.0f}, {0.975f, 1.95996f}, {0.02f, -2.05375f}, {0.0001f, -3.719f}, {0.9999f, 3.719f}};
    for (const auto& c : cases) EXPECT_NEAR(PlayerRating::NormalScore(c.rating), c.score, 1e-3f) << c.rating;
    // The inverse normal grows without bound towards 0 and 1, so ratings are held between 0.0001
    // and 0.9999: 1.2 scores as 0.9999, and both -0.1 and 0 as 0.0001.
    EXPECT_FLOAT_EQ(PlayerRating::NormalScore(1.2f), PlayerRating::NormalScore(0.9999f));
    EXPECT_FLOAT_EQ(PlayerRating::NormalScore(-0.1f), PlayerRating::NormalScore(0.0001f));
    EXPECT_FLOAT_EQ(PlayerRating::NormalScore(0.0f), PlayerRating::NormalScore(0.0001f));
}
