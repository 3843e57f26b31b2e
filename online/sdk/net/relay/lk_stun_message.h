#pragma once
// STUN and TURN messages (RFC 5389, RFC 5766) as the relay's TURN client
// writes and reads them: one slot per attribute the client knows, the
// request builders, the response and indication parser and the
// MESSAGE-INTEGRITY tag over the long-term key. All fields big-endian.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_string.h"
#include "online/sdk/net/relay/lk_relay_byte_stream.h"

#include <cstdint>

enum lkStunClass : uint32_t {
    LK_STUN_REQUEST = 0,
    LK_STUN_INDICATION = 1,
    LK_STUN_SUCCESS_RESPONSE = 2,
    LK_STUN_ERROR_RESPONSE = 3,
};

enum lkStunMethod : uint32_t {
    LK_STUN_ALLOCATE = 3,
    LK_STUN_REFRESH = 4,
    LK_STUN_SEND = 6,
    LK_STUN_DATA = 7,
    LK_STUN_CREATE_PERMISSION = 8,
    LK_STUN_CHANNEL_BIND = 9,
};

enum lkStunAttributeType : uint16_t {
    LK_STUN_ATTR_MAPPED_ADDRESS = 0x0001,
    LK_STUN_ATTR_USERNAME = 0x0006,
    LK_STUN_ATTR_MESSAGE_INTEGRITY = 0x0008,
    LK_STUN_ATTR_ERROR_CODE = 0x0009,
    LK_STUN_ATTR_UNKNOWN_ATTRIBUTES = 0x000A,
    LK_STUN_ATTR_CHANNEL_NUMBER = 0x000C,
    LK_STUN_ATTR_LIFETIME = 0x000D,
    LK_STUN_ATTR_XOR_PEER_ADDRESS = 0x0012,
    LK_STUN_ATTR_DATA = 0x0013,
    LK_STUN_ATTR_REALM = 0x0014,
    LK_STUN_ATTR_NONCE = 0x0015,
    LK_STUN_ATTR_XOR_RELAYED_ADDRESS = 0x0016,
    LK_STUN_ATTR_REQUESTED_TRANSPORT = 0x0019,
    LK_STUN_ATTR_DONT_FRAGMENT = 0x001A,
    LK_STUN_ATTR_XOR_MAPPED_ADDRESS = 0x0020,
    LK_STUN_ATTR_SOFTWARE = 0x8022,
    LK_STUN_ATTR_ALTERNATE_SERVER = 0x8023,
    LK_STUN_ATTR_FINGERPRINT = 0x8028,
};

// Slot status.
enum lkStunSlotStatus : uint32_t {
    LK_STUN_ABSENT = 0,
    LK_STUN_PRESENT = 1,
    LK_STUN_UNREADABLE = 2,
};

// Integrity state.
enum lkStunIntegrityState : uint32_t {
    LK_STUN_INTEGRITY_NOT_CHECKED = 0,
    LK_STUN_INTEGRITY_VERIFIED = 1,
    LK_STUN_INTEGRITY_FAILED = 2,
};

template <class T>
struct lkStunSlot {
    uint32_t status = LK_STUN_ABSENT;
    T value{};
    bool isPresent() const { return status != LK_STUN_ABSENT; }
};

// Text slots hold at most 63 characters and their zero.
struct lkStunText {
    static constexpr uint32_t kCapacity = 64;
    char text[kCapacity] = {};
};

// The DATA slot's buffer belongs to the message's owner.
struct lkStunData {
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
};

struct lkStunIntegrity {
    static constexpr uint32_t kTagSize = 20;
    uint8_t tag[kTagSize] = {};
    lkString userName;
    lkString password;
    lkString realm;
};

// Nothing: presence only.
struct lkStunFlag {};

class lkStunMessage : public lkAllocated {
public:
    static constexpr uint32_t kHeaderSize = 20;
    static constexpr uint32_t kMagicCookie = 0x2112A442;
    static constexpr uint8_t kUdpProtocol = 17;
    // A request built by the TURN client never exceeds this.
    static constexpr uint32_t kMaxRequestSize = 300;

    // All slots absent; the DATA slot gets the owner's buffer.
    lkStunMessage(uint8_t* dataBuffer, uint32_t dataCapacity);
    ~lkStunMessage();
    lkStunMessage(const lkStunMessage&) = delete;
    lkStunMessage& operator=(const lkStunMessage&) = delete;

    // Each builder starts from all slots absent with a new random
    // transaction value.
    void initAllocate(uint32_t lifetime);
    void initAuthenticatedAllocate(const char* realm, const char* nonce, const char* userName, const char* password,
                                   uint32_t lifetime);
    void initRefresh(const char* userName, const char* password, const char* realm, const char* nonce,
                     uint32_t lifetime);
    void initCreatePermission(const lkInetAddr& peer, const char* userName, const char* password, const char* realm,
                              const char* nonce);
    void initSendIndication(const uint8_t* bytes, uint32_t length, const lkAddr& peer);

    // The bytes written, or -1.
    int32_t serialize(uint8_t* buffer, uint32_t size);
    // True for an accepted response or indication whose attributes all read;
    // the credentials serve only to verify MESSAGE-INTEGRITY.
    bool parse(const uint8_t* datagram, uint32_t length, const char* userName, const char* password,
               const char* realm);

    uint32_t getClass() const { return m_class; }
    uint32_t getMethod() const { return m_method; }
    uint64_t getTransaction() const { return m_transaction; }
    bool isTransaction(uint64_t transaction) const { return m_transaction == transaction; }
    uint32_t getIntegrityState() const { return m_integrityState; }
    bool isIntegrityVerified() const { return m_integrityState == LK_STUN_INTEGRITY_VERIFIED; }

    // Header and slots: read by the TURN client, set by the builders (and
    // by whoever writes a message the builders do not make).
    void setHeader(uint32_t messageClass, uint32_t method, uint64_t transaction);
    void clearAttributes();
    void setUserName(const char* text);
    void setRealm(const char* text);
    void setNonce(const char* text);
    void setErrorCode(int32_t code);
    void setUnknownAttributes();
    void setLifetime(uint32_t seconds);
    void setXorPeerAddress(const lkAddr& peer);
    // Copies when the capacity allows; the slot is present either way.
    void setData(const uint8_t* bytes, uint32_t length);
    void setRequestedTransport();
    void setDontFragment();
    void setChannelNumber(uint16_t channel);
    void setIntegrity(const char* userName, const char* password, const char* realm);

    const lkStunSlot<lkStunText>& getUserName() const { return m_userName; }
    const lkStunSlot<lkAddr>& getXorMappedAddress() const { return m_xorMappedAddress; }
    const lkStunSlot<int32_t>& getErrorCode() const { return m_errorCode; }
    const lkStunSlot<lkStunText>& getRealm() const { return m_realm; }
    const lkStunSlot<lkStunText>& getNonce() const { return m_nonce; }
    const lkStunSlot<lkStunFlag>& getUnknownAttributes() const { return m_unknownAttributes; }
    const lkStunSlot<uint32_t>& getLifetime() const { return m_lifetime; }
    const lkStunSlot<lkAddr>& getXorPeerAddress() const { return m_xorPeerAddress; }
    const lkStunSlot<lkStunData>& getData() const { return m_data; }
    const lkStunSlot<lkAddr>& getXorRelayedAddress() const { return m_xorRelayedAddress; }
    const lkStunSlot<lkStunFlag>& getRequestedTransport() const { return m_requestedTransport; }
    const lkStunSlot<lkStunFlag>& getDontFragment() const { return m_dontFragment; }
    const lkStunSlot<uint16_t>& getChannelNumber() const { return m_channelNumber; }
    const lkStunSlot<lkStunIntegrity>& getIntegrity() const { return m_integrity; }

    // The message type word of a class and method (RFC 5389 interleaving).
    static uint16_t encodeType(uint32_t messageClass, uint32_t method);
    // False when the two top bits are not zero.
    static bool decodeType(uint16_t type, uint32_t& messageClass, uint32_t& method);
    // MD5 of "user:realm:password" as given (no SASLprep).
    static bool computeLongTermKey(const char* userName, const char* realm, const char* password, uint8_t key[16]);

private:
    void initRequest(uint32_t messageClass, uint32_t method);
    bool parseAttributes(lkByteStream& stream, const uint8_t* message, const char* userName, const char* password,
                         const char* realm);
    bool writeAttributes(lkByteStream& stream, uint32_t& integrityOffset);

    uint32_t m_class = 0;
    uint32_t m_method = 0;
    uint64_t m_transaction = 0;
    uint32_t m_integrityState = LK_STUN_INTEGRITY_NOT_CHECKED;

    lkStunSlot<lkStunText> m_userName;
    lkStunSlot<lkAddr> m_xorMappedAddress;
    lkStunSlot<int32_t> m_errorCode;
    lkStunSlot<lkStunText> m_realm;
    lkStunSlot<lkStunText> m_nonce;
    lkStunSlot<lkStunFlag> m_unknownAttributes;
    lkStunSlot<uint32_t> m_lifetime;
    lkStunSlot<lkAddr> m_xorPeerAddress;
    lkStunSlot<lkStunData> m_data;
    lkStunSlot<lkAddr> m_xorRelayedAddress;
    lkStunSlot<lkStunFlag> m_requestedTransport;
    lkStunSlot<lkStunFlag> m_dontFragment;
    lkStunSlot<uint16_t> m_channelNumber;
    lkStunSlot<lkStunIntegrity> m_integrity;
};
