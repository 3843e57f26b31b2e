#pragma once
// The packets of the secure association that runs through a TURN relay.
// All share one 10-byte header; a packet's length is its datagram's.
// Integers are little-endian, addresses are the address type's own wire
// form (4 bytes and a little-endian port for IPv4).
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/net/relay/lk_relay_ids.h"

#include <cstdint>

class lkMessageRelayHmac;
class lkMessageRelayAES;

class lkTurnDTLSHeader : public lkAllocated {
public:
    static constexpr uint8_t kVersion = 0xE2;
    static constexpr uint8_t kTypeInit = 0x81;
    static constexpr uint8_t kTypeInitAck = 0x82;
    static constexpr uint8_t kTypeCookieEcho = 0x83;
    static constexpr uint8_t kTypeCookieAck = 0x84;
    static constexpr uint8_t kTypeError = 0x85;
    static constexpr uint8_t kTypeData = 0x86;

    // Every field 0, version 0.
    lkTurnDTLSHeader() = default;
    // Version kVersion.
    lkTurnDTLSHeader(uint8_t type, uint32_t verificationTag, uint32_t sequenceNumber);
    virtual ~lkTurnDTLSHeader() = default;

    // newOffset starts at offset and moves field by field; on failure it is
    // back at offset. A null buffer only counts. The header alone checks
    // neither type nor version; each packet's reader checks both.
    virtual bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const;
    virtual bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset);

    // 10, measured by a counting write once per process.
    static uint32_t getSerializedSize();

    uint8_t getType() const { return m_type; }
    uint8_t getVersion() const { return m_version; }
    uint32_t getVerificationTag() const { return m_verificationTag; }
    uint32_t getSequenceNumber() const { return m_sequenceNumber; }
    void setVerificationTag(uint32_t tag) { m_verificationTag = tag; }
    void setSequenceNumber(uint32_t number) { m_sequenceNumber = number; }

protected:
    bool serializeHeader(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const;
    // Reads the header and checks the version and that the type is `type`.
    bool deserializeHeader(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                           uint8_t type);

    uint8_t m_type = 0;
    uint8_t m_version = 0;
    uint32_t m_verificationTag = 0;
    uint32_t m_sequenceNumber = 0;
};

class lkTurnDTLSInit : public lkTurnDTLSHeader {
public:
    lkTurnDTLSInit() = default;
    lkTurnDTLSInit(uint32_t initiateTag, const lkMessageRelaySessionId& sessionId, const lkAddr& address);

    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) override;

    uint32_t getInitiateTag() const { return m_initiateTag; }
    const lkMessageRelaySessionId& getSessionId() const { return m_sessionId; }
    const lkAddr& getAddress() const { return m_address; }

private:
    uint32_t m_initiateTag = 0;
    lkMessageRelaySessionId m_sessionId;
    lkAddr m_address;
};

class lkTurnDTLSInitAck : public lkTurnDTLSHeader {
public:
    static constexpr uint32_t kCookieMacSize = 8;

    lkTurnDTLSInitAck() = default;
    // Cookie MAC 0 until setCookieMac.
    lkTurnDTLSInitAck(uint32_t verificationTag, uint32_t initiateTag, uint32_t cookieLocalTag, uint32_t cookiePeerTag,
                      uint32_t localTieTag, uint32_t peerTieTag, uint32_t timestamp, const lkAddr& firstAddress,
                      const lkAddr& secondAddress, const lkMessageRelaySessionId& sessionId);

    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) override;

    // The MAC covers the cookie's fields from the timestamp on, not the
    // header: the first 8 bytes of the HMAC's tag. The HMAC is fresh,
    // keyed with the cookie secret. On failure the stored MAC is 0.
    bool setCookieMac(lkMessageRelayHmac& hmac);
    bool verifyCookieMac(lkMessageRelayHmac& hmac) const;

    uint32_t getTimestamp() const { return m_timestamp; }
    const uint8_t* getCookieMac() const { return m_cookieMac; }
    uint32_t getInitiateTag() const { return m_initiateTag; }
    uint32_t getCookieLocalTag() const { return m_cookieLocalTag; }
    uint32_t getCookiePeerTag() const { return m_cookiePeerTag; }
    uint32_t getLocalTieTag() const { return m_localTieTag; }
    uint32_t getPeerTieTag() const { return m_peerTieTag; }
    const lkAddr& getFirstAddress() const { return m_firstAddress; }
    const lkAddr& getSecondAddress() const { return m_secondAddress; }
    const lkMessageRelaySessionId& getSessionId() const { return m_sessionId; }

private:
    // The MAC of the cookie's fields as they stand; false when they do not pack.
    bool computeCookieMac(lkMessageRelayHmac& hmac, uint8_t* mac) const;

    uint32_t m_timestamp = 0;
    uint8_t m_cookieMac[kCookieMacSize] = {};
    uint32_t m_initiateTag = 0;
    uint32_t m_cookieLocalTag = 0;
    uint32_t m_cookiePeerTag = 0;
    uint32_t m_localTieTag = 0;
    uint32_t m_peerTieTag = 0;
    lkAddr m_firstAddress;
    lkAddr m_secondAddress;
    lkMessageRelaySessionId m_sessionId;
};

class lkTurnDTLSCookieEcho : public lkTurnDTLSHeader {
public:
    lkTurnDTLSCookieEcho() = default;
    // Takes the init-ack's session id.
    lkTurnDTLSCookieEcho(uint32_t verificationTag, const lkTurnDTLSInitAck& initAck);

    // Without a payload (payload length 0).
    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const override;
    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset, const uint8_t* payload,
                   uint16_t payloadLength) const;
    // Refuses any payload.
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) override;
    // A payload length at or above payloadCapacity is refused, except 0.
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                     uint8_t* payload, uint32_t payloadCapacity, uint32_t& payloadLength);

    const lkTurnDTLSInitAck& getInitAck() const { return m_initAck; }
    const lkMessageRelaySessionId& getSessionId() const { return m_sessionId; }

private:
    lkTurnDTLSInitAck m_initAck;
    lkMessageRelaySessionId m_sessionId;
};

class lkTurnDTLSCookieAck : public lkTurnDTLSHeader {
public:
    lkTurnDTLSCookieAck() = default;
    lkTurnDTLSCookieAck(uint32_t verificationTag, const lkMessageRelaySessionId& sessionId);

    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) override;

    const lkMessageRelaySessionId& getSessionId() const { return m_sessionId; }

private:
    lkMessageRelaySessionId m_sessionId;
};

class lkTurnDTLSError : public lkTurnDTLSHeader {
public:
    // The session id in an init or cookie-echo is not the receiver's own.
    static constexpr uint32_t kCodeWrongSession = 0xA0;
    // A new error object's code, before one is given.
    static constexpr uint32_t kCodeUnset = 0xA1;
    // What a reader leaves when the code could not be read.
    static constexpr uint32_t kCodeUnread = 0xFF;

    lkTurnDTLSError() = default;
    lkTurnDTLSError(uint32_t verificationTag, uint32_t errorCode, const lkMessageRelaySessionId& sessionId);

    // The code travels as its low byte.
    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) override;

    uint32_t getErrorCode() const { return m_errorCode; }
    const lkMessageRelaySessionId& getSessionId() const { return m_sessionId; }

private:
    uint32_t m_errorCode = kCodeUnset;
    lkMessageRelaySessionId m_sessionId;
};

// Header, 8-byte MAC, then a body of whole AES blocks: kind (1 byte),
// payload length (2), payload, zero padding.
class lkTurnDTLSData : public lkTurnDTLSHeader {
public:
    static constexpr uint32_t kMacSize = 8;
    static constexpr uint32_t kMacKeySize = 16;
    // Header and MAC.
    static constexpr uint32_t kFixedSize = 18;
    // Kind and payload length, ahead of the payload in the body.
    static constexpr uint32_t kBodyPrefixSize = 3;
    // The longest payload whose body length still fits in 16 bits.
    static constexpr uint32_t kMaxPayload = 65517;
    // Significant bits of the sequence number against the reference.
    static constexpr uint32_t kSequenceBits = 30;

    lkTurnDTLSData() = default;
    lkTurnDTLSData(uint32_t verificationTag, uint32_t sequenceNumber);

    // Header and MAC only.
    bool serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) const override;
    bool deserialize(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset) override;

    // Seals the payload: the body is encrypted in the buffer and the MAC
    // covers the buffer's first 10 bytes (so the packet starts there) and
    // the body. The packet must end strictly before bufferSize.
    bool serializeEncrypted(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                            uint32_t referenceSequence, const uint8_t* macKey, const uint8_t* payload,
                            uint32_t payloadLength, uint8_t kind, lkMessageRelayAES* cipher);
    // Opens a packet that runs to length: checks the MAC, decrypts into
    // output and moves the payload to its start. The replay check is the
    // caller's. On failure payloadLength and kind are 0.
    bool deserializeDecrypted(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t& newOffset,
                              uint32_t referenceSequence, const uint8_t* macKey, uint8_t* output,
                              uint32_t outputCapacity, uint32_t& payloadLength, uint8_t& kind,
                              lkMessageRelayAES* cipher);

    const uint8_t* getMac() const { return m_mac; }

private:
    uint8_t m_mac[kMacSize] = {};
};
