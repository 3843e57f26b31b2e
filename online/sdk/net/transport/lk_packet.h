#pragma once
// One peer datagram: a u16 chunk-area length, the u32 verification tag, the
// chunk records, then the payload area holding the DATA chunks' byte parts.
#include "online/sdk/net/transport/lk_chunk.h"

#include <cstdint>

class lkPacket : public lkAllocated {
public:
    // An empty packet to read into.
    lkPacket();
    // An empty packet to build for a buffer of capacity bytes (at least 6).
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
    struct ChunkNode;
    void append(const lkReference<lkChunk>& chunk);
    void clear();

    // In packet order.
    ChunkNode* chunksHead = nullptr;
    ChunkNode* chunksTail = nullptr;
    uint32_t chunksCount = 0;
    uint32_t verificationTag;
    uint32_t sizeLimit;
    uint32_t size;
};
