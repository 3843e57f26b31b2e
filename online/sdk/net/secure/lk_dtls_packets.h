#pragma once
// The packets of the game socket's secure association, one per datagram.
// Every packet starts with a 6-byte common header; integers are
// little-endian, addresses are the 6-byte IPv4 wire form of lkAddr.
//
// serialize / deserialize (buffer, size, offset, newOffset): a null buffer
// only counts; a field that does not fit gives false with *newOffset back at
// offset (a failed read of the common header itself sets it to 0). Readers
// check room only: tags, types and cookies are the association's to check.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"

#include <cstdint>

class lkCommonAddr;
class lkDynamicCypher;
class lkDynamicHash;
class lkDynamicHMAC;
class lkECCKey;

enum : uint8_t {
    LK_DTLS_INIT = 1,
    LK_DTLS_INIT_ACK = 2,
    LK_DTLS_COOKIE_ECHO = 3,
    LK_DTLS_COOKIE_ACK = 4,
    LK_DTLS_ERROR = 5,
    LK_DTLS_DATA = 6,
};

class lkDTLSHeader : public lkAllocated {
public:
    static constexpr uint8_t kVersion = 2;

    // Every field 0.
    lkDTLSHeader() = default;
    // Version kVersion.
    lkDTLSHeader(uint8_t type, uint16_t vtag, uint16_t seq);
    virtual ~lkDTLSHeader() = default;

    virtual bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const;
    virtual bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset);

    // 6, measured once by a counting write.
    static uint32_t getHeaderSize();

    uint8_t getType() const { return m_type; }
    uint8_t getVersion() const { return m_version; }
    uint16_t getVtag() const { return m_vtag; }
    uint16_t getSeq() const { return m_seq; }

protected:
    bool serializeHeader(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const;
    bool deserializeHeader(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset);

    uint8_t m_type = 0;
    uint8_t m_version = 0;
    uint16_t m_vtag = 0;
    uint16_t m_seq = 0;
};

// 16 bytes.
class lkDTLSInit : public lkDTLSHeader {
public:
    lkDTLSInit() = default;
    lkDTLSInit(uint16_t initTag, const lkSecurityId& secId);
    ~lkDTLSInit() override = default;

    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) override;

    uint16_t getInitTag() const { return m_initTag; }
    const lkSecurityId& getSecId() const { return m_secId; }

private:
    uint16_t m_initTag = 0;
    lkSecurityId m_secId;
};

// 50 bytes with an IPv4 address. Everything after the header is the cookie
// the responder hands out instead of keeping state.
class lkDTLSInitAck : public lkDTLSHeader {
public:
    static constexpr uint32_t kMacSize = 16;

    lkDTLSInitAck() = default;
    // The MAC is zero until signCookie.
    lkDTLSInitAck(uint16_t vtag, uint16_t initTag, uint16_t cookieLocalTag, uint16_t cookiePeerTag,
                  uint16_t localTieTag, uint16_t peerTieTag, uint32_t timestamp, const lkAddr& address,
                  const lkSecurityId& secId);
    ~lkDTLSInitAck() override = default;

    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) override;

    // Both take a keyed HMAC and feed it the timestamp, the five tags and
    // the address; the MAC is the first 16 bytes of its result.
    bool signCookie(lkDynamicHMAC& hmac);
    bool verifyCookie(lkDynamicHMAC& hmac) const;

    uint32_t getTimestamp() const { return m_timestamp; }
    const uint8_t* getMac() const { return m_mac; }
    uint16_t getInitTag() const { return m_initTag; }
    uint16_t getCookieLocalTag() const { return m_cookieLocalTag; }
    uint16_t getCookiePeerTag() const { return m_cookiePeerTag; }
    uint16_t getLocalTieTag() const { return m_localTieTag; }
    uint16_t getPeerTieTag() const { return m_peerTieTag; }
    const lkAddr& getAddress() const { return m_address; }
    const lkSecurityId& getSecId() const { return m_secId; }

private:
    bool computeMac(lkDynamicHMAC& hmac, uint8_t* mac) const;

    uint32_t m_timestamp = 0;
    uint8_t m_mac[kMacSize] = {};
    uint16_t m_initTag = 0;
    uint16_t m_cookieLocalTag = 0;
    uint16_t m_cookiePeerTag = 0;
    uint16_t m_localTieTag = 0;
    uint16_t m_peerTieTag = 0;
    lkAddr m_address;
    lkSecurityId m_secId;
};

// 201 bytes with IPv4 addresses: the cookie whole, the initiator's address
// set (37 bytes), the security id and the initiator's public key.
class lkDTLSCookieEcho : public lkDTLSHeader {
public:
    static constexpr uint32_t kCommonAddrSize = 37;
    static constexpr uint32_t kPublicKeySize = 100;

    lkDTLSCookieEcho() = default;
    // An address set without a fixed form, or a key that does not export,
    // leaves zero bytes in its place.
    lkDTLSCookieEcho(uint16_t vtag, const lkDTLSInitAck& cookie, const lkReference<lkCommonAddr>& commonAddr,
                     const lkECCKey& eccKey);
    ~lkDTLSCookieEcho() override = default;

    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) override;

    const lkDTLSInitAck& getCookie() const { return m_cookie; }
    // The 37-byte fixed form of the address set.
    const uint8_t* getCommonAddr() const { return m_commonAddr; }
    // Rebuilds the carried address set, marked loopback when it equals
    // localSet; false when it does not read.
    bool getCommonAddr(const lkReference<lkCommonAddr>& localSet, lkReference<lkCommonAddr>& out) const;
    const lkSecurityId& getSecId() const { return m_secId; }
    const uint8_t* getPublicKey() const { return m_publicKey; }

private:
    lkDTLSInitAck m_cookie;
    uint8_t m_commonAddr[kCommonAddrSize] = {};
    lkSecurityId m_secId;
    uint8_t m_publicKey[kPublicKeySize] = {};
};

// 114 bytes.
class lkDTLSCookieAck : public lkDTLSHeader {
public:
    static constexpr uint32_t kPublicKeySize = 100;

    lkDTLSCookieAck() = default;
    // publicKey holds kPublicKeySize bytes (null: zeros).
    lkDTLSCookieAck(uint16_t vtag, const uint8_t* publicKey, const lkSecurityId& secId);
    ~lkDTLSCookieAck() override = default;

    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) override;

    const uint8_t* getPublicKey() const { return m_publicKey; }
    const lkSecurityId& getSecId() const { return m_secId; }

private:
    uint8_t m_publicKey[kPublicKeySize] = {};
    lkSecurityId m_secId;
};

// 15 bytes; the error type travels as one byte.
class lkDTLSError : public lkDTLSHeader {
public:
    // The responder holds no security key for the security id.
    static constexpr uint32_t kNoKey = 0;
    // A new error object's type.
    static constexpr uint32_t kUnset = 1;
    // What a reader leaves when the header or the type byte did not read.
    static constexpr uint32_t kUnread = 255;

    lkDTLSError() = default;
    lkDTLSError(uint16_t vtag, uint32_t errorType, const lkSecurityId& secId);
    ~lkDTLSError() override = default;

    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) override;

    uint32_t getErrorType() const { return m_errorType; }
    const lkSecurityId& getSecId() const { return m_secId; }

private:
    uint32_t m_errorType = kUnset;
    lkSecurityId m_secId;
};

// Header, 8-byte MAC, the enciphered count L, L bytes enciphered and padded
// to whole cipher blocks, then the tail in clear to the end of the datagram.
class lkDTLSData : public lkDTLSHeader {
public:
    static constexpr uint32_t kMacSize = 8;
    static constexpr uint32_t kDataKeySize = 24;
    // Header and MAC: all the plain serialize and deserialize handle.
    static constexpr uint32_t kFixedSize = 14;
    // Padding bytes after the enciphered part.
    static constexpr uint8_t kPadByte = 0x01;

    lkDTLSData() = default;
    lkDTLSData(uint16_t vtag, uint16_t seq);
    ~lkDTLSData() override = default;

    // Header and MAC only.
    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset) override;

    // Writes the whole packet for a payload that starts with its own u16
    // count L of bytes to encipher. sequenceRef is the sender's full
    // sequence number, of which this packet's seq is the low 16 bits.
    bool serializeProtected(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t* newOffset,
                            uint32_t sequenceRef, const uint8_t* dataKey, const uint8_t* payload,
                            uint32_t payloadLength, lkDynamicCypher& cypher, const lkDynamicHash& hash);
    // Reads a packet that runs to datagramLength: checks the MAC, then
    // deciphers into output (which needs room for the payload and one
    // cipher block) and gives back the payload in the form send took.
    // sequenceRef is the receiver's highest accepted number. On failure
    // *outputLength is 0.
    bool deserializeProtected(const uint8_t* datagram, uint32_t datagramLength, uint32_t offset, uint32_t* newOffset,
                              uint32_t sequenceRef, const uint8_t* dataKey, uint8_t* output, uint32_t outputSize,
                              uint32_t* outputLength, lkDynamicCypher& cypher, const lkDynamicHash& hash);

    const uint8_t* getMac() const { return m_mac; }
    uint16_t getLength() const { return m_length; }

private:
    uint8_t m_mac[kMacSize] = {};
    uint16_t m_length = 0;
};
