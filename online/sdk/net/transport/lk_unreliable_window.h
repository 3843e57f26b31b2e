#pragma once
// The unreliable half of a unicast connection: chunks sent once, numbered as
// they enter packets, and delivered newest-wins on the other side.
#include "online/sdk/foundation/lk_linked_list.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_sequence.h"
#include "online/sdk/net/transport/lk_data_chunks.h"

#include <cstdint>

class lkPacket;

class lkUnreliableSendWindow : public lkAllocated {
public:
    lkUnreliableSendWindow();
    virtual ~lkUnreliableSendWindow();

    lkUnreliableSendWindow(const lkUnreliableSendWindow&) = delete;
    lkUnreliableSendWindow& operator=(const lkUnreliableSendWindow&) = delete;

    // Queues the chunk until a packet has room for it.
    void add(const lkReference<lkDataChunk>& chunk);
    // Moves pending chunks into the packet, oldest first, numbering each as
    // it goes in; stops at the first the packet refuses.
    void writeTo(lkPacket& packet);
    void reset();

    uint16_t getNextSequence() const { return nextSequence; }
    uint32_t getPendingCount() const { return pending.getCount(); }

private:
    uint16_t nextSequence;
    lkLinkedList<lkReference<lkDataChunk>> pending;
};

class lkUnreliableReceiveWindow : public lkAllocated {
public:
    lkUnreliableReceiveWindow();
    virtual ~lkUnreliableReceiveWindow();

    lkUnreliableReceiveWindow(const lkUnreliableReceiveWindow&) = delete;
    lkUnreliableReceiveWindow& operator=(const lkUnreliableReceiveWindow&) = delete;

    // Delivers the chunk when it is newer than every one delivered before;
    // otherwise keeps it apart when acceptLate is set, or drops it. True.
    bool add(const lkReference<lkDataChunk>& chunk, bool acceptLate);
    // The oldest chunk of its list, unlinked; null when the list is empty.
    void takeInOrder(lkReference<lkDataChunk>& out);
    void takeLate(lkReference<lkDataChunk>& out);
    void reset();

    // -1 until a chunk has been delivered.
    lkSequenceNumber getLastSequence() const { return lastSequence; }
    uint32_t getInOrderCount() const { return inOrder.getCount(); }
    uint32_t getLateCount() const { return late.getCount(); }

private:
    lkSequenceNumber lastSequence;
    lkLinkedList<lkReference<lkDataChunk>> inOrder;
    lkLinkedList<lkReference<lkDataChunk>> late;
};
