/*
 * Writes the packets to bytes, reads them back, signs and checks the cookie, and protects Data
 * payloads. A packet's serialize puts the common header down first and then its own fields through
 * a Writer; deserialize takes them in the same order through a Reader, so the two lists must
 * change together. The format has no field markers, only positions. Data packets go further:
 * serializeProtected and deserializeProtected share makeIv, dataMac and roundUp, and both ends
 * must feed these the same inputs or the packet is refused or unreadable.
 */
#include "online/sdk/net/secure/lk_dtls_packets.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_ecc.h"
#include "online/sdk/foundation/lk_sequence.h"

#include <cstring>

namespace {

constexpr uint32_t kSecIdSize = lkSecurityId::kSize;
// Room for the largest digest of the hash codes.
constexpr uint32_t kDigestRoom = 64;
// Sizes the IV arrays on the stack; both protected calls refuse a cipher with a larger block
// before they touch an IV.
constexpr uint32_t kMaxBlockSize = 16;

// Field-by-field appends through the byte packer; the first failure sticks.
struct Writer {
    uint8_t* buffer;
    uint32_t size;
    // Cursor, passed to each append both as the place to write and as the place to store the next
    // offset.
    uint32_t at;
    bool ok = true;

    void bytes(const void* data, uint32_t n) {
        if (ok) ok = lkBytePacker::appendBuffer(buffer, size, at, at, data, n);
    }
    void u8(uint8_t v) {
        if (ok) ok = lkBytePacker::appendUInt8(buffer, size, at, at, v);
    }
    void u16(uint16_t v) {
        if (ok) ok = lkBytePacker::appendUInt16(buffer, size, at, at, v);
    }
    void u32(uint32_t v) {
        if (ok) ok = lkBytePacker::appendUInt32(buffer, size, at, at, v);
    }
    void address(const lkAddr& a) {
        if (ok) ok = a.serialize(buffer, size, at, at);
    }
    void secId(const lkSecurityId& id) { bytes(id.getBytes(), kSecIdSize); }
};

// The reading counterpart of Writer. A null buffer is a failure here, because there is nothing to
// count when reading. After the first failure the later number and byte fields keep what they held
// before.
struct Reader {
    const uint8_t* buffer;
    uint32_t size;
    uint32_t at;
    bool ok = true;

    void bytes(void* data, uint32_t n) {
        if (ok) ok = buffer && lkBytePacker::removeBuffer(buffer, size, at, at, data, n);
    }
    void u8(uint8_t& v) {
        if (ok) ok = buffer && lkBytePacker::removeUInt8(buffer, size, at, at, v);
    }
    void u16(uint16_t& v) {
        if (ok) ok = buffer && lkBytePacker::removeUInt16(buffer, size, at, at, v);
    }
    void u32(uint32_t& v) {
        if (ok) ok = buffer && lkBytePacker::removeUInt32(buffer, size, at, at, v);
    }
    // Always the IPv4 form, whatever the object held before: the family is
    // not on the wire.
    void address(lkAddr& a) {
        a = lkAddr();
        if (ok) ok = buffer && a.deserialize(buffer, size, at, at);
    }
    void secId(lkSecurityId& id) { bytes(id.getBytes(), kSecIdSize); }
};

// Common ending of the packet methods: on failure the caller's offset comes back unchanged, though
// the fields before the failing one may already be in the buffer or the object. newOffset may be
// null here.
bool finish(bool ok, uint32_t offset, uint32_t at, uint32_t* newOffset) {
    if (newOffset) *newOffset = ok ? at : offset;
    return ok;
}

// Next multiple of block: with 8, a length of 20 gives 27 / 8 * 8 = 24, while 24 stays 24 and 0
// stays 0. block must not be zero; the callers check that first, and their lengths come from
// 16-bit counts, so the sum cannot overflow.
uint32_t roundUp(uint32_t length, uint32_t block) { return (length + block - 1) / block * block; }

// The IV of a Data packet: the first `block` bytes of the hash of the full
// sequence number and the verification tag.
bool makeIv(const lkDynamicHash& hash, uint32_t fullSequence, uint16_t vtag, uint32_t block, uint8_t* iv) {
    // Four bytes of sequence number and two of tag, low byte first by explicit shifts, so both
    // ends hash the same input whatever their byte order.
    uint8_t input[6];
    lkStoreUInt32LE(input, fullSequence);
    input[4] = uint8_t(vtag);
    input[5] = uint8_t(vtag >> 8);
    uint8_t digest[kDigestRoom];
    uint32_t digestLength = sizeof(digest);
    // A digest shorter than the cipher block cannot fill the IV, so such a pairing of hash and
    // cipher fails here instead of using stale stack bytes.
    if (!hash.hash(input, sizeof(input), digest, digestLength) || digestLength < block) return false;
    std::memcpy(iv, digest, block);
    return true;
}

// The data MAC: the 6 header bytes, then everything from the length field
// on; keyed with the whole association key, by the HMAC of the hash's code.
bool dataMac(const lkDynamicHash& hash, const uint8_t* dataKey, const uint8_t* header, const uint8_t* body,
             uint32_t bodyLength, uint8_t* mac) {
    if (!dataKey) return false;
    lkDynamicHMAC hmac(hash.getCode(), dataKey, lkDTLSData::kDataKeySize);
    if (hmac.getResultSize() < lkDTLSData::kMacSize) return false;
    // Two separate passes step over the MAC field that lies between them: the header is bytes 0 to
    // 5, the MAC 6 to 13 and the body starts at 14. The MAC therefore never depends on its own
    // bytes.
    if (!hmac.process(header, lkDTLSHeader::getHeaderSize()) || !hmac.process(body, bodyLength)) return false;
    uint32_t length = lkDTLSData::kMacSize;
    return hmac.getResult(mac, length) && length == lkDTLSData::kMacSize;
}

}  // namespace

// Header

lkDTLSHeader::lkDTLSHeader(uint8_t type, uint16_t vtag, uint16_t seq)
    : m_type(type), m_version(kVersion), m_vtag(vtag), m_seq(seq) {}

bool lkDTLSHeader::serializeHeader(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.u8(m_type);
    w.u8(m_version);
    w.u16(m_vtag);
    w.u16(m_seq);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkDTLSHeader::deserializeHeader(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset,
                                     uint32_t* newOffset) {
    Reader r{buffer, bufferSize, offset};
    r.u8(m_type);
    r.u8(m_version);
    r.u16(m_vtag);
    r.u16(m_seq);
    // Does not use finish, because a failed header read reports 0 and not the starting offset.
    if (newOffset) *newOffset = r.ok ? r.at : 0;
    return r.ok;
}

bool lkDTLSHeader::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const {
    return serializeHeader(buffer, bufferSize, offset, newOffset);
}

bool lkDTLSHeader::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) {
    return deserializeHeader(buffer, bufferSize, offset, newOffset);
}

uint32_t lkDTLSHeader::getHeaderSize() {
    static const uint32_t size = [] {
        uint32_t end = 0;
        // With a null buffer the Writer only counts: 1 + 1 + 2 + 2 bytes.
        lkDTLSHeader().serializeHeader(nullptr, 0, 0, &end);
        return end;
    }();
    return size;
}

// Init

lkDTLSInit::lkDTLSInit(uint16_t initTag, const lkSecurityId& secId)
    : lkDTLSHeader(LK_DTLS_INIT, 0, 0), m_initTag(initTag), m_secId(secId) {}

bool lkDTLSInit::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const {
    Writer w{buffer, bufferSize, offset};
    // The header moves the cursor past itself. If it does not fit, ok turns false and the field
    // writes below do nothing; the other packets follow the same pattern.
    w.ok = serializeHeader(buffer, bufferSize, offset, &w.at);
    w.u16(m_initTag);
    w.secId(m_secId);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkDTLSInit::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) {
    if (!deserializeHeader(buffer, bufferSize, offset, newOffset)) return false;
    // Continues from where the header read ended, which is taken from *newOffset, so deserialize
    // needs a non-null newOffset while serialize does not.
    Reader r{buffer, bufferSize, *newOffset};
    r.u16(m_initTag);
    r.secId(m_secId);
    return finish(r.ok, offset, r.at, newOffset);
}

// InitAck

lkDTLSInitAck::lkDTLSInitAck(uint16_t vtag, uint16_t initTag, uint16_t cookieLocalTag, uint16_t cookiePeerTag,
                             uint16_t localTieTag, uint16_t peerTieTag, uint32_t timestamp, const lkAddr& address,
                             const lkSecurityId& secId)
    : lkDTLSHeader(LK_DTLS_INIT_ACK, vtag, 0),
      m_timestamp(timestamp),
      m_initTag(initTag),
      m_cookieLocalTag(cookieLocalTag),
      m_cookiePeerTag(cookiePeerTag),
      m_localTieTag(localTieTag),
      m_peerTieTag(peerTieTag),
      m_address(address),
      m_secId(secId) {}

bool lkDTLSInitAck::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.ok = serializeHeader(buffer, bufferSize, offset, &w.at);
    w.u32(m_timestamp);
    w.bytes(m_mac, kMacSize);
    w.u16(m_initTag);
    w.u16(m_cookieLocalTag);
    w.u16(m_cookiePeerTag);
    w.u16(m_localTieTag);
    w.u16(m_peerTieTag);
    w.address(m_address);
    w.secId(m_secId);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkDTLSInitAck::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) {
    if (!deserializeHeader(buffer, bufferSize, offset, newOffset)) return false;
    Reader r{buffer, bufferSize, *newOffset};
    r.u32(m_timestamp);
    r.bytes(m_mac, kMacSize);
    r.u16(m_initTag);
    r.u16(m_cookieLocalTag);
    r.u16(m_cookiePeerTag);
    r.u16(m_localTieTag);
    r.u16(m_peerTieTag);
    r.address(m_address);
    r.secId(m_secId);
    return finish(r.ok, offset, r.at, newOffset);
}

bool lkDTLSInitAck::computeMac(lkDynamicHMAC& hmac, uint8_t* mac) const {
    // The cookie's fields in their wire order and byte order; the address
    // is at most 16 bytes and a port.
    uint8_t fields[4 + 5 * 2 + 18];
    Writer w{fields, sizeof(fields), 0};
    w.u32(m_timestamp);
    w.u16(m_initTag);
    w.u16(m_cookieLocalTag);
    w.u16(m_cookiePeerTag);
    w.u16(m_localTieTag);
    w.u16(m_peerTieTag);
    w.address(m_address);
    // Only the w.at bytes really written are fed in, 4 + 10 + 6 = 20 for an IPv4 address, so the
    // unused end of the array stays out of the MAC. The hmac is not reset first: anything the
    // caller fed it earlier would change the result.
    if (!w.ok || hmac.getResultSize() < kMacSize || !hmac.process(fields, w.at)) return false;
    uint32_t length = kMacSize;
    return hmac.getResult(mac, length) && length == kMacSize;
}

bool lkDTLSInitAck::signCookie(lkDynamicHMAC& hmac) {
    uint8_t mac[kMacSize];
    if (!computeMac(hmac, mac)) return false;
    // Copied only after success, so a failed signing leaves the old MAC in place.
    std::memcpy(m_mac, mac, kMacSize);
    return true;
}

// Recomputes the MAC over the fields as received and compares it with the one carried. A match
// speaks only for the signed fields; how old the timestamp is and whether the address is the
// sender's are left to the caller.
bool lkDTLSInitAck::verifyCookie(lkDynamicHMAC& hmac) const {
    uint8_t mac[kMacSize];
    return computeMac(hmac, mac) && lkSameBytes(mac, m_mac, kMacSize);
}

// CookieEcho

lkDTLSCookieEcho::lkDTLSCookieEcho(uint16_t vtag, const lkDTLSInitAck& cookie,
                                   const lkReference<lkCommonAddr>& commonAddr, const lkECCKey& eccKey)
    : lkDTLSHeader(LK_DTLS_COOKIE_ECHO, vtag, 0), m_cookie(cookie), m_secId(cookie.getSecId()) {
    if (!commonAddr || !commonAddr->serializeBytes(m_commonAddr)) std::memset(m_commonAddr, 0, kCommonAddrSize);
    uint32_t length = kPublicKeySize;
    if (!eccKey.exportPublicKey(m_publicKey, length)) std::memset(m_publicKey, 0, kPublicKeySize);
}

bool lkDTLSCookieEcho::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.ok = serializeHeader(buffer, bufferSize, offset, &w.at);
    // The cookie is nested as a complete packet with its own 6-byte header, which makes 6 + 50 +
    // 37 + 8 + 100 = 201 bytes.
    if (w.ok) w.ok = m_cookie.serialize(buffer, bufferSize, w.at, &w.at);
    w.bytes(m_commonAddr, kCommonAddrSize);
    w.secId(m_secId);
    w.bytes(m_publicKey, kPublicKeySize);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkDTLSCookieEcho::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) {
    if (!deserializeHeader(buffer, bufferSize, offset, newOffset)) return false;
    Reader r{buffer, bufferSize, *newOffset};
    // A nested header that does not fit sets r.at to 0, which does no harm: ok is then false and
    // finish reports offset.
    r.ok = m_cookie.deserialize(buffer, bufferSize, r.at, &r.at);
    r.bytes(m_commonAddr, kCommonAddrSize);
    r.secId(m_secId);
    r.bytes(m_publicKey, kPublicKeySize);
    return finish(r.ok, offset, r.at, newOffset);
}

bool lkDTLSCookieEcho::getCommonAddr(const lkReference<lkCommonAddr>& localSet,
                                     lkReference<lkCommonAddr>& out) const {
    lkReference<lkCommonAddr> set(new lkCommonAddr());
    if (!set->deserializeBytes(localSet, m_commonAddr)) return false;
    // Assigned only once the set has been read, so out keeps its former reference on failure.
    out = set;
    return true;
}

// CookieAck

lkDTLSCookieAck::lkDTLSCookieAck(uint16_t vtag, const uint8_t* publicKey, const lkSecurityId& secId)
    : lkDTLSHeader(LK_DTLS_COOKIE_ACK, vtag, 0), m_secId(secId) {
    if (publicKey) std::memcpy(m_publicKey, publicKey, kPublicKeySize);
}

bool lkDTLSCookieAck::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.ok = serializeHeader(buffer, bufferSize, offset, &w.at);
    // The key comes before the security id here, the reverse of their order in CookieEcho.
    w.bytes(m_publicKey, kPublicKeySize);
    w.secId(m_secId);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkDTLSCookieAck::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) {
    if (!deserializeHeader(buffer, bufferSize, offset, newOffset)) return false;
    Reader r{buffer, bufferSize, *newOffset};
    r.bytes(m_publicKey, kPublicKeySize);
    r.secId(m_secId);
    return finish(r.ok, offset, r.at, newOffset);
}

// Error

lkDTLSError::lkDTLSError(uint16_t vtag, uint32_t errorType, const lkSecurityId& secId)
    : lkDTLSHeader(LK_DTLS_ERROR, vtag, 0), m_errorType(errorType), m_secId(secId) {}

bool lkDTLSError::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.ok = serializeHeader(buffer, bufferSize, offset, &w.at);
    // Only the low 8 bits travel, so a new error type must fit in a byte and differ from kUnread.
    w.u8(uint8_t(m_errorType));
    w.secId(m_secId);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkDTLSError::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) {
    if (!deserializeHeader(buffer, bufferSize, offset, newOffset)) {
        m_errorType = kUnread;
        return false;
    }
    Reader r{buffer, bufferSize, *newOffset};
    uint8_t type = 0;
    r.u8(type);
    // Stored before the security id is read: a packet cut off inside the id returns false but
    // still shows its real type.
    m_errorType = r.ok ? type : kUnread;
    r.secId(m_secId);
    return finish(r.ok, offset, r.at, newOffset);
}

// Data

lkDTLSData::lkDTLSData(uint16_t vtag, uint16_t seq) : lkDTLSHeader(LK_DTLS_DATA, vtag, seq) {}

bool lkDTLSData::serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const {
    Writer w{buffer, bufferSize, offset};
    w.ok = serializeHeader(buffer, bufferSize, offset, &w.at);
    w.bytes(m_mac, kMacSize);
    return finish(w.ok, offset, w.at, newOffset);
}

bool lkDTLSData::deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) {
    if (!deserializeHeader(buffer, bufferSize, offset, newOffset)) return false;
    Reader r{buffer, bufferSize, *newOffset};
    r.bytes(m_mac, kMacSize);
    return finish(r.ok, offset, r.at, newOffset);
}

// Builds the packet in place: fixed part with an empty MAC, count, enciphered block run, clear
// tail, then the MAC over the result. For example, a 30-byte payload with L = 20 and 8-byte blocks
// has a tail of 30 - 2 - 20 = 8, enciphers 24 bytes and takes 14 + 2 + 24 + 8 = 48. payload must
// not overlap buffer, since it is copied with memcpy.
bool lkDTLSData::serializeProtected(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset,
                                    uint32_t sequenceRef, const uint8_t* dataKey, const uint8_t* payload,
                                    uint32_t payloadLength, lkDynamicCypher& cypher, const lkDynamicHash& hash) {
    // Set up front so that every early return below leaves the caller at offset.
    if (newOffset) *newOffset = offset;
    const uint32_t block = cypher.getBlockSize();
    if (!buffer || !payload || !dataKey || payloadLength < 2 || block == 0 || block > kMaxBlockSize) return false;
    const uint32_t clearLength = uint32_t(payload[0]) | uint32_t(payload[1]) << 8;
    // Must come before the tail length, whose unsigned subtraction would wrap if L claimed more
    // than the payload holds.
    if (uint64_t(clearLength) + 2 > payloadLength) return false;
    const uint32_t tailLength = payloadLength - 2 - clearLength;
    const uint32_t cipherLength = roundUp(clearLength, block);
    // Summed in 64 bits so that a huge payload length cannot wrap round and pass the room check.
    const uint64_t total = uint64_t(kFixedSize) + 2 + cipherLength + tailLength;
    if (uint64_t(offset) + total > bufferSize) return false;

    m_length = uint16_t(clearLength);
    // Holds the place until the real MAC is known, and clears one left from an earlier use of the
    // object.
    std::memset(m_mac, 0, kMacSize);
    uint32_t at = offset;
    if (!serialize(buffer, bufferSize, at, &at) || !lkBytePacker::appendUInt16(buffer, bufferSize, at, at, m_length))
        return false;

    // Only 16 bits of the sequence number travel, while the IV takes all 32. The receiver rebuilds
    // the number with the same call from its own reference, and both must reach the same value to
    // get the same IV.
    const uint32_t full = uint32_t(lkSequenceNumber::extend(int32_t(sequenceRef), m_seq, 16));
    uint8_t iv[kMaxBlockSize];
    if (!makeIv(hash, full, m_vtag, block, iv)) return false;

    uint8_t* body = buffer + at;
    std::memcpy(body, payload + 2, clearLength);
    // Fills the last block, 4 bytes in the example and none when L is a multiple of the block. The
    // padding does not record its own length; the receiver finds the end of the data from L.
    std::memset(body + clearLength, kPadByte, cipherLength - clearLength);
    std::memcpy(body + cipherLength, payload + 2 + clearLength, tailLength);
    // Enciphers in place. With L = 0 there is nothing to encipher, and the packet is a clear tail
    // that the MAC still covers.
    if (cipherLength > 0 && !cypher.encrypt(iv, body, body, cipherLength)) return false;

    uint8_t mac[kMacSize];
    // Runs after encryption, because the receiver checks the MAC over the enciphered bytes. The
    // count and the clear tail are covered too: 2 + 24 + 8 = 34 bytes in the example.
    if (!dataMac(hash, dataKey, buffer + offset, buffer + offset + kFixedSize, 2 + cipherLength + tailLength, mac))
        return false;
    std::memcpy(m_mac, mac, kMacSize);
    uint32_t headerEnd = 0;
    // Writes the 14 fixed bytes again, now with the real MAC. Its end offset is dropped because
    // the packet ends after the tail, not after the MAC.
    if (!serialize(buffer, bufferSize, offset, &headerEnd)) return false;
    if (newOffset) *newOffset = offset + uint32_t(total);
    return true;
}

// Undoes serializeProtected in the order sizes, MAC, decipher, so output is untouched until the
// MAC matches. It does not look for repeated sequence numbers; that is for the caller after a
// success.
bool lkDTLSData::deserializeProtected(const uint8_t* datagram, uint32_t datagramLength, uint32_t offset,
                                      uint32_t* newOffset, uint32_t sequenceRef, const uint8_t* dataKey,
                                      uint8_t* output, uint32_t outputSize, uint32_t* outputLength,
                                      lkDynamicCypher& cypher, const lkDynamicHash& hash) {
    if (outputLength) *outputLength = 0;
    const uint32_t block = cypher.getBlockSize();
    uint32_t at = offset;
    uint16_t clearLength = 0;
    if (!datagram || !output || !dataKey || block == 0 || block > kMaxBlockSize ||
        !deserialize(datagram, datagramLength, offset, &at) ||
        !lkBytePacker::removeUInt16(datagram, datagramLength, at, at, clearLength)) {
        if (newOffset) *newOffset = offset;
        return false;
    }
    if (newOffset) *newOffset = offset;
    m_length = clearLength;
    const uint32_t cipherLength = roundUp(clearLength, block);
    // The count has not been authenticated yet, so it is held against the datagram before anything
    // relies on it. In the 48-byte example at is 16, 16 + 24 fits, and the 8 bytes left over are
    // the tail.
    if (uint64_t(at) + cipherLength > datagramLength) return false;
    const uint32_t tailLength = datagramLength - at - cipherLength;
    const uint64_t length = uint64_t(clearLength) + tailLength + 2;
    // The cipher writes whole blocks, so output can briefly hold more than the payload: with L =
    // 20 and no tail the payload is 22 bytes, but deciphering reaches byte 26. The extra block of
    // room covers this.
    if (length + block > outputSize) return false;

    const uint32_t full = uint32_t(lkSequenceNumber::extend(int32_t(sequenceRef), m_seq, 16));
    uint8_t iv[kMaxBlockSize];
    if (!makeIv(hash, full, m_vtag, block, iv)) return false;

    // The MAC first: nothing forged is deciphered.
    uint8_t mac[kMacSize];
    // Covers everything to the end of the datagram, so bytes added or cut at the end also change
    // the MAC. The subtraction cannot wrap, because the fixed part has already been read.
    if (!dataMac(hash, dataKey, datagram + offset, datagram + offset + kFixedSize, datagramLength - offset - kFixedSize,
                 mac) ||
        !lkSameBytes(mac, m_mac, kMacSize))
        return false;

    // Starts at output + 2 to leave room for the count, which is put back in front below.
    if (cipherLength > 0 && !cypher.decrypt(iv, datagram + at, output + 2, cipherLength)) return false;
    // The tail goes over the padding.
    std::memmove(output + 2 + clearLength, datagram + at + cipherLength, tailLength);
    output[0] = uint8_t(clearLength);
    output[1] = uint8_t(clearLength >> 8);
    if (newOffset) *newOffset = datagramLength;
    if (outputLength) *outputLength = uint32_t(length);
    return true;
}
