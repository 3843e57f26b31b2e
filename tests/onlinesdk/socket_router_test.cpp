// The socket router between real UDP sockets on 127.0.0.1: reaching a peer
// through NAT traversal and the secure handshake, datagrams each way,
// dispatch by first byte, the stateless answer to unknown senders, address
// status, unreachable reports, key removal, time-outs and the lifecycle.
#include "online/sdk/foundation/lk_ecc.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_nat_trav_messages.h"
#include "online/sdk/net/lk_packet_interceptor.h"
#include "online/sdk/net/lk_qos_packets.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/secure/lk_dtls_association.h"
#include "online/sdk/net/secure/lk_dtls_packets.h"
#include "online/sdk/platform/lk_platform.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/socket_router_util.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

// Lets the tests put interceptors of their own behind the router's.
struct lkSocketRouterTestAccess {
    // The new interceptor goes to the tail of the list, so it is asked after the two that init
    // puts in. The first one a test adds therefore gets index 2. The list holds a plain pointer
    // and the test keeps the object.
    static void addInterceptor(lkSocketRouter& router, lkPacketInterceptor* interceptor) {
        router.m_interceptors.append(interceptor);
    }
    // Counts the router's own interceptors too: 2 after init, 0 after quit.
    static uint32_t interceptorCount(const lkSocketRouter& router) { return router.m_interceptors.getSize(); }
    // Takes the index as given, so a caller checks interceptorCount first, as the probe test does
    // with a fatal assertion.
    static lkPacketInterceptor* interceptorAt(const lkSocketRouter& router, uint32_t i) {
        return router.m_interceptors[i];
    }
};

namespace {

using namespace routertest;
using nettest::LoopbackUdp;

// Records what it is offered; takes it when told to.
struct RecordingInterceptor : lkPacketInterceptor {
    explicit RecordingInterceptor(bool take) : take(take) {}
    // Notes the packet before answering, so declined packets show up in seen as well. The bytes
    // are copied, because the pointer is the router's and the tests look at them after the receive
    // call has returned. Returning true ends the walk down the list; false lets the next
    // interceptor have the packet.
    bool acceptPacket(lkSocket*, const lkAddr& source, const uint8_t* bytes, uint32_t length,
                      uint8_t firstByte) override {
        EXPECT_EQ(firstByte, bytes[0]);
        seen.push_back(Bytes(bytes, bytes + length));
        sources.push_back(source);
        return take;
    }
    // Not const: a test flips it between sends to turn a taker into a decliner.
    bool take;
    // Grows in step with sources: the same index in both names the same packet.
    std::vector<Bytes> seen;
    std::vector<lkAddr> sources;
};

// Sends from a plain socket, so a test can put arbitrary bytes in front of a router and the router
// sees that socket's address as the source. The assertion is fatal to this helper alone: on a
// failed send it returns, the test is marked as failed, and its body runs on.
void SendRaw(LoopbackUdp& from, const Peer& to, const Bytes& bytes) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(to.port);
    ASSERT_EQ(sendto(from.handle(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&in), sizeof(in)),
              ssize_t(bytes.size()));
}

// Gives a handshake packet as the bytes that go on the wire. Writing starts at offset 0, and end
// comes back as the offset behind the last byte, so it is also the length. The check is an EXPECT
// because gtest's fatal assertions need a function that returns void.
template <class Packet>
Bytes Serialized(const Packet& packet) {
    uint8_t buffer[lkDTLSAssociation::kPacketBufferSize];
    uint32_t end = 0;
    EXPECT_TRUE(packet.serialize(buffer, sizeof(buffer), 0, &end));
    return Bytes(buffer, buffer + end);
}

// A UDP port nothing listens on.
uint16_t ClosedPort() {
    // The socket goes out of scope at the return, and its hold on the port with it. Nothing
    // reserves the number afterwards, so a caller that needs it to differ from another socket's
    // port must have that socket bound already.
    LoopbackUdp gone;
    return gone.port();
}

// Hands sendTo's result on untouched, so that tests can tell kFailed, kEndpointGone and a refusal
// by the association from a positive result.
int32_t SendSome(Peer& peer, const HandleRef& handle, const std::string& text) {
    const Bytes payload = Payload(text);
    return peer.router.sendTo(handle, payload.data(), uint32_t(payload.size()));
}

// Shared by the tests that may move the platform clock with nettest::Advance.
class SocketRouter : public ::testing::Test {
protected:
    // Puts the clock back so that the seconds one test skipped do not count against the time-outs
    // of the next. It runs after the test body, when the peers local to that body are already
    // gone.
    void TearDown() override { lkPlatform::resetClock(); }
};

// Follows one association through its whole life: connect starts the traversal, pumping carries
// the handshake, data passes each way, and disconnect ends it. Only a connects; b is the responder
// and learns of a from the handshake itself.
TEST_F(SocketRouter, ReachesAPeerAndCarriesADatagramEachWayUntilDisconnected) {
    Peer a, b;
    const lkSecurityId id = Id(1);
    const lkSecurityKey key = Key(1);
    // Both ends need the key under the same id before the handshake. A responder without it
    // answers the echoed cookie with an error, as a later test shows.
    a.router.getSecurityKeyMap()->registerKey(id, key);
    b.router.getSecurityKeyMap()->registerKey(id, key);
    HandleRef toB = a.handleFor(b, id);

    ASSERT_TRUE(a.router.connect(toB));
    EXPECT_EQ(a.router.getConnectionStatus(toB), LK_ADDR_STATUS_CONNECTING) << "the traversal is under way";
    EXPECT_EQ(a.router.getPendingConnectCount(), 1u);
    // The refusal is kFailed here and kEndpointGone after the disconnect below, so a caller can
    // tell a peer that is not reached yet from one that is closed.
    EXPECT_EQ(SendSome(a, toB, "early"), lkSocketRouter::kFailed) << "no association yet";

    // Both peers have to be pumped, since a gets no further than b's answers to its probe and its
    // handshake packets let it.
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.router.getConnectionStatus(toB) == LK_ADDR_STATUS_CONNECTED; }));
    EXPECT_EQ(toB->getStatus(), LK_ADDR_RESOLVED);
    EXPECT_EQ(toB->getRealAddr(), b.address());
    EXPECT_EQ(a.router.getPendingConnectCount(), 0u);
    EXPECT_EQ(a.router.getAssociationCount(), 1u);
    // The responder filed one association under the initiator's endpoint
    // and listed its handle.
    ASSERT_EQ(b.router.getAssociationCount(), 1u);
    ASSERT_EQ(b.router.getAddrHandles()->getHandles().getSize(), 1u);
    // Nobody asked b for this handle; the handshake made it. The reference is kept because the
    // datagrams below must come with this very object, not with an equal copy.
    const HandleRef toA = b.router.getAddrHandles()->getHandles()[0];
    EXPECT_EQ(toA->getRealAddr(), a.address());
    // The endpoint is a's own address set together with the id. The set reaches b inside the
    // echoed cookie, which the hand-made handshake further down builds with the initiator's set.
    EXPECT_EQ(toA->getEndpoint(), lkEndpoint(a.self, id));
    EXPECT_EQ(b.router.getConnectionStatus(toA), LK_ADDR_STATUS_CONNECTED);

    const Bytes hello = Payload("hello", "+tail");
    ASSERT_EQ(a.router.sendTo(toB, hello.data(), uint32_t(hello.size())) > 0, true);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return !b.inbox.empty(); }));
    ASSERT_EQ(b.inbox.size(), 1u);
    EXPECT_EQ(b.inbox[0].bytes, hello);
    EXPECT_EQ(b.inbox[0].handle.get(), toA.get()) << "the sender's handle comes with the datagram";

    // A packet's worth: many cipher blocks and a long tail.
    const Bytes world = Payload(std::string(700, 'w') + "orld", std::string(500, 't'));
    ASSERT_GT(b.router.sendTo(toA, world.data(), uint32_t(world.size())), 0);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return !a.inbox.empty(); }));
    ASSERT_EQ(a.inbox.size(), 1u);
    EXPECT_EQ(a.inbox[0].bytes, world);
    EXPECT_EQ(a.inbox[0].handle.get(), toB.get());

    EXPECT_FALSE(a.router.getAddrHandles()->getHandles().isEmpty());
    // Works at once, without a pump: the association and the list entry are gone when the call
    // returns. The handle object outlives them through the reference held here, and its closed
    // status is what the calls below go by.
    EXPECT_TRUE(a.router.disconnect(toB));
    EXPECT_EQ(toB->getStatus(), LK_ADDR_CLOSED);
    EXPECT_EQ(a.router.getAssociationCount(), 0u);
    EXPECT_TRUE(a.router.getAddrHandles()->getHandles().isEmpty());
    EXPECT_EQ(a.router.getConnectionStatus(toB), LK_ADDR_STATUS_CLOSED);
    EXPECT_EQ(SendSome(a, toB, "late"), lkSocketRouter::kEndpointGone) << "the peer is gone for good";
    EXPECT_FALSE(a.router.disconnect(toB)) << "no longer listed";
}

// Here each side is an initiator and also receives the other's handshake. If the incoming one were
// filed beside the outgoing one, the counts below would be 2.
TEST_F(SocketRouter, TwoPeersThatReachForEachOtherAtOnceEndWithOneAssociationEach) {
    Peer a, b;
    const lkSecurityId id = Id(20);
    a.router.getSecurityKeyMap()->registerKey(id, Key(20));
    b.router.getSecurityKeyMap()->registerKey(id, Key(20));
    const HandleRef toB = a.handleFor(b, id);
    const HandleRef toA = b.handleFor(a, id);
    ASSERT_TRUE(a.router.connect(toB));
    ASSERT_TRUE(b.router.connect(toA));
    // Waits for both statuses, because one side can be connected while the other still lacks the
    // last handshake packet.
    ASSERT_TRUE(PumpUntil(a, b, [&] {
        return a.router.getConnectionStatus(toB) == LK_ADDR_STATUS_CONNECTED &&
               b.router.getConnectionStatus(toA) == LK_ADDR_STATUS_CONNECTED;
    }));
    EXPECT_EQ(a.router.getAssociationCount(), 1u);
    EXPECT_EQ(b.router.getAssociationCount(), 1u);
    ASSERT_GT(SendSome(a, toB, "crossed"), 0);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return !b.inbox.empty(); }));
    EXPECT_EQ(b.inbox[0].bytes, Payload("crossed"));
}

TEST_F(SocketRouter, AReceiveCallDrainsWhatNobodyTakesAndReturnsThePeersDatagram) {
    Peer a, b;
    const HandleRef toB = Connect(a, b, Id(2));
    // Starts from an empty inbox, so that nothing left from connecting can be mistaken for the
    // datagrams of this test.
    b.inbox.clear();
    LoopbackUdp stranger;

    // Data from an address without an association is dropped.
    SendRaw(stranger, b, Bytes(40, 6));
    EXPECT_TRUE(b.receiveAll().empty());
    EXPECT_EQ(b.last, lkSocketRouter::kNothing);
    EXPECT_EQ(b.router.getAssociationCount(), 1u);

    // One call goes past the stranger's data and a dropped handshake to the
    // peer's datagram behind them.
    SendRaw(stranger, b, Bytes(40, 6));
    // The braces make this three bytes, 2, 0 and 0, whereas Bytes(40, 6) is forty bytes of value
    // 6. Both first bytes lie in the range 1 to 6, so neither datagram is offered to the
    // interceptors.
    SendRaw(stranger, b, Bytes{2, 0, 0});
    ASSERT_GT(SendSome(a, toB, "behind"), 0);
    // Returns as soon as something is readable, which may be the stranger's data. The peer's
    // datagram was sent last and so queues behind the other two.
    ASSERT_TRUE(nettest::WaitFor(b.socket.getHandle(), POLLIN));
    HandleRef from;
    uint8_t buffer[2048];
    // A single receiveFrom instead of receiveAll, since the point is that one call loops past both
    // dropped datagrams. If it returned after the first of them, n would not be positive and the
    // comparison below would fail.
    const int32_t n = b.router.receiveFrom(from, buffer, sizeof(buffer));
    // The guard turns a negative result into an empty range; without it the end would lie before
    // the start of the buffer.
    EXPECT_EQ(Bytes(buffer, buffer + (n > 0 ? n : 0)), Payload("behind"));
    ASSERT_TRUE(from);
    EXPECT_EQ(from->getRealAddr(), a.address());
    // The queue is empty now, so the dropped datagrams were read and not left for a later call.
    EXPECT_EQ(b.router.receiveFrom(from, buffer, sizeof(buffer)), lkSocketRouter::kNothing);
}

TEST_F(SocketRouter, AnUnknownPeersHandshakeLeavesNoStateUntilItsCookieComesBack) {
    Peer b;
    const lkSecurityId id = Id(3);
    b.router.getSecurityKeyMap()->registerKey(id, Key(3));
    // The initiator is a bare socket with packets built by hand, which lets the test stop between
    // two handshake messages and look at b.
    LoopbackUdp initiator;
    const SetRef initiatorSet = SetOn(initiator.port());
    lkECCKey initiatorKey;
    ASSERT_TRUE(initiatorKey.generate());

    const uint16_t tag = 0x5a5a;
    SendRaw(initiator, b, Serialized(lkDTLSInit(tag, id)));
    // The same Init again: as nothing was remembered of the first, the second is answered in the
    // same way, which makes the two answers counted below.
    SendRaw(initiator, b, Serialized(lkDTLSInit(tag, id)));
    EXPECT_TRUE(b.receiveAll().empty());
    EXPECT_EQ(b.last, lkSocketRouter::kNothing);
    EXPECT_EQ(b.router.getAssociationCount(), 0u) << "the answer keeps no state";
    EXPECT_TRUE(b.router.getAddrHandles()->getHandles().isEmpty());

    const std::vector<Bytes> answers = initiator.drain(1000);
    ASSERT_EQ(answers.size(), 2u) << "each Init gets its cookie";
    lkDTLSInitAck cookie;
    uint32_t end = 0;
    ASSERT_TRUE(cookie.deserialize(answers[0].data(), uint32_t(answers[0].size()), 0, &end));
    EXPECT_EQ(cookie.getType(), LK_DTLS_INIT_ACK);
    // The answer repeats the initiator's own tag, 0x5a5a, as its verification tag. It also brings
    // an init tag, which the echo below must pass as its first argument.
    EXPECT_EQ(cookie.getVtag(), tag);
    EXPECT_EQ(cookie.getSecId(), id);

    // The cookie echoed: the router now keeps an association for the
    // initiator's endpoint, with a listed handle resolved to its address.
    SendRaw(initiator, b, Serialized(lkDTLSCookieEcho(cookie.getInitTag(), cookie, initiatorSet, initiatorKey)));
    EXPECT_TRUE(b.receiveAll().empty()) << "a handshake carries no application data";
    ASSERT_EQ(b.router.getAssociationCount(), 1u);
    ASSERT_EQ(b.router.getAddrHandles()->getHandles().getSize(), 1u);
    const HandleRef handle = b.router.getAddrHandles()->getHandles()[0];
    EXPECT_EQ(handle->getRealAddr(), initiator.address());
    EXPECT_EQ(handle->getEndpoint(), lkEndpoint(initiatorSet, id));
    // The responder counts as connected once it has taken the echo; the initiator sends nothing
    // more in this test.
    EXPECT_EQ(b.router.getConnectionStatus(handle), LK_ADDR_STATUS_CONNECTED);
    const std::vector<Bytes> acks = initiator.drain(1000);
    // At least one acknowledgement must come. The number is left open, but nothing other than
    // acknowledgements may be among the packets.
    ASSERT_FALSE(acks.empty());
    for (const Bytes& ack : acks) EXPECT_EQ(ack[0], LK_DTLS_COOKIE_ACK);
}

// The counterpart of the test before: b gets the same two messages but has no key registered for
// the id.
TEST_F(SocketRouter, ACookieForASessionWithoutAKeyIsRefusedAndKeepsNothing) {
    Peer b;
    const lkSecurityId id = Id(4);
    LoopbackUdp initiator;
    lkECCKey initiatorKey;
    ASSERT_TRUE(initiatorKey.generate());

    SendRaw(initiator, b, Serialized(lkDTLSInit(0x1234, id)));
    b.receiveAll();
    const std::vector<Bytes> answers = initiator.drain(1000);
    // The Init is answered although the key is absent. The lack of it shows when the cookie comes
    // back.
    ASSERT_EQ(answers.size(), 1u);
    lkDTLSInitAck cookie;
    uint32_t end = 0;
    ASSERT_TRUE(cookie.deserialize(answers[0].data(), uint32_t(answers[0].size()), 0, &end));

    SendRaw(initiator, b,
            Serialized(lkDTLSCookieEcho(cookie.getInitTag(), cookie, SetOn(initiator.port()), initiatorKey)));
    b.receiveAll();
    EXPECT_EQ(b.router.getAssociationCount(), 0u);
    const std::vector<Bytes> refusal = initiator.drain(1000);
    // The initiator is told by one error packet instead of being left to time out.
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_EQ(refusal[0][0], LK_DTLS_ERROR);
}

TEST_F(SocketRouter, BytesOutsideTheAssociationsRangeGoToTheInterceptorsInOrder) {
    Peer b;
    RecordingInterceptor first(false), second(true), third(true);
    // The list now reads traversal client, probe, first, second, third, and packets are offered in
    // that order.
    lkSocketRouterTestAccess::addInterceptor(b.router, &first);
    lkSocketRouterTestAccess::addInterceptor(b.router, &second);
    lkSocketRouterTestAccess::addInterceptor(b.router, &third);
    LoopbackUdp sender;

    // First bytes 1 to 6 belong to the associations, readable or not.
    for (uint8_t type = 1; type <= 6; ++type) SendRaw(sender, b, Bytes{type, 0, 0});
    // A readable NAT traversal packet is the traversal client's.
    uint8_t keepalive[lkNATTravPacket::kSize];
    uint32_t end = 0;
    // This serialize takes end by reference, where the handshake packets take a pointer, so the
    // Serialized helper does not fit here.
    ASSERT_TRUE(lkNATTravPacket(LK_NAT_TRAV_KEEPALIVE, 0, lkAddr(), lkAddr()).serialize(keepalive, sizeof(keepalive), 0, end));
    SendRaw(sender, b, Bytes(keepalive, keepalive + end));
    // Too short for the traversal client: it goes on down the list.
    SendRaw(sender, b, Bytes{13, 2, 0});
    SendRaw(sender, b, Bytes{20, 1, 2, 3});
    // A datagram of a single byte is still offered by its first byte. Together with 255 below it
    // covers both ends of the byte's range.
    SendRaw(sender, b, Bytes{0});
    SendRaw(sender, b, Bytes{255, 9});

    EXPECT_TRUE(b.receiveAll().empty());
    EXPECT_EQ(b.last, lkSocketRouter::kNothing);
    // Eleven datagrams were sent: six of the associations' types, one keepalive and these four.
    // The missing seven show that the associations and the traversal client got theirs before the
    // recorders were asked.
    const std::vector<Bytes> expected{{13, 2, 0}, {20, 1, 2, 3}, {0}, {255, 9}};
    EXPECT_EQ(first.seen, expected);
    EXPECT_EQ(second.seen, expected) << "the first declined each";
    EXPECT_TRUE(third.seen.empty()) << "the second took each";
    ASSERT_FALSE(first.sources.empty());
    EXPECT_EQ(first.sources[0], sender.address());

    // Nobody takes it: dropped, and the call goes on.
    second.take = false;
    // The first already declines, so with these two changed the next packet runs off the end of
    // the list. The third recorder's count then goes from 0 to 1.
    third.take = false;
    SendRaw(sender, b, Bytes{42});
    EXPECT_TRUE(b.receiveAll().empty());
    EXPECT_EQ(third.seen.size(), 1u);
}

TEST_F(SocketRouter, TheTraversalClientAnswersAProbeForTheOwnSet) {
    Peer b;
    LoopbackUdp prober;
    uint8_t probe[lkNATTravPacket::kSize];
    uint32_t end = 0;
    // The hash is that of b's own address set, which makes the probe one for b to answer. No
    // connect is needed on b's side, and the prober is a stranger to it.
    ASSERT_TRUE(lkNATTravPacket(LK_NAT_TRAV_PROBE, b.self->getHash(), prober.address(), b.address())
                    .serialize(probe, sizeof(probe), 0, end));
    SendRaw(prober, b, Bytes(probe, probe + end));
    EXPECT_TRUE(b.receiveAll().empty());
    const std::vector<Bytes> echoes = prober.drain(1000);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0][0], LK_NAT_TRAV_REPLY);
    EXPECT_EQ(echoes[0].size(), size_t(lkNATTravPacket::kSize));
}

TEST_F(SocketRouter, ConnectingTwiceRestartsTheTraversal) {
    Peer a;
    LoopbackUdp silent;  // never answers
    const SetRef target = SetOn(silent.port());
    HandleRef first, other;
    // Two handles for one address set, told apart by their security ids. A traversal belongs to
    // the address set, so both will wait on the same one.
    a.router.getAddrHandles()->getAddrHandle(target, Id(5), first);
    a.router.getAddrHandles()->getAddrHandle(target, Id(6), other);

    ASSERT_TRUE(a.router.connect(first));
    ASSERT_TRUE(a.router.connect(other)) << "a second listener of the same traversal";
    // Counts waiting handles, not traversals: 2 here for a single traversal.
    EXPECT_EQ(a.router.getPendingConnectCount(), 2u);
    EXPECT_EQ(a.router.getConnectionStatus(first), LK_ADDR_STATUS_CONNECTING);

    // The second connect of one handle cancels the traversal: every handle
    // waiting on it fails; then a new one starts.
    EXPECT_TRUE(a.router.connect(first));
    EXPECT_EQ(first->getStatus(), LK_ADDR_UNREACHABLE);
    EXPECT_EQ(other->getStatus(), LK_ADDR_UNREACHABLE);
    // The count went from 2 to 0 when the cancelled traversal failed both handles, then to 1 for
    // the new request. The other handle is not taken along; it would need a connect of its own.
    EXPECT_EQ(a.router.getPendingConnectCount(), 1u);
    EXPECT_TRUE(a.router.getNATTravClient()->isTraversing(target));
    // A new traversal runs, yet the handle still carries the unreachable status from the cancelled
    // one. The connection status follows the handle's status first, so it reads closed and not
    // connecting.
    EXPECT_EQ(a.router.getConnectionStatus(first), LK_ADDR_STATUS_CLOSED);

    // Already reached: nothing to start.
    HandleRef reached;
    a.router.getAddrHandles()->getAddrHandle(SetOn(ClosedPort()), Id(7), reached);
    // Setting the real address also makes the handle resolved, which is the state connect declines
    // to start from.
    reached->setRealAddr(silent.address());
    EXPECT_FALSE(a.router.connect(reached));
    EXPECT_FALSE(a.router.connect(HandleRef()));
}

TEST_F(SocketRouter, ATraversalThatGivesUpFailsTheHandle) {
    Peer a;
    LoopbackUdp silent;
    HandleRef handle;
    a.router.getAddrHandles()->getAddrHandle(SetOn(silent.port()), Id(8), handle);
    ASSERT_TRUE(a.router.connect(handle));
    // Without servers the client gives up after its direct sweeps.
    for (int i = 0; i < 20 && a.router.getPendingConnectCount() > 0; ++i) {
        // Moves the clock a second per pump instead of sleeping. The loop is capped at 20 rounds,
        // so a client that never gave up would fail the check below and not hang the test.
        nettest::Advance(1.0);
        a.router.pump();
    }
    EXPECT_EQ(a.router.getPendingConnectCount(), 0u);
    EXPECT_EQ(handle->getStatus(), LK_ADDR_UNREACHABLE);
    EXPECT_EQ(a.router.getConnectionStatus(handle), LK_ADDR_STATUS_CLOSED);
    // An unreachable handle gets the same answer from sendTo as a closed one.
    EXPECT_EQ(SendSome(a, handle, "x"), lkSocketRouter::kEndpointGone);
    EXPECT_EQ(a.router.getAssociationCount(), 0u);
}

TEST_F(SocketRouter, AddressStatusFollowsTheHandle) {
    Peer a;
    // No handle reads as closed, not as none.
    EXPECT_EQ(a.router.getConnectionStatus(HandleRef()), LK_ADDR_STATUS_CLOSED);
    struct Case {
        uint32_t handleStatus;
        uint32_t expected;
    };
    // The named handle statuses read as closed here because there is neither a traversal nor an
    // association behind them. The bare numbers 0, 5 and 0xffffffff read as none.
    const Case cases[] = {
        {0, LK_ADDR_STATUS_NONE},
        {LK_ADDR_NOT_RESOLVED, LK_ADDR_STATUS_CLOSED},  // nothing traversing
        {LK_ADDR_UNREACHABLE, LK_ADDR_STATUS_CLOSED},
        {LK_ADDR_RESOLVED, LK_ADDR_STATUS_CLOSED},  // no association
        {LK_ADDR_CLOSED, LK_ADDR_STATUS_CLOSED},
        {5, LK_ADDR_STATUS_NONE},
        {0xffffffffu, LK_ADDR_STATUS_NONE},
    };
    for (const Case& c : cases) {
        // Made directly and not through the router's handle list, so the status comes from the
        // handle alone and no earlier case can affect it.
        HandleRef handle(new lkAddrHandle(SetOn(ClosedPort()), Id(9)));
        handle->setStatus(c.handleStatus);
        EXPECT_EQ(a.router.getConnectionStatus(handle), c.expected) << "handle status " << c.handleStatus;
    }
}

TEST_F(SocketRouter, ADatagramDuringTheHandshakeGoesToTheAssociation) {
    Peer a, b;
    const lkSecurityId id = Id(10);
    a.router.getSecurityKeyMap()->registerKey(id, Key(10));
    b.router.getSecurityKeyMap()->registerKey(id, Key(10));
    const HandleRef toB = a.handleFor(b, id);
    ASSERT_TRUE(a.router.connect(toB));
    // b echoes the probe; a's traversal completes and its association sends
    // its Init, which b has not read yet.
    ASSERT_TRUE(nettest::WaitFor(b.socket.getHandle(), POLLIN));
    // One receive at a time in place of PumpUntil, which would run the handshake to its end. The
    // test has to stop where a holds an association that is not yet established.
    b.receiveAll();
    ASSERT_TRUE(nettest::WaitFor(a.socket.getHandle(), POLLIN));
    a.receiveAll();
    ASSERT_EQ(a.router.getAssociationCount(), 1u);
    // Connecting covers both phases: the traversal is over and the association exists, but the
    // handshake still waits for b.
    EXPECT_EQ(a.router.getConnectionStatus(toB), LK_ADDR_STATUS_CONNECTING);
    EXPECT_EQ(SendSome(a, toB, "too soon"), -1) << "the association's own refusal";
}

// Undeliverable datagrams come back as reports on the socket once it queues
// its errors. n datagrams to a closed port, counted as the kernel took them.
void Refuse(Peer& peer, const lkAddr& closed, int n) {
    // On Linux a UDP socket that is not connected does not report ICMP port-unreachable errors
    // unless IP_RECVERR is set. Without it the receive calls under test would see no reports.
    const int on = 1;
    ASSERT_EQ(setsockopt(peer.socket.getHandle(), IPPROTO_IP, IP_RECVERR, &on, sizeof(on)), 0);
    int sent = 0;
    // A send that meets a pending report fails and sends nothing.
    for (int tries = 0; sent < n && tries < 10 * n + 10; ++tries)
        if (peer.socket.sendTo(closed, "x", 1) == 1) ++sent;
    // Counts only the sends the kernel accepted, since a failed one causes no report. The loop
    // above is bounded: for 11 reports it tries at most 120 times.
    ASSERT_EQ(sent, n);
}

TEST_F(SocketRouter, UnreachableReportsAreSkippedUpToTheLimit) {
    struct Case {
        uint32_t limit;
        int reports;
        int32_t expected;
    };
    // The limit is the number of reports one call skips, so the call ends on the report after it.
    // With limit 10, ten reports leave nothing to return and eleven give kUnreachable; with limit
    // 0 the first report already does.
    const Case cases[] = {
        {10, 10, lkSocketRouter::kNothing},  // all ten skipped
        {10, 11, lkSocketRouter::kUnreachable},  // the eleventh ends the call
        {0, 1, lkSocketRouter::kUnreachable},
        {2, 2, lkSocketRouter::kNothing},
    };
    for (const Case& c : cases) {
        lkSocketRouterConfig settings;
        settings.unreachableErrorLimit = c.limit;
        // A new peer per case, so that no report waiting on an earlier socket is counted in a
        // later case.
        Peer a(settings);
        const lkAddr closed(nettest::Loopback(), ClosedPort());
        HandleRef resolved;
        a.router.getAddrHandles()->getAddrHandle(SetOn(closed.getPort()), Id(11), resolved);
        // Gives the router a handle that sits at the refused address. The status check below would
        // notice if a report touched it.
        resolved->setRealAddr(closed);
        Refuse(a, closed, c.reports);
        HandleRef from;
        uint8_t buffer[256];
        EXPECT_EQ(a.router.receiveFrom(from, buffer, sizeof(buffer)), c.expected) << c.limit << "/" << c.reports;
        // The limit ends a call but leaves nothing behind in these cases: the report that went
        // over it was read as well.
        EXPECT_EQ(a.router.receiveFrom(from, buffer, sizeof(buffer)), lkSocketRouter::kNothing) << "all were read";
        EXPECT_EQ(resolved->getStatus(), LK_ADDR_RESOLVED) << "ignored by default";
    }
}

TEST_F(SocketRouter, WhenNotIgnoredAnUnreachableReportClosesTheHandlesOfThatAddress) {
    lkSocketRouterConfig settings;
    settings.ignoreUnreachable = 0;
    // With limit 0 the first report ends the call, so a single refused datagram is enough to see
    // the result.
    settings.unreachableErrorLimit = 0;
    Peer a(settings);
    // Stays bound for the whole test and is created before ClosedPort is called, so the closed
    // port cannot be the same as this one.
    LoopbackUdp alive;
    const lkAddr closed(nettest::Loopback(), ClosedPort());
    // The first two share the real address but have different ids, 12 and 13; the third has id 12
    // at another address. This shows that a report is matched by address and not by id.
    HandleRef refused, samePortElsewhere, otherPort;
    a.router.getAddrHandles()->getAddrHandle(SetOn(closed.getPort()), Id(12), refused);
    a.router.getAddrHandles()->getAddrHandle(SetOn(closed.getPort()), Id(13), samePortElsewhere);
    a.router.getAddrHandles()->getAddrHandle(SetOn(alive.port()), Id(12), otherPort);
    refused->setRealAddr(closed);
    samePortElsewhere->setRealAddr(closed);
    otherPort->setRealAddr(alive.address());

    Refuse(a, closed, 1);
    HandleRef from;
    uint8_t buffer[256];
    EXPECT_EQ(a.router.receiveFrom(from, buffer, sizeof(buffer)), lkSocketRouter::kUnreachable);
    EXPECT_EQ(refused->getStatus(), LK_ADDR_CLOSED);
    EXPECT_EQ(samePortElsewhere->getStatus(), LK_ADDR_CLOSED);
    EXPECT_EQ(otherPort->getStatus(), LK_ADDR_RESOLVED);
    EXPECT_EQ(a.router.getAddrHandles()->getHandles().getSize(), 3u) << "closed, not removed";
}

TEST_F(SocketRouter, RemovingASessionKeyTearsDownItsAssociationsButShutdownDoesNot) {
    Peer a, b;
    const lkSecurityId id = Id(14);
    const HandleRef toB = Connect(a, b, id);
    ASSERT_EQ(b.router.getAssociationCount(), 1u);
    // Held here because the key's removal takes the handle off b's list, and its status is still
    // read afterwards.
    const HandleRef toA = b.router.getAddrHandles()->getHandles()[0];

    b.router.getSecurityKeyMap()->unregisterKey(Id(99));
    EXPECT_EQ(b.router.getAssociationCount(), 1u) << "another session's id";
    // The router listens to its key map, so the tear-down happens inside this call. Nothing is
    // pumped before the checks that follow.
    b.router.getSecurityKeyMap()->unregisterKey(id);
    EXPECT_EQ(b.router.getAssociationCount(), 0u);
    EXPECT_EQ(toA->getStatus(), LK_ADDR_CLOSED);
    EXPECT_TRUE(b.router.getAddrHandles()->getHandles().isEmpty());
    EXPECT_FALSE(b.router.getSecurityKeyMap()->contains(id));

    // Shutting down empties the key map without that tear-down: the
    // association goes with the rest, its handle keeps its status.
    a.router.getSecurityKeyMap()->registerKey(Id(15), Key(15));
    EXPECT_TRUE(a.router.quit());
    EXPECT_EQ(a.router.getSecurityKeyMap()->getCount(), 0u);
    EXPECT_EQ(a.router.getAssociationCount(), 0u);
    // Had quit told the listener about the keys, this handle would read closed and the list below
    // would be empty, as happened on b.
    EXPECT_EQ(toB->getStatus(), LK_ADDR_RESOLVED);
    EXPECT_EQ(a.router.getAddrHandles()->getHandles().getSize(), 1u) << "the list is kept";
}

// The map the router listens to: told before a key goes, while it can
// still be looked up; never for an id it does not hold.
TEST(SdkSecurityKeyMapListener, HearsEveryRemovalBeforeTheKeyGoes) {
    // Listens to the map and asks it back from inside the notification, so the map must still
    // answer lookups while it is telling its listener. The two vectors grow in step, one entry per
    // notification.
    struct Recorder : lkSecurityKeyMapListener {
        void onSecurityKeyRemove(const lkSecurityId& id) override {
            heard.push_back(id);
            stillThere.push_back(map->contains(id));
        }
        // The notification brings only the id, so the test has to set this before it installs the
        // recorder as the listener.
        lkSecurityKeyMap* map = nullptr;
        std::vector<lkSecurityId> heard;
        std::vector<bool> stillThere;
    };
    lkSecurityKeyMap map;
    Recorder recorder;
    recorder.map = &map;
    map.registerKey(Id(1), Key(1));
    map.registerKey(Id(2), Key(2));
    map.registerKey(Id(3), Key(3));
    map.unregisterKey(Id(1));
    EXPECT_TRUE(recorder.heard.empty()) << "no listener yet";

    map.setListener(&recorder);
    map.unregisterKey(Id(9));
    EXPECT_TRUE(recorder.heard.empty()) << "an absent id";
    map.unregisterKey(Id(2));
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0], Id(2));
    EXPECT_TRUE(recorder.stillThere[0]);
    EXPECT_FALSE(map.contains(Id(2)));

    map.registerKey(Id(4), Key(4));
    map.clear();
    EXPECT_EQ(map.getCount(), 0u);
    // One notification from before plus one for each of the two keys left, 3 and 4. Clearing the
    // map reports key by key, as single removals do.
    ASSERT_EQ(recorder.heard.size(), 3u);
    // In the map's order: Id(4) hashes to bucket 0 of 4, Id(3) to bucket 1.
    EXPECT_EQ(recorder.heard[1], Id(4));
    EXPECT_EQ(recorder.heard[2], Id(3));

    map.registerKey(Id(5), Key(5));
    // From here on removals are silent, so the key registered just above goes unheard and the
    // count stays at 3. It also leaves the map without a pointer to the recorder, which goes out
    // of scope before the map does.
    map.clearListener();
    map.clear();
    EXPECT_EQ(recorder.heard.size(), 3u) << "cleared without a listener";
}

TEST_F(SocketRouter, AnAssociationThatTimesOutIsRemovedByThePump) {
    Peer a, b;
    const HandleRef toB = Connect(a, b, Id(16));
    // Goes one second past the default limit, which the peers of this test use. No packet passes
    // in between, and only a is pumped, so the removal is a's own doing and needs no word from b.
    nettest::Advance(lkSocketRouterConfig::kDefaultAssociationTimeout + 1.0);
    a.router.pump();
    EXPECT_EQ(a.router.getAssociationCount(), 0u);
    // Leaves the same picture as a disconnect: a closed handle, an empty list and no association.
    EXPECT_EQ(toB->getStatus(), LK_ADDR_CLOSED);
    EXPECT_TRUE(a.router.getAddrHandles()->getHandles().isEmpty());
    EXPECT_EQ(a.router.getConnectionStatus(toB), LK_ADDR_STATUS_CLOSED);
}

TEST_F(SocketRouter, InitShutdownAndTheCallsOfAnIdleRouter) {
    // The second argument leaves the router without its init, so the first half of the test sees
    // it idle.
    Peer a(lkSocketRouterConfig(), false);
    HandleRef handle(new lkAddrHandle(SetOn(ClosedPort()), Id(17)));
    uint8_t buffer[64];
    HandleRef from;
    lkArray<lkAddr> servers;
    servers.append(lkAddr(nettest::Loopback(), ClosedPort()));

    SetRef own;
    a.router.getLocalCommonAddr(own);
    EXPECT_FALSE(own);
    EXPECT_EQ(a.router.getStatus(), LK_SOCKET_ROUTER_IDLE);
    EXPECT_FALSE(a.router.quit());
    EXPECT_FALSE(a.router.connect(handle));
    EXPECT_FALSE(a.router.disconnect(handle));
    // An idle router answers kFailed for a send but kNothing for a receive, so a loop that polls
    // it merely finds no data.
    EXPECT_EQ(a.router.sendTo(handle, buffer, 4), lkSocketRouter::kFailed);
    EXPECT_EQ(a.router.receiveFrom(from, buffer, sizeof(buffer)), lkSocketRouter::kNothing);
    EXPECT_FALSE(a.router.setNATTravServerAddrs(servers));
    EXPECT_EQ(a.router.getReserved(), 0u);

    // Both the socket and the own address set are required. A refused init leaves the router idle,
    // so the complete call further down can still succeed.
    EXPECT_FALSE(a.router.init(nullptr, a.self, lkSocketRouterConfig()));
    EXPECT_FALSE(a.router.init(&a.socket, SetRef(), lkSocketRouterConfig()));
    EXPECT_EQ(a.router.getStatus(), LK_SOCKET_ROUTER_IDLE);

    // Each value differs from its default, so the checks after quit can tell a setting that was
    // put back from one that was kept.
    lkSocketRouterConfig settings;
    settings.ignoreUnreachable = 0;
    settings.associationTimeout = 5.0f;
    settings.unreachableErrorLimit = 3;
    settings.cipherType = 1;
    settings.hashType = 2;
    settings.associationOption = 2;
    ASSERT_TRUE(a.router.init(&a.socket, a.self, settings));
    EXPECT_EQ(a.router.getStatus(), LK_SOCKET_ROUTER_RUNNING);
    // A running router is not reconfigured in place; it takes a quit first.
    EXPECT_FALSE(a.router.init(&a.socket, a.self, settings)) << "already running";
    a.router.getLocalCommonAddr(own);
    EXPECT_EQ(own.get(), a.self.get());
    EXPECT_EQ(lkSocketRouterTestAccess::interceptorCount(a.router), 2u) << "the traversal client and the probe";
    EXPECT_TRUE(a.router.setNATTravServerAddrs(servers));
    EXPECT_EQ(a.router.getNATTravClient()->getServerAddrs().getSize(), 1u);
    // Init makes the router the map's listener, which is what lets the removal of a key tear down
    // its associations.
    EXPECT_EQ(a.router.getSecurityKeyMap()->getListener(), &a.router);

    EXPECT_TRUE(a.router.quit());
    EXPECT_EQ(a.router.getStatus(), LK_SOCKET_ROUTER_IDLE);
    EXPECT_EQ(lkSocketRouterTestAccess::interceptorCount(a.router), 0u);
    EXPECT_EQ(a.router.getSecurityKeyMap()->getListener(), nullptr);
    // The reset touches the first three settings only.
    const lkSocketRouterConfig& kept = a.router.getSettings();
    // These three went back to their defaults, 0 to 1, 5 to 30 and 3 to 10, while the cipher, hash
    // and option below keep the 1, 2 and 2 given to init.
    EXPECT_EQ(kept.ignoreUnreachable, 1);
    EXPECT_EQ(kept.associationTimeout, 30.0f);
    EXPECT_EQ(kept.unreachableErrorLimit, 10u);
    EXPECT_EQ(kept.cipherType, 1u);
    EXPECT_EQ(kept.hashType, 2u);
    EXPECT_EQ(kept.associationOption, 2u);
    a.router.getLocalCommonAddr(own);
    EXPECT_EQ(own.get(), a.self.get()) << "the own set is kept";
    EXPECT_FALSE(a.router.quit());

    ASSERT_TRUE(a.router.init(&a.socket, a.self, lkSocketRouterConfig())) << "init after quit";
    // Two again and not four: quit emptied the list, so another init does not stack a second pair
    // on the first.
    EXPECT_EQ(lkSocketRouterTestAccess::interceptorCount(a.router), 2u);
}

// Pins the defaults. The first three are also the values that quit restores, so a change here has
// to be made in the test above as well.
TEST_F(SocketRouter, DefaultSettings) {
    const lkSocketRouterConfig settings;
    EXPECT_EQ(settings.ignoreUnreachable, 1);
    EXPECT_EQ(settings.associationTimeout, 30.0f);
    EXPECT_EQ(settings.unreachableErrorLimit, 10u);
    EXPECT_EQ(settings.cipherType, 0u);
    EXPECT_EQ(settings.hashType, 0u);
    EXPECT_EQ(settings.associationOption, 0u);
}

TEST_F(SocketRouter, DestroyingARouterWithTraversalsUnderWayIsClean) {
    LoopbackUdp silent;
    // Declared outside the block so that it outlives the router and its reference count can be
    // read afterwards.
    HandleRef handle;
    {
        Peer a;
        a.router.getAddrHandles()->getAddrHandle(SetOn(silent.port()), Id(18), handle);
        ASSERT_TRUE(a.router.connect(handle));
        // Requests survive a shutdown in the traversal client.
        HandleRef second;
        a.router.getAddrHandles()->getAddrHandle(SetOn(ClosedPort()), Id(19), second);
        ASSERT_TRUE(a.router.connect(second));
        // The router is then destroyed after a quit, with both requests still held by the
        // traversal client.
        EXPECT_TRUE(a.router.quit());
    }
    // The one left is this test's own. A higher count would mean that the handle list or a pending
    // request still held the handle.
    EXPECT_EQ(handle->getReferenceCount(), 1u) << "the router let its references go";
}

}  // namespace

namespace {

// The probe rides behind the traversal client: it takes the requests of
// its range and lets replies nobody asked for go by.
TEST_F(SocketRouter, TheProbeIsAskedAfterTheTraversalClientAndQuitTakesBothOut) {
    Peer a;
    ASSERT_EQ(lkSocketRouterTestAccess::interceptorCount(a.router), 2u);
    // The router's list holds base pointers, so the getter's result is cast to the base before the
    // two addresses are compared.
    EXPECT_EQ(lkSocketRouterTestAccess::interceptorAt(a.router, 0),
              static_cast<lkPacketInterceptor*>(a.router.getNATTravClient()));
    EXPECT_EQ(lkSocketRouterTestAccess::interceptorAt(a.router, 1),
              static_cast<lkPacketInterceptor*>(a.router.getQoSProbe()));
    EXPECT_EQ(a.router.getQoSProbe()->getStatus(), 1u);

    // Sits at index 2 and declines, so it sees just what both the traversal client and the probe
    // let go by.
    RecordingInterceptor behind(false);
    lkSocketRouterTestAccess::addInterceptor(a.router, &behind);
    LoopbackUdp raw;
    uint8_t request[lkQoSRequest::kSize];
    uint32_t end = 0;
    ASSERT_TRUE(lkQoSRequest(7, 9).serialize(request, sizeof(request), 0, end));
    SendRaw(raw, a, Bytes(request, request + end));
    // The peer has sent no request, so this reply matches none and the probe must leave it to the
    // next interceptor.
    const Bytes reply = {41, 0, 0, 0, 0};
    SendRaw(raw, a, reply);
    nettest::WaitFor(a.socket.getHandle(), POLLIN, 1000);
    a.receiveAll();
    // Two datagrams were sent and one arrived here, and the next check shows it is the reply.
    ASSERT_EQ(behind.seen.size(), 1u) << "the request is the probe's";
    EXPECT_EQ(behind.seen[0], reply);

    EXPECT_TRUE(a.router.quit());
    // Zero, not one: quit empties the whole list, including the recorder that the test added.
    EXPECT_EQ(lkSocketRouterTestAccess::interceptorCount(a.router), 0u);
    EXPECT_EQ(a.router.getQoSProbe()->getStatus(), 0u);
    EXPECT_FALSE(a.router.quit());
}

}  // namespace
