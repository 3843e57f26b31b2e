// Datagrams from the TURN server's own address into a TURN client that holds
// an allocation, mixed with sends and clock steps. Input records:
//   op (1 byte), length (2 bytes, little-endian), bytes
// op & 3: 0 a datagram as it is; 1 the same with the transaction id of the
// client's latest request written over bytes 8 to 19 (so that responses
// reach their handlers); 2 sendTo with the bytes to a peer picked by op;
// 3 the SDK clock moves forward by length * 100 ms.
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/relay/lk_relay_hash.h"
#include "online/sdk/net/relay/lk_stun_message.h"
#include "online/sdk/net/relay/lk_turn_client.h"
#include "online/sdk/platform/lk_platform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kUser[] = "fuzzuser";
constexpr char kPassword[] = "fuzzpass";
constexpr char kRealm[] = "fuzz.test";

lkInetAddr Loopback() {
    lkInetAddr a;
    lkPlatform::inetAddrFromText(a, LK_AF_INET, "127.0.0.1");
    return a;
}

// Summing the bytes makes each of them a real read, so a memory checker notices a length that
// reaches past the data handed up.
struct Listener : lkRfcTurnListener {
    void onTurnData(lkTurnClient*, const lkAddr&, const uint8_t* bytes, uint32_t length) override {
        // Touch every byte handed up.
        for (uint32_t i = 0; i < length; ++i) sum += bytes[i];
    }
    void onTurnAllocated(lkTurnClient*, const lkAddr&) override {}
    void onTurnError(lkTurnClient*, int32_t) override {}
    void onTurnPermissionCreated(lkTurnClient*, const lkAddr&) override {}
    uint32_t sum = 0;
};

// The server side: one loopback socket, made once.
struct Server {
    Server() {
        handle = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        // The port stays zero, so the system picks a free one; getsockname then reads it back for
        // the address the client is given.
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(handle, reinterpret_cast<sockaddr*>(&in), sizeof(in));
        socklen_t length = sizeof(in);
        getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length);
        address = lkAddr(Loopback(), ntohs(in.sin_port));
    }
    // Takes every request waiting, keeping the last one's id and sender.
    bool drain() {
        bool any = false;
        uint8_t buffer[1500];
        for (;;) {
            socklen_t length = sizeof(client);
            const ssize_t n =
                recvfrom(handle, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&client), &length);
            // With MSG_DONTWAIT an empty queue gives a negative result, which ends the loop
            // instead of blocking.
            if (n < 0) return any;
            // A STUN header is 20 bytes, with the transaction id in bytes 8 to 19. Shorter
            // datagrams are taken off the queue but leave the id and type as they were.
            if (n >= 20) {
                std::memcpy(id, buffer + 8, 12);
                type = uint16_t(buffer[0] << 8 | buffer[1]);
                any = true;
            }
        }
    }
    // Goes to whoever sent the last datagram drained, so a drain must have received something
    // first.
    void send(const uint8_t* bytes, size_t length) {
        sendto(handle, bytes, length, 0, reinterpret_cast<sockaddr*>(&client), sizeof(client));
    }

    int handle = -1;
    lkAddr address;
    sockaddr_in client{};
    uint8_t id[12] = {};
    uint16_t type = 0;
};

// STUN numbers are big-endian: 0x0113 goes out as 01 13.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// The length field counts the value without its padding. A 2-byte value gets length 2 and two zero
// bytes, 8 bytes in all. Padding by the whole message's size works because the header, at 20
// bytes, is itself a multiple of four.
void Attribute(Bytes& b, uint16_t type, const Bytes& value) {
    Put16(b, type);
    Put16(b, uint16_t(value.size()));
    b.insert(b.end(), value.begin(), value.end());
    while (b.size() % 4) b.push_back(0);
}

Bytes Header(uint16_t type, const uint8_t* id) {
    Bytes b;
    Put16(b, type);
    // The length is left at zero here; Finish writes it once the attributes are in.
    Put16(b, 0);
    for (uint8_t c : {0x21, 0x12, 0xA4, 0x42}) b.push_back(c);
    b.insert(b.end(), id, id + 12);
    return b;
}

void Finish(Bytes& b, bool integrity) {
    if (integrity) {
        const size_t start = b.size();
        // The tag is computed with the length field already counting the integrity attribute, as
        // STUN requires. That attribute takes 24 bytes and the 20-byte header isn't counted, hence
        // start + 4. For the success reply below, start is 40 and the field 44.
        b[2] = uint8_t((start + 4) >> 8);
        b[3] = uint8_t(start + 4);
        uint8_t key[16];
        uint8_t tag[20] = {};
        lkStunMessage::computeLongTermKey(kUser, kRealm, kPassword, key);
        hmacSha1Key16(b.data(), uint32_t(start), key, tag);
        Attribute(b, 0x0008, Bytes(tag, tag + 20));
    }
    b[2] = uint8_t((b.size() - 20) >> 8);
    b[3] = uint8_t(b.size() - 20);
}

// Unauthenticated Allocate, 401, authenticated Allocate, success.
void Allocate(Server& server, lkTurnClient& client) {
    client.startAllocation();
    // Without a request there is neither a transaction id nor a client address to answer, so the
    // allocation is given up and the records run against a client without one.
    if (!server.drain()) return;
    Bytes challenge = Header(0x0113, server.id);
    // The error code is split into hundreds and remainder: 4 and 1 make 401.
    Attribute(challenge, 0x0009, {0, 0, 4, 1});
    // sizeof counts the closing zero, so the realm goes out as 10 bytes; the nonce carries its
    // zero the same way.
    Attribute(challenge, 0x0014, Bytes(kRealm, kRealm + sizeof(kRealm)));
    Attribute(challenge, 0x0015, {'n', 0});
    Finish(challenge, false);
    server.send(challenge.data(), challenge.size());
    client.update();
    // The update above handles the challenge and sends the second request. This drain must come
    // before the success is built, since the reply has to carry the new request's id.
    if (!server.drain()) return;
    Bytes success = Header(0x0103, server.id);
    // The port is sent XORed with the top half of the magic cookie: 0xE112 ^ 0x2112 = 0xC000,
    // which is 49152.
    Attribute(success, 0x0016, {0, 1, 0xE1, 0x12, 0xE2, 0xB3, 0xA5, 0x43});
    // A lifetime of 0x258, 600 seconds, which clock records can run past.
    Attribute(success, 0x000D, {0, 0, 2, 0x58});
    Finish(success, true);
    server.send(success.data(), success.size());
    client.update();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server server;
    if (size < 1) return 0;
    // The server socket outlives each input, so datagrams left from the previous client are
    // cleared first; otherwise Allocate could answer an old id and sender.
    server.drain();

    lkSocket socket;
    if (!socket.create(false, false) || socket.bind(lkAddr(Loopback(), 0)) != 1) return 0;
    Listener listener;
    uint8_t sendBuffer[1200];
    uint8_t dataBuffer[1200];
    {
        // The inner block ends the client's life while its socket, listener and buffers still
        // exist, and before the clock is reset.
        lkTurnClient client(&socket, server.address, (data[0] & 1) != 0, kUser, kPassword, "", &listener, sendBuffer,
                            sizeof(sendBuffer), dataBuffer, sizeof(dataBuffer));
        Allocate(server, client);

        size_t at = 1;
        while (at + 3 <= size) {
            const uint8_t op = data[at];
            // The loop condition guarantees the three header bytes, so the subtraction can't wrap.
            // A length beyond the input is cut to the bytes left, which limits clock steps too.
            const size_t length = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
            const uint8_t* bytes = data + at + 3;
            at += 3 + length;
            Bytes datagram(bytes, bytes + length);
            switch (op & 3) {
            case 1:
                // A datagram too short for a full header is sent unchanged.
                if (datagram.size() >= 20) std::memcpy(datagram.data() + 8, server.id, 12);
                [[fallthrough]];
            case 0:
                server.send(datagram.data(), datagram.size());
                break;
            case 2: {
                lkInetAddr peer = Loopback();
                // The upper six bits of op become the last address byte, giving 64 peers, each
                // with its own port. Op 0x0A gives byte 2 and port 40010.
                peer.getStorage()[3] = uint8_t(op >> 2);
                client.sendTo(length ? bytes : nullptr, uint32_t(length), lkAddr(peer, uint16_t(40000 + op)));
                break;
            }
            default:
                // The clock counts microseconds, so a length of 10 moves it one second. The
                // widening comes before the multiplication because 65535 * 100000 doesn't fit in
                // 32 bits.
                lkPlatform::advanceClock(int64_t(length) * 100000);
                break;
            }
            client.update();
            // Picks up requests the update sent, such as refreshes, so the next op 1 record
            // carries the latest id.
            server.drain();
            lkAddr relayed;
            client.getRelayedAddress(relayed);
            (void)client.getStatus();
        }
    }
    // The clock is shared by the whole process; without the reset, the next input would start at
    // this one's moved time and stop being repeatable.
    lkPlatform::resetClock();
    return 0;
}
