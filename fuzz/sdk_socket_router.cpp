// Datagrams into a socket router that holds one established association
// with the sending socket, mixed with pumps, clock steps and sends. Input
// records: op (1 byte), length (2 bytes, little-endian), bytes.
// op & 3: 0 the bytes as one datagram; 1 the same with its first byte set
// to 1 + (op >> 2) % 6, so that the association types come up often; 2 the
// router sends the bytes to the peer; 3 the SDK clock moves forward by
// length * 100 ms and the router is pumped.
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_ecc.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/secure/lk_dtls_packets.h"
#include "online/sdk/platform/lk_platform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

lkInetAddr Loopback() {
    lkInetAddr a;
    lkPlatform::inetAddrFromText(a, LK_AF_INET, "127.0.0.1");
    return a;
}

lkReference<lkCommonAddr> SetOn(uint16_t port) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr(Loopback(), port));
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
}

lkSecurityId SessionId() {
    const uint8_t raw[lkSecurityId::kSize] = {9, 8, 7, 6, 5, 4, 3, 2};
    return lkSecurityId(raw);
}

// The peer: a plain socket and a key pair, made once.
struct Peer {
    Peer() {
        handle = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(handle, reinterpret_cast<sockaddr*>(&in), sizeof(in));
        socklen_t length = sizeof(in);
        getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length);
        port = ntohs(in.sin_port);
        key.generate();
    }
    void drain() {
        uint8_t buffer[2048];
        while (recv(handle, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0) {
        }
    }
    // The last datagram waiting, or nothing.
    Bytes last() {
        Bytes got;
        uint8_t buffer[2048];
        for (;;) {
            const ssize_t n = recv(handle, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n < 0) return got;
            got.assign(buffer, buffer + n);
        }
    }
    void send(uint16_t to, const uint8_t* bytes, size_t length) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(to);
        sendto(handle, bytes, length, 0, reinterpret_cast<sockaddr*>(&in), sizeof(in));
    }

    int handle = -1;
    uint16_t port = 0;
    lkECCKey key;
};

template <class Packet>
void SendPacket(Peer& peer, uint16_t to, const Packet& packet) {
    uint8_t buffer[1288];
    uint32_t end = 0;
    if (packet.serialize(buffer, sizeof(buffer), 0, &end)) peer.send(to, buffer, end);
}

void Drain(lkSocketRouter& router) {
    lkReference<lkAddrHandle> from;
    uint8_t buffer[1400];
    while (router.receiveFrom(from, buffer, sizeof(buffer)) >= 0) {
    }
}

// Init, cookie, echo: the router keeps an association for the peer.
void Handshake(Peer& peer, uint16_t to, lkSocketRouter& router) {
    SendPacket(peer, to, lkDTLSInit(0x4242, SessionId()));
    Drain(router);
    const Bytes answer = peer.last();
    lkDTLSInitAck cookie;
    uint32_t end = 0;
    if (!cookie.deserialize(answer.data(), uint32_t(answer.size()), 0, &end)) return;
    SendPacket(peer, to, lkDTLSCookieEcho(cookie.getInitTag(), cookie, SetOn(peer.port), peer.key));
    Drain(router);
    peer.drain();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Peer peer;
    peer.drain();

    lkSocket socket;
    if (!socket.create(false, false) || socket.bind(lkAddr(Loopback(), 0)) != 1) return 0;
    sockaddr_in in{};
    socklen_t inLength = sizeof(in);
    getsockname(socket.getHandle(), reinterpret_cast<sockaddr*>(&in), &inLength);
    const uint16_t port = ntohs(in.sin_port);
    {
        lkSocketRouter router;
        if (!router.init(&socket, SetOn(port), lkSocketRouterConfig())) return 0;
        uint8_t keyBytes[lkSecurityKey::kSize] = {1, 2, 3};
        router.getSecurityKeyMap()->registerKey(SessionId(), lkSecurityKey(keyBytes));
        Handshake(peer, port, router);

        size_t at = 0;
        while (at + 3 <= size) {
            const uint8_t op = data[at];
            const size_t length = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
            const uint8_t* bytes = data + at + 3;
            at += 3 + length;
            Bytes datagram(bytes, bytes + length);
            switch (op & 3) {
            case 1:
                if (!datagram.empty()) datagram[0] = uint8_t(1 + (op >> 2) % 6);
                [[fallthrough]];
            case 0:
                peer.send(port, datagram.data(), datagram.size());
                Drain(router);
                break;
            case 2: {
                const lkAddrHandleList* list = router.getAddrHandles();
                if (list->getHandles().getSize() > 0)
                    router.sendTo(list->getHandles()[0], datagram.data(), uint32_t(datagram.size()));
                break;
            }
            default:
                lkPlatform::advanceClock(int64_t(length) * 100000);
                router.pump();
                break;
            }
            peer.drain();
            (void)router.getConnectionStatus(router.getAddrHandles()->getHandles().getSize() > 0
                                           ? router.getAddrHandles()->getHandles()[0]
                                           : lkReference<lkAddrHandle>());
        }
        router.quit();
    }
    lkPlatform::resetClock();
    return 0;
}
