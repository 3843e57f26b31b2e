// The peer session over real peers: network objects on 127.0.0.1 pumped by
// the test, hosting, joining, the member mesh, sends and interception,
// leaving, and every notification in its order.
#include "session_util.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/secure/lk_security_key_map.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/session/lk_session_messages.h"
#include "online/sdk/net/transport/lk_loopback_connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using sessiontest::GameMessage;
using sessiontest::GameValue;
using sessiontest::LeaveAndFinish;
using sessiontest::PeerRig;
using sessiontest::RecordingInterceptor;
using sessiontest::RecordingListener;
using Events = std::vector<std::string>;

constexpr uint8_t kGameType = 29;

class SessionTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (size_t i = 0; i < sessions.size(); ++i)
            if (sessions[i]) sessions[i]->removeListener(listeners[i].get());
        sessions.clear();
        listeners.clear();
        rig.reset();
    }

    // n peers, each with a session (no handler) and a recording listener.
    void Make(size_t n) {
        rig = std::make_unique<PeerRig>(n);
        for (size_t i = 0; i < n; ++i) {
            sessions.push_back(std::make_unique<lkSession>(nullptr, rig->netPtr(i)));
            listeners.push_back(std::make_unique<RecordingListener>(sessions.back().get()));
            sessions.back()->addListener(listeners.back().get());
        }
    }
    lkSession& S(size_t i) { return *sessions[i]; }
    RecordingListener& L(size_t i) { return *listeners[i]; }

    bool AllReady(size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (S(i).getState() != LK_SESSION_READY || S(i).getMemberCount() != count) return false;
        return true;
    }
    // Peer 0 hosts; peers 1 .. count-1 join one after the other.
    void Form(size_t count) {
        ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
        ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(1); }));
        for (size_t i = 1; i < count; ++i) {
            ASSERT_TRUE(S(i).join(rig->addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
            ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(i + 1); })) << "joining peer " << i;
        }
        for (size_t i = 0; i < count; ++i) L(i).clear();
    }
    // The member index at which session i holds peer j's connection.
    uint32_t IndexOfPeer(size_t i, size_t j) {
        lkReference<lkCommonAddr> want = rig->addr(j);
        for (uint32_t m = 0; m < S(i).getMemberCount(); ++m) {
            lkReference<lkConnection> connection;
            S(i).getMemberConnection(connection, m);
            lkReference<lkCommonAddr> addr;
            connection->getCommonAddr(addr);
            if (addr && addr->getHash() == want->getHash()) return m;
        }
        return UINT32_MAX;
    }

    std::unique_ptr<PeerRig> rig;
    std::vector<std::unique_ptr<lkSession>> sessions;
    std::vector<std::unique_ptr<RecordingListener>> listeners;
};

TEST_F(SessionTest, ANewSessionIsAnIdleClientWithNoMembers) {
    Make(1);
    EXPECT_EQ(S(0).getState(), LK_SESSION_IDLE);
    EXPECT_EQ(S(0).getRole(), LK_SESSION_ROLE_CLIENT);
    EXPECT_EQ(S(0).getMemberCount(), 0u);
    EXPECT_EQ(S(0).getLocalMemberIndex(), 0u);
    EXPECT_FALSE(S(0).isKeyRegistered());
    EXPECT_EQ(S(0).getSessionSecurityId(), lkSecurityId());
    lkReference<lkConnection> host;
    S(0).getHostConnection(host);
    EXPECT_EQ(host, nullptr);
    // Nothing to send to and nothing failed.
    EXPECT_TRUE(S(0).sendToAll(GameMessage(kGameType, 1), true));
    EXPECT_FALSE(S(0).sendToHost(GameMessage(kGameType, 1), true));
    EXPECT_FALSE(S(0).sendTo(lkReference<lkConnection>(), GameMessage(kGameType, 1), true));
}

TEST_F(SessionTest, ALoneHostIsReadyAfterTheNextRegistryUpdate) {
    Make(1);
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    EXPECT_EQ(S(0).getRole(), LK_SESSION_ROLE_HOST);
    EXPECT_EQ(S(0).getState(), LK_SESSION_CONNECTING_MEMBERS);
    EXPECT_EQ(S(0).getMemberCount(), 0u);
    EXPECT_EQ(L(0).events, (Events{"role 0", "state 0>3"}));

    rig->pumpOnce(0);
    EXPECT_EQ(S(0).getState(), LK_SESSION_READY);
    EXPECT_EQ(S(0).getMemberCount(), 1u);
    EXPECT_EQ(S(0).getLocalMemberIndex(), 0u);
    EXPECT_EQ(L(0).events, (Events{"role 0", "state 0>3", "state 3>5", "joined"}));

    // The host is its own local member, on the loopback connection.
    lkReference<lkConnection> host, member0;
    S(0).getHostConnection(host);
    S(0).getMemberConnection(member0, 0);
    EXPECT_EQ(host, member0);
    lkReference<lkCommonAddr> addr;
    host->getCommonAddr(addr);
    EXPECT_TRUE(addr->isLoopback());
    uint32_t index = 99;
    EXPECT_TRUE(S(0).findMember(host, index));
    EXPECT_EQ(index, 0u);
    // The session sits in the registry's interceptor list once.
    EXPECT_EQ(rig->net(0).getConnectionRegistry().getInterceptors().getSize(), 1u);
}

TEST_F(SessionTest, ListenersSeeTheOldStateWhileTheyAreToldOfAChange) {
    Make(1);
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    rig->pumpOnce(0);
    EXPECT_EQ(L(0).statesSeenDuringChange,
              (std::vector<lkSessionState>{LK_SESSION_IDLE, LK_SESSION_CONNECTING_MEMBERS}));
}

TEST_F(SessionTest, JoinIsRefusedUnlessIdleAndAgainAfterLeaveUntilFinishLeave) {
    Make(1);
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    rig->pumpOnce(0);
    L(0).clear();
    EXPECT_FALSE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    EXPECT_EQ(S(0).getState(), LK_SESSION_READY);
    EXPECT_EQ(S(0).getMemberCount(), 1u);
    EXPECT_TRUE(L(0).events.empty());

    S(0).leave();
    EXPECT_EQ(S(0).getState(), LK_SESSION_LEFT);
    EXPECT_FALSE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    EXPECT_EQ(S(0).getState(), LK_SESSION_LEFT);

    ASSERT_TRUE(LeaveAndFinish(*rig, S(0)));
    EXPECT_EQ(S(0).getRole(), LK_SESSION_ROLE_CLIENT);
    EXPECT_EQ(S(0).getMemberCount(), 0u);
    L(0).clear();
    // Idle again, silently; a second session starts from scratch.
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    rig->pumpOnce(0);
    EXPECT_EQ(S(0).getState(), LK_SESSION_READY);
    EXPECT_EQ(L(0).events, (Events{"role 0", "state 0>3", "state 3>5", "joined"}));
    EXPECT_EQ(rig->net(0).getConnectionRegistry().getInterceptors().getSize(), 1u);
}

TEST_F(SessionTest, LeaveDoesNothingWhenIdleOrLeftAndFromReadyPassesSynchronising) {
    Make(1);
    S(0).leave();
    EXPECT_EQ(S(0).getState(), LK_SESSION_IDLE);
    EXPECT_TRUE(L(0).events.empty());

    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    rig->pumpOnce(0);
    L(0).clear();
    S(0).leave();
    EXPECT_EQ(L(0).events, (Events{"state 5>4", "state 4>8"}));
    EXPECT_EQ(rig->net(0).getConnectionRegistry().getInterceptors().getSize(), 0u);
    L(0).clear();
    S(0).leave();
    EXPECT_TRUE(L(0).events.empty());
    EXPECT_EQ(S(0).getState(), LK_SESSION_LEFT);
}

TEST_F(SessionTest, SendToAllReachesTheLocalPeerThroughItsLoopbackConnection) {
    Make(1);
    Events order;
    RecordingInterceptor game(&order, "game", true);
    S(0).addInterceptor(&game);
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    rig->pumpOnce(0);
    ASSERT_TRUE(S(0).sendToAll(GameMessage(kGameType, 42), true));
    rig->pumpOnce(0);
    ASSERT_EQ(game.messages.size(), 1u);
    EXPECT_EQ(game.messages[0]->getType(), kGameType);
    EXPECT_EQ(GameValue(game.messages[0]), 42);
    lkReference<lkConnection> local;
    S(0).getMemberConnection(local, 0);
    EXPECT_EQ(game.from[0], local);
    S(0).removeInterceptor(&game);
}

TEST_F(SessionTest, InterceptorsAreOfferedAMembersMessageInOrderUntilOneTakesIt) {
    Make(1);
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    rig->pumpOnce(0);
    lkReference<lkConnection> local;
    S(0).getMemberConnection(local, 0);
    const lkDispatchedMessage fromMember(GameMessage(kGameType, 7), local);

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> chain;  // name, consumes
        Events offered;
        bool consumed;
    };
    const std::vector<Case> cases = {
        {"first passes, second takes", {{"a", false}, {"b", true}, {"c", true}}, {"a", "b"}, true},
        {"nobody takes", {{"a", false}, {"b", false}}, {"a", "b"}, false},
        {"none registered", {}, {}, false},
        // The same interceptor twice is offered the message twice...
        {"twice, passing", {{"a", false}, {"a", false}}, {"a", "a"}, false},
        // ...unless it takes it the first time.
        {"twice, taking", {{"a", true}, {"a", true}}, {"a"}, true},
    };
    for (const Case& k : cases) {
        Events order;
        std::vector<std::unique_ptr<RecordingInterceptor>> own;
        std::vector<RecordingInterceptor*> chain;
        for (const auto& [name, consumes] : k.chain) {
            RecordingInterceptor* same = nullptr;
            for (auto& o : own)
                if (o->name == name) same = o.get();
            if (!same) {
                own.push_back(std::make_unique<RecordingInterceptor>(&order, name, consumes));
                same = own.back().get();
            }
            chain.push_back(same);
            S(0).addInterceptor(same);
        }
        EXPECT_EQ(S(0).interceptMessage(fromMember), k.consumed) << k.name;
        EXPECT_EQ(order, k.offered) << k.name;
        for (RecordingInterceptor* i : chain) S(0).removeInterceptor(i);
    }
}

TEST_F(SessionTest, AGameMessageFromANonMemberIsNotOfferedAndIsLeftToTheRegistry) {
    Make(1);
    Events order;
    RecordingInterceptor game(&order, "game", true);
    S(0).addInterceptor(&game);
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    rig->pumpOnce(0);

    lkReference<lkConnection> stranger(new lkLoopbackConnection(rig->addr(0)));
    EXPECT_FALSE(S(0).interceptMessage(lkDispatchedMessage(GameMessage(kGameType, 1), stranger)));
    EXPECT_FALSE(S(0).interceptMessage(lkDispatchedMessage(GameMessage(kGameType, 1), lkReference<lkConnection>())));
    EXPECT_TRUE(order.empty());
    // The session's own types are consumed whoever sent them, and never
    // reach the interceptors.
    for (uint8_t type = LK_SESSION_MSG_JOIN_REQUEST; type <= LK_SESSION_MSG_MEMBER_LIST; ++type)
        EXPECT_TRUE(S(0).interceptMessage(lkDispatchedMessage(GameMessage(type, 0), stranger))) << int(type);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(S(0).getState(), LK_SESSION_READY);
    EXPECT_EQ(S(0).getMemberCount(), 1u);
    S(0).removeInterceptor(&game);
}

// Adds another listener from inside a notification.
class AddingListener : public lkSessionListener {
public:
    AddingListener(lkSession* session, lkSessionListener* other) : session(session), other(other) {}
    void onStateChanged(lkSessionState, lkSessionState) override {
        if (other) session->addListener(other);
        other = nullptr;
    }
    lkSession* session;
    lkSessionListener* other;
};

TEST_F(SessionTest, AListenerAddedDuringANotificationIsToldToo) {
    Make(1);
    RecordingListener late;
    AddingListener adder(&S(0), &late);
    S(0).removeListener(&L(0));
    S(0).addListener(&adder);
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    rig->pumpOnce(0);
    EXPECT_EQ(late.events, (Events{"state 0>3", "state 3>5", "joined"}));
    S(0).removeListener(&adder);
    S(0).removeListener(&late);
}

TEST_F(SessionTest, TwoPeersJoinAndEachSeesTheNotificationsInOrder) {
    Make(2);
    lkSessionListener silent;  // overrides nothing
    S(0).addListener(&silent);
    S(1).addListener(&silent);
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(1); }));
    L(0).clear();

    ASSERT_TRUE(S(1).join(rig->addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    EXPECT_EQ(S(1).getRole(), LK_SESSION_ROLE_CLIENT);
    EXPECT_EQ(S(1).getState(), LK_SESSION_CONNECTING_HOST);
    ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(2); }));

    EXPECT_EQ(L(1).events, (Events{"state 0>1", "state 1>2", "accepted", "state 2>3", "state 3>4", "joined",
                                   "state 4>5"}));
    // The host already agreed when the joiner's data came: no state change.
    EXPECT_EQ(L(0).events, (Events{"memberJoined"}));
    ASSERT_EQ(L(0).joinedConnections.size(), 1u);
    lkReference<lkConnection> joiner;
    S(0).getMemberConnection(joiner, 1);
    EXPECT_EQ(L(0).joinedConnections[0], joiner);

    // Both hold the host first and the joiner last.
    EXPECT_EQ(S(0).getLocalMemberIndex(), 0u);
    EXPECT_EQ(S(1).getLocalMemberIndex(), 1u);
    EXPECT_EQ(IndexOfPeer(1, 0), 0u);
    EXPECT_EQ(IndexOfPeer(0, 1), 1u);
    lkReference<lkConnection> host, member0;
    S(1).getHostConnection(host);
    S(1).getMemberConnection(member0, 0);
    EXPECT_EQ(host, member0);
    EXPECT_EQ(S(0).getMembers()[0]->getMembershipKey(), S(1).getMembers()[1]->getMembershipKey());
    // The key pair given to join came back: nothing registered.
    EXPECT_FALSE(S(1).isKeyRegistered());
    lkReference<lkConnection> joining;
    S(0).getJoiningConnection(joining);
    EXPECT_EQ(joining, nullptr);

    S(0).removeListener(&silent);
    S(1).removeListener(&silent);
}

TEST_F(SessionTest, GameMessagesTravelBothWaysThroughSendToAllAndTheInterceptors) {
    Make(2);
    Form(2);
    Events order0, order1;
    RecordingInterceptor delivery0(&order0, "delivery", false), game0(&order0, "game", true);
    RecordingInterceptor delivery1(&order1, "delivery", false), game1(&order1, "game", true);
    S(0).addInterceptor(&delivery0);
    S(0).addInterceptor(&game0);
    S(1).addInterceptor(&delivery1);
    S(1).addInterceptor(&game1);

    ASSERT_TRUE(S(0).sendToAll(GameMessage(kGameType, 10), true));
    ASSERT_TRUE(S(1).sendToAll(GameMessage(kGameType + 1, 11), false));
    ASSERT_TRUE(rig->pumpUntil([&] { return game0.messages.size() == 2 && game1.messages.size() == 2; }));

    lkReference<lkConnection> hostAt1, joinerAt0, local0, local1;
    S(1).getMemberConnection(hostAt1, 0);
    S(1).getMemberConnection(local1, 1);
    S(0).getMemberConnection(local0, 0);
    S(0).getMemberConnection(joinerAt0, 1);
    auto valueFrom = [](const RecordingInterceptor& i, const lkReference<lkConnection>& c) {
        for (size_t k = 0; k < i.messages.size(); ++k)
            if (i.from[k] == c) return GameValue(i.messages[k]);
        return -1;
    };
    EXPECT_EQ(valueFrom(game0, local0), 10);
    EXPECT_EQ(valueFrom(game0, joinerAt0), 11);
    EXPECT_EQ(valueFrom(game1, hostAt1), 10);
    EXPECT_EQ(valueFrom(game1, local1), 11);
    // Each message went to the first interceptor, then to the one that took it.
    EXPECT_EQ(order0, (Events{"delivery", "game", "delivery", "game"}));
    EXPECT_EQ(delivery0.messages.size(), 2u);

    // To the host alone, and on one connection.
    game0.messages.clear();
    game1.messages.clear();
    ASSERT_TRUE(S(1).sendToHost(GameMessage(kGameType, 12), true));
    ASSERT_TRUE(S(0).sendTo(joinerAt0, GameMessage(kGameType, 13), true));
    ASSERT_TRUE(rig->pumpUntil([&] { return game0.messages.size() == 1 && game1.messages.size() == 1; }));
    rig->pump(5);
    ASSERT_EQ(game0.messages.size(), 1u);
    ASSERT_EQ(game1.messages.size(), 1u);
    EXPECT_EQ(GameValue(game0.messages[0]), 12);
    EXPECT_EQ(GameValue(game1.messages[0]), 13);

    // A message too large for a peer connection fails there but still
    // reaches the local peer.
    lkReference<lkMessage> big(new lkMessage(kGameType, false));
    lkReference<lkBitBuffer> bits;
    big->getBitBuffer(bits);
    std::vector<uint8_t> filler(1300, 0x5A);
    bits->writeBits(filler.data(), uint32_t(filler.size() * 8));
    game0.messages.clear();
    EXPECT_FALSE(S(0).sendToAll(big, true));
    rig->pumpOnce(0);
    ASSERT_EQ(game0.messages.size(), 1u);
    EXPECT_EQ(game0.from[0], local0);

    for (auto* i : {&delivery0, &game0}) S(0).removeInterceptor(i);
    for (auto* i : {&delivery1, &game1}) S(1).removeInterceptor(i);
}

TEST_F(SessionTest, ThreePeersAgreeOnOneMemberListInTheHostsOrder) {
    Make(3);
    Form(3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(IndexOfPeer(i, 0), 0u) << i;
        EXPECT_EQ(IndexOfPeer(i, 1), 1u) << i;
        EXPECT_EQ(IndexOfPeer(i, 2), 2u) << i;
        EXPECT_EQ(S(i).getLocalMemberIndex(), uint32_t(i));
        EXPECT_EQ(S(i).getMembers()[i]->getMembershipKey(), S(0).getMembers()[0]->getMembershipKey());
    }
    EXPECT_EQ(S(0).getRole(), LK_SESSION_ROLE_HOST);
    EXPECT_EQ(S(1).getRole(), LK_SESSION_ROLE_CLIENT);
    EXPECT_EQ(S(2).getRole(), LK_SESSION_ROLE_CLIENT);
}

TEST_F(SessionTest, TheThirdPeersJoinIsSeenByEveryMember) {
    Make(3);
    Form(2);
    ASSERT_TRUE(S(2).join(rig->addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig->pumpUntil([&] { return S(2).getState() == LK_SESSION_CONNECTING_MEMBERS; }));
    // Peer 1's connection is still coming up: a connect of any other
    // connection changes nothing.
    ASSERT_EQ(S(2).getPendingConnectionCount(), 1u);
    lkReference<lkConnection> other(new lkLoopbackConnection(rig->addr(0)));
    S(2).onConnect(other);
    EXPECT_EQ(S(2).getState(), LK_SESSION_CONNECTING_MEMBERS);
    EXPECT_EQ(S(2).getMemberCount(), 2u);
    EXPECT_EQ(S(2).getPendingConnectionCount(), 1u);

    ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(3); }));
    EXPECT_EQ(L(2).events, (Events{"state 0>1", "state 1>2", "accepted", "state 2>3", "state 3>4", "joined",
                                   "state 4>5"}));
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(L(i).joinedConnections.size(), 1u) << i;
        lkReference<lkConnection> third;
        S(i).getMemberConnection(third, 2);
        EXPECT_EQ(L(i).joinedConnections[0], third) << i;
        EXPECT_EQ(L(i).count("memberJoined"), 1u) << i;
        EXPECT_EQ(L(i).events.back(), "memberJoined") << i;
    }
}

TEST_F(SessionTest, AMemberThatLeavesIsRemovedEverywhereAndTheLocalIndexFollows) {
    Make(3);
    Form(3);
    lkReference<lkConnection> middleAtHost, middleAtLast;
    S(0).getMemberConnection(middleAtHost, 1);
    S(2).getMemberConnection(middleAtLast, 1);

    // Member 1 of 3 goes while the local member is member 2.
    S(1).leave();
    ASSERT_TRUE(rig->pumpUntil([&] {
        S(1).finishLeave();
        return S(1).getState() == LK_SESSION_IDLE && S(0).getMemberCount() == 2 && S(2).getMemberCount() == 2 &&
               S(0).getState() == LK_SESSION_READY && S(2).getState() == LK_SESSION_READY;
    }));
    EXPECT_EQ(S(2).getLocalMemberIndex(), 1u);
    EXPECT_EQ(S(0).getLocalMemberIndex(), 0u);
    // Told after the member went and the rest did not agree yet; ready
    // again once the other's new data came.
    for (size_t i : {0u, 2u}) EXPECT_EQ(L(i).events, (Events{"state 5>4", "memberLeft", "state 4>5"})) << i;
    ASSERT_EQ(L(0).leftConnections.size(), 1u);
    EXPECT_EQ(L(0).leftConnections[0], middleAtHost);
    EXPECT_EQ(L(2).leftConnections[0], middleAtLast);
    uint32_t index = 0;
    EXPECT_FALSE(S(0).findMember(middleAtHost, index));
    EXPECT_EQ(IndexOfPeer(2, 0), 0u);
    EXPECT_EQ(IndexOfPeer(0, 2), 1u);
    EXPECT_EQ(S(0).getMembers()[0]->getMembershipKey(), S(2).getMembers()[1]->getMembershipKey());
}

TEST_F(SessionTest, TheLastMemberLeavingKeepsTheLocalIndexOfAnEarlierOne) {
    Make(3);
    Form(3);
    // Member 2 of 3 goes while the local member is member 1.
    ASSERT_TRUE(LeaveAndFinish(*rig, S(2)));
    ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(2); }));
    EXPECT_EQ(S(1).getLocalMemberIndex(), 1u);
    EXPECT_EQ(L(1).count("memberLeft"), 1u);
}

TEST_F(SessionTest, WhenTheHostLeavesTheOthersAreToldAndTheHostIsNotReplaced) {
    Make(3);
    Form(3);
    lkReference<lkConnection> hostAt1;
    S(1).getHostConnection(hostAt1);
    ASSERT_TRUE(LeaveAndFinish(*rig, S(0)));
    ASSERT_TRUE(rig->pumpUntil([&] {
        return S(1).getMemberCount() == 2 && S(2).getMemberCount() == 2 && S(1).getState() == LK_SESSION_READY &&
               S(2).getState() == LK_SESSION_READY;
    }));
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(L(i).count("memberLeft"), 1u) << i;
        EXPECT_EQ(S(i).getRole(), LK_SESSION_ROLE_CLIENT) << i;
        EXPECT_EQ(S(i).getLocalMemberIndex(), uint32_t(i - 1)) << i;
    }
    EXPECT_EQ(L(1).leftConnections[0], hostAt1);
    lkReference<lkConnection> still;
    S(1).getHostConnection(still);
    EXPECT_EQ(still, hostAt1);

    // The new host is picked above the session.
    L(1).clear();
    S(1).setHost(S(1).getLocalMemberIndex());
    EXPECT_EQ(S(1).getRole(), LK_SESSION_ROLE_HOST);
    EXPECT_EQ(L(1).events, (Events{"role 0"}));
    lkReference<lkConnection> local1;
    S(1).getMemberConnection(local1, 0);
    S(1).getHostConnection(still);
    EXPECT_EQ(still, local1);

    L(2).clear();
    S(2).setHost(0);
    EXPECT_EQ(S(2).getRole(), LK_SESSION_ROLE_CLIENT);
    EXPECT_TRUE(L(2).events.empty());
    lkReference<lkConnection> member0;
    S(2).getMemberConnection(member0, 0);
    S(2).getHostConnection(still);
    EXPECT_EQ(still, member0);
}

TEST_F(SessionTest, FinishLeaveWaitsForEveryConnectionToBeDown) {
    Make(2);
    Form(2);
    S(1).leave();
    EXPECT_EQ(S(1).getState(), LK_SESSION_LEFT);
    // The host connection needs the peer's answer to close.
    S(1).finishLeave();
    EXPECT_EQ(S(1).getState(), LK_SESSION_LEFT);
    EXPECT_EQ(S(1).getMemberCount(), 2u);
    L(1).clear();
    ASSERT_TRUE(LeaveAndFinish(*rig, S(1)));
    // Back to idle without a word.
    EXPECT_TRUE(L(1).events.empty());
    EXPECT_EQ(S(1).getMemberCount(), 0u);
    EXPECT_EQ(S(1).getLocalMemberIndex(), 0u);
    ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(1); }));
    EXPECT_EQ(L(0).count("memberLeft"), 1u);
}

TEST_F(SessionTest, AHostNobodyAnswersFailsTheJoinAfterTheConnectionGivesUp) {
    Make(1);
    nettest::LoopbackUdp silent;
    lkArray<lkAddr> locals;
    locals.append(silent.address());
    lkReference<lkCommonAddr> nobody(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
    ASSERT_TRUE(S(0).join(nobody, lkSecurityId(), lkSecurityKey(), nullptr));
    EXPECT_EQ(S(0).getState(), LK_SESSION_CONNECTING_HOST);

    // Only the SDK clock moves the connection's retries along.
    ASSERT_TRUE(rig->pumpUntil(
        [&] {
            nettest::Advance(0.25);
            return L(0).count("failed") > 0;
        },
        400));
    EXPECT_EQ(L(0).events, (Events{"state 0>1", "state 1>6", "failed"}));
    // Reset leaves it idle without another notification.
    EXPECT_EQ(S(0).getState(), LK_SESSION_IDLE);
    EXPECT_EQ(S(0).getRole(), LK_SESSION_ROLE_CLIENT);
    EXPECT_EQ(S(0).getMemberCount(), 0u);
    EXPECT_EQ(rig->net(0).getConnectionRegistry().getInterceptors().getSize(), 0u);
    // And it can join again.
    EXPECT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
}

TEST_F(SessionTest, LosingTheHostWhileTheReplyIsAwaitedFailsTheJoinButKeepsWaiting) {
    Make(2);
    // Peer 0 runs no session: the join request is never answered.
    ASSERT_TRUE(S(1).join(rig->addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig->pumpUntil([&] { return S(1).getState() == LK_SESSION_JOIN_REQUESTED; }));
    rig->pump(3);
    // Peer 0 drops the connection.
    for (auto it = rig->net(0).getConnectionRegistry().getConnections().begin();
         it != rig->net(0).getConnectionRegistry().getConnections().end(); ++it)
        it.value()->close();
    ASSERT_TRUE(rig->pumpUntil([&] { return L(1).count("failed") > 0; }));
    EXPECT_EQ(S(1).getState(), LK_SESSION_JOIN_REQUESTED);
    EXPECT_EQ(L(1).events, (Events{"state 0>1", "state 1>2", "failed"}));
    ASSERT_TRUE(LeaveAndFinish(*rig, S(1)));
}

TEST_F(SessionTest, DestroyingASessionClosesItsConnectionsAndLeavesTheRegistry) {
    Make(2);
    Form(2);
    lkReference<lkConnection> host;
    S(1).getHostConnection(host);
    S(1).removeListener(&L(1));
    sessions[1].reset();
    EXPECT_EQ(rig->net(1).getConnectionRegistry().getInterceptors().getSize(), 0u);
    EXPECT_NE(host->getStatus(), LK_CONNECTION_CONNECTED);
    for (uint32_t i = 0; i < host->getListeners().getSize(); ++i)
        EXPECT_NE(host->getListeners()[i], static_cast<lkConnectionListener*>(nullptr));
    ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(1); }));
    EXPECT_EQ(L(0).count("memberLeft"), 1u);
}

TEST_F(SessionTest, AJoinerWithAnotherKeyPairTakesTheHostsAndRegistersIt) {
    Make(2);
    uint8_t idBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t keyBytes[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    const lkSecurityId hostId(idBytes);
    const lkSecurityKey hostKey(keyBytes);
    ASSERT_TRUE(rig->addKey(0, hostId, hostKey));
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), hostId, hostKey, nullptr));
    ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(1); }));
    ASSERT_TRUE(S(1).join(rig->addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(2); }));
    EXPECT_TRUE(S(1).isKeyRegistered());
    EXPECT_EQ(S(1).getSessionSecurityId(), hostId);
    EXPECT_EQ(S(1).getSessionSecurityKey(), hostKey);
    lkSecurityKeyMap* keys = rig->net(1).getSocketRouter()->getSecurityKeyMap();
    lkSecurityKey stored;
    ASSERT_TRUE(keys->getKey(hostId, stored));
    EXPECT_EQ(stored, hostKey);

    // Leaving unregisters the pair it registered.
    ASSERT_TRUE(LeaveAndFinish(*rig, S(1)));
    EXPECT_FALSE(keys->contains(hostId));
    EXPECT_FALSE(S(1).isKeyRegistered());
    EXPECT_EQ(S(1).getSessionSecurityId(), lkSecurityId());
}

TEST(SessionInterfaces, TheDefaultHandlerAdmitsAndWritesNoReason) {
    lkSessionHandler handler;
    lkReference<lkBitBuffer> request(new lkBitBuffer());
    const uint8_t data = 0xA5;
    request->writeBits(&data, 8);
    lkBitBuffer reply;
    EXPECT_TRUE(handler.acceptJoin(request, reply));
    EXPECT_EQ(reply.getBitSize(), 1u);
    EXPECT_EQ(request->getReadPosition(), 1u);
}

TEST_F(SessionTest, AHostWithTheDefaultHandlerAdmitsTheJoiner) {
    Make(2);
    lkSessionHandler admitAll;
    sessions[0]->removeListener(&L(0));
    sessions[0] = std::make_unique<lkSession>(&admitAll, rig->netPtr(0));
    L(0).session = sessions[0].get();
    sessions[0]->addListener(&L(0));
    Form(2);
    EXPECT_EQ(S(1).getMemberCount(), 2u);
    S(0).removeListener(&L(0));
    sessions[0].reset();
}

}  // namespace

namespace {

TEST_F(SessionTest, AJoinThatCannotMakeItsConnectionsOrRequestResetsAndTellsNobody) {
    Make(2);
    // A network object that never started hands out no connections.
    lkNetImpl idle;
    lkSession offline(nullptr, &idle);
    RecordingListener heard(&offline);
    offline.addListener(&heard);
    EXPECT_FALSE(offline.join(rig->addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    EXPECT_FALSE(offline.join(lkReference<lkCommonAddr>(), lkSecurityId(), lkSecurityKey(), nullptr));
    EXPECT_EQ(offline.getState(), LK_SESSION_IDLE);
    EXPECT_TRUE(heard.events.empty());
    offline.removeListener(&heard);

    // Join data in a type-checked buffer cannot go into the request.
    lkBitBuffer typed(0, true);
    const uint8_t byte = 3;
    typed.writeBits(&byte, 8);
    EXPECT_FALSE(S(1).join(rig->addr(0), lkSecurityId(), lkSecurityKey(), &typed));
    EXPECT_EQ(S(1).getState(), LK_SESSION_IDLE);
    EXPECT_EQ(S(1).getRole(), LK_SESSION_ROLE_CLIENT);
    EXPECT_TRUE(L(1).events.empty());
    EXPECT_EQ(rig->net(1).getConnectionRegistry().getInterceptors().getSize(), 0u);
    lkReference<lkConnection> host;
    S(1).getHostConnection(host);
    EXPECT_EQ(host, nullptr);
    // What was opened is closing: nothing stays connected.
    for (auto it = rig->net(1).getConnectionRegistry().getConnections().begin();
         it != rig->net(1).getConnectionRegistry().getConnections().end(); ++it)
        EXPECT_NE(it.value()->getStatus(), LK_CONNECTION_CONNECTED);
    // And a good join still works afterwards.
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(1); }));
    ASSERT_TRUE(S(1).join(rig->addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig->pumpUntil([&] { return AllReady(2); }));
}

TEST_F(SessionTest, AMemberTheJoinerCannotReachEndsTheJoinAsMemberUnreachable) {
    Make(3);
    Form(2);
    // Peer 1 goes away without a word before the host notices.
    S(1).removeListener(&L(1));
    sessions[1].reset();
    rig->net(1).shutdown();

    ASSERT_TRUE(S(2).join(rig->addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    ASSERT_TRUE(rig->pumpUntil([&] { return S(2).getState() == LK_SESSION_CONNECTING_MEMBERS; }));
    ASSERT_EQ(S(2).getPendingConnectionCount(), 1u);
    ASSERT_TRUE(rig->pumpUntil(
        [&] {
            nettest::Advance(0.25);
            return L(2).count("failed") > 0;
        },
        400));
    EXPECT_EQ(L(2).events,
              (Events{"state 0>1", "state 1>2", "accepted", "state 2>3", "state 3>7", "failed"}));
    EXPECT_EQ(S(2).getState(), LK_SESSION_IDLE);
    EXPECT_EQ(S(2).getMemberCount(), 0u);
    EXPECT_EQ(S(2).getPendingConnectionCount(), 0u);
    EXPECT_EQ(rig->net(2).getConnectionRegistry().getInterceptors().getSize(), 0u);
}

}  // namespace
