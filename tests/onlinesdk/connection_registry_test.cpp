// The connection registry. Most cases run the registry over Wire, a
// datagram channel of the test's own standing for the socket router's
// receiveFrom and sendTo; the connections, address handles and messages are
// the real ones. The last cases run two registries over two real socket
// routers on 127.0.0.1.
#include "online/sdk/net/transport/lk_connection_registry.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/transport/lk_loopback_connection.h"
#include "online/sdk/net/transport/lk_unicast_connection.h"
#include "tests/onlinesdk/connection_registry_util.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using registrytest::Bytes;
using registrytest::Wire;

// The second address stays empty and NAT is open, so the set is told apart by its one local
// address. Two calls with the same text give two objects that count as the same peer, which the
// registry tests use to show that lookup goes by content and not by pointer.
lkReference<lkCommonAddr> Set(const char* local) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr(local));
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
}

// The own set as the session layer sees it: flagged loopback.
lkReference<lkCommonAddr> LoopbackSet(const lkReference<lkCommonAddr>& own) {
    uint8_t bytes[lkCommonAddr::kSerializedSize];
    // The copy has to go through the serialized form: it is deserializing against the own set,
    // with that set's own bytes, that yields a set marked as loopback. Using the own set directly
    // would skip that step.
    EXPECT_TRUE(own->serializeBytes(bytes));
    lkReference<lkCommonAddr> set(new lkCommonAddr());
    EXPECT_TRUE(set->deserializeBytes(own, bytes));
    EXPECT_TRUE(set->isLoopback());
    return set;
}

// The whole id is one repeated byte, so two ids are equal exactly when their fills are: Id(1)
// called twice names one id, Id(2) names another.
lkSecurityId Id(uint8_t fill) {
    uint8_t bytes[lkSecurityId::kSize];
    for (uint8_t& b : bytes) b = fill;
    return lkSecurityId(bytes);
}

lkReference<lkMessage> Message(uint8_t type, uint32_t value) {
    lkReference<lkMessage> message(new lkMessage(type, false));
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    // Value reads back exactly these 32 bits. A change of width here has to be made there too, or
    // the logged numbers go wrong.
    bits->writeBits(&value, 32);
    return message;
}

// Peeks at what Message wrote: every interceptor asked sees the same
// message object, so the read position goes back where it was.
uint32_t Value(const lkReference<lkMessage>& message) {
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    const uint32_t at = bits->getReadPosition();
    uint32_t value = 0;
    EXPECT_TRUE(bits->readBits(&value, 32));
    bits->setReadPosition(at);
    return value;
}

using Log = std::vector<std::string>;

// Notes every message it is offered; takes those its filter accepts.
class Interceptor : public lkDispatchInterceptor {
public:
    Interceptor(const char* name, Log& log, bool takes, bool takesLate = false)
        : name(name), log(log), takes(takes), takesLate(takesLate) {}
    // The return value is the answer to the registry: true takes the message and ends the asking,
    // false passes it on to the next interceptor. Both hooks log before they answer, so a declined
    // message still shows in the log.
    bool interceptMessage(const lkDispatchedMessage& m) override { return note(m, "", takes); }
    bool interceptLateMessage(const lkDispatchedMessage& m) override { return note(m, "late ", takesLate); }

    std::string name;
    // A reference, so the log has to outlive the interceptor. Several interceptors can share one
    // log, and the order of its entries is then the order in which they were asked.
    Log& log;
    bool takes;
    bool takesLate;
    // The connection of the latest message offered, taken or not. It holds a reference, so the
    // connection object stays alive even after a registry drops it.
    lkReference<lkConnection> from;

private:
    bool note(const lkDispatchedMessage& m, const char* kind, bool result) {
        lkReference<lkMessage> message;
        m.getMessage(message);
        m.getConnection(from);
        // Entries read name, kind, type and value: type 29 with value 1234 at "b" becomes
        // "b:29=1234", and a late type 60 with value 1 becomes "b:late 60=1".
        log.push_back(name + ":" + kind + std::to_string(message->getType()) + "=" + std::to_string(Value(message)));
        return result;
    }
};

// Turns each callback into a word in the log, so a test can compare the whole sequence of events
// and notice one that is missing or came twice.
class Listener : public lkConnectionListener {
public:
    explicit Listener(Log& log) : log(log) {}
    void onConnect(const lkReference<lkConnection>&) override { log.push_back("connect"); }
    void onConnectFailed(const lkReference<lkConnection>&) override { log.push_back("connect failed"); }
    void onDisconnect(const lkReference<lkConnection>&) override { log.push_back("disconnect"); }
    Log& log;
};

// One side: a registry over a wire, with its own address set.
struct Side {
    explicit Side(const char* local) : own(Set(local)) {}
    bool init(const lkConnectionRegistrySettings& settings = lkConnectionRegistrySettings()) {
        return registry.init(&wire, settings);
    }
    // Receive comes first so that a message which has just arrived is dispatched in the same pass,
    // and update comes last so that replies and acknowledgements caused by it leave in that pass
    // too.
    void pump() {
        registry.receive();
        registry.dispatch();
        registry.update();
    }
    lkReference<lkCommonAddr> own;
    // Declared before the registry, which is given a pointer to it in init. Members are destroyed
    // in reverse order, so the registry goes first and its router is still there while it does.
    Wire wire;
    lkConnectionRegistry registry;
};

// Two registries whose wires carry each other's datagrams.
struct Pair {
    Pair() : a("10.0.0.1:3074"), b("10.0.0.2:3074") {
        // The handle is the one B's wire has for A, because it is what A's datagrams are stamped
        // with when they arrive at B. Both directions use the same security id, so the handle a
        // side connects with and the one its peer's datagrams carry name the same endpoint.
        a.wire.wireTo(&b.wire, b.wire.handleFor(a.own, id));
        b.wire.wireTo(&a.wire, a.wire.handleFor(b.own, id));
    }
    bool init() { return a.init() && b.init(); }
    // A runs before B in each round. What A sends in its update is read by B in the same round,
    // while B's own output waits for A's next round.
    void pump(int rounds = 1) {
        for (int i = 0; i < rounds; ++i) {
            a.pump();
            b.pump();
        }
    }
    // A's connection to B, set up over the wires.
    lkReference<lkConnection> connect() {
        lkReference<lkConnection> c;
        a.registry.connect(c, b.own, id);
        EXPECT_TRUE(c);
        // The checks in this helper are EXPECT because gtest's ASSERT macros return without a
        // value and cannot be used in a function that returns one. A failure therefore comes back
        // as a null reference, which the callers test for.
        if (!c) return c;
        EXPECT_TRUE(c->connect());
        // A reaches the connected state only with the last handshake datagram, and B has no
        // connection before the cookie echo, so both are waited for. INIT and its answer cross in
        // the first round, the cookie echo and its ack leave in the second, and A completes in the
        // third; ten rounds leave ample room.
        for (int i = 0; i < 10 && !(c->getStatus() == LK_CONNECTION_CONNECTED &&
                                     b.registry.getConnections().getCount() == 1);
             ++i)
            pump();
        EXPECT_EQ(c->getStatus(), LK_CONNECTION_CONNECTED);
        EXPECT_EQ(b.registry.getConnections().getCount(), 1u);
        return c;
    }
    // B's handle for A: what A's datagrams arrive from at B.
    const lkReference<lkAddrHandle>& bSeesA() const { return a.wire.peerHandle; }
    lkReference<lkConnection> onB() {
        // The walk ends with the last entry of the table, or null when it is empty. It is meant
        // for tables that hold at most one connection.
        lkReference<lkConnection> c;
        for (auto it = b.registry.getConnections().begin(); it != b.registry.getConnections().end(); ++it)
            c = it.value();
        return c;
    }
    lkSecurityId id = Id(0x5A);
    Side a;
    Side b;
};

class ConnectionRegistryTest : public ::testing::Test {
protected:
    // Some tests move the platform clock, which is shared by the whole process. Without the reset,
    // the next test would start with the time already advanced.
    void TearDown() override { lkPlatform::resetClock(); }
};

TEST_F(ConnectionRegistryTest, DefaultsAndInit) {
    const lkConnectionRegistrySettings defaults;
    EXPECT_EQ(defaults.maxReceivePerPump, 100u);
    EXPECT_FLOAT_EQ(defaults.stopTimeout, 5.0f);
    EXPECT_EQ(defaults.maxSendsPerConnection, 5u);
    EXPECT_FALSE(defaults.acceptLateUnreliable);

    lkConnectionRegistry registry;
    EXPECT_EQ(registry.getState(), LK_REGISTRY_UNINITIALISED);
    // The table grows past three quarters of its buckets: 4 buckets give a threshold of 3, and
    // after doubling, 8 give 6.
    EXPECT_EQ(registry.getConnections().getBucketCount(), 4u);
    EXPECT_EQ(registry.getConnections().getThreshold(), 3u);
    // A refused init must leave no trace, since the same registry is initialised properly further
    // down.
    EXPECT_FALSE(registry.init(nullptr, defaults));
    EXPECT_EQ(registry.getState(), LK_REGISTRY_UNINITIALISED);

    Wire wire;
    lkConnectionRegistrySettings settings;
    settings.maxSendsPerConnection = 2;
    EXPECT_TRUE(registry.init(&wire, settings));
    EXPECT_EQ(registry.getState(), LK_REGISTRY_RUNNING);
    EXPECT_EQ(registry.getSettings().maxSendsPerConnection, 2u);
    // A second init changes nothing.
    Wire other;
    // The refused call brings the default of 5 sends, so a limit that still reads 2 shows that its
    // settings were not taken over.
    EXPECT_FALSE(registry.init(&other, defaults));
    EXPECT_EQ(registry.getSettings().maxSendsPerConnection, 2u);
}

TEST_F(ConnectionRegistryTest, PassesOutsideRunningDoNothing) {
    Side side("10.0.0.1:1");
    EXPECT_FALSE(side.registry.update());
    EXPECT_FALSE(side.registry.receive());
    EXPECT_FALSE(side.registry.stop(true));
    EXPECT_FALSE(side.registry.stop(false));
    // The reference is filled beforehand, so the check after connect shows that a refused connect
    // clears its result. A caller cannot mistake an old connection for a new one.
    lkReference<lkConnection> c(new lkLoopbackConnection(side.own));
    side.registry.connect(c, Set("10.0.0.9:1"), Id(1));
    EXPECT_FALSE(c);
    side.registry.dispatch();
    EXPECT_EQ(side.wire.pumps, 0);
    EXPECT_EQ(side.wire.receives, 0);
}

TEST_F(ConnectionRegistryTest, ConnectGivesOneConnectionPerPeer) {
    Side side("10.0.0.1:1");
    ASSERT_TRUE(side.init());
    const auto peer = Set("10.0.0.2:1");

    lkReference<lkConnection> first;
    side.registry.connect(first, peer, Id(1));
    ASSERT_TRUE(first);
    EXPECT_NE(dynamic_cast<lkUnicastConnection*>(first.get()), nullptr);
    // Making a connection to a remote peer also asks the router to connect, once, and with the
    // very handle the connection keeps.
    ASSERT_EQ(side.wire.connected.size(), 1u);
    EXPECT_EQ(side.wire.connected[0].get(), first->getAddrHandle().get());

    // An equal set (another object) names the same peer.
    lkReference<lkConnection> again;
    side.registry.connect(again, Set("10.0.0.2:1"), Id(1));
    // The lookup compares address set and security id by content, so the existing connection is
    // returned and the router is not asked a second time.
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(side.wire.connected.size(), 1u);

    // Another security id is another endpoint.
    lkReference<lkConnection> otherId;
    side.registry.connect(otherId, peer, Id(2));
    ASSERT_TRUE(otherId);
    EXPECT_NE(otherId.get(), first.get());
    EXPECT_EQ(side.registry.getConnections().getCount(), 2u);

    // Starts out holding a connection, to show that a null address set clears the result as well.
    lkReference<lkConnection> none(first);
    side.registry.connect(none, nullptr, Id(1));
    EXPECT_FALSE(none);
}

TEST_F(ConnectionRegistryTest, ARouterThatWillNotConnectGivesNoConnection) {
    Side side("10.0.0.1:1");
    ASSERT_TRUE(side.init());
    side.wire.connectResult = false;
    lkReference<lkConnection> c;
    side.registry.connect(c, Set("10.0.0.2:1"), Id(1));
    EXPECT_FALSE(c);
    EXPECT_EQ(side.registry.getConnections().getCount(), 0u);
    // The wire notes the request even though it refuses it. One attempt was made, and since it
    // failed nothing was filed in the table.
    EXPECT_EQ(side.wire.connected.size(), 1u);
}

TEST_F(ConnectionRegistryTest, TheFourthConnectionGrowsTheTable) {
    Side side("10.0.0.1:1");
    ASSERT_TRUE(side.init());
    const char* peers[] = {"10.0.0.2:1", "10.0.0.3:1", "10.0.0.4:1", "10.0.0.5:1"};
    std::vector<lkReference<lkConnection>> made;
    for (const char* p : peers) {
        lkReference<lkConnection> c;
        side.registry.connect(c, Set(p), Id(1));
        ASSERT_TRUE(c);
        made.push_back(c);
        // Up to three entries fit the threshold of 3, so the first three connects leave 4 buckets.
        // The fourth exceeds it and doubles the table to 8.
        EXPECT_EQ(side.registry.getConnections().getBucketCount(), made.size() < 4 ? 4u : 8u);
    }
    EXPECT_EQ(side.registry.getConnections().getThreshold(), 6u);
    // Every one is still found under its peer.
    for (size_t i = 0; i < made.size(); ++i) {
        lkReference<lkConnection> c;
        side.registry.connect(c, Set(peers[i]), Id(1));
        EXPECT_EQ(c.get(), made[i].get());
    }
}

TEST_F(ConnectionRegistryTest, TheTableRefusesASecondEntryForOneEndpoint) {
    const auto peer = Set("10.0.0.2:1");
    lkReference<lkAddrHandle> h1(new lkAddrHandle(peer, Id(1)));
    // A different object with the same content as h1. The insert under it must fail and leave c1
    // in place, and a find with it must still reach c1.
    lkReference<lkAddrHandle> h2(new lkAddrHandle(Set("10.0.0.2:1"), Id(1)));
    lkReference<lkConnection> c1(new lkLoopbackConnection(peer));
    lkReference<lkConnection> c2(new lkLoopbackConnection(peer));
    lkConnectionRegistry::ConnectionMap table(4);
    EXPECT_TRUE(table.insert(h1, c1));
    EXPECT_FALSE(table.insert(h2, c2));
    EXPECT_EQ(table.getCount(), 1u);
    lkReference<lkConnection> found;
    EXPECT_TRUE(table.find(h2, found));
    EXPECT_EQ(found.get(), c1.get());
    // A null handle matches nothing, not even a null key.
    EXPECT_FALSE(table.find(lkReference<lkAddrHandle>(), found));
}

// How a receive pass reads the router's results. Datagrams without a
// sender handle are read and skipped.
TEST_F(ConnectionRegistryTest, TheReceivePassReadsUntilTheRouterSaysStop) {
    struct Case {
        const char* name;
        std::vector<int32_t> results;  // > 0: a datagram of that length without sender
        // The pass reads one more result than this number, and error codes count as well. With 2
        // and the results {8, -5, 8, 8} it reads 8, -5 and 8, then stops before the fourth; with 0
        // it still reads one.
        uint32_t maxReceivePerPump;
        bool ok;
        // Counts calls to the router, including the one that ends the pass. For {-5, -5, 8, -5,
        // -2, 8} the first four results let it go on, -2 is the fifth and ends it, and the last 8
        // stays unread.
        int reads;
    } cases[] = {
        {"nothing waiting", {-2}, 100, true, 1},
        {"unreachable goes on", {-5, -5, 8, -5, -2, 8}, 100, true, 5},
        {"a datagram, then nothing", {8, -2}, 100, true, 2},
        {"zero ends the pass", {0, 8}, 100, true, 1},
        {"no socket", {8, -10}, 100, false, 2},
        {"other error", {-1, 8}, 100, false, 1},
        {"would block class -3", {-3}, 100, false, 1},
        {"-4", {-4}, 100, false, 1},
        {"datagram too large", {-6}, 100, false, 1},
        {"interrupted", {-8}, 100, false, 1},
        {"invalid argument", {-9}, 100, false, 1},
        {"-13", {-13}, 100, false, 1},
        {"-7", {-7, 8}, 100, false, 1},
        {"-11", {-11}, 100, false, 1},
        {"-14 ends quietly", {-14, 8}, 100, true, 1},
        {"-20 ends quietly", {-20, 8}, 100, true, 1},
        {"limit 0 reads one", {8, 8, 8}, 0, true, 1},
        {"limit 0 with unreachable", {-5, 8}, 0, true, 1},
        {"limit 2 reads three", {8, -5, 8, 8}, 2, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new side for each case, so the counters and the inbox start empty and one case cannot
        // feed the next.
        Side side("10.0.0.1:1");
        lkConnectionRegistrySettings settings;
        settings.maxReceivePerPump = c.maxReceivePerPump;
        ASSERT_TRUE(side.init(settings));
        for (int32_t r : c.results) {
            if (r > 0)
                side.wire.push(nullptr, Bytes(size_t(r), 0x11));
            else if (r == 0)
                side.wire.push(side.wire.handleFor(Set("10.0.0.2:1"), Id(1)), Bytes());
            else
                side.wire.pushCode(r);
        }
        EXPECT_EQ(side.registry.receive(), c.ok);
        EXPECT_EQ(side.wire.receives, c.reads);
        // Without a sender there is nobody to file a connection under and nobody to answer, so the
        // table and the sent list stay empty whatever the case.
        EXPECT_EQ(side.registry.getConnections().getCount(), 0u);
        EXPECT_TRUE(side.wire.sent.empty());
    }
}

TEST_F(ConnectionRegistryTest, WithTheDefaultsAReceivePassReadsAtMost101Datagrams) {
    Side side("10.0.0.1:1");
    ASSERT_TRUE(side.init());
    // More than one pass can take: the limit of 100 lets 101 through, and 150 - 101 = 49 are left
    // for the next pass.
    for (int i = 0; i < 150; ++i) side.wire.push(nullptr, Bytes(4, 0x22));
    EXPECT_TRUE(side.registry.receive());
    EXPECT_EQ(side.wire.receives, 101);
    EXPECT_EQ(side.wire.inbox.size(), 49u);
}

// A zero-length result with a sender is handshake traffic the router
// handled: no connection is offered an empty datagram, and the pass is not
// reported failed for it.
TEST_F(ConnectionRegistryTest, AnEmptyResultWithASenderIsNotAFailure) {
    Pair pair;
    ASSERT_TRUE(pair.init());
    pair.connect();
    // Two are pushed to see where the pass ends: the first empty result stops it, so exactly one
    // remains in the inbox.
    pair.b.wire.push(pair.bSeesA(), Bytes());
    pair.b.wire.push(pair.bSeesA(), Bytes());
    const size_t sent = pair.b.wire.sent.size();
    EXPECT_TRUE(pair.b.registry.receive());
    EXPECT_EQ(pair.b.wire.inbox.size(), 1u);
    // Only receive has run, without an update, so a datagram counted here could only be an answer
    // sent from the receive pass itself.
    EXPECT_EQ(pair.b.wire.sent.size(), sent);
    ASSERT_EQ(pair.b.registry.getConnections().getCount(), 1u);
    EXPECT_EQ(pair.onB()->getStatus(), LK_CONNECTION_CONNECTED);
}

// The peer's side of the handshake is a real unicast connection of its own
// that the test drives by hand.
struct Initiator {
    // No registry stands behind this connection, so the handle that a registry would give it is
    // fetched from the list and set here.
    Initiator(const lkReference<lkCommonAddr>& target, lkAddrHandleList* list, const lkSecurityId& id)
        : connection(new lkUnicastConnection(target, list, false)) {
        lkReference<lkAddrHandle> h;
        list->getAddrHandle(target, id, h);
        connection->setAddrHandle(h);
    }
    Bytes next() {
        uint8_t buffer[1256];
        // The length returned is the number of bytes written, so when nothing is due the result is
        // empty. The tests check for that before they use the datagram.
        const uint32_t n = connection->getDataToSend(buffer, sizeof(buffer));
        return Bytes(buffer, buffer + n);
    }
    lkReference<lkUnicastConnection> connection;
};

TEST_F(ConnectionRegistryTest, AnUnknownSendersHandshakeIsAnsweredWithoutKeepingState) {
    Side side("10.0.0.1:1");
    ASSERT_TRUE(side.init());
    const auto peerSet = Set("10.0.0.2:1");
    const lkReference<lkAddrHandle> sender = side.wire.handleFor(peerSet, Id(7));

    // Declared before the initiator, which is given its address, so that it is destroyed after it.
    lkAddrHandleList peerList;
    Initiator peer(side.own, &peerList, Id(7));
    ASSERT_TRUE(peer.connection->connect());
    const Bytes init = peer.next();
    ASSERT_FALSE(init.empty());

    // INIT: one INIT_ACK goes back to the sender at once, and nothing is kept.
    side.wire.push(sender, init);
    // The answer has to leave during receive. No connection is kept for the sender, so the update
    // pass would have nothing to send it from.
    EXPECT_TRUE(side.registry.receive());
    EXPECT_EQ(side.registry.getConnections().getCount(), 0u);
    ASSERT_EQ(side.wire.sent.size(), 1u);
    EXPECT_EQ(side.wire.sent[0].from.get(), sender.get());
    const Bytes initAck = side.wire.sent[0].bytes;

    // The same INIT again gets the same kind of answer, still without state.
    side.wire.push(sender, init);
    EXPECT_TRUE(side.registry.receive());
    EXPECT_EQ(side.registry.getConnections().getCount(), 0u);
    EXPECT_EQ(side.wire.sent.size(), 2u);

    // This is the answer to the first INIT, used after a second INIT was answered too. It must
    // still work, because the registry keeps nothing per sender that the second could have
    // replaced.
    ASSERT_TRUE(peer.connection->processPacket(initAck.data(), uint32_t(initAck.size())));
    const Bytes cookieEcho = peer.next();
    ASSERT_FALSE(cookieEcho.empty());

    // A forged cookie is refused: no connection, no answer, a failed pass.
    for (size_t at : {cookieEcho.size() - 1, cookieEcho.size() / 2, size_t(12)}) {
        SCOPED_TRACE(at);
        // A new copy each time, so that exactly one bit differs from the genuine cookie echo. The
        // last byte, the middle and offset 12 are tried in turn.
        Bytes forged = cookieEcho;
        forged[at] ^= 0x01;
        const size_t before = side.wire.sent.size();
        side.wire.push(sender, forged);
        EXPECT_FALSE(side.registry.receive());
        EXPECT_EQ(side.registry.getConnections().getCount(), 0u);
        EXPECT_EQ(side.wire.sent.size(), before);
    }

    // The genuine cookie makes the connection, established and filed under
    // the sender's handle, with the peer's address set from that handle.
    side.wire.push(sender, cookieEcho);
    // The three refused forgeries before it came from the same sender and must not spoil the
    // genuine echo.
    EXPECT_TRUE(side.registry.receive());
    ASSERT_EQ(side.registry.getConnections().getCount(), 1u);
    lkReference<lkConnection> accepted;
    ASSERT_TRUE(side.registry.getConnections().find(sender, accepted));
    EXPECT_EQ(accepted->getStatus(), LK_CONNECTION_CONNECTED);
    // The same object, not just an equal one: the accepted connection takes over the handle the
    // datagram arrived with.
    EXPECT_EQ(accepted->getAddrHandle().get(), sender.get());
    lkReference<lkCommonAddr> set;
    accepted->getCommonAddr(set);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->getHash(), peerSet->getHash());

    // Its COOKIE_ACK goes out in the update pass and completes the peer.
    const size_t before = side.wire.sent.size();
    EXPECT_TRUE(side.registry.update());
    // An ASSERT, because the next line reads the entry at this index. The index is the size before
    // the update, so it picks the first datagram that update sent.
    ASSERT_GT(side.wire.sent.size(), before);
    const Bytes cookieAck = side.wire.sent[before].bytes;
    EXPECT_TRUE(peer.connection->processPacket(cookieAck.data(), uint32_t(cookieAck.size())));
    EXPECT_EQ(peer.connection->getStatus(), LK_CONNECTION_CONNECTED);
}

TEST_F(ConnectionRegistryTest, GarbageFromAnUnknownSenderFailsThePassButTheRestIsRead) {
    Side side("10.0.0.1:1");
    ASSERT_TRUE(side.init());
    const auto sender = side.wire.handleFor(Set("10.0.0.2:1"), Id(1));
    side.wire.push(sender, Bytes{1, 2, 3});
    side.wire.push(sender, Bytes{4, 5, 6, 7});
    side.wire.push(nullptr, Bytes{8});
    EXPECT_FALSE(side.registry.receive());
    // Three datagrams and a fourth read that finds nothing waiting. A datagram that cannot be
    // processed marks the pass as failed but lets it go on, unlike a router error such as -1,
    // which ends it at once.
    EXPECT_EQ(side.wire.receives, 4);
    EXPECT_EQ(side.registry.getConnections().getCount(), 0u);
    EXPECT_TRUE(side.wire.sent.empty());
}

// A datagram its connection refuses goes through the stateless accept, so a
// peer whose old association is gone can start again: the INIT is answered.
TEST_F(ConnectionRegistryTest, ADatagramAKnownConnectionRefusesIsTreatedAsFromAnUnknownSender) {
    Side side("10.0.0.1:1");
    ASSERT_TRUE(side.init());
    const auto peerSet = Set("10.0.0.2:1");
    lkReference<lkConnection> mine;
    side.registry.connect(mine, peerSet, Id(3));
    ASSERT_TRUE(mine);
    ASSERT_TRUE(mine->connect());

    // Only the temporary connection of the stateless accept can fail the
    // pass: garbage the known connection refuses reaches it.
    side.wire.push(mine->getAddrHandle(), Bytes{9, 9, 9});
    EXPECT_FALSE(side.registry.receive());
    // The refused garbage neither removes the known connection nor adds a second one.
    EXPECT_EQ(side.registry.getConnections().getCount(), 1u);

    // While stopping, the refused datagram is dropped without a word.
    ASSERT_TRUE(side.registry.stop(false));
    side.wire.push(mine->getAddrHandle(), Bytes{9, 9, 9});
    const size_t before = side.wire.sent.size();
    // A stopping registry still reads its datagrams. The same garbage that failed the pass above
    // now leaves it successful, since the stateless accept is no longer tried.
    EXPECT_TRUE(side.registry.receive());
    EXPECT_EQ(side.wire.sent.size(), before);
}

TEST_F(ConnectionRegistryTest, AMessageFromOneRegistryReachesTheOthersInterceptor) {
    Pair pair;
    ASSERT_TRUE(pair.init());
    Log log;
    Interceptor reader("b", log, true);
    // The registry is given a plain pointer, and the interceptor is destroyed before the pair
    // because it is declared later. It therefore has to be removed before the test returns.
    pair.b.registry.addInterceptor(&reader);
    const lkReference<lkConnection> c = pair.connect();
    ASSERT_TRUE(c);

    // One reliable and one unreliable message, told apart by the last argument. Both must reach
    // the interceptor, in the order they were sent.
    EXPECT_TRUE(c->send(Message(29, 1234), true));
    EXPECT_TRUE(c->send(Message(31, 77), false));
    pair.pump(3);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "b:29=1234");
    EXPECT_EQ(log[1], "b:31=77");
    // The record names the connection it came on: B's connection to A.
    EXPECT_EQ(reader.from.get(), pair.onB().get());
    EXPECT_TRUE(addrHandlesEqual(reader.from->getAddrHandle(), pair.bSeesA()));
    pair.b.registry.removeInterceptor(&reader);
}

// A connection whose handle has no transport address yet takes the handle
// its first accepted datagram came with; once it has one, it keeps it.
TEST_F(ConnectionRegistryTest, AConnectionTakesTheSendersHandleUntilItsOwnIsResolved) {
    Pair pair;
    ASSERT_TRUE(pair.init());
    const lkReference<lkConnection> c = pair.connect();
    ASSERT_TRUE(c);
    ASSERT_FALSE(c->getAddrHandle()->getRealAddr().getAddress().isValid());
    const lkReference<lkConnection> d = pair.onB();

    struct Step {
        const char* name;
        const char* realAddr;  // of the handle B's datagram arrives with
        bool taken;
    } steps[] = {
        {"unresolved: the sender's resolved handle is taken", "192.0.2.5:3074", true},
        {"resolved: another handle is not taken", "192.0.2.6:3074", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Equal in address set and security id to the handle A already has for B, so A still finds
        // its connection by it. Only the object and the transport address differ.
        lkReference<lkAddrHandle> arriving(new lkAddrHandle(pair.b.own, pair.id));
        arriving->setRealAddr(lkAddr(step.realAddr));
        // Kept as a plain pointer for an identity check only. It is compared just in the step
        // where the connection keeps its handle, and there the object is still alive.
        const lkAddrHandle* before = c->getAddrHandle().get();
        // B's wire stamps its outgoing datagrams with this handle, so replacing it makes the next
        // one arrive at A as if from the new transport address.
        pair.b.wire.peerHandle = arriving;
        ASSERT_TRUE(d->send(Message(29, 1), true));
        pair.b.registry.update();
        ASSERT_FALSE(pair.a.wire.inbox.empty());
        pair.a.registry.receive();
        EXPECT_EQ(c->getAddrHandle().get(), step.taken ? arriving.get() : before);
        // The datagram went to the existing connection in both steps; a different transport
        // address alone does not make a new peer.
        EXPECT_EQ(pair.a.registry.getConnections().getCount(), 1u);
    }
}

TEST_F(ConnectionRegistryTest, InterceptorsAreAskedInOrderUntilOneTakesTheMessage) {
    Pair pair;
    ASSERT_TRUE(pair.init());
    Log log;
    Interceptor first("first", log, false);
    Interceptor second("second", log, true);
    Interceptor third("third", log, true);
    pair.b.registry.addInterceptor(&first);
    pair.b.registry.addInterceptor(&second);
    pair.b.registry.addInterceptor(&third);
    const lkReference<lkConnection> c = pair.connect();
    ASSERT_TRUE(c);

    c->send(Message(40, 1), true);
    pair.pump(3);
    // The first declines, so the second is asked and takes the message. The third would take it as
    // well but never sees it.
    EXPECT_EQ(log, (Log{"first:40=1", "second:40=1"}));

    // Removed, an interceptor is no longer asked; the rest keep their order.
    log.clear();
    pair.b.registry.removeInterceptor(&second);
    c->send(Message(40, 2), true);
    pair.pump(3);
    EXPECT_EQ(log, (Log{"first:40=2", "third:40=2"}));
    pair.b.registry.removeInterceptor(&first);
    pair.b.registry.removeInterceptor(&third);
    EXPECT_TRUE(pair.b.registry.getInterceptors().isEmpty());
}

TEST_F(ConnectionRegistryTest, AMessageNoInterceptorTakesIsGoneAfterTheDispatchPass) {
    Pair pair;
    ASSERT_TRUE(pair.init());
    Log log;
    Interceptor decliner("no", log, false);
    pair.b.registry.addInterceptor(&decliner);
    const lkReference<lkConnection> c = pair.connect();
    ASSERT_TRUE(c);
    c->send(Message(50, 5), true);
    // Stops at the pass that first offers the message, so that the passes after it really are
    // further ones.
    for (int i = 0; i < 3 && log.empty(); ++i) pair.pump();
    EXPECT_EQ(log, (Log{"no:50=5"}));
    // Further passes do not offer it again, and the connection holds nothing.
    pair.pump(3);
    EXPECT_EQ(log.size(), 1u);
    lkReference<lkMessage> left;
    EXPECT_FALSE(pair.onB()->getMessage(left));
    pair.b.registry.removeInterceptor(&decliner);
}

// Late unreliable messages reach interceptLateMessage when the registry's
// setting keeps them; the wire delivers the second datagram first.
TEST_F(ConnectionRegistryTest, LateMessagesAreOfferedAsLate) {
    Pair pair;
    lkConnectionRegistrySettings keepLate;
    // Set on B only, because the messages travel from A to B and it is the receiving side that
    // decides whether a late one is kept.
    keepLate.acceptLateUnreliable = true;
    ASSERT_TRUE(pair.a.init());
    ASSERT_TRUE(pair.b.init(keepLate));
    Log log;
    Interceptor reader("b", log, true, true);
    pair.b.registry.addInterceptor(&reader);
    const lkReference<lkConnection> c = pair.connect();
    ASSERT_TRUE(c);

    // The wire now records datagrams without carrying them over, so the test can hand them to B in
    // an order of its own.
    pair.a.wire.deliver = false;
    c->send(Message(60, 1), false);
    // An update after each send puts the two messages in separate datagrams. Sent together they
    // could share one, and there would be nothing to reorder.
    pair.a.registry.update();
    c->send(Message(60, 2), false);
    pair.a.registry.update();
    ASSERT_GE(pair.a.wire.sent.size(), 2u);
    const Bytes older = pair.a.wire.sent[pair.a.wire.sent.size() - 2].bytes;
    const Bytes newer = pair.a.wire.sent.back().bytes;
    // The newer datagram goes first, so value 2 arrives as a normal message and value 1, now
    // behind it, is offered as late.
    pair.b.wire.push(pair.bSeesA(), newer);
    pair.b.wire.push(pair.bSeesA(), older);
    pair.b.registry.receive();
    pair.b.registry.dispatch();
    EXPECT_EQ(log, (Log{"b:60=2", "b:late 60=1"}));
    pair.b.registry.removeInterceptor(&reader);
}

TEST_F(ConnectionRegistryTest, TheLoopbackConnectionNeverTouchesTheRouter) {
    Side side("10.0.0.1:3074");
    ASSERT_TRUE(side.init());
    Log events;
    Listener listener(events);
    Log log;
    Interceptor reader("self", log, true);
    side.registry.addInterceptor(&reader);

    lkReference<lkConnection> self;
    side.registry.connect(self, LoopbackSet(side.own), Id(1));
    ASSERT_TRUE(self);
    ASSERT_NE(dynamic_cast<lkLoopbackConnection*>(self.get()), nullptr);
    EXPECT_TRUE(side.wire.connected.empty());
    self->addListener(&listener);
    ASSERT_TRUE(self->connect());
    // Both messages are sent before a single pass has run. The first pump then reports the connect
    // and delivers both, in order.
    EXPECT_TRUE(self->send(Message(29, 1), true));
    EXPECT_TRUE(self->send(Message(29, 2), false));

    side.pump();
    EXPECT_EQ(events, (Log{"connect"}));
    EXPECT_EQ(log, (Log{"self:29=1", "self:29=2"}));
    side.pump();
    EXPECT_EQ(events.size(), 1u);
    // For a loopback connection the update pass does not ask the router about the peer, so neither
    // a status query nor a datagram is seen.
    EXPECT_EQ(side.wire.statusQueries, 0);
    EXPECT_TRUE(side.wire.sent.empty());

    // Closed, it tells its listener and leaves the table in that same pass.
    self->close();
    EXPECT_TRUE(side.registry.update());
    EXPECT_EQ(events, (Log{"connect", "disconnect"}));
    EXPECT_EQ(side.registry.getConnections().getCount(), 0u);
    // Removal passes the handle to the router's disconnect for this kind of connection too,
    // although no connect was made for it.
    ASSERT_EQ(side.wire.disconnected.size(), 1u);
    EXPECT_EQ(side.wire.disconnected[0].get(), self->getAddrHandle().get());
    self->removeListener(&listener);
    side.registry.removeInterceptor(&reader);
}

// What the update pass does with a connection, by the router's answer.
TEST_F(ConnectionRegistryTest, TheUpdatePassFollowsTheRoutersViewOfEachPeer) {
    struct Case {
        const char* name;
        uint32_t addrStatus;
        int32_t sendResult;
        bool removed;
        // Whether a send was attempted, not whether it worked. The wire records the datagram even
        // when it returns an error, so both failing cases count as sends.
        bool sends;
    } cases[] = {
        {"unknown", LK_ADDR_STATUS_NONE, 0, true, false},
        {"closed", LK_ADDR_STATUS_CLOSED, 0, true, false},
        {"still connecting", LK_ADDR_STATUS_CONNECTING, 0, false, false},
        {"ready", LK_ADDR_STATUS_CONNECTED, 0, false, true},
        {"ready, send refused", LK_ADDR_STATUS_CONNECTED, -1, false, true},
        {"ready, peer gone", LK_ADDR_STATUS_CONNECTED, -7, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Side side("10.0.0.1:1");
        ASSERT_TRUE(side.init());
        lkReference<lkConnection> conn;
        side.registry.connect(conn, Set("10.0.0.2:1"), Id(1));
        ASSERT_TRUE(conn);
        ASSERT_TRUE(conn->connect());  // an INIT is due
        // Set after the connection was made, so that the update pass is the first to see this
        // status. In the ready cases the send result then decides: -1 leaves the connection in the
        // table, -7 removes it.
        side.wire.addrStatus = c.addrStatus;
        side.wire.sendResult = c.sendResult;
        // Dropping a peer is ordinary work for the pass. It reports success in all six cases, even
        // when a send failed.
        EXPECT_TRUE(side.registry.update());
        EXPECT_EQ(side.wire.pumps, 1);
        EXPECT_EQ(side.wire.sent.empty(), !c.sends);
        EXPECT_EQ(side.registry.getConnections().getCount(), c.removed ? 0u : 1u);
        EXPECT_EQ(side.wire.disconnected.size(), c.removed ? 1u : 0u);
        if (c.removed) {
            EXPECT_EQ(conn->getStatus(), LK_CONNECTION_DISCONNECTED);
        }
    }
}

TEST_F(ConnectionRegistryTest, AFailedRemovalFailsTheUpdatePass) {
    Side side("10.0.0.1:1");
    ASSERT_TRUE(side.init());
    lkReference<lkConnection> conn;
    side.registry.connect(conn, Set("10.0.0.2:1"), Id(1));
    ASSERT_TRUE(conn);
    side.wire.addrStatus = LK_ADDR_STATUS_CLOSED;
    side.wire.disconnectResult = false;
    // The pass reports the router's refusal, but the entry is gone all the same, so the removal is
    // not tried again on the next update.
    EXPECT_FALSE(side.registry.update());
    EXPECT_EQ(side.registry.getConnections().getCount(), 0u);
}

TEST_F(ConnectionRegistryTest, SendsPerConnectionAreBoundedByTheSetting) {
    for (uint32_t limit : {5u, 2u}) {
        SCOPED_TRACE(limit);
        Pair pair;
        lkConnectionRegistrySettings settings;
        settings.maxSendsPerConnection = limit;
        ASSERT_TRUE(pair.a.init(settings));
        ASSERT_TRUE(pair.b.init());
        const lkReference<lkConnection> c = pair.connect();
        ASSERT_TRUE(c);
        // Big unreliable messages: one per datagram.
        pair.a.wire.deliver = false;
        // Taken after the handshake, so that its datagrams are not counted against the limit.
        const size_t before = pair.a.wire.sent.size();
        // Eight messages are more than either limit allows in one pass: a limit of 5 leaves three
        // waiting, and a limit of 2 leaves six.
        for (int i = 0; i < 8; ++i) {
            lkReference<lkMessage> m(new lkMessage(70, Bytes(900, uint8_t(i)).data(), 900, false, nullptr, 0));
            ASSERT_TRUE(c->send(m, false));
        }
        EXPECT_TRUE(pair.a.registry.update());
        EXPECT_EQ(pair.a.wire.sent.size() - before, size_t(limit));
    }
}

TEST_F(ConnectionRegistryTest, AGracefulStopWithNoConnectionsEndsOnTheNextUpdate) {
    Side side("10.0.0.1:1");
    lkConnectionRegistrySettings settings;
    // Differs from the default of 5, so that the check after the stop can tell reset settings from
    // kept ones.
    settings.maxSendsPerConnection = 3;
    ASSERT_TRUE(side.init(settings));
    Log log;
    Interceptor reader("r", log, true);
    side.registry.addInterceptor(&reader);

    EXPECT_TRUE(side.registry.stop(false));
    EXPECT_EQ(side.registry.getState(), LK_REGISTRY_STOPPING);
    // A stop already under way cannot be started again, and the repeated call does not disturb it:
    // the next update still finishes it.
    EXPECT_FALSE(side.registry.stop(false));
    lkReference<lkConnection> c;
    side.registry.connect(c, Set("10.0.0.2:1"), Id(1));
    EXPECT_FALSE(c);

    EXPECT_TRUE(side.registry.update());
    EXPECT_EQ(side.registry.getState(), LK_REGISTRY_UNINITIALISED);
    // Back to the start: settings, interceptors and router forgotten.
    EXPECT_EQ(side.registry.getSettings().maxSendsPerConnection, 5u);
    EXPECT_TRUE(side.registry.getInterceptors().isEmpty());
    // A capacity of zero shows that the list's storage was released, not just emptied. The
    // interceptor needs no removal here, since the registry has already forgotten it.
    EXPECT_EQ(side.registry.getInterceptors().getCapacity(), 0u);
    EXPECT_FALSE(side.registry.update());
    // Still the one pump from the update that ended the stop; the refused update after it did not
    // reach the router.
    EXPECT_EQ(side.wire.pumps, 1);
    // And it can be started again.
    EXPECT_TRUE(side.init());
}

TEST_F(ConnectionRegistryTest, AGracefulStopGivesUpAfterItsTimeout) {
    Side side("10.0.0.1:1");
    ASSERT_TRUE(side.init());
    lkReference<lkConnection> c;
    side.registry.connect(c, Set("10.0.0.2:1"), Id(1));
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->connect());
    // The router never finishes setting the peer up: the connection lingers.
    side.wire.addrStatus = LK_ADDR_STATUS_CONNECTING;
    ASSERT_TRUE(side.registry.stop(false));

    // An unknown sender's handshake is dropped while stopping.
    lkAddrHandleList peerList;
    Initiator peer(side.own, &peerList, Id(9));
    ASSERT_TRUE(peer.connection->connect());
    side.wire.push(side.wire.handleFor(Set("10.0.0.3:1"), Id(9)), peer.next());
    EXPECT_TRUE(side.registry.receive());
    EXPECT_TRUE(side.wire.sent.empty());

    for (double t : {1.0, 2.0, 3.0, 4.9}) {
        // The reset makes each value the full time since the stop rather than a step added to the
        // one before.
        lkPlatform::resetClock();
        nettest::Advance(t);
        EXPECT_TRUE(side.registry.update());
        EXPECT_EQ(side.registry.getState(), LK_REGISTRY_STOPPING) << t;
    }
    // Added to the 4.9 seconds of the last round this gives 5.1, just past the default timeout of
    // 5.
    nettest::Advance(0.2);
    EXPECT_TRUE(side.registry.update());
    EXPECT_EQ(side.registry.getState(), LK_REGISTRY_UNINITIALISED);
    EXPECT_EQ(side.registry.getConnections().getCount(), 0u);
    EXPECT_EQ(c->getStatus(), LK_CONNECTION_DISCONNECTED);
}

TEST_F(ConnectionRegistryTest, AnImmediateStopClosesAndAbortsEverything) {
    Pair pair;
    ASSERT_TRUE(pair.init());
    Log events;
    Listener listener(events);
    const lkReference<lkConnection> c = pair.connect();
    ASSERT_TRUE(c);
    c->addListener(&listener);
    EXPECT_TRUE(pair.a.registry.stop(true));
    // An immediate stop is finished when the call returns, with no update pass in between, and the
    // listener has heard its disconnect by then.
    EXPECT_EQ(pair.a.registry.getState(), LK_REGISTRY_UNINITIALISED);
    EXPECT_EQ(pair.a.registry.getConnections().getCount(), 0u);
    EXPECT_EQ(c->getStatus(), LK_CONNECTION_DISCONNECTED);
    EXPECT_EQ(events, (Log{"disconnect"}));
    EXPECT_FALSE(pair.a.registry.stop(true));
    c->removeListener(&listener);
}

// A close on one side runs the shutdown over the wires; both registries
// then drop their connection.
TEST_F(ConnectionRegistryTest, ClosedConnectionsAreRemovedOnBothSides) {
    Pair pair;
    ASSERT_TRUE(pair.init());
    Log aEvents, bEvents;
    Listener aListener(aEvents), bListener(bEvents);
    const lkReference<lkConnection> c = pair.connect();
    ASSERT_TRUE(c);
    // The test's own references keep both connection objects alive once the registries drop them,
    // so that their final status can still be read.
    const lkReference<lkConnection> d = pair.onB();
    c->addListener(&aListener);
    d->addListener(&bListener);

    c->close();
    // The shutdown needs several datagrams in both directions, and the sides need not finish in
    // the same round, so pumping goes on until both tables are empty or 20 rounds have passed.
    for (int i = 0; i < 20 && (pair.a.registry.getConnections().getCount() || pair.b.registry.getConnections().getCount());
         ++i)
        pair.pump();
    EXPECT_EQ(pair.a.registry.getConnections().getCount(), 0u);
    EXPECT_EQ(pair.b.registry.getConnections().getCount(), 0u);
    EXPECT_EQ(c->getStatus(), LK_CONNECTION_DISCONNECTED);
    EXPECT_EQ(d->getStatus(), LK_CONNECTION_DISCONNECTED);
    EXPECT_EQ(aEvents, (Log{"disconnect"}));
    EXPECT_EQ(bEvents, (Log{"disconnect"}));
    EXPECT_EQ(pair.a.wire.disconnected.size(), 1u);
    EXPECT_EQ(pair.b.wire.disconnected.size(), 1u);
    c->removeListener(&aListener);
    d->removeListener(&bListener);
}

TEST_F(ConnectionRegistryTest, AGracefulStopEndsOnceThePeersHaveShutDown) {
    Pair pair;
    ASSERT_TRUE(pair.init());
    const lkReference<lkConnection> c = pair.connect();
    ASSERT_TRUE(c);
    ASSERT_TRUE(pair.a.registry.stop(false));
    int passes = 0;
    while (pair.a.registry.getState() != LK_REGISTRY_UNINITIALISED && passes < 20) {
        pair.pump();
        ++passes;
    }
    EXPECT_EQ(pair.a.registry.getState(), LK_REGISTRY_UNINITIALISED);
    // The clock is not moved, so the stop ends because the shutdown completed and not because the
    // timeout ran out.
    EXPECT_LT(passes, 10);
    EXPECT_EQ(c->getStatus(), LK_CONNECTION_DISCONNECTED);
    // B heard the shutdown and let its connection go too.
    pair.pump(3);
    EXPECT_EQ(pair.b.registry.getConnections().getCount(), 0u);
}

}  // namespace

// Two registries over two real socket routers on 127.0.0.1: NAT traversal
// straight to the local address, the secure association, then the
// connection's own handshake inside it.
struct RoutedPeer {
    RoutedPeer(const lkSecurityId& id, const lkSecurityKey& key) {
        EXPECT_TRUE(socket.create(false, false));
        // Port 0 lets the system pick a free port. The real one is known only after the bind, so
        // it is read back and put into the address set, which the router is then given and the
        // other peer connects to.
        EXPECT_EQ(socket.bind(lkAddr(nettest::Loopback(), 0)), 1);
        const uint16_t port = nettest::LocalPort(socket.getHandle());
        own = Set(("127.0.0.1:" + std::to_string(port)).c_str());
        EXPECT_TRUE(router.init(&socket, own, lkSocketRouterConfig()));
        EXPECT_TRUE(router.getSecurityKeyMap()->registerKey(id, key));
        EXPECT_TRUE(registry.init(&router, lkConnectionRegistrySettings()));
    }
    ~RoutedPeer() {
        // The registry goes first, because it closes its connections through the router. After
        // that the router can quit.
        registry.stop(true);
        router.quit();
    }
    void pump() {
        registry.receive();
        registry.dispatch();
        registry.update();
    }
    // May be dereferenced only when the table holds something, so callers check the count or have
    // just established a connection.
    lkConnectionRegistry::ConnectionMap::Iterator first() const { return registry.getConnections().begin(); }

    // The order matters for destruction: the registry points to the router and the router to the
    // socket, so each is destroyed before what it uses.
    lkSocket socket;
    lkReference<lkCommonAddr> own;
    lkSocketRouter router;
    lkConnectionRegistry registry;
};

class RoutedRegistryTest : public ::testing::Test {
protected:
    RoutedRegistryTest() : id(Id(0x3C)), a(id, lkSecurityKey()), b(id, lkSecurityKey()) {}
    void TearDown() override { lkPlatform::resetClock(); }

    // Pumps A and then B in each round until done holds. The result tells whether that happened
    // within the allowed rounds, so callers wrap the call in EXPECT_TRUE.
    template <class Done>
    bool run(Done done, int rounds = 300) {
        return nettest::StepUntil(
            rounds,
            [&] {
                a.pump();
                b.pump();
            },
            [&] { return std::vector<int>{a.socket.getHandle(), b.socket.getHandle()}; }, done);
    }

    // A's connection to B, established on both sides.
    lkReference<lkConnection> connect() {
        lkReference<lkConnection> c;
        a.registry.connect(c, b.own, id);
        EXPECT_TRUE(c);
        if (!c) return c;
        // Called before the routers have reached each other. The INIT waits in the connection,
        // since the update pass sends nothing until the router reports the peer as connected.
        EXPECT_TRUE(c->connect());
        EXPECT_TRUE(run([&] {
            // The count is checked before first() is dereferenced, because B's table is empty
            // until the cookie echo has been accepted.
            return c->getStatus() == LK_CONNECTION_CONNECTED && b.registry.getConnections().getCount() == 1 &&
                   b.first().value()->getStatus() == LK_CONNECTION_CONNECTED;
        }));
        return c;
    }

    // Has to stay in front of the two peers: members are initialised in declaration order, and
    // both constructors read it.
    lkSecurityId id;
    RoutedPeer a;
    RoutedPeer b;
};

TEST_F(RoutedRegistryTest, AMessageFromAsRegistryReachesBsInterceptorAndBack) {
    Log bLog, aLog;
    Interceptor atB("b", bLog, true);
    Interceptor atA("a", aLog, true);
    b.registry.addInterceptor(&atB);
    a.registry.addInterceptor(&atA);
    const lkReference<lkConnection> c = connect();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->getStatus(), LK_CONNECTION_CONNECTED);

    ASSERT_TRUE(c->send(Message(29, 0xC0FFEE), true));
    ASSERT_TRUE(c->send(Message(33, 42), false));
    EXPECT_TRUE(run([&] { return bLog.size() == 2; }));
    // 0xC0FFEE is 12648430 in decimal, which is how the interceptor writes values.
    EXPECT_EQ(bLog, (Log{"b:29=12648430", "b:33=42"}));

    // B's accepted connection carries the peer's address set, and answers.
    const lkReference<lkConnection> d = b.first().value();
    EXPECT_EQ(atB.from.get(), d.get());
    lkReference<lkCommonAddr> peerSet;
    d->getCommonAddr(peerSet);
    ASSERT_TRUE(peerSet);
    EXPECT_EQ(peerSet->getHash(), a.own->getHash());
    // The accepted connection sends like the one that was opened by connect, so B answers without
    // making a connection of its own.
    ASSERT_TRUE(d->send(Message(30, 7), true));
    EXPECT_TRUE(run([&] { return aLog.size() == 1; }));
    EXPECT_EQ(aLog, (Log{"a:30=7"}));
    b.registry.removeInterceptor(&atB);
    a.registry.removeInterceptor(&atA);
}

TEST_F(RoutedRegistryTest, AGracefulStopEndsWithinItsTimeAndThePeerLetsGoToo) {
    const lkReference<lkConnection> c = connect();
    ASSERT_TRUE(c);
    lkStopwatch watch;
    watch.start();
    ASSERT_TRUE(a.registry.stop(false));
    EXPECT_TRUE(run([&] { return a.registry.getState() == LK_REGISTRY_UNINITIALISED; }));
    // The finished stop has put the settings back to their defaults. The comparison still holds,
    // because this registry was started with those same defaults and the timeout is 5 seconds
    // either way.
    EXPECT_LT(watch.getElapsedTimeInSeconds(), a.registry.getSettings().stopTimeout);
    EXPECT_EQ(c->getStatus(), LK_CONNECTION_DISCONNECTED);
    // B's side ran the shutdown to its end and removed its connection.
    EXPECT_TRUE(run([&] { return b.registry.getConnections().getCount() == 0; }));
}

TEST_F(RoutedRegistryTest, AConnectionClosedByThePeerIsRemovedOnBothSides) {
    Log events;
    Listener listener(events);
    const lkReference<lkConnection> c = connect();
    ASSERT_TRUE(c);
    c->addListener(&listener);
    // Taken before the close, because the table entry and with it the iterator go away once the
    // shutdown is done.
    const lkReference<lkConnection> d = b.first().value();
    d->close();
    EXPECT_TRUE(run([&] {
        return a.registry.getConnections().getCount() == 0 && b.registry.getConnections().getCount() == 0;
    }));
    EXPECT_EQ(c->getStatus(), LK_CONNECTION_DISCONNECTED);
    // The listener was added after the connect, so the disconnect is its only event, and it must
    // come once although the peer did the closing.
    EXPECT_EQ(events, (Log{"disconnect"}));
    // Removing the connection made each router let its association go.
    EXPECT_EQ(a.router.getAssociationCount(), 0u);
    EXPECT_EQ(b.router.getAssociationCount(), 0u);
    c->removeListener(&listener);
}
