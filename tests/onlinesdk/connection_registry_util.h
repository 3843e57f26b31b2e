#pragma once
// A datagram channel of the test's own in place of the socket router: each
// Wire is a router whose receiveFrom and sendTo the test drives (its inbox
// is filled by the test or by the wire at the other end), while the
// address-handle list is the router's real one. The other router
// operations answer what the test sets and note how they were called.
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/transport/lk_addr_handle.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace registrytest {

using Bytes = std::vector<uint8_t>;

class Wire : public lkSocketRouter {
public:
    struct Datagram {
        lkReference<lkAddrHandle> from;
        Bytes bytes;
        int32_t code = 0;  // a negative code stands for a receive failure
    };

    // The other end: what this wire sends arrives in peer's inbox from
    // peerHandle (peer's handle naming this side).
    void wireTo(Wire* peer_, const lkReference<lkAddrHandle>& peerHandle_) {
        peer = peer_;
        peerHandle = peerHandle_;
    }

    void push(const lkReference<lkAddrHandle>& from, const Bytes& bytes) { inbox.push_back({from, bytes, 0}); }
    void pushCode(int32_t code) { inbox.push_back({nullptr, {}, code}); }

    int32_t receiveFrom(lkReference<lkAddrHandle>& handle, uint8_t* buffer, uint32_t size) override {
        ++receives;
        if (inbox.empty()) return kNothing;
        Datagram d = inbox.front();
        inbox.pop_front();
        if (d.code != 0) return d.code;
        handle = d.from;
        const uint32_t n = uint32_t(d.bytes.size()) < size ? uint32_t(d.bytes.size()) : size;
        if (n) std::memcpy(buffer, d.bytes.data(), n);
        return int32_t(n);
    }

    int32_t sendTo(const lkReference<lkAddrHandle>& handle, const uint8_t* bytes, uint32_t length) override {
        sent.push_back({handle, Bytes(bytes, bytes + length), 0});
        if (sendResult != 0) return sendResult;
        if (peer && deliver) peer->push(peerHandle, Bytes(bytes, bytes + length));
        return int32_t(length);
    }

    uint32_t getConnectionStatus(const lkReference<lkAddrHandle>& handle) override {
        ++statusQueries;
        return handle ? addrStatus : LK_ADDR_STATUS_CLOSED;
    }

    bool connect(const lkReference<lkAddrHandle>& handle) override {
        connected.push_back(handle);
        return connectResult;
    }

    bool disconnect(const lkReference<lkAddrHandle>& handle) override {
        disconnected.push_back(handle);
        const bool listed = getAddrHandles()->removeAddrHandle(handle);
        return disconnectResult && listed;
    }

    void pump() override { ++pumps; }

    // The handle this router's list holds for (set, id).
    lkReference<lkAddrHandle> handleFor(const lkReference<lkCommonAddr>& set, const lkSecurityId& id) {
        lkReference<lkAddrHandle> h;
        getAddrHandles()->getAddrHandle(set, id, h);
        return h;
    }

    std::deque<Datagram> inbox;
    std::vector<Datagram> sent;
    std::vector<lkReference<lkAddrHandle>> connected;
    std::vector<lkReference<lkAddrHandle>> disconnected;
    Wire* peer = nullptr;
    lkReference<lkAddrHandle> peerHandle;
    bool deliver = true;
    int32_t sendResult = 0;  // 0: the length
    uint32_t addrStatus = LK_ADDR_STATUS_CONNECTED;
    bool connectResult = true;
    bool disconnectResult = true;
    int receives = 0;
    int statusQueries = 0;
    int pumps = 0;
};

}  // namespace registrytest
