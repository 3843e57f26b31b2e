// The reward handler: waiting for a request, handling it once it is done,
// and what the game layer is told for the second kind.
#include "game/rules/reward_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;
void OnSetFlag() { g_log.push_back("flag"); }
void OnGrant(i32 value) { g_log.push_back("grant " + std::to_string(value)); }

// A handler whose work notes what it saw.
class CNotingHandler : public CRewardHandler {
public:
    using CRewardHandler::CRewardHandler;
    bool innerPoll = true;

protected:
    void Handle(i32 request, const CRewardRequestState& state) override {
        i32 granted = -1;
        const bool has = state.GetGranted(granted);
        g_log.push_back("handle " + std::to_string(request) + (IsBusy() ? " busy" : " idle") +
                        (has ? " " + std::to_string(granted) : ""));
        // Polling again from inside the handling handles nothing.
        innerPoll = Poll();
    }
};

class RewardHandler : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        GameRewardHooks::Install(&OnSetFlag, &OnGrant);
    }
    void TearDown() override { GameRewardHooks::Install(nullptr, nullptr); }

    CRewardRequestState first;
    CRewardRequestState second;
    CNotingHandler handler{&first, &second};
};

TEST_F(RewardHandler, ADoneRequestIsHandledOnceAndTheHandlerStartsOver) {
    struct SCase {
        const char* name;
        i32 request;
        bool grants;
        std::vector<std::string> log;
    };
    const SCase cases[] = {
        {"first kind", CRewardHandler::kFirst, true, {"handle 0 busy 7"}},
        {"second kind with a value", CRewardHandler::kSecond, true, {"flag", "grant 7", "handle 1 busy 7"}},
        {"second kind without one", CRewardHandler::kSecond, false, {"flag", "handle 1 busy"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        handler.SetFlag(1);
        ASSERT_TRUE(handler.Wait(c.request));
        EXPECT_FALSE(handler.Poll());  // not done yet
        EXPECT_TRUE(handler.IsPending());
        EXPECT_TRUE(g_log.empty());

        CRewardRequestState& r = c.request == CRewardHandler::kFirst ? first : second;
        if (c.grants) r.Complete(7);
        else r.Complete();
        // The other request being done as well is reset with it.
        (c.request == CRewardHandler::kFirst ? second : first).Complete(3);

        EXPECT_TRUE(handler.Poll());
        EXPECT_EQ(g_log, c.log);
        EXPECT_FALSE(handler.innerPoll);
        EXPECT_FALSE(handler.IsBusy());
        EXPECT_FALSE(handler.IsPending());
        EXPECT_EQ(handler.GetRequestIndex(), CRewardHandler::kNone);
        EXPECT_EQ(handler.GetFlag(), 0);
        EXPECT_FALSE(first.IsDone());
        EXPECT_FALSE(second.IsDone());
        // Handled once: nothing more until it waits again.
        first.Complete();
        second.Complete();
        EXPECT_FALSE(handler.Poll());
        EXPECT_EQ(g_log.size(), c.log.size());
        first.Reset();
        second.Reset();
    }
}

TEST_F(RewardHandler, OnlyTheAwaitedRequestCounts) {
    // Done, but not waited for.
    second.Complete(5);
    EXPECT_FALSE(handler.Poll());
    // Waiting for the first while the second is done.
    ASSERT_TRUE(handler.Wait(CRewardHandler::kFirst));
    EXPECT_FALSE(handler.Poll());
    EXPECT_TRUE(g_log.empty());
    // Kinds other than the two are refused and the wait stays as it was.
    for (i32 bad : {-1, 2, 100}) {
        EXPECT_FALSE(handler.Wait(bad)) << bad;
        EXPECT_EQ(handler.GetRequestIndex(), CRewardHandler::kFirst);
    }
}

TEST_F(RewardHandler, ResetDropsBothRequestsTheFlagAndTheWait) {
    ASSERT_TRUE(handler.Wait(CRewardHandler::kSecond));
    handler.SetFlag(1);
    first.Complete(1);
    second.Complete(2);
    handler.Reset();
    EXPECT_FALSE(first.IsDone());
    EXPECT_FALSE(second.IsDone());
    i32 v = -1;
    EXPECT_FALSE(second.GetGranted(v));
    EXPECT_EQ(handler.GetFlag(), 0);
    EXPECT_EQ(handler.GetRequestIndex(), CRewardHandler::kNone);
    // Completed again after the reset: no request is awaited any more.
    second.Complete(2);
    EXPECT_FALSE(handler.Poll());
    EXPECT_TRUE(g_log.empty());
}

TEST_F(RewardHandler, AMissingRequestIsNeverDone) {
    CNotingHandler lone(&first, nullptr);
    ASSERT_TRUE(lone.Wait(CRewardHandler::kSecond));
    EXPECT_FALSE(lone.Poll());
    lone.Reset();  // resets the one it has
    EXPECT_TRUE(g_log.empty());
}

}  // namespace
