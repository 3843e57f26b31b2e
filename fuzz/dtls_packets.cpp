// Datagrams to the game socket's secure association, any length and any
// bytes. Each of the six packet readers stays within the datagram and what
// reads writes back to the same bytes; the protected Data reader and the
// association's processPacket (closed, and established with known keys)
// write nothing past their buffers. Two inputs are not packets:
//   0xF0, seq (2), payload: sealed under the established association's key
//     and tag, then handed to it: it must give the payload back;
//   0xF1, commonAddr (37), publicKey (100): echoed with a live cookie to a
//     fresh responder, so that key agreement and the address set are driven
//     past the cookie check (a key of zeros stands for a real one).
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_ecc.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/secure/lk_dtls_association.h"
#include "online/sdk/net/secure/lk_dtls_packets.h"
#include "online/sdk/net/secure/lk_security_key_map.h"
#include "online/sdk/net/transport/lk_addr_handle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Sets an association up as established under a known key and tag.
struct lkDTLSAssociationTestAccess {
    static void establish(lkDTLSAssociation& a, const uint8_t* key, uint16_t localTag) {
        std::memcpy(a.m_dataKey, key, sizeof(a.m_dataKey));
        if (!a.m_cypher.setKey(key, lkCipherKeyLength(a.m_cipherType))) std::abort();
        a.m_localTag = localTag;
        a.m_state = lkDTLSAssociation::established;
    }
    static lkDynamicCypher& cypher(lkDTLSAssociation& a) { return a.m_cypher; }
    static const lkDynamicHash& hash(lkDTLSAssociation& a) { return a.m_hash; }
};

namespace {

using Access = lkDTLSAssociationTestAccess;

void Check(bool condition) {
    if (!condition) std::abort();
}

const uint8_t kKey[24] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,
                          0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27};
constexpr uint16_t kTag = 0x5A5A;
const lkAddr kPeer("127.0.0.1:4000");

template <class Packet>
void ReadAndRewrite(const uint8_t* data, uint32_t size) {
    Packet packet;
    uint32_t end = 0;
    if (!packet.deserialize(data, size, 0, &end)) {
        Check(end == 0);
        return;
    }
    Check(end <= size);
    std::vector<uint8_t> out(end + 1);
    uint32_t written = 0;
    Check(packet.serialize(out.data(), uint32_t(out.size()), 0, &written));
    Check(written == end && std::memcmp(out.data(), data, end) == 0);
}

// Everything the hosts share: a key map, a key pair, an address set.
struct Host {
    lkSocket closedSocket;  // never opened: what associations send is lost
    lkSecurityKeyMap keys;
    lkECCKey ecc;
    lkReference<lkCommonAddr> local;
    Host() {
        Check(ecc.generate());
        keys.registerKey(lkSecurityId(), lkSecurityKey());
        lkArray<lkAddr> locals;
        locals.append(lkAddr("127.0.0.1:3074"));
        local = new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN);
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

// A signed cookie the responders of this process accept, made by a real
// responder for a loopback socket's address (the address an echo must come
// from) and renewed long before it ages.
struct Cookie {
    lkDTLSInitAck ack;
    int64_t madeAt = 0;
};

const lkDTLSInitAck& LiveCookie() {
    static Cookie cookie;
    const int64_t now = lkPlatform::getMicroseconds();
    if (cookie.madeAt != 0 && now - cookie.madeAt < 20 * 1000000LL) return cookie.ack;
    Host& host = TheHost();
    lkSocket responderSocket;
    lkSocket peerSocket;
    Check(responderSocket.create(false, false) && peerSocket.create(false, false));
    Check(peerSocket.bind(lkAddr("127.0.0.1:0")) == 1);
    sockaddr_in in{};
    socklen_t inLength = sizeof(in);
    Check(getsockname(peerSocket.getHandle(), reinterpret_cast<sockaddr*>(&in), &inLength) == 0);
    lkAddr peerAddr("127.0.0.1");
    peerAddr.setPort(ntohs(in.sin_port));

    lkAddrHandleList handles;
    lkDTLSAssociation responder(&responderSocket, &host.keys, &host.ecc, peerAddr, nullptr, host.local, &handles,
                                30.0f, 0, 0, 0);
    uint8_t init[16];
    uint32_t end = 0;
    Check(lkDTLSInit(kTag, lkSecurityId()).serialize(init, sizeof(init), 0, &end));
    lkAddr from = peerAddr;
    uint8_t out[64];
    Check(responder.processPacket(from, init, end, nullptr, out, sizeof(out)) == -2);
    pollfd p{peerSocket.getHandle(), POLLIN, 0};
    Check(poll(&p, 1, 2000) == 1);
    uint8_t buffer[256];
    lkAddr sender;
    const int32_t n = peerSocket.receiveFrom(sender, buffer, sizeof(buffer));
    Check(n > 0 && cookie.ack.deserialize(buffer, uint32_t(n), 0, &end));
    Check(cookie.ack.getAddress() == peerAddr);
    cookie.madeAt = now;
    return cookie.ack;
}

void DeliverRaw(lkDTLSAssociation& association, const lkAddr& sender, const uint8_t* data, uint32_t size) {
    // Guard bytes after the output catch a write past its size.
    const uint32_t outSize = 200;
    std::vector<uint8_t> out(outSize + 32, 0xA5);
    lkAddr from = sender;
    lkReference<lkAddrHandle> handle;
    const int32_t result = association.processPacket(from, data, size, &handle, out.data(), outSize);
    Check(result == -2 || (result >= 2 && uint32_t(result) + 16 <= outSize));
    for (uint32_t i = outSize; i < out.size(); ++i) Check(out[i] == 0xA5);
    association.pump();
}

std::unique_ptr<lkDTLSAssociation> Established(lkAddrHandleList& handles) {
    Host& host = TheHost();
    lkReference<lkAddrHandle> handle;
    handles.getAddrHandle(host.local, lkSecurityId(), handle);
    handle->setRealAddr(kPeer);
    auto a = std::make_unique<lkDTLSAssociation>(&host.closedSocket, &host.keys, &host.ecc, kPeer, handle, host.local,
                                                 &handles, 30.0f, 0, 0, 0);
    Access::establish(*a, kKey, kTag);
    return a;
}

// 0xF0, seq (2), payload.
void SealAndDeliver(const uint8_t* data, uint32_t size) {
    if (size < 5) return;
    lkAddrHandleList handles;
    auto a = Established(handles);
    const uint16_t seq = uint16_t(data[1] | data[2] << 8);
    const uint8_t* payload = data + 3;
    const uint32_t length = size - 3;
    lkDTLSData packet(kTag, seq);
    std::vector<uint8_t> sealed(lkDTLSAssociation::kPacketBufferSize + 64);
    uint32_t end = 0;
    const uint32_t clear = uint32_t(payload[0]) | uint32_t(payload[1]) << 8;
    const bool ok = packet.serializeProtected(sealed.data(), uint32_t(sealed.size()), 0, &end, seq, kKey, payload,
                                              length, Access::cypher(*a), Access::hash(*a));
    if (clear + 2 > length) {
        Check(!ok && end == 0);
        return;
    }
    const uint64_t need = 16 + (uint64_t(clear) + 15) / 16 * 16 + (length - 2 - clear);
    Check(ok == (need <= sealed.size()));
    if (!ok) return;
    Check(end == need);
    std::vector<uint8_t> out(length + 16 + 8, 0xA5);
    lkAddr from;
    lkReference<lkAddrHandle> handle;
    const int32_t n = a->processPacket(from, sealed.data(), end, &handle, out.data(), length + 16);
    Check(n == int32_t(length) && std::memcmp(out.data(), payload, length) == 0);
    Check(from == kPeer && handle);
    for (uint32_t i = length + 16; i < out.size(); ++i) Check(out[i] == 0xA5);
    // The same packet again is a replay.
    Check(a->processPacket(from, sealed.data(), end, &handle, out.data(), length + 16) == -2);
}

// 0xF1, commonAddr (37), publicKey (100).
void EchoToResponder(const uint8_t* data, uint32_t size) {
    if (size < 1 + 37 + 100) return;
    Host& host = TheHost();
    const lkDTLSInitAck& cookie = LiveCookie();
    lkDTLSCookieEcho shell(cookie.getInitTag(), cookie, nullptr, host.ecc);
    std::vector<uint8_t> bytes(256);
    uint32_t end = 0;
    Check(shell.serialize(bytes.data(), uint32_t(bytes.size()), 0, &end) && end == 201);
    std::memcpy(bytes.data() + 56, data + 1, 37);
    static const uint8_t kNoKey[100] = {};
    if (std::memcmp(data + 38, kNoKey, 100) != 0) {
        std::memcpy(bytes.data() + 101, data + 38, 100);
    } else {
        // All zeros stand for a real initiator's key, so that a seed
        // reaches the end of the handshake.
        static lkECCKey initiator;
        if (!initiator.hasKey()) Check(initiator.generate());
        uint32_t length = 100;
        Check(initiator.exportPublicKey(bytes.data() + 101, length));
    }
    lkAddrHandleList handles;
    lkDTLSAssociation responder(&host.closedSocket, &host.keys, &host.ecc, kPeer, nullptr, host.local, &handles,
                                30.0f, 0, 0, 0);
    DeliverRaw(responder, cookie.getAddress(), bytes.data(), end);
    const uint32_t status = responder.getStatus();
    Check(status == lkDTLSAssociation::kStatusConnected || status == lkDTLSAssociation::kStatusDisconnected);
    Check((status == lkDTLSAssociation::kStatusConnected) == (handles.getHandles().getSize() == 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const uint32_t n = uint32_t(size);
    if (n >= 1 && data[0] == 0xF0) {
        SealAndDeliver(data, n);
        return 0;
    }
    if (n >= 1 && data[0] == 0xF1) {
        EchoToResponder(data, n);
        return 0;
    }

    ReadAndRewrite<lkDTLSHeader>(data, n);
    ReadAndRewrite<lkDTLSInit>(data, n);
    ReadAndRewrite<lkDTLSInitAck>(data, n);
    ReadAndRewrite<lkDTLSCookieEcho>(data, n);
    ReadAndRewrite<lkDTLSCookieAck>(data, n);
    ReadAndRewrite<lkDTLSError>(data, n);
    ReadAndRewrite<lkDTLSData>(data, n);

    Host& host = TheHost();
    lkAddrHandleList handles;
    {
        lkDTLSAssociation closed(&host.closedSocket, &host.keys, &host.ecc, kPeer, nullptr, host.local, &handles,
                                 30.0f, 0, 0, 0);
        DeliverRaw(closed, kPeer, data, n);
    }
    auto established = Established(handles);
    DeliverRaw(*established, kPeer, data, n);
    return 0;
}
