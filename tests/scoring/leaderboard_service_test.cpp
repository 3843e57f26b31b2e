// The superstar standing read through the statistics' leaderboard adapters
// and the real leaderboard service, online against the tests' lobby
// server, each request answered when the test says.
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "progression/leaderboards/stats_leaderboards.h"
#include "tests/scoring/telemetry_stats_fixture.h"
#include "tests/support/leaderboard_lobby.h"

#include <string>
#include <vector>

namespace {

using lbtest::CLeaderboardLobby;
using lbtest::Wire;

// The superstar row's own columns: the XP total, then twelve words (level,
// percent, ten more).
Wire SuperstarColumns(u64 xp, u32 level, u32 percent) {
    Wire w;
    w.u64(xp).u32(level).u32(percent);
    // Level and percent are words 0 and 1, so counting from 2 to 11 adds ten zeros and the row
    // carries all twelve words behind its XP total.
    for (u32 i = 2; i < 12; ++i) w.u32(0);
    return w;
}

// Hears online error events only during its own lifetime: the constructor subscribes and the
// destructor unsubscribes with an equal delegate. A fresh object per case therefore starts with no
// titles.
class CDialogs {
public:
    CDialogs() { EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &CDialogs::On)); }
    ~CDialogs() { EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &CDialogs::On)); }
    std::vector<std::string> titles;

private:
    void On(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) titles.push_back(e->m_szOptionKey.c_str());
    }
};

constexpr u32 kPlayerUser = 1;

class SuperstarService : public TelemetryStatsTest {
protected:
    void SetUp() override {
        TelemetryStatsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(lobby.Start(nullptr, kPlayerUser));
        // The slot is emptied before the statistics' own adapters take it, so reads reach the
        // lobby's service.
        ILeaderboardAdapters::Install(nullptr);
        adapters.Install();
        star = stats->GetSuperstarStats();
        ASSERT_NE(star, nullptr);
    }
    void TearDown() override {
        // End comes while the adapters are still installed, since it hands them back. Tests that
        // ended the statistics themselves end them a second time here, so End must bear repeating.
        stats->End();
        adapters.Uninstall();
        TelemetryStatsTest::TearDown();
    }
    void Frame() {
        // The lobby steps first, so events raised in its step are delivered before Frame returns.
        lobby.Frame();
        EventManager::Instance().Dispatch();
    }
    CLeaderboardLobby lobby;
    lbtest::CPrivilegeAnswers privileges;
    CStatsLeaderboardAdapters adapters;
    CSuperstarStats* star = nullptr;
};

TEST_F(SuperstarService, TheResultsStepReadsTheUsersRowFromTheServiceAndTheRowComesBack) {
    stats->Begin(true);
    stats->ProcessResults(1);
    EXPECT_GE(adapters.LiveCount(), 1u);
    // The query is already marked as pending here, although the request itself goes out only with
    // the next Frame.
    EXPECT_NE(star->GetPendingQuery(), -1);
    EXPECT_EQ(lobby.CallCount(), 0u) << "nothing is asked before the adapters' frame";
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().bytes, lbtest::Request(3, Wire().u32(100).u64(CLeaderboardLobby::kAccount)))
        << "the player's own row of board 100";
    lobby.Reply(lbtest::RowsReply(1, 1, lbtest::RowRead(CLeaderboardLobby::kAccount, 7000, 12, "me")
                                             .append(SuperstarColumns(7000, 4, 55))));
    Frame();
    EXPECT_EQ(star->GetXpTotal(), 7000u);
    // GetStatus gives the row's level word, 4, and the next word, 55, is the percent.
    EXPECT_EQ(star->GetStatus(), 4u);
    EXPECT_EQ(star->GetPercentToLevel(), 55u);
    EXPECT_TRUE(star->IsLevelReceived());
    EXPECT_EQ(star->GetPendingQuery(), -1);
    stats->End();
    EXPECT_EQ(adapters.LiveCount(), 0u) << "the end gives the adapters back";
}

// The superstar statistics raise their own dialog, exactly one per failure
// that lasts: a server error after the adapter's three retries, or a
// refused privilege at once.
TEST_F(SuperstarService, AFailedReadShowsOneDialogChosenByTheAdaptersErrorAndPrivilege) {
    const struct {
        const char* name;
        u32 privilege;
        u32 attempts;
        std::vector<std::string> titles;
    } cases[] = {
        {"service error", 1, 4, {"STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR"}},
        {"privilege refused", 2, 0, {"STR_DIALOGOPTION_LEADERBOARD_PERMISSION_ERROR"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the read begins. With the refused privilege no request reaches the lobby,
        // hence its 0 attempts; the service error takes 4, the first try and three retries.
        privileges.Set(kPlayerUser, c.privilege);
        CDialogs dialogs;
        stats->Begin(true);
        stats->ProcessResults(1);
        Frame();
        for (u32 attempt = 0; attempt < c.attempts; ++attempt) {
            ASSERT_TRUE(lobby.HasPending()) << attempt;
            // Checked before each completion, so on the fourth pass three failures have gone by
            // without a dialog.
            EXPECT_TRUE(dialogs.titles.empty()) << "not before the last try";
            lobby.Complete(false, LK_NO_STATS_FOR_USER);
            // Two frames take in the failure and send the next try, which the next pass requires
            // to be pending.
            Frame();
            Frame();
        }
        EXPECT_FALSE(lobby.HasPending());
        EXPECT_EQ(dialogs.titles, c.titles);
        EXPECT_FALSE(star->IsLevelReceived());
        EXPECT_EQ(star->GetPendingQuery(), -1);
        stats->End();
        privileges.Clear();
    }
}

TEST_F(SuperstarService, EndingWhileTheReadRunsDropsItAndCallsNothingBack) {
    stats->Begin(true);
    stats->ProcessResults(1);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    // The request is still unanswered here. Both counts must fall to zero at once, while the
    // service may take one more frame to become idle.
    stats->End();
    EXPECT_EQ(lobby.Updater().Count(), 0u);
    EXPECT_EQ(lobby.Checker().Count(), 0u);
    Frame();
    EXPECT_TRUE(lobby.Service().IsIdle()) << "the service dropped the request";
    // A late answer to the dropped request: had anything still listened, this row would have
    // marked the level as received.
    lobby.Send(lbtest::RowsReply(1, 1, lbtest::RowRead(1, 1, 1, "me").append(SuperstarColumns(9, 9, 9))));
    Frame();
    EXPECT_FALSE(star->IsLevelReceived());
}

}  // namespace
