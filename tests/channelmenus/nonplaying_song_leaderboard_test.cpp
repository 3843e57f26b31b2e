// The non-playing panel's song leaderboard as the application wires it: the
// first ten rows of the board through the channel's song adapter and the
// real leaderboard service, online against the tests' lobby server.
#include "app/channel_panels_hooks.h"
#include "core/event/event_manager.h"
#include "game/services/game_data.h"
#include "game/services/persistent_records.h"
#include "game/session/player_services.h"
#include "ui/frontend/channel_nonplaying_model.h"
#include "ui/frontend/channel_panels.h"
#include "tests/support/leaderboard_lobby.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using lbtest::CLeaderboardLobby;
using lbtest::Wire;

constexpr u32 kUser = CLeaderboardLobby::kUser;
constexpr u64 kAccount = CLeaderboardLobby::kAccount;
constexpr u32 kBoard = 61;
constexpr u8 kRangeTask = 4;

class NonPlayingSongLeaderboard : public ::testing::Test {
protected:
    // The lobby starts first and the player services are installed before the game data is made.
    // The panels are created after Install has wired them, and the model belongs to them, so it
    // can be fetched only then.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lobby.Start());
        services.SetPrimaryUser(kUser);
        CPlayerServices::Install(&services);
        game = std::make_unique<CGameData>();
        AppChannelPanels::Install();
        ChannelFrontEndPanels::Get().Create();
        model = ChannelFrontEndPanels::Get().GetNonPlayingModel();
        ASSERT_NE(model, nullptr);
    }
    // Undoes SetUp in reverse: the game data goes while the player services are still installed,
    // and the lobby stops last.
    void TearDown() override {
        AppChannelPanels::Uninstall();
        game.reset();
        CPlayerServices::Install(nullptr);
        lobby.Stop();
    }
    CQBTVLeaderboardAdapter& Adapter() { return game->GetGameDataBlock()->GetQBTVLeaderboardAdapter(); }
    // A row of the channel's song board.
    static Wire Row(const char* name, u64 rank, i64 score, i32 difficulty) {
        // The rank is added to the account so that rows get different accounts. The score is
        // written twice, once in the common part and again as the first of the board's own
        // columns, followed by the difficulty; the order of the fields is the wire format.
        return lbtest::RowRead(kAccount + rank, score, rank, name)
            .i64(score)
            .append(lbtest::I32(difficulty))
            .append(lbtest::I32(0))
            .append(lbtest::I32(4))
            .append(lbtest::I32(0))
            .append(lbtest::I32(0))
            .append(lbtest::I32(3));
    }

    CLeaderboardLobby lobby;
    lbtest::CPrivilegeAnswers privileges;
    CPlayerServices services;
    std::unique_ptr<CGameData> game;
    CQBTVNonPlayingModel* model = nullptr;
};

TEST_F(NonPlayingSongLeaderboard, TheFirstTenRowsOfTheBoardReachThePanel) {
    model->RequestSongLeaderboard(kBoard);
    const i32 query = model->GetSongLeaderboardQuery();
    ASSERT_NE(query, -1);
    // The request is still in the adapter's queue here, since nothing is sent before the lobby's
    // next frame. This is the one moment its fields can be checked through FindQueued.
    const CQBTVLeaderboardAdapter::Query* q = Adapter().FindQueued(query);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_iKind, i32(ELeaderboardQueryKind_Range));
    EXPECT_EQ(q->m_iPriority, 2);
    EXPECT_EQ(q->m_iLeaderboardId, i32(kBoard));
    EXPECT_EQ(q->m_uStart, 0u);
    EXPECT_EQ(q->m_uCount, 10u);
    EXPECT_EQ(q->m_uLocalUserCount + q->m_uOnlineUserCount + q->m_uUserIdCount, 0u) << "no users";

    lobby.Frame();
    ASSERT_EQ(lobby.CallCount(), 1u);
    // The request on the wire is the board, a 64-bit start of 0 and a count of 10. Comparing whole
    // byte strings also catches a changed width or order.
    EXPECT_EQ(lobby.LastCall().bytes, lbtest::Request(kRangeTask, Wire().u32(kBoard).u64(0).u32(10)));
    ASSERT_TRUE(lobby.HasPending());
    lobby.Reply(lbtest::RowsReply(2, 800, Row("first", 1, 9000, 3).append(Row("second", 2, 7000, 1))));
    lobby.Frame();

    const auto& rows = model->GetSongLeaderboardRows();
    // Ten rows were asked for and two came back, so the panel holds two and does not pad the list.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_STREQ(rows[0].m_szName.c_str(), "first");
    EXPECT_EQ(rows[0].m_uRank, 1u);
    EXPECT_EQ(rows[0].m_uScore, 9000u);
    EXPECT_EQ(rows[0].m_iDifficulty, 3);
    EXPECT_STREQ(rows[1].m_szName.c_str(), "second");
    EXPECT_EQ(rows[1].m_iDifficulty, 1);
    // -1 means no query is running, which leaves the panel free to ask again.
    EXPECT_EQ(model->GetSongLeaderboardQuery(), -1);
}

// Nothing is asked without an active user, for the none board, or while
// the adapter is busy with a read or a write of its own.
TEST_F(NonPlayingSongLeaderboard, NothingIsAskedUnlessTheAdapterIsIdleAndAUserIsActive) {
    model->RequestSongLeaderboard(0xFFFFFFFFu);
    EXPECT_EQ(model->GetSongLeaderboardQuery(), -1);

    // Without a primary user the request is dropped, not kept for later: restoring the user below
    // queues nothing by itself.
    services.SetPrimaryUser(CPlayerServices::kNoUser);
    model->RequestSongLeaderboard(kBoard);
    EXPECT_EQ(model->GetSongLeaderboardQuery(), -1);
    EXPECT_EQ(Adapter().QueuedQueries(), 0u);
    services.SetPrimaryUser(kUser);

    // The player's own row is being read: the panel waits.
    CQBTVLeaderboardAdapter::Query own;
    own.m_iKind = ELeaderboardQueryKind_LocalUsers;
    own.m_iLeaderboardId = 7;
    own.AddLocalUser(kUser);
    ASSERT_NE(Adapter().AddQuery(own, 2), -1);
    // This frame sends the player's own query, so it leaves the queue and becomes pending. An
    // empty queue after the panel's request therefore shows that the panel added nothing.
    lobby.Frame();
    ASSERT_EQ(Adapter().GetQueryResult().m_uState, u32(CRequestResultState::kPending));
    model->RequestSongLeaderboard(kBoard);
    EXPECT_EQ(model->GetSongLeaderboardQuery(), -1);
    EXPECT_EQ(Adapter().QueuedQueries(), 0u);

    ASSERT_TRUE(lobby.HasPending());
    // Completing the read and running a frame frees the adapter; the panel's request has to be
    // made again and is then accepted.
    lobby.Complete(true, 0);
    lobby.Frame();
    model->RequestSongLeaderboard(kBoard);
    EXPECT_NE(model->GetSongLeaderboardQuery(), -1) << "idle again";
}

}  // namespace
