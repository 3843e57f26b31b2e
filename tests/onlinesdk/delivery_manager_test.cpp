// The delivery manager as an object: its frame table, its registration
// lists, what it takes from the session, its own interceptor, ready and
// leave, all on real sessions of network objects on 127.0.0.1 pumped by
// the test.
#include "delivery_manager_util.h"
#include "session_util.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/net/session/lk_delivery_manager.h"
#include "online/sdk/net/session/lk_delivery_messages.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/transport/lk_loopback_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Access = lkDeliveryManagerTestAccess;
using deliverytest::ItemInterceptor;
using deliverytest::LoggingListener;
using sessiontest::GameMessage;
using sessiontest::PeerRig;
using sessiontest::RecordingInterceptor;
using Log = std::vector<std::string>;

class NoteInitializer : public lkDeliveryInitializer {
public:
    void initialize(const lkReference<lkConnection>& joiner) override { joiners.push_back(joiner); }
    std::vector<lkReference<lkConnection>> joiners;
};

lkReference<lkCommonAddr> SomeAddr(const char* text) {
    lkArray<lkAddr> locals;
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr(text), LK_NAT_OPEN));
}

// A message as the session hands it over, on a connection of its own.
lkDispatchedMessage Dispatched(const lkReference<lkMessage>& message) {
    lkReference<lkConnection> connection(new lkLoopbackConnection(SomeAddr("203.0.113.50:4000")));
    return lkDispatchedMessage(message, connection);
}

std::string Bits(const lkBitBuffer& buffer) {
    std::string s;
    for (uint32_t i = 0; i < buffer.getBitSize(); ++i) s += ((buffer.getData()[i / 8] >> (i % 8)) & 1) ? '1' : '0';
    return s;
}

TEST(DeliveryManager, FrameTableHasThreeWindowsAndOneBuckets) {
    for (uint32_t w : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(w);
        lkDeliveryManager m(w);
        EXPECT_EQ(Access::frameWindow(m), w);
        EXPECT_EQ(Access::bucketCount(m), 3 * w + 1);
        EXPECT_EQ(Access::state(m), LK_DELIVERY_IDLE);
        EXPECT_EQ(Access::sendFrame(m), 0u);
        EXPECT_EQ(Access::deliverFrame(m), 0u);
        EXPECT_FALSE(Access::outgoingFrame(m));
        EXPECT_EQ(m.getSession(), nullptr);
        EXPECT_FALSE(m.isReady());
        for (uint32_t i = 0; i < 3 * w + 1; ++i) EXPECT_TRUE(Access::bucket(m, i).isEmpty());
        for (uint32_t f : {0u, 5u, 1000u, 0x7FFFFFF0u}) {
            EXPECT_EQ(&Access::bucketOf(m, f), &Access::bucketOf(m, f + 3 * w + 1));
            EXPECT_EQ(&Access::bucketOf(m, f), &Access::bucket(m, f % (3 * w + 1)));
            if (w > 0) {
                EXPECT_NE(&Access::bucketOf(m, f), &Access::bucketOf(m, f + 1));
            }
        }
    }
}

TEST(DeliveryManager, RegistrationListsKeepDuplicatesAndRemoveEveryEqualEntry) {
    lkDeliveryManager m(1);
    Log log;
    ItemInterceptor a(log, 2), b(log, 3);
    LoggingListener la(log, "a"), lb(log, "b");
    NoteInitializer ia, ib;

    m.addInterceptor(&a);
    m.addInterceptor(&b);
    m.addInterceptor(&a);
    m.addListener(&la);
    m.addListener(&lb);
    m.addListener(&la);
    m.addInitializer(&ia);
    m.addInitializer(&ib);
    m.addInitializer(&ia);
    ASSERT_EQ(Access::interceptors(m).getSize(), 3u);
    ASSERT_EQ(Access::listeners(m).getSize(), 3u);
    ASSERT_EQ(Access::initializers(m).getSize(), 3u);

    // A listener registered twice hears each event twice.
    m.interceptMessage(Dispatched(lkReference<lkMessage>(new lkMessage(LK_MSG_DELIVERY_INIT_DONE, false))));
    EXPECT_EQ(log, (Log{"a initialized", "b initialized", "a initialized"}));

    m.removeInterceptor(&a);
    m.removeListener(&la);
    m.removeInitializer(&ia);
    ASSERT_EQ(Access::interceptors(m).getSize(), 1u);
    EXPECT_EQ(Access::interceptors(m)[0], &b);
    ASSERT_EQ(Access::listeners(m).getSize(), 1u);
    EXPECT_EQ(Access::listeners(m)[0], &lb);
    ASSERT_EQ(Access::initializers(m).getSize(), 1u);
    EXPECT_EQ(Access::initializers(m)[0], &ib);
    // Removing what is not there changes nothing.
    m.removeListener(&la);
    EXPECT_EQ(Access::listeners(m).getSize(), 1u);
}

TEST(DeliveryManager, InterceptMessageConsumesTheDeliveryTypesOnly) {
    lkDeliveryManager m(1);
    Log log;
    LoggingListener listener(log, "l");
    m.addListener(&listener);
    for (uint32_t type = 0; type < 256; ++type) {
        SCOPED_TRACE(type);
        log.clear();
        const uint32_t retriesBefore = Access::retryCount(m);
        // Types 14 and 19 travel without a bit part; the others get an empty one.
        lkReference<lkMessage> message(new lkMessage(uint8_t(type), nullptr, 0, false, nullptr, 0));
        const bool delivery = type >= LK_MSG_DELIVERY_READY && type <= LK_MSG_DELIVERY_INIT_DONE;
        EXPECT_EQ(m.interceptMessage(Dispatched(message)), delivery);
        EXPECT_EQ(log, type == LK_MSG_DELIVERY_INIT_DONE ? Log{"l initialized"} : Log{});
        // An idle manager holds every frame message it receives.
        EXPECT_EQ(Access::retryCount(m), retriesBefore + (type == LK_MSG_DELIVERY_FRAME ? 1u : 0u));
        EXPECT_EQ(Access::state(m), LK_DELIVERY_IDLE);
    }
    // Messages of the game and the player list are someone else's.
    EXPECT_FALSE(m.interceptMessage(Dispatched(GameMessage(20, 1))));
    EXPECT_FALSE(m.interceptMessage(Dispatched(GameMessage(29, 1))));
}

TEST(DeliveryManager, OwnInterceptorTakesOnlyTheMembershipItems) {
    lkDeliveryManager m(1);
    for (uint32_t type = 2; type <= 7; ++type) {
        lkDeliveryRecord record{GameMessage(uint8_t(type), 1), SomeAddr("203.0.113.1:1"), SomeAddr("203.0.113.1:1")};
        EXPECT_FALSE(m.deliver(record)) << type;
    }
    EXPECT_FALSE(m.deliver(lkDeliveryRecord{}));
    // The membership items are consumed even when they change nothing here.
    lkReference<lkCommonAddr> stranger = SomeAddr("203.0.113.9:9");
    lkReference<lkMessage> add(new lkMessage(uint8_t(LK_ITEM_ADD_MEMBER), false));
    lkReference<lkBitBuffer> bits;
    add->getBitBuffer(bits);
    ASSERT_TRUE(stranger->serialize(*bits));
    EXPECT_TRUE(m.deliver(lkDeliveryRecord{add, stranger, stranger}));
    lkReference<lkMessage> remove(new lkMessage(uint8_t(LK_ITEM_REMOVE_SENDER), false));
    EXPECT_TRUE(m.deliver(lkDeliveryRecord{remove, stranger, stranger}));
    EXPECT_EQ(Access::members(m).getSize(), 0u);
}

TEST(DeliveryManager, StopOnANeverStartedManagerOnlyRemovesItsOwnInterceptor) {
    lkDeliveryManager m(1);
    Log log;
    ItemInterceptor other(log, 2);
    LoggingListener listener(log, "l");
    NoteInitializer initializer;
    lkDeliveryInterceptor* own = Access::ownInterceptor(m);
    m.addInterceptor(own);
    m.addInterceptor(&other);
    m.addInterceptor(own);
    m.addListener(&listener);
    m.addInitializer(&initializer);
    // A frame received while idle waits on the retry list.
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits;
    frame->getBitBuffer(bits);
    lkDeliveryFinishFrame(*bits, 0);
    ASSERT_TRUE(m.interceptMessage(Dispatched(frame)));
    ASSERT_EQ(Access::retryCount(m), 1u);
    m.queueMessage(GameMessage(2, 1));
    ASSERT_TRUE(Access::outgoingFrame(m));

    m.stop();
    ASSERT_EQ(Access::interceptors(m).getSize(), 1u);
    EXPECT_EQ(Access::interceptors(m)[0], &other);
    EXPECT_EQ(Access::listeners(m).getSize(), 1u);
    EXPECT_EQ(Access::initializers(m).getSize(), 1u);
    EXPECT_EQ(Access::retryCount(m), 1u);
    // The pending item is discarded.
    EXPECT_FALSE(Access::outgoingFrame(m));
    EXPECT_EQ(Access::frameWindow(m), 1u);
    EXPECT_EQ(m.getSession(), nullptr);
}

TEST(DeliveryManager, QueuedItemsWaitInTheOutgoingFrameWhateverTheState) {
    lkDeliveryManager m(1);
    m.queueMessage(GameMessage(2, 0xA5));
    m.queueMessage(GameMessage(9, 0x01));
    lkReference<lkMessage> frame = Access::outgoingFrame(m);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getType(), LK_MSG_DELIVERY_FRAME);
    lkReference<lkBitBuffer> bits;
    frame->getBitBuffer(bits);
    // Header, placeholder, then per item: 1, the 3 type bits, length 9, the
    // item's header bit and its byte. A type above 7 goes out as 7.
    const std::string placeholder(32, '0');
    const std::string first = "1" "010" "1001000000000000" "0" "10100101";
    const std::string second = "1" "111" "1001000000000000" "0" "10000000";
    EXPECT_EQ(Bits(*bits), "0" + placeholder + first + second);
    // Nothing was sent: an idle manager has no frame to flush.
    EXPECT_FALSE(m.flushFrame());
    EXPECT_EQ(Access::sendFrame(m), 0u);
}

TEST(DeliveryManager, ReadyAndLeaveDoNothingOutsideTheirStates) {
    lkDeliveryManager m(1);
    EXPECT_FALSE(m.sendReady());
    m.leave();
    EXPECT_FALSE(Access::outgoingFrame(m));
}

// Sessions and managers on real peers; the managers start right after
// join, as the game's session layer does, and every tick flushes each
// manager before the peers are pumped.
class DeliveryManagerPeers : public ::testing::Test {
protected:
    void TearDown() override {
        for (size_t i = 0; i < managers.size(); ++i) {
            if (!managers[i]) continue;
            for (auto* listener : ownListeners[i]) managers[i]->removeListener(listener);
            managers[i]->stop();
        }
        for (size_t i = 0; i < sessions.size(); ++i)
            for (auto* interceptor : sessionInterceptors[i]) sessions[i]->removeInterceptor(interceptor);
        managers.clear();
        sessions.clear();
        rig.reset();
    }

    void Make(size_t n) {
        rig = std::make_unique<PeerRig>(n);
        for (size_t i = 0; i < n; ++i) {
            sessions.push_back(std::make_unique<lkSession>(nullptr, rig->netPtr(i)));
            managers.push_back(std::make_unique<lkDeliveryManager>(1));
            ownListeners.emplace_back();
            sessionInterceptors.emplace_back();
        }
    }
    lkSession& S(size_t i) { return *sessions[i]; }
    lkDeliveryManager& M(size_t i) { return *managers[i]; }

    void Tick() {
        for (auto& m : managers)
            if (m) m->flushFrame();
        rig->pumpOnce();
    }
    template <class Done>
    bool TickUntil(Done done, int rounds = 1000) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            Tick();
        }
        return done();
    }

    void Host() {
        ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
        M(0).start(&S(0));
        ASSERT_TRUE(rig->pumpUntil([&] { return S(0).getState() == LK_SESSION_READY; }));
        ASSERT_TRUE(M(0).isReady());
    }
    // Peer i joins and is synchronised (state 2); it has not said it is ready.
    void JoinSynchronised(size_t i) {
        ASSERT_TRUE(S(i).join(rig->addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
        M(i).start(&S(i));
        ASSERT_TRUE(TickUntil([&] { return Access::state(M(i)) == LK_DELIVERY_SYNCHRONISED; }));
    }
    void JoinAsMember(size_t i) {
        JoinSynchronised(i);
        ASSERT_TRUE(M(i).sendReady());
        ASSERT_TRUE(TickUntil([&] {
            return M(i).isReady() && Access::members(M(0)).getSize() == i + 1 &&
                   Access::members(M(i)).getSize() == i + 1;
        }));
    }
    void Listen(size_t i, lkDeliveryManagerListener* listener) {
        M(i).addListener(listener);
        ownListeners[i].push_back(listener);
    }
    void Intercept(size_t i, lkSessionInterceptor* interceptor) {
        S(i).addInterceptor(interceptor);
        sessionInterceptors[i].push_back(interceptor);
    }
    uint32_t Hash(size_t i) { return rig->addr(i)->getHash(); }

    std::unique_ptr<PeerRig> rig;
    std::vector<std::unique_ptr<lkSession>> sessions;
    std::vector<std::unique_ptr<lkDeliveryManager>> managers;
    std::vector<std::vector<lkDeliveryManagerListener*>> ownListeners;
    std::vector<std::vector<lkSessionInterceptor*>> sessionInterceptors;
};

TEST_F(DeliveryManagerPeers, StartRegistersWithTheSessionAndStopUnregisters) {
    Make(1);
    ASSERT_TRUE(S(0).join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    M(0).start(&S(0));
    EXPECT_EQ(M(0).getSession(), &S(0));
    ASSERT_EQ(Access::interceptors(M(0)).getSize(), 1u);
    EXPECT_EQ(Access::interceptors(M(0))[0], Access::ownInterceptor(M(0)));
    // A session interceptor registered after the manager.
    RecordingInterceptor later(nullptr, "later", true);
    Intercept(0, &later);
    ASSERT_TRUE(rig->pumpUntil([&] { return S(0).getState() == LK_SESSION_READY; }));
    // As listener it heard onJoined: the host is the first member.
    EXPECT_EQ(Access::state(M(0)), LK_DELIVERY_READY);

    for (uint8_t type : {uint8_t(LK_MSG_DELIVERY_INIT_DONE), uint8_t(29)}) ASSERT_TRUE(S(0).sendToAll(GameMessage(type, 1), true));
    rig->pump(2);
    ASSERT_EQ(later.messages.size(), 1u);
    EXPECT_EQ(later.messages[0]->getType(), 29);

    M(0).stop();
    EXPECT_EQ(M(0).getSession(), nullptr);
    EXPECT_EQ(Access::state(M(0)), LK_DELIVERY_IDLE);
    EXPECT_EQ(Access::members(M(0)).getSize(), 0u);
    EXPECT_EQ(Access::recipients(M(0)).getSize(), 0u);
    EXPECT_EQ(Access::interceptors(M(0)).getSize(), 0u);
    ASSERT_TRUE(S(0).sendToAll(GameMessage(LK_MSG_DELIVERY_INIT_DONE, 1), true));
    rig->pump(2);
    ASSERT_EQ(later.messages.size(), 2u);
    EXPECT_EQ(later.messages[1]->getType(), LK_MSG_DELIVERY_INIT_DONE);
}

TEST_F(DeliveryManagerPeers, DestroyingAStartedManagerLeavesTheSession) {
    Make(1);
    Host();
    RecordingInterceptor later(nullptr, "later", true);
    Intercept(0, &later);
    managers[0].reset();
    ASSERT_TRUE(S(0).sendToAll(GameMessage(LK_MSG_DELIVERY_FRAME, 1), true));
    rig->pump(2);
    ASSERT_EQ(later.messages.size(), 1u);
    EXPECT_EQ(later.messages[0]->getType(), LK_MSG_DELIVERY_FRAME);
}

TEST_F(DeliveryManagerPeers, AloneHostDeliversItsOwnItemsThroughItsLoopback) {
    Make(1);
    Host();
    EXPECT_EQ(Access::members(M(0)).getSize(), 1u);
    EXPECT_EQ(Access::recipients(M(0)).getSize(), 1u);
    Log log;
    ItemInterceptor players(log, 2);
    M(0).addInterceptor(&players);
    LoggingListener a(log, "a"), b(log, "b");
    // A listener that overrides nothing hears everything to no effect.
    lkDeliveryManagerListener plain;
    Listen(0, &a);
    Listen(0, &plain);
    Listen(0, &b);

    M(0).queueMessage(GameMessage(2, 7));
    M(0).queueMessage(GameMessage(3, 9));  // nobody takes type 3: dropped
    M(0).queueMessage(GameMessage(2, 8));
    ASSERT_TRUE(M(0).flushFrame());
    EXPECT_FALSE(Access::outgoingFrame(M(0)));
    EXPECT_EQ(Access::sendFrame(M(0)), 1u);
    // The window of one frame is full until frame 0 is delivered.
    EXPECT_FALSE(M(0).flushFrame());
    EXPECT_EQ(Access::sendFrame(M(0)), 1u);

    ASSERT_TRUE(rig->pumpUntil([&] { return Access::deliverFrame(M(0)) == 1; }));
    const std::string host = std::to_string(Hash(0));
    EXPECT_EQ(log, (Log{"a begin", "b begin", "item 2 7 from " + host, "item 2 8 from " + host, "a end", "b end"}));
    ASSERT_EQ(players.records.size(), 2u);
    // A frame received directly: its sender is its origin, the member's own set.
    EXPECT_EQ(players.records[0].sender.get(), players.records[0].origin.get());
    EXPECT_EQ(players.records[0].origin.get(), Access::members(M(0))[0].get());
    M(0).removeInterceptor(&players);

    // An empty frame goes out on the next flush.
    EXPECT_TRUE(M(0).flushFrame());
    EXPECT_EQ(Access::sendFrame(M(0)), 2u);
}

TEST_F(DeliveryManagerPeers, ReadyIsSentOnlyWhenSynchronised) {
    Make(2);
    // The host's own interceptor, registered first, notes what arrives.
    RecordingInterceptor seen(nullptr, "seen", false);
    Intercept(0, &seen);
    Host();
    JoinSynchronised(1);
    auto readies = [&] {
        size_t n = 0;
        for (auto& message : seen.messages) n += message->getType() == LK_MSG_DELIVERY_READY;
        return n;
    };
    EXPECT_EQ(readies(), 0u);
    // The host sends no ready of its own, whatever its state.
    EXPECT_FALSE(M(0).sendReady());

    ASSERT_TRUE(M(1).sendReady());
    ASSERT_TRUE(TickUntil([&] { return M(1).isReady(); }));
    EXPECT_EQ(readies(), 1u);
    // The ready message carried nothing but its type byte.
    for (auto& message : seen.messages) {
        if (message->getType() == LK_MSG_DELIVERY_READY) {
            EXPECT_FALSE(message->hasBitBuffer());
        }
    }

    // A member is past that point: nothing more is sent.
    EXPECT_FALSE(M(1).sendReady());
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(readies(), 1u);
    EXPECT_EQ(Access::members(M(0)).getSize(), 2u);
}

TEST_F(DeliveryManagerPeers, ReadyReportsAFailedSendToTheHost) {
    Make(2);
    Host();
    JoinSynchronised(1);
    // The joiner's connections close: the send to the host is refused.
    S(1).leave();
    ASSERT_EQ(Access::state(M(1)), LK_DELIVERY_SYNCHRONISED);
    EXPECT_FALSE(M(1).sendReady());
}

TEST_F(DeliveryManagerPeers, InitializersRunForTheJoinerAndInitDoneReachesItsListeners) {
    Make(2);
    Host();
    NoteInitializer initializer;
    M(0).addInitializer(&initializer);
    Log log;
    LoggingListener joiner(log, "j");
    ASSERT_TRUE(S(1).join(rig->addr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    M(1).start(&S(1));
    Listen(1, &joiner);
    ASSERT_TRUE(TickUntil([&] { return !log.empty(); }));
    // The lists and the initializers' state come ahead of the first frame.
    EXPECT_EQ(log[0], "j initialized");
    EXPECT_EQ(std::count(log.begin(), log.end(), "j initialized"), 1);
    EXPECT_EQ(Access::state(M(1)), LK_DELIVERY_SYNCHRONISED);
    ASSERT_EQ(initializer.joiners.size(), 1u);
    lkReference<lkCommonAddr> joinerAddr;
    initializer.joiners[0]->getCommonAddr(joinerAddr);
    EXPECT_EQ(joinerAddr->getHash(), Hash(1));
    M(0).removeInitializer(&initializer);
}

TEST_F(DeliveryManagerPeers, LeaveQueuesTheRemovalOnlyOnAClientMember) {
    Make(2);
    Host();
    // The host cannot leave through its frames, whatever its state.
    M(0).leave();
    EXPECT_FALSE(Access::outgoingFrame(M(0)));
    JoinSynchronised(1);
    M(1).leave();  // not a member yet
    EXPECT_FALSE(Access::outgoingFrame(M(1)));

    // An item queued before the joiner is a member waits for its first frame.
    M(1).queueMessage(GameMessage(2, 42));
    Log log;
    ItemInterceptor players(log, 2);
    M(0).addInterceptor(&players);
    ASSERT_TRUE(M(1).sendReady());
    ASSERT_TRUE(TickUntil([&] { return !players.records.empty(); }));
    EXPECT_EQ(log, (Log{"item 2 42 from " + std::to_string(Hash(1))}));
    M(0).removeInterceptor(&players);

    M(0).leave();
    EXPECT_FALSE(Access::outgoingFrame(M(0)));
    M(1).leave();
    lkReference<lkMessage> frame = Access::outgoingFrame(M(1));
    ASSERT_TRUE(frame);
    lkReference<lkBitBuffer> bits;
    frame->getBitBuffer(bits);
    // Header, placeholder, then the item: 1, type 1, length 1, its header bit.
    EXPECT_EQ(Bits(*bits), "0" + std::string(32, '0') + "1" "100" "1000000000000000" "0");

    Log removals;
    LoggingListener host(removals, "h"), client(removals, "c");
    Listen(0, &host);
    Listen(1, &client);
    ASSERT_TRUE(TickUntil([&] { return !M(1).isReady() && Access::members(M(0)).getSize() == 1; }));
    ASSERT_TRUE(TickUntil([&] {
        return std::count(removals.begin(), removals.end(), "c removed " + std::to_string(Hash(1))) == 1;
    }));
    EXPECT_EQ(std::count(removals.begin(), removals.end(), "h removed " + std::to_string(Hash(1))), 1);
    // Synchronised again: it still delivers, but sends nothing.
    EXPECT_EQ(Access::state(M(1)), LK_DELIVERY_SYNCHRONISED);
    const uint32_t sent = Access::sendFrame(M(1));
    EXPECT_FALSE(M(1).flushFrame());
    EXPECT_EQ(Access::sendFrame(M(1)), sent);
}

}  // namespace
