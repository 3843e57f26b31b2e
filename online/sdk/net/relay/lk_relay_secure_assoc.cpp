/*
 * Runs the secure association with one peer, from the handshake of init, init-ack, cookie-echo and
 * cookie-ack to numbered, encrypted data packets. The initiator moves from closed through cookie
 * wait and cookie echoed to established; a new responder goes from closed to established in one
 * step, when a cookie-echo brings back a cookie made with the process's secret. handlePacket picks
 * the handler by packet type, and poll repeats unanswered packets and ends idle associations. Each
 * side's random tag marks the packets meant for it, and both tags go into the keys of the two
 * directions.
 */
#include "online/sdk/net/relay/lk_relay_secure_assoc.h"

#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/net/relay/lk_relay_hash.h"

namespace {

// Zero is kept out because it stands for no tag: an init must carry verification tag 0, and
// m_peerTag is 0 until the peer's tag is known.
uint32_t nonZeroTag() {
    uint32_t tag = 0;
    while (tag == 0) tag = lkRandom::getInstance().nextUInt32();
    return tag;
}

}  // namespace

lkTurnDTLSAssociation::lkTurnDTLSAssociation(const lkAddr& peerAddress, const lkMessageRelaySessionId& ownSessionId,
                                             const lkMessageRelaySessionKey& ownSessionKey)
    : m_ownSessionId(ownSessionId), m_ownSessionKey(ownSessionKey), m_peerAddress(peerAddress) {
    lkTurnDTLSCookieSecret::make();
    reset();
}

lkTurnDTLSAssociation::lkTurnDTLSAssociation(const lkTurnDTLSAssociation& other) = default;
lkTurnDTLSAssociation& lkTurnDTLSAssociation::operator=(const lkTurnDTLSAssociation& other) = default;
lkTurnDTLSAssociation::~lkTurnDTLSAssociation() = default;

// Leaves m_state, the session credentials and the derived keys alone, so each caller sets the
// state itself. The new local tag makes packets addressed to the old one fail their tag check.
void lkTurnDTLSAssociation::reset() {
    m_initSends = 0;
    m_cookieEchoSends = 0;
    // sendData adds before it reads, so the first packet after a reset has number 1.
    m_sendCounter.set(0);
    m_localTag = nonZeroTag();
    m_idleStopwatch.start();
    m_peerTag = 0;
    m_replayWindow.reset();
}

int lkTurnDTLSAssociation::getStatus() const {
    switch (m_state) {
        case kStateCookieWait:
        case kStateCookieEchoed: return kStatusConnecting;
        case kStateEstablished: return kStatusConnected;
        case kStateTimedOut: return kStatusTimedOut;
        default: return kStatusClosed;
    }
}

lkMessageRelaySessionId lkTurnDTLSAssociation::getPeerSessionId() const {
    // connect stores the peer's credentials before the handshake has proved anything, so they are
    // held back until the association is established.
    return m_state == kStateEstablished ? m_peerSessionId : lkMessageRelaySessionId();
}

lkMessageRelaySessionKey lkTurnDTLSAssociation::getPeerSessionKey() const {
    return m_state == kStateEstablished ? m_peerSessionKey : lkMessageRelaySessionKey();
}

// Initiator

int lkTurnDTLSAssociation::connect(uint8_t* out, uint32_t outSize, const lkMessageRelaySessionId& peerSessionId,
                                   const lkMessageRelaySessionKey& peerSessionKey) {
    m_peerSessionId = peerSessionId;
    m_peerSessionKey = peerSessionKey;
    // The init carries the peer's session id, so the credentials must be stored first.
    const int result = sendInit(out, outSize);
    // When the init cannot be written the state stays closed, and poll will not try to resend it.
    if (result >= 1) m_state = kStateCookieWait;
    return result;
}

int lkTurnDTLSAssociation::sendInit(uint8_t* out, uint32_t outSize) {
    // Six calls may write an init; the seventh closes the association. With a resend every two
    // seconds that is about twelve seconds after the first init. A call that fails for lack of
    // space counts as well.
    if (m_initSends++ >= kMaxInitSends) {
        m_state = kStateClosed;
        reset();
        return kAttemptsUsedUp;
    }
    const lkTurnDTLSInit init(m_localTag, m_peerSessionId, m_peerAddress);
    uint32_t end = 0;
    if (!init.serialize(out, outSize, 0, end) || !out) return kBufferTooSmall;
    // Started only after a successful write, so after a failed resend the old time still stands
    // and the next poll tries again at once.
    m_initStopwatch.start();
    return int(end);
}

int lkTurnDTLSAssociation::handleInitAck(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize) {
    if (m_state != kStateCookieWait) return kNothingToSend;
    lkTurnDTLSInitAck initAck;
    uint32_t end = 0;
    if (!initAck.deserialize(data, length, 0, end) || initAck.getVerificationTag() == 0) return kNothingToSend;
    // The second address is the one this side wrote into its init, so it must come back unchanged.
    if (initAck.getSecondAddress() != m_peerAddress) return kNothingToSend;
    if (initAck.getVerificationTag() != m_localTag) return kNothingToSend;
    // Kept whole because each cookie-echo returns it, including those that poll repeats later
    // without a new init-ack.
    m_initAck = initAck;
    // Must be set before the keys are derived, since both tags go into them.
    m_peerTag = initAck.getInitiateTag();
    if (initAck.getSessionId() != m_peerSessionId) return kNothingToSend;
    // The responder saw this side at the cookie's first address.
    if (!deriveSendKeys(initAck.getFirstAddress()) || !deriveReceiveKeys(initAck.getFirstAddress()))
        return kNothingToSend;
    const int result = sendCookieEcho(out, outSize);
    // If the echo did not fit, the state is still cookie wait, and the init-ack that answers the
    // next init gives another chance.
    if (result >= 1) {
        m_idleStopwatch.start();
        m_state = kStateCookieEchoed;
    }
    return result;
}

int lkTurnDTLSAssociation::sendCookieEcho(uint8_t* out, uint32_t outSize) {
    // Six sends are allowed, as for the init. The caller sees the end in the status, not in the
    // result, which is the same as for an idle call.
    if (m_cookieEchoSends++ >= kMaxCookieEchoSends) {
        m_state = kStateClosed;
        reset();
        return kNothingToSend;
    }
    uint8_t credentials[lkTurnDTLSCredentials::kWriteCapacity];
    // The length is 0 when the own credentials are not valid. The echo then goes out with an empty
    // record, which the responder accepts without changing what it holds.
    const uint32_t credentialsLength = writeCredentials(credentials, sizeof(credentials));
    const lkTurnDTLSCookieEcho echo(m_peerTag, m_initAck);
    uint32_t end = 0;
    if (!out || !echo.serialize(out, outSize, 0, end, credentials, uint16_t(credentialsLength)))
        return kBufferTooSmall;
    m_state = kStateCookieEchoed;
    m_cookieEchoStopwatch.start();
    return int(end);
}

void lkTurnDTLSAssociation::handleCookieAck(const uint8_t* data, uint32_t length) {
    lkTurnDTLSCookieAck ack;
    uint32_t end = 0;
    if (!ack.deserialize(data, length, 0, end) || ack.getVerificationTag() != m_localTag) return;
    // Repeated acks, which come when a cookie-echo was sent twice, are ignored and do not restart
    // the idle clock.
    if (m_state != kStateCookieEchoed) return;
    m_state = kStateEstablished;
    m_idleStopwatch.start();
}

void lkTurnDTLSAssociation::handleError(const uint8_t* data, uint32_t length) {
    lkTurnDTLSError error;
    uint32_t end = 0;
    if (!error.deserialize(data, length, 0, end) || error.getVerificationTag() != m_localTag) return;
    // Only a refused session id ends the association, and only before it is established; other
    // error codes are ignored.
    if (error.getErrorCode() != lkTurnDTLSError::kCodeWrongSession || m_state == kStateEstablished) return;
    m_state = kStateClosed;
    reset();
}

// Responder

int lkTurnDTLSAssociation::handleInit(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize) {
    lkTurnDTLSInit init;
    uint32_t end = 0;
    if (!init.deserialize(data, length, 0, end)) return kNothingToSend;
    // The initiator cannot know this side's tag yet, so the verification tag must be 0. Its own
    // tag must not be, because 0 means unknown.
    if (init.getVerificationTag() != 0 || init.getInitiateTag() == 0) return kNothingToSend;
    if (init.getSessionId() != m_ownSessionId) return sendError(init.getSessionId(), out, outSize);
    const int result = sendInitAck(init, out, outSize);
    m_idleStopwatch.start();
    return result;
}

// Leaves the state as it is: what the responder needs later travels in the cookie. The state
// decides which tag is offered and whether the current pair is added as tie tags.
int lkTurnDTLSAssociation::sendInitAck(const lkTurnDTLSInit& init, uint8_t* out, uint32_t outSize) {
    const uint32_t peerInitiateTag = init.getInitiateTag();
    uint32_t offered = m_localTag;
    uint32_t localTieTag = 0;
    uint32_t peerTieTag = 0;
    switch (m_state) {
        case kStateClosed:
        case kStateTimedOut: m_peerTag = peerInitiateTag; break;
        // Both sides have sent an init. The tag already sent in the own init is offered again,
        // without tie tags.
        case kStateCookieWait: break;
        case kStateCookieEchoed:
            localTieTag = m_localTag;
            peerTieTag = m_peerTag;
            break;
        case kStateEstablished:
            // A restarted peer: offer a fresh tag and keep the current ones
            // until its cookie-echo proves it.
            offered = nonZeroTag();
            // The tie tags let handleCookieEcho recognise a restart. If the current tags are 5 and
            // 9 and the peer returns with tag 7, the cookie holds the fresh tag and 7, with 5 and
            // 9 as the tie tags.
            localTieTag = m_localTag;
            peerTieTag = m_peerTag;
            break;
        default: break;
    }
    // The offered tag and the peer's tag are each passed twice, for the packet's own fields and
    // for the cookie.
    lkTurnDTLSInitAck initAck(peerInitiateTag, offered, offered, peerInitiateTag, localTieTag, peerTieTag,
                              lkPlatform::getMilliseconds(), m_peerAddress, init.getAddress(), init.getSessionId());
    // The secret belongs to the process and not to this object, so another association object can
    // check the cookie. The peer table depends on this.
    lkMessageRelayHmac hmac(lkTurnDTLSCookieSecret::get(), lkTurnDTLSCookieSecret::kSize);
    if (!initAck.setCookieMac(hmac)) return kFailed;
    uint32_t end = 0;
    if (!out || !initAck.serialize(out, outSize, 0, end)) return kBufferTooSmall;
    return int(end);
}

int lkTurnDTLSAssociation::sendError(const lkMessageRelaySessionId& refused, uint8_t* out, uint32_t outSize) {
    const lkTurnDTLSError error(m_peerTag, lkTurnDTLSError::kCodeWrongSession, refused);
    uint32_t end = 0;
    if (!out || !error.serialize(out, outSize, 0, end)) return kBufferTooSmall;
    return int(end);
}

bool lkTurnDTLSAssociation::verifyCookie(const lkTurnDTLSInitAck& cookie) const {
    // The millisecond clock wraps every 49.7 days: the age is taken modulo
    // 2^32, so that a cookie from before a wrap does not read as new. A
    // clock that went back counts as age 0, within the same bound.
    const uint32_t now = lkPlatform::getMilliseconds();
    const uint32_t timestamp = cookie.getTimestamp();
    // With now at 1000 and a timestamp of 4294966296, taken 1000 ms before the wrap, the
    // difference is 2000 ms and the cookie is 2 seconds old. The division cuts fractions, so 28999
    // ms still passes and 29000 ms does not.
    const bool fresh = (now - timestamp) / 1000u <= kMaxCookieAgeSeconds ||
                       (timestamp - now) / 1000u <= kMaxCookieAgeSeconds;
    if (!fresh) return false;
    // A cookie counts only for the address it was issued to.
    if (cookie.getFirstAddress() != m_peerAddress) return false;
    lkMessageRelayHmac hmac(lkTurnDTLSCookieSecret::get(), lkTurnDTLSCookieSecret::kSize);
    return cookie.verifyCookieMac(hmac);
}

int lkTurnDTLSAssociation::handleCookieEcho(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize) {
    lkTurnDTLSCookieEcho echo;
    uint8_t credentials[lkTurnDTLSCredentials::kWriteCapacity];
    uint32_t credentialsLength = 0;
    uint32_t end = 0;
    if (!echo.deserialize(data, length, 0, end, credentials, sizeof(credentials), credentialsLength))
        return kNothingToSend;
    const lkTurnDTLSInitAck& cookie = echo.getInitAck();
    // Nothing in the association may change before this check has passed.
    if (!verifyCookie(cookie)) return kNothingToSend;

    const uint32_t a = cookie.getCookieLocalTag();
    const uint32_t b = cookie.getCookiePeerTag();
    const uint32_t c = cookie.getLocalTieTag();
    const uint32_t d = cookie.getPeerTieTag();
    bool checkSession = true;
    if (m_state == kStateClosed || m_state == kStateTimedOut) {
        // The cookie was probably made by another object with another random tag, so both tags are
        // taken from it.
        m_localTag = a;
        m_peerTag = b;
    } else if (m_localTag == a && (m_peerTag != b || m_peerTag == 0)) {
        // This side's tag still stands and only the peer's is new, as when both sides sent an init
        // at once and m_peerTag is still 0.
        m_peerTag = b;
    } else if (m_localTag == a && m_peerTag == b) {
        // The same cookie-echo again: answer it again.
    } else if (m_peerTag != b && m_peerTag == d && m_localTag == c) {
        // The peer restarted.
        if (echo.getSessionId() != m_ownSessionId) return sendError(echo.getSessionId(), out, outSize);
        // The session id is checked before this point so that a wrong one cannot end the running
        // association. The tags must be set after the reset, which draws a new local tag; it also
        // clears the replay window, because the restarted peer counts from 1 again.
        reset();
        m_localTag = a;
        m_peerTag = b;
        checkSession = false;
    } else {
        // The tags fit neither this association nor the one it replaced, so the cookie is out of
        // date and nothing changes.
        return kNothingToSend;
    }
    if (checkSession && echo.getSessionId() != m_ownSessionId) return sendError(echo.getSessionId(), out, outSize);

    // This side is the cookie's second address: where the initiator sent its init.
    if (!deriveReceiveKeys(cookie.getSecondAddress())) return kNothingToSend;
    if (!readCredentials(credentials, credentialsLength)) return kNothingToSend;
    // Must come after readCredentials: the send direction uses the peer's session key, which a new
    // responder learns from that record.
    if (!deriveSendKeys(cookie.getSecondAddress())) return kNothingToSend;

    const lkTurnDTLSCookieAck ack(m_peerTag, m_ownSessionId);
    uint32_t ackEnd = 0;
    const bool written = out && ack.serialize(out, outSize, 0, ackEnd);
    // Holds even when the ack did not fit. The initiator then repeats its cookie-echo, which is
    // answered again as long as the cookie is fresh.
    m_state = kStateEstablished;
    m_idleStopwatch.start();
    return written ? int(ackEnd) : kBufferTooSmall;
}

// Keys: the receive direction is keyed with this side's session key, the
// send direction with the peer's, so each end derives both from the same bytes.

bool lkTurnDTLSAssociation::deriveSendKeys(const lkAddr& ownAddress) {
    // The receiver's tag and address come first in both directions. With tag 5 here and 9 at the
    // peer, this side sends with (9, 5), and the peer, calling deriveReceiveKeys, also passes (9,
    // 5).
    return deriveDirectionKeys(m_peerTag, m_localTag, m_peerAddress, ownAddress, m_peerSessionKey.getBytes(),
                               m_sendMacKey, getSendCipher());
}

bool lkTurnDTLSAssociation::deriveReceiveKeys(const lkAddr& ownAddress) {
    return deriveDirectionKeys(m_localTag, m_peerTag, ownAddress, m_peerAddress, m_ownSessionKey.getBytes(),
                               m_receiveMacKey, getReceiveCipher());
}

// Data

int lkTurnDTLSAssociation::sendData(const uint8_t* payload, uint16_t length, uint8_t kind, uint8_t* out,
                                    uint32_t outSize) {
    if (m_state != kStateEstablished) return kFailed;
    // The number is used up even if the packet cannot be written, so no two packets under the same
    // keys share one.
    m_sendCounter.add(1);
    const uint32_t number = uint32_t(m_sendCounter.get());
    // Number 499999999 is the last one sent. The next call closes the association, and a new
    // handshake has to start the count again.
    if (number > kLastSequenceNumber) {
        m_state = kStateClosed;
        reset();
        return kFailed;
    }
    lkTurnDTLSData data(m_peerTag, number);
    uint32_t end = 0;
    lkReference<lkMessageRelayAES> cipher = getSendCipher();
    if (!data.serializeEncrypted(out, outSize, 0, end, number, m_sendMacKey, payload, length, kind, cipher.get()))
        return kFailed;
    return int(end);
}

void lkTurnDTLSAssociation::handleData(const uint8_t* data, uint32_t length, uint8_t* payloadOut,
                                       uint32_t payloadCapacity, uint32_t& payloadLength, uint8_t& kind) {
    if (m_state != kStateEstablished) return;
    lkTurnDTLSHeader header;
    uint32_t end = 0;
    if (!header.deserialize(data, length, 0, end) || header.getVerificationTag() != m_localTag) return;

    lkTurnDTLSData packet;
    uint32_t openedLength = 0;
    uint8_t openedKind = 0;
    lkReference<lkMessageRelayAES> cipher = getReceiveCipher();
    if (!packet.deserializeDecrypted(data, length, 0, end, m_replayWindow.getHighest(), m_receiveMacKey, payloadOut,
                                     payloadCapacity, openedLength, openedKind, cipher.get()))
        return;
    // The window may move only after the packet has been opened; the number of a damaged packet
    // could push it forward and make it refuse good ones.
    if (!acceptSequenceNumber(packet)) return;
    // payloadOut may already hold the bytes of a repeated packet here. The length, still 0 in that
    // case, is what tells the caller to ignore them.
    payloadLength = openedLength;
    kind = openedKind;
    // Sending does not restart this clock, so a side that sends but hears nothing still times out.
    m_idleStopwatch.start();
}

bool lkTurnDTLSAssociation::acceptSequenceNumber(const lkTurnDTLSHeader& header) {
    if (header.getVerificationTag() != m_localTag) return false;
    // The header holds only the low kSequenceBits of the number; the full one is rebuilt from the
    // highest number seen so far.
    const uint32_t full = uint32_t(lkSequenceNumber::extend(int32_t(m_replayWindow.getHighest()),
                                                            header.getSequenceNumber(), lkTurnDTLSData::kSequenceBits));
    const int32_t verdict = m_replayWindow.update(full);
    return verdict > 0 || verdict == -1;
}

// Dispatch and timers

int lkTurnDTLSAssociation::handlePacket(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize,
                                        uint8_t* payloadOut, uint32_t payloadCapacity, uint32_t& payloadLength,
                                        uint8_t& kind) {
    // Cleared first, so that each early return below reads as no payload.
    payloadLength = 0;
    kind = 0;
    lkTurnDTLSHeader header;
    uint32_t end = 0;
    if (!data || length < lkTurnDTLSHeader::getSerializedSize() || !header.deserialize(data, length, 0, end) ||
        header.getVersion() != lkTurnDTLSHeader::kVersion)
        return kNothingToSend;
    switch (header.getType()) {
        case lkTurnDTLSHeader::kTypeInit: return handleInit(data, length, out, outSize);
        case lkTurnDTLSHeader::kTypeInitAck: return handleInitAck(data, length, out, outSize);
        case lkTurnDTLSHeader::kTypeCookieEcho: return handleCookieEcho(data, length, out, outSize);
        case lkTurnDTLSHeader::kTypeCookieAck: handleCookieAck(data, length); return kNothingToSend;
        case lkTurnDTLSHeader::kTypeError: handleError(data, length); return kNothingToSend;
        case lkTurnDTLSHeader::kTypeData:
            handleData(data, length, payloadOut, payloadCapacity, payloadLength, kind);
            return kNothingToSend;
        default: return kNothingToSend;
    }
}

int lkTurnDTLSAssociation::poll(uint8_t* out, uint32_t outSize) {
    if (m_idleStopwatch.getElapsedTimeInSeconds() > kIdleSeconds) {
        // reset restarts the idle clock but keeps the state. A timed-out association that is still
        // polled therefore becomes closed after another 40 seconds.
        m_state = m_state == kStateEstablished ? kStateTimedOut : kStateClosed;
        reset();
        return kNothingToSend;
    }
    // At most one packet is written per call, and a resend waits for the first poll after the two
    // seconds are over.
    if (m_state == kStateCookieEchoed && m_cookieEchoStopwatch.getElapsedTimeInSeconds() > kResendSeconds)
        return sendCookieEcho(out, outSize);
    if (m_state == kStateCookieWait && m_initStopwatch.getElapsedTimeInSeconds() > kResendSeconds)
        return sendInit(out, outSize);
    return kNothingToSend;
}
