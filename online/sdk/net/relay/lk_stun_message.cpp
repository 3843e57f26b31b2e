/*
 * Builds STUN and TURN messages and reads them back, with one slot for each supported attribute.
 * An init method clears the slots, draws a new transaction number and fills what the message
 * needs; serialize then writes the header and the present slots in a fixed order, and computes the
 * integrity tag last. parse clears the slots too, checks the header and lets parseAttributes fill
 * them until the datagram ends or a value cannot be read. Payload bytes live in the buffer given
 * to the constructor, which must outlive their use.
 */
#include "online/sdk/net/relay/lk_stun_message.h"

#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/net/relay/lk_relay_hash.h"

#include <cstring>

namespace {

constexpr uint8_t kFamilyIPv4 = 1;
// The upper half of the STUN magic cookie 0x2112A442, with which XOR addresses hide the port; the
// four address bytes use the whole cookie.
constexpr uint16_t kPortMask = 0x2112;
constexpr uint8_t kCookieBytes[4] = {0x21, 0x12, 0xA4, 0x42};
// Fills the room for the tag until serialize overwrites it. The tag covers only the bytes before
// its attribute, so this value does not affect it.
constexpr uint8_t kIntegrityPlaceholder = 0xFE;
// Reasons longer than this are refused (RFC 5389 allows 763 bytes).
constexpr uint32_t kMaxReason = 763;
// A well-formed code outside this list is stored as -1 by the parser.
constexpr int32_t kKnownErrorCodes[] = {300, 400, 401, 403, 420, 437, 438, 441, 442, 486, 500, 508};

// Attributes start on 4-byte boundaries: 5 becomes 8, while 0 and 8 stay as they are.
uint32_t Padded(uint32_t length) { return (length + 3u) & ~3u; }

const char* OrEmpty(const char* text) { return text ? text : ""; }

// Copies a text into a slot when it fits with room to spare; a longer one
// leaves the slot present and empty.
void SetText(lkStunSlot<lkStunText>& slot, const char* text) {
    slot.status = LK_STUN_PRESENT;
    std::memset(slot.value.text, 0, sizeof(slot.value.text));
    if (!text) return;
    const size_t length = std::strlen(text);
    // The longest text kept has kCapacity - 2 characters.
    if (length + 1 < lkStunText::kCapacity) std::memcpy(slot.value.text, text, length + 1);
}

bool IsIPv4(const lkAddr& address) { return address.getAddress().getFamily() == LK_AF_INET; }

bool WriteXorAddress(lkByteStream& stream, const lkAddr& address) {
    // A false here fails the whole serialize, so a peer address of another family cannot be sent.
    if (!IsIPv4(address)) return false;
    const uint8_t* bytes = address.getAddress().getStorage();
    uint8_t value[8] = {0, kFamilyIPv4, 0, 0};
    // Port 3478 is 0x0D96; XOR with 0x2112 gives 0x2C84, written as 2C 84.
    const uint16_t port = uint16_t(address.getPort() ^ kPortMask);
    value[2] = uint8_t(port >> 8);
    value[3] = uint8_t(port);
    for (int i = 0; i < 4; ++i) value[4 + i] = uint8_t(bytes[i] ^ kCookieBytes[i]);
    return stream.write(value, sizeof(value));
}

// A plain or XOR-encoded IPv4 address; other families fail.
bool ReadAddress(lkByteStream& stream, bool xored, lkAddr& out) {
    uint8_t reserved = 0;
    uint8_t family = 0;
    uint16_t port = 0;
    uint8_t bytes[4];
    if (!stream.readUInt8(reserved) || !stream.readUInt8(family) || family != kFamilyIPv4 ||
        !stream.readUInt16BE(port) || !stream.read(bytes, 4)) {
        return false;
    }
    // XOR with the same mask undoes itself: 0x2C84 becomes 3478 again.
    if (xored) {
        port = uint16_t(port ^ kPortMask);
        for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(bytes[i] ^ kCookieBytes[i]);
    }
    lkInetAddr address;
    address.setFamily(LK_AF_INET);
    std::memcpy(address.getStorage(), bytes, 4);
    // Written only after all reads have succeeded, so a failed call leaves the caller's address as
    // it was.
    out = lkAddr(address, port);
    return true;
}

// MESSAGE-INTEGRITY over bytes with the long-term key of the credentials.
bool ComputeTag(const uint8_t* bytes, uint32_t length, const char* userName, const char* realm, const char* password,
                uint8_t* tag) {
    uint8_t key[16];
    const bool done = lkStunMessage::computeLongTermKey(userName, realm, password, key) &&
                      hmacSha1Key16(bytes, length, key, tag);
    // The key is wiped whether or not the tag could be computed.
    std::memset(key, 0, sizeof(key));
    return done;
}

// The tag a sender computed before adding attributes after it (RFC 5389
// section 15.4): over the bytes before the attribute, with the length field
// set to end at the attribute. A FINGERPRINT after the tag, which servers
// add, changes the received length field, so the bytes as received would
// not verify.
bool ComputeReceivedTag(const uint8_t* message, uint32_t attributeStart, const char* userName, const char* realm,
                        const char* password, uint8_t* tag) {
    uint8_t key[16];
    if (!lkStunMessage::computeLongTermKey(userName, realm, password, key)) return false;
    // The length field counts what follows the 20-byte header. With the attribute at offset 100
    // the result is 100 + 4 + 20 - 20 = 104; an 8-byte FINGERPRINT behind it would make the
    // received field 112.
    const uint32_t coveredLength = attributeStart + 4 + lkStunIntegrity::kTagSize - lkStunMessage::kHeaderSize;
    const uint8_t lengthField[2] = {uint8_t(coveredLength >> 8), uint8_t(coveredLength)};
    lkMessageRelayHmac hmac(key, sizeof(key));
    std::memset(key, 0, sizeof(key));
    uint32_t tagLength = lkStunIntegrity::kTagSize;
    // The message goes in as three pieces: the type, the replaced length, and the rest from byte 4
    // up to the attribute. The header comes before any attribute, so attributeStart - 4 cannot
    // wrap.
    return hmac.process(message, 2) && hmac.process(lengthField, 2) &&
           hmac.process(message + 4, attributeStart - 4) && hmac.getData(tag, tagLength) &&
           tagLength == lkStunIntegrity::kTagSize;
}

bool IsKnownErrorCode(int32_t code) {
    for (int32_t known : kKnownErrorCodes) {
        if (known == code) return true;
    }
    return false;
}

// Marks a slot unreadable and fails the parse.
template <class T>
bool Unreadable(lkStunSlot<T>& slot) {
    slot.status = LK_STUN_UNREADABLE;
    return false;
}

}  // namespace

lkStunMessage::lkStunMessage(uint8_t* dataBuffer, uint32_t dataCapacity) {
    m_data.value.buffer = dataBuffer;
    // Without a buffer the capacity is 0: setData then keeps no bytes, and parsing any DATA
    // attribute fails.
    m_data.value.capacity = dataBuffer ? dataCapacity : 0;
    clearAttributes();
}

lkStunMessage::~lkStunMessage() { clearAttributes(); }

// Class, method and transaction number are not touched; setHeader replaces them.
void lkStunMessage::clearAttributes() {
    m_integrityState = LK_STUN_INTEGRITY_NOT_CHECKED;
    m_userName = {};
    m_xorMappedAddress = {};
    m_errorCode = {};
    // The same value the parser gives to codes it does not know.
    m_errorCode.value = -1;
    m_realm = {};
    m_nonce = {};
    m_unknownAttributes = {};
    m_lifetime = {};
    m_xorPeerAddress = {};
    // This slot is reset by field, because assigning an empty one would lose the caller's buffer
    // and its capacity.
    m_data.status = LK_STUN_ABSENT;
    m_data.value.length = 0;
    m_xorRelayedAddress = {};
    m_requestedTransport = {};
    m_dontFragment = {};
    m_channelNumber = {};
    m_integrity.status = LK_STUN_ABSENT;
    std::memset(m_integrity.value.tag, 0, sizeof(m_integrity.value.tag));
    m_integrity.value.userName = lkString();
    m_integrity.value.password = lkString();
    m_integrity.value.realm = lkString();
}

void lkStunMessage::setHeader(uint32_t messageClass, uint32_t method, uint64_t transaction) {
    m_class = messageClass;
    m_method = method;
    m_transaction = transaction;
}

// Has to run before any setter, since it clears the slots. Each call draws a new transaction
// number; to repeat a request under the same one, send the serialized bytes again.
void lkStunMessage::initRequest(uint32_t messageClass, uint32_t method) {
    clearAttributes();
    setHeader(messageClass, method, lkRandom::getInstance().nextUInt64());
}

void lkStunMessage::initAllocate(uint32_t lifetime) {
    initRequest(LK_STUN_REQUEST, LK_STUN_ALLOCATE);
    setRequestedTransport();
    setDontFragment();
    // With 0 the attribute is left out and the server picks its default lifetime. initRefresh
    // differs: it writes the 0.
    if (lifetime != 0) setLifetime(lifetime);
}

// The realm and nonce are those the server gave when it refused an allocate without credentials.
void lkStunMessage::initAuthenticatedAllocate(const char* realm, const char* nonce, const char* userName,
                                              const char* password, uint32_t lifetime) {
    initAllocate(lifetime);
    setUserName(userName);
    setRealm(realm);
    setNonce(nonce);
    setIntegrity(userName, password, realm);
}

void lkStunMessage::initRefresh(const char* userName, const char* password, const char* realm, const char* nonce,
                                uint32_t lifetime) {
    initRequest(LK_STUN_REQUEST, LK_STUN_REFRESH);
    // A lifetime of 0 asks the server to delete the allocation.
    setLifetime(lifetime);
    setUserName(userName);
    setRealm(realm);
    setNonce(nonce);
    setIntegrity(userName, password, realm);
}

void lkStunMessage::initCreatePermission(const lkInetAddr& peer, const char* userName, const char* password,
                                         const char* realm, const char* nonce) {
    initRequest(LK_STUN_REQUEST, LK_STUN_CREATE_PERMISSION);
    // A TURN permission applies to an IP address whatever the port, so port 0 is enough.
    setXorPeerAddress(lkAddr(peer, 0));
    setUserName(userName);
    setRealm(realm);
    setNonce(nonce);
    setIntegrity(userName, password, realm);
}

void lkStunMessage::initSendIndication(const uint8_t* bytes, uint32_t length, const lkAddr& peer) {
    // An indication gets no answer, and this one carries no credentials, so the integrity slot
    // stays absent.
    initRequest(LK_STUN_INDICATION, LK_STUN_SEND);
    setXorPeerAddress(peer);
    setData(bytes, length);
    setDontFragment();
}

void lkStunMessage::setUserName(const char* text) { SetText(m_userName, text); }
void lkStunMessage::setRealm(const char* text) { SetText(m_realm, text); }
void lkStunMessage::setNonce(const char* text) { SetText(m_nonce, text); }

void lkStunMessage::setErrorCode(int32_t code) {
    m_errorCode.status = LK_STUN_PRESENT;
    m_errorCode.value = code;
}

// Only the presence is recorded; the attribute is written with an empty value.
void lkStunMessage::setUnknownAttributes() { m_unknownAttributes.status = LK_STUN_PRESENT; }

void lkStunMessage::setLifetime(uint32_t seconds) {
    m_lifetime.status = LK_STUN_PRESENT;
    m_lifetime.value = seconds;
}

void lkStunMessage::setXorPeerAddress(const lkAddr& peer) {
    m_xorPeerAddress.status = LK_STUN_PRESENT;
    m_xorPeerAddress.value = peer;
}

// Copies into the constructor's buffer. When the bytes do not fit, or are null with a length above
// 0, the slot is present with length 0, so a caller must check the size beforehand.
void lkStunMessage::setData(const uint8_t* bytes, uint32_t length) {
    m_data.status = LK_STUN_PRESENT;
    m_data.value.length = 0;
    if (m_data.value.buffer && m_data.value.capacity >= length && (bytes || length == 0)) {
        if (length != 0) std::memcpy(m_data.value.buffer, bytes, length);
        m_data.value.length = length;
    }
}

void lkStunMessage::setRequestedTransport() { m_requestedTransport.status = LK_STUN_PRESENT; }
void lkStunMessage::setDontFragment() { m_dontFragment.status = LK_STUN_PRESENT; }

void lkStunMessage::setChannelNumber(uint16_t channel) {
    m_channelNumber.status = LK_STUN_PRESENT;
    m_channelNumber.value = channel;
}

// Keeps the credentials; the tag itself can be computed only in serialize, when the bytes exist.
void lkStunMessage::setIntegrity(const char* userName, const char* password, const char* realm) {
    m_integrity.status = LK_STUN_PRESENT;
    m_integrity.value.userName = lkString(OrEmpty(userName));
    m_integrity.value.password = lkString(OrEmpty(password));
    m_integrity.value.realm = lkString(OrEmpty(realm));
}

uint16_t lkStunMessage::encodeType(uint32_t messageClass, uint32_t method) {
    // The two class bits sit at positions 4 and 8, between the method bits: bits 0 to 3 of the
    // method stay, 4 to 6 move up by one and 7 to 11 by two. Method 3 with class 3 gives 0x0003 +
    // 0x0010 + 0x0100 = 0x0113.
    return uint16_t((method & 0x000F) | ((method & 0x0070) << 1) | ((method & 0x0F80) << 2) |
                    ((messageClass & 1) << 4) | ((messageClass & 2) << 7));
}

bool lkStunMessage::decodeType(uint16_t type, uint32_t& messageClass, uint32_t& method) {
    // The two top bits of a STUN message are zero, which sets it apart from TURN channel data on
    // the same socket.
    if (type & 0xC000) return false;
    // The reverse of encodeType: 0x0113 gives method 3, and class bits 1 and 2, which make 3.
    method = (type & 0x000F) | ((type & 0x00E0) >> 1) | ((type & 0x3E00) >> 2);
    messageClass = ((type >> 4) & 1) | ((type >> 7) & 2);
    return true;
}

// The long-term key is the MD5 of user name, realm and password joined with colons. Client and
// server must use the same three texts, or their tags will differ; null counts as an empty text.
bool lkStunMessage::computeLongTermKey(const char* userName, const char* realm, const char* password,
                                       uint8_t key[16]) {
    userName = OrEmpty(userName);
    realm = OrEmpty(realm);
    password = OrEmpty(password);
    lkMD5Digest md5;
    return md5.process(userName, uint32_t(std::strlen(userName))) && md5.process(":", 1) &&
           md5.process(realm, uint32_t(std::strlen(realm))) && md5.process(":", 1) &&
           md5.process(password, uint32_t(std::strlen(password))) && md5.finish(key);
}

// --- serialize ---

namespace {

// Type, a length placeholder, the value the writer puts, the real length,
// then the padding.
template <class Writer>
bool WriteAttribute(lkByteStream& stream, uint16_t type, Writer&& writeValue) {
    if (!stream.writeUInt16BE(type)) return false;
    const uint32_t lengthOffset = stream.getPosition();
    if (!stream.writeUInt16BE(0)) return false;
    const uint32_t start = stream.getPosition();
    if (!writeValue()) return false;
    // The length field leaves the padding out: a 5-byte value has length 5 and is followed by
    // three zero bytes. The reader has to round it up again to find the next attribute.
    const uint32_t length = stream.getPosition() - start;
    if (length > 0xFFFF || !stream.overwriteUInt16BE(lengthOffset, uint16_t(length))) return false;
    static const uint8_t kZeros[3] = {};
    return stream.write(kZeros, Padded(length) - length);
}

bool WriteText(lkByteStream& stream, uint16_t type, const lkStunText& text) {
    return WriteAttribute(stream, type, [&] { return stream.writeText(text.text, lkStunText::kCapacity - 1); });
}

}  // namespace

// MESSAGE-INTEGRITY must stay last, because its tag covers everything written before it. A new
// attribute has to go above that block.
bool lkStunMessage::writeAttributes(lkByteStream& stream, uint32_t& integrityOffset) {
    auto nothing = [] { return true; };
    if (m_errorCode.isPresent() &&
        !WriteAttribute(stream, LK_STUN_ATTR_ERROR_CODE, [&] {
            const int32_t code = m_errorCode.value;
            // The code is split into hundreds and rest, so 437 ends up as the bytes 0, 0, 4, 37.
            const uint32_t hundreds = uint32_t(code / 100);
            // The terminating zero is written too, which makes the value 7 bytes long and adds one
            // byte of padding.
            static const char kReason[] = "xx";
            return stream.writeUInt8(uint8_t(hundreds >> 16)) && stream.writeUInt8(uint8_t(hundreds >> 8)) &&
                   stream.writeUInt8(uint8_t(hundreds)) && stream.writeUInt8(uint8_t(code % 100)) &&
                   stream.write(kReason, sizeof(kReason));
        })) {
        return false;
    }
    if (m_realm.isPresent() && !WriteText(stream, LK_STUN_ATTR_REALM, m_realm.value)) return false;
    if (m_userName.isPresent() && !WriteText(stream, LK_STUN_ATTR_USERNAME, m_userName.value)) return false;
    if (m_nonce.isPresent() && !WriteText(stream, LK_STUN_ATTR_NONCE, m_nonce.value)) return false;
    if (m_unknownAttributes.isPresent() && !WriteAttribute(stream, LK_STUN_ATTR_UNKNOWN_ATTRIBUTES, nothing)) {
        return false;
    }
    if (m_lifetime.isPresent() &&
        !WriteAttribute(stream, LK_STUN_ATTR_LIFETIME, [&] { return stream.writeUInt32BE(m_lifetime.value); })) {
        return false;
    }
    if (m_xorPeerAddress.isPresent() && !WriteAttribute(stream, LK_STUN_ATTR_XOR_PEER_ADDRESS, [&] {
            return WriteXorAddress(stream, m_xorPeerAddress.value);
        })) {
        return false;
    }
    if (m_data.isPresent() && !WriteAttribute(stream, LK_STUN_ATTR_DATA, [&] {
            return stream.write(m_data.value.buffer, m_data.value.length);
        })) {
        return false;
    }
    if (m_requestedTransport.isPresent() && !WriteAttribute(stream, LK_STUN_ATTR_REQUESTED_TRANSPORT, [&] {
            // The protocol number is followed by three reserved bytes that stay zero.
            static const uint8_t kTransport[4] = {kUdpProtocol, 0, 0, 0};
            return stream.write(kTransport, sizeof(kTransport));
        })) {
        return false;
    }
    if (m_dontFragment.isPresent() && !WriteAttribute(stream, LK_STUN_ATTR_DONT_FRAGMENT, nothing)) return false;
    if (m_channelNumber.isPresent() && !WriteAttribute(stream, LK_STUN_ATTR_CHANNEL_NUMBER, [&] {
            // The second half of the value is reserved and zero.
            return stream.writeUInt16BE(m_channelNumber.value) && stream.writeUInt16BE(0);
        })) {
        return false;
    }
    if (m_integrity.isPresent()) {
        // Marks the start of the attribute's header: the tag covers the bytes up to here and is
        // itself stored four bytes further on.
        integrityOffset = stream.getPosition();
        if (!WriteAttribute(stream, LK_STUN_ATTR_MESSAGE_INTEGRITY, [&] {
                uint8_t placeholder[lkStunIntegrity::kTagSize];
                std::memset(placeholder, kIntegrityPlaceholder, sizeof(placeholder));
                return stream.write(placeholder, sizeof(placeholder));
            })) {
            return false;
        }
    }
    return true;
}

int32_t lkStunMessage::serialize(uint8_t* buffer, uint32_t size) {
    if (!buffer) return -1;
    // The key is made from the realm, and the server needs to see the same realm in the message.
    if (m_integrity.isPresent() && !m_realm.isPresent()) return -1;
    lkByteStream stream(static_cast<void*>(buffer), size);
    uint8_t trailer[4];
    // The transaction id has 12 bytes on the wire but m_transaction only 8, so the low four are
    // repeated in reverse order. A number ending in 11 22 33 44 is followed by 44 33 22 11, which
    // parse skips.
    for (int i = 0; i < 4; ++i) trailer[i] = uint8_t(m_transaction >> (8 * i));
    if (!stream.writeUInt16BE(encodeType(m_class, m_method)) || !stream.writeUInt16BE(0) ||
        !stream.writeUInt32BE(kMagicCookie) || !stream.writeUInt64BE(m_transaction) ||
        !stream.write(trailer, sizeof(trailer))) {
        return -1;
    }
    uint32_t integrityOffset = 0;
    if (!writeAttributes(stream, integrityOffset)) return -1;
    const uint32_t total = stream.getPosition();
    if (total < kHeaderSize || total - kHeaderSize > 0xFFFF) return -1;
    // The real length has to be in place before the tag is computed, because the tag covers the
    // header. It already counts the integrity attribute, as ComputeReceivedTag expects on the
    // other side.
    if (!stream.overwriteUInt16BE(2, uint16_t(total - kHeaderSize))) return -1;
    if (m_integrity.isPresent()) {
        uint8_t tag[lkStunIntegrity::kTagSize];
        if (!ComputeTag(buffer, integrityOffset, m_integrity.value.userName.getBuffer(),
                        m_integrity.value.realm.getBuffer(), m_integrity.value.password.getBuffer(), tag) ||
            !stream.overwrite(integrityOffset + 4, tag, sizeof(tag))) {
            return -1;
        }
        std::memcpy(m_integrity.value.tag, tag, sizeof(tag));
    }
    return int32_t(total);
}

// --- parse ---

bool lkStunMessage::parse(const uint8_t* datagram, uint32_t length, const char* userName, const char* password,
                          const char* realm) {
    // A datagram that fails here leaves the earlier contents untouched. Any later failure leaves
    // cleared or partly filled slots, so they must not be used as a message.
    if (!datagram || length < kHeaderSize) return false;
    clearAttributes();
    lkByteStream stream(static_cast<const void*>(datagram), length);
    uint16_t type = 0;
    uint16_t bodyLength = 0;
    uint32_t cookie = 0;
    uint64_t transaction = 0;
    if (!stream.readUInt16BE(type) || !stream.readUInt16BE(bodyLength) || !stream.readUInt32BE(cookie) ||
        !stream.readUInt64BE(transaction) || !stream.skip(4)) {
        return false;
    }
    uint32_t messageClass = 0;
    uint32_t method = 0;
    if (!decodeType(type, messageClass, method)) return false;
    // Requests are refused: a client receives answers to the four methods it can ask for, and
    // indications.
    const bool response = (messageClass == LK_STUN_SUCCESS_RESPONSE || messageClass == LK_STUN_ERROR_RESPONSE) &&
                          (method == LK_STUN_ALLOCATE || method == LK_STUN_REFRESH ||
                           method == LK_STUN_CREATE_PERMISSION || method == LK_STUN_CHANNEL_BIND);
    const bool indication = messageClass == LK_STUN_INDICATION && (method == LK_STUN_SEND || method == LK_STUN_DATA);
    if (!response && !indication) return false;
    // The subtraction cannot wrap, since the length was checked above to be at least the header
    // size. Bytes after the stated body do not fail this check.
    if (bodyLength % 4 != 0 || cookie != kMagicCookie || length - kHeaderSize < bodyLength) return false;
    setHeader(messageClass, method, transaction);
    return parseAttributes(stream, datagram, userName, password, realm);
}

bool lkStunMessage::parseAttributes(lkByteStream& stream, const uint8_t* message, const char* userName,
                                    const char* password, const char* realm) {
    // Each pass consumes at least the four header bytes, so the loop ends for any input.
    while (stream.getRemaining() >= 4) {
        const uint32_t attributeStart = stream.getPosition();
        uint16_t type = 0;
        uint16_t length = 0;
        if (!stream.readUInt16BE(type) || !stream.readUInt16BE(length)) return false;
        const uint32_t padded = Padded(length);
        // A value that runs past the datagram is not read; the walk goes on
        // from the byte after its header.
        if (stream.getRemaining() < padded) continue;
        // The value gets its own stream without the padding, so a reader cannot run into the next
        // attribute. The main stream moves on first, and a case may stop reading anywhere.
        lkByteStream value(static_cast<const void*>(stream.getCursor()), length);
        stream.skip(padded);
        // The tag does not cover what follows it, so attributes after a verified one, FINGERPRINT
        // included, are passed over.
        if (m_integrityState == LK_STUN_INTEGRITY_VERIFIED) continue;

        switch (type) {
        case LK_STUN_ATTR_MESSAGE_INTEGRITY: {
            if (m_integrity.isPresent()) break;
            uint8_t received[lkStunIntegrity::kTagSize];
            uint8_t expected[lkStunIntegrity::kTagSize];
            // A value that is too short, a tag that cannot be computed and a tag that differs all
            // end the parse in the same way. The credentials must be those the sender used.
            if (!value.read(received, sizeof(received)) ||
                !ComputeReceivedTag(message, attributeStart, userName, realm, password, expected) ||
                !lkSameBytes(received, expected, sizeof(expected))) {
                m_integrityState = LK_STUN_INTEGRITY_FAILED;
                return Unreadable(m_integrity);
            }
            m_integrityState = LK_STUN_INTEGRITY_VERIFIED;
            m_integrity.status = LK_STUN_PRESENT;
            std::memcpy(m_integrity.value.tag, received, sizeof(received));
            m_integrity.value.userName = lkString(OrEmpty(userName));
            m_integrity.value.password = lkString(OrEmpty(password));
            m_integrity.value.realm = lkString(OrEmpty(realm));
            break;
        }
        case LK_STUN_ATTR_ERROR_CODE: {
            // The first of several equal attributes counts; most slots below follow the same rule.
            if (m_errorCode.isPresent()) break;
            uint8_t bytes[4];
            if (!value.read(bytes, sizeof(bytes))) return Unreadable(m_errorCode);
            // Undoes the split made in writeAttributes: the bytes 4 and 37 give 437. Classes 3 to
            // 6 are accepted, and the second part must be below 100.
            const uint32_t codeClass = bytes[2] & 0x07;
            const uint32_t number = bytes[3];
            uint32_t reason = 0;
            value.countText(reason);
            if (codeClass < 3 || codeClass == 7 || number >= 100 || reason >= kMaxReason) {
                return Unreadable(m_errorCode);
            }
            const int32_t code = int32_t(codeClass * 100 + number);
            m_errorCode.status = LK_STUN_PRESENT;
            // Bytes 4 and 99 are well formed but 499 is not listed, so the slot is present with -1
            // and the parse goes on.
            m_errorCode.value = IsKnownErrorCode(code) ? code : -1;
            break;
        }
        case LK_STUN_ATTR_UNKNOWN_ATTRIBUTES:
            // The list of types inside the value is not read.
            m_unknownAttributes.status = LK_STUN_PRESENT;
            break;
        case LK_STUN_ATTR_LIFETIME:
            if (m_lifetime.isPresent()) break;
            if (!value.readUInt32BE(m_lifetime.value)) return Unreadable(m_lifetime);
            m_lifetime.status = LK_STUN_PRESENT;
            break;
        case LK_STUN_ATTR_XOR_PEER_ADDRESS:
        case LK_STUN_ATTR_XOR_RELAYED_ADDRESS:
        case LK_STUN_ATTR_XOR_MAPPED_ADDRESS: {
            // The three attributes share one encoding and differ only in the slot they fill.
            lkStunSlot<lkAddr>& slot = type == LK_STUN_ATTR_XOR_PEER_ADDRESS      ? m_xorPeerAddress
                                       : type == LK_STUN_ATTR_XOR_RELAYED_ADDRESS ? m_xorRelayedAddress
                                                                                  : m_xorMappedAddress;
            if (slot.isPresent()) break;
            // An address that is not IPv4 fails the whole message, not just this slot.
            if (!ReadAddress(value, true, slot.value)) return Unreadable(slot);
            slot.status = LK_STUN_PRESENT;
            break;
        }
        case LK_STUN_ATTR_DATA:
            if (m_data.isPresent()) break;
            // Empty payloads are refused, and so is one that fills the buffer completely: 1500
            // bytes of capacity take at most 1499. The buffer must be one byte larger than the
            // largest payload expected.
            if (length == 0 || length >= m_data.value.capacity || !value.read(m_data.value.buffer, length)) {
                return Unreadable(m_data);
            }
            m_data.value.length = length;
            m_data.status = LK_STUN_PRESENT;
            break;
        case LK_STUN_ATTR_REALM:
        case LK_STUN_ATTR_NONCE: {
            lkStunSlot<lkStunText>& slot = type == LK_STUN_ATTR_REALM ? m_realm : m_nonce;
            if (slot.isPresent()) break;
            if (!value.readText(slot.value.text, lkStunText::kCapacity)) return Unreadable(slot);
            slot.status = LK_STUN_PRESENT;
            break;
        }
        case LK_STUN_ATTR_REQUESTED_TRANSPORT: {
            if (m_requestedTransport.isPresent()) break;
            uint8_t protocol = 0;
            // Anything but UDP fails the parse, matching the one value that writeAttributes puts.
            if (!value.readUInt8(protocol) || protocol != kUdpProtocol) return Unreadable(m_requestedTransport);
            m_requestedTransport.status = LK_STUN_PRESENT;
            break;
        }
        case LK_STUN_ATTR_SOFTWARE: {
            char software[lkStunText::kCapacity];
            // The text is read just to check its form and then dropped; a malformed one still
            // fails the parse.
            if (!value.readText(software, sizeof(software))) return false;
            break;
        }
        case LK_STUN_ATTR_ALTERNATE_SERVER: {
            lkAddr ignored;
            // This address is sent plain, without the XOR.
            if (!ReadAddress(value, false, ignored)) return false;
            break;
        }
        case LK_STUN_ATTR_FINGERPRINT: {
            uint32_t ignored = 0;
            if (!value.readUInt32BE(ignored)) return false;
            break;
        }
        // Other types, USERNAME among them, are passed over without failing the parse.
        default:
            break;
        }
    }
    // True means that the message was well formed, not that it was authenticated: without a
    // MESSAGE-INTEGRITY attribute m_integrityState is still LK_STUN_INTEGRITY_NOT_CHECKED, and a
    // caller that needs proof must look at it.
    return true;
}
