/*
 * Drives the lobby connection by polling: after connect, progress comes from the caller's calls to
 * receiveMessage and send, which run updateOutgoing to finish the TCP connect, write the queue and
 * check the timeouts. receiveMessage then lets receiveFrame gather one frame, over several calls
 * if need be, and picks a handler by handshake stage and first body byte. The hello, keep-alives
 * and data frames share one first-in, first-out queue. Failures end in closeSequence, a close by
 * the server in endByServerClose; both run listener code that may drop the last outside reference,
 * so the entry points hold one of their own.
 */
#include "online/sdk/lobby/lk_lobby_connection.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_random.h"

#include <cstring>

namespace {

// Every write is charged this much overhead against the limiter.
constexpr uint32_t kWriteOverhead = 40;
// Counts only while the connect is pending; its clock starts when the socket answers that the
// connect would block.
constexpr float kConnectTimeoutSeconds = 30.0f;
constexpr float kKeepAliveSeconds = 40.0f;
// Measured from the last byte received, zero-length frames included.
constexpr float kReceiveTimeoutSeconds = 120.0f;
// Five 32-bit words and the 8-byte client nonce: 5 * 4 + 8 = 28.
constexpr uint32_t kHelloSize = 28;

}  // namespace

// Users must cope with an empty result: at a count of zero the entry points hold nothing and the
// listener is handed a null reference.
lkReference<lkLobbyConnection> lkLobbyConnection::keepAlive() {
    // A connection nobody holds yet (or one being destroyed) must not be
    // released by its own reference.
    return lkReference<lkLobbyConnection>(getReferenceCount() ? this : nullptr);
}

// A null buffer, or one without data, leaves the transfer with nothing remaining.
lkPendingBufferTransfer::lkPendingBufferTransfer(const lkReference<lkByteBuffer>& buffer) : m_buffer(buffer) {
    if (buffer) {
        m_position = buffer->getData();
        m_remaining = m_position ? buffer->getDataSize() : 0;
    }
}

// length counts from the header start, so it covers header and payload together and is not the
// buffer's data size.
lkPendingBufferTransfer::lkPendingBufferTransfer(const lkReference<lkTaskByteBuffer>& buffer, uint32_t length,
                                                 bool throttled)
    : m_buffer(buffer), m_throttled(throttled) {
    if (buffer) {
        m_position = buffer->getHeaderStart();
        m_remaining = m_position ? length : 0;
    }
}

lkPendingBufferTransfer::~lkPendingBufferTransfer() = default;

// The clamp keeps the unsigned remainder from wrapping: with 10 bytes left, advance(12) moves 10
// and leaves 0.
void lkPendingBufferTransfer::advance(uint32_t count) {
    if (count > m_remaining) count = m_remaining;
    m_position += count;
    m_remaining -= count;
}

lkLobbyConnection::lkLobbyConnection(const lkAddr& server, lkLobbyConnectionListener* listener,
                                     bool sendHelloOnConnect, bool unused, uint32_t maximumSendPayload,
                                     uint32_t maximumReceiveFrame)
    : m_serverAddress(server),
      m_sendHelloOnConnect(sendHelloOnConnect),
      m_maximumSendPayload(maximumSendPayload),
      m_maximumReceiveFrame(maximumReceiveFrame),
      m_listener(listener),
      m_bandwidthLimiter(kWriteOverhead) {
    (void)unused;
    if (!m_socket.create(m_serverAddress.getAddress().getFamily(), false))
        lkLogMessage("lobby connection: no socket");
}

// The listener is not told from here; an owner that wants onDisconnect has to call disconnect
// first.
lkLobbyConnection::~lkLobbyConnection() {
    m_socket.close();
    m_sendQueue.clear();
    m_receiveTransfer = nullptr;
    m_receiveBuffer = nullptr;
    delete m_sendCipher;
    delete m_receiveCipher;
}

bool lkLobbyConnection::connect(const lkAuthInfo& authInfo) {
    const lkReference<lkLobbyConnection> alive = keepAlive();
    // Set before the socket is tried, so that an immediate failure reaches closeSequence as
    // connecting and is told as onConnectFailed.
    m_status = STATUS_CONNECTING;
    m_stage = STAGE_NONE;
    m_authInfo = authInfo;
    std::memcpy(m_ticketKey, authInfo.m_key, sizeof m_ticketKey);
    lkRandom::getInstance().getBytes(m_clientNonce, sizeof m_clientNonce);
    const int32_t result = m_socket.connect(m_serverAddress);
    // The usual answer of a non-blocking connect; from here updateOutgoing polls for the outcome.
    if (result == LK_NET_WOULD_BLOCK) {
        m_connectClock.start();
        return true;
    }
    if (result == 1) {
        // Must come before notifyConnectResult: sending the hello runs updateOutgoing, which would
        // poll the connect again if the status still said connecting.
        m_status = STATUS_CONNECTED;
        notifyConnectResult();
        return true;
    }
    lkLogMessage("lobby connection: connect failed");
    closeSequence();
    return false;
}

void lkLobbyConnection::disconnect() {
    const lkReference<lkLobbyConnection> alive = keepAlive();
    closeSequence();
}

// m_status follows the TCP connection, while this also waits for the handshake. A failure during
// the handshake is therefore told as onDisconnect, although callers were still reading connecting
// here.
uint32_t lkLobbyConnection::getStatus() const {
    if (m_status == STATUS_CONNECTED && m_stage != STAGE_ESTABLISHED) return STATUS_CONNECTING;
    return m_status;
}

lkBandwidthLimiter& lkLobbyConnection::getBandwidthLimiter() { return m_bandwidthLimiter; }

void lkLobbyConnection::setThrottled(bool throttled) { m_throttleNewFrames = throttled; }

void lkLobbyConnection::closeSequence() {
    const lkReference<lkLobbyConnection> alive = keepAlive();
    // Told once: not again from a listener that closes from inside its call,
    // nor while the server's own close is being told.
    if (m_status != STATUS_DISCONNECTED && m_status != STATUS_DISCONNECTING && !m_closing && m_listener) {
        // m_status keeps its old value during the listener's call, so this flag is what makes send
        // and receiveMessage refuse work meanwhile.
        m_closing = true;
        if (m_status == STATUS_CONNECTING) m_listener->onConnectFailed(alive);
        else m_listener->onDisconnect(alive);
        m_closing = false;
    }
    m_status = STATUS_DISCONNECTED;
    m_socket.close();
}

void lkLobbyConnection::endByServerClose() {
    // The socket stays open until disconnect or destruction.
    m_status = STATUS_DISCONNECTING;
    if (m_listener) m_listener->onDisconnect(keepAlive());
    m_status = STATUS_DISCONNECTED;
}

// A failed connect is told by the close sequence.
void lkLobbyConnection::notifyConnectResult() {
    // Both clocks start when TCP is up, so the receive timeout also covers a server that never
    // answers the hello.
    m_lastSendClock.start();
    m_lastReceiveClock.start();
    if (m_sendHelloOnConnect) sendHello();
    // Not when the hello's write has already ended the connection.
    if (m_listener && m_status == STATUS_CONNECTED) m_listener->onConnect(keepAlive());
}

void lkLobbyConnection::sendHello() {
    uint8_t hello[kHelloSize];
    lkStoreUInt32LE(hello + 0, 200);
    lkStoreUInt32LE(hello + 4, 200);
    lkStoreUInt32LE(hello + 8, PROTOCOL_VERSION);
    lkStoreUInt32LE(hello + 12, PROTOCOL_VERSION);
    // The same limit receiveFrame enforces: a longer frame closes the connection.
    lkStoreUInt32LE(hello + 16, m_maximumReceiveFrame);
    std::memcpy(hello + 20, m_clientNonce, sizeof m_clientNonce);
    sendRaw(hello, sizeof hello);
    m_stage = STAGE_HELLO_SENT;
}

// True means the bytes were queued, not that they were sent; a failed write shows in m_status
// instead.
bool lkLobbyConnection::sendRaw(const uint8_t* data, uint32_t length) {
    lkReference<lkByteBuffer> buffer(new lkByteBuffer(length, false));
    const bool ok = buffer->writeBytes(data, length);
    if (ok) m_sendQueue.append(lkPendingBufferTransfer(buffer));
    updateOutgoing();
    return ok;
}

// Only the front transfer is written, so a throttled or partly sent frame holds back everything
// behind it, and the bytes of two frames never mix on the stream.
bool lkLobbyConnection::writeQueue() {
    while (lkPendingBufferTransfer* transfer = m_sendQueue.getFront()) {
        if (m_status != STATUS_CONNECTED) return false;
        uint32_t amount = transfer->getRemaining();
        if (transfer->isThrottled()) {
            // The allowance includes the overhead. With 1,000 bytes left, 1,040 are asked for; if
            // 240 are allowed, 200 are written now. An allowance of 40 or less leaves no room for
            // data, so the queue waits.
            const uint32_t allowed = m_bandwidthLimiter.getAllowed(amount + kWriteOverhead);
            if (allowed <= kWriteOverhead) return false;
            amount = allowed - kWriteOverhead;
        }
        if (amount > 0) {
            const int32_t written = m_socket.send(transfer->getPosition(), amount);
            // Tested ahead of the failure check, because a full socket is a normal pause and the
            // transfer resumes from its current position.
            if (written == LK_NET_WOULD_BLOCK) return false;
            if (written <= 0) {
                lkLogMessage("lobby connection: write failed");
                closeSequence();
                return false;
            }
            m_lastSendClock.start();
            // Unthrottled writes are charged too, and a frame sent in several writes pays the
            // overhead for each of them.
            m_bandwidthLimiter.consume(static_cast<uint32_t>(written) + kWriteOverhead);
            transfer->advance(static_cast<uint32_t>(written));
        }
        if (transfer->getRemaining() == 0) {
            lkPendingBufferTransfer done;
            m_sendQueue.takeFront(done);
        }
    }
    return true;
}

void lkLobbyConnection::updateOutgoing() {
    m_bandwidthLimiter.update();
    if (m_status == STATUS_CONNECTING) {
        int32_t state = 1;
        const bool connected = m_socket.checkConnect(state);
        // Any state other than 1 counts as a connect error, and it is looked at before the
        // connected result.
        if (state != 1) {
            lkLogMessage("lobby connection: connect error");
            closeSequence();
            return;
        }
        if (!connected) {
            if (m_connectClock.getElapsedTimeInSeconds() > kConnectTimeoutSeconds) {
                lkLogMessage("lobby connection: connect timed out");
                closeSequence();
            }
            return;
        }
        m_status = STATUS_CONNECTED;
        notifyConnectResult();
    }
    // Tested afresh instead of in an else branch: a connect completed just above goes on to write
    // the queue, unless telling the listener has closed the connection.
    if (m_status == STATUS_CONNECTED) {
        if (!writeQueue()) return;
        // Reached only with the queue empty. Each write restarts m_lastSendClock, so a connection
        // that is busy sending adds no keep-alives.
        if (m_stage == STAGE_ESTABLISHED && m_lastSendClock.getElapsedTimeInSeconds() > kKeepAliveSeconds) {
            // An empty frame; what the socket does not take stays queued ahead
            // of anything queued later.
            const uint8_t keepAlive[4] = {0, 0, 0, 0};
            lkReference<lkByteBuffer> buffer(new lkByteBuffer(sizeof keepAlive, false));
            buffer->writeBytes(keepAlive, sizeof keepAlive);
            m_sendQueue.append(lkPendingBufferTransfer(buffer));
            writeQueue();
            m_lastSendClock.start();
        }
    }
    if (m_lastReceiveClock.getElapsedTimeInSeconds() > kReceiveTimeoutSeconds) {
        lkLogMessage("lobby connection: nothing received");
        closeSequence();
    }
}

// The reader's state lives in members, so a frame cut off at any byte continues on the next call.
// The loop runs until a frame is complete or a read brings nothing.
bool lkLobbyConnection::receiveFrame() {
    bool progress = true;
    while (m_status == STATUS_CONNECTED && progress) {
        progress = false;
        int32_t result = 0;
        switch (m_receiveState) {
        case RECEIVE_IDLE:
            m_lengthBytesRead = 0;
            m_kindByte = 0;
            m_frameLength = 0;
            m_receiveTransfer = nullptr;
            m_receiveBuffer = nullptr;
            m_receiveState = RECEIVE_LENGTH;
            progress = true;
            continue;
        case RECEIVE_LENGTH:
            // The length may arrive in pieces: after 3 bytes, the next read asks for 1 byte at
            // offset 3.
            result = m_socket.receive(m_lengthBytes + m_lengthBytesRead, 4 - m_lengthBytesRead);
            if (result > 0) {
                m_lastReceiveClock.start();
                m_lengthBytesRead += static_cast<uint32_t>(result);
                progress = true;
                if (m_lengthBytesRead == 4) {
                    m_frameLength = lkLoadUInt32LE(m_lengthBytes);
                    // A zero length has neither kind byte nor body; the reader goes straight on to
                    // the next frame.
                    if (m_frameLength == 0) {
                        m_receiveState = RECEIVE_IDLE;
                    } else if (m_frameLength > m_maximumReceiveFrame) {
                        lkLogMessage("lobby connection: frame too long");
                        closeSequence();
                        return false;
                    } else {
                        m_receiveState = RECEIVE_KIND;
                    }
                }
                continue;
            }
            break;
        case RECEIVE_KIND: {
            result = m_socket.receive(&m_kindByte, 1);
            if (result <= 0) break;
            m_lastReceiveClock.start();
            // Task replies and pushed messages keep more of their body in
            // the header room.
            const uint32_t kept = (m_kindByte == 1 || m_kindByte == 2) ? 9 : 1;
            // At least one byte must follow the kept part. For kind 1 a frame length of 10 is
            // refused, since 9 <= 9, and 11 is the shortest accepted; for other kinds it is 3.
            if (m_frameLength - 1 <= kept) {
                lkLogMessage("lobby connection: frame too short");
                endByServerClose();
                return false;
            }
            // For kind 1 and a frame length of 50, the buffer gets 40 data bytes and the transfer
            // reads 49, the first 9 of them into the header room. The length then lies at data -
            // 14 and the kind at data - 10.
            m_receiveBuffer = new lkTaskByteBuffer(m_frameLength - 1 - kept, true);
            uint8_t* data = m_receiveBuffer->getData();
            if (!data) {
                closeSequence();
                return false;
            }
            // The frame lies contiguous: length and kind just before the body.
            uint8_t* frame = data - kept - 5;
            std::memcpy(frame, m_lengthBytes, 4);
            frame[4] = m_kindByte;
            // Has to precede the transfer, which takes its start from the buffer's header start.
            m_receiveBuffer->setHeaderSize(kept);
            m_receiveTransfer = new lkPendingBufferTransfer(m_receiveBuffer, m_frameLength - 1, false);
            m_receiveState = RECEIVE_BODY;
            progress = true;
            continue;
        }
        case RECEIVE_BODY:
            result = m_socket.receive(m_receiveTransfer->getPosition(), m_receiveTransfer->getRemaining());
            if (result > 0) {
                m_lastReceiveClock.start();
                m_receiveTransfer->advance(static_cast<uint32_t>(result));
                if (m_receiveTransfer->getRemaining() == 0) m_receiveState = RECEIVE_READY;
                progress = true;
                continue;
            }
            break;
        case RECEIVE_READY:
            return true;
        default:
            m_receiveState = RECEIVE_IDLE;
            progress = true;
            continue;
        }
        // No progress: what the read said.
        if (result == 0) {
            endByServerClose();
        } else if (result == LK_NET_UNREACHABLE) {
            lkLogMessage("lobby connection: connection lost");
            closeSequence();
        }
        return false;
    }
    return m_status == STATUS_CONNECTED && m_receiveState == RECEIVE_READY;
}

bool lkLobbyConnection::receiveMessage(uint8_t& kind, lkReference<lkByteBuffer>& buffer) {
    // Nothing is read from inside the listener's call about the close.
    if (m_status == STATUS_DISCONNECTED || m_closing) return false;
    // The listener may drop the caller's reference inside a call.
    const lkReference<lkLobbyConnection> alive = keepAlive();
    // Runs first, so polling for messages also completes the connect and flushes the queue; it may
    // close the connection, hence the check after it.
    updateOutgoing();
    if (m_status != STATUS_CONNECTED) return false;
    if (!receiveFrame()) return false;

    // Keep the frame alive over the handlers, which may close the connection.
    lkReference<lkTaskByteBuffer> frame = m_receiveBuffer;
    // receiveFrame lets through bodies of 2 bytes or more, so body[0] exists.
    const uint8_t* body = frame->getHeaderStart();
    const uint32_t bodyLength = m_frameLength - 1;
    const uint8_t type = body[0];
    bool handed = false;
    // The stage decides which frame types are acceptable, and any other type closes the
    // connection. A challenge is handled internally and never handed out as a message.
    switch (m_stage) {
    case STAGE_HELLO_SENT:
        if (type == FRAME_CHALLENGE) handleChallenge(body, bodyLength);
        else closeSequence();
        break;
    case STAGE_REPLY_SENT:
        if (type == FRAME_ACCEPTED) handed = handleAccepted(body, bodyLength, kind, buffer);
        else if (type == FRAME_ERROR) handed = handleError(body, bodyLength, kind, buffer);
        else closeSequence();
        break;
    case STAGE_ESTABLISHED:
        if (type == FRAME_DATA) handed = checkFrame(body, bodyLength, kind, buffer);
        else if (type == FRAME_ERROR) handed = handleError(body, bodyLength, kind, buffer);
        else closeSequence();
        break;
    default:
        closeSequence();
        break;
    }
    if (!handed && m_status == STATUS_DISCONNECTED) lkLogMessage("lobby connection: message refused");
    // Without this the reader would stay ready and return the same frame on the next call.
    m_receiveState = RECEIVE_IDLE;
    m_receiveTransfer = nullptr;
    m_receiveBuffer = nullptr;
    return handed;
}

bool lkLobbyConnection::send(const lkReference<lkTaskByteBuffer>& buffer, uint32_t payloadSize) {
    const lkReference<lkLobbyConnection> alive = keepAlive();
    return sendMessage(buffer, payloadSize);
}

bool lkLobbyConnection::sendMessage(const lkReference<lkTaskByteBuffer>& buffer, uint32_t payloadSize) {
    bool queued = false;
    // Being connected is not enough: data is refused until the handshake is established, and also
    // while the listener is being told of a close.
    if (!buffer || payloadSize > m_maximumSendPayload || m_status != STATUS_CONNECTED ||
        m_stage != STAGE_ESTABLISHED || m_closing) {
        lkLogMessage("lobby connection: send refused");
    } else {
        uint32_t frameLength = 0;
        if (buildFrame(*buffer, payloadSize, frameLength)) {
            // Counts only frames that were built, so a refused payload uses up no number.
            ++m_sendCounter;
            // The throttle flag is copied into the transfer, so a later setThrottled does not
            // change frames already queued.
            m_sendQueue.append(lkPendingBufferTransfer(buffer, frameLength, m_throttleNewFrames));
            queued = true;
        } else {
            lkLogMessage("lobby connection: frame refused");
        }
    }
    // Runs after a refusal too. The result still tells only whether this frame was queued, even if
    // the write attempted here closes the connection.
    updateOutgoing();
    return queued;
}
