#pragma once
// Helpers of the session record tests: address sets of this device and of a
// peer, real SDK connections to them, and bit strings written by hand.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/net/transport/lk_loopback_connection.h"
#include "online/sdk/net/transport/lk_unicast_connection.h"
#include "tests/onlinesdk/datagram_channel.h"
#include "tests/onlinesdk/net_test_util.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mptest {

using Bytes = std::vector<uint8_t>;

inline lkReference<lkCommonAddr> PlainSet(const char* lan, const char* pub) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr(lan));
    return lkMakeReference<lkCommonAddr>(locals, lkAddr(pub), LK_NAT_OPEN);
}

// A set rebuilt from its wire form as the session does, against this
// device's own set: the loopback flag says whether it is that set.
inline lkReference<lkCommonAddr> Rebuilt(const lkReference<lkCommonAddr>& set, const lkReference<lkCommonAddr>& own) {
    uint8_t wire[lkCommonAddr::kSerializedSize];
    if (!set->serializeBytes(wire)) return nullptr;
    lkReference<lkCommonAddr> out = lkMakeReference<lkCommonAddr>();
    if (!out->deserializeBytes(own, wire)) return nullptr;
    return out;
}

// This device's own set: the loopback flag is set.
inline lkReference<lkCommonAddr> OwnSet(const char* lan, const char* pub) {
    const lkReference<lkCommonAddr> own = PlainSet(lan, pub);
    return Rebuilt(own, own);
}

// A peer's set: not this device's, so the loopback flag is clear.
inline lkReference<lkCommonAddr> PeerSet(const char* lan, const char* pub) {
    return Rebuilt(PlainSet(lan, pub), nullptr);
}

// A connection to this device itself, connected.
inline lkReference<lkLoopbackConnection> LocalConnection(const char* lan, const char* pub) {
    lkReference<lkLoopbackConnection> c = lkMakeReference<lkLoopbackConnection>(OwnSet(lan, pub));
    c->connect();
    c->update();
    return c;
}

// A loopback connection whose status is any number, as no real transport
// reports one outside the five.
class CAnyStatusConnection : public lkLoopbackConnection {
public:
    using lkLoopbackConnection::lkLoopbackConnection;
    void Force(int32_t status) { setStatus(lkConnectionStatus(status)); }
};

// Two unicast connections that have completed their handshake over the
// tests' datagram channel; each knows the other by a peer's address set.
struct ConnectedPeers {
    ConnectedPeers() : aToB(1), bToA(2) {
        addrA = PeerSet("10.1.0.1:4101", "198.51.100.7:40001");
        addrB = PeerSet("10.2.0.1:4102", "203.0.113.9:40002");
        a.open(addrB);
        b.open(addrA);
    }
    bool Connect() {
        if (!a.connection->connect()) return false;
        for (int i = 0; i < 50; ++i) {
            for (int k = 0; k < 4; ++k) {
                Bytes d = unicasttest::Take(*a.connection);
                if (d.empty()) break;
                aToB.push(d);
            }
            for (int k = 0; k < 4; ++k) {
                Bytes d = unicasttest::Take(*b.connection);
                if (d.empty()) break;
                bToA.push(d);
            }
            Bytes d;
            while (aToB.pop(d)) unicasttest::Feed(*b.connection, d);
            while (bToA.pop(d)) unicasttest::Feed(*a.connection, d);
            if (a.connection->getStatus() == LK_CONNECTION_CONNECTED &&
                b.connection->getStatus() == LK_CONNECTION_CONNECTED)
                return true;
            nettest::Advance(0.01);
        }
        return false;
    }
    lkReference<lkCommonAddr> addrA, addrB;
    unicasttest::Side a, b;
    unicasttest::Lane aToB, bToA;
};

// A bit string as the SDK's bit buffer holds it: the marker bit, then the
// given bytes, least significant bit first. Expected wire forms are written
// as the bytes of their values; this puts the 0 marker in front of them.
inline Bytes WithMarker(const Bytes& values, uint8_t marker = 0) {
    Bytes out(values.size() + 1, 0);
    out[0] = marker & 1;
    for (size_t i = 0; i < values.size(); ++i) {
        out[i] |= uint8_t(values[i] << 1);
        out[i + 1] |= uint8_t(values[i] >> 7);
    }
    // The last byte holds only the top bit of the last value.
    return out;
}

// The bytes in use of a buffer.
inline Bytes Written(const lkBitBuffer& bits) { return Bytes(bits.getData(), bits.getData() + bits.getByteCount()); }

// A buffer holding exactly the first `bits` bits of a marker-led string.
inline lkReference<lkBitBuffer> Arrived(const Bytes& data, uint32_t bits) {
    return lkMakeReference<lkBitBuffer>(data.data(), bits, true);
}
// A whole message: the marker and every value bit, nothing after them.
inline lkReference<lkBitBuffer> Arrived(const Bytes& data) {
    return Arrived(data, data.empty() ? 0 : uint32_t(data.size() * 8 - 7));
}

inline void PutLE(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
inline void PutText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

}  // namespace mptest
