/*
 * Keeps reliable chunks in a ring of 128 slots, indexed by TSN modulo 128, until they can be
 * handed out in order. Arrivals go through add, which stores or refuses the chunk and then
 * rebuilds the SACK; takeNext empties slots in TSN order, which frees both span and buffer bytes.
 * The state turns on three marks: the last TSN delivered, the last one received without a hole
 * before it, and the highest stored. They start at -1, so TSN 0 is the first expected.
 */
#include "online/sdk/net/transport/lk_reliable_receive_window.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/transport/lk_packet.h"

lkReliableReceiveWindow::lkReliableReceiveWindow()
    : highestTsn(-1),
      cumulativeTsn(-1),
      deliveredTsn(-1),
      bufferCapacity(kBufferCapacity),
      bufferedBytes(0) {}

lkReliableReceiveWindow::~lkReliableReceiveWindow() = default;

lkReference<lkDataChunk>& lkReliableReceiveWindow::slotOf(lkSequenceNumber tsn) {
    return slots[uint32_t(tsn.get()) % kSlotCount];
}

bool lkReliableReceiveWindow::add(const lkReference<lkDataChunk>& chunk) {
    if (!chunk) return false;
    const lkSequenceNumber tsn(lkSequenceNumber::extend(highestTsn.get(), chunk->getSequenceNumber(), 16));
    const int32_t size = int32_t(chunk->getSerializedSize());
    bool accepted;
    // A chunk that fills a hole is let in whatever the buffer holds: the
    // sender cannot move on without it.
    if (tsn >= highestTsn && bufferedBytes + size > bufferCapacity) {
        accepted = false;
    } else if (int64_t(tsn.get()) > int64_t(deliveredTsn.get()) + int64_t(kSlotCount)) {
        // With nothing delivered yet, 127 is the last TSN let in; 128 would share slot 0 with TSN
        // 0.
        accepted = false;
    } else if (tsn <= deliveredTsn) {
        accepted = true;
    } else if (lkReference<lkDataChunk>& slot = slotOf(tsn); slot) {
        accepted = slot->getSequenceNumber() == chunk->getSequenceNumber();
    } else {
        slot = chunk;
        bufferedBytes += size;
        if (tsn > highestTsn) highestTsn = tsn;
        accepted = true;
    }
    rebuildSAck();
    return accepted;
}

void lkReliableReceiveWindow::rebuildSAck() {
    lkSequenceNumber tsn(cumulativeTsn > deliveredTsn ? cumulativeTsn.get() + 1 : deliveredTsn.get() + 1);
    // The bound on highestTsn ends the walk: with all 128 slots full the index would wrap round to
    // stored chunks for ever.
    for (; tsn <= highestTsn && slotOf(tsn); tsn++) cumulativeTsn = tsn;
    // Without this return the low 16 bits of -1 would go out as an acknowledgement of 65535.
    if (cumulativeTsn.get() == -1) return;

    lkReference<lkSAckChunk> sack = lkMakeReference<lkSAckChunk>(uint32_t(getWindow()), uint8_t(0));
    // Each maximal run of stored chunks above the cumulative TSN is a block,
    // as offsets from it.
    int32_t runStart = -1;
    // With cumulative TSN 4 and chunks 6, 7 and 9 stored, the blocks are 2-3 and 5-5; the last run
    // has no hole after it, so it is closed below the loop.
    for (lkSequenceNumber t(cumulativeTsn.get() + 1); t <= highestTsn; t++) {
        const bool held = bool(slotOf(t));
        if (held && runStart < 0) runStart = t.subtract(cumulativeTsn);
        if (!held && runStart >= 0) {
            sack->addGapBlock(uint32_t(runStart), uint32_t(t.subtract(cumulativeTsn) - 1));
            runStart = -1;
        }
    }
    if (runStart >= 0) sack->addGapBlock(uint32_t(runStart), uint32_t(highestTsn.subtract(cumulativeTsn)));
    sack->setCumulativeAck(uint16_t(uint32_t(cumulativeTsn.get()) & 0xFFFFu));
    pendingSAck = sack;
}

void lkReliableReceiveWindow::addSAckToPacket(lkPacket& packet) {
    if (pendingSAck && packet.addChunk(lkReference<lkChunk>(pendingSAck))) pendingSAck.reset();
}

void lkReliableReceiveWindow::takeNext(lkReference<lkDataChunk>& out) {
    out.reset();
    const lkSequenceNumber next(deliveredTsn.get() + 1);
    lkReference<lkDataChunk>& slot = slotOf(next);
    if (!slot) return;
    if (lkSequenceNumber::extend(deliveredTsn.get(), slot->getSequenceNumber(), 16) != next.get()) {
        lkLogMessage("reliable receive window: slot of %d holds sequence %u", next.get(), slot->getSequenceNumber());
        return;
    }
    out = std::move(slot);
    slot.reset();
    deliveredTsn = next;
    bufferedBytes -= int32_t(out->getSerializedSize());
    // Delivery changes neither the cumulative TSN nor the gaps, so a waiting SACK only needs its
    // window raised.
    if (pendingSAck) pendingSAck->setWindow(uint32_t(getWindow()));
}
