#pragma once
// Datagrams held back while a peer's connection is being set up: each peer
// with queued datagrams has one fixed slot of records (a u32 length in host
// byte order, then the datagram), sent in their order once the peer's
// association is established, or dropped when the setup fails. Fixed
// storage, no allocation.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

class lkDTLSAssociation;

class lkPendingSendQueue : public lkAllocated {
public:
    static constexpr uint32_t kSlotCount = 10;
    static constexpr uint32_t kSlotSize = 1024;
    static constexpr uint32_t kRecordHeaderSize = 4;
    // A record fits while used + 4 + length stays below kSlotSize.
    static constexpr uint32_t kMaxDatagram = kSlotSize - kRecordHeaderSize - 1;

    struct Slot {
        uint8_t data[kSlotSize];
        uint32_t used;
        uint32_t key;  // 0: free
    };

    // Every slot free, count 0.
    lkPendingSendQueue();

    // The slot holding key; with create, else the first free one; null
    // when there is neither.
    Slot* findSlot(uint32_t key, bool create);
    // Queues one datagram for key. False when no slot is left for a new key,
    // when the datagram does not fit the rest of the key's slot, and for
    // key 0, which marks free slots and so cannot hold one.
    bool append(uint32_t key, const uint8_t* bytes, uint32_t length);
    // Sends the key's datagrams in order through the association to peer
    // and frees the slot: the total of the association's results. A failed
    // send discards the rest.
    uint32_t flush(uint32_t key, lkDTLSAssociation* association, const lkAddr& peer);
    // Discards the key's datagrams.
    void drop(uint32_t key);
    // Frees every slot.
    void reset();

    uint32_t getCount() const { return m_count; }
    // Bytes of records queued for key (0 without a slot).
    uint32_t getUsed(uint32_t key) const;

private:
    static void freeSlot(Slot& slot);

    Slot m_slots[kSlotCount];
    uint32_t m_count = 0;
};
