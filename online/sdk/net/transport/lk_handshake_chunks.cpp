/*
 * Writes and reads the three chunks that open an association, and the sealed cookie that travels
 * in two of them. The responder gives an lkCookie to an INIT_ACK, which seals it while being
 * written. The initiator reads that cookie as plain bytes, and getCookieData hands them over for a
 * COOKIE_ECHO. Reading the echo checks the digest and rebuilds the lkCookie, which getCookie then
 * returns. Sealing and checking share one key held in process memory, so both have to happen in
 * the same process.
 */
#include "online/sdk/net/transport/lk_handshake_chunks.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_random.h"

namespace {
constexpr uint32_t kDigestSize = 20;
constexpr uint32_t kKeySize = 20;

// Keeps a null buffer null. A null pointer plus an offset would no longer compare as null, and
// lkCookie::serialize would write through it instead of only reporting its size.
uint8_t* at(uint8_t* buffer, uint32_t offset) { return buffer ? buffer + offset : nullptr; }

// One key per process, drawn on first need and never renewed, sent or
// written anywhere: a cookie verifies only in the process that sealed it.
const uint8_t* cookieKey() {
    struct Key {
        uint8_t bytes[kKeySize];
        Key() { lkRandom::getInstance().getBytes(bytes, kKeySize); }
    };
    // A function-local static is initialised once, even when several threads arrive together, so
    // every cookie is sealed and checked with the same bytes.
    static const Key key;
    return key.bytes;
}

// Computes the HMAC-SHA1 of the 20 bytes that follow the digest (40 - 20). sealed must point at
// those bytes, not at the start of the cookie. Both serialize and deserialize come through here,
// so the two sides cannot cover different ranges.
void seal(const uint8_t* sealed, uint8_t digest[kDigestSize]) {
    lkHMacSHA1 mac(cookieKey(), kKeySize);
    mac.process(sealed, lkCookie::kSealedSize - kDigestSize);
    uint32_t length = kDigestSize;
    mac.getData(digest, length);
}

}  // namespace

lkCookie::lkCookie() : localTag(0), peerTag(0), localTieTag(0), peerTieTag(0) {}

lkCookie::lkCookie(uint32_t localTag, uint32_t peerTag, uint32_t localTieTag, uint32_t peerTieTag)
    : localTag(localTag), peerTag(peerTag), localTieTag(localTieTag), peerTieTag(peerTieTag) {}

lkCookie::~lkCookie() = default;

uint32_t lkCookie::getLocalTag() const { return localTag; }
uint32_t lkCookie::getPeerTag() const { return peerTag; }
uint32_t lkCookie::getLocalTieTag() const { return localTieTag; }
uint32_t lkCookie::getPeerTieTag() const { return peerTieTag; }

uint32_t lkCookie::serialize(uint8_t* buffer, uint32_t size) const {
    // A buffer too small for the whole cookie gets nothing: no digest is
    // computed over bytes that are not there.
    if (!buffer || size < kSealedSize) return kSealedSize;
    uint32_t off = kDigestSize;
    lkBytePacker::appendUInt32(buffer, size, off, off, 0);
    lkBytePacker::appendUInt32(buffer, size, off, off, localTag);
    lkBytePacker::appendUInt32(buffer, size, off, off, peerTag);
    lkBytePacker::appendUInt32(buffer, size, off, off, peerTieTag);
    lkBytePacker::appendUInt32(buffer, size, off, off, localTieTag);
    // Has to come after the five appends: the digest covers bytes 20 to 39, the reserved word
    // included, and is written into bytes 0 to 19, which it does not cover.
    seal(buffer + kDigestSize, buffer);
    return kSealedSize;
}

bool lkCookie::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
    // offset is compared with size first because the unsigned subtraction would wrap otherwise.
    // With size 48, an offset of 8 leaves exactly 40 bytes and passes, while 9 leaves 39 and
    // fails.
    if (!buffer || offset > size || size - offset < kSealedSize) return false;
    uint8_t digest[kDigestSize];
    seal(buffer + offset + kDigestSize, digest);
    if (!lkSameBytes(digest, buffer + offset, kDigestSize)) {
        lkLogMessage("cookie: digest does not verify");
        return false;
    }
    uint32_t off = offset + kDigestSize;
    uint32_t reserved = 0, local = 0, peer = 0, peerTie = 0, localTie = 0;
    // The 40-byte test above leaves room for all five words, so the results are not checked. The
    // order must match serialize, where the peer tie tag precedes the local one. The reserved word
    // is read only to step over it.
    lkBytePacker::removeUInt32(buffer, size, off, off, reserved);
    lkBytePacker::removeUInt32(buffer, size, off, off, local);
    lkBytePacker::removeUInt32(buffer, size, off, off, peer);
    lkBytePacker::removeUInt32(buffer, size, off, off, peerTie);
    lkBytePacker::removeUInt32(buffer, size, off, off, localTie);
    localTag = local;
    peerTag = peer;
    peerTieTag = peerTie;
    localTieTag = localTie;
    offset = off;
    return true;
}

lkInitChunk::lkInitChunk() : lkChunk(LK_CHUNK_INIT), initiateTag(0), flags(0) {}

lkInitChunk::lkInitChunk(uint32_t initiateTag) : lkChunk(LK_CHUNK_INIT), initiateTag(initiateTag), flags(0) {}

lkInitChunk::~lkInitChunk() = default;

uint32_t lkInitChunk::getInitiateTag() const { return initiateTag; }
uint8_t lkInitChunk::getFlags() const { return static_cast<uint8_t>(flags); }

uint32_t lkInitChunk::serialize(uint8_t* buffer, uint32_t size) const {
    uint32_t off = lkChunk::serialize(buffer, size);
    lkBytePacker::appendUInt8(buffer, size, off, off, static_cast<uint8_t>(flags));
    lkBytePacker::appendUInt16(buffer, size, off, off, 0);
    lkBytePacker::appendUInt32(buffer, size, off, off, initiateTag);
    return off;
}

bool lkInitChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
    // The whole record is 8 bytes: type 1, flags 1, reserved 2, tag 4.
    if (offset > size || size - offset < 8) return false;
    uint32_t off = offset;
    uint8_t readFlags = 0;
    uint16_t reserved = 0;
    uint32_t tag = 0;
    // Values go into locals first, so a failed read leaves flags, initiateTag and offset as they
    // were.
    if (!lkChunk::deserialize(buffer, size, off) ||
        !lkBytePacker::removeUInt8(buffer, size, off, off, readFlags) ||
        !lkBytePacker::removeUInt16(buffer, size, off, off, reserved) ||
        !lkBytePacker::removeUInt32(buffer, size, off, off, tag)) {
        return false;
    }
    flags = readFlags;
    initiateTag = tag;
    offset = off;
    return true;
}

lkInitAckChunk::lkInitAckChunk() : lkChunk(LK_CHUNK_INIT_ACK), initiateTag(0), flags(0), peerTag(0) {}

lkInitAckChunk::lkInitAckChunk(uint32_t initiateTag, const lkReference<lkCookie>& cookie, uint32_t peerTag)
    : lkChunk(LK_CHUNK_INIT_ACK), initiateTag(initiateTag), flags(0), cookie(cookie), peerTag(peerTag) {}

lkInitAckChunk::~lkInitAckChunk() = default;

uint32_t lkInitAckChunk::getInitiateTag() const { return initiateTag; }
uint32_t lkInitAckChunk::getPeerTag() const { return peerTag; }
uint8_t lkInitAckChunk::getFlags() const { return static_cast<uint8_t>(flags); }

bool lkInitAckChunk::getCookieData(lkReference<lkByteBuffer>& out) const {
    if (!cookieData) return false;
    out = cookieData;
    return true;
}

// With a cookie the record takes 48 bytes: type 1, flags 1, length 2, tag 4 and the sealed 40.
// peerTag is not written; it stays with the object for whoever addresses the packet.
uint32_t lkInitAckChunk::serialize(uint8_t* buffer, uint32_t size) const {
    if (!cookie) return 0;
    uint32_t off = lkChunk::serialize(buffer, size);
    lkBytePacker::appendUInt8(buffer, size, off, off, static_cast<uint8_t>(flags));
    // The length field precedes the tag but is known only once the cookie has been written, so its
    // two bytes are skipped here and filled in below. The size >= off tests keep size - off from
    // wrapping when the buffer is already used up.
    const uint32_t lengthAt = off;
    off += 2;
    lkBytePacker::appendUInt32(buffer, size, off, off, initiateTag);
    // Sealed in place, straight into the packet buffer.
    const uint32_t n = cookie->serialize(size >= off ? at(buffer, off) : nullptr, size >= off ? size - off : 0);
    uint32_t end = 0;
    // end takes the position after the length field, so off still marks where the cookie starts.
    lkBytePacker::appendUInt16(buffer, size, lengthAt, end, static_cast<uint16_t>(n));
    return off + n;
}

// flags and initiateTag are stored before the cookie length is tested, so they may change even
// when this returns false. cookieData and offset change only on success.
bool lkInitAckChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
    if (offset > size || size - offset < 5) return false;
    uint32_t off = offset;
    uint8_t readFlags = 0;
    uint16_t n = 0;
    uint32_t tag = 0;
    if (!lkChunk::deserialize(buffer, size, off) ||
        !lkBytePacker::removeUInt8(buffer, size, off, off, readFlags) ||
        !lkBytePacker::removeUInt16(buffer, size, off, off, n) ||
        !lkBytePacker::removeUInt32(buffer, size, off, off, tag)) {
        return false;
    }
    flags = readFlags;
    initiateTag = tag;
    // n comes from the peer and is tested before it sizes an allocation or a copy. With 40 bytes
    // left, 40 passes and 41 is refused.
    if (n > size - off) {
        lkLogMessage("init ack: cookie runs past the chunk area");
        return false;
    }
    // The bytes are copied, so they outlast the packet buffer. A length of 0 still stores an empty
    // buffer, and getCookieData then returns true.
    lkReference<lkByteBuffer> data(new lkByteBuffer(n));
    if (n != 0 && !data->writeBytes(buffer + off, n)) return false;
    cookieData = data;
    offset = off + n;
    return true;
}

lkCookieEchoChunk::lkCookieEchoChunk() : lkChunk(LK_CHUNK_COOKIE_ECHO), flags(0) {}

lkCookieEchoChunk::lkCookieEchoChunk(const lkReference<lkByteBuffer>& cookieData)
    : lkChunk(LK_CHUNK_COOKIE_ECHO), flags(0), cookieData(cookieData) {}

lkCookieEchoChunk::~lkCookieEchoChunk() = default;

bool lkCookieEchoChunk::getCookie(lkReference<lkCookie>& out) const {
    if (!cookie) return false;
    out = cookie;
    return true;
}

uint8_t lkCookieEchoChunk::getFlags() const { return static_cast<uint8_t>(flags); }

// Received bytes take precedence over a cookie object and are echoed unchanged; a cookie object is
// sealed afresh.
uint32_t lkCookieEchoChunk::serialize(uint8_t* buffer, uint32_t size) const {
    if (!cookieData && !cookie) return 0;
    uint32_t off = lkChunk::serialize(buffer, size);
    lkBytePacker::appendUInt8(buffer, size, off, off, static_cast<uint8_t>(flags));
    uint32_t n;
    if (cookieData) {
        // Cut to 16 bits before use, so the length field and the number of bytes copied always
        // agree.
        n = static_cast<uint16_t>(cookieData->getCapacity());
        lkBytePacker::appendUInt16(buffer, size, off, off, static_cast<uint16_t>(n));
        lkBytePacker::appendBuffer(buffer, size, off, off, cookieData->getData(), n);
    } else {
        const uint32_t lengthAt = off;
        off += 2;
        n = cookie->serialize(size >= off ? at(buffer, off) : nullptr, size >= off ? size - off : 0);
        uint32_t end = 0;
        lkBytePacker::appendUInt16(buffer, size, lengthAt, end, static_cast<uint16_t>(n));
    }
    // The 4 bytes are type, flags and the 16-bit length; a 40-byte cookie makes 44.
    return 4 + n;
}

bool lkCookieEchoChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
    uint32_t off = offset;
    uint8_t readFlags = 0;
    uint16_t n = 0;
    if (!lkChunk::deserialize(buffer, size, off) ||
        !lkBytePacker::removeUInt8(buffer, size, off, off, readFlags) ||
        !lkBytePacker::removeUInt16(buffer, size, off, off, n)) {
        flags = 0;
        return false;
    }
    flags = readFlags;
    const uint32_t cookieStart = off;
    lkReference<lkCookie> read(new lkCookie());
    // A verified cookie always consumes 40 bytes, so any other value of n is refused even when the
    // digest matches. The cookie member is replaced only after both tests, so getCookie never
    // returns an unverified one.
    if (!read->deserialize(buffer, size, off) || off - cookieStart != n) {
        lkLogMessage("cookie echo: cookie refused");
        return false;
    }
    cookie = read;
    offset = off;
    return true;
}
