#pragma once
// DATA carries one message from a send window to the peer's receive window;
// SACK carries the receiver's selective acknowledgement back.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/net/transport/lk_chunk.h"

#include <cstdint>
#include <span>

class lkMessage;

enum : uint8_t {
    LK_DATA_UNRELIABLE = 0x01,  // no retransmission: the unreliable windows
    LK_DATA_HAS_BITS = 0x02,    // the record carries the message's bit part
    LK_DATA_HAS_BYTES = 0x04,   // the payload area carries its byte part
};

class lkDataChunk : public lkChunk {
public:
    // For reading: no message, flags 0, sequence 0.
    lkDataChunk();
    // For sending; adds HAS_BITS and HAS_BYTES by what the message holds now.
    lkDataChunk(const lkReference<lkMessage>& message, uint8_t flags);
    ~lkDataChunk() override;

    lkReference<lkMessage> getMessage() const;
    uint8_t getFlags() const;
    uint16_t getSequenceNumber() const;
    void setSequenceNumber(uint16_t sequenceNumber);

    // The record only: the byte part goes to the payload area.
    uint32_t serialize(uint8_t* buffer, uint32_t size) const override;
    // The record plus the byte part, so that room tests count both.
    uint32_t getSerializedSize() const override;
    // A record read with no payload area: a byte part must be empty.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;

    // The byte part at the start of buffer; its length (0 without HAS_BYTES).
    uint32_t serializePayload(uint8_t* buffer, uint32_t size) const;
    // The record from the chunk area and the byte part from the payload area.
    bool deserialize(const uint8_t* area, uint32_t areaSize, uint32_t& offset,
                     const uint8_t* payload, uint32_t payloadSize, uint32_t& payloadOffset);

private:
    lkReference<lkMessage> message;
    uint8_t flags;
    uint16_t sequenceNumber;
};

// A run of received chunks, as offsets from the cumulative ack.
struct lkGapBlock {
    uint32_t start;
    uint32_t end;
};

class lkSAckChunk : public lkChunk {
public:
    // For reading.
    lkSAckChunk();
    // For sending: no gap blocks, cumulative ack 0.
    lkSAckChunk(uint32_t window, uint8_t flags);
    ~lkSAckChunk() override;

    uint16_t getCumulativeAck() const;
    void setCumulativeAck(uint16_t cumulativeAck);
    void addGapBlock(uint32_t start, uint32_t end);
    // In the order added (or read).
    std::span<const lkGapBlock> getGapBlocks() const;
    uint32_t getWindow() const;
    void setWindow(uint32_t window);
    uint8_t getFlags() const;

    uint32_t serialize(uint8_t* buffer, uint32_t size) const override;
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;

private:
    uint32_t flags;
    uint16_t cumulativeAck;
    lkArray<lkGapBlock> gapBlocks;
    uint32_t window;
};
