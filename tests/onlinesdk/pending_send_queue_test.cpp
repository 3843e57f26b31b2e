// The pending send queue on its own (slots, limits, drop and reset) and in
// the router's send path: datagrams held while a peer is being reached and
// sent in order once its association is established.
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_pending_send_queue.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/secure/lk_dtls_association.h"
#include "online/sdk/platform/lk_platform.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/socket_router_util.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace routertest;
using nettest::Bytes;

// Queues `length` copies of one byte. For length 0 the vector's pointer may be null, and the queue
// is still expected to take the empty datagram.
bool Append(lkPendingSendQueue& queue, uint32_t key, uint32_t length, uint8_t fill = 0xab) {
    const Bytes bytes(length, fill);
    return queue.append(key, bytes.data(), length);
}

TEST(SdkPendingSendQueue, ADatagramFitsWhileItsRecordStaysBelowTheSlotSize) {
    struct Case {
        std::vector<uint32_t> lengths;  // appended in order
        std::vector<bool> fits;
    };
    // Each datagram costs 4 bytes for its length besides its own, and a slot's total has to stay
    // below 1024. So 1019 fits (1023) and 1020 does not (1024); 504 + 519 = 1023 leaves no room
    // even for an empty datagram, which needs 4.
    const Case cases[] = {
        {{1019}, {true}},
        {{1020}, {false}},
        {{0, 1015}, {true, true}},  // 4 + 4 + 1015 = 1023
        {{0, 1016}, {true, false}},
        {{500, 515, 0}, {true, true, false}},  // full at 1023
        {{1020, 1019}, {false, true}},  // a refusal leaves the slot usable
    };
    for (const Case& c : cases) {
        auto queue = std::make_unique<lkPendingSendQueue>();
        uint32_t expectedUsed = 0;
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            EXPECT_EQ(Append(*queue, 7, c.lengths[i]), c.fits[i]) << "datagram " << i << " of " << c.lengths[i];
            // Only accepted datagrams count, so a refused one must leave no partial record behind.
            if (c.fits[i]) expectedUsed += 4 + c.lengths[i];
        }
        EXPECT_EQ(queue->getUsed(7), expectedUsed);
        EXPECT_EQ(queue->getCount(), 1u) << "the key holds its slot even when nothing fitted";
    }
}

TEST(SdkPendingSendQueue, RecordsAreALengthThenTheBytes) {
    auto queue = std::make_unique<lkPendingSendQueue>();
    const Bytes first{1, 2, 3};
    const Bytes second{9};
    ASSERT_TRUE(queue->append(0x1234, first.data(), 3));
    ASSERT_TRUE(queue->append(0x1234, second.data(), 1));
    // With false as the second argument the lookup yields null for a key that has no slot, as the
    // later tests rely on.
    const lkPendingSendQueue::Slot* slot = queue->findSlot(0x1234, false);
    ASSERT_NE(slot, nullptr);
    // The length is 4 bytes, little-endian, and the next record follows without padding: 7 bytes
    // and then 5.
    EXPECT_EQ(nettest::ToHex(slot->data, slot->used), "03000000010203" "0100000009");
}

TEST(SdkPendingSendQueue, TenPeersAtATime) {
    auto queue = std::make_unique<lkPendingSendQueue>();
    for (uint32_t key = 1; key <= lkPendingSendQueue::kSlotCount; ++key) EXPECT_TRUE(Append(*queue, key, 10));
    EXPECT_EQ(queue->getCount(), 10u);
    EXPECT_FALSE(Append(*queue, 11, 10)) << "no slot for an eleventh";
    // A full table turns away new keys only; key 3 appends to the slot it already has.
    EXPECT_TRUE(Append(*queue, 3, 10)) << "a peer with a slot goes on";
    // Even with true as the second argument, no slot is handed out and none is evicted while all
    // ten are taken.
    EXPECT_EQ(queue->findSlot(11, true), nullptr);

    queue->drop(4);
    EXPECT_EQ(queue->getCount(), 9u);
    EXPECT_EQ(queue->getUsed(4), 0u);
    EXPECT_TRUE(Append(*queue, 11, 10)) << "the freed slot";
    queue->drop(4);
    EXPECT_EQ(queue->getCount(), 10u) << "dropping a key without a slot changes nothing";

    queue->reset();
    EXPECT_EQ(queue->getCount(), 0u);
    // Asking for the used bytes of a key without a slot gives 0, so a caller cannot tell it from
    // an empty slot by this alone.
    for (uint32_t key = 1; key <= 11; ++key) EXPECT_EQ(queue->getUsed(key), 0u);
    EXPECT_EQ(queue->findSlot(3, false), nullptr);
}

TEST(SdkPendingSendQueue, KeyZeroCannotHoldASlot) {
    auto queue = std::make_unique<lkPendingSendQueue>();
    EXPECT_FALSE(Append(*queue, 0, 10));
    EXPECT_FALSE(Append(*queue, 0, 10));
    EXPECT_EQ(queue->getCount(), 0u);
    // All ten slots can still be filled, which shows that the refused appends for key 0 did not
    // use one up unseen.
    for (uint32_t key = 1; key <= lkPendingSendQueue::kSlotCount; ++key) EXPECT_TRUE(Append(*queue, key, 1));
}

TEST(SdkPendingSendQueue, AFailedSendDiscardsWhatWasQueued) {
    auto queue = std::make_unique<lkPendingSendQueue>();
    lkSocket socket;
    ASSERT_TRUE(socket.create(false, false));
    lkSecurityKeyMap keys;
    lkECCKey ecc;
    lkAddrHandleList handles;
    const lkAddr peer(nettest::Loopback(), 9);
    // Never connected: it refuses every send.
    lkDTLSAssociation closed(&socket, &keys, &ecc, peer, HandleRef(), SetOn(1), &handles, 30.0f, 0, 0, 0);
    // Flushing a key with nothing queued also returns 0, so the result alone does not tell a
    // failed send from an empty queue. The checks on the slot after the second flush do that.
    EXPECT_EQ(queue->flush(5, &closed, peer), 0u) << "nothing queued";
    const Bytes payload = Payload("abc");
    ASSERT_TRUE(queue->append(5, payload.data(), uint32_t(payload.size())));
    ASSERT_TRUE(queue->append(5, payload.data(), uint32_t(payload.size())));
    ASSERT_TRUE(Append(*queue, 6, 3));
    // Two datagrams wait and the association refuses to send. Neither is kept for another try: the
    // slot is released with both in it.
    EXPECT_EQ(queue->flush(5, &closed, peer), 0u);
    EXPECT_EQ(queue->getUsed(5), 0u);
    EXPECT_EQ(queue->findSlot(5, false), nullptr);
    EXPECT_EQ(queue->getCount(), 1u) << "the other peer's slot stays";
}

// Two routers on loopback, where a reaches out to b and only a has a queue. The tests steer how
// far the connection gets by choosing which side reads its socket and when.
class RouterQueue : public ::testing::Test {
protected:
    void SetUp() override {
        a.router.setPendingSendQueue(queue.get());
        // Both sides need the same key under the same id for the handshake to succeed. Tests that
        // want it to fail unregister the key on b.
        a.router.getSecurityKeyMap()->registerKey(id, Key(21));
        b.router.getSecurityKeyMap()->registerKey(id, Key(21));
        toB = a.handleFor(b, id);
    }
    // The clock is moved through static functions and so outlives the fixture; without the reset,
    // a test that advanced it would affect those after it.
    void TearDown() override { lkPlatform::resetClock(); }

    int32_t send(const Bytes& payload) { return a.router.sendTo(toB, payload.data(), uint32_t(payload.size())); }

    // b echoes a's probe, then a completes the traversal and sends its Init.
    void untilHandshake() {
        // Needs connect() to have been called, so that a's probe is on its way. A failed ASSERT
        // leaves only this function, and the calling test carries on.
        ASSERT_TRUE(nettest::WaitFor(b.socket.getHandle(), POLLIN));
        b.receiveAll();
        ASSERT_TRUE(nettest::WaitFor(a.socket.getHandle(), POLLIN));
        a.receiveAll();
        ASSERT_EQ(a.router.getAssociationCount(), 1u);
        // Stops with a's association in its handshake, the state in which sends are held. Nothing
        // here reads b's socket again, so the handshake cannot go further until a test does so.
        ASSERT_EQ(a.router.getConnectionStatus(toB), LK_ADDR_STATUS_CONNECTING);
    }

    // Declared before the peers so that it is destroyed after them: a's router holds a bare
    // pointer to it.
    std::unique_ptr<lkPendingSendQueue> queue = std::make_unique<lkPendingSendQueue>();
    Peer a, b;
    const lkSecurityId id = Id(21);
    HandleRef toB;
};

TEST_F(RouterQueue, DatagramsHeldWhileConnectingGoOutInOrderBeforeTheFirstSendAfter) {
    ASSERT_TRUE(a.router.connect(toB));
    const Bytes one = Payload("one"), two = Payload("two", "t"), three = Payload("three"), four = Payload("four");
    // A held datagram reports its full size, as if it had been sent, so the caller cannot tell
    // from the result that it is still waiting.
    EXPECT_EQ(send(one), int32_t(one.size())) << "held during the traversal";
    EXPECT_EQ(send(two), int32_t(two.size()));
    untilHandshake();
    EXPECT_EQ(send(three), int32_t(three.size())) << "held during the handshake";
    EXPECT_EQ(queue->getCount(), 1u);
    // The queue is keyed by the hash of the peer's endpoint. All three datagrams share one slot,
    // though the association came into being between the second and the third.
    EXPECT_EQ(queue->getUsed(toB->getEndpoint().getHash()), 3 * 4u + one.size() + two.size() + three.size());

    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.router.getConnectionStatus(toB) == LK_ADDR_STATUS_CONNECTED; }));
    EXPECT_TRUE(b.inbox.empty()) << "nothing goes out before a send";
    // This send first flushes the three held datagrams and then sends its own. The other way
    // round, b would receive "four" ahead of them.
    EXPECT_GT(send(four), 0);
    EXPECT_EQ(queue->getCount(), 0u);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return b.inbox.size() >= 4; }));
    ASSERT_EQ(b.inbox.size(), 4u);
    EXPECT_EQ(b.inbox[0].bytes, one);
    EXPECT_EQ(b.inbox[1].bytes, two);
    EXPECT_EQ(b.inbox[2].bytes, three);
    EXPECT_EQ(b.inbox[3].bytes, four);
}

TEST_F(RouterQueue, WhatDoesNotFitIsRefusedWhileTraversingAndSentDuringTheHandshake) {
    ASSERT_TRUE(a.router.connect(toB));
    const Bytes big(1019, 0);  // a count of 0: all of it travels as the clear tail
    // 4 + 1019 = 1023 bytes fill the slot, so every later datagram is refused whatever its length.
    EXPECT_EQ(send(big), 1019);
    EXPECT_EQ(send(Payload("x")), lkSocketRouter::kFailed) << "the slot is full";
    untilHandshake();
    // Not established: the association refuses what the queue cannot hold.
    EXPECT_EQ(send(Payload("y")), -1);
    // Still the one big record: the refused sends neither added to the slot nor displaced what was
    // in it.
    EXPECT_EQ(queue->getUsed(toB->getEndpoint().getHash()), 1023u);
}

TEST_F(RouterQueue, DatagramsOfAPeerThatIsNotReachedAreDropped) {
    // No key on b: it refuses the cookie and a's association closes.
    b.router.getSecurityKeyMap()->unregisterKey(id);
    ASSERT_TRUE(a.router.connect(toB));
    EXPECT_GT(send(Payload("lost")), 0);
    untilHandshake();
    // The association exists but is not established, so this joins the first datagram in the same
    // slot.
    EXPECT_GT(send(Payload("lost too")), 0);
    EXPECT_EQ(queue->getCount(), 1u);
    // Both sides have to run for this: b must read the echo and refuse it, and a must read the
    // Error and then pump.
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.router.getAssociationCount() == 0; }));
    EXPECT_EQ(queue->getCount(), 0u) << "dropped by the pump with the association";
    EXPECT_EQ(toB->getStatus(), LK_ADDR_CLOSED);

    // A traversal that fails drops what waited on it.
    nettest::LoopbackUdp silent;
    HandleRef nobody;
    // The silent socket is open but answers no probe, so the traversal can only run out of time.
    a.router.getAddrHandles()->getAddrHandle(SetOn(silent.port()), id, nobody);
    ASSERT_TRUE(a.router.connect(nobody));
    // The temporary payload is gone once this statement ends, so the queue has to copy the bytes
    // and not keep the pointer.
    EXPECT_GT(a.router.sendTo(nobody, Payload("z").data(), 3), 0);
    EXPECT_EQ(queue->getCount(), 1u);
    // Each round moves the SDK clock by a second and pumps, so the time limit passes without real
    // waiting. The bound of 20 keeps the test from hanging if the traversal never gives up.
    for (int i = 0; i < 20 && a.router.getPendingConnectCount() > 0; ++i) {
        nettest::Advance(1.0);
        a.router.pump();
    }
    EXPECT_EQ(nobody->getStatus(), LK_ADDR_UNREACHABLE);
    EXPECT_EQ(queue->getCount(), 0u);

    // Disconnecting and shutting down drop the rest.
    ASSERT_TRUE(a.router.connect(nobody));
    EXPECT_GT(a.router.sendTo(nobody, Payload("z").data(), 3), 0);
    EXPECT_EQ(queue->getCount(), 1u);
    // The slot is released within the call itself; no pump runs before the count is checked.
    a.router.disconnect(nobody);
    EXPECT_EQ(queue->getCount(), 0u);
    HandleRef again;
    // Same address but another id, so this is a peer of its own and not the handle just
    // disconnected.
    a.router.getAddrHandles()->getAddrHandle(SetOn(silent.port()), Id(22), again);
    ASSERT_TRUE(a.router.connect(again));
    EXPECT_GT(a.router.sendTo(again, Payload("z").data(), 3), 0);
    EXPECT_TRUE(a.router.quit());
    EXPECT_EQ(queue->getCount(), 0u);
}

TEST_F(RouterQueue, TheFirstSendAfterTheAssociationClosedDropsWhatWaited) {
    b.router.getSecurityKeyMap()->unregisterKey(id);
    ASSERT_TRUE(a.router.connect(toB));
    untilHandshake();
    EXPECT_GT(send(Payload("lost")), 0);
    // Init, cookie, refused echo, Error: read in turn, without a pump.
    for (Peer* peer : {&b, &a, &b, &a}) {
        ASSERT_TRUE(nettest::WaitFor(peer->socket.getHandle(), POLLIN));
        // Four reads in this order carry the handshake to its failure. A pump in between could
        // remove the closed association and its queue slot, as in the test above, and leave
        // nothing for the next send to find.
        peer->receiveAll();
    }
    // The association is already disconnected but still registered, and its datagram is still
    // held: reading the Error alone cleans up neither.
    ASSERT_EQ(a.router.getAssociationCount(), 1u);
    ASSERT_EQ(a.router.findAssociation(toB->getEndpoint())->getStatus(), lkDTLSAssociation::kStatusDisconnected);
    EXPECT_EQ(queue->getCount(), 1u);
    // The send finds the dead association, reports the endpoint as gone and drops the slot, so
    // neither the old datagram nor this one stays queued.
    EXPECT_EQ(send(Payload("after")), lkSocketRouter::kEndpointGone);
    EXPECT_EQ(queue->getCount(), 0u);
}

TEST_F(RouterQueue, WithoutAQueueNothingIsHeld) {
    // Undoes what SetUp() installed. The router has to work with a null queue, and both sends
    // below fail instead of being held.
    a.router.setPendingSendQueue(nullptr);
    ASSERT_TRUE(a.router.connect(toB));
    EXPECT_EQ(send(Payload("early")), lkSocketRouter::kFailed) << "no association yet";
    untilHandshake();
    EXPECT_EQ(send(Payload("soon")), -1) << "the association in its handshake refuses it";
    EXPECT_EQ(queue->getCount(), 0u);
}

}  // namespace
