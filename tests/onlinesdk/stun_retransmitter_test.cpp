// The STUN request retransmitter over real loopback sockets, with the SDK
// clock moved forward by the test instead of waiting.
#include "online/sdk/net/relay/lk_stun_retransmitter.h"

#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/platform/lk_platform.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

using nettest::Advance;
using nettest::Loopback;

// A plain UDP socket of the test's own that takes what the sender sends.
using Sink = nettest::LoopbackUdp;

struct Sender {
    Sender() {
        EXPECT_TRUE(socket.create(false, false));
        EXPECT_EQ(socket.bind(lkAddr(Loopback(), 0)), 1);
    }
    lkSocket socket;
};


// Every test that moves the SDK clock puts it back when it ends.
class StunRetransmitter : public ::testing::Test {
protected:
    void TearDown() override { lkPlatform::resetClock(); }
};

const uint8_t kRequest[] = {0x00, 0x03, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST_F(StunRetransmitter, FirstSendGoesOutOnceAndStaysPending) {
    Sink sink;
    Sender sender;
    lkStunRetransmitter r(&sender.socket);
    EXPECT_EQ(r.send(sink.address(), kRequest, sizeof(kRequest), 77), int32_t(sizeof(kRequest)));
    const auto got = sink.drain(1000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<uint8_t>(kRequest, kRequest + sizeof(kRequest)));
    EXPECT_TRUE(r.isPending(77));
    EXPECT_FALSE(r.isPending(78));
    EXPECT_EQ(r.getOverflowCount(), 0u);
    r.complete(77);
    EXPECT_FALSE(r.isPending(77));
}

// Stepping the clock by 50 ms and pumping after each step, the copies come
// at 0, 0.5, 1.5, 3.5, 7.5, 15.5, 31.5 and 63.5 s, and the request is given
// up at 71.5 s.
TEST_F(StunRetransmitter, UnansweredRequestIsResentOnDoublingTimeoutsThenGivenUp) {
    Sink sink;
    Sender sender;
    lkStunRetransmitter r(&sender.socket);
    ASSERT_GT(r.send(sink.address(), kRequest, sizeof(kRequest), 5), 0);
    ASSERT_EQ(sink.drain(1000).size(), 1u);

    std::vector<int> sentAt;  // in 50 ms steps after the first send
    int givenUpAt = -1;
    for (int step = 1; step <= 1500 && givenUpAt < 0; ++step) {
        lkPlatform::advanceClock(50000);
        r.pump();
        for (size_t i = 0, n = sink.drain().size(); i < n; ++i) sentAt.push_back(step);
        if (!r.isPending(5)) givenUpAt = step;
    }
    // Real time passes too, so a step may come one early.
    const std::vector<int> expected{10, 30, 70, 150, 310, 630, 1270};
    ASSERT_EQ(sentAt.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_LE(sentAt[i], expected[i]) << i;
        EXPECT_GE(sentAt[i], expected[i] - 1) << i;
    }
    EXPECT_LE(givenUpAt, 1430);
    EXPECT_GE(givenUpAt, 1429);
    // Nothing more once given up.
    Advance(100.0);
    r.pump();
    EXPECT_TRUE(sink.drain().empty());
}

TEST_F(StunRetransmitter, OverlappingRequestsUseTheOverflowList) {
    Sink sink;
    Sender sender;
    lkStunRetransmitter r(&sender.socket);
    ASSERT_GT(r.send(sink.address(), kRequest, sizeof(kRequest), 1), 0);
    ASSERT_GT(r.send(sink.address(), kRequest, sizeof(kRequest), 2), 0);
    ASSERT_GT(r.send(sink.address(), kRequest, sizeof(kRequest), 3), 0);
    EXPECT_EQ(r.getOverflowCount(), 2u);

    r.complete(2);  // a list record: unlinked, the others stay
    EXPECT_EQ(r.getOverflowCount(), 1u);
    EXPECT_TRUE(r.isPending(1));
    EXPECT_FALSE(r.isPending(2));
    EXPECT_TRUE(r.isPending(3));

    r.complete(99);  // unknown: nothing changes
    EXPECT_EQ(r.getOverflowCount(), 1u);
    EXPECT_TRUE(r.isPending(1));
    EXPECT_TRUE(r.isPending(3));

    // The embedded record is free again and taken by the next send.
    r.complete(1);
    EXPECT_FALSE(r.isPending(1));
    ASSERT_GT(r.send(sink.address(), kRequest, sizeof(kRequest), 4), 0);
    EXPECT_EQ(r.getOverflowCount(), 1u);
    EXPECT_TRUE(r.isPending(4));
    EXPECT_EQ(sink.drain(1000).size(), 4u);
}

TEST_F(StunRetransmitter, ListRecordsAreResentAndGivenUpToo) {
    Sink sink;
    Sender sender;
    lkStunRetransmitter r(&sender.socket);
    ASSERT_GT(r.send(sink.address(), kRequest, sizeof(kRequest), 1), 0);
    Advance(0.25);
    ASSERT_GT(r.send(sink.address(), kRequest, sizeof(kRequest), 2), 0);
    sink.drain(1000);
    Advance(0.3);  // the first is due, the second not yet
    r.pump();
    EXPECT_EQ(sink.drain(1000).size(), 1u);
    Advance(0.3);
    r.pump();
    EXPECT_EQ(sink.drain(1000).size(), 1u);
    for (int i = 0; i < 100 && (r.isPending(1) || r.isPending(2)); ++i) {
        Advance(1.0);
        r.pump();
    }
    EXPECT_FALSE(r.isPending(1));
    EXPECT_FALSE(r.isPending(2));
    EXPECT_EQ(r.getOverflowCount(), 0u);
}

TEST_F(StunRetransmitter, FailedFirstSendIsStillRetransmitted) {
    Sink sink;
    lkSocket socket;  // not open yet: the first send fails
    lkStunRetransmitter r(&socket);
    EXPECT_EQ(r.send(sink.address(), kRequest, sizeof(kRequest), 9), int32_t(LK_NET_NO_SOCKET));
    EXPECT_TRUE(r.isPending(9));
    ASSERT_TRUE(socket.create(false, false));
    ASSERT_EQ(socket.bind(lkAddr(Loopback(), 0)), 1);
    Advance(0.6);
    r.pump();
    const auto got = sink.drain(1000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), sizeof(kRequest));
}

TEST_F(StunRetransmitter, RefusesWhatDoesNotFitTheCopy) {
    Sink sink;
    Sender sender;
    lkStunRetransmitter r(&sender.socket);
    std::vector<uint8_t> big(lkStunPendingRequest::kCopySize + 1, 0xAB);
    EXPECT_EQ(r.send(sink.address(), big.data(), uint32_t(big.size()), 1), int32_t(LK_NET_MSG_TOO_LARGE));
    EXPECT_EQ(r.send(sink.address(), nullptr, 20, 2), int32_t(LK_NET_MSG_TOO_LARGE));
    EXPECT_EQ(r.send(sink.address(), kRequest, 0, 3), int32_t(LK_NET_MSG_TOO_LARGE));
    EXPECT_FALSE(r.isPending(1));
    EXPECT_FALSE(r.isPending(2));
    EXPECT_FALSE(r.isPending(3));
    EXPECT_TRUE(sink.drain(100).empty());
    // The largest copy is kept whole and resent as it was.
    big.pop_back();
    ASSERT_EQ(r.send(sink.address(), big.data(), uint32_t(big.size()), 4), int32_t(big.size()));
    Advance(0.6);
    r.pump();
    const auto got = sink.drain(1000);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], big);
}

TEST_F(StunRetransmitter, IndicationsAndReceivingGoStraightThrough) {
    Sink sink;
    Sender sender;
    lkStunRetransmitter r(&sender.socket);
    EXPECT_EQ(r.sendTo(sink.address(), kRequest, sizeof(kRequest)), int32_t(sizeof(kRequest)));
    EXPECT_EQ(sink.drain(1000).size(), 1u);
    Advance(100.0);
    r.pump();
    EXPECT_TRUE(sink.drain().empty());

    lkAddr from;
    uint8_t buffer[64];
    EXPECT_EQ(r.receiveFrom(from, buffer, sizeof(buffer)), int32_t(LK_NET_WOULD_BLOCK));
}

}  // namespace
