// The quality-of-service prober on real loopback sockets: the request and
// reply wire forms, the send credit, probes that reach their target through
// a real NAT traversal client and are answered by a second probe or by a
// bare peer of the test's own, their cycles, time-outs and results, pair
// mode, throttling by the credit, and the datagrams it must not take. Time
// moves through the SDK clock.
#include "online/sdk/net/lk_qos_probe.h"

#include "online/sdk/foundation/lk_clock.h"
#include "tests/onlinesdk/nat_util.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/qos_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using nettest::Advance;
using nettest::Bytes;
using nettest::LoopbackUdp;
using nettest::ToHex;
using qostest::BarePeer;
using qostest::Datagrams;
using qostest::IdFor;
using qostest::Peer;
using qostest::ProbeRecorder;
using qostest::ReadReply;
using qostest::ReadRequest;
using qostest::ReplyBytes;
using qostest::RequestBytes;

class QoSProbe : public ::testing::Test {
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

// The traversal to a bare peer: it echoes the probe, the peer takes the echo.
void Reach(Peer& from, BarePeer& to) {
    EXPECT_TRUE(to.receive(1000).empty());
    from.deliver(1000);
}

// The traversal between two peers.
void Reach(Peer& from, Peer& to) {
    to.deliver(1000);
    from.deliver(1000);
}

// The requests arriving at a bare peer: waits for the first, then takes
// what came; with `atLeast`, goes on waiting until that many came.
std::vector<std::pair<lkAddr, qostest::WireRequest>> Requests(BarePeer& peer, int waitMilliseconds,
                                                              size_t atLeast = 0) {
    std::vector<std::pair<lkAddr, qostest::WireRequest>> out;
    for (int round = 0; round < 20; ++round) {
        for (auto& [from, bytes] : peer.receive(waitMilliseconds)) {
            EXPECT_FALSE(bytes.empty());
            if (!bytes.empty() && bytes[0] == 40) out.emplace_back(from, ReadRequest(bytes));
        }
        if (out.size() >= atLeast) break;
    }
    return out;
}

// What the peer offered its probe, waiting until `count` datagrams came.
std::vector<std::pair<Bytes, bool>> DeliverCount(Peer& peer, size_t count) {
    std::vector<std::pair<Bytes, bool>> all;
    for (int round = 0; round < 20 && all.size() < count; ++round)
        for (auto& o : peer.deliver(1000)) all.push_back(o);
    return all;
}

bool Offer(Peer& peer, const Bytes& bytes, const lkAddr& from) {
    return peer.probe.acceptPacket(peer.socket.get(), from, bytes.data(), uint32_t(bytes.size()), bytes[0]);
}

TEST_F(QoSProbe, RequestWireForm) {
    const int64_t before = lkPlatform::getMicroseconds();
    lkQoSRequest request(0x11223344u, 0x55667788u);
    const int64_t after = lkPlatform::getMicroseconds();
    EXPECT_GE(int64_t(request.getSendTime()), before);
    EXPECT_LE(int64_t(request.getSendTime()), after);
    EXPECT_EQ(request.getDataFlag(), 0);
    request.setDataFlag(1);

    uint8_t buffer[64] = {};
    uint32_t end = 0;
    ASSERT_TRUE(request.serialize(buffer, sizeof buffer, 3, end));
    EXPECT_EQ(end, 21u);
    EXPECT_EQ(ToHex(buffer + 3, 18), ToHex(RequestBytes(request.getSendTime(), 0x55667788u, 0x11223344u, 1)));
    EXPECT_EQ(ToHex(buffer + 3, 18).substr(0, 2), "28");
    EXPECT_EQ(ToHex(buffer + 3 + 9, 8), "8877665544332211");  // probe id, then listener id

    EXPECT_TRUE(request.serialize(nullptr, 18, 0, end));  // measuring
    EXPECT_EQ(end, 18u);
    EXPECT_FALSE(request.serialize(buffer, 17, 0, end));
    EXPECT_EQ(end, 0u);

    const lkQoSRequest blank;
    EXPECT_EQ(blank.getSendTime(), 0u);
    EXPECT_EQ(blank.getProbeId(), 0u);
    EXPECT_EQ(blank.getListenerId(), 0u);

    const Bytes wire = RequestBytes(0x0102030405060708ull, 9, 10, 1);
    const struct {
        uint32_t length;
        bool reads;
    } cases[] = {{0, false}, {17, false}, {18, true}, {19, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes bytes = wire;
        bytes.resize(c.length, 0xEE);
        lkQoSRequest read;
        EXPECT_EQ(read.deserialize(bytes.data(), c.length, 0, end), c.reads);
        EXPECT_EQ(end, c.reads ? 18u : 0u);
        EXPECT_EQ(read.getSendTime(), c.reads ? 0x0102030405060708ull : 0u);
        EXPECT_EQ(read.getProbeId(), c.reads ? 9u : 0u);
        EXPECT_EQ(read.getListenerId(), c.reads ? 10u : 0u);
        EXPECT_EQ(read.getDataFlag(), c.reads ? 1 : 0);
    }
}

TEST_F(QoSProbe, ReplyWireForm) {
    lkQoSReply reply;
    EXPECT_EQ(reply.getType(), 41);
    EXPECT_EQ(reply.getStatus(), 1);
    EXPECT_EQ(reply.getDataLength(), 0u);
    EXPECT_EQ(reply.getSerializedSize(), 27u);

    reply.setProbeId(0xA1A2A3A4u);
    reply.setTimeStamp(0x1122334455667788ull);
    reply.setBandwidth(0xDEADBEEFu);
    reply.setHoldTime(0.25f);
    const uint8_t data[3] = {'a', 'b', 'c'};
    reply.setData(data, 3);

    // Data and its length go out only with the data flag set.
    const struct {
        uint8_t flag;
        Bytes expected;
    } cases[] = {
        {1, ReplyBytes(0xA1A2A3A4u, 0x1122334455667788ull, 1, 0xDEADBEEFu, 0.25f, 1, {'a', 'b', 'c'})},
        {0, ReplyBytes(0xA1A2A3A4u, 0x1122334455667788ull, 1, 0xDEADBEEFu, 0.25f, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.flag));
        reply.setDataFlag(c.flag);
        uint8_t buffer[lkQoSProbe::kBufferSize];
        uint32_t end = 0;
        ASSERT_TRUE(reply.serialize(buffer, sizeof buffer, 0, end));
        EXPECT_EQ(ToHex(buffer, end), ToHex(c.expected));
        EXPECT_EQ(reply.getSerializedSize(), c.expected.size());
    }
    EXPECT_EQ(ToHex(ReplyBytes(1, 2, 1, 3, 0.25f, 1).data() + 22, 4), "0000803e");  // f32 little-endian

    // The round trip: the time since the echoed stamp less the hold time;
    // a stamp not yet reached (any of the 64 bits) counts no time.
    const int64_t now = lkPlatform::getMicroseconds();
    const struct {
        uint64_t stamp;
        float hold;
        float low;
        float high;
    } trips[] = {
        {uint64_t(now - 2000000), 0.5f, 1.5f, 1.6f},
        {uint64_t(now + 10000000), 0.25f, -0.25f, -0.25f},
        {0xFFFFFFFFFFFFFFFFull, 0.0f, 0.0f, 0.0f},
        {0x8000000000000000ull, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& t : trips) {
        SCOPED_TRACE(t.stamp);
        lkQoSReply timed;
        timed.setTimeStamp(t.stamp);
        timed.setHoldTime(t.hold);
        EXPECT_GE(timed.getRoundTripTime(), t.low);
        EXPECT_LE(timed.getRoundTripTime(), t.high);
    }

    // A reply larger than the stack buffer cannot be built there; one past
    // 65535 bytes has no size at all.
    reply.setDataFlag(1);
    const std::vector<uint8_t> big(65535, 7);
    const struct {
        uint32_t length;
        bool fitsBuffer;
        uint32_t size;
    } sizes[] = {{1261, true, 1288}, {1262, false, 1289}, {65508, false, 65535}, {65509, false, 0}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.length);
        reply.setData(big.data(), s.length);
        uint8_t buffer[lkQoSProbe::kBufferSize];
        uint32_t end = 99;
        EXPECT_EQ(reply.serialize(buffer, sizeof buffer, 0, end), s.fitsBuffer);
        EXPECT_EQ(end, s.fitsBuffer ? 1288u : 0u);
        EXPECT_EQ(reply.getSerializedSize(), s.size);
    }
}

TEST_F(QoSProbe, ReplyReadsOnlyWithExactlyItsDataLength) {
    const Bytes good = ReplyBytes(5, 6, 0, 7, 0.5f, 0, {1, 2, 3});  // data copied whatever the flag says
    lkQoSReply reply;
    uint32_t end = 0;
    ASSERT_TRUE(reply.deserialize(good.data(), uint32_t(good.size()), 0, end));
    EXPECT_EQ(end, 30u);
    EXPECT_EQ(reply.getProbeId(), 5u);
    EXPECT_EQ(reply.getTimeStamp(), 6u);
    EXPECT_EQ(reply.getStatus(), 0);
    EXPECT_EQ(reply.getBandwidth(), 7u);
    EXPECT_EQ(reply.getHoldTime(), 0.5f);
    EXPECT_EQ(reply.getDataFlag(), 0);
    ASSERT_EQ(reply.getDataLength(), 3u);
    EXPECT_EQ(ToHex(reply.getData(), 3), "010203");

    const struct {
        const char* name;
        Bytes bytes;
    } bad[] = {
        {"26 fixed bytes", Bytes(good.begin(), good.begin() + 26)},
        {"a byte of data short", Bytes(good.begin(), good.end() - 1)},
        {"a byte too many", [&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }()},
        {"length without data", Bytes(good.begin(), good.begin() + 27)},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        lkQoSReply kept;
        kept.setProbeId(77);
        EXPECT_FALSE(kept.deserialize(c.bytes.data(), uint32_t(c.bytes.size()), 0, end));
        EXPECT_EQ(end, 0u);
        EXPECT_EQ(kept.getProbeId(), 77u);
        EXPECT_EQ(kept.getStatus(), 1);
    }
}

TEST_F(QoSProbe, SendCreditRefillsOnlyWhenSpentOrLow) {
    lkSendCredit credit;
    EXPECT_EQ(credit.getCredit(), 0);
    EXPECT_FALSE(credit.hasCredit(1));
    // {consume before the refill (0: none), credit after the refill}
    const struct {
        uint32_t consume;
        int32_t after;
    } steps[] = {{0, 409}, {46, 772}, {0, 772}, {0, 772}, {46, 1135}, {46, 1089}, {0, 1089}};
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        if (s.consume) credit.consume(s.consume);
        EXPECT_EQ(credit.isUsed(), s.consume != 0);
        credit.refill(409);
        EXPECT_EQ(credit.getCredit(), s.after);
        EXPECT_FALSE(credit.isUsed());
    }
    // Overdrawn: one refill makes up for it.
    credit.consume(1094);
    EXPECT_EQ(credit.getCredit(), -5);
    EXPECT_FALSE(credit.hasCredit(0));
    credit.refill(409);
    EXPECT_EQ(credit.getCredit(), 404);
    EXPECT_TRUE(credit.hasCredit(100000));  // the amount is not looked at
    credit.reset();
    EXPECT_EQ(credit.getCredit(), 0);
    EXPECT_FALSE(credit.isUsed());
}

TEST_F(QoSProbe, BandwidthFromAGap) {
    const struct {
        uint32_t length;
        float gap;
        uint32_t expected;
    } cases[] = {
        {27, 1.0f, 440},                 // (27 x 8 + 224) bits in one second
        {18, 0.5f, 736},
        {27, 0.0f, 0xFFFFFFFFu},         // no gap to divide by
        {27, -1.0f, 0xFFFFFFFFu},
        {65562, 0.000001f, 0xFFFFFFFFu},  // more than 32 bits hold
        {1288, 0.000003f, 3509333248u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const uint32_t got = lkQoSMeasureBandwidth(c.length, c.gap);
        if (c.expected == 0xFFFFFFFFu || c.expected < 1000)
            EXPECT_EQ(got, c.expected);
        else
            EXPECT_NEAR(double(got), double(c.expected), double(c.expected) * 1e-5);
    }
}

TEST_F(QoSProbe, InitAndQuitRules) {
    nattest::SdkSocket socket;
    lkNATTravClient client;
    lkSendCredit credit;
    lkQoSProbe probe;
    EXPECT_EQ(probe.getStatus(), 0u);
    const struct {
        const char* name;
        lkSocket* socket;
        lkNATTravClient* client;
        lkSendCredit* credit;
    } refused[] = {{"no socket", nullptr, &client, &credit},
                   {"no traversal client", socket.get(), nullptr, &credit},
                   {"no credit", socket.get(), &client, nullptr}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(probe.init(c.socket, c.client, c.credit));
        EXPECT_EQ(probe.getStatus(), 0u);
        EXPECT_EQ(credit.getCredit(), 0);
    }
    EXPECT_FALSE(probe.quit());

    ASSERT_TRUE(probe.init(socket.get(), &client, &credit));
    EXPECT_EQ(probe.getStatus(), 1u);
    EXPECT_EQ(probe.getRate(), 16384u);
    EXPECT_EQ(credit.getCredit(), 409);
    EXPECT_FALSE(probe.init(socket.get(), &client, &credit));
    EXPECT_TRUE(probe.quit());
    EXPECT_EQ(probe.getStatus(), 0u);
    EXPECT_FALSE(probe.quit());

    // init resets the configuration; init after quit is allowed.
    probe.setAnswering(true);
    probe.setPairMode(true);
    EXPECT_TRUE(probe.addListenerId(3));
    credit.consume(500);
    ASSERT_TRUE(probe.init(socket.get(), &client, &credit));
    EXPECT_FALSE(probe.isAnswering());
    EXPECT_FALSE(probe.isPairMode());
    EXPECT_EQ(probe.getListenerIds().getSize(), 0u);
    EXPECT_EQ(probe.getListenerStats(3), nullptr);
    EXPECT_EQ(credit.getCredit(), 409);
    EXPECT_TRUE(probe.quit());
}

TEST_F(QoSProbe, NothingIsTakenBeforeInitOrAfterQuit) {
    nattest::SdkSocket socket;
    lkNATTravClient client;
    lkSendCredit credit;
    lkQoSProbe probe;
    const Bytes request = RequestBytes(1, 2, 3, 0);
    const Bytes reply = ReplyBytes(0, 1, 1, 0, 0.0f, 0);
    const lkAddr from = nattest::At("127.0.0.1", 4000);
    auto taken = [&](const Bytes& b) {
        return probe.acceptPacket(socket.get(), from, b.data(), uint32_t(b.size()), b[0]);
    };
    EXPECT_FALSE(taken(request));
    EXPECT_FALSE(taken(reply));
    ASSERT_TRUE(probe.init(socket.get(), &client, &credit));
    EXPECT_TRUE(taken(request));
    ASSERT_TRUE(probe.quit());
    EXPECT_FALSE(taken(request));
    EXPECT_FALSE(taken(reply));
}

// Nobody in the game starts a probe or turns answering on: a request is
// taken and dropped, a reply is left for the router to drop, and the
// credit refills at every tick without ever being spent.
TEST_F(QoSProbe, UnconfiguredProbeDiscardsRequestsAndLeavesReplies) {
    Peer peer;
    BarePeer other;
    EXPECT_EQ(peer.credit.getCredit(), 409);
    other.send(peer.socket.address(), RequestBytes(123, 4, 5, 1));
    other.send(peer.socket.address(), ReplyBytes(0, 123, 1, 0, 0.0f, 0));
    const auto offered = peer.deliver(1000);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_TRUE(offered[0].second);   // the request, dropped
    EXPECT_FALSE(offered[1].second);  // the reply, not ours
    for (int tick = 0; tick < 10; ++tick) {
        Advance(0.21);
        peer.pump();
        EXPECT_EQ(peer.credit.getCredit(), 409);
    }
    EXPECT_TRUE(other.receive(50).empty());
    EXPECT_EQ(peer.probe.getResponderCount(), 0u);
}

TEST_F(QoSProbe, MalformedAndForeignDatagramsAreNotTaken) {
    Peer peer;
    const lkAddr from = nattest::At("127.0.0.1", 4000);
    const Bytes request = RequestBytes(1, 2, 3, 0);
    const Bytes reply = ReplyBytes(0, 1, 1, 0, 0.0f, 0);
    auto with = [](Bytes b, size_t size, uint8_t first) {
        b.resize(size, 0);
        b[0] = first;
        return b;
    };
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"request of 17 bytes", with(request, 17, 40)},
        {"request of 19 bytes", with(request, 19, 40)},
        {"lone request byte", Bytes{40}},
        {"reply of 26 bytes", with(reply, 26, 41)},
        {"reply with a byte left over", with(reply, 28, 41)},
        {"reply short of its data", with(ReplyBytes(0, 1, 1, 0, 0.0f, 1, {9, 9}), 28, 41)},
        {"type 42", with(request, 18, 42)},
        {"type 49", with(reply, 27, 49)},
        {"type 39", with(request, 18, 39)},
        {"type 50", with(request, 18, 50)},
        {"traversal type 12", with(request, 18, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_FALSE(Offer(peer, c.bytes, from));
    }
    EXPECT_TRUE(Offer(peer, request, from));
}

TEST_F(QoSProbe, ProbeOfAPeerReportsTheRoundTripTime) {
    ProbeRecorder heard;
    Peer a;
    Peer b;
    b.probe.setAnswering(true);
    ASSERT_TRUE(b.probe.addListenerId(0x0A0B0C0Du));
    const uint8_t data[5] = {'h', 'e', 'l', 'l', 'o'};
    b.probe.setReplyData(data, 5);

    ASSERT_TRUE(a.probe.startProbe(b.set, IdFor(0x0A0B0C0Du), &heard, 1));
    EXPECT_EQ(a.probe.getWaitingCount(), 1u);
    Reach(a, b);
    EXPECT_EQ(a.probe.getWaitingCount(), 0u);
    EXPECT_EQ(a.probe.getOutstandingCount(), 1u);
    EXPECT_TRUE(heard.heard.empty());

    a.pump();
    EXPECT_EQ(a.credit.getCredit(), 409 - 46);
    const auto atB = b.deliver(1000);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_TRUE(atB[0].second);
    EXPECT_EQ(ReadRequest(atB[0].first).dataFlag, 1);  // the last (only) cycle asks for the data
    EXPECT_EQ(b.credit.getCredit(), 409 - 32);          // a reply pays its own length only

    Advance(0.25);
    const auto atA = a.deliver(1000);
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_TRUE(atA[0].second);
    ASSERT_EQ(heard.heard.size(), 1u);
    const qostest::Outcome& o = heard.heard[0];
    EXPECT_TRUE(o.succeeded);
    EXPECT_EQ(o.target, b.set->getHash());
    EXPECT_EQ(o.result.reachedAddr, b.socket.address());
    EXPECT_GE(o.result.averageRtt, 0.25f);
    EXPECT_LT(o.result.averageRtt, 0.75f);
    EXPECT_EQ(o.result.minimumRtt, o.result.averageRtt);
    EXPECT_EQ(o.result.statusFlag, 0);  // status byte 1, inverted
    EXPECT_EQ(o.result.downstreamBandwidth, 0xFFFFFFFFu);
    EXPECT_EQ(o.result.upstreamBandwidth, 0xFFFFFFFFu);
    EXPECT_EQ(std::string(o.data.begin(), o.data.end()), "hello");
    EXPECT_EQ(a.probe.getOutstandingCount(), 0u);

    const lkQoSListenerStats* stats = b.probe.getListenerStats(0x0A0B0C0Du);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->dataRequests, 1u);
    EXPECT_EQ(stats->dataReplies, 1u);
    EXPECT_EQ(stats->dataBytes, 5u);

    // Another reply for the finished probe is not taken.
    b.probe.acceptPacket(b.socket.get(), a.socket.address(), atB[0].first.data(), 18, 40);
    const auto again = a.deliver(1000);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_FALSE(again[0].second);
    EXPECT_EQ(heard.heard.size(), 1u);
}

TEST_F(QoSProbe, CyclesRunUnderNewIdsAndOnlyTheLastAsksForData) {
    const struct {
        uint32_t cycles;
        std::vector<int> flags;  // the data flag of each cycle's request
    } cases[] = {{3, {0, 0, 1}}, {1, {1}}, {0, {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycles);
        lkNATTravAddrCache::reset();
        ProbeRecorder heard;
        Peer a;
        BarePeer b;
        ASSERT_TRUE(a.probe.startProbe(b.set, IdFor(0x01020304u), &heard, c.cycles));
        Reach(a, b);

        std::set<uint32_t> ids;
        std::vector<int> flags;
        std::vector<Bytes> oldReplies;
        float rttSum = 0.0f;
        for (size_t cycle = 0; cycle < c.flags.size(); ++cycle) {
            a.pump();
            const auto requests = Requests(b, 1000);
            ASSERT_EQ(requests.size(), 1u);
            const qostest::WireRequest& r = requests[0].second;
            EXPECT_EQ(requests[0].first, a.socket.address());
            EXPECT_EQ(r.listenerId, 0x01020304u);
            ids.insert(r.probeId);
            flags.push_back(r.dataFlag);
            // Round trips of 0.2, 0.4 and 0.6 s: half a second more on the
            // clock than the hold time the reply reports.
            const float wait = 0.3f + 0.2f * float(cycle);
            Advance(wait);
            rttSum += wait - 0.1f;
            const Bytes reply = ReplyBytes(r.probeId, r.sendTime, 1, 0, 0.1f, r.dataFlag, {uint8_t(cycle)});
            b.send(a.socket.address(), reply);
            const auto offered = a.deliver(1000);
            ASSERT_EQ(offered.size(), 1u);
            EXPECT_TRUE(offered[0].second);
            oldReplies.push_back(reply);
        }
        EXPECT_EQ(ids.size(), c.flags.size());
        EXPECT_EQ(flags, c.flags);
        ASSERT_EQ(heard.heard.size(), 1u);
        const qostest::Outcome& o = heard.heard[0];
        ASSERT_TRUE(o.succeeded);
        const float cycles = float(c.flags.size());
        EXPECT_NEAR(o.result.averageRtt, rttSum / cycles, 0.05);
        EXPECT_NEAR(o.result.minimumRtt, 0.2f, 0.05);
        EXPECT_EQ(o.data, Bytes{uint8_t(c.flags.size() - 1)});  // the completing reply's data

        // Replies of finished cycles are not taken.
        for (const Bytes& old : oldReplies) EXPECT_FALSE(Offer(a, old, b.udp.address()));
        a.pump();
        EXPECT_TRUE(Requests(b, 20).empty());
    }
}

TEST_F(QoSProbe, RepliesFromElsewhereOrForUnknownIdsAreNotTaken) {
    ProbeRecorder heard;
    Peer a;
    BarePeer b;
    LoopbackUdp stranger;
    EXPECT_FALSE(Offer(a, ReplyBytes(0, 1, 1, 0, 0.0f, 0), b.udp.address()));  // nothing outstanding
    ASSERT_TRUE(a.probe.startProbe(b.set, IdFor(1), &heard, 1));
    Reach(a, b);
    a.pump();
    const auto requests = Requests(b, 1000);
    ASSERT_EQ(requests.size(), 1u);
    const qostest::WireRequest& r = requests[0].second;

    nattest::SendFrom(stranger.handle(), a.socket.address(), ReplyBytes(r.probeId, r.sendTime, 1, 0, 0.0f, 0));
    b.send(a.socket.address(), ReplyBytes(r.probeId + 1, r.sendTime, 1, 0, 0.0f, 0));
    auto offered = DeliverCount(a, 2);
    ASSERT_EQ(offered.size(), 2u);
    for (const auto& o : offered) EXPECT_FALSE(o.second);
    EXPECT_TRUE(heard.heard.empty());
    EXPECT_EQ(a.probe.getOutstandingCount(), 1u);

    b.send(a.socket.address(), ReplyBytes(r.probeId, r.sendTime, 1, 0, 0.0f, 0));
    offered = a.deliver(1000);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].second);
    ASSERT_EQ(heard.heard.size(), 1u);
    EXPECT_TRUE(heard.heard[0].succeeded);
}

TEST_F(QoSProbe, AnUnansweredCycleSendsFourRequestsThenFails) {
    ProbeRecorder heard;
    Peer a;
    BarePeer b;
    ASSERT_TRUE(a.probe.startProbe(b.set, IdFor(1), &heard, 2));
    Reach(a, b);
    a.pump();
    const auto first = Requests(b, 1000);
    ASSERT_EQ(first.size(), 1u);

    Advance(0.85);
    a.pump();
    EXPECT_TRUE(Requests(b, 20).empty());  // not yet

    // Each later expiry of the 0.9 s interval: 'R' a request of the same id,
    // 'F' the failure.
    const std::string expected = "RRRF";
    std::string seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        Advance(i == 0 ? 0.06 : 0.91);
        a.pump();
        const auto requests = Requests(b, expected[i] == 'R' ? 1000 : 20);
        if (requests.size() == 1 && requests[0].second.probeId == first[0].second.probeId && heard.heard.empty())
            seen += 'R';
        else if (requests.empty() && heard.heard.size() == 1 && !heard.heard[0].succeeded)
            seen += 'F';
        else
            seen += '?';
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(heard.heard[0].target, b.set->getHash());
    EXPECT_EQ(a.probe.getOutstandingCount(), 0u);
    Advance(0.91);
    a.pump();
    EXPECT_EQ(heard.heard.size(), 1u);
}

TEST_F(QoSProbe, PairModeSendsEachRequestTwiceAndMeasuresTheGap) {
    ProbeRecorder heard;
    Peer a;
    BarePeer b;
    a.probe.setPairMode(true);
    ASSERT_TRUE(a.probe.startProbe(b.set, IdFor(1), &heard, 2));
    Reach(a, b);

    const float gaps[2] = {0.01f, 0.02f};
    const uint32_t upstream[2] = {4000, 6000};
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        a.pump();
        if (cycle == 0) {
            EXPECT_EQ(a.credit.getCredit(), 409 - 92);  // later pumps refill first
        }
        const auto requests = Requests(b, 1000, 2);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(ToHex(qostest::RequestBytes(requests[0].second.sendTime, requests[0].second.probeId,
                                              requests[0].second.listenerId, requests[0].second.dataFlag)),
                  ToHex(qostest::RequestBytes(requests[1].second.sendTime, requests[1].second.probeId,
                                              requests[1].second.listenerId, requests[1].second.dataFlag)));
        const qostest::WireRequest r = requests[0].second;

        // The first reply's bandwidth field does not count; the completing one's does.
        Advance(0.2);
        b.send(a.socket.address(), ReplyBytes(r.probeId, r.sendTime, 1, 999999, 0.0f, 0));
        auto offered = a.deliver(1000);
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_TRUE(offered[0].second);
        EXPECT_TRUE(heard.heard.empty());  // one reply does not complete a pair cycle
        Advance(gaps[cycle]);
        b.send(a.socket.address(), ReplyBytes(r.probeId, r.sendTime, 1, upstream[cycle], 0.0f, 0));
        offered = a.deliver(1000);
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_TRUE(offered[0].second);
    }
    ASSERT_EQ(heard.heard.size(), 1u);
    const qostest::Outcome& o = heard.heard[0];
    ASSERT_TRUE(o.succeeded);
    EXPECT_EQ(o.result.upstreamBandwidth, 5000u);
    // 440 bits over each gap (the real time between the two deliveries
    // lengthens it a little): about 44,000 and 22,000, averaged.
    EXPECT_LE(o.result.downstreamBandwidth, 33000u);
    EXPECT_GT(o.result.downstreamBandwidth, 15000u);
    // Four round trips of 0.2 s, the second of each cycle longer by its gap:
    // their sum over two cycles of two replies.
    EXPECT_NEAR(o.result.averageRtt, (4 * 0.2f + gaps[0] + gaps[1]) / 4.0f, 0.01);
    EXPECT_NEAR(o.result.minimumRtt, 0.2f, 0.01);
}

TEST_F(QoSProbe, TheCreditThrottlesRequests) {
    ProbeRecorder heard;
    Peer a;
    BarePeer b;
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(a.probe.startProbe(b.set, IdFor(uint32_t(i)), &heard, 1));
    Reach(a, b);
    ASSERT_EQ(a.probe.getOutstandingCount(), 12u);

    // A tick first (the unspent credit stays 409), so that the next one is
    // 0.2 s from here. 409 bytes at 46 a request: nine go out, the ninth
    // overdrawing.
    Advance(0.21);
    a.pump();
    EXPECT_EQ(a.credit.getCredit(), 409 - 9 * 46);
    a.pump();
    Advance(0.19);
    a.pump();  // not yet a tick
    EXPECT_EQ(a.credit.getCredit(), -5);
    EXPECT_EQ(Requests(b, 1000, 9).size(), 9u);
    EXPECT_TRUE(Requests(b, 20).empty());

    Advance(0.02);
    a.pump();
    EXPECT_EQ(Requests(b, 1000, 3).size(), 3u);
    EXPECT_TRUE(Requests(b, 20).empty());
    EXPECT_EQ(a.credit.getCredit(), -5 + 409 - 3 * 46);
    EXPECT_TRUE(heard.heard.empty());
}

// Listeners that log into one shared list, to show the order of calls.
class Logged : public lkQoSProbeListener {
public:
    Logged(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void onQoSProbeSucceeded(const lkQoSProbeResult&) override { m_log.push_back(m_name + "+"); }
    void onQoSProbeFailed(const lkReference<lkCommonAddr>&) override { m_log.push_back(m_name + "-"); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST_F(QoSProbe, AFailedTraversalReportsEveryWaitingProbeInOrder) {
    std::vector<std::string> log;
    Logged first(log, "first");
    Logged second(log, "second");
    Logged third(log, "third");
    Logged fourth(log, "fourth");
    Logged elsewhere(log, "elsewhere");
    Peer a;
    LoopbackUdp silent;
    BarePeer reachable;
    const lkReference<lkCommonAddr> target = nattest::MakeSet({silent.address()});
    ASSERT_TRUE(a.probe.startProbe(target, IdFor(1), &first, 1));
    ASSERT_TRUE(a.probe.startProbe(target, IdFor(2), &second, 1));
    // Without servers the client gives up after four sweeps of 0.9 s.
    for (int i = 0; i < 2; ++i) {
        Advance(0.91);
        a.pump();
    }
    ASSERT_TRUE(a.probe.startProbe(reachable.set, IdFor(3), &elsewhere, 1));
    // These join the pending traversal; asking the client again would give
    // the probe its place for a second listener and refuse the next.
    ASSERT_TRUE(a.probe.startProbe(target, IdFor(4), &third, 1));
    ASSERT_TRUE(a.probe.startProbe(target, IdFor(5), &fourth, 1));
    EXPECT_EQ(a.probe.getWaitingCount(), 2u);
    for (int i = 0; i < 2; ++i) {
        Advance(0.91);
        a.pump();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"first-", "second-", "third-", "fourth-"}));
    EXPECT_EQ(a.probe.getWaitingCount(), 1u);  // the other target still waits
    EXPECT_TRUE(a.travClient.isTraversing(reachable.set));
}

// Starts one new probe of the same target from its first failure.
class StartsOver : public lkQoSProbeListener {
public:
    explicit StartsOver(lkQoSProbe& probe) : m_probe(probe) {}
    void onQoSProbeSucceeded(const lkQoSProbeResult&) override { ++succeeded; }
    void onQoSProbeFailed(const lkReference<lkCommonAddr>& target) override {
        if (++failed == 1) restarted = m_probe.startProbe(target, IdFor(1), this, 1);
    }
    int succeeded = 0;
    int failed = 0;
    bool restarted = false;

private:
    lkQoSProbe& m_probe;
};

TEST_F(QoSProbe, AListenerMayStartOverFromItsFailureCallback) {
    Peer a;
    StartsOver listener(a.probe);
    LoopbackUdp silent;
    const lkReference<lkCommonAddr> target = nattest::MakeSet({silent.address()});
    ASSERT_TRUE(a.probe.startProbe(target, IdFor(1), &listener, 1));
    for (int i = 0; i < 4; ++i) {
        Advance(0.91);
        a.pump();
    }
    EXPECT_EQ(listener.failed, 1);
    EXPECT_TRUE(listener.restarted);
    // The new probe waits on a traversal of its own, and ends like the first.
    EXPECT_EQ(a.probe.getWaitingCount(), 1u);
    EXPECT_TRUE(a.travClient.isTraversing(target));
    for (int i = 0; i < 4; ++i) {
        Advance(0.91);
        a.pump();
    }
    EXPECT_EQ(listener.failed, 2);
    EXPECT_EQ(a.probe.getWaitingCount(), 0u);
    a.probe.quit();  // before the listener goes
}

TEST_F(QoSProbe, QuitFailsWaitingProbesAndDropsOutstandingOnes) {
    std::vector<std::string> log;
    Logged waiting1(log, "waiting1");
    Logged waiting2(log, "waiting2");
    Logged outstanding(log, "outstanding");
    Peer a;
    BarePeer reached;
    LoopbackUdp silent;
    const lkReference<lkCommonAddr> target = nattest::MakeSet({silent.address()});
    ASSERT_TRUE(a.probe.startProbe(reached.set, IdFor(1), &outstanding, 1));
    Reach(a, reached);
    ASSERT_EQ(a.probe.getOutstandingCount(), 1u);
    ASSERT_TRUE(a.probe.startProbe(target, IdFor(2), &waiting1, 1));
    ASSERT_TRUE(a.probe.startProbe(target, IdFor(3), &waiting2, 1));

    ASSERT_TRUE(a.probe.quit());
    EXPECT_EQ(log, (std::vector<std::string>{"waiting1-", "waiting2-"}));
    EXPECT_FALSE(a.travClient.isTraversing(target));
    EXPECT_EQ(a.probe.getWaitingCount(), 0u);
    EXPECT_EQ(a.probe.getOutstandingCount(), 0u);
    EXPECT_FALSE(a.probe.startProbe(target, IdFor(2), &waiting1, 1));  // not initialised
}

TEST_F(QoSProbe, DestructionEndsEveryProbeSilently) {
    std::vector<std::string> log;
    Logged listener(log, "listener");
    nattest::SdkSocket socket;
    lkNATTravClient client;
    lkSendCredit credit;
    BarePeer reached;
    const lkReference<lkCommonAddr> own = nattest::MakeSet({socket.address()});
    ASSERT_TRUE(client.init(socket.get(), own));
    {
        auto probe = std::make_unique<lkQoSProbe>();
        ASSERT_TRUE(probe->init(socket.get(), &client, &credit));
        ASSERT_TRUE(probe->startProbe(reached.set, IdFor(1), &listener, 1));
        ASSERT_TRUE(probe->startProbe(reached.set, IdFor(2), &listener, 3));
        EXPECT_TRUE(reached.receive(1000).empty());
        for (auto& [from, bytes] : socket.receive(1000))
            client.acceptPacket(socket.get(), from, bytes.data(), uint32_t(bytes.size()), bytes[0]);
        EXPECT_EQ(probe->getOutstandingCount(), 2u);
        probe->pump();
        // A pair tracked by the responder goes with it too.
        probe->setAnswering(true);
        probe->setPairMode(true);
        ASSERT_TRUE(probe->addListenerId(9));
        const Bytes request = RequestBytes(1, 2, 9, 0);
        EXPECT_TRUE(probe->acceptPacket(socket.get(), reached.udp.address(), request.data(), 18, 40));
        EXPECT_EQ(probe->getResponderCount(), 1u);
        probe->setReplyData(request.data(), 18);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(QoSProbe, StartingIsRefusedWithoutWhatItNeeds) {
    ProbeRecorder heard;
    Peer a;
    BarePeer b;
    EXPECT_FALSE(a.probe.startProbe(lkReference<lkCommonAddr>(), IdFor(1), &heard, 1));
    EXPECT_FALSE(a.probe.startProbe(b.set, IdFor(1), nullptr, 1));
    EXPECT_EQ(a.probe.getWaitingCount(), 0u);

    // A target the client has reached before is reported inside the call:
    // the probe is outstanding at once.
    ASSERT_TRUE(a.probe.startProbe(b.set, IdFor(1), &heard, 1));
    Reach(a, b);
    EXPECT_EQ(a.probe.getOutstandingCount(), 1u);
    ASSERT_TRUE(a.probe.startProbe(b.set, IdFor(2), &heard, 1));
    EXPECT_EQ(a.probe.getWaitingCount(), 0u);
    EXPECT_EQ(a.probe.getOutstandingCount(), 2u);

    // A client that refuses the traversal (not initialised) leaves nothing
    // waiting that nobody would end.
    nattest::SdkSocket socket;
    lkNATTravClient idle;
    lkSendCredit credit;
    lkQoSProbe probe;
    ASSERT_TRUE(probe.init(socket.get(), &idle, &credit));
    LoopbackUdp silent;
    EXPECT_FALSE(probe.startProbe(nattest::MakeSet({silent.address()}), IdFor(1), &heard, 1));
    EXPECT_EQ(probe.getWaitingCount(), 0u);
    EXPECT_EQ(heard.heard.size(), 0u);
}

}  // namespace
