// The small datagrams of the game socket's NAT protocols read from
// arbitrary bytes: the traversal packet, the address probe reply and the
// NAT type reply, and the traversal and discovery clients fed the same
// bytes. What reads must hold bounded values, and a traversal packet
// written back must give the bytes it was read from.
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_addr_probe.h"
#include "online/sdk/net/lk_nat_trav_client.h"
#include "online/sdk/net/lk_nat_trav_messages.h"
#include "online/sdk/net/lk_nat_type_discovery.h"

#include <cstdlib>
#include <cstring>

namespace {

lkAddr Loopback(uint16_t port) {
    lkAddr address;
    address.setFromString("127.0.0.1");
    address.setPort(port);
    return address;
}

void CheckTravPacket(const uint8_t* data, uint32_t size) {
    lkNATTravPacket packet;
    uint32_t end = 0;
    if (!packet.deserialize(data, size, 0, end)) {
        if (end != 0) std::abort();
        return;
    }
    if (end != lkNATTravPacket::kSize || size < end || packet.getVersion() < 2) std::abort();
    uint8_t bytes[lkNATTravPacket::kSize];
    uint32_t written = 0;
    if (!packet.serialize(bytes, sizeof(bytes), 0, written) || written != end) std::abort();
    if (std::memcmp(bytes, data, end) != 0) std::abort();
}

void CheckProbeReply(const uint8_t* data, uint32_t size) {
    lkAddrProbeReply reply;
    uint32_t end = 0;
    if (!reply.deserialize(data, size, 0, end)) {
        if (end != 0) std::abort();
        return;
    }
    const uint32_t expected[] = {0, 12, 9, 15};
    if (reply.getVersion() < 1 || reply.getVersion() > 3 || end != expected[reply.getVersion()] || end > size)
        std::abort();
    if (reply.getType() < 30 || reply.getType() > 39) std::abort();
    if (reply.getVersion() != 3 && reply.getSecondAddr().getAddress().isValid()) std::abort();
}

void CheckTypeReply(const uint8_t* data, uint32_t size) {
    lkNATTypeReply reply;
    uint32_t end = 0;
    if (!reply.deserialize(data, size, 0, end)) {
        if (end != 0) std::abort();
        return;
    }
    if ((reply.getVersion() == 2 && end != 15) || (reply.getVersion() == 1 && end != 18) ||
        (reply.getVersion() != 1 && reply.getVersion() != 2) || end > size)
        std::abort();
    if (reply.getType() < 20 || reply.getType() > 29) std::abort();
}

// Answers go to addresses inside the bytes, so the traversal client's
// socket is never opened: its sends fail and go nowhere.
void FeedTravClient(const uint8_t* data, uint32_t size) {
    static lkSocket closed;
    static lkNATTravClient* client = [] {
        lkArray<lkAddr> locals;
        locals.append(Loopback(3074));
        lkReference<lkCommonAddr> own(new lkCommonAddr(locals, Loopback(3075), LK_NAT_MODERATE));
        auto* made = new lkNATTravClient();
        made->init(&closed, own);
        return made;
    }();
    if (size == 0) return;
    const bool consumed = client->acceptPacket(&closed, Loopback(5000), data, size, data[0]);
    if (consumed && (data[0] < 10 || data[0] > 19 || size < lkNATTravPacket::kSize)) std::abort();
}

// Requests go only to the one server address, so a real socket is safe.
void FeedDiscovery(const uint8_t* data, uint32_t size) {
    static lkSocket* socket = [] {
        auto* made = new lkSocket();
        made->create(false, false);
        made->bind(Loopback(0));
        return made;
    }();
    lkNATTypeDiscoveryClient client;
    if (!client.start(socket, Loopback(9), lkNATTypeDiscoveryConfig())) return;
    // The same bytes as test-1 reply, then as later replies from two sources.
    client.pump(Loopback(9), data, int32_t(size));
    client.pump(Loopback(10), data, int32_t(size));
    client.pump(Loopback(9), data, int32_t(size));
    const uint32_t status = client.getStatus();
    if (status > 5 || (status != 4 && client.getNATType() != 0) || client.getNATType() > 3) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    const uint32_t n = uint32_t(size);
    CheckTravPacket(data, n);
    CheckProbeReply(data, n);
    CheckTypeReply(data, n);
    FeedTravClient(data, n);
    FeedDiscovery(data, n);
    return 0;
}
