/*
 * Runs one TURN allocation as a state machine that moves only when the owner calls in. The first
 * Allocate goes out without credentials, the 401 answer supplies realm and nonce, and a second,
 * authenticated Allocate brings the relayed address. From then on update refreshes the allocation
 * and renews permissions, while sendTo wraps payloads in Send indications. Requests pass through
 * sendRequest into the retransmitter, and a handler that returns true lets dispatch take its
 * request off the pending list. Incoming and outgoing messages share the same two caller-owned
 * buffers, so their bytes last only until the next message.
 */
#include "online/sdk/net/relay/lk_turn_client.h"

#include "online/sdk/net/relay/lk_stun_message.h"
#include "online/sdk/platform/lk_platform.h"

namespace {

// Several failures look alike from outside: a server without capacity reads as a network error,
// and bad request, unauthorized, forbidden permission and other failure all read as
// LK_TURN_FAILED. getState tells them apart.
int32_t statusOfState(uint32_t state) {
    switch (state) {
    case LK_TURN_STATE_IDLE:
        return LK_TURN_IDLE;
    case LK_TURN_STATE_ALLOCATE_SENT:
    case LK_TURN_STATE_AUTH_ALLOCATE_SENT:
        return LK_TURN_ALLOCATING;
    case LK_TURN_STATE_ALLOCATED:
        return LK_TURN_ALLOCATED;
    case LK_TURN_STATE_NETWORK_ERROR:
    case LK_TURN_STATE_NO_CAPACITY:
        return LK_TURN_NETWORK_ERROR;
    case LK_TURN_STATE_TIMED_OUT:
        return LK_TURN_TIMED_OUT;
    default:
        return LK_TURN_FAILED;
    }
}

// Relies on the order of the enum: the failure states are numbered from
// LK_TURN_STATE_NETWORK_ERROR up, so a new working state has to stay below it. update and receive
// test the range from ALLOCATE_SENT to ALLOCATED in the same way.
bool isFinal(uint32_t state) { return state >= LK_TURN_STATE_NETWORK_ERROR; }

// The error code of an error response; -1 when it is none or carries none.
int32_t errorCodeOf(const lkStunMessage& message) {
    // The callers test for no code of -1, so such a response stays unhandled and its request stays
    // pending.
    if (message.getClass() != LK_STUN_ERROR_RESPONSE || !message.getErrorCode().isPresent()) return -1;
    return message.getErrorCode().value;
}

}  // namespace

uint32_t lkTurnPermissionHasher::hash(const lkInetAddr& address) const {
    // Other families all share hash 0 and are told apart by equals alone.
    if (address.getFamily() != LK_AF_INET) return 0;
    const uint8_t* b = address.getStorage();
    // Storage bytes 192, 0, 2, 1 give 0x010200C0. The casts come before the shifts because a byte
    // promotes to signed int, where a high bit shifted by 24 would not fit.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

lkTurnClient::lkTurnClient(lkSocket* socket, const lkAddr& serverAddress, bool permissionsRequired,
                           const lkString& userName, const lkString& password, const lkString& expectedRealm,
                           lkRfcTurnListener* listener, uint8_t* sendBuffer, uint32_t sendSize, uint8_t* dataBuffer,
                           uint32_t dataCapacity)
    : m_permissionsRequired(permissionsRequired ? 1 : 0),
      m_sendBuffer(sendBuffer),
      m_sendSize(sendSize),
      m_dataBuffer(dataBuffer),
      m_dataCapacity(dataCapacity),
      m_retransmitter(socket),
      m_serverAddress(serverAddress),
      m_userName(userName),
      m_password(password),
      m_expectedRealm(expectedRealm),
      m_permissions(4),
      m_listener(listener) {
    // Without a running stopwatch keepPermissions would have nothing to measure its interval
    // against.
    m_upkeepStopwatch.start();
}

// Sends nothing to the server: an allocation still alive there runs out with its lifetime.
lkTurnClient::~lkTurnClient() = default;

int32_t lkTurnClient::getStatus() const { return statusOfState(m_state); }

// The state changes before the callback, so a listener that asks for the status sees the failure.
// The listener must not delete the client from here, since receive and dispatch still read members
// after a handler returns.
void lkTurnClient::fail(uint32_t state) {
    m_state = state;
    if (m_listener) m_listener->onTurnError(this, statusOfState(state));
}

void lkTurnClient::setNetworkError() {
    // The first failure stands, and the listener is not told of a second one.
    if (isFinal(m_state)) return;
    fail(LK_TURN_STATE_NETWORK_ERROR);
}

bool lkTurnClient::getRelayedAddress(lkAddr& out) const {
    if (m_state != LK_TURN_STATE_ALLOCATED) return false;
    out = m_relayedAddress;
    return true;
}

const lkTurnPermission* lkTurnClient::findPermission(const lkInetAddr& peer) const {
    return m_permissions.find(peer);
}

bool lkTurnClient::sendRequest(lkStunMessage& message) {
    const int32_t length = message.serialize(m_sendBuffer, m_sendSize);
    // Nothing has reached the retransmitter yet, so there is no pending request to take back.
    if (length < 1) {
        fail(LK_TURN_STATE_BAD_REQUEST);
        return false;
    }
    const int32_t sent = m_retransmitter.send(m_serverAddress, m_sendBuffer, uint32_t(length), message.getTransaction());
    // Would-block counts as sent because the retransmitter holds a copy and pump sends it again
    // once its time-out has run.
    if (sent > 0 || sent == LK_NET_WOULD_BLOCK) return true;
    fail(LK_TURN_STATE_NETWORK_ERROR);
    return false;
}

bool lkTurnClient::startAllocation() {
    if (m_state != LK_TURN_STATE_IDLE) return false;
    lkStunMessage message(m_dataBuffer, m_dataCapacity);
    message.initAllocate(kRequestedLifetime);
    // On failure sendRequest has already entered a final state, which the assignment to m_state
    // below must not overwrite.
    if (!sendRequest(message)) return false;
    m_allocateTransaction = message.getTransaction();
    m_state = LK_TURN_STATE_ALLOCATE_SENT;
    return true;
}

void lkTurnClient::update() {
    // Receiving comes before pump so that a response already waiting in the socket completes its
    // request before pump can resend it or give it up.
    if (m_state >= LK_TURN_STATE_ALLOCATE_SENT && m_state <= LK_TURN_STATE_ALLOCATED) receive();
    m_retransmitter.pump();

    if (m_state == LK_TURN_STATE_ALLOCATED) {
        const float age = m_allocationStopwatch.getElapsedTimeInSeconds();
        if (m_refreshPending) {
            // A refresh that is no longer pending was given up by the retransmitter, as an
            // answered one clears m_refreshPending. The age still counts from the last grant, so
            // the allocation may also run out while the refresh is being resent.
            if (!m_retransmitter.isPending(m_refreshTransaction) || age > float(m_lifetime)) {
                fail(LK_TURN_STATE_TIMED_OUT);
                return;
            }
        } else if (age > kRefreshAfter || age > float(m_lifetime / 2)) {
            sendRefresh();
            // sendRefresh may have ended in a failure state, so permissions wait for a later
            // update.
            return;
        }
        keepPermissions();
    } else if (m_state == LK_TURN_STATE_ALLOCATE_SENT || m_state == LK_TURN_STATE_AUTH_ALLOCATE_SENT) {
        // A handled response either starts a new pending transaction or leaves this state, so a
        // missing one means that the retransmitter gave up.
        if (!m_retransmitter.isPending(m_allocateTransaction)) fail(LK_TURN_STATE_TIMED_OUT);
    }
}

void lkTurnClient::receive() {
    for (;;) {
        lkAddr source;
        // The send buffer can take incoming datagrams because requests waiting for a response live
        // in the retransmitter's own copies.
        const int32_t length = m_retransmitter.receiveFrom(source, m_sendBuffer, m_sendSize);
        if (length == LK_NET_WOULD_BLOCK) return;
        // An empty datagram is not a socket failure: anyone could send one
        // and knock the allocation over.
        if (length == 0) continue;
        if (length < 1) {
            fail(LK_TURN_STATE_NETWORK_ERROR);
            return;
        }
        // Datagrams from other addresses are dropped before any parsing, and the loop goes on
        // until the socket is drained.
        if (source != m_serverAddress) continue;
        lkStunMessage message(m_dataBuffer, m_dataCapacity);
        if (!message.parse(m_sendBuffer, uint32_t(length), m_userName.getBuffer(), m_password.getBuffer(),
                           m_realm.getBuffer()))
            continue;
        dispatch(message);
        // A final state takes nothing more.
        if (m_state < LK_TURN_STATE_ALLOCATE_SENT || m_state > LK_TURN_STATE_ALLOCATED) return;
    }
}

// Matches a message to the request it answers, by state and transaction. A handler's false means
// "not an answer": the request stays pending and is resent until it is given up.
void lkTurnClient::dispatch(lkStunMessage& message) {
    bool handled = false;
    switch (m_state) {
    case LK_TURN_STATE_ALLOCATE_SENT:
        if (message.isTransaction(m_allocateTransaction)) handled = handleAllocateResponse(message);
        break;
    case LK_TURN_STATE_AUTH_ALLOCATE_SENT:
        if (message.isTransaction(m_allocateTransaction)) handled = handleAuthenticatedAllocateResponse(message);
        break;
    case LK_TURN_STATE_ALLOCATED:
        if (message.getClass() == LK_STUN_INDICATION && message.getMethod() == LK_STUN_DATA) {
            handleDataIndication(message);
            // An indication answers no request, so there is nothing to complete.
            return;
        }
        if (message.isTransaction(m_refreshTransaction)) {
            handled = handleRefreshResponse(message);
        } else if (m_permissionsRequired && message.getMethod() == LK_STUN_CREATE_PERMISSION) {
            // The table is keyed by address while a response names only its transaction, hence the
            // walk. Testing pending makes a repeated response to a finished request match nothing.
            for (auto it = m_permissions.begin(); it != m_permissions.end(); ++it) {
                lkTurnPermission& entry = it.value();
                if (entry.pending && entry.transaction == message.getTransaction()) {
                    handled = handlePermissionResponse(message, entry);
                    break;
                }
            }
        }
        break;
    default:
        break;
    }
    if (handled) m_retransmitter.complete(message.getTransaction());
}

bool lkTurnClient::handleAllocateResponse(lkStunMessage& message) {
    // Only an error can move the unauthenticated request on; a success is left unhandled.
    if (message.getClass() != LK_STUN_ERROR_RESPONSE || !message.getErrorCode().isPresent()) return false;
    const int32_t code = message.getErrorCode().value;
    if (code == 500 || code == 508) return false;  // the server is busy: the request is resent
    if (code != 401) {
        fail(LK_TURN_STATE_OTHER_FAILURE);
        return true;
    }
    const bool hasRealm = message.getRealm().isPresent();
    // The realm is checked before a request is built from the user name and password. With an
    // expected realm set, a response that names none fails as well.
    if (m_expectedRealm.getLength() != 0 && (!hasRealm || m_expectedRealm != message.getRealm().value.text)) {
        fail(LK_TURN_STATE_UNAUTHORIZED);
        return true;
    }
    // Realm and nonce are kept beyond this exchange: later refresh and permission requests carry
    // them, and receive passes the realm to parse.
    m_realm = hasRealm ? message.getRealm().value.text : "";
    m_nonce = message.getNonce().isPresent() ? message.getNonce().value.text : "";

    lkStunMessage request(m_dataBuffer, m_dataCapacity);
    request.initAuthenticatedAllocate(m_realm.getBuffer(), m_nonce.getBuffer(), m_userName.getBuffer(),
                                      m_password.getBuffer(), kRequestedLifetime);
    if (sendRequest(request)) {
        m_allocateTransaction = request.getTransaction();
        m_state = LK_TURN_STATE_AUTH_ALLOCATE_SENT;
    }
    return true;
}

bool lkTurnClient::handleAuthenticatedAllocateResponse(lkStunMessage& message) {
    if (message.getClass() == LK_STUN_SUCCESS_RESPONSE) {
        // An incomplete or unverified success ends the client here, whereas handleRefreshResponse
        // ignores one and keeps waiting.
        if (!message.getXorRelayedAddress().isPresent() || !message.getLifetime().isPresent() ||
            !message.isIntegrityVerified()) {
            fail(LK_TURN_STATE_OTHER_FAILURE);
            return true;
        }
        m_relayedAddress = message.getXorRelayedAddress().value;
        m_lifetime = message.getLifetime().value;
        m_allocationStopwatch.start();
        m_state = LK_TURN_STATE_ALLOCATED;
        // Called last, when address, lifetime and state are set, so the listener can already use
        // getRelayedAddress and sendTo.
        if (m_listener) m_listener->onTurnAllocated(this, m_relayedAddress);
        return true;
    }
    // Codes not listed, 500 for instance, leave the request pending; if nothing better arrives,
    // update ends in the timed-out state. A stale nonce, 438, is final here, unlike for a refresh.
    switch (errorCodeOf(message)) {
    case 300:
    case 420:
    case 442:
        fail(LK_TURN_STATE_OTHER_FAILURE);
        return true;
    case 400:
        fail(LK_TURN_STATE_BAD_REQUEST);
        return true;
    case 401:
    case 403:
    case 441:
        fail(LK_TURN_STATE_UNAUTHORIZED);
        return true;
    case 437:
    case 438:
        fail(LK_TURN_STATE_NETWORK_ERROR);
        return true;
    case 486:
    case 508:
        fail(LK_TURN_STATE_NO_CAPACITY);
        return true;
    default:
        return false;
    }
}

void lkTurnClient::sendRefresh() {
    lkStunMessage request(m_dataBuffer, m_dataCapacity);
    request.initRefresh(m_userName.getBuffer(), m_password.getBuffer(), m_realm.getBuffer(), m_nonce.getBuffer(),
                        kRequestedLifetime);
    // On failure m_refreshPending stays 0 and the client is already in a final state.
    if (!sendRequest(request)) return;
    m_refreshTransaction = request.getTransaction();
    m_refreshPending = 1;
}

bool lkTurnClient::handleRefreshResponse(lkStunMessage& message) {
    if (message.getClass() == LK_STUN_SUCCESS_RESPONSE) {
        if (!message.getLifetime().isPresent() || !message.isIntegrityVerified()) return false;
        m_lifetime = message.getLifetime().value;
        m_allocationStopwatch.start();
        m_refreshPending = 0;
        m_staleNonceCount = 0;
        return true;
    }
    const int32_t code = errorCodeOf(message);
    if (code == 438 && message.getNonce().isPresent()) {
        m_nonce = message.getNonce().value.text;
        ++m_staleNonceCount;
        // The allocation's age is not reset, so the next update sees the refresh still due and
        // sends it with the new nonce. A first 438 raises the count to 1 and retries; a second
        // without a success between makes it 2 and fails.
        if (m_staleNonceCount < 2) m_refreshPending = 0;
        else fail(LK_TURN_STATE_OTHER_FAILURE);
        return true;
    }
    if (code == 437 || code == 438) {
        fail(LK_TURN_STATE_NO_CAPACITY);
        return true;
    }
    return false;
}

bool lkTurnClient::sendCreatePermission(lkTurnPermission& permission) {
    lkStunMessage request(m_dataBuffer, m_dataCapacity);
    request.initCreatePermission(permission.peerAddress, m_userName.getBuffer(), m_password.getBuffer(),
                                 m_realm.getBuffer(), m_nonce.getBuffer());
    if (!sendRequest(request)) return false;
    // A renewal leaves established set, so sendTo keeps working for this peer while the answer is
    // outstanding.
    permission.pending = 1;
    permission.transaction = request.getTransaction();
    return true;
}

bool lkTurnClient::handlePermissionResponse(lkStunMessage& message, lkTurnPermission& permission) {
    if (message.getClass() == LK_STUN_SUCCESS_RESPONSE) {
        if (!message.isIntegrityVerified()) return false;
        // Read before established is set below: renewals restart the stopwatch without telling the
        // listener.
        const bool first = !permission.established;
        permission.pending = 0;
        permission.established = 1;
        permission.stopwatch.start();
        // The entry is not touched after the callback, because a sendTo made from it may insert
        // into the permission table.
        if (first && m_listener) m_listener->onTurnPermissionCreated(this, lkAddr(permission.peerAddress, 0));
        return true;
    }
    switch (errorCodeOf(message)) {
    case 400:
        fail(LK_TURN_STATE_BAD_REQUEST);
        return true;
    case 403:
        // The state belongs to the whole client, so a refusal for one peer ends the allocation's
        // use for all peers.
        fail(LK_TURN_STATE_PERMISSION_FORBIDDEN);
        return true;
    case 508:
        fail(LK_TURN_STATE_NO_CAPACITY);
        return true;
    default:
        return false;
    }
}

void lkTurnClient::keepPermissions() {
    if (!m_permissionsRequired || m_upkeepStopwatch.getElapsedTimeInSeconds() <= kUpkeepInterval) return;
    m_upkeepStopwatch.start();
    for (auto it = m_permissions.begin(); it != m_permissions.end(); ++it) {
        lkTurnPermission& entry = it.value();
        // The first request for a peer is sendTo's task and a pending one is the retransmitter's,
        // so only granted, idle entries are renewed here.
        if (!entry.established || entry.pending) continue;
        if (entry.stopwatch.getElapsedTimeInSeconds() <= kPermissionRenewAfter) continue;
        // A failed send has put the client in a final state, so the remaining entries are not
        // tried.
        if (!sendCreatePermission(entry)) return;
    }
}

void lkTurnClient::handleDataIndication(lkStunMessage& message) {
    const auto& peer = message.getXorPeerAddress();
    const auto& data = message.getData();
    if (!peer.isPresent() || !data.isPresent() || !data.value.buffer) return;
    // An entry is enough, granted or not; the peer's port plays no part.
    if (m_permissionsRequired && !m_permissions.find(peer.value.getAddress())) return;
    // A listener that calls sendTo from here reuses the buffer behind these bytes, so it must be
    // done with them or have copied them first.
    if (m_listener) m_listener->onTurnData(this, peer.value, data.value.buffer, data.value.length);
}

int32_t lkTurnClient::sendTo(const void* bytes, uint32_t length, const lkAddr& peer) {
    if (m_state == LK_TURN_STATE_ALLOCATE_SENT || m_state == LK_TURN_STATE_AUTH_ALLOCATE_SENT) return -2;
    if (m_state != LK_TURN_STATE_ALLOCATED) return -3;
    // 612 bytes pass and 613 are refused; a length of 0 passes when the pointer is not null.
    if (!bytes || length > kMaxPayload) return -6;

    if (m_permissionsRequired) {
        lkTurnPermission scratch;
        // Looked up without the port: all ports of one peer address share a permission.
        lkTurnPermission* entry = m_permissions.find(peer.getAddress());
        if (!entry) {
            lkTurnPermission fresh;
            fresh.peerAddress = peer.getAddress();
            if (m_permissions.insert(fresh.peerAddress, fresh)) {
                entry = m_permissions.find(fresh.peerAddress);
            } else {
                fail(LK_TURN_STATE_BAD_REQUEST);
                entry = &scratch;
            }
        }
        if (!entry->established) {
            if (!entry->pending) sendCreatePermission(*entry);
            // The payload is not kept, so the caller has to offer it again once the permission is
            // granted.
            return -2;
        }
    }

    lkStunMessage indication(m_dataBuffer, m_dataCapacity);
    indication.initSendIndication(static_cast<const uint8_t*>(bytes), length, peer);
    const int32_t size = indication.serialize(m_sendBuffer, m_sendSize);
    if (size < 1) {
        fail(LK_TURN_STATE_BAD_REQUEST);
        return -1;
    }
    const int32_t sent = m_retransmitter.sendTo(m_serverAddress, m_sendBuffer, uint32_t(size));
    // Indications get no response and are not resent: on would-block the datagram is lost, as UDP
    // allows, and still reported as sent. The result is the payload's length, not the datagram's.
    if (sent > 0 || sent == LK_NET_WOULD_BLOCK) return int32_t(length);
    fail(LK_TURN_STATE_NETWORK_ERROR);
    return -1;
}
