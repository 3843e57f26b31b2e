// Construction, the set-up as initiator and responder, messages and closing.
// The two pump operations are in lk_unicast_connection_packets.cpp.
#include "online/sdk/net/transport/lk_unicast_connection.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/net/transport/lk_addr_handle.h"
#include "online/sdk/net/transport/lk_chunk.h"
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_handshake_chunks.h"
#include "online/sdk/net/transport/lk_message.h"
#include "online/sdk/net/transport/lk_reliable_receive_window.h"
#include "online/sdk/net/transport/lk_reliable_send_window.h"

lkUnicastConnection::lkUnicastConnection(const lkReference<lkCommonAddr>& commonAddr,
                                         lkAddrHandleList* addrHandleList, bool acceptLateUnreliable)
    : lkConnection(commonAddr),
      addrHandleList(addrHandleList),
      acceptLateUnreliable(acceptLateUnreliable ? 1 : 0) {
    if (!addrHandleList) lkLogMessage("unicast connection: no address-handle list");
    // Both constructors share reset, which deletes the two window pointers, so these must already
    // be null when the body runs.
    reset();
}

lkUnicastConnection::lkUnicastConnection(lkAddrHandleList* addrHandleList, bool acceptLateUnreliable)
    : lkConnection(),
      addrHandleList(addrHandleList),
      acceptLateUnreliable(acceptLateUnreliable ? 1 : 0) {
    if (!addrHandleList) lkLogMessage("unicast connection: no address-handle list");
    reset();
}

lkUnicastConnection::~lkUnicastConnection() {
    delete sendWindow;
    delete receiveWindow;
    keptInitAck.reset();
    controlQueue.clear();
}

// Drops the windows, queued control chunks, send counts and round-trip estimate of an association,
// and draws a new local tag. It leaves state alone, so a caller that resets a live connection must
// set the state itself, as handleCookieEcho does for a restarted peer.
void lkUnicastConnection::reset() {
    delete sendWindow;
    sendWindow = nullptr;
    delete receiveWindow;
    receiveWindow = nullptr;
    controlQueue.clear();
    unreliableSendWindow.reset();
    unreliableReceiveWindow.reset();
    lastSendTimer.start();
    lastReceiveTimer.start();
    initTimer.sendCount = 0;
    cookieTimer.sendCount = 0;
    shutdownTimer.sendCount = 0;
    localTag = lkRandom::getInstance().nextUInt32();
    peerTag = 0;
    // Both at zero mark the estimate as empty: the send window's updateRoundTrip then takes the
    // first sample whole instead of averaging it in.
    srtt = 0.0f;
    rttvar = 0.0f;
}

// Only queues the chunk; nothing is sent here. The sendAlone mark is stored with the entry, and of
// the chunks queued below only INIT_ACK sets it.
void lkUnicastConnection::appendControl(const lkReference<lkChunk>& chunk, bool sendAlone) {
    controlQueue.append(ControlEntry{chunk, uint8_t(sendAlone ? 1 : 0)});
}

// Needs a non-null addrHandleList, which callers check first. When the lookup fails, the address
// held so far stays in use.
void lkUnicastConnection::refreshCommonAddr() {
    lkReference<lkCommonAddr> addr;
    lkSecurityId id;
    if (addrHandleList->getAddrAndSecID(getAddrHandle(), addr, id)) setCommonAddr(addr);
}

// The default takes in the shutdown states, so a connection reads as disconnecting from close
// until it reaches LK_UNICAST_CLOSED.
lkConnectionStatus lkUnicastConnection::getStatus() const {
    switch (state) {
    case LK_UNICAST_CLOSED:
        return LK_CONNECTION_DISCONNECTED;
    case LK_UNICAST_INIT_SENT:
    case LK_UNICAST_COOKIE_ECHOED:
        return LK_CONNECTION_CONNECTING;
    case LK_UNICAST_ESTABLISHED:
        return LK_CONNECTION_CONNECTED;
    default:
        return LK_CONNECTION_DISCONNECTING;
    }
}

// ---- set-up as initiator

bool lkUnicastConnection::connect() {
    if (state != LK_UNICAST_CLOSED) return false;
    // The state moves only after the INIT is queued, so a failure here leaves the connection
    // closed.
    if (!lkConnection::connect() || !sendInit()) return false;
    state = LK_UNICAST_INIT_SENT;
    return true;
}

bool lkUnicastConnection::sendInit() {
    // The count is checked before it is raised, so exactly kMaxSends INITs can be queued before
    // this fails; reset starts the count again.
    if (initTimer.sendCount >= kMaxSends) return false;
    ++initTimer.sendCount;
    initTimer.watch.start();
    appendControl(lkMakeReference<lkInitChunk>(localTag), false);
    // LK_UNICAST_CLOSED is accepted because connect calls this before it changes the state.
    return state == LK_UNICAST_CLOSED || state == LK_UNICAST_INIT_SENT;
}

bool lkUnicastConnection::handleInitAck(const lkReference<lkInitAckChunk>& initAck, uint32_t packetTag) {
    // The packet must carry the tag our INIT announced, which ties the answer to this attempt. A
    // second INIT_ACK finds the state already moved on and is refused.
    if (state != LK_UNICAST_INIT_SENT || packetTag != localTag) return false;
    // A refused INIT_ACK leaves the tags as they were.
    if (initAck->getInitiateTag() == 0) return false;
    peerTag = initAck->getInitiateTag();
    const bool sent = sendCookieEcho(initAck);
    // If the cookie may not be sent any more, the state and the INIT timer stay as they are.
    if (sent) {
        initTimer.watch.reset();
        state = LK_UNICAST_COOKIE_ECHOED;
    }
    return sent;
}

bool lkUnicastConnection::sendCookieEcho(const lkReference<lkInitAckChunk>& initAck) {
    // Held beyond this call, since the cookie to echo is read out of the INIT_ACK.
    keptInitAck = initAck;
    if (cookieTimer.sendCount >= kMaxSends) return false;
    ++cookieTimer.sendCount;
    lkReference<lkByteBuffer> cookie;
    if (initAck && initAck->getCookieData(cookie)) {
        cookieTimer.watch.start();
        appendControl(lkMakeReference<lkCookieEchoChunk>(cookie), false);
    }
    return true;
}

bool lkUnicastConnection::handleCookieAck(uint32_t packetTag) {
    // A repeated COOKIE_ACK finds the connection established and is refused, so the listeners hear
    // of the connect once.
    if (packetTag != localTag || state != LK_UNICAST_COOKIE_ECHOED) return false;
    state = LK_UNICAST_ESTABLISHED;
    cookieTimer.watch.reset();
    // Last: a listener may act on the connection, even let it go.
    notifyConnectResult(true);
    return true;
}

// ---- set-up as responder

bool lkUnicastConnection::handleInit(const lkInitChunk& init) {
    // Checked before refreshCommonAddr, which uses the list without a test of its own.
    if (!addrHandleList) return false;
    refreshCommonAddr();
    if (init.getInitiateTag() == 0) return false;
    return sendInitAck(init);
}

// Answers an INIT without changing the state. What is needed to finish the set-up travels in the
// cookie and comes back to handleCookieEcho; the tags put into it depend on how far this side has
// got.
bool lkUnicastConnection::sendInitAck(const lkInitChunk& init) {
    const uint32_t theirTag = init.getInitiateTag();
    uint32_t initiateTag = localTag;
    uint32_t localTie = 0;
    uint32_t peerTie = 0;
    switch (state) {
    case LK_UNICAST_CLOSED:
    case LK_UNICAST_SHUTDOWN_ACK_SENT:
        peerTag = theirTag;
        break;
    case LK_UNICAST_INIT_SENT:
        // Both sides are connecting at once: the cookie carries the tag our own INIT announced, so
        // its echo matches localTag, and peerTag is learned from the cookie then.
        break;
    case LK_UNICAST_COOKIE_ECHOED:
        localTie = localTag;
        peerTie = peerTag;
        break;
    default:
        // An association is up: the cookie names it by the tie tags, so a
        // restarted peer can be told from a stale or foreign cookie.
        initiateTag = lkRandom::getInstance().nextUInt32();
        // The current tags go only into the cookie; localTag and peerTag themselves stay, so the
        // running association is undisturbed unless the cookie is echoed.
        localTie = localTag;
        peerTie = peerTag;
        break;
    }
    auto cookie = lkMakeReference<lkCookie>(initiateTag, theirTag, localTie, peerTie);
    appendControl(lkMakeReference<lkInitAckChunk>(initiateTag, cookie, theirTag), true);
    return true;
}

bool lkUnicastConnection::handleCookieEcho(const lkCookieEchoChunk& cookieEcho) {
    lkReference<lkCookie> cookie;
    if (!cookieEcho.getCookie(cookie)) return false;
    const uint32_t cLocal = cookie->getLocalTag();
    const uint32_t cPeer = cookie->getPeerTag();

    if (state == LK_UNICAST_CLOSED) {
        if (!addrHandleList) return false;
        refreshCommonAddr();
        // The tags come from the cookie, since the local one may have been redrawn or the peer one
        // replaced by a later INIT.
        localTag = cLocal;
        peerTag = cPeer;
        sendCookieAck();
        state = LK_UNICAST_ESTABLISHED;
        notifyConnectResult(true);
        return true;
    }
    // Say the tags are local 7 and peer 9, and a restarted peer sends an INIT with tag 20.
    // sendInitAck draws 31 and issues a cookie with 31, 20 and the tie tags 7, 9. On its return
    // both main tags differ and both tie tags match, which means a restart.
    if (localTag != cLocal && peerTag != cPeer && localTag == cookie->getLocalTieTag() &&
        peerTag == cookie->getPeerTieTag()) {
        // The peer restarted: everything of the old association goes.
        reset();
        // Must follow reset, which clears the control queue and would drop the acknowledgement.
        sendCookieAck();
        if (!addrHandleList) return false;
        refreshCommonAddr();
        // Replaces the random tag reset has just drawn; the peer was given the cookie's.
        localTag = cLocal;
        peerTag = cPeer;
        state = LK_UNICAST_ESTABLISHED;
        notifyReconnect();
        return true;
    }
    if (localTag == cLocal) {
        // The peer may echo the cookie again when our COOKIE_ACK was lost. It gets another one,
        // but an already established connection is not reported a second time.
        const bool changed = state != LK_UNICAST_ESTABLISHED;
        state = LK_UNICAST_ESTABLISHED;
        peerTag = cPeer;
        initTimer.watch.reset();
        cookieTimer.watch.reset();
        sendCookieAck();
        if (changed) notifyConnectResult(true);
        return true;
    }
    // Another association's cookie.
    return peerTag != cPeer;
}

bool lkUnicastConnection::sendCookieAck() {
    appendControl(lkMakeReference<lkCookieAckChunk>(), false);
    return true;
}

// ---- messages

bool lkUnicastConnection::send(const lkReference<lkMessage>& message, bool reliable) {
    // Once close has moved the state on, new messages are refused.
    if (state != LK_UNICAST_ESTABLISHED || !message) return false;
    if (message->getSize() > kMaxMessageSize) return false;
    auto chunk = lkMakeReference<lkDataChunk>(message, reliable ? uint8_t(0) : uint8_t(LK_DATA_UNRELIABLE));
    // Two long compact lengths can push a chunk of an admitted message past
    // a packet's room; it could never go out and would hold back the rest.
    if (chunk->getSerializedSize() > kMaxChunkRoom) return false;
    if (!reliable) {
        unreliableSendWindow.add(chunk);
        return true;
    }
    if (!sendWindow) sendWindow = new lkReliableSendWindow();
    // False also when the window is full, that is while the chunk 128 TSNs back is unacknowledged;
    // the message is then not held and the caller has to offer it again.
    return sendWindow->add(chunk);
}

bool lkUnicastConnection::getMessage(lkReference<lkMessage>& out) {
    lkReference<lkDataChunk> chunk;
    // Reliable messages go first. A hole in their order does not hold up the unreliable ones, so
    // the order between the two kinds is not kept. When neither has a message, out is left
    // untouched.
    if (receiveWindow) {
        receiveWindow->takeNext(chunk);
        if (chunk) {
            out = chunk->getMessage();
            return true;
        }
    }
    unreliableReceiveWindow.takeInOrder(chunk);
    if (!chunk) return false;
    out = chunk->getMessage();
    return true;
}

bool lkUnicastConnection::getLateMessage(lkReference<lkMessage>& out) {
    lkReference<lkDataChunk> chunk;
    // Late chunks have their own call, which keeps them out of the ordered stream getMessage
    // returns.
    unreliableReceiveWindow.takeLate(chunk);
    if (!chunk) return false;
    out = chunk->getMessage();
    return true;
}

// ---- closing

void lkUnicastConnection::close() {
    switch (state) {
    case LK_UNICAST_INIT_SENT:
    case LK_UNICAST_COOKIE_ECHOED:
        abort();
        break;
    case LK_UNICAST_ESTABLISHED:
        // No SHUTDOWN is queued here; only the state and the guard timer change. A second close
        // falls to the default and does not restart the timer.
        state = LK_UNICAST_SHUTDOWN_PENDING;
        shutdownGuard.start();
        break;
    default:
        break;
    }
}

bool lkUnicastConnection::sendShutdownChunk(const lkReference<lkChunk>& chunk) {
    // SHUTDOWN and SHUTDOWN_ACK share this timer and count, so kMaxSends limits the two together.
    if (shutdownTimer.sendCount >= kMaxSends) return false;
    ++shutdownTimer.sendCount;
    appendControl(chunk, false);
    shutdownTimer.watch.start();
    return true;
}

bool lkUnicastConnection::sendShutdown() { return sendShutdownChunk(lkMakeReference<lkShutdownChunk>()); }

bool lkUnicastConnection::sendShutdownAck() { return sendShutdownChunk(lkMakeReference<lkShutdownAckChunk>()); }

bool lkUnicastConnection::sendShutdownComplete() {
    // Uses neither the shutdown count nor its timer, unlike the two chunks above.
    appendControl(lkMakeReference<lkShutdownCompleteChunk>(), false);
    return true;
}

void lkUnicastConnection::abort() {
    // Kept because the report depends on the state being left. An abort of a closed connection
    // matches neither case and reports nothing. The second test relies on the shutdown states
    // being numbered above LK_UNICAST_ESTABLISHED. No chunk is queued, so the peer is not told
    // from here.
    const uint32_t was = state;
    // Closed before the listeners hear of it, so that what they ask of the
    // connection already reads disconnected.
    state = LK_UNICAST_CLOSED;
    if (was == LK_UNICAST_INIT_SENT || was == LK_UNICAST_COOKIE_ECHOED) notifyConnectResult(false);
    else if (was >= LK_UNICAST_ESTABLISHED) notifyDisconnect();
}

// ---- listener reports

void lkUnicastConnection::notifyConnectResult(bool success) {
    // Success comes from the two cookie handlers, failure from abort during set-up; each calls
    // this after its state change, so a listener sees the new status.
    notifyListeners(success ? NOTIFY_CONNECT : NOTIFY_CONNECT_FAILED);
}

// Over a copy: a listener told of the end may remove itself or others.
void lkUnicastConnection::notifyDisconnect() { notifyRegisteredListeners(NOTIFY_DISCONNECT); }

// A reconnect is a disconnect too (the listener's default tells it as one),
// so it walks a copy as well: a walk in place would skip the listener after
// one that removes itself.
void lkUnicastConnection::notifyReconnect() { notifyRegisteredListeners(NOTIFY_RECONNECT); }
