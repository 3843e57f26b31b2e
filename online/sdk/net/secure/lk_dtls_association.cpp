/*
 * Sets up and runs one protected association with a peer: Init, InitAck, CookieEcho and CookieAck
 * agree on tags and a key, then Data packets carry payloads. processPacket routes each incoming
 * packet to its handler, while pump resends the opening side's messages and closes the association
 * after too long a silence. The answering side puts the tags it needs into a signed cookie and
 * acts on them when the echo brings it back. Both ends derive the data key from an ECC shared
 * secret and the stored key for the security id. Tags tie packets to this association and reveal a
 * restarted peer.
 */
#include "online/sdk/net/secure/lk_dtls_association.h"

#include "online/sdk/foundation/lk_ecc.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/secure/lk_security_key_map.h"

#include <cstring>
#include <mutex>

namespace {

// Keys the cookie MAC of every association in the process; made once, at
// the first construction, and never changed, so that a cookie handed out
// by one short-lived association verifies in the next.
uint8_t g_cookieSecret[lkDTLSAssociation::kCookieSecretSize];
// Guards the one-time fill, so constructors running at the same time wait until the secret is
// complete.
std::once_flag g_cookieSecretMade;

void makeCookieSecret() {
    std::call_once(g_cookieSecretMade,
                   [] { lkRandom::getInstance().getBytes(g_cookieSecret, sizeof(g_cookieSecret)); });
}

uint16_t randomTag() { return uint16_t(lkRandom::getInstance().getU32()); }

// Writes through a volatile pointer because a compiler may drop a plain memset of a buffer that is
// not read again.
void scrub(void* bytes, size_t length) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(bytes);
    while (length--) *p++ = 0;
}

// Holds the ECC shared secret with the stored key directly behind it, the input that establishKeys
// hashes.
constexpr uint32_t kSharedSecretRoom = 44;
// Enough for digests of up to 64 bytes, the size of SHA-512.
constexpr uint32_t kDigestRoom = 64;

}  // namespace

lkDTLSAssociation::lkDTLSAssociation(lkSocket* socket, lkSecurityKeyMap* keyStore, lkECCKey* eccKey,
                                     const lkAddr& peerAddr, const lkReference<lkAddrHandle>& addrHandle,
                                     const lkReference<lkCommonAddr>& localAddr, lkAddrHandleList* addrHandles,
                                     float timeout, uint32_t cipherType, uint32_t hashType, uint32_t cookieHmacType)
    : m_socket(socket),
      m_keyStore(keyStore),
      m_eccKey(eccKey),
      m_cipherType(cipherType),
      m_cypher(cipherType),
      m_hashType(hashType),
      m_hash(hashType),
      m_cookieHmacType(cookieHmacType),
      m_peerAddr(peerAddr),
      m_addrHandle(addrHandle),
      m_localAddr(localAddr),
      m_addrHandles(addrHandles),
      m_timeout(timeout) {
    // Gives the association its first local tag and starts the silence timer, so m_timeout also
    // limits the wait for a first packet.
    reset();
    makeCookieSecret();
}

lkDTLSAssociation::~lkDTLSAssociation() { scrub(m_dataKey, sizeof(m_dataKey)); }

// Leaves m_state and the data key alone. The restart case in handleCookieEcho depends on that: it
// makes the new key first and resets afterwards.
void lkDTLSAssociation::reset() {
    m_initCount = 0;
    m_echoCount = 0;
    m_sendSeq = 0;
    m_localTag = randomTag();
    m_lastReceive.start();
    m_peerTag = 0;
    m_replayWindow.reset();
}

bool lkDTLSAssociation::connect() {
    sendInit();
    m_state = initSent;
    return true;
}

uint32_t lkDTLSAssociation::getStatus() const {
    switch (m_state) {
        case initSent:
        case cookieEchoed: return kStatusConnecting;
        case established: return kStatusConnected;
        default: return kStatusDisconnected;
    }
}

void lkDTLSAssociation::getAddrHandle(lkReference<lkAddrHandle>& out) const { out = m_addrHandle; }

lkSecurityId lkDTLSAssociation::endpointSecurityId() const {
    // Without a handle the default id is sent in its place.
    return m_addrHandle ? m_addrHandle->getEndpoint().getSecID() : lkSecurityId();
}

void lkDTLSAssociation::pump() {
    // No return is needed after closing here, since the resends below run only in initSent and
    // cookieEchoed.
    if (!m_addrHandle || m_addrHandle->getStatus() != LK_ADDR_RESOLVED) m_state = closed;
    if (m_lastReceive.getElapsedTimeInSeconds() > m_timeout) {
        m_state = closed;
        return;
    }
    // The answering side has no timer of its own; a lost InitAck or CookieAck is made up for by
    // the peer sending its Init or echo again.
    if (m_state == initSent && m_initTimer.getElapsedTimeInSeconds() > kRetransmitSeconds) sendInit();
    if (m_state == cookieEchoed && m_echoTimer.getElapsedTimeInSeconds() > kRetransmitSeconds)
        sendCookieEcho(m_peerAddr);
}

int32_t lkDTLSAssociation::sendPacket(const lkAddr& to, const lkDTLSHeader& packet) {
    uint8_t buffer[kPacketBufferSize];
    uint32_t length = 0;
    // -1 covers a missing socket and a packet that does not fit; otherwise the socket's own result
    // is passed on.
    if (!m_socket || !packet.serialize(buffer, sizeof(buffer), 0, &length)) return -1;
    return m_socket->sendTo(to, buffer, length);
}

// -2 means "no payload for the caller", not an error: handshake packets return it even when they
// were handled. Only Data can return a length, which may be 0.
int32_t lkDTLSAssociation::processPacket(lkAddr& from, const uint8_t* data, uint32_t length,
                                         lkReference<lkAddrHandle>* handleOut, uint8_t* out, uint32_t outSize) {
    lkDTLSHeader header;
    uint32_t end = 0;
    // Read only to learn the type; each handler deserializes the whole packet again from its
    // start.
    if (!header.deserialize(data, length, 0, &end)) return -2;
    switch (header.getType()) {
        case LK_DTLS_INIT: handleInit(from, data, length); return -2;
        case LK_DTLS_INIT_ACK: handleInitAck(from, data, length); return -2;
        case LK_DTLS_COOKIE_ECHO: handleCookieEcho(from, data, length); return -2;
        case LK_DTLS_COOKIE_ACK: handleCookieAck(data, length); return -2;
        case LK_DTLS_ERROR: handleError(data, length); return -2;
        case LK_DTLS_DATA: return handleData(from, data, length, handleOut, out, outSize);
        default: return -2;
    }
}

// Init

void lkDTLSAssociation::sendInit() {
    // The counter rises on each call, so kMaxSends Inits go out and the call after them closes the
    // association.
    if (m_initCount++ >= kMaxSends) {
        m_state = closed;
        return;
    }
    sendPacket(m_peerAddr, lkDTLSInit(m_localTag, endpointSecurityId()));
    m_initTimer.start();
}

void lkDTLSAssociation::handleInit(const lkAddr& from, const uint8_t* data, uint32_t length) {
    lkDTLSInit init;
    uint32_t end = 0;
    if (!init.deserialize(data, length, 0, &end)) return;
    sendInitAck(from, init);
    m_lastReceive.start();
}

// Chooses the tags by state. The tie tags record the tags in use when the cookie was made, which
// lets handleCookieEcho tell a restarted peer from a crossed or repeated handshake.
void lkDTLSAssociation::sendInitAck(const lkAddr& from, const lkDTLSInit& init) {
    uint16_t tag = m_localTag;
    uint16_t localTie = 0;
    uint16_t peerTie = 0;
    switch (m_state) {
        case closed: m_peerTag = init.getInitTag(); break;
        // Both ends opened at once: the tag from our own Init is offered again, so either
        // handshake leads to the same local tag.
        case initSent: break;
        case cookieEchoed:
            localTie = m_localTag;
            peerTie = m_peerTag;
            break;
        case established:
            // The running association keeps its tags until a valid echo returns, so the offer
            // carries a new tag and the old pair travels as tie tags.
            tag = randomTag();
            localTie = m_localTag;
            peerTie = m_peerTag;
            break;
        default: return;
    }
    // The peer's Init tag serves twice, as the tag the peer checks on arrival and as the cookie's
    // peer tag; the same holds for ours as Init tag and cookie local tag.
    lkDTLSInitAck ack(init.getInitTag(), tag, tag, init.getInitTag(), localTie, peerTie,
                      lkPlatform::getMilliseconds(), from, init.getSecId());
    lkDynamicHMAC hmac(m_cookieHmacType, g_cookieSecret, kCookieSecretSize);
    // An unsigned cookie could never come back valid.
    if (!ack.signCookie(hmac)) return;
    sendPacket(from, ack);
}

void lkDTLSAssociation::handleInitAck(const lkAddr& from, const uint8_t* data, uint32_t length) {
    if (m_state != initSent) return;
    lkDTLSInitAck ack;
    uint32_t end = 0;
    if (!ack.deserialize(data, length, 0, &end)) return;
    // Kept whole because each echo, resends included, returns the cookie from it.
    m_storedInitAck = ack;
    // An answer to some other Init does not carry our tag and moves nothing.
    if (ack.getVtag() != m_localTag) return;
    m_peerTag = ack.getInitTag();
    sendCookieEcho(from);
    m_lastReceive.start();
    m_state = cookieEchoed;
}

// CookieEcho

void lkDTLSAssociation::sendCookieEcho(const lkAddr& to) {
    // Allows kMaxSends echoes, the same limit as for Init.
    if (m_echoCount++ > kMaxSends - 1) {
        m_state = closed;
        return;
    }
    const lkECCKey noKey;
    const lkDTLSCookieEcho echo(m_peerTag, m_storedInitAck, m_localAddr, m_eccKey ? *m_eccKey : noKey);
    if (sendPacket(to, echo) >= 0) m_state = cookieEchoed;
    // Started even when the send failed, so pump tries again after the usual interval.
    m_echoTimer.start();
}

bool lkDTLSAssociation::validateCookie(const lkAddr& from, const lkDTLSCookieEcho& echo) const {
    const lkDTLSInitAck& cookie = echo.getCookie();
    // Time stamps come from this machine's own clock on both occasions, so the peer's clock does
    // not matter.
    const uint32_t age = lkPlatform::getElapsedWholeSeconds(cookie.getTimestamp(), lkPlatform::getMilliseconds());
    // The cookie counts only from the address it was issued to and for less than
    // kCookieLifeSeconds. These cheap tests come before the MAC is computed.
    if (age >= kCookieLifeSeconds || cookie.getAddress() != from) return false;
    lkDynamicHMAC hmac(m_cookieHmacType, g_cookieSecret, kCookieSecretSize);
    return cookie.verifyCookie(hmac);
}

void lkDTLSAssociation::handleCookieEcho(const lkAddr& from, const uint8_t* data, uint32_t length) {
    lkDTLSCookieEcho echo;
    uint32_t end = 0;
    // Nothing in the association changes until the cookie has proved to be ours.
    if (!echo.deserialize(data, length, 0, &end) || !validateCookie(from, echo)) return;

    const lkDTLSInitAck& cookie = echo.getCookie();
    const uint16_t cl = cookie.getCookieLocalTag();
    const uint16_t cp = cookie.getCookiePeerTag();
    const uint16_t tl = cookie.getLocalTieTag();
    const uint16_t tp = cookie.getPeerTieTag();
    bool result = false;
    lkReference<lkCommonAddr> peerSet;
    if (echo.getCommonAddr(m_localAddr, peerSet)) {
        // A closed association takes both tags from the cookie, as it may not be the one that
        // answered the Init.
        if (m_state == closed) {
            m_localTag = cl;
            m_peerTag = cp;
            // Every mismatch of tags is sorted out here, so completeCookieEcho no longer looks at
            // them.
            result = completeCookieEcho(from, echo, peerSet, false);
        } else if (m_localTag != cl && m_peerTag == tp && m_localTag == tl && m_peerTag != cp) {
            // The peer restarted: new keys and a fresh start of the counters.
            if (!m_keyStore || !m_keyStore->contains(echo.getSecId())) {
                m_localTag = cl;
                m_peerTag = cp;
                result = refuseCookieEcho(from, echo);
            } else if (establishKeys(echo.getPublicKey(), lkDTLSCookieEcho::kPublicKeySize, echo.getSecId())) {
                reset();
                // Has to follow reset, which draws a random local tag and clears the peer tag.
                m_localTag = cl;
                m_peerTag = cp;
                result = completeCookieEcho(from, echo, peerSet, true);
            }
        } else if (m_localTag == cl && (m_peerTag != cp || tp == 0)) {
            m_peerTag = cp;
            result = completeCookieEcho(from, echo, peerSet, false);
        } else if (m_localTag == cl && m_peerTag == cp && tp != 0) {
            // A repeated echo: the peer missed the CookieAck.
            m_state = established;
            sendCookieAck(from);
            m_securityId = echo.getSecId();
            result = true;
        } else {
            // A valid cookie that fits no case changes neither tags nor keys, yet shows that the
            // peer is there.
            result = true;
        }
    }
    if (result) m_lastReceive.start();
}

// Makes the keys unless the restart case already has, attaches the address handle and answers. The
// CookieAck goes out only once the key is in place.
bool lkDTLSAssociation::completeCookieEcho(const lkAddr& from, const lkDTLSCookieEcho& echo,
                                           const lkReference<lkCommonAddr>& peerSet, bool keysMade) {
    if (!keysMade) {
        if (!m_keyStore || !m_keyStore->contains(echo.getSecId())) return refuseCookieEcho(from, echo);
        if (!establishKeys(echo.getPublicKey(), lkDTLSCookieEcho::kPublicKeySize, echo.getSecId())) return false;
    }
    lkReference<lkAddrHandle> handle;
    if (m_addrHandles && m_addrHandles->getAddrHandle(peerSet, echo.getSecId(), handle) && handle) {
        m_addrHandle = handle;
    } else if (m_state == closed) {
        return false;
    }
    if (m_addrHandle) m_addrHandle->setRealAddr(from);
    // Resends and the address reported with Data follow the peer to where the echo came from.
    m_peerAddr = from;
    sendCookieAck(from);
    m_state = established;
    m_securityId = echo.getSecId();
    return true;
}

bool lkDTLSAssociation::refuseCookieEcho(const lkAddr& from, const lkDTLSCookieEcho& echo) {
    sendError(from, echo.getSecId(), lkDTLSError::kNoKey);
    m_state = closed;
    // True because the echo was answered, if only with an error; the caller then counts the peer
    // as heard from.
    return true;
}

// Hashes shared secret and stored key, in that order, into the data key. Both ends must use the
// same order and hash, or their keys differ. The stored key makes the result depend on more than
// the public keys exchanged in the handshake.
bool lkDTLSAssociation::establishKeys(const uint8_t* publicKey, uint32_t length, const lkSecurityId& secId) {
    lkSecurityKey key;
    if (!m_keyStore || !m_eccKey || !m_keyStore->getKey(secId, key)) return false;
    uint8_t material[kSharedSecretRoom] = {};
    uint8_t digest[kDigestRoom] = {};
    uint8_t dataKey[lkDTLSData::kDataKeySize] = {};
    bool ok = m_eccKey->computeSharedSecret(publicKey, length, material, sizeof(material));
    if (ok) {
        std::memcpy(material + lkECCKey::kSharedSecretSize, key.getBytes(), lkSecurityKey::kSize);
        uint32_t digestLength = sizeof(digest);
        ok = m_hash.hash(material, sizeof(material), digest, digestLength);
        // A digest longer than the data key is cut to fit.
        if (ok) std::memcpy(dataKey, digest, digestLength < sizeof(dataKey) ? digestLength : sizeof(dataKey));
    }
    // A cipher that wants more key than the association key holds is not
    // keyed from bytes past its end.
    const uint32_t keyLength = lkCipherKeyLength(m_cipherType);
    // setKey stands last in the chain, so the cypher is not touched when the secret, the hash or
    // the length test failed.
    ok = ok && keyLength > 0 && keyLength <= sizeof(dataKey) && m_cypher.setKey(dataKey, keyLength);
    // The live key changes only when the new one is complete.
    if (ok) std::memcpy(m_dataKey, dataKey, sizeof(m_dataKey));
    // Reached on success and failure alike, so no early return may be added between the first use
    // of these buffers and here.
    scrub(material, sizeof(material));
    scrub(digest, sizeof(digest));
    scrub(dataKey, sizeof(dataKey));
    scrub(key.getBytes(), lkSecurityKey::kSize);
    return ok;
}

// CookieAck and Error

void lkDTLSAssociation::sendCookieAck(const lkAddr& to) {
    uint8_t publicKey[lkDTLSCookieAck::kPublicKeySize] = {};
    uint32_t length = sizeof(publicKey);
    if (!m_eccKey || !m_eccKey->exportPublicKey(publicKey, length)) std::memset(publicKey, 0, sizeof(publicKey));
    // Carries m_peerTag, so callers have to take that tag from the cookie before they call.
    sendPacket(to, lkDTLSCookieAck(m_peerTag, publicKey, endpointSecurityId()));
}

void lkDTLSAssociation::handleCookieAck(const uint8_t* data, uint32_t length) {
    lkDTLSCookieAck ack;
    uint32_t end = 0;
    if (!ack.deserialize(data, length, 0, &end) || ack.getVtag() != m_localTag || m_state != cookieEchoed) return;
    // On failure the state stays cookieEchoed, and pump goes on resending the echo until its
    // limit.
    if (!establishKeys(ack.getPublicKey(), lkDTLSCookieAck::kPublicKeySize, ack.getSecId())) return;
    m_lastReceive.start();
    m_state = established;
    m_securityId = ack.getSecId();
}

void lkDTLSAssociation::sendError(const lkAddr& to, const lkSecurityId& secId, uint32_t type) {
    sendPacket(to, lkDTLSError(m_peerTag, type, secId));
}

void lkDTLSAssociation::handleError(const uint8_t* data, uint32_t length) {
    lkDTLSError error;
    uint32_t end = 0;
    if (!error.deserialize(data, length, 0, &end) || error.getVtag() != m_localTag) return;
    // Other error types are read and ignored.
    if (error.getErrorType() == lkDTLSError::kNoKey) m_state = closed;
}

// Data

int32_t lkDTLSAssociation::send(const lkAddr& to, const uint8_t* payload, uint32_t length) {
    if (m_state != established) return -1;
    // Integer division sets the limit at 1255 bytes: 1255 / 8 is 156 and passes, 1256 / 8 is 157
    // and is refused.
    if (length / 8 > 156) return -6;
    // Raised before the packet is built, so a failed send uses up its number and the next packet
    // gets a new one.
    ++m_sendSeq;
    // The header takes the low 16 bits, 1 for packet 65537, while serializeProtected is given the
    // full count.
    lkDTLSData packet(m_peerTag, uint16_t(m_sendSeq));
    uint8_t buffer[kPacketBufferSize];
    uint32_t end = 0;
    if (!m_socket || !packet.serializeProtected(buffer, sizeof(buffer), 0, &end, m_sendSeq, m_dataKey, payload,
                                                length, m_cypher, m_hash))
        return -1;
    return m_socket->sendTo(to, buffer, end);
}

int32_t lkDTLSAssociation::handleData(lkAddr& from, const uint8_t* data, uint32_t length,
                                      lkReference<lkAddrHandle>* handleOut, uint8_t* out, uint32_t outSize) {
    if (m_state != established || !m_addrHandle || !m_addrHandle->getEndpoint().getCommonAddr()) return -2;
    lkDTLSData packet;
    uint32_t end = 0;
    uint32_t outLength = 0;
    if (!packet.deserializeProtected(data, length, 0, &end, m_replayWindow.getHighest(), m_dataKey, out, outSize,
                                     &outLength, m_cypher, m_hash))
        return -2;
    // Comes after deserializeProtected, so a packet that fails there cannot move the replay
    // window. As out was already handed over, its content counts only when the result is not
    // negative.
    if (!acceptSequence(packet)) return -2;
    // The caller gets the address the association is bound to, not the one this packet came from.
    from = m_peerAddr;
    if (handleOut) *handleOut = m_addrHandle;
    m_lastReceive.start();
    return int32_t(outLength);
}

bool lkDTLSAssociation::acceptSequence(const lkDTLSData& packet) {
    if (packet.getVtag() != m_localTag) return false;
    // The header's 16 bits are widened around the highest number seen, because the window works on
    // full 32-bit numbers.
    const uint32_t full = uint32_t(lkSequenceNumber::extend(int32_t(m_replayWindow.getHighest()), packet.getSeq(), 16));
    const int32_t result = m_replayWindow.update(full);
    return result == 1 || result == 2 || result == -1;
}
