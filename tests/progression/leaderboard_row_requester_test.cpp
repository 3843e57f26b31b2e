// The single-row requester over the real leaderboard service, online
// against the tests' lobby server: its one read of a local user's row, the
// owner called back once on success and once on failure, the dialog each
// failure asks for, and a request that replaces one waiting to be retried.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/online/leaderboard_row_requester.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "tests/support/leaderboard_lobby.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lbtest::CLeaderboardLobby;
using lbtest::Wire;
using Requester = CLeaderboardRowRequester<CRivalResultsLeaderboardRow>;
constexpr u32 kUser = CLeaderboardLobby::kUser;
constexpr u64 kAccount = CLeaderboardLobby::kAccount;
constexpr const char* kOption = "STR_DIALOGOPTION_LEADERBOARD_RIVAL_CONNECTION_TRYAGAIN";

struct SDialog {
    i32 kind, code, third, word;
    std::string message, option;
};

class LeaderboardRowRequester : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lobby.Start());
        lobby.SetAnswerColumns(Wire().u32(3).u32(2).u32(1).u32(6));
        EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &LeaderboardRowRequester::OnError));
        m_bSubscribed = true;
    }
    void TearDown() override {
        EventManager& e = EventManager::Instance();
        if (m_bSubscribed && e.IsInitialised())
            e.Unsubscribe("ERROR_ONLINE", EventDelegate(this, &LeaderboardRowRequester::OnError));
    }
    void Frame() {
        lobby.Frame();
        EventManager::Instance().Dispatch();
    }
    void OnError(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value))
            dialogs.push_back({e->m_iSource, e->m_iCode, e->m_iValueC, e->m_iValueD, e->m_szOptionKey.c_str(),
                               e->m_szDescriptionKey.c_str()});
    }
    void OnRows(u32 success, const Requester::Rows& rows) {
        calls.push_back({success, rows.Count()});
        if (rows.Count()) wins = rows[0].m_uWins;
    }
    Requester::SRequest Ask(i32 leaderboard = 40, u32 retries = 0) {
        Requester::SRequest r;
        r.m_iUserIndex = i32(kUser);
        r.m_iLeaderboardId = leaderboard;
        r.m_uRetryLimit = retries;
        r.m_uDialogWord = 4;
        r.m_szOptionText = kOption;
        r.m_callback = Requester::Callback(this, &LeaderboardRowRequester::OnRows);
        return r;
    }
    // Frames until the owner hears, each request answered so.
    void RunUntilHeard(bool success, u32 code = LK_NO_STATS_FOR_USER) {
        for (int i = 0; i < 30 && calls.empty(); ++i) {
            Frame();
            if (lobby.HasPending()) lobby.Complete(success, code);
        }
        Frame();
    }

    struct SCall {
        u32 success, rows;
        bool operator==(const SCall& o) const { return success == o.success && rows == o.rows; }
    };
    CLeaderboardLobby lobby;
    lbtest::CPrivilegeAnswers privileges;
    std::vector<SDialog> dialogs;
    std::vector<SCall> calls;
    u32 wins = 0;
    bool m_bSubscribed = false;
};

// The user's own row, read once: the adapter is built on the first request
// with the request's retry limit; rows past the first are not delivered.
TEST_F(LeaderboardRowRequester, ReadsTheUsersRowAndDeliversTheFirstRowOnce) {
    Requester requester;
    EXPECT_EQ(requester.GetAdapter(), nullptr);
    ASSERT_TRUE(requester.Request(Ask(40, 2)));
    ASSERT_NE(requester.GetAdapter(), nullptr);
    EXPECT_EQ(requester.GetAdapter()->GetMaxRetries(), 2u);
    EXPECT_NE(requester.GetPendingQuery(), Requester::kNone);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().bytes, lbtest::Request(3, Wire().u32(40).u64(kAccount))) << "the local user's row";
    lobby.SetAnswerRows(3, 3);
    lobby.Complete(true);
    Frame();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (SCall{1, 1}));
    EXPECT_EQ(wins, 3u);
    EXPECT_TRUE(requester.WasDelivered());
    EXPECT_EQ(requester.GetPendingQuery(), Requester::kNone);
    // A second success for the same request hands nothing on.
    requester.OnCompleted(1, Requester::Rows());
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(dialogs.empty());
}

// Without a user or a leaderboard nothing is asked and nothing changes; the
// answer tells whether the adapter exists.
TEST_F(LeaderboardRowRequester, ARequestWithoutUserOrLeaderboardChangesNothing) {
    Requester requester;
    Requester::SRequest noUser = Ask();
    noUser.m_iUserIndex = -1;
    Requester::SRequest noBoard = Ask();
    noBoard.m_iLeaderboardId = -1;
    EXPECT_FALSE(requester.Request(noUser));
    EXPECT_FALSE(requester.Request(noBoard));
    EXPECT_EQ(requester.GetAdapter(), nullptr);
    ASSERT_TRUE(requester.Request(Ask(41)));
    const i32 pending = requester.GetPendingQuery();
    EXPECT_TRUE(requester.Request(noBoard));
    EXPECT_EQ(requester.GetPendingQuery(), pending) << "the pending query stays";
    EXPECT_EQ(requester.GetLeaderboardId(), 41);
    Frame();
    EXPECT_EQ(lobby.Pending().leaderboardId, 41u);
}

// A failure calls the owner back with it, after the dialog its cause asks
// for: the service's error a connection dialog (kind 6), a refused
// privilege a permission dialog (kind 8). The words are kind, 0, 3 and the
// request's word; the texts the message and the request's option.
TEST_F(LeaderboardRowRequester, AFailureCallsTheOwnerBackAfterTheDialogOfItsCause) {
    struct SCase {
        const char* what;
        bool refusePrivilege;
        i32 kind;
        const char* message;
    };
    const SCase cases[] = {
        {"the service failed", false, 6, "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR"},
        {"the privilege was refused", true, 8, "STR_DIALOGOPTION_LEADERBOARD_PERMISSION_ERROR"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        calls.clear();
        privileges.Clear();
        if (c.refusePrivilege) privileges.Set(kUser, 2);
        Requester requester;
        ASSERT_TRUE(requester.Request(Ask(40, 1)));
        RunUntilHeard(false);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], (SCall{0, 0}));
        EXPECT_FALSE(requester.WasDelivered());
        EXPECT_EQ(requester.GetPendingQuery(), Requester::kNone);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].kind, c.kind);
        EXPECT_EQ(dialogs[0].code, 0);
        EXPECT_EQ(dialogs[0].third, 3);
        EXPECT_EQ(dialogs[0].word, 4);
        EXPECT_EQ(dialogs[0].message, c.message);
        EXPECT_EQ(dialogs[0].option, kOption);
    }
}

// A completion with success 0, no service error and no finished privilege
// check (nothing the player can act on) asks for no dialog; the owner
// still hears.
TEST_F(LeaderboardRowRequester, AFailureWithoutErrorOrRefusedPrivilegePostsNoDialog) {
    Requester requester;
    ASSERT_TRUE(requester.Request(Ask()));
    ASSERT_EQ(requester.GetAdapter()->GetLastReadError(), 0u);
    ASSERT_EQ(requester.GetAdapter()->GetReadPrivilege().m_bDone, 0);
    requester.OnCompleted(0, Requester::Rows());
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(dialogs.empty());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].success, 0u);
    EXPECT_EQ(requester.GetPendingQuery(), Requester::kNone);
}

// With retry limit 3 a read that always fails is asked four times before
// the owner hears; a new request drops a failed read waiting for its retry
// (under an id the owner was never given), so only the new one is answered.
TEST_F(LeaderboardRowRequester, RetriesRunUnderNewIdsAndANewRequestDropsAWaitingRetry) {
    {
        Requester requester;
        ASSERT_TRUE(requester.Request(Ask(40, 3)));
        const u32 before = lobby.CallCount();
        RunUntilHeard(false);
        EXPECT_EQ(lobby.CallCount() - before, 4u);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].success, 0u);
        EXPECT_EQ(dialogs.size(), 1u);
    }
    calls.clear();
    dialogs.clear();
    Requester requester;
    ASSERT_TRUE(requester.Request(Ask(50, 3)));
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    lobby.Complete(false, LK_NO_STATS_FOR_USER);
    Frame();
    ASSERT_EQ(requester.GetAdapter()->QueuedQueries(), 1u) << "the retry waits";
    ASSERT_TRUE(requester.Request(Ask(60, 3)));
    EXPECT_EQ(requester.GetAdapter()->QueuedQueries(), 1u) << "only the new request";
    lobby.SetAnswerRows(1, 1);
    std::vector<u32> asked;
    for (int i = 0; i < 10 && calls.empty(); ++i) {
        Frame();
        if (!lobby.HasPending()) continue;
        asked.push_back(lobby.Pending().leaderboardId);
        lobby.Complete(true);
    }
    Frame();
    EXPECT_EQ(asked, std::vector<u32>{60});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (SCall{1, 1}));
    EXPECT_TRUE(dialogs.empty());
}

// An owner that asks again from its callback gets its new request
// answered: the delivered mark and the pending id are the new request's.
TEST_F(LeaderboardRowRequester, AnOwnerAskingAgainFromItsCallbackGetsItsNewRowToo) {
    struct SOwner {
        Requester requester;
        Requester::SRequest again;
        std::vector<u32> heard;
        void On(u32 success, const Requester::Rows&) {
            heard.push_back(success);
            if (heard.size() == 1) requester.Request(again);
        }
    } owner;
    owner.again = Ask(70);
    owner.again.m_callback = Requester::Callback(&owner, &SOwner::On);
    Requester::SRequest first = owner.again;
    first.m_iLeaderboardId = 69;
    lobby.SetAnswerRows(1, 1);
    ASSERT_TRUE(owner.requester.Request(first));
    for (int i = 0; i < 20 && owner.heard.size() < 2; ++i) {
        Frame();
        if (lobby.HasPending()) lobby.Complete(true);
    }
    EXPECT_EQ(owner.heard, (std::vector<u32>{1, 1}));
    EXPECT_EQ(lobby.LastCall().leaderboardId, 70u);
    EXPECT_EQ(owner.requester.GetPendingQuery(), Requester::kNone);
}

}  // namespace
