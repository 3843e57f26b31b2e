// Datagrams from a relay peer, any length and any bytes. Every packet
// reader stays within the datagram, and what reads writes back to the same
// bytes; a closed and an established association take the datagram without
// writing past their buffers. Inputs starting with 0x00 or 0x01 are not
// packets but a plaintext to seal, or a body to protect by hand, so that
// the data reader is also driven past its MAC check.
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/net/relay/lk_relay_assoc_keys.h"
#include "online/sdk/net/relay/lk_relay_assoc_packets.h"
#include "online/sdk/net/relay/lk_relay_secure_assoc.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint8_t kMacKey[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                             0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

lkMessageRelayAES* Cipher() {
    static lkReference<lkMessageRelayAES> cipher = [] {
        lkReference<lkMessageRelayAES> c(new lkMessageRelayAES());
        uint8_t key[16];
        for (int i = 0; i < 16; ++i) key[i] = uint8_t(i);
        if (!c->init(key, 16)) std::abort();
        return c;
    }();
    return cipher.get();
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// A packet that reads must write back to the bytes it consumed.
void ReadAndRewrite(lkTurnDTLSHeader& packet, const uint8_t* data, uint32_t size) {
    uint32_t end = 0;
    if (!packet.deserialize(data, size, 0, end)) {
        Check(end == 0);
        return;
    }
    Check(end <= size);
    std::vector<uint8_t> out(end + 1);
    uint32_t written = 0;
    Check(packet.serialize(out.data(), uint32_t(out.size()), 0, written));
    Check(written == end && std::memcmp(out.data(), data, end) == 0);
}

void ReadCookieEcho(const uint8_t* data, uint32_t size) {
    lkTurnDTLSCookieEcho echo;
    uint8_t payload[160];
    uint32_t payloadLength = 0;
    uint32_t end = 0;
    if (!echo.deserialize(data, size, 0, end, payload, sizeof(payload), payloadLength)) {
        Check(end == 0 && payloadLength == 0);
        return;
    }
    Check(end <= size && payloadLength < sizeof(payload));
    std::vector<uint8_t> out(end + 1);
    uint32_t written = 0;
    Check(echo.serialize(out.data(), uint32_t(out.size()), 0, written, payload, uint16_t(payloadLength)));
    Check(written == end && std::memcmp(out.data(), data, end) == 0);
}

void Open(const uint8_t* data, uint32_t size, uint32_t reference, const std::vector<uint8_t>* expected,
          uint8_t expectedKind) {
    std::vector<uint8_t> output(size + 16);
    uint32_t payloadLength = 0xFFFFFFFF;
    uint8_t kind = 0xFF;
    uint32_t end = 0;
    lkTurnDTLSData packet;
    const bool ok = packet.deserializeDecrypted(data, size, 0, end, reference, kMacKey, output.data(),
                                                uint32_t(output.size()), payloadLength, kind, Cipher());
    if (!ok) {
        Check(end == 0 && payloadLength == 0 && kind == 0 && !expected);
        return;
    }
    Check(end == size && payloadLength + lkTurnDTLSData::kFixedSize + 3 <= size);
    if (expected) {
        Check(payloadLength == expected->size() && kind == expectedKind);
        Check(payloadLength == 0 || std::memcmp(output.data(), expected->data(), payloadLength) == 0);
    }
}

// 0x00, tag (4), sequence (4), kind, payload: sealed, then opened again.
void SealAndOpen(const uint8_t* data, uint32_t size) {
    if (size < 10) return;
    const uint32_t tag = lkLoadUInt32LE(data + 1);
    const uint32_t sequence = lkLoadUInt32LE(data + 5);
    const uint8_t kind = data[9];
    const std::vector<uint8_t> payload(data + 10, data + size);
    std::vector<uint8_t> sealed(payload.size() + 64);
    lkTurnDTLSData packet(tag, sequence);
    uint32_t end = 0;
    const bool ok = packet.serializeEncrypted(sealed.data(), uint32_t(sealed.size()), 0, end, sequence, kMacKey,
                                              payload.data(), uint32_t(payload.size()), kind, Cipher());
    Check(ok == (payload.size() <= lkTurnDTLSData::kMaxPayload));
    if (!ok) return;
    Check(end < sealed.size() && (end - lkTurnDTLSData::kFixedSize) % 16 == 0);
    Open(sealed.data(), end, sequence, &payload, kind);
}

// 0x01, then a plaintext body protected with the right IV and MAC, so that
// its kind and stated length reach the reader's checks.
void ProtectAndOpen(const uint8_t* data, uint32_t size) {
    const uint32_t bodyLength = (size - 1) & ~15u;
    if (bodyLength == 0) return;
    std::vector<uint8_t> packet(lkTurnDTLSData::kFixedSize + bodyLength);
    const uint8_t header[10] = {0x86, 0xE2, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(packet.data(), header, 10);
    uint8_t ivInput[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    uint8_t iv[20];
    uint32_t ivLength = sizeof(iv);
    Check(lkHashSHA1().hash(ivInput, 8, iv, ivLength));
    uint8_t* body = packet.data() + lkTurnDTLSData::kFixedSize;
    Check(Cipher()->encrypt(iv, data + 1, body, bodyLength));
    lkHMacSHA1 hmac(kMacKey, 16);
    Check(hmac.process(packet.data(), 10) && hmac.process(body, bodyLength));
    uint32_t macLength = 8;
    Check(hmac.getData(packet.data() + 10, macLength));
    Open(packet.data(), uint32_t(packet.size()), 0xFFFFFFFF, nullptr, 0);
}

// An established pair made once; each input goes to copies of it.
struct Pair {
    lkMessageRelaySessionId idA, idB;
    lkMessageRelaySessionKey keyA, keyB;
    lkTurnDTLSAssociation* a = nullptr;
    lkTurnDTLSAssociation* b = nullptr;

    Pair() {
        idA.generate(), idB.generate(), keyA.generate(), keyB.generate();
        a = new lkTurnDTLSAssociation(lkAddr("10.0.0.2:6000"), idA, keyA);
        b = new lkTurnDTLSAssociation(lkAddr("10.0.0.1:5000"), idB, keyB);
        uint8_t packet[512];
        uint8_t reply[512];
        uint8_t payload[64];
        uint32_t payloadLength = 0;
        uint8_t kind = 0;
        int n = a->connect(packet, sizeof(packet), idB, keyB);
        for (int step = 0; step < 4 && n > 0; ++step) {
            lkTurnDTLSAssociation* to = step % 2 == 0 ? b : a;
            n = to->handlePacket(packet, uint32_t(n), reply, sizeof(reply), payload, sizeof(payload), payloadLength,
                                 kind);
            std::memcpy(packet, reply, sizeof(reply));
        }
        Check(a->getStatus() == 2 && b->getStatus() == 2);
    }
};

void Deliver(lkTurnDTLSAssociation association, const uint8_t* data, uint32_t size) {
    // Guard bytes after each buffer catch a write past its size.
    const uint32_t outSize = 200;
    const uint32_t payloadCapacity = 100;
    std::vector<uint8_t> out(outSize + 16, 0xA5);
    std::vector<uint8_t> payload(payloadCapacity + 16, 0x5A);
    uint32_t payloadLength = 0;
    uint8_t kind = 0;
    const int result = association.handlePacket(data, size, out.data(), outSize, payload.data(), payloadCapacity,
                                                payloadLength, kind);
    Check(result <= int(outSize) && payloadLength <= payloadCapacity);
    for (uint32_t i = outSize; i < out.size(); ++i) Check(out[i] == 0xA5);
    for (uint32_t i = payloadCapacity; i < payload.size(); ++i) Check(payload[i] == 0x5A);
    association.poll(out.data(), outSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000) return 0;
    const uint32_t n = uint32_t(size);
    if (n >= 1 && data[0] == 0x00) {
        SealAndOpen(data, n);
        return 0;
    }
    if (n >= 1 && data[0] == 0x01) {
        ProtectAndOpen(data, n);
        return 0;
    }

    lkTurnDTLSHeader header;
    ReadAndRewrite(header, data, n);
    lkTurnDTLSInit init;
    ReadAndRewrite(init, data, n);
    lkTurnDTLSInitAck initAck;
    ReadAndRewrite(initAck, data, n);
    lkTurnDTLSCookieAck cookieAck;
    ReadAndRewrite(cookieAck, data, n);
    lkTurnDTLSError error;
    ReadAndRewrite(error, data, n);
    lkTurnDTLSData dataHeader;
    ReadAndRewrite(dataHeader, data, n);
    ReadCookieEcho(data, n);
    Open(data, n, 0xFFFFFFFF, nullptr, 0);

    static Pair pair;
    static lkMessageRelaySessionId closedId;
    static lkMessageRelaySessionKey closedKey;
    if (!closedId.isValid()) closedId.generate(), closedKey.generate();
    Deliver(lkTurnDTLSAssociation(lkAddr("10.0.0.1:5000"), closedId, closedKey), data, n);
    Deliver(*pair.a, data, n);
    Deliver(*pair.b, data, n);
    return 0;
}
