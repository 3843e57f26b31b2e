#pragma once
// The secure channel to one peer through a TURN relay: a four-way
// handshake with a state cookie, then sealed, authenticated datagrams
// checked against replays. The association never touches a socket: every
// operation that has something to send writes one packet at the start of
// the caller's buffer and returns its length; the caller sends it to the
// peer address and hands every datagram from the peer to handlePacket.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_sequence.h"
#include "online/sdk/net/relay/lk_relay_assoc_keys.h"
#include "online/sdk/net/relay/lk_relay_assoc_packets.h"
#include "online/sdk/net/relay/lk_relay_ids.h"

#include <cstdint>

class lkTurnDTLSAssociation : public lkAllocated {
public:
    // Values of getState().
    static constexpr uint32_t kStateClosed = 0;
    static constexpr uint32_t kStateTimedOut = 1;
    static constexpr uint32_t kStateCookieWait = 2;
    static constexpr uint32_t kStateCookieEchoed = 3;
    static constexpr uint32_t kStateEstablished = 4;

    // Values of getStatus().
    static constexpr int kStatusConnecting = 1;
    static constexpr int kStatusConnected = 2;
    static constexpr int kStatusClosed = 3;
    static constexpr int kStatusTimedOut = 4;

    // Negative results.
    static constexpr int kFailed = -1;
    static constexpr int kNothingToSend = -2;
    static constexpr int kBufferTooSmall = -6;
    static constexpr int kAttemptsUsedUp = -13;

    // The kind of the message relay's data packets.
    static constexpr uint8_t kDataKind = 0xDA;

    static constexpr uint16_t kMaxInitSends = 6;
    static constexpr uint16_t kMaxCookieEchoSends = 6;
    static constexpr float kResendSeconds = 2.0f;
    static constexpr float kIdleSeconds = 40.0f;
    static constexpr uint32_t kMaxCookieAgeSeconds = 28;
    static constexpr uint32_t kLastSequenceNumber = 499999999;

    // Closed; the first association of the process makes the cookie secret.
    lkTurnDTLSAssociation(const lkAddr& peerAddress, const lkMessageRelaySessionId& ownSessionId,
                          const lkMessageRelaySessionKey& ownSessionKey);
    // A copy shares the cipher objects.
    lkTurnDTLSAssociation(const lkTurnDTLSAssociation& other);
    lkTurnDTLSAssociation& operator=(const lkTurnDTLSAssociation& other);
    virtual ~lkTurnDTLSAssociation();

    // Starts the handshake as initiator with the responder's credentials:
    // the init's length, or a negative code.
    int connect(uint8_t* out, uint32_t outSize, const lkMessageRelaySessionId& peerSessionId,
                const lkMessageRelaySessionKey& peerSessionKey);
    // One datagram from the peer. A positive result is a reply to send; a
    // delivered payload is copied to payloadOut with its length and kind
    // (both 0 otherwise).
    int handlePacket(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize, uint8_t* payloadOut,
                     uint32_t payloadCapacity, uint32_t& payloadLength, uint8_t& kind);
    // Seals one data packet into out; only while established.
    int sendData(const uint8_t* payload, uint16_t length, uint8_t kind, uint8_t* out, uint32_t outSize);
    // Retransmissions and the idle time-out.
    int poll(uint8_t* out, uint32_t outSize);

    int getStatus() const;
    // The peer's credentials while established, the invalid forms otherwise.
    lkMessageRelaySessionId getPeerSessionId() const;
    lkMessageRelaySessionKey getPeerSessionKey() const;

    const lkAddr& getPeerAddress() const { return m_peerAddress; }
    uint32_t getState() const { return m_state; }
    uint32_t getLocalTag() const { return m_localTag; }
    uint32_t getPeerTag() const { return m_peerTag; }

    // Keys one direction from the tags, the two addresses and the session
    // key of the receiving side (16 bytes): the cipher gets the first 16
    // bytes of the material, macKey (16 bytes) the last 16.
    bool deriveDirectionKeys(uint32_t firstTag, uint32_t secondTag, const lkAddr& firstAddress,
                             const lkAddr& secondAddress, const uint8_t* sessionKey, uint8_t* macKey,
                             const lkReference<lkMessageRelayAES>& cipher);
    // The direction's cipher, made on first use; the association keeps its
    // own reference.
    lkReference<lkMessageRelayAES> getSendCipher();
    lkReference<lkMessageRelayAES> getReceiveCipher();
    // The sealed record of the own credentials; 0 when they are not valid
    // or it does not fit.
    uint32_t writeCredentials(uint8_t* out, uint32_t capacity);
    // Takes the peer's credentials from a record; an empty one changes
    // nothing and succeeds.
    bool readCredentials(const uint8_t* data, uint32_t length);

private:
    void reset();
    int sendInit(uint8_t* out, uint32_t outSize);
    int sendInitAck(const lkTurnDTLSInit& init, uint8_t* out, uint32_t outSize);
    int sendCookieEcho(uint8_t* out, uint32_t outSize);
    int sendError(const lkMessageRelaySessionId& refused, uint8_t* out, uint32_t outSize);
    int handleInit(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize);
    int handleInitAck(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize);
    int handleCookieEcho(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize);
    void handleCookieAck(const uint8_t* data, uint32_t length);
    void handleError(const uint8_t* data, uint32_t length);
    void handleData(const uint8_t* data, uint32_t length, uint8_t* payloadOut, uint32_t payloadCapacity,
                    uint32_t& payloadLength, uint8_t& kind);
    bool verifyCookie(const lkTurnDTLSInitAck& cookie) const;
    bool acceptSequenceNumber(const lkTurnDTLSHeader& header);
    // Own side: the cookie's first address as the responder, its second as
    // the initiator (the peer address is the other).
    bool deriveSendKeys(const lkAddr& ownAddress);
    bool deriveReceiveKeys(const lkAddr& ownAddress);
    int establish(const lkTurnDTLSCookieEcho& echo, const uint8_t* credentials, uint32_t credentialsLength,
                  uint8_t* out, uint32_t outSize);

    lkMessageRelaySessionId m_ownSessionId;
    lkMessageRelaySessionKey m_ownSessionKey;
    lkMessageRelaySessionId m_peerSessionId;
    lkMessageRelaySessionKey m_peerSessionKey;
    lkAddr m_peerAddress;
    uint32_t m_state = kStateClosed;
    lkStopwatch m_idleStopwatch;
    lkStopwatch m_initStopwatch;
    uint16_t m_initSends = 0;
    lkStopwatch m_cookieEchoStopwatch;
    uint16_t m_cookieEchoSends = 0;
    uint32_t m_localTag = 0;
    uint32_t m_peerTag = 0;
    lkSequenceNumber m_sendCounter;
    lkReplayWindow m_replayWindow;
    lkTurnDTLSInitAck m_initAck;
    uint8_t m_sendMacKey[lkTurnDTLSData::kMacKeySize] = {};
    lkReference<lkMessageRelayAES> m_sendCipher;
    uint8_t m_receiveMacKey[lkTurnDTLSData::kMacKeySize] = {};
    lkReference<lkMessageRelayAES> m_receiveCipher;
};
