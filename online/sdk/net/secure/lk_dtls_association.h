#pragma once
// The secure association between the game socket and one peer endpoint: a
// four-way handshake (Init, InitAck, CookieEcho, CookieAck; Error refuses)
// that agrees a 24-byte key from an elliptic-curve exchange and the
// pre-shared key of the security id, then enciphered and authenticated
// Data packets. The socket router owns every association, feeds it the
// datagrams of its peer and pumps it; the association only sends.
//
// The responder keeps no state until its cookie comes back: the router
// feeds an Init or a CookieEcho from an unknown sender to a short-lived
// association and keeps one only when a CookieEcho leaves it connected.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/foundation/lk_sequence.h"
#include "online/sdk/net/secure/lk_dtls_packets.h"
#include "online/sdk/net/transport/lk_addr_handle.h"

#include <cstdint>

class lkECCKey;
class lkSecurityKeyMap;
class lkSocket;

class lkDTLSAssociation : public lkAllocated {
public:
    enum State : uint32_t {
        closed = 0,
        initSent = 1,
        cookieEchoed = 2,
        established = 3,
    };

    // Values of getStatus().
    static constexpr uint32_t kStatusConnecting = 1;
    static constexpr uint32_t kStatusConnected = 2;
    static constexpr uint32_t kStatusDisconnected = 3;

    // Every packet is built in a buffer of this size.
    static constexpr uint32_t kPacketBufferSize = 1288;
    // send refuses payloads of this length or more with -6.
    static constexpr uint32_t kMaxPayloadLength = 1256;
    static constexpr uint32_t kMaxSends = 6;
    static constexpr float kRetransmitSeconds = 1.0f;
    static constexpr uint32_t kCookieLifeSeconds = 60;
    static constexpr uint32_t kCookieSecretSize = 16;
    static constexpr float kDefaultTimeout = 30.0f;

    // socket, keyStore, eccKey and addrHandles are borrowed and must outlive
    // the association. The first association of the process makes the
    // cookie secret.
    lkDTLSAssociation(lkSocket* socket, lkSecurityKeyMap* keyStore, lkECCKey* eccKey, const lkAddr& peerAddr,
                      const lkReference<lkAddrHandle>& addrHandle, const lkReference<lkCommonAddr>& localAddr,
                      lkAddrHandleList* addrHandles, float timeout, uint32_t cipherType, uint32_t hashType,
                      uint32_t cookieHmacType);
    virtual ~lkDTLSAssociation();
    lkDTLSAssociation(const lkDTLSAssociation&) = delete;
    lkDTLSAssociation& operator=(const lkDTLSAssociation&) = delete;

    // One payload (a u16 count L, L bytes to encipher, then a tail sent in
    // clear) as a Data packet to `to`: the socket's result, -1 when not
    // established or the packet does not build, -6 when the payload is
    // kMaxPayloadLength bytes or longer.
    virtual int32_t send(const lkAddr& to, const uint8_t* payload, uint32_t length);
    // One received datagram. Handshake packets give -2; a Data packet gives
    // the payload length written to out (out needs room for the payload
    // and one cipher block), with from set to the peer address and
    // *handleOut to the peer's handle, or -2 when it is refused.
    virtual int32_t processPacket(lkAddr& from, const uint8_t* data, uint32_t length,
                                  lkReference<lkAddrHandle>* handleOut, uint8_t* out, uint32_t outSize);

    // New tag, sequence numbers, replay window and retry counts; the state,
    // keys, addresses and security id stay.
    void reset();
    // Starts the handshake as the initiator; once, on a fresh association.
    bool connect();
    // Retransmissions and the idle time-out.
    void pump();
    // 1 connecting, 2 connected, 3 disconnected.
    uint32_t getStatus() const;
    void getAddrHandle(lkReference<lkAddrHandle>& out) const;
    const lkSecurityId& getSecurityId() const { return m_securityId; }

    uint32_t getState() const { return m_state; }
    uint16_t getLocalTag() const { return m_localTag; }
    uint16_t getPeerTag() const { return m_peerTag; }
    const lkAddr& getPeerAddr() const { return m_peerAddr; }

private:
    // Tests reach the counters, the key and the window through it.
    friend struct lkDTLSAssociationTestAccess;

    int32_t sendPacket(const lkAddr& to, const lkDTLSHeader& packet);
    void sendInit();
    void handleInit(const lkAddr& from, const uint8_t* data, uint32_t length);
    void sendInitAck(const lkAddr& from, const lkDTLSInit& init);
    void handleInitAck(const lkAddr& from, const uint8_t* data, uint32_t length);
    void sendCookieEcho(const lkAddr& to);
    bool validateCookie(const lkAddr& from, const lkDTLSCookieEcho& echo) const;
    void handleCookieEcho(const lkAddr& from, const uint8_t* data, uint32_t length);
    bool completeCookieEcho(const lkAddr& from, const lkDTLSCookieEcho& echo,
                            const lkReference<lkCommonAddr>& peerSet, bool keysMade);
    bool refuseCookieEcho(const lkAddr& from, const lkDTLSCookieEcho& echo);
    bool establishKeys(const uint8_t* publicKey, uint32_t length, const lkSecurityId& secId);
    void sendCookieAck(const lkAddr& to);
    void handleCookieAck(const uint8_t* data, uint32_t length);
    void sendError(const lkAddr& to, const lkSecurityId& secId, uint32_t type);
    void handleError(const uint8_t* data, uint32_t length);
    int32_t handleData(lkAddr& from, const uint8_t* data, uint32_t length, lkReference<lkAddrHandle>* handleOut,
                       uint8_t* out, uint32_t outSize);
    bool acceptSequence(const lkDTLSData& packet);
    // The security id of addrHandle's endpoint (the default id without one).
    lkSecurityId endpointSecurityId() const;

    lkSocket* m_socket;
    lkSecurityKeyMap* m_keyStore;
    lkECCKey* m_eccKey;
    uint32_t m_cipherType;
    lkDynamicCypher m_cypher;
    uint32_t m_hashType;
    lkDynamicHash m_hash;
    uint32_t m_cookieHmacType;
    uint8_t m_dataKey[lkDTLSData::kDataKeySize] = {};
    lkAddr m_peerAddr;
    lkReference<lkAddrHandle> m_addrHandle;
    uint32_t m_state = closed;
    lkStopwatch m_lastReceive;
    lkStopwatch m_initTimer;
    uint8_t m_initCount = 0;
    lkStopwatch m_echoTimer;
    uint8_t m_echoCount = 0;
    uint16_t m_localTag = 0;
    uint16_t m_peerTag = 0;
    uint32_t m_sendSeq = 0;
    lkReplayWindow m_replayWindow;
    lkDTLSInitAck m_storedInitAck;
    lkSecurityId m_securityId;
    lkReference<lkCommonAddr> m_localAddr;
    lkAddrHandleList* m_addrHandles;
    float m_timeout;
};
