// The superstar standing read through the real leaderboard adapters and the
// stand-in leaderboard service, each request ended when the test says.
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "online/leaderboard/leaderboard_adapters.h"
#include "online/leaderboard/leaderboard_standin.h"
#include "tests/scoring/telemetry_stats_fixture.h"

#include <string>
#include <vector>

namespace {

// Little-endian column bytes of a superstar row: the XP total, then twelve
// words (level, percent, ...).
std::vector<u8> SuperstarColumns(u64 xp, u32 level, u32 percent) {
    std::vector<u8> b;
    auto put = [&](u64 v, u32 n) {
        for (u32 i = 0; i < n; ++i) b.push_back(u8(v >> (8 * i)));
    };
    put(xp, 8);
    put(level, 4);
    put(percent, 4);
    for (u32 i = 2; i < 12; ++i) put(0, 4);
    return b;
}

class CDialogs {
public:
    CDialogs() { EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &CDialogs::On)); }
    ~CDialogs() { EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &CDialogs::On)); }
    std::vector<std::string> titles;

private:
    void On(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) titles.push_back(e->m_szOptionKey.c_str());  // the dialog's title
    }
};

class SuperstarService : public TelemetryStatsTest {
protected:
    void SetUp() override {
        TelemetryStatsTest::SetUp();
        ILeaderboardAdapters::Install(nullptr);
        adapters.Install();
        service.Install();
        star = stats->GetSuperstarStats();
        ASSERT_NE(star, nullptr);
    }
    void TearDown() override {
        stats->End();
        TelemetryStatsTest::TearDown();
        adapters.Uninstall();
        service.Uninstall();
    }
    void Frame() {
        service.Updater().Update();
        EventManager::Instance().Dispatch();
    }
    CLeaderboardServiceStandIn service;
    CLeaderboardAdapterSet adapters;
    CSuperstarStats* star = nullptr;
};

TEST_F(SuperstarService, TheResultsStepReadsTheUsersRowFromTheServiceAndTheRowComesBack) {
    service.SetUser(1, 0x5151, 0);
    const std::vector<u8> columns = SuperstarColumns(7000, 4, 55);
    ASSERT_TRUE(service.SetAnswerColumns(columns.data(), u32(columns.size())));
    stats->Begin(true);
    stats->ProcessResults(1);
    EXPECT_GE(adapters.LiveCount(), 1u);
    EXPECT_NE(star->GetPendingQuery(), -1);
    EXPECT_EQ(service.CallCount(), 0u) << "nothing is asked before the adapters' frame";
    Frame();
    ASSERT_TRUE(service.HasPending());
    EXPECT_EQ(service.LastCall().kind, 81u) << "the rows of a local user";
    EXPECT_EQ(service.LastCall().leaderboardId, 100);
    EXPECT_EQ(service.LastCall().first, 1) << "the player's own user";
    ASSERT_TRUE(service.Complete(true));
    Frame();
    EXPECT_EQ(star->GetXpTotal(), 7000u);
    EXPECT_EQ(star->GetStatus(), 4u);
    EXPECT_EQ(star->GetPercentToLevel(), 55u);
    EXPECT_TRUE(star->IsLevelReceived());
    EXPECT_EQ(star->GetPendingQuery(), -1);
    stats->End();
    EXPECT_EQ(adapters.LiveCount(), 0u) << "the end gives the adapters back";
}

// The superstar statistics raise their own dialog: exactly one per failure.
TEST_F(SuperstarService, AFailedReadShowsOneDialogChosenByTheAdaptersErrorAndPrivilege) {
    const struct {
        const char* name;
        u32 privilege;
        bool failRequest;
        std::vector<std::string> titles;
    } cases[] = {
        {"service error", 0, true, {"STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR"}},
        {"privilege refused", 2, false, {"STR_DIALOGOPTION_LEADERBOARD_PERMISSION_ERROR"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.SetUser(1, 0x5151, c.privilege);
        CDialogs dialogs;
        stats->Begin(true);
        stats->ProcessResults(1);
        Frame();
        if (c.failRequest) {
            ASSERT_TRUE(service.HasPending());
            service.Complete(false, 5);
            Frame();
        }
        EXPECT_EQ(dialogs.titles, c.titles);
        EXPECT_FALSE(star->IsLevelReceived());
        EXPECT_EQ(star->GetPendingQuery(), -1);
        stats->End();
    }
}

TEST_F(SuperstarService, EndingWhileTheReadRunsDropsItAndCallsNothingBack) {
    service.SetUser(1, 0x5151, 0);
    stats->Begin(true);
    stats->ProcessResults(1);
    Frame();
    ASSERT_TRUE(service.HasPending());
    stats->End();
    EXPECT_FALSE(service.HasPending()) << "the service dropped the request";
    EXPECT_EQ(service.ReleaseCount(), 1u);
    EXPECT_EQ(service.Updater().Count(), 0u);
    EXPECT_EQ(service.Checker().Count(), 0u);
    EXPECT_FALSE(star->IsLevelReceived());
}

}  // namespace
