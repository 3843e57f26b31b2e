// The lobby service end to end against the test lobby server on a loopback
// port: connecting, the accepted client, the accessors and their clients,
// clean-up, and the pushed messages that change the service's own state.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/lobby/lk_auth_info.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_params.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "tests/support/lobby_session.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using lobbytest::Bytes;
using lobbytest::TestLobbyServer;

class lkLobbyServiceTestAccess {
public:
    static uint32_t matchMakingBuckets(const lkLobbyService& s) { return s.m_matchMakingTable.getBucketCount(); }
    static uint32_t matchMakingCount(const lkLobbyService& s) { return s.m_matchMakingTable.getCount(); }
};

namespace {

// Every block the SDK frees; a test clears it before the step it checks,
// since an address may be used again.
std::set<void*>* g_freed = nullptr;
void* TrackedAllocate(size_t size) { return std::malloc(size); }
void TrackedFree(void* pointer) {
    if (pointer && g_freed) g_freed->insert(pointer);
    std::free(pointer);
}
void* TrackedReallocate(void* pointer, size_t size) { return std::realloc(pointer, size); }

// Tagged fields, little-endian, as the lobby writes them.
struct Fields {
    Bytes bytes;
    Fields& u8(uint8_t v) { bytes.push_back(3); bytes.push_back(v); return *this; }
    Fields& u32(uint32_t v) { bytes.push_back(8); lobbytest::PutU32(bytes, v); return *this; }
    Fields& u64(uint64_t v) { bytes.push_back(10); lobbytest::PutU64(bytes, v); return *this; }
};

class Recorder : public lkLobbyEventHandler {
public:
    std::vector<std::string> calls;
    lkLobbyService* disconnectOnNotice = nullptr;
    void onNotice1() override {
        calls.push_back("onNotice1");
        if (disconnectOnNotice) disconnectOnNotice->disconnect();
    }
    void onNotice2() override { calls.push_back("onNotice2"); }
    void onIntervalFlag() override { calls.push_back("onIntervalFlag"); }
};

class LobbyService : public ::testing::Test {
protected:
    void SetUp() override {
        g_freed = &m_freed;
        lkSetMemoryHooks(TrackedAllocate, TrackedFree, TrackedReallocate);
    }
    void TearDown() override {
        lkSetMemoryHooks(nullptr, nullptr, nullptr);
        g_freed = nullptr;
    }

    static lkAuthInfo AuthFor(const TestLobbyServer& server) { return lobbytest::AuthFor(server); }
    static lkAddr AddressOf(const TestLobbyServer& server) { return lobbytest::AddressOf(server); }
    static void StartSession(lkLobbyService& service, TestLobbyServer& server) { lobbytest::StartSession(service, server); }
    static void Connect(lkLobbyService& service, TestLobbyServer& server) { lobbytest::Connect(service, server); }

    // One pointer per accessor, in a fixed order.
    static std::vector<void*> Clients(lkLobbyService& s) {
        return {s.getMessaging(),     s.getMatchMaking("mm"),    s.getStats(),         s.getFriends(),
                s.getStorage(""),     s.getUtilities(),          s.getEventLog(false), s.getProfiles(),
                s.getContentStreaming(), s.getPushNotifications(), s.getLinkCode("lc"), s.getGeoLocation(),
                s.getUserGroups(),    s.getMarketplace("shop"),  s.getIntervalService(), s.getRelayService(),
                s.getMarketing(),     s.getRewards("rw"),        s.getKeyArchive()};
    }
    static bool AllNull(const std::vector<void*>& clients) {
        for (void* c : clients)
            if (c) return false;
        return true;
    }
    bool AllFreed(const std::vector<void*>& blocks) const {
        for (void* b : blocks)
            if (!m_freed.count(b)) return false;
        return true;
    }

    std::set<void*> m_freed;
};

TEST_F(LobbyService, ANewServiceHasNoConnectionAndHandsOutNothing) {
    lkLobbyService service;
    EXPECT_EQ(service.getStatus(), 0u);
    EXPECT_EQ(service.getLastLobbyError(), 0u);
    EXPECT_TRUE(AllNull(Clients(service)));
    service.pump();
    service.releaseContentStreaming();
    service.disconnect();
    EXPECT_EQ(service.getStatus(), 0u);
}

TEST_F(LobbyService, ConnectWithoutAuthenticationInfoChangesNothing) {
    TestLobbyServer server;
    lkLobbyService service;
    EXPECT_FALSE(service.connect(AddressOf(server), nullptr, true));
    EXPECT_EQ(service.getStatus(), 0u);

    Connect(service, server);
    const std::vector<void*> before = Clients(service);
    lkRemoteTaskManager* manager = service.getRemoteTaskManager();
    EXPECT_FALSE(service.connect(AddressOf(server), nullptr, true));
    EXPECT_EQ(service.getStatus(), 2u);
    EXPECT_EQ(service.getRemoteTaskManager(), manager);
    EXPECT_EQ(Clients(service), before);
}

TEST_F(LobbyService, AccessorsAnswerFromThePumpThatRoutesTheAcceptance) {
    TestLobbyServer server;
    lkLobbyService service;
    const lkAuthInfo auth = AuthFor(server);
    ASSERT_TRUE(service.connect(AddressOf(server), &auth, true));
    EXPECT_EQ(service.getStatus(), 1u);
    EXPECT_TRUE(AllNull(Clients(service)));

    ASSERT_TRUE(server.handshake([&] {
        service.pump();
        EXPECT_EQ(service.getStatus(), 1u);
        EXPECT_TRUE(AllNull(Clients(service)));
    }));
    // The task manager came with the socket, before the acceptance.
    EXPECT_NE(service.getRemoteTaskManager(), nullptr);
    EXPECT_EQ(service.getStatus(), 1u);
    EXPECT_TRUE(AllNull(Clients(service)));

    service.pump();
    EXPECT_EQ(service.getStatus(), 2u);
    const std::vector<void*> clients = Clients(service);
    for (size_t i = 0; i < clients.size(); ++i) EXPECT_NE(clients[i], nullptr) << i;
    EXPECT_EQ(Clients(service), clients);
    EXPECT_EQ(service.getStorage("")->getTaskManager(), service.getRemoteTaskManager());
    EXPECT_STREQ(service.getMarketplace("shop")->getContextName(), "shop");
}

TEST_F(LobbyService, NamedClientsAreKeptPerContextName) {
    TestLobbyServer server;
    lkLobbyService service;
    Connect(service, server);

    lkMatchMaking* a = service.getMatchMaking("alpha");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(service.getMatchMaking("alpha"), a);
    lkMatchMaking* b = service.getMatchMaking("beta");
    EXPECT_NE(b, a);
    lkMatchMaking* empty = service.getMatchMaking("");
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, a);
    EXPECT_EQ(service.getMatchMaking(""), empty);
    EXPECT_EQ(service.getMatchMaking(nullptr), nullptr);
    // Tables are apart: one name gives a client per service.
    EXPECT_NE(static_cast<void*>(service.getStorage("alpha")), static_cast<void*>(service.getRewards("alpha")));

    EXPECT_EQ(lkLobbyServiceTestAccess::matchMakingCount(service), 3u);
    EXPECT_EQ(lkLobbyServiceTestAccess::matchMakingBuckets(service), 4u);
    service.getMatchMaking("gamma");
    EXPECT_EQ(lkLobbyServiceTestAccess::matchMakingBuckets(service), 8u);
    service.getMatchMaking("beta");
    EXPECT_EQ(lkLobbyServiceTestAccess::matchMakingCount(service), 4u);
}

TEST_F(LobbyService, AnEventLogAskedForWithTheOtherFlagIsReplaced) {
    TestLobbyServer server;
    lkLobbyService service;
    Connect(service, server);

    lkEventLog* plain = service.getEventLog(false);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isCategoryFilterOn());
    EXPECT_EQ(service.getEventLog(false), plain);
    m_freed.clear();

    lkEventLog* filtered = service.getEventLog(true);
    ASSERT_NE(filtered, nullptr);
    EXPECT_NE(filtered, plain);
    EXPECT_TRUE(filtered->isCategoryFilterOn());
    EXPECT_TRUE(m_freed.count(plain));
    EXPECT_EQ(service.getEventLog(true), filtered);
}

TEST_F(LobbyService, ConnectingAgainDropsTheOldSessionAndStartsOver) {
    TestLobbyServer first;
    TestLobbyServer second;
    lkLobbyService service;
    Connect(service, first);
    std::vector<void*> old = Clients(service);
    old.push_back(service.getRemoteTaskManager());
    old.push_back(service.getMatchMaking("other"));
    m_freed.clear();

    const lkAuthInfo auth = AuthFor(second);
    ASSERT_TRUE(service.connect(AddressOf(second), &auth, true));
    EXPECT_TRUE(AllFreed(old));
    EXPECT_TRUE(first.peerClosed());
    EXPECT_EQ(service.getStatus(), 1u);
    EXPECT_EQ(service.getRemoteTaskManager(), nullptr);
    EXPECT_TRUE(AllNull(Clients(service)));

    ASSERT_TRUE(second.handshake([&] { service.pump(); }));
    service.pump();
    EXPECT_EQ(service.getStatus(), 2u);
    EXPECT_NE(service.getMessaging(), nullptr);
}

TEST_F(LobbyService, DisconnectClosesAndDeletesEverything) {
    TestLobbyServer server;
    lkLobbyService service;
    Connect(service, server);
    std::vector<void*> clients = Clients(service);
    clients.push_back(service.getRemoteTaskManager());
    m_freed.clear();

    service.disconnect();
    EXPECT_EQ(service.getStatus(), 0u);
    EXPECT_TRUE(AllFreed(clients));
    EXPECT_TRUE(server.peerClosed());
    EXPECT_TRUE(AllNull(Clients(service)));
    const size_t freed = m_freed.size();
    service.releaseContentStreaming();
    EXPECT_EQ(m_freed.size(), freed);
}

TEST_F(LobbyService, ReleasingContentStreamingDeletesOnlyThatClient) {
    TestLobbyServer server;
    lkLobbyService service;
    Connect(service, server);
    lkContentStreaming* streaming = service.getContentStreaming();
    lkStats* stats = service.getStats();
    m_freed.clear();
    service.releaseContentStreaming();
    EXPECT_TRUE(m_freed.count(streaming));
    EXPECT_FALSE(m_freed.count(stats));
    EXPECT_EQ(service.getStats(), stats);
}

TEST_F(LobbyService, AServerErrorDuringTheHandshakeEndsTheSessionWithItsCode) {
    TestLobbyServer first;
    TestLobbyServer second;
    lkLobbyService service;
    Connect(service, first);
    const std::vector<void*> old = Clients(service);
    m_freed.clear();

    const lkAuthInfo auth = AuthFor(second);
    ASSERT_TRUE(service.connect(AddressOf(second), &auth, true));
    ASSERT_TRUE(second.accept());
    service.pump();
    ASSERT_TRUE(second.readHello());
    ASSERT_TRUE(second.sendChallenge());
    service.pump();
    lobbytest::ReplyCheck check;
    ASSERT_TRUE(second.readChallengeReply(check));
    ASSERT_TRUE(second.sendError(1104));
    service.pump();

    EXPECT_EQ(service.getStatus(), 4u);
    EXPECT_EQ(service.getLastLobbyError(), 1104u);
    EXPECT_TRUE(AllFreed(old));
    EXPECT_TRUE(AllNull(Clients(service)));
    service.disconnect();
    EXPECT_EQ(service.getStatus(), 0u);
    EXPECT_EQ(service.getLastLobbyError(), 1104u);
}

TEST_F(LobbyService, AClosedConnectionKeepsItsClientsButHandsOutNone) {
    TestLobbyServer server;
    lkLobbyService service;
    Connect(service, server);
    lkStats* stats = service.getStats();
    m_freed.clear();
    ASSERT_TRUE(server.sendError(7));
    service.pump();
    EXPECT_EQ(service.getStatus(), 4u);
    EXPECT_EQ(service.getLastLobbyError(), 7u);
    EXPECT_EQ(service.getStats(), nullptr);
    EXPECT_FALSE(m_freed.count(stats));
    service.disconnect();
    EXPECT_TRUE(m_freed.count(stats));
}

TEST_F(LobbyService, ThePumpDrainsEveryPushedMessageInOrder) {
    TestLobbyServer server;
    lkLobbyService service;
    Recorder handler;
    service.setEventHandler(&handler);
    Connect(service, server);
    ASSERT_TRUE(server.sendData(2, Fields().u32(2).bytes));
    ASSERT_TRUE(server.sendData(2, Fields().u32(1).bytes));
    ASSERT_TRUE(server.sendData(2, Fields().u32(2).bytes));
    service.pump();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"onNotice2", "onNotice1", "onNotice2"}));
}

TEST_F(LobbyService, DisconnectingFromAHandlerEndsThePumpAfterThatMessage) {
    TestLobbyServer server;
    lkLobbyService service;
    Recorder handler;
    service.setEventHandler(&handler);
    Connect(service, server);
    handler.disconnectOnNotice = &service;
    ASSERT_TRUE(server.sendData(2, Fields().u32(1).bytes));
    ASSERT_TRUE(server.sendData(2, Fields().u32(2).bytes));
    service.pump();
    EXPECT_EQ(handler.calls, std::vector<std::string>{"onNotice1"});
    EXPECT_EQ(service.getStatus(), 0u);
    EXPECT_EQ(service.getRemoteTaskManager(), nullptr);
    service.pump();
    EXPECT_EQ(handler.calls, std::vector<std::string>{"onNotice1"});
}

TEST_F(LobbyService, AnAsynchronousResultCompletesItsTaskWithoutAHandler) {
    TestLobbyServer server;
    lkLobbyService service;
    Connect(service, server);

    lkFeatureBanInfo records[2];
    lkTaskParams params(4, 9);
    params.setTaskResults(records, 2);
    lkReference<lkRemoteTask> task;
    ASSERT_EQ(service.getRemoteTaskManager()->startTask(task, params), LK_NO_ERROR);
    service.pump();
    lobbytest::DataFrame request;
    ASSERT_TRUE(server.readDataFrame(request));

    const uint64_t transaction = 0x1122334455667788ull;
    ASSERT_TRUE(server.sendData(1, Fields().u64(transaction).u32(200).bytes));
    service.pump();
    EXPECT_EQ(task->getStatus(), LK_PENDING);

    ASSERT_TRUE(server.sendData(2, Fields().u32(20).u64(transaction).u32(0).u32(1).u32(1).u64(42).u32(7).bytes));
    service.pump();
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getTransactionID(), transaction);
    EXPECT_EQ(task->getNumResults(), 1u);
    EXPECT_EQ(records[0].getFirstValue(), 42u);
    EXPECT_EQ(records[0].getSecondValue(), 7u);
}

TEST_F(LobbyService, TheCategoryListReachesOnlyAFilteringEventLog) {
    TestLobbyServer server;
    lkLobbyService service;
    Connect(service, server);

    // With no event log, or the game's unfiltered one, the list has no effect.
    ASSERT_TRUE(server.sendData(2, Fields().u32(45).u32(1).u32(4).bytes));
    service.pump();
    lkEventLog* plain = service.getEventLog(false);
    ASSERT_TRUE(server.sendData(2, Fields().u32(45).u32(1).u32(4).bytes));
    service.pump();
    EXPECT_EQ(plain->getFilteredCategoryCount(), 0u);
    EXPECT_FALSE(plain->isCategoryFilterReceived());

    lkEventLog* log = service.getEventLog(true);
    ASSERT_TRUE(server.sendData(2, Fields().u32(45).u32(3).u32(4).u32(9).u32(12).bytes));
    service.pump();
    EXPECT_TRUE(log->isCategoryFilterReceived());
    EXPECT_TRUE(log->shouldUploadEvent(7));
    for (uint32_t listed : {4u, 9u, 12u}) EXPECT_FALSE(log->shouldUploadEvent(listed)) << listed;

    // An empty list that is complete lets every category through.
    ASSERT_TRUE(server.sendData(2, Fields().u32(45).u32(0).bytes));
    service.pump();
    EXPECT_TRUE(log->isCategoryFilterReceived());
    EXPECT_TRUE(log->shouldUploadEvent(4));

    // A list cut short keeps what it read and lets nothing through.
    ASSERT_TRUE(server.sendData(2, Fields().u32(45).u32(2).u32(4).bytes));
    service.pump();
    EXPECT_FALSE(log->isCategoryFilterReceived());
    EXPECT_EQ(log->getFilteredCategoryCount(), 1u);
    EXPECT_EQ(log->getFilteredCategory(0), 4u);
    EXPECT_FALSE(log->shouldUploadEvent(7));
}

TEST_F(LobbyService, TheIntervalMessageSetsTheIntervalServiceOnceReady) {
    TestLobbyServer server;
    lkLobbyService service;
    Recorder handler;
    service.setEventHandler(&handler);
    Connect(service, server);

    struct Case { Bytes message; uint32_t interval; size_t calls; };
    const Case cases[] = {
        {Fields().u32(1004).u8(1).u32(45).bytes, 45, 1},
        {Fields().u32(1004).u8(2).u32(50).bytes, 50, 1},
        {Fields().u32(1004).u8(1).bytes, 30, 2},
        {Fields().u32(1004).u32(60).bytes, 60, 2},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(server.sendData(2, c.message));
        service.pump();
        ASSERT_NE(service.getIntervalService(), nullptr);
        EXPECT_EQ(service.getIntervalService()->getInterval(), c.interval);
        EXPECT_EQ(handler.calls.size(), c.calls);
    }
}

}  // namespace
