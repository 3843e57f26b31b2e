#pragma once
// The receiving half of reliable transfer on a unicast connection: stores
// DATA chunks by TSN within a 128-TSN span and a 15000-byte buffer, hands
// them out strictly in TSN order, and keeps one SACK ready for the sender.
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_sequence.h"
#include "online/sdk/net/transport/lk_data_chunks.h"

#include <cstdint>

class lkPacket;

class lkReliableReceiveWindow : public lkAllocated {
public:
    static constexpr uint32_t kSlotCount = 128;
    static constexpr int32_t kBufferCapacity = 15000;

    lkReliableReceiveWindow();
    // Releases the stored chunks and the pending SACK.
    virtual ~lkReliableReceiveWindow();

    lkReliableReceiveWindow(const lkReliableReceiveWindow&) = delete;
    lkReliableReceiveWindow& operator=(const lkReliableReceiveWindow&) = delete;

    // Stores an arriving chunk; true also for a duplicate and for one already
    // delivered (neither is stored again). False for a chunk past the span,
    // one at or above the highest TSN that the buffer has no room for, or a
    // different chunk in the slot. The SACK is rebuilt either way.
    bool add(const lkReference<lkDataChunk>& chunk);
    // Advances the cumulative TSN and replaces the pending SACK; builds none
    // until TSN 0 has arrived.
    void rebuildSAck();
    // Moves the pending SACK into the packet when it fits; otherwise it waits.
    void addSAckToPacket(lkPacket& packet);
    // The next chunk in TSN order, or null when it has not arrived.
    void takeNext(lkReference<lkDataChunk>& out);

    lkSequenceNumber getHighestTsn() const { return highestTsn; }
    lkSequenceNumber getCumulativeTsn() const { return cumulativeTsn; }
    lkSequenceNumber getDeliveredTsn() const { return deliveredTsn; }
    int32_t getBufferedBytes() const { return bufferedBytes; }
    // What the SACK advertises: the capacity less the bytes held (0 or less
    // once hole fills have passed the limit).
    int32_t getWindow() const { return bufferCapacity - bufferedBytes; }
    bool hasPendingSAck() const { return bool(pendingSAck); }
    void getPendingSAck(lkReference<lkSAckChunk>& out) const { out = pendingSAck; }

private:
    lkReference<lkDataChunk>& slotOf(lkSequenceNumber tsn);

    lkSequenceNumber highestTsn;
    lkSequenceNumber cumulativeTsn;
    lkSequenceNumber deliveredTsn;
    lkReference<lkDataChunk> slots[kSlotCount];
    int32_t bufferCapacity;
    int32_t bufferedBytes;
    lkReference<lkSAckChunk> pendingSAck;
};
