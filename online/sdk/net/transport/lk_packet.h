#pragma once
// One peer datagram: a u16 chunk-area length, the u32 verification tag, the
// chunk records, then the payload area holding the DATA chunks' byte parts.
#include "online/sdk/foundation/lk_linked_list.h"
#include "online/sdk/net/transport/lk_chunk.h"

#include <cstdint>

class lkPacket : public lkAllocated {
public:
    // An empty packet to read into.
    lkPacket();
    // An empty packet to build for a buffer of capacity bytes; one of fewer
    // than 6 bytes takes no chunk.
    lkPacket(uint32_t verificationTag, uint32_t capacity);
    virtual ~lkPacket();

    lkPacket(const lkPacket&) = delete;
    lkPacket& operator=(const lkPacket&) = delete;

    // Appends the chunk when it still fits; a refused chunk waits for a later packet.
    bool addChunk(const lkReference<lkChunk>& chunk);
    // Takes the first chunk out; false, with out untouched, when there is none.
    bool getNextChunk(lkReference<lkChunk>& out);
    uint32_t getVerificationTag() const;
    bool isEmpty() const;
    // The bytes written, 0 on failure; the chunks stay in the packet.
    uint32_t serialize(uint8_t* buffer, uint32_t bufferSize) const;
    // Reads a received datagram into an empty packet.
    bool deserialize(const uint8_t* data, uint32_t size);

private:
    // In packet order.
    lkLinkedList<lkReference<lkChunk>> chunks;
    uint32_t verificationTag;
    uint32_t sizeLimit;
    uint32_t size;
};
