// Lists shared by a multiplayer session: two devices in a real session over
// the loopback (the tests' lobby server), each with its multiplayer
// zeruzevuras feature asking its own session controller; the host selects
// with the real selector, and the options channel's announcement of the
// host's snapshot (posted here as the channel posts it) delivers the list.
#include "game/payload/payload_cast.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/session/session_notifications.h"
#include "tests/mpsession/session_world.h"
#include "tests/zeruzevura/chooser_fixture.h"

using namespace choosertest;

namespace {

constexpr u64 kJoinerId = 0x99;

class CWorld final : public mpworld::CSessionWorld {
public:
    void TestBody() override {}
    void Open() { SetUp(); }
    void Close() { TearDown(); }
    using CSessionWorld::Add;
    using CSessionWorld::AllListed;
    using CSessionWorld::desk;
    using CSessionWorld::Host;
    using CSessionWorld::Join;
    using CSessionWorld::lobby;
    using CSessionWorld::server;
};

class CGenerated {
public:
    CGenerated() {
        EventManager::Instance().Subscribe(MultiplayerZeruzevuras::kIdsGenerated, EventDelegate(this, &CGenerated::On));
    }
    ~CGenerated() {
        EventManager::Instance().Unsubscribe(MultiplayerZeruzevuras::kIdsGenerated,
                                             EventDelegate(this, &CGenerated::On));
    }
    void On(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CZeruzevuraIDsGeneratedEvent>(kind, value)) lists.push_back(e->m_zeruzevuraIds);
    }
    std::vector<ZeruzevuraIdList> lists;
};

class SharedZeruzevurasTest : public ChooserWorld {
protected:
    SharedZeruzevurasTest() : ChooserWorld(false) {}
    void SetUp() override {
        ChooserWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(world.Open());
        host = &world.Add("Host", kOnlineId, 0);
        joiner = &world.Add("Joiner", kJoinerId, 0);
        ASSERT_NO_FATAL_FAILURE(world.Host(*host));
        ASSERT_NO_FATAL_FAILURE(world.Join(*joiner, *host));
        ASSERT_TRUE(world.AllListed(2));
        feature->SetSessions(host->controller.get());
        other = std::make_unique<MultiplayerZeruzevuras>();
        other->SetSessions(joiner->controller.get());
        other->Initialise(nullptr);
        ASSERT_NO_FATAL_FAILURE(SuperstarReady());
        Configure(kWindows + FakeNames(9));
    }
    void TearDown() override {
        other->Shutdown();
        other.reset();
        feature->SetSessions(nullptr);
        world.Close();
        ChooserWorld::TearDown();
    }
    // The session world's lobby serves the look-up: its desk holds what
    // reaches the server while the service sends, and the look-up gets the
    // rows set (or a server error); the rest is answered as the desk does.
    void ServeLookUp(bool success) override {
        world.desk.hold = true;
        const mpworld::CLobbyDesk::SRequest* lookUp = nullptr;
        for (int i = 0; i < 5 && !lookUp; ++i) {
            leaderboard->Update(1.0f / 60.0f);
            world.desk.Serve();
            for (const auto& r : world.desk.held)
                if (!r.payload.empty() && r.payload[0] == lbtest::kStatsService) lookUp = &r;
        }
        ASSERT_NE(lookUp, nullptr) << "no look-up reached the server";
        ASSERT_EQ(lookUp->task, kByScoresTask);
        Wire reply = lbtest::ErrorReply(13, lookUp->transaction);
        if (success) {
            Wire records;
            for (const Wire& row : answerRows) records.append(row);
            reply = lbtest::RowsReply(u32(answerRows.size()), 1000, records, lookUp->transaction);
        }
        ASSERT_TRUE(world.server.sendData(1, reply.bytes));
        for (auto it = world.desk.held.begin(); it != world.desk.held.end(); ++it)
            if (&*it == lookUp) {
                world.desk.held.erase(it);
                break;
            }
        world.desk.Release();
        world.lobby->pump();
        leaderboard->Update(0.0f);
        ticks.ticks += Leaderboard::kMinimumIntervalMs;
    }
    // What the options channel announces on every device when the host's
    // snapshot is sent or arrives.
    void Snapshot(u64 from, const ZeruzevuraIdList& list, u32 stamp) {
        COptionsEvent e;
        e.m_userId = CCorventUserID(from);
        e.m_bZeruzevuraIds = 1;
        e.m_zeruzevuraIds = list;
        e.m_uTimeStamp = stamp;
        Post(MultiplayerZeruzevuras::kOptionsUpdated, &e);
    }
    static ZeruzevuraIdList Two() {
        ZeruzevuraIdList list;
        SZeruzevuraId a;
        a.m_userId = CCorventUserID(41);
        a.m_fSkill = 0.3f;
        a.m_szName.Assign("Forty-one");
        list.Append(a);
        SZeruzevuraId b;
        b.m_fSkill = 0.6f;
        b.m_szName.Assign("Fake");
        list.Append(b);
        return list;
    }

    CWorld world;
    mpworld::CDevice* host = nullptr;
    mpworld::CDevice* joiner = nullptr;
    std::unique_ptr<MultiplayerZeruzevuras> other;
    CListLog hostLog, joinerLog;
};

TEST_F(SharedZeruzevurasTest, OnlyTheHostSelectsAndEveryoneTakesTheListFromTheHostsSnapshot) {
    CGenerated generated;
    Rows({RatingRow(11, "Ann", 0.5f)});
    ASSERT_TRUE(other->RequestZeruzevuras(joinerLog.Handler(), true, true));
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle) << "a device that does not host waits";
    ASSERT_TRUE(feature->RequestZeruzevuras(hostLog.Handler(), true, true));
    ASSERT_NO_FATAL_FAILURE(AnswerLookUp());
    ASSERT_EQ(generated.lists.size(), 1u) << "the host hands its list to the options channel";
    ASSERT_EQ(generated.lists[0].m_uCount, 9u);
    EXPECT_EQ(generated.lists[0].m_aEntries[0].m_userId.m_uId, 11u);
    EXPECT_TRUE(hostLog.lists.empty()) << "not when the selection finishes";
    EXPECT_TRUE(feature->IsPending());
    // A snapshot from a player who does not host is no answer.
    Snapshot(kJoinerId, Two(), 5);
    EXPECT_TRUE(hostLog.lists.empty());
    EXPECT_TRUE(joinerLog.lists.empty());
    Snapshot(kOnlineId, generated.lists[0], 1234);
    for (CListLog* log : {&hostLog, &joinerLog}) {
        ASSERT_EQ(log->lists.size(), 1u);
        EXPECT_EQ(log->lists[0].stamp, 1234u) << "the host's time stamp";
        ASSERT_EQ(log->lists[0].list.m_uCount, 9u);
        EXPECT_EQ(log->lists[0].list.m_aEntries[0].m_userId.m_uId, 11u);
    }
    EXPECT_FALSE(feature->IsPending());
    EXPECT_FALSE(other->IsPending());
}

TEST_F(SharedZeruzevurasTest, AHostsSnapshotThatCameFirstAnswersTheNextSharedRequestAtOnce) {
    Snapshot(kOnlineId, Two(), 77);
    ASSERT_TRUE(other->HasReceivedList());
    EXPECT_TRUE(feature->HasReceivedList());
    ASSERT_TRUE(other->RequestZeruzevuras(joinerLog.Handler(), true, true));
    ASSERT_EQ(joinerLog.lists.size(), 1u);
    EXPECT_EQ(joinerLog.lists[0].stamp, 77u);
    ASSERT_EQ(joinerLog.lists[0].list.m_uCount, 2u);
    EXPECT_STREQ(joinerLog.lists[0].list.m_aEntries[0].m_szName.c_str(), "Forty-one");
    EXPECT_FALSE(other->IsPending());
    EXPECT_FALSE(other->HasReceivedList()) << "taken once";
    // A kept list does not outlive the joined state.
    CEventDataSessionStateChange left;
    left.m_oldState = 12;
    left.m_newState = 13;
    Post(MultiplayerZeruzevuras::kSessionStateUpdate, &left);
    EXPECT_FALSE(feature->HasReceivedList());
    // A list kept for a request not made alone: a local request selects.
    Snapshot(kOnlineId, Two(), 78);
    Rows({});
    ASSERT_TRUE(other->RequestZeruzevuras(joinerLog.Handler(), false, true));
    EXPECT_EQ(joinerLog.lists.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(AnswerLookUp());
    ASSERT_EQ(joinerLog.lists.size(), 2u);
    EXPECT_EQ(joinerLog.lists[1].list.m_uCount, 9u) << "the selector's own list";
}

}  // namespace
