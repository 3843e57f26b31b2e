// The quality-of-service responder on real loopback sockets: requests sent
// byte by byte from bare sockets of the test's own and the replies read the
// same way; answering on and off, registered and unknown listener ids, the
// send credit, reply data, pair mode with its window and table limit, the
// per-listener counts, and a prober and a responder that disagree about
// pair mode. Time moves through the SDK clock.
#include "online/sdk/net/lk_qos_probe.h"

#include "online/sdk/foundation/lk_clock.h"
#include "tests/onlinesdk/nat_util.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/qos_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::Advance;
using nettest::Bytes;
using qostest::BarePeer;
using qostest::IdFor;
using qostest::Peer;
using qostest::ProbeRecorder;
using qostest::ReadReply;
using qostest::ReadRequest;
using qostest::RequestBytes;
using qostest::WireReply;

constexpr uint32_t kListener = 0x0A0B0C0Du;

class QoSResponder : public ::testing::Test {
protected:
    void SetUp() override {
        lkPlatform::resetClock();
        lkNATTravAddrCache::reset();
    }
    void TearDown() override {
        lkPlatform::resetClock();
        lkNATTravAddrCache::reset();
    }
};

// Whether the responder took a request handed to it from `from`, as the
// router would hand it.
bool Offer(Peer& peer, const Bytes& bytes, const lkAddr& from) {
    return peer.probe.acceptPacket(peer.socket.get(), from, bytes.data(), uint32_t(bytes.size()), bytes[0]);
}

// The replies arriving at a bare peer (waiting up to `wait` ms for the first,
// then until `atLeast` came).
std::vector<WireReply> Replies(BarePeer& peer, int wait, size_t atLeast = 0) {
    std::vector<WireReply> out;
    for (int round = 0; round < 20; ++round) {
        for (auto& [from, bytes] : peer.receive(wait))
            if (!bytes.empty() && bytes[0] == 41) out.push_back(ReadReply(bytes));
        if (out.size() >= atLeast) break;
    }
    return out;
}

// Sizes of the replies arriving, in order.
std::vector<size_t> ReplySizes(BarePeer& peer, int wait) {
    std::vector<size_t> sizes;
    for (auto& [from, bytes] : peer.receive(wait)) sizes.push_back(bytes.size());
    return sizes;
}

lkQoSListenerStats Stats(const Peer& peer, uint32_t id) {
    const lkQoSListenerStats* stats = peer.probe.getListenerStats(id);
    EXPECT_NE(stats, nullptr);
    return stats ? *stats : lkQoSListenerStats();
}

TEST_F(QoSResponder, AnsweringOffTakesEveryRequestAndSendsNothing) {
    Peer responder;
    BarePeer requester;
    ASSERT_TRUE(responder.probe.addListenerId(kListener));
    const struct {
        bool pairMode;
        uint32_t listener;
        uint8_t flag;
    } cases[] = {{false, kListener, 0}, {false, kListener, 1}, {true, kListener, 0}, {false, 0x99u, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pairMode << " " << c.listener << " " << int(c.flag));
        responder.probe.setPairMode(c.pairMode);
        EXPECT_TRUE(Offer(responder, RequestBytes(10, 20, c.listener, c.flag), requester.udp.address()));
        responder.pump();
    }
    EXPECT_TRUE(requester.receive(50).empty());
    const lkQoSListenerStats stats = Stats(responder, kListener);
    EXPECT_EQ(stats.dataRequests + stats.plainRequests + stats.refusedRequests + stats.dataReplies +
                  stats.plainReplies + stats.dataBytes,
              0u);
    EXPECT_EQ(responder.probe.getResponderCount(), 0u);
    EXPECT_EQ(responder.credit.getCredit(), 409);
}

TEST_F(QoSResponder, AnswersARegisteredListenerAtOnce) {
    const Bytes data = {'x', 'y', 'z'};
    const struct {
        const char* name;
        uint8_t flag;
        bool withData;
        size_t size;
        uint32_t lengthField;
    } cases[] = {
        {"plain", 0, false, 27, 0},
        {"flag without data", 1, false, 27, 0},
        {"flag with data", 1, true, 30, 3},
        {"data without flag", 0, true, 27, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer responder;
        BarePeer requester;
        responder.probe.setAnswering(true);
        ASSERT_TRUE(responder.probe.addListenerId(kListener));
        if (c.withData) responder.probe.setReplyData(data.data(), uint32_t(data.size()));

        EXPECT_TRUE(Offer(responder, RequestBytes(0x0102030405060708ull, 0xCAFEF00Du, kListener, c.flag),
                          requester.udp.address()));
        const auto got = requester.receive(1000);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].first, responder.socket.address());
        ASSERT_EQ(got[0].second.size(), c.size);
        const WireReply reply = ReadReply(got[0].second);
        EXPECT_EQ(reply.probeId, 0xCAFEF00Du);
        EXPECT_EQ(reply.timeStamp, 0x0102030405060708ull);
        EXPECT_EQ(reply.status, 1);
        EXPECT_EQ(reply.dataLength, c.lengthField);
        EXPECT_EQ(reply.bandwidth, 0u);
        EXPECT_EQ(reply.holdTime, 0.0f);
        EXPECT_EQ(reply.dataFlag, c.flag);
        EXPECT_EQ(reply.data, c.size == 30 ? data : Bytes());
        EXPECT_EQ(responder.credit.getCredit(), int32_t(409 - c.size));

        const lkQoSListenerStats stats = Stats(responder, kListener);
        EXPECT_EQ(stats.dataRequests, c.flag == 1 ? 1u : 0u);
        EXPECT_EQ(stats.plainRequests, c.flag == 1 ? 0u : 1u);
        EXPECT_EQ(stats.dataReplies, c.flag ? 1u : 0u);
        EXPECT_EQ(stats.plainReplies, c.flag ? 0u : 1u);
        EXPECT_EQ(stats.dataBytes, c.flag && c.withData ? 3u : 0u);
        EXPECT_EQ(responder.probe.getResponderCount(), 0u);
    }
}

TEST_F(QoSResponder, RequestsItCannotAnswerAreNotTaken) {
    Peer responder;
    BarePeer requester;
    responder.probe.setAnswering(true);
    ASSERT_TRUE(responder.probe.addListenerId(kListener));
    const Bytes request = RequestBytes(1, 2, kListener, 0);

    // An unknown listener id.
    EXPECT_FALSE(Offer(responder, RequestBytes(1, 2, kListener + 1, 0), requester.udp.address()));

    // A send that fails (broadcast without permission) is not charged.
    EXPECT_FALSE(Offer(responder, request, nattest::At("255.255.255.255", 9)));
    EXPECT_EQ(responder.credit.getCredit(), 409);

    // Reply data too large for the reply buffer: only requests that ask for
    // it go unanswered.
    const std::vector<uint8_t> big(1262, 1);
    responder.probe.setReplyData(big.data(), uint32_t(big.size()));
    EXPECT_FALSE(Offer(responder, RequestBytes(1, 2, kListener, 1), requester.udp.address()));
    EXPECT_TRUE(Offer(responder, request, requester.udp.address()));
    EXPECT_EQ(ReplySizes(requester, 1000), std::vector<size_t>{27});
    responder.probe.setReplyData(big.data(), 1261);
    EXPECT_TRUE(Offer(responder, RequestBytes(1, 2, kListener, 1), requester.udp.address()));
    EXPECT_EQ(ReplySizes(requester, 1000), std::vector<size_t>{1288});

    // That reply overdrew the credit (382 - 1288): nothing is taken until
    // the ticks have made up for it.
    EXPECT_EQ(responder.credit.getCredit(), 409 - 27 - 1288);
    int ticks = 0;
    while (responder.credit.getCredit() <= 0 && ticks < 10) {
        EXPECT_FALSE(Offer(responder, request, requester.udp.address()));
        Advance(0.21);
        responder.pump();
        ++ticks;
    }
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(requester.receive(50).empty());
    EXPECT_TRUE(Offer(responder, request, requester.udp.address()));
    EXPECT_EQ(ReplySizes(requester, 1000), std::vector<size_t>{27});
}

TEST_F(QoSResponder, APairIsAnsweredAtTheNextPumpWithTheMeasuredBandwidth) {
    Peer responder;
    BarePeer requester;
    responder.probe.setAnswering(true);
    responder.probe.setPairMode(true);
    ASSERT_TRUE(responder.probe.addListenerId(kListener));
    const uint8_t data[2] = {7, 8};
    responder.probe.setReplyData(data, 2);

    EXPECT_TRUE(Offer(responder, RequestBytes(555, 77, kListener, 0), requester.udp.address()));
    EXPECT_EQ(responder.probe.getResponderCount(), 1u);
    EXPECT_TRUE(requester.receive(0).empty());  // loopback delivery is immediate
    Advance(0.1);
    // The second's probe id and time stamp do not count; its data flag does.
    EXPECT_TRUE(Offer(responder, RequestBytes(556, 78, kListener, 1), requester.udp.address()));
    EXPECT_TRUE(requester.receive(0).empty());  // loopback delivery is immediate
    // A third request from a requester whose pair is complete changes nothing.
    EXPECT_FALSE(Offer(responder, RequestBytes(557, 79, kListener, 0), requester.udp.address()));

    Advance(0.05);
    responder.pump();
    const auto replies = Replies(requester, 1000, 2);
    ASSERT_EQ(replies.size(), 2u);
    for (const WireReply& reply : replies) {
        EXPECT_EQ(reply.probeId, 77u);
        EXPECT_EQ(reply.timeStamp, 555u);
        EXPECT_EQ(reply.dataFlag, 1);
        EXPECT_EQ(reply.data, (Bytes{7, 8}));
        // 368 bits (18 bytes and the headers) over a gap of a little more than 0.1 s.
        EXPECT_LE(reply.bandwidth, 3680u);
        EXPECT_GT(reply.bandwidth, 3000u);
        EXPECT_EQ(reply.bandwidth, replies[0].bandwidth);
    }
    EXPECT_NEAR(replies[0].holdTime, 0.15f, 0.03);  // since the first request
    EXPECT_NEAR(replies[1].holdTime, 0.05f, 0.03);  // since the second
    EXPECT_EQ(responder.probe.getResponderCount(), 0u);
    EXPECT_EQ(responder.credit.getCredit(), 409 - 2 * 29);

    const lkQoSListenerStats stats = Stats(responder, kListener);
    EXPECT_EQ(stats.plainRequests, 1u);
    EXPECT_EQ(stats.dataRequests, 1u);
    EXPECT_EQ(stats.dataReplies, 2u);
    EXPECT_EQ(stats.dataBytes, 4u);
    EXPECT_EQ(stats.plainReplies, 0u);
}

TEST_F(QoSResponder, AnIncompletePairIsDroppedAtTheNextPump) {
    Peer responder;
    BarePeer requester;
    responder.probe.setAnswering(true);
    responder.probe.setPairMode(true);
    ASSERT_TRUE(responder.probe.addListenerId(kListener));
    EXPECT_TRUE(Offer(responder, RequestBytes(1, 2, kListener, 0), requester.udp.address()));
    responder.pump();
    EXPECT_EQ(responder.probe.getResponderCount(), 0u);
    EXPECT_TRUE(requester.receive(50).empty());
    // The next request starts a new pair.
    EXPECT_TRUE(Offer(responder, RequestBytes(1, 3, kListener, 0), requester.udp.address()));
    EXPECT_EQ(responder.probe.getResponderCount(), 1u);
}

TEST_F(QoSResponder, ANinthRequesterIsRefusedAndCounted) {
    Peer responder;
    responder.probe.setAnswering(true);
    responder.probe.setPairMode(true);
    ASSERT_TRUE(responder.probe.addListenerId(kListener));
    std::vector<std::unique_ptr<BarePeer>> requesters;
    for (int i = 0; i < 9; ++i) requesters.push_back(std::make_unique<BarePeer>());
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Offer(responder, RequestBytes(1, uint32_t(i), kListener, 0), requesters[i]->udp.address()));
    EXPECT_EQ(responder.probe.getResponderCount(), 8u);
    EXPECT_FALSE(Offer(responder, RequestBytes(1, 8, kListener, 0), requesters[8]->udp.address()));
    EXPECT_EQ(responder.probe.getResponderCount(), 8u);
    lkQoSListenerStats stats = Stats(responder, kListener);
    EXPECT_EQ(stats.refusedRequests, 1u);
    EXPECT_EQ(stats.plainRequests, 8u);

    // A tracked requester still completes its pair; after the pump there is room again.
    EXPECT_TRUE(Offer(responder, RequestBytes(1, 0, kListener, 0), requesters[0]->udp.address()));
    responder.pump();
    EXPECT_EQ(Replies(*requesters[0], 1000, 2).size(), 2u);
    EXPECT_EQ(responder.probe.getResponderCount(), 0u);
    EXPECT_TRUE(Offer(responder, RequestBytes(1, 8, kListener, 0), requesters[8]->udp.address()));
    stats = Stats(responder, kListener);
    EXPECT_EQ(stats.refusedRequests, 1u);
}

TEST_F(QoSResponder, ACompletePairWaitsForCreditOnlyWithinItsWindow) {
    const struct {
        const char* name;
        bool pairModeAtPump;  // false: pair mode turned off before the pump
    } cases[] = {{"no credit", true}, {"pair mode off", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer responder;
        BarePeer requester;
        responder.probe.setAnswering(true);
        responder.probe.setPairMode(true);
        ASSERT_TRUE(responder.probe.addListenerId(kListener));
        // A tick first, so that the next is a known 0.2 s away.
        Advance(0.21);
        responder.pump();
        EXPECT_TRUE(Offer(responder, RequestBytes(1, 2, kListener, 0), requester.udp.address()));
        EXPECT_TRUE(Offer(responder, RequestBytes(1, 2, kListener, 0), requester.udp.address()));
        if (c.pairModeAtPump)
            responder.credit.consume(500);
        else
            responder.probe.setPairMode(false);
        responder.pump();
        EXPECT_EQ(responder.probe.getResponderCount(), 1u);  // kept
        Advance(0.19);
        responder.pump();
        EXPECT_EQ(responder.probe.getResponderCount(), 1u);
        EXPECT_TRUE(requester.receive(20).empty());
        // Past the window it goes unanswered, though the tick brings credit.
        Advance(0.27);
        responder.pump();
        EXPECT_GT(responder.credit.getCredit(), 0);
        EXPECT_EQ(responder.probe.getResponderCount(), 0u);
        EXPECT_TRUE(requester.receive(20).empty());
    }
}

// Two probes on loopback sockets: the prober reaches the responder by NAT
// traversal, sends its requests, and hears the result.
struct Pairing {
    bool proberPair;
    bool responderPair;
};

class ProbeAgainstResponder : public QoSResponder {
protected:
    // Runs one probe of `cycles`; its outcome (or none after `rounds` steps).
    void Run(const Pairing& p, uint32_t cycles, int rounds) {
        prober.probe.setPairMode(p.proberPair);
        responder.probe.setPairMode(p.responderPair);
        responder.probe.setAnswering(true);
        ASSERT_TRUE(responder.probe.addListenerId(kListener));
        ASSERT_TRUE(prober.probe.startProbe(responder.set, IdFor(kListener), &heard, cycles));
        responder.deliver(1000);
        prober.deliver(1000);
        ASSERT_EQ(prober.probe.getOutstandingCount(), 1u);
        for (int round = 0; round < rounds && heard.heard.empty(); ++round) {
            // Pairs arrive 5 ms apart.
            prober.pump();
            responder.deliver(100, 0.005);
            Advance(0.01);
            responder.pump();
            prober.deliver(100, 0.005);
            prober.deliver(10, 0.005);
            Advance(0.3);
        }
    }

    ProbeRecorder heard;
    Peer prober;
    Peer responder;
};

TEST_F(ProbeAgainstResponder, BothInPairModeMeasureBothWays) {
    Run({true, true}, 2, 10);
    ASSERT_EQ(heard.heard.size(), 1u);
    const qostest::Outcome& o = heard.heard[0];
    ASSERT_TRUE(o.succeeded);
    // 368 bits of request and 440 of reply over gaps of a little more than 5 ms.
    EXPECT_LE(o.result.upstreamBandwidth, 73600u);
    EXPECT_GT(o.result.upstreamBandwidth, 30000u);
    EXPECT_LE(o.result.downstreamBandwidth, 88000u);
    EXPECT_GT(o.result.downstreamBandwidth, 30000u);
    EXPECT_GT(o.result.averageRtt, 0.0f);
    EXPECT_LT(o.result.averageRtt, 0.3f);
    const lkQoSListenerStats stats = Stats(responder, kListener);
    EXPECT_EQ(stats.plainRequests + stats.dataRequests, 4u);
    EXPECT_EQ(stats.dataRequests, 2u);  // the second cycle's pair
    EXPECT_EQ(stats.plainReplies + stats.dataReplies, 4u);
}

TEST_F(ProbeAgainstResponder, APairProberFacingASingleResponderGetsTwoRepliesAndNoUpstream) {
    Run({true, false}, 1, 10);
    ASSERT_EQ(heard.heard.size(), 1u);
    const qostest::Outcome& o = heard.heard[0];
    ASSERT_TRUE(o.succeeded);
    EXPECT_EQ(o.result.upstreamBandwidth, 0u);
    const lkQoSListenerStats stats = Stats(responder, kListener);
    EXPECT_EQ(stats.dataRequests, 2u);
    EXPECT_EQ(stats.dataReplies, 2u);
}

TEST_F(ProbeAgainstResponder, ASingleProberFacingAPairResponderFails) {
    Run({false, true}, 1, 20);
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_FALSE(heard.heard[0].succeeded);
    const lkQoSListenerStats stats = Stats(responder, kListener);
    EXPECT_EQ(stats.dataRequests, 4u);
    EXPECT_EQ(stats.dataReplies + stats.plainReplies, 0u);
}

}  // namespace
