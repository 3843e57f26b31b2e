// The frame exchange of the delivery manager between real peers: one frame
// per member and tick, frames held until complete, and every peer
// delivering the same items in the same order (frame order, then the
// members' address hashes, then each member's queue order). Some cases
// hand a manager crafted frame messages on its real member connections, to
// pin an arrival order the network would not guarantee.
#include "delivery_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace deliverytest;

namespace {

// Items grouped by the frame the recorder saw them in.
std::map<uint32_t, std::vector<Delivered>> ByFrame(const Recorder& r) {
    std::map<uint32_t, std::vector<Delivered>> out;
    for (const auto& d : r.items) out[d.frame].push_back(d);
    return out;
}

}  // namespace

class FrameExchange : public DeliveryPeers {};

TEST_F(FrameExchange, ThreeMembersDeliverTheSameItemsInTheSameOrderOnEveryPeer) {
    Make(3);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    // The add-member items of the joins were the manager's own: they were
    // delivered (members were added) but never offered further on.
    for (auto& p : peers) {
        EXPECT_FALSE(p->recorder.added.empty());
        EXPECT_TRUE(p->recorder.items.empty());
        p->recorder.clear();
    }
    // Each member queues two items a tick for five ticks, whether or not
    // its frame can leave yet.
    for (uint32_t round = 0; round < 5; ++round) {
        for (size_t i = 0; i < 3; ++i) {
            mgr(i).queueMessage(Item(uint32_t(i * 100 + round * 2)));
            mgr(i).queueMessage(Item(uint32_t(i * 100 + round * 2 + 1)));
        }
        Tick();
    }
    ASSERT_TRUE(TickUntil([&] {
        for (auto& p : peers)
            if (p->recorder.items.size() < 30) return false;
        return true;
    }));
    const std::vector<uint32_t> expected = at(0).recorder.values();
    EXPECT_EQ(at(1).recorder.values(), expected);
    EXPECT_EQ(at(2).recorder.values(), expected);

    for (size_t i = 0; i < 3; ++i) {
        for (const auto& d : at(i).recorder.items) EXPECT_EQ(d.type, kTestItem);
        // Inside a frame the members follow in ascending hash order, each
        // member's items in the order it queued them.
        for (const auto& [frame, items] : ByFrame(at(i).recorder)) {
            for (size_t k = 1; k < items.size(); ++k) {
                EXPECT_LE(items[k - 1].origin, items[k].origin) << "peer " << i << " frame " << frame;
                if (items[k - 1].origin == items[k].origin) {
                    EXPECT_LT(items[k - 1].value, items[k].value);
                }
            }
        }
        // Every item is delivered between a frame's begin and end.
        int open = 0;
        for (const auto& e : at(i).recorder.log) {
            if (e == "begin") {
                EXPECT_EQ(open++, 0);
            } else if (e == "end") {
                EXPECT_EQ(open--, 1);
            } else if (e.rfind("item", 0) == 0) {
                EXPECT_EQ(open, 1);
            }
        }
    }
    // Each member's own items came back to it through its loopback
    // connection: the origin and sender hashes are its own.
    for (size_t i = 0; i < 3; ++i) {
        size_t own = 0;
        for (const auto& d : at(i).recorder.items) {
            EXPECT_EQ(d.origin, d.sender);
            own += d.origin == hash(i);
        }
        EXPECT_EQ(own, 10u);
    }
}

TEST_F(FrameExchange, AMemberSendsOneFramePerFlushAndWaitsUntilItDeliveredTheFrameItLastSent) {
    Make(3);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t k = Access::sendFrame(mgr(0));
    ASSERT_EQ(Access::deliverFrame(mgr(0)), k);

    EXPECT_TRUE(mgr(0).flushFrame());
    EXPECT_EQ(Access::sendFrame(mgr(0)), k + 1);
    EXPECT_FALSE(mgr(0).flushFrame());  // window full: frame k not delivered yet
    EXPECT_EQ(Access::sendFrame(mgr(0)), k + 1);
    EXPECT_TRUE(mgr(1).flushFrame());
    Pump(30);
    EXPECT_EQ(Access::deliverFrame(mgr(0)), k);  // member 2's frame k is missing
    EXPECT_FALSE(mgr(0).flushFrame());

    EXPECT_TRUE(mgr(2).flushFrame());
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& p : peers)
            if (Access::deliverFrame(p->manager) != k + 1) return false;
        return true;
    }));
    EXPECT_TRUE(mgr(0).flushFrame());
    EXPECT_EQ(Access::sendFrame(mgr(0)), k + 2);
}

TEST_F(FrameExchange, AFrameIsHeldUntilTheFrameMessageOfEveryMemberArrived) {
    Make(3);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    for (auto& p : peers) p->recorder.clear();
    const uint32_t k = Access::deliverFrame(mgr(0));

    mgr(0).queueMessage(Item(1));
    mgr(1).queueMessage(Item(2));
    ASSERT_TRUE(mgr(0).flushFrame());
    ASSERT_TRUE(mgr(1).flushFrame());
    ASSERT_TRUE(PumpUntil([&] { return Access::bucketOf(mgr(2), k).getSize() == 2; }));
    Pump(20);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(at(i).recorder.log.empty()) << "peer " << i;
        EXPECT_EQ(Access::deliverFrame(mgr(i)), k);
    }

    mgr(2).queueMessage(Item(3));
    ASSERT_TRUE(mgr(2).flushFrame());
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& p : peers)
            if (p->recorder.items.size() != 3) return false;
        return true;
    }));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(at(i).recorder.values(), at(0).recorder.values());
        EXPECT_EQ(std::count(at(i).recorder.log.begin(), at(i).recorder.log.end(), "begin"), 1);
        EXPECT_EQ(Access::deliverFrame(mgr(i)), k + 1);
    }
}

TEST_F(FrameExchange, ALaterFrameCompleteFirstIsDeliveredInTheSameCallRightAfterTheEarlierOne) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    at(0).recorder.clear();
    const uint32_t k = Access::deliverFrame(mgr(0));

    // Both messages of frame k + 1 and member 1's of frame k: stored, none
    // delivered.
    EXPECT_TRUE(Feed(0, 0, Frame(k + 1, {20})));
    EXPECT_TRUE(Feed(0, 1, Frame(k + 1, {21})));
    EXPECT_TRUE(Feed(0, 1, Frame(k, {11})));
    EXPECT_TRUE(at(0).recorder.log.empty());
    EXPECT_EQ(Access::bucketOf(mgr(0), k + 1).getSize(), 2u);

    // The last message of frame k delivers both frames, k first.
    EXPECT_TRUE(Feed(0, 0, Frame(k, {10})));
    EXPECT_EQ(Access::deliverFrame(mgr(0)), k + 2);
    const bool zeroFirst = hash(0) < hash(1);
    const std::vector<std::string> expected = {
        "begin", zeroFirst ? "item 2 10" : "item 2 11", zeroFirst ? "item 2 11" : "item 2 10", "end",
        "begin", zeroFirst ? "item 2 20" : "item 2 21", zeroFirst ? "item 2 21" : "item 2 20", "end"};
    EXPECT_EQ(at(0).recorder.log, expected);
}

TEST_F(FrameExchange, TheMemberWithTheLowerAddressHashIsDeliveredFirstWhateverTheArrivalOrder) {
    Make(3);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<size_t> byHash = {0, 1, 2};
    std::sort(byHash.begin(), byHash.end(), [&](size_t a, size_t b) { return hash(a) < hash(b); });

    const std::vector<std::vector<size_t>> arrivals = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& order : arrivals) {
        at(1).recorder.clear();
        const uint32_t k = Access::deliverFrame(mgr(1));
        for (size_t from : order) EXPECT_TRUE(Feed(1, from, Frame(k, {uint32_t(from)})));
        EXPECT_EQ(Access::deliverFrame(mgr(1)), k + 1);
        std::vector<uint32_t> expected;
        for (size_t i : byHash) expected.push_back(uint32_t(i));
        EXPECT_EQ(at(1).recorder.values(), expected) << "arrival " << order[0] << order[1] << order[2];
        // The delivered frame keeps one record per member, in hash order,
        // and the frame w older has made room.
        const lkArray<lkDeliveryRecord>& kept = Access::bucketOf(mgr(1), k);
        ASSERT_EQ(kept.getSize(), 3u);
        for (uint32_t r = 0; r < 3; ++r) EXPECT_EQ(kept[r].origin->getHash(), hash(byHash[r]));
        EXPECT_EQ(Access::bucketOf(mgr(1), k - 1).getSize(), 0u);
    }
}

TEST_F(FrameExchange, ASecondMessageOfOneMemberForAFrameIsIgnoredAndDroppedWithTheDelivery) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    at(0).recorder.clear();
    const uint32_t k = Access::deliverFrame(mgr(0));

    EXPECT_TRUE(Feed(0, 1, Frame(k, {1})));
    EXPECT_TRUE(Feed(0, 1, Frame(k, {2})));  // same member, same frame
    EXPECT_EQ(Access::deliverFrame(mgr(0)), k);  // two records, but one member
    EXPECT_TRUE(Feed(0, 0, Frame(k, {0})));
    EXPECT_EQ(Access::deliverFrame(mgr(0)), k + 1);
    std::vector<uint32_t> values = at(0).recorder.values();
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Access::bucketOf(mgr(0), k).getSize(), 2u);
}

TEST_F(FrameExchange, AFrameOutsideTheWindowIsHeldForRetryUnlessThePeerIsAMember) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());

    // A member drops a frame beyond its window, and one it cannot read.
    const uint32_t k = Access::deliverFrame(mgr(1));
    // Frame k + 3 would share its bucket with the kept frame k - 1.
    const uint32_t kept = Access::bucketOf(mgr(1), k + 3).getSize();
    EXPECT_TRUE(Feed(1, 0, Frame(k + 3)));
    lkReference<lkMessage> stub(new lkMessage(LK_MSG_DELIVERY_FRAME, false));
    lkReference<lkBitBuffer> bits;
    stub->getBitBuffer(bits);
    const uint8_t few = 0x1F;
    bits->writeBits(&few, 5);  // no room for a frame number
    EXPECT_TRUE(Feed(1, 0, stub));
    EXPECT_EQ(Access::retryCount(mgr(1)), 0u);
    EXPECT_EQ(Access::bucketOf(mgr(1), k + 3).getSize(), kept);

    // Once it has left it only delivers, and holds what it cannot store yet.
    mgr(1).leave();
    ASSERT_TRUE(TickUntil([&] { return Access::state(mgr(1)) == LK_DELIVERY_SYNCHRONISED; }));
    at(1).flushing = false;
    ASSERT_TRUE(Settle());
    const uint32_t d = Access::deliverFrame(mgr(1));
    EXPECT_TRUE(Feed(1, 0, Frame(d + 3, {33})));
    EXPECT_TRUE(Feed(1, 0, stub));
    EXPECT_EQ(Access::retryCount(mgr(1)), 2u);

    // Each newly received frame retries the held ones first: frame d + 3
    // enters the window once frame d is delivered; the unreadable one stays.
    at(1).recorder.clear();
    for (uint32_t f = d; f < d + 3; ++f) mgr(0).queueMessage(Item(f));
    ASSERT_TRUE(TickUntil([&] { return Access::deliverFrame(mgr(1)) == d + 4; }));
    EXPECT_EQ(Access::retryCount(mgr(1)), 1u);
    const std::vector<uint32_t> values = at(1).recorder.values();
    ASSERT_FALSE(values.empty());
    EXPECT_NE(std::find(values.begin(), values.end(), 33u), values.end());
}

TEST_F(FrameExchange, AManagerOutsideAnyExchangeHoldsEveryFrameItReceives) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    // A second manager on member 1's session, never part of the exchange.
    lkDeliveryManager idle(1);
    idle.start(&at(1).session);
    const lkReference<lkConnection> c = Conn(1, 0);
    EXPECT_TRUE(idle.interceptMessage(lkDispatchedMessage(Received(Frame(0)), c)));
    EXPECT_TRUE(idle.interceptMessage(lkDispatchedMessage(Received(Frame(1)), c)));
    EXPECT_EQ(Access::retryCount(idle), 2u);
    EXPECT_EQ(Access::bucketOf(idle, 0).getSize(), 0u);
    idle.stop();
    EXPECT_EQ(Access::retryCount(idle), 2u);  // stop keeps them
}

TEST_F(FrameExchange, AnUnreadableItemEndsOnlyThatMembersItemsAndAnItemNobodyTakesIsPassedOver) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    at(0).recorder.clear();
    const uint32_t k = Access::deliverFrame(mgr(0));

    // Member 1's frame: one good item, then an entry that claims more bits
    // than follow.
    lkReference<lkMessage> broken = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits;
    broken->getBitBuffer(bits);
    lkReference<lkMessage> good = Item(7);
    ASSERT_TRUE(lkDeliveryAppendItem(*bits, *good));
    lkDeliveryWriteBool(*bits, true);
    const uint32_t type = 2;
    bits->writeRangedUInt32(type, 0, 7, false);
    lkDeliveryWriteUInt16(*bits, 400);
    const uint8_t some = 0xAB;
    bits->writeBits(&some, 8);
    // Written over the placeholder, as a finished frame has it.
    const uint32_t end = bits->getWritePosition();
    bits->setWritePosition(1);
    lkDeliveryWriteUInt32(*bits, k);
    bits->setWritePosition(end);

    // Member 0's frame: an item of a type no interceptor takes, then one.
    lkReference<lkMessage> own = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> ownBits;
    own->getBitBuffer(ownBits);
    lkReference<lkMessage> stray = Item(5, 6);
    ASSERT_TRUE(lkDeliveryAppendItem(*ownBits, *stray));
    ASSERT_TRUE(lkDeliveryAppendItem(*ownBits, *Item(8)));
    lkDeliveryFinishFrame(*ownBits, k);

    EXPECT_TRUE(Feed(0, 1, broken));
    EXPECT_TRUE(Feed(0, 0, own));
    EXPECT_EQ(Access::deliverFrame(mgr(0)), k + 1);
    std::vector<std::string> items;
    for (const auto& e : at(0).recorder.log)
        if (e != "begin" && e != "end") items.push_back(e);
    const std::vector<std::string> mine = {"item 6 5", "item 2 8"};
    const std::vector<std::string> theirs = {"item 2 7"};
    std::vector<std::string> expected = hash(0) < hash(1) ? mine : theirs;
    for (const auto& e : hash(0) < hash(1) ? theirs : mine) expected.push_back(e);
    EXPECT_EQ(items, expected);
    EXPECT_EQ(std::count(at(0).recorder.log.begin(), at(0).recorder.log.end(), "begin"), 1);
}

TEST_F(FrameExchange, WithAWindowOfZeroOnlyTheNextFrameIsTakenAndNothingIsSent) {
    Make(1, 0);
    Join(0);
    ASSERT_TRUE(TickUntil([&] { return mgr(0).isReady(); }));
    EXPECT_EQ(Access::bucketCount(mgr(0)), 1u);
    Ticks(5);
    EXPECT_FALSE(mgr(0).flushFrame());
    EXPECT_EQ(Access::sendFrame(mgr(0)), 0u);
    EXPECT_TRUE(at(0).recorder.log.empty());

    EXPECT_TRUE(Feed(0, 0, Frame(1, {1})));  // beyond the one-frame window: dropped
    EXPECT_EQ(Access::retryCount(mgr(0)), 0u);
    EXPECT_TRUE(Feed(0, 0, Frame(0, {0})));
    EXPECT_EQ(at(0).recorder.values(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(Access::deliverFrame(mgr(0)), 1u);
    // No delivered frame is kept with a window of 0.
    EXPECT_EQ(Access::bucketOf(mgr(0), 0).getSize(), 0u);
}

TEST_F(FrameExchange, AFailedSendReachesTheOtherRecipientsAndStillUsesUpTheFrameNumber) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    at(0).recorder.clear();
    const uint32_t k = Access::sendFrame(mgr(0));

    // An item that makes the frame too long for a peer connection; the
    // loopback connection takes it.
    lkReference<lkMessage> big(new lkMessage(kTestItem, false));
    lkReference<lkBitBuffer> bits;
    big->getBitBuffer(bits);
    std::vector<uint8_t> payload(1240, 0x5A);
    bits->writeBits(payload.data(), uint32_t(payload.size() * 8));
    mgr(0).queueMessage(big);

    EXPECT_FALSE(mgr(0).flushFrame());
    EXPECT_EQ(Access::sendFrame(mgr(0)), k + 1);
    Pump(5);
    const lkArray<lkDeliveryRecord>& bucket = Access::bucketOf(mgr(0), k);
    ASSERT_EQ(bucket.getSize(), 1u);
    EXPECT_EQ(bucket[0].sender->getHash(), hash(0));
    // The peer connection refused it: member 1 never holds frame k.
    EXPECT_EQ(Access::bucketOf(mgr(1), k).getSize(), 0u);
}

TEST_F(FrameExchange, FlushFrameRefusesOutsideTheReadyStatesAndQueuedItemsWait) {
    Make(2);
    Join(0);
    ASSERT_TRUE(TickUntil([&] { return mgr(0).isReady(); }));
    // A started manager that is no member sends nothing.
    at(1).flushing = false;
    Join(1);
    EXPECT_FALSE(mgr(1).flushFrame());
    mgr(1).queueMessage(Item(77));
    ASSERT_TRUE(TickUntil([&] { return Access::state(mgr(1)) == LK_DELIVERY_SYNCHRONISED; }));
    EXPECT_FALSE(mgr(1).flushFrame());
    ASSERT_TRUE(TickUntil([&] { return mgr(1).isReady(); }));
    // The item queued before it was a member leaves with its first frame.
    at(1).flushing = true;
    ASSERT_TRUE(TickUntil([&] {
        const std::vector<uint32_t> v = at(0).recorder.values();
        return std::find(v.begin(), v.end(), 77u) != v.end();
    }));

    // A session that is not ready (here: leaving) stops the flushes too.
    ASSERT_TRUE(Settle());
    at(0).session.leave();
    EXPECT_FALSE(mgr(0).flushFrame());
}

TEST_F(FrameExchange, AStopFromInsideADeliveryLeavesTheManagerStopped) {
    Make(2);
    JoinAll();
    ASSERT_FALSE(HasFatalFailure());
    // The game may stop its manager from a callback, as on a lost host.
    struct Stopper : lkDeliveryManagerListener {
        explicit Stopper(lkDeliveryManager& m) : m(m) {}
        void onFrameBegin() override { m.stop(); }
        lkDeliveryManager& m;
    } stopper(mgr(0));
    mgr(0).addListener(&stopper);
    const uint32_t k = Access::deliverFrame(mgr(0));
    EXPECT_TRUE(Feed(0, 1, Frame(k, {1})));
    EXPECT_TRUE(Feed(0, 0, Frame(k, {0})));
    mgr(0).removeListener(&stopper);
    EXPECT_EQ(Access::state(mgr(0)), LK_DELIVERY_IDLE);
    EXPECT_EQ(Access::deliverFrame(mgr(0)), 0u);
    for (uint32_t b = 0; b < Access::bucketCount(mgr(0)); ++b) EXPECT_EQ(Access::bucket(mgr(0), b).getSize(), 0u);
    EXPECT_FALSE(mgr(0).getSession());
}
