#pragma once
// The relay's identifiers and their wire forms: the server id, the session
// id and key of one relay instance, the relay address a player publishes,
// and the relay credentials blob the online service hands out. Ports and
// the checksum are big-endian.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_string.h"
#include "online/sdk/net/relay/lk_relay_byte_stream.h"

#include <cstdint>

// A handle on a server name interned by the relay's name table, so equal
// names give equal ids within one relay. Null is the invalid id.
class lkMessageRelayServerId {
public:
    lkMessageRelayServerId() = default;
    explicit lkMessageRelayServerId(const char* internedName) : m_name(internedName) {}

    bool isValid() const { return m_name != nullptr; }
    // Null for the invalid id.
    const char* getName() const { return m_name; }
    // The name, or "INVALID".
    const char* toString() const { return m_name ? m_name : "INVALID"; }

    bool operator==(const lkMessageRelayServerId& other) const { return m_name == other.m_name; }
    bool operator!=(const lkMessageRelayServerId& other) const { return m_name != other.m_name; }

private:
    const char* m_name = nullptr;
};

// Bytes whose first one tags them valid, and their wire field: the field
// tag and the bytes. The session id and key differ only in size and tags.
namespace lkRelayTagged {
void generate(uint8_t* bytes, uint32_t size, uint8_t validTag);
bool writeField(lkByteStream& stream, uint8_t fieldTag, const uint8_t* bytes, uint32_t size);
// A failed read leaves bytes unchanged; validTag 0 accepts any first byte.
bool readField(lkByteStream& stream, uint8_t fieldTag, uint8_t* bytes, uint32_t size, uint8_t validTag);
}  // namespace lkRelayTagged

template <uint32_t Size, uint8_t ValidTag, uint8_t FieldTag>
class lkRelayTaggedBytes {
public:
    static constexpr uint32_t kSize = Size;
    static constexpr uint8_t kValidTag = ValidTag;
    static constexpr uint8_t kInvalidTag = 0xFF;
    static constexpr uint8_t kFieldTag = FieldTag;

    // Invalid.
    lkRelayTaggedBytes() {
        for (uint8_t& b : m_bytes) b = 0;
        m_bytes[0] = kInvalidTag;
    }

    void invalidate() { m_bytes[0] = kInvalidTag; }
    // Random bytes after the valid tag.
    void generate() { lkRelayTagged::generate(m_bytes, kSize, kValidTag); }
    bool isValid() const { return m_bytes[0] == kValidTag; }

    bool operator!=(const lkRelayTaggedBytes& other) const {
        for (uint32_t i = 0; i < kSize; ++i)
            if (m_bytes[i] != other.m_bytes[i]) return true;
        return false;
    }
    bool operator==(const lkRelayTaggedBytes& other) const { return !(*this != other); }

    const uint8_t* getBytes() const { return m_bytes; }
    uint8_t* getBytes() { return m_bytes; }

    // The field tag and the bytes; only a valid value is written.
    bool writeField(lkByteStream& stream) const {
        return isValid() && lkRelayTagged::writeField(stream, kFieldTag, m_bytes, kSize);
    }

protected:
    uint8_t m_bytes[Size];
};

// 8 bytes naming one relay instance; the first byte is 0xE2 when valid.
class lkMessageRelaySessionId : public lkRelayTaggedBytes<8, 0xE2, 0x0A> {
public:
    // "SID:INVALID", or "SID:" and two digits per byte, low nibble first.
    // The text lives in one process-wide buffer that the next call overwrites.
    const char* toString() const;

    // Reading needs a valid first byte. A failed read leaves the id unchanged.
    bool readField(lkByteStream& stream) {
        return lkRelayTagged::readField(stream, kFieldTag, m_bytes, kSize, kValidTag);
    }
};

// 16 bytes of key material for the secure association with one relay
// instance; the first byte is 0x1D when valid.
class lkMessageRelaySessionKey : public lkRelayTaggedBytes<16, 0x1D, 0x0B> {
public:
    // Reading does not check the first byte. A failed read leaves the key
    // unchanged.
    bool readField(lkByteStream& stream) { return lkRelayTagged::readField(stream, kFieldTag, m_bytes, kSize, 0); }
};

// The server name field: 0x02, the name and its zero, 0xF2.
constexpr uint32_t kRelayServerNameMax = 63;
bool lkWriteRelayServerName(lkByteStream& stream, const lkMessageRelayServerId& server);
// out holds kRelayServerNameMax + 1 bytes; unchanged on failure.
bool lkReadRelayServerName(lkByteStream& stream, char* out);

// Fletcher-16, both sums modulo 255, as sum2 * 256 + sum1.
uint16_t lkRelayFletcher16(const uint8_t* bytes, uint32_t length);

// Where a player is reached through a relay.
class lkMessageRelayAddress {
public:
    static constexpr uint8_t kFormat = 0x08;
    // 38 bytes and the server name.
    static constexpr uint32_t kMinSerializedSize = 38;
    static constexpr uint32_t kMaxSerializedSize = kMinSerializedSize + kRelayServerNameMax;

    // Invalid server, 0.0.0.0 port 0, invalid session id and key.
    lkMessageRelayAddress();
    lkMessageRelayAddress(const lkMessageRelayServerId& server, const lkAddr& transport,
                          const lkMessageRelaySessionId& sessionId, const lkMessageRelaySessionKey& sessionKey);

    // A valid server, an IPv4 address other than 0.0.0.0, a port and a valid
    // session id (the key is not checked).
    bool isValid() const;

    const lkMessageRelayServerId& getServerId() const { return m_serverId; }
    const lkAddr& getTransportAddress() const { return m_transport; }
    const lkMessageRelaySessionId& getSessionId() const { return m_sessionId; }
    const lkMessageRelaySessionKey& getSessionKey() const { return m_sessionKey; }

    // The bytes written, checksum included, or -1 when the address is not
    // valid or the buffer too small (part of it may have been written).
    static int32_t serialize(const lkMessageRelayAddress& address, uint8_t* buffer, uint32_t size);
    // The outputs are written only on success; bytes after the checksum are
    // ignored. The caller interns the server name.
    static bool deserialize(const void* bytes, uint32_t length, lkString& serverName, lkAddr& transport,
                            lkMessageRelaySessionId& sessionId, lkMessageRelaySessionKey& sessionKey);

private:
    lkMessageRelayServerId m_serverId;
    lkAddr m_transport;
    lkMessageRelaySessionId m_sessionId;
    lkMessageRelaySessionKey m_sessionKey;
};

// The relay credentials blob: format 0x03, the server name field, the IPv4
// address, the port, the user name and password (each at most 127
// characters, zero-terminated, followed by 0xF4) and the end tag 0xF3. The
// outputs are written only on success.
constexpr uint8_t kRelayCredentialsFormat = 0x03;
constexpr uint32_t kRelayCredentialTextMax = 127;
bool lkParseRelayCredentials(const void* blob, uint32_t length, lkString& serverName, lkAddr& serverAddress,
                             lkString& userName, lkString& password);
