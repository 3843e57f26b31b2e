/*
 * Converts relay identifiers to tagged byte fields and back through lkByteStream. serialize and
 * deserialize walk the same fields in the same order and end with a Fletcher-16 over all the bytes
 * before it, so a change to one side needs the same change on the other. lkParseRelayCredentials
 * reuses the name and address readers for a blob that carries no checksum. The parsers fill locals
 * and copy them to the outputs after the last check, so rejected input leaves the caller's values
 * as they were.
 */
#include "online/sdk/net/relay/lk_relay_ids.h"

#include "online/sdk/foundation/lk_random.h"

#include <cstring>

namespace {

constexpr uint8_t kServerNameOpen = 0x02;
constexpr uint8_t kServerNameClose = 0xF2;
constexpr uint8_t kCredentialSeparator = 0xF4;
constexpr uint8_t kCredentialsEnd = 0xF3;

// The byte is consumed even when it does not match, so this cannot be used to probe for an
// optional field and then try another tag.
bool ReadTag(lkByteStream& stream, uint8_t expected) {
    uint8_t tag = 0;
    return stream.readUInt8(tag) && tag == expected;
}

// Four network-order bytes and a big-endian port.
bool ReadIPv4AndPort(lkByteStream& stream, lkAddr& out) {
    uint8_t bytes[4];
    uint16_t port = 0;
    if (!stream.read(bytes, 4) || !stream.readUInt16BE(port)) return false;
    lkInetAddr address;
    address.setFamily(LK_AF_INET);
    std::memcpy(address.getStorage(), bytes, 4);
    out = lkAddr(address, port);
    return true;
}

// Takes the first 4 storage bytes whatever the family is. serialize calls isValid first, which
// admits only LK_AF_INET.
bool WriteIPv4AndPort(lkByteStream& stream, const lkAddr& address) {
    return stream.write(address.getAddress().getStorage(), 4) && stream.writeUInt16BE(address.getPort());
}

// A zero-terminated text of at most max characters; a longer one, or one
// that the data ends inside, fails.
bool ReadBoundedText(lkByteStream& stream, char* out, uint32_t max) {
    uint32_t length = 0;
    stream.countText(length);
    // A length equal to the remaining bytes means that the zero is absent. With 5 bytes left,
    // "abcde" fails, while "abcd" and its zero give length 4 and a read of 5. out therefore needs
    // max + 1 bytes.
    if (length > max || length == stream.getRemaining()) return false;
    return stream.read(out, length + 1);
}

}  // namespace

// --- tagged bytes ---

void lkRelayTagged::generate(uint8_t* bytes, uint32_t size, uint8_t validTag) {
    lkRandom::getInstance().getBytes(bytes, size);
    // Has to come after the random fill, which covers this byte too. An 8-byte session id thus
    // keeps 7 random bytes and a 16-byte key keeps 15; size must be at least 1.
    bytes[0] = validTag;
}

bool lkRelayTagged::writeField(lkByteStream& stream, uint8_t fieldTag, const uint8_t* bytes, uint32_t size) {
    return stream.writeUInt8(fieldTag) && stream.write(bytes, size);
}

bool lkRelayTagged::readField(lkByteStream& stream, uint8_t fieldTag, uint8_t* bytes, uint32_t size,
                              uint8_t validTag) {
    // Holds the largest field in use, the 16-byte session key. A larger size is refused before the
    // stream is touched; any later failure leaves the stream advanced but the caller's bytes
    // unchanged.
    uint8_t read[16];
    if (size > sizeof(read) || !ReadTag(stream, fieldTag) || !stream.read(read, size) ||
        (validTag != 0 && read[0] != validTag)) {
        return false;
    }
    std::memcpy(bytes, read, size);
    return true;
}

// --- lkMessageRelaySessionId ---

const char* lkMessageRelaySessionId::toString() const {
    // The longest text takes 21 bytes: 4 for the prefix, 16 digits and the zero.
    static char text[32];
    if (!isValid()) {
        std::memcpy(text, "SID:INVALID", sizeof("SID:INVALID"));
        return text;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::memcpy(text, "SID:", 4);
    char* out = text + 4;
    // A valid id starts with the byte 0xE2, which appears as "2e", so its text begins "SID:2e".
    for (uint32_t i = 0; i < kSize; ++i) {
        // Low nibble first: the form peers' diagnostics have always shown.
        *out++ = kDigits[m_bytes[i] & 0x0F];
        *out++ = kDigits[m_bytes[i] >> 4];
    }
    *out = 0;
    return text;
}

// --- fields ---

bool lkWriteRelayServerName(lkByteStream& stream, const lkMessageRelayServerId& server) {
    if (!server.isValid()) return false;
    const char* name = server.getName();
    const uint32_t length = uint32_t(std::strlen(name));
    // Readers refuse a longer name, so none is written.
    if (length > kRelayServerNameMax) return false;
    // length + 1 takes in the name's zero. The name "r1" becomes the five bytes 02 72 31 00 F2.
    return stream.writeUInt8(kServerNameOpen) && stream.write(name, length + 1) && stream.writeUInt8(kServerNameClose);
}

bool lkReadRelayServerName(lkByteStream& stream, char* out) {
    char name[kRelayServerNameMax + 1];
    if (!out || !ReadTag(stream, kServerNameOpen) || !ReadBoundedText(stream, name, kRelayServerNameMax) ||
        !ReadTag(stream, kServerNameClose)) {
        return false;
    }
    // Copies the whole 64-byte array however short the name is; only the text up to its zero has
    // meaning.
    std::memcpy(out, name, sizeof(name));
    return true;
}

uint16_t lkRelayFletcher16(const uint8_t* bytes, uint32_t length) {
    uint32_t sum1 = 0;
    uint32_t sum2 = 0;
    for (uint32_t i = 0; i < length; ++i) {
        // Both sums stay below 255, so each fits one byte of the result. sum2 adds up the running
        // sum1, which makes the order of bytes count: 01 02 gives 0x0403, while 02 01 gives
        // 0x0503. No bytes give 0.
        sum1 = (sum1 + bytes[i]) % 255;
        sum2 = (sum2 + sum1) % 255;
    }
    return uint16_t(sum2 << 8 | sum1);
}

// --- lkMessageRelayAddress ---

lkMessageRelayAddress::lkMessageRelayAddress() : m_transport(lkInetAddr::any(), 0) {}

lkMessageRelayAddress::lkMessageRelayAddress(const lkMessageRelayServerId& server, const lkAddr& transport,
                                             const lkMessageRelaySessionId& sessionId,
                                             const lkMessageRelaySessionKey& sessionKey)
    : m_serverId(server), m_transport(transport), m_sessionId(sessionId), m_sessionKey(sessionKey) {}

bool lkMessageRelayAddress::isValid() const {
    const lkInetAddr& address = m_transport.getAddress();
    // The family is settled before the comparison below reads the storage as a 4-byte IPv4
    // address.
    if (!m_serverId.isValid() || address.getFamily() != LK_AF_INET || m_transport.getPort() == 0) return false;
    static const uint8_t kZero[4] = {};
    return std::memcmp(address.getStorage(), kZero, 4) != 0 && m_sessionId.isValid();
}

int32_t lkMessageRelayAddress::serialize(const lkMessageRelayAddress& address, uint8_t* buffer, uint32_t size) {
    if (!address.isValid() || !buffer) return -1;
    lkByteStream stream(static_cast<void*>(buffer), size);
    // Sizes in order: format 1, name field 3 plus the name, address and port 6, session id 9, key
    // 17, then the checksum's 2. The name "r1" makes 40 bytes in all.
    if (!stream.writeUInt8(kFormat) || !lkWriteRelayServerName(stream, address.m_serverId) ||
        !WriteIPv4AndPort(stream, address.m_transport) || !address.m_sessionId.writeField(stream) ||
        !address.m_sessionKey.writeField(stream)) {
        return -1;
    }
    // Taken before the checksum is written, while the position still equals the number of bytes to
    // cover: 38 of the 40 for the name "r1".
    const uint16_t checksum = lkRelayFletcher16(buffer, stream.getPosition());
    if (!stream.writeUInt16BE(checksum)) return -1;
    return int32_t(stream.getPosition());
}

bool lkMessageRelayAddress::deserialize(const void* bytes, uint32_t length, lkString& serverName, lkAddr& transport,
                                        lkMessageRelaySessionId& sessionId, lkMessageRelaySessionKey& sessionKey) {
    if (!bytes) return false;
    lkByteStream stream(bytes, length);
    char name[kRelayServerNameMax + 1];
    lkAddr address;
    lkMessageRelaySessionId id;
    lkMessageRelaySessionKey key;
    if (!ReadTag(stream, kFormat) || !lkReadRelayServerName(stream, name) || !ReadIPv4AndPort(stream, address) ||
        !id.readField(stream) || !key.readField(stream)) {
        return false;
    }
    // Must be computed before the next read, which moves the position past the two checksum bytes;
    // those are not part of the sum.
    const uint16_t expected = lkRelayFletcher16(static_cast<const uint8_t*>(bytes), stream.getPosition());
    uint16_t checksum = 0;
    if (!stream.readUInt16BE(checksum) || checksum != expected) return false;
    serverName = lkString(name);
    transport = address;
    sessionId = id;
    sessionKey = key;
    return true;
}

// --- relay credentials blob ---

bool lkParseRelayCredentials(const void* blob, uint32_t length, lkString& serverName, lkAddr& serverAddress,
                             lkString& userName, lkString& password) {
    if (!blob) return false;
    lkByteStream stream(blob, length);
    char name[kRelayServerNameMax + 1];
    char user[kRelayCredentialTextMax + 1];
    char secret[kRelayCredentialTextMax + 1];
    lkAddr address;
    // The chain runs left to right in wire order, each reader starting where the previous one
    // stopped, and ends at the first failure. The zero byte ends a text, so a 0xF4 inside the user
    // name or password is kept as a character. Empty texts pass, which makes the shortest accepted
    // blob 15 bytes, and bytes after the end tag are not looked at.
    const bool parsed = ReadTag(stream, kRelayCredentialsFormat) && lkReadRelayServerName(stream, name) &&
                        ReadIPv4AndPort(stream, address) &&
                        ReadBoundedText(stream, user, kRelayCredentialTextMax) &&
                        ReadTag(stream, kCredentialSeparator) &&
                        ReadBoundedText(stream, secret, kRelayCredentialTextMax) &&
                        ReadTag(stream, kCredentialSeparator) && ReadTag(stream, kCredentialsEnd);
    if (parsed) {
        serverName = lkString(name);
        serverAddress = address;
        userName = lkString(user);
        password = lkString(secret);
    }
    return parsed;
}
