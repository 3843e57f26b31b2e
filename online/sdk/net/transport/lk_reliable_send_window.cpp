#include "online/sdk/net/transport/lk_reliable_send_window.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_packet.h"

#include <cmath>

namespace {

int32_t chunkSize(const lkReference<lkDataChunk>& chunk) {
    return int32_t(chunk->getSerializedSize());
}

// The counts are bytes; a chunk retransmitted more often than they can count
// stays at the top rather than looking never sent again.
void countUp(uint8_t& count) {
    if (count < UINT8_MAX) ++count;
}

}  // namespace

lkReliableSendWindow::lkReliableSendWindow()
    : cumulativeTsnAck(-1),
      nextTsn(0),
      retransmitTimeout(kInitialRetransmitTimeout),
      fastRetransmitThreshold(kFastRetransmitThreshold),
      peerWindow(kInitialPeerWindow),
      bytesInFlight(0),
      partialBytesAcked(0),
      slowStartThreshold(kInitialSlowStartThreshold),
      congestionWindow(kInitialCongestionWindow) {
    idleTimer.start();
}

lkReliableSendWindow::~lkReliableSendWindow() = default;

lkReliableSendWindow::Slot& lkReliableSendWindow::slotOf(lkSequenceNumber tsn) {
    return slots[uint32_t(tsn.get()) % kSlotCount];
}

const lkReliableSendWindow::Slot& lkReliableSendWindow::slotOf(lkSequenceNumber tsn) const {
    return slots[uint32_t(tsn.get()) % kSlotCount];
}

bool lkReliableSendWindow::add(const lkReference<lkDataChunk>& chunk) {
    if (!chunk) return false;
    Slot& slot = slotOf(nextTsn);
    if (slot.chunk) return false;
    chunk->setSequenceNumber(uint16_t(uint32_t(nextTsn.get()) & 0xFFFFu));
    slot.chunk = chunk;
    slot.sentTimer.reset();
    slot.sendCount = 0;
    slot.missCount = 0;
    slot.gapAcked = 0;
    nextTsn++;
    return true;
}

void lkReliableSendWindow::lowerSlowStartThreshold() {
    slowStartThreshold = congestionWindow < 5154 ? 2 * kPacketBytes : congestionWindow / 2;
}

void lkReliableSendWindow::fillPacket(lkPacket& packet) {
    // Loss detection: what has timed out or been reported missing often
    // enough leaves the flight, to be counted again when it goes out.
    bool timedOut = false;
    bool fastRetransmit = false;
    // The chunks found timed out here go out below under the time-out that
    // found them, not the doubled one.
    const float timeout = retransmitTimeout;
    for (lkSequenceNumber tsn(cumulativeTsnAck.get() + 1); tsn < nextTsn; tsn++) {
        Slot& slot = slotOf(tsn);
        if (!slot.chunk) continue;
        if (slot.sendCount == 0) break;
        if (lkSequenceNumber::extend(tsn.get(), slot.chunk->getSequenceNumber(), 16) != tsn.get())
            lkLogMessage("reliable send window: chunk %d holds sequence %u", tsn.get(), slot.chunk->getSequenceNumber());
        if (slot.missCount < fastRetransmitThreshold) {
            if (slot.sentTimer.getElapsedTimeInSeconds() > timeout) {
                bytesInFlight -= chunkSize(slot.chunk);
                timedOut = true;
            }
        } else {
            bytesInFlight -= chunkSize(slot.chunk);
            fastRetransmit = true;
        }
    }
    if (fastRetransmit) {
        lowerSlowStartThreshold();
        congestionWindow = slowStartThreshold;
        partialBytesAcked = 0;
    }
    if (timedOut) {
        lowerSlowStartThreshold();
        congestionWindow = kPacketBytes;
        partialBytesAcked = 0;
        retransmitTimeout *= 2.0f;
        if (retransmitTimeout > kMaxRetransmitTimeout) retransmitTimeout = kMaxRetransmitTimeout;
    }

    // Transmission: new data is limited by the peer's window alone; the
    // congestion window limits time-out retransmissions and the one chunk
    // sent past the peer's window.
    bool sent = false;
    auto transmit = [&](Slot& slot, int32_t size) {
        if (!packet.addChunk(lkReference<lkChunk>(slot.chunk))) return false;
        countUp(slot.sendCount);
        slot.missCount = 0;
        slot.sentTimer.start();
        bytesInFlight += size;
        sent = true;
        return true;
    };
    for (lkSequenceNumber tsn(cumulativeTsnAck.get() + 1); tsn < nextTsn; tsn++) {
        Slot& slot = slotOf(tsn);
        if (!slot.chunk) continue;
        const int32_t size = chunkSize(slot.chunk);
        if (slot.sendCount == 0) {
            // In 64 bits: the peer may advertise any 32-bit window, which
            // reads as negative from 2^31 on.
            if (int64_t(peerWindow) - bytesInFlight > size) {
                if (!transmit(slot, size)) break;
                continue;
            }
            if (size < kPacketBytes && bytesInFlight < congestionWindow) transmit(slot, size);
            break;
        }
        if (slot.missCount < fastRetransmitThreshold) {
            if (slot.sentTimer.getElapsedTimeInSeconds() <= timeout) continue;
            if (bytesInFlight < congestionWindow && !transmit(slot, size)) break;
            continue;
        }
        if (!transmit(slot, size)) break;
    }

    if (sent) {
        idleTimer.start();
    } else if (idleTimer.getElapsedTimeInSeconds() > kIdleSeconds) {
        congestionWindow = congestionWindow < 10306 ? 4 * kPacketBytes : congestionWindow / 2;
        partialBytesAcked = 0;
        bytesInFlight = 0;
        idleTimer.start();
    }
}

bool lkReliableSendWindow::processSAck(const lkReference<lkSAckChunk>& sack, float& roundTripSample) {
    roundTripSample = 0.0f;
    if (!sack) return false;
    const lkSequenceNumber c(lkSequenceNumber::extend(cumulativeTsnAck.get(), sack->getCumulativeAck(), 16));
    if (c.get() > nextTsn.get() - 1) return false;
    if (c < cumulativeTsnAck) return true;

    // Only a chunk sent once tells how long its round trip took. When nothing
    // new is acknowledged the slot of C is free, or holds the chunk 128 TSNs
    // later, which says nothing about this SACK.
    if (c > cumulativeTsnAck) {
        const Slot& acked = slotOf(c);
        if (acked.chunk && acked.sendCount == 1) roundTripSample = acked.sentTimer.getElapsedTimeInSeconds();
    }

    peerWindow = int32_t(sack->getWindow());
    // What is still out: the chunks above C, each as often as it was sent.
    // The walk ends at the next TSN: past it the slots hold the chunks this
    // SACK acknowledges, which are not in flight any more.
    bytesInFlight = 0;
    for (lkSequenceNumber tsn(c.get() + 1); tsn < nextTsn; tsn++) {
        const Slot& slot = slotOf(tsn);
        if (!slot.chunk) break;
        bytesInFlight += int32_t(slot.sendCount) * chunkSize(slot.chunk);
    }

    bool failed = false;
    int32_t ackedBytes = 0;
    for (lkSequenceNumber tsn(cumulativeTsnAck.get() + 1); tsn <= c; tsn++) {
        Slot& slot = slotOf(tsn);
        if (!slot.chunk) {
            failed = true;
            continue;
        }
        ackedBytes += chunkSize(slot.chunk);
        slot.chunk.reset();
        slot.sentTimer.reset();
        slot.sendCount = 0;
        slot.missCount = 0;
        slot.gapAcked = 0;
    }

    // Gap blocks are offsets from C, in ascending order. The walk never goes
    // back, so a SACK costs at most one pass over the outstanding TSNs.
    int64_t position = int64_t(c.get()) + 1;
    const int64_t lastSent = int64_t(nextTsn.get()) - 1;
    for (const lkGapBlock& block : sack->getGapBlocks()) {
        if (failed) break;
        const int64_t s = int64_t(c.get()) + block.start;
        const int64_t e = int64_t(c.get()) + block.end;
        for (; position <= e; ++position) {
            if (position > lastSent) {
                // A TSN never assigned.
                failed = true;
                position = e + 1;
                break;
            }
            Slot& slot = slotOf(lkSequenceNumber(int32_t(position)));
            if (!slot.chunk) {
                failed = true;
                continue;
            }
            // A chunk never sent cannot have been received: the SACK is
            // wrong, though the chunk is still marked as it says.
            if (slot.sendCount == 0) failed = true;
            if (position < s) {
                countUp(slot.missCount);
                if (slot.gapAcked) {
                    slot.gapAcked = 0;
                    if (slot.sentTimer.getElapsedTimeInSeconds() == 0.0f) slot.sentTimer.start();
                }
            } else {
                slot.gapAcked = 1;
                slot.sentTimer.start();
                ackedBytes += chunkSize(slot.chunk);
            }
        }
    }

    if (bytesInFlight >= congestionWindow) {
        if (congestionWindow > slowStartThreshold) {
            partialBytesAcked += ackedBytes;
            if (partialBytesAcked >= congestionWindow) {
                congestionWindow += kPacketBytes;
                partialBytesAcked = partialBytesAcked > congestionWindow ? partialBytesAcked - congestionWindow : 0;
            }
        } else {
            congestionWindow += ackedBytes < kPacketBytes ? ackedBytes : kPacketBytes;
        }
    }

    cumulativeTsnAck = c;
    return !failed;
}

bool lkReliableSendWindow::isAllAcked() const {
    for (lkSequenceNumber tsn = cumulativeTsnAck; tsn < nextTsn; tsn++)
        if (slotOf(tsn).chunk) return false;
    return true;
}

void lkReliableSendWindow::setRetransmitTimeout(float seconds) {
    retransmitTimeout = seconds;
}

void lkReliableSendWindow::updateRoundTrip(float sample, float& srtt, float& rttvar, lkConnectionStats& stats) {
    if (!(sample > 0.0f)) return;
    if (srtt == 0.0f && rttvar == 0.0f) {
        srtt = sample;
        rttvar = sample * 0.5f;
    } else {
        rttvar = 0.75f * rttvar + 0.25f * std::fabs(srtt - sample);
        srtt = 0.875f * srtt + 0.125f * sample;
    }
    stats.addRoundTrip(srtt);
    if (rttvar == 0.0f) rttvar = 100.0f;
    float timeout = srtt + 2.0f * rttvar;
    if (timeout < kMinRetransmitTimeout) timeout = kMinRetransmitTimeout;
    if (timeout > kMaxRetransmitTimeout) timeout = kMaxRetransmitTimeout;
    setRetransmitTimeout(timeout);
}
