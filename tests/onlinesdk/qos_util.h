#pragma once
// Helpers of the quality-of-service tests: a peer with its own loopback
// socket, NAT traversal client, send credit and probe, fed the way the
// socket router feeds them (the traversal client first, then the probe); a
// bare peer of the test's own that echoes traversal probes and reads and
// writes quality-of-service datagrams byte by byte (never through the SDK's
// readers); and a listener that records what it hears.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/lk_nat_trav_client.h"
#include "online/sdk/net/lk_qos_probe.h"
#include "tests/onlinesdk/nat_util.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qostest {

using nettest::Bytes;
using Datagrams = std::vector<std::pair<lkAddr, Bytes>>;

// Little-endian fields, as the quality-of-service datagrams carry them.
inline void PutLE(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
inline uint64_t GetLE(const Bytes& in, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(in.at(at + i)) << (8 * i);
    return v;
}
inline uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}
inline float BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The fields of a request as it lies on the wire.
struct WireRequest {
    uint64_t sendTime;
    uint32_t probeId;
    uint32_t listenerId;
    uint8_t dataFlag;
};

inline WireRequest ReadRequest(const Bytes& b) {
    EXPECT_EQ(b.size(), 18u);
    EXPECT_EQ(b.at(0), 40);
    return {GetLE(b, 1, 8), uint32_t(GetLE(b, 9, 4)), uint32_t(GetLE(b, 13, 4)), b.at(17)};
}

inline Bytes RequestBytes(uint64_t sendTime, uint32_t probeId, uint32_t listenerId, uint8_t dataFlag) {
    Bytes b{40};
    PutLE(b, sendTime, 8);
    PutLE(b, probeId, 4);
    PutLE(b, listenerId, 4);
    b.push_back(dataFlag);
    return b;
}

struct WireReply {
    uint32_t probeId;
    uint64_t timeStamp;
    uint8_t status;
    uint32_t dataLength;
    uint32_t bandwidth;
    float holdTime;
    uint8_t dataFlag;
    Bytes data;
};

inline WireReply ReadReply(const Bytes& b) {
    EXPECT_GE(b.size(), 27u);
    EXPECT_EQ(b.at(0), 41);
    return {uint32_t(GetLE(b, 1, 4)), GetLE(b, 5, 8),  b.at(13), uint32_t(GetLE(b, 14, 4)), uint32_t(GetLE(b, 18, 4)),
            BitsFloat(uint32_t(GetLE(b, 22, 4))), b.at(26), Bytes(b.begin() + 27, b.end())};
}

inline Bytes ReplyBytes(uint32_t probeId, uint64_t timeStamp, uint8_t status, uint32_t bandwidth, float holdTime,
                        uint8_t dataFlag, const Bytes& data = {}) {
    Bytes b{41};
    PutLE(b, probeId, 4);
    PutLE(b, timeStamp, 8);
    b.push_back(status);
    PutLE(b, data.size(), 4);
    PutLE(b, bandwidth, 4);
    PutLE(b, FloatBits(holdTime), 4);
    b.push_back(dataFlag);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A security id whose first four bytes give the listener id.
inline lkSecurityId IdFor(uint32_t listenerId) {
    uint8_t bytes[8] = {uint8_t(listenerId), uint8_t(listenerId >> 8), uint8_t(listenerId >> 16),
                        uint8_t(listenerId >> 24), 0xA5, 0xA5, 0xA5, 0xA5};
    return lkSecurityId(bytes);
}

// What the probe's listener heard, in order.
struct Outcome {
    bool succeeded;
    uint32_t target;  // the set's hash
    lkQoSProbeResult result;
    Bytes data;
};

class ProbeRecorder : public lkQoSProbeListener {
public:
    void onQoSProbeSucceeded(const lkQoSProbeResult& result) override {
        Outcome o{true, result.target->getHash(), result, Bytes(result.data, result.data + result.dataLength)};
        o.result.data = nullptr;  // valid only during the call
        heard.push_back(std::move(o));
    }
    void onQoSProbeFailed(const lkReference<lkCommonAddr>& target) override {
        heard.push_back({false, target->getHash(), lkQoSProbeResult(), {}});
    }
    std::vector<Outcome> heard;
};

// A peer as the socket router would hold it.
struct Peer {
    nattest::SdkSocket socket;
    lkReference<lkCommonAddr> set;
    lkNATTravClient travClient;
    lkSendCredit credit;
    lkQoSProbe probe;

    Peer() {
        set = nattest::MakeSet({socket.address()});
        EXPECT_TRUE(travClient.init(socket.get(), set));
        EXPECT_TRUE(probe.init(socket.get(), &travClient, &credit));
    }
    // Ends the probes still waiting while their listeners (declared before
    // the peer) are alive, so that no traversal names a dead probe.
    ~Peer() { probe.quit(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Offers every datagram waiting (after up to waitMilliseconds for the
    // first) to the traversal client, then to the probe, moving the clock
    // by `spacing` seconds between two datagrams. Returns what the probe was
    // offered, with whether it took each.
    std::vector<std::pair<Bytes, bool>> deliver(int waitMilliseconds = 0, double spacing = 0.0) {
        std::vector<std::pair<Bytes, bool>> offered;
        bool first = true;
        for (auto& [from, bytes] : socket.receive(waitMilliseconds)) {
            if (bytes.empty()) continue;
            if (!first && spacing > 0.0) nettest::Advance(spacing);
            first = false;
            const uint32_t n = uint32_t(bytes.size());
            if (travClient.acceptPacket(socket.get(), from, bytes.data(), n, bytes[0])) continue;
            const bool taken = probe.acceptPacket(socket.get(), from, bytes.data(), n, bytes[0]);
            offered.emplace_back(bytes, taken);
        }
        return offered;
    }

    void pump() {
        travClient.pump();
        probe.pump();
    }
};

// A bare peer: a plain loopback socket whose address set lists it.
struct BarePeer {
    nettest::LoopbackUdp udp;
    lkReference<lkCommonAddr> set = nattest::MakeSet({udp.address()});

    // Echoes traversal probes (13 -> 12) and returns the rest.
    Datagrams receive(int waitMilliseconds = 0) {
        Datagrams rest;
        for (auto& [from, bytes] : nattest::ReceiveAll(udp.handle(), waitMilliseconds)) {
            if (!bytes.empty() && bytes[0] == 13) {
                Bytes echo = bytes;
                echo[0] = 12;
                nattest::SendFrom(udp.handle(), from, echo);
                continue;
            }
            rest.emplace_back(from, bytes);
        }
        return rest;
    }

    void send(const lkAddr& to, const Bytes& bytes) { nattest::SendFrom(udp.handle(), to, bytes); }
};

}  // namespace qostest
