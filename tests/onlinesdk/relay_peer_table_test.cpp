// The relay peer table: two tables with real secure associations talking
// through two TURN clients allocated on a real TURN server, and the table's
// own bookkeeping (peer order, removal, poll) on its own.
#include "online/sdk/net/relay/lk_relay_peer_table.h"

#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/relay/lk_relay_assoc_packets.h"
#include "online/sdk/net/relay/lk_turn_client.h"
#include "online/sdk/platform/lk_platform.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/turn_server.h"

#include <gtest/gtest.h>


#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::Bytes;
using nettest::Inet;

const lkMessageRelayServerId kServer("relay-one");

// What one side's TURN client handed to its table, and what came of it.
struct Arrival {
    uint8_t type = 0;
    int32_t result = 0;
    Bytes payload;
    lkMessageRelayAddress sender;
};

lkMessageRelaySessionId NewSessionId() {
    lkMessageRelaySessionId id;
    id.generate();
    return id;
}
lkMessageRelaySessionKey NewSessionKey() {
    lkMessageRelaySessionKey key;
    key.generate();
    return key;
}

// One player: a TURN client on its own socket and a peer table over it.
class Side : public lkRfcTurnListener {
public:
    Side(const lkAddr& server, const std::string& user, const std::string& password)
        : sessionId(NewSessionId()),
          sessionKey(NewSessionKey()),
          table(sessionId, sessionKey, nullptr, kServer, scratch, sizeof(scratch)) {
        EXPECT_TRUE(socket.create(false, false));
        EXPECT_EQ(socket.bind(lkAddr(Inet("127.0.0.1"), 0)), 1);
        client = new lkTurnClient(&socket, server, false, user.c_str(), password.c_str(), "", this, sendBuffer,
                                  sizeof(sendBuffer), dataBuffer, sizeof(dataBuffer));
        table.setTurnClient(client);
    }
    ~Side() override {
        table.clear();
        delete client;
    }

    void onTurnData(lkTurnClient*, const lkAddr& peer, const uint8_t* bytes, uint32_t length) override {
        Arrival a;
        a.type = length ? bytes[0] : 0;
        uint8_t payload[1200];
        a.result = table.receive(peer, bytes, length, payload, sizeof(payload), a.sender);
        if (a.result > 0) a.payload.assign(payload, payload + a.result);
        arrivals.push_back(a);
    }
    void onTurnAllocated(lkTurnClient*, const lkAddr&) override {}
    void onTurnError(lkTurnClient*, int32_t) override {}
    void onTurnPermissionCreated(lkTurnClient*, const lkAddr&) override {}

    lkMessageRelayAddress address() const {
        lkAddr relayed;
        client->getRelayedAddress(relayed);
        return lkMessageRelayAddress(kServer, relayed, sessionId, sessionKey);
    }
    size_t countArrivals(uint8_t type) const {
        size_t n = 0;
        for (const Arrival& a : arrivals) n += a.type == type;
        return n;
    }

    lkMessageRelaySessionId sessionId;
    lkMessageRelaySessionKey sessionKey;
    lkSocket socket;
    uint8_t sendBuffer[1200];
    uint8_t dataBuffer[1200];
    uint8_t scratch[1200];
    lkTurnClient* client = nullptr;
    lkMessageRelayPeerTable table;
    std::vector<Arrival> arrivals;
};

// Updates the clients, waiting on their sockets, until done() or ~5 s.
template <class Done>
bool PumpUntil(Side& a, Side& b, Done done) {
    return nettest::StepUntil(
        500,
        [&] {
            a.client->update();
            b.client->update();
        },
        [&] { return std::vector<int>{a.socket.getHandle(), b.socket.getHandle()}; }, done);
}
class RelayPeerTableThroughServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!turntest::TurnServer::isInstalled()) GTEST_SKIP() << "turnserver is not installed";
        turntest::TurnServerOptions options;
        options.serverRelay = true;  // the relay's clients ask for no permissions
        ASSERT_TRUE(server.start(options)) << server.getError();
        const lkAddr address(Inet(server.getHost()), server.getPort());
        a = std::make_unique<Side>(address, options.userName, options.password);
        b = std::make_unique<Side>(address, options.userName, options.password);
        ASSERT_TRUE(a->client->startAllocation());
        ASSERT_TRUE(b->client->startAllocation());
        ASSERT_TRUE(PumpUntil(*a, *b, [&] {
            return a->client->getStatus() == LK_TURN_ALLOCATED && b->client->getStatus() == LK_TURN_ALLOCATED;
        })) << server.readLog();
    }
    void TearDown() override { lkPlatform::resetClock(); }

    // Drives the handshake from a's first send until both sides are connected.
    void connect() {
        EXPECT_LT(a->table.send(b->address(), "x", 1), 0);
        ASSERT_TRUE(PumpUntil(*a, *b, [&] {
            return a->table.getPeerCount() == 1 && b->table.getPeerCount() == 1 &&
                   a->table.getPeer(0).association.getStatus() == lkTurnDTLSAssociation::kStatusConnected &&
                   b->table.getPeer(0).association.getStatus() == lkTurnDTLSAssociation::kStatusConnected;
        }));
    }

    turntest::TurnServer server;
    std::unique_ptr<Side> a, b;
};

TEST_F(RelayPeerTableThroughServer, FirstSendStartsTheHandshakeThenMessagesFlow) {
    const lkMessageRelayAddress toB = b->address();
    const lkMessageRelayAddress toA = a->address();

    // The first send makes one peer and one init; the message itself waits.
    EXPECT_EQ(a->table.send(toB, "hello", 5), -1);
    EXPECT_EQ(a->table.getPeerCount(), 1u);
    EXPECT_EQ(a->table.send(toB, "hello", 5), -2);
    EXPECT_EQ(a->table.getPeerCount(), 1u);

    ASSERT_TRUE(PumpUntil(*a, *b, [&] { return b->countArrivals(lkTurnDTLSHeader::kTypeInit) > 0; }));
    // The responder keeps nothing for an init.
    EXPECT_EQ(b->table.getPeerCount(), 0u);
    ASSERT_TRUE(PumpUntil(*a, *b, [&] { return b->table.getPeerCount() == 1; }));
    EXPECT_EQ(b->countArrivals(lkTurnDTLSHeader::kTypeInit), 1u);
    EXPECT_EQ(b->countArrivals(lkTurnDTLSHeader::kTypeCookieEcho), 1u);
    EXPECT_EQ(a->countArrivals(lkTurnDTLSHeader::kTypeInitAck), 1u);
    // The peer made by the cookie-echo carries the initiator's identity.
    const lkMessageRelayAddress seen = b->table.getPeer(0).address;
    EXPECT_EQ(seen.getServerId(), kServer);
    EXPECT_EQ(seen.getTransportAddress(), toA.getTransportAddress());
    EXPECT_TRUE(seen.getSessionId() == a->sessionId);
    EXPECT_TRUE(seen.getSessionKey() == a->sessionKey);
    for (const Arrival& arrival : b->arrivals) EXPECT_EQ(arrival.result, -2);

    ASSERT_TRUE(PumpUntil(*a, *b, [&] {
        return a->table.getPeer(0).association.getStatus() == lkTurnDTLSAssociation::kStatusConnected;
    }));

    const std::string message = "a message through the relay";
    const int32_t sealed = a->table.send(toB, message.data(), uint32_t(message.size()));
    EXPECT_GT(sealed, int32_t(message.size()));
    ASSERT_TRUE(PumpUntil(*a, *b, [&] { return b->arrivals.back().result > 0; }));
    EXPECT_EQ(b->arrivals.back().type, lkTurnDTLSHeader::kTypeData);
    EXPECT_EQ(std::string(b->arrivals.back().payload.begin(), b->arrivals.back().payload.end()), message);
    EXPECT_EQ(b->arrivals.back().sender.getTransportAddress(), toA.getTransportAddress());
    EXPECT_TRUE(b->arrivals.back().sender.getSessionId() == a->sessionId);

    // And back, from the responder's side.
    EXPECT_GT(b->table.send(toA, "pong", 4), 4);
    ASSERT_TRUE(PumpUntil(*a, *b, [&] { return !a->arrivals.empty() && a->arrivals.back().result > 0; }));
    EXPECT_EQ(a->arrivals.back().payload, (Bytes{'p', 'o', 'n', 'g'}));
    EXPECT_EQ(a->arrivals.back().sender.getTransportAddress(), toB.getTransportAddress());
}

TEST_F(RelayPeerTableThroughServer, OnlyAssociationPacketsOfTheMessageKindAreDelivered) {
    connect();
    const lkAddr fromA = a->address().getTransportAddress();
    uint8_t payload[64];
    const lkMessageRelayAddress untouched(lkMessageRelayServerId("marker"), lkAddr(Inet("192.0.2.9"), 9),
                                          lkMessageRelaySessionId(), lkMessageRelaySessionKey());

    // A first byte below 0x80 is not an association packet, known peer or not.
    const uint8_t notOurs[] = {0x7F, 0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    lkMessageRelayAddress sender = untouched;
    EXPECT_EQ(b->table.receive(fromA, notOurs, sizeof(notOurs), payload, sizeof(payload), sender), -2);
    EXPECT_EQ(b->table.receive(fromA, notOurs, 0, payload, sizeof(payload), sender), -2);
    EXPECT_EQ(sender.getServerId(), untouched.getServerId());

    // A data packet of another kind, sealed by a's association itself.
    uint8_t packet[128];
    const int n = a->table.getPeer(0).association.sendData(reinterpret_cast<const uint8_t*>("other"), 5, 0x11,
                                                           packet, sizeof(packet));
    ASSERT_GT(n, 0);
    sender = untouched;
    EXPECT_EQ(b->table.receive(fromA, packet, uint32_t(n), payload, sizeof(payload), sender), -2);
    EXPECT_EQ(sender.getServerId(), untouched.getServerId());
    EXPECT_EQ(sender.getTransportAddress(), untouched.getTransportAddress());

    // The same sealed with the message kind is delivered.
    const int m = a->table.getPeer(0).association.sendData(reinterpret_cast<const uint8_t*>("mine"), 4,
                                                           lkMessageRelayPeerTable::kMessageKind, packet,
                                                           sizeof(packet));
    ASSERT_GT(m, 0);
    EXPECT_EQ(b->table.receive(fromA, packet, uint32_t(m), payload, sizeof(payload), sender), 4);
    EXPECT_EQ(std::memcmp(payload, "mine", 4), 0);
    EXPECT_EQ(sender.getTransportAddress(), fromA);
}

TEST_F(RelayPeerTableThroughServer, SilentPeerTimesOutAndIsReportedOnce) {
    connect();
    // b stops answering; a hears nothing for more than 40 s.
    lkPlatform::advanceClock(41000000);
    lkArray<lkMessageRelayAddress> closed, timedOut;
    a->table.poll(closed, timedOut);  // the association notices
    a->table.poll(closed, timedOut);  // and the table reports it
    EXPECT_EQ(closed.getSize(), 0u);
    ASSERT_EQ(timedOut.getSize(), 1u);
    EXPECT_EQ(timedOut[0].getTransportAddress(), b->address().getTransportAddress());
    EXPECT_EQ(a->table.getPeerCount(), 0u);
    a->table.poll(closed, timedOut);
    EXPECT_EQ(timedOut.getSize(), 1u);
}

TEST_F(RelayPeerTableThroughServer, LostInitsAreResentByPoll) {
    // Nobody answers at this relayed address: only inits go out.
    const lkMessageRelayAddress nowhere(kServer, lkAddr(Inet("127.0.0.1"), 9), b->sessionId, b->sessionKey);
    EXPECT_LT(a->table.send(nowhere, "x", 1), 0);
    lkArray<lkMessageRelayAddress> closed, timedOut;
    for (int i = 0; i < 20 && a->table.getPeerCount() == 1; ++i) {
        lkPlatform::advanceClock(2100000);
        a->table.poll(closed, timedOut);
    }
    // Six inits, then the association gives up and the next poll removes it.
    EXPECT_EQ(a->table.getPeerCount(), 0u);
    ASSERT_EQ(closed.getSize(), 1u);
    EXPECT_EQ(closed[0].getTransportAddress(), nowhere.getTransportAddress());
}

// Bookkeeping that needs a client but no traffic: an idle client that was
// never started.
struct IdleTable {
    IdleTable()
        : client(&socket, lkAddr(Inet("127.0.0.1"), 9), false, "u", "p", "", nullptr, sendBuffer, sizeof(sendBuffer),
                 dataBuffer, sizeof(dataBuffer)),
          id(NewSessionId()),
          key(NewSessionKey()),
          table(id, key, &client, kServer, scratch, sizeof(scratch)) {}
    lkMessageRelayAddress peerAt(uint16_t port) const {
        lkMessageRelaySessionId peerId;
        peerId.generate();
        return lkMessageRelayAddress(kServer, lkAddr(Inet("198.51.100.1"), port), peerId, lkMessageRelaySessionKey());
    }
    // An association that has started a handshake (status connecting).
    lkTurnDTLSAssociation connecting(const lkMessageRelayAddress& peer) {
        lkTurnDTLSAssociation association(peer.getTransportAddress(), id, key);
        uint8_t out[512];
        lkMessageRelaySessionKey peerKey;
        peerKey.generate();
        EXPECT_GT(association.connect(out, sizeof(out), peer.getSessionId(), peerKey), 0);
        return association;
    }

    lkSocket socket;
    uint8_t sendBuffer[1200];
    uint8_t dataBuffer[1200];
    uint8_t scratch[1200];
    lkTurnClient client;
    lkMessageRelaySessionId id;
    lkMessageRelaySessionKey key;
    lkMessageRelayPeerTable table;
};

// Every test that moves the SDK clock puts it back when it ends.
class RelayPeerTable : public ::testing::Test {
protected:
    void TearDown() override { lkPlatform::resetClock(); }
};

TEST_F(RelayPeerTable, PollReportsClosedPeersAndTheLastTakesTheirPlace) {
    IdleTable t;
    const auto pa = t.peerAt(1), pb = t.peerAt(2), pc = t.peerAt(3);
    // A never started: closed. B and C are connecting.
    t.table.addPeer(lkTurnDTLSAssociation(pa.getTransportAddress(), t.id, t.key), pa);
    t.table.addPeer(t.connecting(pb), pb);
    t.table.addPeer(t.connecting(pc), pc);
    ASSERT_EQ(t.table.getPeerCount(), 3u);

    lkArray<lkMessageRelayAddress> closed, timedOut;
    t.table.poll(closed, timedOut);
    ASSERT_EQ(closed.getSize(), 1u);
    EXPECT_EQ(closed[0].getTransportAddress(), pa.getTransportAddress());
    EXPECT_EQ(timedOut.getSize(), 0u);
    ASSERT_EQ(t.table.getPeerCount(), 2u);
    EXPECT_EQ(t.table.getPeer(0).address.getTransportAddress(), pc.getTransportAddress());
    EXPECT_EQ(t.table.getPeer(1).address.getTransportAddress(), pb.getTransportAddress());
}

TEST_F(RelayPeerTable, RemovalAndClearing) {
    IdleTable t;
    for (uint16_t port = 1; port <= 5; ++port) t.table.addPeer(t.connecting(t.peerAt(port)), t.peerAt(port));
    t.table.removePeer(7);  // past the end: nothing
    EXPECT_EQ(t.table.getPeerCount(), 5u);
    t.table.removePeer(1);
    ASSERT_EQ(t.table.getPeerCount(), 4u);
    EXPECT_EQ(t.table.getPeer(1).address.getTransportAddress().getPort(), 5);
    EXPECT_NE(t.table.findPeer(lkAddr(Inet("198.51.100.1"), 3)), nullptr);
    EXPECT_EQ(t.table.findPeer(lkAddr(Inet("198.51.100.1"), 2)), nullptr);
    t.table.clear();
    EXPECT_EQ(t.table.getPeerCount(), 0u);
    lkArray<lkMessageRelayAddress> closed, timedOut;
    t.table.poll(closed, timedOut);
    EXPECT_EQ(closed.getSize() + timedOut.getSize(), 0u);
}

TEST_F(RelayPeerTable, WithoutClientNothingIsDone) {
    IdleTable t;
    t.table.setTurnClient(nullptr);
    const auto peer = t.peerAt(1);
    EXPECT_EQ(t.table.send(peer, "x", 1), -2);
    EXPECT_EQ(t.table.getPeerCount(), 0u);
    const uint8_t init[] = {0x81, 0xE2, 0, 0, 0, 0, 0, 0, 0, 0};
    lkMessageRelayAddress sender;
    uint8_t payload[16];
    EXPECT_EQ(t.table.receive(peer.getTransportAddress(), init, sizeof(init), payload, sizeof(payload), sender), -2);
    t.table.addPeer(lkTurnDTLSAssociation(peer.getTransportAddress(), t.id, t.key), peer);
    lkArray<lkMessageRelayAddress> closed, timedOut;
    t.table.poll(closed, timedOut);
    EXPECT_EQ(closed.getSize(), 0u) << "no poll without a client";
    EXPECT_EQ(t.table.getPeerCount(), 1u);
}

TEST_F(RelayPeerTable, SendToAConnectingPeerWaits) {
    IdleTable t;
    const auto peer = t.peerAt(1);
    t.table.addPeer(t.connecting(peer), peer);
    EXPECT_EQ(t.table.send(peer, "x", 1), -2);
    EXPECT_EQ(t.table.getPeerCount(), 1u);
    // An idle client refuses the init of a new peer: -1, the peer stays.
    EXPECT_EQ(t.table.send(t.peerAt(2), "x", 1), -1);
    EXPECT_EQ(t.table.getPeerCount(), 2u);
}

}  // namespace
