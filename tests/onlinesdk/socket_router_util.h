#pragma once
// Peers for the socket router's tests: a router on its own UDP socket on
// 127.0.0.1, the address sets that name such peers, payloads in the form
// the secure association sends, and pumping two routers until something
// holds.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/transport/lk_addr_handle.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace routertest {

using nettest::Bytes;
using HandleRef = lkReference<lkAddrHandle>;
using SetRef = lkReference<lkCommonAddr>;

// The set of a peer on 127.0.0.1:port, without a public address.
inline SetRef SetOn(uint16_t port) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr(nettest::Loopback(), port));
    return SetRef(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
}

inline lkSecurityId Id(uint8_t first) {
    uint8_t raw[lkSecurityId::kSize] = {first, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    return lkSecurityId(raw);
}

inline lkSecurityKey Key(uint8_t first) {
    uint8_t raw[lkSecurityKey::kSize];
    for (uint32_t i = 0; i < lkSecurityKey::kSize; ++i) raw[i] = uint8_t(first + i * 7);
    return lkSecurityKey(raw);
}

// What the association sends: a u16 count (little-endian) of the bytes to
// encipher, those bytes, then a tail that travels in clear.
inline Bytes Payload(const std::string& secret, const std::string& tail = "") {
    Bytes out{uint8_t(secret.size()), uint8_t(secret.size() >> 8)};
    out.insert(out.end(), secret.begin(), secret.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// A router on a socket of its own.
struct Peer {
    explicit Peer(const lkSocketRouterConfig& settings = lkSocketRouterConfig(), bool start = true) {
        EXPECT_TRUE(socket.create(false, false));
        EXPECT_EQ(socket.bind(lkAddr(nettest::Loopback(), 0)), 1);
        port = nettest::LocalPort(socket.getHandle());
        self = SetOn(port);
        if (start) {
            EXPECT_TRUE(router.init(&socket, self, settings));
        }
    }

    lkAddr address() const { return lkAddr(nettest::Loopback(), port); }

    // This peer's handle for another peer's endpoint, from its own list; the
    // set is a copy, as one learnt from a message would be.
    HandleRef handleFor(const Peer& other, const lkSecurityId& id) {
        HandleRef handle;
        router.getAddrHandles()->getAddrHandle(SetOn(other.port), id, handle);
        return handle;
    }

    struct Received {
        HandleRef handle;
        Bytes bytes;
    };

    // Every application datagram one receive round yields, until the router
    // has nothing more; the last result that ended a call is kept.
    std::vector<Received> receiveAll() {
        std::vector<Received> got;
        for (;;) {
            HandleRef from;
            uint8_t buffer[2048];
            const int32_t n = router.receiveFrom(from, buffer, sizeof(buffer));
            last = n;
            if (n < 0) break;
            got.push_back({from, Bytes(buffer, buffer + n)});
        }
        return got;
    }

    lkSocket socket;
    uint16_t port = 0;
    SetRef self;
    lkSocketRouter router;
    int32_t last = 0;
    std::vector<Received> inbox;
};

// Pumps and drains both routers until done() holds (false after the rounds).
template <class Done>
bool PumpUntil(Peer& a, Peer& b, Done done, int rounds = 200) {
    return nettest::StepUntil(
        rounds,
        [&] {
            a.router.pump();
            b.router.pump();
            for (auto& r : a.receiveAll()) a.inbox.push_back(std::move(r));
            for (auto& r : b.receiveAll()) b.inbox.push_back(std::move(r));
        },
        [&] { return std::vector<int>{a.socket.getHandle(), b.socket.getHandle()}; }, done);
}

// Both peers know the session's key; a asks for b and waits until its
// association is established. The handle a holds for b.
inline HandleRef Connect(Peer& a, Peer& b, const lkSecurityId& id) {
    const lkSecurityKey key = Key(id.getBytes()[0]);
    a.router.getSecurityKeyMap()->registerKey(id, key);
    b.router.getSecurityKeyMap()->registerKey(id, key);
    HandleRef handle = a.handleFor(b, id);
    EXPECT_TRUE(a.router.connect(handle));
    EXPECT_TRUE(PumpUntil(a, b, [&] { return a.router.getConnectionStatus(handle) == LK_ADDR_STATUS_CONNECTED; }));
    return handle;
}

}  // namespace routertest
