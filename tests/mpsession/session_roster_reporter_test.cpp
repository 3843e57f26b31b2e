// The roster reporter against the tests' lobby server: which remote task
// each queued request becomes, byte for byte, one task at a time; batches
// of joins and leaves; what happens offline, with a full queue and after
// a cancel.
#include "multiplayer/session/session_roster_reporter.h"

#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "tests/mpsession/session_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using mpworld::Bytes;
using mpworld::CLobbyDesk;
using mpworld::InfoWire;
using taskwire::Wire;

// These bytes build the reporter's session id and also open each expected payload, so both sides
// of a comparison start from the same id.
const Bytes kId = {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58};

class RosterReporter : public ::testing::Test {
protected:
    void SetUp() override {
        lobby = new lkLobbyService();
        CorventGlobals::SetLobby(lobby);
        // An ASSERT inside a helper returns from that helper alone; without this wrapper the
        // set-up would go on with a lobby that is not connected.
        ASSERT_NO_FATAL_FAILURE(lobbytest::Connect(*lobby, server));
        info.SetName("room");
        info.SetGameType(4);
        info.SetMaxPlayers(6);
    }
    void TearDown() override {
        // The offline test has already torn the lobby down by this point, hence the check.
        if (CorventGlobals::GetLobby()) CorventGlobals::TearDownLobby();
        lobbytest::ResetWallClock();
    }
    // One frame of the host: the reporter's update, then the lobby.
    void Frame() {
        // The reporter goes first, so a task it starts reaches the desk within the same frame, and
        // the tests can look at desk.requests straight after Frame.
        reporter.Update(1.0f / 60.0f, sessionId, mpworld::kService);
        desk.Serve();
    }
    // Frames until the queue is empty and the last task answered.
    void Drain() {
        // The cap of 200 frames turns a reporter that never finishes into a failed check instead
        // of a hang.
        for (int i = 0; i < 200 && (reporter.GetQueueCount() || reporter.GetTask().Get()); ++i) Frame();
        ASSERT_EQ(reporter.GetQueueCount(), 0u);
        Frame();
        ASSERT_EQ(reporter.GetTask().Get(), nullptr);
    }
    // The expected payload of a join is the session id followed by the user ids, 64 bits each.
    // Left differs in the task number alone.
    static Bytes Joined(std::vector<u64> ids) {
        Wire w;
        w.blob(kId);
        for (u64 id : ids) w.u64(id);
        return CLobbyDesk::Sent(6, w);
    }
    static Bytes Left(std::vector<u64> ids) {
        Wire w;
        w.blob(kId);
        for (u64 id : ids) w.u64(id);
        return CLobbyDesk::Sent(7, w);
    }
    // Reads the fixture's info when it is called, so a test must not change info between queueing
    // an update and comparing the payload.
    Bytes Update(u32 count) const { return CLobbyDesk::Sent(12, Wire().blob(kId).u32(count).append(InfoWire(info))); }
    std::vector<Bytes> Sent() const {
        std::vector<Bytes> out;
        for (const auto& r : desk.requests) out.push_back(r.payload);
        return out;
    }

    lobbytest::TestLobbyServer server;
    lkLobbyService* lobby = nullptr;
    // Members are built in the order they are declared, so server and lobby have to stay above the
    // desk that is given both.
    CLobbyDesk desk{server, lobby};
    CSessionRosterReporter reporter;
    lkSessionID sessionId{lkSecurityId(kId.data())};
    CSessionMatchMakingInfo info{3, 1};
};

// Each join is followed by an update, so no two joins are neighbours and none can be batched: ten
// requests become ten tasks, in the order they were queued.
TEST_F(RosterReporter, FiveJoinsEachWithItsUpdateGoOutOneByOne) {
    for (u32 i = 1; i <= 5; ++i) {
        ASSERT_TRUE(reporter.QueueJoined(100 + i));
        ASSERT_TRUE(reporter.QueueUpdate(info, i));
    }
    EXPECT_EQ(reporter.GetQueueCount(), 10u);
    Frame();
    EXPECT_EQ(reporter.GetQueueCount(), 9u) << "one request per task";
    EXPECT_EQ(reporter.GetBatchCount(), 1u);
    ASSERT_NO_FATAL_FAILURE(Drain());
    std::vector<Bytes> expected;
    for (u32 i = 1; i <= 5; ++i) {
        expected.push_back(Joined({100 + i}));
        expected.push_back(Update(i));
    }
    EXPECT_EQ(Sent(), expected);
}

TEST_F(RosterReporter, SixLeavesBackToBackGoAsFourIdsThenTwo) {
    for (u64 id = 1; id <= 6; ++id) ASSERT_TRUE(reporter.QueueLeft(id));
    ASSERT_TRUE(reporter.QueueUpdate(info, 0));
    ASSERT_TRUE(reporter.QueueJoined(9));
    Frame();
    // A batch takes at most four ids, so of eight requests four remain: leaves 5 and 6, the update
    // and the join. The next batch stops at two because the update follows.
    EXPECT_EQ(reporter.GetBatchCount(), 4u);
    EXPECT_EQ(reporter.GetBatchId(3), 4u);
    EXPECT_EQ(reporter.GetQueueCount(), 4u);
    ASSERT_NO_FATAL_FAILURE(Drain());
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Left({1, 2, 3, 4}), Left({5, 6}), Update(0), Joined({9})}));
}

TEST_F(RosterReporter, AnAnswerIsLetGoOnAFrameAndTheNextRequestWaitsForTheFrameAfter) {
    desk.hold = true;
    ASSERT_TRUE(reporter.QueueJoined(1));
    ASSERT_TRUE(reporter.QueueJoined(2));
    ASSERT_TRUE(reporter.QueueLeft(3));
    Frame();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(desk.requests.size(), 1u) << "one task at a time";
    // The two joins went out together and the leave, being another kind, ended the batch.
    EXPECT_EQ(reporter.GetQueueCount(), 1u);
    // A refusal is not looked at: the next request goes all the same.
    desk.Release(LK_ACCESS_DENIED);
    // The answer is there, but the reporter keeps the task until its own next update.
    ASSERT_NE(reporter.GetTask().Get(), nullptr);
    Frame();
    EXPECT_EQ(reporter.GetTask().Get(), nullptr) << "let go on this frame";
    EXPECT_EQ(desk.requests.size(), 1u);
    Frame();
    ASSERT_EQ(desk.requests.size(), 2u);
    EXPECT_EQ(desk.requests[1].payload, Left({3}));
    EXPECT_EQ(desk.requests[0].payload, Joined({1, 2}));
}

TEST_F(RosterReporter, OfflineTheQueueWaitsAndHoldsSixteen) {
    CorventGlobals::TearDownLobby();
    lobby = nullptr;
    // Even numbers queue a join and odd ones an update, so entry 1 is the update with a player
    // count of 1 that is read back below.
    for (u32 i = 0; i < 16; ++i) ASSERT_TRUE(i % 2 ? reporter.QueueUpdate(info, i) : reporter.QueueJoined(i)) << i;
    EXPECT_FALSE(reporter.QueueJoined(99)) << "a 17th request";
    EXPECT_FALSE(reporter.QueueUpdate(info, 1));
    // Update is called directly, because without a lobby there is nothing for the desk's half of
    // Frame to serve.
    for (int i = 0; i < 5; ++i) reporter.Update(0.016f, sessionId, mpworld::kService);
    EXPECT_EQ(reporter.GetQueueCount(), 16u);
    EXPECT_EQ(reporter.GetTask().Get(), nullptr);
    EXPECT_EQ(reporter.GetQueued(0).m_kind, 0u);
    EXPECT_EQ(reporter.GetQueued(1).m_kind, 2u);
    EXPECT_EQ(reporter.GetQueued(1).m_playerCount, 1u);
    EXPECT_STREQ(reporter.GetQueued(1).m_info.GetName(), "room");
    // Without a name there is no service either.
    reporter.Update(0.016f, sessionId, nullptr);
    EXPECT_EQ(reporter.GetQueueCount(), 16u);
}

TEST_F(RosterReporter, CancelDropsTheRunningTaskAndTheQueue) {
    desk.hold = true;
    ASSERT_TRUE(reporter.QueueJoined(1));
    ASSERT_TRUE(reporter.QueueUpdate(info, 1));
    Frame();
    // This reference keeps the task alive after Cancel has dropped the reporter's, so that its
    // final status can still be read.
    const lkReference<lkRemoteTask> running(reporter.GetTask().Get());
    ASSERT_TRUE(running);
    reporter.Cancel();
    EXPECT_EQ(running->getStatus(), LK_FAILED_TO_START) << "cancelled";
    EXPECT_EQ(reporter.GetTask().Get(), nullptr);
    EXPECT_EQ(reporter.GetQueueCount(), 0u);
    desk.Release();
    for (int i = 0; i < 5; ++i) Frame();
    // Neither the late answer nor the frames after it may bring the queued update back, so the
    // count stays at the one join.
    EXPECT_EQ(desk.requests.size(), 1u);
}

}  // namespace
