// Delivery membership between real peers: the host as first member, a
// joiner announced with a start frame, handed the host's lists and made a
// member by an item inside a frame; a member leaving through its own
// frame; the host leaving and its role passing on; a peer that stops being
// pumped replaced by relayed frames and an injected leave. Crafted
// messages on real member connections cover the refusals.
#include "delivery_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace deliverytest;

namespace {

lkReference<lkMessage> JoinMessage(const lkReference<lkCommonAddr>& joiner, uint32_t startFrame) {
    lkReference<lkMessage> m(new lkMessage(LK_MSG_DELIVERY_JOIN, false));
    lkReference<lkBitBuffer> bits;
    m->getBitBuffer(bits);
    EXPECT_TRUE(lkDeliveryWriteJoin(*bits, *joiner, startFrame));
    return m;
}

lkReference<lkMessage> SnapshotMessage(const std::vector<lkReference<lkCommonAddr>>& both) {
    lkDeliverySnapshot snapshot;
    for (const auto& a : both) snapshot.both.append(a);
    lkReference<lkMessage> m(new lkMessage(LK_MSG_DELIVERY_SNAPSHOT, false));
    lkReference<lkBitBuffer> bits;
    m->getBitBuffer(bits);
    EXPECT_TRUE(lkDeliveryWriteSnapshot(*bits, snapshot));
    return m;
}

lkReference<lkMessage> AddMemberItem(const lkReference<lkCommonAddr>& member) {
    lkReference<lkMessage> item(new lkMessage(uint8_t(LK_ITEM_ADD_MEMBER), false));
    lkReference<lkBitBuffer> bits;
    item->getBitBuffer(bits);
    EXPECT_TRUE(member->serialize(*bits));
    return item;
}

lkReference<lkMessage> FrameOf(uint32_t number, const std::vector<lkReference<lkMessage>>& items) {
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits;
    frame->getBitBuffer(bits);
    for (const auto& item : items) EXPECT_TRUE(lkDeliveryAppendItem(*bits, *item));
    lkDeliveryFinishFrame(*bits, number);
    return frame;
}

// A relay naming one origin for every frame it carries.
lkReference<lkMessage> RelayOf(const lkReference<lkCommonAddr>& origin,
                               const std::vector<lkReference<lkMessage>>& frames) {
    lkReference<lkMessage> relay(new lkMessage(LK_MSG_DELIVERY_RELAY, false));
    lkReference<lkBitBuffer> bits;
    relay->getBitBuffer(bits);
    lkDeliveryRelayWriter writer(*bits);
    lkArray<lkReference<lkCommonAddr>> origins;
    origins.append(origin);
    EXPECT_TRUE(writer.writeOrigins(origins));
    for (const auto& f : frames) {
        lkReference<lkBitBuffer> fb;
        Received(f)->getBitBuffer(fb);
        EXPECT_TRUE(writer.appendFrame(0, *fb));
    }
    writer.finish();
    return relay;
}

bool HasSender(const lkArray<lkDeliveryRecord>& bucket, uint32_t senderHash, uint32_t originHash) {
    for (uint32_t i = 0; i < bucket.getSize(); ++i)
        if (bucket[i].sender->getHash() == senderHash && bucket[i].origin->getHash() == originHash) return true;
    return false;
}

bool HasSender(const lkArray<lkDeliveryRecord>& bucket, uint32_t senderHash) {
    for (uint32_t i = 0; i < bucket.getSize(); ++i)
        if (bucket[i].sender->getHash() == senderHash) return true;
    return false;
}

std::vector<uint32_t> Hashes(const lkArray<lkReference<lkCommonAddr>>& list) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < list.getSize(); ++i) out.push_back(list[i]->getHash());
    return out;
}

bool Holds(const std::vector<uint32_t>& list, uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

class DeliveryMembership : public DeliveryPeers {
protected:
    // Runs the ticks of the peers still pumped, moving the SDK clock on, so
    // that connections to a peer that is no longer pumped fall silent.
    template <class Done>
    bool TickWhileTimePasses(Done done, int rounds = 400) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            nettest::Advance(0.25);
            Tick();
        }
        return done();
    }
    bool ConnectionIn(const lkArray<lkReference<lkConnection>>& list, const lkReference<lkConnection>& c) {
        for (uint32_t i = 0; i < list.getSize(); ++i)
            if (list[i].get() == c.get()) return true;
        return false;
    }
};

TEST_F(DeliveryMembership, AHostAloneIsItsOwnFirstMemberAndGetsItsFramesThroughItsLoopback) {
    Make(1);
    Join(0);
    ASSERT_TRUE(TickUntil([&] { return mgr(0).isReady(); }));
    EXPECT_EQ(Hashes(Access::members(mgr(0))), (std::vector<uint32_t>{hash(0)}));
    ASSERT_EQ(Access::recipients(mgr(0)).getSize(), 1u);
    EXPECT_EQ(Access::recipients(mgr(0))[0].get(), Conn(0, 0).get());
    EXPECT_TRUE(at(0).recorder.added.empty());  // a member without an item

    mgr(0).queueMessage(Item(9));
    ASSERT_TRUE(TickUntil([&] { return !at(0).recorder.items.empty(); }));
    EXPECT_EQ(at(0).recorder.values(), (std::vector<uint32_t>{9}));
    EXPECT_EQ(at(0).recorder.items[0].origin, hash(0));
}

TEST_F(DeliveryMembership, AJoinerIsAnnouncedForTheHostsSendFramePlusTheWindowAndBecomesAMemberByAnItem) {
    Make(2);
    Join(0);
    ASSERT_TRUE(TickUntil([&] { return mgr(0).isReady(); }));
    // The host alone sends frames 0 to 9; each carries its own number.
    at(0).flushing = false;
    while (Access::sendFrame(mgr(0)) < 10) {
        mgr(0).queueMessage(Item(Access::sendFrame(mgr(0))));
        ASSERT_TRUE(PumpUntil([&] { return mgr(0).flushFrame(); }));
    }
    ASSERT_TRUE(PumpUntil([&] { return Access::deliverFrame(mgr(0)) == 10; }));

    at(1).flushing = false;
    at(1).autoReady = false;
    Join(1);
    EXPECT_EQ(Access::state(mgr(1)), LK_DELIVERY_IDLE);  // only the host makes itself a member
    ASSERT_TRUE(PumpUntil([&] { return Access::state(mgr(1)) == LK_DELIVERY_JOINING; }));
    EXPECT_EQ(Access::deliverFrame(mgr(1)), 11u);
    // The host heard its own announcement through its loopback connection.
    ASSERT_TRUE(PumpUntil([&] { return Access::pendingJoinerCount(mgr(0)) == 1; }));

    const lkReference<lkConnection> joiner = Conn(0, 1);
    mgr(0).queueMessage(Item(10));
    ASSERT_TRUE(mgr(0).flushFrame());  // frame 10: not yet for the joiner
    EXPECT_FALSE(ConnectionIn(Access::recipients(mgr(0)), joiner));
    ASSERT_TRUE(PumpUntil([&] { return Access::deliverFrame(mgr(0)) == 11; }));
    mgr(0).queueMessage(Item(11));
    ASSERT_TRUE(mgr(0).flushFrame());  // frame 11, its start frame, is
    EXPECT_TRUE(ConnectionIn(Access::recipients(mgr(0)), joiner));
    EXPECT_EQ(Access::pendingJoinerCount(mgr(0)), 0u);

    // Snapshot, then the initializers' end: the joiner holds the host's
    // lists and delivers from its start frame on.
    ASSERT_TRUE(PumpUntil([&] { return at(1).recorder.initialized == 1 && !at(1).recorder.items.empty(); }));
    EXPECT_EQ(Access::state(mgr(1)), LK_DELIVERY_SYNCHRONISED);
    EXPECT_EQ(Hashes(Access::members(mgr(1))), (std::vector<uint32_t>{hash(0)}));
    EXPECT_EQ(Access::recipients(mgr(1)).getSize(), 2u);
    EXPECT_TRUE(ConnectionIn(Access::recipients(mgr(1)), Conn(1, 0)));
    EXPECT_TRUE(ConnectionIn(Access::recipients(mgr(1)), Conn(1, 1)));
    EXPECT_EQ(at(1).recorder.values(), (std::vector<uint32_t>{11}));
    EXPECT_FALSE(mgr(1).flushFrame());

    // A second snapshot changes nothing.
    EXPECT_TRUE(Feed(1, 0, SnapshotMessage({})));
    EXPECT_EQ(Hashes(Access::members(mgr(1))), (std::vector<uint32_t>{hash(0)}));
    EXPECT_EQ(Access::recipients(mgr(1)).getSize(), 2u);

    // Ready: the host's next frame adds the joiner, which sends from the
    // frame after that one.
    EXPECT_TRUE(mgr(1).sendReady());
    at(0).flushing = true;
    at(1).flushing = true;
    ASSERT_TRUE(TickUntil([&] { return mgr(1).isReady() && at(0).recorder.added.size() == 1; }));
    ASSERT_EQ(at(1).recorder.addedAt.size(), 1u);
    const uint32_t g = at(1).recorder.addedAt[0];
    EXPECT_EQ(at(0).recorder.addedAt[0], g);
    EXPECT_GE(g, 12u);
    EXPECT_EQ(Access::sendFrame(mgr(1)), g + 1);
    EXPECT_EQ(at(0).recorder.added, (std::vector<uint32_t>{hash(1)}));
    EXPECT_EQ(at(1).recorder.added, (std::vector<uint32_t>{hash(1)}));
    EXPECT_EQ(Hashes(Access::members(mgr(1))), Hashes(Access::members(mgr(0))));

    // From frame g + 1 on both count the joiner.
    for (auto& p : peers) p->recorder.clear();
    mgr(1).queueMessage(Item(500));
    ASSERT_TRUE(TickUntil([&] { return at(0).recorder.items.size() == 1 && at(1).recorder.items.size() == 1; }));
    EXPECT_EQ(at(0).recorder.items[0].origin, hash(1));
}

TEST_F(DeliveryMembership, AMemberAdmitsAnAnnouncedJoinerWhenItFlushesTheJoinersStartFrame) {
    Make(3);
    Join(0);
    ASSERT_TRUE(TickUntil([&] { return mgr(0).isReady(); }));
    JoinOne(1);
    ASSERT_TRUE(Settle());

    at(1).flushing = false;
    Join(2);
    ASSERT_TRUE(TickUntil([&] {
        return Access::pendingJoinerCount(mgr(1)) == 1 && Access::state(mgr(2)) == LK_DELIVERY_JOINING;
    }));
    // The joiner's own start frame is the one the announcement named.
    const uint32_t start = Access::deliverFrame(mgr(2));

    const lkReference<lkConnection> joiner = Conn(1, 2);
    while (Access::sendFrame(mgr(1)) < start) {
        ASSERT_TRUE(TickUntil([&] { return Access::deliverFrame(mgr(1)) == Access::sendFrame(mgr(1)); }));
        EXPECT_FALSE(ConnectionIn(Access::recipients(mgr(1)), joiner));
        ASSERT_TRUE(mgr(1).flushFrame());
    }
    ASSERT_TRUE(TickUntil([&] { return Access::deliverFrame(mgr(1)) == start; }));
    EXPECT_FALSE(ConnectionIn(Access::recipients(mgr(1)), joiner));
    ASSERT_TRUE(mgr(1).flushFrame());
    EXPECT_TRUE(ConnectionIn(Access::recipients(mgr(1)), joiner));

    at(1).flushing = true;
    ASSERT_TRUE(TickUntil([&] { return mgr(2).isReady(); }));
    ASSERT_TRUE(Settle());
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Access::members(mgr(i)).getSize(), 3u) << "peer " << i;
    EXPECT_EQ(Hashes(Access::members(mgr(2))), Hashes(Access::members(mgr(0))));
    EXPECT_EQ(Hashes(Access::members(mgr(1))), Hashes(Access::members(mgr(0))));
}

TEST_F(DeliveryMembership, ASnapshotFromAPeerOtherThanTheHostMakesThatPeerTheHost) {
    Make(3);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    // A second manager on peer 2's session, announced as joiner by peer 1.
    lkDeliveryManager second(1);
    second.start(&at(2).session);
    const lkReference<lkConnection> fromOne = Conn(2, 1);
    EXPECT_TRUE(second.interceptMessage(lkDispatchedMessage(Received(JoinMessage(rig->addr(2), 50)), fromOne)));
    EXPECT_EQ(Access::state(second), LK_DELIVERY_JOINING);
    EXPECT_EQ(Access::deliverFrame(second), 50u);

    EXPECT_TRUE(second.interceptMessage(
        lkDispatchedMessage(Received(SnapshotMessage({rig->addr(0), rig->addr(1)})), fromOne)));
    lkReference<lkConnection> host;
    at(2).session.getHostConnection(host);
    EXPECT_EQ(host.get(), fromOne.get());
    EXPECT_EQ(Access::state(second), LK_DELIVERY_SYNCHRONISED);
    EXPECT_EQ(Hashes(Access::members(second)), (std::vector<uint32_t>{hash(0), hash(1)}));
    // Its own loopback connection joins the recipients the snapshot named.
    ASSERT_EQ(Access::recipients(second).getSize(), 3u);
    EXPECT_EQ(Access::recipients(second)[2].get(), Conn(2, 2).get());
    second.stop();
}

TEST_F(DeliveryMembership, AnnouncementsAndSnapshotsThatCannotBeUsedChangeNothing) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    lkDeliveryManager second(1);
    second.start(&at(1).session);
    const lkReference<lkConnection> c = Conn(1, 0);
    // A snapshot outside the joining state.
    EXPECT_TRUE(second.interceptMessage(lkDispatchedMessage(Received(SnapshotMessage({rig->addr(0)})), c)));
    EXPECT_EQ(Access::state(second), LK_DELIVERY_IDLE);
    EXPECT_EQ(Access::members(second).getSize(), 0u);
    // An announcement cut short.
    lkReference<lkMessage> cut(new lkMessage(LK_MSG_DELIVERY_JOIN, false));
    lkReference<lkBitBuffer> bits;
    cut->getBitBuffer(bits);
    const uint8_t some = 0x77;
    bits->writeBits(&some, 8);
    EXPECT_TRUE(second.interceptMessage(lkDispatchedMessage(Received(cut), c)));
    EXPECT_EQ(Access::state(second), LK_DELIVERY_IDLE);
    EXPECT_EQ(Access::pendingJoinerCount(second), 0u);
    // An announcement of a peer that is no session member here.
    lkArray<lkAddr> locals;
    locals.append(lkAddr(nettest::Inet("127.0.0.9"), 999));
    const lkReference<lkCommonAddr> stranger(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
    EXPECT_TRUE(second.interceptMessage(lkDispatchedMessage(Received(JoinMessage(stranger, 4)), c)));
    EXPECT_EQ(Access::pendingJoinerCount(second), 0u);
    // A snapshot whose lists are cut short, to a joiner.
    EXPECT_TRUE(second.interceptMessage(lkDispatchedMessage(Received(JoinMessage(rig->addr(1), 4)), c)));
    ASSERT_EQ(Access::state(second), LK_DELIVERY_JOINING);
    lkReference<lkMessage> shortSnapshot(new lkMessage(LK_MSG_DELIVERY_SNAPSHOT, false));
    shortSnapshot->getBitBuffer(bits);
    lkDeliveryWriteUChar8(*bits, 2);  // two sets announced, none follows
    EXPECT_TRUE(second.interceptMessage(lkDispatchedMessage(Received(shortSnapshot), c)));
    EXPECT_EQ(Access::state(second), LK_DELIVERY_JOINING);
    EXPECT_EQ(Access::members(second).getSize(), 0u);
    second.stop();
}

TEST_F(DeliveryMembership, AReadyMessageIsIgnoredFromAMemberFromANonRecipientAndAtAPeerThatIsNotHost) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    for (auto& p : peers) p->recorder.clear();
    const lkReference<lkMessage> ready(new lkMessage(LK_MSG_DELIVERY_READY, false));

    // From a member, at the host; and from the host, at a client.
    EXPECT_TRUE(Feed(0, 1, ready));
    EXPECT_TRUE(Feed(1, 0, ready));
    EXPECT_FALSE(bool(Access::outgoingFrame(mgr(0))));
    EXPECT_FALSE(bool(Access::outgoingFrame(mgr(1))));
    // From a connection that is not among the recipients of a host's manager.
    lkDeliveryManager second(1);
    second.start(&at(0).session);
    EXPECT_TRUE(second.interceptMessage(lkDispatchedMessage(ready, Conn(0, 1))));
    EXPECT_FALSE(bool(Access::outgoingFrame(second)));
    second.stop();

    Ticks(20);
    for (auto& p : peers) EXPECT_TRUE(p->recorder.added.empty());
}

TEST_F(DeliveryMembership, AnAddMemberItemThatCannotBeUsedIsPassedOver) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    at(0).recorder.clear();
    lkArray<lkAddr> locals;
    locals.append(lkAddr(nettest::Inet("127.0.0.9"), 999));
    const lkReference<lkCommonAddr> stranger(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
    lkReference<lkMessage> unreadable(new lkMessage(uint8_t(LK_ITEM_ADD_MEMBER), false));
    lkReference<lkBitBuffer> bits;
    unreadable->getBitBuffer(bits);
    const uint8_t some = 0x3C;
    bits->writeBits(&some, 8);

    const struct {
        const char* what;
        lkReference<lkMessage> item;
    } cases[] = {
        {"already a member", AddMemberItem(rig->addr(1))},
        {"no session member", AddMemberItem(stranger)},
        {"unreadable", unreadable},
    };
    for (const auto& c : cases) {
        const uint32_t k = Access::deliverFrame(mgr(0));
        EXPECT_TRUE(Feed(0, 0, FrameOf(k, {c.item})));
        EXPECT_TRUE(Feed(0, 1, FrameOf(k, {})));
        EXPECT_EQ(Access::deliverFrame(mgr(0)), k + 1) << c.what;
        EXPECT_TRUE(at(0).recorder.added.empty()) << c.what;
        EXPECT_EQ(Access::members(mgr(0)).getSize(), 2u) << c.what;
        EXPECT_TRUE(at(0).recorder.items.empty()) << c.what;  // consumed all the same
    }
}

TEST_F(DeliveryMembership, AMemberLeavesThroughAnItemOfItsOwnFrameAndKeepsDelivering) {
    Make(3);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    for (auto& p : peers) p->recorder.clear();

    mgr(1).leave();
    ASSERT_TRUE(TickUntil([&] {
        for (auto& p : peers)
            if (p->recorder.removed.empty()) return false;
        return true;
    }));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(at(i).recorder.removed, (std::vector<uint32_t>{hash(1)})) << "peer " << i;
        EXPECT_EQ(Hashes(Access::members(mgr(i))), Hashes(Access::members(mgr(0))));
        EXPECT_EQ(Access::members(mgr(i)).getSize(), 2u);
    }
    EXPECT_EQ(Access::state(mgr(1)), LK_DELIVERY_SYNCHRONISED);
    EXPECT_FALSE(mgr(1).flushFrame());
    EXPECT_TRUE(at(0).session.getRole() == LK_SESSION_ROLE_HOST);

    // The other two go on without it; it still delivers their frames.
    for (auto& p : peers) p->recorder.clear();
    mgr(0).queueMessage(Item(1));
    mgr(2).queueMessage(Item(2));
    mgr(1).queueMessage(Item(3));  // waits: it sends no frames any more
    ASSERT_TRUE(TickUntil([&] {
        for (auto& p : peers)
            if (p->recorder.items.size() < 2) return false;
        return true;
    }));
    Ticks(10);
    for (size_t i = 0; i < 3; ++i) {
        std::vector<uint32_t> v = at(i).recorder.values();
        std::sort(v.begin(), v.end());
        EXPECT_EQ(v, (std::vector<uint32_t>{1, 2})) << "peer " << i;
    }
}

TEST_F(DeliveryMembership, TheHostCannotLeaveThroughItsManager) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    mgr(0).leave();
    EXPECT_FALSE(bool(Access::outgoingFrame(mgr(0))));
    Ticks(20);
    for (auto& p : peers) EXPECT_TRUE(p->recorder.removed.empty());
    EXPECT_TRUE(mgr(0).isReady());
}

TEST_F(DeliveryMembership, WhenTheHostLeavesTheFirstRemainingMemberBecomesHost) {
    Make(3);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    for (auto& p : peers) p->recorder.clear();

    // The host's game leaves the session and stops its manager.
    at(0).session.leave();
    mgr(0).stop();
    ASSERT_TRUE(TickUntil([&] { return !at(1).recorder.removed.empty() && !at(2).recorder.removed.empty(); }));
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(at(i).recorder.removed, (std::vector<uint32_t>{hash(0)})) << "peer " << i;
        EXPECT_FALSE(Holds(Hashes(Access::members(mgr(i))), hash(0)));
        EXPECT_EQ(std::count(at(i).recorder.log.begin(), at(i).recorder.log.end(), "hostLost"), 0);
    }
    // Peer 1 joined first, so it comes first among the remaining members.
    EXPECT_EQ(at(1).session.getRole(), LK_SESSION_ROLE_HOST);
    lkReference<lkConnection> host;
    at(2).session.getHostConnection(host);
    EXPECT_EQ(host.get(), Conn(2, 1).get());

    for (auto& p : peers) p->recorder.clear();
    mgr(1).queueMessage(Item(1));
    mgr(2).queueMessage(Item(2));
    ASSERT_TRUE(TickUntil([&] { return at(1).recorder.items.size() == 2 && at(2).recorder.items.size() == 2; }));
    EXPECT_EQ(at(1).recorder.values(), at(2).recorder.values());
}

TEST_F(DeliveryMembership, ALostMemberIsRemovedOnEveryOtherPeerAtTheSameFrame) {
    Make(3);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    for (auto& p : peers) p->recorder.clear();

    at(2).pumped = false;
    ASSERT_TRUE(TickWhileTimePasses([&] {
        return !at(0).recorder.removed.empty() && !at(1).recorder.removed.empty();
    }));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(at(i).recorder.removed, (std::vector<uint32_t>{hash(2)})) << "peer " << i;
        EXPECT_EQ(Access::members(mgr(i)).getSize(), 2u);
        EXPECT_EQ(Access::lostMembers(mgr(i)).getSize(), 0u);
        EXPECT_EQ(at(i).session.getMemberCount(), 2u);
        // Frames no longer go to the lost peer.
        EXPECT_EQ(Access::recipients(mgr(i)).getSize(), 2u);
    }
    // The removal came with the same frame on both.
    const auto framesBefore = [](const std::vector<std::string>& log) {
        return std::count(log.begin(), std::find(log.begin(), log.end(), "removed"), std::string("begin"));
    };
    EXPECT_EQ(framesBefore(at(0).recorder.log), framesBefore(at(1).recorder.log));

    for (auto& p : peers) p->recorder.clear();
    mgr(0).queueMessage(Item(1));
    mgr(1).queueMessage(Item(2));
    ASSERT_TRUE(TickUntil([&] { return at(0).recorder.items.size() == 2 && at(1).recorder.items.size() == 2; }));
    EXPECT_EQ(at(0).recorder.values(), at(1).recorder.values());
}

TEST_F(DeliveryMembership, ALostPeersOwnRecordsAreDroppedAndItsFramesRelayedByAnotherAreStored) {
    Make(3);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    for (auto& p : peers) p->flushing = false;
    const uint32_t k = Access::deliverFrame(mgr(0));

    EXPECT_TRUE(Feed(0, 2, Frame(k + 1, {5})));
    EXPECT_TRUE(HasSender(Access::bucketOf(mgr(0), k + 1), hash(2)));
    const lkReference<lkCommonAddr> lostAddr = rig->addr(2);

    at(2).pumped = false;
    ASSERT_TRUE(TickWhileTimePasses([&] { return at(0).session.getMemberCount() == 2; }));
    Pump(5);
    EXPECT_FALSE(HasSender(Access::bucketOf(mgr(0), k + 1), hash(2)));
    // Its leave went into the first frame without a record from it.
    EXPECT_TRUE(HasSender(Access::bucketOf(mgr(0), k), hash(0), hash(2)));
    EXPECT_EQ(Access::lostMembers(mgr(0)).getSize(), 0u);

    // The same frame relayed by peer 1 is kept, as peer 1's copy; a relayed
    // frame this peer has delivered already is not.
    const uint32_t keptBefore = Access::bucketOf(mgr(0), k - 1).getSize();
    EXPECT_TRUE(Feed(0, 1, RelayOf(lostAddr, {Frame(k - 1, {4}), Frame(k + 1, {5})})));
    EXPECT_TRUE(HasSender(Access::bucketOf(mgr(0), k + 1), hash(1), hash(2)));
    EXPECT_EQ(Access::bucketOf(mgr(0), k - 1).getSize(), keptBefore);

    // Frame k removes it; from k + 1 on the relayed copy is no member's.
    for (auto& p : peers) p->flushing = true;
    ASSERT_TRUE(TickUntil([&] {
        return Access::deliverFrame(mgr(0)) >= k + 2 && Access::deliverFrame(mgr(1)) >= k + 2;
    }));
    EXPECT_EQ(at(0).recorder.removed, (std::vector<uint32_t>{hash(2)}));
    EXPECT_EQ(at(1).recorder.removed, (std::vector<uint32_t>{hash(2)}));
    EXPECT_FALSE(Holds(at(0).recorder.values(), 5u));
}

TEST_F(DeliveryMembership, WithOneSessionMemberLeftALostPeersLeaveIsInjectedAtOnce) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    // Outside the exchange, a loss only tidies the pending joiners and recipients.
    lkDeliveryManager second(1);
    second.start(&at(0).session);
    for (auto& p : peers) p->recorder.clear();
    at(0).flushing = false;

    at(1).pumped = false;
    ASSERT_TRUE(TickWhileTimePasses([&] { return at(0).session.getMemberCount() == 1; }));
    EXPECT_EQ(Access::lostMembers(mgr(0)).getSize(), 0u);
    const uint32_t k = Access::deliverFrame(mgr(0));
    EXPECT_TRUE(HasSender(Access::bucketOf(mgr(0), k), hash(0), hash(1)));
    EXPECT_EQ(Access::lostMembers(second).getSize(), 0u);
    EXPECT_EQ(Access::state(second), LK_DELIVERY_IDLE);
    second.stop();

    at(0).flushing = true;
    mgr(0).queueMessage(Item(8));
    ASSERT_TRUE(TickUntil([&] { return at(0).recorder.items.size() == 1; }));
    EXPECT_EQ(at(0).recorder.removed, (std::vector<uint32_t>{hash(1)}));
    EXPECT_EQ(Hashes(Access::members(mgr(0))), (std::vector<uint32_t>{hash(0)}));
}

TEST_F(DeliveryMembership, ThePeersLeftRelayTheLastDeliveredFrameToEachOtherAfterALoss) {
    Make(3);
    // Peer 0's session shows a watcher every member message before its
    // manager takes it.
    sessiontest::RecordingInterceptor watcher(nullptr, "watcher", false);
    ASSERT_TRUE(at(0).session.join(rig->hostAddr(0), lkSecurityId(), lkSecurityKey(), nullptr));
    at(0).session.addInterceptor(&watcher);
    mgr(0).start(&at(0).session);
    mgr(0).addInterceptor(&at(0).recorder);
    mgr(0).addListener(&at(0).recorder);
    ASSERT_TRUE(TickUntil([&] { return mgr(0).isReady(); }));
    JoinOne(1);
    JoinOne(2);
    ASSERT_TRUE(Settle());
    // One more frame, so that the last delivered one is all three members'.
    const uint32_t first = Access::deliverFrame(mgr(0));
    ASSERT_TRUE(TickUntil([&] {
        for (auto& p : peers)
            if (Access::deliverFrame(p->manager) != first + 1) return false;
        return true;
    }));
    ASSERT_TRUE(Settle());
    const uint32_t k = Access::deliverFrame(mgr(0));
    ASSERT_EQ(Access::bucketOf(mgr(0), k - 1).getSize(), 3u);
    // Peer 0's copies of frame k - 1, by member.
    std::map<uint32_t, std::vector<uint8_t>> kept;
    for (const lkDeliveryRecord& r : Access::bucketOf(mgr(0), k - 1)) {
        lkReference<lkBitBuffer> b;
        r.message->getBitBuffer(b);
        kept[r.origin->getHash()].assign(b->getData(), b->getData() + b->getByteCount());
    }

    at(2).pumped = false;
    const auto relayFromOne = [&]() -> lkReference<lkMessage> {
        for (size_t i = 0; i < watcher.messages.size(); ++i)
            if (watcher.messages[i]->getType() == LK_MSG_DELIVERY_RELAY && watcher.from[i].get() == Conn(0, 1).get())
                return watcher.messages[i];
        return nullptr;
    };
    ASSERT_TRUE(TickWhileTimePasses([&] { return bool(relayFromOne()); }));
    at(0).session.removeInterceptor(&watcher);

    lkReference<lkBitBuffer> bits;
    relayFromOne()->getBitBuffer(bits);
    bits->setReadPosition(1);  // peer 0's manager has read it since
    lkReference<lkCommonAddr> own;
    at(0).session.getLoopbackCommonAddr(rig->netPtr(0), own);
    lkArray<lkReference<lkCommonAddr>> origins;
    lkArray<lkDeliveryRelayEntry> entries;
    ASSERT_TRUE(lkDeliveryReadRelay(own, *bits, origins, entries));

    // Frame k - 1, the one frame a window of 1 keeps: one entry per member
    // in the delivered order, each the member's frame as peer 0 has it too.
    std::vector<uint32_t> byHash = {hash(0), hash(1), hash(2)};
    std::sort(byHash.begin(), byHash.end());
    EXPECT_EQ(Hashes(origins), byHash);
    ASSERT_EQ(entries.getSize(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].originIndex, i);
        EXPECT_EQ(entries[i].frameNumber, k - 1);
        lkReference<lkBitBuffer> relayed;
        entries[i].frame->getBitBuffer(relayed);
        const std::vector<uint8_t> bytes(relayed->getData(), relayed->getData() + relayed->getByteCount());
        EXPECT_EQ(bytes, kept[byHash[i]]) << "entry " << i;
    }
}

TEST_F(DeliveryMembership, ARelayCutShortIsDiscardedWhole) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    for (auto& p : peers) p->flushing = false;
    const uint32_t k = Access::deliverFrame(mgr(0));

    lkReference<lkBitBuffer> whole;
    RelayOf(rig->addr(1), {Frame(k, {1}), Frame(k + 1, {2})})->getBitBuffer(whole);
    // Everything but the last three bytes: the second frame's image is cut.
    const lkReference<lkMessage> cut(
        new lkMessage(LK_MSG_DELIVERY_RELAY, whole->getData(), whole->getByteCount() - 3, true, nullptr, 0));
    EXPECT_TRUE(mgr(0).interceptMessage(lkDispatchedMessage(cut, Conn(0, 1))));
    EXPECT_EQ(Access::bucketOf(mgr(0), k).getSize(), 0u);
    EXPECT_EQ(Access::bucketOf(mgr(0), k + 1).getSize(), 0u);
    EXPECT_EQ(Access::retryCount(mgr(0)), 0u);

    // The whole relay is taken: both frames, as peer 1's copies.
    const lkReference<lkMessage> relay = Received(RelayOf(rig->addr(1), {Frame(k, {1}), Frame(k + 1, {2})}));
    EXPECT_TRUE(mgr(0).interceptMessage(lkDispatchedMessage(relay, Conn(0, 1))));
    EXPECT_TRUE(HasSender(Access::bucketOf(mgr(0), k), hash(1), hash(1)));
    EXPECT_TRUE(HasSender(Access::bucketOf(mgr(0), k + 1), hash(1), hash(1)));
}

TEST_F(DeliveryMembership, AJoinerLostBeforeItsStartFrameIsForgottenAndTheOthersGoOn) {
    Make(3);
    Join(0);
    ASSERT_TRUE(TickUntil([&] { return mgr(0).isReady(); }));
    JoinOne(1);
    ASSERT_TRUE(Settle());
    for (auto& p : peers) p->recorder.clear();

    // Peer 1 holds back, so the joiner is still pending there when it is lost.
    at(1).flushing = false;
    Join(2);
    ASSERT_TRUE(TickUntil([&] { return Access::pendingJoinerCount(mgr(1)) == 1; }));
    const lkReference<lkConnection> atOne = Conn(1, 2);
    const lkReference<lkConnection> atHost = Conn(0, 2);
    ASSERT_TRUE(atOne && atHost);

    at(2).pumped = false;
    ASSERT_TRUE(TickWhileTimePasses([&] {
        return at(0).session.getMemberCount() == 2 && at(1).session.getMemberCount() == 2;
    }));
    EXPECT_EQ(Access::pendingJoinerCount(mgr(1)), 0u);
    EXPECT_FALSE(ConnectionIn(Access::recipients(mgr(1)), atOne));
    EXPECT_FALSE(ConnectionIn(Access::recipients(mgr(0)), atHost));
    EXPECT_EQ(Access::pendingJoinerCount(mgr(0)), 0u);

    at(1).flushing = true;
    mgr(0).queueMessage(Item(1));
    mgr(1).queueMessage(Item(2));
    ASSERT_TRUE(TickUntil([&] { return at(0).recorder.items.size() == 2 && at(1).recorder.items.size() == 2; }));
    EXPECT_EQ(at(0).recorder.values(), at(1).recorder.values());
    // It never was a member: nobody reports it removed.
    EXPECT_TRUE(at(0).recorder.removed.empty());
    EXPECT_TRUE(at(1).recorder.removed.empty());
    EXPECT_EQ(Access::members(mgr(0)).getSize(), 2u);
}
