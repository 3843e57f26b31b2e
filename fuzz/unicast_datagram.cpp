// Datagrams from a peer, as they come off the network, fed to a connected
// unicast connection that holds reliable data both ways. Whatever it is fed,
// what it sends next must fit the buffer and read back as a packet.
//
// Seeds carry the tag 0x7A7A7A7A where the connection's own tag belongs
// (it is random per run); it is put in before the datagram is fed.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/transport/lk_addr_handle.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/sdk/net/transport/lk_packet.h"
#include "online/sdk/net/transport/lk_unicast_connection.h"
#include "online/sdk/platform/lk_platform.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBufferSize = 1256;
constexpr uint32_t kLocalTagMark = 0x7A7A7A7A;

lkReference<lkCommonAddr> addrSet(uint16_t port) {
    lkInetAddr inet;
    lkPlatform::inetAddrFromText(inet, LK_AF_INET, "10.0.0.1");
    lkArray<lkAddr> locals;
    locals.append(lkAddr(inet, port));
    return lkMakeReference<lkCommonAddr>(locals, lkAddr(), lkNATType(0));
}

lkReference<lkMessage> message(uint8_t index, bool withBits) {
    uint8_t bytes[24];
    std::memset(bytes, index, sizeof(bytes));
    return lkMakeReference<lkMessage>(uint8_t(29 + index), withBits ? bytes : nullptr, withBits ? 5 : 0, true,
                                      bytes, uint32_t(sizeof(bytes)));
}

// Checks what a connection writes: within the buffer and readable.
uint32_t takeChecked(lkUnicastConnection& connection, std::vector<uint8_t>& out) {
    out.assign(kBufferSize, 0);
    const uint32_t n = connection.getDataToSend(out.data(), kBufferSize);
    if (n > kBufferSize) std::abort();
    out.resize(n);
    if (n != 0) {
        lkPacket check;
        if (!check.deserialize(out.data(), n)) std::abort();
    }
    return n;
}

void drain(lkUnicastConnection& connection) {
    lkReference<lkMessage> m;
    while (connection.getMessage(m)) {
    }
    while (connection.getLateMessage(m)) {
    }
}

// Delivers what one side wants to send to the other, a few datagrams at most.
void deliver(lkUnicastConnection& from, lkUnicastConnection& to) {
    std::vector<uint8_t> d;
    for (int i = 0; i < 4 && takeChecked(from, d) != 0; ++i) to.processPacket(d.data(), uint32_t(d.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 * kBufferSize) return 0;
    lkPlatform::resetClock();

    lkAddrHandleList listA, listB;
    lkReference<lkAddrHandle> handleA, handleB;
    const lkReference<lkCommonAddr> addrA = addrSet(4001), addrB = addrSet(4002);
    listA.getAddrHandle(addrB, lkSecurityId(), handleB);
    listB.getAddrHandle(addrA, lkSecurityId(), handleA);
    auto a = lkMakeReference<lkUnicastConnection>(addrB, &listA, true);
    auto b = lkMakeReference<lkUnicastConnection>(&listB, false);
    a->setAddrHandle(handleB);
    b->setAddrHandle(handleA);

    // Set-up, then reliable data both ways: B's reaches A, A's stays
    // unacknowledged, so both windows of A hold something.
    if (!a->connect()) std::abort();
    for (int i = 0; i < 4; ++i) {
        deliver(*a, *b);
        deliver(*b, *a);
    }
    if (a->getState() != LK_UNICAST_ESTABLISHED || b->getState() != LK_UNICAST_ESTABLISHED) std::abort();
    for (uint8_t i = 0; i < 3; ++i) {
        b->send(message(i, i == 1), true);
        a->send(message(i, i != 1), true);
        a->send(message(uint8_t(i + 10), false), false);
    }
    deliver(*b, *a);
    std::vector<uint8_t> lost;
    takeChecked(*a, lost);

    std::vector<uint8_t> datagram(data, data + size);
    if (size >= 6) {
        const uint32_t tag = uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 |
                             uint32_t(data[5]) << 24;
        if (tag == kLocalTagMark) {
            const uint32_t local = a->getLocalTag();
            for (int i = 0; i < 4; ++i) datagram[2 + i] = uint8_t(local >> (8 * i));
        }
    }
    const uint32_t n = uint32_t(datagram.size());

    // Once, again as a repeat, and after the resend and silence timers ran.
    std::vector<uint8_t> out;
    a->processPacket(datagram.data(), n);
    drain(*a);
    takeChecked(*a, out);
    a->processPacket(datagram.data(), n);
    lkPlatform::advanceClock(600000);
    takeChecked(*a, out);
    takeChecked(*a, out);
    drain(*a);
    lkPlatform::advanceClock(10000000);
    takeChecked(*a, out);
    a->processPacket(datagram.data(), n);
    takeChecked(*a, out);
    lkPlatform::resetClock();
    return 0;
}
