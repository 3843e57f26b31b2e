// The two pump operations: one received datagram into its chunks, and the
// next datagram to send out of the control queue and the windows. Every timer
// of the association is polled here.
#include "online/sdk/net/transport/lk_unicast_connection.h"

#include "online/sdk/net/transport/lk_chunk.h"
#include "online/sdk/net/transport/lk_data_chunks.h"
#include "online/sdk/net/transport/lk_handshake_chunks.h"
#include "online/sdk/net/transport/lk_packet.h"
#include "online/sdk/net/transport/lk_reliable_receive_window.h"
#include "online/sdk/net/transport/lk_reliable_send_window.h"

namespace {

// Lists exactly the four set-up chunks; processPacket() relies on that when its inner switch lets
// default stand for COOKIE_ACK.
bool isHandshake(uint32_t type) {
    return type == LK_CHUNK_INIT || type == LK_CHUNK_INIT_ACK || type == LK_CHUNK_COOKIE_ECHO ||
           type == LK_CHUNK_COOKIE_ACK;
}

// The downcast is unchecked, so a caller must have tested getType() first.
template <class T>
lkReference<T> as(const lkReference<lkChunk>& chunk) {
    return lkReference<T>(static_cast<T*>(chunk.get()));
}

}  // namespace

// Handles a leading handshake chunk whatever the packet tag, then the remaining chunks only if the
// tag matches localTag. Each handler overwrites result, so the last chunk handled decides the
// return value.
bool lkUnicastConnection::processPacket(const uint8_t* data, uint32_t length) {
    if (shutdownGuard.getElapsedTimeInSeconds() > kShutdownGuardSeconds) {
        abort();
        return false;
    }
    if (length == 0 || !data) return false;

    lkPacket packet;
    // Counted before parsing, so a malformed datagram adds to the bytes but not to the packets. A
    // 100-byte datagram adds 128 here and 100 to the packet size below.
    statistics.addBytesReceived(length + kHeaderOverhead);
    if (!packet.deserialize(data, length)) return false;
    statistics.addPacketsReceived(1);
    statistics.addReceivedPacketSize(length);

    const uint32_t packetTag = packet.getVerificationTag();
    bool result = false;
    bool acceptedData = false;

    lkReference<lkChunk> chunk;
    if (!packet.getNextChunk(chunk)) return false;
    // Only a first chunk can open, answer or confirm a set-up; the packet
    // tag of an INIT or COOKIE_ECHO cannot be known to its sender yet.
    if (isHandshake(chunk->getType())) {
        // The INIT_ACK and COOKIE_ACK handlers receive the packet tag to judge; the other two
        // handlers are not given it.
        switch (chunk->getType()) {
        case LK_CHUNK_INIT:
            result = handleInit(*static_cast<lkInitChunk*>(chunk.get()));
            break;
        case LK_CHUNK_INIT_ACK:
            result = handleInitAck(as<lkInitAckChunk>(chunk), packetTag);
            break;
        case LK_CHUNK_COOKIE_ECHO:
            result = handleCookieEcho(*static_cast<lkCookieEchoChunk*>(chunk.get()));
            break;
        default:
            result = handleCookieAck(packetTag);
            break;
        }
        // Consumed or not, a handshake chunk has no meaning further on.
        chunk.reset();
    }

    // localTag is read after the handshake handler has run, so chunks bundled behind a handshake
    // chunk are judged by the tag as it stands now. On a mismatch they are ignored and the
    // handshake result is returned.
    if (packetTag == localTag) {
        for (;;) {
            // The first pass may still hold the chunk fetched above; later passes fetch their own.
            if (!chunk && !packet.getNextChunk(chunk)) break;
            switch (chunk->getType()) {
            case LK_CHUNK_DATA:
                result = handleData(as<lkDataChunk>(chunk));
                // Kept apart from result because a later chunk may overwrite that: accepted data
                // followed by a refused SACK returns false, yet still counts as data below.
                acceptedData = acceptedData || result;
                break;
            case LK_CHUNK_SACK:
                result = handleSAck(as<lkSAckChunk>(chunk));
                break;
            case LK_CHUNK_HEARTBEAT:
                result = handleHeartbeat();
                break;
            case LK_CHUNK_HEARTBEAT_ACK:
                lastReceiveTimer.start();
                result = true;
                break;
            case LK_CHUNK_SHUTDOWN:
                result = handleShutdown();
                break;
            case LK_CHUNK_SHUTDOWN_ACK:
                result = handleShutdownAck();
                break;
            case LK_CHUNK_SHUTDOWN_COMPLETE:
                result = handleShutdownComplete();
                break;
            default:
                break;  // handshake chunks past the first: skipped
            }
            // Emptying the reference makes the next pass fetch; without it the same chunk would be
            // handled again and again.
            chunk.reset();
        }
    }

    if (result) lastReceiveTimer.start();
    // Data accepted after our SHUTDOWN went out makes us repeat the SHUTDOWN at once instead of
    // waiting for the resend timer. The state is read after the loop, so a SHUTDOWN in this packet
    // that moved it on prevents the repeat.
    if (acceptedData && state == LK_UNICAST_SHUTDOWN_SENT && !sendShutdown()) abort();
    return result;
}

bool lkUnicastConnection::handleData(const lkReference<lkDataChunk>& data) {
    if (data->getFlags() & LK_DATA_UNRELIABLE) return unreliableReceiveWindow.add(data, acceptLateUnreliable != 0);
    // Created by the first reliable chunk; until then the pointer is null, which getDataToSend()
    // checks before asking for a SACK.
    if (!receiveWindow) receiveWindow = new lkReliableReceiveWindow();
    return receiveWindow->add(data);
}

// Without a send window there is nothing to acknowledge and the chunk is refused. A SACK the
// window itself rejects closes the connection.
bool lkUnicastConnection::handleSAck(const lkReference<lkSAckChunk>& sack) {
    if (!sendWindow) return false;
    float sample = 0.0f;
    if (!sendWindow->processSAck(sack, sample)) {
        close();
        return false;
    }
    sendWindow->updateRoundTrip(sample, srtt, rttvar, statistics);
    return true;
}

bool lkUnicastConnection::handleHeartbeat() {
    // Restarted here as well as in processPacket(), so a heartbeat counts as a sign of life even
    // when a later chunk in the packet is refused.
    lastReceiveTimer.start();
    sendHeartbeatAck();
    return true;
}

bool lkUnicastConnection::sendHeartbeatAck() {
    // Anything else going out already tells the peer this side is alive.
    if (!controlQueue.isEmpty() || (sendWindow && !sendWindow->isAllAcked())) return false;
    appendControl(lkMakeReference<lkHeartbeatAckChunk>(), false);
    return true;
}

// If both sides sent SHUTDOWN, the acknowledgement is queued at once. From ESTABLISHED only the
// state changes, and getDataToSend() acknowledges once outstanding data has drained.
bool lkUnicastConnection::handleShutdown() {
    if (state == LK_UNICAST_SHUTDOWN_SENT) {
        state = LK_UNICAST_SHUTDOWN_RECEIVED;
        if (sendShutdownAck()) shutdownGuard.start();
    } else if (state == LK_UNICAST_ESTABLISHED) {
        state = LK_UNICAST_SHUTDOWN_RECEIVED;
        shutdownGuard.start();
    }
    return true;
}

bool lkUnicastConnection::handleShutdownAck() {
    if (state != LK_UNICAST_SHUTDOWN_ACK_SENT && state != LK_UNICAST_SHUTDOWN_SENT) return false;
    sendShutdownComplete();
    shutdownTimer.watch.reset();
    abort();
    return true;
}

bool lkUnicastConnection::handleShutdownComplete() {
    if (state != LK_UNICAST_SHUTDOWN_ACK_SENT) return false;
    shutdownTimer.watch.reset();
    abort();
    return true;
}

uint32_t lkUnicastConnection::getDataToSend(uint8_t* buffer, uint32_t size) {
    if (shutdownGuard.getElapsedTimeInSeconds() > kShutdownGuardSeconds) {
        abort();
        return 0;
    }

    // Resends wait for an empty control queue, so a chunk still waiting to leave is not queued
    // twice. At most one timer is served per call.
    if (controlQueue.isEmpty()) {
        if (initTimer.watch.getElapsedTimeInSeconds() > kResendSeconds) {
            if (!sendInit()) abort();
        } else if (cookieTimer.watch.getElapsedTimeInSeconds() > kResendSeconds) {
            if (!sendCookieEcho(keptInitAck)) abort();
        } else if (shutdownTimer.watch.getElapsedTimeInSeconds() > kResendSeconds) {
            if (state == LK_UNICAST_SHUTDOWN_RECEIVED || state == LK_UNICAST_SHUTDOWN_ACK_SENT) {
                if (!sendShutdownAck()) abort();
            } else if (state == LK_UNICAST_SHUTDOWN_SENT) {
                if (!sendShutdown()) abort();
            }
        }
    }

    lkPacket packet(peerTag, size);
    while (ControlEntry* entry = controlQueue.getFront()) {
        if (!entry->sendAlone) {
            // A control chunk that does not fit stays at the front for the next datagram.
            if (!packet.addChunk(entry->chunk)) break;
            ControlEntry done;
            controlQueue.takeFront(done);
            continue;
        }
        // The INIT_ACK goes alone, tagged for the initiator that asked;
        // what was already taken for this packet waits for the next one.
        lkReference<lkChunk> taken;
        while (packet.getNextChunk(taken)) appendControl(taken, false);
        // The lone entry is still at the front, provided appendControl() adds at the tail, where
        // the chunks just put back went.
        ControlEntry alone;
        controlQueue.takeFront(alone);
        const uint32_t tag = alone.chunk->getType() == LK_CHUNK_INIT_ACK
                                 ? static_cast<lkInitAckChunk*>(alone.chunk.get())->getPeerTag()
                                 : peerTag;
        lkPacket single(tag, size);
        if (!single.addChunk(alone.chunk)) return 0;
        return single.serialize(buffer, size);
    }

    // Depends on the numeric order of the states: 3 to 6 covers ESTABLISHED, SHUTDOWN_PENDING,
    // SHUTDOWN_SENT and SHUTDOWN_RECEIVED.
    if (state >= LK_UNICAST_ESTABLISHED && state <= LK_UNICAST_SHUTDOWN_RECEIVED) {
        if (lastReceiveTimer.getElapsedTimeInSeconds() > kSilenceSeconds) {
            abort();
        } else {
            // The order sets the priority for room: acknowledgements, then reliable data, then
            // unreliable chunks in what is left.
            if (receiveWindow) receiveWindow->addSAckToPacket(packet);
            if (sendWindow) sendWindow->fillPacket(packet);
            unreliableSendWindow.writeTo(packet);
        }
    }

    const bool nothingHeld = !sendWindow || sendWindow->isAllAcked();
    if (state == LK_UNICAST_SHUTDOWN_RECEIVED) {
        // An empty packet with all reliable data acknowledged means this side has drained. The
        // shutdown chunk goes into the control queue, not this packet, so this call returns 0 and
        // the next one sends it.
        if (packet.isEmpty() && nothingHeld) {
            if (sendShutdownAck()) state = LK_UNICAST_SHUTDOWN_ACK_SENT;
            else abort();
        }
    } else if (state == LK_UNICAST_SHUTDOWN_PENDING) {
        if (packet.isEmpty() && nothingHeld) {
            if (sendShutdown()) state = LK_UNICAST_SHUTDOWN_SENT;
            else abort();
        }
    } else if (state == LK_UNICAST_ESTABLISHED) {
        // Measured from the last send, so regular traffic suppresses heartbeats. Five intervals of
        // 1.8 seconds make up the 9 seconds of silence that end an association.
        if (packet.isEmpty() && lastSendTimer.getElapsedTimeInSeconds() > kHeartbeatSeconds)
            packet.addChunk(lkMakeReference<lkHeartbeatChunk>());
    }

    if (packet.isEmpty()) return 0;
    const uint32_t length = packet.serialize(buffer, size);
    lastSendTimer.start();
    if (length != 0) {
        statistics.addBytesSent(length + kHeaderOverhead);
        statistics.addPacketsSent(1);
        statistics.addSentPacketSize(length);
    }
    return length;
}
