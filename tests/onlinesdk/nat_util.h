#pragma once
// Helpers of the NAT traversal, NAT type discovery and address probe tests:
// SDK sockets on the loopback interface, address sets, a listener that
// records what it hears, and two small servers of the test's own that read
// and write their datagrams byte by byte (never through the SDK's readers):
// a NAT traversal server and a discovery server.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_nat_trav_client.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace nattest {

using nettest::Bytes;

// The 6-byte wire form of an IPv4 address: 4 bytes network order, port
// little-endian.
inline Bytes Wire(const lkAddr& address) {
    const uint8_t* a = address.getAddress().getStorage();
    return {a[0], a[1], a[2], a[3], uint8_t(address.getPort()), uint8_t(address.getPort() >> 8)};
}

inline void Append(Bytes& out, const Bytes& more) {
    for (uint8_t b : more) out.push_back(b);
}

inline lkAddr FromWire(const uint8_t* p) {
    lkInetAddr inet = nettest::Loopback();
    std::memcpy(inet.getStorage(), p, 4);
    return lkAddr(inet, uint16_t(p[4] | p[5] << 8));
}

inline lkAddr At(const char* ip, uint16_t port) { return lkAddr(nettest::Inet(ip), port); }

inline lkReference<lkCommonAddr> MakeSet(const std::vector<lkAddr>& locals, const lkAddr& publicAddr = lkAddr()) {
    lkArray<lkAddr> array;
    for (const lkAddr& a : locals) array.append(a);
    return lkReference<lkCommonAddr>(new lkCommonAddr(array, publicAddr, static_cast<lkNATType>(0)));
}

// A non-blocking SDK socket bound to a free port on 127.0.0.1.
class SdkSocket {
public:
    SdkSocket() {
        EXPECT_TRUE(m_socket.create(false, false));
        EXPECT_EQ(m_socket.bind(lkAddr(nettest::Loopback(), 0)), 1);
        m_address = lkAddr(nettest::Loopback(), nettest::LocalPort(m_socket.getHandle()));
    }
    lkSocket* get() { return &m_socket; }
    int handle() const { return m_socket.getHandle(); }
    const lkAddr& address() const { return m_address; }

    // Waits up to waitMilliseconds for a first datagram, then returns all
    // that are waiting, with their sources.
    std::vector<std::pair<lkAddr, Bytes>> receive(int waitMilliseconds = 0) {
        std::vector<std::pair<lkAddr, Bytes>> got;
        if (waitMilliseconds > 0) nettest::WaitFor(handle(), POLLIN, waitMilliseconds);
        uint8_t buffer[2048];
        for (;;) {
            lkAddr from;
            const int32_t n = m_socket.receiveFrom(from, buffer, sizeof(buffer));
            if (n < 0) break;
            got.emplace_back(from, Bytes(buffer, buffer + n));
        }
        return got;
    }

private:
    lkSocket m_socket;
    lkAddr m_address;
};

// Hands every datagram waiting on the socket to the client; how many the
// client consumed.
inline int Deliver(lkNATTravClient& client, SdkSocket& socket, int waitMilliseconds = 0) {
    int consumed = 0;
    for (auto& [from, bytes] : socket.receive(waitMilliseconds))
        if (client.acceptPacket(socket.get(), from, bytes.data(), uint32_t(bytes.size()), bytes[0])) ++consumed;
    return consumed;
}

struct Heard {
    bool succeeded;
    uint32_t target;
    lkAddr reached;
};

class Recorder : public lkNATTravListener, public lkAllocated {
public:
    void onNATTravSucceeded(const lkReference<lkCommonAddr>& target, const lkAddr& reached) override {
        heard.push_back({true, target->getHash(), reached});
    }
    void onNATTravFailed(const lkReference<lkCommonAddr>& target) override {
        heard.push_back({false, target->getHash(), lkAddr()});
    }
    std::vector<Heard> heard;
};

inline lkAddr SourceOf(const sockaddr_in& in) {
    lkInetAddr inet = nettest::Loopback();
    std::memcpy(inet.getStorage(), &in.sin_addr.s_addr, 4);
    return lkAddr(inet, ntohs(in.sin_port));
}

inline void SendFrom(int handle, const lkAddr& to, const Bytes& bytes) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_addr.s_addr, to.getAddress().getStorage(), 4);
    in.sin_port = htons(to.getPort());
    sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&in), sizeof(in));
}

// Datagrams waiting on a plain socket, with their sources.
inline std::vector<std::pair<lkAddr, Bytes>> ReceiveAll(int handle, int waitMilliseconds) {
    std::vector<std::pair<lkAddr, Bytes>> got;
    if (waitMilliseconds > 0) nettest::WaitFor(handle, POLLIN, waitMilliseconds);
    uint8_t buffer[2048];
    for (;;) {
        sockaddr_in in{};
        socklen_t length = sizeof(in);
        const ssize_t n =
            recvfrom(handle, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&in), &length);
        if (n < 0) break;
        got.emplace_back(SourceOf(in), Bytes(buffer, buffer + n));
    }
    return got;
}

// A NAT traversal server: records keepalives (type 14) and introduction
// requests (type 10), and forwards each introduction request unchanged but
// for its type (11) to the target's public address, or, where the test has
// put a NAT in front of that address, to the client behind it.
class TravServer {
public:
    lkAddr address() const { return m_socket.address(); }
    void route(const lkAddr& publicAddr, const lkAddr& behind) { m_routes[nettest::ToHex(Wire(publicAddr))] = behind; }

    // Answers what waits now, after up to waitMilliseconds for the first.
    void serve(int waitMilliseconds = 0) {
        for (auto& [from, bytes] : ReceiveAll(m_socket.handle(), waitMilliseconds)) {
            if (bytes.empty()) continue;
            if (bytes[0] == 14) keepalives.push_back({from, bytes});
            if (bytes[0] != 10 || bytes.size() < 29) continue;
            introductions.push_back({from, bytes});
            Bytes forward = bytes;
            forward[0] = 11;
            lkAddr to = FromWire(&bytes[23]);
            auto routed = m_routes.find(nettest::ToHex(Bytes(bytes.begin() + 23, bytes.begin() + 29)));
            if (routed != m_routes.end()) to = routed->second;
            SendFrom(m_socket.handle(), to, forward);
        }
    }

    std::vector<std::pair<lkAddr, Bytes>> keepalives;
    std::vector<std::pair<lkAddr, Bytes>> introductions;

private:
    nettest::LoopbackUdp m_socket;
    std::map<std::string, lkAddr> m_routes;
};

// A discovery server on three loopback sockets: the primary one the
// requests go to, the "reported" one the first reply names, and another
// port on the same IPv4 address. It answers NAT type requests (type 20) by
// its test policies and address probes (type 30) in the version asked.
class DiscoveryServer {
public:
    enum class Test2 { Silent, FromOtherPort, FromReportedPort };
    enum class Test3 { Silent, SameMapping, NewMapping };

    Test2 test2 = Test2::Silent;
    Test3 test3 = Test3::Silent;
    bool answerTest1 = true;
    bool version1Replies = false;  // NAT type replies in the padded layout

    lkAddr address() const { return m_primary.address(); }
    lkAddr reportedAddress() const { return m_reported.address(); }
    lkAddr otherAddress() const { return m_other.address(); }

    void serve(int waitMilliseconds = 0) {
        for (auto& [from, bytes] : ReceiveAll(m_primary.handle(), waitMilliseconds)) {
            if (bytes.size() == 4 && bytes[0] == 20 && bytes[1] == 2 && bytes[2] == 0) answerType(from, bytes[3]);
            if (bytes.size() == 3 && bytes[0] == 30) answerProbe(from, uint16_t(bytes[1] | bytes[2] << 8));
        }
    }

    // Requests seen, by test value (0, 3, 2) or, for probes, 30.
    std::map<int, int> seen;

    // A NAT type reply naming `first` (mapped) and the reported address.
    Bytes typeReply(const lkAddr& first) const {
        const Bytes a = Wire(first);
        const Bytes b = Wire(reportedAddress());
        Bytes out{21};
        if (version1Replies) {
            Append(out, {0xEE, 1, 0});
            Append(out, a);
            Append(out, {0xEE, 0xEE});
        } else {
            Append(out, {2, 0});
            Append(out, a);
        }
        Append(out, b);
        return out;
    }

    // An address probe reply of the version asked for `seen`.
    static Bytes probeReply(uint16_t version, const lkAddr& seenAddr) {
        const Bytes a = Wire(seenAddr);
        Bytes out{30};
        if (version == 1) out.push_back(0xEE);
        out.push_back(uint8_t(version));
        out.push_back(uint8_t(version >> 8));
        Append(out, a);
        if (version == 1) Append(out, {0xEE, 0xEE});
        if (version == 3) {
            static const uint8_t kMask[4] = {0x42, 0xA4, 0x12, 0x21};
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(a[i] ^ kMask[i]));
            const uint16_t port = uint16_t(seenAddr.getPort() ^ 0x2112);
            out.push_back(uint8_t(port));
            out.push_back(uint8_t(port >> 8));
        }
        return out;
    }

private:
    void answerType(const lkAddr& from, uint8_t test) {
        ++seen[test];
        if (test == 0 && answerTest1) SendFrom(m_primary.handle(), from, typeReply(from));
        if (test == 3 && test2 == Test2::FromOtherPort) SendFrom(m_other.handle(), from, typeReply(from));
        if (test == 3 && test2 == Test2::FromReportedPort) SendFrom(m_reported.handle(), from, typeReply(from));
        if (test == 2 && test3 == Test3::SameMapping) SendFrom(m_primary.handle(), from, typeReply(from));
        if (test == 2 && test3 == Test3::NewMapping) {
            // As a NAT that maps each destination to a new port would.
            lkAddr moved = from;
            moved.setPort(uint16_t(from.getPort() + 1));
            SendFrom(m_primary.handle(), from, typeReply(moved));
        }
    }

    void answerProbe(const lkAddr& from, uint16_t version) {
        ++seen[30];
        if (version >= 1 && version <= 3) SendFrom(m_primary.handle(), from, probeReply(version, from));
    }

    nettest::LoopbackUdp m_primary;
    nettest::LoopbackUdp m_reported;
    nettest::LoopbackUdp m_other;
};

}  // namespace nattest
