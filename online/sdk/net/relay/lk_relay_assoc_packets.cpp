/*
 * Packs and unpacks the handshake and data packets of the relay association, and seals and opens
 * the data packet's body. Each packet writes the common header first, then its own fields through
 * a Writer or Reader whose failure flag turns later steps into no-ops, and finish reports either
 * the end or the starting offset. The order of calls in a serialize method is the wire format, so
 * its deserialize must mirror it. An init-ack carries a cookie under a MAC, and a cookie-echo
 * returns that init-ack whole, with an optional payload behind it. Data packets are encrypted
 * first and then authenticated, and opened in the reverse order.
 */
#include "online/sdk/net/relay/lk_relay_assoc_packets.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_sequence.h"
#include "online/sdk/net/relay/lk_relay_assoc_keys.h"
#include "online/sdk/net/relay/lk_relay_hash.h"

#include <cstring>

namespace {

// Must equal what serializeHeader writes, 1 + 1 + 4 + 4 bytes, because dataMac reads this many
// bytes from the packet's start.
constexpr uint32_t kHeaderSize = 10;
constexpr uint32_t kSessionIdSize = 8;
constexpr uint32_t kIvSize = 16;

// Field-by-field writes through the byte packer; the first failure sticks.
// Room is checked here first so that a short buffer is a plain failure.
struct Writer {
    uint8_t* buffer;
    uint32_t size;
    uint32_t at;
    bool ok = true;

    // A null buffer fits everything, which lets a write merely count. The sum is taken in 64 bits
    // so that an offset near the 32-bit limit cannot wrap and pass.
    bool fits(uint32_t n) const { return !buffer || uint64_t(at) + n <= size; }
    void bytes(const void* data, uint32_t n) {
        if (ok && !fits(n)) ok = false;
        if (ok) ok = lkBytePacker::appendBuffer(buffer, size, at, at, data, n);
    }
    void u8(uint8_t v) {
        if (ok && !fits(1)) ok = false;
        if (ok) ok = lkBytePacker::appendUInt8(buffer, size, at, at, v);
    }
    void u16(uint16_t v) {
        if (ok && !fits(2)) ok = false;
        if (ok) ok = lkBytePacker::appendUInt16(buffer, size, at, at, v);
    }
    void u32(uint32_t v) {
        if (ok && !fits(4)) ok = false;
        if (ok) ok = lkBytePacker::appendUInt32(buffer, size, at, at, v);
    }
    void address(const lkAddr& a) {
        // The address's length depends on its own form, so the room check is left to its
        // serialize.
        if (ok) ok = a.serialize(buffer, size, at, at);
    }
    void sessionId(const lkMessageRelaySessionId& id) { bytes(id.getBytes(), kSessionIdSize); }
};

// The reading twin of Writer: once ok is false the remaining fields keep their old values, except
// addresses, which are reset. An object whose deserialize failed may therefore be partly updated.
struct Reader {
    const uint8_t* buffer;
    uint32_t size;
    uint32_t at;
    bool ok = true;

    // Unlike Writer, a null buffer is a failure here, as there is nothing to read.
    bool fits(uint32_t n) const { return buffer && uint64_t(at) + n <= size; }
    void bytes(void* data, uint32_t n) {
        if (ok && !fits(n)) ok = false;
        if (ok) ok = lkBytePacker::removeBuffer(buffer, size, at, at, data, n);
    }
    void u8(uint8_t& v) {
        if (ok && !fits(1)) ok = false;
        if (ok) ok = lkBytePacker::removeUInt8(buffer, size, at, at, v);
    }
    void u16(uint16_t& v) {
        if (ok && !fits(2)) ok = false;
        if (ok) ok = lkBytePacker::removeUInt16(buffer, size, at, at, v);
    }
    void u32(uint32_t& v) {
        if (ok && !fits(4)) ok = false;
        if (ok) ok = lkBytePacker::removeUInt32(buffer, size, at, at, v);
    }
    // Always the IPv4 form: whatever the object held before is dropped.
    void address(lkAddr& a) {
        // The reset comes before the size query, so the room check uses a default address's size
        // and not that of the earlier content. It also runs after a failure.
        a = lkAddr();
        if (ok && !fits(a.getSerializedSize())) ok = false;
        if (ok) ok = a.deserialize(buffer, size, at, at);
    }
    void sessionId(lkMessageRelaySessionId& id) { bytes(id.getBytes(), kSessionIdSize); }
};

bool finish(bool ok, uint32_t offset, uint32_t at, uint32_t& newOffset) {
    newOffset = ok ? at : offset;
    return ok;
}

// The body's IV: the first 16 bytes of SHA-1 over the full sequence number
// and the verification tag.
bool makeIv(uint32_t fullSequence, uint32_t verificationTag, uint8_t* iv) {
    // The IV is not sent; both ends compute it, so the byte order and the field order here are
    // part of the protocol. Sequence 1 with tag 2 hashes 01 00 00 00 02 00 00 00.
    uint8_t input[8];
    lkStoreUInt32LE(input, fullSequence);
    lkStoreUInt32LE(input + 4, verificationTag);
    uint8_t digest[20];
    uint32_t digestLength = sizeof(digest);
    lkHashSha1 sha1;
    if (!sha1.hash(input, sizeof(input), digest, digestLength) || digestLength != sizeof(digest)) return false;
    std::memcpy(iv, digest, kIvSize);
    return true;
}

// The data MAC: the packet's 10 header bytes, then the encrypted body.
bool dataMac(const uint8_t* header, const uint8_t* body, uint32_t bodyLength, const uint8_t* macKey, uint8_t* mac) {
    // The caller must pass a key of 16 readable bytes and a body that is already encrypted. The 8
    // MAC bytes lying between header and body are left out, as they hold the result.
    if (!macKey) return false;
    lkMessageRelayHmac hmac(macKey, lkTurnDTLSData::kMacKeySize);
    if (!hmac.process(header, kHeaderSize) || !hmac.process(body, bodyLength)) return false;
    uint8_t tag[20];
    // The length goes in as the 8 bytes wanted and is checked again on return, so a tag of another
    // length is refused.
    uint32_t tagLength = lkTurnDTLSData::kMacSize;
    if (!hmac.getData(tag, tagLength) || tagLength != lkTurnDTLSData::kMacSize) return false;
    std::memcpy(mac, tag, lkTurnDTLSData::kMacSize);
    return true;
}

}  // namespace

// Header

lkTurnDTLSHeader::lkTurnDTLSHeader(uint8_t type, uint32_t verificationTag, uint32_t sequenceNumber)
    : m_type(type), m_version(kVersion), m_verificationTag(verificationTag), m_sequenceNumber(sequenceNumber) {}

// Not virtual, so derived packets can write their header through it without landing in their own
// serialize.
bool lkTurnDTLSHeader::serializeHeader(uint8_t* buffer, uint32_t bufferSize, uint32_t offset,
                                       uint32_t& newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.u8(m_type);
    w.u8(m_version);
    w.u32(m_verificationTag);
    w.u32(m_sequenceNumber);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkTurnDTLSHeader::deserializeHeader(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset,
                                         uint32_t& newOffset, uint8_t type) {
    // The qualified name bypasses the override; a plain call would reach the derived deserialize,
    // which calls this method again without end.
    if (!lkTurnDTLSHeader::deserialize(buffer, bufferSize, offset, newOffset)) return false;
    if (m_version == kVersion && m_type == type) return true;
    // The bytes were read but belong to another version or packet type, so the offset goes back as
    // for a short read. The header fields keep what was read.
    newOffset = offset;
    return false;
}

bool lkTurnDTLSHeader::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const {
    return serializeHeader(buffer, bufferSize, offset, newOffset);
}

bool lkTurnDTLSHeader::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) {
    Reader r{buffer, bufferSize, offset};
    r.u8(m_type);
    r.u8(m_version);
    r.u32(m_verificationTag);
    r.u32(m_sequenceNumber);
    return finish(r.ok, offset, r.at, newOffset);
}

uint32_t lkTurnDTLSHeader::getSerializedSize() {
    // The static's initialiser runs once even when several threads arrive together; the null
    // buffer makes it a pure count.
    static const uint32_t size = [] {
        uint32_t end = 0;
        lkTurnDTLSHeader().serializeHeader(nullptr, 0, 0, end);
        return end;
    }();
    return size;
}

// Init

lkTurnDTLSInit::lkTurnDTLSInit(uint32_t initiateTag, const lkMessageRelaySessionId& sessionId, const lkAddr& address)
    : lkTurnDTLSHeader(kTypeInit, 0, 0), m_initiateTag(initiateTag), m_sessionId(sessionId), m_address(address) {}

bool lkTurnDTLSInit::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const {
    Writer w{buffer, bufferSize, offset};
    // Writing the header into w.at sets where the next field begins; if it fails, ok stops the
    // rest. An init with an IPv4 address takes 10 + 4 + 6 + 8 = 28 bytes.
    w.ok = serializeHeader(buffer, bufferSize, offset, w.at);
    w.u32(m_initiateTag);
    w.address(m_address);
    w.sessionId(m_sessionId);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkTurnDTLSInit::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) {
    Reader r{buffer, bufferSize, offset};
    r.ok = deserializeHeader(buffer, bufferSize, offset, r.at, kTypeInit);
    r.u32(m_initiateTag);
    r.address(m_address);
    r.sessionId(m_sessionId);
    return finish(r.ok, offset, r.at, newOffset);
}

// Init-ack

lkTurnDTLSInitAck::lkTurnDTLSInitAck(uint32_t verificationTag, uint32_t initiateTag, uint32_t cookieLocalTag,
                                     uint32_t cookiePeerTag, uint32_t localTieTag, uint32_t peerTieTag,
                                     uint32_t timestamp, const lkAddr& firstAddress, const lkAddr& secondAddress,
                                     const lkMessageRelaySessionId& sessionId)
    : lkTurnDTLSHeader(kTypeInitAck, verificationTag, 0),
      m_timestamp(timestamp),
      m_initiateTag(initiateTag),
      m_cookieLocalTag(cookieLocalTag),
      m_cookiePeerTag(cookiePeerTag),
      m_localTieTag(localTieTag),
      m_peerTieTag(peerTieTag),
      m_firstAddress(firstAddress),
      m_secondAddress(secondAddress),
      m_sessionId(sessionId) {}

// With IPv4 addresses the packet is 62 bytes: 10 of header, 4 of timestamp, 8 of MAC, 20 for five
// tags, 12 for two addresses and 8 of session id.
bool lkTurnDTLSInitAck::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.ok = serializeHeader(buffer, bufferSize, offset, w.at);
    w.u32(m_timestamp);
    w.bytes(m_cookieMac, kCookieMacSize);
    w.u32(m_initiateTag);
    w.u32(m_cookieLocalTag);
    w.u32(m_cookiePeerTag);
    w.u32(m_localTieTag);
    w.u32(m_peerTieTag);
    w.address(m_firstAddress);
    w.address(m_secondAddress);
    w.sessionId(m_sessionId);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkTurnDTLSInitAck::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset,
                                    uint32_t& newOffset) {
    Reader r{buffer, bufferSize, offset};
    // This also runs for the init-ack nested in a cookie-echo, so that copy must carry its own
    // valid header and type.
    r.ok = deserializeHeader(buffer, bufferSize, offset, r.at, kTypeInitAck);
    r.u32(m_timestamp);
    r.bytes(m_cookieMac, kCookieMacSize);
    r.u32(m_initiateTag);
    r.u32(m_cookieLocalTag);
    r.u32(m_cookiePeerTag);
    r.u32(m_localTieTag);
    r.u32(m_peerTieTag);
    r.address(m_firstAddress);
    r.address(m_secondAddress);
    r.sessionId(m_sessionId);
    return finish(r.ok, offset, r.at, newOffset);
}

// Packs the cookie's fields in wire order but without the header and the MAC itself. A field added
// to serialize must be added here too, or it travels outside the MAC. Processing feeds the HMAC,
// so each call needs a fresh one.
bool lkTurnDTLSInitAck::computeCookieMac(lkMessageRelayHmac& hmac, uint8_t* mac) const {
    // The six integers and the session id take 32 bytes, which leaves 32 for both addresses; IPv4
    // uses 12, for 44 in all. Longer addresses make the packing fail.
    uint8_t scratch[64];
    Writer w{scratch, sizeof(scratch), 0};
    w.u32(m_timestamp);
    w.u32(m_initiateTag);
    w.u32(m_cookieLocalTag);
    w.u32(m_cookiePeerTag);
    w.u32(m_localTieTag);
    w.u32(m_peerTieTag);
    w.address(m_firstAddress);
    w.address(m_secondAddress);
    w.sessionId(m_sessionId);
    if (!w.ok || !hmac.process(scratch, w.at)) return false;
    uint8_t tag[20];
    uint32_t tagLength = kCookieMacSize;
    if (!hmac.getData(tag, tagLength) || tagLength != kCookieMacSize) return false;
    std::memcpy(mac, tag, kCookieMacSize);
    return true;
}

bool lkTurnDTLSInitAck::setCookieMac(lkMessageRelayHmac& hmac) {
    // The member can be the target because computeCookieMac does not read it and writes it only on
    // success.
    if (computeCookieMac(hmac, m_cookieMac)) return true;
    std::memset(m_cookieMac, 0, kCookieMacSize);
    return false;
}

bool lkTurnDTLSInitAck::verifyCookieMac(lkMessageRelayHmac& hmac) const {
    uint8_t mac[kCookieMacSize];
    // The local mac is unset when the computation fails, so the order of the two operands matters.
    // The HMAC must have the key that setCookieMac's had.
    return computeCookieMac(hmac, mac) && lkSameBytes(mac, m_cookieMac, kCookieMacSize);
}

// Cookie-echo

lkTurnDTLSCookieEcho::lkTurnDTLSCookieEcho(uint32_t verificationTag, const lkTurnDTLSInitAck& initAck)
    : lkTurnDTLSHeader(kTypeCookieEcho, verificationTag, 0), m_initAck(initAck), m_sessionId(initAck.getSessionId()) {}

bool lkTurnDTLSCookieEcho::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset,
                                     uint32_t& newOffset) const {
    return serialize(buffer, bufferSize, offset, newOffset, nullptr, 0);
}

bool lkTurnDTLSCookieEcho::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                     const uint8_t* payload, uint16_t payloadLength) const {
    // A null payload overrides the given length, so the length field cannot promise bytes that do
    // not follow.
    if (!payload) payloadLength = 0;
    Writer w{buffer, bufferSize, offset};
    w.ok = serializeHeader(buffer, bufferSize, offset, w.at);
    // The guard keeps a failed header from being overwritten by a later success. The start offset
    // is passed by value, so w.at can serve as both start and end.
    if (w.ok) w.ok = m_initAck.serialize(buffer, bufferSize, w.at, w.at);
    // The session id appears twice on the wire, here and inside the init-ack. The reader stores
    // both and does not compare them.
    w.sessionId(m_sessionId);
    // The fixed part ends here at 82 bytes with IPv4 addresses: 10 + 62 + 8 + 2.
    w.u16(payloadLength);
    w.bytes(payload, payloadLength);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkTurnDTLSCookieEcho::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset,
                                       uint32_t& newOffset) {
    uint32_t payloadLength = 0;
    // With no payload buffer, a stated length other than 0 fails in the full reader.
    return deserialize(buffer, bufferSize, offset, newOffset, nullptr, 0, payloadLength);
}

bool lkTurnDTLSCookieEcho::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset,
                                       uint32_t& newOffset, uint8_t* payload, uint32_t payloadCapacity,
                                       uint32_t& payloadLength) {
    payloadLength = 0;
    Reader r{buffer, bufferSize, offset};
    r.ok = deserializeHeader(buffer, bufferSize, offset, r.at, kTypeCookieEcho);
    if (r.ok) r.ok = m_initAck.deserialize(buffer, bufferSize, r.at, r.at);
    r.sessionId(m_sessionId);
    uint16_t length = 0;
    r.u16(length);
    if (r.ok && length != 0) {
        // The bound is strict, so a buffer of 128 bytes accepts at most 127. The test comes before
        // the copy, which would otherwise write past the caller's buffer.
        if (!payload || length >= payloadCapacity) r.ok = false;
        r.bytes(payload, length);
    }
    // Set only on full success; after a failure the caller sees length 0.
    if (r.ok) payloadLength = length;
    return finish(r.ok, offset, r.at, newOffset);
}

// Cookie-ack

lkTurnDTLSCookieAck::lkTurnDTLSCookieAck(uint32_t verificationTag, const lkMessageRelaySessionId& sessionId)
    : lkTurnDTLSHeader(kTypeCookieAck, verificationTag, 0), m_sessionId(sessionId) {}

bool lkTurnDTLSCookieAck::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset,
                                    uint32_t& newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.ok = serializeHeader(buffer, bufferSize, offset, w.at);
    // The session id is the whole body, for 18 bytes in total.
    w.sessionId(m_sessionId);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkTurnDTLSCookieAck::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset,
                                      uint32_t& newOffset) {
    Reader r{buffer, bufferSize, offset};
    r.ok = deserializeHeader(buffer, bufferSize, offset, r.at, kTypeCookieAck);
    r.sessionId(m_sessionId);
    return finish(r.ok, offset, r.at, newOffset);
}

// Error

lkTurnDTLSError::lkTurnDTLSError(uint32_t verificationTag, uint32_t errorCode,
                                 const lkMessageRelaySessionId& sessionId)
    : lkTurnDTLSHeader(kTypeError, verificationTag, 0), m_errorCode(errorCode), m_sessionId(sessionId) {}

bool lkTurnDTLSError::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.ok = serializeHeader(buffer, bufferSize, offset, w.at);
    // Higher bits are lost, so a code of 0x1A0 would arrive as 0xA0. The packet is 10 + 1 + 8 = 19
    // bytes.
    w.u8(uint8_t(m_errorCode & 0xFF));
    w.sessionId(m_sessionId);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkTurnDTLSError::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) {
    Reader r{buffer, bufferSize, offset};
    r.ok = deserializeHeader(buffer, bufferSize, offset, r.at, kTypeError);
    uint8_t code = uint8_t(kCodeUnread);
    r.u8(code);
    // Both outcomes assign the member, so a reused object does not keep an earlier packet's code.
    // If the session id then fails to read, the code stays although the result is false.
    if (r.ok) m_errorCode = code;
    else m_errorCode = kCodeUnread;
    r.sessionId(m_sessionId);
    return finish(r.ok, offset, r.at, newOffset);
}

// Data

lkTurnDTLSData::lkTurnDTLSData(uint32_t verificationTag, uint32_t sequenceNumber)
    : lkTurnDTLSHeader(kTypeData, verificationTag, sequenceNumber) {}

bool lkTurnDTLSData::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.ok = serializeHeader(buffer, bufferSize, offset, w.at);
    // Writes whatever MAC the object holds; serializeEncrypted calls this twice, first with zeros
    // and then with the real value.
    w.bytes(m_mac, kMacSize);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkTurnDTLSData::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) {
    Reader r{buffer, bufferSize, offset};
    r.ok = deserializeHeader(buffer, bufferSize, offset, r.at, kTypeData);
    // The MAC is only stored here. Checking it needs the body and the key, which
    // deserializeDecrypted has.
    r.bytes(m_mac, kMacSize);
    return finish(r.ok, offset, r.at, newOffset);
}

// The steps depend on their order: reserve header and MAC, build the body, encrypt it, compute the
// MAC over the result, then write the MAC. newOffset moves only at the end, but a failure may
// leave the buffer partly written.
bool lkTurnDTLSData::serializeEncrypted(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                        uint32_t referenceSequence, const uint8_t* macKey, const uint8_t* payload,
                                        uint32_t payloadLength, uint8_t kind, lkMessageRelayAES* cipher) {
    newOffset = offset;
    if (!buffer || !cipher || !macKey || (payloadLength && !payload)) return false;

    // The first serialize writes header and zeroed MAC over 18 bytes and finds where the body
    // starts. A payload already in the buffer must not overlap those bytes.
    std::memset(m_mac, 0, kMacSize);
    uint32_t bodyOffset = offset;
    if (!serialize(buffer, bufferSize, offset, bodyOffset)) return false;

    if (payloadLength > 0xFFFF) return false;
    // Rounds prefix and payload up to whole blocks: 13 bytes give 16, 14 give 32. A payload of
    // 65517 gives 65520, while 65518 rounds to 65536, which becomes 0 in 16 bits and is refused
    // below.
    const uint16_t bodyLength = uint16_t((payloadLength + kBodyPrefixSize + 15) & ~15u);
    if (bodyLength < payloadLength + kBodyPrefixSize) return false;  // the rounding wrapped
    if (uint64_t(bodyOffset) + bodyLength >= bufferSize) return false;

    uint8_t* body = buffer + bodyOffset;
    // The payload may already lie where it goes.
    std::memmove(body + kBodyPrefixSize, payload ? payload : body + kBodyPrefixSize, payloadLength);
    // The prefix goes in after the move, since a payload that began inside these 3 bytes would
    // otherwise be overwritten before it was copied.
    body[0] = kind;
    body[1] = uint8_t(payloadLength & 0xFF);
    body[2] = uint8_t(payloadLength >> 8);
    // Clears the tail so that old buffer content is not encrypted and sent as padding.
    std::memset(body + kBodyPrefixSize + payloadLength, 0, bodyLength - kBodyPrefixSize - payloadLength);

    // The IV uses the extended number, while the header carries the object's own. The receiver
    // needs a reference that extends to the same value.
    const uint32_t full = uint32_t(lkSequenceNumber::extend(int32_t(referenceSequence), m_sequenceNumber, kSequenceBits));
    uint8_t iv[kIvSize];
    if (!makeIv(full, m_verificationTag, iv)) return false;
    if (!cipher->encrypt(iv, body, body, bodyLength)) return false;
    // Reads the header back from the buffer and the body in its encrypted form, so it must follow
    // both the first serialize and the encryption.
    if (!dataMac(buffer + offset, body, bodyLength, macKey, m_mac)) return false;

    uint32_t end = offset;
    // Writes the same header again, now with the real MAC in place of the zeros.
    if (!serialize(buffer, bufferSize, offset, end)) return false;
    newOffset = bodyOffset + bodyLength;
    return true;
}

// The buffer must end with the packet, because the body's length is taken from length and not from
// a field. Output needs room for the whole body, prefix and padding included, even when the
// payload is shorter.
bool lkTurnDTLSData::deserializeDecrypted(const uint8_t* buffer, uint32_t length, uint32_t offset,
                                          uint32_t& newOffset, uint32_t referenceSequence, const uint8_t* macKey,
                                          uint8_t* output, uint32_t outputCapacity, uint32_t& payloadLength,
                                          uint8_t& kind, lkMessageRelayAES* cipher) {
    newOffset = offset;
    payloadLength = 0;
    kind = 0;
    if (!buffer || !output || !cipher || !macKey) return false;

    uint32_t bodyOffset = offset;
    if (!deserialize(buffer, length, offset, bodyOffset)) return false;
    const uint32_t bodyLength = length - bodyOffset;  // the read checked bodyOffset <= length
    // An empty body has no kind byte.
    if (bodyLength == 0 || bodyLength % kIvSize != 0 || bodyLength > outputCapacity) return false;
    const uint8_t* body = buffer + bodyOffset;

    uint8_t mac[kMacSize];
    // Checked before decryption, so a packet with a wrong MAC leaves output untouched. The
    // header's fields and the stored MAC have already been replaced by then.
    if (!dataMac(buffer + offset, body, bodyLength, macKey, mac) || !lkSameBytes(mac, m_mac, kMacSize)) return false;

    // The MAC does not cover the extended number. A reference that extends to another value still
    // passes the MAC, but the wrong IV garbles the first block, where kind and length lie.
    const uint32_t full = uint32_t(lkSequenceNumber::extend(int32_t(referenceSequence), m_sequenceNumber, kSequenceBits));
    uint8_t iv[kIvSize];
    if (!makeIv(full, m_verificationTag, iv)) return false;
    if (!cipher->decrypt(iv, body, output, bodyLength)) return false;

    const uint32_t statedLength = uint32_t(output[1]) | uint32_t(output[2]) << 8;
    // The body is at least 16 bytes, so the subtraction cannot wrap. A 32-byte body allows a
    // stated length of up to 29.
    if (statedLength > bodyLength - kBodyPrefixSize) return false;
    // Taken before the move, which overwrites the first byte of output whenever there is a
    // payload.
    const uint8_t statedKind = output[0];
    // Source and target overlap, being 3 bytes apart, so memcpy would not do. Bytes past the
    // stated length are left over from decryption and are not payload.
    std::memmove(output, output + kBodyPrefixSize, statedLength);

    payloadLength = statedLength;
    kind = statedKind;
    newOffset = length;
    return true;
}
